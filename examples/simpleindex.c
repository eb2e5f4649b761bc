/* simpleindex.c: indexes every file below one or more folders.
 *
 *   simpleindex [-v] <index-dir> <folder>...
 *
 * The index "index" in <index-dir> is made on the first run. Each file
 * becomes one document named by its path: the folder as given (without a
 * closing slash), a slash and the path below the folder, so that two files
 * of the same relative name in two folders stay two documents. Folders of
 * which one lies inside the other, or the same folder given twice, are
 * refused before anything changes, as their files would be indexed twice.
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
 * the name it declares.
 *
 * A later run indexes again the files modified since the previous run
 * began, removes the documents whose files are gone, and merges the index
 * when the library recommends it. What the index holds is kept in
 * <index-dir>/simpleindex.state (the start of the last successful run, the
 * current directory of the run, from which simplesearch finds the files of
 * names that are not absolute, and the name of every document), rewritten
 * after each commit: the index hands out neither stored attribute values
 * nor a list of its names. A run checks first that the index still holds
 * every name the state lists; an index that does not (a damaged document
 * map) is an error, and nothing is changed.
 *
 * A run is the one writer of its index from its start to its end (one
 * update handle serves every batch, and the merge): a second run on the
 * same index meanwhile is refused at its start and changes nothing.
 *
 * Progress goes to standard error at most once a second. Exit codes: 0
 * success, 1 a failed call, a folder that is missing or overlaps another,
 * or a damaged index, 2 usage, 3 another run (or another writer) is
 * updating the index. */
#define _XOPEN_SOURCE 700
#include <ctype.h>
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

/* Documents per transaction: a failing document costs a retry of its batch
 * without it, so batches stay small enough to redo. */
#define BATCH_DOCUMENTS 1000

static char const kIndexName[] = "index";
/* The first line of the state. A state 2 named documents by their paths
 * relative to their folders; it is read, and its names leave the index as
 * vanished when the files come back under their new names. */
static char const kStateMark[] = "simpleindex state 3";
static char const kStateMark2[] = "simpleindex state 2";
/* The configuration of a new index (the installed template
 * share/vqxtext/index-template.ini tells every key). simplesearch relies on
 * TreatNumbersAsWords OFF: words are runs of letters and digits. */
static char const kTemplate[] =
    "[IndexId]\nVersion = 4.6\n[Index]\nRespectCase = OFF\n"
    "[IndexV4]\nTreatNumbersAsWords = OFF\nBlockMode = OFF\n";

typedef struct {
  char* name;    /* name of the document, also the path of its file */
  int isNew;     /* the index does not hold the name yet */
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

typedef struct {
  ItlTyErrorInfoHandle errorInfo;
  ItlTyContextHandle context;
  ItlTyIndexHandle index;
  ItlTyIndexUpdateHandle update; /* the run's, from its start to its end */
  char const* indexDir;
  int folders;
  char** folder;  /* as given, closing slashes taken off */
  int verbose;    /* -v: name every file skipped */
  double since; /* start of the last successful run, 0: none */
  Names known;  /* what the state lists, sorted; flags KNOWN_* */
  Names added;  /* names committed by this run that were not known */
  unsigned long indexed, removed, unchanged, skipped;
  double bytes;
  double started;
  double lastProgress;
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

/* Prints what failed and the library's error text; returns EXIT_FAILED.
 * Called at once after the failed call: a rollback or a handle deletion
 * resets the error info. */
static int fail(Run* run, char const* what) {
  char const* context = itlErrorInfoGetContext(run->errorInfo);
  char const* reason = itlErrorInfoGetReasonCodeAsCString(run->errorInfo);
  fprintf(stderr, "\nsimpleindex: %s failed: reason %d (%s)%s%s\n", what,
          (int)itlErrorInfoGetReasonCode(run->errorInfo),
          reason != NULL ? reason : "?",
          context != NULL && context[0] != '\0' ? ": " : "",
          context != NULL ? context : "");
  return EXIT_FAILED;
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
  fprintf(stderr, "\rdocuments %lu, %.1f MB, %.1f MB/s   ", run->indexed,
          run->bytes / 1e6,
          elapsed > 0 ? run->bytes / 1e6 / elapsed : 0.0);
  if (last) fputc('\n', stderr);
}

static void addEntry(EntryList* list, char const* name, int isNew) {
  if (list->count == list->capacity) {
    list->capacity = list->capacity != 0 ? list->capacity * 2 : 256;
    list->items =
        (Entry*)xrealloc(list->items, list->capacity * sizeof(Entry));
  }
  list->items[list->count].name = xstrdup(name);
  list->items[list->count].isNew = isNew;
  ++list->count;
}

static void clearEntries(EntryList* list) {
  size_t i;
  for (i = 0; i < list->count; ++i) free(list->items[i].name);
  list->count = 0;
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

/* ---- the state kept beside the index ------------------------------------- */

static void statePath(char const* indexDir, char* out, size_t size) {
  snprintf(out, size, "%s/simpleindex.state", indexDir);
}

/* Reads the state: the start of the last successful run and the names of
 * the documents. Returns 0 when there is none (or one of an earlier
 * simpleindex, without names), 1 when it was read, -1 when it cannot be
 * read. The state lists a name per line: a name that holds a line end is
 * never indexed. */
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
    else if (strncmp(line, "document ", 9) == 0)
      addName(&run->known, xstrdup(line + 9));
  }
  free(line);
  if (ferror(f)) {
    fclose(f);
    return -1;
  }
  fclose(f);
  qsort(run->known.names, run->known.count, sizeof(char*), compareNames);
  return named;
}

/* Writes the state through a temporary file and a rename, so that a
 * reader finds the old state or the new one: `started`, the directory the
 * names that are not absolute start from (simplesearch opens the files by
 * them), and the names the index holds (known and not removed, and
 * added). */
static int writeState(Run* run, double started) {
  char path[PATH_MAX], temporary[PATH_MAX + 8];
  char directory[PATH_MAX];
  FILE* f;
  size_t k;
  int ok;
  if (getcwd(directory, sizeof directory) == NULL) {
    fprintf(stderr, "\nsimpleindex: cannot tell the current directory: %s\n",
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
      fprintf(f, "document %s\n", run->known.names[k]);
  for (k = 0; k < run->added.count; ++k)
    fprintf(f, "document %s\n", run->added.names[k]);
  ok = fflush(f) == 0;
  ok = fclose(f) == 0 && ok;
  if (ok && rename(temporary, path) == 0) return 1;
  fprintf(stderr, "\nsimpleindex: cannot write %s: %s\n", path,
          strerror(errno));
  return 0;
}

/* ---- the index against the state ------------------------------------------ */

/* Reports a damaged index; returns EXIT_FAILED. */
static int damaged(Run* run, char const* what) {
  fprintf(stderr,
          "simpleindex: the index in %s is damaged (%s); nothing is changed: "
          "remove the folder and index again\n",
          run->indexDir, what);
  return EXIT_FAILED;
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

static ItlEnDocumentFormat formatOf(char const* path) {
  char const* dot = strrchr(path, '.');
  char const* slash = strrchr(path, '/');
  if (dot == NULL || (slash != NULL && dot < slash)) return ItlEnDocumentFormat_Text;
  if (strcasecmp(dot, ".html") == 0 || strcasecmp(dot, ".htm") == 0 ||
      strcasecmp(dot, ".xhtml") == 0)
    return ItlEnDocumentFormat_Html;
  if (strcasecmp(dot, ".xml") == 0) return ItlEnDocumentFormat_Xml;
  return ItlEnDocumentFormat_Text;
}

/* The encoding name that an HTML file (after "charset=") or an XML file
 * (encoding= in its declaration) declares in its first 1024 bytes, letters
 * compared in either case, copied into name[size]; "" when none. */
static void declaredEncoding(ItlEnDocumentFormat format, char const* bytes,
                             size_t length, char* name, size_t size) {
  char head[1025];
  char const* at;
  size_t n = length < 1024 ? length : 1024, i;
  name[0] = '\0';
  if (format == ItlEnDocumentFormat_Text) return;
  for (i = 0; i < n; ++i) /* zero bytes would end the search */
    head[i] = (char)tolower(bytes[i] != '\0' ? (unsigned char)bytes[i] : ' ');
  head[n] = '\0';
  if (format == ItlEnDocumentFormat_Html) {
    at = strstr(head, "charset=");
    if (at == NULL) return;
    at += 8;
  } else {
    char const* declaration = strstr(head, "<?xml");
    char const* close = declaration != NULL ? strstr(declaration, "?>") : NULL;
    at = declaration != NULL ? strstr(declaration, "encoding") : NULL;
    if (at == NULL || close == NULL || at > close) return;
    at += 8;
    while (*at == ' ' || *at == '=') ++at;
  }
  while (*at == '"' || *at == '\'') ++at;
  for (i = 0; i + 1 < size && (isalnum((unsigned char)at[i]) ||
                               strchr("-_.:", at[i]) != NULL);
       ++i)
    name[i] = bytes[at - head + i]; /* as written */
  name[i] = '\0';
}

/* The CCSID to index a document in; `declared` is its declared encoding
 * (declaredEncoding). 0 leaves the declaration to the library. */
static ItlTyCCSID ccsidOf(char const* bytes, size_t length,
                          char const* declared) {
  unsigned char const* u = (unsigned char const*)bytes;
  if (exampleStartsUtf16(u, length)) return 1200;
  if (length >= 3 && memcmp(bytes, "\xEF\xBB\xBF", 3) == 0) return 1208;
  if (strcasecmp(declared, "utf-8") == 0 || strcasecmp(declared, "utf8") == 0)
    return 1208;
  if (declared[0] != '\0') return 0;
  return exampleIsUtf8(u, length) ? 1208 : 819;
}

/* Warns when the library did not read a declared encoding: it then gives
 * its guess, 819 (ISO 8859-1) or 500 (EBCDIC). A declared ISO 8859-1
 * read as 819 is what was asked. */
static void warnUnreadEncoding(char const* path, char const* declared,
                               ItlTyCCSID ccsid) {
  if (ccsid != 819 && ccsid != 500) return;
  if (ccsid == 819 && (strcasecmp(declared, "iso-8859-1") == 0 ||
                       strcasecmp(declared, "latin-1") == 0 ||
                       strcasecmp(declared, "latin1") == 0 ||
                       strcasecmp(declared, "us-ascii") == 0))
    return;
  fprintf(stderr,
          "\nsimpleindex: %s declares the encoding \"%s\", which the library "
          "does not read: indexed as CCSID %u (%s); convert it to UTF-8\n",
          path, declared, (unsigned)ccsid,
          ccsid == 819 ? "ISO 8859-1" : "EBCDIC");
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

/* Indexes one document into the open transaction. Returns the return code
 * of the first call that failed (>= 8), else 0; *call names it. */
static int indexDocument(ItlTyIndexUpdateHandle update,
                         ItlTyDocumentIDHandle id, Entry const* entry,
                         char const* bytes, size_t length,
                         struct stat const* info, char const** call) {
  struct tm day;
  time_t modified = info->st_mtime;
  ItlEnDocumentFormat format = formatOf(entry->name);
  char declared[64];
  ItlTyCCSID ccsid;
  int rc;
  declaredEncoding(format, bytes, length, declared, sizeof declared);
  ccsid = ccsidOf(bytes, length, declared);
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
  rc = itlIndexUpdateDocument(update, id, format, NULL,
                              bytes != NULL ? bytes : "", (uint32_t)length,
                              &ccsid, "en_US");
  if (rc >= 8) return rc;
  if (declared[0] != '\0') warnUnreadEncoding(entry->name, declared, ccsid);
  return 0;
}

/* Removes every known name whose file was not seen. Returns the return
 * code of the first call that failed (>= 8), else 0; *call names it. The
 * names are marked removed only once the transaction commits. */
static int removeVanished(Run* run, ItlTyIndexUpdateHandle update,
                          ItlTyDocumentIDHandle id, unsigned long* removed,
                          char const** call) {
  size_t k;
  int rc = 0;
  for (k = 0; k < run->known.count && rc < 8; ++k) {
    char const* name = run->known.names[k];
    if (run->known.flags[k] & (KNOWN_SEEN | KNOWN_REMOVED)) continue;
    *call = "itlDocumentIDSetName";
    rc = itlDocumentIDSetName(id, name, (uint32_t)strlen(name));
    if (rc < 8) {
      *call = "itlIndexUpdateRemoveDocument";
      rc = itlIndexUpdateRemoveDocument(update, id);
    }
    if (rc < 8) ++*removed;
  }
  return rc >= 8 ? rc : 0;
}

/* What a commit changed: the batch's new names are held, the vanished
 * ones removed; the state is written with the start of the last
 * successful run, since this one has not finished. */
static int noteCommit(Run* run, EntryList const* batch, int removals) {
  size_t i;
  for (i = 0; i < batch->count; ++i)
    if (batch->items[i].isNew) addName(&run->added, xstrdup(batch->items[i].name));
  if (removals)
    for (i = 0; i < run->known.count; ++i)
      if (!(run->known.flags[i] & KNOWN_SEEN))
        run->known.flags[i] |= KNOWN_REMOVED;
  return writeState(run, run->since) ? EXIT_DONE : EXIT_FAILED;
}

/* Runs one transaction over `batch` (documents to index) and, when
 * `removals` is set, the removal of every known name not seen. A document
 * the library refuses is reported and dropped, and the transaction is run
 * again without it. Returns 0, or 1 after a failed call. */
static int commitBatch(Run* run, EntryList* batch, int removals) {
  for (;;) {
    ItlTyIndexUpdateHandle update = run->update;
    ItlTyDocumentIDHandle id = NULL;
    size_t i, failed = (size_t)-1, done = 0;
    unsigned long removed = 0;
    double bytes = 0;
    char const* call = NULL;
    int rc = itlHandleNewDocumentID(run->index, &id);
    if (rc >= 8) return fail(run, "itlHandleNewDocumentID");
    for (i = 0; i < batch->count; ++i) {
      struct stat info;
      size_t length = 0;
      char* content;
      if (stat(batch->items[i].name, &info) != 0 ||
          (content = readFile(batch->items[i].name, &length)) == NULL) {
        fprintf(stderr, "\nsimpleindex: %s: %s (skipped)\n",
                batch->items[i].name, strerror(errno));
        ++run->skipped;
        continue;
      }
      rc = indexDocument(update, id, &batch->items[i], content, length,
                         &info, &call);
      free(content);
      if (rc >= 8) {
        failed = i;
        break;
      }
      ++done;
      bytes += (double)length;
      run->bytes += (double)length;
      ++run->indexed;
      progress(run, 0);
    }
    if (failed != (size_t)-1) {
      /* Report the document, drop it and run the batch again. */
      char what[PATH_MAX + 64];
      snprintf(what, sizeof what, "%s of %s", call, batch->items[failed].name);
      fail(run, what);
      fprintf(stderr, "simpleindex: the file is skipped\n");
      itlIndexUpdateRollback(update);
      itlHandleDeleteDocumentID(&id);
      run->indexed -= (unsigned long)done;
      run->bytes -= bytes;
      ++run->skipped;
      free(batch->items[failed].name);
      memmove(batch->items + failed, batch->items + failed + 1,
              (batch->count - failed - 1) * sizeof(Entry));
      --batch->count;
      continue;
    }
    if (removals) rc = removeVanished(run, update, id, &removed, &call);
    if (rc < 8 && itlIndexUpdateIsPending(update)) {
      call = "itlIndexUpdateProcess";
      rc = itlIndexUpdateProcess(update);
      if (rc < 8) {
        call = "itlIndexUpdateCommit";
        rc = itlIndexUpdateCommit(update);
      }
    }
    if (rc >= 8) {
      int result = fail(run, call);
      itlIndexUpdateRollback(update);
      itlHandleDeleteDocumentID(&id);
      return result;
    }
    itlHandleDeleteDocumentID(&id);
    run->removed += removed;
    rc = noteCommit(run, batch, removals);
    clearEntries(batch);
    return rc;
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
  if (run->verbose)
    fprintf(stderr, "\nsimpleindex: %s: %s (skipped)\n", path, why);
}

/* Walks `directory` in name order, adding the files to index to `batch`
 * and committing full batches. A file's path, `directory` "/" its name, is
 * the name of its document. */
static int walk(Run* run, EntryList* batch, char const* directory) {
  struct dirent** entries = NULL;
  char const* open = directory[0] != '\0' ? directory : "/";
  int n = scandir(open, &entries, NULL, alphasort);
  int i, result = 0;
  if (n < 0) {
    fprintf(stderr, "\nsimpleindex: %s: %s (skipped)\n", open,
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
  if (rc != EXIT_DONE) return rc;
  /* Paths below a folder may be long: allow names of up to 1024 bytes. */
  if (itlIndexLoad(run->index) >= 8) return fail(run, "itlIndexLoad");
  if (itlConfigFileSetMaxDocIDLength(1024, run->index) >= 8)
    return fail(run, "itlConfigFileSetMaxDocIDLength");
  if (itlConfigFileWriteAsR3File(run->index) >= 8)
    return fail(run, "itlConfigFileWriteAsR3File");
  return 0;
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

static int runIndex(Run* run) {
  EntryList batch = {NULL, 0, 0};
  double started = now();
  uint64_t count = 0;
  int i, existed = 0, result = startIndex(run, &existed);
  if (result != 0) return result;
  if (existed) {
    int state = readState(run);
    if (state < 0) {
      fprintf(stderr, "simpleindex: cannot read the state in %s: %s\n",
              run->indexDir, strerror(errno));
      return EXIT_FAILED;
    }
    if (state == 0)
      fprintf(stderr,
              "simpleindex: %s has no state that lists its documents: every "
              "file is indexed again, and documents of files that are gone "
              "stay\n",
              run->indexDir);
    else if (checkIndex(run) != 0)
      return EXIT_FAILED;
  }
  run->started = monotonic();
  run->lastProgress = run->started;
  for (i = 0; i < run->folders && result == 0; ++i)
    result = walk(run, &batch, run->folder[i]);
  if (result == 0) result = commitBatch(run, &batch, 1);
  clearEntries(&batch);
  free(batch.items);
  progress(run, 1);
  if (result != 0) return result;
  result = mergeIfRecommended(run);
  if (result != 0) return result;
  if (!writeState(run, started)) return EXIT_FAILED;
  if (itlIndexObtainNumberOfDocuments(run->index, &count) >= 8)
    return fail(run, "itlIndexObtainNumberOfDocuments");
  fprintf(stderr,
          "%lu indexed, %lu unchanged, %lu removed, %lu skipped; "
          "%llu documents in the index\n",
          run->indexed, run->unchanged, run->removed, run->skipped,
          (unsigned long long)count);
  return EXIT_DONE;
}

/* Takes the closing slashes off each folder ("/" becomes "", whose files
 * are "/<name>") and checks that each is a folder and that none lies
 * inside another or is another given again: their files would be indexed
 * twice. Returns 0, or EXIT_FAILED after a message; nothing is changed. */
static int checkFolders(Run* run) {
  int i, j;
  for (i = 0; i < run->folders; ++i) {
    char* folder = run->folder[i];
    size_t n = strlen(folder);
    struct stat info;
    if (stat(folder, &info) != 0 || !S_ISDIR(info.st_mode)) {
      fprintf(stderr, "simpleindex: %s is no folder\n", folder);
      return EXIT_FAILED;
    }
    while (n > 0 && folder[n - 1] == '/') folder[--n] = '\0';
  }
  for (i = 0; i < run->folders; ++i) {
    for (j = 0; j < run->folders; ++j) {
      char outer[PATH_MAX], inner[PATH_MAX];
      size_t n;
      if (i == j ||
          realpath(run->folder[i][0] != '\0' ? run->folder[i] : "/", outer) ==
              NULL ||
          realpath(run->folder[j][0] != '\0' ? run->folder[j] : "/", inner) ==
              NULL)
        continue;
      n = strcmp(outer, "/") == 0 ? 0 : strlen(outer);
      if (strcmp(outer, inner) == 0 && i < j) {
        fprintf(stderr,
                "simpleindex: %s/ and %s/ are the same folder: give it once\n",
                run->folder[i], run->folder[j]);
        return EXIT_FAILED;
      }
      if (strncmp(outer, inner, n) == 0 && inner[n] == '/' && inner[n + 1]) {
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
  run.folders = argc - first - 1;
  run.folder = argv + first + 1;
  if (checkFolders(&run) != 0) return EXIT_FAILED;
  if (mkdir(run.indexDir, 0777) != 0 && errno != EEXIST) {
    fprintf(stderr, "simpleindex: cannot make %s: %s\n", run.indexDir,
            strerror(errno));
    return EXIT_FAILED;
  }
  if (itlHandleNewErrorInfo(&run.errorInfo) != 0 ||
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
  /* Handles go in the reverse order of their making; deleting the update
   * handle lets the next writer in. */
  if (run.update != NULL) itlHandleDeleteIndexUpdate(&run.update);
  if (run.index != NULL) itlHandleDeleteIndex(&run.index);
  itlHandleDeleteContext(&run.context);
  itlHandleDeleteErrorInfo(&run.errorInfo);
  return result;
}
