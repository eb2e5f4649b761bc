/* earlier_reading_fixture.h: the probes of the fixtures of the earlier
 * readings of characters (tools/earlier_reading_fixture.c,
 * tools/earlier_reading_expansion.cpp).
 *
 * The same probes record the answers of the release that made a fixture
 * (tools/make_earlier_reading_fixture.sh links them against it) and replay
 * them against the library under test (the tests compile these sources
 * into their programs), so that a difference in an answer comes from the
 * library alone. Every answer is one line of text without a line end,
 * malloc'ed, that the caller frees; bytes beyond printable ASCII, the
 * backslash and the tab are written C-escaped (\xHH, \\, \t).
 *
 * Written against the exported C functions only (itl_api.h,
 * itl_thesaurus.h, voz_cnet.h) and, for the expansion, the engine's
 * installed call headers. */
#ifndef TOOLS_EARLIER_READING_FIXTURE_H
#define TOOLS_EARLIER_READING_FIXTURE_H

#include <stddef.h>

#include "itl_api.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A document of a fixture index: the set of documents it belongs to
 * ("typed" for the plain and block indexes, "nfkc" for the NFKC index), its
 * name in the index, its format, the CCSID it is given (never 0) and its
 * bytes as handed to the library. */
typedef struct {
  char* set;
  char* name;
  ItlEnDocumentFormat format;
  ItlTyCCSID ccsid;
  char* bytes;
  size_t length;
} ErfDocument;

/* The documents of `set` listed by <dir>/documents.txt (a line each:
 * set, name, format TEXT, HTML or XML, CCSID, tab-separated), their bytes
 * read from <dir>/docs/<set>/<name>, in the order listed. Returns 0, or -1 after
 * a message on standard error (nothing to free then). */
int erfReadDocuments(char const* dir, char const* set, ErfDocument** docs,
                     size_t* count);
void erfFreeDocuments(ErfDocument* docs, size_t count);

/* `length` bytes C-escaped, and an escaped text read back (*length its
 * bytes; the result holds a terminating zero besides). */
char* erfEscape(char const* bytes, size_t length);
char* erfUnescape(char const* text, size_t* length);

/* The answer of the index to the search string `query` (`length` bytes of
 * UTF-8; a phrase when it holds blanks):
 *
 *   <names> TAB <hits> TAB <marks>
 *
 * names: the names of the documents found, in byte order, joined by
 * blanks ("-" for none; "!<return code>/<reason>" when the search fails);
 * hits: "<name>=<position>+<length>,..." for each document found, its
 * occurrences as the index counts them, ascending, joined by blanks;
 * marks: the same for each document of `docs` found that the highlighter
 * reads (TEXT and XML), the byte ranges "<start>+<length>" it marks for
 * the document's occurrences made ready as the guide says (ascending, no
 * overlaps, weight 0, word rule erfWordRule), in the bytes handed to it: the
 * document's own in UTF-8, else its copy converted to UTF-8 with
 * itlCpConverterConvert from its CCSID; "<name>=!<rc>/<reason>" when the
 * highlighter fails. `resultFile` is a scratch file for the occurrences. */
/* The word rule erfAnswer gives the highlighter: the index's, 1 (the
 * default) or 0 for an index with TreatNumbersAsWords ON. */
extern int erfWordRule;

char* erfAnswer(ItlTyIndexHandle index, ItlTyContextHandle context,
                ItlTyErrorInfoHandle errorInfo, char const* query,
                size_t length, ErfDocument const* docs, size_t count,
                char const* resultFile);

/* The answer of the index to a condition on its STRING attribute
 * `attribute` whose search string is `value` (`length` bytes of UTF-8):
 * the names of the documents found, in byte order, joined by blanks ("-"
 * for none; "!<return code>/<reason>" when the search fails). */
char* erfAttributeAnswer(ItlTyIndexHandle index, ItlTyContextHandle context,
                         ItlTyErrorInfoHandle errorInfo, char const* attribute,
                         char const* value, size_t length);

/* The answer of the thesaurus dictionary `name` in `dir` to a lookup of
 * `term` (in the dictionary's code page; every relation type, depth 2, at
 * most 50 terms), through a lookup handle of CCSID `ccsid`: "<count>" and
 * for each term found " <term>/<depth>/<strength>/<kind>/<number>", in the
 * order of the list; "!<rc>/<reason>" when it fails. erfLookupAnswer is
 * erfLookupAnswerIn with CCSID 1208. */
char* erfLookupAnswerIn(ItlTyContextHandle context,
                        ItlTyErrorInfoHandle errorInfo, char const* dir,
                        char const* name, ItlTyCCSID ccsid, char const* term,
                        size_t length);
char* erfLookupAnswer(ItlTyContextHandle context,
                      ItlTyErrorInfoHandle errorInfo, char const* dir,
                      char const* name, char const* term, size_t length);

/* The answer of the dictionary `name` in `dir` to the expansion of a
 * structured condition of the one word `word` (in the engine code page
 * `codepage`, every relation type, depth 1, at most 10 terms): "<order
 * string>" and for each word of the expanded condition " <word>:<weight>";
 * "!<retcode>/<errcode>" when it fails (tools/earlier_reading_expansion.cpp).
 * erfExpansionAnswer is erfExpansionAnswerIn in code page 34, UTF-8. */
char* erfExpansionAnswerIn(char const* dir, char const* name,
                           unsigned char codepage, char const* word,
                           size_t length);
char* erfExpansionAnswer(char const* dir, char const* name, char const* word,
                         size_t length);

/* The same for a condition given as text, which the engine cuts into words
 * before they are expanded: `form` 'S' a simple query (words joined by AND),
 * 'Q' a query text, 'M' a query text behind an item condition (a mixed
 * one, whose item is answered as " item"). */
char* erfTextExpansionAnswer(char const* dir, char const* name,
                             unsigned char codepage, char form,
                             char const* text, size_t length);

/* The answer of the dictionary `name` in `dir` to a dump of the groups of
 * `term` (in the dictionary's code page) into a definition: its text
 * C-escaped, or "!<retcode>/<errcode>" when it fails. The dump is written
 * to `scratch`, a file name the call removes again. */
char* erfDumpAnswer(char const* dir, char const* name, char const* term,
                    size_t length, char const* scratch);

#ifdef __cplusplus
}
#endif

#endif /* TOOLS_EARLIER_READING_FIXTURE_H */
