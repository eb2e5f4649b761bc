// api_admin_kills.hpp: what the tests of killed administrations share: the
// kills of a forked child before its file operations under one folder
// (the library's, the journal's and the commit's test hooks), the golden
// indexes they start from, what a fresh handle finds there, and the call
// on either name of a killed rename, move or copy with the check of every
// name it leaves. Included by one source file of each test program.
#ifndef TESTS_ITL_API_API_ADMIN_KILLS_HPP
#define TESTS_ITL_API_API_ADMIN_KILLS_HPP

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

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
#include "search_probe.hpp"
#include "ti_test_util.hpp"
#include "update_fixture.hpp"

namespace akills {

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

inline KillHook& hook() {
  static KillHook h;
  return h;
}

inline int onFileOp(char const*, char const* path) {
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
inline void onBlockFileOp(void*, char const* what) { onFileOp(what, ""); }

// `under` "": every operation counts.
inline void armHooks(std::string const& under, int killAt, int signalFd) {
  hook() = KillHook{under, 0, killAt, signalFd};
  itlSetFileOpTestHook(onFileOp);
  voz_JnlSetTestHook(onFileOp);
  vozSetCommitTestHook(onFileOp);
  if (under.empty()) voz_BLKsetFileOpHook(onBlockFileOp, nullptr);
}

inline void disarmHooks() {
  itlSetFileOpTestHook(nullptr);
  voz_JnlSetTestHook(nullptr);
  vozSetCommitTestHook(nullptr);
  voz_BLKsetFileOpHook(nullptr, nullptr);
}

inline void copyTree(std::string const& from, std::string const& to) {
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
inline bool everyFollowUp() {
  char const* text = std::getenv("ADMIN_KILLS");
  return text != nullptr && std::strcmp(text, "all") == 0;
}

// Random kills besides those before each operation: ADMIN_KILLS when set
// to a number (thousands by hand), `plain` otherwise (a quarter in a
// sanitized build).
inline int randomKills(int plain) {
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
inline std::vector<Kill> killPlan(
    std::vector<Clock::time_point> const& times, int randoms,
    std::mt19937& rng) {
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
inline bool killDuring(std::function<int()> const& op,
                       std::string const& under, int k, long long delayUs,
                       bool* succeeded) {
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

inline upfix::Document docOf(std::string const& name) {
  return upfix::Document(name, ItlEnDocumentFormat_Text,
                         "common text of " + name + " w" + name);
}

inline sprobe::Names namesOf(std::vector<std::string> const& list) {
  return sprobe::Names(list.begin(), list.end());
}

inline std::string writeTemplate(std::string const& base) {
  std::string path = base + "/template.ini";
  writeFile(path,
            "[IndexId]\nVersion = 4.6\n[Index]\nRespectCase = ON\n"
            "[IndexV4]\nBlockMode = OFF\n");
  return path;
}

// Creates the index `name` in `dir` with the documents `docs`; "" or why
// not. `rc` gets the create's return code (a refusal is no failure then).
inline std::string createWith(std::string const& dir, char const* name,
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
inline bool look(std::string const& dir, char const* name,
                 sprobe::Names& names, std::string* why) {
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

// The documents of the killed operation's index (d1/sx, d1/ix).
inline std::vector<std::string> const kSource = {"s0", "s1", "s2"};

// ---- a rename, move or copy killed, then a call on either name ---------------

// What was killed: a rename of d1/ix to d1/iy, a move or a copy of d1/ix
// into d2. Its old name is d1/ix, its new one d1/iy or d2/ix.
enum class Carried { Rename, Move, Copy };
enum class Call { Destroy, Clear, Rename, Move, Update };
inline constexpr Call kCalls[] = {Call::Destroy, Call::Clear, Call::Rename,
                                  Call::Move, Call::Update};

inline char const* nameOf(Call c) {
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

inline Named newNameOf(Carried kind, std::string const& base) {
  return kind == Carried::Rename ? Named{base + "/d1", "iy"}
                                 : Named{base + "/d2", "ix"};
}

inline int runCarried(Carried kind, std::string const& base) {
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
inline int countCarried(Carried kind, std::string const& golden,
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
inline std::string runCall(Call call, Named const& at,
                           std::string const& base, int* rc) {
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
inline std::string checkNames(Carried kind, Call call, Named const& at,
                              int rc, std::string const& base) {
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

inline std::string nameOf(Carried kind) {
  return kind == Carried::Rename ? "rename"
                                 : kind == Carried::Move ? "move" : "copy";
}

}  // namespace akills

#endif  // TESTS_ITL_API_API_ADMIN_KILLS_HPP
