// Power cuts during a thesaurus compile (tests/common/ti_power_cut.hpp):
// dictionary B compiled over dictionary A; every state the disk may hold
// after a power cut, under the strict, the zero-fill and the reordering
// model, answers as A or as B as a whole (its four live files those of a
// reference compile of A or of B), keeps its lock files, and takes the
// next compile; every state of the compile's return answers as B.
// POWER_CUT_STATES=<n> checks at most n states under each model (0: all
// of them; CI checks 12 under the strict model and 8 of those beyond it
// under each other model); POWER_CUT_MODELS chooses the models.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <random>

#include "cnet_dict_util.hpp"
#include "ti_power_cut.hpp"

namespace {

char const* const kDefA = ":WORDS:SYNONYM\ncar\nauto :50\n:WORDS\nbus\n.HIGHER_THAN vehicle\n";
char const* const kDefB =
    ":WORDS:SYNONYM\ncar\nmotorcar\n:WORDS:RELATED\nbus\ncoach\ntram\n"
    ":WORDS\nvehicle\n.LOWER_THAN car\n";

// CI's sample of the states under the strict model, and of the states
// beyond them under each other model (the sanitizer build skips the test).
constexpr size_t kDefaultStates = 12;
constexpr size_t kDefaultBeyond = 8;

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

// B compiled over A with its file operations recorded, and the check of
// a state a power cut leaves.
class CnetPowerCut : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!pcut::recorderWorks())
      GTEST_SKIP() << "the sanitizer intercepts the file operations the test records";
    a = reference(kDefA);
    b = reference(kDefB);
    ASSERT_NE(a.answers, b.answers);
    std::filesystem::create_directories(dir);
    ASSERT_EQ(cdict::compile(dir, "th", kDefA).retcode, 0u);
    // The definition file is the caller's and written before the compile.
    writeFile(dir + "/th.def", kDefB);
    ASSERT_EQ(pcut::record(
                  dir, scratch.path() + "/events",
                  [&] { return cdict::compile(dir, "th", kDefB).retcode == 0; }, rec),
              "");
  }

  // Checks the states of `model` (`limit` of them, those `only` takes).
  pcut::Outcome check(unsigned model, size_t limit,
                      std::function<bool(pcut::State const&)> const& only = nullptr) {
    pcut::Replay r;
    pcut::Outcome o;
    o.operations = static_cast<int>(rec.events.size());
    if (std::string fault = pcut::replay(rec, model, r); !fault.empty()) {
      o.firstFault = fault;
      return o;
    }
    pcut::checkStates(
        r, dir, limit, rng,
        [&](pcut::State const& s) -> std::string {
          std::string const found = answers(dir);
          bool const isA = found == a.answers, isB = found == b.answers;
          if (!isA && !isB) return "neither A nor B: " + found;
          if (s.atReturn && !isB) return "the compile returned, yet A answers";
          if (cdict::liveFiles(dir, "th") != (isA ? a.files : b.files))
            return std::string("the files are not those of ") + (isA ? "A" : "B");
          for (char const* lock : {"th.lk1", "th.lk2", "th.lk3"})
            if (!std::filesystem::exists(dir + "/" + lock)) return std::string("no ") + lock;
          if (cdict::compile(dir, "th", kDefB).retcode != 0) return "the next compile failed";
          if (answers(dir) != b.answers) return "the next compile answers otherwise";
          return "";
        },
        o, only);
    return o;
  }

  Dictionary a, b;
  TempDir scratch{"cnet_power_cut", fastTempParent()};
  std::string const dir = scratch.path() + "/dict";
  pcut::Recording rec;
  std::mt19937 rng{testSeed()};
};

TEST_F(CnetPowerCut, CompileLeavesTheOldOrTheNewDictionary) {
  for (unsigned model : pcut::modelsToRun()) {
    pcut::Outcome o =
        check(model, pcut::statesToCheck(model == pcut::kStrict ? kDefaultStates : kDefaultBeyond));
    EXPECT_EQ(o.firstFault, "");
    if (model == pcut::kStrict) {
      EXPECT_GT(o.checked, 0);
    }
    std::fputs(o.summary("thesaurus compile").c_str(), stdout);
  }
}

// The commit mark ("th.lkc") reaches the disk only after the set it
// commits, and goes only after ".lk3" is back: every state of the
// reordering model in which the mark's creation or removal reached the
// disk while it was pending, before the entries written ahead of it or
// not, answers as A or as B.
TEST_F(CnetPowerCut, TheMarkReachesTheDiskInItsTurn) {
  pcut::Outcome o = check(pcut::kReorder, 0, [](pcut::State const& s) {
    for (size_t i = 0; i < s.cut->pending.size(); ++i) {
      pcut::Pending const& p = s.cut->pending[i];
      if (pcut::isEntryOp(p) && p.name == "th.lkc" && s.reached(i)) return true;
    }
    return false;
  });
  EXPECT_EQ(o.firstFault, "");
  EXPECT_GT(o.checked, 0);
  std::fputs(o.summary("thesaurus compile, the mark's states").c_str(), stdout);
}

}  // namespace
