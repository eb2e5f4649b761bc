// A failed sync of a thesaurus' folder or file (EIO, as a full or failing
// disk gives it) during a compile, or during the recovery of a commit that
// another process left cut short, is a failure of the call: never 0 while
// the old dictionary is still live or the recovery's work is undone or not
// durable. Each sync of a call is failed in turn (the n-th, n = 1, 2, ...
// until the call makes fewer), from every starting state of the power-cut
// tests (cnet_starts.hpp; CI those whose paths no other start runs, as
// the power-cut tests) for the compile and from a commit cut before its
// third rename for every caller of the recovery: a compile, a clear, a
// lookup, a dump, an expansion and a verify. Whatever the call answered,
// the dictionary found afterwards is the old one or the new one whole
// (cstart::judge), and its next compile is whole; after a clear, the old
// one whole or none for every call. A clear's own failed syncs name their
// folder.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "cnet_base.hpp"
#include "cnet_expand_util.hpp"
#include "cnet_starts.hpp"

namespace {

using cstart::Start;

// The hook's count of syncs, the one it fails (0: none) and the path of
// that one.
int g_syncs = 0;
int g_failAt = 0;
std::string g_failedPath;
int failTheNthSync(char const* operation, char const* path) {
  if (std::strcmp(operation, "fsync") != 0) return 0;
  if (++g_syncs != g_failAt) return 0;
  g_failedPath = path;
  return EIO;
}

// Runs `call` with its `failAt`-th sync failed: its retcode, and into
// *failed whether that sync came.
uint32_t withFailedSync(int failAt, bool* failed, std::function<uint32_t()> const& call) {
  g_syncs = 0;
  g_failAt = failAt;
  g_failedPath.clear();
  cnetSetTestHooks(&failTheNthSync, nullptr);
  uint32_t const rc = call();
  cnetSetTestHooks(nullptr, nullptr);
  *failed = g_syncs >= failAt;
  return rc;
}

// Every sync of the call `call` on a fresh `start` failed in turn: "" or
// the first fault. `whole(p)` tells whether what a 0 answer promised is
// there; without it the call is a clear, and the old dictionary whole or
// none for every call (cstart::judgeCleared; none after a 0) is looked
// for in place of cstart::judge's old-or-new. Fatal failures end the
// test.
template <class Call>
std::string everySyncFailed(Start start, Call call,
                            std::function<std::string(cstart::Place const&)> const& whole,
                            int* runs) {
  cstart::Dictionary const b = cstart::reference(cstart::kDefB);
  for (int n = 1;; ++n) {
    TempDir scratch{"cnet_failing_sync", fastTempParent()};
    cstart::Place const p(scratch.path(), start);
    cstart::Dictionary old;
    cstart::make(p, &old);
    if (::testing::Test::HasFatalFailure()) return "no start";
    bool failed = false;
    uint32_t const rc = withFailedSync(n, &failed, [&] { return call(p); });
    ++*runs;
    std::string const at = "sync " + std::to_string(n) + ": ";
    if (failed && rc == 0) return at + "the call answered 0";
    if (!whole) {
      std::string const fault = cstart::judgeCleared(p, old, b, rc == 0, nullptr);
      if (!fault.empty()) return at + fault;
      if (!failed) return "";
      continue;
    }
    if (rc == 0) {
      std::string const missing = whole(p);
      if (!missing.empty()) return at + missing;
    }
    std::string const fault = cstart::judge(p, old, b, false);
    if (!fault.empty()) return at + fault;
    if (!failed) return "";
  }
}

uint32_t compileB(cstart::Place const& p) { return p.compileB().retcode; }

CNETSTATUS clear(cstart::Place const& p) {
  CNETSTATUS st{};
  vozCNETclear(p.spec.c_str(), "th", &st);
  return st;
}

// A 0 of a compile: B answers.
std::string isB(cstart::Place const& p) {
  return cstart::answers(p.spec) == cstart::reference(cstart::kDefB).answers
             ? ""
             : "0, yet B does not answer";
}

TEST(CnetFailingSync, ACompileFromEveryStartNeverAnswersDoneWithTheOldDictionary) {
  // CI: the starts whose paths no other start runs; POWER_CUT_GRID=1 every
  // one (the cut commit over one folder is every caller's start below).
  for (Start start : cstart::starts(std::getenv("POWER_CUT_GRID") != nullptr)) {
    SCOPED_TRACE(cstart::nameOf(start));
    int runs = 0;
    EXPECT_EQ(everySyncFailed(start, compileB, isB, &runs), "");
    EXPECT_GT(runs, 1) << "no sync failed";
  }
}

// A dictionary whose commit was cut before its third rename (C, over A),
// reached by each caller of the recovery: a 0 answer only once C is whole
// and its mark gone.
TEST(CnetFailingSync, EveryCallerOfTheRecoveryReportsItsFailedSync) {
  cstart::Dictionary const c = cstart::reference(cstart::kDefC);
  auto recovered = [&](cstart::Place const& p) -> std::string {
    if (exists(p.dir + "/th.lkc")) return "0, yet the commit mark stands";
    return p.liveFiles() == c.files ? "" : "0, yet C is not whole";
  };
  struct Caller {
    char const* name;
    std::function<uint32_t(cstart::Place const&)> call;
    std::function<std::string(cstart::Place const&)> whole;
  };
  Caller const callers[] = {
      {"compile", compileB, isB},
      {"clear", [](cstart::Place const& p) { return clear(p).retcode; }, nullptr},
      {"lookup",
       [](cstart::Place const& p) {
         cdict::Lookup lk;
         std::vector<cdict::Found> got;
         CNETSTATUS const st = lk.run(p.spec, "th", "car", &got);
         return st.retcode != 0 ? st.retcode : got.empty() ? 1u : 0u;
       },
       recovered},
      {"dump", cstart::dump, recovered},
      {"expansion", cstart::expand, recovered},
      {"verify", cstart::verify, recovered},
  };
  // CI: the cut commit over one folder; POWER_CUT_GRID=1 over two too.
  std::vector<Start> starts = {Start::KilledOverSet};
  if (std::getenv("POWER_CUT_GRID") != nullptr) starts.push_back(Start::KilledOverTwoFolders);
  for (Start start : starts) {
    for (Caller const& caller : callers) {
      SCOPED_TRACE(std::string(cstart::nameOf(start)) + ", " + caller.name);
      int runs = 0;
      EXPECT_EQ(everySyncFailed(start, caller.call, caller.whole, &runs), "");
      EXPECT_GT(runs, 1) << "no sync failed";
    }
  }
}

// A clear of a dictionary (A, A over two folders, the set a commit cut
// before its third rename left) with each of its syncs failed in turn:
// never 0; a failed sync of a folder is 512 naming the folder and why
// (the errno's text), as a compile's; afterwards the old dictionary is
// whole or none for every call (cstart::judgeCleared), and a clear
// without failures answers 0 and leaves none.
TEST(CnetFailingSync, AClearNamesTheFolderOfEachFailedSync) {
  cstart::Dictionary const b = cstart::reference(cstart::kDefB);
  for (Start start : {Start::Set, Start::TwoFolders, Start::KilledOverSet}) {
    int folders = 0;
    for (int n = 1;; ++n) {
      SCOPED_TRACE(std::string(cstart::nameOf(start)) + ", sync " + std::to_string(n));
      TempDir scratch{"cnet_failing_sync", fastTempParent()};
      cstart::Place const p(scratch.path(), start);
      cstart::Dictionary old;
      ASSERT_NO_FATAL_FAILURE(cstart::make(p, &old));
      bool failed = false;
      CNETSTATUS st{};
      withFailedSync(n, &failed, [&] {
        st = clear(p);
        return st.retcode;
      });
      if (!failed) {
        EXPECT_EQ(st.retcode, 0u) << st.fname1;
        EXPECT_EQ(cstart::judgeCleared(p, old, b, true, nullptr), "");
        break;
      }
      EXPECT_NE(st.retcode, 0u);
      std::error_code ec;
      if (std::filesystem::is_directory(g_failedPath, ec)) {
        ++folders;
        EXPECT_EQ(st.retcode, 512u) << st.errcode;
        EXPECT_EQ(std::string(st.fname1), g_failedPath);
        EXPECT_EQ(std::string(st.fname2), std::strerror(EIO));
      }
      EXPECT_EQ(cstart::judgeCleared(p, old, b, false, nullptr), "");
    }
    // The clear's own: the folders of the set once ".lk3" is gone and
    // once all is.
    EXPECT_GE(folders, start == Start::TwoFolders ? 4 : 2);
  }
}

}  // namespace
