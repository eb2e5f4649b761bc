/* one_index_fixture.c: writes the documents of a fixture, makes its one
 * index of them through the exported functions and records the index's
 * answer to each query of its table; converts the documents of a table
 * into their CCSIDs (one_index_fixture.h). */
#define _XOPEN_SOURCE 700
#include "one_index_fixture.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include "earlier_reading_fixture.h"

/* Writes `length` bytes to `path`; returns 0, or 1 after a message naming the program. */
static int writeFile(OifFixture const* fx, char const* path, char const* bytes,
                     size_t length) {
  FILE* f = fopen(path, "wb");
  int rc = f != NULL && fwrite(bytes, 1, length, f) == length ? 0 : 1;
  /* Buffered bytes reach the file on close, so a failing fclose also counts as a failed write. */
  if (f != NULL && fclose(f) != 0) rc = 1;
  if (rc != 0) fprintf(stderr, "%s: cannot write %s\n", fx->program, path);
  return rc;
}

/* A length of 0 means the bytes end at their terminating zero; converted documents carry an
   explicit length, which also lets through text that holds zero bytes. */
static size_t oifLength(OifDocument const* d) {
  return d->length != 0 ? d->length : strlen(d->bytes);
}

/* Reports the call that failed with its return code, the reason code and any context, and always
   gives 1 so callers can use the result as their own. */
static int failed(OifFixture const* fx, ItlTyErrorInfoHandle errorInfo,
                  char const* what, int rc) {
  char const* context = itlErrorInfoGetContext(errorInfo);
  fprintf(stderr, "%s: %s: rc %d reason %d%s%s\n", fx->program, what, rc,
          (int)itlErrorInfoGetReasonCode(errorInfo), context != NULL ? ": " : "",
          context != NULL ? context : "");
  return 1;
}

/* The documents and their list, for the tests to index again and to
 * highlight. */
static int writeDocuments(OifFixture const* fx, char const* out) {
  /* Each pass appends one tab-separated line to the list, for example
     "symbols\tutf8.txt\tTEXT\t1208". */
  char path[4096], list[8192] = "";
  size_t i;
  snprintf(path, sizeof path, "%s/docs", out);
  /* The result of this mkdir is ignored, so an existing docs folder is accepted; the set's own
     folder below must be new, or the run fails. */
  mkdir(path, 0777);
  snprintf(path, sizeof path, "%s/docs/%s", out, fx->set);
  if (mkdir(path, 0777) != 0) {
    fprintf(stderr, "%s: cannot make %s\n", fx->program, path);
    return 1;
  }
  for (i = 0; i < fx->docCount; ++i) {
    OifDocument const* d = &fx->docs[i];
    /* Any format other than HTML, XML or STRUCTURED is listed as TEXT. */
    char const* format = d->format == ItlEnDocumentFormat_Html  ? "HTML"
                         : d->format == ItlEnDocumentFormat_Xml ? "XML"
                         : d->format == ItlEnDocumentFormat_Structured
                             ? "STRUCTURED"
                             : "TEXT";
    size_t used = strlen(list);
    snprintf(list + used, sizeof list - used, "%s\t%s\t%s\t%u\n", fx->set,
             d->name, format, (unsigned)d->ccsid);
    snprintf(path, sizeof path, "%s/docs/%s/%s", out, fx->set, d->name);
    /* The bytes written are those held in the document's CCSID, so after oifConvertDocuments has
       run they are the converted ones. */
    if (writeFile(fx, path, d->bytes, oifLength(d)) != 0) return 1;
  }
  snprintf(path, sizeof path, "%s/documents.txt", out);
  return writeFile(fx, path, list, strlen(list));
}

/* Adds every document through a single update transaction, reusing one document ID handle by
   renaming it; a return code below 8 counts as success throughout. */
static int addDocuments(OifFixture const* fx, ItlTyIndexHandle index,
                        ItlTyErrorInfoHandle errorInfo) {
  ItlTyIndexUpdateHandle update = NULL;
  ItlTyDocumentIDHandle id = NULL;
  size_t i;
  int rc = itlHandleNewIndexUpdate(index, &update);
  if (rc < 8) rc = itlHandleNewDocumentID(index, &id);
  for (i = 0; rc < 8 && i < fx->docCount; ++i) {
    OifDocument const* d = &fx->docs[i];
    /* The CCSID is passed in and out: the library hands back the CCSID it read, and any difference
       stops the run so each document is read as declared. */
    ItlTyCCSID ccsid = d->ccsid;
    rc = itlDocumentIDSetName(id, d->name, (uint32_t)strlen(d->name));
    if (rc < 8)
      rc = itlIndexUpdateDocument(update, id, d->format, NULL, d->bytes,
                                  (uint32_t)oifLength(d), &ccsid, "en_US");
    if (rc < 8 && ccsid != d->ccsid) {
      fprintf(stderr, "%s: %s read in CCSID %u\n", fx->program, d->name,
              (unsigned)ccsid);
      return 1;
    }
  }
  /* The transaction is processed before it is committed; if a call fails, the calls after it are
     skipped and its code is reported. */
  if (rc < 8) rc = itlIndexUpdateProcess(update);
  if (rc < 8) rc = itlIndexUpdateCommit(update);
  if (rc >= 8) failed(fx, errorInfo, "the update", rc);
  if (id != NULL) itlHandleDeleteDocumentID(&id);
  if (update != NULL) itlHandleDeleteIndexUpdate(&update);
  return rc >= 8;
}

/* Reads the documents back from `out`, so writeDocuments must already have run; the result file is
   kept in `scratch` and removed at the end. */
static int writeAnswers(OifFixture const* fx, ItlTyIndexHandle index,
                        ItlTyContextHandle context,
                        ItlTyErrorInfoHandle errorInfo, char const* out,
                        char const* scratch) {
  ErfDocument* docs = NULL;
  size_t n = 0, i;
  char path[4096], resultFile[4096];
  FILE* f;
  int rc = 0;
  if (erfReadDocuments(out, fx->set, &docs, &n) != 0) return 1;
  snprintf(resultFile, sizeof resultFile, "%s/hits.res", scratch);
  snprintf(path, sizeof path, "%s/answers-%s.txt", out, fx->index);
  f = fopen(path, "wb");
  if (f == NULL) {
    fprintf(stderr, "%s: cannot write %s\n", fx->program, path);
    erfFreeDocuments(docs, n);
    return 1;
  }
  for (i = 0; i < fx->queryCount; ++i) {
    char const* q = fx->queries[i];
    char* escaped = erfEscape(q, strlen(q));
    char* answer =
        erfAnswer(index, context, errorInfo, q, strlen(q), docs, n, resultFile);
    /* A failed write marks the run as failed but the remaining queries are still answered. */
    if (fprintf(f, "%s\t%s\n", escaped, answer) < 0) rc = 1;
    free(escaped);
    free(answer);
  }
  if (fclose(f) != 0) rc = 1;
  remove(resultFile);
  erfFreeDocuments(docs, n);
  return rc;
}

/* The order matters: the folders, the documents and the template are written first, then the
   library starts, and the index is created in <out>/indexes, filled, and asked the queries. */
int oifMain(OifFixture const* fx, int argc, char** argv) {
  ItlTyErrorInfoHandle errorInfo = NULL;
  ItlTyContextHandle context = NULL;
  ItlTyIndexHandle index = NULL;
  char indexes[4096], templ[4096];
  int rc;
  if (argc != 3) {
    fprintf(stderr, "usage: %s <out> <scratch>\n", fx->program);
    return 2;
  }
  snprintf(indexes, sizeof indexes, "%s/indexes", argv[1]);
  snprintf(templ, sizeof templ, "%s/template.ini", argv[2]);
  /* The out folder may already exist, but the indexes folder must not. */
  mkdir(argv[1], 0777);
  if (mkdir(indexes, 0777) != 0 || writeDocuments(fx, argv[1]) != 0 ||
      writeFile(fx, templ, fx->templ, strlen(fx->templ)) != 0)
    return 1;
  if (itlHandleNewErrorInfo(&errorInfo) != 0 ||
      itlHandleNewContext(&context, errorInfo) != 0) {
    fprintf(stderr, "%s: the library cannot start\n", fx->program);
    return 1;
  }
  rc = itlHandleNewIndex(context, fx->index, indexes, &index);
  /* The working files stay out of the fixture. */
  if (rc < 8) rc = itlIndexSetWorkingDirectory(index, argv[2]);
  if (rc < 8) rc = itlIndexCreate(index, templ);
  /* A failed create is reported, and failed turns the result into 1; otherwise rc becomes the 0 or
     1 of addDocuments. */
  rc = rc >= 8 ? failed(fx, errorInfo, "the create", rc)
               : addDocuments(fx, index, errorInfo);
  if (rc == 0) rc = writeAnswers(fx, index, context, errorInfo, argv[1], argv[2]);
  /* Once the library has started, the template is removed from scratch whatever the outcome. */
  remove(templ);
  if (index != NULL) itlHandleDeleteIndex(&index);
  itlHandleDeleteContext(&context);
  itlHandleDeleteErrorInfo(&errorInfo);
  return rc;
}

/* `utf8` converted to `ccsid` by the release's converter; null on a
 * failure (said on standard error). */
static char* converted(char const* program, ItlTyContextHandle context,
                       ItlTyCCSID ccsid, char const* utf8, size_t* length) {
  ItlTyCpConverterHandle c = NULL;
  /* The output room is four bytes for each input byte plus 16; a 10-byte text gets 56 bytes.
     `size` goes in as that room and comes back as the converted length. */
  uint32_t size = (uint32_t)(strlen(utf8) * 4 + 16);
  char* out = malloc(size);
  /* CCSID 1208 is UTF-8, the encoding the tables are written in. */
  if (out == NULL || itlHandleNewCpConverter(context, 1208, ccsid, &c) != 0 ||
      itlCpConverterConvert(c, utf8, (uint32_t)strlen(utf8), out, &size) != 0) {
    fprintf(stderr, "%s: no conversion into CCSID %u\n", program,
            (unsigned)ccsid);
    if (c != NULL) itlHandleDeleteCpConverter(&c);
    free(out);
    return NULL;
  }
  itlHandleDeleteCpConverter(&c);
  *length = size;
  return out;
}

/* Replaces each document's `bytes` pointer with a newly allocated converted buffer and stops at
   the first failure. */
int oifConvertDocuments(char const* program, OifDocument* docs, size_t count) {
  ItlTyErrorInfoHandle errorInfo = NULL;
  ItlTyContextHandle context = NULL;
  size_t i;
  int rc = 0;
  if (itlHandleNewErrorInfo(&errorInfo) != 0 ||
      itlHandleNewContext(&context, errorInfo) != 0) {
    fprintf(stderr, "%s: the library cannot start\n", program);
    return 1;
  }
  for (i = 0; rc == 0 && i < count; ++i) {
    /* Documents in 1208 or 5348 keep their bytes as given. */
    if (docs[i].ccsid == 1208 || docs[i].ccsid == 5348) continue;
    docs[i].bytes = converted(program, context, docs[i].ccsid, docs[i].bytes,
                              &docs[i].length);
    if (docs[i].bytes == NULL) rc = 1;
  }
  itlHandleDeleteContext(&context);
  itlHandleDeleteErrorInfo(&errorInfo);
  return rc;
}

/* Picks the first set whose name equals argv[1] and names both the set folder and the index after
   it. */
int oifSetMain(char const* program, OifSet const* sets, size_t count,
               int argc, char** argv) {
  OifFixture fixture = {NULL, NULL, NULL, NULL, NULL, 0, NULL, 0};
  OifSet const* set = NULL;
  size_t i;
  if (argc != 4) {
    fprintf(stderr, "usage: %s ", program);
    for (i = 0; i < count; ++i)
      fprintf(stderr, "%s%s", i > 0 ? "|" : "", sets[i].name);
    fprintf(stderr, " <out> <scratch>\n");
    return 2;
  }
  for (i = 0; set == NULL && i < count; ++i)
    if (strcmp(argv[1], sets[i].name) == 0) set = &sets[i];
  if (set == NULL) {
    fprintf(stderr, "%s: no set %s\n", program, argv[1]);
    return 2;
  }
  fixture.program = program;
  fixture.set = fixture.index = set->name;
  fixture.templ = set->templ;
  fixture.docs = set->docs;
  fixture.docCount = set->docCount;
  fixture.queries = set->queries;
  fixture.queryCount = set->queryCount;
  /* The set's word rule is stored globally before any answers are made. */
  erfWordRule = set->wordRule;
  if (oifConvertDocuments(program, set->docs, set->docCount) != 0) return 1;
  /* Dropping the set name from argv leaves "<program> <out> <scratch>" for oifMain. */
  return oifMain(&fixture, argc - 1, argv + 1);
}
