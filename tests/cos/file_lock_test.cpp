// The lock helper (cos_file_lock.hpp): every lock it takes goes with the
// process that took it, never with a child of fork() that outlives it;
// only a regular file is a lock file (never a link's target, a FIFO or a
// folder); a lock on a file its name no longer names is told; the loop of
// open, lock and look goes again only for a file replaced meanwhile.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "cos_file_lock.hpp"
#include "ti_test_util.hpp"

namespace {

struct Kind {
  char const* name;
  CosEnLockKind kind;
  bool folder;  // the lock of a folder (an index made before its lock file)
};
Kind const kKinds[] = {
    {"flock", CosEnLockKind::WHOLE, false},
    {"byte", CosEnLockKind::BYTE, false},
    {"record", CosEnLockKind::RECORD, false},
    {"folder", CosEnLockKind::WHOLE, true},
};

int openFor(Kind const& k, std::string const& path) {
  return k.folder ? cosForkOpen(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0)
                  : cosLockOpen(path.c_str(), COS_LOCK_MAKE);
}

// A holder takes the lock, forks a child that lives on, and dies: the
// next process takes the lock at once, while the child still lives.
TEST(CosFileLock, EveryLockGoesWithItsHolderNeverWithItsChild) {
  for (Kind const& k : kKinds) {
    SCOPED_TRACE(k.name);
    TempDir dir("cos_file_lock");
    std::string const path = k.folder ? dir.path() : dir / "x.lck";
    int ready[2], hold[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(hold), 0);
    std::fflush(stdout);
    std::fflush(stderr);
    pid_t const holder = fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
      int const fd = openFor(k, path);
      if (fd < 0 || cosLock(fd, k.kind, true, false, 1) != 0) _exit(1);
      if (fork() == 0) {
        close(hold[1]);
        char const c = 'c';
        (void)!write(ready[1], &c, 1);
        char end = 0;
        (void)!read(hold[0], &end, 1);
        _exit(0);
      }
      _exit(0);
    }
    close(hold[0]);
    close(ready[1]);
    int status = 0;
    ASSERT_EQ(waitpid(holder, &status, 0), holder);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1);  // the child lives
    int const fd = openFor(k, path);
    ASSERT_GE(fd, 0) << errno;
    EXPECT_EQ(cosLock(fd, k.kind, true, false, 1), 0) << "the child kept the lock";
    cosLockClose(fd);
    close(hold[1]);
    close(ready[0]);
  }
}

// A lock held here is refused to another description, and given back.
TEST(CosFileLock, ASecondDescriptionIsRefusedUntilTheLockIsGivenBack) {
  TempDir dir("cos_file_lock");
  std::string const path = dir / "x.lck";
  for (CosEnLockKind kind : {CosEnLockKind::WHOLE, CosEnLockKind::BYTE}) {
    int const a = cosLockOpen(path.c_str(), COS_LOCK_MAKE);
    int const b = cosLockOpen(path.c_str(), 0);
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    EXPECT_EQ(cosLock(a, kind, true, false, 1), 0);
    EXPECT_EQ(cosLock(b, kind, true, false, 1), EWOULDBLOCK);
    EXPECT_EQ(cosLock(b, kind, false, false, 1), EWOULDBLOCK);
    if (kind == CosEnLockKind::BYTE) {
      EXPECT_TRUE(cosByteLockedElsewhere(b, 1));
    }
    cosUnlock(a, kind, 1);
    EXPECT_EQ(cosLock(b, kind, true, false, 1), 0);
    cosLockClose(a);
    cosLockClose(b);
  }
}

// Only a regular file of the name is a lock file: a link is never
// followed (its target is neither made nor locked), a FIFO never waited
// on, a folder never taken; none is there and none is to be made: ENOENT.
TEST(CosFileLock, OnlyARegularFileIsALockFile) {
  TempDir dir("cos_file_lock");
  std::string const target = dir / "target";
  ASSERT_EQ(symlink(target.c_str(), (dir / "link.lck").c_str()), 0);
  ASSERT_EQ(mkfifo((dir / "fifo.lck").c_str(), 0600), 0);
  ASSERT_EQ(mkdir((dir / "dir.lck").c_str(), 0700), 0);
  for (char const* name : {"link.lck", "fifo.lck", "dir.lck"}) {
    errno = 0;
    EXPECT_EQ(cosLockOpen((dir / name).c_str(), COS_LOCK_MAKE), -1) << name;
    EXPECT_EQ(errno, EINVAL) << name;
  }
  struct stat st;
  EXPECT_NE(lstat(target.c_str(), &st), 0) << "a link's target was made";
  errno = 0;
  EXPECT_EQ(cosLockOpen((dir / "none.lck").c_str(), 0), -1);
  EXPECT_EQ(errno, ENOENT);
  bool made = false;
  int const fd = cosLockOpen((dir / "new.lck").c_str(), COS_LOCK_MAKE, 0600, &made);
  EXPECT_GE(fd, 0);
  EXPECT_TRUE(made);
  cosLockClose(fd);
}

// A lock of a file its name no longer names (removed, or another file
// renamed over it) is told (ESTALE); the loop goes again for it alone.
TEST(CosFileLock, ALockOfAFileItsNameNoLongerNamesIsStale) {
  TempDir dir("cos_file_lock");
  std::string const path = dir / "x.lck", other = dir / "y";
  int fd = cosLockOpen(path.c_str(), COS_LOCK_MAKE);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(cosLockHeldState(fd, path.c_str()), 0);
  ASSERT_TRUE(writeFile(other, ""));
  ASSERT_EQ(std::rename(other.c_str(), path.c_str()), 0);
  EXPECT_EQ(cosLockHeldState(fd, path.c_str()), ESTALE);
  ASSERT_EQ(unlink(path.c_str()), 0);
  EXPECT_EQ(cosLockHeldState(fd, path.c_str()), ESTALE);
  cosLockClose(fd);
  int runs = 0;
  EXPECT_EQ(cosLockNamed([&] { return ++runs < 3 ? ESTALE : 0; }), 0);
  EXPECT_EQ(runs, 3);
  runs = 0;
  EXPECT_EQ(cosLockNamed([&] { return ++runs, EIO; }), EIO);
  EXPECT_EQ(runs, 1);
  runs = 0;
  EXPECT_EQ(cosLockNamed([&] { return ++runs, ESTALE; }), ESTALE);
  EXPECT_EQ(runs, COS_LOCK_ATTEMPTS);
}

}  // namespace
