// A rename of d1/ix to d1/iy killed before each of its file operations,
// then a destroy or a clear of the old name, in a fresh process, whose
// settle of the killed rename meets a failing disk: each sync failing in
// turn, each open, read and look under the folder failing with EIO in
// turn, and a table of errnos at every open. A failure that a later call
// may get past keeps the rename's mark and fails the call, as a kill there
// would, and the next call finishes the rename; only what no retry gets
// past (a permission, an entry in the way) undoes it. Never does the call
// answer 0 over the index under its old name where, without the failure,
// it answers 100 and the new name holds every document.
#include <gtest/gtest.h>

#include <errno.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "itl_api.h"
#include "itl_file_util.hpp"
#include "itl_index_files.h"
#include "api_admin_kills.hpp"
#include "ti_child_process.hpp"
#include "ti_io_faults.hpp"
#include "ti_look_faults.hpp"
#include "ti_test_util.hpp"
#include "update_fixture.hpp"

namespace {

using namespace akills;
using akills::nameOf;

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
// reported leaves for the next call, without it, to leave the same; one
// of a file that could not be opened, read or written names the `error`
// injected ("(<errno>)" after the file's name, or the engine's "ERRNO
// variable"). "" or the fault.
std::string checkCut(Call call, std::string const& run, Answered const& clean,
                     Answered const& cut, int error) {
  std::string const answered = "the call answered " + std::to_string(cut.rc) +
                               "/" + std::to_string(cut.reason) +
                               " (without the failure " +
                               std::to_string(clean.rc) + "/" +
                               std::to_string(clean.reason) + ") " +
                               cut.context;
  bool const failed = cut.rc >= 8 &&
                      cut.reason != ItlEnReasonCode_Index_not_found &&
                      cut.reason != ItlEnReasonCode_Index_already_exists;
  std::string const n = std::to_string(error);
  if (failed &&
      (cut.reason == ItlEnReasonCode_Io_open_error ||
       cut.reason == ItlEnReasonCode_Io_read_error ||
       cut.reason == ItlEnReasonCode_Io_write_error) &&
      cut.context.find("(" + n + ")") == std::string::npos &&
      cut.context.find("ERRNO variable: " + n) == std::string::npos)
    return answered + ": the failure is not named";
  if (failed) {
    Settled const next = settleIn(call, run, 0);
    if (!next.fault.empty()) return answered + ", then again: " + next.fault;
  }
  std::string const left = checkNames(Carried::Rename, call,
                                      {run + "/d1", "ix"}, clean.rc, run);
  return left.empty() ? ""
                      : answered + (failed ? ", then again: " : ": ") + left;
}

// Whether `path` is a lock file of either name (the writer's, the
// commit's) or the engine's journal: what a settle opens and looks at to
// learn whether another process holds a name, and whether the engine has
// files of the index to move.
bool lockOrJournal(std::string const& path) {
  auto endsWith = [&path](std::string const& end) {
    return path.size() >= end.size() &&
           path.compare(path.size() - end.size(), end.size(), end) == 0;
  };
  return endsWith(ITL_INDEX_LOCK_SUFFIX) ||
         endsWith(ITL_INDEX_COMMIT_LOCK_SUFFIX) || endsWith("/voz.JNL");
}

// `cut`, the call whose open (`look` false) or look of a lock file or of
// the engine's journal failed, against `clean`, the call without it. The
// failure is never taken for another holder of the name (15: the settle
// skipped, the rename left standing) nor for no engine files (100 with
// the engine's "no index", 20: the rename's engine step then found none).
// A failed open is reported as what it is, 16, 17 or 18, naming the file
// (and the errno: checkCut). A failed look may also pass unreported where nothing
// rests on it (the release of a lock, which then leaves its file for the
// next call of the name). "" or the fault.
std::string checkLockOrJournal(Answered const& clean, Answered const& cut,
                               bool look) {
  bool const reported =
      cut.rc >= 8 && (cut.reason == ItlEnReasonCode_Io_open_error ||
                      cut.reason == ItlEnReasonCode_Io_read_error ||
                      cut.reason == ItlEnReasonCode_Io_write_error);
  bool const heldTaken = cut.rc >= 8 &&
                         cut.reason == ItlEnReasonCode_Io_access_denied &&
                         clean.reason != ItlEnReasonCode_Io_access_denied;
  bool const noneTaken =
      cut.rc >= 8 && cut.reason == ItlEnReasonCode_Index_not_found &&
      cut.context.find("Kernel return code: 20") != std::string::npos;
  if (look ? !heldTaken && !noneTaken
           : reported && cut.context.find(cut.failed) != std::string::npos)
    return "";
  return "the failure was taken for an answer: " + std::to_string(cut.rc) +
         "/" + std::to_string(cut.reason) + " (without it " +
         std::to_string(clean.rc) + "/" + std::to_string(clean.reason) +
         ") " + cut.context;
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
// ones (both with ADMIN_KILLS=all); a sanitized build every third kill.
TEST(ApiAdminKillsSettle, ASettleWhoseOpenReadOrLookFailsKeepsTheRename) {
  TempDir dir{"api_admin_kills", fastTempParent()};
  int ops = 0;
  ASSERT_EQ(renameGolden(dir, &ops), "");
  std::string const golden = dir / "g", killed = dir / "killed",
                    run = dir / "run";
  bool const all = everyFollowUp();
  int const lookStride = all ? 1 : 16;
  uint32_t const start = testSeed() % static_cast<uint32_t>(lookStride);
#if defined(__SANITIZE_ADDRESS__)
  int const killStride = all ? 1 : 3;
#else
  int const killStride = 1;
#endif
  int failed[3] = {0, 0, 0};
  int lockOrJournalFailed = 0;
  for (int k = 1; k <= ops && !HasFailure(); ++k) {
    if (k % killStride != 0 && k != 1 && k != ops) continue;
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
          if (io != Io::Read && lockOrJournal(cut.failed)) {
            ++lockOrJournalFailed;
            EXPECT_EQ(checkLockOrJournal(clean, cut, io == Io::Look), "")
                << at;
          }
          EXPECT_EQ(checkCut(call, run, clean, cut, EIO), "") << at;
        }
      }
    }
  }
  for (int f : failed) EXPECT_GT(f, 0);
  EXPECT_GT(lockOrJournalFailed, 0);
  std::printf("%d operations; %d opens, %d reads, %d looks failed in turn\n",
              ops, failed[0], failed[1], failed[2]);
}

// The errors a disk, a network or the system gives, which a later call may
// get past, each at every open of a destroy's or clear's settle of a
// rename killed past its mark: the call fails or answers as without the
// failure, and the next call finishes the rename (checkCut). A permission
// (EACCES, EPERM) or an entry in the way (ELOOP, ENOTDIR, EISDIR, EINVAL:
// a FIFO or a device opened without waiting, ENXIO, ENAMETOOLONG) refuses
// the finish for good: the settle undoes the rename, as before, at the
// library's opens (the new name's commit-lock file) and at the engine's
// (its key files) alike, and the call acts on the index under its old
// name; where it fails instead, the next call leaves what the call alone
// leaves. Each error after one such kill: one the seed picks for an error
// that may pass, the first (whose finish opens the engine's key files) for
// one refused for good; every such kill with ADMIN_KILLS=all. A destroy
// or a clear by the error, from a start the seed gives. A sanitized build,
// whose processes start many times slower, every other error from a start
// the seed gives.
TEST(ApiAdminKillsSettle,
     EveryErrnoThatMayPassKeepsTheRenameAPermissionUndoesIt) {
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
  struct Row {
    int error;
    bool forGood;
    // A lock file whose open fails so is no failure to report: this
    // process may not take the lock (EACCES, EPERM, EROFS) or its folder
    // is gone (ENOTDIR), waited for as one another holds; one replaced
    // meanwhile (ESTALE) is opened again.
    bool lockPasses;
  };
  Row const rows[] = {
      {EIO, false, false},       {ENOSPC, false, false},
      {EDQUOT, false, false},    {ESTALE, false, true},
      {ETIMEDOUT, false, false}, {ENOMEM, false, false},
      {EINTR, false, false},     {ENFILE, false, false},
      {EMFILE, false, false},    {EAGAIN, false, false},
      {ENOLCK, false, false},    {EROFS, false, true},
      {EACCES, true, true},      {EPERM, true, true},
      {ELOOP, true, false},      {ENOTDIR, true, true},
      {EISDIR, true, false},     {EINVAL, true, false},
      {ENXIO, true, false},      {ENAMETOOLONG, true, false},
  };
#if defined(__SANITIZE_ADDRESS__)
  size_t const rowStride = all ? 1 : 2;
#else
  size_t const rowStride = 1;
#endif
  for (size_t r = 0; r < sizeof rows / sizeof rows[0] && !HasFailure(); ++r) {
    if ((r + seed) % rowStride != 0) continue;
    Row const& row = rows[r];
    Call const call = (seed + r) % 2 == 0 ? Call::Destroy : Call::Clear;
    bool undone[2] = {false, false};  // at the library's opens, the engine's
    for (size_t d = 0; d < decided.size() && !HasFailure(); ++d) {
      if (!all && d != (row.forGood ? 0 : (seed + r) % decided.size()))
        continue;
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
        if (!row.lockPasses && lockOrJournal(cut.failed)) {
          EXPECT_EQ(checkLockOrJournal(clean, cut, false), "") << at;
        }
        EXPECT_EQ(checkCut(call, run, clean, cut, row.error), "") << at;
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

}  // namespace
