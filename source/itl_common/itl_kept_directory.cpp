// itl_kept_directory.cpp: the kept index directory, its shared lock and
// its stamp (see the header for the invariants).
#include "itl_kept_directory.hpp"

#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "itl_file_util.hpp"
#include "itl_fork_release.hpp"

namespace {

// Counts the fork()s on the way to this process: a description opened
// under another count was inherited from a parent (invariant 1). Read
// instead of getpid(), which is a system call per lock.
std::atomic<uint64_t> g_forkGeneration{1};

void countFork() { g_forkGeneration.fetch_add(1); }

uint64_t forkGeneration() {
  static bool const registered = pthread_atfork(nullptr, nullptr,
                                                countFork) == 0;
  // Without the handler every lock opens the directory afresh.
  return registered ? g_forkGeneration.load(std::memory_order_relaxed) : 0;
}

constexpr int64_t kNanos = 1000000000;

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

bool flockRetrying(int fd, int operation) {
  while (flock(fd, operation) != 0)
    if (errno != EINTR) return false;
  return true;
}

// This thread's outermost shared locks of index directories (invariant 5:
// a thread that holds one never waits for an announced writer).
thread_local int t_sharedHeld = 0;

// The announcement byte of `fd`'s directory, as a lock request of `type`.
struct flock announceRange(short type) {
  struct flock range{};
  range.l_type = type;
  range.l_whence = SEEK_SET;
  range.l_start = ItlClKeptDirectory::ANNOUNCE_BYTE;
  range.l_len = 1;
  range.l_pid = 0;  // an open-file-description lock asks for 0
  return range;
}

// Another description of the directory holds an announcement. A failing
// check is taken for none: the shared lock then waits as a plain flock.
bool writerAnnounced(int fd) {
  struct flock probe = announceRange(F_WRLCK);
  return fcntl(fd, F_OFD_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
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

bool ItlClKeptDirectory::announceWriter(int fd) {
  struct flock range = announceRange(F_RDLCK);
  return fcntl(fd, F_OFD_SETLK, &range) == 0;
}

void ItlClKeptDirectory::withdrawWriter(int fd) {
  struct flock range = announceRange(F_UNLCK);
  fcntl(fd, F_OFD_SETLK, &range);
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
  // unlocked: the flock is the parent's, and stays with its own reference.
  if (iv_iFd >= 0 && iv_iDepth > 0 &&
      iv_uiForkGeneration == forkGeneration()) {
    flockRetrying(iv_iFd, LOCK_UN);
    --t_sharedHeld;
  }
  if (iv_iFd >= 0) {
    itlForkForget(iv_iFd);
    ::close(iv_iFd);
  }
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

bool ItlClKeptDirectory::lockShared(char const* path,
                                    ItlStDirectoryStamp& stamp) {
  // No copy of the path: this runs for every search.
  char const* const dir = path != nullptr && *path != '\0' ? path : ".";
  uint64_t const generation = forkGeneration();
  if (iv_iDepth > 0 && iv_uiForkGeneration == generation &&
      iv_strPath == dir) {
    // Nested: the lock is held already (invariant 4).
    stamp = stampOf(dir);
    ++iv_iDepth;
    return true;
  }
  if (iv_iFd >= 0 && (iv_uiForkGeneration != generation || generation == 0 ||
                      iv_strPath != dir))
    close();
  // Twice at most: a directory replaced under its path is opened again.
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (iv_iFd < 0) {
      if (itlFileOpRefused("lock", dir)) return failed(errno);
      // A child of fork() gets a description of its own at once: one that
      // outlives this process must not keep its shared lock. Registered
      // with the open, so also when another thread forks right after it.
      iv_iFd = itlForkOpen(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0,
                           ItlEnForkRelease_Reopen);
      if (iv_iFd < 0) return failed(errno);
      ItlStDirectoryStamp own = stampOf(iv_iFd);
      if (!own.valid) {
        int const error = errno;
        close();
        return failed(error);
      }
      iv_uiDevice = own.device;
      iv_uiInode = own.inode;
      iv_uiForkGeneration = generation;
      iv_strPath = dir;
    }
    // Behind a writer that waits for the exclusive lock, looked for once
    // a tick of the coarse clock (invariant 5).
    int64_t const tick = coarseTick();
    if ((tick == 0 || tick != iv_iWritersLookedAt) && waitForWriters(iv_iFd))
      iv_iWritersLookedAt = coarseTick();
    if (!flockRetrying(iv_iFd, LOCK_SH)) {
      int const error = errno;
      close();
      return failed(error);
    }
    stamp = stampOf(dir);
    int const looked = stamp.valid ? 0 : errno;
    if (stamp.valid && stamp.device == iv_uiDevice &&
        stamp.inode == iv_uiInode) {
      iv_iDepth = 1;
      ++t_sharedHeld;
      return true;
    }
    // Gone or replaced (invariant 2). Unlocked first: a child that
    // inherited the description keeps it open past our close. A look that
    // failed otherwise than with "no such file" is no sign of either: the
    // lock is refused with its errno.
    flockRetrying(iv_iFd, LOCK_UN);
    close();
    if (!stamp.valid)
      return failed(looked == ENOENT || looked == ENOTDIR ? ENOENT : looked);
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
  return iv_iFd >= 0 && iv_uiForkGeneration == forkGeneration() ? iv_iDepth
                                                                  : 0;
}

void ItlClKeptDirectory::unlockShared() {
  if (iv_iDepth <= 0 || --iv_iDepth > 0 || iv_iFd < 0) return;
  --t_sharedHeld;
  if (!flockRetrying(iv_iFd, LOCK_UN)) close();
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
