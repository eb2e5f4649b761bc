// Tests of the call layer's line, word and document normalisation and its
// reverse conversion.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine_test_util.hpp"
#include "calls/voz_normline.hpp"
#include "characters/voz_cut.hpp"

namespace {

using Bytes = std::vector<uint8_t>;

std::string hex(const Bytes& b) { return hexGroups(b, 1); }

// Creation parameters of an index of the character reading `reading`,
// the word rule of the library's indexes (letters and digits).
GTRCREATEPARM readingParm(uint8_t reading) {
    GTRCREATEPARM p{};
    p.codeInfo[3] = 1;
    p.codeInfo[4] = reading;
    return p;
}

GTRCREATEPARM withSpecial(const char* letters) {
    GTRCREATEPARM p{};
    p.specialLength = (uint8_t)strlen(letters);
    memcpy(p.specialLetters, letters, p.specialLength);
    return p;
}

// vozNormalizeLine into a buffer of `room` bytes followed by guard bytes.
struct LineResult {
    Bytes out;
    int32_t len = -1;
    GTRSTATUS st{};
    bool guardIntact = true;
};

LineResult normLine(uint8_t code, const std::string& text, uint8_t mode,
                    const GTRCREATEPARM* cparm = nullptr, int32_t room = 256) {
    LineResult r;
    Bytes buf((size_t)room + 8, 0xCC);
    vozNormalizeLine(cpOf(code), (const uint8_t*)text.data(),
                     (int32_t)text.size(), buf.data(), room, &r.len, mode,
                     cparm, &r.st);
    for (size_t i = (size_t)room; i < buf.size(); ++i)
        r.guardIntact = r.guardIntact && buf[i] == 0xCC;
    r.out.assign(buf.begin(), buf.begin() + (r.len > 0 ? r.len : 0));
    return r;
}

// The units of `text` as one line (mode 0xE0): the reference for documents.
Bytes unitsOf(uint8_t code, const std::string& text) {
    LineResult r = normLine(code, text, VOZ_NORM_TEXT);
    EXPECT_EQ(r.st.retcode, 0) << text;
    return r.out;
}

Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

struct DocResult {
    Bytes units;
    GTRSTATUS st{};
};

DocResult normDoc(uint8_t code, const std::string& text,
                  PTRDOCNORM* bounds = nullptr, uint8_t mode = VOZ_NORM_TEXT,
                  const GTRCREATEPARM* cparm = nullptr) {
    DocResult r;
    uint8_t* buf = nullptr;
    int32_t len = -1;
    vozNormalizeDoc((const uint8_t*)text.data(), (int32_t)text.size(),
                    cpOf(code), mode, &buf, &len, bounds, cparm, &r.st);
    if (buf != nullptr && len > 0) r.units.assign(buf, buf + len);
    free(buf);
    return r;
}

}  // namespace

TEST(NormalizeLine, StripsBlanksAndConvertsUtf8) {
    LineResult blank = normLine(VOZ_CP_UTF8, "   ", VOZ_NORM_TEXT);
    EXPECT_EQ(blank.len, 0);
    EXPECT_EQ(blank.st.retcode, 0);
    LineResult ab = normLine(VOZ_CP_UTF8, "  ab  ", VOZ_NORM_TEXT);
    EXPECT_EQ(ab.st.retcode, 0);
    EXPECT_EQ(hex(ab.out), "21 41 02 21 42 02");
}

TEST(NormalizeLine, AdditionalAlphanumericsOnlyWithoutFlatMode) {
    const GTRCREATEPARM dash = withSpecial("-");
    EXPECT_EQ(hex(normLine(VOZ_CP_UTF8, "a-b", VOZ_NORM_TEXT, &dash).out),
              "21 41 02 21 2D 01 21 42 02");
    EXPECT_EQ(hex(normLine(VOZ_CP_UTF8, "a-b", VOZ_NORM_ITEM, &dash).out),
              "21 41 02 21 2D 04 21 42 02");
}

TEST(NormalizeLine, OutputOneUnitShortFailsWithoutWritingPastIt) {
    LineResult r = normLine(VOZ_CP_UTF8, "abc", VOZ_NORM_TEXT, nullptr, 6);
    EXPECT_EQ(r.st.retcode, VOZ_RC_CHARNORM);
    EXPECT_EQ(r.st.errcode, VOZ_EC_NORM_CONVERT);
    EXPECT_TRUE(r.guardIntact);
    EXPECT_LE(r.len, 6);
}

TEST(NormalizeWord, ModeOneIsTextModeOtherModesAreItemMode) {
    const GTRCREATEPARM dash = withSpecial("-");
    for (int mode : {1, 2, 7}) {
        uint8_t out[32];
        int32_t len = 0;
        GTRSTATUS st;
        memset(&st, 0x5A, sizeof st);  // an earlier failure is cleared
        vozNormalizeWord(VOZ_CP_UTF8, (const uint8_t*)" a-b ", 5, out,
                         sizeof out, &len, mode, &dash, &st);
        EXPECT_EQ(st.retcode, 0);
        EXPECT_EQ(st.errfname1[0], 0);
        const uint8_t lineMode = mode == 1 ? VOZ_NORM_TEXT : VOZ_NORM_ITEM;
        EXPECT_EQ(hex(Bytes(out, out + len)),
                  hex(normLine(VOZ_CP_UTF8, " a-b ", lineMode, &dash).out))
            << "mode " << mode;
    }
}

TEST(NormalizeDoc, JoinsLinesOfLettersWithOneBlankUnit) {
    const Bytes blank = {0x20, 0x05};
    const DocResult r = normDoc(VOZ_CP_88591, "alpha\nbeta");
    EXPECT_EQ(r.st.retcode, 0);
    EXPECT_EQ(hex(r.units),
              hex(cat({unitsOf(VOZ_CP_88591, "alpha"), blank,
                       unitsOf(VOZ_CP_88591, "beta")})));
    // Blank lines and blanks after a newline add nothing.
    EXPECT_EQ(hex(normDoc(VOZ_CP_88591, "  alpha \n\n   \n  \t\n   beta  \n").units),
              hex(r.units));
    EXPECT_TRUE(normDoc(VOZ_CP_88591, " \n  \n").units.empty());
}

TEST(NormalizeDoc, FullStopOfADirectlyJoinedLineIsMarkedNine) {
    const Bytes end = unitsOf(VOZ_CP_88591, "end");
    // The next line starts with a letter: blank between, stop unchanged.
    EXPECT_EQ(hex(normDoc(VOZ_CP_88591, "end.\nNext").units),
              hex(cat({end, {0x2E, 0x04, 0x20, 0x05},
                       unitsOf(VOZ_CP_88591, "Next")})));
    // Neither side is a letter: joined directly, the stop marked 9.
    EXPECT_EQ(hex(normDoc(VOZ_CP_88591, "end.\n(x").units),
              hex(cat({end, {0x2E, 0x09}, unitsOf(VOZ_CP_88591, "(x")})));
    // The last line's stop is not joined to anything.
    EXPECT_EQ(hex(normDoc(VOZ_CP_88591, "end.").units),
              hex(cat({end, {0x2E, 0x04}})));
}

TEST(NormalizeDoc, DoubleByteLinesJoinDirectly) {
    const std::string a = "\x82\xA0\x82\xA2";   // two hiragana
    const std::string b = "\x82\xA4";
    const Bytes ua = unitsOf(VOZ_CP_SJIS, a);
    const Bytes ub = unitsOf(VOZ_CP_SJIS, b);
    ASSERT_EQ(ua.size(), 4u);
    EXPECT_EQ(hex(normDoc(VOZ_CP_SJIS, a + "\n" + b).units),
              hex(cat({ua, ub})));
    Bytes stop = unitsOf(VOZ_CP_SJIS, ".");
    ASSERT_EQ(stop.size(), 2u);
    stop[1] = VOZ_MARK_LINE_STOP;
    EXPECT_EQ(hex(normDoc(VOZ_CP_SJIS, a + ".\n" + b).units),
              hex(cat({ua, stop, ub})));
}

namespace {

// The blank unit of a code page.
Bytes blankOf(uint8_t code) {
    uint8_t u[VOZ_UNIT_MAX] = {};
    const VOZ_CPINFO cp = cpOf(code);
    vozCHcpy(cp, u, ' ', nullptr);
    return Bytes(u, u + vozCHlen(cp));
}

// How a reading joins two lines: directly (J), through a blank unit (P),
// or as the two lines give on one line with a blank between them (T: for
// two Hangul syllables the next one's joined form); S: directly, the full
// stop that ends the first line marked 9.
enum Joint { J, P, T, S };

// Two lines of a code page and how the readings 4 (symbols), 5 (line
// ends), 6 (line words) and 7 (scripts, an index made now) join them
// under the word rule `rule` (1: letters and digits; 0,
// TreatNumbersAsWords = ON: letters).
enum Seven { AsSix, SevenJ, SevenP };
struct LineEnd {
    const char* what;
    uint8_t code;
    std::string first, second;
    Joint four, five, six;
    uint8_t rule = 1;
    // The units the reading 4 made where they differ from all three.
    const char* fourHex = nullptr;
    Seven seven = AsSix;
};

#define KANJI_SJIS "\x93\x8C\x8B\x9E\x93s\x82\xCC\x93V"  // 東京都の天
#define KANA_SJIS "\x8B" "C\x82\xCD"                     // 気は
#define KANJI_EUC "\xC5\xEC\xB5\xFE\xC5\xD4\xA4\xCE\xC5\xB7"
#define KANA_EUC "\xB5\xA4\xA4\xCF"
#define KANJI_UTF8 "\xE6\x9D\xB1\xE4\xBA\xAC\xE9\x83\xBD\xE3\x81\xAE\xE5\xA4\xA9"
#define KANA_UTF8 "\xE6\xB0\x97\xE3\x81\xAF"
#define HAN_UTF8 "\xE4\xB8\xAD\xE5\x8D\x8E\xE4\xBA\xBA\xE6\xB0\x91\xE5\x85\xB1"
#define HAN2_UTF8 "\xE5\x92\x8C\xE5\x9B\xBD"
#define STOP_UTF8 "\xE3\x80\x82"                          // 。
#define HANGUL_UTF8 "\xED\x95\x9C\xEA\xB5\xAD"            // 한국
#define HANGUL2_UTF8 "\xEC\x96\xB4"                       // 어
#define SEOUL_UTF8 "\xEC\x84\x9C\xEC\x9A\xB8"             // 서울
#define INGU_UTF8 "\xEC\x9D\xB8\xEA\xB5\xAC"              // 인구
#define SEOUL_EUCKR "\xBC\xAD\xBF\xEF"
#define INGU_EUCKR "\xC0\xCE\xB1\xB8"
#define HANGUL_EBCDIC "\x0E\x88\x61\x88\x62\x0F"          // two syllables
#define HANGUL2_EBCDIC "\x0E\x88\x81\x0F"
#define DBCS_EBCDIC "\x0E\x45\x41\x45\x42\x0F"
#define KKK_UTF8 "\xE3\x85\x8B\xE3\x85\x8B\xE3\x85\x8B"        // ㅋㅋㅋ
#define HH_UTF8 "\xE3\x85\x8E\xE3\x85\x8E"                    // ㅎㅎ
#define KK_EUCKR "\xA4\xBB\xA4\xBB"
#define HH_EUCKR "\xA4\xBE\xA4\xBE"
#define CONJOINING_UTF8 "\xE1\x84\x8F\xE1\x85\xB3"            // 크
#define HALFWIDTH_JAMO_UTF8 "\xEF\xBE\xBB\xEF\xBE\xBB"        // ﾻﾻ
#define KAKAKU_UTF8 "\xE4\xBE\xA1\xE6\xA0\xBC\xE3\x81\xAF"  // 価格は
#define EN_UTF8 "\xE5\x86\x86\xE3\x81\xA7\xE3\x81\x99"      // 円です
#define FW123_UTF8 "\xEF\xBC\x91\xEF\xBC\x92\xEF\xBC\x93"   // １２３
#define FW4_UTF8 "\xEF\xBC\x94"                                // ４
#define FWAB_UTF8 "\xEF\xBC\xA1\xEF\xBD\x82"                   // Ａｂ
#define FWCD_UTF8 "\xEF\xBC\xA3\xEF\xBD\x84"                   // Ｃｄ
#define FW12_SJIS "\x82\x50\x82\x51"
#define FW3EN_SJIS "\x82\x52\x89\x7E"                          // ３円
#define FW12_EUCJP "\xA3\xB1\xA3\xB2"
#define FW3EN_EUCJP "\xA3\xB3\xB1\xDF"
#define AR0123_UTF8 "\xD9\xA0\xD9\xA1\xD9\xA2\xD9\xA3"       // ٠١٢٣
#define AR4567_UTF8 "\xD9\xA4\xD9\xA5\xD9\xA6\xD9\xA7"
#define FA0123_UTF8 "\xDB\xB0\xDB\xB1\xDB\xB2\xDB\xB3"       // ۰۱۲۳
#define FA4567_UTF8 "\xDB\xB4\xDB\xB5\xDB\xB6\xDB\xB7"

const LineEnd kLineEnds[] = {
    {"log size, next address", VOZ_CP_UTF8, "200 2326", "10.0.0.7 ok", J, P, P},
    {"decimal, number", VOZ_CP_UTF8, "pay 9.50", "10 items", J, P, P},
    // Punctuation on both sides parts the numbers anyway.
    {"numbers beside brackets", VOZ_CP_UTF8, "total (42)", "[64] more", J, J, J},
    {"number, bracket", VOZ_CP_UTF8, "total 42", "[64] more", J, P, P},
    {"csv cells", VOZ_CP_UTF8, "2,pear,5", "3,plum,7", J, P, P},
    {"letters", VOZ_CP_UTF8, "alpha", "beta", P, P, P},
    {"Cyrillic", VOZ_CP_UTF8, "\xD0\xBF\xD1\x80\xD0\xB8", "\xD0\xBC\xD0\xB8\xD1\x80", P, P, P},
    {"letter, number", VOZ_CP_UTF8, "caf\xC3\xA9", "42", P, P, P},
    {"Japanese", VOZ_CP_UTF8, KANJI_UTF8, KANA_UTF8, J, J, J},
    {"Chinese", VOZ_CP_UTF8, HAN_UTF8, HAN2_UTF8, J, J, J},
    // Half-width katakana are letters: only their script joins them.
    {"half-width katakana", VOZ_CP_UTF8, "\xEF\xBD\xB6\xEF\xBE\x80", "\xEF\xBD\xB6\xEF\xBE\x85",
     J, J, J},
    {"ideographic stop, Han", VOZ_CP_UTF8, KANJI_UTF8 STOP_UTF8, HAN2_UTF8, J, J, J},
    {"Han, number", VOZ_CP_UTF8, KANJI_UTF8, "2026", J, P, P},
    {"number, Han", VOZ_CP_UTF8, "42", HAN2_UTF8, J, P, P},
    // Korean is written with blanks: the line end is the blank a reader
    // sees, which the converter keeps as the next syllable's joined form.
    {"Hangul", VOZ_CP_UTF8, HANGUL_UTF8, HANGUL2_UTF8, J, J, T},
    {"Hangul words", VOZ_CP_UTF8, SEOUL_UTF8, INGU_UTF8, J, J, T},
    {"Hangul, full stop", VOZ_CP_UTF8, SEOUL_UTF8 ".", INGU_UTF8, S, S, T},
    {"Hangul, Han", VOZ_CP_UTF8, HANGUL_UTF8, HAN2_UTF8, J, J, T},
    {"Han, Hangul", VOZ_CP_UTF8, HAN2_UTF8, HANGUL_UTF8, J, J, T},
    {"Hangul, number", VOZ_CP_UTF8, SEOUL_UTF8, "2026", J, P, P},
    {"Hangul, letters", VOZ_CP_UTF8, SEOUL_UTF8, "Seoul", P, P, P},
    {"EUC-KR Hangul", VOZ_CP_KOKR, SEOUL_EUCKR, INGU_EUCKR, J, J, T},
    {"EUC-KR Hangul, full stop", VOZ_CP_KOKR, SEOUL_EUCKR ".", INGU_EUCKR, S, S, T},
    {"EUC-KR numbers", VOZ_CP_KOKR, "size 2326", "10.0.0.7", J, P, P},
    {"EBCDIC Korean Hangul", VOZ_CP_EBCDIC_KOKR, HANGUL_EBCDIC, HANGUL2_EBCDIC, J, J, T},
    {"windows-1252 numbers", VOZ_CP_1252, "size 2326", "10.0.0.7", J, P, P},
    {"windows-1252 letters", VOZ_CP_1252, "caf\xE9", "na\xEFve", P, P, P},
    {"latin-1 decimal", VOZ_CP_88591, "9,50", "10", J, P, P},
    {"Shift-JIS numbers", VOZ_CP_SJIS, "size 2326", "10.0.0.7", J, P, P},
    {"Shift-JIS Japanese", VOZ_CP_SJIS, KANJI_SJIS, KANA_SJIS, J, J, J},
    {"Shift-JIS kanji, number", VOZ_CP_SJIS, KANJI_SJIS, "10", J, P, P},
    {"EUC-JP numbers", VOZ_CP_EUCJP, "size 2326", "10.0.0.7", J, P, P},
    {"EUC-JP Japanese", VOZ_CP_EUCJP, KANJI_EUC, KANA_EUC, J, J, J},
    {"EBCDIC numbers", VOZ_CP_EBCDIC_LATINKANJI, "\xF2\xF3\xF2\xF6", "\xF1\xF0K\xF0", J, P, P},
    {"EBCDIC double-byte", VOZ_CP_EBCDIC_LATINKANJI, DBCS_EBCDIC, DBCS_EBCDIC, J, J, J},
    // The readings before kept the double-byte state of a stretch whose
    // shift-in the line's end stripped: the next line's digits were read
    // as one double-byte character.
    {"EBCDIC double-byte, number", VOZ_CP_EBCDIC_KANAKANJI, DBCS_EBCDIC, "\xF1\xF0", J, P, P, 1,
     "45 41 45 42 F1 F0"},
    // TreatNumbersAsWords = ON: numbers are no parts of the word rule, but
    // a number at a line end and the next line's are two words.
    {"rule 0: log size, next address", VOZ_CP_UTF8, "200 2326", "10.0.0.7 ok", J, J, P, 0},
    {"rule 0: csv cells", VOZ_CP_UTF8, "2,pear,5", "3,plum,7", J, J, P, 0},
    {"rule 0: decimal, number", VOZ_CP_UTF8, "pay 9.50", "10 items", J, J, P, 0},
    {"rule 0: number, bracket", VOZ_CP_UTF8, "total 42", "[64] more", J, J, P, 0},
    {"rule 0: numbers beside brackets", VOZ_CP_UTF8, "total (42)", "[64] more", J, J, J, 0},
    {"rule 0: letters", VOZ_CP_UTF8, "alpha", "beta", P, P, P, 0},
    {"rule 0: Han, number", VOZ_CP_UTF8, KANJI_UTF8, "2026", J, J, P, 0},
    {"rule 0: Hangul", VOZ_CP_UTF8, SEOUL_UTF8, INGU_UTF8, J, J, T, 0},
    {"rule 0: windows-1252 numbers", VOZ_CP_1252, "size 2326", "10.0.0.7", J, J, P, 0},
    {"rule 0: Shift-JIS numbers", VOZ_CP_SJIS, "size 2326", "10.0.0.7", J, J, P, 0},
    {"rule 0: EUC-KR numbers", VOZ_CP_KOKR, "size 2326", "10.0.0.7", J, J, P, 0},
    {"rule 0: EBCDIC numbers", VOZ_CP_EBCDIC_LATINKANJI, "\xF2\xF3\xF2\xF6", "\xF1\xF0K\xF0",
     J, J, P, 0},
    // Arabic-Indic and Persian digits are digits, parted at a line end.
    {"Arabic-Indic digits", VOZ_CP_UTF8, AR0123_UTF8, AR4567_UTF8, J, P, P},
    {"Persian digits", VOZ_CP_UTF8, FA0123_UTF8, FA4567_UTF8, J, P, P},
    {"Arabic-Indic digits, quote", VOZ_CP_UTF8, AR0123_UTF8, "\xC2\xAB" AR4567_UTF8, J, P, P},
    {"rule 0: Persian digits", VOZ_CP_UTF8, FA0123_UTF8, FA4567_UTF8, J, J, P, 0},
    // Hangul jamo are Hangul, written with blanks: in the reading 7 a line
    // end between them is the blank a reader sees.
    {"compatibility jamo", VOZ_CP_UTF8, KKK_UTF8, HH_UTF8, J, J, J, 1, nullptr, SevenP},
    {"jamo, Hangul syllables", VOZ_CP_UTF8, KKK_UTF8, SEOUL_UTF8, J, J, P},
    {"Hangul syllables, jamo", VOZ_CP_UTF8, SEOUL_UTF8, KKK_UTF8, J, J, P},
    {"jamo, full stop", VOZ_CP_UTF8, KKK_UTF8, ".", J, J, J, 1, nullptr, SevenP},
    {"conjoining jamo, letters", VOZ_CP_UTF8, CONJOINING_UTF8, CONJOINING_UTF8, P, P, P},
    // Half-width jamo read as the conjoining ones, which are letters.
    {"half-width jamo", VOZ_CP_UTF8, HALFWIDTH_JAMO_UTF8, HALFWIDTH_JAMO_UTF8, P, P, P},
    {"rule 0: compatibility jamo", VOZ_CP_UTF8, KKK_UTF8, HH_UTF8, J, J, J, 0, nullptr, SevenP},
    {"EUC-KR jamo", VOZ_CP_KOKR, KK_EUCKR, HH_EUCKR, J, J, J, 1, nullptr, SevenP},
    // Full-width digits and Latin letters are set as the Han and kana
    // around them: in the reading 7 they join like them.
    {"full-width digits, Japanese", VOZ_CP_UTF8, KAKAKU_UTF8 FW123_UTF8, FW4_UTF8 EN_UTF8, J, P,
     P, 1, nullptr, SevenJ},
    {"full-width letters", VOZ_CP_UTF8, FWAB_UTF8, FWCD_UTF8, P, P, P, 1, nullptr, SevenJ},
    {"Han, full-width digits", VOZ_CP_UTF8, KAKAKU_UTF8, FW123_UTF8, J, P, P, 1, nullptr, SevenJ},
    {"full-width digits, Han", VOZ_CP_UTF8, FW123_UTF8, EN_UTF8, J, P, P, 1, nullptr, SevenJ},
    {"rule 0: full-width digits", VOZ_CP_UTF8, FW123_UTF8, FW4_UTF8, J, J, P, 0, nullptr,
     SevenJ},
    {"full-width, ASCII digits", VOZ_CP_UTF8, FW123_UTF8, "4", J, P, P},
    {"ASCII, full-width digits", VOZ_CP_UTF8, "123", FW4_UTF8, J, P, P},
    {"full-width digit, letters", VOZ_CP_UTF8, FW123_UTF8, "abc", P, P, P},
    {"Shift-JIS full-width digits", VOZ_CP_SJIS, FW12_SJIS, FW3EN_SJIS, J, P, P, 1, nullptr,
     SevenJ},
    {"Shift-JIS kanji, full-width digits", VOZ_CP_SJIS, KANJI_SJIS, FW12_SJIS, J, P, P, 1, nullptr,
     SevenJ},
    {"EUC-JP full-width digits", VOZ_CP_EUCJP, FW12_EUCJP, FW3EN_EUCJP, J, P, P, 1, nullptr,
     SevenJ},
};

}  // namespace

// A line end parts the words on its two sides, as a reader sees them,
// but between two characters of scripts written without spaces, where a
// word broken at the line end stays whole: in every code page and for a
// line end of LF, CR LF, one after blanks, and a blank line between.
// Between two Hangul words it gives what a blank on one line gives (the
// phrase is found as typed), and under either word rule a number at a
// line end is a word; so are Hangul jamo, and full-width digits and
// letters join like the Han and kana around them. An index of an earlier
// reading keeps its joining: 4 directly unless a single-byte letter
// stands on one side; 5 Hangul directly, and numbers directly under the
// rule 0; 6 jamo directly, full-width digits and letters parted.
TEST(NormalizeDoc, LineEndsPartWordsButInScriptsWithoutSpaces) {
    for (const LineEnd& c : kLineEnds) {
        const Bytes a = unitsOf(c.code, c.first);
        const Bytes b = unitsOf(c.code, c.second);
        ASSERT_FALSE(a.empty() || b.empty()) << c.what;
        const char* blank = vozCPisEbcdic(c.code) ? "\x40" : " ";
        const struct {
            uint8_t reading;
            Joint joint;
        } readings[] = {{VOZ_READING_SYMBOLS, c.four},
                        {VOZ_READING_LINE_ENDS, c.five},
                        {VOZ_READING_LINE_WORDS, c.six},
                        {VOZ_READING_SCRIPTS, c.seven == AsSix    ? c.six
                                              : c.seven == SevenJ ? J
                                                                  : P}};
        for (const auto& r : readings) {
            GTRCREATEPARM parm = readingParm(r.reading);
            parm.codeInfo[3] = c.rule;
            const Bytes typed =
                normLine(c.code, c.first + blank + c.second, VOZ_NORM_TEXT, &parm).out;
            Bytes stopped = a;
            stopped.back() = VOZ_MARK_LINE_STOP;
            const Bytes want = r.joint == J   ? cat({a, b})
                               : r.joint == S ? cat({stopped, b})
                               : r.joint == P ? cat({a, blankOf(c.code), b})
                                              : typed;
            if (r.joint == T) {
                // As typed on one line, which no other joint gives.
                EXPECT_NE(hex(typed), hex(cat({a, b}))) << c.what;
            }
            for (const char* end : {"\n", "\r\n", " \t\n", "\n\n", "\n  \n\r\n"}) {
                const std::string text = c.first + end + c.second;
                const std::string got =
                    hex(normDoc(c.code, text, nullptr, VOZ_NORM_TEXT, &parm).units);
                EXPECT_EQ(got, r.reading == VOZ_READING_SYMBOLS && c.fourHex != nullptr
                                   ? c.fourHex
                                   : hex(want))
                    << c.what << ", reading " << int(r.reading) << ", line end "
                    << hex(Bytes(end, end + strlen(end)));
            }
        }
    }
}

namespace {

// The units of a document of the lines `lines` (no blanks at their edges)
// as each line end alone makes them: the lines' own units, and between two
// the joint vozLineJoint gives for that line end, asked afresh.
Bytes jointByJoint(uint8_t code, const std::vector<std::string>& lines,
                   const GTRCREATEPARM& parm) {
    const VOZ_CPINFO cp = cpOf(code);
    const int16_t width = vozCHlen(cp);
    const uint8_t ctl = VOZ_NORM_TEXT & VOZ_NORM_CTL_AS_BLANK;
    Bytes all;
    const std::string* before = nullptr;
    for (const std::string& line : lines) {
        Bytes units = normLine(code, line, VOZ_NORM_TEXT, &parm).out;
        if (!all.empty()) {
            const auto* first = (const uint8_t*)line.data();
            const auto* prevFirst = (const uint8_t*)before->data();
            const VozPrevLine prev{prevFirst, prevFirst + before->size(), 0};
            uint8_t* lastUnit = all.data() + all.size() - width;
            switch (vozLineJoint(cp, ctl, first, first + line.size(), prev,
                                 lastUnit, &parm, 0, true)) {
                case VozLineJoint::Joined:
                    vozCHjoinUnit(cp, lastUnit, units.data());
                    break;
                case VozLineJoint::Blank: {
                    const Bytes blank = blankOf(code);
                    all.insert(all.end(), blank.begin(), blank.end());
                    break;
                }
                case VozLineJoint::Direct:
                    if (vozCHcmp(cp, lastUnit, '.', &parm) == 0)
                        vozCHmarkUnit_Set('L', lastUnit, VOZ_MARK_LINE_STOP,
                                          width);
                    break;
            }
        }
        all.insert(all.end(), units.begin(), units.end());
        before = &line;
    }
    return all;
}

}  // namespace

// A document's line ends answer as each one alone does, however often its
// edges came before beside other lines: every ordered pair of the lines
// below meets once in one document (an edge repeated with upper and lower
// case, special letters, digits, marks 9 already set, ASCII and non-ASCII
// characters of one lead byte, a line of no unit), in every reading that
// parts lines, under both word rules, with and without a special letter.
TEST(NormalizeDoc, EveryLineEndOfADocumentAnswersAsTheLineEndAlone) {
    const struct {
        uint8_t code;
        std::vector<std::string> lines;
    } pages[] = {
        {VOZ_CP_UTF8,
         {"alpha", "Beta", "A", "y", "i", "I", "q", "42", "x1", "(42)", "end.",
          ".", "#tag", "a#", ";", "{", "Q.", "\xC2\xAD", "ab\xC2\xAD",
          KANJI_UTF8, KANA_UTF8 STOP_UTF8, SEOUL_UTF8, INGU_UTF8 ".",
          HANGUL2_UTF8, KKK_UTF8, CONJOINING_UTF8, FW123_UTF8, FWAB_UTF8,
          AR0123_UTF8, "\xD9\x81\xD9\x8A", "\xD0\xBF\xD1\x80\xD0\xB8",
          "caf\xC3\xA9", "\xC2\xAB" AR4567_UTF8, "3" FW4_UTF8}},
        {VOZ_CP_KOKR,
         {"size", "2326", "10.", "#x", "A", "y", SEOUL_EUCKR, INGU_EUCKR ".",
          KK_EUCKR, "(7)"}},
    };
    for (const auto& page : pages) {
        const size_t n = page.lines.size();
        std::vector<std::string> doc;
        for (size_t i = 0; i < n; ++i) {
            for (size_t j = 0; j < n; ++j) {
                doc.push_back(page.lines[i]);
                doc.push_back(page.lines[j]);
            }
        }
        std::string text;
        for (const std::string& line : doc) text += line + "\n";
        for (uint8_t reading : {VOZ_READING_LINE_ENDS, VOZ_READING_LINE_WORDS,
                                VOZ_READING_SCRIPTS}) {
            for (uint8_t rule : {0, 1}) {
                for (const char* special : {"", "#"}) {
                    GTRCREATEPARM parm = withSpecial(special);
                    parm.codeInfo[3] = rule;
                    parm.codeInfo[4] = reading;
                    EXPECT_EQ(hex(normDoc(page.code, text, nullptr,
                                          VOZ_NORM_TEXT, &parm).units),
                              hex(jointByJoint(page.code, doc, parm)))
                        << "code " << int(page.code) << ", reading "
                        << int(reading) << ", rule " << int(rule)
                        << ", special '" << special << "'";
                }
            }
        }
    }
}

TEST(NormalizeDoc, BoundaryPointersLandOnTheirCharactersUnits) {
    const std::string text = "ab \n  cd\n";
    const uint8_t* t = (const uint8_t*)text.data();
    // Boundaries at 'a', the blank after "ab", the newline, 'c', 'd' and
    // the end of the text; fields at 'b' and past the last character.
    // Pointers into stripped blanks land on the next character's unit
    // (behind the joining blank), those never reached at the end.
    const uint8_t* src0[] = {t, t + 2, t + 3, t + 6, t + 7, t + 9};
    const uint8_t* src1[] = {t + 1, t + 8};
    uint8_t* out0[6] = {};
    uint8_t* out1[2] = {};
    PTRDOCNORM map{};
    map.list[0] = {6, src0, out0, 0};
    map.list[1] = {2, src1, out1, 0};
    uint8_t* buf = nullptr;
    int32_t len = 0;
    GTRSTATUS st{};
    vozNormalizeDoc(t, (int32_t)text.size(), cpOf(VOZ_CP_88591),
                    VOZ_NORM_TEXT, &buf, &len, &map, nullptr, &st);
    ASSERT_EQ(st.retcode, 0);
    ASSERT_EQ(len, 5 * 2);  // a b blank c d
    const long want0[] = {0, 6, 6, 6, 8, 10};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(out0[i] - buf, want0[i]) << i;
    EXPECT_EQ(out1[0] - buf, 2);
    EXPECT_EQ(out1[1] - buf, 10);
    EXPECT_EQ(map.list[0].cursor, 6);
    EXPECT_EQ(map.list[1].cursor, 2);
    free(buf);
}

TEST(UnnormalizeLine, RoundTripsAndClosesAShiftedRun) {
    // Letters come back as their folded form.
    const Bytes units = unitsOf(VOZ_CP_88591, "Word");
    uint8_t out[16];
    int32_t len = 0;
    GTRSTATUS st{};
    vozUnnormalizeLine(cpOf(VOZ_CP_88591), units.data(), (int32_t)units.size(),
                       out, sizeof out, &len, VOZ_NORM_TEXT, &st);
    EXPECT_EQ(st.retcode, 0);
    EXPECT_EQ(std::string((char*)out, (size_t)len), "WORD");

    // Double-byte EBCDIC: the text comes back with its shift-in byte.
    const Bytes dbcs = unitsOf(VOZ_CP_EBCDIC_KANAKANJI, "\x0E\x45\x41\x45\x42\x0F");
    ASSERT_EQ(dbcs.size(), 4u);
    vozUnnormalizeLine(cpOf(VOZ_CP_EBCDIC_KANAKANJI), dbcs.data(), 4, out,
                       sizeof out, &len, VOZ_NORM_TEXT, &st);
    EXPECT_EQ(st.retcode, 0);
    EXPECT_EQ(hex(Bytes(out, out + len)), "0E 45 41 45 42 0F");

    // No room for the shift-in: a full output, nothing written past it.
    uint8_t small[8];
    memset(small, 0xCC, sizeof small);
    vozUnnormalizeLine(cpOf(VOZ_CP_EBCDIC_KANAKANJI), dbcs.data(), 4, small, 5,
                       &len, VOZ_NORM_TEXT, &st);
    EXPECT_EQ(st.retcode, VOZ_RC_CHARNORM);
    EXPECT_EQ(st.errcode, VOZ_EC_UNNORM_CONVERT);
    EXPECT_EQ(small[5], 0xCC);
}
