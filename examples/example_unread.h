/* example_unread.h: what simpleindex and simplesearch say when the library
 * cannot read a file of the index (reasons 16 and 17, the context naming
 * the file and the errno) or refuses an entry that is not the index's
 * (reason 101, the context naming it). Neither is damage: the index is as
 * its commits left it, and it answers again once the file reads, or the
 * index's own entry is back at its name. So nothing here tells anyone to
 * remove a file; damage is the library's to tell (reason 103 and the
 * others of reasonOfDamage, example_reasons.h), never guessed from a look
 * of the programs' own.
 *
 * A permission is named as the file or folder that refuses this run, its
 * owner, group and mode, and the access its mode withholds from this
 * run's class (owner, group or others), with the one step that gives it:
 * "chmod g+r" of that one entry, run by its owner or root (the owner
 * itself for the owner's class). Others get no step: an index shared with
 * a group is not opened to everybody. A failing disk (EIO) is named as
 * one. Included by simpleindex.c and simplesearch.c, beside which it lies;
 * not a header of the library. */
#ifndef EXAMPLE_UNREAD_H
#define EXAMPLE_UNREAD_H

#include <ctype.h>
#include <dirent.h>
#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "example_own_file.h"

/* The file and the errno that the context of a failed open or read names,
 * in the library's forms: a line "File name: <path> (<errno>)"; or a line
 * "ERRNO variable: <errno>" (or "File open failed: <errno>") beside the
 * file, quoted in a line of the engine's ("File open failed: '<path>'") or
 * alone on the context's first line. Returns the errno, with the path at
 * `path`; 0 when the context names no file and errno. */
static int unreadFile(char const* context, char* path, size_t size) {
  char const* line = context;
  int error = 0, first = 1;
  path[0] = '\0';
  while (line != NULL && *line != '\0') {
    char const* end = strchr(line, '\n');
    size_t n = end != NULL ? (size_t)(end - line) : strlen(line);
    char const* at = (char const*)memchr(line, ':', n);
    char const* quote = (char const*)memchr(line, '\'', n);
    char const* from = NULL;
    size_t length = 0;
    char* stop;
    long value;
    if (n > 11 && strncmp(line, "File name: ", 11) == 0 &&
        line[n - 1] == ')') {
      char const* open = line + n - 1;
      while (open > line && *open != '(') --open;
      value = strtol(open + 1, &stop, 10);
      if (open > line + 11 && open[-1] == ' ' && stop == line + n - 1) {
        error = (int)value;
        from = line + 11;
        length = (size_t)(open - 1 - from);
      }
    } else if (at != NULL && at[1] == ' ' && isdigit((unsigned char)at[2]) &&
               ((at - line == 14 && strncmp(line, "ERRNO variable", 14) == 0) ||
                (at - line >= 6 && strncmp(at - 6, "failed", 6) == 0))) {
      value = strtol(at + 2, &stop, 10);
      if (stop == line + n) error = (int)value;
    } else if (quote != NULL && path[0] == '\0') {
      size_t rest = n - (size_t)(quote + 1 - line);
      char const* close = (char const*)memchr(quote + 1, '\'', rest);
      if (close != NULL) {
        from = quote + 1;
        length = (size_t)(close - from);
      }
    } else if (first && at == NULL && memchr(line, '/', n) != NULL) {
      from = line;
      length = n;
    }
    if (from != NULL && length > 0 && length < size) {
      memcpy(path, from, length);
      path[length] = '\0';
    }
    first = 0;
    line = end != NULL ? end + 1 : NULL;
  }
  return error > 0 && path[0] != '\0' ? error : 0;
}

/* The entry that a context of reason 101 names: its lines "Directory:
 * <folder>" and `... holds "<entry>", which is not the index's`, joined.
 * Returns 1 with the path at `path`, or 0 when the context names none. */
static int unreadForeign(char const* context, char* path, size_t size) {
  char const* dir = context != NULL ? strstr(context, "Directory: ") : NULL;
  char const* holds = context != NULL ? strstr(context, "holds \"") : NULL;
  char const* close;
  size_t n;
  if (dir == NULL || holds == NULL) return 0;
  dir += 11;
  holds += 7;
  close = strstr(holds, "\", which is not the index's");
  n = strcspn(dir, "\n");
  if (close == NULL || n == 0) return 0;
  if (n + 1 + (size_t)(close - holds) >= size) return 0;
  snprintf(path, size, "%.*s%s%.*s", (int)n, dir, dir[n - 1] == '/' ? "" : "/",
           (int)(close - holds), holds);
  return 1;
}

/* The class this run falls in toward an entry: 'u' its owner, 'g' of its
 * group (the effective or a supplementary one), 'o' any other. */
static char unreadClass(struct stat const* st) {
  gid_t groups[256];
  int n, i;
  if (st->st_uid == geteuid()) return 'u';
  if (st->st_gid == getegid()) return 'g';
  n = getgroups((int)(sizeof groups / sizeof groups[0]), groups);
  for (i = 0; i < n; ++i)
    if (groups[i] == st->st_gid) return 'g';
  return 'o';
}

/* Writes into `lack` ("r", "x", "rx" or "") what a read of the entry needs
 * (a folder on the way: x; the folder read: rx; a file: r) and its mode
 * withholds from this run's class `who`. Root lacks nothing. */
static void unreadLacking(struct stat const* st, char who, int onTheWay,
                          char lack[3]) {
  int const shift = who == 'u' ? 6 : who == 'g' ? 3 : 0;
  int const bits = (int)(st->st_mode >> shift) & 7;
  int n = 0;
  if (geteuid() != 0) {
    if (!onTheWay && !(bits & 4)) lack[n++] = 'r';
    if (S_ISDIR(st->st_mode) && !(bits & 1)) lack[n++] = 'x';
  }
  lack[n] = '\0';
}

/* Finds the entry that withholds from this run the access a read of
 * `path` needs: a folder on its way, the path itself, or (the path a
 * folder, as the engine's parts are) the first by name of its files. A
 * link is never looked through. Returns 1 with the entry at `at`, its look
 * at `st` and the access at `lack`; 0 when the modes withhold nothing. */
static int unreadBlocker(char const* path, char* at, size_t size,
                         struct stat* st, char lack[3]) {
  size_t const n = strlen(path);
  size_t end;
  DIR* dir;
  struct dirent* entry;
  int found = 0;
  if (n >= size) return 0;
  for (end = 1; end <= n; ++end) {
    if (end < n && path[end] != '/') continue;
    memcpy(at, path, end);
    at[end] = '\0';
    if (lstat(at, st) != 0) return 0;
    if (S_ISLNK(st->st_mode)) { /* judged, and named, through no link */
      if (end < n) continue;
      return 0;
    }
    unreadLacking(st, unreadClass(st), end < n, lack);
    if (lack[0] != '\0') return 1;
  }
  if (!S_ISDIR(st->st_mode) || (dir = opendir(path)) == NULL) return 0;
  at[0] = '\0';
  while ((entry = readdir(dir)) != NULL) {
    char name[PATH_MAX];
    struct stat look;
    char missing[3];
    if (entry->d_name[0] == '.') continue;
    if ((size_t)snprintf(name, sizeof name, "%s/%s", path, entry->d_name) >=
            sizeof name ||
        lstat(name, &look) != 0 || !S_ISREG(look.st_mode))
      continue;
    unreadLacking(&look, unreadClass(&look), 0, missing);
    if (missing[0] == '\0' || (found && strcmp(name, at) >= 0) ||
        strlen(name) >= size)
      continue;
    snprintf(at, size, "%s", name);
    *st = look;
    memcpy(lack, missing, 3);
    found = 1;
  }
  closedir(dir);
  return found;
}

/* Says, for `program`, that the library could not open or read `path`, a
 * file or folder of the index, with errno `error`: what it is, what lets
 * this run in, and that it is no damage. One or two lines on stderr. */
static void unreadSay(char const* program, char const* path, int error) {
  char at[PATH_MAX], lack[3];
  struct stat st;
  fprintf(stderr, "%s: cannot read %s: %s\n", program, path, strerror(error));
  if (error == EACCES || error == EPERM) {
    char who;
    if (!unreadBlocker(path, at, sizeof at, &st, lack)) {
      fprintf(stderr,
              "%s: the modes on the way to it give this run (user %lu) "
              "access (an access list or a security module may refuse it); "
              "the index is not damaged: ask its owner\n",
              program, (unsigned long)geteuid());
      return;
    }
    who = unreadClass(&st);
    fprintf(stderr, "%s: ", program);
    exampleShellWord(stderr, at);
    fprintf(stderr,
            " (owner user %lu, group %lu, mode %04o) withholds %s access "
            "from %s, and this run (user %lu) is %s",
            (unsigned long)st.st_uid, (unsigned long)st.st_gid,
            (unsigned)(st.st_mode & 07777),
            strcmp(lack, "rx") == 0 ? "read and search"
            : lack[0] == 'r'        ? "read"
                                    : "search",
            who == 'u' ? "its owner" : who == 'g' ? "its group" : "others",
            (unsigned long)geteuid(),
            who == 'u' ? "its owner" : who == 'g' ? "of its group" : "neither");
    if (who == 'o') {
      fprintf(stderr,
              " its owner nor of its group; the index is not damaged: its "
              "owner shares it with group %lu only\n",
              (unsigned long)st.st_gid);
      return;
    }
    fprintf(stderr, "; the index is not damaged: to let %s in, user %lu%s "
            "runs: chmod %c+%s ",
            who == 'u' ? "it" : "the group", (unsigned long)st.st_uid,
            who == 'u' ? "" : " or root", who, lack);
    exampleShellWord(stderr, at);
    fputc('\n', stderr);
  } else if (error == EIO) {
    fprintf(stderr,
            "%s: the disk or its file system failed to read it (the "
            "system's log names the device), which is no damage the library "
            "found: run again once the disk reads it\n",
            program);
  }
}

/* Says, for `program`, that `path` stands where the index keeps an entry
 * of its own, and is not the index's (reason 101): what it is, and that
 * the library reads, moves and removes none of it. No damage: the index
 * answers again once its own entry is back at that name. */
static void unreadSayForeign(char const* program, char const* path) {
  struct stat st;
  char const* kind = "an entry";
  if (lstat(path, &st) == 0)
    kind = S_ISLNK(st.st_mode)    ? "a symbolic link"
           : S_ISDIR(st.st_mode)  ? "a folder"
           : S_ISFIFO(st.st_mode) ? "a FIFO"
           : S_ISSOCK(st.st_mode) ? "a socket"
           : S_ISREG(st.st_mode)  ? "a file"
                                  : "a device";
  fprintf(stderr, "%s: ", program);
  exampleShellWord(stderr, path);
  fprintf(stderr,
          " is %s that the index did not make, where it keeps one of its "
          "own: the library neither reads through it nor moves or removes "
          "it, and refuses the index meanwhile; the index is not damaged: "
          "put the index's own entry back at that name\n",
          kind);
}

#endif /* EXAMPLE_UNREAD_H */
