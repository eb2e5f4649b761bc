// Failed looks at files and failed listings of folders (through the
// interposer of ti_look_faults.hpp) during every kind of change of an
// index through the exported functions: an update (from its first
// document to its commit), a merge, a rename, a copy, a move, a clear, a
// destroy, a create, a model add and a configuration write. A forked child
// runs the operation on a copy of a prepared index with one look failing,
// the n-th of the operation for each n in turn. It must end within seconds
// (a thread never waits for a lock it holds), either with 0 or with reason
// 16 (or that of the step the look served: read, write, rename, remove)
// naming the file or folder and the errno; a fresh process then finds
// the old state or (after 0, only) the new one whole, never "no index"
// (100) or "damaged" (103) for a whole index nor an index at two places or
// none, and the next update commits there (accrash::CheckAfterKill).
//
// ApiLookFaults.AFailedLookIsAnErrorOrAbsorbed fails the looks at names
// (stat, lstat, fstatat, access) with EIO;
// ApiLookFaults.EveryFunctionAndErrno every look and listing function the
// libraries import (stat, lstat, fstat, fstatat, access, opendir,
// fdopendir, readdir, realpath, nftw) with EIO, EACCES, EPERM and ENOMEM.
// CI tries a sample (a seeded stride of the first; one look of each
// function with an errno taken in turn in the second, seed printed);
// LOOK_FAULTS=all tries every look (the second: every look of every
// function with each errno), LOOK_AT=<n> the n-th alone (a fault names its
// look's number).
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <iterator>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>

#include "api_commit_crash.hpp"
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
// ending with `suffix`), with `error`.
struct Fault {
  int failAt = 0;
  int error = EIO;
  std::string suffix;
  unsigned functions = tilook::kNameLooks;
};

// Runs the operation of `kind` on the index "ix" of `base` (directory
// <base>/ix, working directory <base>/work), the looks counted from after
// the handle's making. "" or the failure.
std::string runOp(Kind kind, std::string const& base, Fault const& fault) {
  accrash::Handle h(base, "ix", base + "/ix");
  tilook::arm(fault.failAt, fault.error, fault.suffix, fault.functions);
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
  int fds[2];
  if (pipe(fds) != 0) return r;
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    alarm(kHangSeconds);
    std::string failure = runOp(kind, base, fault);
    tilook::State const& s = tilook::state();
    std::string out = std::to_string(s.count) + " " +
                      std::to_string(s.failedFunction);
    for (int n : s.counted) out += " " + std::to_string(n);
    out += "\n" + s.failed + "\n" + failure;
    size_t done = 0;
    while (done < out.size()) {
      ssize_t n = write(fds[1], out.data() + done, out.size() - done);
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    _exit(0);
  }
  close(fds[1]);
  std::string in;
  char buffer[4096];
  for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;)
    in.append(buffer, static_cast<size_t>(n));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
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
  if (f.find(file) == std::string::npos)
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

// One failed look: "" or the fault. `of`: the looks of its kind, named in
// the fault.
std::string failLook(Golden const& g, Fault const& fault, int of) {
  std::string run = g.crash.dir / "run";
  accrash::CopyTree(g.crash.base, run);
  Report r = runChild(g.op, run, fault);
  std::string const where = describe(g.op, fault, of, r);
  if (!fault.suffix.empty() && r.ended && r.failedPath.empty())
    return std::string(accrash::NameOf(g.op)) + ": no look " +
           std::to_string(fault.failAt) + " at *" + fault.suffix;
  if (r.hung) return where + "the operation hangs";
  if (!r.ended)
    return where + "the child died (wait status " + std::to_string(r.status) +
           ")";
  bool const succeeded = r.failure.empty();
  if (!succeeded) {
    std::string bad = judgeFailure(r, fault.error,
                                   fault.functions != tilook::kNameLooks);
    if (!bad.empty()) return where + bad;
  }
  std::string why;
  int const found = accrash::CheckAfterKill(g.crash, run, true, &why);
  if (why.empty() && succeeded && found != 1 && g.op != Kind::Merge)
    why = "the operation returned 0, yet the index is not the new one";
  return why.empty() ? "" : where + why + (succeeded ? std::string(" (returned 0)")
                                                     : "\n  failure: " + r.failure);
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

// Every look and listing function, each errno: CI fails one look of each
// function the operation calls, at random, with the errnos taken in turn
// (from a seeded start, so that every function meets every errno over the
// operations and runs); LOOK_FAULTS=all every look of every function with
// every errno (LOOK_ERRNO=<n> with that errno alone); LOOK_AT=<n> the n-th
// of each function.
TEST_P(ApiLookFaults, EveryFunctionAndErrno) {
  Golden g(GetParam());
  ASSERT_EQ(g.fault, "");
  bool const every = everyLook();
  std::mt19937 rng(testSeed() + static_cast<uint32_t>(GetParam()));
  uint32_t turn = rng();
  char const* onlyErrno = std::getenv("LOOK_ERRNO");
  int tried = 0, faults = 0;
  std::string calls;
  for (int f = 0; f < tilook::kFunctions; ++f) {
    int const looks = g.counted[static_cast<size_t>(f)];
    if (looks == 0) continue;
    calls += " " + std::string(tilook::nameOf(f)) + " " + std::to_string(looks);
    int first = 1 + static_cast<int>(rng() % static_cast<uint32_t>(looks));
    int last = first;
    if (every) first = 1, last = looks;
    if (char const* at = std::getenv("LOOK_AT")) first = last = std::atoi(at);
    for (int k = first; k <= last && k <= looks; ++k) {
      for (size_t e = 0; e < std::size(kErrnos); ++e) {
        if (onlyErrno != nullptr ? kErrnos[e] != std::atoi(onlyErrno)
                                 : !every && e != turn % std::size(kErrnos))
          continue;
        Fault fault;
        fault.failAt = k;
        fault.error = kErrnos[e];
        fault.functions = 1u << f;
        std::string bad = failLook(g, fault, looks);
        ++tried;
        if (!bad.empty()) {
          ++faults;
          ADD_FAILURE() << bad;
          if (faults >= 10 && !every) return;
        }
      }
      ++turn;
    }
  }
  std::printf("%s:%s; %d failed in turn\n", accrash::NameOf(GetParam()),
              calls.c_str(), tried);
}

INSTANTIATE_TEST_SUITE_P(Ops, ApiLookFaults, ::testing::ValuesIn(kOps),
                         opName);

// Looks whose failure once did harm, each made to fail alone: the nth look
// of the operation at a path that ends so, of the given functions, with
// the given errno (`nth` 0: the last such look, -1 the one before it).
// Beside each, what it did.
// A look that the mend took away (`gone`) may be missing; were it back,
// its failure must do no harm either.
struct KnownLook {
  Kind op;
  char const* suffix;
  int nth;
  char const* harm;
  bool gone = false;
  int error = EIO;
  unsigned functions = tilook::kNameLooks;
};
constexpr unsigned kStat = tilook::bit(tilook::Stat);
constexpr unsigned kFstat = tilook::bit(tilook::Fstat);
constexpr unsigned kOpendir = tilook::bit(tilook::Opendir);
constexpr unsigned kReaddir = tilook::bit(tilook::Readdir);
KnownLook const kKnownLooks[] = {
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
    {Kind::Move, "/ix/", 13,
     "the listing of the index folder in the copy failed half way: 0, the "
     "target 103",
     false, EIO, kReaddir},
    {Kind::Copy, "/ix/", -1,
     "the listing of the index folder failed half way: 0, no index in the "
     "target",
     false, EIO, kReaddir},
};

// The number of looks of `functions` at paths ending with `suffix`.
int looksAt(Golden const& g, std::string const& suffix, unsigned functions) {
  std::string const probe = g.crash.dir / "probe";
  accrash::CopyTree(g.crash.base, probe);
  Fault count;
  count.suffix = suffix;
  count.functions = functions;
  return runChild(g.op, probe, count).looks;
}

TEST(ApiLookFaultsKnown, LooksThatOnceDidHarmAreErrorsOrAbsorbed) {
  std::map<Kind, std::unique_ptr<Golden>> golden;
  for (KnownLook const& k : kKnownLooks) {
    std::unique_ptr<Golden>& g = golden[k.op];
    if (!g) g = std::make_unique<Golden>(k.op);
    ASSERT_EQ(g->fault, "");
    Fault fault;
    fault.failAt = k.nth;
    fault.error = k.error;
    fault.suffix = k.suffix;
    fault.functions = k.functions;
    int of = 0;
    if (k.nth <= 0) {
      of = looksAt(*g, k.suffix, k.functions);
      fault.failAt = of + k.nth;
      ASSERT_GT(fault.failAt, 0) << accrash::NameOf(k.op) << ": " << k.harm;
    }
    std::string bad = failLook(*g, fault, of);
    if (k.gone && bad.find(": no look ") != std::string::npos) continue;
    EXPECT_EQ(bad, "") << "once: " << k.harm;
  }
}

// A create onto a folder of the name where the caller keeps a file: a
// listing of it that fails is no empty folder. The create fails with 16
// naming the folder and errno, the caller's file stays, and no index is
// made (once: 0, and the index made inside the caller's folder).
TEST(ApiLookFaultsKnown, ACreateOntoAFolderWhoseListingFailsTouchesNothing) {
  Golden g(Kind::Create);
  ASSERT_EQ(g.fault, "");
  for (unsigned functions : {kOpendir, kReaddir}) {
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

}  // namespace
