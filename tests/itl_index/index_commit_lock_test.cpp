// The commit lock of an index directory between a live writer and its
// readers: a reader that finds a commit's mark while a writer holds the
// lock waits for the writer instead of running the mark's steps beside it
// (two processes renaming and removing the same files made the writer's
// commit and the reader's load fail); without a holder the reader reads
// the mark itself. A writer that waits for the lock keeps later readers
// out, so a steady stream of them cannot keep it out, and neither a killed
// writer nor a forked child of one leaves a lock behind. A writer that
// cannot lock an existing directory is refused.
#include <gtest/gtest.h>
#include <signal.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "commit_lock_probe.hpp"
#include "index_fixture.hpp"
#include "itl_file_util.hpp"

namespace {

// Waits up to 10 s for a writer's announcement on `dir`.
bool announcedWithin(std::string const& dir) {
  auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!writerAnnounced(dir, "abc")) {
    if (std::chrono::steady_clock::now() > giveUp) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

TEST(IndexCommitLock, AReaderWaitsForALiveWritersMark) {
  ifix::Env env;
  {
    auto index = env.open();
    index->adminCreate(env.templ.c_str());
    ifix::addDocuments(*index, {u"alpha", u"beta"});
  }
  auto probe = env.open();
  std::string mark = ItlClIndexCommit::markPath(*probe);
  // A live writer: the lock held, then a mark only it can read (damaged
  // for anyone else), removed again before the lock goes.
  std::thread reader;
  int reason = -1;
  {
    ItlClIndexCommitLock writer(*probe, true);
    ASSERT_TRUE(writeFile(mark, "ICMT"));
    reader = std::thread([&] {
      ItlClErrorInfo errorInfo;
      ItlClContext context{errorInfo};
      ItlClIndex index("abc", env.indexDir.c_str(), context);
      index.init();
      reason = 0;
      try {
        index.load();
        EXPECT_EQ(ifix::documentCount(index), 2u);
      } catch (ItlClException const& e) {
        reason = e.getReasonCode();
      }
    });
    // Time for the reader to reach the lock; if it is slower it finds no
    // mark at all, which passes as well.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_EQ(std::remove(mark.c_str()), 0);
  }
  reader.join();
  EXPECT_EQ(reason, 0) << "the reader read a live writer's mark";

  // Without a holder the same damaged mark is the reader's to look at:
  // refused as damage, nothing touched.
  ASSERT_TRUE(writeFile(mark, "ICMT"));
  auto after = env.open();
  try {
    after->load();
    ADD_FAILURE() << "a damaged mark was not refused";
  } catch (ItlClException const& e) {
    EXPECT_EQ(e.getReasonCode(), ItlEnReasonCode_Index_corrupted);
  }
}

// A search's shared lock goes through the directory the index object keeps
// open: it still waits for a writer in another process, and a forked child
// that locks through the same object holds a lock of its own, which goes
// when the child is killed.
TEST(IndexCommitLock, AKeptDirectoryLockWaitsForAWriterAndDiesWithItsChild) {
  ifix::Env env;
  {
    auto index = env.open();
    index->adminCreate(env.templ.c_str());
  }
  auto probe = env.open();
  { ItlClIndexCommitLock opened(*probe, false); }  // the directory kept open
  // The child: 'w' holds the exclusive lock of a writer, 'r' the shared
  // lock through the inherited index object; says so, then writes
  // `released` before its lock goes ('w') or waits to be killed ('r').
  std::string released = env.indexDir + "/released";
  auto child = [&](char role) {
    int pipes[2];
    EXPECT_EQ(pipe(pipes), 0);
    pid_t pid = fork();
    if (pid == 0) {
      close(pipes[0]);
      if (role == 'w') {
        ItlClIndexCommitLock writer(env.indexDir.c_str(), "abc", true);
        if (write(pipes[1], &role, 1) != 1) _exit(2);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (!writeFile(released, "x")) _exit(2);
        _exit(0);
      }
      ItlClIndexCommitLock reader(*probe, false);
      if (write(pipes[1], &role, 1) != 1) _exit(2);
      for (;;) pause();
    }
    close(pipes[1]);
    char said = 0;
    EXPECT_EQ(read(pipes[0], &said, 1), 1);
    close(pipes[0]);
    return pid;
  };
  pid_t writer = child('w');
  {
    ItlClIndexCommitLock reader(*probe, false);
    EXPECT_TRUE(exists(released)) << "the search did not wait for the writer";
    EXPECT_FALSE(exclusiveFree(env.indexDir, "abc"));
  }
  int status = 0;
  waitpid(writer, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_TRUE(exclusiveFree(env.indexDir, "abc"));

  pid_t reader = child('r');
  EXPECT_FALSE(exclusiveFree(env.indexDir, "abc"));
  kill(reader, SIGKILL);
  waitpid(reader, &status, 0);
  EXPECT_TRUE(exclusiveFree(env.indexDir, "abc")) << "a killed child's lock stayed";
  { ItlClIndexCommitLock again(*probe, false); EXPECT_FALSE(exclusiveFree(env.indexDir, "abc")); }
  EXPECT_TRUE(exclusiveFree(env.indexDir, "abc"));
}

// An index made before its commit lock file (an index of an older
// library, or one whose file is gone) is locked as all were then: a
// reader takes its directory's lock shared and makes no file; the first
// exclusive lock makes the file and holds the directory's lock with its
// own, so it waits for such readers and keeps out those that come before
// the file; from then on readers lock through the file.
TEST(IndexCommitLock, AnIndexWithoutItsLockFileIsLockedThroughItsDirectory) {
  ifix::Env env;
  {
    auto index = env.open();
    index->adminCreate(env.templ.c_str());
  }
  std::string const lockFile = commitLockOf(env.indexDir, "abc");
  ASSERT_EQ(unlink(lockFile.c_str()), 0);
  auto folderFree = [&] {
    int fd = open(env.indexDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    bool const free = fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0;
    if (fd >= 0) close(fd);
    return free;
  };
  auto reader = env.open();
  std::string released = env.indexDir + "/released";
  pid_t writer = -1;
  {
    ItlClIndexCommitLock shared(*reader, false);
    EXPECT_FALSE(exists(lockFile)) << "a reader made the lock file";
    EXPECT_FALSE(folderFree()) << "the reader holds nothing";
    writer = fork();
    if (writer == 0) {
      ItlClIndexCommitLock exclusive(env.indexDir.c_str(), "abc", true);
      if (!writeFile(released, "x")) _exit(2);
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      _exit(exists(lockFile) && !exclusiveFree(env.indexDir, "abc") ? 0 : 3);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(exists(released)) << "the writer did not wait for the reader";
  }
  // A reader behind the writer: through the directory or the file, after it.
  {
    while (!exists(lockFile)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    auto later = env.open();
    ItlClIndexCommitLock shared(*later, false);
    EXPECT_TRUE(exists(released)) << "a reader got in beside the writer";
  }
  int status = 0;
  waitpid(writer, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  {
    ItlClIndexCommitLock shared(*reader, false);
    EXPECT_TRUE(folderFree()) << "the file is made: no lock of the directory";
    EXPECT_FALSE(exclusiveFree(env.indexDir, "abc"));
  }
}

// A lock that cannot open an existing index directory raises 16 naming
// it, with no descriptor left (EMFILE) or an I/O error (the test hook's
// EIO), instead of leaving its holder to go on unlocked: a commit that did
// installed its mark beside a reader's recovery, and a search that did
// returned 0 while a commit could free the pages it read. A directory that
// does not exist raises nothing.
TEST(IndexCommitLock, ALockThatCannotBeHadIsRefused) {
  ifix::Env env;
  {
    auto index = env.open();
    index->adminCreate(env.templ.c_str());
  }
  auto probe = env.open();
  struct Outcome {
    int reason = 0;
    std::string context;
  };
  auto take = [&](bool exclusive) {
    Outcome o;
    try {
      ItlClIndexCommitLock lock(*probe, exclusive);
    } catch (ItlClException const& e) {
      o.reason = e.getReasonCode();
      o.context = e.getContext();
    }
    return o;
  };
  // "File name: <directory> (<errno>)".
  auto names = [&](Outcome const& o, int error) {
    return o.context.find(env.indexDir) != std::string::npos &&
           o.context.find(" (" + std::to_string(error) + ")") !=
               std::string::npos;
  };
  // An I/O error (first: its raise also warms the sanitizers' type
  // checks, which could not open what they need with no descriptor left).
  itlSetFileOpTestHook([](char const* operation, char const*) {
    return std::strcmp(operation, "lock") == 0 ? 1 : 0;
  });
  Outcome failed = take(true);
  itlSetFileOpTestHook(nullptr);
  EXPECT_EQ(failed.reason, ItlEnReasonCode_Io_open_error);
  EXPECT_TRUE(names(failed, EIO)) << failed.context;

  // No descriptor left: the soft limit at 0 for the lock alone.
  rlimit limit{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
  rlimit none = limit;
  none.rlim_cur = 0;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &none), 0);
  Outcome exhausted = take(true);
  Outcome shared = take(false);
  setrlimit(RLIMIT_NOFILE, &limit);
  EXPECT_EQ(exhausted.reason, ItlEnReasonCode_Io_open_error);
  EXPECT_TRUE(names(exhausted, EMFILE)) << exhausted.context;
  EXPECT_EQ(shared.reason, ItlEnReasonCode_Io_open_error)
      << "a search went on without its lock";
  EXPECT_TRUE(names(shared, EMFILE)) << shared.context;
  EXPECT_EQ(take(false).reason, 0);

  EXPECT_NO_THROW(ItlClIndexCommitLock missing(
      (env.indexDir + "/not there").c_str(), "abc", true));
  EXPECT_EQ(take(true).reason, 0);
}

// A commit that waits for the exclusive lock keeps later searches out, so
// searches that follow one another cannot starve it: the lock has no
// queue, and a search that came while the commit waited got its shared
// lock at once. The search already running is waited for. The lock is
// the index's: a search of it through another index object waits as
// well, a search of another index in the directory does not. A nested
// lock of the running search, and an outermost one that its thread takes
// through another index object, do not wait: the commit waits for that
// thread.
TEST(IndexCommitLock, AWaitingCommitKeepsLaterSearchesOut) {
  ifix::Env env;
  for (char const* name : {"abc", "other"}) {
    auto index = env.open(name);
    index->adminCreate(env.templ.c_str());
  }
  auto running = env.open();
  auto later = env.open();
  auto third = env.open();
  auto elsewhere = env.open("other");
  std::atomic<int> order{0}, commitAt{0}, searchAt{0};
  auto holding = std::make_unique<ItlClIndexCommitLock>(*running, false);
  std::thread commit([&] {
    ItlClIndexCommitLock lock(env.indexDir.c_str(), "abc", true);
    commitAt = ++order;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  });
  EXPECT_TRUE(announcedWithin(env.indexDir))
      << "the waiting commit did not announce itself";
  {
    ItlClIndexCommitLock nested(*running, false);
    auto const start = std::chrono::steady_clock::now();
    ItlClIndexCommitLock sameThread(*third, false);
    EXPECT_LT(std::chrono::steady_clock::now() - start,
              std::chrono::seconds(5))
        << "a thread that holds the shared lock waited for the commit";
  }
  {
    // Another index of the directory: not held back.
    auto const start = std::chrono::steady_clock::now();
    ItlClIndexCommitLock another(*elsewhere, false);
    EXPECT_LT(std::chrono::steady_clock::now() - start,
              std::chrono::seconds(5))
        << "a search of another index waited for the commit";
    EXPECT_EQ(commitAt.load(), 0);
  }
  std::thread search([&] {
    ItlClIndexCommitLock lock(*later, false);
    searchAt = ++order;
  });
  // Time for the later search to come; a slower one comes after the
  // commit's start all the same.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  holding.reset();
  commit.join();
  search.join();
  EXPECT_LT(commitAt.load(), searchAt.load())
      << "a later search got in before the waiting commit";
  EXPECT_FALSE(writerAnnounced(env.indexDir, "abc"));
}

// A commit leaves neither its lock nor its announcement behind in another
// process: killed while it waits, the kernel drops the announcement with
// its description; and a child of fork() made while it held the lock
// shares the lock's description, yet the commit's end gives both back (a
// search used to wait for the child's end).
TEST(IndexCommitLock, NoLockOutlivesItsCommit) {
  ifix::Env env;
  {
    auto index = env.open();
    index->adminCreate(env.templ.c_str());
  }
  std::string const dir = env.indexDir;
  auto holding = std::make_unique<ItlClIndexCommitLock>(dir.c_str(), "abc", false);
  pid_t waiter = fork();
  ASSERT_GE(waiter, 0);
  if (waiter == 0) {
    ItlClIndexCommitLock lock(dir.c_str(), "abc", true);
    _exit(0);
  }
  EXPECT_TRUE(announcedWithin(dir));
  kill(waiter, SIGKILL);
  waitpid(waiter, nullptr, 0);
  EXPECT_FALSE(writerAnnounced(dir, "abc")) << "a killed commit's announcement stayed";
  holding.reset();

  auto commit = std::make_unique<ItlClIndexCommitLock>(dir.c_str(), "abc", true);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    for (;;) pause();
  }
  commit.reset();
  EXPECT_TRUE(exclusiveFree(dir, "abc")) << "a forked child kept the commit's lock";
  EXPECT_FALSE(writerAnnounced(dir, "abc"));
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
}

}  // namespace
