/* example_folder.h: the index folder simpleindex takes, and what in it is
 * simpleindex's own.
 *
 * simpleindex keeps its index in a folder of its own: one it makes, one
 * that is empty, or one that holds its state, simpleindex.state, whose
 * first line is one a simpleindex writes (example_state.h). Into an empty
 * folder it writes its state before anything else, so a folder it took
 * is marked as its own from the first instant on. A folder whose first
 * run was cut short before that mark stood holds nothing but what
 * simpleindex and its index write: the state's work file, or (of an
 * earlier simpleindex, which wrote its state at its first commit) the
 * files of an index without documents, or what a create of the library
 * left (its mark "index.#ad"); such a folder is taken too, and the run
 * starts over. Any other folder, one that holds a user's files (an
 * index.ini of the user's among them), is refused before anything is
 * written in it, the message naming what in it is not simpleindex's:
 * simpleindex never starts an index among files it did not make, and
 * never names them for removal.
 *
 * Its own entries are its state (and its work file), the template of a
 * new index while it is made, the index "index" of the library (the folder
 * "index", the files "index.<suffix>" by the exact suffixes the library
 * lists in itl_index_files.h, the writer lock "index.lck") and the
 * library's working folder "TMP_index" (and the one of its own a writer
 * makes beside it, "TMP_index.<16 hexadecimal digits>"). A damaged index is made anew once
 * those of the index are removed: simpleindex names them, and only them,
 * in its advice (folderPrintIndexEntries); its state stays and keeps the
 * folder simpleindex's. A run that took a folder but made no index in it
 * takes away what it wrote, the state last, and only when nothing of the
 * index is left there: a folder that holds what a failed create of the
 * library left keeps its state, and the next run takes it up.
 * Included by simpleindex.c, beside which it lies; not a header of the
 * library. */
#ifndef EXAMPLE_FOLDER_H
#define EXAMPLE_FOLDER_H

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "itl_api.h"
#include "itl_index_files.h"
#include "example_state.h"

/* The template of a new index, written beside it while it is made. */
#define TEMPLATE_FILE "simpleindex.ini.t"

/* The entries of the index "index" in its folder: the engine's folder,
 * the working folder itlIndexSetWorkingDirectory makes, and the files the
 * library writes (live, prepared, set aside, temporary, and its commit
 * marks). Its writer lock is the index's too, but no advice names it: the
 * handle that holds it removes it when it lets go. */
static char const* const kIndexFolders[] = {
    INDEX_NAME, ITL_INDEX_WORK_FOLDER_PREFIX INDEX_NAME};
static ItlTyIndexFileSuffix const kIndexSuffixes[] = {ITL_INDEX_FILE_SUFFIXES};
/* The lock file of simpleindex's runs: the run that holds its lock is
 * the folder's one run (folderClaim). */
#define CLAIM_FILE "simpleindex.lock"
/* simpleindex's own files beside them: its state, the state being
 * written, the template of a new index while it is made, and its lock
 * file. The state and the lock file go last (folderLeaveNothing). */
static char const* const kOwnFiles[] = {STATE_WORK_FILE, TEMPLATE_FILE,
                                        STATE_FILE, CLAIM_FILE};

/* Whether `name` is the working folder of its own that a writer of the
 * index makes beside "TMP_index" when it may not work there
 * (itl_index_files.h): 1 or 0. */
static int folderIsOwnWorkFolder(char const* name) {
  static char const kStem[] = ITL_INDEX_WORK_FOLDER_PREFIX INDEX_NAME
      ITL_INDEX_OWN_WORK_FOLDER_SEPARATOR;
  size_t i;
  if (strlen(name) != sizeof kStem - 1 + ITL_INDEX_OWN_WORK_FOLDER_DIGITS ||
      strncmp(name, kStem, sizeof kStem - 1) != 0)
    return 0;
  for (i = sizeof kStem - 1; name[i] != '\0'; ++i)
    if (strchr("0123456789abcdef", name[i]) == NULL) return 0;
  return 1;
}

/* What an entry of the index folder is (folderEntryKind). */
enum {
  FOLDER_OTHER = 0,       /* not simpleindex's: a user's */
  FOLDER_INDEX_FILE = 1,  /* a file of the index */
  FOLDER_INDEX_DIR = 2,   /* a folder of the index */
  FOLDER_INDEX_LOCK = 3,  /* the index's writer lock */
  FOLDER_OWN = 4          /* simpleindex's own file */
};

/* The entries of `dir` but "." and "..", sorted, into `names`. Returns 0,
 * or -1 with errno set: a listing that fails is no shorter one. */
static int folderList(char const* dir, Names* names) {
  DIR* d = opendir(dir);
  struct dirent* e;
  if (d == NULL) return -1;
  for (;;) {
    errno = 0;
    e = readdir(d);
    if (e == NULL) break;
    if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0)
      namesAdd(names, xstrdup(e->d_name), 0, NULL);
  }
  if (errno != 0) {
    int error = errno;
    closedir(d);
    errno = error;
    return -1;
  }
  closedir(d);
  if (names->count != 0)
    qsort(names->names, names->count, sizeof(char*), compareNames);
  return 0;
}

/* What the entry `name` of the folder `dir` is (FOLDER_*), by its exact
 * name and its kind: a file of the index's name that is a folder, or a
 * link, is a user's. */
static int folderEntryKind(char const* dir, char const* name) {
  char path[PATH_MAX + 256];
  struct stat info;
  size_t i;
  int kind = FOLDER_OTHER;
  for (i = 0; i < sizeof kIndexFolders / sizeof kIndexFolders[0]; ++i)
    if (strcmp(name, kIndexFolders[i]) == 0) kind = FOLDER_INDEX_DIR;
  if (folderIsOwnWorkFolder(name)) kind = FOLDER_INDEX_DIR;
  for (i = 0; i < sizeof kOwnFiles / sizeof kOwnFiles[0]; ++i)
    if (strcmp(name, kOwnFiles[i]) == 0) kind = FOLDER_OWN;
  if (strncmp(name, INDEX_NAME, sizeof INDEX_NAME - 1) == 0) {
    char const* suffix = name + sizeof INDEX_NAME - 1;
    if (strcmp(suffix, ITL_INDEX_LOCK_SUFFIX) == 0) kind = FOLDER_INDEX_LOCK;
    for (i = 0; i < sizeof kIndexSuffixes / sizeof kIndexSuffixes[0]; ++i)
      if (strcmp(suffix, kIndexSuffixes[i]) == 0) kind = FOLDER_INDEX_FILE;
  }
  if (kind == FOLDER_OTHER) return kind;
  snprintf(path, sizeof path, "%s/%s", dir, name);
  if (lstat(path, &info) != 0)
    return errno == ENOENT ? kind : FOLDER_OTHER;
  if (kind == FOLDER_INDEX_DIR ? !S_ISDIR(info.st_mode) : !S_ISREG(info.st_mode))
    return FOLDER_OTHER;
  return kind;
}

/* Whether the state file in `dir` begins as a simpleindex writes it (the
 * earliest began with its "started" line). Returns 1 or 0, or -1 with
 * errno set when it cannot be read. */
static int folderHasState(char const* dir) {
  char path[PATH_MAX], line[32];
  FILE* f;
  int marked;
  statePath(dir, path, sizeof path);
  f = ownFileRead(path, dir);
  if (f == NULL) return errno == ENOENT ? 0 : -1;
  marked = fgets(line, sizeof line, f) != NULL &&
           (strncmp(line, "simpleindex state ", 18) == 0 ||
            strncmp(line, "started ", 8) == 0);
  if (ferror(f)) {
    fclose(f);
    return -1;
  }
  fclose(f);
  return marked;
}

/* Prints, separated by ", ", at most three of the `count` names of
 * `names` that `pick` chooses, and how many more there are. */
static void folderPrintSome(Names const* names, char const* dir,
                            int (*pick)(char const* dir, char const* name)) {
  size_t i, shown = 0, more = 0;
  for (i = 0; i < names->count; ++i) {
    if (!pick(dir, names->names[i])) continue;
    if (shown < 3)
      fprintf(stderr, "%s%s", shown++ > 0 ? ", " : "", names->names[i]);
    else
      ++more;
  }
  if (more > 0) fprintf(stderr, " and %lu more", (unsigned long)more);
}

/* In a folder without a state of simpleindex's: a file named as its state
 * is a user's too. */
static int folderIsOthers(char const* dir, char const* name) {
  return folderEntryKind(dir, name) == FOLDER_OTHER ||
         strcmp(name, STATE_FILE) == 0;
}

static int folderIsIndexs(char const* dir, char const* name) {
  int kind = folderEntryKind(dir, name);
  return kind != FOLDER_OTHER && kind != FOLDER_OWN;
}

/* Asks the library about the index "index" that the folder `dir` holds
 * files of, and nothing else but simpleindex's work files: 1 when it is
 * empty (of an earlier simpleindex, whose first run was cut short before
 * its first commit), or what a create of the library cut short left (its
 * mark is there, the index is not); else 0 with `why` telling what the
 * folder holds. The library reads the index's files and finishes its own
 * work there; nothing else is written. */
static int folderIndexLeft(char const* dir, int markThere, char* why,
                           size_t size) {
  ItlTyErrorInfoHandle errorInfo = NULL;
  ItlTyContextHandle context = NULL;
  ItlTyIndexHandle index = NULL;
  uint64_t count = 0;
  int taken = 0;
  snprintf(why, size, "files of an index that is not there");
  if (itlHandleNewErrorInfo(&errorInfo) != 0 ||
      itlHandleNewContext(&context, errorInfo) != 0 ||
      itlHandleNewIndex(context, INDEX_NAME, dir, &index) >= 8) {
    snprintf(why, size, "files of an index the library cannot open");
  } else if (!itlIndexIsExistent(index)) {
    taken = markThere;
  } else if (itlIndexObtainNumberOfDocuments(index, &count) >= 8) {
    char const* text = itlErrorInfoGetContext(errorInfo);
    int length = text != NULL ? (int)strlen(text) : 0;
    while (length > 0 && text[length - 1] == '\n') --length;
    snprintf(why, size,
             "files of an index the library cannot read (reason %d%s%.*s)",
             (int)itlErrorInfoGetReasonCode(errorInfo), length > 0 ? ": " : "",
             length, length > 0 ? text : "");
  } else if (count > 0) {
    snprintf(why, size,
             "an index of %llu documents that simpleindex did not make",
             (unsigned long long)count);
  } else {
    taken = 1;
  }
  if (index != NULL) itlHandleDeleteIndex(&index);
  if (context != NULL) itlHandleDeleteContext(&context);
  if (errorInfo != NULL) itlHandleDeleteErrorInfo(&errorInfo);
  return taken;
}

/* Checks the existing folder `dir` before simpleindex writes in it (see
 * the head of this file). *take is set when simpleindex takes the folder
 * as new (its state is written first then): it is empty, or holds only
 * what a first run cut short left; then `note` tells what (empty when
 * nothing needs telling). Returns 0 when the folder is simpleindex's, or 1
 * after a message that names what in the folder is not simpleindex's and
 * what to do; nothing is written either way. */
static int folderCheck(char const* dir, int* take, char* note, size_t size) {
  Names entries;
  size_t i;
  int ours = 0, others = 0, indexs = 0, mark = 0, result = 1;
  char why[1024];
  memset(&entries, 0, sizeof entries);
  *take = 0;
  note[0] = '\0';
  if (folderList(dir, &entries) != 0) {
    fprintf(stderr, "simpleindex: cannot read %s: %s\n", dir,
            strerror(errno));
    namesFree(&entries);
    return 1;
  }
  if (entries.count != 0 && (ours = folderHasState(dir)) < 0) {
    /* The folder is read: the state is what keeps this run out. */
    char path[PATH_MAX];
    int error = errno;
    statePath(dir, path, sizeof path);
    stateSayKeptOut("simpleindex", path, dir, error);
    namesFree(&entries);
    return 1;
  }
  for (i = 0; !ours && i < entries.count; ++i) {
    int kind = folderEntryKind(dir, entries.names[i]);
    /* A state that no simpleindex wrote is a user's file. */
    if (strcmp(entries.names[i], STATE_FILE) == 0) kind = FOLDER_OTHER;
    others += kind == FOLDER_OTHER;
    indexs += kind != FOLDER_OTHER && kind != FOLDER_OWN;
    mark |= strcmp(entries.names[i], INDEX_NAME ITL_INDEX_ADMIN_MARK_SUFFIX) == 0;
  }
  if (ours) {
    result = 0;
  } else if (others > 0) {
    fprintf(stderr, "simpleindex: %s holds files simpleindex did not make (",
            dir);
    folderPrintSome(&entries, dir, folderIsOthers);
    fprintf(stderr,
            "); nothing is written there: move them out of it, or give the "
            "index an empty folder or a new one\n");
  } else if (indexs == 0) {
    /* Empty, or a state cut short before it was renamed in. */
    *take = 1;
    result = 0;
  } else if (folderIndexLeft(dir, mark, why, sizeof why)) {
    *take = 1;
    result = 0;
    snprintf(note, size,
             "simpleindex: %s holds an index that a first run cut short left, "
             "without a state; this run starts over",
             dir);
  } else {
    fprintf(stderr, "simpleindex: %s holds ", dir);
    folderPrintSome(&entries, dir, folderIsIndexs);
    fprintf(stderr,
            ", %s, and no state of simpleindex's; nothing is written there: "
            "move them out of it, or give the index an empty folder or a new "
            "one\n",
            why);
  }
  namesFree(&entries);
  return result;
}

/* What folderClaim found. */
enum {
  CLAIM_HELD = 0,   /* this run holds the lock: the folder is its alone */
  CLAIM_BUSY = 1,   /* another run holds it */
  CLAIM_FAILED = 2, /* the lock file cannot be made, opened or locked */
  CLAIM_GONE = 3    /* the folder or its lock file went away meanwhile */
};

/* Takes the lock of simpleindex's runs on the folder `dir`: a write lock,
 * taken without waiting, of its lock file CLAIM_FILE (made when missing),
 * a regular file opened for reading and writing, so that it holds on a
 * local disk and over NFS alike; the kernel releases it when the run ends,
 * however it ends. Whatever a run writes in the folder, or removes from
 * it, it does holding this lock, and decides it by what the folder holds
 * once the lock is held: two runs never fill, nor take away, one folder
 * at once. Returns CLAIM_HELD with *fd holding the lock (*made: this call
 * made the lock file), CLAIM_BUSY when another run holds it, CLAIM_GONE
 * when the folder or the file locked is no longer there (a run that held
 * it left the folder as it found it: try again), or CLAIM_FAILED with
 * errno set (ELOOP: a link at its name; EINVAL: another entry there that
 * is not simpleindex's, ownFileIsTheirs). */
static int folderClaim(char const* dir, int* fd, int* made) {
  char path[PATH_MAX + 32];
  struct stat opened, named;
  struct flock lock;
  int flags = O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  int error;
  snprintf(path, sizeof path, "%s/" CLAIM_FILE, dir);
  *made = 1;
  *fd = open(path, flags | O_CREAT | O_EXCL, 0666);
  /* Given the index's owner, group and mode, as the state is. */
  if (*fd >= 0 && !stateGive(*fd, dir)) {
    error = errno;
    close(*fd);
    unlink(path);
    *fd = -1;
    errno = error;
    return CLAIM_FAILED;
  }
  if (*fd < 0 && errno == EEXIST) {
    *made = 0;
    *fd = open(path, flags);
  }
  if (*fd < 0) return errno == ENOENT ? CLAIM_GONE : CLAIM_FAILED;
  memset(&lock, 0, sizeof lock);
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  if (fstat(*fd, &opened) != 0) {
    error = errno;
  } else if (!ownFileIsTheirs(&opened, dir)) {
    error = EINVAL; /* a FIFO, a device, another user's file put there */
  } else if (fcntl(*fd, F_SETLK, &lock) != 0) {
    error = errno;
    close(*fd);
    *fd = -1;
    errno = error;
    return error == EACCES || error == EAGAIN ? CLAIM_BUSY : CLAIM_FAILED;
  } else if (lstat(path, &named) != 0) {
    error = errno;
    if (error == ENOENT) error = 0;
  } else if (named.st_dev != opened.st_dev || named.st_ino != opened.st_ino) {
    error = 0; /* removed and made anew since it was opened */
  } else {
    return CLAIM_HELD;
  }
  close(*fd);
  *fd = -1;
  errno = error;
  return error == 0 ? CLAIM_GONE : CLAIM_FAILED;
}

/* Prints, separated by ", ", the entries of the index "index" that `dir`
 * holds, each folder with a closing "/"; returns 0, or -1 with errno set
 * when `dir` cannot be listed (nothing printed). */
static int folderPrintIndexEntries(FILE* f, char const* dir) {
  Names entries;
  size_t i;
  int printed = 0;
  memset(&entries, 0, sizeof entries);
  if (folderList(dir, &entries) != 0) {
    int error = errno;
    namesFree(&entries);
    errno = error;
    return -1;
  }
  for (i = 0; i < entries.count; ++i) {
    int kind = folderEntryKind(dir, entries.names[i]);
    if (kind != FOLDER_INDEX_FILE && kind != FOLDER_INDEX_DIR) continue;
    fprintf(f, "%s%s%s", printed++ > 0 ? ", " : "", entries.names[i],
            kind == FOLDER_INDEX_DIR ? "/" : "");
  }
  namesFree(&entries);
  return 0;
}

/* Takes away what a run that took the folder `dir` (and made it, when
 * `made`) wrote before its index was made: its work files, the library's
 * working folder when empty, its state last, and the folder itself, each
 * only when nothing but these stands there, so a refused run leaves
 * nothing behind. A folder that keeps anything of the index (what a
 * create of the library left when it failed) keeps its state: it stays
 * simpleindex's, and the next run takes it up. */
static void folderLeaveNothing(char const* dir, int made) {
  char path[PATH_MAX + 32];
  Names entries;
  size_t i;
  memset(&entries, 0, sizeof entries);
  snprintf(path, sizeof path, "%s/" ITL_INDEX_WORK_FOLDER_PREFIX INDEX_NAME,
           dir);
  rmdir(path);
  if (folderList(dir, &entries) != 0) {
    namesFree(&entries);
    return;
  }
  for (i = 0; i < entries.count; ++i)
    if (folderEntryKind(dir, entries.names[i]) != FOLDER_OWN) {
      namesFree(&entries);
      return;
    }
  namesFree(&entries);
  for (i = 0; i < sizeof kOwnFiles / sizeof kOwnFiles[0]; ++i) {
    snprintf(path, sizeof path, "%s/%s", dir, kOwnFiles[i]);
    remove(path);
  }
  if (made) rmdir(dir);
}

#endif /* EXAMPLE_FOLDER_H */
