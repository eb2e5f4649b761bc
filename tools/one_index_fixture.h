/* one_index_fixture.h: the maker of a fixture that keeps one index of an
 * earlier release and its answers (tools/one_index_fixture.c), shared by
 * the programs that give it their documents and queries
 * (tools/typed_nfkc_fixture.c, tools/line_ends_fixture.c,
 * tools/line_words_fixture.c, tools/script_words_fixture.c,
 * tools/symbol_digits_fixture.c).
 *
 * Written against the exported C functions only (itl_api.h) and the probes
 * of tools/earlier_reading_fixture.h, so that it builds against the
 * release whose answers are to be kept. */
#ifndef TOOLS_ONE_INDEX_FIXTURE_H
#define TOOLS_ONE_INDEX_FIXTURE_H

#include <stddef.h>

#include "itl_api.h"

/* A document as handed to the library: its name in the index, its format,
 * its CCSID and its bytes: `length` of them, or up to the terminating zero
 * when `length` is 0 (so that a page whose text holds zero bytes, UTF-16,
 * can be given). */
typedef struct {
  char const* name;
  ItlEnDocumentFormat format;
  ItlTyCCSID ccsid;
  char const* bytes;
  size_t length;
} OifDocument;

/* The shipped template's settings, TreatNumbersAsWords `numbers` ("ON" or
 * "OFF") and UnicodeNormalization `normalization` ("NONE" or "NFKC"): the
 * template text of the fixtures' indexes. */
#define OIF_TEMPLATE(numbers, normalization)                                \
  "[IndexId]\nVersion = 4.6\n[Index]\nRespectCase = OFF\n"                  \
  "DocumentIDMapping = ON\nMaxDocumentIDLength = 1024\n"                    \
  "MaskResolutionLimit = 1000\nUmlautNormalization = OFF\n"                 \
  "AccentRemoval = OFF\nUnicodeNormalization = " normalization "\n"         \
  "[IndexV4]\nTreatNumbersAsWords = " numbers "\nSeparateSentences = OFF\n" \
  "DeleteStopwords = OFF\nStopwordLanguage = en-us\nBlockMode = OFF\n"
#define OIF_SHIPPED_TEMPLATE(numbers) OIF_TEMPLATE(numbers, "NONE")

/* What a fixture holds: the documents of set `set`, the index `index` made
 * of them with the template text `templ`, and the queries of its table. */
typedef struct {
  char const* program; /* named in messages */
  char const* set;
  char const* index;
  char const* templ;
  OifDocument const* docs;
  size_t docCount;
  char const* const* queries;
  size_t queryCount;
} OifFixture;

/* Gives each of the `count` documents of a table its bytes in its CCSID:
 * a table holds them in UTF-8, converted here by the release's own
 * converter (itlCpConverterConvert), except for the documents of CCSID
 * 1208 and 5348 (windows-1252), whose bytes are written as given.
 * `program` is named in messages. Returns 0, or 1 after a message on
 * standard error. */
int oifConvertDocuments(char const* program, OifDocument* docs, size_t count);

/* The program's main: `<program> <out> <scratch>` writes the documents
 * (<out>/docs/<set>, listed in <out>/documents.txt), the index made of
 * them in <out>/indexes, and its answer to every query, a line each, in
 * <out>/answers-<index>.txt: the query C-escaped, a tab, its answer
 * (erfAnswer). The working files go to <scratch>. Returns the exit code:
 * 0 done, 1 a failed call (said on standard error), 2 usage. */
int oifMain(OifFixture const* fixture, int argc, char** argv);

/* One set of a program that makes several: its name (also its index's),
 * the template text of its index, its documents (oifConvertDocuments
 * gives them their bytes), its queries, and the word rule the highlighter
 * is given (erfWordRule: 1, or 0 for TreatNumbersAsWords ON). */
typedef struct {
  char const* name;
  char const* templ;
  OifDocument* docs;
  size_t docCount;
  char const* const* queries;
  size_t queryCount;
  int wordRule;
} OifSet;

#define OIF_COUNT(array) (sizeof(array) / sizeof *(array))

/* The main of a program of several sets: `<program> <set> <out>
 * <scratch>` converts the documents of the set named and makes its
 * fixture as oifMain does. Returns the exit code: 0 done, 1 a failed call
 * (said on standard error), 2 usage (the usage names every set). */
int oifSetMain(char const* program, OifSet const* sets, size_t count,
               int argc, char** argv);

#endif /* TOOLS_ONE_INDEX_FIXTURE_H */
