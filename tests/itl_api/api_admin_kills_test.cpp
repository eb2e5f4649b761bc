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
#include "api_shared_folder.hpp"
#include "search_probe.hpp"
#include "ti_child_process.hpp"
#include "ti_io_faults.hpp"
#include "ti_look_faults.hpp"
#include "update_fixture.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// ---- kills before the file operations under one directory -------------------

struct KillHook {
  std::string under;  // the directory whose operations count
  int count = 0;
  int killAt = 0;     // 0: count only
  int signalFd = -1;  // -1: die at once; else tell the parent
  std::vector<Clock::time_point>* times = nullptr;  // of a counting run
};

KillHook& hook() {
  static KillHook h;
  return h;
}

int onFileOp(char const*, char const* path) {
  KillHook& h = hook();
  size_t const n = h.under.size();
  if (n != 0 && (path == nullptr || std::strncmp(path, h.under.c_str(), n) != 0 ||
                 (path[n] != '/' && path[n] != '\0')))
    return 0;
  if (h.times != nullptr) h.times->push_back(Clock::now());
  if (++h.count != h.killAt) return 0;
  if (h.signalFd < 0) raise(SIGKILL);
  char const c = 'k';
  if (write(h.signalFd, &c, 1) != 1) raise(SIGKILL);
  return 0;
}

// The engine's block store names no file: its operations count only when
// every operation does.
void onBlockFileOp(void*, char const* what) { onFileOp(what, ""); }

// `under` "": every operation counts.
void armHooks(std::string const& under, int killAt, int signalFd) {
  hook() = KillHook{under, 0, killAt, signalFd};
  itlSetFileOpTestHook(onFileOp);
  voz_JnlSetTestHook(onFileOp);
  vozSetCommitTestHook(onFileOp);
  if (under.empty()) voz_BLKsetFileOpHook(onBlockFileOp, nullptr);
}

void disarmHooks() {
  itlSetFileOpTestHook(nullptr);
  voz_JnlSetTestHook(nullptr);
  vozSetCommitTestHook(nullptr);
  voz_BLKsetFileOpHook(nullptr, nullptr);
}

void copyTree(std::string const& from, std::string const& to) {
  fs::remove_all(to);
  fs::copy(from, to, fs::copy_options::recursive);
}

// One kill: before operation `op` (`delayUs` < 0) or `delayUs` after it.
struct Kill {
  int op;
  long long delayUs;
  std::string text(int ops) const {
    return (delayUs < 0 ? "killed before operation "
                        : "killed " + std::to_string(delayUs) +
                              " us after operation ") +
           std::to_string(op) + " of " + std::to_string(ops);
  }
};

// ADMIN_KILLS=all: every follow-up after every kill before an operation.
bool everyFollowUp() {
  char const* text = std::getenv("ADMIN_KILLS");
  return text != nullptr && std::strcmp(text, "all") == 0;
}

// Random kills besides those before each operation: ADMIN_KILLS when set
// to a number (thousands by hand), `plain` otherwise (a quarter in a
// sanitized build).
int randomKills(int plain) {
  char const* text = std::getenv("ADMIN_KILLS");
  int n = text != nullptr ? std::atoi(text) : 0;
  if (n > 0) return n;
#if defined(__SANITIZE_ADDRESS__)
  return plain / 4;
#else
  return plain;
#endif
}

// The kills of an operation whose counting run saw its file operations
// at `times` (the end last): before each one (every third in a sanitized
// build, whose children run many times slower, and the first and the
// last), then `randoms` at moments spread evenly over the operation's
// time (the operation before the moment and the delay after it).
std::vector<Kill> killPlan(std::vector<Clock::time_point> const& times,
                           int randoms, std::mt19937& rng) {
#if defined(__SANITIZE_ADDRESS__)
  int const stride = 3;
#else
  int const stride = 1;
#endif
  int const ops = static_cast<int>(times.size()) - 1;
  std::vector<Kill> plan;
  for (int k = 1; k <= ops; ++k)
    if (k % stride == 0 || k == 1 || k == ops) plan.push_back({k, -1});
  auto const us = [&](int i) {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               times[static_cast<size_t>(i)] - times[0])
        .count();
  };
  for (int i = 0; i < randoms; ++i) {
    long long const t = static_cast<long long>(
        rng() % static_cast<uint32_t>(us(ops) + 1));
    int k = 1;
    while (k < ops && us(k) <= t) ++k;
    plan.push_back({k, t - us(k - 1)});
  }
  return plan;
}

// Runs `op` in a forked child, killed before its `k`-th file operation
// under `under` (`delayUs` < 0), or `delayUs` microseconds after it. True
// when the child was killed; false when it ended first (`succeeded` then
// tells whether the operation did).
bool killDuring(std::function<int()> const& op, std::string const& under,
                int k, long long delayUs, bool* succeeded) {
  hook() = KillHook{};
  int fds[2];
  if (pipe(fds) != 0) return false;
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    armHooks(under, k, delayUs < 0 ? -1 : fds[1]);
    int rc = op();
    disarmHooks();
    _exit(rc < 8 ? 0 : 1);
  }
  close(fds[1]);
  if (delayUs >= 0) {
    char c = 0;
    if (read(fds[0], &c, 1) == 1) usleep(static_cast<useconds_t>(delayUs));
    kill(pid, SIGKILL);
  }
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  *succeeded = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return WIFSIGNALED(status);
}

// ---- indexes and what a fresh handle finds -----------------------------------

upfix::Document docOf(std::string const& name) {
  return upfix::Document(name, ItlEnDocumentFormat_Text,
                         "common text of " + name + " w" + name);
}

sprobe::Names namesOf(std::vector<std::string> const& list) {
  return sprobe::Names(list.begin(), list.end());
}

std::string writeTemplate(std::string const& base) {
  std::string path = base + "/template.ini";
  writeFile(path,
            "[IndexId]\nVersion = 4.6\n[Index]\nRespectCase = ON\n"
            "[IndexV4]\nBlockMode = OFF\n");
  return path;
}

// Creates the index `name` in `dir` with the documents `docs`; "" or why
// not. `rc` gets the create's return code (a refusal is no failure then).
std::string createWith(std::string const& dir, char const* name,
                       std::string const& templ,
                       std::vector<std::string> const& docs, int* rc,
                       int* reason) {
  upfix::IndexHandle h(dir, name);
  *rc = itlIndexCreate(h.index, templ.c_str());
  *reason = *rc >= 8 ? itlErrorInfoGetReasonCode(h.ei) : 0;
  if (*rc >= 8) return "";
  std::vector<upfix::Document> list;
  for (std::string const& d : docs) list.push_back(docOf(d));
  return upfix::addDocuments(h.index, list);
}

// What a fresh handle on `name` in `dir` finds: no index (false, after a
// plain 100), or one whose count agrees with the documents "common" finds,
// each found by its own word (true, their names in `names`). Any other
// answer is a fault in `why`.
bool look(std::string const& dir, char const* name, sprobe::Names& names,
          std::string* why) {
  names.clear();
  upfix::IndexHandle h(dir, name);
  std::string where = std::string(" at ") + dir + " " + name;
  if (h.index == nullptr) {
    *why = upfix::describe(h.ei, "itlHandleNewIndex", 8) + where;
    return false;
  }
  uint64_t count = 0;
  int rc = itlIndexObtainNumberOfDocuments(h.index, &count);
  if (rc >= 8) {
    if (itlErrorInfoGetReasonCode(h.ei) != 100)
      *why = upfix::describe(h.ei, "itlIndexObtainNumberOfDocuments", rc) +
             where;
    return false;
  }
  std::string failure =
      sprobe::searchNames(h.index, nullptr, h.ctx, h.ei, "common", names);
  if (failure.empty() && count != names.size())
    failure = "a count of " + std::to_string(count) + " beside " +
              std::to_string(names.size()) + " documents found";
  for (std::string const& n : names) {
    if (!failure.empty()) break;
    sprobe::Names own;
    failure = sprobe::searchNames(h.index, nullptr, h.ctx, h.ei, "w" + n, own);
    if (failure.empty() && own != sprobe::Names{n})
      failure = "w" + n + " finds " + std::to_string(own.size()) + " documents";
  }
  if (!failure.empty()) *why = failure + where;
  return true;
}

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

std::vector<std::string> const kSource = {"s0", "s1", "s2"};  // d1/sx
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

// ---- a rename, move or copy killed, then a call on either name ---------------

// What was killed: a rename of d1/ix to d1/iy, a move or a copy of d1/ix
// into d2. Its old name is d1/ix, its new one d1/iy or d2/ix.
enum class Carried { Rename, Move, Copy };
enum class Call { Destroy, Clear, Rename, Move, Update };
constexpr Call kCalls[] = {Call::Destroy, Call::Clear, Call::Rename,
                           Call::Move, Call::Update};

char const* nameOf(Call c) {
  switch (c) {
    case Call::Destroy: return "destroy";
    case Call::Clear: return "clear";
    case Call::Rename: return "rename to iz";
    case Call::Move: return "move into d3";
    case Call::Update: return "update";
  }
  return "?";
}

struct Named {
  std::string dir;
  std::string name;
};

Named newNameOf(Carried kind, std::string const& base) {
  return kind == Carried::Rename ? Named{base + "/d1", "iy"}
                                 : Named{base + "/d2", "ix"};
}

int runCarried(Carried kind, std::string const& base) {
  upfix::IndexHandle h(base + "/d1", "ix");
  std::string const d2 = base + "/d2";
  switch (kind) {
    case Carried::Rename: return itlIndexRename(h.index, "iy");
    case Carried::Move: return itlIndexMove(h.index, d2.c_str());
    case Carried::Copy: return itlIndexCopy(h.index, d2.c_str());
  }
  return -1;
}

// The file operations under `probe` of the operation `kind` on a copy of
// `golden` there; `done` gets its return code.
int countCarried(Carried kind, std::string const& golden,
                 std::string const& probe, int* done) {
  copyTree(golden, probe);
  armHooks(probe, 0, -1);
  *done = runCarried(kind, probe);
  int const ops = hook().count;
  disarmHooks();
  return ops;
}

// `call` on `at` as the first call after the kill: its return code and
// reason (0 for an answer below 8), "" or a failure that is no plain
// refusal (100: no index of the name, 104: the name taken).
std::string runCall(Call call, Named const& at, std::string const& base,
                    int* rc) {
  upfix::IndexHandle h(at.dir, at.name.c_str());
  if (h.index == nullptr)
    return upfix::describe(h.ei, "itlHandleNewIndex", 8);
  std::string const d3 = base + "/d3";
  switch (call) {
    case Call::Destroy: *rc = itlIndexDestroy(h.index); break;
    case Call::Clear: *rc = itlIndexClear(h.index); break;
    case Call::Rename: *rc = itlIndexRename(h.index, "iz"); break;
    case Call::Move: *rc = itlIndexMove(h.index, d3.c_str()); break;
    case Call::Update: {
      std::string const failure = upfix::addDocuments(h.index, {docOf("u0")});
      *rc = failure.empty() ? 0 : 8;
      if (!failure.empty() && failure.find(" reason=100 ") == std::string::npos)
        return failure;
      return "";
    }
  }
  int const reason = *rc >= 8 ? itlErrorInfoGetReasonCode(h.ei) : 0;
  if (*rc >= 8 && reason != 100 && reason != 104)
    return upfix::describe(h.ei, nameOf(call), *rc);
  return "";
}

// After `call` on `at` answered `rc`: every name of every folder looked at
// twice (the second look must find what the first found); each holds a
// whole index or none. The killed operation's index is whole under one
// name and place (a copy's source and its copy, each whole), as the call
// left it: gone after a destroy that answered 0 on the name that held it,
// empty after a clear, with "u0" after an update, under "iz" or in d3 after
// a rename or move; otherwise as it was. "" or the fault.
std::string checkNames(Carried kind, Call call, Named const& at, int rc,
                       std::string const& base) {
  std::vector<Named> places;
  for (char const* d : {"/d1", "/d2", "/d3"})
    for (char const* n : {"ix", "iy", "iz"}) places.push_back({base + d, n});
  std::vector<bool> there[2];
  std::vector<sprobe::Names> found[2];
  for (int pass = 0; pass < 2; ++pass)
    for (Named const& p : places) {
      sprobe::Names names;
      std::string why;
      there[pass].push_back(look(p.dir, p.name.c_str(), names, &why));
      found[pass].push_back(names);
      if (!why.empty()) return why;
    }
  std::string state;
  for (size_t p = 0; p < places.size(); ++p) {
    if (!there[1][p]) continue;
    state += " " + fs::path(places[p].dir).filename().string() + "/" +
             places[p].name + "=";
    for (std::string const& n : found[1][p]) state += n + ",";
  }
  std::string const what = std::string(nameOf(call)) + " of " +
                           fs::path(at.dir).filename().string() + "/" +
                           at.name + " answered " + std::to_string(rc) +
                           ", then:" + state;
  if (there[0] != there[1] || found[0] != found[1])
    return what + ": a second look found another state";
  bool const done = rc < 8;
  // Where the call leaves the index it acted on.
  Named result = at;
  if (done && call == Call::Rename) result = {at.dir, "iz"};
  if (done && call == Call::Move) result = {base + "/d3", at.name};
  sprobe::Names acted = namesOf(kSource);
  if (call == Call::Clear) acted.clear();
  if (call == Call::Update) acted.insert("u0");
  int indexes = 0;
  bool atResult = false;
  for (size_t p = 0; p < places.size(); ++p) {
    if (!there[1][p]) continue;
    ++indexes;
    bool const isResult =
        done && places[p].dir == result.dir && places[p].name == result.name;
    if (isResult && call == Call::Destroy)
      return what + ": the destroyed name holds an index";
    atResult = atResult || isResult;
    if (found[1][p] != (isResult ? acted : namesOf(kSource)))
      return what + ": " + places[p].name + " is not the index it should be";
  }
  if (done && call != Call::Destroy && !atResult)
    return what + ": the call's index is not where it put it";
  // A destroy that answered 0 took at most one index; nothing else goes.
  bool const destroyed = done && call == Call::Destroy;
  if (kind == Carried::Copy) {
    // places[0] is d1/ix, the copy's source: as it was unless the call
    // acted on it.
    if (!(done && at.dir == base + "/d1") && !there[1][0])
      return what + ": the copy's source is lost";
    if (indexes > 2) return what + ": more than a source and its copy";
  } else if (indexes > 1 || (indexes == 0 && !destroyed)) {
    return what + ": the index is at " + std::to_string(indexes) + " places";
  }
  return "";
}

std::string nameOf(Carried kind) {
  return kind == Carried::Rename ? "rename"
                                 : kind == Carried::Move ? "move" : "copy";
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

// ---- a rename killed, then a settle whose sync fails --------------------------

// The syncs the file-operation hook saw and the one it fails (0: none).
int gs_settleSyncs = 0;
int gs_settleFailAt = 0;
int failSettleSync(char const* op, char const*) {
  if (std::strcmp(op, "fsync") != 0) return 0;
  return ++gs_settleSyncs == gs_settleFailAt ? EIO : 0;
}

// `call` on the old name d1/ix under `base` in a fresh process with its
// `failAt`-th sync failed (0: none): "<rc> <syncs> <failure>".
struct Settled {
  int rc = -1;
  int syncs = 0;
  std::string fault;
};
Settled settleIn(Call call, std::string const& base, int failAt) {
  std::fflush(stdout);
  tichild::Text const t = tichild::runForText([&] {
    gs_settleSyncs = 0;
    gs_settleFailAt = failAt;
    itlSetFileOpTestHook(failSettleSync);
    int rc = 0;
    std::string const f = runCall(call, {base + "/d1", "ix"}, base, &rc);
    itlSetFileOpTestHook(nullptr);
    return std::to_string(rc) + " " + std::to_string(gs_settleSyncs) + " " + f;
  });
  Settled r;
  if (!WIFEXITED(t.status) || WEXITSTATUS(t.status) != 0 || t.text.empty()) {
    r.fault = "the call's process died (status " + std::to_string(t.status) + ")";
    return r;
  }
  size_t const first = t.text.find(' '), second = t.text.find(' ', first + 1);
  r.rc = std::atoi(t.text.c_str());
  r.syncs = std::atoi(t.text.c_str() + first + 1);
  r.fault = t.text.substr(second + 1);
  return r;
}

// A rename of d1/ix to d1/iy killed before each of its file operations,
// then a destroy or a clear of the old name, whose settle of the killed
// rename (and own work) meets each of its syncs failing in turn (EIO):
// the call answers 8, never 0 (a settle whose finish failed undid the
// rename, and the destroy or clear then took the index under its old
// name: every document gone, where the same call without the failure
// answered 100 and iy held the whole index). The next call, without the
// failure, leaves with it what the call alone leaves on the killed state:
// the index whole where it should be (checkNames). CI runs a destroy after
// every odd kill and a clear after every even one; ADMIN_KILLS=all both
// after every kill.
TEST(ApiAdminKillsSettle, ASettleWhoseSyncFailsKeepsTheRename) {
  TempDir dir{"api_admin_kills", fastTempParent()};
  std::string const golden = dir / "g", templ = writeTemplate(dir.path());
  fs::create_directories(golden + "/d1");
  int created = 0, reason = 0;
  ASSERT_EQ(createWith(golden + "/d1", "ix", templ, kSource, &created, &reason),
            "");
  ASSERT_EQ(created, 0);
  int done = -1;
  int const ops = countCarried(Carried::Rename, golden, dir / "probe", &done);
  ASSERT_EQ(done, 0);
  std::string const killed = dir / "killed", run = dir / "run";
  int failed = 0;
  for (int k = 1; k <= ops && !HasFailure(); ++k) {
    copyTree(golden, killed);
    bool succeeded = false;
    ASSERT_TRUE(killDuring([&] { return runCarried(Carried::Rename, killed); },
                           killed, k, -1, &succeeded))
        << "rename not killed before operation " << k;
    for (Call call : {Call::Destroy, Call::Clear}) {
      // CI: a destroy after odd kills, a clear after even ones;
      // ADMIN_KILLS=all both after every kill.
      char const* every = std::getenv("ADMIN_KILLS");
      if ((every == nullptr || std::strcmp(every, "all") != 0) &&
          (call == Call::Destroy) != (k % 2 == 1))
        continue;
      std::string const what = std::string("rename killed before operation ") +
                               std::to_string(k) + " of " + std::to_string(ops) +
                               ", then " + nameOf(call) + " of d1/ix";
      copyTree(killed, run);
      Settled const clean = settleIn(call, run, 0);
      ASSERT_EQ(clean.fault, "") << what;
      for (int n = 1; n <= clean.syncs && !HasFailure(); ++n) {
        copyTree(killed, run);
        Settled const cut = settleIn(call, run, n);
        std::string const at = what + " with sync " + std::to_string(n) +
                               " of " + std::to_string(clean.syncs) + " failed";
        EXPECT_TRUE(cut.fault.empty() || cut.rc >= 8) << at << ": " << cut.fault;
        if (cut.syncs < n) continue;  // a run that took another way
        ++failed;
        EXPECT_GE(cut.rc, 8) << at << ": answered " << cut.rc;
        // The call again: together the two leave what the call alone
        // leaves on the killed state (a destroy or clear that failed past
        // its own mark is finished by the next handle).
        Settled const next = settleIn(call, run, 0);
        EXPECT_EQ(next.fault, "") << at;
        EXPECT_EQ(checkNames(Carried::Rename, call, {run + "/d1", "ix"},
                             clean.rc, run),
                  "")
            << at << ", then the call again (" << next.rc << ")";
      }
    }
  }
  EXPECT_GT(failed, 0);
  std::printf("%d operations, %d syncs failed in turn\n", ops, failed);
}

// ---- a rename killed, then a settle whose open, read or look fails -----------

// Where a settle's failure is injected: the opens, the reads or the looks
// (stat and listings) under the killed state's folder.
enum class Io { Open, Read, Look };

char const* nameOf(Io io) {
  return io == Io::Open ? "open" : io == Io::Read ? "read" : "look";
}

struct IoFault {
  Io io = Io::Open;
  int failAt = 0;  // 0: none, only counted
  int error = EIO;
};

// What a destroy or clear of d1/ix under `base` answered in a fresh
// process with `fault` injected.
struct Answered {
  int rc = -1;
  int reason = 0;
  int calls = 0;       // the opens, reads or looks counted
  std::string failed;  // the path whose call failed ("": none did)
  std::string context;
  std::string fault;   // the process died
};

Answered callWithFault(Call call, std::string const& base, IoFault const& f) {
  std::fflush(stdout);
  tichild::Text const t = tichild::runForText([&] {
    if (f.io == Io::Look)
      tilook::armWithin(f.failAt, f.error, base, tilook::kEveryLook);
    else
      tiio::arm(f.failAt, f.error, base,
                f.io == Io::Open ? tiio::kOpens : tiio::kReads);
    int rc = 8, reason = 0;
    std::string context;
    {
      upfix::IndexHandle h(base + "/d1", "ix");
      if (h.index != nullptr)
        rc = call == Call::Destroy ? itlIndexDestroy(h.index)
                                   : itlIndexClear(h.index);
      if (rc >= 8) {
        reason = itlErrorInfoGetReasonCode(h.ei);
        char const* c = itlErrorInfoGetContext(h.ei);
        context = c != nullptr ? c : "";
      }
      tiio::disarm();
      tilook::disarm();
    }
    bool const look = f.io == Io::Look;
    return std::to_string(rc) + "\x1f" + std::to_string(reason) + "\x1f" +
           std::to_string(look ? tilook::state().count : tiio::state().count) +
           "\x1f" + (look ? tilook::state().failed : tiio::state().failed) +
           "\x1f" + context;
  });
  Answered a;
  std::vector<std::string> parts;
  for (size_t at = 0; parts.size() < 4;) {
    size_t const end = t.text.find('\x1f', at);
    if (end == std::string::npos) break;
    parts.push_back(t.text.substr(at, end - at));
    at = end + 1;
    if (parts.size() == 4) a.context = t.text.substr(at);
  }
  if (!WIFEXITED(t.status) || WEXITSTATUS(t.status) != 0 || parts.size() != 4) {
    a.fault = "the call's process died (status " + std::to_string(t.status) + ")";
    return a;
  }
  a.rc = std::atoi(parts[0].c_str());
  a.reason = std::atoi(parts[1].c_str());
  a.calls = std::atoi(parts[2].c_str());
  a.failed = parts[3];
  return a;
}

// The rename of d1/ix to iy killed before operation `k` at `killed`.
std::string killRenameBefore(std::string const& golden,
                             std::string const& killed, int k) {
  copyTree(golden, killed);
  bool succeeded = false;
  if (!killDuring([&] { return runCarried(Carried::Rename, killed); }, killed,
                  k, -1, &succeeded))
    return "rename not killed before operation " + std::to_string(k);
  return "";
}

// A golden d1/ix with kSource under `dir`, and the file operations of its
// rename to iy ("" or the fault).
std::string renameGolden(TempDir const& dir, int* ops) {
  std::string const golden = dir / "g", templ = writeTemplate(dir.path());
  fs::create_directories(golden + "/d1");
  int created = 0, reason = 0;
  std::string const f =
      createWith(golden + "/d1", "ix", templ, kSource, &created, &reason);
  if (!f.empty() || created != 0)
    return "create: " + std::to_string(created) + " " + f;
  int done = -1;
  *ops = countCarried(Carried::Rename, golden, dir / "probe", &done);
  return done == 0 && *ops > 0 ? "" : "the rename: " + std::to_string(done);
}

// `cut`, the call on the killed state at `run` whose injected failure hit
// (cut.failed), against `clean`, the same call without it. An answer (0,
// or a plain 100 or 104) leaves what the call without the failure leaves
// (iy whole, or ix destroyed or cleared): before, the settle undid the
// decided rename, and a destroy or clear answered 0 over the index under
// its old name where the call without the failure answered 100. A failure
// reported leaves for the next call, without it, to leave the same.
// "" or the fault.
std::string checkCut(Call call, std::string const& run, Answered const& clean,
                     Answered const& cut) {
  std::string const answered = "the call answered " + std::to_string(cut.rc) +
                               "/" + std::to_string(cut.reason) +
                               " (without the failure " +
                               std::to_string(clean.rc) + "/" +
                               std::to_string(clean.reason) + ") " +
                               cut.context;
  bool const failed = cut.rc >= 8 &&
                      cut.reason != ItlEnReasonCode_Index_not_found &&
                      cut.reason != ItlEnReasonCode_Index_already_exists;
  if (failed) {
    Settled const next = settleIn(call, run, 0);
    if (!next.fault.empty()) return answered + ", then again: " + next.fault;
  }
  std::string const left = checkNames(Carried::Rename, call,
                                      {run + "/d1", "ix"}, clean.rc, run);
  return left.empty() ? ""
                      : answered + (failed ? ", then again: " : ": ") + left;
}

// A rename of d1/ix to iy killed before each of its file operations, then
// a destroy or clear of the old name whose opens, reads and looks under
// the folder fail with EIO in turn (the settle's finish among them: the
// new name's configuration read for its reading, its commit-lock file,
// the listing of the folder, each look at a file of either name): the
// call answers as it does without the failure or fails, never 0 over the
// index (a finish whose open failed undid the decided rename, and the
// destroy or clear then took the index under its old name where the same
// call without the failure answered 100 and iy held every document); the
// next call finishes the rename (checkCut). Every open and read; of the
// looks (about 250 a call) every 16th from a start the seed gives (every
// one with ADMIN_KILLS=all). A destroy after odd kills, a clear after even
// ones (both with ADMIN_KILLS=all).
TEST(ApiAdminKillsSettle, ASettleWhoseOpenReadOrLookFailsKeepsTheRename) {
  TempDir dir{"api_admin_kills", fastTempParent()};
  int ops = 0;
  ASSERT_EQ(renameGolden(dir, &ops), "");
  std::string const golden = dir / "g", killed = dir / "killed",
                    run = dir / "run";
  bool const all = everyFollowUp();
  int const lookStride = all ? 1 : 16;
  uint32_t const start = testSeed() % static_cast<uint32_t>(lookStride);
  int failed[3] = {0, 0, 0};
  for (int k = 1; k <= ops && !HasFailure(); ++k) {
    ASSERT_EQ(killRenameBefore(golden, killed, k), "");
    for (Call call : {Call::Destroy, Call::Clear}) {
      if (!all && (call == Call::Destroy) != (k % 2 == 1)) continue;
      for (Io io : {Io::Open, Io::Read, Io::Look}) {
        std::string const what = std::string("rename killed before operation ") +
                                 std::to_string(k) + " of " +
                                 std::to_string(ops) + ", then " +
                                 nameOf(call) + " of d1/ix with ";
        copyTree(killed, run);
        Answered const clean = callWithFault(call, run, {io, 0, EIO});
        ASSERT_EQ(clean.fault, "") << what << "nothing failed";
        for (int n = 1; n <= clean.calls && !HasFailure(); ++n) {
          if (io == Io::Look &&
              static_cast<uint32_t>(n) % lookStride != start)
            continue;
          copyTree(killed, run);
          Answered const cut = callWithFault(call, run, {io, n, EIO});
          std::string const at = what + nameOf(io) + " " + std::to_string(n) +
                                 " of " + std::to_string(clean.calls) + " (" +
                                 cut.failed + ") failed";
          ASSERT_EQ(cut.fault, "") << at;
          if (cut.failed.empty()) continue;  // a run that took another way
          ++failed[static_cast<int>(io)];
          EXPECT_EQ(checkCut(call, run, clean, cut), "") << at;
        }
      }
    }
  }
  for (int f : failed) EXPECT_GT(f, 0);
  std::printf("%d operations; %d opens, %d reads, %d looks failed in turn\n",
              ops, failed[0], failed[1], failed[2]);
}

// The errors a disk, a network or the system gives, which a later call may
// get past, each at every open of a destroy's or clear's settle of a
// rename killed past its mark: the call fails or answers as without the
// failure, and the next call finishes the rename (checkCut). A permission
// or an entry in the way (EACCES, EPERM, ELOOP) refuses the finish for
// good: the settle undoes the rename, as before, at the library's opens
// (the new name's commit-lock file) and at the engine's (its key files)
// alike, and the call acts on the index under its old name; where it
// fails instead, the next call leaves what the call alone leaves. The
// first such kill and one the seed picks among the others (every one with
// ADMIN_KILLS=all); a destroy or a clear by the error, from a start the
// seed gives.
TEST(ApiAdminKillsSettle, EveryErrnoThatMayPassKeepsTheRenameAPermissionUndoesIt) {
  TempDir dir{"api_admin_kills", fastTempParent()};
  int ops = 0;
  ASSERT_EQ(renameGolden(dir, &ops), "");
  std::string const golden = dir / "g", killed = dir / "killed",
                    run = dir / "run";
  // The kills past the mark: the call without a failure finishes the
  // rename (100: ix holds no index then).
  std::vector<int> decided;
  for (int k = 1; k <= ops; ++k) {
    ASSERT_EQ(killRenameBefore(golden, killed, k), "");
    copyTree(killed, run);
    Answered const clean =
        callWithFault(Call::Destroy, run, {Io::Open, 0, EIO});
    ASSERT_EQ(clean.fault, "");
    if (clean.reason == ItlEnReasonCode_Index_not_found) decided.push_back(k);
  }
  ASSERT_FALSE(decided.empty());
  bool const all = everyFollowUp();
  uint32_t const seed = testSeed();
  size_t const picked = 1 + seed % std::max<size_t>(decided.size() - 1, 1);
  struct Row {
    int error;
    bool forGood;
  };
  Row const rows[] = {
      {EIO, false},    {ENOSPC, false}, {EDQUOT, false},    {ESTALE, false},
      {ETIMEDOUT, false}, {ENOMEM, false}, {EINTR, false},  {ENFILE, false},
      {EMFILE, false}, {EAGAIN, false}, {ENOLCK, false},    {EROFS, false},
      {EACCES, true},  {EPERM, true},   {ELOOP, true},
  };
  for (size_t r = 0; r < sizeof rows / sizeof rows[0] && !HasFailure(); ++r) {
    Row const& row = rows[r];
    Call const call = (seed + r) % 2 == 0 ? Call::Destroy : Call::Clear;
    bool undone[2] = {false, false};  // at the library's opens, the engine's
    for (size_t d = 0; d < decided.size() && !HasFailure(); ++d) {
      if (!all && d != 0 && d != picked) continue;
      int const k = decided[d];
      ASSERT_EQ(killRenameBefore(golden, killed, k), "");
      copyTree(killed, run);
      Answered const clean = callWithFault(call, run, {Io::Open, 0, row.error});
      ASSERT_EQ(clean.fault, "");
      for (int n = 1; n <= clean.calls && !HasFailure(); ++n) {
        copyTree(killed, run);
        Answered const cut = callWithFault(call, run, {Io::Open, n, row.error});
        std::string const at =
            "rename killed before operation " + std::to_string(k) + " of " +
            std::to_string(ops) + ", then " + nameOf(call) +
            " of d1/ix with open " + std::to_string(n) + " of " +
            std::to_string(clean.calls) + " (" + cut.failed +
            ") failing with " + std::strerror(row.error);
        ASSERT_EQ(cut.fault, "") << at;
        if (cut.failed.empty()) continue;  // a run that took another way
        if (row.forGood && cut.rc < 8) {
          // Undone: the call acted on the index under its old name.
          bool const engine = cut.failed.find("/d1/ix/") != std::string::npos ||
                              cut.failed.find("/d1/iy/") != std::string::npos;
          undone[engine ? 1 : 0] = true;
          EXPECT_EQ(checkNames(Carried::Rename, call, {run + "/d1", "ix"},
                               cut.rc, run),
                    "")
              << at;
          continue;
        }
        EXPECT_EQ(checkCut(call, run, clean, cut), "") << at;
      }
    }
    if (row.forGood) {
      EXPECT_TRUE(undone[0]) << std::strerror(row.error)
                             << ": no library open refused undid the rename";
      EXPECT_TRUE(undone[1]) << std::strerror(row.error)
                             << ": no engine open refused undid the rename";
    }
  }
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
