/* script_words_fixture.c: makes the fixtures that keep how a release of
 * the line-words reading (an index it made records CharacterReading = 6)
 * read the characters that later readings read by their script:
 *   - the punctuation of Ethiopic, Khmer, Sinhala, Canadian syllabics,
 *     Balinese, Thai, Limbu and Tai Tham joined the words beside it
 *     ("ናት።" one word, "ናት" not found), Hangul compatibility jamo at a
 *     line end joined directly ("ㅋㅋㅋㅎㅎ" one word), and full-width
 *     digits and letters at a Japanese line end parted ("１２３" and
 *     "４" two words) (set "scripts", the shipped template's settings);
 *   - Arabic-Indic and Persian digits at line ends (set "digits"): the
 *     index numbers every word as readings since do; the marks recorded
 *     are that release's, which fell one character early after each such
 *     line end.
 *
 *   script_words_fixture scripts|digits <out> <scratch>
 *       the documents (<out>/docs/<set>, listed in <out>/documents.txt),
 *       the index <set> made of them in <out>/indexes, and its answer to
 *       every query of the set's table, a line each, in
 *       <out>/answers-<set>.txt (erfAnswer, tools/earlier_reading_fixture.h).
 *
 * tools/make_script_words_fixture.sh builds this program against the
 * release whose answers are to be kept and runs it. Documents not in
 * UTF-8 are the UTF-8 ones converted by that release's own converter.
 * Exit codes: 0 done, 1 a failed call (said on standard error), 2 usage. */
#include "itl_api.h"
#include "one_index_fixture.h"

#define T ItlEnDocumentFormat_Text
#define H ItlEnDocumentFormat_Html

/* Ethiopic: ከተማ ናት። ሰላም፡ለዓለም፡ይሁን፤ ቡና፣ ሻይ */
#define ETH_CITY "\xE1\x8A\xA8\xE1\x89\xB0\xE1\x88\x9B"
#define ETH_NAT "\xE1\x8A\x93\xE1\x89\xB5"
#define ETH_SELAM "\xE1\x88\xB0\xE1\x88\x8B\xE1\x88\x9D"
#define ETH_LEALEM "\xE1\x88\x88\xE1\x8B\x93\xE1\x88\x88\xE1\x88\x9D"
#define ETH_YIHUN "\xE1\x8B\xAD\xE1\x88\x81\xE1\x8A\x95"
#define ETH_BUNA "\xE1\x89\xA1\xE1\x8A\x93"
#define ETH_SHAY "\xE1\x88\xBB\xE1\x8B\xAD"
#define ETH_LINE                                                          \
  ETH_CITY " " ETH_NAT "\xE1\x8D\xA2 " ETH_SELAM "\xE1\x8D\xA1" ETH_LEALEM \
  "\xE1\x8D\xA1" ETH_YIHUN "\xE1\x8D\xA4 " ETH_BUNA "\xE1\x8D\xA3 " ETH_SHAY
/* Khmer ខ្មែរ។ ជា៕, Sinhala ලංකා෴ අද, Canadian ᐊᐃ᙮ ᐅ, Balinese ᬩᬮᬶ᭞ ᬅ,
 * Thai ๏ไทย๚ ลาว, Limbu ᤕᤠ᥄ ᤁ, Tai Tham ᨠᩣ᪨ ᨡ */
#define KHMER "\xE1\x9E\x81\xE1\x9F\x92\xE1\x9E\x98\xE1\x9F\x82\xE1\x9E\x9A"
#define KHMER2 "\xE1\x9E\x87\xE1\x9E\xB6"
#define SINHALA "\xE0\xB6\xBD\xE0\xB6\x82\xE0\xB6\x9A\xE0\xB7\x8F"
#define SINHALA2 "\xE0\xB6\x85\xE0\xB6\xAF"
#define CANADIAN "\xE1\x90\x8A\xE1\x90\x83"
#define CANADIAN2 "\xE1\x90\x85"
#define BALI "\xE1\xAC\xA9\xE1\xAC\xAE\xE1\xAC\xB6"
#define BALI2 "\xE1\xAC\x85"
#define THAI "\xE0\xB9\x84\xE0\xB8\x97\xE0\xB8\xA2"
#define THAI2 "\xE0\xB8\xA5\xE0\xB8\xB2\xE0\xB8\xA7"
#define LIMBU "\xE1\xA4\x95\xE1\xA4\xA0"
#define LIMBU2 "\xE1\xA4\x81"
#define TAITHAM "\xE1\xA8\xA0\xE1\xA9\xA3"
#define TAITHAM2 "\xE1\xA8\xA1"
#define OTHER_LINES                                                       \
  KHMER "\xE1\x9F\x94 " KHMER2 "\xE1\x9F\x95\n"                           \
  SINHALA "\xE0\xB7\xB4 " SINHALA2 "\n"                                   \
  CANADIAN "\xE1\x99\xAE " CANADIAN2 "\n"                                 \
  BALI "\xE1\xAD\x9E " BALI2 "\n"                                         \
  "\xE0\xB9\x8F" THAI "\xE0\xB9\x9A " THAI2 "\n"                          \
  LIMBU "\xE1\xA5\x84 " LIMBU2 "\n"                                       \
  TAITHAM "\xE1\xAA\xA8 " TAITHAM2 "\n"
/* Hangul compatibility jamo: ㅋㅋㅋ / ㅎㅎ 좋아요 */
#define KKK "\xE3\x85\x8B\xE3\x85\x8B\xE3\x85\x8B"
#define HH "\xE3\x85\x8E\xE3\x85\x8E"
#define JOA "\xEC\xA2\x8B\xEC\x95\x84\xEC\x9A\x94"
#define JAMO_LINES KKK "\n" HH " " JOA "\n" KKK " " HH " end\n"
/* Full-width digits and letters at a Japanese line end:
 * 価格は１２３ / ４円です。 / 型番ＡＢ / ＣＤです。 */
#define FW123 "\xEF\xBC\x91\xEF\xBC\x92\xEF\xBC\x93"
#define FW4 "\xEF\xBC\x94"
#define FWAB "\xEF\xBC\xA1\xEF\xBC\xA2"
#define FWCD "\xEF\xBC\xA3\xEF\xBC\xA4"
#define KAKAKU "\xE4\xBE\xA1\xE6\xA0\xBC\xE3\x81\xAF"
#define ENDESU "\xE5\x86\x86\xE3\x81\xA7\xE3\x81\x99\xE3\x80\x82"
#define KATABAN "\xE5\x9E\x8B\xE7\x95\xAA"
#define DESU "\xE3\x81\xA7\xE3\x81\x99\xE3\x80\x82"
#define FULLWIDTH_LINES KAKAKU FW123 "\n" FW4 ENDESU "\n" KATABAN FWAB "\n" FWCD DESU "\n"

static OifDocument scriptsDocs[] = {
    {"ethiopic.txt", T, 1208, ETH_LINE "\n", 0},
    {"ethiopic.html", H, 1208, "<p>" ETH_LINE "</p>\n", 0},
    {"others.txt", T, 1208, OTHER_LINES, 0},
    {"jamo.txt", T, 1208, JAMO_LINES, 0},
    {"jamo.html", H, 1208, "<p>" JAMO_LINES "</p>\n", 0},
    {"jamo16.txt", T, 1200, JAMO_LINES, 0},
    {"jamoeuc.txt", T, 970, JAMO_LINES, 0},
    {"fullwidth.txt", T, 1208, FULLWIDTH_LINES, 0},
    {"fullwidth.html", H, 1208, "<p>" FULLWIDTH_LINES "</p>\n", 0},
    {"fullwidth16.txt", T, 1200, FULLWIDTH_LINES, 0},
    {"fullwidthsjis.txt", T, 943, FULLWIDTH_LINES, 0},
    {"fullwidtheuc.txt", T, 954, FULLWIDTH_LINES, 0},
};

static char const* const scriptsQueries[] = {
    ETH_CITY, ETH_NAT, ETH_NAT "\xE1\x8D\xA2", ETH_SELAM, ETH_LEALEM, ETH_YIHUN,
    ETH_BUNA, ETH_BUNA "\xE1\x8D\xA3", ETH_SHAY, ETH_SELAM " " ETH_LEALEM,
    KHMER, KHMER "\xE1\x9F\x94", KHMER2, SINHALA, SINHALA "\xE0\xB7\xB4",
    CANADIAN, BALI, THAI, "\xE0\xB9\x8F" THAI "\xE0\xB9\x9A", THAI2, LIMBU,
    TAITHAM, TAITHAM2,
    KKK, HH, KKK HH, KKK " " HH, "\"" KKK " " HH "\"", JOA,
    FW123, FW4, FW123 FW4, "\xEF\xBC\x92\xEF\xBC\x93\xEF\xBC\x94", FWAB, FWCD,
    FWAB FWCD, KAKAKU FW123, "1234", "123", "ABCD", "AB",
};

/* Arabic-Indic and Persian digits at line ends, and a next line that
 * starts with punctuation: رقم ٠١٢٣ / ٤٥٦٧ والسنة جديدة / hello world */
#define RAQM "\xD8\xB1\xD9\x82\xD9\x85"
#define AR0123 "\xD9\xA0\xD9\xA1\xD9\xA2\xD9\xA3"
#define AR4567 "\xD9\xA4\xD9\xA5\xD9\xA6\xD9\xA7"
#define WALSANA "\xD9\x88\xD8\xA7\xD9\x84\xD8\xB3\xD9\x86\xD8\xA9"
#define JADIDA "\xD8\xAC\xD8\xAF\xD9\x8A\xD8\xAF\xD8\xA9"
#define SHOMARE "\xD8\xB4\xD9\x85\xD8\xA7\xD8\xB1\xD9\x87"
#define FA0123 "\xDB\xB0\xDB\xB1\xDB\xB2\xDB\xB3"
#define FA4567 "\xDB\xB4\xDB\xB5\xDB\xB6\xDB\xB7"
#define SAL "\xD8\xB3\xD8\xA7\xD9\x84"
#define ARABIC_LINES RAQM " " AR0123 "\n" AR4567 " " WALSANA " " JADIDA "\nhello world\n"
#define PERSIAN_LINES SHOMARE " " FA0123 "\r\n" FA4567 " " SAL "\r\nhello world\r\n"
#define QUOTED_LINES                                                         \
  RAQM " " AR0123 "\n\xC2\xAB" AR4567 "\xC2\xBB " WALSANA "\n" FA0123 "\n" \
  "(" FA4567 ") " SAL "\nhello world\n"

static OifDocument digitsDocs[] = {
    {"arabic.txt", T, 1208, ARABIC_LINES, 0},
    {"arabic.html", H, 1208, "<p>" ARABIC_LINES "</p>\n", 0},
    {"arabic16.txt", T, 1200, ARABIC_LINES, 0},
    {"persian.txt", T, 1208, PERSIAN_LINES, 0},
    {"quoted.txt", T, 1208, QUOTED_LINES, 0},
};

static char const* const digitsQueries[] = {
    "hello", "world", "hello world", AR0123, AR4567, AR0123 AR4567,
    AR0123 " " AR4567, WALSANA, JADIDA, FA0123, FA4567, SAL, RAQM, SHOMARE,
};

#undef T
#undef H

int main(int argc, char** argv) {
  static OifSet const sets[] = {
      {"scripts", OIF_SHIPPED_TEMPLATE("OFF"), scriptsDocs,
       OIF_COUNT(scriptsDocs), scriptsQueries, OIF_COUNT(scriptsQueries), 1},
      {"digits", OIF_SHIPPED_TEMPLATE("OFF"), digitsDocs,
       OIF_COUNT(digitsDocs), digitsQueries, OIF_COUNT(digitsQueries), 1},
  };
  return oifSetMain("script_words_fixture", sets, OIF_COUNT(sets), argc, argv);
}
