// Power cuts during a thesaurus compile (tests/common/ti_power_cut.hpp):
// dictionary B compiled from every starting state a dictionary may be in
// (cnet_starts.hpp: no dictionary yet, dictionary A, A over two folders,
// the set that a compile of C killed inside its commit left over each of
// those, and A beside the set 1 of a compile killed before its mark);
// every state the disk may hold after a power cut, under the
// strict, the zero-fill and the reordering model, answers as the old
// dictionary (none, A or C) or as B as a whole (cstart::judge: its four
// live files those of a reference compile, byte for byte, its lock files,
// no commit mark once read) and takes the next compile; every state of the
// compile's return answers as B. The states whose live set is in part
// (neither the old set nor B's, as the library takes the files: a commit
// in flight, which a reader must finish) are CI's first choice.
// POWER_CUT_STATES=<n> checks at most n states of each kind under each
// model (0: all of them; CI's sample below); POWER_CUT_MODELS chooses the
// models.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>

#include "cnet_starts.hpp"
#include "ti_power_cut.hpp"

namespace {

using cstart::Start;

// CI's sample under the strict model and of the states beyond it under
// each other model: of the states whose live set is in part, and of the
// others (the sanitizer build skips the test).
constexpr size_t kInPartStates = 6, kOtherStates = 3;
constexpr size_t kInPartBeyond = 2, kOtherBeyond = 1;
// The same of a clear's states that CI does not check all of.
constexpr size_t kClearStates = 4, kClearBeyond = 2;

// The node at `folder`/`name` of a state's tree (-1 none).
int nodeAt(pcut::Tree const& t, char const* folder, std::string const& name) {
  auto const f = t[0].entries.find(folder);
  if (f == t[0].entries.end()) return -1;
  auto const& entries = t[static_cast<size_t>(f->second)].entries;
  auto const e = entries.find(name);
  return e == entries.end() ? -1 : e->second;
}

// The live files of a state's tree as the library takes them (the text of
// cstart::Place::liveFiles).
std::string liveFilesOf(pcut::Tree const& t, bool two) {
  std::string all;
  for (char const* ext : {"wdf", "wdv", "grf", "grv"}) {
    std::string const file = std::string("th.") + ext;
    int node = two ? nodeAt(t, "second", file) : -1;
    if (node < 0) node = nodeAt(t, "dict", file);
    all += (node < 0 ? std::string("<missing>") : *t[static_cast<size_t>(node)].data) + "|";
  }
  return all;
}

// B compiled from a starting state with its file operations recorded,
// and the check of the states a power cut leaves.
class CnetPowerCutBase : public ::testing::Test {
 protected:
  // Records B's compile from `start`, or with `clearing` a clear of the
  // dictionary there (`step`: the step of KilledAtStep), each time in a
  // scratch folder of its own.
  void prepare(Start start, bool clearing = false, long step = -1) {
    this->clearing = clearing;
    if (!pcut::recorderWorks())
      GTEST_SKIP() << "the sanitizer intercepts the file operations the test records";
    scratchDir = std::make_unique<TempDir>("cnet_power_cut", fastTempParent());
    rec = pcut::Recording{};
    place = std::make_unique<cstart::Place>(scratch().path(), start, step);
    b = cstart::reference(cstart::kDefB);
    ASSERT_NO_FATAL_FAILURE(cstart::make(*place, &old));
    ASSERT_NE(old.answers, b.answers);
    ASSERT_EQ(pcut::record(
                  place->root, scratch().path() + "/events",
                  [&] {
                    if (!clearing) return place->compileB().retcode == 0;
                    CNETSTATUS st{};
                    vozCNETclear(place->spec.c_str(), "th", &st);
                    return st.retcode == 0;
                  },
                  rec),
              "");
  }

  // Whether the state's live set is in part: neither the old one nor B's
  // (a commit in flight, which a reader finishes).
  bool inPart(pcut::State const& s) const {
    std::string const files = liveFilesOf(s.tree(), place->two);
    return files != old.files && files != b.files;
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
        r, place->root, limit, rng,
        [&](pcut::State const& s) {
          if (!clearing) return cstart::judge(*place, old, b, s.atReturn);
          return cstart::judgeCleared(*place, old, b, s.atReturn, [&] {
            pcut::materialize(s.tree(), place->root);
          });
        },
        o, only);
    return o;
  }

  TempDir const& scratch() const { return *scratchDir; }

  std::unique_ptr<TempDir> scratchDir;
  bool clearing = false;
  std::unique_ptr<cstart::Place> place;
  cstart::Dictionary old, b;
  pcut::Recording rec;
  std::mt19937 rng{testSeed()};
};

class CnetPowerCutStart : public CnetPowerCutBase,
                          public ::testing::WithParamInterface<Start> {
 protected:
  void SetUp() override { prepare(GetParam()); }
};

TEST_P(CnetPowerCutStart, CompileLeavesTheOldOrTheNewDictionary) {
  std::string const kind = std::string("thesaurus compile from ") + cstart::nameOf(GetParam());
  for (unsigned model : pcut::modelsToRun()) {
    bool const strict = model == pcut::kStrict;
    for (bool const part : {true, false}) {
      size_t const limit = pcut::statesToCheck(part ? (strict ? kInPartStates : kInPartBeyond)
                                                    : (strict ? kOtherStates : kOtherBeyond));
      pcut::Outcome o =
          check(model, limit, [&](pcut::State const& s) { return inPart(s) == part; });
      EXPECT_EQ(o.firstFault, "");
      if (strict && !part) {
        EXPECT_GT(o.checked, 0);
      }
      std::fputs(o.summary(kind + (part ? ", live set in part" : ", the other states")).c_str(),
                 stdout);
    }
  }
}

// CI runs the starts whose paths no other start runs; POWER_CUT_GRID=1
// every one.
INSTANTIATE_TEST_SUITE_P(Starts, CnetPowerCutStart,
                         ::testing::ValuesIn(cstart::starts(std::getenv("POWER_CUT_GRID") !=
                                                            nullptr)),
                         [](::testing::TestParamInfo<Start> const& info) {
                           return std::string(cstart::nameOf(info.param));
                         });

// The commit mark ("th.lkc") reaches the disk only after the set it
// commits, and goes only after ".lk3" is back: every state of the
// reordering model in which the mark's creation or removal reached the
// disk while it was pending, before the entries written ahead of it or
// not, answers as A or as B.
class CnetPowerCut : public CnetPowerCutBase {
 protected:
  void SetUp() override { prepare(Start::Set); }
};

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

// A clear of the dictionary of a start (A, A over two folders, the set a
// compile of C killed inside its commit left, which the clear finishes
// first): every state a power cut leaves, under each model, is the old
// dictionary whole (cstart::judgeCleared) or none for every call: every
// reader answers 543 and a compile without replacing, or with, makes B
// whole over what the clear left. Every state of the clear's return is
// none, nothing of it left. Checked in CI: every state in which the mark
// of a complete dictionary still stands (".lk3"; over two folders, which
// have no lock files, the word slot file), which the clear removes, on
// the disk, before anything else; under the strict model every state that
// holds the dictionary in part (some of its live files, mark and word
// index, not all) without a commit's mark; a sample of the others.
class CnetPowerCutClearBase : public CnetPowerCutBase {
 protected:
  enum Kind { kMarked, kInPart, kOther };
  Kind kindOf(pcut::State const& s) const {
    pcut::Tree const t = s.tree();
    char const* const mark = place->two ? "th.wdf" : "th.lk3";
    if (nodeAt(t, "dict", mark) >= 0) return kMarked;
    // A commit the clear finishes first (the compile's tests check its
    // recovery).
    if (nodeAt(t, "dict", "th.lkc") >= 0) return kOther;
    // Its live files (the value files in the second folder over two), its
    // word index's folder, ".lk3" (in one folder).
    char const* const values = place->two ? "second" : "dict";
    std::pair<char const*, char const*> const entries[] = {
        {"dict", "th.wdf"}, {"dict", "th.grf"}, {values, "th.wdv"},
        {values, "th.grv"}, {"dict", "th"},     {"dict", place->two ? "th" : "th.lk3"}};
    int standing = 0;
    for (auto const& [folder, entry] : entries) standing += nodeAt(t, folder, entry) >= 0;
    return standing > 0 && standing < 6 ? kInPart : kOther;
  }

  // Checks the states of the recorded clear, of each kind under each
  // model; `kind` names the clear in the summaries.
  void checkEveryKind(std::string const& kind) {
    char const* const kinds[] = {", its mark standing", ", the dictionary in part",
                                 ", the other states"};
    for (unsigned model : pcut::modelsToRun()) {
      bool const strict = model == pcut::kStrict;
      for (Kind k : {kMarked, kInPart, kOther}) {
        size_t const limit =
            k == kMarked || (k == kInPart && strict)
                ? 0
                : pcut::statesToCheck(strict ? kClearStates : kClearBeyond);
        pcut::Outcome o =
            check(model, limit, [&](pcut::State const& s) { return kindOf(s) == k; });
        EXPECT_EQ(o.firstFault, "") << kind;
        if (strict && k != kMarked) {
          EXPECT_GT(o.checked, 0) << kind;
        }
        std::fputs(o.summary(kind + kinds[k]).c_str(), stdout);
      }
    }
  }
};

class CnetPowerCutClear : public CnetPowerCutClearBase,
                          public ::testing::WithParamInterface<Start> {
 protected:
  void SetUp() override { prepare(GetParam(), true); }
};

TEST_P(CnetPowerCutClear, LeavesTheOldDictionaryOrNoneForEveryCall) {
  checkEveryKind(std::string("thesaurus clear of ") + cstart::nameOf(GetParam()));
}

INSTANTIATE_TEST_SUITE_P(Starts, CnetPowerCutClear,
                         ::testing::Values(Start::Set, Start::TwoFolders, Start::KilledOverSet),
                         [](::testing::TestParamInfo<Start> const& info) {
                           return std::string(cstart::nameOf(info.param));
                         });

// The same from A beside what a compile of C killed before one of its
// steps left (cstart::compileSteps): its set 1, its temporary files, its
// word index's build folder with the lock file beside it, its commit mark.
// Every state of the clear's return holds nothing of the killed compile
// either. CI: the compile killed with its build folder made and locked,
// and with its word index built (its mark not yet written);
// POWER_CUT_GRID=1 every step.
class CnetPowerCutClearAfterAKilledCompile : public CnetPowerCutClearBase {};

TEST_F(CnetPowerCutClearAfterAKilledCompile, LeavesTheOldDictionaryOrNoneForEveryCall) {
  std::vector<long> steps;
  if (std::getenv("POWER_CUT_GRID") != nullptr) {
    std::string const& all = cstart::compileSteps();
    long const total = static_cast<long>(std::count(all.begin(), all.end(), '\n'));
    for (long k = 0; k < total; ++k) steps.push_back(k);
  } else {
    steps = {cstart::compileStep("owner"), cstart::compileStep("built")};
  }
  for (long step : steps) {
    ASSERT_GE(step, 0);
    prepare(Start::KilledAtStep, true, step);
    if (IsSkipped() || HasFatalFailure()) return;
    checkEveryKind("thesaurus clear of A and a compile of C killed before step " +
                   std::to_string(step));
  }
}

}  // namespace
