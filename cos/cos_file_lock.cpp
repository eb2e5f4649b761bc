// cos_file_lock.cpp: the locks of files (see the header for the rules).
//
// The registry of descriptors released in a child of fork() is a vector
// under a mutex. The prepare handler of pthread_atfork takes the mutex, so
// that no other thread changes the vector while the process forks; the
// parent handler gives it back; the child handler, running alone in the
// child, replaces each registered descriptor (async-signal-safe calls
// only: open, dup3, close) and gives the mutex back.
#include "cos_file_lock.hpp"
#include "cos_file_maker.hpp"

#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <new>
#include <vector>

namespace {

std::mutex gs_mutex;
std::vector<int>* gs_pRegistered = nullptr;  // made once, never freed
std::once_flag gs_once;

// The forks on the way to this process. Lock-free, so the child handler
// may count before anything else runs there.
std::atomic<uint64_t> gs_forks{1};
bool gs_bCounting = false;  // the handlers are registered

void prepare() { gs_mutex.lock(); }
void parent() { gs_mutex.unlock(); }

// Makes `fd` refer to a description of the child's own.
void detach(int fd) {
  int const fresh = open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (fresh >= 0) {
    dup3(fresh, fd, O_CLOEXEC);
    close(fresh);
  } else {
    // No descriptor to put in its place: the child's copy goes.
    close(fd);
  }
}

void child() {
  gs_forks.fetch_add(1);
  if (gs_pRegistered != nullptr)
    for (int fd : *gs_pRegistered) detach(fd);
  gs_mutex.unlock();
}

void install() {
  gs_pRegistered = new (std::nothrow) std::vector<int>();
  gs_bCounting = pthread_atfork(prepare, parent, child) == 0;
}

// Registers `fd`; false when it cannot be. REQUIRES: gs_mutex held.
bool registerLocked(int fd) {
  if (gs_pRegistered == nullptr) return false;
  try {
    gs_pRegistered->push_back(fd);
  } catch (...) {
    return false;
  }
  return true;
}

// One byte of a file as a lock request of `type` (an open-file-
// description lock asks for pid 0); `byte` -1: the whole file.
struct flock rangeOf(short type, long byte) {
  struct flock range{};
  range.l_type = type;
  range.l_whence = SEEK_SET;
  range.l_start = byte < 0 ? 0 : byte;
  range.l_len = byte < 0 ? 0 : 1;
  range.l_pid = 0;
  return range;
}

int errnoOr(int fallback) { return errno != 0 ? errno : fallback; }

}  // namespace

int cosForkOpen(char const* path, int flags, unsigned mode) {
  return cosForkOpenAt(AT_FDCWD, path, flags, mode);
}

int cosForkOpenAt(int dirfd, char const* path, int flags, unsigned mode) {
  std::call_once(gs_once, install);
  std::lock_guard<std::mutex> lock(gs_mutex);
  // open(2) itself where no folder is given: the fault tests interpose it.
  int const fd = dirfd == AT_FDCWD
                     ? open(path, flags, static_cast<mode_t>(mode))
                     : openat(dirfd, path, flags, static_cast<mode_t>(mode));
  if (fd < 0) return -1;
  if (!registerLocked(fd)) {
    close(fd);
    errno = ENOMEM;
    return -1;
  }
  return fd;
}

void cosForkRegister(int fd) {
  if (fd < 0) return;
  std::call_once(gs_once, install);
  std::lock_guard<std::mutex> lock(gs_mutex);
  registerLocked(fd);
}

void cosForkForget(int fd) {
  if (fd < 0) return;
  std::lock_guard<std::mutex> lock(gs_mutex);
  if (gs_pRegistered == nullptr) return;
  auto const it =
      std::find(gs_pRegistered->begin(), gs_pRegistered->end(), fd);
  if (it != gs_pRegistered->end()) gs_pRegistered->erase(it);
}

uint64_t cosForkCount() {
  std::call_once(gs_once, install);
  return gs_bCounting ? gs_forks.load(std::memory_order_relaxed) : 0;
}

int cosLockOpen(char const* path, unsigned how, unsigned mode, bool* made) {
  if (made != nullptr) *made = false;
  // Never through a link (its target would be another's), never waiting
  // on a FIFO.
  int const flags = O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
  int fd = cosForkOpen(path, O_RDWR | flags, 0);
  // Made here, or by another opener in between (then opened as it is).
  for (int attempt = 0; fd < 0 && errno == ENOENT &&
                        (how & COS_LOCK_MAKE) != 0 && attempt < 8;
       ++attempt) {
    // Given to the user its place names (cos_file_maker.hpp), or gone
    // (the failure to give it ends the turns: no ENOENT).
    fd = cosOpenMade(path, O_RDWR | flags, mode, cosForkOpen);
    if (fd >= 0 && made != nullptr) *made = true;
    if (fd < 0 && errno == EEXIST) fd = cosForkOpen(path, O_RDWR | flags, 0);
  }
  // A place the process may read but not write: an existing file still
  // takes a shared lock. With none there, the refused creation is the
  // failure.
  if (fd < 0 && (how & COS_LOCK_READER) != 0 &&
      (errno == EACCES || errno == EROFS)) {
    int const refused = errno;
    fd = cosForkOpen(path, O_RDONLY | flags, 0);
    if (fd < 0 && (how & COS_LOCK_MAKE) != 0 &&
        (errno == ENOENT || errno == ENOTDIR))
      errno = refused;
  }
  if (fd < 0) {
    // A socket, a folder or a link of the name is no lock file.
    int const error = errno;
    struct stat st;
    errno = (error == ENXIO || error == EISDIR || error == ELOOP ||
             error == EOPNOTSUPP) &&
                    lstat(path, &st) == 0 && !S_ISREG(st.st_mode)
                ? EINVAL
                : error;
    return -1;
  }
  struct stat st;
  int const error = fstat(fd, &st) != 0 ? errnoOr(EIO)
                    : S_ISREG(st.st_mode) ? 0
                                          : EINVAL;
  if (error == 0) return fd;
  cosLockClose(fd);
  errno = error;
  return -1;
}

void cosLockClose(int fd) {
  if (fd < 0) return;
  cosForkForget(fd);
  close(fd);
}

int cosLock(int fd, CosEnLockKind kind, bool exclusive, bool wait,
            long byte) {
  for (;;) {
    int rc;
    if (kind == CosEnLockKind::WHOLE) {
      rc = flock(fd, (exclusive ? LOCK_EX : LOCK_SH) | (wait ? 0 : LOCK_NB));
    } else {
      struct flock range = rangeOf(exclusive ? F_WRLCK : F_RDLCK,
                                   kind == CosEnLockKind::BYTE ? byte : -1);
      int const command = kind == CosEnLockKind::BYTE
                              ? (wait ? F_OFD_SETLKW : F_OFD_SETLK)
                              : (wait ? F_SETLKW : F_SETLK);
      rc = fcntl(fd, command, &range);
    }
    if (rc == 0) return 0;
    if (errno == EINTR) continue;
    // A lock held elsewhere: flock says EWOULDBLOCK, fcntl EAGAIN or
    // EACCES.
    if (errno == EAGAIN || (kind != CosEnLockKind::WHOLE && errno == EACCES))
      return EWOULDBLOCK;
    return errnoOr(EIO);
  }
}

void cosUnlock(int fd, CosEnLockKind kind, long byte) {
  if (kind == CosEnLockKind::WHOLE) {
    while (flock(fd, LOCK_UN) != 0 && errno == EINTR) {
    }
    return;
  }
  struct flock range =
      rangeOf(F_UNLCK, kind == CosEnLockKind::BYTE ? byte : -1);
  int const command = kind == CosEnLockKind::BYTE ? F_OFD_SETLK : F_SETLK;
  while (fcntl(fd, command, &range) != 0 && errno == EINTR) {
  }
}

bool cosByteLockedElsewhere(int fd, long byte) {
  struct flock probe = rangeOf(F_WRLCK, byte);
  return fcntl(fd, F_OFD_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
}

int cosLockHeldState(int fd, char const* path) {
  struct stat held, named;
  if (fstat(fd, &held) != 0) return errnoOr(EIO);
  if (stat(path, &named) != 0) {
    int const error = errnoOr(EIO);
    return error == ENOENT || error == ENOTDIR ? ESTALE : error;
  }
  return named.st_dev == held.st_dev && named.st_ino == held.st_ino ? 0
                                                                     : ESTALE;
}
