// Power cuts during every commit kind of an index (power_cut.hpp,
// tests/common/ti_power_cut.hpp):
// each state the disk may hold after a power cut, under the strict model
// (data as of its file's last fsync, entries as of their folder's last
// fsync, what is pending as any prefix in call order), opened by a fresh
// process, answers the old or the new state whole and takes the next
// update; every state of the call's return is the new one.
// POWER_CUT_STATES=<n> checks at most n states of each kind (0: all of
// them; CI checks 12, the first and the last state of the return among
// them).
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

#include "power_cut.hpp"

namespace {

// CI's sample of each kind's states (the sanitizer build skips the test).
constexpr size_t kDefaultStates = 12;

class ApiPowerCut : public ::testing::TestWithParam<accrash::Kind> {};

TEST_P(ApiPowerCut, EveryStateIsTheOldOrTheNewOne) {
  if (!pcut::recorderWorks())
    GTEST_SKIP() << "the sanitizer intercepts the file operations the test records";
  std::mt19937 rng(testSeed());
  pcut::Outcome o = pcut::Run(GetParam(), pcut::statesToCheck(kDefaultStates), rng);
  EXPECT_EQ(o.firstFault, "");
  EXPECT_GT(o.checked, 0);
  std::printf("%s: %d file operations, %d fsyncs that made something durable, %d states "
              "(%d distinct), %d checked, %d failed\n",
              accrash::NameOf(GetParam()), o.operations, o.syncs, o.enumerated, o.states,
              o.checked, o.failed);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, ApiPowerCut, ::testing::ValuesIn(pcut::kKinds),
    [](::testing::TestParamInfo<accrash::Kind> const& info) {
      std::string n = accrash::NameOf(info.param);
      n[0] = static_cast<char>(n[0] - 'a' + 'A');
      return n;
    });

}  // namespace
