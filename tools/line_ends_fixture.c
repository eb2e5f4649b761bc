/* line_ends_fixture.c: makes the fixture that keeps how a release of the
 * symbols reading (an index it made records CharacterReading = 4) joined
 * the lines of a document: directly, without a blank, unless a letter
 * stood on one side of the line end. A number that ended a line and one
 * that started the next became one word (an access log's size and the
 * next line's address "232610.0.0.7", a table's cells "12345678"), while
 * a Japanese or Chinese word broken at a line end stayed whole. Indexes
 * made now part the words at a line end but between characters of
 * scripts written without spaces; an index made then answers as it did.
 *
 *   line_ends_fixture <out> <scratch>
 *       the documents (<out>/docs/lines, listed in <out>/documents.txt),
 *       the index "lines" (the shipped template's settings) made of them
 *       in <out>/indexes, and its answer to every query of the table, a
 *       line each, in <out>/answers-lines.txt: the query C-escaped, a tab,
 *       its answer (erfAnswer, tools/earlier_reading_fixture.h).
 *
 * tools/make_line_ends_fixture.sh builds this program against the release
 * whose answers are to be kept, with tools/one_index_fixture.c and the
 * probes of tools/earlier_reading_fixture.c, and runs it. Exit codes: 0
 * done, 1 a failed call (said on standard error), 2 usage. */
#include "itl_api.h"
#include "one_index_fixture.h"

#define T ItlEnDocumentFormat_Text
#define H ItlEnDocumentFormat_Html
#define X ItlEnDocumentFormat_Xml

/* UTF-8 unless the CCSID says otherwise: 5348 windows-1252, 943
 * Shift-JIS, 954 EUC-JP, 500 EBCDIC (its line end the byte 0x25). */
static OifDocument const kDocuments[] = {
    {"access.log", T, 1208,
     "192.168.1.10 - - [10/Oct/2026:13:55:36 +0000] \"GET /a HTTP/1.1\" 200 2326\n"
     "10.0.0.7 - - [10/Oct/2026:13:55:37 +0000] \"GET /b HTTP/1.1\" 404 512\n"
     "172.16.0.3 - - [10/Oct/2026:13:55:38 +0000] \"GET /c HTTP/1.1\" 302 0\n", 0},
    {"table.csv", T, 1208, "2,pear,5\n3,plum,7\n", 0},
    {"prices.txt", T, 1208,
     "pay 9.50\r\n10 items\r\nvalue 9.5\r\n\r\n1 after  \r\ntotal (42)\r\n"
     "[64] more\n", 0},
    {"table.html", H, 1208,
     "<table><tr><td>1234</td>\n<td>5678</td></tr></table>\n"
     "<ul><li>Price 250\n<li>300 units</ul>\n", 0},
    {"values.xml", X, 1208, "<r><v>4321\n8765</v></r>\n", 0},
    {"cjk.txt", T, 1208,
     /* 東京都の天 / 気は晴れ。/ 中华人民共 / 和国の旗 / 終わり. / 次の文 */
     "\xE6\x9D\xB1\xE4\xBA\xAC\xE9\x83\xBD\xE3\x81\xAE\xE5\xA4\xA9\n"
     "\xE6\xB0\x97\xE3\x81\xAF\xE6\x99\xB4\xE3\x82\x8C\xE3\x80\x82\n"
     "\xE4\xB8\xAD\xE5\x8D\x8E\xE4\xBA\xBA\xE6\xB0\x91\xE5\x85\xB1\n"
     "\xE5\x92\x8C\xE5\x9B\xBD\xE3\x81\xAE\xE6\x97\x97\n"
     "\xE7\xB5\x82\xE3\x82\x8F\xE3\x82\x8A.\n"
     "\xE6\xAC\xA1\xE3\x81\xAE\xE6\x96\x87\n", 0},
    {"letters.txt", T, 1208,
     /* привет / мир café / naïve */
     "\xD0\xBF\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82\n"
     "\xD0\xBC\xD0\xB8\xD1\x80 caf\xC3\xA9\nna\xC3\xAFve\n", 0},
    {"windows1252.txt", T, 5348, "caf\xE9 9,50\nsize 2326\n10.0.0.7 ok\n", 0},
    {"sjis.txt", T, 943,
     "\x93\x8C\x8B\x9E\x93s\x82\xCC\x93V\r\n\x8B" "C\x82\xCD\x90\xB0\x82\xEA\r\n"
     "size 2326\r\n10.0.0.7 ok\r\n", 0},
    {"eucjp.txt", T, 954,
     "\xC5\xEC\xB5\xFE\xC5\xD4\xA4\xCE\xC5\xB7\n\xB5\xA4\xA4\xCF\xC0\xB2\xA4\xEC\n"
     "size 2326\n10.0.0.7 ok\n", 0},
    {"ebcdic.txt", T, 500,
     "\xA2\x89\xA9\x85@\xF2\xF3\xF2\xF6%\xF1\xF0K\xF0K\xF0K\xF7@\x96\x92%", 0},
};

#undef T
#undef H
#undef X

static char const* const kQueries[] = {
    "10.0.0.7", "172.16.0.3", "192.168.1.10", "2326", "512", "0",
    "232610.0.0.7", "512172.16.0.3", "2326 10.0.0.7", "5", "3", "53",
    "5 3", "9.50", "10", "9.5010", "9.50 10", "9.5", "1", "9.51", "42", "64",
    "4264", "1234", "5678", "12345678", "1234 5678", "250", "300", "250300",
    "4321", "8765", "43218765", "4321 8765", "items", "after",
    /* 東京都の天気, 天気, 晴れ, 中华人民共和国, 終わり, 次の文 */
    "\xE6\x9D\xB1\xE4\xBA\xAC\xE9\x83\xBD\xE3\x81\xAE\xE5\xA4\xA9\xE6\xB0\x97",
    "\xE5\xA4\xA9\xE6\xB0\x97", "\xE6\x99\xB4\xE3\x82\x8C",
    "\xE4\xB8\xAD\xE5\x8D\x8E\xE4\xBA\xBA\xE6\xB0\x91\xE5\x85\xB1\xE5\x92\x8C"
    "\xE5\x9B\xBD",
    "\xE7\xB5\x82\xE3\x82\x8F\xE3\x82\x8A", "\xE6\xAC\xA1\xE3\x81\xAE\xE6\x96\x87",
    /* привет, мир, приветмир, café, naïve, mircafé */
    "\xD0\xBF\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82", "\xD0\xBC\xD0\xB8\xD1\x80",
    "\xD0\xBF\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82\xD0\xBC\xD0\xB8\xD1\x80",
    "caf\xC3\xA9", "na\xC3\xAFve", "size", "ok",
};

int main(int argc, char** argv) {
  static char const kTemplate[] = OIF_SHIPPED_TEMPLATE("OFF");
  static OifFixture const kFixture = {
      "line_ends_fixture", "lines", "lines", kTemplate,
      kDocuments, sizeof kDocuments / sizeof *kDocuments,
      kQueries, sizeof kQueries / sizeof *kQueries};
  return oifMain(&kFixture, argc, argv);
}
