// Administrations killed part-way, then followed by what an operator does
// next, with real forked processes.
//
// A copy or a move of index "sx" from d1 into d2 is killed before each of
// its file operations in d2 (counted through the test hooks in one run
// first) and at random moments; then, before anything opens the index
// again, the name "sx" in d2 is taken: another index of that name created
// there, another index "sy" created in d2 and renamed to "sx", or another
// index "sx" of d3 copied or moved into d2. Each of these succeeds or is
// refused plainly (104: the killed operation had finished), and every
// index is whole under exactly one name and place afterwards (a copy's
// source and its copy both), every committed document found by its own
// word: the killed move's source survives when its copy never became the
// index, and a name never stays blocked by what a killed operation left.
//
// A clear or a destroy is killed before each of its file operations (and
// at random moments); then
// four processes make fresh index handles at once, count and search: each
// answers whole or is refused with 100 or 15, never with damage (103, 16)
// or a count that its search does not find. A handle made while another
// process holds the name (as the one that finishes the killed clear does)
// waits for it rather than reading the half.
//
// A clear killed before each of its file operations beside an index
// handle and a search handle made before it (a service's): the kept
// handles answer the whole or the cleared index (or 15), before and after
// a fresh handle in another process, their count equal to their hits; a
// kept handle that makes an update handle finishes the clear, and a fresh
// handle made while that update handle lives does not wait for it.
//
// The wait itself, on a planted state that tells it from its absence: a
// clear mark, the engine's folder gone, the writer lock held by another
// process's update handle; a fresh handle is refused with 15 after the
// wait (without it, it answered the half: 103), and takes the cleared
// index when the holder lets go while it waits.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "blocks/voz_ctlgroup.hpp"
#include "build/voz_journal.hpp"
#include "calls/voz_gtrcreate.hpp"
#include "itl_api.h"
#include "itl_file_util.hpp"
#include "itl_index.hpp"
#include "itl_index_location.hpp"
#include "itl_index_writer_lock.hpp"
#include "api_admin_kills.hpp"
#include "api_shared_folder.hpp"
#include "search_probe.hpp"
#include "ti_child_process.hpp"
#include "update_fixture.hpp"

namespace {

using namespace akills;
using akills::nameOf;


// ---- a copy or a move into d2 killed, then the name taken there --------------

enum class Killed { Copy, Move };
enum class Then { Create, Rename, Copy, Move };
constexpr Then kThens[] = {Then::Create, Then::Rename, Then::Copy, Then::Move};

char const* nameOf(Then t) {
  switch (t) {
    case Then::Create: return "create sx in d2";
    case Then::Rename: return "create sy in d2, rename it to sx";
    case Then::Copy: return "copy d3/sx into d2";
    case Then::Move: return "move d3/sx into d2";
  }
  return "?";
}

std::vector<std::string> const kOther = {"o0", "o1"};   // d3/sx
std::vector<std::string> const kNew = {"n0", "n1"};     // made in d2

// The prepared directories: d1/sx with kSource, d3/sx with kOther, d2
// empty, the template.
struct Golden {
  TempDir dir{"api_admin_kills", fastTempParent()};
  std::string base = dir / "g";
  std::string templ;
  std::string fault;
  Golden() {
    for (char const* d : {"d1", "d2", "d3"}) fs::create_directories(base + "/" + d);
    templ = writeTemplate(dir.path());
    int rc = 0, reason = 0;
    fault = createWith(base + "/d1", "sx", templ, kSource, &rc, &reason);
    if (fault.empty() && rc != 0) fault = "create of d1/sx: " + std::to_string(rc);
    if (fault.empty())
      fault = createWith(base + "/d3", "sx", templ, kOther, &rc, &reason);
    if (fault.empty() && rc != 0) fault = "create of d3/sx: " + std::to_string(rc);
  }
};

int runKilled(Killed kind, std::string const& base) {
  upfix::IndexHandle h(base + "/d1", "sx");
  std::string d2 = base + "/d2";
  return kind == Killed::Copy ? itlIndexCopy(h.index, d2.c_str())
                              : itlIndexMove(h.index, d2.c_str());
}

// Takes the name sx in d2 of the killed state at `base` the way `then`
// says, then checks every place; "" or the fault.
std::string takeNameAndCheck(Killed kind, Then then, std::string const& base,
                             std::string const& templ, int* refusals) {
  std::string const d1 = base + "/d1", d2 = base + "/d2", d3 = base + "/d3";
  int rc = 0, reason = 0;
  std::string failure;
  switch (then) {
    case Then::Create:
      failure = createWith(d2, "sx", templ, kNew, &rc, &reason);
      break;
    case Then::Rename: {
      int created = 0;
      failure = createWith(d2, "sy", templ, kNew, &created, &reason);
      if (failure.empty() && created != 0)
        failure = "the create of sy: " + std::to_string(created) + "/" +
                  std::to_string(reason);
      if (!failure.empty()) break;
      upfix::IndexHandle h(d2, "sy");
      rc = itlIndexRename(h.index, "sx");
      reason = rc >= 8 ? itlErrorInfoGetReasonCode(h.ei) : 0;
      if (rc >= 8 && reason != 104)
        failure = upfix::describe(h.ei, "itlIndexRename", rc);
      break;
    }
    case Then::Copy:
    case Then::Move: {
      upfix::IndexHandle h(d3, "sx");
      rc = then == Then::Copy ? itlIndexCopy(h.index, d2.c_str())
                              : itlIndexMove(h.index, d2.c_str());
      reason = rc >= 8 ? itlErrorInfoGetReasonCode(h.ei) : 0;
      if (rc >= 8 && reason != 104)
        failure = upfix::describe(h.ei, then == Then::Copy ? "itlIndexCopy"
                                                           : "itlIndexMove",
                                  rc);
      break;
    }
  }
  if (!failure.empty()) return std::string(nameOf(then)) + ": " + failure;
  if (rc >= 8 && reason != 104)
    return std::string(nameOf(then)) + ": refused with " +
           std::to_string(reason);
  bool const taken = rc < 8;
  if (!taken) ++*refusals;

  // Every place, twice: the first looks finish what a kill left, the
  // second must find the same.
  struct Place {
    std::string dir;
    char const* name;
  };
  Place const places[] = {{d2, "sx"}, {d2, "sy"}, {d1, "sx"}, {d3, "sx"}};
  sprobe::Names found[2][4];
  bool there[2][4] = {};
  for (int pass = 0; pass < 2; ++pass)
    for (int p = 0; p < 4; ++p) {
      std::string why;
      there[pass][p] = look(places[p].dir, places[p].name, found[pass][p], &why);
      if (!why.empty()) return std::string(nameOf(then)) + ": " + why;
    }
  std::string state;
  for (int p = 0; p < 4; ++p) {
    state += " " + fs::path(places[p].dir).filename().string() + "/" +
             places[p].name + "=";
    if (!there[1][p]) {
      state += "none";
      continue;
    }
    for (std::string const& n : found[1][p]) state += n + ",";
  }
  std::string const what = std::string(nameOf(then)) + (taken ? "" : " (104)") +
                           ":" + state;
  for (int p = 0; p < 4; ++p)
    if (there[0][p] != there[1][p] || found[0][p] != found[1][p])
      return what + ": a second look found another state";

  // The index the follow-up brings: a new one ("sx" or "sy" in d2) or d3's.
  bool const fromD3 = then == Then::Copy || then == Then::Move;
  sprobe::Names const source = namesOf(kSource), other = namesOf(kOther),
                      fresh = namesOf(kNew);
  sprobe::Names const& next = fromD3 ? other : fresh;
  int sourceAt = 0, nextAt = 0;
  for (int p = 0; p < 4; ++p) {
    if (!there[1][p]) continue;
    if (found[1][p] == source) ++sourceAt;
    else if (found[1][p] == next) ++nextAt;
    else if (p != 3 || found[1][p] != other) return what + ": an index that is neither";
  }
  bool const sourceInD2 = there[1][0] && found[1][0] == source;
  // A refusal means the killed operation had made d2/sx the index.
  if (!taken && !sourceInD2) return what + ": refused, yet d2/sx is not the copy";
  if (taken && sourceInD2) return what + ": the name was taken twice";
  // The killed operation's index: a copy's source always, with its copy
  // when that had finished; a move's at exactly one place.
  bool const sourceInD1 = there[1][2] && found[1][2] == source;
  if (kind == Killed::Copy && !sourceInD1) return what + ": the source is lost";
  if (kind == Killed::Move && sourceAt != 1)
    return what + ": the moved index is at " + std::to_string(sourceAt) +
           " places";
  // The next index: at d2/sx when the name was taken, else where it was
  // (a refused create makes none); a copy leaves d3's too.
  int const wantNext = !taken ? (then == Then::Create ? 0 : 1)
                              : (then == Then::Copy ? 2 : 1);
  if (nextAt != wantNext)
    return what + ": the next index is at " + std::to_string(nextAt) +
           " places";
  if (taken != (there[1][0] && found[1][0] == next))
    return what + ": the next index is not at d2/sx";
  if (!fromD3 && !(there[1][3] && found[1][3] == other))
    return what + ": d3/sx changed";
  return "";
}

class ApiAdminKills : public ::testing::TestWithParam<Killed> {};

TEST_P(ApiAdminKills, KilledInTheTargetThenTheNameTaken) {
  Killed const kind = GetParam();
  Golden g;
  ASSERT_EQ(g.fault, "");
  // The operations in d2, counted in one run.
  std::string const probe = g.dir / "probe";
  copyTree(g.base, probe);
  std::vector<Clock::time_point> times;
  armHooks(probe + "/d2", 0, -1);
  hook().times = &times;
  int rc = runKilled(kind, probe);
  times.push_back(Clock::now());
  int const ops = hook().count;
  disarmHooks();
  ASSERT_EQ(rc, 0);
  ASSERT_GT(ops, 0);

  uint32_t const seed = testSeed();
  std::mt19937 rng(seed);
  std::vector<Kill> const plan = killPlan(times, randomKills(16), rng);
  // Each follow-up on a killed state of its own: the marks name their
  // directories, so a killed state is not copied elsewhere.
  std::string const run = g.dir / "run";
  int killed = 0, refused = 0, follows = 0;
  // Whether the follow-up after the last kill before an operation was
  // refused (the killed operation had finished): -1 before the first.
  int wasFinished = -1;
  bool const every = everyFollowUp();
  for (size_t i = 0; i < plan.size() && !HasFailure(); ++i) {
    // A kill is followed by one of the four, in turn from a start the seed
    // gives (runs together follow every kill with each). A kill before the
    // first or the last operation, or before the first operation whose
    // follow-up finds the killed operation finished (or the first after
    // it that does not), is followed by all four; with ADMIN_KILLS=all
    // every kill before an operation is.
    bool const precise = plan[i].delayUs < 0;
    size_t const first = (i + seed) % 4;
    bool all = false;
    for (size_t t = 0; t < 4 && !HasFailure(); ++t) {
      Then const then = kThens[(first + t) % 4];
      if (t > 0 && !all) break;
      int const refusedBefore = refused;
      ++follows;
      copyTree(g.base, run);
      bool succeeded = false;
      bool const wasKilled =
          killDuring([&] { return runKilled(kind, run); }, run + "/d2",
                     plan[i].op, plan[i].delayUs, &succeeded);
      std::string const where =
          std::string(kind == Killed::Copy ? "copy " : "move ") +
          plan[i].text(ops) + ", then ";
      if (!wasKilled) {
        ASSERT_TRUE(plan[i].delayUs >= 0 && succeeded) << where << "not killed";
      } else {
        ++killed;
      }
      std::string fault = takeNameAndCheck(kind, then, run, g.templ, &refused);
      EXPECT_EQ(fault, "") << where;
      if (!fault.empty()) break;
      if (t == 0 && precise) {
        int const finished = refused > refusedBefore ? 1 : 0;
        all = every || plan[i].op == 1 || plan[i].op == ops ||
              (wasFinished >= 0 && finished != wasFinished);
        wasFinished = finished;
      }
    }
  }
  std::printf(
      "%d operations in d2, %d kills, %d follow-ups, %d refused (104)\n", ops,
      killed, follows, refused);
}

INSTANTIATE_TEST_SUITE_P(Kinds, ApiAdminKills,
                         ::testing::Values(Killed::Copy, Killed::Move),
                         [](::testing::TestParamInfo<Killed> const& info) {
                           return info.param == Killed::Copy ? "Copy" : "Move";
                         });

// ---- a clear or a destroy killed, then fresh handles at once -----------------

enum class Ending { Clear, Destroy };

std::vector<std::string> const kHeld = {"c0", "c1", "c2", "c3"};

// A fresh handle's count and search, `rounds` times: whole (all of kHeld,
// or none after a clear), or refused with 100 or 15. "" or the fault.
std::string freshHandles(std::string const& dir, Ending ending, int rounds) {
  for (int r = 0; r < rounds; ++r) {
    upfix::IndexHandle h(dir, "ix");
    if (h.index == nullptr) {
      int reason = itlErrorInfoGetReasonCode(h.ei);
      if (reason == 15 || reason == 100) continue;
      return upfix::describe(h.ei, "itlHandleNewIndex", 8);
    }
    uint64_t count = 0;
    int rc = itlIndexObtainNumberOfDocuments(h.index, &count);
    if (rc >= 8) {
      int reason = itlErrorInfoGetReasonCode(h.ei);
      if (reason == 15 || reason == 100) continue;
      return upfix::describe(h.ei, "itlIndexObtainNumberOfDocuments", rc);
    }
    sprobe::Names names;
    std::string failure =
        sprobe::searchNames(h.index, nullptr, h.ctx, h.ei, "common", names);
    if (!failure.empty()) {
      if (sprobe::refusedPlainly(failure)) continue;
      return failure;
    }
    bool const whole = names == namesOf(kHeld) ||
                       (ending == Ending::Clear && names.empty());
    if (!whole || count != names.size())
      return "a count of " + std::to_string(count) + " and " +
             std::to_string(names.size()) + " documents found";
  }
  return "";
}

class ApiAdminKillsEnding : public ::testing::TestWithParam<Ending> {};

// The index "ix" holding kHeld made at `golden`, and the kills of `op`
// (which ends it at the directory it is given): before each of its file
// operations, counted in one run on a copy at `probe`, and `randoms` at
// random moments. Empty after a failure, which is recorded.
std::vector<Kill> goldenAndKills(
    std::string const& templ, std::string const& golden,
    std::string const& probe, std::function<int(std::string const&)> const& op,
    int randoms, int* ops) {
  fs::create_directories(golden);
  int rc = 0, reason = 0;
  std::string const fault =
      createWith(golden, "ix", templ, kHeld, &rc, &reason);
  EXPECT_EQ(fault, "");
  EXPECT_EQ(rc, 0);
  if (!fault.empty() || rc != 0) return {};
  copyTree(golden, probe);
  std::vector<Clock::time_point> times;
  armHooks("", 0, -1);
  hook().times = &times;
  int const done = op(probe);
  times.push_back(Clock::now());
  *ops = hook().count;
  disarmHooks();
  EXPECT_EQ(done, 0);
  EXPECT_GT(*ops, 0);
  if (done != 0 || *ops <= 0) return {};
  std::mt19937 rng(testSeed());
  return killPlan(times, randomKills(randoms), rng);
}

TEST_P(ApiAdminKillsEnding, KilledThenFreshHandlesAtOnceSeeNoHalf) {
  Ending const ending = GetParam();
  TempDir dir("api_admin_kills", fastTempParent());
  std::string const templ = writeTemplate(dir.path());
  std::string const golden = dir / "g", run = dir / "run";
  auto op = [&](std::string const& at) {
    upfix::IndexHandle h(at, "ix");
    return ending == Ending::Clear ? itlIndexClear(h.index)
                                   : itlIndexDestroy(h.index);
  };
  int ops = 0;
  std::vector<Kill> const plan =
      goldenAndKills(templ, golden, dir / "probe", op, 4, &ops);
  ASSERT_FALSE(plan.empty());

  int const processes = 4;
  int held = 0, killed = 0;
  for (size_t i = 0; i < plan.size() && !HasFailure(); ++i) {
    // Every second time a process holds the name for a while first, as one
    // that finishes the killed operation does: the handles made meanwhile
    // wait for it (it ends without finishing here, and one of them
    // finishes).
    bool const holding = i % 2 == 1;
    SCOPED_TRACE(plan[i].text(ops) + (holding ? ", the name held" : ""));
    copyTree(golden, run);
    bool succeeded = false;
    if (killDuring([&] { return op(run); }, "", plan[i].op, plan[i].delayUs,
                   &succeeded))
      ++killed;
    else
      ASSERT_TRUE(plan[i].delayUs >= 0 && succeeded) << "not killed";
    pid_t holder = -1;
    if (holding) {
      int ready[2];
      ASSERT_EQ(pipe(ready), 0);
      holder = fork();
      if (holder == 0) {
        close(ready[0]);
        ItlClIndexLocation location("ix", run.c_str(), nullptr);
        ItlClIndexWriterLock lock;
        if (!lock.tryAcquire(location)) _exit(1);
        char c = 'h';
        if (write(ready[1], &c, 1) != 1) _exit(1);
        usleep(30000);
        _exit(0);  // the lock goes with the process
      }
      close(ready[1]);
      char c = 0;
      ASSERT_EQ(read(ready[0], &c, 1), 1);
      close(ready[0]);
      ++held;
    }
    int go[2];
    ASSERT_EQ(pipe(go), 0);
    std::vector<pid_t> readers;
    for (int p = 0; p < processes; ++p) {
      pid_t pid = fork();
      if (pid == 0) {
        close(go[1]);
        char c = 0;
        if (read(go[0], &c, 1) < 0) _exit(2);  // 0 at the parent's close
        std::string fault = freshHandles(run, ending, 3);
        if (!fault.empty()) std::fprintf(stderr, "%s\n", fault.c_str());
        _exit(fault.empty() ? 0 : 1);
      }
      readers.push_back(pid);
    }
    close(go[0]);
    close(go[1]);  // all start
    for (pid_t pid : readers) {
      int status = 0;
      waitpid(pid, &status, 0);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
          << "one of " << processes << " fresh handles at once";
    }
    if (holder > 0) waitpid(holder, nullptr, 0);
    // Finished by now: the cleared index empty, or no index.
    sprobe::Names names;
    std::string why;
    bool there = look(run, "ix", names, &why);
    EXPECT_EQ(why, "");
    if (ending == Ending::Destroy && there) {
      EXPECT_EQ(names, namesOf(kHeld)) << "a destroy killed before its mark";
    }
    if (ending == Ending::Clear) {
      EXPECT_TRUE(there && (names.empty() || names == namesOf(kHeld)));
    }
  }
  std::printf("%d operations, %d kills, each followed by %d processes at "
              "once (%d with the name held first)\n",
              ops, killed, processes, held);
}

INSTANTIATE_TEST_SUITE_P(Endings, ApiAdminKillsEnding,
                         ::testing::Values(Ending::Clear, Ending::Destroy),
                         [](::testing::TestParamInfo<Ending> const& info) {
                           return info.param == Ending::Clear ? "Clear"
                                                              : "Destroy";
                         });

// ---- kept handles beside a killed clear -------------------------------------

// What the kept index handle `h` (with its kept search handle `search`)
// answers: the whole index (kHeld) or the cleared one, each counted as
// found, or a refusal with 15; "" or the fault.
std::string keptAnswer(upfix::IndexHandle& h, ItlTyIndexSearchHandle search) {
  uint64_t count = 0;
  int rc = itlIndexObtainNumberOfDocuments(h.index, &count);
  if (rc >= 8) {
    if (itlErrorInfoGetReasonCode(h.ei) == 15) return "";
    return upfix::describe(h.ei, "kept itlIndexObtainNumberOfDocuments", rc);
  }
  for (ItlTyIndexSearchHandle s : {search, ItlTyIndexSearchHandle{}}) {
    sprobe::Names names;
    std::string failure =
        sprobe::searchNames(h.index, s, h.ctx, h.ei, "common", names);
    if (!failure.empty()) {
      if (failure.find("reason=15 ") != std::string::npos) continue;
      return (s != nullptr ? "kept search: " : "new search: ") + failure;
    }
    if (names != namesOf(kHeld) && !names.empty())
      return "a search found " + std::to_string(names.size()) + " documents";
    if (count != names.size())
      return "a count of " + std::to_string(count) + " beside " +
             std::to_string(names.size()) + " hits";
  }
  return "";
}

// A fresh handle in another process: whole, cleared or 15; the clear a
// kill left is finished by it.
std::string freshProcess(std::string const& dir) {
  pid_t pid = tichild::spawn(
      [&] { return freshHandles(dir, Ending::Clear, 1); });
  int const code = tichild::exitCodeOf(pid);
  return code == 0 ? "" : "a fresh handle in another process: " +
                              std::to_string(code);
}

TEST(ApiAdminKillsKept, KeptHandlesBesideAKilledClearAnswerWholeOrCleared) {
  TempDir dir("api_admin_kills", fastTempParent());
  std::string const templ = writeTemplate(dir.path());
  std::string const golden = dir / "g", run = dir / "run";
  auto clear = [](std::string const& at) {
    upfix::IndexHandle h(at, "ix");
    return itlIndexClear(h.index);
  };
  int ops = 0;
  std::vector<Kill> const plan =
      goldenAndKills(templ, golden, dir / "probe", clear, 2, &ops);
  ASSERT_FALSE(plan.empty());
  int killed = 0;
  for (size_t i = 0; i < plan.size() && !HasFailure(); ++i) {
    // Every second time the kept handle makes an update handle first.
    bool const writes = i % 2 == 1;
    SCOPED_TRACE(plan[i].text(ops) + (writes ? ", then a kept update" : ""));
    copyTree(golden, run);
    upfix::IndexHandle kept(run, "ix");
    ASSERT_NE(kept.index, nullptr);
    ItlTyIndexSearchHandle search = nullptr;
    ASSERT_EQ(itlHandleNewIndexSearch(kept.index, &search), 0);
    ASSERT_EQ(keptAnswer(kept, search), "");
    bool succeeded = false;
    if (killDuring([&] { return clear(run); }, "", plan[i].op,
                   plan[i].delayUs, &succeeded))
      ++killed;
    else
      ASSERT_TRUE(plan[i].delayUs >= 0 && succeeded) << "not killed";
    if (writes) {
      ItlTyIndexUpdateHandle update = nullptr;
      ASSERT_EQ(itlHandleNewIndexUpdate(kept.index, &update), 0)
          << upfix::describe(kept.ei, "itlHandleNewIndexUpdate", 8);
      // The update handle lives: a fresh handle in another process is not
      // kept waiting for a clear behind it. Its wait is an hour there, so
      // that one kept waiting meets the alarm however fast the machine.
      EXPECT_EQ(tichild::exitCodeOf(tichild::spawn([&] {
                  alarm(60);
                  itlIndexSetClearWaitForTests(3600 * 1000);
                  return freshHandles(run, Ending::Clear, 1);
                })),
                0)
          << "(114: kept waiting for the clear)";
      EXPECT_EQ(itlHandleDeleteIndexUpdate(&update), 0);
      EXPECT_EQ(keptAnswer(kept, search), "");
    } else {
      EXPECT_EQ(keptAnswer(kept, search), "") << "before a fresh handle";
      EXPECT_EQ(freshProcess(run), "");
      EXPECT_EQ(keptAnswer(kept, search), "") << "after a fresh handle";
    }
    itlHandleDeleteIndexSearch(&search);
  }
  std::printf("%d operations, %d kills beside kept handles\n", ops, killed);
}

// ---- the wait for a clear another process finishes, planted ---------------

TEST(ApiAdminKillsPlanted, FreshHandleWaitsForAHeldClear) {
  TempDir dir("api_admin_kills", fastTempParent());
  std::string const templ = writeTemplate(dir.path());
  std::string const at = dir / "ix";
  fs::create_directories(at);
  {
    int rc = 0, reason = 0;
    ASSERT_EQ(createWith(at, "ix", templ, {"p0"}, &rc, &reason), "");
    ASSERT_EQ(rc, 0);
  }
  // The holder: another process's update handle, kept until told, then
  // deleted after `lingerUs`.
  int ready[2], release[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(release), 0);
  pid_t holder = fork();
  if (holder == 0) {
    close(ready[0]);
    close(release[1]);
    upfix::IndexHandle h(at, "ix");
    ItlTyIndexUpdateHandle update = nullptr;
    if (itlHandleNewIndexUpdate(h.index, &update) != 0) _exit(1);
    char c = 'h';
    if (write(ready[1], &c, 1) != 1) _exit(1);
    if (read(release[0], &c, 1) < 0) _exit(1);
    usleep(300000);
    itlHandleDeleteIndexUpdate(&update);
    _exit(0);
  }
  close(ready[1]);
  close(release[0]);
  char c = 0;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  close(ready[0]);
  // The planted half clear: its mark, the engine's folder gone.
  ASSERT_TRUE(writeFile(at + "/ix.#ad", "ITL-INDEX-ADMIN 1\nclear\n\nend\n"));
  fs::remove_all(at + "/ix");

  // While the holder keeps the name: refused with 15 once the wait (made
  // short here) has passed.
  itlIndexSetClearWaitForTests(300);
  auto start = Clock::now();
  {
    upfix::IndexHandle h(at, "ix");
    auto const waited = Clock::now() - start;
    uint64_t count = 0;
    if (h.index != nullptr) {
      int rc = itlIndexObtainNumberOfDocuments(h.index, &count);
      ADD_FAILURE() << "a handle on the half: "
                    << upfix::describe(h.ei, "itlIndexObtainNumberOfDocuments",
                                       rc);
    } else {
      EXPECT_EQ(itlErrorInfoGetReasonCode(h.ei), 15);
      EXPECT_GE(waited, std::chrono::milliseconds(300));
    }
  }
  // The holder lets go while a handle waits (a wait of two minutes, far
  // longer than the holder's 0.3 s on a loaded machine too): the handle
  // finishes the clear and answers the cleared index.
  itlIndexSetClearWaitForTests(120 * 1000);
  ASSERT_EQ(write(release[1], &c, 1), 1);
  close(release[1]);
  {
    upfix::IndexHandle h(at, "ix");
    ASSERT_NE(h.index, nullptr) << upfix::describe(h.ei, "itlHandleNewIndex", 8);
    uint64_t count = 1;
    EXPECT_EQ(itlIndexObtainNumberOfDocuments(h.index, &count), 0)
        << upfix::describe(h.ei, "itlIndexObtainNumberOfDocuments", 8);
    EXPECT_EQ(count, 0u);
    EXPECT_FALSE(fs::exists(at + "/ix.#ad"));
  }
  itlIndexSetClearWaitForTests(0);
  EXPECT_EQ(tichild::exitCodeOf(holder), 0);
}


class ApiAdminKillsNames : public ::testing::TestWithParam<Carried> {};

// The tree at `root` made the owner's (shfold::kOwner of shfold::kGroup),
// for the owner's and a member's calls: its folders 2775 (a copy does not
// keep their modes), its files' modes as they are.
void giveToOwner(std::string const& root) {
  for (auto const& e : fs::recursive_directory_iterator(root)) {
    EXPECT_EQ(lchown(e.path().c_str(), shfold::kOwner, shfold::kGroup), 0);
    if (e.is_directory()) {
      EXPECT_EQ(chmod(e.path().c_str(), 02775), 0);
    }
  }
  EXPECT_EQ(chown(root.c_str(), shfold::kOwner, shfold::kGroup), 0);
  EXPECT_EQ(chmod(root.c_str(), 02775), 0);
}

// A rename, a move or a copy killed before each of its file operations,
// then, as the first call, a destroy, clear, rename, move or update of the
// old name or of the new: each answers 0 or refuses plainly (100, 104),
// and the index is whole under one name and place as the call left it,
// never a blend of the two names (a destroy of the old name took the
// files a killed rename still needed: the new name counted 0 documents
// beside 20 hits, or answered 8). As root the index is the owner's in
// folders of its group (2775), and the call is the owner's or a member's
// in turn. CI runs every kill with two of the ten
// calls in turn after a rename, one after a move or copy; ADMIN_KILLS=all
// runs every call after every kill.
TEST_P(ApiAdminKillsNames, KilledThenACallOnEitherName) {
  Carried const kind = GetParam();
  // As root: the owner's folders of its group (2775, umask 002), the
  // killed operation the owner's, the call after it the owner's or a
  // member's in turn.
  bool const users = geteuid() == 0;
  TempDir dir{"api_admin_kills", fastTempParent()};
  std::string const golden = dir / "g", templ = writeTemplate(dir.path());
  ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
  ASSERT_EQ(chmod(templ.c_str(), 0644), 0);
  for (char const* d : {"/d1", "/d2", "/d3"}) {
    fs::create_directories(golden + d);
    ASSERT_EQ(chmod((golden + d).c_str(), 02775), 0);
  }
  if (users) giveToOwner(golden);
  std::string const made = users ? shfold::as(shfold::kOwner, 002, [&] {
    int created = 0, reason = 0;
    std::string const f =
        createWith(golden + "/d1", "ix", templ, kSource, &created, &reason);
    return f.empty() && created != 0 ? "create: " + std::to_string(created) : f;
  })
                                 : "";
  ASSERT_EQ(made, "");
  if (!users) {
    int created = 0, reason = 0;
    ASSERT_EQ(createWith(golden + "/d1", "ix", templ, kSource, &created, &reason),
              "");
    ASSERT_EQ(created, 0);
  }
  int done = -1;
  int const ops = countCarried(kind, golden, dir / "probe", &done);
  ASSERT_EQ(done, 0);
  ASSERT_GT(ops, 0);
  char const* every = std::getenv("ADMIN_KILLS");
  bool const all = every != nullptr && std::strcmp(every, "all") == 0;
#if defined(__SANITIZE_ADDRESS__)
  int const stride = 3;
#else
  int const stride = 1;
#endif
  std::string const run = dir / "run";
  int runs = 0, refused = 0;
  for (int k = 1; k <= ops && !HasFailure(); ++k) {
    if (k % stride != 0 && k != 1 && k != ops) continue;
    for (int c = 0; c < 10 && !HasFailure(); ++c) {
      // Of a rename's few kills two calls each, of a move's or copy's
      // many one, in turn.
      if (!all && (kind == Carried::Rename ? c % 5 != k % 5 : c != k % 10))
        continue;
      Call const call = kCalls[c / 2];
      Named const at =
          c % 2 == 0 ? Named{run + "/d1", "ix"} : newNameOf(kind, run);
      copyTree(golden, run);
      if (users) giveToOwner(run);
      bool succeeded = false;
      ASSERT_TRUE(killDuring(
          [&] {
            if (users && !shfold::become(shfold::kOwner, 002)) return 8;
            return runCarried(kind, run);
          },
          run, k, -1, &succeeded))
          << nameOf(kind) << " not killed before operation " << k;
      int rc = 0;
      std::string fault;
      uid_t const caller = k % 2 == 0 ? shfold::kOwner : shfold::kMember;
      if (users) {
        std::string const answer = shfold::as(caller, 002, [&] {
          int callRc = 0;
          std::string const f = runCall(call, at, run, &callRc);
          return std::to_string(callRc) + " " + f;
        });
        rc = std::atoi(answer.c_str());
        fault = answer.substr(std::min(answer.size(), answer.find(' ') + 1));
        if (answer.empty() || answer[0] < '0' || answer[0] > '9') fault = answer;
      } else {
        fault = runCall(call, at, run, &rc);
      }
      if (fault.empty()) fault = checkNames(kind, call, at, rc, run);
      EXPECT_EQ(fault, "") << nameOf(kind) << " killed before operation " << k
                           << " of " << ops << ", then " << nameOf(call)
                           << " of " << at.dir << "/" << at.name
                           << (!users                    ? ""
                               : caller == shfold::kOwner ? " by the owner"
                                                          : " by a member");
      ++runs;
      if (rc >= 8) ++refused;
    }
  }
  std::printf("%d operations, %d calls after a kill, %d refused plainly\n",
              ops, runs, refused);
}

INSTANTIATE_TEST_SUITE_P(Kinds, ApiAdminKillsNames,
                         ::testing::Values(Carried::Rename, Carried::Move,
                                           Carried::Copy),
                         [](::testing::TestParamInfo<Carried> const& info) {
                           std::string name = nameOf(info.param);
                           name[0] = static_cast<char>(name[0] - 'a' + 'A');
                           return name;
                         });

}  // namespace
