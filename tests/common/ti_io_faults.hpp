// ti_io_faults.hpp: failures of the opens and reads of a test program
// injected on demand.
//
//   tiio::arm(7, EIO, "/tmp/x");   // the 7th open at or below /tmp/x fails
//   ... the call under test ...
//   int opens = tiio::disarm();
//   tiio::arm(2, ESTALE, "/tmp/x", tiio::kReads);  // the 2nd read there
//
// Include it in exactly one source file of a program: it defines open,
// openat, fopen, fopen64, read, pread and pread64 (and their 64-bit and
// checked names), which then take the place of the C library's in the
// program and in every shared library it loads. It may share a program with
// ti_look_faults.hpp (the looks and listings), which defines none of them.
//
// While armed, every call of the kinds in `kinds` on a path at or below
// `within` is counted (an open by the path it names, made absolute against
// its folder's descriptor or the working folder; a read by the path of its
// descriptor), and the one numbered `failAt` (0: none) fails with `error`
// without reaching the file; its path and kind are kept. A read that fails
// so has read nothing. One process at a time: tests arm it in a forked
// child.
#ifndef TESTS_COMMON_TI_IO_FAULTS_HPP
#define TESTS_COMMON_TI_IO_FAULTS_HPP

#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <utility>

#include "ti_interpose.hpp"

namespace tiio {

constexpr unsigned kOpens = 1u;
constexpr unsigned kReads = 2u;

struct State {
  bool armed = false;
  bool inside = false;  // within a hook's own calls (readlink, getcwd)
  int count = 0;        // calls counted since arm()
  int failAt = 0;       // the call that fails (0: none)
  int error = EIO;
  unsigned kinds = kOpens;
  std::string within;   // counted paths are it or below it
  std::string failed;   // the path of the call that failed
  unsigned failedKind = 0;
};

inline State& state() {
  static State s;
  return s;
}

inline void arm(int failAt, int error, std::string within,
                unsigned kinds = kOpens) {
  State& s = state();
  s.count = 0;
  s.failAt = failAt;
  s.error = error;
  s.kinds = kinds;
  s.within = std::move(within);
  while (s.within.size() > 1 && s.within.back() == '/') s.within.pop_back();
  s.failed.clear();
  s.failedKind = 0;
  s.armed = true;
}

// Stops counting; the number of calls counted.
inline int disarm() {
  state().armed = false;
  return state().count;
}

// The path of descriptor `fd` ("" when it has none).
inline std::string pathOf(int fd) {
  char link[64];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  char target[4096];
  ssize_t const n = readlink(link, target, sizeof target - 1);
  return n > 0 ? std::string(target, static_cast<size_t>(n)) : std::string();
}

// `path` opened relative to `dirfd`, made absolute.
inline std::string absoluteOf(int dirfd, char const* path) {
  if (path == nullptr) return "";
  if (path[0] == '/') return path;
  std::string base;
  if (dirfd == AT_FDCWD) {
    char cwd[4096];
    if (getcwd(cwd, sizeof cwd) != nullptr) base = cwd;
  } else {
    base = pathOf(dirfd);
  }
  return base.empty() ? std::string() : base + "/" + path;
}

// Whether a call of `kind` on the path `what` gives (errno set then).
// `what` is asked only while armed for the kind.
template <class Path>
bool refused(unsigned kind, Path const& what) {
  State& s = state();
  if (!s.armed || s.inside || (s.kinds & kind) == 0) return false;
  int const saved = errno;
  s.inside = true;
  std::string const path = what();
  s.inside = false;
  errno = saved;
  size_t const w = s.within.size();
  if (path.compare(0, w, s.within) != 0 ||
      (path.size() > w && path[w] != '/' && s.within != "/"))
    return false;
  if (++s.count != s.failAt) return false;
  s.failed = path;
  s.failedKind = kind;
  errno = s.error;
  return true;
}

inline bool openRefused(int dirfd, char const* path) {
  return refused(kOpens, [&] { return absoluteOf(dirfd, path); });
}

inline bool readRefused(int fd) {
  return refused(kReads, [&] { return pathOf(fd); });
}

inline mode_t modeOf(int flags, va_list args) {
  return (flags & (O_CREAT | O_TMPFILE)) != 0
             ? static_cast<mode_t>(va_arg(args, int))
             : 0;
}

}  // namespace tiio

extern "C" {

int open(char const* path, int flags, ...) {
  static auto fn = tiNextDefinition<int (*)(char const*, int, ...)>("open");
  va_list args;
  va_start(args, flags);
  mode_t const mode = tiio::modeOf(flags, args);
  va_end(args);
  if (tiio::openRefused(AT_FDCWD, path)) return -1;
  return fn(path, flags, mode);
}

int open64(char const* path, int flags, ...) __attribute__((alias("open")));

int openat(int dirfd, char const* path, int flags, ...) {
  static auto fn =
      tiNextDefinition<int (*)(int, char const*, int, ...)>("openat");
  va_list args;
  va_start(args, flags);
  mode_t const mode = tiio::modeOf(flags, args);
  va_end(args);
  if (tiio::openRefused(dirfd, path)) return -1;
  return fn(dirfd, path, flags, mode);
}

int openat64(int dirfd, char const* path, int flags, ...)
    __attribute__((alias("openat")));

int __open_2(char const* path, int flags) { return open(path, flags); }
int __open64_2(char const* path, int flags) { return open(path, flags); }
int __openat_2(int dirfd, char const* path, int flags) {
  return openat(dirfd, path, flags);
}
int __openat64_2(int dirfd, char const* path, int flags) {
  return openat(dirfd, path, flags);
}

FILE* fopen(char const* path, char const* mode) {
  static auto fn =
      tiNextDefinition<FILE* (*)(char const*, char const*)>("fopen");
  return tiio::openRefused(AT_FDCWD, path) ? nullptr : fn(path, mode);
}

FILE* fopen64(char const* path, char const* mode) {
  static auto fn =
      tiNextDefinition<FILE* (*)(char const*, char const*)>("fopen64");
  return tiio::openRefused(AT_FDCWD, path) ? nullptr : fn(path, mode);
}

ssize_t read(int fd, void* buffer, size_t size) {
  static auto fn = tiNextDefinition<ssize_t (*)(int, void*, size_t)>("read");
  return tiio::readRefused(fd) ? -1 : fn(fd, buffer, size);
}

ssize_t pread(int fd, void* buffer, size_t size, off_t at) {
  static auto fn =
      tiNextDefinition<ssize_t (*)(int, void*, size_t, off_t)>("pread");
  return tiio::readRefused(fd) ? -1 : fn(fd, buffer, size, at);
}

ssize_t pread64(int fd, void* buffer, size_t size, off64_t at) {
  static auto fn =
      tiNextDefinition<ssize_t (*)(int, void*, size_t, off64_t)>("pread64");
  return tiio::readRefused(fd) ? -1 : fn(fd, buffer, size, at);
}

// The checked reads of a build with _FORTIFY_SOURCE.
ssize_t __read_chk(int fd, void* buffer, size_t size, size_t) {
  return read(fd, buffer, size);
}

ssize_t __pread_chk(int fd, void* buffer, size_t size, off_t at, size_t) {
  return pread(fd, buffer, size, at);
}

ssize_t __pread64_chk(int fd, void* buffer, size_t size, off64_t at, size_t) {
  return pread64(fd, buffer, size, at);
}

}  // extern "C"

#endif  // TESTS_COMMON_TI_IO_FAULTS_HPP
