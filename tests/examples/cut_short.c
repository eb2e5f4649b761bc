/* cut_short.c: a first run of simpleindex cut short, as a preloaded
 * library (LD_PRELOAD) of the examples' test.
 *
 * It takes the place of the C library's open, openat, fopen, fopen64,
 * mkdir, mkdtemp, rename, renameat2, link, unlink, unlinkat, rmdir and
 * remove, which make, rename or remove a name, and of fsync and
 * fdatasync, for simpleindex and the libraries it loads. Each call that
 * makes, renames or removes a name below CUT_UNDER is counted, and before
 * the one numbered CUT_KILL_AT the process kills itself (SIGKILL); each
 * sync is counted, and the one numbered CUT_SYNC_AT fails with EIO without
 * syncing. With CUT_COUNTS the counts ("<names> <syncs>") are written to
 * that file at exit. Calls pass on to the C library's.
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

static int names, syncs;

static int number(char const* variable) {
  char const* text = getenv(variable);
  return text != NULL ? atoi(text) : 0;
}

/* A call that makes, renames or removes `path`. */
static void nameOp(char const* path) {
  char const* under = getenv("CUT_UNDER");
  if (path == NULL || under == NULL ||
      strncmp(path, under, strlen(under)) != 0)
    return;
  if (++names == number("CUT_KILL_AT")) raise(SIGKILL);
}

/* A sync: 1 when it is to fail. */
static int syncFails(void) {
  if (++syncs != number("CUT_SYNC_AT")) return 0;
  errno = EIO;
  return 1;
}

static void *next(char const* name) { return dlsym(RTLD_NEXT, name); }

__attribute__((destructor)) static void writeCounts(void) {
  char const* file = getenv("CUT_COUNTS");
  FILE* f;
  FILE* (*real)(char const*, char const*) =
      (FILE * (*)(char const*, char const*)) next("fopen");
  if (file == NULL || (f = real(file, "w")) == NULL) return;
  fprintf(f, "%d %d\n", names, syncs);
  fclose(f);
}

/* The mode of a variadic open that creates (its third argument), counted
 * as a call that makes a name. */
#define CREATING(flags, path, mode)        \
  do {                                     \
    if ((flags) & O_CREAT) {               \
      va_list args;                        \
      va_start(args, flags);               \
      mode = (mode_t)va_arg(args, int);    \
      va_end(args);                        \
      nameOp(path);                        \
    }                                      \
  } while (0)

int open(char const* path, int flags, ...) {
  int (*real)(char const*, int, ...) = (int (*)(char const*, int, ...))next("open");
  mode_t mode = 0;
  CREATING(flags, path, mode);
  return real(path, flags, mode);
}

int openat(int dir, char const* path, int flags, ...) {
  int (*real)(int, char const*, int, ...) =
      (int (*)(int, char const*, int, ...))next("openat");
  mode_t mode = 0;
  CREATING(flags, path, mode);
  return real(dir, path, flags, mode);
}

static FILE* openStream(char const* name, char const* path, char const* mode) {
  FILE* (*real)(char const*, char const*) =
      (FILE * (*)(char const*, char const*)) next(name);
  if (mode != NULL && (strchr(mode, 'w') != NULL || strchr(mode, 'a') != NULL))
    nameOp(path);
  return real(path, mode);
}

FILE* fopen(char const* path, char const* mode) {
  return openStream("fopen", path, mode);
}

FILE* fopen64(char const* path, char const* mode) {
  return openStream("fopen64", path, mode);
}

int mkdir(char const* path, mode_t mode) {
  int (*real)(char const*, mode_t) = (int (*)(char const*, mode_t))next("mkdir");
  nameOp(path);
  return real(path, mode);
}

char* mkdtemp(char* pattern) {
  char* (*real)(char*) = (char* (*)(char*))next("mkdtemp");
  nameOp(pattern);
  return real(pattern);
}

int rename(char const* from, char const* to) {
  int (*real)(char const*, char const*) =
      (int (*)(char const*, char const*))next("rename");
  nameOp(to);
  return real(from, to);
}

int renameat2(int fromDir, char const* from, int toDir, char const* to,
              unsigned flags) {
  int (*real)(int, char const*, int, char const*, unsigned) =
      (int (*)(int, char const*, int, char const*, unsigned))next("renameat2");
  nameOp(to);
  return real(fromDir, from, toDir, to, flags);
}

int link(char const* from, char const* to) {
  int (*real)(char const*, char const*) =
      (int (*)(char const*, char const*))next("link");
  nameOp(to);
  return real(from, to);
}

static int removeName(char const* name, char const* path) {
  int (*real)(char const*) = (int (*)(char const*))next(name);
  nameOp(path);
  return real(path);
}

int unlink(char const* path) { return removeName("unlink", path); }
int rmdir(char const* path) { return removeName("rmdir", path); }
int remove(char const* path) { return removeName("remove", path); }

int unlinkat(int dir, char const* path, int flags) {
  int (*real)(int, char const*, int) =
      (int (*)(int, char const*, int))next("unlinkat");
  nameOp(path);
  return real(dir, path, flags);
}

int fsync(int fd) {
  int (*real)(int) = (int (*)(int))next("fsync");
  return syncFails() ? -1 : real(fd);
}

int fdatasync(int fd) {
  int (*real)(int) = (int (*)(int))next("fdatasync");
  return syncFails() ? -1 : real(fd);
}
