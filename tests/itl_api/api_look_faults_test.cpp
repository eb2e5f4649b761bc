// Failed looks at files and failed listings of folders (through the
// interposer of ti_look_faults.hpp) during every kind of change of an
// index through the exported functions: an update (from its first
// document to its commit), a merge, a rename, a copy, a move, a clear, a
// destroy, a create, a model add and a configuration write. A forked child
// runs the operation on a copy of a prepared index with one look failing.
// It must end within seconds (a thread never waits for a lock it holds),
// either with 0 or with reason 16 (or that of the step the look served:
// read, write, rename, remove) naming the file or folder and the errno; a
// fresh process then finds the old state or (after 0, only) the new one
// whole, never "no index" (100) or "damaged" (103) for a whole index nor
// an index at two places or none, and the next update commits there
// (accrash::CheckAfterKill).
//
// ApiLookFaults.AFailedLookIsAnErrorOrAbsorbed fails the looks at names
// (stat, lstat, fstatat, access) with EIO, a seeded stride of them in CI.
// ApiLookFaults.EveryFunctionAndErrno covers the grid of an operation:
// each call of each look and listing function the libraries import (stat,
// lstat, fstat, fstatat, access, opendir, fdopendir, readdir, realpath,
// nftw) failing with each of EIO, EACCES, EPERM and ENOMEM. CI runs two
// slices of it. The fixed slice (kFixedLooks) holds the looks whose
// failure once did harm, one or more for every place that was mended to
// take a failed look for an error: reverting any one such mend fails it.
// The rotating slice takes a different part of the grid each run (slice s
// of kSlices, from the seed, named in the output with the switch that
// reruns it); the slices together cover the whole grid.
//
// Switches: LOOK_FAULTS=all every look (the second: the whole grid);
// LOOK_SLICE=<s> slice s of the grid; LOOK_AT=<n> the n-th look (the
// second: the n-th call of each function, with every errno);
// LOOK_FUNCTION=<name> and LOOK_ERRNO=<n> that function or errno alone (a
// failure of the grid names the three that rerun it); LOOK_TRACE=1 prints
// every failed look and its outcome.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>

#include "api_commit_crash.hpp"
#include "ti_child_process.hpp"
#include "ti_look_faults.hpp"

namespace {

namespace fs = std::filesystem;
using accrash::Kind;

constexpr Kind kOps[] = {Kind::Update, Kind::Merge,  Kind::Clear,
                         Kind::Rename, Kind::Copy,   Kind::Move,
                         Kind::Destroy, Kind::Create, Kind::ModelAdd,
                         Kind::Config};

// The errnos every look fails with in turn.
constexpr int kErrnos[] = {EIO, EACCES, EPERM, ENOMEM};

// A child that hangs this long is taken for one that waits for itself.
constexpr unsigned kHangSeconds = 30;

// Whether the context `f` names errno `error` in one of the library's
// forms: the engine's "ERRNO variable: 5", "File name: <path> (5)", or
// the document maps' "File open failed: 5".
bool namesErrno(std::string const& f, int error) {
  std::string const e = std::to_string(error);
  std::string const failed = "failed: " + e;
  return f.find("ERRNO variable: " + e + "\n") != std::string::npos ||
         (f.size() >= 16 + e.size() &&
          f.compare(f.size() - 16 - e.size(), std::string::npos,
                    "ERRNO variable: " + e) == 0) ||
         f.find(" (" + e + ")") != std::string::npos ||
         f.find(failed + "\n") != std::string::npos ||
         (f.size() >= failed.size() &&
          f.compare(f.size() - failed.size(), failed.size(), failed) == 0);
}

// Which looks fail: the `failAt`-th of those of `functions` (at paths
// ending with `suffix`), with `error`, counted from after the making of
// the index handle (`withHandle`: from before it).
struct Fault {
  int failAt = 0;
  int error = EIO;
  std::string suffix;
  unsigned functions = tilook::kNameLooks;
  bool withHandle = false;
};

// Runs the operation of `kind` on the index "ix" of `base` (directory
// <base>/ix, working directory <base>/work). "" or the failure.
std::string runOp(Kind kind, std::string const& base, Fault const& fault) {
  unsettleStamps(base + "/ix");
  auto const arm = [&fault] {
    tilook::arm(fault.failAt, fault.error, fault.suffix, fault.functions);
  };
  if (fault.withHandle) arm();
  accrash::Handle h(base, "ix", base + "/ix");
  if (!fault.withHandle) arm();
  // A handle that could not be made: its failure is in the error info.
  if (h.index == nullptr) {
    tilook::disarm();
    return h.failure("itlHandleNewIndex", ItlEnReturnCode_Error);
  }
  int rc = 0;
  std::string failure;
  switch (kind) {
    case Kind::Update:
      failure = upfix::addDocuments(h.index, accrash::UpdateDocs(), "en_US",
                                    accrash::UpdateRemovals());
      break;
    case Kind::Merge: {
      ItlTyIndexMergeHandle merge = nullptr;
      rc = itlHandleNewIndexMerge(h.index, &merge);
      if (rc == 0) rc = itlIndexMergeProcess(merge);
      if (rc == 0) rc = itlIndexMergeCommit(merge);
      if (rc != 0) failure = h.failure("merge", rc);
      itlHandleDeleteIndexMerge(&merge);
      break;
    }
    case Kind::Rename:
      rc = itlIndexRename(h.index, "iy");
      if (rc != 0) failure = h.failure("itlIndexRename", rc);
      break;
    case Kind::Copy:
      rc = itlIndexCopy(h.index, (base + "/target").c_str());
      if (rc != 0) failure = h.failure("itlIndexCopy", rc);
      break;
    case Kind::Move:
      rc = itlIndexMove(h.index, (base + "/target").c_str());
      // A move that committed and then could not remove its source is
      // done: a warning (23) that names what failed, judged as a return
      // of 0 (the index whole at the target, the next writer commits).
      if (rc == ItlEnReturnCode_Warning &&
          itlErrorInfoGetReasonCode(h.ei) == ItlEnReasonCode_Io_remove_error &&
          fault.failAt > 0) {
        std::string const warning = h.failure("itlIndexMove", rc);
        if (!namesErrno(warning, fault.error))
          failure = "the warning names no errno: " + warning;
      } else if (rc != 0) {
        failure = h.failure("itlIndexMove", rc);
      }
      break;
    case Kind::Clear:
      rc = itlIndexClear(h.index);
      if (rc != 0) failure = h.failure("itlIndexClear", rc);
      break;
    case Kind::Destroy:
      rc = itlIndexDestroy(h.index);
      if (rc != 0) failure = h.failure("itlIndexDestroy", rc);
      break;
    case Kind::Create:
      rc = itlIndexCreate(h.index, (base + "/../template.ini").c_str());
      if (rc != 0) failure = h.failure("itlIndexCreate", rc);
      break;
    case Kind::ModelAdd: {
      std::string const model =
          "<XMLModel><XMLFieldDefinition name='title' locator='head'/>"
          "</XMLModel>";
      rc = itlIndexAddDocumentModel(h.index, "ym", model.data(),
                                    static_cast<uint32_t>(model.size()));
      if (rc != 0) failure = h.failure("itlIndexAddDocumentModel", rc);
      break;
    }
    case Kind::Config:
      rc = itlIndexLoad(h.index);
      if (rc == 0) rc = itlConfigFileSetMaxDocIDLength(64, h.index);
      if (rc == 0) rc = itlConfigFileWriteAsR3File(h.index);
      if (rc != 0) failure = h.failure("configuration write", rc);
      break;
    default:
      failure = "not an operation of this test";
  }
  tilook::disarm();
  return failure;
}

// What a child reports: the operation's failure, the path and function
// of the look that failed, the looks counted (by function too).
struct Report {
  bool hung = false;
  bool ended = false;  // exited normally
  int status = 0;      // the wait status
  std::string failure, failedPath;
  int failedFunction = -1;
  int looks = 0;
  std::array<int, tilook::kFunctions> counted{};
};

Report runChild(Kind kind, std::string const& base, Fault const& fault) {
  Report r;
  tichild::Text const t = tichild::runForText([&] {
    alarm(kHangSeconds);
    std::string failure = runOp(kind, base, fault);
    tilook::State const& s = tilook::state();
    std::string out = std::to_string(s.count) + " " +
                      std::to_string(s.failedFunction);
    for (int n : s.counted) out += " " + std::to_string(n);
    return out + "\n" + s.failed + "\n" + failure;
  });
  if (t.status == -1) return r;
  std::string const& in = t.text;
  int const status = t.status;
  r.status = status;
  r.hung = WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM;
  r.ended = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  size_t a = in.find('\n');
  size_t b = a == std::string::npos ? a : in.find('\n', a + 1);
  if (!r.ended || b == std::string::npos) return r;
  std::istringstream counts(in.substr(0, a));
  counts >> r.looks >> r.failedFunction;
  for (int& n : r.counted) counts >> n;
  r.failedPath = in.substr(a + 1, b - a - 1);
  r.failure = in.substr(b + 1);
  return r;
}

// The prepared index of an operation (accrash::Golden: 10 documents, and
// but for an update, a model add or a configuration write a second
// transaction pending a merge; for a create none), what a reader finds
// before and after it, and how many looks it makes: at names, and of each
// function.
struct Golden {
  Kind op;
  accrash::Golden crash;
  int looks = 0;
  std::array<int, tilook::kFunctions> counted{};
  std::string fault;

  explicit Golden(Kind o) : op(o), crash(o) {
    fault = crash.fault;
    if (!fault.empty()) return;
    std::string const probe = crash.dir / "probe";
    accrash::CopyTree(crash.base, probe);
    Fault count;
    count.functions = tilook::kEveryLook;
    Report r = runChild(op, probe, count);
    if (!r.ended || !r.failure.empty()) {
      fault = "the operation fails by itself: " + r.failure;
      return;
    }
    counted = r.counted;
    for (int f = 0; f < tilook::kFunctions; ++f)
      if ((tilook::kNameLooks & (1u << f)) != 0)
        looks += counted[static_cast<size_t>(f)];
  }
};

// A failure must be the failed look's: reason 16 (with `anyFileReason`
// also that of the step the look served: 17 read, 18 write, 22 rename or
// 23 remove), the file (or folder) and its errno.
std::string judgeFailure(Report const& r, int error,
                         bool anyFileReason = false) {
  std::string const& f = r.failure;
  bool reasonFits = f.find(" rc=8 reason=16 ") != std::string::npos;
  for (char const* other : {"17", "18", "22", "23"})
    reasonFits = reasonFits ||
                 (anyFileReason && f.find(std::string(" rc=8 reason=") +
                                          other + " ") != std::string::npos);
  if (!reasonFits) return "not a file's reason: " + f;
  // A part of a partitioned file (a directory of parts "0000"...) is
  // named by its file; a folder with or without its last '/'.
  std::string file = r.failedPath;
  size_t const slash = file.rfind('/');
  if (slash != std::string::npos && file.size() - slash == 5 &&
      file.find_first_not_of("0123456789", slash + 1) == std::string::npos)
    file.resize(slash);
  while (file.size() > 1 && file.back() == '/') file.pop_back();
  // A file the caller named by a path with ".." (a create's template) is
  // named so; a failed fstat gives it resolved.
  auto namedLexically = [&] {
    for (size_t at = f.find('/'); at != std::string::npos;
         at = f.find('/', at + 1)) {
      size_t const end = f.find_first_of(" \n(", at);
      std::string const path = f.substr(at, end - at);
      if (path.find("/../") != std::string::npos &&
          std::filesystem::path(path).lexically_normal() == file)
        return true;
    }
    return false;
  };
  if (f.find(file) == std::string::npos && !namedLexically())
    return "the failed file " + r.failedPath + " is not named: " + f;
  if (!namesErrno(f, error))
    return "errno " + std::to_string(error) + " is not named: " + f;
  return "";
}

std::string describe(Kind op, Fault const& fault, int of, Report const& r) {
  std::string functions;
  for (int f = 0; f < tilook::kFunctions; ++f)
    if (fault.functions == tilook::kNameLooks) {
      functions = "look";
      break;
    } else if ((fault.functions & (1u << f)) != 0) {
      functions += (functions.empty() ? "" : "/") + std::string(tilook::nameOf(f));
    }
  return std::string(accrash::NameOf(op)) + ", " + functions + " " +
         std::to_string(fault.failAt) +
         (fault.suffix.empty() ? "" : " at *" + fault.suffix) + " of " +
         std::to_string(of) + " failed with errno " +
         std::to_string(fault.error) + " (" +
         tilook::nameOf(r.failedFunction) + " " + r.failedPath + "): ";
}

// What a failed look must leave besides the judgement above.
struct Expect {
  bool mustFail = false;  // returning 0 is a fault
  bool gone = false;      // the look may be missing
  bool newAfter0 = true;  // after 0 the golden's new state is there
};

// One failed look: `op` runs on a copy of `prepared` with `fault`, judged
// against the golden `g`. "" or the fault. `of`: the looks of its kind,
// named in the fault.
std::string failLookIn(accrash::Golden const& g, std::string const& prepared,
                       Kind op, Fault const& fault, int of,
                       Expect const& expect = Expect()) {
  std::string const run = g.dir / "run";
  accrash::CopyTree(prepared, run);
  Report r = runChild(op, run, fault);
  std::string const where = describe(op, fault, of, r);
  if (r.hung) return where + "the operation hangs";
  if (!r.ended)
    return where + "the child died (wait status " + std::to_string(r.status) +
           ")";
  // A look named by its path must be there; the grid's counts may differ
  // from run to run by a look.
  if (!fault.suffix.empty() && r.failedPath.empty())
    return expect.gone ? "" : where + "no such look";
  bool const succeeded = r.failure.empty();
  // LOOK_TRACE=1: every failed look and how the operation ended.
  if (std::getenv("LOOK_TRACE") != nullptr)
    std::printf("%s%s\n", where.c_str(),
                succeeded ? "0" : r.failure.substr(0, 60).c_str());
  if (succeeded && expect.mustFail)
    return where + "taken in silence (returned 0)";
  if (!succeeded) {
    std::string bad = judgeFailure(r, fault.error,
                                   fault.functions != tilook::kNameLooks);
    if (!bad.empty()) return where + bad;
  }
  std::string why;
  int const found = accrash::CheckAfterKill(g, run, true, &why);
  if (why.empty() && succeeded && expect.newAfter0 && found != 1 &&
      op != Kind::Merge)
    why = "the operation returned 0, yet the index is not the new one";
  return why.empty() ? "" : where + why + (succeeded ? std::string(" (returned 0)")
                                                     : "\n  failure: " + r.failure);
}

// A failed look of the operation of `g` on its golden index.
std::string failLook(Golden const& g, Fault const& fault, int of) {
  return failLookIn(g.crash, g.crash.base, g.op, fault, of);
}

bool everyLook() {
  char const* all = std::getenv("LOOK_FAULTS");
  return all != nullptr && std::strcmp(all, "all") == 0;
}

// The looks of CI: about this many of each operation.
#if defined(__SANITIZE_ADDRESS__)
constexpr int kSampled = 6;
#else
constexpr int kSampled = 16;
#endif

std::string opName(::testing::TestParamInfo<Kind> const& info) {
  std::string n = accrash::NameOf(info.param);
  n[0] = static_cast<char>(n[0] - 'a' + 'A');
  return n == "Model" ? "ModelAdd" : n;
}

class ApiLookFaults : public ::testing::TestWithParam<Kind> {};

TEST_P(ApiLookFaults, AFailedLookIsAnErrorOrAbsorbed) {
  Golden g(GetParam());
  ASSERT_EQ(g.fault, "");
  ASSERT_GT(g.looks, 0);
  bool const every = everyLook();
  int const stride = every ? 1 : std::max(1, g.looks / kSampled);
  std::mt19937 rng(testSeed());
  int first = 1 + static_cast<int>(rng() % static_cast<uint32_t>(stride));
  int last = g.looks;
  if (char const* at = std::getenv("LOOK_AT")) first = last = std::atoi(at);
  int tried = 0, faults = 0;
  for (int k = first; k <= last; k += stride) {
    Fault fault;
    fault.failAt = k;
    std::string bad = failLook(g, fault, g.looks);
    ++tried;
    if (!bad.empty()) {
      ++faults;
      ADD_FAILURE() << bad;
      if (faults >= 10 && !every) break;
    }
  }
  std::printf("%s: %d looks, %d failed in turn\n", accrash::NameOf(GetParam()),
              g.looks, tried);
}

// ---- the fixed slice ----------------------------------------------------------

// Looks whose failure once did harm, each made to fail alone: the nth look
// of the operation at a path that ends so, of the given functions, with
// the given errno (`nth` 0: the last such look, -1 the one before it).
// Beside each, what it did, or what the failure did before the place it
// reaches was mended. A look that a mend took away (`gone`) may be
// missing; were it back, its failure must do no harm either. One whose
// failure no later reader can see (`mustFail`: a file left unsynced, a
// mark naming a place by a path that may not lead there) must fail the
// operation.
struct FixedLook {
  Kind op;
  char const* suffix;
  int nth;
  char const* harm;
  bool gone = false;
  int error = EIO;
  unsigned functions = tilook::kNameLooks;
  bool mustFail = false;
  bool withHandle = false;
};
constexpr unsigned kStat = tilook::bit(tilook::Stat);
constexpr unsigned kFstat = tilook::bit(tilook::Fstat);
constexpr unsigned kOpendir = tilook::bit(tilook::Opendir);
constexpr unsigned kFdopendir = tilook::bit(tilook::Fdopendir);
constexpr unsigned kReaddir = tilook::bit(tilook::Readdir);
constexpr unsigned kRealpath = tilook::bit(tilook::Realpath);
FixedLook const kFixedLooks[] = {
    {Kind::Update, "/ix.ini", 1, "the index taken for missing: 100"},
    {Kind::Update, "/#ullsupp/voz.KEY", 3,
     "the new supp half taken for missing when the update was processed: "
     "0, then every search failed with 16 and every update with 103"},
    {Kind::Update, "/voz.JNL.pnd", 5,
     "the engine's pending journal taken for none when the update was "
     "staged: its new parts removed, 0 over a broken index"},
    {Kind::Update, "/voz.JNL.pnd", 7,
     "the same at the commit: the engine left out of it, 0 over maps and "
     "engine of different commits"},
    {Kind::Update, "/ix.#an", 1,
     "a prepared name map taken for installed: 0, its new name lost"},
    {Kind::Merge, "/Fulldel/Main.DEL", 1,
     "the deleted-document list taken for none: deletions lost"},
    {Kind::Merge, "/Fullmain/voz.LEY", 2,
     "the X-index merge's first input taken for missing: a crash"},
    {Kind::Merge, "/Fulldel", 1,
     "the deleted-document folder taken for none when the merge was staged: "
     "0, its step left out"},
    {Kind::Rename, "/ix/", 1,
     "the index folder's look in the held-lock bookkeeping: the rename's "
     "read lock waited for its own exclusive lock, for ever",
     true},
    {Kind::Copy, "/target", 1, "the target folder taken for invalid: 102"},
    // Access denied was taken for "no such index set".
    {Kind::Update, "/Fullmain/voz.POS", 1,
     "EACCES taken for a missing main index set: 0, the old documents gone "
     "from the engine",
     false, EACCES, kStat},
    {Kind::Move, "/Fullmain/voz.KEY", 2,
     "EACCES taken for a missing index set by the engine's copy: 0, the "
     "source destroyed and the target 103: the whole index lost",
     false, EACCES, kStat},
    {Kind::Merge, "/Fullsupp/voz.KEY", 1,
     "EACCES taken for a missing supp half: 0, its documents gone from "
     "the engine",
     false, EACCES, kStat},
    {Kind::Copy, "/Fullmain/voz.KEY", 2,
     "EACCES taken for a missing index set: 0, the copy 103",
     false, EACCES, kStat},
    // A failed fstat of a name map's work file named no errno, or the
    // wrong file.
    {Kind::Update, ".xii", 2,
     "300 (damaged name map) with no errno", false, EIO, kFstat},
    {Kind::Update, ".xel", 1, "17 with no errno", false, EIO, kFstat},
    {Kind::Update, ".tdm", 1, "17 naming the sorted file, not the input",
     false, EIO, kFstat},
    // A listing that failed was taken for an empty folder.
    {Kind::Rename, "/ix/", 0,
     "the last listing of the index folder failed: 0, the index's files "
     "left under the old name",
     false, EIO, kOpendir},
    {Kind::Move, "/ix/", 1,
     "the listing of the index folder in the copy failed: 0, and neither "
     "place held an index",
     false, EIO, kOpendir},
    {Kind::Copy, "/ix/", 0,
     "the last listing of the index folder failed: 0, no index in the "
     "target",
     false, EIO, kOpendir},
    {Kind::Rename, "/ix/", -1,
     "the listing of the index folder failed half way: 0, the index's "
     "files left under the old name",
     false, EIO, kReaddir},
    // The commit's sync of a new half's tree whose listing failed: its
    // files went unsynced, and the commit returned 0.
    {Kind::Update, "/#ullsupp", 1,
     "the sync of the new half's tree stopped at a failed listing: 0 with "
     "its files unsynced",
     false, EIO, kReaddir, true},
    {Kind::Merge, "/#ullmain", 2,
     "the sync of the merged half's tree stopped half way: 0 with its "
     "files unsynced",
     false, EIO, kReaddir, true},
    {Kind::Move, "/ix/", 13,
     "the listing of the index folder in the copy failed half way: 0, the "
     "target 103",
     false, EIO, kReaddir},
    {Kind::Copy, "/ix/", -1,
     "the listing of the index folder failed half way: 0, no index in the "
     "target",
     false, EIO, kReaddir},
    // A failed fstat of a name map's or deleted-document list's work file
    // was taken for a damaged file (300) or named no errno.
    {Kind::Update, ".xei", 2, "300 (damaged name map) with no errno", false,
     EIO, kFstat},
    {Kind::Merge, ".xel", 2, "17 with no errno", false, EIO, kFstat},
    // The configuration write: a failed look at the file whose identity
    // tells another writer's change, and at the file whose mode the new
    // one keeps.
    {Kind::Config, "/ix.ini", -2,
     "taken for a file another writer replaced: 345", false, EIO, kStat},
    {Kind::Config, "/ix.ini", -1,
     "taken for no file: 0, written with mode 0660 whatever the file's was",
     false, EIO, kStat, true},
    // The model store's catch-up before an add asks whether another
    // process changed the store: a look at the model file or the
    // directory that failed was taken for an answer ("no file", a zero
    // identity). Here that guess had the store read again and the add
    // returned 0; it must fail instead.
    {Kind::ModelAdd, "/ix.mox", 1,
     "the catch-up's look at the model file taken for an answer: 0",
     false, EIO, kStat, true},
    {Kind::ModelAdd, "/ix.mdx", 1,
     "the catch-up's look at the model directory taken for an answer: 0",
     false, EIO, kStat, true},
    // A move's marks name each place by its resolved path: one that could
    // not be resolved was written as given, which a process with another
    // working directory may not find.
    {Kind::Move, "/ix/", 1, "the source written into the mark unresolved: 0",
     false, EIO, kRealpath, true},
};

// Looks in the recovery of a killed operation: `killed` (on the
// accrash::Golden of its kind) stopped just after it renamed a file into
// a path ending with `after`, then `look.op` runs there with the look
// failing. The failure must be judged as above, and a fresh process must
// then find the killed operation's old or new state.
struct AfterKill {
  Kind killed;
  char const* after;
  FixedLook look;
};
AfterKill const kAfterKill[] = {
    // A rename killed once the configuration bore the new name: a create
    // of the old name finishes it first (the index then bears the new
    // one). A listing of the folder that failed was taken for one without
    // the rename's mark: the create refused with 15 "being renamed", or
    // took the name beside the rename's files.
    {Kind::Rename, "/iy.ini",
     {Kind::Create, "/ix/", 1,
      "the listing that seeks a killed rename from the name failed: "
      "taken for none",
      false, EIO, kOpendir, false, true}},
    // A destroy killed after its mark: the next handle finishes it. A mark
    // that could not be read was taken for none: the destroy was left
    // unfinished, the update refused with 100 (no index) naming no file.
    // Were it to go on, it would commit into an index the next handle
    // destroys: it must fail.
    {Kind::Destroy, "/ix.#ad",
     {Kind::Update, "/ix.#ad", 1,
      "a killed destroy's mark that could not be read taken for none: 100",
      false, EIO, kFstat, true, true}},
};

// The number of looks of `functions` at paths ending with `suffix` when
// `op` runs at `base`.
int looksAt(Kind op, std::string const& base, Fault count) {
  count.failAt = 0;
  return runChild(op, base, count).looks;
}

// Fails the look of `k` in a copy of `prepared` (the golden index of `g`,
// or a killed operation's state: `afterKill`) and judges it against `g`.
// "" or the fault.
std::string failFixedOnce(accrash::Golden const& g,
                          std::string const& prepared, FixedLook const& k,
                          bool afterKill) {
  Fault fault;
  fault.failAt = k.nth;
  fault.error = k.error;
  fault.suffix = k.suffix;
  fault.functions = k.functions;
  fault.withHandle = k.withHandle;
  int of = 0;
  if (k.nth <= 0) {
    std::string const probe = g.dir / "probe";
    accrash::CopyTree(prepared, probe);
    of = looksAt(k.op, probe, fault);
    fault.failAt = of + k.nth;
    if (fault.failAt <= 0)
      return std::string(accrash::NameOf(k.op)) + ": no look " +
             std::to_string(k.nth) + " at *" + k.suffix;
  }
  Expect expect;
  expect.mustFail = k.mustFail;
  expect.gone = k.gone;
  expect.newAfter0 = !afterKill;
  return failLookIn(g, prepared, k.op, fault, of, expect);
}

// failFixedOnce, believed for a look counted from the end only when it
// fails again from a fresh probe: a run written into the clock tick of a
// stamp it reads (a loaded machine stretches the copy and the run) can
// make a look more or fewer than its probe did, so the look failed is
// then another than the one named.
std::string failFixed(accrash::Golden const& g, std::string const& prepared,
                      FixedLook const& k, bool afterKill = false) {
  std::string failure = failFixedOnce(g, prepared, k, afterKill);
  for (int again = 0; again < 4 && !failure.empty() && k.nth <= 0; ++again)
    failure = failFixedOnce(g, prepared, k, afterKill);
  return failure;
}

// The suffix of the path whose rename into place a killed operation does
// last: the process dies at the next file operation.
std::string& killAfterRenameTo() {
  static std::string suffix;
  return suffix;
}

int killAfterTheRename(char const* operation, char const* path) {
  static bool renamed = false;
  if (renamed) raise(SIGKILL);
  std::string const& suffix = killAfterRenameTo();
  size_t const n = std::strlen(path);
  renamed = std::strcmp(operation, "rename") == 0 && n >= suffix.size() &&
            suffix.compare(0, std::string::npos, path + n - suffix.size()) == 0;
  return 0;
}

// <g.dir>/killed: the golden index of `g` with its operation killed just
// after its rename into a path ending with `after`. "" or the failure.
std::string killAfter(accrash::Golden const& g, char const* after,
                      std::string* at) {
  *at = g.dir / "killed";
  accrash::CopyTree(g.base, *at);
  // The template of a create that takes a name after the kill.
  writeFile(g.dir / "template.ini", accrash::kTemplate);
  pid_t const pid = fork();
  if (pid == 0) {
    alarm(kHangSeconds);
    killAfterRenameTo() = after;
    accrash::RunOp(g.kind, *at,
                   [] { itlSetFileOpTestHook(killAfterTheRename); });
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) return "";
  return std::string(accrash::NameOf(g.kind)) + ": not killed after *" +
         after + " (wait status " + std::to_string(status) + ")";
}

// ---- the rotating slice -------------------------------------------------------

// The grid of a function an operation calls `looks` times: the points 0 ..
// 4 * looks - 1, the call 1 + j / 4 failing with errno kErrnos[j % 4].
// Slice s takes the points j = s, s + kSlices, ... of a grid that has
// them, else (a grid of s points or fewer) the point s mod its size: every
// function the operation calls fails at least once each run, and slices 0
// to kSlices - 1 together take every point. The sanitized build takes
// fewer.
#if defined(__SANITIZE_ADDRESS__)
constexpr uint32_t kSlices = 1021;
#else
constexpr uint32_t kSlices = 251;
#endif

std::vector<int> slicePoints(int looks, uint32_t slice) {
  int const size = looks * static_cast<int>(std::size(kErrnos));
  std::vector<int> points;
  if (size <= 0) return points;
  if (static_cast<uint32_t>(size) <= slice)
    return {static_cast<int>(slice % static_cast<uint32_t>(size))};
  for (uint32_t j = slice; j < static_cast<uint32_t>(size); j += kSlices)
    points.push_back(static_cast<int>(j));
  return points;
}

// The fixed slice of the operation, then the grid's slice (LOOK_SLICE, or
// taken from the seed), or with LOOK_FAULTS=all the whole grid. LOOK_AT,
// LOOK_FUNCTION and LOOK_ERRNO narrow the grid (LOOK_AT: that call of each
// function, every errno) and leave the fixed slice out.
TEST_P(ApiLookFaults, EveryFunctionAndErrno) {
  Kind const op = GetParam();
  Golden g(op);
  ASSERT_EQ(g.fault, "");
  char const* onlyAt = std::getenv("LOOK_AT");
  char const* onlyErrno = std::getenv("LOOK_ERRNO");
  char const* onlyFunction = std::getenv("LOOK_FUNCTION");
  bool const narrowed =
      onlyAt != nullptr || onlyErrno != nullptr || onlyFunction != nullptr;
  int fixed = 0;
  if (!narrowed) {
    for (FixedLook const& k : kFixedLooks) {
      if (k.op != op) continue;
      ++fixed;
      EXPECT_EQ(failFixed(g.crash, g.crash.base, k), "") << "once: " << k.harm;
    }
    std::map<Kind, std::unique_ptr<accrash::Golden>> killed;
    for (AfterKill const& a : kAfterKill) {
      if (a.look.op != op) continue;
      ++fixed;
      std::unique_ptr<accrash::Golden>& k = killed[a.killed];
      std::string at;
      if (!k) k = std::make_unique<accrash::Golden>(a.killed);
      ASSERT_EQ(k->fault, "");
      ASSERT_EQ(killAfter(*k, a.after, &at), "");
      EXPECT_EQ(failFixed(*k, at, a.look, true), "")
          << "after a killed " << accrash::NameOf(a.killed)
          << ", once: " << a.look.harm;
    }
  }

  bool const every = everyLook();
  uint32_t slice = 0;
  if (char const* s = std::getenv("LOOK_SLICE"))
    slice = static_cast<uint32_t>(std::strtoul(s, nullptr, 10)) % kSlices;
  else if (!every && onlyAt == nullptr)
    slice = testSeed() % kSlices;
  std::string grid = "slice " + std::to_string(slice) + " of " +
                     std::to_string(kSlices) + " of the grid (LOOK_SLICE=" +
                     std::to_string(slice) + " reruns it)";
  if (every) grid = "the whole grid";
  if (onlyAt != nullptr) grid = std::string("call ") + onlyAt + " of each function";
  std::printf("%s: %s\n", accrash::NameOf(op), grid.c_str());
  int tried = 0, faults = 0;
  std::string calls;
  for (int f = 0; f < tilook::kFunctions; ++f) {
    int const looks = g.counted[static_cast<size_t>(f)];
    if (looks == 0) continue;
    if (onlyFunction != nullptr &&
        std::strcmp(onlyFunction, tilook::nameOf(f)) != 0)
      continue;
    calls += " " + std::string(tilook::nameOf(f)) + " " + std::to_string(looks);
    int const size = looks * static_cast<int>(std::size(kErrnos));
    std::vector<int> points;
    if (onlyAt != nullptr) {
      int const at = std::atoi(onlyAt);
      for (int j = 0; j < size; ++j)
        if (1 + j / 4 == at) points.push_back(j);
    } else if (every) {
      for (int j = 0; j < size; ++j) points.push_back(j);
    } else {
      points = slicePoints(looks, slice);
    }
    for (int j : points) {
      Fault fault;
      fault.failAt = 1 + j / 4;
      fault.error = kErrnos[j % 4];
      fault.functions = 1u << f;
      if (onlyErrno != nullptr && fault.error != std::atoi(onlyErrno)) continue;
      std::string bad = failLook(g, fault, looks);
      ++tried;
      if (!bad.empty()) {
        ++faults;
        ADD_FAILURE() << bad << "\n  rerun: LOOK_FUNCTION=" << tilook::nameOf(f)
                      << " LOOK_AT=" << fault.failAt
                      << " LOOK_ERRNO=" << fault.error;
        if (faults >= 10 && !every) return;
      }
    }
  }
  std::printf("%s:%s; %d fixed looks, %d of the grid failed in turn\n",
              accrash::NameOf(op), calls.c_str(), fixed, tried);
}

INSTANTIATE_TEST_SUITE_P(Ops, ApiLookFaults, ::testing::ValuesIn(kOps),
                         opName);

// A create onto a folder of the name where the caller keeps a file: a
// listing of it that fails is no empty folder. The create fails with 16
// naming the folder and errno, the caller's file stays, and no index is
// made (once: 0, and the index made inside the caller's folder). The
// folder is listed through the descriptor it was opened by (never
// following a link), at its start or half way.
TEST(ApiLookFaultsKnown, ACreateOntoAFolderWhoseListingFailsTouchesNothing) {
  Golden g(Kind::Create);
  ASSERT_EQ(g.fault, "");
  for (unsigned functions : {kFdopendir, kReaddir}) {
    std::string const run = g.crash.dir / "run";
    accrash::CopyTree(g.crash.base, run);
    std::string const folder = run + "/ix/ix";
    fs::create_directories(folder);
    writeFile(folder + "/keep.txt", "the caller's");
    Fault fault;
    fault.failAt = 1;
    fault.suffix = "/ix/ix";
    fault.functions = functions;
    Report r = runChild(Kind::Create, run, fault);
    std::string const where = describe(Kind::Create, fault, 1, r);
    ASSERT_TRUE(r.ended) << where;
    ASSERT_FALSE(r.failedPath.empty()) << where << "no such look";
    EXPECT_EQ(judgeFailure(r, EIO), "") << where;
    EXPECT_EQ(readFile(folder + "/keep.txt"), "the caller's") << where;
    std::string why;
    accrash::Seen s = g.crash.observe(run, &why);
    EXPECT_EQ(why, "") << where;
    EXPECT_FALSE(s.exists) << where << s.text();
  }
}

// A create with stop words whose list stands in the resource folder under
// another territory's name ("de_AT.tsw" for "de_DE", found by listing the
// folder): a listing of the folder that fails, at its start or half way,
// or a look at the list that fails, fails the create with 16 (or 17)
// naming the folder or the list and the errno, and no index is made (once:
// the index made without its stop words, rc 4 "no stop-word file").
TEST(ApiLookFaultsKnown, ACreateWhoseStopWordListCannotBeListedOrReadMakesNoIndex) {
  Golden g(Kind::Create);
  ASSERT_EQ(g.fault, "");
  std::string const resources = g.crash.dir / "res";
  fs::create_directories(resources);
  // "der\ndie" as UTF-16LE with a byte-order mark.
  writeFile(resources + "/de_AT.tsw",
            std::string("\xff\xfe" "d\0e\0r\0\n\0d\0i\0e\0", 16));
  writeFile(g.crash.dir / "template.ini",
            "[IndexId]\nVersion = 4.6\n[Index]\nRespectCase = ON\n"
            "MaxDocumentIDLength = 64\nResourceLocation = " +
                resources +
                "/\n[IndexV4]\nBlockMode = OFF\nDeleteStopwords = ON\n"
                "StopwordLanguage = de_DE\n");
  std::string const run = g.crash.dir / "run";
  accrash::CopyTree(g.crash.base, run);
  Report made = runChild(Kind::Create, run, Fault());
  ASSERT_EQ(made.failure, "");
  ASSERT_EQ(readFile(run + "/ix/ix.stw"), "der\ndie\n");
  struct Case {
    char const* suffix;
    int nth;
    unsigned functions;
  };
  for (Case const c : {Case{"/res/", 1, kOpendir}, Case{"/res/", 1, kReaddir},
                       Case{"/res/", -1, kReaddir},
                       Case{"/de_AT.tsw", 1, kFstat}}) {
    Fault fault;
    fault.suffix = c.suffix;
    fault.functions = c.functions;
    accrash::CopyTree(g.crash.base, run);
    fault.failAt = c.nth > 0 ? c.nth : looksAt(Kind::Create, run, fault) + c.nth;
    accrash::CopyTree(g.crash.base, run);
    Report r = runChild(Kind::Create, run, fault);
    std::string const where = describe(Kind::Create, fault, 0, r);
    ASSERT_TRUE(r.ended) << where;
    ASSERT_FALSE(r.failedPath.empty()) << where << "no such look";
    EXPECT_EQ(judgeFailure(r, EIO, true), "") << where;
    std::string why;
    accrash::Seen s = g.crash.observe(run, &why);
    EXPECT_EQ(why, "") << where;
    EXPECT_FALSE(s.exists) << where << s.text();
  }
}

}  // namespace
