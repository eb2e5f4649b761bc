/* simpleindex.c: indexes every file below one or more folders.
 *
 *   simpleindex [-v] <index-dir> <folder>...
 *
 * The index "index" in <index-dir> is made on the first run. Each file
 * becomes one document named by its path: the folder as given (without a
 * closing slash), a slash and the path below the folder, so that two files
 * of the same relative name in two folders stay two documents. Folders of
 * which one lies inside the other, or the same folder given twice, are
 * refused before anything changes, as their files would be indexed twice;
 * so is a folder that is the index folder or lies inside it. The index
 * folder inside a folder given is passed over by the walk: the index never
 * indexes itself. An index folder path longer than the library takes
 * (MAX_ENGINE_PATH) is refused before anything is written.
 * A file is parsed as HTML (.html, .htm, .xhtml), XML (.xml) or TEXT
 * (anything else), with a NUMBER attribute "size" (bytes) and a DATE
 * attribute "modified".
 *
 * A file with a zero byte in its first 4 KiB is skipped as binary, unless
 * it starts with a UTF-16 byte-order mark (either byte order). -v names
 * every file skipped.
 *
 * The CCSID of a document is given, not left to the library's guess
 * (which knows only ISO 8859-1 and EBCDIC): UTF-16 (1200, which reads the
 * byte-order mark) after a UTF-16 mark, UTF-8 (1208) for bytes that are
 * valid UTF-8, else ISO 8859-1 (819). An HTML or XML file that declares
 * UTF-8 is given 1208; one that declares another encoding is given 0, so
 * that the library reads the declaration. The library honours only the
 * names of its tables (itl_api.h, point 10) and, silently, guesses for any
 * other (ISO 8859-1, or EBCDIC): simpleindex then warns, with the file and
 * the name it declares. A document whose bytes the library could not
 * convert from its CCSID (a UTF-16 file cut inside a character) is tried
 * with the library's converter first and skipped, so that it never breaks
 * the transaction of the documents around it.
 *
 * Every warning the library gives for a document is printed under the
 * document's name (an empty file's only under -v), and the documents with
 * one are counted apart: an XML parse that stopped has lost the text after
 * the place it names. A document the library refuses is skipped with the
 * library's reason; a reason that concerns the index rather than the
 * document (its files damaged, their I/O failing; indexFailure) stops the
 * run with exit code 1.
 *
 * A later run indexes again the files modified since the previous run
 * began, removes the documents whose files are gone, and merges the index
 * when the library recommends it. What the index holds is kept in
 * <index-dir>/simpleindex.state (the start of the last successful run, the
 * current directory of the run, from which names that are not absolute
 * start, and the name of every document): the index hands out neither
 * stored attribute values nor a list of its names. It is written before
 * each commit, with the names the commit adds or removes marked "maybe",
 * and again after it: a run killed between the two leaves a state that the
 * next run resolves against the index (resolveMaybe). Only documents
 * indexed enter it. A run checks first that the index still holds every
 * name the state lists; an index that does not (a damaged document map) is
 * an error, and nothing is changed. A run from another directory than the
 * one the state records, whose names are not absolute, is refused: its
 * paths would name other files.
 *
 * A run is the one writer of its index from its start to its end (one
 * update handle serves every transaction, and the merge): a second run on
 * the same index meanwhile is refused at its start and changes nothing.
 *
 * Progress goes to standard error at most once a second. Exit codes: 0
 * success, 1 a failed call, a folder that is missing or overlaps another
 * or the index folder, an index folder path that is too long, a run from
 * another directory, or a damaged index, 2 usage, 3 another run (or
 * another writer) is updating the index. */
#define _XOPEN_SOURCE 700
#include <dirent.h>
#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "itl_api.h"
#include "example_utf8.h"

/* Exit codes. A function that fails returns the exit code, and its callers
 * pass it up to main unchanged: updateNotStarted gives EXIT_BUSY when the
 * library refuses the update because another writer holds the index. */
enum { EXIT_DONE = 0, EXIT_FAILED = 1, EXIT_USAGE = 2, EXIT_BUSY = 3 };

/* Documents per transaction: a document that breaks its transaction
 * costs a retry of the transaction without it, so transactions stay small
 * enough to redo. */
#define BATCH_DOCUMENTS 1000

/* The longest path (bytes) the library's engine takes. The longest a run
 * hands it is a transaction's work folder, kWorkFolder below the index
 * folder (the working directory the library makes there, then a folder of
 * each transaction): a longer index folder path fails when the index is
 * made or at its first update, after files of the index are written. */
#define MAX_ENGINE_PATH 2047
static char const kWorkFolder[] = "/TMP_index/index.XXXXXX";

static char const kIndexName[] = "index";
/* The first line of the state. A state 2 named documents by their paths
 * relative to their folders; it is read, and its names leave the index as
 * vanished when the files come back under their new names. */
static char const kStateMark[] = "simpleindex state 3";
static char const kStateMark2[] = "simpleindex state 2";
/* The configuration of a new index (the installed template
 * share/vqxtext/index-template.ini tells every key). Paths below a folder
 * may be long: names of up to 1024 bytes. simplesearch relies on
 * TreatNumbersAsWords OFF: words are runs of letters and digits. */
static char const kTemplate[] =
    "[IndexId]\nVersion = 4.6\n[Index]\nRespectCase = OFF\n"
    "MaxDocumentIDLength = 1024\n"
    "[IndexV4]\nTreatNumbersAsWords = OFF\nBlockMode = OFF\n";

typedef struct {
  char* name;    /* name of the document, also the path of its file */
  int isNew;     /* the index does not hold the name yet */
  int indexed;   /* indexed once in this run: its warnings were shown */
  int warned;    /* the library, or simpleindex, warned about it */
} Entry;

typedef struct {
  Entry* items;
  size_t count;
  size_t capacity;
} EntryList;

/* A list of names. */
typedef struct {
  char** names;
  unsigned char* flags; /* KNOWN_* */
  size_t count;
  size_t capacity;
} Names;

enum { KNOWN_SEEN = 1, KNOWN_REMOVED = 2 };

/* What became of one document of a transaction (indexEntry). */
typedef enum {
  ENTRY_INDEXED,  /* in the open transaction */
  ENTRY_DROPPED,  /* skipped; the transaction goes on without it */
  ENTRY_BROKE,    /* skipped; the transaction must be rolled back */
  ENTRY_STOPPED   /* the index failed: the run stops */
} Outcome;

typedef struct {
  ItlTyErrorInfoHandle errorInfo;
  ItlTyContextHandle context;
  ItlTyIndexHandle index;
  ItlTyIndexUpdateHandle update; /* the run's, from its start to its end */
  ItlTyCpConverterHandle converter; /* tries documents; null until needed */
  ItlTyCCSID converterCcsid;        /* the converter's source CCSID */
  char* indexDir;  /* as given, closing slashes taken off */
  struct stat indexInfo; /* of the index folder, which the walk passes over */
  int folders;
  char** folder;  /* as given, closing slashes taken off */
  int verbose;    /* -v: name every file skipped */
  double since; /* start of the last successful run, 0: none */
  char* stateDirectory; /* where the state's names start; null: none */
  Names known;  /* what the state lists, sorted; flags KNOWN_* */
  Names added;  /* names committed by this run that were not known */
  Names maybe;  /* names of a commit the state's run may not have ended */
  Entry* current; /* the document being indexed, whose warnings these are */
  unsigned long indexed, warned, removed, unchanged, skipped;
  unsigned long fed; /* documents given to the library, for the progress */
  double bytes;
  double started;
  double lastProgress;
  int progressShown; /* a progress line stands without its line end */
} Run;

static double now(void) {
  struct timespec t;
  clock_gettime(CLOCK_REALTIME, &t);
  return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

static double monotonic(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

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

/* Ends the progress line on standard error, so that a message starts on a
 * line of its own. */
static void endProgressLine(Run* run) {
  if (!run->progressShown) return;
  fputc('\n', stderr);
  run->progressShown = 0;
}

/* Prints the error info's reason, its name and its context after `text`
 * (the context without its closing line ends). */
static void printReason(Run* run, char const* text) {
  char const* context = itlErrorInfoGetContext(run->errorInfo);
  char const* reason = itlErrorInfoGetReasonCodeAsCString(run->errorInfo);
  int length = context != NULL ? (int)strlen(context) : 0;
  while (length > 0 && context[length - 1] == '\n') --length;
  fprintf(stderr, "simpleindex: %s: reason %d (%s)%s%.*s", text,
          (int)itlErrorInfoGetReasonCode(run->errorInfo),
          reason != NULL ? reason : "?", length > 0 ? ": " : "", length,
          length > 0 ? context : "");
}

/* Prints what failed and the library's error text; returns EXIT_FAILED.
 * Called at once after the failed call: a rollback or a handle deletion
 * resets the error info. */
static int fail(Run* run, char const* what) {
  char text[PATH_MAX + 96];
  endProgressLine(run);
  snprintf(text, sizeof text, "%s failed", what);
  printReason(run, text);
  fputc('\n', stderr);
  return EXIT_FAILED;
}

/* The error callback: prints each warning the library records while a
 * document is indexed under the document's name, once (not when the
 * document is indexed again after a rollback), and marks the document.
 * An empty document (warning 29) is indexed as it is: named under -v
 * only, and not counted. Other warnings are printed as they come. */
static void onRecord(void* errorInfo, void* user) {
  Run* run = (Run*)user;
  int code;
  char text[PATH_MAX + 32];
  (void)errorInfo; /* the run's own */
  if (itlErrorInfoGetReturnCode(run->errorInfo) != ItlEnReturnCode_Warning)
    return;
  code = (int)itlErrorInfoGetReasonCode(run->errorInfo);
  if (run->current == NULL) {
    endProgressLine(run);
    printReason(run, "warning");
    fputc('\n', stderr);
    return;
  }
  if (code != ItlEnReasonCode_Empty_document) run->current->warned = 1;
  if (run->current->indexed ||
      (code == ItlEnReasonCode_Empty_document && !run->verbose))
    return;
  endProgressLine(run);
  snprintf(text, sizeof text, "%s: warning", run->current->name);
  printReason(run, text);
  if (code >= ItlEnReasonCode_Xmlparser_async_entity &&
      code <= ItlEnReasonCode_Xmlparser_unexpected_error)
    fputs("; the XML parse stopped there: the text after it is not indexed",
          stderr);
  fputc('\n', stderr);
}

/* itlHandleNewIndexUpdate failed: the update of the index cannot start.
 * Reason 15: another writer (another simpleindex run, or any program that
 * updates or merges the index) holds it. Returns the exit code. */
static int updateNotStarted(Run* run) {
  if (itlErrorInfoGetReasonCode(run->errorInfo) ==
      ItlEnReasonCode_Io_access_denied) {
    fprintf(stderr,
            "simpleindex: another update of %s is running; nothing was "
            "changed: run again when it has ended\n",
            run->indexDir);
    return EXIT_BUSY;
  }
  return fail(run, "itlHandleNewIndexUpdate");
}

static void progress(Run* run, int last) {
  double t = monotonic();
  double elapsed;
  if (!last && t - run->lastProgress < 1.0) return;
  run->lastProgress = t;
  elapsed = t - run->started;
  fprintf(stderr, "\rdocuments %lu, %.1f MB, %.1f MB/s   ", run->fed,
          run->bytes / 1e6,
          elapsed > 0 ? run->bytes / 1e6 / elapsed : 0.0);
  run->progressShown = 1;
  if (last) endProgressLine(run);
}

static void addEntry(EntryList* list, char const* name, int isNew) {
  Entry* entry;
  if (list->count == list->capacity) {
    list->capacity = list->capacity != 0 ? list->capacity * 2 : 256;
    list->items =
        (Entry*)xrealloc(list->items, list->capacity * sizeof(Entry));
  }
  entry = &list->items[list->count++];
  memset(entry, 0, sizeof *entry);
  entry->name = xstrdup(name);
  entry->isNew = isNew;
}

/* Takes `count` entries out of the list from `first` on. */
static void dropEntries(EntryList* list, size_t first, size_t count) {
  size_t i;
  if (count == 0) return;
  for (i = first; i < first + count; ++i) free(list->items[i].name);
  memmove(list->items + first, list->items + first + count,
          (list->count - first - count) * sizeof(Entry));
  list->count -= count;
}

/* Appends `name` (taken over) to `names`. */
static void addName(Names* names, char* name) {
  if (names->count == names->capacity) {
    names->capacity = names->capacity != 0 ? names->capacity * 2 : 256;
    names->names =
        (char**)xrealloc(names->names, names->capacity * sizeof(char*));
    names->flags = (unsigned char*)xrealloc(names->flags, names->capacity);
  }
  names->names[names->count] = name;
  names->flags[names->count] = 0;
  ++names->count;
}

static void freeNames(Names* names) {
  size_t i;
  for (i = 0; i < names->count; ++i) free(names->names[i]);
  free(names->names);
  free(names->flags);
  memset(names, 0, sizeof *names);
}

static int compareNames(void const* a, void const* b) {
  return strcmp(*(char* const*)a, *(char* const*)b);
}

/* The place of `name` among the known names, or -1. */
static long findKnown(Run const* run, char const* name) {
  char** hit;
  if (run->known.count == 0) return -1;
  hit = (char**)bsearch(&name, run->known.names, run->known.count,
                        sizeof(char*), compareNames);
  return hit != NULL ? (long)(hit - run->known.names) : -1;
}

/* Whether two paths name the same file or folder (both must exist). */
static int sameFile(char const* a, char const* b) {
  struct stat x, y;
  return stat(a, &x) == 0 && stat(b, &y) == 0 && x.st_dev == y.st_dev &&
         x.st_ino == y.st_ino;
}

/* ---- the state kept beside the index ------------------------------------- */

static void statePath(char const* indexDir, char* out, size_t size) {
  snprintf(out, size, "%s/simpleindex.state", indexDir);
}

/* Reads the state: the start of the last successful run, the directory
 * its names start from, the names of the documents and the names that a
 * commit in flight was adding or removing (resolveMaybe). Returns 0 when
 * there is none (or one of an earlier simpleindex, without names), 1 when
 * it was read, -1 when it cannot be read. The state lists a name per line:
 * a name that holds a line end is never indexed. */
static int readState(Run* run) {
  char path[PATH_MAX];
  char* line = NULL;
  size_t size = 0;
  ssize_t n;
  int lines = 0, named = 0;
  FILE* f;
  statePath(run->indexDir, path, sizeof path);
  f = fopen(path, "r");
  if (f == NULL) return errno == ENOENT ? 0 : -1;
  while ((n = getline(&line, &size, f)) > 0) {
    if (line[n - 1] == '\n') line[--n] = '\0';
    if (lines++ == 0)
      named = strcmp(line, kStateMark) == 0 || strcmp(line, kStateMark2) == 0;
    if (!named) break;
    if (strncmp(line, "started ", 8) == 0)
      run->since = strtod(line + 8, NULL);
    else if (strncmp(line, "directory ", 10) == 0 && run->stateDirectory == NULL)
      run->stateDirectory = xstrdup(line + 10);
    else if (strncmp(line, "document ", 9) == 0)
      addName(&run->known, xstrdup(line + 9));
    else if (strncmp(line, "maybe ", 6) == 0)
      addName(&run->maybe, xstrdup(line + 6));
  }
  free(line);
  if (ferror(f)) {
    fclose(f);
    return -1;
  }
  fclose(f);
  return named;
}

/* Writes the state through a temporary file and a rename, so that a
 * reader finds the old state or the new one: `started`, the directory the
 * names that are not absolute start from (simplesearch opens the files by
 * them), and the names the index holds (known and not removed, and
 * added). With `batch`, before its commit, the names the commit adds (and,
 * with `removals`, those it removes) are written as "maybe": a run killed
 * between the commit and the state written after it leaves a state that
 * holds either outcome. */
static int writeState(Run* run, double started, EntryList const* batch,
                      int removals) {
  char path[PATH_MAX], temporary[PATH_MAX + 8];
  char directory[PATH_MAX];
  FILE* f;
  size_t k;
  int ok;
  if (getcwd(directory, sizeof directory) == NULL) {
    endProgressLine(run);
    fprintf(stderr, "simpleindex: cannot tell the current directory: %s\n",
            strerror(errno));
    return 0;
  }
  statePath(run->indexDir, path, sizeof path);
  snprintf(temporary, sizeof temporary, "%s.new", path);
  f = fopen(temporary, "w");
  if (f == NULL) return 0;
  fprintf(f, "%s\nstarted %.6f\ndirectory %s\n", kStateMark, started,
          directory);
  for (k = 0; k < run->known.count; ++k)
    if (!(run->known.flags[k] & KNOWN_REMOVED))
      fprintf(f, "%s %s\n",
              removals && !(run->known.flags[k] & KNOWN_SEEN) ? "maybe"
                                                              : "document",
              run->known.names[k]);
  for (k = 0; k < run->added.count; ++k)
    fprintf(f, "document %s\n", run->added.names[k]);
  for (k = 0; batch != NULL && k < batch->count; ++k)
    if (batch->items[k].isNew)
      fprintf(f, "maybe %s\n", batch->items[k].name);
  ok = fflush(f) == 0;
  ok = fclose(f) == 0 && ok;
  if (ok && rename(temporary, path) == 0) return 1;
  endProgressLine(run);
  fprintf(stderr, "simpleindex: cannot write %s: %s\n", path,
          strerror(errno));
  return 0;
}

/* The state's names that are not absolute start from the directory it
 * records: a run from another one would give the same files other names
 * (and the same names to other files). Returns 0 when the run starts
 * there, or no name depends on it, else EXIT_FAILED after a message;
 * nothing is changed. */
static int checkDirectory(Run* run) {
  size_t k;
  if (run->stateDirectory == NULL || sameFile(run->stateDirectory, "."))
    return 0;
  for (k = 0; k < run->known.count; ++k)
    if (run->known.names[k][0] != '/') break;
  if (k == run->known.count) return 0;
  fprintf(stderr,
          "simpleindex: the documents of %s are named by their paths from "
          "%s, where its runs started; nothing is changed: run simpleindex "
          "from there (cd %s), or index into another folder\n",
          run->indexDir, run->stateDirectory, run->stateDirectory);
  return EXIT_FAILED;
}

/* ---- the index against the state ------------------------------------------ */

/* Reports a damaged index; returns EXIT_FAILED. */
static int damaged(Run* run, char const* what) {
  endProgressLine(run);
  fprintf(stderr,
          "simpleindex: the index in %s is damaged (%s); nothing is changed: "
          "remove the folder and index again\n",
          run->indexDir, what);
  return EXIT_FAILED;
}

/* The names of a commit that the state's run may not have ended (killed
 * between the commit and the state written after it) are the index's when
 * it holds them: those join the known names, the others are dropped.
 * The known names are sorted then. Returns 0, or EXIT_FAILED after a
 * message. */
static int resolveMaybe(Run* run) {
  ItlTyDocumentIDHandle id = NULL;
  size_t k;
  int result = 0;
  if (run->maybe.count != 0 && itlHandleNewDocumentID(run->index, &id) >= 8)
    return fail(run, "itlHandleNewDocumentID");
  for (k = 0; k < run->maybe.count && result == 0; ++k) {
    char* name = run->maybe.names[k];
    if (itlDocumentIDRetrieveByName(id, name, (uint32_t)strlen(name)) < 8) {
      addName(&run->known, name);
      run->maybe.names[k] = NULL;
    } else if (itlErrorInfoGetReasonCode(run->errorInfo) !=
               ItlEnReasonCode_Docmap_docid_not_found) {
      fail(run, "looking up a document of simpleindex.state");
      result = damaged(run, name);
    }
  }
  itlHandleDeleteDocumentID(&id);
  freeNames(&run->maybe);
  if (run->known.count != 0)
    qsort(run->known.names, run->known.count, sizeof(char*), compareNames);
  return result;
}

/* Checks that the index holds exactly the documents the state lists, each
 * found by its name and its name found again by its number, so that both
 * directions of the document map are read. Returns 0, or 1 after a
 * message. */
static int checkIndex(Run* run) {
  ItlTyDocumentIDHandle byName = NULL, byNumber = NULL;
  uint64_t count = 0, number = 0;
  size_t k;
  int result = 0;
  if (itlIndexObtainNumberOfDocuments(run->index, &count) >= 8) {
    fail(run, "itlIndexObtainNumberOfDocuments");
    return damaged(run, "its document count cannot be read");
  }
  if (count != run->known.count) {
    char what[128];
    snprintf(what, sizeof what,
             "it holds %llu documents, simpleindex.state lists %lu",
             (unsigned long long)count, (unsigned long)run->known.count);
    return damaged(run, what);
  }
  if (count == 0) return 0;
  if (itlHandleNewDocumentID(run->index, &byName) >= 8 ||
      itlHandleNewDocumentID(run->index, &byNumber) >= 8) {
    result = fail(run, "itlHandleNewDocumentID");
    count = 0;
  }
  for (k = 0; k < count && result == 0; ++k) {
    char const* name = run->known.names[k];
    char const* found = NULL;
    uint32_t length = 0;
    size_t n = strlen(name);
    if (itlDocumentIDRetrieveByName(byName, name, (uint32_t)n) >= 8 ||
        itlDocumentIDObtainNumber(byName, &number) >= 8 ||
        itlDocumentIDSetNumber(byNumber, number) >= 8 ||
        itlDocumentIDObtainName(byNumber, &found, &length) >= 8) {
      fail(run, "looking up a document of simpleindex.state");
      result = damaged(run, name);
    } else if (length != n || memcmp(found, name, n) != 0) {
      result = damaged(run, name);
    }
  }
  itlHandleDeleteDocumentID(&byNumber);
  itlHandleDeleteDocumentID(&byName);
  return result;
}

/* ---- one transaction ----------------------------------------------------- */

/* Warns when the library did not read a declared encoding: it then gives
 * its guess, 819 (ISO 8859-1) or 500 (EBCDIC). A declared ISO 8859-1
 * read as 819 is what was asked. Returns whether it warned. */
static int warnUnreadEncoding(Run* run, char const* path,
                              char const* declared, ItlTyCCSID ccsid) {
  if (ccsid != 819 && ccsid != 500) return 0;
  if (ccsid == 819 && (strcasecmp(declared, "iso-8859-1") == 0 ||
                       strcasecmp(declared, "latin-1") == 0 ||
                       strcasecmp(declared, "latin1") == 0 ||
                       strcasecmp(declared, "us-ascii") == 0))
    return 0;
  endProgressLine(run);
  fprintf(stderr,
          "simpleindex: %s declares the encoding \"%s\", which the library "
          "does not read: indexed as CCSID %u (%s); convert it to UTF-8\n",
          path, declared, (unsigned)ccsid,
          ccsid == 819 ? "ISO 8859-1" : "EBCDIC");
  return 1;
}

/* Reads the whole file; NULL when it cannot be read. */
static char* readFile(char const* path, size_t* length) {
  FILE* f = fopen(path, "rb");
  char* bytes;
  size_t capacity = 65536, used = 0, n;
  if (f == NULL) return NULL;
  bytes = (char*)xrealloc(NULL, capacity);
  while ((n = fread(bytes + used, 1, capacity - used, f)) > 0) {
    used += n;
    if (used == capacity) {
      capacity *= 2;
      bytes = (char*)xrealloc(bytes, capacity);
    }
  }
  if (ferror(f)) {
    free(bytes);
    fclose(f);
    return NULL;
  }
  fclose(f);
  *length = used;
  return bytes;
}

/* Whether a reason tells of damaged index files: the engine's (100, 103),
 * the document models' (213, 214) or the maps' (300, 401). */
static int damage(int reason) {
  return reason == ItlEnReasonCode_Index_not_found ||
         reason == ItlEnReasonCode_Index_corrupted ||
         reason == ItlEnReasonCode_Docmodel_mdx_file_corrupted ||
         reason == ItlEnReasonCode_Docmodel_mox_file_corrupted ||
         reason == ItlEnReasonCode_Docmap_corrupted ||
         reason == ItlEnReasonCode_Map_corrupted;
}

/* Whether the reason of a failed document call concerns the index, not
 * the document: its files damaged (damage), their I/O (15 to 24, 26), its
 * configuration and stop words (48 to 50, 101 to 113), a transaction that
 * cannot go on (6, 109). Any document would fail alike: the run stops.
 * Every other reason is the document's own (its name, CCSID, bytes or
 * markup), and it is skipped. */
static int indexFailure(int reason) {
  return damage(reason) ||
         reason == ItlEnReasonCode_Invalid_calling_sequence ||
         (reason >= ItlEnReasonCode_Io_access_denied &&
          reason <= ItlEnReasonCode_Io_mkdir_error) ||
         reason == ItlEnReasonCode_Directory_not_found ||
         (reason >= ItlEnReasonCode_Stopwordfile_not_found &&
          reason <= ItlEnReasonCode_Stopwordfile_contains_invalid_data) ||
         (reason >= ItlEnReasonCode_Index_not_found &&
          reason <= ItlEnReasonCode_Index_ini_file_invalid_version &&
          reason != ItlEnReasonCode_Index_already_exists);
}

/* Whether the library reads the bytes of a document in `ccsid` (0: the
 * one it reads from an XML declaration) without an error. Bytes that end
 * inside a character (UTF-16 or UTF-8 cut short: reason 502) fail inside
 * the transaction, which must then be rolled back: they are tried with the
 * library's converter first. Other bytes invalid in their CCSID are read
 * as U+FFFD without an error, single-byte CCSIDs never fail, and bytes
 * found valid UTF-8 need no try. Whatever the try cannot tell (no memory
 * for it, another reason) is left to the library. On false the error info
 * holds the reason. */
static int convertible(Run* run, ItlEnDocumentFormat format,
                       char const* bytes, size_t length, ItlTyCCSID ccsid) {
  char* out;
  uint32_t size;
  int rc;
  if (ccsid == 0 && format == ItlEnDocumentFormat_Xml)
    ccsid = exampleXmlCcsidRead(bytes, length);
  if (ccsid != 1200 &&
      (ccsid != 1208 || exampleIsUtf8((unsigned char const*)bytes, length)))
    return 1;
  if (length > UINT32_MAX / 4) return 1;
  if (run->converter == NULL || run->converterCcsid != ccsid) {
    if (run->converter != NULL) itlHandleDeleteCpConverter(&run->converter);
    if (itlHandleNewCpConverter(run->context, ccsid, 1208, &run->converter) !=
        0) {
      if (run->converter != NULL) itlHandleDeleteCpConverter(&run->converter);
      return 1;
    }
    run->converterCcsid = ccsid;
  }
  /* 3 bytes of UTF-8 at most for each UTF-16 unit or each byte of UTF-8
   * (U+FFFD for an invalid one). */
  size = (uint32_t)(ccsid == 1200 ? length / 2 * 3 : length * 3) + 8;
  out = (char*)malloc(size);
  if (out == NULL) return 1;
  rc = itlCpConverterConvert(run->converter, bytes, (uint32_t)length, out,
                             &size);
  free(out);
  return rc < 8 || itlErrorInfoGetReasonCode(run->errorInfo) !=
                       ItlEnReasonCode_Cpconverter_incomplete;
}

/* Indexes one document into the open transaction. Returns the return code
 * of the first call that failed (>= 8), else 0; *call names it. */
static int indexDocument(Run* run, ItlTyDocumentIDHandle id,
                         Entry const* entry, ItlEnDocumentFormat format,
                         char const* bytes, size_t length,
                         struct stat const* info, ItlTyCCSID* ccsid,
                         char const** call) {
  ItlTyIndexUpdateHandle update = run->update;
  struct tm day;
  time_t modified = info->st_mtime;
  int rc;
  gmtime_r(&modified, &day);
  *call = "itlDocumentIDSetName";
  rc = itlDocumentIDSetName(id, entry->name, (uint32_t)strlen(entry->name));
  if (rc >= 8) return rc;
  *call = "itlIndexUpdateSetNumberAttribute";
  rc = itlIndexUpdateSetNumberAttribute(update, id, "size",
                                        (double)info->st_size);
  if (rc >= 8) return rc;
  *call = "itlIndexUpdateSetDateAttribute";
  rc = itlIndexUpdateSetDateAttribute(update, id, "modified",
                                      (uint16_t)day.tm_mday,
                                      (uint16_t)(day.tm_mon + 1),
                                      (uint16_t)(day.tm_year + 1900));
  if (rc >= 8) return rc;
  *call = "itlIndexUpdateDocument";
  return itlIndexUpdateDocument(update, id, format, NULL,
                                bytes != NULL ? bytes : "", (uint32_t)length,
                                ccsid, "en_US");
}

/* A call on the document of `entry` failed: `what` names it. A reason
 * of the document's own skips the document; the action of the error
 * tells whether the transaction survives it. A reason of the index stops
 * the run. */
static Outcome documentFailed(Run* run, Entry const* entry,
                              char const* what) {
  int reason = (int)itlErrorInfoGetReasonCode(run->errorInfo);
  ItlEnErrorAction action = itlErrorInfoGetAction(run->errorInfo);
  fail(run, what);
  if (!indexFailure(reason) && action < ItlEnErrorAction_Terminate) {
    fprintf(stderr, "simpleindex: %s is skipped\n", entry->name);
    ++run->skipped;
    return action >= ItlEnErrorAction_Rollback ? ENTRY_BROKE : ENTRY_DROPPED;
  }
  if (damage(reason))
    fprintf(stderr,
            "simpleindex: the index in %s is damaged; the run stops: remove "
            "the folder and index again\n",
            run->indexDir);
  else
    fprintf(stderr,
            "simpleindex: the failure concerns the index in %s, not the "
            "file; the run stops, and the documents it has not committed are "
            "not indexed\n",
            run->indexDir);
  return ENTRY_STOPPED;
}

/* Reads the file of `entry` and indexes it into the open transaction. */
static Outcome indexEntry(Run* run, ItlTyDocumentIDHandle id, Entry* entry) {
  struct stat info;
  size_t length = 0;
  char* content;
  char declared[64], what[PATH_MAX + 64];
  char const* call = NULL;
  ItlEnDocumentFormat format = exampleFormatOf(entry->name);
  ItlTyCCSID ccsid;
  int rc;
  /* A file gone (or unreadable) since the walk: skipped, and never named
   * in the state. */
  if (stat(entry->name, &info) != 0 ||
      (content = readFile(entry->name, &length)) == NULL) {
    endProgressLine(run);
    fprintf(stderr, "simpleindex: %s: %s (skipped)\n", entry->name,
            strerror(errno));
    ++run->skipped;
    return ENTRY_DROPPED;
  }
  exampleDeclaredEncoding(format, content, length, declared, sizeof declared);
  ccsid = exampleCcsidToGive(content, length, declared);
  if (!convertible(run, format, content, length, ccsid)) {
    free(content);
    snprintf(what, sizeof what, "converting %s from its CCSID", entry->name);
    return documentFailed(run, entry, what) == ENTRY_STOPPED ? ENTRY_STOPPED
                                                            : ENTRY_DROPPED;
  }
  run->current = entry;
  rc = indexDocument(run, id, entry, format, content, length, &info, &ccsid,
                     &call);
  run->current = NULL;
  free(content);
  if (rc >= 8) {
    snprintf(what, sizeof what, "%s of %s", call, entry->name);
    return documentFailed(run, entry, what);
  }
  if (declared[0] != '\0' && !entry->indexed &&
      warnUnreadEncoding(run, entry->name, declared, ccsid))
    entry->warned = 1;
  if (!entry->indexed) {
    ++run->fed;
    run->bytes += (double)length;
  }
  entry->indexed = 1;
  progress(run, 0);
  return ENTRY_INDEXED;
}

/* Removes every known name whose file was not seen. Returns the return
 * code of the first call that failed (>= 8), else 0; *call names it. The
 * names are marked removed only once the transaction commits. */
static int removeVanished(Run* run, ItlTyDocumentIDHandle id,
                          unsigned long* removed, char const** call) {
  size_t k;
  int rc = 0;
  for (k = 0; k < run->known.count && rc < 8; ++k) {
    char const* name = run->known.names[k];
    if (run->known.flags[k] & (KNOWN_SEEN | KNOWN_REMOVED)) continue;
    *call = "itlDocumentIDSetName";
    rc = itlDocumentIDSetName(id, name, (uint32_t)strlen(name));
    if (rc < 8) {
      *call = "itlIndexUpdateRemoveDocument";
      rc = itlIndexUpdateRemoveDocument(run->update, id);
    }
    if (rc < 8) ++*removed;
  }
  return rc >= 8 ? rc : 0;
}

/* What a commit changed: the documents of the batch are indexed (their
 * new names held), and with `removals` the vanished ones removed; the
 * state is written with the start of the last successful run, since this
 * one has not finished. The batch is emptied. */
static int noteCommit(Run* run, EntryList* batch, int removals) {
  size_t i;
  for (i = 0; i < batch->count; ++i) {
    Entry const* entry = &batch->items[i];
    if (entry->isNew) addName(&run->added, xstrdup(entry->name));
    if (entry->warned)
      ++run->warned;
    else
      ++run->indexed;
  }
  if (removals)
    for (i = 0; i < run->known.count; ++i)
      if (!(run->known.flags[i] & KNOWN_SEEN))
        run->known.flags[i] |= KNOWN_REMOVED;
  dropEntries(batch, 0, batch->count);
  return writeState(run, run->since, NULL, 0) ? EXIT_DONE : EXIT_FAILED;
}

/* Indexes the documents of `batch` into the open transaction. A document
 * skipped without harm to the transaction leaves the batch; one that
 * breaks the transaction leaves it too, and indexing stops there. Returns
 * the outcome of the last document tried. */
static Outcome indexEntries(Run* run, ItlTyDocumentIDHandle id,
                            EntryList* batch) {
  size_t i = 0;
  while (i < batch->count) {
    Outcome outcome = indexEntry(run, id, &batch->items[i]);
    if (outcome == ENTRY_INDEXED) {
      ++i;
      continue;
    }
    if (outcome == ENTRY_STOPPED) return outcome;
    dropEntries(batch, i, 1);
    if (outcome == ENTRY_BROKE) return outcome;
  }
  return ENTRY_INDEXED;
}

/* Runs one transaction over `batch` (documents to index) and, when
 * `removals` is set, the removal of every known name not seen. A document
 * that breaks the transaction is skipped, and the transaction is run
 * again without it, its documents indexed again (their warnings not shown
 * twice). Documents the library could not convert, the usual such
 * failure, are found before (convertible) and never break one. Returns 0,
 * or EXIT_FAILED after a failed call. */
static int commitBatch(Run* run, EntryList* batch, int removals) {
  for (;;) {
    ItlTyDocumentIDHandle id = NULL;
    unsigned long removed = 0;
    char const* call = NULL;
    int rc = 0;
    Outcome outcome;
    if (itlHandleNewDocumentID(run->index, &id) >= 8)
      return fail(run, "itlHandleNewDocumentID");
    outcome = indexEntries(run, id, batch);
    if (outcome != ENTRY_INDEXED) {
      itlIndexUpdateRollback(run->update);
      itlHandleDeleteDocumentID(&id);
      if (outcome == ENTRY_BROKE) continue;
      return EXIT_FAILED;
    }
    if (removals) rc = removeVanished(run, id, &removed, &call);
    if (rc < 8 && itlIndexUpdateIsPending(run->update)) {
      call = "itlIndexUpdateProcess";
      rc = itlIndexUpdateProcess(run->update);
      if (rc < 8 && !writeState(run, run->since, batch, removals)) {
        itlIndexUpdateRollback(run->update);
        itlHandleDeleteDocumentID(&id);
        return EXIT_FAILED;
      }
      if (rc < 8) {
        call = "itlIndexUpdateCommit";
        rc = itlIndexUpdateCommit(run->update);
      }
    }
    if (rc >= 8) {
      int result = fail(run, call);
      itlIndexUpdateRollback(run->update);
      itlHandleDeleteDocumentID(&id);
      return result;
    }
    itlHandleDeleteDocumentID(&id);
    run->removed += removed;
    return noteCommit(run, batch, removals);
  }
}

/* ---- the walk ------------------------------------------------------------- */

/* Whether the file is binary: a zero byte in its first 4 KiB, unless it
 * starts with a UTF-16 byte-order mark. */
static int isBinary(char const* path) {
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

/* Counts a file that is not indexed, and names it under -v. */
static void skip(Run* run, char const* path, char const* why) {
  ++run->skipped;
  if (!run->verbose) return;
  endProgressLine(run);
  fprintf(stderr, "simpleindex: %s: %s (skipped)\n", path, why);
}

/* Walks `directory` in name order, adding the files to index to `batch`
 * and committing full batches. A file's path, `directory` "/" its name, is
 * the name of its document. The index folder is passed over. */
static int walk(Run* run, EntryList* batch, char const* directory) {
  struct dirent** entries = NULL;
  char const* open = directory[0] != '\0' ? directory : "/";
  int n = scandir(open, &entries, NULL, alphasort);
  int i, result = 0;
  if (n < 0) {
    endProgressLine(run);
    fprintf(stderr, "simpleindex: %s: %s (skipped)\n", open,
            strerror(errno));
    return 0;
  }
  for (i = 0; i < n; ++i) {
    char path[PATH_MAX];
    struct stat info;
    double modified;
    long known;
    char const* entry = entries[i]->d_name;
    if (result != 0 || strcmp(entry, ".") == 0 || strcmp(entry, "..") == 0)
      continue;
    /* The folder "/" is kept as "": its files are "/<name>". */
    snprintf(path, sizeof path, "%s/%s", directory, entry);
    if (lstat(path, &info) != 0) continue;
    /* Links to files are indexed; links to folders are not followed, so
     * that a loop cannot hold the walk. */
    if (S_ISLNK(info.st_mode) &&
        (stat(path, &info) != 0 || S_ISDIR(info.st_mode)))
      continue;
    if (S_ISDIR(info.st_mode)) {
      if (info.st_dev == run->indexInfo.st_dev &&
          info.st_ino == run->indexInfo.st_ino) {
        if (run->verbose) {
          endProgressLine(run);
          fprintf(stderr, "simpleindex: %s: the index folder (not indexed)\n",
                  path);
        }
        continue;
      }
      result = walk(run, batch, path);
      continue;
    }
    if (!S_ISREG(info.st_mode)) continue;
    /* The state holds one name a line. */
    if (strchr(path, '\n') != NULL) {
      skip(run, path, "a line end in the name");
      continue;
    }
    if (isBinary(path)) {
      skip(run, path, "binary");
      continue;
    }
    modified = (double)info.st_mtim.tv_sec + (double)info.st_mtim.tv_nsec / 1e9;
    known = findKnown(run, path);
    if (known >= 0) {
      run->known.flags[known] |= KNOWN_SEEN;
      if (modified < run->since) {
        ++run->unchanged;
        continue;
      }
    }
    addEntry(batch, path, known < 0);
    if (batch->count >= BATCH_DOCUMENTS) result = commitBatch(run, batch, 0);
  }
  for (i = 0; i < n; ++i) free(entries[i]);
  free(entries);
  return result;
}

/* ---- index set-up and merge ------------------------------------------------ */

static int createIndex(Run* run) {
  char templ[PATH_MAX];
  FILE* f;
  int rc;
  snprintf(templ, sizeof templ, "%s/simpleindex.ini.t", run->indexDir);
  f = fopen(templ, "w");
  if (f == NULL || fputs(kTemplate, f) < 0 || fclose(f) != 0) {
    fprintf(stderr, "simpleindex: cannot write %s: %s\n", templ,
            strerror(errno));
    return EXIT_FAILED;
  }
  rc = itlIndexCreate(run->index, templ) >= 8 ? fail(run, "itlIndexCreate")
                                                : EXIT_DONE;
  remove(templ);
  return rc;
}

static int mergeIfRecommended(Run* run) {
  bool recommended = false;
  ItlTyIndexMergeHandle merge = NULL;
  char const* call = NULL;
  int result;
  if (itlIndexObtainMergeIsRecommended(run->index, &recommended) >= 8)
    return fail(run, "itlIndexObtainMergeIsRecommended");
  if (!recommended) return 0;
  fprintf(stderr, "merging the index\n");
  if (itlHandleNewIndexMerge(run->index, &merge) >= 8)
    return fail(run, "itlHandleNewIndexMerge");
  if (itlIndexMergeProcess(merge) >= 8)
    call = "itlIndexMergeProcess";
  else if (itlIndexMergeCommit(merge) >= 8)
    call = "itlIndexMergeCommit";
  result = EXIT_DONE;
  if (call != NULL) {
    result = fail(run, call);
    itlIndexMergeRollback(merge);
  }
  itlHandleDeleteIndexMerge(&merge);
  return result;
}

/* The index is made when it does not exist, and the run's update handle
 * taken before anything of the index is read: a second run is refused
 * here. */
static int startIndex(Run* run, int* existed) {
  *existed = itlIndexIsExistent(run->index);
  if (!*existed) {
    /* A state without an index is left from an index removed by hand. */
    int result = createIndex(run);
    if (result != 0) return result;
  }
  if (itlHandleNewIndexUpdate(run->index, &run->update) >= 8)
    return updateNotStarted(run);
  return 0;
}

/* Reads the state of an existing index and checks the index and the run's
 * directory against it. Returns 0, or the exit code after a message. */
static int checkState(Run* run) {
  int state = readState(run);
  if (state < 0) {
    fprintf(stderr, "simpleindex: cannot read the state in %s: %s\n",
            run->indexDir, strerror(errno));
    return EXIT_FAILED;
  }
  if (state == 0) {
    fprintf(stderr,
            "simpleindex: %s has no state that lists its documents: every "
            "file is indexed again, and documents of files that are gone "
            "stay\n",
            run->indexDir);
    return 0;
  }
  if (checkDirectory(run) != 0 || resolveMaybe(run) != 0 ||
      checkIndex(run) != 0)
    return EXIT_FAILED;
  return 0;
}

static int runIndex(Run* run) {
  EntryList batch = {NULL, 0, 0};
  double started = now();
  uint64_t count = 0;
  int i, existed = 0, result = startIndex(run, &existed);
  if (result != 0) return result;
  if (existed && (result = checkState(run)) != 0) return result;
  run->started = monotonic();
  run->lastProgress = run->started;
  for (i = 0; i < run->folders && result == 0; ++i)
    result = walk(run, &batch, run->folder[i]);
  if (result == 0) result = commitBatch(run, &batch, 1);
  dropEntries(&batch, 0, batch.count);
  free(batch.items);
  if (result != 0) return result;
  progress(run, 1);
  result = mergeIfRecommended(run);
  if (result != 0) return result;
  if (!writeState(run, started, NULL, 0)) return EXIT_FAILED;
  if (itlIndexObtainNumberOfDocuments(run->index, &count) >= 8)
    return fail(run, "itlIndexObtainNumberOfDocuments");
  fprintf(stderr,
          "%lu indexed, %lu indexed with warnings, %lu unchanged, %lu "
          "removed, %lu skipped; %llu documents in the index\n",
          run->indexed, run->warned, run->unchanged, run->removed,
          run->skipped, (unsigned long long)count);
  return EXIT_DONE;
}

/* ---- the arguments ---------------------------------------------------------- */

/* Takes the closing slashes off a path; "/" stays "/" when `keepRoot`,
 * else becomes "" (a folder "" walks "/" and names its files "/<name>"). */
static void trimSlashes(char* path, int keepRoot) {
  size_t n = strlen(path);
  while (n > 1 && path[n - 1] == '/') path[--n] = '\0';
  if (n == 1 && path[0] == '/' && !keepRoot) path[0] = '\0';
}

/* Whether the real path `inner` lies inside (or is) the real path
 * `outer`. */
static int inside(char const* outer, char const* inner) {
  size_t n = strcmp(outer, "/") == 0 ? 0 : strlen(outer);
  return strncmp(outer, inner, n) == 0 &&
         (inner[n] == '\0' || inner[n] == '/');
}

/* Checks that each folder is a folder, that none lies inside another or
 * is another given again (their files would be indexed twice), and that
 * none is the index folder or lies inside it (the index would index
 * itself); the index folder inside a folder is passed over by the walk.
 * Returns 0, or EXIT_FAILED after a message; nothing is changed. */
static int checkFolders(Run* run) {
  char index[PATH_MAX];
  int i, j, hasIndex = realpath(run->indexDir, index) != NULL;
  for (i = 0; i < run->folders; ++i) {
    struct stat info;
    if (stat(run->folder[i], &info) != 0 || !S_ISDIR(info.st_mode)) {
      fprintf(stderr, "simpleindex: %s is no folder\n", run->folder[i]);
      return EXIT_FAILED;
    }
    trimSlashes(run->folder[i], 0);
  }
  for (i = 0; i < run->folders; ++i) {
    char outer[PATH_MAX];
    if (realpath(run->folder[i][0] != '\0' ? run->folder[i] : "/", outer) ==
        NULL)
      continue;
    if (hasIndex && inside(index, outer)) {
      if (strcmp(index, outer) == 0)
        fprintf(stderr, "simpleindex: %s/ is the index folder", run->folder[i]);
      else
        fprintf(stderr, "simpleindex: %s/ lies inside the index folder %s/",
                run->folder[i], run->indexDir);
      fprintf(stderr,
              ": the index would index its own files; give the index a "
              "folder of its own\n");
      return EXIT_FAILED;
    }
    for (j = 0; j < run->folders; ++j) {
      char inner[PATH_MAX];
      if (i == j ||
          realpath(run->folder[j][0] != '\0' ? run->folder[j] : "/", inner) ==
              NULL)
        continue;
      if (strcmp(outer, inner) == 0 && i < j) {
        fprintf(stderr,
                "simpleindex: %s/ and %s/ are the same folder: give it once\n",
                run->folder[i], run->folder[j]);
        return EXIT_FAILED;
      }
      if (strcmp(outer, inner) != 0 && inside(outer, inner)) {
        fprintf(stderr,
                "simpleindex: %s/ lies inside %s/: its files would be indexed "
                "twice; give only one of them\n",
                run->folder[j], run->folder[i]);
        return EXIT_FAILED;
      }
    }
  }
  return 0;
}

/* Checks the index folder path against the library's limit, then makes
 * the folder and notes which it is. Returns 0, or EXIT_FAILED after a
 * message; a path refused leaves nothing behind. */
static int makeIndexFolder(Run* run) {
  size_t length = strlen(run->indexDir);
  size_t longest = MAX_ENGINE_PATH - (sizeof kWorkFolder - 1);
  if (length > longest) {
    fprintf(stderr,
            "simpleindex: the index folder path is %lu bytes long, and the "
            "library takes at most %lu; nothing is made: give a shorter "
            "one\n",
            (unsigned long)length, (unsigned long)longest);
    return EXIT_FAILED;
  }
  if ((mkdir(run->indexDir, 0777) != 0 && errno != EEXIST) ||
      stat(run->indexDir, &run->indexInfo) != 0) {
    fprintf(stderr, "simpleindex: cannot make %s: %s\n", run->indexDir,
            strerror(errno));
    return EXIT_FAILED;
  }
  if (!S_ISDIR(run->indexInfo.st_mode)) {
    fprintf(stderr, "simpleindex: %s is no folder\n", run->indexDir);
    return EXIT_FAILED;
  }
  return 0;
}

int main(int argc, char** argv) {
  Run run;
  int result, first = 1;
  memset(&run, 0, sizeof run);
  if (argc > 1 && strcmp(argv[1], "-v") == 0) {
    run.verbose = 1;
    first = 2;
  }
  if (argc - first < 2) {
    fprintf(stderr, "usage: simpleindex [-v] <index-dir> <folder>...\n");
    return EXIT_USAGE;
  }
  run.indexDir = argv[first];
  trimSlashes(run.indexDir, 1);
  run.folders = argc - first - 1;
  run.folder = argv + first + 1;
  if (checkFolders(&run) != 0 || makeIndexFolder(&run) != 0)
    return EXIT_FAILED;
  if (itlHandleNewErrorInfo(&run.errorInfo) != 0 ||
      itlErrorInfoRegisterCallback(run.errorInfo, onRecord, &run) != 0 ||
      itlHandleNewContext(&run.context, run.errorInfo) != 0) {
    fprintf(stderr, "simpleindex: the library cannot start\n");
    return EXIT_FAILED;
  }
  if (itlHandleNewIndex(run.context, kIndexName, run.indexDir, &run.index) >=
      8)
    result = fail(&run, "itlHandleNewIndex");
  else if (itlIndexSetWorkingDirectory(run.index, run.indexDir) >= 8)
    result = fail(&run, "itlIndexSetWorkingDirectory");
  else
    result = runIndex(&run);
  freeNames(&run.known);
  freeNames(&run.added);
  freeNames(&run.maybe);
  free(run.stateDirectory);
  /* Handles go in the reverse order of their making; deleting the update
   * handle lets the next writer in. */
  if (run.converter != NULL) itlHandleDeleteCpConverter(&run.converter);
  if (run.update != NULL) itlHandleDeleteIndexUpdate(&run.update);
  if (run.index != NULL) itlHandleDeleteIndex(&run.index);
  itlHandleDeleteContext(&run.context);
  itlHandleDeleteErrorInfo(&run.errorInfo);
  return result;
}
