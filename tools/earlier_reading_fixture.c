/* earlier_reading_fixture.c: makes the fixtures that keep how an earlier
 * release read spaces, apostrophes and hyphens, with the answers that
 * release gave, and holds the probes that give those answers
 * (earlier_reading_fixture.h).
 *
 *   earlier_reading_fixture api <out> <scratch>
 *       the documents (<out>/docs/<set>, listed in <out>/documents.txt), the
 *       indexes "plain" (BlockMode OFF), "block" (BlockMode ON), both
 *       again under UnicodeNormalization NFC ("plainnfc", "blocknfc") and
 *       NFKC ("plainnfkc", "blocknfkc"), and "nfkc" (NFKC, the documents
 *       it changes) in <out>/indexes, and the
 *       answer of each to every query of its table, a line each, in
 *       <out>/answers-<index>.txt: the query C-escaped, a tab, its answer
 *       (erfAnswer);
 *   earlier_reading_fixture titled <out> <scratch>
 *       the documents of ASCII text whose STRING attribute "title" holds
 *       the characters (<out>/docs/titled, listed in <out>/documents.txt;
 *       the titles in <out>/attributes.txt), the index "plain" made of them
 *       in <out>/indexes, and its answers to the queries of its text
 *       (<out>/answers-plain.txt, as above) and of its titles
 *       (<out>/answers-plain-title.txt: the value C-escaped, a tab, the
 *       names found, erfAttributeAnswer);
 *   earlier_reading_fixture thesaurus <out>
 *       the thesaurus dictionaries "th" (UTF-8) and "tw" (windows-1252)
 *       compiled from <out>/<name>.def into <out>, and the answers of each
 *       to the lookups, expansions and dumps of every term of its table,
 *       and to the expansions of texts, in <out>/answers-<name>.txt, a
 *       line each: the probe and the term C-escaped, a tab, the answer;
 *   earlier_reading_fixture files <folder>
 *       the files the examples fixture indexes with simpleindex: UTF-8
 *       text and XML with the characters, ISO 8859-1 text, ASCII text,
 *       windows-1252 text (undeclared) and XML (declared), and words that
 *       Unicode normalisation reads otherwise (a ligature, U+2122);
 *   earlier_reading_fixture escape [<text>]
 *       <text>, or standard input, C-escaped, on standard output.
 *
 * tools/make_earlier_reading_fixture.sh builds this program against the
 * release whose answers are to be kept and runs it. The tests compile it
 * with its main renamed and replay every line with the library under test.
 * Exit codes: 0 done, 1 a failed call (said on standard error), 2 usage. */
#define _XOPEN_SOURCE 700
#include <errno.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include "earlier_reading_fixture.h"
#include "itl_api.h"
#include "itl_thesaurus.h"
#include "voz_cnet.h"

/* ---- text ------------------------------------------------------------------ */

typedef struct {
  char* text;
  size_t length, room;
} Text;

static void textAdd(Text* t, char const* bytes, size_t length) {
  if (t->length + length + 1 > t->room) {
    size_t room = (t->room + length + 1) * 2;
    char* grown = (char*)realloc(t->text, room);
    if (grown == NULL) {
      fprintf(stderr, "earlier_reading_fixture: out of memory\n");
      exit(1);
    }
    t->text = grown;
    t->room = room;
  }
  memcpy(t->text + t->length, bytes, length);
  t->length += length;
  t->text[t->length] = '\0';
}

static void textPrintf(Text* t, char const* format, ...) {
  char small[512];
  char* large;
  int n;
  va_list args;
  va_start(args, format);
  n = vsnprintf(small, sizeof small, format, args);
  va_end(args);
  if (n < 0) return;
  if ((size_t)n < sizeof small) {
    textAdd(t, small, (size_t)n);
    return;
  }
  large = (char*)malloc((size_t)n + 1);
  if (large == NULL) exit(1);
  va_start(args, format);
  vsnprintf(large, (size_t)n + 1, format, args);
  va_end(args);
  textAdd(t, large, (size_t)n);
  free(large);
}

/* The text made so far, never null. */
static char* textTake(Text* t) {
  if (t->text == NULL) textAdd(t, "", 0);
  return t->text;
}

char* erfEscape(char const* bytes, size_t length) {
  Text t = {NULL, 0, 0};
  size_t i;
  for (i = 0; i < length; ++i) {
    unsigned char const c = (unsigned char)bytes[i];
    if (c == '\\') textAdd(&t, "\\\\", 2);
    else if (c == '\t') textAdd(&t, "\\t", 2);
    else if (c >= 0x20 && c < 0x7F) textAdd(&t, (char const*)&c, 1);
    else textPrintf(&t, "\\x%02X", c);
  }
  return textTake(&t);
}

static int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

char* erfUnescape(char const* text, size_t* length) {
  Text t = {NULL, 0, 0};
  while (*text != '\0') {
    char c = *text++;
    if (c == '\\' && *text == 't') {
      c = '\t';
      ++text;
    } else if (c == '\\' && *text == '\\') {
      ++text;
    } else if (c == '\\' && *text == 'x' && hexValue(text[1]) >= 0 &&
               hexValue(text[2]) >= 0) {
      c = (char)(hexValue(text[1]) * 16 + hexValue(text[2]));
      text += 3;
    }
    textAdd(&t, &c, 1);
  }
  *length = t.length;
  return textTake(&t);
}

/* ---- files ------------------------------------------------------------------ */

static int writeFile(char const* path, char const* bytes, size_t length) {
  FILE* f = fopen(path, "wb");
  int ok = f != NULL && fwrite(bytes, 1, length, f) == length;
  if (f != NULL && fclose(f) != 0) ok = 0;
  if (!ok) fprintf(stderr, "earlier_reading_fixture: cannot write %s\n", path);
  return ok ? 0 : -1;
}

/* The whole file, or null after a message. */
static char* readFile(char const* path, size_t* length) {
  Text t = {NULL, 0, 0};
  char block[4096];
  size_t n;
  FILE* f = fopen(path, "rb");
  if (f == NULL) {
    fprintf(stderr, "earlier_reading_fixture: cannot read %s\n", path);
    return NULL;
  }
  while ((n = fread(block, 1, sizeof block, f)) > 0) textAdd(&t, block, n);
  fclose(f);
  *length = t.length;
  return textTake(&t);
}

static char* joinPath(char const* dir, char const* name) {
  Text t = {NULL, 0, 0};
  textAdd(&t, dir, strlen(dir));
  textAdd(&t, "/", 1);
  textAdd(&t, name, strlen(name));
  return textTake(&t);
}

static int makeFolder(char const* path) {
  if (mkdir(path, 0777) == 0 || errno == EEXIST) return 0;
  fprintf(stderr, "earlier_reading_fixture: cannot make %s: %s\n", path,
          strerror(errno));
  return -1;
}

/* ---- documents --------------------------------------------------------------- */

static char const* formatName(ItlEnDocumentFormat format) {
  return format == ItlEnDocumentFormat_Html         ? "HTML"
         : format == ItlEnDocumentFormat_Xml        ? "XML"
         : format == ItlEnDocumentFormat_Structured ? "STRUCTURED"
                                                    : "TEXT";
}

static char* copyOf(char const* bytes, size_t length) {
  Text t = {NULL, 0, 0};
  textAdd(&t, bytes, length);
  return textTake(&t);
}

void erfFreeDocuments(ErfDocument* docs, size_t count) {
  size_t i;
  for (i = 0; i < count; ++i) {
    free(docs[i].set);
    free(docs[i].name);
    free(docs[i].bytes);
  }
  free(docs);
}

int erfReadDocuments(char const* dir, char const* set, ErfDocument** docs,
                     size_t* count) {
  size_t length = 0, n = 0;
  char* listPath = joinPath(dir, "documents.txt");
  char* list = readFile(listPath, &length);
  char *line, *next;
  free(listPath);
  *docs = NULL;
  *count = 0;
  if (list == NULL) return -1;
  for (line = list; *line != '\0'; line = next) {
    char* field[4];
    ErfDocument d;
    int f;
    next = strchr(line, '\n');
    if (next != NULL) *next++ = '\0';
    else next = line + strlen(line);
    field[0] = line;
    for (f = 1; f < 4; ++f) {
      field[f] = field[f - 1] != NULL ? strchr(field[f - 1], '\t') : NULL;
      if (field[f] != NULL) *field[f]++ = '\0';
    }
    if (field[3] == NULL) {
      fprintf(stderr, "earlier_reading_fixture: a bad line in %s/documents.txt\n",
              dir);
      erfFreeDocuments(*docs, n);
      *docs = NULL;
      free(list);
      return -1;
    }
    if (strcmp(field[0], set) != 0) continue;
    d.set = copyOf(field[0], strlen(field[0]));
    d.name = copyOf(field[1], strlen(field[1]));
    d.format = strcmp(field[2], "HTML") == 0         ? ItlEnDocumentFormat_Html
               : strcmp(field[2], "XML") == 0        ? ItlEnDocumentFormat_Xml
               : strcmp(field[2], "STRUCTURED") == 0 ? ItlEnDocumentFormat_Structured
                                                     : ItlEnDocumentFormat_Text;
    d.ccsid = (ItlTyCCSID)atoi(field[3]);
    {
      Text file = {NULL, 0, 0};
      textPrintf(&file, "%s/docs/%s/%s", dir, d.set, d.name);
      d.bytes = readFile(file.text, &d.length);
      free(file.text);
    }
    if (d.bytes == NULL) {
      free(d.set);
      free(d.name);
      erfFreeDocuments(*docs, n);
      *docs = NULL;
      free(list);
      return -1;
    }
    *docs = (ErfDocument*)realloc(*docs, (n + 1) * sizeof d);
    if (*docs == NULL) {
      fprintf(stderr, "earlier_reading_fixture: out of memory\n");
      exit(1);
    }
    (*docs)[n++] = d;
  }
  free(list);
  *count = n;
  return 0;
}

/* ---- one answer of an index --------------------------------------------------- */

typedef struct {
  uint64_t number;
  char* name;
  ItlStOccurrence* hits;
  uint32_t count;
} Found;

static int compareFound(void const* a, void const* b) {
  return strcmp(((Found const*)a)->name, ((Found const*)b)->name);
}

static int compareHits(void const* a, void const* b) {
  ItlStOccurrence const* x = (ItlStOccurrence const*)a;
  ItlStOccurrence const* y = (ItlStOccurrence const*)b;
  if (x->iPosition != y->iPosition) return x->iPosition < y->iPosition ? -1 : 1;
  return x->usLength > y->usLength ? -1 : x->usLength < y->usLength;
}

static void addFailure(Text* t, ItlTyErrorInfoHandle errorInfo, int rc) {
  textPrintf(t, "!%d/%d", rc, (int)itlErrorInfoGetReasonCode(errorInfo));
}

/* One query of the search string into `result`, unranked: a search term,
 * or with `attribute` a condition on the STRING attribute of that name;
 * the list when `list` is given, else the occurrences into `resultFile`.
 * Returns the first return code of 8 or more, else 0; `failure` then
 * holds it. */
static int runQuery(ItlTyIndexSearchHandle search, ItlTyContextHandle context,
                    ItlTyErrorInfoHandle errorInfo, char const* attribute,
                    char const* query, size_t length, char const* resultFile,
                    ItlTyQueryHandle* q, ItlTyQueryResultHandle* result,
                    ItlTyListHandle* list, Text* failure) {
  ItlTySearchStringHandle string = NULL;
  ItlTySearchTermHandle term = NULL;
  ItlTyStringAttributeHandle condition = NULL;
  int rc = itlHandleNewQuery(search, "en_US", 1208, q);
  if (rc < 8)
    rc = itlHandleNewSearchString(query, (uint32_t)length, &string, context);
  if (rc < 8 && attribute != NULL) {
    rc = itlHandleNewStringAttribute(string, attribute, &condition, context);
    if (rc < 8) rc = itlQueryAddStringAttribute(*q, condition);
  } else {
    if (rc < 8) rc = itlHandleNewSearchTerm(string, &term, context);
    if (rc < 8) rc = itlQueryAddSearchTerm(*q, term);
  }
  if (rc < 8) rc = itlHandleNewQueryResult(result, context);
  if (rc < 8 && resultFile != NULL) {
    rc = itlQueryResultSetDataForm(*result, ItlEnResultDataForm_Occurrences);
    if (rc < 8) rc = itlQueryResultSetSaveToFile(*result, resultFile);
  }
  if (rc < 8) rc = itlQueryProcess(*q, *result, list);
  if (rc >= 8) addFailure(failure, errorInfo, rc);
  if (condition != NULL) itlHandleDeleteStringAttribute(&condition);
  if (term != NULL) itlHandleDeleteSearchTerm(&term);
  if (string != NULL) itlHandleDeleteSearchString(&string);
  return rc >= 8 ? rc : 0;
}

/* The documents found, numbers and names. */
static int findNames(ItlTyIndexHandle index, ItlTyIndexSearchHandle search,
                     ItlTyContextHandle context, ItlTyErrorInfoHandle errorInfo,
                     char const* attribute, char const* query, size_t length,
                     Found** found, size_t* count, Text* failure) {
  ItlTyQueryHandle q = NULL;
  ItlTyQueryResultHandle result = NULL;
  ItlTyListHandle list = NULL;
  ItlTyDocumentIDHandle id = NULL;
  ItlTyIteratorHandle it = NULL;
  int rc = runQuery(search, context, errorInfo, attribute, query, length, NULL,
                    &q, &result, &list, failure);
  bool ok;
  if (rc == 0 && list != NULL) {
    rc = itlHandleNewDocumentID(index, &id);
    if (rc < 8) rc = itlHandleNewIterator(list, &it);
    for (ok = rc < 8 && itlListIteratorIsValid(it); ok;
         ok = itlListIteratorSetToNext(it, 1)) {
      Found f;
      char const* name = NULL;
      uint32_t nameLength = 0;
      memset(&f, 0, sizeof f);
      rc = itlQueryResultElementObtainData(it, id, NULL, NULL, NULL);
      if (rc < 8) rc = itlDocumentIDObtainNumber(id, &f.number);
      if (rc < 8) rc = itlDocumentIDObtainName(id, &name, &nameLength);
      if (rc >= 8) break;
      f.name = copyOf(name, nameLength);
      *found = (Found*)realloc(*found, (*count + 1) * sizeof f);
      if (*found == NULL) exit(1);
      (*found)[(*count)++] = f;
    }
    if (rc >= 8) addFailure(failure, errorInfo, rc);
  }
  if (it != NULL) itlHandleDeleteIterator(&it);
  if (id != NULL) itlHandleDeleteDocumentID(&id);
  if (list != NULL) itlHandleDeleteList(&list);
  if (result != NULL) itlHandleDeleteQueryResult(&result);
  if (q != NULL) itlHandleDeleteQuery(&q);
  return rc >= 8 ? rc : 0;
}

/* The occurrences of the documents found, from the result file: a 128-byte
 * header, then 16-byte records whose first 12 bytes are an occurrence. */
static int findHits(ItlTyIndexSearchHandle search, ItlTyContextHandle context,
                    ItlTyErrorInfoHandle errorInfo, char const* query,
                    size_t length, char const* resultFile, Found* found,
                    size_t count, Text* failure) {
  ItlTyQueryHandle q = NULL;
  ItlTyQueryResultHandle result = NULL;
  ItlTyListHandle list = NULL;
  size_t bytes = 0, at, i;
  char* records;
  int rc;
  remove(resultFile);
  rc = runQuery(search, context, errorInfo, NULL, query, length, resultFile, &q,
                &result, &list, failure);
  if (list != NULL) itlHandleDeleteList(&list);
  if (result != NULL) itlHandleDeleteQueryResult(&result);
  if (q != NULL) itlHandleDeleteQuery(&q);
  if (rc != 0) return rc;
  records = readFile(resultFile, &bytes);
  if (records == NULL) {
    textAdd(failure, "!no result file", 15);
    return 8;
  }
  for (at = 128; at + 16 <= bytes; at += 16) {
    ItlStOccurrence o;
    memcpy(&o, records + at, sizeof o);
    for (i = 0; i < count; ++i)
      if (found[i].number == (uint64_t)o.iDocument) break;
    if (i == count) continue; /* told by the names */
    found[i].hits = (ItlStOccurrence*)realloc(
        found[i].hits, (found[i].count + 1) * sizeof o);
    if (found[i].hits == NULL) exit(1);
    found[i].hits[found[i].count++] = o;
  }
  free(records);
  for (i = 0; i < count; ++i)
    if (found[i].count > 1)
      qsort(found[i].hits, found[i].count, sizeof(ItlStOccurrence), compareHits);
  return 0;
}

/* The document in UTF-8: its own bytes, or a converted copy (*made set). */
static char* inUtf8(ItlTyContextHandle context, ErfDocument const* doc,
                    uint32_t* length, int* made, int* rc) {
  ItlTyCpConverterHandle converter = NULL;
  uint32_t room = (uint32_t)doc->length * 4 + 4;
  char* out;
  *made = 0;
  *rc = 0;
  if (doc->ccsid == 1208) {
    *length = (uint32_t)doc->length;
    return doc->bytes;
  }
  *rc = itlHandleNewCpConverter(context, doc->ccsid, 1208, &converter);
  if (*rc >= 8) return NULL;
  out = (char*)malloc(room);
  if (out == NULL) exit(1);
  *rc = itlCpConverterConvert(converter, doc->bytes, (uint32_t)doc->length,
                              out, &room);
  itlHandleDeleteCpConverter(&converter);
  if (*rc >= 8) {
    free(out);
    return NULL;
  }
  *made = 1;
  *length = room;
  return out;
}

int erfWordRule = 1;

/* The marks of the highlighter for the hits of `f` in `doc`. */
static void addMarks(Text* t, ItlTyIndexHandle index, ItlTyContextHandle context,
                     ItlTyErrorInfoHandle errorInfo, Found const* f,
                     ErfDocument const* doc) {
  ItlTyHighlighterHandle h = NULL;
  ItlTyListHandle list = NULL;
  ItlTyIteratorHandle it = NULL;
  ItlStOccurrence* ready;
  uint32_t length = 0, kept = 0, i;
  int32_t end = 0;
  int made = 0, rc;
  char* text = inUtf8(context, doc, &length, &made, &rc);
  bool ok, first = true;
  textPrintf(t, " %s=", f->name);
  if (text == NULL) {
    addFailure(t, errorInfo, rc);
    return;
  }
  ready = (ItlStOccurrence*)malloc((f->count + 1) * sizeof *ready);
  if (ready == NULL) exit(1);
  for (i = 0; i < f->count; ++i) {
    ItlStOccurrence o = f->hits[i];
    if (o.usLength == 0 || o.iPosition < 1 || o.iPosition < end) continue;
    o.ucWeight = 0;
    o.ucWordRule = (uint8_t)erfWordRule;
    end = o.iPosition + (int32_t)o.usLength;
    ready[kept++] = o;
  }
  rc = itlHandleNewHighlighter(index, 0, 0, &h);
  if (rc < 8)
    rc = itlHighlighterProcessDocument(h, text, length, doc->format, 1208,
                                       NULL, ready, kept, &list);
  if (rc < 8 && list != NULL) rc = itlHandleNewIterator(list, &it);
  if (rc >= 8) addFailure(t, errorInfo, rc);
  for (ok = rc < 8 && it != NULL && itlListIteratorIsValid(it); ok;
       ok = itlListIteratorSetToNext(it, 1)) {
    uint32_t part = 0, start = 0, stop = 0, contextStart = 0, contextEnd = 0;
    rc = itlHighlightElementObtainData(it, NULL, &part, &start, &stop,
                                       &contextStart, &contextEnd);
    if (rc >= 8) {
      addFailure(t, errorInfo, rc);
      break;
    }
    textPrintf(t, "%s%u+%u", first ? "" : ",", start, stop - start);
    first = false;
  }
  if (it != NULL) itlHandleDeleteIterator(&it);
  if (list != NULL) itlHandleDeleteList(&list);
  if (h != NULL) itlHandleDeleteHighlighter(&h);
  free(ready);
  if (made) free(text);
}

static ErfDocument const* documentNamed(ErfDocument const* docs, size_t count,
                                        char const* name) {
  size_t i;
  for (i = 0; i < count; ++i)
    if (strcmp(docs[i].name, name) == 0) return &docs[i];
  return NULL;
}

char* erfAnswer(ItlTyIndexHandle index, ItlTyContextHandle context,
                ItlTyErrorInfoHandle errorInfo, char const* query,
                size_t length, ErfDocument const* docs, size_t count,
                char const* resultFile) {
  Text names = {NULL, 0, 0}, hits = {NULL, 0, 0}, marks = {NULL, 0, 0};
  Text line = {NULL, 0, 0};
  ItlTyIndexSearchHandle search = NULL;
  Found* found = NULL;
  size_t n = 0, i;
  uint32_t k;
  int rc = itlHandleNewIndexSearch(index, &search);
  if (rc >= 8) addFailure(&names, errorInfo, rc);
  if (rc < 8)
    rc = findNames(index, search, context, errorInfo, NULL, query, length,
                   &found, &n, &names);
  if (rc == 0)
    rc = findHits(search, context, errorInfo, query, length, resultFile, found,
                  n, &hits);
  if (n > 1) qsort(found, n, sizeof *found, compareFound);
  for (i = 0; rc == 0 && i < n; ++i) {
    ErfDocument const* doc = documentNamed(docs, count, found[i].name);
    textPrintf(&names, "%s%s", i > 0 ? " " : "", found[i].name);
    textPrintf(&hits, "%s%s=", i > 0 ? " " : "", found[i].name);
    for (k = 0; k < found[i].count; ++k)
      textPrintf(&hits, "%s%d+%u", k > 0 ? "," : "", found[i].hits[k].iPosition,
                 (unsigned)found[i].hits[k].usLength);
    if (doc != NULL && doc->format != ItlEnDocumentFormat_Html &&
        found[i].count > 0)
      addMarks(&marks, index, context, errorInfo, &found[i], doc);
  }
  if (names.length == 0) textAdd(&names, "-", 1);
  if (hits.length == 0) textAdd(&hits, "-", 1);
  if (marks.length == 0) textAdd(&marks, " -", 2);
  textAdd(&line, names.text, names.length);
  textAdd(&line, "\t", 1);
  textAdd(&line, hits.text, hits.length);
  textAdd(&line, "\t", 1);
  textAdd(&line, marks.text + 1, marks.length - 1); /* its leading blank */
  for (i = 0; i < n; ++i) {
    free(found[i].name);
    free(found[i].hits);
  }
  free(found);
  free(names.text);
  free(hits.text);
  free(marks.text);
  if (search != NULL) itlHandleDeleteIndexSearch(&search);
  return textTake(&line);
}

char* erfAttributeAnswer(ItlTyIndexHandle index, ItlTyContextHandle context,
                         ItlTyErrorInfoHandle errorInfo, char const* attribute,
                         char const* value, size_t length) {
  Text names = {NULL, 0, 0};
  ItlTyIndexSearchHandle search = NULL;
  Found* found = NULL;
  size_t n = 0, i;
  int rc = itlHandleNewIndexSearch(index, &search);
  if (rc >= 8) addFailure(&names, errorInfo, rc);
  if (rc < 8)
    rc = findNames(index, search, context, errorInfo, attribute, value, length,
                   &found, &n, &names);
  if (n > 1) qsort(found, n, sizeof *found, compareFound);
  for (i = 0; rc == 0 && i < n; ++i)
    textPrintf(&names, "%s%s", i > 0 ? " " : "", found[i].name);
  if (names.length == 0) textAdd(&names, "-", 1);
  for (i = 0; i < n; ++i) free(found[i].name);
  free(found);
  if (search != NULL) itlHandleDeleteIndexSearch(&search);
  return textTake(&names);
}

/* ---- one answer of a dictionary --------------------------------------------- */

char* erfLookupAnswerIn(ItlTyContextHandle context,
                        ItlTyErrorInfoHandle errorInfo, char const* dir,
                        char const* name, ItlTyCCSID ccsid, char const* term,
                        size_t length) {
  Text t = {NULL, 0, 0};
  ItlTyThesaurusLookupHandle th = NULL;
  ItlTyListHandle list = NULL;
  ItlTyIteratorHandle it = NULL;
  uint32_t n = 0;
  bool ok;
  int rc = itlHandleNewThesaurusLookup(dir, name, (uint16_t)ccsid, 50, &th,
                                       context);
  if (rc < 8)
    rc = itlThesaurusLookupSetRelationTypes(
        th, ITL_THES_SYNONYM | ITL_THES_RELATED | ITL_THES_HIGHER |
                ITL_THES_LOWER);
  if (rc < 8) rc = itlThesaurusLookupSetDepth(th, 2);
  if (rc < 8) rc = itlThesaurusLookupPerform(th, &list, term, (uint32_t)length);
  if (rc < 8) rc = itlListObtainNumberOfElements(list, &n);
  if (rc < 8) rc = itlHandleNewIterator(list, &it);
  if (rc >= 8) addFailure(&t, errorInfo, rc);
  else textPrintf(&t, "%u", n);
  for (ok = rc < 8 && n > 0 && itlListIteratorIsValid(it); ok;
       ok = itlListIteratorSetToNext(it, 1)) {
    char found[ITL_THES_TERM_MAX];
    uint32_t foundLength = 0;
    uint8_t strength = 0, kind = 0;
    uint16_t depth = 0, number = 0;
    char* escaped;
    rc = itlThesaurusEntryObtainData(it, found, &foundLength, &strength,
                                     &depth, &kind, &number);
    if (rc >= 8) {
      textAdd(&t, " ", 1);
      addFailure(&t, errorInfo, rc);
      break;
    }
    escaped = erfEscape(found, foundLength);
    textPrintf(&t, " %s/%u/%u/%u/%u", escaped, (unsigned)depth,
               (unsigned)strength, (unsigned)kind, (unsigned)number);
    free(escaped);
  }
  if (it != NULL) itlHandleDeleteIterator(&it);
  if (list != NULL) itlHandleDeleteList(&list);
  if (th != NULL) itlHandleDeleteThesaurusLookup(&th);
  return textTake(&t);
}

char* erfLookupAnswer(ItlTyContextHandle context,
                      ItlTyErrorInfoHandle errorInfo, char const* dir,
                      char const* name, char const* term, size_t length) {
  return erfLookupAnswerIn(context, errorInfo, dir, name, 1208, term, length);
}

char* erfDumpAnswer(char const* dir, char const* name, char const* term,
                    size_t length, char const* scratch) {
  Text t = {NULL, 0, 0};
  CNETDEFINE out;
  CNETBASE base;
  CNETEXEC exec;
  CNETSTATUS status;
  memset(&out, 0, sizeof out);
  memset(&base, 0, sizeof base);
  memset(&exec, 0, sizeof exec);
  out.kind = CNET_DEFINE_KIND_FILE;
  out.fileName = scratch;
  memcpy(base.term, term, length < sizeof base.term ? length : sizeof base.term);
  base.length = (uint16_t)length;
  base.precision = 100;
  exec.flags = CNET_EXEC_REPLACE;
  vozCNETdump(dir, name, &base, &out, &exec, NULL, &status);
  if (status.retcode != 0) {
    textPrintf(&t, "!%u/%u", (unsigned)status.retcode,
               (unsigned)status.errcode);
  } else {
    size_t bytes = 0;
    char* text = readFile(scratch, &bytes);
    char* escaped = text != NULL ? erfEscape(text, bytes) : NULL;
    textPrintf(&t, "%s", escaped != NULL ? escaped : "!no dump");
    free(escaped);
    free(text);
  }
  remove(scratch);
  return textTake(&t);
}

/* ---- what the fixtures hold ------------------------------------------------- */

/* UTF-8 of the characters the earlier release read as words of their own. */
#define NBSP "\xC2\xA0"         /* U+00A0 no-break space */
#define NNBSP "\xE2\x80\xAF"    /* U+202F narrow no-break space */
#define LSEP "\xE2\x80\xA8"     /* U+2028 line separator */
#define IDSP "\xE3\x80\x80"     /* U+3000 ideographic space */
#define RSQUO "\xE2\x80\x99"    /* U+2019 right single quotation mark */
#define LSQUO "\xE2\x80\x98"    /* U+2018 left single quotation mark */
#define HYPHEN "\xE2\x80\x90"   /* U+2010 hyphen */
#define NBHYPHEN "\xE2\x80\x91" /* U+2011 non-breaking hyphen */

typedef struct {
  char const* set;
  char const* name;
  ItlEnDocumentFormat format;
  ItlTyCCSID ccsid;
  char const* bytes;
} Written;

#define T ItlEnDocumentFormat_Text
#define H ItlEnDocumentFormat_Html
#define X ItlEnDocumentFormat_Xml

/* The documents; the plain and block indexes take the first half in their
 * first transaction, the rest in a second. */
static Written const kDocuments[] = {
    {"typed", "nbsp.txt", T, 1208, "alpha New" NBSP "York beta omni\n"},
    {"typed", "narrow.txt", T, 1208, "run 5" NNBSP "km delta omni\n"},
    {"typed", "quotes.txt", T, 1208,
     "Don" RSQUO "t stop the " LSQUO "90s, the " RSQUO "90s and the '90s omni\n"},
    {"typed", "hyphens.txt", T, 1208,
     "send e" NBHYPHEN "mail to the co" HYPHEN "op omni\n"},
    {"typed", "separators.txt", T, 1208,
     "first line" LSEP "second line gamma" IDSP "delta omni\n"},
    {"typed", "edges.txt", T, 1208,
     NBSP "edge start" NBSP "\n" NBSP "middle words end" NBSP "\nomni\n"},
    {"typed", "page.html", H, 1208,
     "<html><body><p>alpha New&nbsp;York beta omni</p>"
     "<p>Don&#8217;t stop, e" NBHYPHEN "mail</p></body></html>"},
    {"typed", "note.xml", X, 1208,
     "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<note><p>alpha New" NBSP
     "York beta omni</p><p>Don" RSQUO "t stop at 5" NNBSP "km, e" NBHYPHEN
     "mail the co" HYPHEN "op</p></note>\n"},
    {"typed", "latin1.txt", T, 819, "alpha New\xA0York beta omni\n"},
    {"typed", "windows1252.txt", T, 5348,
     "alpha New\xA0York beta omni, Don\x92t stop\n"},
    {"typed", "windows1252.html", H, 5348,
     "<p>alpha New\xA0York beta omni, Don\x92t stop</p>"},
    {"typed", "ascii.txt", T, 1208,
     "alpha New York beta omni, don't stop, e-mail the co-op, the '90s, "
     "run 5 km\n"},
    {"typed", "ascii.html", H, 1208, "<p>alpha New York beta omni, don't stop</p>"},
    {"typed", "xray.txt", T, 1208,
     "an x" NBHYPHEN "ray of the " LSQUO "90s, Don" RSQUO "t omni\n"},
    {"typed", "xray.xml", X, 1208,
     "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<note><p>x" NBHYPHEN
     "ray omni</p><p>run 5" NNBSP "km</p></note>\n"},
    {"typed", "quotes1252.txt", T, 5348,
     "the \x91" "90s and Don\x92t, x-ray omni\n"},
    {"typed", "refs.html", H, 1208,
     "<p>run 5&#8239;km, x&#8209;ray, the &#8216;90s, New&nbsp;York omni</p>"},
    {"nfkc", "latin1.txt", T, 819,
     "half \xBD river, acute \xB4 river, caf\xE9 river, New\xA0York river\n"},
    {"nfkc", "windows1252.txt", T, 5348, "dots \x85 river, Tea\x99 river\n"},
    {"nfkc", "windows1258.txt", T, 5354,
     "Vi\xEA\xF2t Nam river, cafe\xEC river, ho\xD2" "a river\n"},
    {"nfkc", "utf8.txt", T, 1208,
     "\xEF\xAC\x81nance river, half \xC2\xBD river, dots \xE2\x80\xA6 river, "
     "Tea\xE2\x84\xA2 river, cafe\xCC\x81 river, Meiji \xE3\x8D\xBE river, "
     "New" NBSP "York river\n"},
    {"nfkc", "utf8.xml", X, 1208,
     "<doc><p>\xEF\xAC\x81nance river</p><p>Tea\xE2\x84\xA2 river</p></doc>"},
    {"nfkc", "windows1252.xml", X, 5348,
     "<?xml version=\"1.0\" encoding=\"windows-1252\"?>\n"
     "<doc><p>Tea\x99 river, half \xBD river</p></doc>"},
    {"nfkc", "ascii.txt", T, 1208,
     "finance river, half 1/2 river, Tea TM river, cafe river, Viet Nam "
     "river, New York river\n"},
};

static size_t const kDocumentCount = sizeof kDocuments / sizeof *kDocuments;

/* The documents of the index whose STRING attribute "title" holds the
 * characters (kTitles, one for each) while their text is ASCII: in the
 * earlier reading its only words that hold such a character of their own
 * stand in its attribute keys. */
static Written const kTitled[] = {
    {"titled", "nbsp.txt", T, 1208, "alpha omni\n"},
    {"titled", "quote.txt", T, 1208, "beta omni\n"},
    {"titled", "hyphen.txt", T, 1208, "gamma omni\n"},
    {"titled", "narrow.txt", T, 1208, "delta omni\n"},
    {"titled", "ascii.txt", T, 1208, "alpha beta omni\n"},
    {"titled", "apostrophe.txt", T, 1208, "gamma delta omni\n"},
};
static char const* const kTitles[] = {
    "New" NBSP "York", "Don" RSQUO "t stop", "e" NBHYPHEN "mail",
    "5" NNBSP "km", "New York", "don't stop",
};

#undef T
#undef H
#undef X

/* The queries of the plain and block indexes: words after each character,
 * phrases that hold it, and the same typed on an ASCII keyboard. */
static char const* const kTypedQueries[] = {
    "omni", "beta", "alpha", "delta", "gamma", "York", "New",
    "new york", "New" NBSP "York", "new" NBSP "york beta",
    "York beta omni", "alpha New York beta omni",
    "alpha New" NBSP "York beta omni", NBSP,
    "5 km", "5" NNBSP "km", "km", "run", "run 5",
    "Don" RSQUO "t", "don" RSQUO "t stop", "don't", "Don't stop", "dont",
    "don", "t", "stop", RSQUO,
    LSQUO "90s", RSQUO "90s", "'90s", "90s", "the '90s",
    "e" NBHYPHEN "mail", "e-mail", "e mail", "mail", "send", "email",
    "co" HYPHEN "op", "co-op", "co op", "op", "co",
    "first line", "line second", "line" LSEP "second", "second",
    "gamma delta", "gamma" IDSP "delta", "gamma",
    "edge", "start", "edge start", "middle", "middle words end", "end",
    NBSP "edge",
    "x" NBHYPHEN "ray", "x-ray", "x ray", "xray", "ray", "an x-ray",
    LSQUO "90s omni", "Don" RSQUO "t omni",
};

/* The queries of the NFKC index. */
static char const* const kNfkcQueries[] = {
    "river", "finance", "\xEF\xAC\x81nance", "half", "\xC2\xBD",
    "1\xE2\x81\x84" "2", "1", "2", "dots", "\xE2\x80\xA6", "...", "tea",
    "Tea\xE2\x84\xA2", "teatm", "tm", "caf\xC3\xA9", "cafe", "cafe\xCC\x81",
    "Vi\xE1\xBB\x87t", "Vi\xC3\xAA\xCC\xA3t", "viet", "nam", "viet nam",
    "ho\xE1\xBB\x8F" "a", "ho\xCC\x89" "a", "hoa", "meiji", "\xE6\x98\x8E\xE6\xB2\xBB",
    "\xE3\x8D\xBE", "acute", "\xC2\xB4", "new york", "New" NBSP "York",
};

/* The queries of the titled index: the text's words, and the titles as
 * typed and as written. */
static char const* const kTitledQueries[] = {
    "omni", "alpha", "beta", "gamma", "delta", "new", "york", "don", "stop",
};
static char const* const kTitleQueries[] = {
    "New" NBSP "York", "new" NBSP "york", "New York", "new york", "New", "York",
    "Don" RSQUO "t stop", "don" RSQUO "t", "don't stop", "don't", "Don", "t",
    "stop", "e" NBHYPHEN "mail", "e-mail", "e mail", "mail", "5" NNBSP "km",
    "5 km", "km", NBSP, RSQUO, NBHYPHEN, "New*", "*York", "don*",
};

/* The definition of the dictionary "th" (UTF-8): terms with the characters
 * and plain ones, related to other terms. */
static char const kDefinition[] =
    ":WORDS:SYNONYM\ndon" RSQUO "t\ndo not\n"
    ":WORDS:SYNONYM\ndon't\ndont\n"
    ":WORDS:SYNONYM\nNew York\nBig Apple\n"
    ":WORDS:RELATED\nNew" NBSP "York\nManhattan\n"
    ":WORDS:SYNONYM\ne" NBHYPHEN "mail\nelectronic mail\n"
    ":WORDS:RELATED\ne-mail\npost\n"
    ":WORDS:SYNONYM\n5" NNBSP "km\nfive kilometres\n"
    ":WORDS\n" LSQUO "90s\n.HIGHER_THAN decade\n"
    ":WORDS\nco" HYPHEN "op\n.HIGHER_THAN society\n"
    ":WORDS:SYNONYM\nx" NBHYPHEN "ray\nradiograph\n";

/* The terms of "th" looked up, expanded and dumped. */
static char const* const kTerms[] = {
    "don" RSQUO "t", "Don" RSQUO "t", "don't", "dont", "do not",
    "New" NBSP "York", "New York", "new york", "Manhattan", "Big Apple",
    "e" NBHYPHEN "mail", "e-mail", "electronic mail", "post",
    "5" NNBSP "km", "5 km", "five kilometres",
    LSQUO "90s", RSQUO "90s", "'90s", "decade",
    "co" HYPHEN "op", "co-op", "society", NBSP,
    "x" NBHYPHEN "ray", "X-Ray", "radiograph",
};

/* Conditions of several words for the text expansions, beside each term. */
static char const* const kTexts[] = {
    "don" RSQUO "t New" NBSP "York", "big" NBSP "apple", "5 km x" NBHYPHEN "ray",
};

/* The dictionary "tw" in windows-1252 (engine code page 8): its no-break
 * space A0 and typographic apostrophes 91 and 92. */
static char const kDefinition1252[] =
    ":WORDS:SYNONYM\ndon\x92t\ndo not\n"
    ":WORDS:SYNONYM\ndon't\ndont\n"
    ":WORDS:SYNONYM\nNew York\nBig Apple\n"
    ":WORDS:RELATED\nNew\xA0York\nManhattan\n"
    ":WORDS:SYNONYM\nx-ray\nradiograph\n"
    ":WORDS\n\x91" "90s\n.HIGHER_THAN decade\n"
    ":WORDS:SYNONYM\ncaf\xE9\ncoffee house\n";

static char const* const kTerms1252[] = {
    "don\x92t", "Don\x92t", "don't", "dont", "do not", "New\xA0York",
    "New York", "new york", "Manhattan", "Big Apple", "x-ray", "radiograph",
    "\x91" "90s", "\x92" "90s", "'90s", "decade", "caf\xE9", "CAF\xC9",
    "coffee house", "\xA0",
};

static char const* const kTexts1252[] = {"don\x92t New\xA0York", "big\xA0" "apple"};

/* A dictionary of the fixture: its name, engine code page, definition,
 * the CCSID of its lookups, its terms, and the texts expanded besides. */
typedef struct {
  char const* name;
  unsigned char codepage;
  char const* definition;
  ItlTyCCSID ccsid;
  char const* const* terms;
  size_t termCount;
  char const* const* texts;
  size_t textCount;
} DictionaryPlan;

/* ---- making the fixtures ---------------------------------------------------- */

typedef struct {
  ItlTyErrorInfoHandle errorInfo;
  ItlTyContextHandle context;
} Session;

static int failed(Session const* s, char const* what, int rc) {
  char const* context = itlErrorInfoGetContext(s->errorInfo);
  fprintf(stderr, "earlier_reading_fixture: %s: rc %d reason %d%s%s\n", what,
          rc, (int)itlErrorInfoGetReasonCode(s->errorInfo),
          context != NULL ? ": " : "", context != NULL ? context : "");
  return 1;
}

/* One transaction of the documents [from, to) of `set` in the table
 * `docs` of `count`; with `titles` (a value for each document of the
 * table), each with that value as its STRING attribute "title". */
static int addDocuments(Session const* s, ItlTyIndexHandle index,
                        Written const* docs, size_t count,
                        char const* const* titles, char const* set,
                        size_t from, size_t to) {
  ItlTyIndexUpdateHandle update = NULL;
  ItlTyDocumentIDHandle id = NULL;
  size_t i, k = 0;
  int rc = itlHandleNewIndexUpdate(index, &update);
  if (rc < 8) rc = itlHandleNewDocumentID(index, &id);
  for (i = 0; rc < 8 && i < count; ++i) {
    Written const* d = &docs[i];
    ItlTyCCSID ccsid = d->ccsid;
    if (strcmp(d->set, set) != 0) continue;
    if (k++ < from || k > to) continue;
    rc = itlDocumentIDSetName(id, d->name, (uint32_t)strlen(d->name));
    if (rc < 8 && titles != NULL)
      rc = itlIndexUpdateSetStringAttribute(update, id, "title", titles[i],
                                            (uint32_t)strlen(titles[i]), 1208);
    if (rc < 8)
      rc = itlIndexUpdateDocument(update, id, d->format, NULL, d->bytes,
                                  (uint32_t)strlen(d->bytes), &ccsid, "en_US");
    if (rc < 8 && ccsid != d->ccsid) {
      fprintf(stderr, "earlier_reading_fixture: %s read in CCSID %u\n",
              d->name, (unsigned)ccsid);
      rc = 8;
    }
  }
  if (rc < 8) rc = itlIndexUpdateProcess(update);
  if (rc < 8) rc = itlIndexUpdateCommit(update);
  if (rc >= 8) failed(s, "an update", rc);
  if (id != NULL) itlHandleDeleteDocumentID(&id);
  if (update != NULL) itlHandleDeleteIndexUpdate(&update);
  return rc >= 8;
}

static int mergeIndex(Session const* s, ItlTyIndexHandle index) {
  ItlTyIndexMergeHandle merge = NULL;
  int rc = itlHandleNewIndexMerge(index, &merge);
  if (rc < 8) rc = itlIndexMergeProcess(merge);
  if (rc < 8) rc = itlIndexMergeCommit(merge);
  if (rc >= 8) failed(s, "a merge", rc);
  if (merge != NULL) itlHandleDeleteIndexMerge(&merge);
  return rc >= 8;
}

/* The answers of index `name` of <out>/indexes to `queries`. */
static int writeAnswers(Session const* s, ItlTyIndexHandle index,
                        char const* out, char const* scratch, char const* name,
                        char const* set, char const* const* queries,
                        size_t count) {
  ErfDocument* docs = NULL;
  size_t n = 0, i;
  Text file = {NULL, 0, 0}, path = {NULL, 0, 0};
  char* resultFile = joinPath(scratch, "hits.res");
  int rc;
  if (erfReadDocuments(out, set, &docs, &n) != 0) return 1;
  for (i = 0; i < count; ++i) {
    char* escaped = erfEscape(queries[i], strlen(queries[i]));
    char* answer = erfAnswer(index, s->context, s->errorInfo, queries[i],
                             strlen(queries[i]), docs, n, resultFile);
    textPrintf(&file, "%s\t", escaped);
    textAdd(&file, answer, strlen(answer));
    textAdd(&file, "\n", 1);
    free(escaped);
    free(answer);
  }
  textPrintf(&path, "%s/answers-%s.txt", out, name);
  rc = writeFile(path.text, file.text, file.length);
  remove(resultFile);
  free(path.text);
  free(resultFile);
  free(file.text);
  erfFreeDocuments(docs, n);
  return rc != 0;
}

/* The configuration of a fixture index: as examples/index-template.ini,
 * with the block mode and normalisation given. */
static char* templateText(char const* blockMode, char const* normalization) {
  Text t = {NULL, 0, 0};
  textPrintf(&t, "%s",
             "[IndexId]\nVersion = 4.6\n[Index]\nRespectCase = OFF\n"
             "DocumentIDMapping = ON\nMaxDocumentIDLength = 1024\n");
  textPrintf(&t, "%s",
             "MaskResolutionLimit = 1000\nUmlautNormalization = OFF\n"
             "AccentRemoval = OFF\n");
  textPrintf(&t, "UnicodeNormalization = %s\n", normalization);
  textPrintf(&t, "%s",
             "[IndexV4]\nTreatNumbersAsWords = OFF\nSeparateSentences = OFF\n"
             "DeleteStopwords = OFF\nStopwordLanguage = en-us\n");
  textPrintf(&t, "BlockMode = %s\n", blockMode);
  if (strcmp(blockMode, "ON") == 0) textPrintf(&t, "%s", "BlockSize = SMALL\n");
  return textTake(&t);
}

typedef struct {
  char const* name;
  char const* blockMode;
  char const* normalization;
  char const* set;
  int merged; /* its two transactions merged */
  char const* const* queries;
  size_t queryCount;
} IndexPlan;

/* Makes the index `name` of <out>/indexes (its template in `scratch`,
 * where its working files go too) into *index: 0, or 8 after a message
 * (*index then to be deleted when not null). */
static int createIndex(Session const* s, char const* out, char const* scratch,
                       char const* name, char const* blockMode,
                       char const* normalization, ItlTyIndexHandle* index) {
  char* indexes = joinPath(out, "indexes");
  char* templ = joinPath(scratch, "template.ini");
  char* text = templateText(blockMode, normalization);
  int rc = writeFile(templ, text, strlen(text)) == 0 ? 0 : 8;
  if (rc == 0) rc = itlHandleNewIndex(s->context, name, indexes, index);
  /* The working files stay out of the fixture. */
  if (rc < 8) rc = itlIndexSetWorkingDirectory(*index, scratch);
  if (rc < 8) rc = itlIndexCreate(*index, templ);
  if (rc >= 8) failed(s, name, rc);
  remove(templ);
  free(text);
  free(templ);
  free(indexes);
  return rc >= 8 ? 8 : 0;
}

static int makeIndex(Session const* s, char const* out, char const* scratch,
                     IndexPlan const* plan) {
  ItlTyIndexHandle index = NULL;
  size_t half = 0, i;
  int rc = createIndex(s, out, scratch, plan->name, plan->blockMode,
                       plan->normalization, &index);
  for (i = 0; i < kDocumentCount; ++i)
    half += strcmp(kDocuments[i].set, plan->set) == 0;
  half /= 2;
  if (rc >= 8) {
    /* said */
  } else if (strcmp(plan->set, "typed") == 0)
    rc = addDocuments(s, index, kDocuments, kDocumentCount, NULL, plan->set,
                      0, half) ||
                 addDocuments(s, index, kDocuments, kDocumentCount, NULL,
                              plan->set, half, (size_t)-1) ||
                 (plan->merged && mergeIndex(s, index))
             ? 8
             : 0;
  else
    rc = addDocuments(s, index, kDocuments, kDocumentCount, NULL, plan->set, 0,
                      (size_t)-1)
             ? 8
             : 0;
  if (rc < 8)
    rc = writeAnswers(s, index, out, scratch, plan->name, plan->set,
                      plan->queries, plan->queryCount)
             ? 8
             : 0;
  if (index != NULL) itlHandleDeleteIndex(&index);
  return rc >= 8;
}

/* The documents of the table `table` of `count` and their list, for the
 * tests to index again and to highlight. */
static int writeDocuments(char const* out, Written const* table, size_t count) {
  Text list = {NULL, 0, 0};
  char* docs = joinPath(out, "docs");
  char* path;
  size_t i;
  int rc = makeFolder(docs);
  for (i = 0; rc == 0 && i < count; ++i) {
    Written const* d = &table[i];
    Text file = {NULL, 0, 0};
    textPrintf(&list, "%s\t%s\t%s\t%u\n", d->set, d->name,
               formatName(d->format), (unsigned)d->ccsid);
    textPrintf(&file, "%s/%s", docs, d->set);
    rc = makeFolder(file.text);
    textPrintf(&file, "/%s", d->name);
    if (rc == 0) rc = writeFile(file.text, d->bytes, strlen(d->bytes));
    free(file.text);
  }
  path = joinPath(out, "documents.txt");
  if (rc == 0) rc = writeFile(path, list.text, list.length);
  free(path);
  free(docs);
  free(list.text);
  return rc;
}

static int makeApi(Session const* s, char const* out, char const* scratch) {
  /* Plain (its two transactions merged) and block mode, each under no
   * normalisation, NFC and NFKC, of the typed documents; NFKC of the
   * documents NFKC changes. */
  IndexPlan const plans[] = {
      {"plain", "OFF", "NONE", "typed", 1, kTypedQueries,
       sizeof kTypedQueries / sizeof *kTypedQueries},
      {"block", "ON", "NONE", "typed", 0, kTypedQueries,
       sizeof kTypedQueries / sizeof *kTypedQueries},
      {"plainnfc", "OFF", "NFC", "typed", 1, kTypedQueries,
       sizeof kTypedQueries / sizeof *kTypedQueries},
      {"blocknfc", "ON", "NFC", "typed", 0, kTypedQueries,
       sizeof kTypedQueries / sizeof *kTypedQueries},
      {"plainnfkc", "OFF", "NFKC", "typed", 1, kTypedQueries,
       sizeof kTypedQueries / sizeof *kTypedQueries},
      {"blocknfkc", "ON", "NFKC", "typed", 0, kTypedQueries,
       sizeof kTypedQueries / sizeof *kTypedQueries},
      {"nfkc", "OFF", "NFKC", "nfkc", 0, kNfkcQueries,
       sizeof kNfkcQueries / sizeof *kNfkcQueries},
  };
  char* indexes = joinPath(out, "indexes");
  size_t i;
  int rc = makeFolder(out) != 0 || makeFolder(indexes) != 0 ||
           writeDocuments(out, kDocuments, kDocumentCount) != 0;
  for (i = 0; rc == 0 && i < sizeof plans / sizeof *plans; ++i)
    rc = makeIndex(s, out, scratch, &plans[i]);
  free(indexes);
  return rc;
}

/* The index "plain" of the titled documents, their list and their titles
 * (<out>/attributes.txt, a line each: the document's name, the
 * attribute's, its value C-escaped), and its answers to the queries of its
 * text (answers-plain.txt, erfAnswer) and of its titles
 * (answers-plain-title.txt, erfAttributeAnswer). */
static int makeTitled(Session const* s, char const* out, char const* scratch) {
  size_t const count = sizeof kTitled / sizeof *kTitled;
  ItlTyIndexHandle index = NULL;
  Text titles = {NULL, 0, 0}, answers = {NULL, 0, 0};
  char* indexes = joinPath(out, "indexes");
  char* path;
  size_t i;
  int rc = makeFolder(out) != 0 || makeFolder(indexes) != 0 ||
           writeDocuments(out, kTitled, count) != 0;
  for (i = 0; i < count; ++i) {
    char* escaped = erfEscape(kTitles[i], strlen(kTitles[i]));
    textPrintf(&titles, "%s\ttitle\t%s\n", kTitled[i].name, escaped);
    free(escaped);
  }
  path = joinPath(out, "attributes.txt");
  if (rc == 0) rc = writeFile(path, titles.text, titles.length) != 0;
  free(path);
  if (rc == 0)
    rc = createIndex(s, out, scratch, "plain", "OFF", "NONE", &index) != 0 ||
         addDocuments(s, index, kTitled, count, kTitles, "titled", 0,
                      (size_t)-1) != 0 ||
         writeAnswers(s, index, out, scratch, "plain", "titled", kTitledQueries,
                      sizeof kTitledQueries / sizeof *kTitledQueries) != 0;
  for (i = 0; rc == 0 && i < sizeof kTitleQueries / sizeof *kTitleQueries; ++i) {
    char const* q = kTitleQueries[i];
    char* escaped = erfEscape(q, strlen(q));
    char* answer =
        erfAttributeAnswer(index, s->context, s->errorInfo, "title", q, strlen(q));
    textPrintf(&answers, "%s\t%s\n", escaped, answer);
    free(escaped);
    free(answer);
  }
  path = joinPath(out, "answers-plain-title.txt");
  if (rc == 0) rc = writeFile(path, textTake(&answers), answers.length) != 0;
  free(path);
  if (index != NULL) itlHandleDeleteIndex(&index);
  free(answers.text);
  free(titles.text);
  free(indexes);
  return rc;
}

/* ---- the dictionaries -------------------------------------------------------- */

/* One line "<probe> <term C-escaped>\t<answer>" of an answer file. */
static void addAnswer(Text* t, char const* probe, char const* term,
                      size_t length, char* answer) {
  char* escaped = erfEscape(term, length);
  textPrintf(t, "%s %s\t%s\n", probe, escaped, answer);
  free(escaped);
  free(answer);
}

/* The answers of dictionary `d` to every probe of a term or text: lookup,
 * expand<cp> (one word in the condition's code page cp), simple<cp>,
 * query<cp>, mixed<cp> (text conditions, erfTextExpansionAnswer) and dump;
 * a dictionary that is no UTF-8 gets the text conditions in UTF-8 as
 * well. */
static char* dictionaryAnswers(Session const* s, char const* out,
                               DictionaryPlan const* d) {
  Text t = {NULL, 0, 0};
  char* scratch = joinPath(out, "dump.tmp");
  unsigned char const pages[2] = {d->codepage, 34};
  size_t const pageCount = d->codepage == 34 ? 1 : 2;
  size_t i, p;
  for (i = 0; i < d->termCount + d->textCount; ++i) {
    int const isTerm = i < d->termCount;
    char const* x = isTerm ? d->terms[i] : d->texts[i - d->termCount];
    size_t const n = strlen(x);
    if (isTerm) {
      addAnswer(&t, "lookup", x, n,
                erfLookupAnswerIn(s->context, s->errorInfo, out, d->name,
                                  d->ccsid, x, n));
      addAnswer(&t, "dump", x, n, erfDumpAnswer(out, d->name, x, n, scratch));
    }
    for (p = 0; p < pageCount; ++p) {
      char probe[16];
      char const* form;
      if (isTerm && p == 0) {
        snprintf(probe, sizeof probe, "expand%u", (unsigned)pages[p]);
        addAnswer(&t, probe, x, n,
                  erfExpansionAnswerIn(out, d->name, pages[p], x, n));
      }
      for (form = "SQM"; *form != '\0'; ++form) {
        snprintf(probe, sizeof probe, "%s%u",
                 *form == 'S' ? "simple" : *form == 'Q' ? "query" : "mixed",
                 (unsigned)pages[p]);
        addAnswer(&t, probe, x, n,
                  erfTextExpansionAnswer(out, d->name, pages[p], *form, x, n));
      }
    }
  }
  free(scratch);
  return textTake(&t);
}

/* Compiles dictionary `d` from <out>/<name>.def into <out> and writes its
 * answers to <out>/answers-<name>.txt. */
static int makeDictionary(Session const* s, char const* out,
                          DictionaryPlan const* d) {
  CNETDEFINE def;
  CNETATTRI attri;
  CNETEXEC exec;
  CNETSTATUS status;
  Text defPath = {NULL, 0, 0}, path = {NULL, 0, 0};
  int rc;
  textPrintf(&defPath, "%s/%s.def", out, d->name);
  rc = writeFile(defPath.text, d->definition, strlen(d->definition)) != 0;
  memset(&def, 0, sizeof def);
  memset(&attri, 0, sizeof attri);
  memset(&exec, 0, sizeof exec);
  def.kind = CNET_DEFINE_KIND_FILE;
  def.fileName = defPath.text;
  attri.codepage = d->codepage;
  if (rc == 0) {
    vozCNETregist(out, d->name, &def, &attri, &exec, NULL, &status);
    if (status.retcode != 0) {
      fprintf(stderr, "earlier_reading_fixture: compile of %s: %u/%u %s\n",
              d->name, (unsigned)status.retcode, (unsigned)status.errcode,
              status.fname1);
      rc = 1;
    }
  }
  if (rc == 0) {
    char* answers = dictionaryAnswers(s, out, d);
    textPrintf(&path, "%s/answers-%s.txt", out, d->name);
    rc = writeFile(path.text, answers, strlen(answers)) != 0;
    free(answers);
  }
  free(path.text);
  free(defPath.text);
  return rc;
}

static int makeThesaurus(Session const* s, char const* out) {
  DictionaryPlan const plans[] = {
      {"th", 34, kDefinition, 1208, kTerms, sizeof kTerms / sizeof *kTerms,
       kTexts, sizeof kTexts / sizeof *kTexts},
      {"tw", 8, kDefinition1252, 1252, kTerms1252,
       sizeof kTerms1252 / sizeof *kTerms1252, kTexts1252,
       sizeof kTexts1252 / sizeof *kTexts1252},
  };
  size_t i;
  int rc = makeFolder(out) != 0;
  for (i = 0; rc == 0 && i < sizeof plans / sizeof *plans; ++i)
    rc = makeDictionary(s, out, &plans[i]);
  return rc;
}

/* ---- the examples' files ----------------------------------------------------- */

static int makeFiles(char const* folder) {
  static struct {
    char const* name;
    char const* bytes;
  } const files[] = {
      {"nbsp.txt", "alpha New" NBSP "York beta omni\nDon" RSQUO
                   "t stop delta omni\n"},
      {"latin1.txt", "alpha New\xA0York beta omni\ncaf\xE9 delta\n"},
      {"ascii.txt", "alpha New York beta omni\ndon't stop\n"},
      {"note.xml", "<note><p>New" NBSP "York beta omni</p><p>Don" RSQUO
                   "t stop</p></note>\n"},
      /* Written on Windows: 92 the apostrophe, 99 the trade mark sign. */
      {"windows.txt", "we don\x92t know omni, Tea\x99 time\n"},
      {"declared.xml",
       "<?xml version=\"1.0\" encoding=\"windows-1252\"?>\n"
       "<note><p>Tea\x99 and don\x92t omni</p><p>New\xA0York delta</p></note>\n"},
      {"typed.txt", "the " LSQUO "90s omni\nan x" NBHYPHEN "ray at 5" NNBSP
                    "km\n\xEF\xAC\x81nance and Core\xE2\x84\xA2 omni\n"},
  };
  size_t i;
  int rc = makeFolder(folder);
  for (i = 0; rc == 0 && i < sizeof files / sizeof *files; ++i) {
    char* path = joinPath(folder, files[i].name);
    rc = writeFile(path, files[i].bytes, strlen(files[i].bytes));
    free(path);
  }
  return rc != 0;
}

static int usage(void) {
  fprintf(stderr,
          "usage: earlier_reading_fixture api <out> <scratch>\n"
          "       earlier_reading_fixture titled <out> <scratch>\n"
          "       earlier_reading_fixture thesaurus <out>\n"
          "       earlier_reading_fixture files <folder>\n"
          "       earlier_reading_fixture escape [<text>]\n");
  return 2;
}

int main(int argc, char** argv) {
  Session s;
  int rc;
  if (argc == 3 && strcmp(argv[1], "escape") == 0) {
    char* escaped = erfEscape(argv[2], strlen(argv[2]));
    printf("%s\n", escaped);
    free(escaped);
    return 0;
  }
  if (argc == 2 && strcmp(argv[1], "escape") == 0) {
    Text in = {NULL, 0, 0};
    char block[4096];
    size_t n;
    char* escaped;
    while ((n = fread(block, 1, sizeof block, stdin)) > 0)
      textAdd(&in, block, n);
    escaped = erfEscape(textTake(&in), in.length);
    printf("%s\n", escaped);
    free(escaped);
    free(in.text);
    return 0;
  }
  if (argc == 3 && strcmp(argv[1], "files") == 0) return makeFiles(argv[2]);
  if (!(argc == 4 && strcmp(argv[1], "api") == 0) &&
      !(argc == 4 && strcmp(argv[1], "titled") == 0) &&
      !(argc == 3 && strcmp(argv[1], "thesaurus") == 0))
    return usage();
  if (itlHandleNewErrorInfo(&s.errorInfo) != 0 ||
      itlHandleNewContext(&s.context, s.errorInfo) != 0) {
    fprintf(stderr, "earlier_reading_fixture: the library cannot start\n");
    return 1;
  }
  rc = strcmp(argv[1], "api") == 0      ? makeApi(&s, argv[2], argv[3])
       : strcmp(argv[1], "titled") == 0 ? makeTitled(&s, argv[2], argv[3])
                                        : makeThesaurus(&s, argv[2]);
  itlHandleDeleteContext(&s.context);
  itlHandleDeleteErrorInfo(&s.errorInfo);
  return rc;
}
