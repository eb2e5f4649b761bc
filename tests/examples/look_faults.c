/* look_faults.c: a library the examples' test preloads into simpleindex
 * (LD_PRELOAD) to fail its looks at chosen paths as a failing disk or a
 * folder without permission fails them, whoever runs the test (root reads
 * every folder). TI_LOOK_FAULTS holds the rules, apart by blanks, each
 * <function>:<errno name>:<path>, the path as the program names it:
 *
 *   opendir:EACCES:docs/locked   the folder cannot be opened
 *   readdir:EIO:docs/half        its listing fails at the third entry
 *   lstat:EIO:docs/a.txt         (stat likewise) the look fails
 *   read:EIO:docs/b.txt          every read (pread likewise) of the file
 *                                opened (open, open64, openat) at the path
 *   open:EACCES:docs/b.txt       the open fails
 *
 * The errno names: EIO, EACCES, ENOENT (any other is EIO).
 * Each call that a rule names fails with that errno, every time; every
 * other call is the C library's. A read through stdio (fread) is no call
 * of read here: the programs read documents with read. */
#define _GNU_SOURCE
#include <dirent.h>
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

/* The errno of the rule for `function` at `path`, or 0. */
static int faultOf(char const* function, char const* path) {
  char const* rules = getenv("TI_LOOK_FAULTS");
  size_t f = strlen(function), p = strlen(path);
  while (rules != NULL && *rules != '\0') {
    char const* end = strpbrk(rules, " \t\n");
    char const* error = strchr(rules, ':');
    char const* at = error != NULL ? strchr(error + 1, ':') : NULL;
    size_t length = end != NULL ? (size_t)(end - rules) : strlen(rules);
    if (at != NULL && at < rules + length && (size_t)(error - rules) == f &&
        strncmp(rules, function, f) == 0 &&
        (size_t)(rules + length - at - 1) == p &&
        strncmp(at + 1, path, p) == 0) {
      if (strncmp(error + 1, "EACCES:", 7) == 0) return EACCES;
      if (strncmp(error + 1, "ENOENT:", 7) == 0) return ENOENT;
      return EIO;
    }
    rules = end != NULL ? end + 1 : NULL;
  }
  return 0;
}

#define NEXT(type, name) ((type)dlsym(RTLD_NEXT, name))

/* The listings whose readdir fails, and the entries each has read. */
static struct {
  DIR* dir;
  int error;
  int read;
} failing[16];

DIR* opendir(char const* path) {
  int error = faultOf("opendir", path);
  DIR* dir;
  size_t i;
  if (error != 0) {
    errno = error;
    return NULL;
  }
  dir = NEXT(DIR * (*)(char const*), "opendir")(path);
  error = faultOf("readdir", path);
  for (i = 0; dir != NULL && error != 0 && i < 16; ++i) {
    if (failing[i].dir != NULL) continue;
    failing[i].dir = dir;
    failing[i].error = error;
    failing[i].read = 0;
    break;
  }
  return dir;
}

int closedir(DIR* dir) {
  size_t i;
  for (i = 0; i < 16; ++i)
    if (failing[i].dir == dir) failing[i].dir = NULL;
  return NEXT(int (*)(DIR*), "closedir")(dir);
}

static int readdirFails(DIR* dir) {
  size_t i;
  for (i = 0; i < 16; ++i) {
    if (failing[i].dir != dir || failing[i].dir == NULL) continue;
    if (++failing[i].read < 3) return 0;
    errno = failing[i].error;
    return 1;
  }
  return 0;
}

struct dirent* readdir(DIR* dir) {
  if (readdirFails(dir)) return NULL;
  return NEXT(struct dirent * (*)(DIR*), "readdir")(dir);
}

struct dirent64* readdir64(DIR* dir) {
  if (readdirFails(dir)) return NULL;
  return NEXT(struct dirent64 * (*)(DIR*), "readdir64")(dir);
}

#define LOOK(name, statType)                                            \
  int name(char const* path, struct statType* info) {                   \
    int error = faultOf(#name[0] == 'l' ? "lstat" : "stat", path);      \
    if (error != 0) {                                                   \
      errno = error;                                                    \
      return -1;                                                        \
    }                                                                   \
    return NEXT(int (*)(char const*, struct statType*), #name)(path, info); \
  }
LOOK(stat, stat)
LOOK(lstat, stat)
LOOK(stat64, stat64)
LOOK(lstat64, stat64)

/* The descriptors whose reads fail, with the errno, while they are open. */
static int failingReads[256];

static int opened(int fd, char const* path) {
  if (fd >= 0 && fd < 256) failingReads[fd] = faultOf("read", path);
  return fd;
}

#define OPEN(name)                                                     \
  int name(char const* path, int flags, ...) {                         \
    int error = faultOf("open", path);                                 \
    mode_t mode = 0;                                                   \
    if (flags & (O_CREAT | O_TMPFILE)) {                              \
      va_list args;                                                    \
      va_start(args, flags);                                           \
      mode = (mode_t)va_arg(args, int);                                \
      va_end(args);                                                    \
    }                                                                  \
    if (error != 0) {                                                  \
      errno = error;                                                   \
      return -1;                                                       \
    }                                                                  \
    return opened(NEXT(int (*)(char const*, int, ...), #name)(path, flags, \
                                                              mode),   \
                  path);                                               \
  }
OPEN(open)
OPEN(open64)

int openat(int dir, char const* path, int flags, ...) {
  int error = faultOf("open", path);
  mode_t mode = 0;
  if (flags & (O_CREAT | O_TMPFILE)) {
    va_list args;
    va_start(args, flags);
    mode = (mode_t)va_arg(args, int);
    va_end(args);
  }
  if (error != 0) {
    errno = error;
    return -1;
  }
  return opened(
      NEXT(int (*)(int, char const*, int, ...), "openat")(dir, path, flags, mode),
      path);
}

int close(int fd) {
  if (fd >= 0 && fd < 256) failingReads[fd] = 0;
  return NEXT(int (*)(int), "close")(fd);
}

static int readFails(int fd) {
  if (fd < 0 || fd >= 256 || failingReads[fd] == 0) return 0;
  errno = failingReads[fd];
  return 1;
}

ssize_t read(int fd, void* buffer, size_t size) {
  if (readFails(fd)) return -1;
  return NEXT(ssize_t (*)(int, void*, size_t), "read")(fd, buffer, size);
}

ssize_t pread(int fd, void* buffer, size_t size, off_t at) {
  if (readFails(fd)) return -1;
  return NEXT(ssize_t (*)(int, void*, size_t, off_t), "pread")(fd, buffer,
                                                              size, at);
}

ssize_t pread64(int fd, void* buffer, size_t size, off_t at) {
  if (readFails(fd)) return -1;
  return NEXT(ssize_t (*)(int, void*, size_t, off_t), "pread64")(fd, buffer,
                                                                size, at);
}
