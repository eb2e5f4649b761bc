/* example_state.h: what simpleindex keeps beside its index between runs.
 *
 * The index hands out neither the stored attribute values of its
 * documents nor a list of their names, so simpleindex keeps what it needs
 * to bring the index up to date in <index-dir>/simpleindex.state, one item
 * a line:
 *
 *   simpleindex state 3
 *   started <seconds>   the start of the last run that ended well (0:
 *                       none): a file without a stamp modified since is
 *                       indexed again
 *   running <seconds>   only in a state written while a run went on: the
 *                       start of that run; the next run finds it there
 *                       when that run was interrupted, keeps what it
 *                       committed and says so
 *   directory <path>    the current directory of that run, from which the
 *                       names that are not absolute start
 *   document <name>     a document of the index, named by its file's path
 *   maybe <name>        a document that a commit was adding or removing
 *                       when the state was written (simpleindex.c,
 *                       resolveMaybe, settles it against the index)
 *   ccsid <number>      after a document or maybe line: the CCSID the
 *                       library indexed that document in, as
 *                       itlIndexUpdateDocument handed it back; simplesearch
 *                       converts the file from it to highlight its hits
 *   file <stamp>        after a document or maybe line (and its ccsid
 *                       line): the file as the run found it, its size,
 *                       inode and times (example_stamp.h): it changed when
 *                       any of them differs
 *   hashed <stamp> <hash>  in place of the file line, for a file whose
 *                       times cannot tell a change (they fall in the tick
 *                       of the run's start, or after it): its stamp, and
 *                       a hash of the bytes indexed, which tell it while
 *                       its times are those recorded
 *   retry <name>        a document, listed as such too, whose changed file
 *                       failed to index: the index keeps its old version,
 *                       and the next run tries the file again, however old
 *
 * The file is written whole through a temporary file and a rename, each
 * on the disk before the run goes on, so that a reader finds the old
 * state or the new one. A name holds no line end:
 * simpleindex never indexes a file whose path holds one. A state 2 (names
 * relative to their folders) is read too: its names leave the index as
 * vanished when their files come back under their new names. A document
 * without a ccsid line (a state of an earlier simpleindex, which recorded
 * none) keeps none until its file is indexed again; one without a file
 * line is judged by its times against `started`, and gets its stamp the
 * first time a run finds it unchanged, so that an index of an earlier
 * simpleindex is not indexed again. A reader that knows no ccsid, file,
 * hashed or running line passes over it, which is why they follow the
 * older lines; one that knows no hashed line finds no stamp there, and
 * judges the file by its times.
 * The state is also what tells simpleindex that it made the index folder
 * (example_folder.h). Included by simpleindex.c, beside which it lies; not
 * a header of the library. */
#ifndef EXAMPLE_STATE_H
#define EXAMPLE_STATE_H

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "itl_api.h"
#include "example_own_file.h"
#include "example_stamp.h"

static char const kStateMark[] = "simpleindex state 3";
static char const kStateMark2[] = "simpleindex state 2";

static void* xrealloc(void* p, size_t n) {
  p = realloc(p, n != 0 ? n : 1);
  if (p == NULL) {
    fprintf(stderr, "simpleindex: out of memory\n");
    exit(1);
  }
  return p;
}

static char* xstrdup(char const* s) {
  size_t n = strlen(s) + 1;
  char* p = (char*)xrealloc(NULL, n);
  memcpy(p, s, n);
  return p;
}

/* A list of names, each with flags (KNOWN_*), the CCSID its document
 * was indexed in (0: none recorded) and the stamp of its file. */
typedef struct {
  char** names;
  unsigned char* flags;
  ItlTyCCSID* ccsids;
  FileStamp* stamps;
  size_t count;
  size_t capacity;
} Names;

enum {
  KNOWN_SEEN = 1,    /* found by this run's walk, or unreadable */
  KNOWN_REMOVED = 2, /* removed from the index by this run */
  KNOWN_RETRY = 4    /* its file failed to index: tried again next run */
};

typedef struct {
  double since;    /* start of the last successful run, 0: none */
  double running;  /* start of a run that did not end, 0: none */
  char* directory; /* where the names start; null: none recorded */
  Names known;     /* the documents the state lists; sorted by stateSort */
  Names added;     /* names committed by this run that were not known */
  Names maybe;     /* names of a commit the last run may not have ended */
  Names retry;     /* names to try again, until stateSort marks them */
} State;

/* Appends `name` (taken over), indexed in `ccsid`, its file found as
 * `stamp` (null: none recorded), to `names`. */
static void namesAdd(Names* names, char* name, ItlTyCCSID ccsid,
                     FileStamp const* stamp) {
  if (names->count == names->capacity) {
    names->capacity = names->capacity != 0 ? names->capacity * 2 : 256;
    names->names =
        (char**)xrealloc(names->names, names->capacity * sizeof(char*));
    names->flags = (unsigned char*)xrealloc(names->flags, names->capacity);
    names->ccsids = (ItlTyCCSID*)xrealloc(
        names->ccsids, names->capacity * sizeof(ItlTyCCSID));
    names->stamps = (FileStamp*)xrealloc(
        names->stamps, names->capacity * sizeof(FileStamp));
  }
  names->names[names->count] = name;
  names->flags[names->count] = 0;
  names->ccsids[names->count] = ccsid;
  memset(&names->stamps[names->count], 0, sizeof(FileStamp));
  if (stamp != NULL) names->stamps[names->count] = *stamp;
  ++names->count;
}

static void namesFree(Names* names) {
  size_t i;
  for (i = 0; i < names->count; ++i) free(names->names[i]);
  free(names->names);
  free(names->flags);
  free(names->ccsids);
  free(names->stamps);
  memset(names, 0, sizeof *names);
}

static int compareNames(void const* a, void const* b) {
  return strcmp(*(char* const*)a, *(char* const*)b);
}

/* The place of `name` in the sorted `names`, or -1. */
static long namesFind(Names const* names, char const* name) {
  char** hit;
  if (names->count == 0) return -1;
  hit = (char**)bsearch(&name, names->names, names->count, sizeof(char*),
                        compareNames);
  return hit != NULL ? (long)(hit - names->names) : -1;
}

/* The state's file in the index folder, and the name it is written under
 * before it is renamed over it (example_folder.h knows both). */
#define STATE_FILE "simpleindex.state"
#define STATE_WORK_FILE STATE_FILE ".new"

static void statePath(char const* indexDir, char* out, size_t size) {
  snprintf(out, size, "%s/" STATE_FILE, indexDir);
}

/* Gives the file this run just made as `fd` in `indexDir` what the
 * library gives what it makes in another user's index: the index's owner
 * and group (where this run may: root), and the read and write bits of
 * its engine folder, through the descriptor before anything is written. So
 * root's run (sudo, whatever its umask) leaves the state one that the
 * index's owner and group read and replace as before, and nobody more.
 * Nothing is given where the index is not there yet, or is this user's.
 * Returns 1, or 0 with errno set. */
static int stateGive(int fd, char const* indexDir) {
  struct stat index, made;
  uid_t const self = geteuid();
  mode_t mode;
  if (!stateIndexLook(indexDir, &index) || index.st_uid == self) return 1;
  if (fstat(fd, &made) != 0) return 0;
  if (made.st_uid != self) return 1;
  mode = index.st_mode & 0666;
  if (self == 0) {
    if ((made.st_uid != index.st_uid || made.st_gid != index.st_gid) &&
        fchown(fd, index.st_uid, index.st_gid) != 0)
      return 0;
  } else if (made.st_gid != index.st_gid &&
             fchown(fd, (uid_t)-1, index.st_gid) != 0) {
    /* A member whose file keeps a group of its own: that group gets
     * nothing of the index's. */
    mode &= ~(mode_t)070;
  }
  return fchmod(fd, mode) == 0;
}

/* Prints the step that gives simpleindex's file `path` the mode `mode`,
 * and first (`give`) the owner `uid` and group `gid`: it follows no link
 * that stands at the name when it runs (chown -h, and find, which takes
 * the entry itself and changes it only when it is a regular file). */
static void stateSayStep(FILE* out, char const* path, int give, uid_t uid,
                         gid_t gid, mode_t mode) {
  if (give) {
    fprintf(out, "chown -h %lu:%lu ", (unsigned long)uid, (unsigned long)gid);
    exampleShellWord(out, path);
    fputs(" && ", out);
  }
  fputs("find ", out);
  exampleShellWord(out, path);
  fprintf(out, " -type f -exec chmod %04o {} +", (unsigned)mode);
}

/* Says, for `program`, that the file `path` of the index folder
 * `indexDir` cannot be read or replaced (errno `error`), names its owner
 * and mode, and the one step that lets this user in: the file given the
 * index's owner, group and mode (its engine folder's; the index folder's
 * owner and group where there is none), by root where it takes a chown,
 * else by the file's owner. What stands there and is not simpleindex's (a
 * link, a FIFO, another user's file) is named instead, with no step. */
static void stateSayKeptOut(char const* program, char const* path,
                            char const* indexDir, int error) {
  struct stat file, index;
  int hasIndex;
  if (ownFileSayStranger(program, path, indexDir)) return;
  hasIndex = stateIndexLook(indexDir, &index);
  fprintf(stderr, "%s: cannot read %s: %s", program, path, strerror(error));
  if ((error == EACCES || error == EPERM) && lstat(path, &file) == 0 &&
      S_ISREG(file.st_mode) && file.st_nlink != 1) {
    fprintf(stderr,
            " (owner user %lu, group %lu, mode %04o; this run is user %lu): "
            "it is one of %lu names of a file, and a change of its owner or "
            "mode would change the others too: its owner or root sees to it",
            (unsigned long)file.st_uid, (unsigned long)file.st_gid,
            (unsigned)(file.st_mode & 07777), (unsigned long)geteuid(),
            (unsigned long)file.st_nlink);
  } else if ((error == EACCES || error == EPERM) && lstat(path, &file) == 0 &&
             S_ISREG(file.st_mode) &&
             (hasIndex || stat(indexDir, &index) == 0)) {
    mode_t const mode = hasIndex ? index.st_mode & 0666 : 0644;
    int const giveOwner =
        file.st_uid != index.st_uid || file.st_gid != index.st_gid;
    fprintf(stderr,
            " (owner user %lu, group %lu, mode %04o; this run is user %lu): "
            "to let it in, ",
            (unsigned long)file.st_uid, (unsigned long)file.st_gid,
            (unsigned)(file.st_mode & 07777), (unsigned long)geteuid());
    if (giveOwner)
      fputs("root runs: ", stderr);
    else
      fprintf(stderr, "user %lu or root runs: ", (unsigned long)file.st_uid);
    stateSayStep(stderr, path, giveOwner, index.st_uid, index.st_gid, mode);
    fprintf(stderr, "; the index's files take its owner, group and mode");
  }
  fputc('\n', stderr);
}

/* Reads the state of the index in `indexDir`. Returns 0 when there is
 * none (or one of an earlier simpleindex, without names), 1 when it was
 * read, -1 when it cannot be read (errno tells why: EINVAL when what
 * stands at its name is not simpleindex's, ownFileOpen). */
static int stateRead(State* state, char const* indexDir) {
  char path[PATH_MAX];
  char* line = NULL;
  size_t size = 0;
  ssize_t n;
  int lines = 0, named = 0;
  Names* last = NULL; /* the list the last document line added to */
  FILE* f;
  statePath(indexDir, path, sizeof path);
  f = ownFileRead(path, indexDir);
  if (f == NULL) return errno == ENOENT ? 0 : -1;
  while ((n = getline(&line, &size, f)) > 0) {
    if (line[n - 1] == '\n') line[--n] = '\0';
    if (lines++ == 0)
      named = strcmp(line, kStateMark) == 0 || strcmp(line, kStateMark2) == 0;
    if (!named) break;
    if (strncmp(line, "ccsid ", 6) == 0 && last != NULL) {
      unsigned long ccsid = strtoul(line + 6, NULL, 10);
      last->ccsids[last->count - 1] = ccsid <= 65535 ? (ItlTyCCSID)ccsid : 0;
      continue;
    }
    if (last != NULL && stampLine(line, &last->stamps[last->count - 1]))
      continue;
    last = NULL;
    if (strncmp(line, "started ", 8) == 0)
      state->since = strtod(line + 8, NULL);
    else if (strncmp(line, "running ", 8) == 0)
      state->running = strtod(line + 8, NULL);
    else if (strncmp(line, "directory ", 10) == 0 && state->directory == NULL)
      state->directory = xstrdup(line + 10);
    else if (strncmp(line, "document ", 9) == 0)
      namesAdd(last = &state->known, xstrdup(line + 9), 0, NULL);
    else if (strncmp(line, "maybe ", 6) == 0)
      namesAdd(last = &state->maybe, xstrdup(line + 6), 0, NULL);
    else if (strncmp(line, "retry ", 6) == 0)
      namesAdd(&state->retry, xstrdup(line + 6), 0, NULL);
  }
  free(line);
  if (ferror(f)) {
    fclose(f);
    return -1;
  }
  fclose(f);
  return named;
}

/* A name with its CCSID and stamp, sorted together. */
typedef struct {
  char* name;
  ItlTyCCSID ccsid;
  FileStamp stamp;
} NamedCcsid;

static int compareNamedCcsids(void const* a, void const* b) {
  return strcmp(((NamedCcsid const*)a)->name, ((NamedCcsid const*)b)->name);
}

/* Sorts the known names with their CCSIDs and stamps (their flags all
 * clear yet),
 * then marks those to try again. */
static void stateSort(State* state) {
  Names* known = &state->known;
  NamedCcsid* pairs =
      (NamedCcsid*)xrealloc(NULL, known->count * sizeof(NamedCcsid));
  size_t k;
  for (k = 0; k < known->count; ++k) {
    pairs[k].name = known->names[k];
    pairs[k].ccsid = known->ccsids[k];
    pairs[k].stamp = known->stamps[k];
  }
  if (known->count != 0)
    qsort(pairs, known->count, sizeof(NamedCcsid), compareNamedCcsids);
  for (k = 0; k < known->count; ++k) {
    known->names[k] = pairs[k].name;
    known->ccsids[k] = pairs[k].ccsid;
    known->stamps[k] = pairs[k].stamp;
  }
  free(pairs);
  for (k = 0; k < state->retry.count; ++k) {
    long known = namesFind(&state->known, state->retry.names[k]);
    if (known >= 0) state->known.flags[known] |= KNOWN_RETRY;
  }
  namesFree(&state->retry);
}

/* Writes the line of entry `k` of `names` under `kind`, and the lines
 * of its CCSID and stamp when they are recorded. */
static void stateWriteName(FILE* f, char const* kind, Names const* names,
                           size_t k) {
  fprintf(f, "%s %s\n", kind, names->names[k]);
  if (names->ccsids[k] != 0) fprintf(f, "ccsid %u\n", (unsigned)names->ccsids[k]);
  stampWrite(f, &names->stamps[k]);
}

/* Makes the rename of a state lasting, so that the state written before
 * a commit is on the disk before the commit is, and a folder's first
 * state, which marks it as simpleindex's, before anything else of the
 * index. Returns 1, or 0 with errno set. */
static int stateSyncFolder(char const* indexDir) {
  int fd = open(indexDir, O_RDONLY | O_DIRECTORY);
  int ok = fd >= 0 && fsync(fd) == 0;
  int error = errno;
  if (fd >= 0) close(fd);
  errno = error;
  return ok;
}

/* Writes the state: `since`, with `running` (0 once the run ended), the
 * current directory, and the names the index holds (known and not
 * removed, and added), each with its CCSID and stamp. The `pending` names
 * (a commit is about to add them) are written "maybe", and so, with
 * `removals`, are the known names not seen (the commit removes them): a
 * run killed between the commit and the state written after it leaves a
 * state that holds either outcome. Returns 1, or 0 with errno set. */
static int stateWrite(State const* state, char const* indexDir, double since,
                      double running, Names const* pending, int removals) {
  char path[PATH_MAX], temporary[PATH_MAX + 8];
  char directory[PATH_MAX];
  FILE* f = NULL;
  size_t k;
  int ok, fd;
  if (getcwd(directory, sizeof directory) == NULL) return 0;
  statePath(indexDir, path, sizeof path);
  snprintf(temporary, sizeof temporary, "%s/" STATE_WORK_FILE, indexDir);
  /* Made anew: what a killed run left at the name (another user's, say)
   * goes, under the lock that keeps every other run out. */
  if (unlink(temporary) != 0 && errno != ENOENT) return 0;
  fd = open(temporary, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
            0666);
  if (fd < 0) return 0;
  if (!stateGive(fd, indexDir) || (f = fdopen(fd, "w")) == NULL) {
    int error = errno;
    close(fd);
    unlink(temporary);
    errno = error;
    return 0;
  }
  fprintf(f, "%s\nstarted %.6f\n", kStateMark, since);
  if (running > 0) fprintf(f, "running %.6f\n", running);
  fprintf(f, "directory %s\n", directory);
  for (k = 0; k < state->known.count; ++k) {
    unsigned char flags = state->known.flags[k];
    if (flags & KNOWN_REMOVED) continue;
    stateWriteName(f, removals && !(flags & KNOWN_SEEN) ? "maybe" : "document",
                   &state->known, k);
    if (flags & KNOWN_RETRY) fprintf(f, "retry %s\n", state->known.names[k]);
  }
  for (k = 0; k < state->added.count; ++k)
    stateWriteName(f, "document", &state->added, k);
  for (k = 0; pending != NULL && k < pending->count; ++k)
    stateWriteName(f, "maybe", pending, k);
  ok = fflush(f) == 0 && fsync(fileno(f)) == 0;
  ok = fclose(f) == 0 && ok;
  return ok && rename(temporary, path) == 0 && stateSyncFolder(indexDir);
}

/* The state's names that are not absolute start from the directory it
 * records: a run from another one would give the same files other names
 * (and the same names to other files). Returns 0 when the run starts
 * there, or no name depends on it, else 1 after a message. A directory
 * that is gone was most often moved with its files (and the index folder
 * among them): its names still start from its new place, which the state
 * takes once its directory line says so (every run writes the line anew
 * from where it runs); else only moving it back, or a new index folder,
 * would do. */
static int stateCheckDirectory(State const* state, char const* indexDir) {
  struct stat here, there;
  size_t k;
  int gone = 0;
  if (state->directory == NULL) return 0;
  if (stat(state->directory, &there) != 0)
    gone = errno == ENOENT;
  else if (stat(".", &here) == 0 && here.st_dev == there.st_dev &&
           here.st_ino == there.st_ino)
    return 0;
  for (k = 0; k < state->known.count; ++k)
    if (state->known.names[k][0] != '/') break;
  if (k == state->known.count) return 0;
  if (gone)
    fprintf(stderr,
            "simpleindex: the documents of %s are named by their paths from "
            "%s, where its runs started, and %s is gone; nothing is changed: "
            "if that folder was moved, write its new path on the line "
            "\"directory %s\" of %s/" STATE_FILE " and run simpleindex "
            "from there, or index into another folder\n",
            indexDir, state->directory, state->directory, state->directory,
            indexDir);
  else
    fprintf(stderr,
            "simpleindex: the documents of %s are named by their paths from "
            "%s, where its runs started; nothing is changed: run simpleindex "
            "from there (cd %s), or index into another folder\n",
            indexDir, state->directory, state->directory);
  return 1;
}

/* The index a state is checked against, and who hears of a failed call of
 * the library (at once: a handle deletion resets the error info). */
typedef struct {
  ItlTyIndexHandle index;
  ItlTyErrorInfoHandle errorInfo;
  void (*failed)(void* user, char const* call);
  void* user;
} StateIndex;

/* The names of a commit that the state's run may not have ended (killed
 * between the commit and the state written after it) are the index's when
 * it holds them: those join the known names, the others are dropped. The
 * known names are sorted then (stateSort). Returns 0, or 1 when a look-up
 * failed: `what[size]` names the document. */
static int stateResolveMaybe(State* state, StateIndex const* on, char* what,
                             size_t size) {
  ItlTyDocumentIDHandle id = NULL;
  Names* maybe = &state->maybe;
  size_t k;
  int damaged = 0;
  if (maybe->count != 0 && itlHandleNewDocumentID(on->index, &id) >= 8) {
    on->failed(on->user, "itlHandleNewDocumentID");
    snprintf(what, size, "its documents cannot be looked up");
    return 1;
  }
  for (k = 0; k < maybe->count && !damaged; ++k) {
    char* name = maybe->names[k];
    if (itlDocumentIDRetrieveByName(id, name, (uint32_t)strlen(name)) < 8) {
      namesAdd(&state->known, name, maybe->ccsids[k], &maybe->stamps[k]);
      maybe->names[k] = NULL;
    } else if (itlErrorInfoGetReasonCode(on->errorInfo) !=
               ItlEnReasonCode_Docmap_docid_not_found) {
      on->failed(on->user, "looking up a document of simpleindex.state");
      snprintf(what, size, "%s", name);
      damaged = 1;
    }
  }
  itlHandleDeleteDocumentID(&id);
  namesFree(maybe);
  stateSort(state);
  return damaged;
}

/* Checks that the index holds exactly the documents the state lists, each
 * found by its name and its name found again by its number, so that both
 * directions of the document map are read. Returns 0, or 1 when they do
 * not match: `what[size]` tells where. */
static int stateCheckIndex(State const* state, StateIndex const* on,
                           char* what, size_t size) {
  Names const* known = &state->known;
  ItlTyDocumentIDHandle byName = NULL, byNumber = NULL;
  uint64_t count = 0, number = 0;
  size_t k;
  int damaged = 0;
  if (itlIndexObtainNumberOfDocuments(on->index, &count) >= 8) {
    on->failed(on->user, "itlIndexObtainNumberOfDocuments");
    snprintf(what, size, "its document count cannot be read");
    return 1;
  }
  if (count != known->count) {
    snprintf(what, size, "it holds %llu documents, simpleindex.state lists %lu",
             (unsigned long long)count, (unsigned long)known->count);
    return 1;
  }
  if (count != 0 && (itlHandleNewDocumentID(on->index, &byName) >= 8 ||
                     itlHandleNewDocumentID(on->index, &byNumber) >= 8)) {
    on->failed(on->user, "itlHandleNewDocumentID");
    snprintf(what, size, "its documents cannot be looked up");
    count = 0;
    damaged = 1;
  }
  for (k = 0; k < count && !damaged; ++k) {
    char const* name = known->names[k];
    char const* other = NULL;
    uint32_t length = 0;
    size_t n = strlen(name);
    if (itlDocumentIDRetrieveByName(byName, name, (uint32_t)n) >= 8 ||
        itlDocumentIDObtainNumber(byName, &number) >= 8 ||
        itlDocumentIDSetNumber(byNumber, number) >= 8 ||
        itlDocumentIDObtainName(byNumber, &other, &length) >= 8) {
      on->failed(on->user, "looking up a document of simpleindex.state");
      damaged = 1;
    } else if (length != n || memcmp(other, name, n) != 0) {
      damaged = 1;
    }
    if (damaged) snprintf(what, size, "%s", name);
  }
  if (byNumber != NULL) itlHandleDeleteDocumentID(&byNumber);
  if (byName != NULL) itlHandleDeleteDocumentID(&byName);
  return damaged;
}

static void stateFree(State* state) {
  namesFree(&state->known);
  namesFree(&state->added);
  namesFree(&state->maybe);
  namesFree(&state->retry);
  free(state->directory);
  state->directory = NULL;
}

#endif /* EXAMPLE_STATE_H */
