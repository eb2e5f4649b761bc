/* simpleindex.c: indexes every file below one or more folders.
 *
 *   simpleindex [-v] <index-dir> <folder>...
 *
 * A program that keeps an index up to date with the files of some folders.
 * Its main path (runIndex, first below the types): make the index "index"
 * in <index-dir> on the first run (a folder of its own: one it makes, an
 * empty one, or one it made before), or open it and check it, and take up
 * a run that did not end; walk the folders; index the new and changed
 * files (anything recorded of the file differs) in transactions of at most
 * BATCH_DOCUMENTS documents, each committed; remove the documents whose
 * files are gone (those of folders an earlier run was given and this one
 * is not stay, but for files gone); merge the index when the library
 * advises it. Each file
 * is one document named by its path (the folder as given, without a
 * closing slash, a slash and the path below the folder), with a NUMBER
 * attribute "size" (bytes) and a DATE attribute "modified". -v names every
 * file passed over and every warning. What it includes lies beside it:
 *   example_walk.h    the folders given, and which files the walk hands
 *                     on or passes over, and why;
 *   example_utf8.h    the format (by the extension) and the CCSID each
 *                     file is given, and its conversion to UTF-8 when that
 *                     CCSID is no Unicode one;
 *   example_folder.h  the index folder it takes, and which entries in it
 *                     are the index's;
 *   example_state.h   what it keeps beside the index between runs, as the
 *                     index lists neither its names nor their files' ages
 *                     (nor the CCSIDs it read them in, which simplesearch
 *                     converts them from);
 *   example_stamp.h   what it records of each file to tell a change;
 *   example_reasons.h which warnings lose no text, which failures concern
 *                     the index rather than the document;
 *   example_unread.h  a file of the index the library cannot read, or an
 *                     entry that is not the index's, told as what it is:
 *                     damage is only what the library calls so.
 * examples/README.md tells what it does with every file, and why.
 *
 * A run is the one writer of its index from its start to its end (one
 * update handle serves every transaction, and the merge): a second run on
 * the same index meanwhile is refused at its start and changes nothing.
 * Progress goes to standard error at most once a second. Exit codes: 0
 * success, 1 a failed call, a folder refused (an index folder of someone
 * else's among them), a run from another directory, or a damaged index,
 * 2 usage, 3 another run (or another writer) is updating the index, 4 the
 * run ended, but a folder or a file could not be looked at or read
 * (named on standard error): what the index holds of it stays as it
 * was. */
#define _XOPEN_SOURCE 700
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "itl_api.h"
#include "example_folder.h"
#include "example_reading.h"
#include "example_reasons.h"
#include "example_state.h"
#include "example_unread.h"
#include "example_utf8.h"
#include "example_walk.h"

/* Exit codes. A function that fails returns the exit code, and its callers
 * pass it up to main unchanged. */
enum {
  EXIT_DONE = 0,
  EXIT_FAILED = 1,
  EXIT_USAGE = 2,
  EXIT_BUSY = 3,
  EXIT_UNREAD = 4
};

/* Documents per transaction: a document that breaks its transaction
 * costs a retry of the transaction without it, so transactions stay small
 * enough to redo. */
#define BATCH_DOCUMENTS 1000

/* The longest path (bytes) the library's engine takes. The longest a run
 * hands it is a transaction's work folder, WORK_FOLDER below the index
 * folder: a longer index folder path would fail when the index is made or
 * at its first update, after files of the index are written. */
#define MAX_ENGINE_PATH 2047
#define WORK_FOLDER "/TMP_index/index.XXXXXX"

static char const kIndexName[] = "index";
/* The configuration of a new index (the installed template
 * share/vqxtext/index-template.ini tells every key). Paths below a folder
 * may be long: names of up to 1024 bytes. Unicode normalisation NFKC, of
 * documents and queries alike, so a word is found as it is typed however
 * a file writes it: "café" finds "cafe" with a combining accent (U+0301),
 * "finance" finds it with the ligature U+FB01 (text taken from PDF files).
 * simplesearch relies on TreatNumbersAsWords OFF: words are runs of
 * letters and digits. */
static char const kTemplate[] =
    "[IndexId]\nVersion = 4.6\n[Index]\nRespectCase = OFF\n"
    "MaxDocumentIDLength = 1024\nUnicodeNormalization = NFKC\n"
    "[IndexV4]\nTreatNumbersAsWords = OFF\nBlockMode = OFF\n";

typedef struct {
  char* name;  /* name of the document, also the path of its file */
  int isNew;   /* the index does not hold the name yet */
  int indexed; /* indexed once in this run: its warnings were counted */
  int warned;  /* a warning that loses or changes text was shown */
  ItlTyCCSID ccsid; /* the CCSID the library indexed it in */
  FileStamp stamp;  /* its file as read (example_stamp.h) */
} Entry;

typedef struct {
  Entry* items;
  size_t count;
  size_t capacity;
} EntryList;

/* What became of one document of a transaction (indexEntry). */
typedef enum {
  ENTRY_INDEXED, /* in the open transaction */
  ENTRY_DROPPED, /* skipped; the transaction goes on without it */
  ENTRY_BROKE,   /* skipped; the transaction must be rolled back */
  ENTRY_UNREAD,  /* its file cannot be read: left out, the run exits 4 */
  ENTRY_STOPPED  /* the index failed: the run stops */
} Outcome;

typedef struct {
  ItlTyErrorInfoHandle errorInfo;
  ItlTyContextHandle context;
  ItlTyIndexHandle index;
  ItlTyIndexUpdateHandle update; /* the run's, from its start to its end */
  char* indexDir;                /* as given, closing slashes taken off */
  int madeFolder;  /* the run made the index folder */
  int tookFolder;  /* ... and found it empty: its state marks it now */
  int claim;       /* holds the lock of simpleindex's runs; -1: none */
  int created;     /* the run made the index */
  ExampleReading reading; /* which release's reading it keeps (example_reading.h) */
  int folders;
  char** folder;  /* as given, closing slashes taken off */
  int verbose;    /* -v */
  int quiet;      /* warnings of the index's own check are not shown */
  int again;      /* a document given again converted: its warnings shown */
  Walk walk;
  State state;
  EntryList batch; /* the documents of the next transaction */
  Entry* current;  /* the document being indexed, whose warnings these are */
  Notes notes;         /* the warnings that lose no text */
  unsigned long tried; /* documents given to the library once */
  unsigned long indexed, warned, removed, unchanged, skipped;
  unsigned long unread; /* paths the walk could not look at */
  double bytes;
  double begun;   /* the run's start (now()): times before it tell a change */
  double started; /* the run's start on the monotonic clock */
  double lastProgress;
  int progressShown; /* a progress line stands without its line end */
  int failedReason;  /* the reason of the last failed call (fail()) */
} Run;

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

/* ---- the main path --------------------------------------------------- */

/* The steps of the main path, each below: the index made or opened, the
 * walk's callbacks that fill the batches, one transaction, the merge. */
static int takeIndexFolder(Run* run);
static int startIndex(Run* run, int* existed);
static int checkIndex(Run* run);
static void onRecord(void* errorInfo, void* user);
static int onFile(void* user, char const* path, struct stat const* info);
static void onPassed(void* user, char const* path, char const* why,
                     int kind);
static void keepUnwalked(Run* run);
static int commitBatch(Run* run, int removals);
static int mergeIfRecommended(Run* run);
static int writeState(Run* run, int ended, int pending, int removals);
static void progress(Run* run, int last);
static int fail(Run* run, char const* what);
static double now(void);
static double monotonic(void);

/* One run over an index handle: returns the exit code. */
static int runIndex(Run* run) {
  uint64_t count = 0;
  /* Made, or opened and checked against the state; the run's update
   * handle is taken here, so that a second run is refused at once. */
  int i, existed = 0, result = startIndex(run, &existed);
  if (result == 0 && existed) result = checkIndex(run);
  /* Said now when the configuration tells which reading; one the index
   * has not recorded yet the library records at the run's first commit,
   * and main names it at the end. */
  if (result == 0 && existed &&
      (run->reading = exampleReadingOf(run->indexDir)) !=
          EXAMPLE_READING_UNRECORDED)
    exampleNoteReading("simpleindex", run->indexDir, run->reading);
  run->started = monotonic();
  run->lastProgress = run->started;
  /* The walk hands each file to onFile, which fills the batch and commits
   * it when it is full (commitBatch). */
  for (i = 0; i < run->folders && result == 0; ++i)
    result = walkFolder(&run->walk, run->folder[i]);
  /* The last batch, and the removal of the files that are gone. */
  if (result == 0) keepUnwalked(run);
  if (result == 0) result = commitBatch(run, 1);
  dropEntries(&run->batch, 0, run->batch.count);
  if (result != 0) return result;
  progress(run, 1);
  result = mergeIfRecommended(run);
  if (result != 0) return result;
  /* The state of a run that ended: files modified from its start on are
   * indexed by the next. */
  if (!writeState(run, 1, 0, 0)) return EXIT_FAILED;
  if (itlIndexObtainNumberOfDocuments(run->index, &count) >= 8)
    return fail(run, "itlIndexObtainNumberOfDocuments");
  reasonsPrintNotes(&run->notes, run->verbose);
  fprintf(stderr,
          "%lu indexed, %lu indexed with warnings, %lu unchanged, %lu "
          "removed, %lu skipped; %llu documents in the index\n",
          run->indexed, run->warned, run->unchanged, run->removed,
          run->skipped, (unsigned long long)count);
  if (run->unread == 0) return EXIT_DONE;
  fprintf(stderr,
          "simpleindex: %lu folders or files could not be looked at or "
          "read (named above): their documents stay in the index as they "
          "were; run again once they can be read\n",
          run->unread);
  return EXIT_UNREAD;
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
  walkTrimSlashes(run.indexDir, 1);
  run.folders = argc - first - 1;
  run.folder = argv + first + 1;
  run.walk.user = &run;
  run.walk.onFile = onFile;
  run.walk.onPassed = onPassed;
  run.claim = -1;
  run.begun = now();
  if (walkCheckFolders(run.folder, run.folders, run.indexDir) != 0)
    return EXIT_FAILED;
  result = takeIndexFolder(&run);
  if (result != 0) {
    if (run.claim >= 0) close(run.claim);
    return result;
  }
  if (itlHandleNewErrorInfo(&run.errorInfo) != 0 ||
      itlErrorInfoRegisterCallback(run.errorInfo, onRecord, &run) != 0 ||
      itlHandleNewContext(&run.context, run.errorInfo) != 0) {
    fprintf(stderr, "simpleindex: the library cannot start\n");
    result = EXIT_FAILED;
  } else if (itlHandleNewIndex(run.context, kIndexName, run.indexDir,
                               &run.index) >= 8)
    result = fail(&run, "itlHandleNewIndex");
  else if (itlIndexSetWorkingDirectory(run.index, run.indexDir) >= 8)
    result = fail(&run, "itlIndexSetWorkingDirectory");
  else
    result = runIndex(&run);
  if (run.reading == EXAMPLE_READING_UNRECORDED) {
    ExampleReading const recorded = exampleReadingOf(run.indexDir);
    exampleNoteReading("simpleindex", run.indexDir,
                       recorded == EXAMPLE_READING_UNREAD ? run.reading
                                                          : recorded);
  }
  free(run.batch.items);
  stateFree(&run.state);
  /* Handles go in the reverse order of their making; deleting the update
   * handle lets the next writer in. */
  if (run.update != NULL) itlHandleDeleteIndexUpdate(&run.update);
  if (run.index != NULL) itlHandleDeleteIndex(&run.index);
  if (run.context != NULL) itlHandleDeleteContext(&run.context);
  if (run.errorInfo != NULL) itlHandleDeleteErrorInfo(&run.errorInfo);
  /* A folder taken for an index that was never made is left as found. */
  if (run.tookFolder && !run.created)
    folderLeaveNothing(run.indexDir, run.madeFolder);
  /* The lock goes last: the next run finds the folder as this one left
   * it. */
  close(run.claim);
  return result;
}

/* ---- messages -------------------------------------------------------- */

/* The time of day, on the clock the file system stamps files from: a file
 * changed after this call never carries an earlier time. */
static double now(void) {
  struct timespec t;
#ifdef CLOCK_REALTIME_COARSE
  clock_gettime(CLOCK_REALTIME_COARSE, &t);
#else
  clock_gettime(CLOCK_REALTIME, &t);
#endif
  return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

static double monotonic(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

/* Ends the progress line on standard error, so that a message starts on a
 * line of its own. */
static void endProgressLine(Run* run) {
  if (!run->progressShown) return;
  fputc('\n', stderr);
  run->progressShown = 0;
}

static void progress(Run* run, int last) {
  double t = monotonic();
  double elapsed;
  if (!last && t - run->lastProgress < 1.0) return;
  run->lastProgress = t;
  elapsed = t - run->started;
  fprintf(stderr, "\rdocuments %lu, %.1f MB, %.1f MB/s   ", run->tried,
          run->bytes / 1e6,
          elapsed > 0 ? run->bytes / 1e6 / elapsed : 0.0);
  run->progressShown = 1;
  if (last) endProgressLine(run);
}

/* Prints the error info's reason, its name and its context after `text`
 * (the context without its closing line ends). */
static void printReason(Run* run, char const* text) {
  char const* context = itlErrorInfoGetContext(run->errorInfo);
  char const* reason = itlErrorInfoGetReasonCodeAsCString(run->errorInfo);
  int length = context != NULL ? (int)strlen(context) : 0;
  while (length > 0 && context[length - 1] == '\n') --length;
  endProgressLine(run);
  fprintf(stderr, "simpleindex: %s: reason %d (%s)%s%.*s", text,
          (int)itlErrorInfoGetReasonCode(run->errorInfo),
          reason != NULL ? reason : "?", length > 0 ? ": " : "", length,
          length > 0 ? context : "");
}

/* Prints what failed and the library's error text, and keeps its reason
 * for the judgement of the index (checkFailed); returns EXIT_FAILED. A
 * file of the index that the library cannot open or read is named with
 * the errno and what lets this run in, and an entry that is not the
 * index's as what it is (example_unread.h). Called at once after the
 * failed call: a rollback or a handle deletion resets the error info. */
static int fail(Run* run, char const* what) {
  char text[PATH_MAX + 96];
  char const* context = itlErrorInfoGetContext(run->errorInfo);
  int error;
  run->failedReason = (int)itlErrorInfoGetReasonCode(run->errorInfo);
  snprintf(text, sizeof text, "%s failed", what);
  printReason(run, text);
  fputc('\n', stderr);
  if (context == NULL) return EXIT_FAILED;
  if ((run->failedReason == ItlEnReasonCode_Io_open_error ||
       run->failedReason == ItlEnReasonCode_Io_read_error) &&
      (error = unreadFile(context, text, sizeof text)) != 0)
    unreadSay("simpleindex", text, error);
  else if (run->failedReason == ItlEnReasonCode_Index_invalid_name &&
           unreadForeign(context, text, sizeof text))
    unreadSayForeign("simpleindex", text);
  return EXIT_FAILED;
}

/* Ends a message on a damaged index with what to remove so that the
 * next run makes it anew: the entries of the index the folder holds, and
 * nothing else of it (example_folder.h). */
static void adviseRemoval(Run* run) {
  fprintf(stderr, "remove the files of its index from %s (", run->indexDir);
  if (folderPrintIndexEntries(stderr, run->indexDir) != 0)
    fprintf(stderr, "the folder cannot be listed: %s", strerror(errno));
  fprintf(stderr, ") and index again\n");
}

/* Reports a damaged index; returns EXIT_FAILED. */
static int damaged(Run* run, char const* what) {
  endProgressLine(run);
  fprintf(stderr,
          "simpleindex: the index in %s is damaged (%s); nothing is changed: ",
          run->indexDir, what);
  adviseRemoval(run);
  return EXIT_FAILED;
}

/* Ends the message on a check of the index that failed (`what` says how)
 * by the reason of the failed call (fail() printed it and kept it): the
 * library's damage is damage, with what to remove; any other reason (a
 * file the library cannot open or read, an entry that is not the index's,
 * a descriptor or memory short) is none, and nothing is to be removed:
 * the index answers again once it is mended. Returns EXIT_FAILED. */
static int checkFailed(Run* run, char const* what) {
  if (reasonOfDamage(run->failedReason)) return damaged(run, what);
  fprintf(stderr,
          "simpleindex: the index in %s cannot be checked (reason %d above), "
          "which is no damage the library found; nothing is changed: run "
          "again once that is mended\n",
          run->indexDir, run->failedReason);
  return EXIT_FAILED;
}

/* The error callback: a warning recorded while a document is indexed
 * the first time in this run (not again after a rollback) is counted by
 * reason when it loses no text, and shown only under -v; any other is
 * shown under the document's name, and the document marked. Warnings of
 * no document are shown as they come. */
static void onRecord(void* errorInfo, void* user) {
  Run* run = (Run*)user;
  char text[PATH_MAX + 32];
  int code;
  (void)errorInfo; /* the run's own */
  if (run->quiet ||
      itlErrorInfoGetReturnCode(run->errorInfo) != ItlEnReturnCode_Warning)
    return;
  code = (int)itlErrorInfoGetReasonCode(run->errorInfo);
  if (run->current == NULL) {
    printReason(run, "warning");
    fputc('\n', stderr);
    return;
  }
  if (run->current->indexed || run->again) return;
  if (!reasonsNote(&run->notes, code, run->tried))
    run->current->warned = 1;
  else if (!run->verbose)
    return;
  snprintf(text, sizeof text, "%s: warning", run->current->name);
  printReason(run, text);
  if (reasonStopsParse(code))
    fputs("; the XML parse stopped there: the text after it is not indexed",
          stderr);
  fputc('\n', stderr);
}

/* ---- the index made or opened ---------------------------------------- */

/* Syncs the folder that holds `dir`. Returns 1, or 0 with errno set. */
static int syncParentFolder(char const* dir) {
  char parent[PATH_MAX];
  char const* slash = strrchr(dir, '/');
  if (slash == NULL)
    snprintf(parent, sizeof parent, ".");
  else if (slash == dir)
    snprintf(parent, sizeof parent, "/");
  else
    snprintf(parent, sizeof parent, "%.*s", (int)(slash - dir), dir);
  return stateSyncFolder(parent);
}

/* Says that another run holds the index folder; returns EXIT_BUSY. */
static int busy(Run* run) {
  fprintf(stderr,
          "simpleindex: another update of %s is running; nothing was "
          "changed: run again when it has ended\n",
          run->indexDir);
  return EXIT_BUSY;
}

/* Says why the lock of the runs on the folder `dir` could not be taken,
 * no other run holding it (errno `error` of the lock file's making, open
 * or lock): the file, its owner and mode (or the folder's, where the
 * folder kept it out), and the one step that lets this user in, run as
 * printed by the user it names. A member of a group whose colleague ran
 * simpleindex under umask 022 finds the lock file 0644 (the colleague
 * gives the group what it made); a user whose folder root indexed into
 * first finds root's index there, which only a change of owner gives. */
static void claimRefused(char const* dir, int error) {
  char path[PATH_MAX + 32];
  struct stat st;
  snprintf(path, sizeof path, "%s/" CLAIM_FILE, dir);
  /* A link, a FIFO, another user's file: named, no step. */
  if (ownFileSayStranger("simpleindex", path, dir)) return;
  fprintf(stderr, "simpleindex: cannot lock %s: %s", path, strerror(error));
  if ((error == EACCES || error == EPERM) && lstat(path, &st) == 0 &&
      S_ISREG(st.st_mode) && st.st_nlink != 1) {
    fprintf(stderr,
            ": this run (user %lu) may not open it for writing (owner user "
            "%lu, group %lu, mode %04o), and it is one of %lu names of a "
            "file, whose owner or mode no step changes here: its owner or "
            "root sees to it",
            (unsigned long)geteuid(), (unsigned long)st.st_uid,
            (unsigned long)st.st_gid, (unsigned)(st.st_mode & 07777),
            (unsigned long)st.st_nlink);
  } else if ((error == EACCES || error == EPERM) && lstat(path, &st) == 0 &&
             S_ISREG(st.st_mode)) {
    struct stat index;
    fprintf(stderr,
            ": this run (user %lu) may not open it for writing (owner user "
            "%lu, group %lu, mode %04o), and no other run holds it: to let "
            "it in, ",
            (unsigned long)geteuid(), (unsigned long)st.st_uid,
            (unsigned long)st.st_gid, (unsigned)(st.st_mode & 07777));
    if (st.st_uid == 0 && stateIndexLook(dir, &index) && index.st_uid != 0) {
      /* Root's, beside another user's index: given it as the library
       * gives what root makes there. */
      fputs("root runs: ", stderr);
      stateSayStep(stderr, path, 1, index.st_uid, index.st_gid,
                   index.st_mode & 0666);
    } else if (st.st_uid == 0) {
      /* Root made the index itself: only a change of owner lets this
       * user write what root's umask kept to root. The folder holds
       * simpleindex's entries alone (folderCheck); the walk follows no
       * link and changes only files and folders. */
      fputs("root runs: find ", stderr);
      exampleShellWord(stderr, dir);
      fprintf(stderr,
              " -xdev \\( -type f -o -type d \\) -exec chown -h %lu:%lu {} +",
              (unsigned long)geteuid(), (unsigned long)getegid());
    } else {
      fprintf(stderr, "user %lu or root runs: find ", (unsigned long)st.st_uid);
      exampleShellWord(stderr, dir);
      fputs(" -xdev \\( -type f -o -type d \\) -exec chmod g+rwX {} +",
            stderr);
      fprintf(stderr,
              "; and the members of a group that shares the folder run "
              "simpleindex with umask 002");
    }
  } else if ((error == EACCES || error == EPERM) && stat(dir, &st) == 0) {
    fprintf(stderr,
            ": this run (user %lu) may not make it in the folder (owner "
            "user %lu, group %lu, mode %04o): index into a folder this user "
            "may write in",
            (unsigned long)geteuid(), (unsigned long)st.st_uid,
            (unsigned long)st.st_gid, (unsigned)(st.st_mode & 07777));
  } else if (error == EROFS) {
    fprintf(stderr, ": index into a folder that may be written");
  }
  fputc('\n', stderr);
}

/* Checks the index folder path against the library's limit, then makes
 * the folder, or takes the existing one when it is empty or simpleindex's
 * (example_folder.h), and notes which it is. A folder of someone else's is
 * refused before anything is written in it. Then the run takes the lock
 * of simpleindex's runs on the folder (folderClaim), or is refused with
 * EXIT_BUSY while another run holds it, and decides by what the folder
 * holds under the lock: a folder it finds empty (or holding only what a
 * first run cut short left) gets its state at once, which marks it as
 * simpleindex's. A run that made the folder but lost the lock leaves it to
 * the run that holds it. Returns 0 (the lock held in run->claim), or an
 * exit code after a message; a folder refused is left as it was, and one
 * not there is not made. */
static int takeIndexFolder(Run* run) {
  size_t length = strlen(run->indexDir);
  size_t longest = MAX_ENGINE_PATH - (sizeof WORK_FOLDER - 1);
  int take = 0, claim = CLAIM_GONE, madeClaim = 0, tries;
  char note[PATH_MAX + 160];
  if (length > longest) {
    fprintf(stderr,
            "simpleindex: the index folder path is %lu bytes long, and the "
            "library takes at most %lu; nothing is made: give a shorter "
            "one\n",
            (unsigned long)length, (unsigned long)longest);
    return EXIT_FAILED;
  }
  /* A run that held the lock and left the folder as it found it may take
   * the folder, or the lock file, away between the steps: start again. */
  for (tries = 0; claim == CLAIM_GONE && tries < 100; ++tries) {
    run->madeFolder = mkdir(run->indexDir, 0777) == 0;
    if ((!run->madeFolder && errno != EEXIST) ||
        stat(run->indexDir, &run->walk.indexFolder) != 0) {
      fprintf(stderr, "simpleindex: cannot make %s: %s\n", run->indexDir,
              strerror(errno));
      return EXIT_FAILED;
    }
    if (!S_ISDIR(run->walk.indexFolder.st_mode)) {
      fprintf(stderr, "simpleindex: %s is no folder\n", run->indexDir);
      return EXIT_FAILED;
    }
    /* The folder's entry on the disk before anything is written into it:
     * a power cut must not take a run's whole index with it. No run holds
     * it yet, so it is still empty, or another run's. */
    if (run->madeFolder && !syncParentFolder(run->indexDir)) {
      fprintf(stderr, "simpleindex: cannot make %s lasting: %s\n",
              run->indexDir, strerror(errno));
      rmdir(run->indexDir);
      return EXIT_FAILED;
    }
    if (!run->madeFolder &&
        folderCheck(run->indexDir, &take, note, sizeof note) != 0)
      return EXIT_FAILED;
    claim = folderClaim(run->indexDir, &run->claim, &madeClaim);
  }
  if (claim == CLAIM_BUSY) return busy(run);
  if (claim == CLAIM_GONE) {
    fprintf(stderr,
            "simpleindex: cannot lock %s/" CLAIM_FILE
            ": the folder keeps going away\n",
            run->indexDir);
    return EXIT_FAILED;
  }
  if (claim != CLAIM_HELD) {
    claimRefused(run->indexDir, errno);
    return EXIT_FAILED;
  }
  /* What the folder holds now decides: what another run made is its. */
  if (folderCheck(run->indexDir, &take, note, sizeof note) != 0) {
    if (madeClaim) {
      char path[PATH_MAX + 32];
      snprintf(path, sizeof path, "%s/" CLAIM_FILE, run->indexDir);
      remove(path);
    }
    return EXIT_FAILED;
  }
  if (!take) return 0;
  run->tookFolder = 1;
  if (writeState(run, 0, 0, 0)) {
    if (note[0] != '\0') fprintf(stderr, "%s\n", note);
    return 0;
  }
  folderLeaveNothing(run->indexDir, run->madeFolder);
  return EXIT_FAILED;
}

static int createIndex(Run* run) {
  char templ[PATH_MAX];
  FILE* f;
  int rc;
  snprintf(templ, sizeof templ, "%s/" TEMPLATE_FILE, run->indexDir);
  f = fopen(templ, "w");
  if (f == NULL || fputs(kTemplate, f) < 0 || fclose(f) != 0) {
    fprintf(stderr, "simpleindex: cannot write %s: %s\n", templ,
            strerror(errno));
    return EXIT_FAILED;
  }
  rc = itlIndexCreate(run->index, templ) >= 8 ? fail(run, "itlIndexCreate")
                                                : EXIT_DONE;
  remove(templ);
  run->created = rc == EXIT_DONE;
  return rc;
}

/* The index is made when it does not exist (a state without an index is
 * left from an index removed by hand), and the run's update handle taken
 * before anything of the index is read: reason 15 tells that another
 * writer (another run, or any program that updates or merges the index)
 * holds it, and the run is refused here. */
static int startIndex(Run* run, int* existed) {
  *existed = itlIndexIsExistent(run->index);
  if (!*existed) {
    int result = createIndex(run);
    if (result != 0) return result;
  }
  if (itlHandleNewIndexUpdate(run->index, &run->update) < 8) return 0;
  if (itlErrorInfoGetReasonCode(run->errorInfo) !=
      ItlEnReasonCode_Io_access_denied)
    return fail(run, "itlHandleNewIndexUpdate");
  return busy(run);
}

/* One search of one word opens the word files as every search does.
 * Returns 0, or EXIT_FAILED after a message. */
static int checkSearch(Run* run) {
  ItlTyIndexSearchHandle search = NULL;
  ItlTyQueryHandle query = NULL;
  ItlTySearchStringHandle word = NULL;
  ItlTySearchTermHandle term = NULL;
  ItlTyQueryResultHandle result = NULL;
  ItlTyListHandle list = NULL;
  int failed;
  run->quiet = 1; /* an empty index warns, and that is no fault */
  failed = itlHandleNewIndexSearch(run->index, &search) >= 8 ||
           itlHandleNewQuery(search, "en_US", 1208, &query) >= 8 ||
           itlHandleNewSearchString("simpleindex", 11, &word, run->context) >=
               8 ||
           itlHandleNewSearchTerm(word, &term, run->context) >= 8 ||
           itlQueryAddSearchTerm(query, term) >= 8 ||
           itlHandleNewQueryResult(&result, run->context) >= 8 ||
           itlQueryProcess(query, result, &list) >= 8;
  run->quiet = 0;
  if (failed) fail(run, "a search of the index");
  if (list != NULL) itlHandleDeleteList(&list);
  if (result != NULL) itlHandleDeleteQueryResult(&result);
  if (term != NULL) itlHandleDeleteSearchTerm(&term);
  if (word != NULL) itlHandleDeleteSearchString(&word);
  if (query != NULL) itlHandleDeleteQuery(&query);
  if (search != NULL) itlHandleDeleteIndexSearch(&search);
  return failed ? checkFailed(run, "no search can read it") : 0;
}

/* The library's check of the engine's files, which the name checks do
 * not read: itlIndexUpdateProcess of an update without a transaction
 * looks at the key file of every half of the index's word and attribute
 * parts, and at the postings each reaches (there, and as long as the key
 * file says), the files any search reads, and it writes nothing
 * (itl_api_update.h); a file removed, emptied or cut short fails it with
 * reason 103 naming the file. The rollback leaves the run's update idle
 * for its transactions. Then one search of a word opens the word files as
 * every search does. An index a search would fail on stops the run here,
 * with the library's reason, whether a file changed or not; it is called
 * damaged on the library's damage alone (checkFailed). Returns 0, or
 * EXIT_FAILED after a message. */
static int checkEngineFiles(Run* run) {
  int failed = itlIndexUpdateProcess(run->update) >= 8;
  if (failed) fail(run, "the library's check of the index files");
  itlIndexUpdateRollback(run->update);
  if (failed) return checkFailed(run, "a search would fail on it");
  return checkSearch(run);
}

/* A run that did not end (interrupted, killed, or stopped by a failure)
 * left its state as written after its last commit, marked as running:
 * what it committed is kept, and its files' stamps spare them another
 * indexing. This run says so (or that it starts over, when that run
 * committed nothing), or, when an earlier simpleindex's first run did not
 * end (its state records no stamps and no run that ended), that its files
 * are indexed again. */
static void sayTakenUp(Run* run) {
  State const* state = &run->state;
  unsigned long documents = (unsigned long)state->known.count;
  char began[64] = "?";
  time_t at = (time_t)state->running;
  struct tm day;
  if (state->running > 0 && localtime_r(&at, &day) != NULL)
    strftime(began, sizeof began, "%Y-%m-%d %H:%M:%S", &day);
  if (state->running > 0 && documents == 0)
    fprintf(stderr,
            "simpleindex: the run on %s that began %s did not end, and "
            "committed nothing; this run starts over\n",
            run->indexDir, began);
  else if (state->running > 0)
    fprintf(stderr,
            "simpleindex: the run on %s that began %s did not end; the %lu "
            "documents committed until then are kept, and this run takes up "
            "the rest\n",
            run->indexDir, began, documents);
  else if (state->since == 0 && documents > 0)
    fprintf(stderr,
            "simpleindex: the first run on %s was interrupted, and its state, "
            "of an earlier simpleindex, records nothing of its files: the %lu "
            "it committed are indexed again\n",
            run->indexDir, documents);
}

static void onFailedCall(void* user, char const* call) {
  fail((Run*)user, call);
}

/* Reads the state of an existing index and checks the run's directory and
 * the index against it, then that the index can be searched. Returns 0,
 * or the exit code after a message; nothing is changed. */
static int checkIndex(Run* run) {
  StateIndex on;
  char what[PATH_MAX + 64];
  int state = stateRead(&run->state, run->indexDir);
  if (state < 0) {
    char path[PATH_MAX];
    int error = errno;
    statePath(run->indexDir, path, sizeof path);
    stateSayKeptOut("simpleindex", path, run->indexDir, error);
    return EXIT_FAILED;
  }
  if (state == 0) {
    fprintf(stderr,
            "simpleindex: %s has no state that lists its documents: every "
            "file is indexed again, and documents of files that are gone "
            "stay\n",
            run->indexDir);
    return checkEngineFiles(run);
  }
  on.index = run->index;
  on.errorInfo = run->errorInfo;
  on.failed = onFailedCall;
  on.user = run;
  if (stateCheckDirectory(&run->state, run->indexDir) != 0)
    return EXIT_FAILED;
  /* A failed call is judged by its reason; an index that answers, but
   * not what the state lists, is damaged. */
  run->failedReason = 0;
  if (stateResolveMaybe(&run->state, &on, what, sizeof what) != 0 ||
      stateCheckIndex(&run->state, &on, what, sizeof what) != 0)
    return run->failedReason != 0 ? checkFailed(run, what)
                                  : damaged(run, what);
  if (checkEngineFiles(run) != 0) return EXIT_FAILED;
  /* A state this run wrote itself, into a folder it took, tells of no
   * earlier run. */
  if (!run->tookFolder) sayTakenUp(run);
  return 0;
}

/* Writes the state: of a run that `ended`, or else of one that goes on
 * (the start of the last run that ended well kept, and this run's start
 * noted as running), with the new names of the open batch pending when
 * `pending` (its commit is about to add them). Returns whether it was
 * written, after a message when not. */
static int writeState(Run* run, int ended, int pending, int removals) {
  Names names;
  size_t i;
  int written;
  memset(&names, 0, sizeof names);
  for (i = 0; pending && i < run->batch.count; ++i)
    if (run->batch.items[i].isNew)
      namesAdd(&names, xstrdup(run->batch.items[i].name),
               run->batch.items[i].ccsid, &run->batch.items[i].stamp);
  written = stateWrite(&run->state, run->indexDir,
                       ended ? run->begun : run->state.since,
                       ended ? 0 : run->begun, &names, removals);
  if (!written) {
    endProgressLine(run);
    fprintf(stderr, "simpleindex: cannot write the state in %s: %s\n",
            run->indexDir, strerror(errno));
  }
  namesFree(&names);
  return written;
}

/* ---- the walk's callbacks -------------------------------------------- */

/* A file found: a new one, one changed since it was indexed (its stamp
 * differs, or without one it was modified since the last run began,
 * example_stamp.h), or one whose last try failed joins the batch, and a
 * full batch is committed; any other is unchanged, and keeps its stamp
 * (gets one, when the state of an earlier simpleindex recorded none). */
static int onFile(void* user, char const* path, struct stat const* info) {
  Run* run = (Run*)user;
  FileStamp found = stampOf(info);
  Names* known = &run->state.known;
  long k = namesFind(known, path);
  if (k >= 0) {
    known->flags[k] |= KNOWN_SEEN;
    if (!(known->flags[k] & KNOWN_RETRY) &&
        !stampChangedAt(&known->stamps[k], &found, run->state.since, path)) {
      FileStamp* stamp = &known->stamps[k];
      if (!stamp->recorded)
        *stamp = stampSettled(found, run->begun);
      /* Its bytes are those indexed, and its times now lie before this
       * run's start: a change from now on shows in them. */
      else if (stamp->hashed && stampBefore(&found, run->begun))
        *stamp = found;
      ++run->unchanged;
      return 0;
    }
  }
  addEntry(&run->batch, path, k < 0);
  return run->batch.count >= BATCH_DOCUMENTS ? commitBatch(run, 0) : 0;
}

/* A path the walk could not look at (a folder it could not list, an
 * entry whose look failed) is no proof that its files are gone: every
 * known name at it or below it counts as seen, so that no removal takes
 * its document, and one without a stamp (of an earlier simpleindex) is
 * tried again by the next run, as its file may have changed. */
static void keepUnread(Run* run, char const* path) {
  Names* known = &run->state.known;
  size_t n = strcmp(path, "/") == 0 ? 0 : strlen(path);
  size_t k;
  ++run->unread;
  for (k = 0; k < known->count; ++k) {
    char const* name = known->names[k];
    if (strncmp(name, path, n) != 0 || (name[n] != '\0' && name[n] != '/'))
      continue;
    known->flags[k] |= KNOWN_SEEN;
    if (!known->stamps[k].recorded) known->flags[k] |= KNOWN_RETRY;
  }
}

/* A known name that lies outside the folders given to this run (one given
 * to an earlier run alone: "simpleindex ix d2" after "simpleindex ix d1")
 * is no file gone: it counts as seen, and its document stays as it is,
 * unless its file is gone ("no such file", the look's answer alone) or the
 * walk reached it under another name (a folder given spelt otherwise:
 * the old name goes, the file is indexed under the new one). */
static void keepUnwalked(Run* run) {
  Names* known = &run->state.known;
  size_t k;
  for (k = 0; k < known->count; ++k) {
    char const* name = known->names[k];
    struct stat info;
    if ((known->flags[k] & (KNOWN_SEEN | KNOWN_REMOVED)) ||
        walkReaches(run->folder, run->folders, name))
      continue;
    if (lstat(name, &info) != 0 && (errno == ENOENT || errno == ENOTDIR))
      continue;
    known->flags[k] |= KNOWN_SEEN;
  }
}

/* Something the walk passed over: a file skipped is counted, and named
 * under -v with the reason, as is the index folder; a path that cannot be
 * looked at is always named, and what the index holds of it kept. */
static void onPassed(void* user, char const* path, char const* why,
                     int kind) {
  Run* run = (Run*)user;
  if (kind == WALK_SKIPPED) ++run->skipped;
  if (kind == WALK_UNREADABLE) keepUnread(run, path);
  if (!run->verbose && kind != WALK_UNREADABLE) return;
  endProgressLine(run);
  fprintf(stderr, "simpleindex: %s: %s (%s)\n", path, why,
          kind == WALK_INDEX_FOLDER  ? "not indexed"
          : kind == WALK_UNREADABLE ? "what the index holds of it stays"
                                    : "skipped");
}

/* ---- one transaction ------------------------------------------------- */

/* Opens the file of a document without waiting (a FIFO put at its name
 * since the walk never hangs the run) and reads it whole, with its look
 * (fstat of the very file read). Returns the bytes, or NULL with errno:
 * ENOENT (or ENOTDIR) the file is gone, EINVAL it is no longer a file,
 * else the errno of the open, look or read that failed. */
static char* readFile(char const* path, size_t* length, struct stat* info) {
  int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  char* bytes = NULL;
  size_t capacity = 65536, used = 0;
  int error = 0;
  if (fd < 0) return NULL;
  if (fstat(fd, info) != 0)
    error = errno;
  else if (!S_ISREG(info->st_mode))
    error = EINVAL;
  else
    bytes = (char*)xrealloc(NULL, capacity);
  while (bytes != NULL) {
    ssize_t n = read(fd, bytes + used, capacity - used);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = errno;
      free(bytes);
      bytes = NULL;
    }
    if (n <= 0) break;
    used += (size_t)n;
    if (used == capacity) {
      capacity *= 2;
      bytes = (char*)xrealloc(bytes, capacity);
    }
  }
  close(fd);
  if (bytes == NULL) errno = error;
  *length = used;
  return bytes;
}

/* Indexes one document into the open transaction. Returns the return code
 * of the first call that failed (>= 8), else 0; *call names it. */
static int indexDocument(Run* run, ItlTyDocumentIDHandle id,
                         Entry const* entry, ItlEnDocumentFormat format,
                         char const* bytes, size_t length,
                         struct stat const* info, ItlTyCCSID* ccsid,
                         char const** call) {
  struct tm day;
  time_t modified = info->st_mtime;
  int rc;
  gmtime_r(&modified, &day);
  *call = "itlDocumentIDSetName";
  rc = itlDocumentIDSetName(id, entry->name, (uint32_t)strlen(entry->name));
  if (rc >= 8) return rc;
  *call = "itlIndexUpdateSetNumberAttribute";
  rc = itlIndexUpdateSetNumberAttribute(run->update, id, "size",
                                        (double)info->st_size);
  if (rc >= 8) return rc;
  *call = "itlIndexUpdateSetDateAttribute";
  rc = itlIndexUpdateSetDateAttribute(run->update, id, "modified",
                                      (uint16_t)day.tm_mday,
                                      (uint16_t)(day.tm_mon + 1),
                                      (uint16_t)(day.tm_year + 1900));
  if (rc >= 8) return rc;
  *call = "itlIndexUpdateDocument";
  return itlIndexUpdateDocument(run->update, id, format, NULL,
                                bytes != NULL ? bytes : "", (uint32_t)length,
                                ccsid, "en_US");
}

/* Indexes the document as UTF-8 (1208) when its CCSID is no Unicode one,
 * so that the index's normalisation (NFKC), which the library applies to
 * Unicode documents alone, reads it as it reads every other document and
 * as it reads a query; simplesearch converts the file from the same CCSID
 * (the state records it) and hands the highlighter exactly the text
 * indexed, so that its marks stay on their words after a character NFKC
 * changes the length of (¼, ´, …, ™, half-width kana with a voiced mark).
 * `*ccsid` is the CCSID of the bytes: the one simpleindex gives, or, for
 * XML given 0, the one the library read (its declaration), written back
 * by a first call, after which the document is given again converted, in
 * place of that call's (its warnings were shown by it). An XML document
 * keeps its declaration, which the CCSID given overrides. A document too
 * large to convert in one call (over 1.4 GB) stays as indexed in its own
 * CCSID, as does one the converter refuses. Returns what indexDocument
 * returns. */
static int indexDocumentUnicode(Run* run, ItlTyDocumentIDHandle id,
                                Entry const* entry, ItlEnDocumentFormat format,
                                char const* bytes, size_t length,
                                struct stat const* info, ItlTyCCSID* ccsid,
                                char const** call) {
  ItlTyCCSID given = 1208;
  size_t size = 0;
  char* converted;
  int first = 0, rc;
  if (*ccsid == 0 || format == ItlEnDocumentFormat_Html ||
      exampleIsUnicodeCcsid(*ccsid)) {
    rc = indexDocument(run, id, entry, format, bytes, length, info, ccsid,
                       call);
    if (rc >= 8 || format != ItlEnDocumentFormat_Xml ||
        exampleIsUnicodeCcsid(*ccsid))
      return rc;
    first = 1;
  }
  converted = exampleToUtf8(run->context, run->errorInfo, *ccsid, bytes,
                            length, &size, &rc);
  if (converted == NULL)
    return first ? 0
                 : indexDocument(run, id, entry, format, bytes, length, info,
                                 ccsid, call);
  run->again = first;
  rc = indexDocument(run, id, entry, format, converted, size, info, &given,
                     call);
  run->again = 0;
  free(converted);
  return rc;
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
  if (!reasonOfIndex(reason) && action < ItlEnErrorAction_Terminate) {
    fprintf(stderr, "simpleindex: %s is skipped\n", entry->name);
    return action >= ItlEnErrorAction_Rollback ? ENTRY_BROKE : ENTRY_DROPPED;
  }
  if (reasonOfDamage(reason)) {
    fprintf(stderr, "simpleindex: the index in %s is damaged; the run stops: ",
            run->indexDir);
    adviseRemoval(run);
  } else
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
  char what[PATH_MAX + 64];
  char const* call = NULL;
  ItlEnDocumentFormat format;
  ItlTyCCSID ccsid;
  int rc;
  /* A file gone since the walk (no such file, or no longer a file) is
   * skipped: the next run's walk tells what became of it. A file that
   * is there but cannot be read (its open or read failed otherwise: a
   * permission denied, an I/O error) is no proof of anything: named with
   * the reason, and what the index holds of it stays. */
  if ((content = readFile(entry->name, &length, &info)) == NULL) {
    int error = errno;
    endProgressLine(run);
    if (error == ENOENT || error == ENOTDIR || error == EINVAL) {
      fprintf(stderr, "simpleindex: %s: %s (skipped)\n", entry->name,
              error == EINVAL ? "no longer a file" : strerror(error));
      return ENTRY_DROPPED;
    }
    fprintf(stderr,
            "simpleindex: %s: cannot read the file: %s (what the index "
            "holds of it stays)\n",
            entry->name, strerror(error));
    return ENTRY_UNREAD;
  }
  format = exampleFormatOf(entry->name, content, length);
  ccsid = exampleCcsidToGive(format, content, length,
                             exampleReadingIsEarlier(run->reading));
  if (!entry->indexed) ++run->tried;
  run->current = entry;
  rc = indexDocumentUnicode(run, id, entry, format, content, length, &info,
                            &ccsid, &call);
  run->current = NULL;
  /* Taken before the file was read: a change after it shows, in its
   * times or, when they cannot tell, in its bytes (example_stamp.h). */
  if (rc < 8)
    entry->stamp = stampOfRead(stampOf(&info), run->begun, content, length);
  free(content);
  if (rc >= 8) {
    snprintf(what, sizeof what, "%s of %s", call, entry->name);
    return documentFailed(run, entry, what);
  }
  if (!entry->indexed) run->bytes += (double)length;
  entry->indexed = 1;
  entry->ccsid = ccsid;
  progress(run, 0);
  return ENTRY_INDEXED;
}

/* Indexes the documents of the batch into the open transaction. A
 * document skipped leaves the batch; when it broke the transaction,
 * indexing stops there. A skipped document the index holds keeps its old
 * version there, and is marked to be tried again by the next run. Returns
 * the outcome of the last document tried. */
static Outcome indexEntries(Run* run, ItlTyDocumentIDHandle id) {
  EntryList* batch = &run->batch;
  size_t i = 0;
  while (i < batch->count) {
    Outcome outcome = indexEntry(run, id, &batch->items[i]);
    long known;
    if (outcome == ENTRY_INDEXED) {
      ++i;
      continue;
    }
    if (outcome == ENTRY_STOPPED) return outcome;
    if (outcome == ENTRY_UNREAD)
      ++run->unread;
    else
      ++run->skipped;
    known = namesFind(&run->state.known, batch->items[i].name);
    if (known >= 0) run->state.known.flags[known] |= KNOWN_RETRY;
    dropEntries(batch, i, 1);
    if (outcome == ENTRY_BROKE) return outcome;
  }
  return ENTRY_INDEXED;
}

/* Removes every known name whose file was not seen. Returns the return
 * code of the first call that failed (>= 8), else 0; *call names it. The
 * names are marked removed only once the transaction commits. */
static int removeVanished(Run* run, ItlTyDocumentIDHandle id,
                          unsigned long* removed, char const** call) {
  Names const* known = &run->state.known;
  size_t k;
  int rc = 0;
  for (k = 0; k < known->count && rc < 8; ++k) {
    char const* name = known->names[k];
    if (known->flags[k] & (KNOWN_SEEN | KNOWN_REMOVED)) continue;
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
 * new names held, the old ones tried no more, each with the CCSID it was
 * indexed in and its file's stamp), and with `removals` the vanished ones
 * removed; the state is written as one of a run that goes on, so that a
 * run interrupted after it keeps what it committed. The batch is
 * emptied. */
static int noteCommit(Run* run, int removals) {
  Names* known = &run->state.known;
  size_t i;
  for (i = 0; i < run->batch.count; ++i) {
    Entry const* entry = &run->batch.items[i];
    long k = entry->isNew ? -1 : namesFind(known, entry->name);
    if (entry->isNew)
      namesAdd(&run->state.added, xstrdup(entry->name), entry->ccsid,
               &entry->stamp);
    if (k >= 0) {
      known->flags[k] &= (unsigned char)~KNOWN_RETRY;
      known->ccsids[k] = entry->ccsid;
      known->stamps[k] = entry->stamp;
    }
    if (entry->warned)
      ++run->warned;
    else
      ++run->indexed;
  }
  if (removals)
    for (i = 0; i < known->count; ++i)
      if (!(known->flags[i] & KNOWN_SEEN)) known->flags[i] |= KNOWN_REMOVED;
  dropEntries(&run->batch, 0, run->batch.count);
  return writeState(run, 0, 0, 0) ? EXIT_DONE : EXIT_FAILED;
}

/* Runs one transaction over the batch and, when `removals` is set, the
 * removal of every known name not seen. A document that breaks the
 * transaction is skipped, and the transaction is run again without it, its
 * documents indexed again (their warnings not counted twice). Returns 0,
 * or EXIT_FAILED after a failed call. */
static int commitBatch(Run* run, int removals) {
  for (;;) {
    ItlTyDocumentIDHandle id = NULL;
    unsigned long removed = 0;
    char const* call = NULL;
    int rc = 0;
    Outcome outcome;
    if (itlHandleNewDocumentID(run->index, &id) >= 8)
      return fail(run, "itlHandleNewDocumentID");
    outcome = indexEntries(run, id);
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
      if (rc < 8 && !writeState(run, 0, 1, removals)) {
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
    return noteCommit(run, removals);
  }
}

/* ---- the merge ------------------------------------------------------- */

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

