// power_cut.hpp: power cuts during every commit kind of an index
// (api_commit_crash.hpp's kinds), for tests/itl_api/api_power_cut_test.cpp.
//
// The operation runs on a copy of the kind's prepared index at
// <dir>/run; every state a power cut may leave (tests/common/ti_power_cut.hpp)
// is written there and opened by a fresh process (a fork of one that never
// opened it), which must find the old or the new state whole and whose
// next writer must commit (accrash::CheckAfterKill); every state of the
// return (the durable state and any prefix of what is pending then) must
// be the new one.
#ifndef TESTS_ITL_API_POWER_CUT_HPP
#define TESTS_ITL_API_POWER_CUT_HPP

#include <random>
#include <string>

#include "api_commit_crash.hpp"
#include "ti_power_cut.hpp"

namespace pcut {

using accrash::Kind;

constexpr Kind kKinds[] = {Kind::Update, Kind::Removal,  Kind::Merge,
                           Kind::Migration, Kind::Rename, Kind::Copy,
                           Kind::Move,   Kind::Clear,    Kind::Destroy,
                           Kind::Create, Kind::ModelAdd, Kind::Config,
                           Kind::SameName};

// Records the kind, then checks at most `limit` of its states (0: all).
inline Outcome Run(Kind kind, size_t limit, std::mt19937& rng) {
  Outcome o;
  std::string const name = accrash::NameOf(kind);
  accrash::Golden g(kind);
  if (!g.fault.empty()) {
    o.firstFault = name + ": " + g.fault;
    return o;
  }
  std::string const run = g.dir / "run";
  accrash::CopyTree(g.base, run);
  Replay r;
  std::string fault = record(
      run, g.dir / "events", [&] { return accrash::RunOp(kind, run, [] {}).empty(); }, r,
      &o.operations);
  if (!fault.empty()) {
    o.firstFault = name + ": " + fault;
    return o;
  }
  checkStates(r, run, limit, rng,
              [&](State const& s) {
                std::string why;
                int found = accrash::CheckAfterKill(g, run, true, &why);
                if (why.empty() && s.atReturn && found != 1)
                  why = "the call returned, yet a power cut leaves the old state";
                return why;
              },
              o);
  if (!o.firstFault.empty()) o.firstFault = name + ": " + o.firstFault;
  return o;
}

}  // namespace pcut

#endif  // TESTS_ITL_API_POWER_CUT_HPP
