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
 * release whose answers are to be kept, with tools/one_index_fixture.c
 * and the probes of tools/earlier_reading_fixture.c, and runs it. Exit
 * codes: 0 done, 1 a failed call (said on standard error), 2 usage. */
#include "itl_api.h"
#include "one_index_fixture.h"

#define TM "\xE2\x84\xA2" /* U+2122 in UTF-8 */

#define T ItlEnDocumentFormat_Text
#define H ItlEnDocumentFormat_Html
#define X ItlEnDocumentFormat_Xml

static OifDocument const kDocuments[] = {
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

int main(int argc, char** argv) {
  static char const kTemplate[] =
      "[IndexId]\nVersion = 4.6\n[Index]\nRespectCase = OFF\n"
      "DocumentIDMapping = ON\nMaxDocumentIDLength = 1024\n"
      "MaskResolutionLimit = 1000\nUmlautNormalization = OFF\n"
      "AccentRemoval = OFF\nUnicodeNormalization = NFKC\n"
      "[IndexV4]\nTreatNumbersAsWords = OFF\nSeparateSentences = OFF\n"
      "DeleteStopwords = OFF\nStopwordLanguage = en-us\nBlockMode = OFF\n";
  static OifFixture const kFixture = {
      "typed_nfkc_fixture", "symbols", "nfkc", kTemplate,
      kDocuments, sizeof kDocuments / sizeof *kDocuments,
      kQueries, sizeof kQueries / sizeof *kQueries};
  return oifMain(&kFixture, argc, argv);
}
