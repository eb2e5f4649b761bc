// One writer per index, across processes. Two processes that each made an
// update or merge handle on one index shared its fixed work files: both
// commits returned 0 while one writer's documents were lost or another's
// words found, and the index could break. Now the second writer is refused
// at its start (8, reason 15, a context that says why) and touches nothing
// of the first's, the calls that remove or replace the index's files are
// refused the same way, searches go on, and the lock goes when its holder
// deletes its handle or dies.
//
// The crash runs: a forked writer (update or merge) is stopped before each
// file operation of its life, from the making of its handle to its commit
// (counted through the test hooks in one run first), and at random moments;
// a second process then tries to write and must be refused; the first is
// killed or goes on; the next update must commit at once, and the index
// must hold the first writer's documents whole or not at all, each found
// by its own word only.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "blocks/voz_ctlgroup.hpp"
#include "build/voz_journal.hpp"
#include "calls/voz_gtrcreate.hpp"
#include "itl_api.h"
#include "itl_file_util.hpp"
#include "search_probe.hpp"
#include "update_fixture.hpp"

namespace {

namespace fs = std::filesystem;

constexpr char kBusy[] = "being updated or merged by another writer";

// A process of its own on the index.
struct Peer : upfix::IndexHandle {
  explicit Peer(upfix::ApiIndex const& ix)
      : upfix::IndexHandle(ix.dir.path(), ix.name.c_str()) {}
  // "" when the last call returned 8 with reason 15 and says why.
  std::string refused(std::string const& what, int rc) const {
    if (rc == 8 && itlErrorInfoGetReasonCode(ei) == 15 &&
        context().find(kBusy) != std::string::npos &&
        context().find("ix.lck") != std::string::npos)
      return "";
    return upfix::describe(ei, what + " was not refused as busy:", rc);
  }
  // The names "common" finds.
  std::string names(sprobe::Names& out) const {
    return sprobe::searchNames(index, nullptr, ctx, ei, "common", out);
  }
};

// Every writer call of a second process: each must be refused as busy and
// change nothing. "" or the failures.
std::string secondWriterRefused(upfix::ApiIndex const& ix,
                                fs::path const& elsewhere) {
  Peer p(ix);
  std::string failures;
  auto expect = [&](std::string const& failure) {
    if (!failure.empty()) failures += failure + "\n";
  };
  ItlTyIndexUpdateHandle update = nullptr;
  expect(p.refused("itlHandleNewIndexUpdate",
                   itlHandleNewIndexUpdate(p.index, &update)));
  if (update != nullptr) failures += "a refused update gave a handle\n";
  ItlTyIndexMergeHandle merge = nullptr;
  expect(p.refused("itlHandleNewIndexMerge",
                   itlHandleNewIndexMerge(p.index, &merge)));
  if (merge != nullptr) failures += "a refused merge gave a handle\n";
  expect(p.refused("itlIndexClear", itlIndexClear(p.index)));
  expect(p.refused("itlIndexRename", itlIndexRename(p.index, "iy")));
  expect(p.refused("itlIndexMove", itlIndexMove(p.index, elsewhere.c_str())));
  expect(p.refused("itlIndexDestroy", itlIndexDestroy(p.index)));
  char const model[] = "<GPPModel/>";
  expect(p.refused("itlIndexAddDocumentModel",
                   itlIndexAddDocumentModel(p.index, "m", model,
                                            sizeof model - 1)));
  return failures;
}

// Runs `body` in a forked child; its exit code (a failure text goes to
// stderr), or -1 when it did not exit.
template <class Body>
int inChild(Body body) {
  pid_t pid = fork();
  if (pid == 0) {
    std::string failure = body();
    if (!failure.empty()) std::fprintf(stderr, "%s\n", failure.c_str());
    _exit(failure.empty() ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

upfix::Document docWith(std::string const& name, std::string const& word) {
  return upfix::Document(name, ItlEnDocumentFormat_Text,
                         "common text of " + name + " " + word);
}

// An index with "s0" and "s1", and an empty directory beside it for the
// moves that must not happen.
struct Prepared : upfix::ApiIndex {
  fs::path elsewhere = dir / "elsewhere";
  Prepared() {
    EXPECT_EQ(upfix::addDocuments(index, {docWith("s0", "zero"),
                                          docWith("s1", "one")}),
              "");
    fs::create_directory(elsewhere);
  }
};

TEST(ApiWriterLock, ASecondWriterIsRefusedAtOnceAndTheLockGoesWithItsHolder) {
  Prepared ix;
  fs::path const& elsewhere = ix.elsewhere;
  auto before = fs::directory_iterator(ix.dir.path());
  size_t entries = std::distance(before, fs::directory_iterator());

  // This process writes: its update is open with a document added.
  ItlTyIndexUpdateHandle update = nullptr;
  ItlTyDocumentIDHandle id = nullptr;
  ASSERT_EQ(itlHandleNewIndexUpdate(ix.index, &update), 0);
  ASSERT_EQ(itlHandleNewDocumentID(ix.index, &id), 0);
  ASSERT_EQ(itlDocumentIDSetName(id, "a1", 2), 0);
  std::string text = "common text of a1 alpha";
  ItlTyCCSID ccsid = 1208;
  ASSERT_EQ(itlIndexUpdateDocument(update, id, ItlEnDocumentFormat_Text,
                                   nullptr, text.data(),
                                   static_cast<uint32_t>(text.size()), &ccsid,
                                   "en_US"),
            0);
  // Another process: every writer call refused, and its searches answer
  // the last commit.
  EXPECT_EQ(inChild([&] { return secondWriterRefused(ix, elsewhere); }), 0);
  EXPECT_EQ(inChild([&] {
              Peer p(ix);
              sprobe::Names names;
              std::string failure = p.names(names);
              if (failure.empty() && names != sprobe::Names{"s0", "s1"})
                failure = "a search beside the writer found other names";
              return failure;
            }),
            0);
  EXPECT_TRUE(fs::is_empty(elsewhere));
  EXPECT_FALSE(fs::exists(ix.dir / "iy.ini"));
  // A merge handle beside the update handle of the same index handle.
  ItlTyIndexMergeHandle merge = nullptr;
  EXPECT_EQ(itlHandleNewIndexMerge(ix.index, &merge), 0);
  ASSERT_EQ(itlIndexUpdateProcess(update), 0);
  ASSERT_EQ(itlIndexUpdateCommit(update), 0) << ix.context();
  EXPECT_EQ(itlHandleDeleteIndexMerge(&merge), 0);
  EXPECT_EQ(inChild([&] { return secondWriterRefused(ix, elsewhere); }), 0)
      << "the update handle still holds the index";
  itlHandleDeleteDocumentID(&id);
  ASSERT_EQ(itlHandleDeleteIndexUpdate(&update), 0);
  // Given back: nothing of the lock stays in the directory.
  before = fs::directory_iterator(ix.dir.path());
  EXPECT_EQ(std::distance(before, fs::directory_iterator()), entries);

  // A writer killed while it holds the lock: the next one starts at once.
  int pipes[2];
  ASSERT_EQ(pipe(pipes), 0);
  pid_t holder = fork();
  if (holder == 0) {
    close(pipes[0]);
    Peer p(ix);
    ItlTyIndexUpdateHandle held = nullptr;
    if (itlHandleNewIndexUpdate(p.index, &held) != 0) _exit(1);
    char c = 'h';
    if (write(pipes[1], &c, 1) != 1) _exit(1);
    for (;;) pause();
  }
  close(pipes[1]);
  char c = 0;
  ASSERT_EQ(read(pipes[0], &c, 1), 1);
  close(pipes[0]);
  EXPECT_EQ(inChild([&] { return secondWriterRefused(ix, elsewhere); }), 0);
  kill(holder, SIGKILL);
  waitpid(holder, nullptr, 0);
  EXPECT_EQ(upfix::addDocuments(ix.index, {docWith("b1", "beta")}), "");
  sprobe::Names names;
  ASSERT_EQ(sprobe::searchNames(ix.index, nullptr, ix.ctx, ix.ei, "common",
                                names),
            "");
  EXPECT_EQ(names, (sprobe::Names{"s0", "s1", "a1", "b1"}));
}

// A second index handle in the same process is another writer: refused as
// well (the two would share the work files as two processes do).
TEST(ApiWriterLock, ASecondIndexHandleOfTheSameProcessIsRefused) {
  upfix::ApiIndex ix;
  ASSERT_EQ(upfix::addDocuments(ix.index, {docWith("s0", "zero")}), "");
  ItlTyIndexUpdateHandle update = nullptr;
  ASSERT_EQ(itlHandleNewIndexUpdate(ix.index, &update), 0);
  {
    Peer other(ix);
    ItlTyIndexUpdateHandle second = nullptr;
    EXPECT_EQ(other.refused("itlHandleNewIndexUpdate",
                            itlHandleNewIndexUpdate(other.index, &second)),
              "");
    sprobe::Names names;
    EXPECT_EQ(other.names(names), "");
    EXPECT_EQ(names, sprobe::Names{"s0"});
  }
  ASSERT_EQ(itlHandleDeleteIndexUpdate(&update), 0);
  Peer other(ix);
  ItlTyIndexUpdateHandle second = nullptr;
  EXPECT_EQ(itlHandleNewIndexUpdate(other.index, &second), 0);
  EXPECT_EQ(itlHandleDeleteIndexUpdate(&second), 0);
}

// Every regular file of the index directory with its bytes, the writer's
// lock file left out.
std::map<std::string, std::string> indexFiles(fs::path const& dir) {
  std::map<std::string, std::string> files;
  for (auto const& e : fs::recursive_directory_iterator(dir)) {
    if (!e.is_regular_file() || e.path().extension() == ".lck") continue;
    files[e.path().string()] = readFile(e.path().string());
  }
  return files;
}

// A commit whose look at its lock file fails for another reason than the
// file's removal (a stat failing with EIO, through the test hook) says so:
// 16 naming the lock file with the error, not 15 "removed or replaced",
// and commits nothing. The same handle's rollback and the next update
// then go through.
TEST(ApiWriterLock, ACommitThatCannotLookAtItsLockFileSaysSo) {
  upfix::ApiIndex ix;
  ASSERT_EQ(upfix::addDocuments(ix.index, {docWith("s0", "zero")}), "");
  std::map<std::string, std::string> const before = indexFiles(ix.dir.path());
  std::string const failure = upfix::addDocuments(
      ix.index, {docWith("a1", "alpha")}, "en_US", {}, [&] {
        itlSetFileOpTestHook([](char const* operation, char const* path) {
          std::string const p = path;
          return std::strcmp(operation, "stat") == 0 && p.size() > 4 &&
                         p.compare(p.size() - 4, 4, ".lck") == 0
                     ? 1
                     : 0;
        });
      });
  itlSetFileOpTestHook(nullptr);
  EXPECT_EQ(failure.rfind("itlIndexUpdateCommit rc=8 reason=16 ", 0), 0u)
      << failure;
  EXPECT_NE(failure.find("ix.lck (" + std::to_string(EIO) + ")"),
            std::string::npos)
      << failure;
  EXPECT_EQ(failure.find("removed or replaced"), std::string::npos)
      << failure;
  // Nothing of the failed transaction is there (what it prepared went
  // with its rollback).
  EXPECT_TRUE(indexFiles(ix.dir.path()) == before);
  sprobe::Names names;
  Peer reader(ix);
  ASSERT_EQ(reader.names(names), "");
  EXPECT_EQ(names, sprobe::Names{"s0"});
  EXPECT_EQ(upfix::addDocuments(ix.index, {docWith("b1", "beta")}), "");
  ASSERT_EQ(reader.names(names), "");
  EXPECT_EQ(names, (sprobe::Names{"s0", "b1"}));
}

// ---- crash runs ---------------------------------------------------------------

enum class First { Update, Merge };

// The hooks of every layer, counting; at `stopAt` the writer tells the
// parent (pipe `tell`) and waits for a byte on `resume` (or its kill).
struct StopHook {
  int count = 0;
  int stopAt = 0;
  int tell = -1;
  int resume = -1;
  bool wait = true;  // false: tell and go on (a kill at a random moment)
};
StopHook gs_stop;

int onOp(char const*, char const*) {
  int n = ++gs_stop.count;
  if (n != gs_stop.stopAt) return 0;
  char c = 's';
  if (write(gs_stop.tell, &c, 1) != 1) _exit(4);
  if (gs_stop.wait && read(gs_stop.resume, &c, 1) != 1) _exit(4);
  return 0;
}
void onBlockOp(void*, char const* what) { onOp(what, ""); }

void armStop(int stopAt, int tell, int resume, bool wait) {
  gs_stop = StopHook{0, stopAt, tell, resume, wait};
  itlSetFileOpTestHook(onOp);
  voz_JnlSetTestHook(onOp);
  vozSetCommitTestHook(onOp);
  voz_BLKsetFileOpHook(onBlockOp, nullptr);
}

// The first writer of round `round`: its handle made, then the hooks armed
// until its commit; an update adds a<round>_0 and a<round>_1 (word
// "first<round>"), a merge merges what the parent committed. Exits 0 after
// a commit that returned 0; gives the count of operations through `count`
// (a counting run: stopAt 0).
int firstWriter(upfix::ApiIndex const& ix, First kind, int round, int stopAt,
                int tell, int resume, bool wait, int* count) {
  Peer p(ix);
  std::string word = "first" + std::to_string(round);
  if (kind == First::Merge) {
    ItlTyIndexMergeHandle merge = nullptr;
    if (itlHandleNewIndexMerge(p.index, &merge) != 0) return 2;
    armStop(stopAt, tell, resume, wait);
    int rc = itlIndexMergeProcess(merge);
    if (rc < 8) rc = itlIndexMergeCommit(merge);
    *count = gs_stop.count;
    armStop(0, -1, -1, false);
    itlHandleDeleteIndexMerge(&merge);
    return rc < 8 ? 0 : 3;
  }
  ItlTyIndexUpdateHandle update = nullptr;
  ItlTyDocumentIDHandle id = nullptr;
  if (itlHandleNewIndexUpdate(p.index, &update) != 0 ||
      itlHandleNewDocumentID(p.index, &id) != 0)
    return 2;
  armStop(stopAt, tell, resume, wait);
  int rc = 0;
  for (int j = 0; j < 2 && rc < 8; ++j) {
    std::string name = "a" + std::to_string(round) + "_" + std::to_string(j);
    std::string text = "common text of " + name + " " + word;
    ItlTyCCSID ccsid = 1208;
    rc = itlDocumentIDSetName(id, name.data(),
                              static_cast<uint32_t>(name.size()));
    if (rc < 8)
      rc = itlIndexUpdateDocument(update, id, ItlEnDocumentFormat_Text,
                                  nullptr, text.data(),
                                  static_cast<uint32_t>(text.size()), &ccsid,
                                  "en_US");
  }
  if (rc < 8) rc = itlIndexUpdateProcess(update);
  if (rc < 8) rc = itlIndexUpdateCommit(update);
  *count = gs_stop.count;
  armStop(0, -1, -1, false);
  itlHandleDeleteDocumentID(&id);
  itlHandleDeleteIndexUpdate(&update);
  return rc < 8 ? 0 : 3;
}

class ApiWriterLockCrash : public ::testing::TestWithParam<First> {};

TEST_P(ApiWriterLockCrash, TheSecondIsRefusedAtEveryMomentOfTheFirst) {
  First const kind = GetParam();
  uint32_t seed = testSeed();
  std::mt19937 rng(seed);
  Prepared ix;
  fs::path const& elsewhere = ix.elsewhere;
  sprobe::Names model = {"s0", "s1"};
  int round = 0;

  // A merge needs work: an update committed before each merge.
  auto beforeFirst = [&] {
    if (kind != First::Merge) return std::string();
    std::string name = "m" + std::to_string(round);
    model.insert(name);
    return upfix::addDocuments(ix.index, {docWith(name, "pending")});
  };

  // The counting run, in a child as every run.
  int counted = 0;
  {
    ASSERT_EQ(beforeFirst(), "");
    int pipes[2];
    ASSERT_EQ(pipe(pipes), 0);
    pid_t pid = fork();
    if (pid == 0) {
      int count = 0;
      int rc = firstWriter(ix, kind, round, 0, -1, -1, false, &count);
      if (write(pipes[1], &count, sizeof count) != sizeof count) _exit(5);
      _exit(rc);
    }
    close(pipes[1]);
    ASSERT_EQ(read(pipes[0], &counted, sizeof counted),
              static_cast<ssize_t>(sizeof counted));
    close(pipes[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    if (kind == First::Update) model.insert({"a0_0", "a0_1"});
  }
  ASSERT_GT(counted, 0);

  // Stops before each operation (a sanitized build: every third), then
  // random moments.
#if defined(__SANITIZE_ADDRESS__)
  constexpr int kStride = 3;
  constexpr int kRandom = 2;
#else
  constexpr int kStride = 1;
  constexpr int kRandom = 6;
#endif
  std::vector<int> moments;
  for (int k = 1; k <= counted; k += kStride) moments.push_back(k);
  std::uniform_int_distribution<int> anyOp(1, counted);
  for (int i = 0; i < kRandom; ++i) moments.push_back(-anyOp(rng));

  int killed = 0, resumed = 0, refusals = 0;
  for (int moment : moments) {
    ++round;
    bool const random = moment < 0;
    int const stopAt = random ? -moment : moment;
    SCOPED_TRACE("round " + std::to_string(round) + " stop at " +
                 std::to_string(stopAt) + (random ? " (random)" : ""));
    ASSERT_EQ(beforeFirst(), "");
    int tell[2], resume[2];
    ASSERT_EQ(pipe(tell), 0);
    ASSERT_EQ(pipe(resume), 0);
    pid_t first = fork();
    if (first == 0) {
      close(tell[0]);
      close(resume[1]);
      int count = 0;
      _exit(firstWriter(ix, kind, round, stopAt, tell[1], resume[0], !random,
                        &count));
    }
    close(tell[1]);
    close(resume[0]);
    char c = 0;
    ASSERT_EQ(read(tell[0], &c, 1), 1) << "the first writer did not stop";
    bool const kill = random || round % 2 == 0;
    if (random) {
      // The first goes on; killed after a moment while the second tries.
      std::this_thread::sleep_for(std::chrono::microseconds(
          std::uniform_int_distribution<int>(0, 20000)(rng)));
      ::kill(first, SIGKILL);
    } else {
      EXPECT_EQ(inChild([&] { return secondWriterRefused(ix, elsewhere); }), 0);
      ++refusals;
      if (kill) {
        ::kill(first, SIGKILL);
      } else if (write(resume[1], &c, 1) != 1) {
        ADD_FAILURE() << "cannot resume the first writer";
      }
    }
    close(tell[0]);
    close(resume[1]);
    int status = 0;
    waitpid(first, &status, 0);
    bool const committed = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (!kill) {
      EXPECT_TRUE(committed) << "status " << status;
      ++resumed;
    } else {
      ++killed;
    }
    // The next writer starts at once and commits.
    std::string next = "c" + std::to_string(round);
    ASSERT_EQ(upfix::addDocuments(ix.index, {docWith(next, "next" + next)}),
              "");
    model.insert(next);
    // The first writer's documents whole or not at all; each word finds
    // its own documents only.
    sprobe::Names names;
    ASSERT_EQ(sprobe::searchNames(ix.index, nullptr, ix.ctx, ix.ei, "common",
                                  names),
              "");
    std::string const a0 = "a" + std::to_string(round) + "_0";
    std::string const a1 = "a" + std::to_string(round) + "_1";
    if (kind == First::Update) {
      EXPECT_EQ(names.count(a0), names.count(a1)) << "half a commit";
      if (!kill) {
        EXPECT_EQ(names.count(a0), 1u) << "a resumed commit is lost";
      }
      if (names.count(a0) != 0) model.insert({a0, a1});
    }
    EXPECT_EQ(names, model);
    sprobe::Names own;
    ASSERT_EQ(sprobe::searchNames(ix.index, nullptr, ix.ctx, ix.ei,
                                  "next" + next, own),
              "");
    EXPECT_EQ(own, sprobe::Names{next}) << "foreign content";
    if (kind == First::Update && names.count(a0) != 0) {
      own.clear();
      ASSERT_EQ(sprobe::searchNames(ix.index, nullptr, ix.ctx, ix.ei,
                                    "first" + std::to_string(round), own),
                "");
      EXPECT_EQ(own, (sprobe::Names{a0, a1})) << "foreign content";
    }
    if (::testing::Test::HasFatalFailure()) return;
  }
  EXPECT_TRUE(fs::is_empty(elsewhere));
  std::printf("%d operations: %d refusals, %d killed, %d resumed\n", counted,
              refusals, killed, resumed);
}

INSTANTIATE_TEST_SUITE_P(Writers, ApiWriterLockCrash,
                         ::testing::Values(First::Update, First::Merge),
                         [](::testing::TestParamInfo<First> const& info) {
                           return info.param == First::Update ? "Update"
                                                              : "Merge";
                         });

}  // namespace
