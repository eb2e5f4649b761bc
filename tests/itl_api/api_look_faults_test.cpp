// Failed looks at files (stat, lstat, fstatat, access failing with EIO,
// through the interposer of ti_look_faults.hpp) during every kind of
// change of an index through the exported functions: an update (from its
// first document to its commit), a merge, a rename, a copy, a move, a
// clear and a destroy. A forked child runs the operation on a copy of a
// prepared index with one look failing, the n-th of the operation for each
// n in turn. It must end within seconds (a thread never waits for a lock
// it holds), either with 0 or with reason 16 naming the file and the
// errno; a fresh handle then finds the old state or (after 0, only) the new
// one whole, never "no index" (100) or "damaged" (103) for a whole index,
// and the next update commits there.
//
// CI tries a sample of the looks of each operation (a seeded stride,
// printed); LOOK_FAULTS=all tries every one of them, LOOK_AT=<n> the n-th
// alone (a fault names its look's number).
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <random>
#include <string>

#include "api_commit_crash.hpp"
#include "ti_look_faults.hpp"

namespace {

namespace fs = std::filesystem;
using accrash::Seen;

enum class Op { Update, Merge, Rename, Copy, Move, Clear, Destroy };
constexpr Op kOps[] = {Op::Update, Op::Merge, Op::Clear, Op::Rename,
                       Op::Copy,   Op::Move,  Op::Destroy};

char const* nameOf(Op op) {
  switch (op) {
    case Op::Update: return "update";
    case Op::Merge: return "merge";
    case Op::Rename: return "rename";
    case Op::Copy: return "copy";
    case Op::Move: return "move";
    case Op::Clear: return "clear";
    case Op::Destroy: return "destroy";
  }
  return "?";
}

// A child that hangs this long is taken for one that waits for itself.
constexpr unsigned kHangSeconds = 30;

// The documents every name the index may hold.
std::vector<std::string> universe() {
  std::vector<std::string> names = {"n1", "n2", "next"};
  for (int i = 0; i < 10; ++i) names.push_back("d" + std::to_string(i));
  return names;
}

// Whether the context `f` names errno 5 in one of the library's forms:
// the engine's "ERRNO variable: 5", "File name: <path> (5)", or the
// document maps' "File open failed: 5".
bool namesEio(std::string const& f) {
  return f.find("ERRNO variable: 5") != std::string::npos ||
         f.find(" (5)") != std::string::npos ||
         f.find("failed: 5\n") != std::string::npos ||
         (f.size() >= 9 && f.compare(f.size() - 9, 9, "failed: 5") == 0);
}

// Runs `op` on the index "ix" of `base` (directory <base>/ix, working
// directory <base>/work), the looks (at paths ending with `suffix`)
// counted from after the handle's making, the `failAt`-th failing. "" or
// the failure.
std::string runOp(Op op, std::string const& base, int failAt,
                  std::string const& suffix) {
  accrash::Handle h(base, "ix", base + "/ix");
  tilook::arm(failAt, EIO, suffix);
  int rc = 0;
  std::string failure;
  switch (op) {
    case Op::Update:
      failure = upfix::addDocuments(h.index, accrash::UpdateDocs(), "en_US",
                                    accrash::UpdateRemovals());
      break;
    case Op::Merge: {
      ItlTyIndexMergeHandle merge = nullptr;
      rc = itlHandleNewIndexMerge(h.index, &merge);
      if (rc == 0) rc = itlIndexMergeProcess(merge);
      if (rc == 0) rc = itlIndexMergeCommit(merge);
      if (rc != 0) failure = h.failure("merge", rc);
      itlHandleDeleteIndexMerge(&merge);
      break;
    }
    case Op::Rename:
      rc = itlIndexRename(h.index, "iy");
      if (rc != 0) failure = h.failure("itlIndexRename", rc);
      break;
    case Op::Copy:
      rc = itlIndexCopy(h.index, (base + "/target").c_str());
      if (rc != 0) failure = h.failure("itlIndexCopy", rc);
      break;
    case Op::Move:
      rc = itlIndexMove(h.index, (base + "/target").c_str());
      // A move that committed and then could not remove its source is
      // done: a warning (23) that names what failed, judged as a return
      // of 0 (the index whole at the target, the next writer commits).
      if (rc == ItlEnReturnCode_Warning &&
          itlErrorInfoGetReasonCode(h.ei) == ItlEnReasonCode_Io_remove_error &&
          failAt > 0) {
        std::string const warning = h.failure("itlIndexMove", rc);
        if (!namesEio(warning))
          failure = "the warning names no errno: " + warning;
      } else if (rc != 0) {
        failure = h.failure("itlIndexMove", rc);
      }
      break;
    case Op::Clear:
      rc = itlIndexClear(h.index);
      if (rc != 0) failure = h.failure("itlIndexClear", rc);
      break;
    case Op::Destroy:
      rc = itlIndexDestroy(h.index);
      if (rc != 0) failure = h.failure("itlIndexDestroy", rc);
      break;
  }
  tilook::disarm();
  return failure;
}

// What a child reports: the operation's failure, the path of the look
// that failed, the looks counted.
struct Report {
  bool hung = false;
  bool ended = false;  // exited normally
  int status = 0;      // the wait status
  std::string failure, failedPath;
  int looks = 0;
};

Report runChild(Op op, std::string const& base, int failAt,
                std::string const& suffix = "") {
  Report r;
  int fds[2];
  if (pipe(fds) != 0) return r;
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    alarm(kHangSeconds);
    std::string failure = runOp(op, base, failAt, suffix);
    std::string out = std::to_string(tilook::state().count) + "\n" +
                      tilook::state().failed + "\n" + failure;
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
  r.looks = std::atoi(in.substr(0, a).c_str());
  r.failedPath = in.substr(a + 1, b - a - 1);
  r.failure = in.substr(b + 1);
  return r;
}

// The prepared index of an operation: 10 documents, and but for an update
// a second transaction pending a merge (new documents, a removal, a
// replacement), at <dir>/g; what a reader finds before and after the
// operation; how many looks it makes.
struct Golden {
  Op op;
  TempDir dir{"api_look_faults", fastTempParent()};
  std::string base = dir / "g";
  Seen before, after;
  int looks = 0;
  std::string fault;

  explicit Golden(Op o) : op(o) {
    fault = prepare();
    if (fault.empty()) before = observe(base, "ix", base + "/ix", &fault);
    if (!fault.empty()) return;
    std::string probe = dir / "probe";
    accrash::CopyTree(base, probe);
    Report r = runChild(op, probe, 0);
    if (!r.ended || !r.failure.empty()) {
      fault = "the operation fails by itself: " + r.failure;
      return;
    }
    looks = r.looks;
    std::string at = probe + (op == Op::Copy || op == Op::Move ? "/target"
                                                                : "/ix");
    after = observe(probe, op == Op::Rename ? "iy" : "ix", at, &fault);
  }

  Seen observe(std::string const& at, char const* name,
               std::string const& directory, std::string* why) const {
    return accrash::Observe(at, name, directory, universe(), why);
  }

 private:
  std::string prepare() {
    std::string failure = accrash::MakeIndex(base, dir / "template.ini");
    if (!failure.empty()) return failure;
    accrash::Handle h(base, "ix", base + "/ix");
    failure = upfix::addDocuments(h.index, accrash::FirstDocs());
    if (!failure.empty() || op == Op::Update) return failure;
    return upfix::addDocuments(h.index, accrash::UpdateDocs(), "en_US",
                               accrash::UpdateRemovals());
  }
};

// A failure must be the failed look's: reason 16, the file and errno 5.
std::string judgeFailure(Report const& r) {
  std::string const& f = r.failure;
  if (f.find(" rc=8 reason=16 ") == std::string::npos)
    return "not reason 16: " + f;
  // A part of a partitioned file (a directory of parts "0000"...) is
  // named by its file.
  std::string file = r.failedPath;
  size_t const slash = file.rfind('/');
  if (slash != std::string::npos && file.size() - slash == 5 &&
      file.find_first_not_of("0123456789", slash + 1) == std::string::npos)
    file.resize(slash);
  if (f.find(file) == std::string::npos)
    return "the failed file " + r.failedPath + " is not named: " + f;
  if (!namesEio(f)) return "errno 5 is not named: " + f;
  return "";
}

// The next update on `name` in `directory` commits, and a reader then
// finds what `now` held and the new document.
std::string nextUpdate(Golden const& g, std::string const& base,
                       char const* name, std::string const& directory,
                       Seen const& now) {
  {
    accrash::Handle h(base, name, directory);
    std::string failure = upfix::addDocuments(
        h.index, {accrash::Doc("next", 99, true, false)});
    if (!failure.empty()) return "the next update failed: " + failure;
  }
  std::string why;
  Seen s = g.observe(base, name, directory, &why);
  if (!why.empty()) return "after the next update: " + why;
  std::set<std::string> names = now.names;
  names.insert("next");
  if (s.names != names || s.count != now.count + 1)
    return "after the next update: " + s.text();
  return "";
}

// An index name in a directory.
struct Place {
  char const* name;
  std::string directory;
};

// The index of a rename or move is whole at exactly one of its places,
// the old one `from` or the new one `to` (the new one when the operation
// returned 0), and the next update commits there.
std::string atOneOf(Golden const& g, std::string const& run, Place const& from,
                    Place const& to, bool succeeded) {
  std::string why;
  Seen old = g.observe(run, from.name, from.directory, &why);
  Seen now = g.observe(run, to.name, to.directory, &why);
  if (!why.empty()) return why;
  if (old.exists == now.exists)
    return old.exists ? "at both places" : "at neither place";
  if (succeeded && !now.exists) return "still at the old place";
  Place const& at = now.exists ? to : from;
  Seen const& s = now.exists ? now : old;
  if (s != g.before) return "not whole: " + s.text();
  return nextUpdate(g, run, at.name, at.directory, s);
}

// Where the index is after a child ended, whole, and that the next update
// commits there. `succeeded`: the operation returned 0.
std::string judgeState(Golden const& g, std::string const& run,
                       bool succeeded) {
  std::string why;
  std::string ix = run + "/ix", target = run + "/target";
  auto oldOrNew = [&](Seen const& s, char const* where) -> std::string {
    if (s == g.after) return "";
    if (s == g.before && !succeeded) return "";
    return std::string(where) + (succeeded ? " is not the new state: "
                                           : " is neither old nor new: ") +
           s.text() + "\n  old " + g.before.text() + "\n  new " +
           g.after.text();
  };
  switch (g.op) {
    case Op::Update:
    case Op::Merge:
    case Op::Clear: {
      Seen s = g.observe(run, "ix", ix, &why);
      if (!why.empty()) return why;
      // A merge changes no answer: the new state may look like the old.
      std::string bad = oldOrNew(s, "the index");
      if (!bad.empty()) return bad;
      return nextUpdate(g, run, "ix", ix, s);
    }
    case Op::Rename:
      return atOneOf(g, run, {"ix", ix}, {"iy", ix}, succeeded);
    case Op::Copy: {
      Seen source = g.observe(run, "ix", ix, &why);
      Seen copy = g.observe(run, "ix", target, &why);
      if (!why.empty()) return why;
      if (source != g.before) return "the source: " + source.text();
      if (copy.exists && copy != g.after) return "the copy: " + copy.text();
      if (succeeded && !copy.exists) return "no copy";
      return nextUpdate(g, run, "ix", ix, source);
    }
    case Op::Move:
      return atOneOf(g, run, {"ix", ix}, {"ix", target}, succeeded);
    case Op::Destroy: {
      Seen s = g.observe(run, "ix", ix, &why);
      if (!why.empty()) return why;
      if (succeeded && s.exists) return "not destroyed";
      if (!s.exists) return "";
      if (s != g.before) return "not whole: " + s.text();
      return nextUpdate(g, run, "ix", ix, s);
    }
  }
  return "unknown operation";
}

// One failed look, the k-th (at a path ending with `suffix`): "" or the
// fault.
std::string failLook(Golden const& g, int k, std::string const& suffix = "") {
  std::string run = g.dir / "run";
  accrash::CopyTree(g.base, run);
  Report r = runChild(g.op, run, k, suffix);
  if (!suffix.empty() && r.ended && r.failedPath.empty())
    return std::string(nameOf(g.op)) + ": no look " + std::to_string(k) +
           " at *" + suffix;
  std::string where = std::string(nameOf(g.op)) + ", look " +
                      std::to_string(k) +
                      (suffix.empty() ? "" : " at *" + suffix) + " of " +
                      std::to_string(g.looks) + " failed (" + r.failedPath +
                      "): ";
  if (r.hung) return where + "the operation hangs";
  if (!r.ended)
    return where + "the child died (wait status " + std::to_string(r.status) +
           ")";
  if (!r.failure.empty()) {
    std::string bad = judgeFailure(r);
    if (!bad.empty()) return where + bad;
  }
  std::string bad = judgeState(g, run, r.failure.empty());
  return bad.empty() ? "" : where + bad + (r.failure.empty()
                                               ? std::string(" (returned 0)")
                                               : "\n  failure: " + r.failure);
}

// The looks of CI: about this many of each operation.
#if defined(__SANITIZE_ADDRESS__)
constexpr int kSampled = 6;
#else
constexpr int kSampled = 16;
#endif

class ApiLookFaults : public ::testing::TestWithParam<Op> {};

TEST_P(ApiLookFaults, AFailedLookIsAnErrorOrAbsorbed) {
  Golden g(GetParam());
  ASSERT_EQ(g.fault, "");
  ASSERT_GT(g.looks, 0);
  char const* all = std::getenv("LOOK_FAULTS");
  bool const every = all != nullptr && std::strcmp(all, "all") == 0;
  int const stride = every ? 1 : std::max(1, g.looks / kSampled);
  std::mt19937 rng(testSeed());
  int first = 1 + static_cast<int>(rng() % static_cast<uint32_t>(stride));
  int last = g.looks;
  if (char const* at = std::getenv("LOOK_AT")) first = last = std::atoi(at);
  int tried = 0, faults = 0;
  for (int k = first; k <= last; k += stride) {
    std::string fault = failLook(g, k);
    ++tried;
    if (!fault.empty()) {
      ++faults;
      ADD_FAILURE() << fault;
      if (faults >= 10 && !every) break;
    }
  }
  std::printf("%s: %d looks, %d failed in turn\n", nameOf(GetParam()),
              g.looks, tried);
}

// Looks whose failure once did harm, each made to fail alone: the nth look
// of the operation at a path that ends so. Beside each, what it did. A
// look that the mend took away (`gone`) may be missing; were it back, its
// failure must do no harm either.
struct KnownLook {
  Op op;
  char const* suffix;
  int nth;
  char const* harm;
  bool gone = false;
};
KnownLook const kKnownLooks[] = {
    {Op::Update, "/ix.ini", 1, "the index taken for missing: 100"},
    {Op::Update, "/#ullsupp/voz.KEY", 3,
     "the new supp half taken for missing when the update was processed: "
     "0, then every search failed with 16 and every update with 103"},
    {Op::Update, "/voz.JNL.pnd", 5,
     "the engine's pending journal taken for none when the update was "
     "staged: its new parts removed, 0 over a broken index"},
    {Op::Update, "/voz.JNL.pnd", 7,
     "the same at the commit: the engine left out of it, 0 over maps and "
     "engine of different commits"},
    {Op::Update, "/ix.#an", 1,
     "a prepared name map taken for installed: 0, its new name lost"},
    {Op::Merge, "/Fulldel/Main.DEL", 1,
     "the deleted-document list taken for none: deletions lost"},
    {Op::Merge, "/Fullmain/voz.LEY", 2,
     "the X-index merge's first input taken for missing: a crash"},
    {Op::Merge, "/Fulldel", 1,
     "the deleted-document folder taken for none when the merge was staged: "
     "0, its step left out"},
    {Op::Rename, "/ix/", 1,
     "the index folder's look in the held-lock bookkeeping: the rename's "
     "read lock waited for its own exclusive lock, for ever",
     true},
    {Op::Copy, "/target", 1, "the target folder taken for invalid: 102"},
};

TEST(ApiLookFaultsKnown, LooksThatOnceDidHarmAreErrorsOrAbsorbed) {
  std::map<Op, std::unique_ptr<Golden>> golden;
  for (KnownLook const& k : kKnownLooks) {
    std::unique_ptr<Golden>& g = golden[k.op];
    if (!g) g = std::make_unique<Golden>(k.op);
    ASSERT_EQ(g->fault, "");
    std::string fault = failLook(*g, k.nth, k.suffix);
    if (k.gone && fault.find(": no look ") != std::string::npos) continue;
    EXPECT_EQ(fault, "") << "once: " << k.harm;
  }
}

INSTANTIATE_TEST_SUITE_P(Ops, ApiLookFaults, ::testing::ValuesIn(kOps),
                         [](::testing::TestParamInfo<Op> const& info) {
                           std::string n = nameOf(info.param);
                           n[0] = static_cast<char>(n[0] - 'a' + 'A');
                           return n;
                         });

}  // namespace
