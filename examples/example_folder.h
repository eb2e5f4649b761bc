/* example_folder.h: the index folder simpleindex takes, and what in it is
 * simpleindex's own.
 *
 * simpleindex keeps its index in a folder of its own: one it makes, one
 * that is empty, or one that holds its state, simpleindex.state, whose
 * first line is one a simpleindex writes (example_state.h). Into an empty
 * folder it writes its state before anything else, so a folder it took
 * is marked as its own from the first instant on. Any other folder, one
 * that holds a user's files (an index.ini of the user's among them), is
 * refused before anything is written in it: simpleindex never starts an
 * index among files it did not make, and never names them for removal. A
 * folder that holds nothing but simpleindex's temporary files (a first
 * run that a power cut stopped before its state was in place) is taken
 * as empty.
 *
 * Its own entries are its state (and the temporary files of its writes),
 * the index "index" of the library (the folder "index", the files
 * "index.<suffix>" by the exact suffixes the library writes) and the
 * library's working folder "TMP_index". A damaged index is made anew once
 * those of the index are removed: simpleindex names them, and only them,
 * in its advice (folderPrintIndexEntries); its state stays and keeps the
 * folder simpleindex's. Included by simpleindex.c, beside which it lies;
 * not a header of the library. */
#ifndef EXAMPLE_FOLDER_H
#define EXAMPLE_FOLDER_H

#include <dirent.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "example_state.h"

/* The entries of the index "index" in its folder: the engine's folder,
 * the working folder itlIndexSetWorkingDirectory makes, and the files the
 * library writes (live, prepared, set aside, temporary, and its commit
 * marks). Its writer lock "index.lck" is not among them: the handle that
 * holds it removes it when it lets go, so no advice names it. */
static char const* const kIndexFolders[] = {"index", "TMP_index"};
static char const* const kIndexSuffixes[] = {
    ".ini",  ".ini.tmp", ".#in", ".stw",  ".mox",  ".mdx",  ".mdx$", ".tf",
    ".tf~",  ".#tf",     ".an",  ".an~",  ".#an",  ".as",   ".as~",  ".#as",
    ".did",  ".dii",     ".ded", ".dei",  ".del",  ".#id",  ".#ii",  ".#ed",
    ".#ei",  ".#el",     ".!id", ".!ii",  ".!ed",  ".!ei",  ".!el",  ".#dm",
    ".#dm~", ".#ad",     ".#ad~", ".cmt", ".cmt~"};
/* simpleindex's own files beside them: its state, the state being
 * written, and the template of a new index while it is made (the state
 * first: folderOnlyTemporaries takes the others). */
static char const* const kOwnFiles[] = {"simpleindex.state",
                                        "simpleindex.state.new",
                                        "simpleindex.ini.t"};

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

/* Whether `name` is an entry of the index "index" (1: a file, 2: a
 * folder), else 0. */
static int folderIndexEntry(char const* name) {
  size_t i;
  for (i = 0; i < sizeof kIndexFolders / sizeof kIndexFolders[0]; ++i)
    if (strcmp(name, kIndexFolders[i]) == 0) return 2;
  if (strncmp(name, "index", 5) != 0) return 0;
  for (i = 0; i < sizeof kIndexSuffixes / sizeof kIndexSuffixes[0]; ++i)
    if (strcmp(name + 5, kIndexSuffixes[i]) == 0) return 1;
  return 0;
}

/* Whether the state file in `dir` begins as a simpleindex writes it (the
 * earliest began with its "started" line). Returns 1 or 0, or -1 with
 * errno set when it cannot be read. */
static int folderHasState(char const* dir) {
  char path[PATH_MAX], line[32];
  FILE* f;
  int marked;
  statePath(dir, path, sizeof path);
  f = fopen(path, "r");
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

/* Whether every one of `entries` is a temporary file of simpleindex's own
 * (its state being written, the template of a new index). */
static int folderOnlyTemporaries(Names const* entries) {
  size_t i, k;
  for (i = 0; i < entries->count; ++i) {
    int own = 0;
    for (k = 1; k < sizeof kOwnFiles / sizeof kOwnFiles[0]; ++k)
      if (strcmp(entries->names[i], kOwnFiles[k]) == 0) own = 1;
    if (!own) return 0;
  }
  return 1;
}

/* Checks the existing folder `dir` before simpleindex writes in it: empty
 * (*empty set), or simpleindex's by its state. Returns 0, or 1 after a
 * message; nothing is written either way. */
static int folderCheck(char const* dir, int* empty) {
  Names entries;
  size_t i;
  int ours = 0;
  memset(&entries, 0, sizeof entries);
  *empty = 0;
  if (folderList(dir, &entries) != 0 ||
      (entries.count != 0 && (ours = folderHasState(dir)) < 0)) {
    fprintf(stderr, "simpleindex: cannot read %s: %s\n", dir,
            strerror(errno));
    namesFree(&entries);
    return 1;
  }
  *empty = entries.count == 0;
  /* A first run cut short (a power cut) before its state was in place
   * leaves nothing but its own temporary files: the folder is as good as
   * empty, and the next run takes it. */
  if (!*empty && !ours && folderOnlyTemporaries(&entries)) *empty = 1;
  if (!*empty && !ours) {
    fprintf(stderr, "simpleindex: %s holds files simpleindex did not make (",
            dir);
    for (i = 0; i < entries.count && i < 3; ++i)
      fprintf(stderr, "%s%s", i > 0 ? ", " : "", entries.names[i]);
    if (entries.count > 3)
      fprintf(stderr, " and %lu more", (unsigned long)entries.count - 3);
    fprintf(stderr,
            "); nothing is written there: give the index an empty folder or "
            "a new one\n");
  }
  namesFree(&entries);
  return *empty || ours ? 0 : 1;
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
    int kind = folderIndexEntry(entries.names[i]);
    if (kind == 0) continue;
    fprintf(f, "%s%s%s", printed++ > 0 ? ", " : "", entries.names[i],
            kind == 2 ? "/" : "");
  }
  namesFree(&entries);
  return 0;
}

/* Takes away what a run that took the folder `dir` (and made it, when
 * `made`) wrote before its index was made: its state, the library's
 * working folder, and the folder itself, each only when it is the run's
 * and empty, so a refused run leaves nothing behind. */
static void folderLeaveNothing(char const* dir, int made) {
  char path[PATH_MAX + 32];
  size_t i;
  for (i = 0; i < sizeof kOwnFiles / sizeof kOwnFiles[0]; ++i) {
    snprintf(path, sizeof path, "%s/%s", dir, kOwnFiles[i]);
    remove(path);
  }
  snprintf(path, sizeof path, "%s/TMP_index", dir);
  rmdir(path);
  if (made) rmdir(dir);
}

#endif /* EXAMPLE_FOLDER_H */
