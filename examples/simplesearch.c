/* simplesearch.c: searches an index made by simpleindex.
 *
 *   simplesearch <index-dir> <query>...
 *
 * The query is what a user types: words, "quoted phrases" and masked
 * words (`licen*`: `*` stands for any run of characters, `?` for one);
 * a document must hold every one of them. An argument with blanks in it
 * (the shell took its quotes away) is a phrase too.
 *
 * The documents are ranked, and the BEST best are printed, best first, one
 * per line: the score that ranks them, then the name; below each, one line
 * of the file around its first hit with every hit on that line marked
 * >>like this<< by the library's highlighter; last the number of documents
 * found, and whether a limit of the library cut the search short. A
 * document's name is its file's path; one that is not absolute starts
 * from the directory that simpleindex recorded in
 * <index-dir>/simpleindex.state.
 *
 * Warnings: every warning the library records (return code 4) goes to
 * standard error with its reason, the reason's name and its context, a
 * warning of a document shown once however often the highlighter meets
 * it. 380 means the search stopped at a limit, most often a masked word
 * that matched more words than the index's MaskResolutionLimit (1000 by
 * default): only those were searched, so more documents may match.
 *
 * Ranking: the query is ranked with formula 4 (how often the words occur
 * in a document and how rare they are in the index); the default formula
 * gives every document the same score. The result's limit keeps only the
 * BEST best.
 *
 * Where the hits lie: a result list hands out documents and scores, not
 * the occurrences of the hits. The query is therefore run a second time,
 * unranked, into a result file (itlQueryResultSetSaveToFile) whose records
 * are the occurrences the index itself counted, and whose header tells
 * how many documents were found (itl_api.h, point 12); their first 12
 * bytes are what the highlighter takes. The highlighter reads TEXT and XML
 * in UTF-8: a file indexed in another CCSID (UTF-16 after its byte-order
 * mark, windows-1252 for a TEXT file that is not valid UTF-8 (ISO 8859-1
 * in an index of an earlier simpleindex), the CCSID the library read from
 * an XML declaration) is converted by the library first, from the CCSID
 * the library handed simpleindex when it indexed the file, which
 * simpleindex records in its state; for a document of an earlier
 * simpleindex, which recorded none, from the CCSID derived as that
 * simpleindex gave it and the library read it then (example_utf8.h). An
 * HTML file gets no line, nor does a file changed since it was indexed,
 * whose hits the index holds in its old text: the line under it says so
 * once, nor a file that cannot be read, which the line says why.
 *
 * Large files: a TEXT file is read in pieces of whole lines, and only a
 * window of them around the first hit is handed to the highlighter; the
 * positions before the window are counted piece by piece as the index
 * counts them (example_positions.h). So showing a hit costs a pass over
 * the bytes before it and a few pieces of memory, wherever it lies.
 *
 * Results go to standard output, errors to standard error. Exit codes: 0
 * success (also when nothing is found), 1 a failed call, no index in
 * <index-dir> or a <index-dir> the user cannot list or enter, 2 usage. */
#define _XOPEN_SOURCE 700
#include <ctype.h>
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include "itl_api.h"
#include "example_own_file.h"
#include "example_positions.h"
#include "example_reading.h"
#include "example_stamp.h"
#include "example_unread.h"
#include "example_utf8.h"

#define BEST 10
#define MAX_TERMS 32
#define MAX_TERM_BYTES 128
/* The index counts letters and digits as word characters: simpleindex
 * creates it with TreatNumbersAsWords OFF, which is word rule 1. */
#define WORD_RULE 1

typedef struct {
  char text[MAX_TERM_BYTES + 1];
  int masked; /* holds `*` or `?` */
} Term;

typedef struct {
  ItlTyDocumentNumber number;
  double score;
  char* name;
  ItlStOccurrence* occurrences; /* ascending, not overlapping */
  uint32_t count;
  ItlTyCCSID ccsid; /* the CCSID the state records it indexed in; 0: none */
  FileStamp stamp;  /* its file when indexed, as the state records it */
  int retry;        /* the state marks its changed file as failed to index */
} Shown;

typedef struct {
  ItlTyErrorInfoHandle errorInfo;
  ItlTyContextHandle context;
  ItlTyIndexHandle index;
  ItlTyIndexSearchHandle search;
  ItlTyQueryHandle query;
  ItlTyQueryResultHandle result;
  ItlTyListHandle list;
  ItlTyQueryHandle hitQuery;
  ItlTyQueryResultHandle hitResult;
  ItlTyListHandle hitList;
  ItlTyDocumentIDHandle id;
  ItlTyHighlighterHandle highlighter;
  Shown shown[BEST];
  int shownCount;
  int quiet;     /* warnings are not printed (the query run again) */
  int cut;       /* a limit cut the search short (warning 380) */
  double since;  /* the start of simpleindex's last run that ended; 0: none */
  int highlighting;     /* a document is being highlighted */
  unsigned long unknownPaths; /* its warnings 403 meanwhile */
  PositionCounter counter;    /* counts the positions of TEXT files */
  char* told;        /* the warnings printed of the document highlighted, */
  size_t toldLength; /* ... each ended by its '\0' */
} Session;

/* Prints what failed and the library's error text; returns 1. Called at
 * once after the failed call: any later call resets the error info. Only
 * the library's damage (103) is called damage. A file of the index that
 * cannot be opened or read (reasons 16 and 17: the index of another user,
 * say, whose folder this one may enter, or a failing disk) is named with
 * the reason the system gave, as a folder that cannot be read is, and
 * what lets this user in (example_unread.h); so is an entry that is not
 * the index's (101). */
static int fail(Session* s, char const* what) {
  char const* context = itlErrorInfoGetContext(s->errorInfo);
  char const* reason = itlErrorInfoGetReasonCodeAsCString(s->errorInfo);
  int code = (int)itlErrorInfoGetReasonCode(s->errorInfo), error;
  char path[PATH_MAX + 1];
  if ((code == ItlEnReasonCode_Io_open_error ||
       code == ItlEnReasonCode_Io_read_error) && context != NULL &&
      (error = unreadFile(context, path, sizeof path)) != 0) {
    unreadSay("simplesearch", path, error);
    return 1;
  }
  fprintf(stderr, "simplesearch: %s failed: reason %d (%s)%s%s\n", what,
          code, reason != NULL ? reason : "?",
          context != NULL && context[0] != '\0' ? ": " : "",
          context != NULL ? context : "");
  if (code == ItlEnReasonCode_Index_invalid_name && context != NULL &&
      unreadForeign(context, path, sizeof path))
    unreadSayForeign("simplesearch", path);
  /* 103: a part of the index is missing or damaged (the file named
   * above); the library answers nothing from what is left. */
  if (code == ItlEnReasonCode_Index_corrupted)
    fputs("simplesearch: the index is damaged: restore its folder whole from "
          "a backup, or index the files again into a new, empty folder with "
          "simpleindex\n",
          stderr);
  return 1;
}

/* Whether `line` was printed of the document highlighted; if not, it is
 * kept as printed now. */
static int toldBefore(Session* s, char const* line) {
  size_t at = 0, n = strlen(line) + 1;
  char* grown;
  while (at < s->toldLength) {
    size_t size = strlen(s->told + at) + 1;
    if (size == n && memcmp(s->told + at, line, n) == 0) return 1;
    at += size;
  }
  grown = (char*)realloc(s->told, s->toldLength + n);
  if (grown == NULL) return 0;
  memcpy(grown + s->toldLength, line, n);
  s->told = grown;
  s->toldLength += n;
  return 0;
}

/* The error callback: prints every warning the library records while
 * `quiet` is not set, and notes a search cut short by a limit. While a
 * document is highlighted, its warnings 403 (an element path the index
 * does not know: the file changed since it was indexed) are counted, to
 * be told once, and any other warning is printed once: the highlighter
 * may meet one place of the text (where the parse of a cut XML file
 * stops) more than once, and a document may be highlighted again with
 * more of its occurrences. */
static void onRecord(void* errorInfo, void* user) {
  Session* s = (Session*)user;
  char const* context;
  char const* reason;
  char line[2048];
  int code, length;
  (void)errorInfo; /* the session's own */
  if (itlErrorInfoGetReturnCode(s->errorInfo) != ItlEnReturnCode_Warning)
    return;
  code = (int)itlErrorInfoGetReasonCode(s->errorInfo);
  if (code == ItlEnReasonCode_Search_threshold_met) s->cut = 1;
  if (s->highlighting && code == ItlEnReasonCode_Map_name_not_found) {
    ++s->unknownPaths;
    return;
  }
  if (s->quiet) return;
  context = itlErrorInfoGetContext(s->errorInfo);
  if (context == NULL) context = "";
  length = (int)strlen(context);
  while (length > 0 && context[length - 1] == '\n') --length;
  reason = itlErrorInfoGetReasonCodeAsCString(s->errorInfo);
  snprintf(line, sizeof line, "simplesearch: warning: reason %d (%s)%s%.*s\n",
           code, reason != NULL ? reason : "?", length > 0 ? ": " : "",
           length, context);
  if (strchr(line, '\n') == NULL) line[sizeof line - 2] = '\n';
  if (s->highlighting && toldBefore(s, line)) return;
  fputs(line, stderr);
}

/* Says that `directory` holds no index, and why when `why` is set;
 * returns 1. */
static int noIndex(char const* directory, char const* why) {
  fprintf(stderr, "simplesearch: there is no index in %s%s%s%s\n", directory,
          why != NULL ? " (" : "", why != NULL ? why : "",
          why != NULL ? ")" : "");
  return 1;
}

/* Reads the index's files. Returns 0, or 1 after a message: a
 * configuration the library cannot read (reasons 110 to 113: a file of the
 * user's named index.ini, say) says that there is no index, and why. */
static int loadIndex(Session* s, char const* directory) {
  char why[512];
  char const* context;
  int reason, length;
  if (itlIndexLoad(s->index) < 8) return 0;
  reason = (int)itlErrorInfoGetReasonCode(s->errorInfo);
  if (reason < ItlEnReasonCode_Index_ini_file_missing_section ||
      reason > ItlEnReasonCode_Index_ini_file_invalid_version)
    return fail(s, "itlIndexLoad");
  context = itlErrorInfoGetContext(s->errorInfo);
  if (context == NULL) context = "";
  length = (int)strlen(context);
  while (length > 0 && context[length - 1] == '\n') --length;
  snprintf(why, sizeof why, "index.ini is no index's configuration: reason %d%s%.*s",
           reason, length > 0 ? ", " : "", length, context);
  return noIndex(directory, why);
}

/* Whether the user may list the folder and enter it, as a search needs:
 * said as simpleindex says it, where the library would meet the denial at
 * the first file of the index it opens, and name that file. Returns 0, or
 * 1 after a message. */
static int folderReadable(char const* dir) {
  char path[PATH_MAX + 4];
  struct stat info;
  DIR* d = opendir(dir);
  if (d != NULL) {
    closedir(d);
    snprintf(path, sizeof path, "%s/.", dir);
    if (stat(path, &info) == 0) return 0;
  }
  fprintf(stderr, "simplesearch: cannot read %s: %s\n", dir, strerror(errno));
  return 1;
}

/* What stands at simpleindex's own names in the folder (its state and its
 * lock file) and is not simpleindex's (example_own_file.h): a link, a
 * FIFO, another user's file. Returns 0, or 1 after a message that names
 * it: nothing is read through it, and nothing waits on it. */
static int strangerAtOwnNames(char const* dir) {
  static char const* const kNames[] = {"simpleindex.state", "simpleindex.lock"};
  char path[PATH_MAX + 32];
  size_t i;
  for (i = 0; i < sizeof kNames / sizeof kNames[0]; ++i) {
    snprintf(path, sizeof path, "%s/%s", dir, kNames[i]);
    if (ownFileSayStranger("simplesearch", path, dir)) return 1;
  }
  return 0;
}

/* simpleindex's state in `indexDir`, opened for reading as
 * example_own_file.h opens it; NULL with errno set. */
static FILE* openState(char const* indexDir) {
  char path[PATH_MAX + 32];
  snprintf(path, sizeof path, "%s/simpleindex.state", indexDir);
  return ownFileRead(path, indexDir);
}

static int usage(char const* why) {
  if (why != NULL) fprintf(stderr, "simplesearch: %s\n", why);
  fprintf(stderr,
          "usage: simplesearch <index-dir> <query>...\n"
          "  the query: words, \"quoted phrases\", masked words (licen*)\n");
  return 2;
}

/* ---- the query as typed ---------------------------------------------------- */

/* Adds `length` bytes at `text` as a term, blanks folded to one; an empty
 * term is dropped. Returns 0, or 2 after a usage message. */
static int addTerm(Term* terms, int* count, char const* text, size_t length) {
  Term* t;
  size_t i, n = 0;
  int blank = 0;
  if (*count == MAX_TERMS) return usage("more than 32 terms");
  t = &terms[*count];
  for (i = 0; i < length; ++i) {
    unsigned char c = (unsigned char)text[i];
    if (isspace(c)) {
      blank = n > 0;
      continue;
    }
    if (n + (size_t)blank + 1 > MAX_TERM_BYTES)
      return usage("a word or phrase is longer than 128 bytes");
    if (blank) t->text[n++] = ' ';
    blank = 0;
    t->text[n++] = (char)c;
    if (c == '*' || c == '?') t->masked = 1;
  }
  t->text[n] = '\0';
  if (n > 0) ++*count;
  else t->masked = 0;
  return 0;
}

/* Splits the arguments into words and phrases. Returns 0, or 2 after a
 * usage message. */
static int parseQuery(int args, char** arg, Term* terms, int* count) {
  int a;
  *count = 0;
  memset(terms, 0, MAX_TERMS * sizeof(Term));
  for (a = 0; a < args; ++a) {
    char const* p = arg[a];
    int rc = 0;
    if (strchr(p, '"') == NULL) {
      /* The shell took the quotes: blanks inside make a phrase. */
      char const* q = p;
      while (*q != '\0' && isspace((unsigned char)*q)) ++q;
      if (strpbrk(q, " \t\n") != NULL) {
        rc = addTerm(terms, count, p, strlen(p));
        if (rc != 0) return rc;
        continue;
      }
    }
    while (*p != '\0' && rc == 0) {
      char const* end;
      if (isspace((unsigned char)*p)) {
        ++p;
      } else if (*p == '"') {
        /* A phrase; an unclosed quote runs to the end of the argument. */
        end = strchr(p + 1, '"');
        if (end == NULL) end = p + strlen(p);
        rc = addTerm(terms, count, p + 1, (size_t)(end - p - 1));
        p = *end == '"' ? end + 1 : end;
      } else {
        end = p;
        while (*end != '\0' && *end != '"' && !isspace((unsigned char)*end))
          ++end;
        rc = addTerm(terms, count, p, (size_t)(end - p));
        p = end;
      }
    }
    if (rc != 0) return rc;
  }
  return *count == 0 ? usage("the query is empty") : 0;
}

/* Adds every term to `query`, joined by AND in postfix order. */
static int buildQuery(Session* s, ItlTyQueryHandle query, Term const* terms,
                      int count) {
  int i;
  for (i = 0; i < count; ++i) {
    ItlTySearchStringHandle string = NULL;
    ItlTySearchTermHandle term = NULL;
    int rc = itlHandleNewSearchString(terms[i].text,
                                      (unsigned)strlen(terms[i].text), &string,
                                      s->context);
    if (rc >= 8) return fail(s, "itlHandleNewSearchString");
    /* Mask characters count only when set, and only when the term
     * prefers them. */
    if (terms[i].masked) rc = itlSearchStringSetMasks(string, "?", 1, "*", 1);
    if (rc < 8) rc = itlHandleNewSearchTerm(string, &term, s->context);
    if (rc < 8 && terms[i].masked) rc = itlSearchTermPreferMasks(term, true);
    if (rc < 8) rc = itlQueryAddSearchTerm(query, term);
    if (rc >= 8) fail(s, "adding the search term");
    itlHandleDeleteSearchTerm(&term);
    itlHandleDeleteSearchString(&string);
    if (rc >= 8) return 1;
    if (i > 0 &&
        itlQueryAddBooleanOperator(query, ItlEnOperator_And,
                                   ItlEnOperatorMode_Strict) >= 8)
      return fail(s, "itlQueryAddBooleanOperator");
  }
  return 0;
}

/* ---- the occurrences of the documents shown ----------------------------- */

static int compareOccurrences(void const* a, void const* b) {
  ItlStOccurrence const* x = (ItlStOccurrence const*)a;
  ItlStOccurrence const* y = (ItlStOccurrence const*)b;
  if (x->iPosition != y->iPosition) return x->iPosition < y->iPosition ? -1 : 1;
  return x->usLength > y->usLength ? -1 : x->usLength < y->usLength;
}

/* Sorts the occurrences of each document shown and keeps those the
 * highlighter takes: ascending, not overlapping (the longest of those that
 * start together), with the index's word rule in place of the match grade
 * that a search result carries. */
static void tidyOccurrences(Shown* shown) {
  uint32_t i, kept = 0;
  int32_t end = 0;
  qsort(shown->occurrences, shown->count, sizeof(ItlStOccurrence),
        compareOccurrences);
  for (i = 0; i < shown->count; ++i) {
    ItlStOccurrence o = shown->occurrences[i];
    if (o.usLength == 0 || o.iPosition < 1 || o.iPosition < end) continue;
    o.ucWeight = 0;
    o.ucWordRule = WORD_RULE;
    end = o.iPosition + (int32_t)o.usLength;
    shown->occurrences[kept++] = o;
  }
  shown->count = kept;
}

static Shown* shownByNumber(Session* s, int32_t number) {
  int i;
  for (i = 0; i < s->shownCount; ++i)
    if (s->shown[i].number == (ItlTyDocumentNumber)number) return &s->shown[i];
  return NULL;
}

/* Reads the result file: a 128-byte header (its bytes 4..7 the number of
 * documents found), then 16-byte occurrences; those of the documents shown
 * are kept. */
static int readOccurrenceFile(Session* s, char const* path,
                              ItlTyDocumentCount* found) {
  unsigned char header[128], entry[16];
  uint32_t documents;
  FILE* f = fopen(path, "rb");
  if (f == NULL || fread(header, sizeof header, 1, f) != 1) {
    fprintf(stderr, "simplesearch: cannot read the result file %s\n", path);
    if (f != NULL) fclose(f);
    return 1;
  }
  memcpy(&documents, header + 4, sizeof documents);
  *found = documents;
  while (fread(entry, sizeof entry, 1, f) == 1) {
    ItlStOccurrence o;
    Shown* shown;
    memcpy(&o, entry, sizeof o); /* the first 12 bytes */
    shown = shownByNumber(s, o.iDocument);
    if (shown == NULL) continue;
    shown->occurrences = (ItlStOccurrence*)realloc(
        shown->occurrences, (shown->count + 1) * sizeof o);
    if (shown->occurrences == NULL) {
      fclose(f);
      fprintf(stderr, "simplesearch: out of memory\n");
      return 1;
    }
    shown->occurrences[shown->count++] = o;
  }
  fclose(f);
  return 0;
}

/* Runs the query again, unranked, into a result file of occurrences: it
 * tells the number of documents found (a ranked result with a limit counts
 * only those it ranks) and where the hits of the documents shown lie. */
static int collectOccurrences(Session* s, Term const* terms, int count,
                              ItlTyDocumentCount* found) {
  char path[PATH_MAX];
  char const* tmp = getenv("TMPDIR");
  int fd, i, result;
  if (tmp == NULL || tmp[0] == '\0') tmp = "/tmp";
  snprintf(path, sizeof path, "%s/simplesearch.XXXXXX", tmp);
  fd = mkstemp(path);
  if (fd < 0) {
    fprintf(stderr, "simplesearch: cannot make a temporary file in %s\n",
            tmp);
    return 1;
  }
  close(fd);
  result = 1;
  s->quiet = 1; /* the same query: its warnings were printed */
  if (itlHandleNewQuery(s->search, "en_US", 1208, &s->hitQuery) >= 8)
    fail(s, "itlHandleNewQuery");
  else if (buildQuery(s, s->hitQuery, terms, count) != 0)
    ;
  else if (itlHandleNewQueryResult(&s->hitResult, s->context) >= 8)
    fail(s, "itlHandleNewQueryResult");
  else if (itlQueryResultSetDataForm(s->hitResult,
                                     ItlEnResultDataForm_Occurrences) >= 8 ||
           itlQueryResultSetSaveToFile(s->hitResult, path) >= 8)
    fail(s, "setting the result file");
  else if (itlQueryProcess(s->hitQuery, s->hitResult, &s->hitList) >= 8)
    fail(s, "itlQueryProcess");
  else
    result = readOccurrenceFile(s, path, found);
  s->quiet = 0;
  remove(path);
  if (result == 0)
    for (i = 0; i < s->shownCount; ++i) tidyOccurrences(&s->shown[i]);
  return result;
}

/* ---- one highlighted line ---------------------------------------------- */

/* Opens the file at `path` without waiting (a FIFO put at its name hangs
 * nothing) and takes its stamp (example_stamp.h) from the very file
 * opened. The descriptor, or -1 with errno (EINVAL: no file there). */
static int openFile(char const* path, FileStamp* stamp) {
  struct stat info;
  int error;
  int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return -1;
  if (fstat(fd, &info) != 0) {
    error = errno;
  } else if (!S_ISREG(info.st_mode)) {
    error = EINVAL;
  } else {
    *stamp = stampOf(&info);
    return fd;
  }
  close(fd);
  errno = error;
  return -1;
}

/* The file of document `name`, opened: at its path when absolute, else
 * below the directory that the state records. A state of an earlier
 * simpleindex named documents below their folders: the first folder that
 * holds the name. The descriptor, or -1 with errno: ENOENT when no folder
 * holds it, else why the file there cannot be opened; *state is set when
 * the state itself cannot be read. */
static int findFile(char const* indexDir, char const* name, FileStamp* stamp,
                    int* state) {
  char path[2 * PATH_MAX + 2], line[PATH_MAX + 16];
  FILE* f;
  int fd = -1, error = ENOENT;
  *state = 0;
  if (name[0] == '/') return openFile(name, stamp);
  f = openState(indexDir);
  if (f == NULL) {
    *state = 1;
    return -1;
  }
  while (fd < 0 && fgets(line, sizeof line, f) != NULL) {
    char const* directory = NULL;
    size_t n = strlen(line);
    if (n > 0 && line[n - 1] == '\n') line[n - 1] = '\0';
    if (strncmp(line, "directory ", 10) == 0) directory = line + 10;
    if (strncmp(line, "folder ", 7) == 0) directory = line + 7;
    if (directory == NULL) continue;
    snprintf(path, sizeof path, "%s/%s", directory, name);
    fd = openFile(path, stamp);
    /* A file that is there but cannot be opened is this one. */
    if (fd < 0 && errno != ENOENT && errno != ENOTDIR) {
      error = errno;
      break;
    }
  }
  fclose(f);
  if (fd < 0) errno = error;
  return fd;
}

/* Reads the rest of the file `fd` whole. The bytes (malloc'd), or NULL
 * with errno. */
static char* readAll(int fd, size_t* length) {
  size_t capacity = 65536, used = 0;
  char* bytes = (char*)malloc(capacity);
  for (;;) {
    ssize_t n;
    if (bytes == NULL) {
      errno = ENOMEM;
      return NULL;
    }
    n = read(fd, bytes + used, capacity - used);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int error = errno;
      free(bytes);
      errno = error;
      return NULL;
    }
    if (n == 0) break;
    used += (size_t)n;
    if (used == capacity) {
      char* grown = (char*)realloc(bytes, capacity * 2);
      if (grown == NULL) free(bytes);
      bytes = grown;
      capacity *= 2;
    }
  }
  *length = used;
  return bytes;
}

/* Says why the file of a document shown cannot be read: the errno's
 * text; only "no such file" is a file not found. */
static void cannotRead(int error) {
  if (error == ENOENT || error == ENOTDIR)
    printf("    (the file is not found)\n");
  else if (error == EINVAL)
    printf("    (the file cannot be read: it is no longer a regular file)\n");
  else
    printf("    (the file cannot be read: %s)\n", strerror(error));
}

/* Reads from the state (example_state.h) the start of simpleindex's last
 * run that ended, and for each document shown the CCSID and the stamp
 * simpleindex recorded (the ccsid and file lines after its document or
 * maybe line; none when there is none) and whether its changed file failed
 * to index (a retry line). */
static void readState(Session* s, char const* indexDir) {
  char* line = NULL;
  size_t size = 0;
  ssize_t n;
  Shown* last = NULL; /* the document of the last document line */
  FILE* f = openState(indexDir);
  if (f == NULL) return;
  while ((n = getline(&line, &size, f)) > 0) {
    char const* name = NULL;
    Shown* named = NULL;
    int i;
    if (line[n - 1] == '\n') line[--n] = '\0';
    if (strncmp(line, "ccsid ", 6) == 0 && last != NULL) {
      unsigned long ccsid = strtoul(line + 6, NULL, 10);
      last->ccsid = ccsid <= 65535 ? (ItlTyCCSID)ccsid : 0;
      continue;
    }
    if (stampLine(line, last != NULL ? &last->stamp : NULL)) continue;
    if (strncmp(line, "started ", 8) == 0) s->since = strtod(line + 8, NULL);
    if (strncmp(line, "document ", 9) == 0) name = line + 9;
    if (strncmp(line, "maybe ", 6) == 0) name = line + 6;
    for (i = 0; name != NULL && i < s->shownCount; ++i)
      if (strcmp(s->shown[i].name, name) == 0) named = &s->shown[i];
    for (i = 0; strncmp(line, "retry ", 6) == 0 && i < s->shownCount; ++i)
      if (strcmp(s->shown[i].name, line + 6) == 0) s->shown[i].retry = 1;
    last = named;
  }
  free(line);
  fclose(f);
}

/* The CCSID an earlier simpleindex had the library index an XML document
 * in, when it recorded none: the library of its time read the value
 * between the double quotes after "encoding" in a "<?xml" declaration of
 * the first 512 bytes, before the first '>', when it was a name of its
 * table (letter case included); else a file of valid UTF-8 was given
 * 1208, and any other the guess, 819 when more of the first 128 bytes
 * look like ASCII than like EBCDIC, or 500. Byte-order marks are taken by
 * exampleCcsidToGive before. This reads what that library read then, for
 * the documents it indexed; what the library reads now comes back from
 * itlIndexUpdateDocument and is recorded in the state. */
static ItlTyCCSID earlierXmlCcsid(char const* bytes, size_t length) {
  static struct {
    char const* name;
    ItlTyCCSID ccsid;
  } const names[] = {
      {"Latin-1", 819},    {"iso-8859-1", 819}, {"iso-8859-2", 912},
      {"iso-8859-5", 915}, {"iso-8859-7", 813}, {"iso-8859-8i", 916},
      {"iso-8859-9", 920}, {"utf8", 1208},      {"utf-8", 1208},
      {"utf_8", 1208},     {"UTF8", 1208},      {"UTF-8", 1208},
      {"UTF_8", 1208}};
  /* Each also as "ibm-<n>" and as the bare number. */
  static ItlTyCCSID const numbered[] = {737,  813,  819,  850,  874,  912,
                                        915,  916,  920,  921,  922,  1046,
                                        1089, 1124, 1163, 1208, 1250, 1251,
                                        1252, 1253, 1254, 1255, 1256, 1258};
  char head[513], value[16];
  size_t n = length < 512 ? length : 512, i, ascii = 0, ebcdic = 0;
  char const *declaration, *encoding, *close, *open, *end;
  memcpy(head, bytes, n);
  head[n] = '\0';
  declaration = strstr(head, "<?xml");
  encoding = declaration != NULL ? strstr(declaration, "encoding") : NULL;
  close = strchr(head, '>');
  open = encoding != NULL ? strchr(encoding, '"') : NULL;
  end = open != NULL ? strchr(open + 1, '"') : NULL;
  if (close != NULL && end != NULL && encoding < close && open + 1 < close) {
    size_t size = (size_t)(end - open - 1);
    for (i = 0; i < sizeof names / sizeof names[0]; ++i)
      if (strlen(names[i].name) == size &&
          memcmp(names[i].name, open + 1, size) == 0)
        return names[i].ccsid;
    for (i = 0; i < sizeof numbered / sizeof numbered[0]; ++i) {
      snprintf(value, sizeof value, "ibm-%u", (unsigned)numbered[i]);
      if ((strlen(value) == size && memcmp(value, open + 1, size) == 0) ||
          (strlen(value + 4) == size && memcmp(value + 4, open + 1, size) == 0))
        return numbered[i];
    }
  }
  if (exampleIsUtf8((unsigned char const*)bytes, length, 0)) return 1208;
  for (i = 0; i < length && i < 128; ++i) {
    unsigned char c = (unsigned char)bytes[i];
    if (c == 0x0A || (c >= 0x20 && c <= 0x7F))
      ++ascii;
    else if (c == 0x15 || (c >= 0x80 && c <= 0xA9) || (c >= 0xC1 && c <= 0xE9))
      ++ebcdic;
  }
  return ascii > ebcdic ? 819 : 500;
}

/* The CCSID of a document the state records none for (indexed by an
 * earlier simpleindex): the one that simpleindex gave it (example_utf8.h),
 * and for an XML document given 0 the one the library read then. */
static ItlTyCCSID derivedCcsid(ItlEnDocumentFormat format, char const* text,
                               size_t length) {
  ItlTyCCSID ccsid = exampleCcsidOf(format, text, length, 0);
  return ccsid != 0 ? ccsid : earlierXmlCcsid(text, length);
}

/* The file's bytes as UTF-8, which the highlighter reads: converted by
 * the library from `ccsid`, the CCSID the library indexed them in, a UTF-8
 * byte-order mark left by the conversion dropped. Frees `text`; NULL after
 * a message when the bytes do not convert. */
static char* toUtf8(Session* s, char* text, size_t* length, ItlTyCCSID ccsid) {
  char* out;
  int rc;
  if (ccsid == 1208) return text;
  out = exampleToUtf8(s->context, s->errorInfo, ccsid, text, *length, length,
                      &rc);
  free(text);
  if (out == NULL && rc < 8) {
    printf("    (the file is too large)\n");
  } else if (out == NULL) {
    fail(s, "converting the file to UTF-8");
    printf("    (the file is not converted from CCSID %u)\n", (unsigned)ccsid);
  }
  return out;
}

/* Prints text[from, to) on one line, each run of blanks as one blank and
 * none at the ends, with the hits marked. */
static void printLine(char const* text, uint32_t from, uint32_t to,
                      uint32_t const* hitStart, uint32_t const* hitEnd,
                      uint32_t hits) {
  uint32_t i, h = 0;
  int blank = 0, printed = 0;
  fputs("    ", stdout);
  for (i = from; i < to; ++i) {
    unsigned char c = (unsigned char)text[i];
    int opens = h < hits && i == hitStart[h];
    if (isspace(c) && !opens) {
      blank = printed;
    } else {
      if (blank) putchar(' ');
      if (opens) fputs(">>", stdout);
      putchar(isspace(c) ? ' ' : c);
      blank = 0;
      printed = 1;
    }
    if (h < hits && i + 1 >= hitEnd[h] && i >= hitStart[h]) {
      fputs("<<", stdout);
      ++h;
    }
  }
  putchar('\n');
}

/* The line below a document whose file changed since it was indexed: the
 * occurrences the index holds are those of its old text. */
static void changedSinceIndexed(void) {
  printf("    (the file changed since it was indexed, so its hits cannot be "
         "marked: run simpleindex)\n");
}

/* The marks of the line shown: the first hit's context [from, to) and the
 * hits that end inside it, as one call of the highlighter gave them. */
enum { MARKS = 64 };
typedef struct {
  uint32_t from, to;
  uint32_t hitStart[MARKS], hitEnd[MARKS], marks;
  int after; /* a hit after the line was seen: no later one is on it */
} Line;

/* Reads the line from the highlighter's list. Returns 0, or 1 after a
 * message. */
static int readLine(Session* s, ItlTyListHandle list, Line* line) {
  ItlTyIteratorHandle it = NULL;
  bool ok;
  int rc = 0;
  line->marks = 0;
  line->after = 0;
  if (itlHandleNewIterator(list, &it) >= 8) return fail(s, "itlHandleNewIterator");
  for (ok = itlListIteratorSetToFirst(it); ok && line->marks < MARKS;
       ok = itlListIteratorSetToNext(it, 1)) {
    uint32_t part, start, end, contextStart, contextEnd;
    if (itlHighlightElementObtainData(it, NULL, &part, &start, &end,
                                      &contextStart, &contextEnd) >= 8) {
      rc = fail(s, "itlHighlightElementObtainData");
      break;
    }
    if (line->marks == 0) {
      line->from = contextStart;
      line->to = contextEnd;
    } else if (end > line->to) {
      line->after = 1;
      break;
    }
    line->hitStart[line->marks] = start;
    line->hitEnd[line->marks] = end;
    ++line->marks;
  }
  itlHandleDeleteIterator(&it);
  return rc;
}

/* Shows the line around the first of the occurrences (ascending, their
 * positions counted from text[0]) in text[0, length): the highlighter
 * is handed those within `window` positions of the first, growing while
 * the line is not known whole (no hit seen after it while occurrences are
 * left). Should the highlighter meet element paths the index does not
 * know (an XML file changed in a way its stamp does not tell), its
 * warnings are told in one line with their count. */
static void showLine(Session* s, char const* name, char const* text,
                     size_t length, ItlEnDocumentFormat format,
                     ItlStOccurrence const* occurrences, uint32_t count) {
  ItlTyListHandle list = NULL;
  Line line;
  uint64_t window = 64; /* grows past any distance of 32-bit positions */
  uint32_t handed;
  int rc;
  if (length == 0 || length > UINT32_MAX) {
    printf("    (the file is empty or too large)\n");
    return;
  }
  for (;;) {
    int32_t first = occurrences[0].iPosition;
    for (handed = 1; handed < count; ++handed)
      if ((uint64_t)((int64_t)occurrences[handed].iPosition - first) >=
          window)
        break;
    s->highlighting = 1;
    s->unknownPaths = 0;
    rc = itlHighlighterProcessDocument(s->highlighter, text, (uint32_t)length,
                                       format, 1208, NULL, occurrences,
                                       handed, &list);
    s->highlighting = 0;
    if (s->unknownPaths > 0) {
      fprintf(stderr,
              "simplesearch: %s changed since it was indexed: %lu warnings "
              "403, element paths the index does not know, so its marks "
              "cannot be placed\n",
              name, s->unknownPaths);
      if (rc < 8 ||
          itlErrorInfoGetReasonCode(s->errorInfo) ==
              ItlEnReasonCode_Map_name_not_found) {
        changedSinceIndexed();
        if (list != NULL) itlHandleDeleteList(&list);
        return;
      }
    }
    if (rc >= 8) {
      fail(s, "itlHighlighterProcessDocument");
      printf("    (the file cannot be highlighted)\n");
      return;
    }
    rc = readLine(s, list, &line);
    itlHandleDeleteList(&list);
    if (rc != 0) line.marks = 0;
    if (rc != 0 || line.marks == 0 || line.after || line.marks == MARKS ||
        handed == count)
      break;
    window *= 8;
  }
  if (line.marks > 0)
    printLine(text, line.from, line.to, line.hitStart, line.hitEnd,
              line.marks);
  else
    printf("    (no hit in the file's text)\n");
}

/* Appends the piece to the window's text. */
static void windowAdd(char** window, size_t* length, Piece const* piece) {
  char* grown;
  if (piece->length == 0) return;
  grown = (char*)realloc(*window, *length + piece->length);
  if (grown == NULL) {
    fprintf(stderr, "simplesearch: out of memory\n");
    exit(1);
  }
  memcpy(grown + *length, piece->text, piece->length);
  *window = grown;
  *length += piece->length;
}

/* Says why the reader stopped: a read that failed, or a conversion. */
static void readerFailed(Session* s, TextReader const* reader,
                         ItlTyCCSID ccsid) {
  if (reader->error > 0) {
    cannotRead(reader->error);
    return;
  }
  fail(s, "converting the file to UTF-8");
  printf("    (the file is not converted from CCSID %u)\n", (unsigned)ccsid);
}

/* Shows the line around the first hit of a TEXT file, whose UTF-8 lines
 * `reader` hands out in pieces (example_positions.h). A file of one piece
 * is shown whole. Else the pieces are counted until the one that holds
 * the first hit's position; the highlighter is handed that piece with
 * the one before it, those up to the hit's end and one more, as one
 * window whose positions start after those of the pieces before it: the
 * line shown and its marks are those of the whole file, as a line's
 * context reaches at most a few dozen characters beyond its hit. */
static void showTextLine(Session* s, Shown const* shown, TextReader* reader,
                         ItlTyCCSID ccsid) {
  PositionCounter* counter = &s->counter;
  Piece before, piece;
  ItlStOccurrence* handed = NULL;
  char* window = NULL;
  size_t windowLength = 0;
  uint64_t passed = 0; /* the positions of the pieces before `before` */
  uint64_t inWindow, first = (uint64_t)shown->occurrences[0].iPosition;
  uint64_t last = first + shown->occurrences[0].usLength - 1;
  uint32_t count = 0;
  int got, more = 1, pieces = 0;
  memset(&before, 0, sizeof before);
  memset(&piece, 0, sizeof piece);
  counter->highlighter = s->highlighter;
  counter->errorInfo = s->errorInfo;
  counter->wordRule = WORD_RULE;
  got = readerNextPiece(reader, &piece);
  if (got > 0 && reader->atEnd && readerPending(reader) == 0) {
    showLine(s, shown->name, piece.text, piece.length,
             ItlEnDocumentFormat_Text, shown->occurrences, shown->count);
    pieceFree(&piece);
    return;
  }
  /* The piece that holds the first hit. */
  for (;;) {
    if (got < 0) {
      readerFailed(s, reader, ccsid);
      break;
    }
    if (got == 0) {
      printf(pieces > 0 ? "    (no hit in the file's text)\n"
                        : "    (the file is empty or too large)\n");
      break;
    }
    ++pieces;
    if (counterCount(counter, &piece) != 0) {
      fail(s, "counting the positions of the file");
      printf("    (the file cannot be highlighted)\n");
      got = -2;
      break;
    }
    if (passed + before.count + piece.count >= first) break;
    passed += before.count;
    pieceFree(&before);
    before = piece;
    memset(&piece, 0, sizeof piece);
    got = readerNextPiece(reader, &piece);
  }
  if (got > 0) {
    /* The window: from the piece before on, to the piece after the one
     * that holds the hit's end. */
    windowAdd(&window, &windowLength, &before);
    windowAdd(&window, &windowLength, &piece);
    inWindow = before.count + piece.count;
    while (more && got > 0) {
      more = passed + inWindow < last;
      got = readerNextPiece(reader, &piece);
      if (got > 0 && counterCount(counter, &piece) != 0) got = -2;
      if (got > 0) {
        windowAdd(&window, &windowLength, &piece);
        inWindow += piece.count;
      }
    }
    if (got == -1) {
      readerFailed(s, reader, ccsid);
    } else if (got == -2) {
      fail(s, "counting the positions of the file");
      printf("    (the file cannot be highlighted)\n");
    } else {
      handed = (ItlStOccurrence*)malloc(shown->count * sizeof *handed);
      if (handed == NULL) {
        fprintf(stderr, "simplesearch: out of memory\n");
        exit(1);
      }
      for (; count < shown->count &&
             (uint64_t)shown->occurrences[count].iPosition <=
                 passed + inWindow;
           ++count) {
        handed[count] = shown->occurrences[count];
        handed[count].iPosition -= (int32_t)passed;
      }
      showLine(s, shown->name, window, windowLength,
               ItlEnDocumentFormat_Text, handed, count);
    }
  }
  free(handed);
  free(window);
  pieceFree(&before);
  pieceFree(&piece);
}

/* The CCSID an earlier simpleindex gave a TEXT file, which its state does
 * not record (example_utf8.h): read in pieces of whole lines (each valid
 * UTF-8 when the whole file is), from the start of `fd`, which it is back
 * at after. 0 when the file cannot be read (*error the errno). */
static ItlTyCCSID earlierTextCcsid(int fd, int* error) {
  TextReader reader;
  Piece piece;
  ItlTyCCSID ccsid = 0;
  int got;
  memset(&piece, 0, sizeof piece);
  readerOpen(&reader, fd, NULL, 0);
  while ((got = readerNextPiece(&reader, &piece)) > 0) {
    if (ccsid != 0) {
      if (!exampleIsUtf8((unsigned char const*)piece.text, piece.length, 0)) {
        ccsid = 819;
        break;
      }
      continue;
    }
    ccsid = exampleCcsidOf(ItlEnDocumentFormat_Text, piece.text, piece.length,
                           0);
    /* A mark decides alone, and so do bytes that are no UTF-8. */
    if (ccsid != 1208 ||
        (piece.length >= 3 && memcmp(piece.text, "\xEF\xBB\xBF", 3) == 0))
      break;
  }
  *error = got < 0 ? reader.error : 0;
  pieceFree(&piece);
  readerClose(&reader);
  if (got >= 0 && lseek(fd, 0, SEEK_SET) != 0) *error = errno;
  if (*error != 0) return 0;
  return ccsid != 0 ? ccsid : 1208; /* an empty file */
}

/* Highlights the hits of one document shown: one line around its first
 * hit, every hit inside the line marked. A file changed since it was
 * indexed (the next simpleindex run indexes it again: example_stamp.h),
 * or one whose change failed to index, is not highlighted: the
 * occurrences are those of the text the index holds. A TEXT file in
 * UTF-8, ISO 8859-1, windows-1252 or UTF-16 is read in pieces, so that
 * showing a hit in a large file costs a pass over the bytes before it and
 * the memory of a few pieces (showTextLine); an XML file, which the
 * highlighter parses from its start, and a file in another CCSID are read
 * whole. */
static void highlight(Session* s, char const* indexDir, Shown const* shown) {
  FileStamp found;
  TextReader reader;
  ItlTyCCSID ccsid = shown->ccsid;
  ItlEnDocumentFormat format;
  size_t length = 0;
  char* text;
  int error = 0, changed, state;
  int fd = findFile(indexDir, shown->name, &found, &state);
  s->toldLength = 0; /* a new document: no warning of it printed yet */
  if (fd < 0) {
    if (state)
      printf("    (the file cannot be found: %s/simpleindex.state cannot be "
             "read: %s)\n",
             indexDir, strerror(errno));
    else
      cannotRead(errno);
    return;
  }
  /* The format by the extension; the XML family's by the first
   * character too, once the file is read. */
  format = exampleFormatOf(shown->name, "<", 1);
  if (format == ItlEnDocumentFormat_Html || shown->count == 0) {
    printf(format == ItlEnDocumentFormat_Html
               ? "    (an HTML file: the highlighter reads TEXT and XML)\n"
               : "    (no occurrence of the query in the result)\n");
    close(fd);
    return;
  }
  changed = shown->retry ? 1
                         : stampChanged(&shown->stamp, &found, s->since, fd);
  if (changed != 0) {
    if (changed > 0)
      changedSinceIndexed();
    else
      cannotRead(errno);
    close(fd);
    return;
  }
  if (format == ItlEnDocumentFormat_Text && ccsid == 0)
    ccsid = earlierTextCcsid(fd, &error);
  if (format == ItlEnDocumentFormat_Text && ccsid == 1208) {
    readerOpen(&reader, fd, NULL, 0);
  } else if (format == ItlEnDocumentFormat_Text && readerTakesBlocks(ccsid)) {
    if (readerOpenConverted(&reader, fd, ccsid, s->context, s->errorInfo) >= 8) {
      readerFailed(s, &reader, ccsid);
      readerClose(&reader);
      close(fd);
      return;
    }
  } else if (ccsid == 0 && format == ItlEnDocumentFormat_Text) {
    cannotRead(error);
    close(fd);
    return;
  } else {
    if ((text = readAll(fd, &length)) == NULL) {
      cannotRead(errno);
      close(fd);
      return;
    }
    format = exampleFormatOf(shown->name, text, length);
    text = toUtf8(s, text, &length,
                  ccsid != 0 ? ccsid : derivedCcsid(format, text, length));
    if (text == NULL) {
      close(fd);
      return;
    }
    if (format == ItlEnDocumentFormat_Xml) {
      showLine(s, shown->name, text, length, format, shown->occurrences,
               shown->count);
      free(text);
      close(fd);
      return;
    }
    readerOpen(&reader, -1, text, length);
  }
  showTextLine(s, shown, &reader, ccsid);
  readerClose(&reader);
  close(fd);
}

/* ---- the search --------------------------------------------------------- */

static int search(Session* s, char const* indexDir, Term const* terms,
                  int count) {
  ItlTyIteratorHandle it = NULL;
  ItlTyDocumentCount found = 0;
  bool ok;
  int i;
  if (itlHandleNewIndexSearch(s->index, &s->search) >= 8)
    return fail(s, "itlHandleNewIndexSearch");
  if (itlHandleNewQuery(s->search, "en_US", 1208, &s->query) >= 8)
    return fail(s, "itlHandleNewQuery");
  /* The list holds the BEST best, best first, each with its score. */
  if (itlQueryDoRank(s->query, true, ItlEnRankFormula_4) >= 8)
    return fail(s, "itlQueryDoRank");
  if (buildQuery(s, s->query, terms, count) != 0) return 1;
  if (itlHandleNewQueryResult(&s->result, s->context) >= 8)
    return fail(s, "itlHandleNewQueryResult");
  if (itlQueryResultSetLimit(s->result, BEST) >= 8)
    return fail(s, "itlQueryResultSetLimit");
  if (itlQueryProcess(s->query, s->result, &s->list) >= 8)
    return fail(s, "itlQueryProcess");
  if (itlHandleNewDocumentID(s->index, &s->id) >= 8)
    return fail(s, "itlHandleNewDocumentID");
  if (s->list != NULL) {
    if (itlHandleNewIterator(s->list, &it) >= 8)
      return fail(s, "itlHandleNewIterator");
    for (ok = itlListIteratorSetToFirst(it); ok && s->shownCount < BEST;
         ok = itlListIteratorSetToNext(it, 1)) {
      Shown* shown = &s->shown[s->shownCount];
      char const* name;
      uint32_t length;
      if (itlQueryResultElementObtainData(it, s->id, NULL, &shown->score,
                                          NULL) >= 8 ||
          itlDocumentIDObtainNumber(s->id, &shown->number) >= 8 ||
          itlDocumentIDObtainName(s->id, &name, &length) >= 8) {
        fail(s, "reading the result list");
        itlHandleDeleteIterator(&it);
        return 1;
      }
      shown->name = (char*)malloc((size_t)length + 1);
      if (shown->name == NULL) {
        itlHandleDeleteIterator(&it);
        return 1;
      }
      memcpy(shown->name, name, length);
      shown->name[length] = '\0';
      ++s->shownCount;
    }
    itlHandleDeleteIterator(&it);
  }
  if (s->shownCount > 0) {
    readState(s, indexDir);
    if (collectOccurrences(s, terms, count, &found) != 0) return 1;
    if (itlHandleNewHighlighter(s->index, 40, 60, &s->highlighter) >= 8)
      return fail(s, "itlHandleNewHighlighter");
  }
  for (i = 0; i < s->shownCount; ++i) {
    printf("%8.4f  %s\n", s->shown[i].score, s->shown[i].name);
    highlight(s, indexDir, &s->shown[i]);
  }
  printf("%llu documents found%s\n", (unsigned long long)found,
         s->cut ? " (a limit cut the search short: more may match)" : "");
  return 0;
}

int main(int argc, char** argv) {
  Session s;
  struct stat info;
  Term terms[MAX_TERMS];
  int count = 0, result, i;
  if (argc < 3) return usage(NULL);
  result = parseQuery(argc - 2, argv + 2, terms, &count);
  if (result != 0) return result;
  memset(&s, 0, sizeof s);
  if (itlHandleNewErrorInfo(&s.errorInfo) != 0 ||
      itlErrorInfoRegisterCallback(s.errorInfo, onRecord, &s) != 0 ||
      itlHandleNewContext(&s.context, s.errorInfo) != 0) {
    fprintf(stderr, "simplesearch: the library cannot start\n");
    return 1;
  }
  /* A folder that is missing holds no index either: said so before the
   * library is asked to work in it. */
  if (stat(argv[1], &info) != 0)
    result = noIndex(argv[1], strerror(errno));
  else if (!S_ISDIR(info.st_mode))
    result = noIndex(argv[1], "it is no folder");
  else if (folderReadable(argv[1]) != 0 || strangerAtOwnNames(argv[1]) != 0)
    result = 1;
  else if (itlHandleNewIndex(s.context, "index", argv[1], &s.index) >= 8)
    result = fail(&s, "itlHandleNewIndex");
  else if (!itlIndexIsExistent(s.index))
    result = noIndex(argv[1], NULL);
  /* The index is read before the library is given a working folder in the
   * folder: a folder whose index.ini is no index's gets nothing written. */
  else if ((result = loadIndex(&s, argv[1])) == 0) {
    exampleNoteReading("simplesearch", argv[1], exampleReadingOf(argv[1]));
    if (itlIndexSetWorkingDirectory(s.index, argv[1]) >= 8)
      result = fail(&s, "itlIndexSetWorkingDirectory");
    else
      result = search(&s, argv[1], terms, count);
  }
  /* Handles go in the reverse order of their making. */
  if (s.highlighter != NULL) itlHandleDeleteHighlighter(&s.highlighter);
  if (s.hitList != NULL) itlHandleDeleteList(&s.hitList);
  if (s.hitResult != NULL) itlHandleDeleteQueryResult(&s.hitResult);
  if (s.hitQuery != NULL) itlHandleDeleteQuery(&s.hitQuery);
  if (s.id != NULL) itlHandleDeleteDocumentID(&s.id);
  if (s.list != NULL) itlHandleDeleteList(&s.list);
  if (s.result != NULL) itlHandleDeleteQueryResult(&s.result);
  if (s.query != NULL) itlHandleDeleteQuery(&s.query);
  if (s.search != NULL) itlHandleDeleteIndexSearch(&s.search);
  if (s.index != NULL) itlHandleDeleteIndex(&s.index);
  itlHandleDeleteContext(&s.context);
  itlHandleDeleteErrorInfo(&s.errorInfo);
  for (i = 0; i < s.shownCount; ++i) {
    free(s.shown[i].name);
    free(s.shown[i].occurrences);
  }
  counterFree(&s.counter);
  free(s.told);
  return result;
}
