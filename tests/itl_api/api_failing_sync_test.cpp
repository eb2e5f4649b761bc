// A failed sync of a file or folder that a writer of an index wrote (EIO,
// as a failing disk gives it) fails the call: never 0 while what the call
// wrote may not be on the disk. Each sync the index library asks the
// file-operation test hook for ("fsync": the configuration copy of a
// create and the stop words, the name maps, the document-name maps, the
// models, the commit's marks and renames, every administration's marks
// and folders) is failed in turn, the n-th of the call for n = 1, 2, ...
// until the call makes fewer, under every writer of api_commit_crash.hpp:
// an update, a merge, a document-map migration, a create, a model add, a
// configuration write, a clear, a rename, a copy, a move and a destroy, and
// a create and a destroy of an index with stop words. A call whose sync
// failed must answer 8 naming errno 5 (unless it wrote that file again
// whole and synced it); then a fresh process finds the old or the new
// state whole and the next update commits (accrash::CheckAfterKill, as
// after a kill).
//
// CI fails every sync of the writers that make at most 10 (the
// administrations, the create, the model add, the configuration write),
// and a seeded sample of the others' (seed printed, TEST_SEED replays it;
// the sanitized build 3 of each); FAILING_SYNC=all fails every one.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "api_commit_crash.hpp"
#include "itl_file_util.hpp"
#include "ti_child_process.hpp"

namespace {

namespace fs = std::filesystem;
using accrash::Golden;
using accrash::Kind;

// Runs `body` in a fresh process (a fork of this one): what it gave, or
// why it gave nothing.
std::string InChild(std::function<std::string()> const& body) {
  std::fflush(stdout);
  tichild::Text const t = tichild::runForText([&] { return "=" + body(); });
  if (!WIFEXITED(t.status) || WEXITSTATUS(t.status) != 0 || t.text.empty())
    return "the process died (status " + std::to_string(t.status) + ")";
  return t.text.substr(1);
}

bool All() {
  char const* text = std::getenv("FAILING_SYNC");
  return text != nullptr && std::strcmp(text, "all") == 0;
}

// The hook's count of syncs, the one it fails (0: none), its path, and
// whether the same file (never a folder: a later sync of a folder does not
// make good the entries an earlier one failed to write) was synced again
// after it.
int gs_syncs = 0;
int gs_failAt = 0;
std::string gs_failedPath;
bool gs_syncedAgain = false;
int FailTheNthSync(char const* operation, char const* path) {
  if (std::strcmp(operation, "fsync") != 0) return 0;
  std::string const p = path != nullptr ? path : "";
  if (++gs_syncs != gs_failAt) {
    struct stat st;
    if (gs_syncs > gs_failAt && gs_failAt > 0 && p == gs_failedPath && !p.empty() &&
        stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode))
      gs_syncedAgain = true;
    return 0;
  }
  gs_failedPath = p;
  return EIO;
}

// What a run of the writer with its `n`-th sync failed told: how many
// syncs it asked for, whether the n-th came, its failure ("" for 0).
struct Outcome {
  int syncs = 0;
  bool failed = false;
  std::string failedPath;
  bool syncedAgain = false;  // the failed sync's file synced again later
  std::string failure;
};

// Runs `kind` on the index at `base` (its start `g.start`) in a forked
// child with its `n`-th sync failed (0: none).
Outcome RunWithFailedSync(Golden const& g, std::string const& base, int n) {
  std::string const text = InChild([&] {
    gs_syncs = 0;
    gs_failAt = n;
    gs_failedPath.clear();
    gs_syncedAgain = false;
    std::string const failure =
        accrash::RunOp(g.kind, base, [] { itlSetFileOpTestHook(FailTheNthSync); }, g.start);
    itlSetFileOpTestHook(nullptr);
    return std::to_string(gs_syncs) + (gs_syncedAgain ? " again" : "") + "\n" + gs_failedPath +
           "\n" + failure;
  });
  Outcome r;
  size_t const first = text.find('\n'), second = text.find('\n', first + 1);
  if (first == std::string::npos || second == std::string::npos) {
    r.failure = "the run died: " + text;
    r.syncs = -1;
    return r;
  }
  r.syncs = std::atoi(text.substr(0, first).c_str());
  r.syncedAgain = text.compare(0, first, std::to_string(r.syncs) + " again") == 0;
  r.failed = n > 0 && r.syncs >= n;
  r.failedPath = text.substr(first + 1, second - first - 1);
  r.failure = text.substr(second + 1);
  return r;
}

// A sanitized build runs each writer many times slower: it fails the
// first, the last and one other sync of each (the plain build fails every
// one of the small writers).
#if defined(__SANITIZE_ADDRESS__)
constexpr size_t kEveryUpTo = 3;
constexpr size_t kRandomSyncs = 1;
#else
constexpr size_t kEveryUpTo = 10;
constexpr size_t kRandomSyncs = 2;
#endif

// The syncs to fail of a writer that asks for `syncs`: every one with
// FAILING_SYNC=all or when there are at most kEveryUpTo (the
// administrations, the create, the model add, the configuration write),
// else the first, the last and kRandomSyncs at random.
std::vector<int> SyncsToFail(int syncs, std::mt19937& rng) {
  std::vector<int> all;
  for (int n = 1; n <= syncs; ++n) all.push_back(n);
  if (All() || all.size() <= kEveryUpTo) return all;
  std::vector<int> chosen = {all.front(), all.back()};
  std::vector<int> others(all.begin() + 1, all.end() - 1);
  std::shuffle(others.begin(), others.end(), rng);
  chosen.insert(chosen.end(), others.begin(), others.begin() + kRandomSyncs);
  std::sort(chosen.begin(), chosen.end());
  return chosen;
}

struct Case {
  Kind kind;
  accrash::Start start;
};

std::string NameOf(Case const& c) {
  std::string n = accrash::NameOf(c.kind);
  std::string start = accrash::NameOf(c.start);
  if (c.start.fill == accrash::Fill::Own) start.erase(0, 3);  // "own"
  if (!start.empty()) n += (start[0] == '-' ? "" : "_") + start;
  for (char& ch : n)
    if (ch == '-') ch = '_';
  return n;
}

class ApiFailingSync : public ::testing::TestWithParam<Case> {};

TEST_P(ApiFailingSync, ACallWhoseSyncFailedNeverAnswersDone) {
  std::mt19937 rng(testSeed());
  Case const c = GetParam();
  Golden g(c.kind, c.start);
  ASSERT_EQ(g.fault, "");
  std::string const run = g.dir / "run";
  accrash::CopyTree(g.base, run);
  Outcome const clean = RunWithFailedSync(g, run, 0);
  ASSERT_EQ(clean.failure, "");
  ASSERT_GT(clean.syncs, 0) << "no sync asked for";
  int checked = 0;
  for (int n : SyncsToFail(clean.syncs, rng)) {
    accrash::CopyTree(g.base, run);
    Outcome const r = RunWithFailedSync(g, run, n);
    ASSERT_GE(r.syncs, 0) << r.failure;
    if (!r.failed) continue;  // a run that took another way
    ++checked;
    std::string const at = "sync " + std::to_string(n) + " of " + std::to_string(clean.syncs) +
                           " (" + r.failedPath + ")";
    // A file written again whole after its failed sync, and synced then
    // (the create's copy of the configuration tries once more), is on the
    // disk: only then may the call answer 0.
    EXPECT_TRUE(!r.failure.empty() || r.syncedAgain) << at << ": the call answered 0";
    if (!r.failure.empty()) {
      EXPECT_TRUE(r.failure.find("(5)") != std::string::npos ||
                  r.failure.find("ERRNO variable: 5") != std::string::npos)
          << at << ": the errno not named: " << r.failure;
    }
    EXPECT_EQ(InChild([&] {
                std::string why;
                accrash::CheckAfterKill(g, run, true, &why);
                return why;
              }),
              "")
        << at;
  }
  EXPECT_GT(checked, 0);
  std::printf("%s: %d syncs, %d failed in turn\n", NameOf(c).c_str(), clean.syncs, checked);
}

std::vector<Case> Cases() {
  using accrash::Fill;
  using accrash::Layout;
  std::vector<Case> out;
  for (Kind k : {Kind::Update, Kind::Merge, Kind::Migration, Kind::Rename, Kind::Copy, Kind::Move,
                 Kind::Destroy, Kind::Clear, Kind::ModelAdd, Kind::Config})
    out.push_back({k, {}});
  out.push_back({Kind::Create, {}});
  out.push_back({Kind::Create, {Fill::Own, Layout::StopWords}});
  out.push_back({Kind::Destroy, {Fill::OneHalf, Layout::StopWords}});
  return out;
}

INSTANTIATE_TEST_SUITE_P(Writers, ApiFailingSync, ::testing::ValuesIn(Cases()),
                         [](::testing::TestParamInfo<Case> const& info) {
                           return NameOf(info.param);
                         });

}  // namespace
