// The umask of this process, learnt without setting it here (see
// cos_file_maker.hpp). Asked by the index library's judgement of a writer.
#include "cos_file_maker.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace {

// The "Umask:" line of the kernel's status file: -1 when it has none or
// cannot be read.
int umaskFromStatus() {
  FILE* status = std::fopen("/proc/self/status", "re");
  if (status == nullptr) return -1;
  int mask = -1;
  char line[256];
  while (mask < 0 && std::fgets(line, sizeof line, status) != nullptr) {
    unsigned value = 0;
    if (std::sscanf(line, "Umask: %o", &value) == 1)
      mask = static_cast<int>(value & 0777);
  }
  std::fclose(status);
  return mask;
}

// The umask a forked child reports: the child has a umask of its own,
// inherited, which it may set without touching this process's. -1 with
// errno when no child could be made or it told nothing.
int umaskFromChild() {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return -1;
  pid_t const pid = fork();
  if (pid < 0) {
    int const error = errno;
    close(fds[0]);
    close(fds[1]);
    errno = error;
    return -1;
  }
  if (pid == 0) {
    // Nothing but calls safe after a fork of a process with threads.
    mode_t const old = umask(0);
    unsigned char const told[2] = {static_cast<unsigned char>(old >> 8 & 1),
                                   static_cast<unsigned char>(old & 0377)};
    _exit(write(fds[1], told, sizeof told) == sizeof told ? 0 : 1);
  }
  close(fds[1]);
  unsigned char told[2];
  size_t got = 0;
  while (got < sizeof told) {
    ssize_t const n = read(fds[0], told + got, sizeof told - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  close(fds[0]);
  // A SIGCHLD set to be ignored reaps the child itself (ECHILD here): its
  // answer is in the pipe all the same.
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (got != sizeof told) {
    errno = ECHILD;
    return -1;
  }
  return (told[0] << 8 | told[1]) & 0777;
}

}  // namespace

int cosProcessUmask() {
  int const mask = umaskFromStatus();
  return mask >= 0 ? mask : umaskFromChild();
}

