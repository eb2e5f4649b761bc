// The commit lock file a searcher keeps open for its shared lock: the lock
// still excludes a writer in another process in every case where a kept
// description could go wrong (a child of fork(), a lock file replaced
// under its path, nested locks), and a remembered stamp vouches for the
// directory only when it is settled and unchanged.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "itl_kept_directory.hpp"
#include "ti_test_util.hpp"

namespace {

namespace fs = std::filesystem;

// The lock file of the index "ix" in `dir`.
std::string lockOf(std::string const& dir) { return dir + "/ix.cml"; }

// Takes the lock byte of a fresh description of the lock file of `dir`.
int lockedFresh(std::string const& dir, int command, short type) {
  int fd = open(lockOf(dir).c_str(), O_RDWR | O_CLOEXEC);
  struct flock range {};
  range.l_type = type;
  range.l_whence = SEEK_SET;
  range.l_start = ItlClKeptDirectory::LOCK_BYTE;
  range.l_len = 1;
  if (fd < 0 || fcntl(fd, command, &range) != 0) {
    if (fd >= 0) close(fd);
    return -1;
  }
  return fd;
}

// Whether a fresh open of the lock file gets the exclusive lock at once.
bool exclusiveFree(std::string const& dir) {
  int const fd = lockedFresh(dir, F_OFD_SETLK, F_WRLCK);
  if (fd >= 0) close(fd);
  return fd >= 0;
}

bool lockShared(ItlClKeptDirectory& kept, std::string const& dir,
                ItlStDirectoryStamp& stamp) {
  return kept.lockShared(dir.c_str(), lockOf(dir).c_str(), true, stamp);
}

// A child that takes the kept lock file's shared lock, says so on `ready`
// and waits to be killed.
pid_t childHoldingShared(ItlClKeptDirectory& kept, std::string const& dir) {
  int pipes[2];
  EXPECT_EQ(pipe(pipes), 0);
  pid_t pid = fork();
  if (pid == 0) {
    close(pipes[0]);
    ItlStDirectoryStamp stamp;
    char ok = lockShared(kept, dir, stamp) ? 'y' : 'n';
    if (write(pipes[1], &ok, 1) != 1) _exit(2);
    for (;;) pause();
  }
  close(pipes[1]);
  char ok = 0;
  EXPECT_EQ(read(pipes[0], &ok, 1), 1);
  EXPECT_EQ(ok, 'y');
  close(pipes[0]);
  return pid;
}

void killAndReap(pid_t pid) {
  kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
}

TEST(KeptDirectory, ALockExcludesAWriterAndGoesWithItsProcess) {
  TempDir dir("kept_dir", fastTempParent());
  ItlClKeptDirectory kept;
  ItlStDirectoryStamp stamp;
  // Nested locks of one object release the lock once, at the last.
  ASSERT_TRUE(lockShared(kept, dir.path(), stamp));
  ASSERT_TRUE(lockShared(kept, dir.path(), stamp));
  EXPECT_TRUE(stamp.valid);
  EXPECT_FALSE(exclusiveFree(dir.path()));
  kept.unlockShared();
  EXPECT_FALSE(exclusiveFree(dir.path()));
  kept.unlockShared();
  EXPECT_TRUE(exclusiveFree(dir.path()));

  // A forked child inherits the open description; its lock must be its
  // own, so that killing it frees the directory (a lock taken through the
  // parent's description would stay while the parent lives).
  pid_t child = childHoldingShared(kept, dir.path());
  EXPECT_FALSE(exclusiveFree(dir.path()));
  killAndReap(child);
  EXPECT_TRUE(exclusiveFree(dir.path()));
  // And the parent's own lock still works after the fork.
  ASSERT_TRUE(lockShared(kept, dir.path(), stamp));
  EXPECT_FALSE(exclusiveFree(dir.path()));
  kept.unlockShared();
  EXPECT_TRUE(exclusiveFree(dir.path()));
}

TEST(KeptDirectory, ASharedLockWaitsForAWriterInAnotherProcess) {
  TempDir dir("kept_dir", fastTempParent());
  ItlClKeptDirectory kept;
  ItlStDirectoryStamp stamp;
  ASSERT_TRUE(lockShared(kept, dir.path(), stamp));  // kept open
  kept.unlockShared();
  std::string released = dir.path() + "/released";
  int pipes[2];
  ASSERT_EQ(pipe(pipes), 0);
  pid_t pid = fork();
  if (pid == 0) {
    if (lockedFresh(dir.path(), F_OFD_SETLKW, F_WRLCK) < 0) _exit(2);
    char c = 'x';
    if (write(pipes[1], &c, 1) != 1) _exit(2);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // Written before the lock goes: a reader that got its lock early
    // would not see it.
    FILE* f = std::fopen(released.c_str(), "w");
    if (f == nullptr) _exit(2);
    std::fclose(f);
    _exit(0);
  }
  close(pipes[1]);
  char c = 0;
  ASSERT_EQ(read(pipes[0], &c, 1), 1);
  close(pipes[0]);
  ASSERT_TRUE(lockShared(kept, dir.path(), stamp));
  EXPECT_TRUE(exists(released)) << "the shared lock did not wait";
  kept.unlockShared();
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// A lock file replaced under its path (a rename of another index over the
// name), or a directory replaced: the new file is locked. A file that is
// gone is not made again unless asked, and a directory gone holds nothing.
TEST(KeptDirectory, ALockFileReplacedUnderItsPathIsLockedAfresh) {
  TempDir parent("kept_dir", fastTempParent());
  std::string dir = parent.path() + "/ix";
  ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
  ItlClKeptDirectory kept;
  ItlStDirectoryStamp before, after;
  ASSERT_TRUE(lockShared(kept, dir, before));
  kept.unlockShared();
  ASSERT_TRUE(writeFile(dir + "/other.cml", ""));
  ASSERT_EQ(rename((dir + "/other.cml").c_str(), lockOf(dir).c_str()), 0);
  ASSERT_TRUE(lockShared(kept, dir, after));
  EXPECT_FALSE(exclusiveFree(dir)) << "the lock is on the old file";
  EXPECT_FALSE(after.sameAs(before));
  kept.unlockShared();
  ASSERT_EQ(rename(dir.c_str(), (parent.path() + "/old").c_str()), 0);
  ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
  EXPECT_FALSE(kept.lockShared(dir.c_str(), lockOf(dir).c_str(), false, after));
  EXPECT_EQ(kept.lastError(), ENOENT);
  ASSERT_TRUE(lockShared(kept, dir, after));
  EXPECT_FALSE(exclusiveFree(dir)) << "the lock is on the old directory";
  kept.unlockShared();
  // A directory gone: nothing held.
  ASSERT_EQ(unlink(lockOf(dir).c_str()), 0);
  ASSERT_EQ(rmdir(dir.c_str()), 0);
  EXPECT_FALSE(lockShared(kept, dir, after));
  EXPECT_EQ(kept.lastError(), ENOENT);
  EXPECT_FALSE(after.valid);
}

// An entry of the lock file's name that is no regular file is never
// locked, waited on or followed: EINVAL, and it stays.
TEST(KeptDirectory, AnEntryOfAnotherKindIsNoLockFile) {
  TempDir dir("kept_dir", fastTempParent());
  std::string const target = dir.path() + "/target";
  ASSERT_TRUE(writeFile(target, "mine"));
  for (int kind = 0; kind < 3; ++kind) {
    SCOPED_TRACE(kind);
    std::string const lock = lockOf(dir.path());
    int const made = kind == 0   ? mkfifo(lock.c_str(), 0600)
                     : kind == 1 ? symlink(target.c_str(), lock.c_str())
                                 : mkdir(lock.c_str(), 0700);
    ASSERT_EQ(made, 0);
    ItlClKeptDirectory kept;
    ItlStDirectoryStamp stamp;
    EXPECT_FALSE(lockShared(kept, dir.path(), stamp));
    EXPECT_EQ(kept.lastError(), EINVAL);
    EXPECT_EQ(readFile(target), "mine");
    fs::remove(lockOf(dir.path()));
  }
}

// Only a settled stamp that is still the directory's vouches for it; a
// stamp taken within the timestamp granularity of a change may be shared
// by the next change and vouches for nothing.
TEST(KeptDirectory, ASettledUnchangedStampVouchesForTheDirectory) {
  TempDir dir("kept_dir", fastTempParent());
  using W = ItlClKeptDirectory::Watcher;
  ItlClKeptDirectory kept;
  ItlStDirectoryStamp stamp;
  auto check = [&](W watcher, bool verified) {
    EXPECT_TRUE(lockShared(kept, dir.path(), stamp));
    bool unchanged = kept.unchangedFor(watcher, stamp);
    if (!unchanged) kept.noteChecked(watcher, stamp, verified);
    kept.unlockShared();
    return unchanged;
  };
  auto settle = [&] {
    for (int i = 0; i < 500 && !ItlClKeptDirectory::isSettled(stamp); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(ItlClKeptDirectory::isSettled(stamp));
  };
  W const maps = ItlClKeptDirectory::NAME_MAPS;
  W const names = ItlClKeptDirectory::DOCUMENT_NAMES;
  ASSERT_TRUE(writeFile(dir.path() + "/a", "a"));
  EXPECT_FALSE(check(maps, true));  // nothing remembered
  // Remembered, but fresh (when it still is now, it was when noted).
  bool again = check(maps, true);
  if (!ItlClKeptDirectory::isSettled(stamp)) {
    EXPECT_FALSE(again);
  }
  settle();
  check(maps, true);  // the settled stamp is remembered
  EXPECT_TRUE(check(maps, true));
  EXPECT_FALSE(kept.unchangedFor(names, stamp)) << "watchers are apart";
  // A rename into the directory, at once.
  ASSERT_TRUE(writeFile(dir.path() + "/b~", "b"));
  ASSERT_EQ(rename((dir.path() + "/b~").c_str(), (dir.path() + "/a").c_str()),
            0);
  EXPECT_FALSE(check(maps, true));
  again = check(maps, true);
  if (!ItlClKeptDirectory::isSettled(stamp)) {
    EXPECT_FALSE(again);
  }
  settle();
  // A check that verified nothing is not remembered.
  EXPECT_FALSE(check(names, false));
  EXPECT_FALSE(check(names, false));
  EXPECT_FALSE(check(names, true));
  EXPECT_TRUE(check(names, true));
  kept.forgetStamps();
  EXPECT_FALSE(check(maps, true));
  EXPECT_FALSE(check(names, true));
}

}  // namespace
