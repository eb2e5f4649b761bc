// power_cut.hpp: power cuts during every commit kind of an index
// (api_commit_crash.hpp's kinds), for tests/itl_api/api_power_cut_test.cpp.
//
// The operation runs on a copy of the kind's prepared index at
// <dir>/run; every state a power cut may leave under each disk model
// (tests/common/ti_power_cut.hpp) is written there and opened by a fresh
// process (a fork of one that never opened it), which must find the old
// or the new state whole and whose next writer must commit
// (accrash::CheckAfterKill); every state of the return must be the new
// one.
#ifndef TESTS_ITL_API_POWER_CUT_HPP
#define TESTS_ITL_API_POWER_CUT_HPP

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "api_commit_crash.hpp"
#include "ti_power_cut.hpp"

namespace pcut {

using accrash::Kind;

constexpr Kind kKinds[] = {Kind::Update, Kind::Removal,  Kind::Merge,
                           Kind::Migration, Kind::Rename, Kind::Copy,
                           Kind::Move,   Kind::Clear,    Kind::Destroy,
                           Kind::Create, Kind::ModelAdd, Kind::Config,
                           Kind::SameName};

// Records the kind once, then checks under each of `models` at most
// `limit(model)` of the states it leaves (0: all of them; under a model
// other than the strict one, of the states beyond the strict ones).
inline std::vector<Outcome> Run(Kind kind, std::vector<unsigned> const& models,
                                std::function<size_t(unsigned)> const& limit,
                                std::mt19937& rng) {
  std::vector<Outcome> outcomes;
  std::string const name = accrash::NameOf(kind);
  auto failed = [&](std::string const& fault) {
    Outcome o;
    o.firstFault = name + ": " + fault;
    outcomes.push_back(o);
    return outcomes;
  };
  accrash::Golden g(kind);
  if (!g.fault.empty()) return failed(g.fault);
  std::string const run = g.dir / "run";
  accrash::CopyTree(g.base, run);
  Recording rec;
  std::string fault = record(
      run, g.dir / "events", [&] { return accrash::RunOp(kind, run, [] {}).empty(); }, rec);
  if (!fault.empty()) return failed(fault);
  for (unsigned model : models) {
    Replay r;
    fault = replay(rec, model, r);
    if (!fault.empty()) return failed(fault);
    Outcome o;
    o.operations = static_cast<int>(rec.events.size());
    checkStates(r, run, limit(model), rng,
                [&](State const& s) {
                  std::string why;
                  int found = accrash::CheckAfterKill(g, run, true, &why);
                  if (why.empty() && s.atReturn && found != 1)
                    why = "the call returned, yet a power cut leaves the old state";
                  return why;
                },
                o);
    if (!o.firstFault.empty()) o.firstFault = name + ": " + o.firstFault;
    outcomes.push_back(o);
  }
  return outcomes;
}

}  // namespace pcut

#endif  // TESTS_ITL_API_POWER_CUT_HPP
