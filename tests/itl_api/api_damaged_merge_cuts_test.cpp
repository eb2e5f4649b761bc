// Kills and power cuts during the merge that mends a block-mode index an
// earlier release's merge left with a list on a slot its slot control
// marks free (damaged_merge/freed), with one more update to merge and with
// nothing else to merge (the damaged half merged alone). The merge takes
// the slot back in its transaction and commits the slot control as any
// merge does, so what a kill or a power cut leaves must be
// the index before the merge (still reported, 158/493) or the mended one
// (verified clean), every search answering as the same documents indexed
// afresh, and the next merge must go through and leave the verification
// clean.
//
// The kills stop a child before file operations of the merge, from the
// merge handle's making to its commit (counted through the test hooks):
// every sixth, the first, the last two and those around the rename of
// the commit's mark (the sanitizer build the last ones alone). The power cuts replay the merge's
// record (power_cut.hpp): CI checks 12 states under the strict model, the
// first and the last state of the return among them, and 4 beyond them
// under each other model; POWER_CUT_STATES=0 checks all of them. The
// sanitizer build skips the power cuts.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <map>
#include <ostream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "damaged_merge.hpp"
#include "power_cut.hpp"

namespace {

using namespace dmerge;

// The kills: before every kStride-th file operation of the merge, the
// first, the last two and those around the rename of the commit's mark
// (the sanitizer build, whose merges are many times slower, the last
// ones alone).
#if defined(__SANITIZE_ADDRESS__)
constexpr int kStride = 1 << 30;
#else
constexpr int kStride = 6;
#endif

// The merges: after an update, and with nothing else to merge.
struct Mending {
  char const* name;
  bool update;  // kLater[0] added before the merge
};
Mending const kMendings[] = {{"AfterAnUpdate", true}, {"WithNothingElseToMerge", false}};

void PrintTo(Mending const& m, std::ostream* os) { *os << m.name; }

// The freed fixture (with kLater[0] added after `m.update`) at <dir>/base
// (the index "ix", its working directory base/work), and what every
// search must answer.
struct Start {
  TempDir dir{"api_damaged_cuts", fastTempParent()};
  std::string base = dir / "base", run = dir / "run";
  std::set<std::string> words;
  std::map<std::string, Names> expected;
  std::string fault;
  explicit Start(Mending const& m) {
    History h = readHistory(fixture("freed") + "/history.txt");
    std::vector<Document> docs = h.docs;
    if (m.update) docs.insert(docs.end(), kLater[0].begin(), kLater[0].end());
    words = wordsOf(docs);
    expected = freshAnswers(h, docs);
    accrash::CopyTree(fixture("freed") + "/index", base);
    fs::create_directories(base + "/work");
    // In a child: this process never opens the index.
    if (m.update)
      fault = pcut::inChild([&] {
        upfix::IndexHandle ix(base, "ix", (base + "/work").c_str());
        return upfix::addDocuments(ix.index, kLater[0]);
      });
  }
};

class ApiDamagedMergeCuts : public testing::TestWithParam<Mending> {};

// The merge of the index at `root`, `arm` called once its handle is made.
std::string Merge(std::string const& root, std::function<void()> const& arm) {
  upfix::IndexHandle ix(root, "ix", (root + "/work").c_str());
  arm();
  return upfix::mergeIndex(ix);
}

std::string Status(GTRSTATUS const& st) {
  return std::to_string(st.retcode) + "/" + std::to_string(st.errcode) + " " + st.errfname1 +
         " " + st.errfname2;
}

// What a kill or a cut left at `root`, in a fresh process: "old" (still
// reported as freed) or "new" (verified clean), else the fault.
std::string Check(std::string const& root, Start const& s) {
  return pcut::inChild([&]() -> std::string {
    GTRSTATUS st = verify(root, true);
    std::string const found = st.retcode == 0 ? "new" : "old";
    if (st.retcode != 0 && (st.retcode != VOZ_RC_SLOT_FREED || st.errcode != 493))
      return "the text sub-index verifies " + Status(st);
    st = verify(root, false);
    if (st.retcode != 0) return "the item sub-index verifies " + Status(st);
    upfix::IndexHandle ix(root, "ix", (root + "/work").c_str());
    if (answers(ix, s.words) != s.expected)
      return found + " state: the searches answer otherwise than the documents say";
    std::string const merged = upfix::mergeIndex(ix);
    if (!merged.empty()) return found + " state: the next merge: " + merged;
    for (bool text : {true, false}) {
      st = verify(root, text);
      if (st.retcode != 0) return found + " state, merged: it verifies " + Status(st);
    }
    return found;
  });
}

TEST_P(ApiDamagedMergeCuts, AKillBeforeEachFileOperationLeavesTheOldOrTheMendedIndex) {
  Start s(GetParam());
  ASSERT_EQ(s.fault, "");
  accrash::CopyTree(s.base, s.run);
  std::string const counted = pcut::inChild([&] {
    accrash::Hook() = accrash::HookState{};
    std::string const failure = Merge(s.run, accrash::ArmHooks);
    accrash::DisarmHooks();
    return failure.empty() ? std::to_string(accrash::Hook().count) + " " +
                                 std::to_string(accrash::Hook().markAt)
                           : "failed: " + failure;
  });
  int ops = 0, mark = 0;
  ASSERT_EQ(std::sscanf(counted.c_str(), "%d %d", &ops, &mark), 2) << counted;
  ASSERT_GT(mark, 0) << "no commit mark among " << ops << " operations";
  std::map<std::string, int> seen;
  for (int k = 1; k <= ops; ++k) {
    if (k % kStride != 0 && k != 1 && k < ops - 1 && (k < mark - 2 || k > mark + 2)) continue;
    SCOPED_TRACE("killed before operation " + std::to_string(k) + " of " + std::to_string(ops));
    accrash::CopyTree(s.base, s.run);
    std::fflush(stdout);
    std::fflush(stderr);
    pid_t const pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      accrash::Hook() = accrash::HookState{};
      accrash::Hook().killAt = k;
      Merge(s.run, accrash::ArmHooks);
      _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the merge ended before its kill";
    std::string const found = Check(s.run, s);
    EXPECT_TRUE(found == "old" || found == "new") << found;
    ++seen[found];
  }
  EXPECT_GT(seen["old"], 0);
  EXPECT_GT(seen["new"], 0);
}

TEST_P(ApiDamagedMergeCuts, EveryStateAPowerCutLeavesIsTheOldOrTheMendedIndex) {
  if (!pcut::recorderWorks())
    GTEST_SKIP() << "the sanitizer intercepts the file operations the test records";
  Start s(GetParam());
  ASSERT_EQ(s.fault, "");
  accrash::CopyTree(s.base, s.run);
  pcut::Recording rec;
  ASSERT_EQ(pcut::record(s.run, s.dir / "events",
                         [&] { return Merge(s.run, [] {}).empty(); }, rec),
            "");
  std::mt19937 rng(testSeed());
  auto limit = [](unsigned model) { return pcut::statesToCheck(model == pcut::kStrict ? 12 : 4); };
  for (pcut::Outcome const& o :
       pcut::CheckModels(rec, s.run, "the mending merge", pcut::modelsToRun(), limit, rng,
                         [&](pcut::State const& state) -> std::string {
                           std::string const found = Check(s.run, s);
                           if (found != "old" && found != "new") return found;
                           if (state.atReturn && found != "new")
                             return "the merge returned, yet a power cut leaves the old index";
                           return "";
                         })) {
    EXPECT_EQ(o.firstFault, "");
    if (o.model == pcut::kStrict) {
      EXPECT_GT(o.checked, 0);
    }
    std::fputs(o.summary("the mending merge").c_str(), stdout);
  }
}

INSTANTIATE_TEST_SUITE_P(Mendings, ApiDamagedMergeCuts, testing::ValuesIn(kMendings),
                         [](testing::TestParamInfo<Mending> const& i) {
                           return std::string(i.param.name);
                         });

}  // namespace
