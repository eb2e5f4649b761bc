// Power cuts during every commit kind of an index (power_cut.hpp,
// tests/common/ti_power_cut.hpp):
// each state the disk may hold after a power cut, under the strict model
// (data as of its file's last fsync, entries as of their folder's last
// fsync, what is pending as any prefix in call order), the zero-fill model
// (an unsynced append reaches the disk as its new size holding zeros) and
// the reordering model (entries not yet durable reach the disk in any
// order), opened by a fresh process, answers the old or the new state
// whole and takes the next update; every state of the call's return is
// the new one. POWER_CUT_STATES=<n> checks at most n states of each kind
// under each model (0: all of them; CI checks 12 under the strict model,
// the first and the last state of the return among them, and 4 of the
// states beyond the strict ones under each other model);
// POWER_CUT_MODELS chooses the models (ti_power_cut.hpp). The same from
// the starting states of an index, and for simpleindex's runs, below.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <sstream>
#include <string>

#include "power_cut.hpp"

namespace {

// CI's sample of each kind's states under the strict model, and of the
// states beyond them under each other model (the sanitizer build skips
// the test).
constexpr size_t kDefaultStates = 12;
constexpr size_t kDefaultBeyond = 4;

size_t Limit(unsigned model) {
  return pcut::statesToCheck(model == pcut::kStrict ? kDefaultStates : kDefaultBeyond);
}

// Every model's outcome without a fault, states checked; its summary.
void ExpectWhole(std::vector<pcut::Outcome> const& outcomes, std::string const& name) {
  for (pcut::Outcome const& o : outcomes) {
    EXPECT_EQ(o.firstFault, "");
    if (o.model == pcut::kStrict) {
      EXPECT_GT(o.checked, 0);
    }
    std::fputs(o.summary(name).c_str(), stdout);
  }
}

class ApiPowerCut : public ::testing::TestWithParam<accrash::Kind> {};

TEST_P(ApiPowerCut, EveryStateIsTheOldOrTheNewOne) {
  if (!pcut::recorderWorks())
    GTEST_SKIP() << "the sanitizer intercepts the file operations the test records";
  std::mt19937 rng(testSeed());
  ExpectWhole(pcut::Run(GetParam(), pcut::modelsToRun(), Limit, rng),
              accrash::NameOf(GetParam()));
}

// The starting states of an index (api_commit_crash.hpp, Start): CI runs
// the update (for a new index the commit that fills its first half, for
// one half the one that fills the second) from each fill of the plain
// layout, from a new index in block mode, from one half with stop words
// and from both halves of an index that records no reading (the update
// is its first writer and records it); POWER_CUT_GRID=1 runs every kind
// that runs from each fill in each layout.
class ApiPowerCutStart : public ::testing::TestWithParam<accrash::Start> {};

bool Grid() { return std::getenv("POWER_CUT_GRID") != nullptr; }

std::vector<accrash::Start> StartsToRun() {
  using accrash::Fill;
  using accrash::Layout;
  std::vector<accrash::Start> out;
  for (Layout l : {Layout::Plain, Layout::Blocks, Layout::StopWords, Layout::Unrecorded})
    for (Fill f : {Fill::Created, Fill::Modelled, Fill::OneHalf, Fill::BothHalves, Fill::Emptied})
      if (Grid() || l == Layout::Plain || (l == Layout::Blocks && f == Fill::Modelled) ||
          (l == Layout::StopWords && f == Fill::OneHalf) ||
          (l == Layout::Unrecorded && f == Fill::BothHalves))
        out.push_back({f, l});
  return out;
}

TEST_P(ApiPowerCutStart, EveryStateIsTheOldOrTheNewOne) {
  if (!pcut::recorderWorks())
    GTEST_SKIP() << "the sanitizer intercepts the file operations the test records";
  std::mt19937 rng(testSeed());
  for (accrash::Kind kind : pcut::kKinds) {
    if (!accrash::Applies(kind, GetParam()) || (!Grid() && kind != accrash::Kind::Update))
      continue;
    std::vector<pcut::Outcome> const outcomes =
        pcut::Run(kind, pcut::modelsToRun(), Limit, rng, GetParam());
    ExpectWhole(outcomes, std::string(accrash::NameOf(kind)) + " from " +
                              accrash::NameOf(GetParam()));
    // An update into both halves merges into files it writes in place and
    // moves no part out of its cycle's work folder (renames inside it stay
    // there): the folders below the working folder are synced twice at
    // most: for the record of the writer's work before the work, and for
    // the work's removal before the record's.
    if (kind == accrash::Kind::Update && GetParam().fill == accrash::Fill::BothHalves) {
      for (pcut::Outcome const& o : outcomes) {
        std::istringstream lines(o.folders);
        std::string line;
        while (std::getline(lines, line)) {
          if (line.find("/TMP_") != std::string::npos) {
            EXPECT_TRUE(line.rfind("  1 ", 0) == 0 || line.rfind("  2 ", 0) == 0)
                << o.folders;
          }
        }
      }
    }
  }
}

// simpleindex's whole first run into a new folder, and a later run over a
// changed folder (power_cut.hpp, RunSimpleindex).
class ApiPowerCutSimpleindex : public ::testing::TestWithParam<bool> {};

TEST_P(ApiPowerCutSimpleindex, EveryStateIsTheOldOrTheNewOne) {
  if (!pcut::recorderWorks())
    GTEST_SKIP() << "the sanitizer intercepts the file operations the test records";
  std::mt19937 rng(testSeed());
  ExpectWhole(pcut::RunSimpleindex(GetParam(), pcut::modelsToRun(), Limit, rng),
              GetParam() ? "simpleindex later run" : "simpleindex first run");
}

INSTANTIATE_TEST_SUITE_P(Runs, ApiPowerCutSimpleindex, ::testing::Bool(),
                         [](::testing::TestParamInfo<bool> const& info) {
                           return std::string(info.param ? "Later" : "First");
                         });

INSTANTIATE_TEST_SUITE_P(
    Starts, ApiPowerCutStart, ::testing::ValuesIn(StartsToRun()),
    [](::testing::TestParamInfo<accrash::Start> const& info) {
      std::string n;
      for (char c : accrash::NameOf(info.param))
        if (c != '-') n += c;
      n[0] = static_cast<char>(n[0] - 'a' + 'A');
      return n;
    });

INSTANTIATE_TEST_SUITE_P(
    Kinds, ApiPowerCut, ::testing::ValuesIn(pcut::kKinds),
    [](::testing::TestParamInfo<accrash::Kind> const& info) {
      std::string n = accrash::NameOf(info.param);
      n[0] = static_cast<char>(n[0] - 'a' + 'A');
      return n;
    });

}  // namespace
