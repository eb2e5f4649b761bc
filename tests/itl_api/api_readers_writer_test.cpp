// Readers and a writer at once, each in a process of its own: four forked
// readers search the index in a loop through the exported functions while
// the test process commits 50 updates (three documents in, one out) and
// then a merge. Every search must succeed and find exactly the documents
// of one committed state (the model's names, each hit's name resolving),
// a state no older than the last commit finished before the search began
// and no newer than the one in flight when it ended. Readers must not wait
// for the writer: with a transaction processed and not yet committed, the
// writer waits until every reader has finished searches begun after that
// point (a reader blocked by the writer would never get there; the wait
// only gives up after a minute, to fail rather than hang).
//
// Two readers open a new index handle for every search; the other two keep
// one index handle for their life and make a new search handle each time.
//
// Then readers that never pause, threads of the test process or processes
// of their own, beside a writer that commits without waiting for them: its
// commits must all get through. And a writer's start must not wait for a
// search that runs.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "itl_api.h"
#include "itl_index_commit.hpp"
#include "search_probe.hpp"
#include "update_fixture.hpp"

namespace {

constexpr int kReaders = 4;
// Readers beside a writer that commits without waiting for them (a
// sanitized build, on the CI's two cores, runs four).
#if defined(__SANITIZE_ADDRESS__)
constexpr int kNonstopReaders = 4;
#else
constexpr int kNonstopReaders = 8;
#endif
constexpr int kSlots = 8;
static_assert(kReaders <= kSlots && kNonstopReaders <= kSlots, "slots");
// A sanitized build, whose updates and searches run some twenty times
// slower, commits 12 updates and waits for the readers' progress before
// every third commit and the merge's (the plain build: 50, and at each).
#if defined(__SANITIZE_ADDRESS__)
constexpr int kUpdates = 12;
constexpr int kProgressEvery = 3;
#else
constexpr int kUpdates = 50;
constexpr int kProgressEvery = 1;
#endif
constexpr int kMergeState = kUpdates + 1;  // the merge changes no name

using Names = sprobe::Names;

// The names of state `s` (s updates committed; the merge is state
// kUpdates + 1):
// "s0".."s2" from the start, update i adds "u<i>_0".."u<i>_2" and removes
// "u<i-1>_0".
Names modelNames(int s) {
  Names names = {"s0", "s1", "s2"};
  int updates = std::min(s, kUpdates);
  for (int i = 0; i < updates; ++i) {
    for (int j = 0; j < 3; ++j)
      names.insert("u" + std::to_string(i) + "_" + std::to_string(j));
    if (i > 0) names.erase("u" + std::to_string(i - 1) + "_0");
  }
  return names;
}

// Shared between the processes (an anonymous shared mapping made before
// the forks).
struct Shared {
  std::atomic<int> committed;  // states committed so far by the writer
  std::atomic<int> stop;
  std::atomic<uint64_t> searches[kSlots];
  std::atomic<uint64_t> failures[kSlots];
  int lastState[kSlots];
  char firstFailure[kSlots][512];
};

struct Reader {
  int slot;
  std::string dir;
  Shared* shared;
  bool keepIndex;
  // A sanitized build leaves the writer some of the cores between
  // searches, unless the test wants readers that never pause.
  bool pause = kProgressEvery > 1;

  ItlTyErrorInfoHandle ei = nullptr;
  ItlTyContextHandle ctx = nullptr;
  ItlTyIndexHandle kept = nullptr;

  std::string reason(char const* what, int rc) const {
    return upfix::describe(ei, what, rc);
  }

  // One search for "common" on `index`; its hits' names into `names`.
  std::string search(ItlTyIndexHandle index, Names& names) {
    return sprobe::searchNames(index, nullptr, ctx, ei, "common", names);
  }

  std::string once() {
    int before = shared->committed.load();
    Names names;
    std::string failure;
    ItlTyIndexHandle index = kept;
    if (index == nullptr) {
      int rc = itlHandleNewIndex(ctx, "ix", dir.c_str(), &index);
      if (rc < 8) rc = itlIndexSetWorkingDirectory(index, dir.c_str());
      if (rc >= 8) failure = reason("itlHandleNewIndex", rc);
    }
    if (failure.empty()) failure = search(index, names);
    if (kept == nullptr && index != nullptr) itlHandleDeleteIndex(&index);
    if (!failure.empty()) return failure;
    int after = shared->committed.load();
    // The state a search finds: one committed before it ended, or the
    // one being committed; never one older than it could see at its start.
    for (int s = std::min(after + 1, kMergeState); s >= before; --s) {
      if (names == modelNames(s)) {
        if (s < shared->lastState[slot]) {
          return "state " + std::to_string(s) + " after state " +
                 std::to_string(shared->lastState[slot]);
        }
        shared->lastState[slot] = s;
        return "";
      }
    }
    std::string found;
    for (std::string const& n : names) found += " " + n;
    return std::to_string(names.size()) + " names match no state in " +
           std::to_string(before) + ".." + std::to_string(after + 1) + ":" +
           found.substr(0, 300);
  }

  // Searches until `stop`, with handles of its own.
  void loop() {
    itlHandleNewErrorInfo(&ei);
    itlHandleNewContext(&ctx, ei);
    if (keepIndex) {
      itlHandleNewIndex(ctx, "ix", dir.c_str(), &kept);
      itlIndexSetWorkingDirectory(kept, dir.c_str());
    }
    while (shared->stop.load() == 0) {
      std::string failure = once();
      if (!failure.empty() && shared->failures[slot]++ == 0) {
        std::snprintf(shared->firstFailure[slot],
                      sizeof shared->firstFailure[slot], "%s",
                      failure.c_str());
      }
      ++shared->searches[slot];
      if (pause) usleep(5000);
    }
    if (kept != nullptr) itlHandleDeleteIndex(&kept);
    itlHandleDeleteContext(&ctx);
    itlHandleDeleteErrorInfo(&ei);
  }

  // The same in a forked process, which ends with it.
  [[noreturn]] void run() {
    loop();
    _exit(0);
  }
};

// The writer's transactions, with a pause between process and commit.
class Writer {
 public:
  Writer(upfix::ApiIndex& ix, Shared* shared, std::vector<pid_t> const& pids,
         int readers = kReaders)
      : iv_rIx(ix), iv_pShared(shared), iv_pids(pids), iv_iReaders(readers) {}

  // Waits until every reader has finished two more searches (so at least
  // one begun after the call); false when a reader died or a minute passed.
  bool readersProgress() {
    uint64_t start[kSlots];
    for (int r = 0; r < iv_iReaders; ++r) start[r] = iv_pShared->searches[r];
    auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    for (;;) {
      bool all = true;
      for (int r = 0; r < iv_iReaders; ++r)
        all = all && iv_pShared->searches[r] >= start[r] + 2;
      if (all) return true;
      for (pid_t pid : iv_pids) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
          ADD_FAILURE() << "reader " << pid << " ended, status " << status;
          return false;
        }
      }
      if (std::chrono::steady_clock::now() > giveUp) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

  // Update i: adds u<i>_0..2, removes u<i-1>_0.
  std::string update(int i, bool waitForReaders = true) {
    ItlTyErrorInfoHandle ei = upfix::errorInfoOf(iv_rIx.index);
    ItlTyIndexUpdateHandle update = nullptr;
    ItlTyDocumentIDHandle id = nullptr;
    int rc = itlHandleNewIndexUpdate(iv_rIx.index, &update);
    if (rc >= 8) return upfix::describe(ei, "itlHandleNewIndexUpdate", rc);
    rc = itlHandleNewDocumentID(iv_rIx.index, &id);
    std::string failure;
    for (int j = 0; j < 3 && rc < 8; ++j) {
      std::string name = "u" + std::to_string(i) + "_" + std::to_string(j);
      std::string text = "common words of update " + std::to_string(i) +
                         " and its document " + name;
      ItlTyCCSID ccsid = 1208;
      rc = itlDocumentIDSetName(id, name.data(),
                                static_cast<uint32_t>(name.size()));
      if (rc < 8)
        rc = itlIndexUpdateDocument(update, id, ItlEnDocumentFormat_Text,
                                    nullptr, text.data(),
                                    static_cast<uint32_t>(text.size()),
                                    &ccsid, "en_US");
    }
    if (rc < 8 && i > 0) {
      std::string name = "u" + std::to_string(i - 1) + "_0";
      rc = itlDocumentIDSetName(id, name.data(),
                                static_cast<uint32_t>(name.size()));
      if (rc < 8) rc = itlIndexUpdateRemoveDocument(update, id);
    }
    if (rc < 8) rc = itlIndexUpdateProcess(update);
    if (rc >= 8) failure = upfix::describe(ei, "update", rc);
    if (failure.empty() && waitForReaders && i % kProgressEvery == 0 &&
        !readersProgress())
      failure = "readers made no progress before commit " + std::to_string(i);
    if (failure.empty()) {
      rc = itlIndexUpdateCommit(update);
      if (rc >= 8) failure = upfix::describe(ei, "itlIndexUpdateCommit", rc);
    }
    if (!failure.empty()) itlIndexUpdateRollback(update);
    itlHandleDeleteDocumentID(&id);
    itlHandleDeleteIndexUpdate(&update);
    return failure;
  }

  std::string merge(bool waitForReaders = true) {
    ItlTyErrorInfoHandle ei = upfix::errorInfoOf(iv_rIx.index);
    ItlTyIndexMergeHandle merge = nullptr;
    int rc = itlHandleNewIndexMerge(iv_rIx.index, &merge);
    if (rc < 8) rc = itlIndexMergeProcess(merge);
    std::string failure;
    if (rc >= 8) failure = upfix::describe(ei, "merge", rc);
    if (failure.empty() && waitForReaders && !readersProgress())
      failure = "readers made no progress before the merge's commit";
    if (failure.empty()) {
      rc = itlIndexMergeCommit(merge);
      if (rc >= 8) failure = upfix::describe(ei, "itlIndexMergeCommit", rc);
    }
    if (merge != nullptr) itlHandleDeleteIndexMerge(&merge);
    return failure;
  }

 private:
  upfix::ApiIndex& iv_rIx;
  Shared* iv_pShared;
  std::vector<pid_t> const& iv_pids;
  int iv_iReaders;
};

// State 0 ("s0".."s2") committed, `ix` opened again.
std::string commitStateZero(upfix::ApiIndex& ix) {
  std::string failure = upfix::addDocuments(
      ix.index,
      {upfix::Document("s0", ItlEnDocumentFormat_Text, "common one"),
       upfix::Document("s1", ItlEnDocumentFormat_Text, "common two"),
       upfix::Document("s2", ItlEnDocumentFormat_Html, "<p>common three</p>")});
  ix.reopen();
  return failure;
}

// The record the processes share, in an anonymous shared mapping (made
// before the forks); null when it cannot be made.
Shared* newShared() {
  void* memory = mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE,
                      MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  return memory == MAP_FAILED ? nullptr : new (memory) Shared();
}

// Every search of the first `readers` readers succeeded, and the last
// found state `last`.
void expectReadersFound(Shared const& shared, int readers, int last) {
  for (int r = 0; r < readers; ++r) {
    SCOPED_TRACE("reader " + std::to_string(r));
    EXPECT_EQ(shared.failures[r].load(), 0u) << shared.firstFailure[r];
    EXPECT_EQ(shared.lastState[r], last);
    std::printf("reader %d: %llu searches\n", r,
                static_cast<unsigned long long>(shared.searches[r].load()));
  }
}

TEST(ApiReadersWriter, SearchesSeeWholeStatesWhileUpdatesAndAMergeCommit) {
  upfix::ApiIndex ix;
  ASSERT_EQ(commitStateZero(ix), "");
  Shared* shared = newShared();
  ASSERT_NE(shared, nullptr);
  std::vector<pid_t> pids;
  for (int r = 0; r < kReaders; ++r) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      Reader{r, ix.dir.path(), shared, r >= 2}.run();
    }
    pids.push_back(pid);
  }

  Writer writer(ix, shared, pids);
  std::string failure;
  for (int i = 0; i < kUpdates && failure.empty(); ++i) {
    failure = writer.update(i);
    if (failure.empty()) shared->committed = i + 1;
  }
  if (failure.empty()) failure = writer.merge();
  if (failure.empty()) shared->committed = kMergeState;
  // The readers' searches after the last commit find the last state.
  bool progressed = failure.empty() && writer.readersProgress();
  shared->stop = 1;
  for (pid_t pid : pids) {
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "reader status " << status;
  }
  EXPECT_EQ(failure, "");
  EXPECT_TRUE(progressed);
  expectReadersFound(*shared, kReaders, kMergeState);
  munmap(shared, sizeof(Shared));

  ix.reopen();
  EXPECT_EQ(ix.count(), modelNames(kMergeState).size());
  EXPECT_EQ(upfix::addDocuments(
                ix.index,
                {upfix::Document("last", ItlEnDocumentFormat_Text, "common")}),
            "");
}

// The same without processes: an index handle kept open across commits of
// another handle (adds, a removal, a merge) answers each new search with
// the documents of the last commit and resolves every hit's name.
TEST(ApiReadersWriter, AKeptHandleSeesLaterCommitsWithTheirNames) {
  upfix::ApiIndex ix;
  ASSERT_EQ(upfix::addDocuments(
                ix.index, {upfix::Document("s0", ItlEnDocumentFormat_Text,
                                           "common zero")}),
            "");
  ix.reopen();
  Shared shared{};
  Reader reader{0, ix.dir.path(), &shared, true};
  reader.ei = ix.ei;
  reader.ctx = ix.ctx;
  ASSERT_EQ(itlHandleNewIndex(ix.ctx, "ix", ix.dir.path().c_str(),
                              &reader.kept),
            0);
  itlIndexSetWorkingDirectory(reader.kept, ix.dir.path().c_str());
  Names found;
  ASSERT_EQ(reader.search(reader.kept, found), "");
  EXPECT_EQ(found, Names({"s0"}));

  std::vector<pid_t> none;
  Writer writer(ix, &shared, none);
  Names expected = {"s0"};
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(writer.update(i, false), "");
    expected = modelNames(i + 1);
    expected.erase("s1");
    expected.erase("s2");
    found.clear();
    ASSERT_EQ(reader.search(reader.kept, found), "") << "after update " << i;
    EXPECT_EQ(found, expected) << "after update " << i;
  }
  ASSERT_EQ(writer.merge(false), "");
  found.clear();
  ASSERT_EQ(reader.search(reader.kept, found), "");
  EXPECT_EQ(found, expected);
  itlHandleDeleteIndex(&reader.kept);
}


// Readers that never pause (eight, four sanitized, each keeping its index
// handle), as threads of this process or as processes of their own, beside
// a writer that commits update after update without waiting for them. A
// flock has no queue: a commit's exclusive lock waited while any search
// held the lock shared, and searches that followed one another without a
// pause kept it out (with eight such readers, no commit or one in a
// minute). Every commit must get through while the readers go on (the
// deadline only catches a writer kept out), and every search still finds
// one whole committed state.
#if defined(__SANITIZE_ADDRESS__)
constexpr int kNonstopCommits = 4;
#else
constexpr int kNonstopCommits = 12;
#endif
static_assert(kNonstopCommits <= kUpdates, "states beyond the model");

void commitBesideNonstopReaders(bool processes) {
  upfix::ApiIndex ix;
  ASSERT_EQ(commitStateZero(ix), "");
  Shared* shared = newShared();
  ASSERT_NE(shared, nullptr);
  std::vector<pid_t> pids;
  std::vector<std::thread> threads;
  for (int r = 0; r < kNonstopReaders; ++r) {
    Reader reader{r, ix.dir.path(), shared, true};
    reader.pause = false;
    if (!processes) {
      threads.emplace_back([reader]() mutable { reader.loop(); });
      continue;
    }
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) reader.run();
    pids.push_back(pid);
  }

  Writer writer(ix, shared, pids, kNonstopReaders);
  bool const started = writer.readersProgress();
  std::atomic<int> done{0};
  std::atomic<bool> finished{false};
  std::string failure;
  std::thread committer([&] {
    for (int i = 0; i < kNonstopCommits && failure.empty(); ++i) {
      failure = writer.update(i, false);
      if (failure.empty()) shared->committed = done = i + 1;
    }
    finished = true;
  });
  auto const giveUp =
      std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (!finished && std::chrono::steady_clock::now() < giveUp)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  int const inTime = done.load();
  // The searches after the last commit find its state.
  bool const progressed = finished && writer.readersProgress();
  shared->stop = 1;
  committer.join();
  for (std::thread& t : threads) t.join();
  for (pid_t pid : pids) {
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "reader status " << status;
  }
  EXPECT_TRUE(started) << "the readers did not start";
  EXPECT_EQ(inTime, kNonstopCommits)
      << "commits done within a minute beside readers that never pause";
  EXPECT_EQ(failure, "");
  EXPECT_TRUE(progressed);
  expectReadersFound(*shared, kNonstopReaders, kNonstopCommits);
  munmap(shared, sizeof(Shared));
}

TEST(ApiReadersWriter, CommitsGetInBesideReaderThreadsThatNeverPause) {
  commitBesideNonstopReaders(false);
}

TEST(ApiReadersWriter, CommitsGetInBesideReaderProcessesThatNeverPause) {
  commitBesideNonstopReaders(true);
}

// A writer's start does not wait for the searches: the start of an
// update, a merge and a document-map migration took the commit lock
// exclusively even with no commit left to finish, so each waited for
// every search already running (and, as searches follow one another, for
// a pause between them). Here a search holds the lock shared (through a
// description of the index directory of its own) while each writer
// starts and does its work; the update's commit then waits for the
// search to end, and gets in once it has.
TEST(ApiReadersWriter, AWritersStartDoesNotWaitForARunningSearch) {
  struct Role {
    char const* what;
    // Runs the writer: `stage` set to 1 after its start and work, then
    // its commit; "" or the first failure.
    std::function<std::string(upfix::ApiIndex&, std::atomic<int>&)> run;
    bool commitWaits;
  };
  auto update = [](upfix::ApiIndex& ix, std::atomic<int>& stage) {
    return upfix::addDocuments(
        ix.index,
        {upfix::Document("late", ItlEnDocumentFormat_Text, "common late")},
        "en_US", {}, [&] { stage = 1; });
  };
  auto merge = [](upfix::ApiIndex& ix, std::atomic<int>& stage) {
    ItlTyIndexMergeHandle merge = nullptr;
    int rc = itlHandleNewIndexMerge(ix.index, &merge);
    if (rc < 8) rc = itlIndexMergeProcess(merge);
    stage = 1;
    if (rc < 8) rc = itlIndexMergeCommit(merge);
    if (merge != nullptr) itlHandleDeleteIndexMerge(&merge);
    return rc < 8 ? "" : upfix::describe(ix.ei, "merge", rc);
  };
  auto migration = [](upfix::ApiIndex& ix, std::atomic<int>& stage) {
    ItlTyNameMapMigrationHandle migration = nullptr;
    int rc = itlHandleNewNameMapMigrationR3(ix.index, 32, false, &migration);
    stage = 1;
    if (migration != nullptr) itlHandleDeleteNameMapMigrationR3(&migration);
    return rc < 8 ? "" : upfix::describe(ix.ei, "migration", rc);
  };
  for (Role const& w : {Role{"update", update, true},
                        Role{"merge", merge, false},
                        Role{"migration", migration, false}}) {
    SCOPED_TRACE(w.what);
    upfix::ApiIndex ix;
    for (char const* name : {"a", "b"})
      ASSERT_EQ(upfix::addDocuments(
                    ix.index, {upfix::Document(name, ItlEnDocumentFormat_Text,
                                               "common words")}),
                "");
    ix.reopen();
    auto search =
        std::make_unique<ItlClIndexCommitLock>(ix.dir.path().c_str(),
                                               ix.name.c_str(), false);
    std::atomic<int> stage{0};
    std::string failure;
    std::thread writer([&] {
      failure = w.run(ix, stage);
      stage = 2;
    });
    auto const giveUp =
        std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (stage == 0 && std::chrono::steady_clock::now() < giveUp)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_NE(stage.load(), 0) << "the start waited for a running search";
    if (w.commitWaits) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      EXPECT_EQ(stage.load(), 1) << "the commit did not wait for the search";
    }
    search.reset();
    writer.join();
    EXPECT_EQ(failure, "");
  }
}

}  // namespace
