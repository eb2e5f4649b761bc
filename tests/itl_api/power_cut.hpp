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

#include <fcntl.h>
#include <unistd.h>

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

// The one outcome of a run that failed before its states: `fault`.
inline std::vector<Outcome> Failed(std::string const& name, std::string const& fault) {
  Outcome o;
  o.firstFault = name + ": " + fault;
  return {o};
}

// Replays `rec` under each of `models` and checks at most `limit(model)`
// of the states it leaves at `root` with `check` (checkStates), one
// outcome a model; `name` heads a fault.
inline std::vector<Outcome> CheckModels(Recording const& rec, std::string const& root,
                                        std::string const& name,
                                        std::vector<unsigned> const& models,
                                        std::function<size_t(unsigned)> const& limit,
                                        std::mt19937& rng,
                                        std::function<std::string(State const&)> const& check) {
  std::vector<Outcome> outcomes;
  for (unsigned model : models) {
    Outcome o;
    Replay r;
    std::string const fault = replay(rec, model, r);
    if (fault.empty()) {
      o.operations = static_cast<int>(rec.events.size());
      o.folders = folderSyncs(rec);
      checkStates(r, root, limit(model), rng, check, o);
    } else {
      o.firstFault = fault;
    }
    if (!o.firstFault.empty()) o.firstFault = name + ": " + o.firstFault;
    outcomes.push_back(o);
    if (!fault.empty()) break;
  }
  return outcomes;
}

// Records the kind once, run from `start`, then checks under each of
// `models` at most `limit(model)` of the states it leaves (0: all of them;
// under a model other than the strict one, of the states beyond the strict
// ones).
inline std::vector<Outcome> Run(Kind kind, std::vector<unsigned> const& models,
                                std::function<size_t(unsigned)> const& limit,
                                std::mt19937& rng, accrash::Start start = {}) {
  std::string name = accrash::NameOf(kind);
  if (start.fill != accrash::Fill::Own) name += " from " + accrash::NameOf(start);
  auto failed = [&](std::string const& fault) { return Failed(name, fault); };
  accrash::Golden g(kind, start);
  if (!g.fault.empty()) return failed(g.fault);
  std::string const run = g.dir / "run";
  accrash::CopyTree(g.base, run);
  Recording rec;
  std::string fault = record(
      run, g.dir / "events", [&] { return accrash::RunOp(kind, run, [] {}, start).empty(); }, rec);
  if (!fault.empty()) return failed(fault);
  return CheckModels(rec, run, name, models, limit, rng, [&](State const& s) {
    std::string why;
    int found = accrash::CheckAfterKill(g, run, true, &why);
    // (A merge may leave what a reader finds as it was.)
    if (why.empty() && s.atReturn && found != 1 && g.before != g.after)
      why = "the call returned, yet a power cut leaves the old state";
    return why;
  });
}

// ---- simpleindex ------------------------------------------------------------------

// simpleindex.c's main, compiled into the test program under this name
// (tests/itl_api/extra.cmake), so that its own calls are recorded too.
extern "C" int tiSimpleindexMain(int argc, char** argv);

// Runs simpleindex <root>/ix <root>/docs in this process, its messages
// into `log` (outside `root`); its exit code.
inline int Simpleindex(std::string const& root, std::string const& log) {
  std::fflush(stderr);
  int const fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd >= 0) {
    dup2(fd, 2);
    close(fd);
  }
  std::string program = "simpleindex", index = root + "/ix", docs = root + "/docs";
  char* argv[] = {&program[0], &index[0], &docs[0], nullptr};
  return tiSimpleindexMain(3, argv);
}

// The folder simpleindex indexes, as its first run finds it (`later`
// false) or changed for a later run: a file changed, one removed, one
// added. Every file holds "common" and a word of its own.
inline void WriteDocs(std::string const& docs, bool later) {
  fs::create_directories(docs);
  writeFile(docs + "/a.txt", "common alpha words\n");
  writeFile(docs + "/b.txt", later ? "common bravo changed\n" : "common bravo\n");
  if (later) {
    fs::remove(docs + "/c.txt");
    writeFile(docs + "/d.txt", "common delta\n");
  } else {
    writeFile(docs + "/c.txt", "common charlie\n");
  }
}

// Records simpleindex's first run into an empty place (`later` false),
// or a later run over a changed folder, then checks under each of
// `models` at most `limit(model)` of the states it leaves: a fresh process
// finds the index absent, made and empty (a first run's create), or
// holding the folder's files of before or after the run, whole (the
// state of the return: after); the next run returns 0 and leaves the
// index holding the folder's files.
inline std::vector<Outcome> RunSimpleindex(bool later, std::vector<unsigned> const& models,
                                           std::function<size_t(unsigned)> const& limit,
                                           std::mt19937& rng) {
  std::string const name = later ? "simpleindex, a later run" : "simpleindex, the first run";
  auto failed = [&](std::string const& fault) { return Failed(name, fault); };
  TempDir dir("api_power_cut_simpleindex", fastTempParent());
  // The run's place: simpleindex names a document by its path.
  std::string const root = dir / "run", log = dir / "log";
  fs::create_directories(dir / "work");  // the readers' working folder
  WriteDocs(root + "/docs", false);
  if (later) {
    // The first run in a child of its own: this process keeps none of
    // simpleindex's state.
    std::string const why = inChild([&] {
      int const rc = Simpleindex(root, log);
      return rc == 0 ? std::string() : "exit code " + std::to_string(rc) + ":\n" + readFile(log);
    });
    if (!why.empty()) return failed("the first run: " + why);
    WriteDocs(root + "/docs", true);
  }
  std::vector<std::string> universe;
  for (char const* f : {"a", "b", "c", "d"}) universe.push_back(root + "/docs/" + f + ".txt");
  // What a reader finds; whether the engine holds a part to merge is left
  // out: a run merges when advised, and the next run, which finds every
  // file rewritten, indexes them again.
  auto observe = [&](std::string* why) {
    accrash::Seen s = accrash::Observe(dir.path(), "index", root + "/ix", universe, why);
    s.supp = false;
    return s;
  };
  std::string why;
  accrash::Seen const before = observe(&why);
  if (!why.empty()) return failed("before: " + why);
  Recording rec;
  std::string fault =
      record(root, log + ".events", [&] { return Simpleindex(root, log) == 0; }, rec);
  if (!fault.empty()) return failed(fault + "\n" + readFile(log));
  accrash::Seen const after = observe(&why);
  if (!why.empty()) return failed("after: " + why);
  if (after == before || after.count != 3) return failed("the run changed nothing: " + after.text());
  accrash::Seen made;  // a first run's index, made and empty
  made.exists = true;
  made.meta = after.meta;
  return CheckModels(rec, root, name, models, limit, rng, [&](State const& st) -> std::string {
    std::string why;
    accrash::Seen const s = observe(&why);
    if (!why.empty()) return why;
    bool const isNew = s == after;
    if (!isNew && s != before && (later || s != made))
      return "neither old nor new: " + s.text() + "\n  old " + before.text() + "\n  new " +
             after.text();
    if (st.atReturn && !isNew) return "the run returned 0, yet a power cut leaves " + s.text();
    int const rc = Simpleindex(root, log);
    if (rc != 0) return "the next run: exit code " + std::to_string(rc) + ":\n" + readFile(log);
    accrash::Seen const next = observe(&why);
    if (why.empty() && next != after) why = next.text();
    return why.empty() ? why : "after the next run: " + why;
  });
}

}  // namespace pcut

#endif  // TESTS_ITL_API_POWER_CUT_HPP
