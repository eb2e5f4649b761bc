// ti_look_faults.hpp: failures of the file looks of a test program
// (stat, lstat, fstatat, access) injected on demand.
//
//   tilook::arm(7);          // the 7th look from now fails with EIO
//   ... the call under test ...
//   int looks = tilook::disarm();
//   tilook::arm(2, EIO, "/voz.KEY");  // the 2nd look at a path ending so
//
// Include it in exactly one source file of a program: it defines the four
// functions, which then take the place of the C library's in the program
// and in every shared library it loads (the code under test calls them
// through the dynamic linker; glibc 2.33 and later export them as plain
// functions, no longer as inline wrappers of __xstat). While armed, every
// look is counted (with `suffix`, only looks at a path that ends with it),
// and the one numbered `failAt` (0: none) fails with `error`; its path is
// kept. A look at an open descriptor (fstatat with
// AT_EMPTY_PATH and an empty path) is no look at a name and is passed on
// uncounted. One process at a time: tests arm it in a forked child.
#ifndef TESTS_COMMON_TI_LOOK_FAULTS_HPP
#define TESTS_COMMON_TI_LOOK_FAULTS_HPP

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <utility>

#include "ti_interpose.hpp"

namespace tilook {

struct State {
  bool armed = false;
  int count = 0;       // looks counted since arm()
  int failAt = 0;      // the look that fails (0: none)
  int error = EIO;
  std::string suffix;  // counted paths end with it ("": all)
  std::string failed;  // the path of the look that failed
};

inline State& state() {
  static State s;
  return s;
}

inline void arm(int failAt, int error = EIO, std::string suffix = "") {
  State& s = state();
  s.count = 0;
  s.failAt = failAt;
  s.error = error;
  s.suffix = std::move(suffix);
  s.failed.clear();
  s.armed = true;
}

// Stops counting; the number of looks counted.
inline int disarm() {
  state().armed = false;
  return state().count;
}

// Whether this look fails (errno set then).
inline bool refused(char const* path) {
  State& s = state();
  if (!s.armed) return false;
  size_t const n = std::strlen(path);
  if (n < s.suffix.size() ||
      s.suffix.compare(0, std::string::npos, path + n - s.suffix.size()) != 0)
    return false;
  if (++s.count != s.failAt) return false;
  s.failed = path;
  errno = s.error;
  return true;
}

}  // namespace tilook

extern "C" int stat(char const* path, struct stat* sb) noexcept {
  static auto fn =
      tiNextDefinition<int (*)(char const*, struct stat*)>("stat");
  return tilook::refused(path) ? -1 : fn(path, sb);
}

extern "C" int lstat(char const* path, struct stat* sb) noexcept {
  static auto fn =
      tiNextDefinition<int (*)(char const*, struct stat*)>("lstat");
  return tilook::refused(path) ? -1 : fn(path, sb);
}

extern "C" int fstatat(int dirfd, char const* path, struct stat* sb,
                       int flags) noexcept {
  using Fn = int (*)(int, char const*, struct stat*, int);
  static auto fn = tiNextDefinition<Fn>("fstatat");
  bool const descriptor =
      (flags & AT_EMPTY_PATH) != 0 && *path == '\0';
  return !descriptor && tilook::refused(path) ? -1
                                              : fn(dirfd, path, sb, flags);
}

extern "C" int access(char const* path, int mode) noexcept {
  static auto fn = tiNextDefinition<int (*)(char const*, int)>("access");
  return tilook::refused(path) ? -1 : fn(path, mode);
}

#endif  // TESTS_COMMON_TI_LOOK_FAULTS_HPP
