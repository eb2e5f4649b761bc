// itl_fork_release.cpp: the descriptors released in a child of fork() and
// the process an object was made in (see the header). The registry and
// the fork count are the lock helper's (cos_file_lock.hpp), which the
// engine's locks use too: one handler releases every lock of the process.
#include "itl_fork_release.hpp"

#include <unistd.h>

#include "cos_file_lock.hpp"

void itlForkRelease(int fd, ItlEnForkRelease) { cosForkRegister(fd); }

int itlForkOpen(char const* path, int flags, unsigned mode,
                ItlEnForkRelease) {
  return cosForkOpen(path, flags, mode);
}

void itlForkForget(int fd) { cosForkForget(fd); }

uint64_t itlForkCount() { return cosForkCount(); }

ItlStProcess itlThisProcess() {
  ItlStProcess process;
  process.pid = getpid();
  process.forks = itlForkCount();
  return process;
}

bool itlIsThisProcess(ItlStProcess const& process) {
  return process.pid != 0 && process.forks == itlForkCount() &&
         process.pid == getpid();
}
