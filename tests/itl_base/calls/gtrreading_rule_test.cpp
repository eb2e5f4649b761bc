// The character reading a key file records (byte 12 of its basic
// information) against the one its caller reads the index in: a file
// without a record (0, made before readings were recorded) takes the
// reading handed, and every key file written records it (the update's new
// half, a merge's output, their X-indexes); a file recording another is
// refused plainly (18/248), by an update, a merge that is handed a
// reading and a search that is (GTRSEARCH_COND::reading). A merge without
// one keeps what the halves record, and a search without one reads them
// in it. Whatever the outcome, the files check whole (vozCheckIndexFiles).
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "calls/voz_gtradmin.hpp"
#include "calls/voz_gtrmaint.hpp"
#include "calls/voz_gtrreading.hpp"
#include "calls/voz_gtrsearch.hpp"
#include "gtrcreate_fixture.hpp"
#include "gtrquery_fixture.hpp"

namespace {

// One update cycle of `words` (a document each, numbered from `first`)
// with the reading `reading` handed ('N' new, 'A' append).
void update(gtrfix::Env& env, char op, int first, std::vector<std::string> words,
            uint8_t reading, GTRSTATUS* st) {
  GTRHCREATEPARM p = gtrfix::HParm(3);
  p.reading = reading;
  GTRSYSPARM sys = gtrfix::SysParm(1 << 16, 1 << 14);
  int32_t maxDoc = 0;
  void* h = nullptr;
  GTRcreateIndexInit(&h, "idx", env.out.c_str(), env.work.c_str(), op, 'B', &p, &sys,
                     &maxDoc, st);
  for (std::string& w : words) {
    if (st->retcode != 0) return;
    int32_t start = 0;
    GTRcreateIndexOneDoc(h, reinterpret_cast<const uint8_t*>(w.data()),
                         static_cast<int32_t>(w.size()), first++, &start, nullptr, st);
    REGISTITEM item{};
    item.item_number = 1;
    item.item_type = 'N';
    item.num_value = first;
    if (st->retcode == 0) GTRcreateItemIndexOneDoc(h, first - 1, 1, &item, st);
  }
  if (st->retcode != 0) return;
  GTRcreateIndexLast(h, st);
  if (st->retcode == 0) GTRcreateIndexTerm(h, 'G', st);
}

void merge(gtrfix::Env& env, int reading, GTRSTATUS* st) {
  void* h = nullptr;
  GTRSYSPARM sys = gtrfix::SysParm(1 << 16, 1 << 14);
  sys.displaylog = 'N';
  vozMergeIndexRead(&h, "idx", env.out.c_str(), env.work.c_str(), &sys, reading, st);
  if (st->retcode == 0) VOZ_mergeIndexFinish(h, 'G', st);
}

// The readings of the four key files: text main, supp, item main, supp;
// -1 for one that is not there.
std::vector<int> readings(gtrfix::Env const& env) {
  VOZKEYREADING files[VOZ_READING_FILES] = {};
  GTRSTATUS st{};
  EXPECT_EQ(vozIndexKeyReadings("idx", env.out.c_str(), files, &st), 0);
  std::vector<int> out;
  for (VOZKEYREADING const& f : files) out.push_back(f.present ? f.reading : -1);
  return out;
}

void expectWhole(gtrfix::Env const& env) {
  GTRSTATUS st{};
  vozCheckIndexFiles("idx", env.out.c_str(), &st);
  EXPECT_EQ(st.retcode, 0) << st.errcode << " " << st.errfname1;
}

// The documents of "alpha" searched with `reading` handed.
int32_t found(gtrfix::Env const& env, uint8_t reading, GTRSTATUS* st) {
  gqfix::QueryCond q("alpha");
  q.c.reading = reading;
  GTRSEARCH_RES r = gqfix::result(GTR_RES_NONE, env.tmp.path() + "/res");
  GTRsearchIndex(nullptr, "idx", env.out.c_str(), nullptr, q.c, nullptr, nullptr, nullptr,
                 &r, st);
  return r.result_docnum;
}

TEST(KeyFileReading, AFileWithoutARecordTakesTheReadingHanded) {
  gtrfix::Env env;
  GTRSTATUS st{};
  update(env, 'N', 1, {"alpha one", "alpha two"}, 0, &st);
  ASSERT_EQ(st.retcode, 0) << st.errcode;
  EXPECT_EQ(readings(env), (std::vector<int>{0, -1, 0, -1}));
  // Until now refused (18/236): the new half records the reading handed.
  update(env, 'A', 3, {"alpha three"}, VOZ_READING_EARLIER_KEPT, &st);
  ASSERT_EQ(st.retcode, 0) << st.errcode;
  EXPECT_EQ(readings(env), (std::vector<int>{0, 3, 0, 3}));
  expectWhole(env);
  EXPECT_EQ(found(env, VOZ_READING_EARLIER_KEPT, &st), 3);
  EXPECT_EQ(st.retcode, 0) << st.errcode;
  st = GTRSTATUS{};
  EXPECT_EQ(found(env, 0, &st), 3);  // read in the one the halves record
  EXPECT_EQ(st.retcode, 0) << st.errcode;
  st = GTRSTATUS{};
  merge(env, VOZ_READING_EARLIER_KEPT, &st);
  ASSERT_EQ(st.retcode, 0) << st.errcode;
  EXPECT_EQ(readings(env), (std::vector<int>{3, -1, 3, -1}));
  expectWhole(env);
}

TEST(KeyFileReading, AFileRecordingAnotherReadingIsRefused) {
  gtrfix::Env env;
  GTRSTATUS st{};
  update(env, 'N', 1, {"alpha one"}, VOZ_READING_TYPED_FIRST, &st);
  ASSERT_EQ(st.retcode, 0) << st.errcode;
  update(env, 'A', 2, {"alpha two"}, VOZ_READING_EARLIER_KEPT, &st);
  EXPECT_EQ(st.retcode, 18);
  EXPECT_EQ(st.errcode, VOZ_EC_READING_DIFFERS);
  st = GTRSTATUS{};
  found(env, VOZ_READING_EARLIER_KEPT, &st);
  EXPECT_EQ(st.retcode, 18);
  EXPECT_EQ(st.errcode, VOZ_EC_READING_DIFFERS);
  EXPECT_NE(std::string(st.errfname1).find("voz.KEY"), std::string::npos) << st.errfname1;
  st = GTRSTATUS{};
  update(env, 'A', 2, {"alpha two"}, VOZ_READING_TYPED_FIRST, &st);
  ASSERT_EQ(st.retcode, 0) << st.errcode;
  st = GTRSTATUS{};
  merge(env, VOZ_READING_EARLIER_KEPT, &st);
  EXPECT_EQ(st.retcode, 18);
  EXPECT_EQ(st.errcode, VOZ_EC_READING_DIFFERS);
  EXPECT_EQ(readings(env), (std::vector<int>{2, 2, 2, 2}));
  st = GTRSTATUS{};
  merge(env, -1, &st);  // no reading handed: the halves'
  ASSERT_EQ(st.retcode, 0) << st.errcode;
  EXPECT_EQ(readings(env), (std::vector<int>{2, -1, 2, -1}));
  expectWhole(env);
}

}  // namespace
