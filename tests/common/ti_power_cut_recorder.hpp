// ti_power_cut_recorder.hpp: records the file operations of one process for
// the power-cut tests (ti_power_cut.hpp).
//
// The program that includes this header (in exactly one source file)
// defines open, write, fsync, rename and their kin. The shared libraries
// under test reach these through their PLT, so each call is recorded here
// and then forwarded to the next definition (the C library's, or a
// sanitizer's interceptor) through dlsym(RTLD_NEXT). Calls that the C
// library makes inside itself never pass the PLT: a stdio stream writes
// through an internal write. So while recording, fopen and fdopen hand out
// cookie streams whose writes go through the recorded write(), and fileno
// gives their descriptor; the standard library's file streams open through
// fopen and write to fileno()'s descriptor, so they are seen too.
//
// Objects are named by device and inode, taken at the time of the call, so
// a write through a descriptor opened before recording began, or one to a
// file that no longer has a name, is still attributed to its inode.
// Recorded (only while armed, only for regular files and directories):
//   Create   a new file or directory, with its parent, name and mode
//            (open with O_CREAT, creat, mkdir, mkdtemp, mkstemp)
//   Write    bytes at an offset (write, pwrite, writev, pwritev; O_APPEND
//            at the size before the write)
//   Truncate a new size (ftruncate, truncate, open with O_TRUNC)
//   Sync     fsync or fdatasync of a file or a directory
//   Link     a new name of an inode (link, linkat)
//   Unlink   a name removed (unlink, unlinkat, rmdir, remove)
//   Rename   rename, renameat, renameat2; Exchange with RENAME_EXCHANGE
// Not single-threaded-safe: the programs that use it record one thread.
#ifndef TESTS_COMMON_TI_POWER_CUT_RECORDER_HPP
#define TESTS_COMMON_TI_POWER_CUT_RECORDER_HPP

#include <dlfcn.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <stdarg.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#ifndef RENAME_EXCHANGE
#define RENAME_EXCHANGE (1 << 1)
#endif

namespace pcrec {

enum class Op : uint8_t { Create, Write, Truncate, Sync, Link, Unlink, Rename, Exchange };

struct Ref {
  uint64_t dev = 0;
  uint64_t ino = 0;
};

struct Event {
  Op op = Op::Write;
  Ref obj;            // the inode written, synced, created, linked, renamed
  Ref dir;            // the directory of `name`
  std::string name;
  Ref dir2;           // Rename, Exchange: the directory of `name2`
  std::string name2;
  uint64_t offset = 0;  // Write: where; Truncate: the new size
  std::string data;     // Write: the bytes
  bool isDir = false;   // Create
  uint32_t mode = 0;    // Create: the permission bits
};

struct Recorder {
  bool armed = false;
  std::vector<Event> events;
};

inline Recorder& recorder() {
  static Recorder r;
  return r;
}

inline void arm() {
  recorder().events.clear();
  recorder().armed = true;
}

inline std::vector<Event> disarm() {
  recorder().armed = false;
  return std::move(recorder().events);
}

inline void* next(char const* name) {
  void* f = dlsym(RTLD_NEXT, name);
  if (f == nullptr) std::abort();  // no C library to forward to
  return f;
}

// `real`: the next definition of `name`, of function type `...`.
#define PCREC_NEXT(name, ...)  \
  using RealFn = __VA_ARGS__; \
  static RealFn real = reinterpret_cast<RealFn>(pcrec::next(name))

// Keeps errno across the bookkeeping after a call.
struct SavedErrno {
  int value = errno;
  ~SavedErrno() { errno = value; }
};

inline bool refOf(struct stat const& st, Ref& ref) {
  if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) return false;
  ref.dev = static_cast<uint64_t>(st.st_dev);
  ref.ino = static_cast<uint64_t>(st.st_ino);
  return true;
}

inline bool fdRef(int fd, Ref& ref, struct stat* out = nullptr) {
  struct stat st;
  if (fstat(fd, &st) != 0 || !refOf(st, ref)) return false;
  if (out != nullptr) *out = st;
  return true;
}

inline bool pathRef(int dirfd, char const* path, Ref& ref, int flags = AT_SYMLINK_NOFOLLOW) {
  struct stat st;
  return path != nullptr && fstatat(dirfd, path, &st, flags) == 0 && refOf(st, ref);
}

// The directory holding the last component of `path` and that component;
// false for "." and "..", and when the directory cannot be looked at.
inline bool parentOf(int dirfd, char const* path, Ref& dir, std::string& name) {
  if (path == nullptr) return false;
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  size_t slash = p.rfind('/');
  std::string d = slash == std::string::npos ? "." : slash == 0 ? "/" : p.substr(0, slash);
  name = slash == std::string::npos ? p : p.substr(slash + 1);
  if (name.empty() || name == "." || name == "..") return false;
  return pathRef(dirfd, d.c_str(), dir, 0);
}

inline void push(Event e) { recorder().events.push_back(std::move(e)); }

inline void recordWrite(int fd, void const* data, size_t size, bool positioned, off_t at) {
  Ref ref;
  struct stat st;
  if (!fdRef(fd, ref, &st) || !S_ISREG(st.st_mode)) return;
  Event e;
  e.op = Op::Write;
  e.obj = ref;
  if (positioned) {
    e.offset = static_cast<uint64_t>(at);
  } else if ((fcntl(fd, F_GETFL) & O_APPEND) != 0) {
    e.offset = static_cast<uint64_t>(st.st_size);
  } else {
    off_t here = lseek(fd, 0, SEEK_CUR);
    if (here < 0) return;
    e.offset = static_cast<uint64_t>(here);
  }
  e.data.assign(static_cast<char const*>(data), size);
  push(std::move(e));
}

inline void recordSync(int fd) {
  Event e;
  e.op = Op::Sync;
  if (fdRef(fd, e.obj)) push(std::move(e));
}

// What an fsync or fdatasync of `fd` returned, recorded when it succeeded.
inline int synced(int fd, int rc) {
  if (rc == 0 && recorder().armed) {
    SavedErrno keep;
    recordSync(fd);
  }
  return rc;
}

inline void recordTruncate(Ref const& ref, off_t size) {
  Event e;
  e.op = Op::Truncate;
  e.obj = ref;
  e.offset = static_cast<uint64_t>(size);
  push(std::move(e));
}

// Looked at before an operation that creates `path`: whether it existed.
inline bool existsAt(int dirfd, char const* path) {
  struct stat st;
  return path != nullptr && fstatat(dirfd, path, &st, AT_SYMLINK_NOFOLLOW) == 0;
}

inline void recordCreate(int dirfd, char const* path, Ref const& obj, bool isDir, uint32_t mode) {
  Event e;
  e.op = Op::Create;
  e.obj = obj;
  e.isDir = isDir;
  e.mode = mode & 07777;
  if (parentOf(dirfd, path, e.dir, e.name)) push(std::move(e));
}

inline int openAt(int dirfd, char const* path, int flags, mode_t mode) {
  PCREC_NEXT("openat", int (*)(int, char const*, int, ...));
  if (!recorder().armed) return real(dirfd, path, flags, mode);
  bool const existed = existsAt(dirfd, path);
  int fd = real(dirfd, path, flags, mode);
  if (fd < 0) return fd;
  SavedErrno keep;
  Ref ref;
  struct stat st;
  if (!fdRef(fd, ref, &st)) return fd;
  if (!existed && (flags & O_CREAT) != 0)
    recordCreate(dirfd, path, ref, S_ISDIR(st.st_mode), st.st_mode);
  else if (existed && (flags & O_TRUNC) != 0 && S_ISREG(st.st_mode) &&
           (flags & O_ACCMODE) != O_RDONLY)
    recordTruncate(ref, 0);
  return fd;
}

inline mode_t modeArg(int flags, va_list args) {
  return (flags & (O_CREAT | O_TMPFILE)) != 0 ? static_cast<mode_t>(va_arg(args, int)) : 0;
}

// Runs `call` and records `e` when it succeeded and its names were known.
template <class Call>
int recordIfDone(Event&& e, bool known, Call call) {
  int rc = call();
  if (rc == 0 && known) {
    SavedErrno keep;
    push(std::move(e));
  }
  return rc;
}

// A name removed by `call` (unlink, rmdir).
template <class Call>
int removeName(int dirfd, char const* path, Call call) {
  if (!recorder().armed) return call();
  Event e;
  e.op = Op::Unlink;
  bool const known = parentOf(dirfd, path, e.dir, e.name);
  return recordIfDone(std::move(e), known, call);
}

template <class Call>
int renameNames(int fromDir, char const* from, int toDir, char const* to, unsigned flags,
                Call call) {
  if (!recorder().armed) return call();
  Event e;
  e.op = (flags & RENAME_EXCHANGE) != 0 ? Op::Exchange : Op::Rename;
  bool const known = pathRef(fromDir, from, e.obj) && parentOf(fromDir, from, e.dir, e.name) &&
                     parentOf(toDir, to, e.dir2, e.name2);
  return recordIfDone(std::move(e), known, call);
}

template <class Call>
int linkName(int fromDir, char const* from, int toDir, char const* to, int flags, Call call) {
  if (!recorder().armed) return call();
  Event e;
  e.op = Op::Link;
  bool const known =
      pathRef(fromDir, from, e.obj, (flags & AT_SYMLINK_FOLLOW) != 0 ? 0 : AT_SYMLINK_NOFOLLOW) &&
      parentOf(toDir, to, e.dir, e.name);
  return recordIfDone(std::move(e), known, call);
}

// ---- streams -----------------------------------------------------------------

struct Cookie {
  int fd;
};

struct CookieFile {
  FILE* file;
  int fd;
};

inline std::vector<CookieFile>& cookieFiles() {
  static std::vector<CookieFile> files;
  return files;
}

inline ssize_t cookieRead(void* c, char* buffer, size_t size) {
  return read(static_cast<Cookie*>(c)->fd, buffer, size);
}

ssize_t cookieWrite(void* c, char const* buffer, size_t size);

inline int cookieSeek(void* c, off64_t* offset, int whence) {
  off_t at = lseek(static_cast<Cookie*>(c)->fd, static_cast<off_t>(*offset), whence);
  if (at < 0) return -1;
  *offset = at;
  return 0;
}

inline int cookieClose(void* c) {
  Cookie* cookie = static_cast<Cookie*>(c);
  auto& files = cookieFiles();
  for (size_t i = 0; i < files.size(); ++i)
    if (files[i].fd == cookie->fd) {
      files.erase(files.begin() + static_cast<long>(i));
      break;
    }
  int rc = close(cookie->fd);
  delete cookie;
  return rc;
}

inline int flagsOfMode(char const* mode) {
  int flags = 0;
  bool plus = std::strchr(mode, '+') != nullptr;
  switch (mode[0]) {
    case 'r': flags = plus ? O_RDWR : O_RDONLY; break;
    case 'w': flags = (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC; break;
    case 'a': flags = (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND; break;
    default: return -1;
  }
  if (std::strchr(mode, 'x') != nullptr) flags |= O_EXCL;
  if (std::strchr(mode, 'e') != nullptr) flags |= O_CLOEXEC;
  return flags;
}

inline FILE* cookieStream(int fd, char const* mode) {
  Cookie* cookie = new Cookie{fd};
  cookie_io_functions_t io = {cookieRead, cookieWrite, cookieSeek, cookieClose};
  FILE* file = fopencookie(cookie, mode, io);
  if (file == nullptr) {
    delete cookie;
    return nullptr;
  }
  cookieFiles().push_back({file, fd});
  return file;
}

inline FILE* openStream(char const* path, char const* mode, FILE* (*real)(char const*, char const*)) {
  if (!recorder().armed) return real(path, mode);
  int flags = flagsOfMode(mode);
  if (flags < 0) {
    errno = EINVAL;
    return nullptr;
  }
  int fd = openAt(AT_FDCWD, path, flags, 0666);
  if (fd < 0) return nullptr;
  FILE* file = cookieStream(fd, mode);
  if (file == nullptr) close(fd);
  return file;
}

}  // namespace pcrec

// ---- the definitions the libraries call --------------------------------------

extern "C" {

int open(char const* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  mode_t mode = pcrec::modeArg(flags, args);
  va_end(args);
  return pcrec::openAt(AT_FDCWD, path, flags, mode);
}

int open64(char const* path, int flags, ...) __attribute__((alias("open")));

int openat(int dirfd, char const* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  mode_t mode = pcrec::modeArg(flags, args);
  va_end(args);
  return pcrec::openAt(dirfd, path, flags, mode);
}

int openat64(int dirfd, char const* path, int flags, ...) __attribute__((alias("openat")));

int __open_2(char const* path, int flags) { return pcrec::openAt(AT_FDCWD, path, flags, 0); }
int __open64_2(char const* path, int flags) { return pcrec::openAt(AT_FDCWD, path, flags, 0); }
int __openat_2(int dirfd, char const* path, int flags) { return pcrec::openAt(dirfd, path, flags, 0); }
int __openat64_2(int dirfd, char const* path, int flags) {
  return pcrec::openAt(dirfd, path, flags, 0);
}

int creat(char const* path, mode_t mode) {
  return pcrec::openAt(AT_FDCWD, path, O_WRONLY | O_CREAT | O_TRUNC, mode);
}
int creat64(char const* path, mode_t mode) {
  return pcrec::openAt(AT_FDCWD, path, O_WRONLY | O_CREAT | O_TRUNC, mode);
}

ssize_t write(int fd, void const* data, size_t size) {
  PCREC_NEXT("write", ssize_t (*)(int, void const*, size_t));
  if (!pcrec::recorder().armed) return real(fd, data, size);
  ssize_t n = real(fd, data, size);
  if (n > 0) {
    pcrec::SavedErrno keep;
    // The offset before the write: the position moved by n since.
    pcrec::Ref ref;
    struct stat st;
    if (pcrec::fdRef(fd, ref, &st) && S_ISREG(st.st_mode)) {
      off_t end = (fcntl(fd, F_GETFL) & O_APPEND) != 0 ? st.st_size : lseek(fd, 0, SEEK_CUR);
      if (end >= n) pcrec::recordWrite(fd, data, static_cast<size_t>(n), true, end - n);
    }
  }
  return n;
}

ssize_t pwrite(int fd, void const* data, size_t size, off_t at) {
  PCREC_NEXT("pwrite", ssize_t (*)(int, void const*, size_t, off_t));
  ssize_t n = real(fd, data, size, at);
  if (n > 0 && pcrec::recorder().armed) {
    pcrec::SavedErrno keep;
    pcrec::recordWrite(fd, data, static_cast<size_t>(n), true, at);
  }
  return n;
}

ssize_t pwrite64(int fd, void const* data, size_t size, off64_t at) {
  return pwrite(fd, data, size, static_cast<off_t>(at));
}

ssize_t writev(int fd, struct iovec const* iov, int count) {
  PCREC_NEXT("writev", ssize_t (*)(int, struct iovec const*, int));
  if (!pcrec::recorder().armed) return real(fd, iov, count);
  off_t before = lseek(fd, 0, SEEK_CUR);
  bool append = (fcntl(fd, F_GETFL) & O_APPEND) != 0;
  ssize_t n = real(fd, iov, count);
  if (n > 0) {
    pcrec::SavedErrno keep;
    std::string bytes;
    for (int i = 0; i < count && bytes.size() < static_cast<size_t>(n); ++i)
      bytes.append(static_cast<char const*>(iov[i].iov_base), iov[i].iov_len);
    bytes.resize(static_cast<size_t>(n));
    if (append) before = lseek(fd, 0, SEEK_END) - n;
    if (before >= 0) pcrec::recordWrite(fd, bytes.data(), bytes.size(), true, before);
  }
  return n;
}

ssize_t pwritev(int fd, struct iovec const* iov, int count, off_t at) {
  PCREC_NEXT("pwritev", ssize_t (*)(int, struct iovec const*, int, off_t));
  ssize_t n = real(fd, iov, count, at);
  if (n > 0 && pcrec::recorder().armed) {
    pcrec::SavedErrno keep;
    std::string bytes;
    for (int i = 0; i < count && bytes.size() < static_cast<size_t>(n); ++i)
      bytes.append(static_cast<char const*>(iov[i].iov_base), iov[i].iov_len);
    bytes.resize(static_cast<size_t>(n));
    pcrec::recordWrite(fd, bytes.data(), bytes.size(), true, at);
  }
  return n;
}

int ftruncate(int fd, off_t size) {
  PCREC_NEXT("ftruncate", int (*)(int, off_t));
  int rc = real(fd, size);
  if (rc == 0 && pcrec::recorder().armed) {
    pcrec::SavedErrno keep;
    pcrec::Ref ref;
    if (pcrec::fdRef(fd, ref)) pcrec::recordTruncate(ref, size);
  }
  return rc;
}

int ftruncate64(int fd, off64_t size) { return ftruncate(fd, static_cast<off_t>(size)); }

int truncate(char const* path, off_t size) {
  PCREC_NEXT("truncate", int (*)(char const*, off_t));
  int rc = real(path, size);
  if (rc == 0 && pcrec::recorder().armed) {
    pcrec::SavedErrno keep;
    pcrec::Ref ref;
    if (pcrec::pathRef(AT_FDCWD, path, ref, 0)) pcrec::recordTruncate(ref, size);
  }
  return rc;
}

int fsync(int fd) {
  PCREC_NEXT("fsync", int (*)(int));
  return pcrec::synced(fd, real(fd));
}

int fdatasync(int fd) {
  PCREC_NEXT("fdatasync", int (*)(int));
  return pcrec::synced(fd, real(fd));
}

int mkdirat(int dirfd, char const* path, mode_t mode) {
  PCREC_NEXT("mkdirat", int (*)(int, char const*, mode_t));
  int rc = real(dirfd, path, mode);
  if (rc == 0 && pcrec::recorder().armed) {
    pcrec::SavedErrno keep;
    pcrec::Ref ref;
    struct stat st;
    if (fstatat(dirfd, path, &st, AT_SYMLINK_NOFOLLOW) == 0 && pcrec::refOf(st, ref))
      pcrec::recordCreate(dirfd, path, ref, true, st.st_mode);
  }
  return rc;
}

int mkdir(char const* path, mode_t mode) { return mkdirat(AT_FDCWD, path, mode); }

// The C library makes these inside itself.
char* mkdtemp(char* pattern) {
  PCREC_NEXT("mkdtemp", char* (*)(char*));
  char* made = real(pattern);
  if (made != nullptr && pcrec::recorder().armed) {
    pcrec::SavedErrno keep;
    pcrec::Ref ref;
    struct stat st;
    if (lstat(made, &st) == 0 && pcrec::refOf(st, ref))
      pcrec::recordCreate(AT_FDCWD, made, ref, true, st.st_mode);
  }
  return made;
}

int mkostemp(char* pattern, int flags) {
  PCREC_NEXT("mkostemp", int (*)(char*, int));
  int fd = real(pattern, flags);
  if (fd >= 0 && pcrec::recorder().armed) {
    pcrec::SavedErrno keep;
    pcrec::Ref ref;
    struct stat st;
    if (pcrec::fdRef(fd, ref, &st)) pcrec::recordCreate(AT_FDCWD, pattern, ref, false, st.st_mode);
  }
  return fd;
}

int mkstemp(char* pattern) { return mkostemp(pattern, 0); }
int mkstemp64(char* pattern) { return mkostemp(pattern, 0); }

int unlinkat(int dirfd, char const* path, int flags) {
  PCREC_NEXT("unlinkat", int (*)(int, char const*, int));
  return pcrec::removeName(dirfd, path, [&] { return real(dirfd, path, flags); });
}

int unlink(char const* path) { return unlinkat(AT_FDCWD, path, 0); }
int rmdir(char const* path) { return unlinkat(AT_FDCWD, path, AT_REMOVEDIR); }

int remove(char const* path) {
  struct stat st;
  if (lstat(path, &st) == 0 && S_ISDIR(st.st_mode)) return rmdir(path);
  return unlink(path);
}

int renameat2(int fromDir, char const* from, int toDir, char const* to, unsigned flags) {
  PCREC_NEXT("renameat2", int (*)(int, char const*, int, char const*, unsigned));
  return pcrec::renameNames(fromDir, from, toDir, to, flags,
                            [&] { return real(fromDir, from, toDir, to, flags); });
}

int renameat(int fromDir, char const* from, int toDir, char const* to) {
  return renameat2(fromDir, from, toDir, to, 0);
}

int rename(char const* from, char const* to) { return renameat2(AT_FDCWD, from, AT_FDCWD, to, 0); }

int linkat(int fromDir, char const* from, int toDir, char const* to, int flags) {
  PCREC_NEXT("linkat", int (*)(int, char const*, int, char const*, int));
  return pcrec::linkName(fromDir, from, toDir, to, flags,
                         [&] { return real(fromDir, from, toDir, to, flags); });
}

int link(char const* from, char const* to) { return linkat(AT_FDCWD, from, AT_FDCWD, to, 0); }

FILE* fopen(char const* path, char const* mode) {
  PCREC_NEXT("fopen", FILE* (*)(char const*, char const*));
  return pcrec::openStream(path, mode, real);
}

FILE* fopen64(char const* path, char const* mode) {
  PCREC_NEXT("fopen64", FILE* (*)(char const*, char const*));
  return pcrec::openStream(path, mode, real);
}

FILE* fdopen(int fd, char const* mode) {
  PCREC_NEXT("fdopen", FILE* (*)(int, char const*));
  if (!pcrec::recorder().armed) return real(fd, mode);
  return pcrec::cookieStream(fd, mode);
}

int fileno(FILE* file) {
  PCREC_NEXT("fileno", int (*)(FILE*));
  for (pcrec::CookieFile const& c : pcrec::cookieFiles())
    if (c.file == file) return c.fd;
  return real(file);
}

int fileno_unlocked(FILE* file) { return fileno(file); }

}  // extern "C"

ssize_t pcrec::cookieWrite(void* c, char const* buffer, size_t size) {
  return write(static_cast<Cookie*>(c)->fd, buffer, size);
}

#endif  // TESTS_COMMON_TI_POWER_CUT_RECORDER_HPP
