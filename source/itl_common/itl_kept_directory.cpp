// itl_kept_directory.cpp: the kept commit lock file of an index, its
// shared lock and the directory's stamp (see the header for the lock file
// and the invariants).
#include "itl_kept_directory.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

#include "cos_file_lock.hpp"
#include "itl_file_util.hpp"
#include "itl_fork_release.hpp"

namespace {

constexpr int64_t kNanos = 1000000000;

// How often a shared lock opens a lock file replaced under its path before
// it fails with ESTALE.
constexpr int kReplacedAttempts = 16;

int64_t nanosOf(timespec const& t) {
  return static_cast<int64_t>(t.tv_sec) * kNanos + t.tv_nsec;
}

ItlStDirectoryStamp stampOfStat(struct stat const& sb) {
  ItlStDirectoryStamp s;
  s.device = static_cast<uint64_t>(sb.st_dev);
  s.inode = static_cast<uint64_t>(sb.st_ino);
  s.size = static_cast<uint64_t>(sb.st_size);
  s.modified = nanosOf(sb.st_mtim);
  s.changed = nanosOf(sb.st_ctim);
  s.valid = true;
  return s;
}

// This thread's outermost shared locks of index directories (invariant 5:
// a thread that holds one never waits for an announced writer).
thread_local int t_sharedHeld = 0;

// Another description of the lock file holds an announcement. A failing
// check is taken for none: the shared lock then waits as a plain lock.
bool writerAnnounced(int fd) {
  return cosByteLockedElsewhere(fd, ItlClKeptDirectory::ANNOUNCE_BYTE);
}

int64_t monotonicMillis() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// The coarse monotonic clock (its tick, 1-10 ms; read without a system
// call), in nanoseconds; 0 when it cannot be read.
int64_t coarseTick() {
  timespec now;
  if (clock_gettime(CLOCK_MONOTONIC_COARSE, &now) != 0) return 0;
  return nanosOf(now);
}

}  // namespace

int ItlClKeptDirectory::lockFileOpen(char const* path, bool make,
                                     bool shared, bool* made) {
  // The lock helper's open (cos_file_lock.hpp, rules 1 and 2).
  return cosLockOpen(path,
                     (make ? COS_LOCK_MAKE : 0) | (shared ? COS_LOCK_READER : 0),
                     0666, made);
}

void ItlClKeptDirectory::lockFileClose(int fd) { cosLockClose(fd); }

bool ItlClKeptDirectory::lock(int fd, bool exclusive) {
  int const error = cosLock(fd, CosEnLockKind::BYTE, exclusive, true, LOCK_BYTE);
  errno = error;
  return error == 0;
}

void ItlClKeptDirectory::unlock(int fd) {
  cosUnlock(fd, CosEnLockKind::BYTE, LOCK_BYTE);
}

bool ItlClKeptDirectory::announceWriter(int fd) {
  return cosLock(fd, CosEnLockKind::BYTE, false, false, ANNOUNCE_BYTE) == 0;
}

void ItlClKeptDirectory::withdrawWriter(int fd) {
  cosUnlock(fd, CosEnLockKind::BYTE, ANNOUNCE_BYTE);
}

bool ItlClKeptDirectory::waitForWriters(int fd) {
  if (t_sharedHeld > 0) return false;
  if (!writerAnnounced(fd)) return true;
  // Short sleeps, growing to a millisecond: a writer waits for the shared
  // holders it found and installs, commonly a few milliseconds.
  int64_t const giveUp = monotonicMillis() + ANNOUNCED_WAIT_MS;
  long pause = 50000;  // nanoseconds
  do {
    timespec const step{0, pause};
    nanosleep(&step, nullptr);
    if (pause < 1000000) pause *= 2;
  } while (writerAnnounced(fd) && monotonicMillis() < giveUp);
  return true;
}

void ItlClKeptDirectory::countShared(int delta) { t_sharedHeld += delta; }

ItlClKeptDirectory::~ItlClKeptDirectory() { close(); }

void ItlClKeptDirectory::close() {
  // A description inherited from a parent is closed as well, never
  // unlocked: the lock is the parent's, and stays with its own reference.
  if (iv_iFd >= 0 && iv_iDepth > 0 && iv_uiForks == itlForkCount()) {
    unlock(iv_iFd);
    --t_sharedHeld;
  }
  lockFileClose(iv_iFd);
  iv_iFd = -1;
  iv_iDepth = 0;
  iv_strPath.clear();
}

void ItlClKeptDirectory::reset() {
  close();
  forgetStamps();
}

void ItlClKeptDirectory::forgetStamps() {
  for (int w = 0; w < WATCHERS; ++w) {
    iv_astSeen[w] = ItlStDirectoryStamp();
    iv_abTrusted[w] = false;
  }
}

bool ItlClKeptDirectory::lockShared(char const* directory,
                                    char const* lockFile, bool make,
                                    ItlStDirectoryStamp& stamp) {
  // No copy of the paths: this runs for every search.
  char const* const dir =
      directory != nullptr && *directory != '\0' ? directory : ".";
  uint64_t const forks = itlForkCount();
  if (iv_iDepth > 0 && iv_uiForks == forks && iv_strPath == lockFile) {
    // Nested: the lock is held already (invariant 4).
    stamp = stampOf(dir);
    ++iv_iDepth;
    return true;
  }
  // Without a count of forks every lock opens the file afresh.
  if (iv_iFd >= 0 &&
      (iv_uiForks != forks || forks == 0 || iv_strPath != lockFile))
    close();
  // A file replaced under its path is opened again: a rename of the
  // index back and forth replaces it once per rename, each while this
  // reader waits for the renamer's lock.
  for (int attempt = 0; attempt < kReplacedAttempts; ++attempt) {
    if (iv_iFd < 0) {
      if (itlFileOpRefused("lock", lockFile)) return failed(errno);
      // A child of fork() gets a description of its own at once: one that
      // outlives this process must not keep its shared lock. Registered
      // with the open, so also when another thread forks right after it.
      iv_iFd = lockFileOpen(lockFile, make, true);
      if (iv_iFd < 0) return failed(errno);
      struct stat own;
      if (fstat(iv_iFd, &own) != 0) {
        int const error = errno;
        close();
        return failed(error);
      }
      iv_uiDevice = static_cast<uint64_t>(own.st_dev);
      iv_uiInode = static_cast<uint64_t>(own.st_ino);
      iv_uiForks = forks;
      iv_strPath = lockFile;
    }
    // Behind a writer that waits for the exclusive lock, looked for once
    // a tick of the coarse clock (invariant 5).
    int64_t const tick = coarseTick();
    if ((tick == 0 || tick != iv_iWritersLookedAt) && waitForWriters(iv_iFd))
      iv_iWritersLookedAt = coarseTick();
    if (!lock(iv_iFd, false)) {
      int const error = errno;
      close();
      return failed(error);
    }
    stamp = stampOf(dir);
    int error = stamp.valid ? 0 : errno;
    // The directory unchanged since the last full check: the file is the
    // one opened (its removal or replacement changes the directory).
    bool named = stamp.valid && unchangedFor(COMMIT_MARK, stamp);
    if (stamp.valid && !named) {
      struct stat at;
      if (lstat(lockFile, &at) == 0)
        named = static_cast<uint64_t>(at.st_dev) == iv_uiDevice &&
                static_cast<uint64_t>(at.st_ino) == iv_uiInode;
      else if (errno != ENOENT && errno != ENOTDIR)
        error = errno;
    }
    if (named) {
      iv_iDepth = 1;
      ++t_sharedHeld;
      return true;
    }
    // Gone or replaced (invariant 2). Unlocked first: a child that
    // inherited the description keeps it open past our close. A look that
    // failed otherwise than with "no such file" is no sign of either: the
    // lock is refused with its errno.
    unlock(iv_iFd);
    close();
    if (error != 0) {
      stamp = ItlStDirectoryStamp();
      return failed(error == ENOTDIR ? ENOENT : error);
    }
  }
  // Replaced again while it was opened anew.
  stamp = ItlStDirectoryStamp();
  return failed(ESTALE);
}

bool ItlClKeptDirectory::failed(int error) {
  iv_iLastError = error != 0 ? error : EIO;
  return false;
}

int ItlClKeptDirectory::heldShared() const {
  return iv_iFd >= 0 && iv_uiForks == itlForkCount() ? iv_iDepth : 0;
}

void ItlClKeptDirectory::unlockShared() {
  if (iv_iDepth <= 0 || --iv_iDepth > 0 || iv_iFd < 0) return;
  --t_sharedHeld;
  unlock(iv_iFd);
}

bool ItlClKeptDirectory::unchangedFor(Watcher watcher,
                                      ItlStDirectoryStamp const& stamp) const {
  return iv_abTrusted[watcher] && iv_astSeen[watcher].sameAs(stamp);
}

void ItlClKeptDirectory::noteChecked(Watcher watcher,
                                     ItlStDirectoryStamp const& stamp,
                                     bool verified) {
  if (!verified || !stamp.valid) {
    iv_astSeen[watcher] = ItlStDirectoryStamp();
    iv_abTrusted[watcher] = false;
    return;
  }
  iv_astSeen[watcher] = stamp;
  iv_abTrusted[watcher] = isSettled(stamp);
}

ItlStDirectoryStamp ItlClKeptDirectory::stampOf(int fd) {
  struct stat sb;
  if (fstat(fd, &sb) != 0) return ItlStDirectoryStamp();
  return stampOfStat(sb);
}

ItlStDirectoryStamp ItlClKeptDirectory::stampOf(char const* path) {
  struct stat sb;
  if (stat(path, &sb) != 0) return ItlStDirectoryStamp();
  return stampOfStat(sb);
}

bool ItlClKeptDirectory::isSettled(ItlStDirectoryStamp const& stamp) {
  return stamp.valid && itlStampSettled(stamp.modified, stamp.changed);
}
