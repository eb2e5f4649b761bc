// Crash tests of every commit of an index through the exported functions
// (update, merge, document-map migration, rename, copy, move, destroy, an
// update naming documents more than once): a forked
// child is killed before each file operation of the commit in turn and at
// a few random moments; the next open must find the old or the new state
// whole, engine and maps agreeing, and the next update must commit (see
// api_commit_crash.hpp; bench/crash_driver --api runs the same at scale).
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "api_commit_crash.hpp"
#include "itl_index_files.h"
#include "ti_name_kills.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

#if defined(__SANITIZE_ADDRESS__)
constexpr int kRandomKills = 2;
constexpr int kNameStride = 4;
#else
constexpr int kRandomKills = 6;
constexpr int kNameStride = 1;
#endif

class ApiCommitCrash : public ::testing::TestWithParam<accrash::Kind> {};

TEST_P(ApiCommitCrash, KilledBeforeEveryOperationAndAtRandom) {
  uint32_t seed = testSeed();
  std::mt19937 rng(seed);
  accrash::Tally t;
  std::string fault = accrash::RunKills(GetParam(), kRandomKills, rng, &t, true);
  EXPECT_EQ(fault, "");
  EXPECT_GT(t.operations, 0);
  std::printf("%s: %d operations, %d kills: %d none, %d old, %d new; %d finished\n",
              accrash::NameOf(GetParam()), t.operations, t.kills, t.sawNothing,
              t.sawOld, t.sawNew, t.finished);
}

// The first writer of an index that records no reading (made by the
// release before readings were recorded, its two halves filled) records
// the reading the library told by what it holds in the same commit: a
// kill before each file operation leaves the index unrecorded and as it
// was, or recorded and new, and the next open loads it (never a record
// beside key files that disagree) and the next update commits. The two
// ways a writer records: an update's commit mark (a merge's and the
// name-map tools' are the same one), and a rename's administration mark,
// under which the record follows the engine's folder (a copy's, and so a
// move's, is written with the copy's configuration itself).
class ApiReadingRecordCrash : public ::testing::TestWithParam<accrash::Kind> {};

TEST_P(ApiReadingRecordCrash, TheFirstRecordKilledBeforeEveryOperation) {
  uint32_t seed = testSeed();
  std::mt19937 rng(seed);
  accrash::Tally t;
  std::string fault =
      accrash::RunKills(GetParam(), kRandomKills, rng, &t, true,
                        {accrash::Fill::BothHalves, accrash::Layout::Unrecorded});
  EXPECT_EQ(fault, "");
  EXPECT_GT(t.operations, 0);
  EXPECT_GT(t.sawNew, 0);
  std::printf("%s: %d operations, %d kills: %d none, %d old, %d new; %d finished\n",
              accrash::NameOf(GetParam()), t.operations, t.kills, t.sawNothing,
              t.sawOld, t.sawNew, t.finished);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, ApiReadingRecordCrash,
    ::testing::Values(accrash::Kind::Update, accrash::Kind::Rename),
    [](::testing::TestParamInfo<accrash::Kind> const& info) {
      std::string n = accrash::NameOf(info.param);
      n[0] = static_cast<char>(n[0] - 'a' + 'A');
      return n;
    });

INSTANTIATE_TEST_SUITE_P(
    Kinds, ApiCommitCrash, ::testing::ValuesIn(accrash::kKinds),
    [](::testing::TestParamInfo<accrash::Kind> const& info) {
      std::string n = accrash::NameOf(info.param);
      n[0] = static_cast<char>(n[0] - 'a' + 'A');
      return n;
    });

// ---- what a kill leaves under the index's names ---------------------------
//
// Every kind of transaction and administration, with the index made from
// the plain template or from one with stop words and a block position
// index, is killed before each operation that makes, renames or removes a
// name under its folder (ti_name_kills.hpp: whoever makes it, the library,
// the engine or the standard library), and at random moments between them.
// Then, for each name and place the operation touches, a fresh handle
// destroys the index (0, or 100 where none is left) and nothing of the
// name stays; a create of the name succeeds, and its destroy leaves
// nothing either. A name a kill leaves is never refused as someone else's
// (101) nor kept for good.

// The template with stop words ("the", "of", from `resources`) and a block
// position index.
std::string StopWordsAndBlocks(std::string const& resources) {
  return "[IndexId]\nVersion = 4.6\n[Index]\nRespectCase = ON\n"
         "MaxDocumentIDLength = 64\nResourceLocation = " +
         resources +
         "/\n[IndexV4]\nBlockMode = ON\nBlockSize = MEDIUM\n"
         "DeleteStopwords = ON\nStopwordLanguage = en_US\n";
}

struct NameCase {
  accrash::Kind kind;
  bool stopWordsAndBlocks;
};

std::string NameOfCase(NameCase const& c) {
  std::string n = accrash::NameOf(c.kind);
  n[0] = static_cast<char>(n[0] - 'a' + 'A');
  return n + (c.stopWordsAndBlocks ? "WithStopWordsAndBlocks" : "");
}

// The names an operation of `kind` may leave an index under, as (name,
// folder below the base), in the order their handles settle them: a
// rename's new name first (its handle finishes the rename), a move's
// source first (its handle finishes the move).
std::vector<std::pair<char const*, char const*>> PlacesOf(accrash::Kind kind) {
  switch (kind) {
    case accrash::Kind::Rename: return {{"iy", "ix"}, {"ix", "ix"}};
    case accrash::Kind::Copy:
    case accrash::Kind::Move: return {{"ix", "ix"}, {"ix", "target"}};
    default: return {{"ix", "ix"}};
  }
}


// The files "<name>.<suffix>" of `dir` whose suffix is none of the index's
// (itl_index_files.h): a name a writer writes that the administration and
// the examples would not know.
std::string UnknownFilesOfName(std::string const& dir, std::string const& name) {
  static ItlTyIndexFileSuffix const kKnown[] = {ITL_INDEX_FILE_SUFFIXES,
                                                ITL_INDEX_LOCK_SUFFIX};
  std::string unknown;
  for (auto const& e : fs::directory_iterator(dir)) {
    std::string const n = e.path().filename().string();
    if (n.rfind(name + ".", 0) != 0) continue;
    std::string const suffix = n.substr(name.size());
    if (std::none_of(std::begin(kKnown), std::end(kKnown),
                     [&](char const* k) { return suffix == k; }))
      unknown += " " + n;
  }
  return unknown;
}

// A destroy takes the index and leaves nothing of the name, or finds none;
// then a create takes the name (from what the kill left), and its destroy
// leaves nothing. "" or the fault.
std::string SettleNames(std::string const& base, accrash::Kind kind,
                        std::string const& templateFile) {
  for (auto const& [name, folder] : PlacesOf(kind)) {
    std::string const dir = base + "/" + folder;
    std::string const where = std::string(name) + " in " + folder + ": ";
    for (int round = 0; round < 2; ++round) {
      accrash::Handle h(base, name, dir);
      if (h.index == nullptr) return where + h.failure("itlHandleNewIndex", 8);
      int rc = itlIndexDestroy(h.index);
      bool const none =
          rc == 8 && itlErrorInfoGetReasonCode(h.ei) == ItlEnReasonCode_Index_not_found;
      if (rc != 0 && !none) return where + h.failure("itlIndexDestroy", rc);
      if (rc == 0 || round == 1) {
        std::string const left = upfix::entriesOfName(dir, name);
        if (!left.empty()) return where + "left after the destroy:" + left;
        // The killed writer's work in the working folder is dead work: the
        // destroy takes it, and the folder made for the index with it.
        std::string const work = base + "/work/TMP_" + name;
        if (fs::exists(work))
          return where + "left after the destroy:" + upfix::entriesOfName(base + "/work", "TMP_" + std::string(name));
      }
      if (rc == 0 || round == 1) break;
      rc = itlIndexCreate(h.index, templateFile.c_str());
      if (rc != 0) return where + h.failure("itlIndexCreate", rc);
    }
  }
  return "";
}

class ApiNameKills : public ::testing::TestWithParam<NameCase> {};

TEST_P(ApiNameKills, KilledAnywhereTheNamesStayTheIndexs) {
  NameCase const c = GetParam();
  TempDir dir{"api_name_kills", fastTempParent()};
  std::string const base = dir / "g", run = dir / "run";
  std::string const templateFile = dir / "template.ini";
  std::string templ = accrash::kTemplate;
  if (c.stopWordsAndBlocks) {
    std::string const resources = dir / "resources";
    fs::create_directories(resources);
    ASSERT_TRUE(writeFile(resources + "/en_US.tsw",
                          std::string("\xff\xfe" "t\0h\0e\0\n\0o\0f\0\n\0", 16)));
    templ = StopWordsAndBlocks(resources);
  }
  ASSERT_EQ(accrash::Prepare(c.kind, base, templateFile, templ), "");
  // The counting run, in this process: the operations and their moments.
  std::vector<Clock::time_point> times;
  accrash::CopyTree(base, run);
  tikill::arm(run + "/", 0, -1, &times);
  std::string const failure = accrash::RunOp(c.kind, run, [] {});
  int const ops = tikill::disarm();
  times.push_back(Clock::now());
  ASSERT_EQ(failure, "");
  ASSERT_GT(ops, 0);
  ASSERT_EQ(SettleNames(run, c.kind, templateFile), "");
  uint32_t const seed = testSeed();
  std::mt19937 rng(seed);
  // Before every operation (every fourth in a sanitized build), then at
  // random moments, each after an operation and before the next.
  std::vector<std::pair<int, long long>> kills;
  for (int k = 1; k <= ops; ++k)
    if (k % kNameStride == 0 || k == 1 || k == ops) kills.push_back({k, -1});
  for (int i = 0; i < kRandomKills; ++i) {
    int const k = 1 + static_cast<int>(rng() % static_cast<uint32_t>(ops));
    long long const gap = std::chrono::duration_cast<std::chrono::microseconds>(
                              times[static_cast<size_t>(k)] -
                              times[static_cast<size_t>(k - 1)])
                              .count();
    kills.push_back({k, static_cast<long long>(rng() % static_cast<uint64_t>(gap + 1))});
  }
  int killed = 0;
  for (auto const& [k, delay] : kills) {
    accrash::CopyTree(base, run);
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_t const pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      close(fds[0]);
      tikill::arm(run + "/", k, delay < 0 ? -1 : fds[1]);
      std::string const why = accrash::RunOp(c.kind, run, [] {});
      tikill::disarm();
      _exit(why.empty() ? 0 : 1);
    }
    close(fds[1]);
    int const status = tiReapKilledChild(pid, fds[0], delay < 0, delay);
    std::string const where = NameOfCase(c) + ": killed " +
                              (delay < 0 ? "before" : std::to_string(delay) + " us after") +
                              " operation " + std::to_string(k) + " of " +
                              std::to_string(ops) + ": ";
    if (WIFSIGNALED(status)) ++killed;
    else
      ASSERT_EQ(WEXITSTATUS(status), 0) << where << "the operation failed by itself";
    for (auto const& [name, folder] : PlacesOf(c.kind)) {
      ASSERT_EQ(UnknownFilesOfName(run + "/" + folder, name), "") << where;
    }
    ASSERT_EQ(SettleNames(run, c.kind, templateFile), "") << where;
  }
  EXPECT_GE(killed, ops / kNameStride);
  std::printf("%s: %d operations, %d kills\n", NameOfCase(c).c_str(), ops, killed);
}

std::vector<NameCase> NameCases() {
  std::vector<NameCase> cases;
  for (accrash::Kind k :
       {accrash::Kind::Update, accrash::Kind::Removal, accrash::Kind::Merge,
        accrash::Kind::Clear, accrash::Kind::Copy, accrash::Kind::Move,
        accrash::Kind::Rename, accrash::Kind::Destroy, accrash::Kind::Create,
        accrash::Kind::ModelAdd, accrash::Kind::Config,
        accrash::Kind::Migration})
    cases.push_back({k, false});
  cases.push_back({accrash::Kind::Update, true});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Kinds, ApiNameKills, ::testing::ValuesIn(NameCases()),
                         [](::testing::TestParamInfo<NameCase> const& info) {
                           return NameOfCase(info.param);
                         });

}  // namespace
