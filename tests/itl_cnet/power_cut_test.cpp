// Power cuts during a thesaurus compile (tests/common/ti_power_cut.hpp):
// dictionary B compiled over dictionary A; every state the disk may hold
// after a power cut, under the strict model, answers as A or as B as a
// whole (its four live files those of a reference compile of A or of B),
// keeps its lock files, and takes the next compile; every state of the
// compile's return answers as B. POWER_CUT_STATES=<n> checks at most n
// states (0: all of them; CI checks 12).
#include <gtest/gtest.h>

#include <random>

#include "cnet_dict_util.hpp"
#include "ti_power_cut.hpp"

namespace {

char const* const kDefA = ":WORDS:SYNONYM\ncar\nauto :50\n:WORDS\nbus\n.HIGHER_THAN vehicle\n";
char const* const kDefB =
    ":WORDS:SYNONYM\ncar\nmotorcar\n:WORDS:RELATED\nbus\ncoach\ntram\n"
    ":WORDS\nvehicle\n.LOWER_THAN car\n";

// CI's sample of each kind's states (the sanitizer build skips the test).
constexpr size_t kDefaultStates = 12;

// Answers of fixed lookups, as one text ("543" when there is no dictionary).
std::string answers(std::string const& dir) {
  std::string all;
  cdict::Lookup lk;
  for (char const* t : {"car", "bus", "vehicle", "auto", "coach"}) {
    std::vector<cdict::Found> got;
    CNETSTATUS st = lk.run(dir, "th", t, &got);
    if (st.retcode == 543) return "543";
    all += std::string(t) + "=" + std::to_string(st.retcode) + ":";
    for (auto& f : got) all += ::testing::PrintToString(f) + ",";
    all += ";";
  }
  return all;
}

struct Dictionary {
  std::string files, answers;
};

Dictionary reference(char const* definition) {
  TempDir d{"cnet_power_ref", fastTempParent()};
  EXPECT_EQ(cdict::compile(d.path(), "th", definition).retcode, 0u);
  return {cdict::liveFiles(d.path(), "th"), answers(d.path())};
}

TEST(CnetPowerCut, CompileLeavesTheOldOrTheNewDictionary) {
  if (!pcut::recorderWorks())
    GTEST_SKIP() << "the sanitizer intercepts the file operations the test records";
  Dictionary const a = reference(kDefA), b = reference(kDefB);
  ASSERT_NE(a.answers, b.answers);
  TempDir scratch{"cnet_power_cut", fastTempParent()};
  std::string const dir = scratch.path() + "/dict", log = scratch.path() + "/events";
  std::filesystem::create_directories(dir);
  ASSERT_EQ(cdict::compile(dir, "th", kDefA).retcode, 0u);
  // The definition file is the caller's and written before the compile.
  writeFile(dir + "/th.def", kDefB);
  pcut::Replay r;
  pcut::Outcome o;
  std::string fault = pcut::record(
      dir, log, [&] { return cdict::compile(dir, "th", kDefB).retcode == 0; }, r, &o.operations);
  ASSERT_EQ(fault, "");
  std::mt19937 rng(testSeed());
  pcut::checkStates(r, dir, pcut::statesToCheck(kDefaultStates), rng,
                    [&](pcut::State const& s) -> std::string {
                      std::string const found = answers(dir);
                      bool const isA = found == a.answers, isB = found == b.answers;
                      if (!isA && !isB) return "neither A nor B: " + found;
                      if (s.atReturn && !isB) return "the compile returned, yet A answers";
                      if (cdict::liveFiles(dir, "th") != (isA ? a.files : b.files))
                        return std::string("the files are not those of ") + (isA ? "A" : "B");
                      for (char const* lock : {"th.lk1", "th.lk2", "th.lk3"})
                        if (!std::filesystem::exists(dir + "/" + lock))
                          return std::string("no ") + lock;
                      if (cdict::compile(dir, "th", kDefB).retcode != 0)
                        return "the next compile failed";
                      if (answers(dir) != b.answers) return "the next compile answers otherwise";
                      return "";
                    },
                    o);
  EXPECT_EQ(o.firstFault, "");
  EXPECT_GT(o.checked, 0);
  std::printf("thesaurus compile: %d file operations, %d fsyncs that made something durable, "
              "%d states (%d distinct), %d checked, %d failed\n",
              o.operations, o.syncs, o.enumerated, o.states, o.checked, o.failed);
}

}  // namespace
