// ti_nfs_locks.hpp: the locking rules of an NFS client, for a test program
// on a local disk.
//
//   tinfs::enable(true);   // from now on, in this process and its children
//   ... the calls under test ...
//   tinfs::enable(false);
//
// On an NFS client flock() is emulated by a lock of the whole file on the
// server (flock(2), "NFS details"): an exclusive lock needs a descriptor
// open for writing, and a lock of a folder is no lock of the server's at
// all (the locks of a folder's description stay on the client, another
// host never sees them). While enabled, flock() and the lock commands of
// fcntl() refuse with EBADF what an NFS volume would refuse or not carry:
// any lock of a descriptor that is no regular file, and an exclusive lock
// (LOCK_EX, F_WRLCK) of one not open for writing. Everything else goes to
// the C library. Counts of the refusals tell a test whether the rule was
// met at all.
//
// Include it in exactly one source file of a program: it defines flock,
// fcntl and fcntl64, which take the place of the C library's in the
// program and in every shared library it loads.
#ifndef TESTS_COMMON_TI_NFS_LOCKS_HPP
#define TESTS_COMMON_TI_NFS_LOCKS_HPP

#include <fcntl.h>
#include <stdarg.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <atomic>
#include <cerrno>

#include "ti_interpose.hpp"

namespace tinfs {

struct State {
  std::atomic<bool> enabled{false};
  std::atomic<int> refused{0};  // locks refused since enable(true)
};

inline State& state() {
  static State s;
  return s;
}

inline void enable(bool on) {
  state().refused = 0;
  state().enabled = on;
}

inline int refused() { return state().refused; }

// Whether an NFS client would take a lock of `type` (exclusive or not) on
// the descriptor `fd`.
inline bool allowed(int fd, bool exclusive) {
  struct stat st;
  if (fstat(fd, &st) != 0) return true;  // the call itself says why
  int const access = fcntl(fd, F_GETFL) & O_ACCMODE;
  bool const ok = S_ISREG(st.st_mode) && (!exclusive || access != O_RDONLY);
  if (!ok) ++state().refused;
  return ok;
}

inline bool isLockCommand(int cmd) {
  return cmd == F_SETLK || cmd == F_SETLKW || cmd == F_GETLK ||
         cmd == F_OFD_SETLK || cmd == F_OFD_SETLKW || cmd == F_OFD_GETLK;
}

// The rule for an fcntl lock command with its argument; true: go on.
inline bool fcntlAllowed(int fd, int cmd, void* arg) {
  if (!state().enabled || !isLockCommand(cmd) || arg == nullptr) return true;
  auto* range = static_cast<struct flock*>(arg);
  if (range->l_type == F_UNLCK) return true;
  // A look (GETLK) asks of a folder as a lock would.
  bool const exclusive =
      range->l_type == F_WRLCK && cmd != F_GETLK && cmd != F_OFD_GETLK;
  return allowed(fd, exclusive);
}

}  // namespace tinfs

extern "C" int flock(int fd, int operation) {
  using Fn = int (*)(int, int);
  static Fn const next = tiNextDefinition<Fn>("flock");
  if (tinfs::state().enabled && (operation & (LOCK_SH | LOCK_EX)) != 0 &&
      !tinfs::allowed(fd, (operation & LOCK_EX) != 0)) {
    errno = EBADF;
    return -1;
  }
  return next(fd, operation);
}

namespace tinfs {

// fcntl (`name`, one of the C library's two names of it) with its one
// argument after `cmd` (a pointer, or an int passed as one), under the rule.
inline int fcntlUnder(char const* name, int fd, int cmd, void* arg) {
  using Fn = int (*)(int, int, void*);
  if (!fcntlAllowed(fd, cmd, arg)) {
    errno = EBADF;
    return -1;
  }
  return tiNextDefinition<Fn>(name)(fd, cmd, arg);
}

}  // namespace tinfs

extern "C" int fcntl(int fd, int cmd, ...) {
  va_list args;
  va_start(args, cmd);
  void* arg = va_arg(args, void*);
  va_end(args);
  return tinfs::fcntlUnder("fcntl", fd, cmd, arg);
}

extern "C" int fcntl64(int fd, int cmd, ...) {
  va_list args;
  va_start(args, cmd);
  void* arg = va_arg(args, void*);
  va_end(args);
  return tinfs::fcntlUnder("fcntl64", fd, cmd, arg);
}

#endif  // TESTS_COMMON_TI_NFS_LOCKS_HPP
