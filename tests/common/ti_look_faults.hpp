// ti_look_faults.hpp: failures of the file looks and listings of a test
// program injected on demand.
//
//   tilook::arm(7);          // the 7th look from now fails with EIO
//   ... the call under test ...
//   int looks = tilook::disarm();
//   tilook::arm(2, EIO, "/voz.KEY");  // the 2nd look at a path ending so
//   tilook::arm(3, EACCES, "", tilook::bit(tilook::Readdir));  // 3rd readdir
//   tilook::armWithin(4, EIO, "/x/work");  // the 4th look at it or below it
//   tilook::armFrom(2, EIO, "/0000");  // the 2nd such look and every later one
//
// Include it in exactly one source file of a program: it defines the
// functions below, which then take the place of the C library's in the
// program and in every shared library it loads (the code under test calls
// them through the dynamic linker; glibc 2.33 and later export the stat
// family as plain functions, no longer as inline wrappers of __xstat). The
// looks: stat, lstat, fstat, fstatat, access (and the 64-bit names of the
// first four, counted with them), the listings: opendir, fdopendir,
// readdir (each call one look: the first fails the listing at its start,
// a later one half way), and realpath and nftw.
//
// While armed, every look of the functions in `functions` is counted
// (with `suffix`, only looks at a path that ends with it; armWithin: at a
// path that is a folder's or below it), and the one
// numbered `failAt` (0: none) fails with `error`; its path and function
// are kept. A look through a descriptor is named by the descriptor's path
// (fstat, fdopendir; readdir by the path its listing was opened with);
// fstatat with AT_EMPTY_PATH and an empty path is a look at its
// descriptor. One process at a time: tests arm it in a forked child.
#ifndef TESTS_COMMON_TI_LOOK_FAULTS_HPP
#define TESTS_COMMON_TI_LOOK_FAULTS_HPP

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <map>
#include <string>
#include <utility>

#include "ti_interpose.hpp"

namespace tilook {

// The functions, in the order the tests name them.
enum Function {
  Stat, Lstat, Fstat, Fstatat, Access, Opendir, Fdopendir, Readdir,
  Realpath, Nftw, kFunctions
};

inline char const* nameOf(int f) {
  static char const* const kNames[kFunctions] = {
      "stat",     "lstat",    "fstat",   "fstatat",  "access",
      "opendir",  "fdopendir", "readdir", "realpath", "nftw"};
  return f >= 0 && f < kFunctions ? kNames[f] : "?";
}

constexpr unsigned bit(Function f) { return 1u << f; }
// The looks the first version of these tests failed.
constexpr unsigned kNameLooks =
    bit(Stat) | bit(Lstat) | bit(Fstatat) | bit(Access);
constexpr unsigned kEveryLook = (1u << kFunctions) - 1;

struct State {
  bool armed = false;
  int count = 0;       // looks counted since arm()
  std::array<int, kFunctions> counted{};  // of them, by function
  int failAt = 0;      // the look that fails (0: none)
  bool onward = false; // every look from failAt on fails (a bad sector)
  int error = EIO;
  unsigned functions = kNameLooks;
  std::string suffix;  // counted paths end with it ("": all)
  std::string within;  // counted paths are it or below it ("": all)
  std::string failed;  // the path of the look that failed
  int failedFunction = -1;
  std::map<DIR*, std::string> listings;  // the path of each open listing
};

inline State& state() {
  static State s;
  return s;
}

inline void arm(int failAt, int error = EIO, std::string suffix = "",
                unsigned functions = kNameLooks) {
  State& s = state();
  s.count = 0;
  s.counted.fill(0);
  s.failAt = failAt;
  s.error = error;
  s.functions = functions;
  s.suffix = std::move(suffix);
  s.within.clear();
  s.onward = false;
  s.failed.clear();
  s.failedFunction = -1;
  s.armed = true;
}

// arm() for the looks at the folder `folder` (no closing '/') and below it.
inline void armWithin(int failAt, int error, std::string folder,
                      unsigned functions = kEveryLook) {
  arm(failAt, error, "", functions);
  state().within = std::move(folder);
}

// arm() for the `failAt`-th look and every later one.
inline void armFrom(int failAt, int error, std::string suffix,
                    unsigned functions = kNameLooks) {
  arm(failAt, error, std::move(suffix), functions);
  state().onward = true;
}

// Stops counting; the number of looks counted.
inline int disarm() {
  state().armed = false;
  return state().count;
}

// Whether this look fails (errno set then).
inline bool refused(Function f, char const* path) {
  State& s = state();
  if (!s.armed || (s.functions & bit(f)) == 0) return false;
  size_t const n = std::strlen(path);
  if (n < s.suffix.size() ||
      s.suffix.compare(0, std::string::npos, path + n - s.suffix.size()) != 0)
    return false;
  size_t const w = s.within.size();
  if (w != 0 && (std::strncmp(path, s.within.c_str(), w) != 0 ||
                 (path[w] != '/' && path[w] != '\0')))
    return false;
  ++s.counted[f];
  ++s.count;
  if (s.failAt == 0 || (s.onward ? s.count < s.failAt : s.count != s.failAt))
    return false;
  s.failed = path;
  s.failedFunction = f;
  errno = s.error;
  return true;
}

// The path of descriptor `fd` ("" when it has none).
inline std::string pathOf(int fd) {
  char link[64];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  char target[4096];
  int const saved = errno;
  ssize_t n = readlink(link, target, sizeof target - 1);
  errno = saved;
  return n > 0 ? std::string(target, static_cast<size_t>(n)) : std::string();
}

// A look through descriptor `fd`: only while armed is its path read.
inline bool refusedAt(Function f, int fd) {
  if (!state().armed || (state().functions & bit(f)) == 0) return false;
  std::string const path = pathOf(fd);
  return !path.empty() && path[0] == '/' && refused(f, path.c_str());
}

inline DIR* listed(DIR* d, std::string path) {
  if (d != nullptr) {
    int const saved = errno;
    state().listings[d] = std::move(path);
    errno = saved;
  }
  return d;
}

}  // namespace tilook

#define TILOOK_PATH_LOOK(fn, function)                                       \
  extern "C" int fn(char const* path, struct stat* sb) noexcept {            \
    static auto next =                                                       \
        tiNextDefinition<int (*)(char const*, struct stat*)>(#fn);           \
    return tilook::refused(tilook::function, path) ? -1 : next(path, sb);    \
  }
TILOOK_PATH_LOOK(stat, Stat)
TILOOK_PATH_LOOK(lstat, Lstat)
#undef TILOOK_PATH_LOOK

extern "C" int stat64(char const* path, struct stat64* sb) noexcept {
  static auto next =
      tiNextDefinition<int (*)(char const*, struct stat64*)>("stat64");
  return tilook::refused(tilook::Stat, path) ? -1 : next(path, sb);
}

extern "C" int lstat64(char const* path, struct stat64* sb) noexcept {
  static auto next =
      tiNextDefinition<int (*)(char const*, struct stat64*)>("lstat64");
  return tilook::refused(tilook::Lstat, path) ? -1 : next(path, sb);
}

extern "C" int fstat(int fd, struct stat* sb) noexcept {
  static auto next = tiNextDefinition<int (*)(int, struct stat*)>("fstat");
  return tilook::refusedAt(tilook::Fstat, fd) ? -1 : next(fd, sb);
}

extern "C" int fstat64(int fd, struct stat64* sb) noexcept {
  static auto next =
      tiNextDefinition<int (*)(int, struct stat64*)>("fstat64");
  return tilook::refusedAt(tilook::Fstat, fd) ? -1 : next(fd, sb);
}

namespace tilook {
// fstatat and fstatat64: a look at a name, or with AT_EMPTY_PATH and an
// empty name one at the descriptor.
inline bool refusedAt(int dirfd, char const* path, int flags) {
  if ((flags & AT_EMPTY_PATH) != 0 && *path == '\0')
    return refusedAt(Fstatat, dirfd);
  return refused(Fstatat, path);
}
}  // namespace tilook

extern "C" int fstatat(int dirfd, char const* path, struct stat* sb,
                       int flags) noexcept {
  using Fn = int (*)(int, char const*, struct stat*, int);
  static auto next = tiNextDefinition<Fn>("fstatat");
  return tilook::refusedAt(dirfd, path, flags) ? -1
                                               : next(dirfd, path, sb, flags);
}

extern "C" int fstatat64(int dirfd, char const* path, struct stat64* sb,
                         int flags) noexcept {
  using Fn = int (*)(int, char const*, struct stat64*, int);
  static auto next = tiNextDefinition<Fn>("fstatat64");
  return tilook::refusedAt(dirfd, path, flags) ? -1
                                               : next(dirfd, path, sb, flags);
}

extern "C" int access(char const* path, int mode) noexcept {
  static auto next = tiNextDefinition<int (*)(char const*, int)>("access");
  return tilook::refused(tilook::Access, path) ? -1 : next(path, mode);
}

extern "C" DIR* opendir(char const* path) {
  static auto next = tiNextDefinition<DIR* (*)(char const*)>("opendir");
  if (tilook::refused(tilook::Opendir, path)) return nullptr;
  return tilook::listed(next(path), path);
}

extern "C" DIR* fdopendir(int fd) {
  static auto next = tiNextDefinition<DIR* (*)(int)>("fdopendir");
  if (tilook::refusedAt(tilook::Fdopendir, fd)) return nullptr;
  bool const armed = tilook::state().armed;
  return tilook::listed(next(fd), armed ? tilook::pathOf(fd) : "");
}

namespace tilook {
inline bool refusedListing(DIR* d) {
  State& s = state();
  if (!s.armed || (s.functions & bit(Readdir)) == 0) return false;
  auto it = s.listings.find(d);
  return refused(Readdir, it == s.listings.end() ? "" : it->second.c_str());
}
}  // namespace tilook

extern "C" struct dirent* readdir(DIR* d) {
  static auto next = tiNextDefinition<struct dirent* (*)(DIR*)>("readdir");
  return tilook::refusedListing(d) ? nullptr : next(d);
}

extern "C" struct dirent64* readdir64(DIR* d) {
  static auto next =
      tiNextDefinition<struct dirent64* (*)(DIR*)>("readdir64");
  return tilook::refusedListing(d) ? nullptr : next(d);
}

extern "C" char* realpath(char const* path, char* resolved) noexcept {
  static auto next =
      tiNextDefinition<char* (*)(char const*, char*)>("realpath");
  return tilook::refused(tilook::Realpath, path) ? nullptr
                                                 : next(path, resolved);
}

extern "C" int nftw(char const* path,
                    int (*fn)(char const*, struct stat const*, int,
                              struct FTW*),
                    int descriptors, int flags) {
  using Fn = int (*)(char const*,
                     int (*)(char const*, struct stat const*, int,
                             struct FTW*),
                     int, int);
  static auto next = tiNextDefinition<Fn>("nftw");
  return tilook::refused(tilook::Nftw, path) ? -1
                                             : next(path, fn, descriptors,
                                                    flags);
}

#endif  // TESTS_COMMON_TI_LOOK_FAULTS_HPP
