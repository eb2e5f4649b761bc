/* example_walk.h: the folders simpleindex is given, and its walk through
 * them.
 *
 * walkCheckFolders refuses, before anything changes, a folder that is
 * missing or cannot be looked at, one that lies inside another or is
 * another given again (its files would be indexed twice), and one that is
 * the index folder or lies inside it (the index would index its own
 * files).
 *
 * walkFolder walks a folder and the folders below it in name order and
 * hands each regular file to index, and each link to one, to the caller's
 * onFile; a file's path, the folder "/" its name, is the name of its
 * document. Everything else is passed over, and onPassed hears of it with
 * the reason:
 *   - the index folder inside a folder given (WALK_INDEX_FOLDER), so that
 *     an index kept beside its documents never indexes itself;
 *   - what cannot be looked at (WALK_UNREADABLE, the reason with the
 *     errno's text): a folder whose listing fails, at its start or part
 *     way (a listing that fails is never taken for a shorter one), an
 *     entry whose lstat fails, a link whose target's stat fails. Only "no
 *     such file" (ENOENT) means that a folder or a file is gone, and is
 *     passed over without a word: any other errno says nothing of what
 *     lies there, and the caller keeps what it knows of that path and
 *     below it;
 *   - and, as skipped (WALK_SKIPPED): a link to a folder (not followed, so
 *     that a loop of links cannot hold the walk), a link to nothing, a link
 *     in a loop, a FIFO (reading it would wait for a writer), a socket, a
 *     device, a file with a zero byte in its first 4 KiB (binary: the
 *     library would read its bytes as text and index noise) unless it
 *     starts with a UTF-16 byte-order mark, and a file whose path holds a
 *     line end (the state lists one name a line).
 * walkReaches tells whether the walk of the folders given reaches a path
 * (simpleindex keeps the documents of the files it does not reach).
 * Included by simpleindex.c, beside which it lies; not a header of the
 * library. */
#ifndef EXAMPLE_WALK_H
#define EXAMPLE_WALK_H

#include <dirent.h>
#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include "example_utf8.h"

enum { WALK_SKIPPED, WALK_UNREADABLE, WALK_INDEX_FOLDER };

typedef struct {
  struct stat indexFolder; /* passed over */
  void* user;              /* handed to both callbacks */
  /* A file to index (`info` its stat, through a link). Returns 0, or an
   * exit code that ends the walk. */
  int (*onFile)(void* user, char const* path, struct stat const* info);
  /* Something passed over, why, and which kind (WALK_*). */
  void (*onPassed)(void* user, char const* path, char const* why, int kind);
} Walk;

/* Takes the closing slashes off a path; "/" stays "/" when `keepRoot`,
 * else becomes "" (a folder "" walks "/" and names its files "/<name>"). */
static void walkTrimSlashes(char* path, int keepRoot) {
  size_t n = strlen(path);
  while (n > 1 && path[n - 1] == '/') path[--n] = '\0';
  if (n == 1 && path[0] == '/' && !keepRoot) path[0] = '\0';
}

/* Whether the real path `inner` lies inside (or is) the real path
 * `outer`. */
static int walkInside(char const* outer, char const* inner) {
  size_t n = strcmp(outer, "/") == 0 ? 0 : strlen(outer);
  return strncmp(outer, inner, n) == 0 &&
         (inner[n] == '\0' || inner[n] == '/');
}

/* Whether the walk of the `count` folders given (their closing slashes
 * taken off) reaches the path `name` of a file: it lies below one of them
 * as named (the folder, "/", the rest), or its folder's real path lies
 * inside one's (a folder given again under another name, "./docs" for
 * "docs", whose walk names the file otherwise). A folder whose real path
 * cannot be had is not reached. */
static int walkReaches(char** folder, int count, char const* name) {
  char parent[PATH_MAX], real[PATH_MAX], outer[PATH_MAX];
  char const* slash = strrchr(name, '/');
  size_t const length = slash == NULL ? 0 : (size_t)(slash - name);
  int i;
  for (i = 0; i < count; ++i) {
    size_t const n = strlen(folder[i]);
    if (strncmp(name, folder[i], n) == 0 && name[n] == '/') return 1;
  }
  if (length >= sizeof parent) return 0;
  memcpy(parent, name, length);
  strcpy(parent + length, slash == NULL ? "." : slash == name ? "/" : "");
  if (realpath(parent, real) == NULL) return 0;
  for (i = 0; i < count; ++i)
    if (realpath(folder[i][0] != '\0' ? folder[i] : "/", outer) != NULL &&
        walkInside(outer, real))
      return 1;
  return 0;
}

/* Checks the `count` folders given (their closing slashes taken off)
 * against each other and the index folder. Returns 0, or 1 after a
 * message; nothing is changed. */
static int walkCheckFolders(char** folder, int count, char const* indexDir) {
  char index[PATH_MAX];
  int i, j, hasIndex = realpath(indexDir, index) != NULL;
  for (i = 0; i < count; ++i) {
    struct stat info;
    int looked = stat(folder[i], &info) == 0;
    if (!looked && errno != ENOENT) {
      fprintf(stderr, "simpleindex: cannot look at %s: %s\n", folder[i],
              strerror(errno));
      return 1;
    }
    if (!looked || !S_ISDIR(info.st_mode)) {
      fprintf(stderr, "simpleindex: %s is no folder\n", folder[i]);
      return 1;
    }
    walkTrimSlashes(folder[i], 0);
  }
  for (i = 0; i < count; ++i) {
    char outer[PATH_MAX];
    if (realpath(folder[i][0] != '\0' ? folder[i] : "/", outer) == NULL)
      continue;
    if (hasIndex && walkInside(index, outer)) {
      if (strcmp(index, outer) == 0)
        fprintf(stderr, "simpleindex: %s/ is the index folder", folder[i]);
      else
        fprintf(stderr, "simpleindex: %s/ lies inside the index folder %s/",
                folder[i], indexDir);
      fprintf(stderr,
              ": the index would index its own files; give the index a "
              "folder of its own\n");
      return 1;
    }
    for (j = 0; j < count; ++j) {
      char inner[PATH_MAX];
      if (i == j ||
          realpath(folder[j][0] != '\0' ? folder[j] : "/", inner) == NULL)
        continue;
      if (strcmp(outer, inner) == 0 && i < j) {
        fprintf(stderr,
                "simpleindex: %s/ and %s/ are the same folder: give it once\n",
                folder[i], folder[j]);
        return 1;
      }
      if (strcmp(outer, inner) != 0 && walkInside(outer, inner)) {
        fprintf(stderr,
                "simpleindex: %s/ lies inside %s/: its files would be indexed "
                "twice; give only one of them\n",
                folder[j], folder[i]);
        return 1;
      }
    }
  }
  return 0;
}

/* Whether the file is binary: a zero byte in its first 4 KiB, unless it
 * starts with a UTF-16 byte-order mark. */
static int walkIsBinary(char const* path) {
  unsigned char head[4096];
  size_t n, i;
  FILE* f = fopen(path, "rb");
  if (f == NULL) return 0; /* reported when it is read */
  n = fread(head, 1, sizeof head, f);
  fclose(f);
  if (exampleStartsUtf16(head, n)) return 0;
  for (i = 0; i < n; ++i)
    if (head[i] == 0) return 1;
  return 0;
}

/* Why the entry at `path` (its lstat in `info`) is passed over, or null
 * for a file to index; `info` then holds the file's own stat. *error is
 * the errno of a look at a link's target that failed otherwise than
 * with "no such file" or a loop (the target cannot be looked at), else
 * 0. */
static char const* walkPassedOver(char const* path, struct stat* info,
                                  int* error) {
  *error = 0;
  if (S_ISLNK(info->st_mode)) {
    if (stat(path, info) != 0) {
      if (errno == ENOENT) return "a link to nothing";
      if (errno == ELOOP) return "a link in a loop";
      *error = errno;
      return "cannot look at the file it links to";
    }
    if (S_ISDIR(info->st_mode)) return "a link to a folder, not followed";
  }
  if (S_ISFIFO(info->st_mode)) return "a FIFO";
  if (S_ISSOCK(info->st_mode)) return "a socket";
  if (S_ISCHR(info->st_mode) || S_ISBLK(info->st_mode)) return "a device";
  if (!S_ISREG(info->st_mode)) return "not a file";
  if (strchr(path, '\n') != NULL) return "a line end in the name";
  if (walkIsBinary(path)) return "binary";
  return NULL;
}

/* Tells the caller that `path` cannot be looked at: `what` failed with
 * `error`. */
static void walkUnreadable(Walk const* walk, char const* path,
                           char const* what, int error) {
  char why[256];
  snprintf(why, sizeof why, "%s: %s", what, strerror(error));
  walk->onPassed(walk->user, path, why, WALK_UNREADABLE);
}

static int walkByName(void const* a, void const* b) {
  return strcoll(*(char* const*)a, *(char* const*)b);
}

/* Lists the folder `open` in name order ("." and ".." left out) into
 * *names, each name and the array malloc'd: returns their number, or -1
 * with errno set when the folder cannot be opened or its listing fails
 * part way (readdir's end is told from its failure by errno). */
static int walkList(char const* open, char*** names) {
  DIR* dir = opendir(open);
  char** list = NULL;
  size_t n = 0, capacity = 0;
  int error = 0;
  if (dir == NULL) return -1;
  for (;;) {
    struct dirent const* entry;
    errno = 0;
    if ((entry = readdir(dir)) == NULL) {
      error = errno;
      break;
    }
    if (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0)
      continue;
    if (n == capacity) {
      char** grown;
      capacity = capacity != 0 ? capacity * 2 : 64;
      grown = (char**)realloc(list, capacity * sizeof *list);
      if (grown == NULL) {
        error = ENOMEM;
        break;
      }
      list = grown;
    }
    if ((list[n] = strdup(entry->d_name)) == NULL) {
      error = ENOMEM;
      break;
    }
    ++n;
  }
  closedir(dir);
  if (error != 0) {
    while (n > 0) free(list[--n]);
    free(list);
    errno = error;
    return -1;
  }
  if (n > 1) qsort(list, n, sizeof *list, walkByName);
  *names = list;
  return (int)n;
}

/* Walks `directory` in name order. Returns 0, or the exit code of the
 * onFile that ended the walk. */
static int walkFolder(Walk const* walk, char const* directory) {
  char** entries = NULL;
  char const* open = directory[0] != '\0' ? directory : "/";
  int n = walkList(open, &entries);
  int i, result = 0;
  if (n < 0) {
    /* A folder gone since its parent was listed has no files left. */
    if (errno != ENOENT)
      walkUnreadable(walk, open, "cannot list the folder", errno);
    return 0;
  }
  for (i = 0; i < n; ++i) {
    char path[PATH_MAX];
    struct stat info;
    char const* why;
    char const* entry = entries[i];
    int error;
    if (result != 0) continue;
    /* The folder "/" is kept as "": its files are "/<name>". */
    snprintf(path, sizeof path, "%s/%s", directory, entry);
    if (lstat(path, &info) != 0) {
      /* Gone since the folder was read; any other failure proves
       * nothing. */
      if (errno != ENOENT)
        walkUnreadable(walk, path, "cannot look at it", errno);
      continue;
    }
    if (S_ISDIR(info.st_mode)) {
      if (info.st_dev == walk->indexFolder.st_dev &&
          info.st_ino == walk->indexFolder.st_ino)
        walk->onPassed(walk->user, path, "the index folder",
                       WALK_INDEX_FOLDER);
      else
        result = walkFolder(walk, path);
    } else if ((why = walkPassedOver(path, &info, &error)) != NULL) {
      if (error != 0)
        walkUnreadable(walk, path, why, error);
      else
        walk->onPassed(walk->user, path, why, WALK_SKIPPED);
    } else {
      result = walk->onFile(walk->user, path, &info);
    }
  }
  for (i = 0; i < n; ++i) free(entries[i]);
  free(entries);
  return result;
}

#endif /* EXAMPLE_WALK_H */
