/* example_stamp.h: what simpleindex records of each file it indexed, and
 * how both programs tell from it that the file changed since.
 *
 * A file's stamp is its size, its inode and its modification and change
 * times, to the nanosecond; the state (example_state.h) keeps it in the
 * line after the file's document line:
 *
 *   file <size> <inode> <mtime> <ctime>   each time <seconds>.<9 digits>
 *
 * A file changed since it was indexed when any of the four differs: a
 * file replaced by an older one (tar x, cp -p, rsync -t, a restore from a
 * backup) comes back with an earlier modification time but a new change
 * time, which no program can set back, and often a new inode or size.
 * The stamp is recorded only once it is settled: both times lie before
 * the start of the run that takes it (a change from then on could fall
 * in the same tick of the file system's clock as one after the stamp was
 * taken, and look alike). A file without a stamp (one that changed while
 * a run went on, or one an earlier simpleindex indexed, which recorded
 * none) is judged as that simpleindex judged it: unchanged when both its
 * times lie before the start of the last run that ended well. simplesearch
 * says a file changed exactly when the next simpleindex run would index
 * it again. Included by simpleindex.c (through example_state.h) and
 * simplesearch.c, beside which it lies; not a header of the library. */
#ifndef EXAMPLE_STAMP_H
#define EXAMPLE_STAMP_H

#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>

typedef struct {
  int recorded;            /* 0: no stamp recorded */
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
  stamp.size = (long long)info->st_size;
  stamp.inode = (unsigned long long)info->st_ino;
  stamp.mtimeSec = (long long)info->st_mtim.tv_sec;
  stamp.mtimeNsec = (long)info->st_mtim.tv_nsec;
  stamp.ctimeSec = (long long)info->st_ctim.tv_sec;
  stamp.ctimeNsec = (long)info->st_ctim.tv_nsec;
  return stamp;
}

/* Reads the text after "file " of a state line into *stamp; returns 0
 * (and no stamp) when it is not one. */
static inline int stampParse(char const* text, FileStamp* stamp) {
  FileStamp read;
  int used = -1;
  read.recorded = 1;
  if (sscanf(text, "%lld %llu %lld.%9ld %lld.%9ld%n", &read.size, &read.inode,
             &read.mtimeSec, &read.mtimeNsec, &read.ctimeSec, &read.ctimeNsec,
             &used) != 6 ||
      text[used] != '\0')
    return 0;
  *stamp = read;
  return 1;
}

static inline void stampWrite(FILE* f, FileStamp const* stamp) {
  if (stamp->recorded)
    fprintf(f, "file %lld %llu %lld.%09ld %lld.%09ld\n", stamp->size,
            stamp->inode, stamp->mtimeSec, stamp->mtimeNsec, stamp->ctimeSec,
            stamp->ctimeNsec);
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
 * `started`: none while it is not settled. */
static inline FileStamp stampSettled(FileStamp now, double started) {
  if (!stampBefore(&now, started)) now.recorded = 0;
  return now;
}

/* Whether the file, found as `now`, changed since it was indexed, by its
 * `recorded` stamp, or without one by `since`, the start of the last run
 * that ended well (0: none). */
static inline int stampChanged(FileStamp const* recorded,
                               FileStamp const* now, double since) {
  if (recorded->recorded) return !stampSame(recorded, now);
  return !stampBefore(now, since);
}

#endif /* EXAMPLE_STAMP_H */
