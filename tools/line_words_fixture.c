/* line_words_fixture.c: makes the fixture that keeps how a release of the
 * line-ends reading (an index it made records CharacterReading = 5)
 * joined two lines where a reader sees two words:
 *   - Korean wrapped at a line end: the two Hangul words joined directly,
 *     without the mark the converter puts on a syllable a blank stood
 *     before, so "서울특별시" / "인구는" read as the one word
 *     "서울특별시인구는" (set "korean", the shipped template's settings);
 *   - with TreatNumbersAsWords = ON a number at a line end and the next
 *     line's number: joined without a blank ("232610.0.0.7"), beside
 *     letters as the other settings part them (set "numbers").
 * Indexes made now part both; an index made then answers as it did.
 *
 *   line_words_fixture korean|numbers <out> <scratch>
 *       the documents (<out>/docs/<set>, listed in <out>/documents.txt),
 *       the index <set> made of them in <out>/indexes, and its answer to
 *       every query of the set's table, a line each, in
 *       <out>/answers-<set>.txt: the query C-escaped, a tab, its answer
 *       (erfAnswer, tools/earlier_reading_fixture.h).
 *
 * tools/make_line_words_fixture.sh builds this program against the
 * release whose answers are to be kept, with tools/one_index_fixture.c and
 * the probes of tools/earlier_reading_fixture.c, and runs it. The UTF-16
 * and EUC-KR documents are the UTF-8 ones converted by that release's own
 * converter. Exit codes: 0 done, 1 a failed call (said on standard
 * error), 2 usage. */
#include "itl_api.h"
#include "one_index_fixture.h"

#define T ItlEnDocumentFormat_Text
#define H ItlEnDocumentFormat_Html
#define X ItlEnDocumentFormat_Xml
#define S ItlEnDocumentFormat_Structured

/* 서울특별시 / 인구는 약 940만 명 / 대한민국의 / 수도이다. / 한강 2026 / 10 강 */
#define SEOUL "\xEC\x84\x9C\xEC\x9A\xB8\xED\x8A\xB9\xEB\xB3\x84\xEC\x8B\x9C"
#define INGU "\xEC\x9D\xB8\xEA\xB5\xAC\xEB\x8A\x94"
#define REST " \xEC\x95\xBD 940\xEB\xA7\x8C \xEB\xAA\x85"
#define DAEHAN "\xEB\x8C\x80\xED\x95\x9C\xEB\xAF\xBC\xEA\xB5\xAD\xEC\x9D\x98"
#define SUDO "\xEC\x88\x98\xEB\x8F\x84\xEC\x9D\xB4\xEB\x8B\xA4."
#define HANGANG "\xED\x95\x9C\xEA\xB0\x95"
#define GANG "\xEA\xB0\x95"

/* The Korean text every document of the set "korean" holds, in UTF-8:
 * two phrases wrapped with LF and CR LF, one wrapped after trailing
 * blanks, a Hangul word beside a number at a line end, and a phrase on
 * one line to compare with. */
#define KOREAN_LINES                                                    \
  SEOUL "\n" INGU REST "\r\n" DAEHAN "  \r\n" SUDO "\n" HANGANG " 2026\n" \
  "10 " GANG "\n" SEOUL " " INGU "\n"

/* Documents of the set "korean": UTF-8 unless the CCSID says otherwise
 * (1200 UTF-16, 970 EUC-KR, 1363 windows-949); the converted ones are
 * filled in by main. */
static OifDocument koreanDocs[] = {
    {"ko.txt", T, 1208, KOREAN_LINES, 0},
    {"ko.html", H, 1208, "<html><body><p>" KOREAN_LINES "</p></body></html>\n", 0},
    {"ko.xml", X, 1208, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<d>" KOREAN_LINES
                        "</d>\n", 0},
    {"ko.gpp", S, 1208, KOREAN_LINES, 0},
    {"ko16.txt", T, 1200, KOREAN_LINES, 0},
    {"ko16.html", H, 1200, "<html><body><p>" KOREAN_LINES "</p></body></html>\n", 0},
    {"ko16.xml", X, 1200, "<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n<d>"
                          KOREAN_LINES "</d>\n", 0},
    {"koeuc.txt", T, 970, KOREAN_LINES, 0},
    {"koeuc.html", H, 970, "<html><body><p>" KOREAN_LINES "</p></body></html>\n", 0},
    {"koeuc.xml", X, 970, "<?xml version=\"1.0\" encoding=\"EUC-KR\"?>\n<d>"
                          KOREAN_LINES "</d>\n", 0},
    {"ko949.txt", T, 1363, KOREAN_LINES, 0},
};

static char const* const koreanQueries[] = {
    SEOUL, INGU, SEOUL " " INGU, "\"" SEOUL " " INGU "\"", SEOUL INGU,
    "\xEC\x8B\x9C\xEC\x9D\xB8" /* 시인 */, DAEHAN, "\xEC\x88\x98\xEB\x8F\x84\xEC\x9D\xB4\xEB\x8B\xA4",
    DAEHAN " \xEC\x88\x98\xEB\x8F\x84\xEC\x9D\xB4\xEB\x8B\xA4",
    DAEHAN "\xEC\x88\x98\xEB\x8F\x84\xEC\x9D\xB4\xEB\x8B\xA4", HANGANG, "2026",
    HANGANG " 2026", "2026 10", "202610", "10", GANG, "10 " GANG, "940",
    "\xEC\x95\xBD" /* 약 */,
};

/* Documents of the set "numbers": the line_ends fixture's numbers at line
 * ends, under TreatNumbersAsWords = ON. */
static OifDocument numbersDocs[] = {
    {"access.log", T, 1208,
     "192.168.1.10 - - [10/Oct/2026:13:55:36 +0000] \"GET /a HTTP/1.1\" 200 2326\n"
     "10.0.0.7 - - [10/Oct/2026:13:55:37 +0000] \"GET /b HTTP/1.1\" 404 512\n"
     "172.16.0.3 - - [10/Oct/2026:13:55:38 +0000] \"GET /c HTTP/1.1\" 302 0\n", 0},
    {"table.csv", T, 1208, "id,qty,price\n2,5,9.50\n3,7,12\n4,11,0.5\r\n", 0},
    {"prices.txt", T, 1208,
     "pay 9.50\r\n10 items\r\nvalue 9.5\r\n\r\n1 after  \r\ntotal (42)\r\n"
     "[64] more\nalpha\nbeta\n", 0},
    {"table.html", H, 1208,
     "<table><tr><td>1234</td>\n<td>5678</td></tr></table>\n"
     "<ul><li>Price 250\n<li>300 units</ul>\n", 0},
    {"values.xml", X, 1208, "<r><v>4321\n8765</v></r>\n", 0},
    {"values.gpp", S, 1208, "count 4321\n8765 done\n", 0},
    {"windows1252.txt", T, 5348, "caf\xE9 9,50\nsize 2326\n10.0.0.7 ok\n", 0},
    {"access16.log", T, 1200, "size 2326\n10.0.0.7 ok\n", 0},
    {"kor.txt", T, 1208, HANGANG " 2026\n10 " GANG "\n", 0},
};

static char const* const numbersQueries[] = {
    "10.0.0.7", "172.16.0.3", "192.168.1.10", "2326", "512", "0",
    "232610.0.0.7", "512172.16.0.3", "2326 10.0.0.7", "610", "200 2326",
    "9.50", "2,5,9.50", "9.50 3", "9.503", "12", "124", "12 4", "0.5",
    "10", "9.5010", "9.50 10", "9.5", "1", "9.51", "42", "64", "4264",
    "1234", "5678", "12345678", "1234 5678", "250", "300", "250300",
    "4321", "8765", "43218765", "4321 8765", "items", "after", "alpha",
    "beta", "alphabeta", "alpha beta", "size", "ok", "2026", "202610",
    "2026 10", "caf\xC3\xA9",
};

#undef T
#undef H
#undef X
#undef S

int main(int argc, char** argv) {
  static OifSet const sets[] = {
      {"korean", OIF_SHIPPED_TEMPLATE("OFF"), koreanDocs,
       OIF_COUNT(koreanDocs), koreanQueries, OIF_COUNT(koreanQueries), 1},
      /* TreatNumbersAsWords ON: the highlighter gets the index's word rule */
      {"numbers", OIF_SHIPPED_TEMPLATE("ON"), numbersDocs,
       OIF_COUNT(numbersDocs), numbersQueries, OIF_COUNT(numbersQueries), 0},
  };
  return oifSetMain("line_words_fixture", sets, OIF_COUNT(sets), argc, argv);
}
