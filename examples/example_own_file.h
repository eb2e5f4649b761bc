/* example_own_file.h: how simpleindex and simplesearch open the files of
 * simpleindex's own in an index folder (its state and its lock file), and
 * what they say of an entry at those names that is not theirs.
 *
 * The index folder may be a team's, where every member may put an entry
 * at any name: a symbolic link to a file of someone else's, a FIFO, a
 * file of another user's, or another name (a hard link) of a file
 * elsewhere. A program run by root, or by the index's owner, must never
 * read, lock, hand over or write what such an entry leads to, and never
 * wait on it. So each open of those names takes the entry itself
 * (O_NOFOLLOW), never waits (O_NONBLOCK), and the descriptor is judged
 * before a byte is read: a regular file whose owner is this run's user,
 * root, or the index's owner, or whose group is the index's (simpleindex
 * gives what it makes the index's owner and group). Anything else is
 * named, with its kind and owner, and refused: no step is printed for it,
 * and nothing is done through it. A file of several names (a snapshot of
 * the folder made with "cp -al" shares them) is read and locked, since
 * simpleindex replaces its state by a rename and never writes in place,
 * but no step is printed for it: a chown or chmod of it would change every
 * other name of it too.
 * Included by simpleindex.c (through example_state.h) and simplesearch.c;
 * not a header of the library. */
#ifndef EXAMPLE_OWN_FILE_H
#define EXAMPLE_OWN_FILE_H

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

/* Prints `path` as one word of the shell, in single quotes ("./" first
 * where it starts with "-", which find or chmod would take for an
 * option). */
static void exampleShellWord(FILE* out, char const* path) {
  fputs(path[0] == '-' ? "'./" : "'", out);
  for (; *path != '\0'; ++path) {
    if (*path == '\'') fputs("'\\''", out);
    else fputc(*path, out);
  }
  fputc('\'', out);
}

/* The name of the index in its folder: its engine's folder there, made
 * 0770 less its maker's umask, gives simpleindex's own files their owner,
 * group and mode (stateGive, example_state.h). */
#define INDEX_NAME "index"

/* Looks at the index's engine folder in `indexDir` into `index`: 1 when
 * it is there, a folder, else 0. Its read and write bits are those of the
 * index's files. */
static int stateIndexLook(char const* indexDir, struct stat* index) {
  char path[PATH_MAX];
  snprintf(path, sizeof path, "%s/" INDEX_NAME, indexDir);
  return lstat(path, index) == 0 && S_ISDIR(index->st_mode);
}

/* Whether the entry `st` in the index folder `indexDir` is a file of
 * simpleindex's own there (see the head of this file): 1 or 0. Whose
 * files are the index's is told by its engine folder, or before there is
 * one by the index folder itself. */
static int ownFileIsTheirs(struct stat const* st, char const* indexDir) {
  struct stat index;
  uid_t const self = geteuid();
  if (!S_ISREG(st->st_mode)) return 0;
  if (st->st_uid == self || st->st_uid == 0) return 1;
  if (!stateIndexLook(indexDir, &index) && stat(indexDir, &index) != 0)
    return 0;
  return st->st_uid == index.st_uid || st->st_gid == index.st_gid;
}

/* Opens simpleindex's file `path` of the index folder `indexDir` with
 * `flags` (O_RDONLY, O_RDWR), never through a link and never waiting.
 * Returns the descriptor, or -1 with errno set: EINVAL when what stands
 * there is not a file of simpleindex's (ownFileIsTheirs), which
 * ownFileSayStranger names. */
static int ownFileOpen(char const* path, char const* indexDir, int flags) {
  struct stat st;
  int fd = open(path, flags | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    /* ELOOP: a link at the name itself. */
    if (errno == ELOOP && lstat(path, &st) == 0 && S_ISLNK(st.st_mode))
      errno = EINVAL;
    return -1;
  }
  if (fstat(fd, &st) != 0) {
    int const error = errno;
    close(fd);
    errno = error;
    return -1;
  }
  if (!ownFileIsTheirs(&st, indexDir)) {
    close(fd);
    errno = EINVAL;
    return -1;
  }
  return fd;
}

/* ownFileOpen for reading, as a stream: NULL with errno set. */
static FILE* ownFileRead(char const* path, char const* indexDir) {
  FILE* f;
  int const fd = ownFileOpen(path, indexDir, O_RDONLY);
  if (fd < 0) return NULL;
  f = fdopen(fd, "r");
  if (f == NULL) {
    int const error = errno;
    close(fd);
    errno = error;
  }
  return f;
}

/* When what stands at `path` in the index folder `indexDir` is not a file
 * of simpleindex's, says so for `program` (what it is, whose, its own
 * mode where it has one: a link's is none) and returns 1; else 0, nothing
 * said. */
static int ownFileSayStranger(char const* program, char const* path,
                              char const* indexDir) {
  struct stat st;
  char const* kind = "a device";
  if (lstat(path, &st) != 0 || ownFileIsTheirs(&st, indexDir)) return 0;
  if (S_ISLNK(st.st_mode)) kind = "a symbolic link";
  else if (S_ISFIFO(st.st_mode)) kind = "a FIFO";
  else if (S_ISDIR(st.st_mode)) kind = "a folder";
  else if (S_ISSOCK(st.st_mode)) kind = "a socket";
  else if (S_ISREG(st.st_mode)) kind = "another user's file";
  fprintf(stderr, "%s: %s is %s (owner user %lu, group %lu", program, path,
          kind, (unsigned long)st.st_uid, (unsigned long)st.st_gid);
  if (!S_ISLNK(st.st_mode))
    fprintf(stderr, ", mode %04o", (unsigned)(st.st_mode & 07777));
  fprintf(stderr,
          "), not a file simpleindex makes there: nothing is read, locked "
          "or changed through it, and nothing was changed; its owner or "
          "root moves it out of the folder\n");
  return 1;
}

#endif /* EXAMPLE_OWN_FILE_H */
