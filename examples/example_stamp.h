/* example_stamp.h: what simpleindex records of each file it indexed, and
 * how both programs tell from it that the file changed since.
 *
 * A file's stamp is its size, its inode and its modification and change
 * times, to the nanosecond; the state (example_state.h) keeps it in the
 * line after the file's document line:
 *
 *   file <size> <inode> <mtime> <ctime>   each time <seconds>.<9 digits>
 *   hashed <size> <inode> <mtime> <ctime> <hash>
 *                                         the same, and 16 hex digits
 *
 * A file changed since it was indexed when any of the four differs: a
 * file replaced by an older one (tar x, cp -p, rsync -t, a restore from a
 * backup) comes back with an earlier modification time but a new change
 * time, which no program can set back, and often a new inode or size.
 * The times tell a change only of a file whose times lie before the start
 * of the run that took the stamp: a change from then on could fall in the
 * same tick of the file system's clock as one after the stamp was taken,
 * and look alike. A file whose times do not (written in the tick the run
 * started in, while the run went on, or stamped with a time to come) gets
 * a hashed stamp: its times with a hash (64-bit FNV-1a) of the very bytes
 * indexed, and while its times are those recorded, its bytes tell whether
 * it changed. The first run that finds such a file unchanged once its
 * times lie before the run's start records them alone. An earlier
 * simpleindex, which passes over a line it does not know, finds no stamp
 * in a hashed line, and judges the file by its times, as below. A file
 * without a stamp (one an earlier simpleindex indexed, which recorded
 * none) is judged as that simpleindex judged it: unchanged when both its
 * times lie before the start of the last run that ended well. simplesearch
 * says a file changed exactly when the next simpleindex run would index
 * it again. Included by simpleindex.c (through example_state.h) and
 * simplesearch.c, beside which it lies; not a header of the library. */
#ifndef EXAMPLE_STAMP_H
#define EXAMPLE_STAMP_H

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

typedef struct {
  int recorded;            /* 0: no stamp recorded */
  int hashed;              /* the times cannot tell: `hash` does */
  unsigned long long hash; /* of the bytes indexed, when hashed */
  long long size;          /* bytes */
  unsigned long long inode;
  long long mtimeSec;      /* modification time, seconds since 1970 */
  long mtimeNsec;          /* and its nanoseconds, 0 to 999,999,999 */
  long long ctimeSec;      /* change time, seconds since 1970 */
  long ctimeNsec;          /* and its nanoseconds */
} FileStamp;

static inline FileStamp stampOf(struct stat const* info) {
  FileStamp stamp;
  stamp.recorded = 1;
  stamp.hashed = 0;
  stamp.hash = 0;
  stamp.size = (long long)info->st_size;
  stamp.inode = (unsigned long long)info->st_ino;
  stamp.mtimeSec = (long long)info->st_mtim.tv_sec;
  stamp.mtimeNsec = (long)info->st_mtim.tv_nsec;
  stamp.ctimeSec = (long long)info->st_ctim.tv_sec;
  stamp.ctimeNsec = (long)info->st_ctim.tv_nsec;
  return stamp;
}

/* Whether `line` of the state is a stamp line, "file ..." or "hashed
 * ...": 1, and its stamp read into *stamp (when not null) when it is well
 * formed, or 0. */
static inline int stampLine(char const* line, FileStamp* stamp) {
  FileStamp read;
  int used = -1, hashed = strncmp(line, "hashed ", 7) == 0;
  if (!hashed && strncmp(line, "file ", 5) != 0) return 0;
  memset(&read, 0, sizeof read);
  read.recorded = 1;
  read.hashed = hashed;
  if (sscanf(line + (hashed ? 7 : 5), "%lld %llu %lld.%9ld %lld.%9ld%n",
             &read.size, &read.inode, &read.mtimeSec, &read.mtimeNsec,
             &read.ctimeSec, &read.ctimeNsec, &used) != 6)
    return 1;
  line += (hashed ? 7 : 5) + used;
  if (hashed &&
      (sscanf(line, " %16llx%n", &read.hash, &used) != 1 || used != 17))
    return 1;
  if (line[hashed ? used : 0] != '\0') return 1;
  if (stamp != NULL) *stamp = read;
  return 1;
}

static inline void stampWrite(FILE* f, FileStamp const* stamp) {
  if (!stamp->recorded) return;
  fprintf(f, "%s %lld %llu %lld.%09ld %lld.%09ld",
          stamp->hashed ? "hashed" : "file", stamp->size, stamp->inode,
          stamp->mtimeSec, stamp->mtimeNsec, stamp->ctimeSec,
          stamp->ctimeNsec);
  if (stamp->hashed) fprintf(f, " %016llx", stamp->hash);
  fputc('\n', f);
}

/* The 64-bit FNV-1a hash of `length` bytes, going on from `hash` (start
 * with STAMP_HASH_START). */
#define STAMP_HASH_START 14695981039346656037ULL
static inline unsigned long long stampHash(unsigned long long hash,
                                           void const* bytes, size_t length) {
  unsigned char const* b = (unsigned char const*)bytes;
  size_t i;
  for (i = 0; i < length; ++i) {
    hash ^= b[i];
    hash *= 1099511628211ULL;
  }
  return hash;
}

/* The hash of the bytes of the file open at `fd`, read from its start
 * (its offset stays where it was). Returns 0, or -1 with errno set. */
static inline int stampHashFile(int fd, unsigned long long* hash) {
  char block[65536];
  off_t at = 0;
  *hash = STAMP_HASH_START;
  for (;;) {
    ssize_t n = pread(fd, block, sizeof block, at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) return 0;
    *hash = stampHash(*hash, block, (size_t)n);
    at += n;
  }
}

static inline int stampSame(FileStamp const* a, FileStamp const* b) {
  return a->size == b->size && a->inode == b->inode &&
         a->mtimeSec == b->mtimeSec && a->mtimeNsec == b->mtimeNsec &&
         a->ctimeSec == b->ctimeSec && a->ctimeNsec == b->ctimeNsec;
}

/* Whether both times of the file lie before `t` (seconds since 1970). A
 * change time of whole seconds comes from a file system that keeps no
 * finer ones (two seconds, some of them): it may stand up to 2 s before
 * the change it records. */
static inline int stampBefore(FileStamp const* stamp, double t) {
  double slack = stamp->ctimeNsec == 0 ? 2.0 : 0.0;
  return (double)stamp->mtimeSec + (double)stamp->mtimeNsec / 1e9 < t &&
         (double)stamp->ctimeSec + (double)stamp->ctimeNsec / 1e9 + slack < t;
}

/* The stamp to record of a file found as `now` by a run that started at
 * `started`, without its bytes: none while it is not settled. */
static inline FileStamp stampSettled(FileStamp now, double started) {
  if (!stampBefore(&now, started)) now.recorded = 0;
  return now;
}

/* The stamp to record of a file read by a run that started at `started`:
 * its look before the read, `now`, and when its times do not lie before
 * the start, the hash of the `length` bytes read. */
static inline FileStamp stampOfRead(FileStamp now, double started,
                                    void const* bytes, size_t length) {
  if (!stampBefore(&now, started)) {
    now.hashed = 1;
    now.hash = stampHash(STAMP_HASH_START, bytes, length);
  }
  return now;
}

/* Whether the file, found as `now`, changed since it was indexed, by its
 * `recorded` stamp, or without one by `since`, the start of the last run
 * that ended well (0: none). A hashed stamp whose times are the file's
 * asks its bytes: the file open at `fd`. Returns 1 or 0, or -1 with errno
 * set when those bytes cannot be read. */
static inline int stampChanged(FileStamp const* recorded,
                               FileStamp const* now, double since, int fd) {
  unsigned long long hash;
  if (!recorded->recorded) return !stampBefore(now, since);
  if (!stampSame(recorded, now)) return 1;
  if (!recorded->hashed) return 0;
  if (stampHashFile(fd, &hash) != 0) return -1;
  return hash != recorded->hash;
}

/* stampChanged for the file at `path`, found as `now` by a look: opened
 * only when its bytes are asked, and then taken as it is opened (a file
 * that cannot be opened or read, or differs from the look, counts as
 * changed: the run that reads it again tells why). */
static inline int stampChangedAt(FileStamp const* recorded,
                                 FileStamp const* now, double since,
                                 char const* path) {
  struct stat info;
  FileStamp opened;
  int fd, changed = 1;
  if (!recorded->recorded || !recorded->hashed || !stampSame(recorded, now))
    return stampChanged(recorded, now, since, -1);
  fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return 1;
  if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
    opened = stampOf(&info);
    changed = stampChanged(recorded, &opened, since, fd) != 0;
  }
  close(fd);
  return changed;
}

#endif /* EXAMPLE_STAMP_H */
