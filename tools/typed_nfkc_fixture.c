/* typed_nfkc_fixture.c: makes the fixture that keeps how a release of the
 * typed reading read symbols under Unicode normalisation NFKC: a trade
 * mark (U+2122, byte 99 of windows-1252, &#8482; and &trade;) became the
 * letters "TM" and joined the word before it ("Core" and the mark the one
 * word "coretm"). Indexes made now keep such a symbol apart; an index made
 * then answers as it did.
 *
 *   typed_nfkc_fixture <out> <scratch>
 *       the documents (<out>/docs/symbols, listed in <out>/documents.txt),
 *       the index "nfkc" (UnicodeNormalization NFKC) made of them in
 *       <out>/indexes, and its answer to every query of the table, a line
 *       each, in <out>/answers-nfkc.txt: the query C-escaped, a tab, its
 *       answer (erfAnswer, tools/earlier_reading_fixture.h).
 *
 * tools/make_typed_nfkc_fixture.sh builds this program against the
 * release whose answers are to be kept, with the probes of
 * tools/earlier_reading_fixture.c, and runs it. Exit codes: 0 done, 1 a
 * failed call (said on standard error), 2 usage. */
#define _XOPEN_SOURCE 700
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include "earlier_reading_fixture.h"
#include "itl_api.h"

#define TM "\xE2\x84\xA2" /* U+2122 in UTF-8 */

typedef struct {
  char const* name;
  ItlEnDocumentFormat format;
  ItlTyCCSID ccsid;
  char const* bytes;
} Written;

#define T ItlEnDocumentFormat_Text
#define H ItlEnDocumentFormat_Html
#define X ItlEnDocumentFormat_Xml

static Written const kDocuments[] = {
    {"utf8.txt", T, 1208,
     "the Core" TM " engine, Tea" TM " time, Java" TM " code, \xEF\xAC\x81nance\n"},
    {"windows1252.txt", T, 5348, "the Core\x99 engine, Tea\x99 time\n"},
    {"page.html", H, 1208, "<p>the Core&#8482; engine, Tea&trade; time</p>"},
    {"page1252.html", H, 5348, "<p>Java&#8482; code, Tea\x99 time</p>"},
    {"note.xml", X, 1208, "<n>the Core&#8482; engine, Java" TM " code</n>"},
    {"note1252.xml", X, 5348,
     "<?xml version=\"1.0\" encoding=\"windows-1252\"?>\n"
     "<n>Tea&#8482; time, Core\x99 engine</n>"},
};

#undef T
#undef H
#undef X

static char const* const kQueries[] = {
    "core", "tea", "java", "coretm", "teatm", "javatm", "Core" TM, "Tea" TM,
    TM, "tm", "engine", "finance", "\xEF\xAC\x81nance",
};

static int writeFile(char const* path, char const* bytes, size_t length) {
  FILE* f = fopen(path, "wb");
  int rc = f != NULL && fwrite(bytes, 1, length, f) == length ? 0 : 1;
  if (f != NULL && fclose(f) != 0) rc = 1;
  if (rc != 0) fprintf(stderr, "typed_nfkc_fixture: cannot write %s\n", path);
  return rc;
}

static int failed(ItlTyErrorInfoHandle errorInfo, char const* what, int rc) {
  char const* context = itlErrorInfoGetContext(errorInfo);
  fprintf(stderr, "typed_nfkc_fixture: %s: rc %d reason %d%s%s\n", what, rc,
          (int)itlErrorInfoGetReasonCode(errorInfo), context != NULL ? ": " : "",
          context != NULL ? context : "");
  return 1;
}

/* The documents and their list, for the tests to index again and to
 * highlight. */
static int writeDocuments(char const* out) {
  char path[4096], list[4096] = "";
  size_t i;
  snprintf(path, sizeof path, "%s/docs", out);
  mkdir(path, 0777);
  snprintf(path, sizeof path, "%s/docs/symbols", out);
  if (mkdir(path, 0777) != 0) {
    fprintf(stderr, "typed_nfkc_fixture: cannot make %s\n", path);
    return 1;
  }
  for (i = 0; i < sizeof kDocuments / sizeof *kDocuments; ++i) {
    Written const* d = &kDocuments[i];
    char const* format = d->format == ItlEnDocumentFormat_Html  ? "HTML"
                         : d->format == ItlEnDocumentFormat_Xml ? "XML"
                                                                : "TEXT";
    size_t used = strlen(list);
    snprintf(list + used, sizeof list - used, "symbols\t%s\t%s\t%u\n", d->name,
             format, (unsigned)d->ccsid);
    snprintf(path, sizeof path, "%s/docs/symbols/%s", out, d->name);
    if (writeFile(path, d->bytes, strlen(d->bytes)) != 0) return 1;
  }
  snprintf(path, sizeof path, "%s/documents.txt", out);
  return writeFile(path, list, strlen(list));
}

static int addDocuments(ItlTyIndexHandle index, ItlTyErrorInfoHandle errorInfo) {
  ItlTyIndexUpdateHandle update = NULL;
  ItlTyDocumentIDHandle id = NULL;
  size_t i;
  int rc = itlHandleNewIndexUpdate(index, &update);
  if (rc < 8) rc = itlHandleNewDocumentID(index, &id);
  for (i = 0; rc < 8 && i < sizeof kDocuments / sizeof *kDocuments; ++i) {
    Written const* d = &kDocuments[i];
    ItlTyCCSID ccsid = d->ccsid;
    rc = itlDocumentIDSetName(id, d->name, (uint32_t)strlen(d->name));
    if (rc < 8)
      rc = itlIndexUpdateDocument(update, id, d->format, NULL, d->bytes,
                                  (uint32_t)strlen(d->bytes), &ccsid, "en_US");
    if (rc < 8 && ccsid != d->ccsid) {
      fprintf(stderr, "typed_nfkc_fixture: %s read in CCSID %u\n", d->name,
              (unsigned)ccsid);
      return 1;
    }
  }
  if (rc < 8) rc = itlIndexUpdateProcess(update);
  if (rc < 8) rc = itlIndexUpdateCommit(update);
  if (rc >= 8) failed(errorInfo, "the update", rc);
  if (id != NULL) itlHandleDeleteDocumentID(&id);
  if (update != NULL) itlHandleDeleteIndexUpdate(&update);
  return rc >= 8;
}

static int writeAnswers(ItlTyIndexHandle index, ItlTyContextHandle context,
                        ItlTyErrorInfoHandle errorInfo, char const* out,
                        char const* scratch) {
  ErfDocument* docs = NULL;
  size_t n = 0, i;
  char path[4096], resultFile[4096];
  FILE* f;
  int rc = 0;
  if (erfReadDocuments(out, "symbols", &docs, &n) != 0) return 1;
  snprintf(resultFile, sizeof resultFile, "%s/hits.res", scratch);
  snprintf(path, sizeof path, "%s/answers-nfkc.txt", out);
  f = fopen(path, "wb");
  if (f == NULL) {
    fprintf(stderr, "typed_nfkc_fixture: cannot write %s\n", path);
    erfFreeDocuments(docs, n);
    return 1;
  }
  for (i = 0; i < sizeof kQueries / sizeof *kQueries; ++i) {
    char* escaped = erfEscape(kQueries[i], strlen(kQueries[i]));
    char* answer = erfAnswer(index, context, errorInfo, kQueries[i],
                             strlen(kQueries[i]), docs, n, resultFile);
    if (fprintf(f, "%s\t%s\n", escaped, answer) < 0) rc = 1;
    free(escaped);
    free(answer);
  }
  if (fclose(f) != 0) rc = 1;
  remove(resultFile);
  erfFreeDocuments(docs, n);
  return rc;
}

int main(int argc, char** argv) {
  static char const kTemplate[] =
      "[IndexId]\nVersion = 4.6\n[Index]\nRespectCase = OFF\n"
      "DocumentIDMapping = ON\nMaxDocumentIDLength = 1024\n"
      "MaskResolutionLimit = 1000\nUmlautNormalization = OFF\n"
      "AccentRemoval = OFF\nUnicodeNormalization = NFKC\n"
      "[IndexV4]\nTreatNumbersAsWords = OFF\nSeparateSentences = OFF\n"
      "DeleteStopwords = OFF\nStopwordLanguage = en-us\nBlockMode = OFF\n";
  ItlTyErrorInfoHandle errorInfo = NULL;
  ItlTyContextHandle context = NULL;
  ItlTyIndexHandle index = NULL;
  char indexes[4096], templ[4096];
  int rc;
  if (argc != 3) {
    fprintf(stderr, "usage: typed_nfkc_fixture <out> <scratch>\n");
    return 2;
  }
  snprintf(indexes, sizeof indexes, "%s/indexes", argv[1]);
  snprintf(templ, sizeof templ, "%s/template.ini", argv[2]);
  mkdir(argv[1], 0777);
  if (mkdir(indexes, 0777) != 0 || writeDocuments(argv[1]) != 0 ||
      writeFile(templ, kTemplate, strlen(kTemplate)) != 0)
    return 1;
  if (itlHandleNewErrorInfo(&errorInfo) != 0 ||
      itlHandleNewContext(&context, errorInfo) != 0) {
    fprintf(stderr, "typed_nfkc_fixture: the library cannot start\n");
    return 1;
  }
  rc = itlHandleNewIndex(context, "nfkc", indexes, &index);
  /* The working files stay out of the fixture. */
  if (rc < 8) rc = itlIndexSetWorkingDirectory(index, argv[2]);
  if (rc < 8) rc = itlIndexCreate(index, templ);
  rc = rc >= 8 ? failed(errorInfo, "the create", rc) : addDocuments(index, errorInfo);
  if (rc == 0) rc = writeAnswers(index, context, errorInfo, argv[1], argv[2]);
  remove(templ);
  if (index != NULL) itlHandleDeleteIndex(&index);
  itlHandleDeleteContext(&context);
  itlHandleDeleteErrorInfo(&errorInfo);
  return rc;
}
