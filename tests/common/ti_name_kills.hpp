// ti_name_kills.hpp: kills of a test program before the file operations
// that make, rename or remove a name, whoever makes them.
//
//   tikill::arm("/tmp/x/", 7, -1);  // dies before the 7th such operation
//   ... the call under test ...     //   on a path under /tmp/x/
//   int ops = tikill::disarm();
//
// Include it in exactly one source file of a program: it defines open,
// openat, fopen and fopen64, mkdir, mkdtemp, rename,
// renameat2, link, unlink, unlinkat, rmdir and remove, which take the
// place of the C library's in the program and in every shared library it
// loads (a name the library, the engine or the standard library gives
// through std::filesystem or nftw is seen as well). While armed, each call
// that makes a name (an open that may create, a folder), renames one or
// removes one, on a path below `under`, is counted; before the one numbered
// `killAt` the process kills itself (SIGKILL), or, given a descriptor,
// writes one byte to it and goes on (its parent kills it a moment later).
// Writes and syncs are not counted: a kill between two counted operations
// leaves the names as a kill before the second does. One process at a
// time: tests arm it in a forked child. Given a descriptor to resume by
// as well, the process waits after its byte until one comes there (its
// parent does what it will meanwhile: a pause at that operation).
#ifndef TESTS_COMMON_TI_NAME_KILLS_HPP
#define TESTS_COMMON_TI_NAME_KILLS_HPP

#include <fcntl.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "ti_interpose.hpp"

namespace tikill {

struct State {
  bool armed = false;
  int count = 0;       // operations counted since arm()
  int killAt = 0;      // 0: count only
  int signalFd = -1;   // -1: die at once; else tell the parent
  int resumeFd = -1;   // -1: go on; else wait for a byte from it
  std::string under;   // counted paths begin with it ("": every path)
  // The moment of each counted operation (a counting run's), if wanted.
  std::vector<std::chrono::steady_clock::time_point>* times = nullptr;
  // The path each counted operation names (a rename's and a link's
  // target), if wanted: a test picks its kill points by them.
  std::vector<std::string>* paths = nullptr;
};

inline State& state() {
  static State s;
  return s;
}

inline void arm(std::string under, int killAt, int signalFd,
                std::vector<std::chrono::steady_clock::time_point>* times =
                    nullptr,
                std::vector<std::string>* paths = nullptr,
                int resumeFd = -1) {
  State& s = state();
  s.count = 0;
  s.killAt = killAt;
  s.signalFd = signalFd;
  s.resumeFd = resumeFd;
  s.under = std::move(under);
  s.times = times;
  s.paths = paths;
  s.armed = true;
}

// The number of operations counted.
inline int disarm() {
  state().armed = false;
  return state().count;
}

// Counts an operation on `path` (relative paths always count); kills at
// the chosen one.
inline void before(char const* path) {
  State& s = state();
  if (!s.armed || path == nullptr) return;
  if (path[0] == '/' && std::strncmp(path, s.under.c_str(), s.under.size()) != 0)
    return;
  if (s.times != nullptr) s.times->push_back(std::chrono::steady_clock::now());
  if (s.paths != nullptr) s.paths->emplace_back(path);
  if (++s.count != s.killAt) return;
  if (s.signalFd < 0) raise(SIGKILL);
  char const c = 'k';
  if (write(s.signalFd, &c, 1) != 1) raise(SIGKILL);
  char resume = 0;
  if (s.resumeFd >= 0 && read(s.resumeFd, &resume, 1) != 1) raise(SIGKILL);
}

inline int modeOf(int flags, va_list args) {
  return (flags & O_CREAT) != 0 ? va_arg(args, int) : 0;
}

// A stdio mode that creates or empties a file.
inline bool creates(char const* mode) {
  return mode != nullptr && (std::strchr(mode, 'w') != nullptr ||
                             std::strchr(mode, 'a') != nullptr);
}

}  // namespace tikill

extern "C" int open(char const* path, int flags, ...) {
  static auto fn = tiNextDefinition<int (*)(char const*, int, ...)>("open");
  va_list args;
  va_start(args, flags);
  int const mode = tikill::modeOf(flags, args);
  va_end(args);
  if ((flags & O_CREAT) != 0) tikill::before(path);
  return fn(path, flags, mode);
}

extern "C" int openat(int dir, char const* path, int flags, ...) {
  static auto fn =
      tiNextDefinition<int (*)(int, char const*, int, ...)>("openat");
  va_list args;
  va_start(args, flags);
  int const mode = tikill::modeOf(flags, args);
  va_end(args);
  if ((flags & O_CREAT) != 0) tikill::before(path);
  return fn(dir, path, flags, mode);
}

extern "C" FILE* fopen(char const* path, char const* mode) {
  static auto fn = tiNextDefinition<FILE* (*)(char const*, char const*)>("fopen");
  if (tikill::creates(mode)) tikill::before(path);
  return fn(path, mode);
}

extern "C" FILE* fopen64(char const* path, char const* mode) {
  static auto fn =
      tiNextDefinition<FILE* (*)(char const*, char const*)>("fopen64");
  if (tikill::creates(mode)) tikill::before(path);
  return fn(path, mode);
}

extern "C" int mkdir(char const* path, mode_t mode) noexcept {
  static auto fn = tiNextDefinition<int (*)(char const*, mode_t)>("mkdir");
  tikill::before(path);
  return fn(path, mode);
}

extern "C" char* mkdtemp(char* pattern) noexcept {
  static auto fn = tiNextDefinition<char* (*)(char*)>("mkdtemp");
  tikill::before(pattern);
  return fn(pattern);
}

extern "C" int rename(char const* from, char const* to) noexcept {
  static auto fn = tiNextDefinition<int (*)(char const*, char const*)>("rename");
  tikill::before(to);
  return fn(from, to);
}

extern "C" int renameat2(int fromDir, char const* from, int toDir,
                         char const* to, unsigned flags) noexcept {
  using Fn = int (*)(int, char const*, int, char const*, unsigned);
  static auto fn = tiNextDefinition<Fn>("renameat2");
  tikill::before(to);
  return fn(fromDir, from, toDir, to, flags);
}

extern "C" int link(char const* from, char const* to) noexcept {
  static auto fn = tiNextDefinition<int (*)(char const*, char const*)>("link");
  tikill::before(to);
  return fn(from, to);
}

extern "C" int unlink(char const* path) noexcept {
  static auto fn = tiNextDefinition<int (*)(char const*)>("unlink");
  tikill::before(path);
  return fn(path);
}

extern "C" int unlinkat(int dir, char const* path, int flags) noexcept {
  static auto fn = tiNextDefinition<int (*)(int, char const*, int)>("unlinkat");
  tikill::before(path);
  return fn(dir, path, flags);
}

extern "C" int rmdir(char const* path) noexcept {
  static auto fn = tiNextDefinition<int (*)(char const*)>("rmdir");
  tikill::before(path);
  return fn(path);
}

extern "C" int remove(char const* path) noexcept {
  static auto fn = tiNextDefinition<int (*)(char const*)>("remove");
  tikill::before(path);
  return fn(path);
}

#endif  // TESTS_COMMON_TI_NAME_KILLS_HPP
