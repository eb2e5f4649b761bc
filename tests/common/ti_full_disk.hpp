// ti_full_disk.hpp: a full disk injected into a test program, for where no
// small file system of its own can be mounted.
//
//   tifull::arm(40, "/tmp/x/");  // from the 40th write under /tmp/x/ on,
//   ... the call under test ...  // every write and creation there fails
//   int writes = tifull::disarm();  // with ENOSPC; room again
//
// Include it in exactly one source file of a program: it defines write,
// pwrite64, fwrite, fputs, fputc, putc, mkdir, mkdtemp and open, which
// take the place of the C library's in the program and in every shared
// library it loads. While armed, every call that writes to a file, makes a
// folder or creates a file below `under` is counted (by its path, or the
// path of its descriptor), and from the one numbered `fullFrom` on each
// fails with ENOSPC, as on a disk that has run full. Writes elsewhere
// (pipes, the terminal, other folders) pass. The C library's own calls
// inside fopen, fflush or fclose are not seen. One process at a time:
// tests arm it in a forked child.
#ifndef TESTS_COMMON_TI_FULL_DISK_HPP
#define TESTS_COMMON_TI_FULL_DISK_HPP

#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "ti_interpose.hpp"

namespace tifull {

struct State {
  bool armed = false;
  int count = 0;      // calls counted since arm()
  int fullFrom = 0;   // the first that fails (0: none)
  std::string under;  // the folder of the disk, ending in '/'
};

inline State& state() {
  static State s;
  return s;
}

inline void arm(int fullFrom, std::string under) {
  State& s = state();
  s.count = 0;
  s.fullFrom = fullFrom;
  s.under = std::move(under);
  if (s.under.empty() || s.under.back() != '/') s.under += '/';
  s.armed = true;
}

// Room again; the number of calls counted.
inline int disarm() {
  state().armed = false;
  return state().count;
}

// Whether a call on `path` meets the full disk (errno set then).
inline bool full(char const* path) {
  State& s = state();
  if (!s.armed || path == nullptr ||
      std::strncmp(path, s.under.c_str(), s.under.size()) != 0)
    return false;
  if (++s.count < s.fullFrom || s.fullFrom == 0) return false;
  errno = ENOSPC;
  return true;
}

inline bool fullFd(int fd) {
  if (!state().armed) return false;
  char link[64], path[4096];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  ssize_t n = readlink(link, path, sizeof path - 1);
  if (n <= 0) return false;
  path[n] = '\0';
  return full(path);
}

inline bool fullStream(FILE* stream) {
  return stream != nullptr && fullFd(fileno(stream));
}

}  // namespace tifull

extern "C" ssize_t write(int fd, void const* buffer, size_t size) {
  static auto fn =
      tiNextDefinition<ssize_t (*)(int, void const*, size_t)>("write");
  return tifull::fullFd(fd) ? -1 : fn(fd, buffer, size);
}

extern "C" ssize_t pwrite64(int fd, void const* buffer, size_t size,
                            off64_t offset) {
  using Fn = ssize_t (*)(int, void const*, size_t, off64_t);
  static auto fn = tiNextDefinition<Fn>("pwrite64");
  return tifull::fullFd(fd) ? -1 : fn(fd, buffer, size, offset);
}

extern "C" size_t fwrite(void const* data, size_t size, size_t count,
                         FILE* stream) {
  using Fn = size_t (*)(void const*, size_t, size_t, FILE*);
  static auto fn = tiNextDefinition<Fn>("fwrite");
  return tifull::fullStream(stream) ? 0 : fn(data, size, count, stream);
}

extern "C" int fputs(char const* text, FILE* stream) {
  static auto fn = tiNextDefinition<int (*)(char const*, FILE*)>("fputs");
  return tifull::fullStream(stream) ? EOF : fn(text, stream);
}

extern "C" int fputc(int c, FILE* stream) {
  static auto fn = tiNextDefinition<int (*)(int, FILE*)>("fputc");
  return tifull::fullStream(stream) ? EOF : fn(c, stream);
}

extern "C" int putc(int c, FILE* stream) {
  static auto fn = tiNextDefinition<int (*)(int, FILE*)>("putc");
  return tifull::fullStream(stream) ? EOF : fn(c, stream);
}

extern "C" int mkdir(char const* path, mode_t mode) noexcept {
  static auto fn = tiNextDefinition<int (*)(char const*, mode_t)>("mkdir");
  return tifull::full(path) ? -1 : fn(path, mode);
}

extern "C" char* mkdtemp(char* pattern) noexcept {
  static auto fn = tiNextDefinition<char* (*)(char*)>("mkdtemp");
  return tifull::full(pattern) ? nullptr : fn(pattern);
}

// A creating open of a file that is not there yet needs room for it.
extern "C" int open(char const* path, int flags, ...) {
  static auto fn = tiNextDefinition<int (*)(char const*, int, ...)>("open");
  mode_t mode = 0;
  if ((flags & O_CREAT) != 0) {
    va_list args;
    va_start(args, flags);
    mode = static_cast<mode_t>(va_arg(args, int));
    va_end(args);
    struct stat sb;
    if (stat(path, &sb) != 0 && errno == ENOENT && tifull::full(path))
      return -1;
  }
  return fn(path, flags, mode);
}

#endif  // TESTS_COMMON_TI_FULL_DISK_HPP
