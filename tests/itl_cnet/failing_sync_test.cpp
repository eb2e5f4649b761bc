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
// (cstart::judge), and its next compile is whole.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "cnet_base.hpp"
#include "cnet_expand_util.hpp"
#include "cnet_starts.hpp"

namespace {

using cstart::Start;

// The hook's count of syncs, and the one it fails (0: none).
int g_syncs = 0;
int g_failAt = 0;
int failTheNthSync(char const* operation, char const*) {
  if (std::strcmp(operation, "fsync") != 0) return 0;
  return ++g_syncs == g_failAt ? EIO : 0;
}

// Runs `call` with its `failAt`-th sync failed: its retcode, and into
// *failed whether that sync came.
uint32_t withFailedSync(int failAt, bool* failed, std::function<uint32_t()> const& call) {
  g_syncs = 0;
  g_failAt = failAt;
  cnetSetTestHooks(&failTheNthSync, nullptr);
  uint32_t const rc = call();
  cnetSetTestHooks(nullptr, nullptr);
  *failed = g_syncs >= failAt;
  return rc;
}

// Every sync of the call `call` on a fresh `start` failed in turn: "" or
// the first fault. `whole(p)` tells whether what a 0 answer promised is
// there; "gone" when the dictionary is to be gone (a clear), which is then
// looked for in place of cstart::judge's old-or-new. Fatal failures end
// the test.
template <class Call, class Whole>
std::string everySyncFailed(Start start, Call call, Whole whole, int* runs) {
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
    if (rc == 0) {
      std::string const missing = whole(p);
      if (missing == "gone") {
        if (cstart::answers(p.spec) != "543") return at + "0, yet the dictionary answers";
        if (!failed) return "";
        continue;
      }
      if (!missing.empty()) return at + missing;
    }
    std::string const fault = cstart::judge(p, old, b, false);
    if (!fault.empty()) return at + fault;
    if (!failed) return "";
  }
}

uint32_t compileB(cstart::Place const& p) { return p.compileB().retcode; }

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
  auto gone = [](cstart::Place const&) -> std::string { return "gone"; };
  struct Caller {
    char const* name;
    std::function<uint32_t(cstart::Place const&)> call;
    std::function<std::string(cstart::Place const&)> whole;
  };
  Caller const callers[] = {
      {"compile", compileB, isB},
      {"clear",
       [](cstart::Place const& p) {
         CNETSTATUS st{};
         vozCNETclear(p.spec.c_str(), "th", &st);
         return st.retcode;
       },
       gone},
      {"lookup",
       [](cstart::Place const& p) {
         cdict::Lookup lk;
         std::vector<cdict::Found> got;
         CNETSTATUS const st = lk.run(p.spec, "th", "car", &got);
         return st.retcode != 0 ? st.retcode : got.empty() ? 1u : 0u;
       },
       recovered},
      {"dump",
       [](cstart::Place const& p) {
         std::string const out = p.root + "/out.def";
         CNETDEFINE d{};
         d.kind = CNET_DEFINE_KIND_FILE;
         d.fileName = out.c_str();
         CNETEXEC quiet{};
         CNETSTATUS st{};
         vozCNETdump(p.spec.c_str(), "th", nullptr, &d, &quiet, nullptr, &st);
         if (st.retcode == 0 && !exists(out)) return 1u;
         return st.retcode;
       },
       recovered},
      {"expansion",
       [](cstart::Place const& p) {
         cexpand::Cond cond({"car"}, "W");
         cond.c.codepage = 8;
         CNETPATH path = cexpand::synonyms();
         CNETEXPAND options = cexpand::options();
         GTRSEARCH_COND out;
         std::memset(&out, 0, sizeof out);
         void* h = nullptr;
         CNETSTATUS st{};
         vozCNETexpandSearchCond(&h, p.spec.c_str(), "th", &cond.c, &path, &options, nullptr,
                                 &out, &st);
         uint32_t rc = st.retcode;
         if (rc == 0 && out.struct_num < 2) rc = 1;
         vozCNETexpandSearchCond_Release(&h, &st);
         return rc;
       },
       recovered},
      {"verify",
       [](cstart::Place const& p) {
         CNETEXEC quiet{};
         CNETSTATUS st{};
         vozCNETverify(p.spec.c_str(), "th", &quiet, nullptr, nullptr, &st);
         return st.retcode;
       },
       recovered},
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

}  // namespace
