// Normalisers of the ASCII-based code pages: expected units of fixed texts,
// round trips of every character each page defines (checked against ICU),
// the output-full rule, half-/full-width equality, Shift-JIS kana and
// Korean joining.
#include <gtest/gtest.h>

#include "engine_test_util.hpp"
#include <unicode/uchar.h>
#include <unicode/ucnv.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "characters/voz_cpinfo.hpp"
#include "characters/voz_norm_ascii.hpp"
#include "characters/voz_norm_dbcs.hpp"

namespace {

using Bytes = std::vector<uint8_t>;

// Each char is copied as its byte value, so a literal such as "\xE9" gives the byte 0xE9 and not a
// negative number.
Bytes bytesOf(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Units of text as "hh.hh hh.hh ..." (two-byte units).
std::string hexUnits(const Bytes& u) {
    std::string r;
    char buf[8];
    // Reads only whole two-byte units. The i + 1 < size condition drops a trailing odd byte
    // instead of reading past the end, so {0x41, 0x01, 0x42} prints "41.01" and an empty or
    // one-byte vector prints "".
    for (size_t i = 0; i + 1 < u.size(); i += 2) {
        // The separator is added only once r holds an item. buf holds " hh.hh" (six characters)
        // plus the terminating NUL.
        snprintf(buf, sizeof buf, "%s%02X.%02X", r.empty() ? "" : " ", u[i],
                 u[i + 1]);
        r += buf;
    }
    return r;
}

// Runs vozCHconvert from state 0 and trims the output to the written length. len is in/out: it
// carries the room going in and the bytes written coming out. EXPECT rather than ASSERT lets a
// helper that returns a value record a failed status and still hand back the output.
Bytes convert(uint8_t code, const Bytes& text, uint8_t flag = 0,
              const GTRCREATEPARM* cparm = nullptr,
              VOZ_CONTTEXT* cont = nullptr) {
    // Two bytes per text byte plus 8 bytes of slack. For example, a 3-byte text gets 14 bytes of
    // room, enough for three two-byte units.
    Bytes out(text.size() * 2 + 8);
    int32_t len = static_cast<int32_t>(out.size());
    uint8_t state = 0;
    EXPECT_EQ(VOZ_CH_DONE, vozCHconvert(cpOf(code), text.data(),
                                        text.data() + text.size(), cont, flag,
                                        out.data(), &len, nullptr, cparm,
                                        &state));
    out.resize(static_cast<size_t>(len));
    return out;
}

// Unlike convert, the room is passed as its own argument and len starts at 0 to receive the count
// written. The same 2n + 8 room allows for units that expand back into two-byte characters.
Bytes unnormalize(uint8_t code, const Bytes& units, uint8_t flag = 0) {
    Bytes out(units.size() * 2 + 8);
    int32_t len = 0;
    uint8_t state = 0;
    EXPECT_EQ(VOZ_CH_DONE,
              vozCHunnormalize(cpOf(code), units.data(),
                               units.data() + units.size(), flag, out.data(),
                               static_cast<int32_t>(out.size()), &len, &state));
    out.resize(static_cast<size_t>(len));
    return out;
}

// One expectation row: a code page number, the input bytes, and the units that hexUnits should
// print for the converted text.
struct UnitCase {
    uint8_t code;
    Bytes text;
    const char* units;
};

// Maps the engine's page numbers to ICU converter names. Any other number, such as page 5, gives
// nullptr, so pages without an entry are checked only against fixed expectations.
const char* converterOf(uint8_t code) {
    switch (code) {
        case 6: return "cp850";
        case 7: return "ISO-8859-1";
        case 8: return "windows-1252";
        case 16: return "windows-1250";
        case 17: return "windows-1251";
        case 18: return "windows-1253";
        case 19: return "windows-1254";
        case 20: return "windows-1255";
        case 21: return "windows-1256";
        case 22: return "windows-1257";
        case 23: return "windows-1258";
        case 24: return "windows-874";
        case 1: return "Shift_JIS";
        case 2: return "Big5";
        case 3: return "windows-949";
        case 4: return "cp1383";
        case 9: return "windows-936";
        default: return nullptr;
    }
}

// Owns one ICU converter. The STOP callbacks make unmappable bytes or characters raise an error
// instead of a substitute, so decode reports -1 and encode an empty vector. Copying is deleted so
// that each converter is closed exactly once.
struct Icu {
    UConverter* cnv = nullptr;
    explicit Icu(const char* name) {
        UErrorCode e = U_ZERO_ERROR;
        cnv = ucnv_open(name, &e);
        ucnv_setToUCallBack(cnv, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr,
                            nullptr, &e);
        ucnv_setFromUCallBack(cnv, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr,
                              nullptr, &e);
    }
    ~Icu() { ucnv_close(cnv); }
    Icu(const Icu&) = delete;
    Icu& operator=(const Icu&) = delete;
    // The one code point of bytes, or -1.
    int32_t decode(const Bytes& b) {
        UChar out[4];
        UErrorCode e = U_ZERO_ERROR;
        // Clears state left by the previous call, so every decode starts from the initial shift
        // state, whatever was converted before.
        ucnv_reset(cnv);
        int32_t n = ucnv_toUChars(cnv, out, 4,
                                  reinterpret_cast<const char*>(b.data()),
                                  static_cast<int32_t>(b.size()), &e);
        if (U_FAILURE(e) || n < 1) return -1;
        UChar32 c;
        int32_t i = 0;
        // U16_NEXT reads one code point, joining a surrogate pair. If UTF-16 units remain, the
        // bytes held more than one character: two ASCII bytes give n = 2 and i = 1, so the result
        // is -1.
        U16_NEXT(out, i, n, c);
        return i == n ? c : -1;
    }
    Bytes encode(UChar32 c) {
        UChar in[2];
        int32_t n = 0;
        // Writes one or two UTF-16 units; in[2] has room for a surrogate pair.
        U16_APPEND_UNSAFE(in, n, c);
        char out[8];
        UErrorCode e = U_ZERO_ERROR;
        ucnv_reset(cnv);
        // A character the page cannot encode fails here and yields an empty vector. Callers reject
        // that through a size check or a comparison with the original bytes.
        int32_t m = ucnv_fromUChars(cnv, out, 8, in, n, &e);
        if (U_FAILURE(e)) return {};
        return Bytes(out, out + m);
    }
};

// The single-byte pages, each of which converterOf maps. They drive the per-character ICU check
// and the sentence-end check.
const uint8_t kSbcsCodes[] = {6, 7, 8, 16, 17, 18, 19, 20, 21, 22, 23, 24};

// Rows where the engine's tables deliberately differ from today's published
// page: 1252's 0x80-0x9F serve 1254 and 874 as well, Z caron was not yet in
// the page when the tables were fixed, and capital Y diaeresis folds onto
// 0xFF (checked in TextsGiveExpectedUnits).
bool fixedByDesign(uint8_t code, int b) {
    // A true result makes the ICU round-trip loop skip that byte. Page 24 skips its whole
    // 0x80..0x9F row, pages 8 and 19 skip three bytes, and every other page skips none.
    if (code == 24) return b >= 0x80 && b <= 0x9F;
    if (code == 8 || code == 19) return b == 0x8E || b == 0x9E || b == 0x9F;
    return false;
}

}  // namespace

// ---- single-byte family -------------------------------------------------------

TEST(NormSbcs, TextsGiveExpectedUnits) {
    // Each unit's first byte is the folded character and its second byte the class. "Ab 1." shows
    // A and b as 01 and 02, and Cyrillic 0xE0 and 0xC0 share first byte C0, so both cases of a
    // letter meet on one byte.
    const UnitCase cases[] = {
        {8, bytesOf("Ab 1."), "41.01 42.02 20.05 31.06 2E.04"},
        {8, {0x9F, 0xFF}, "FF.01 FF.02"},             // Y diaeresis pair
        {8, {0x9A, 0x8A, 0x9C, 0x83}, "8A.02 8A.01 8C.02 83.02"},
        {8, {0x81, 0x8D, 0x8E, 0x9E}, "81.05 8D.05 8E.05 9E.05"},
        {8, {0x7F}, "7F.04"},
        {7, {0xDF, 0xFF, 0xD7, 0xF7, 0xE9, 0xC9}, "DF.02 FF.02 D7.04 F7.04 C9.02 C9.01"},
        {7, {0x80, 0x9F}, "80.FF 9F.FF"},               // outside every range
        {20, {0xE0, 0xF0}, "E0.01 F0.01"},              // Hebrew: no case
        {24, {0xA1, 0xC1, 0xDB, 0xFF, 0xA0}, "A1.01 C1.01 DB.05 FF.05 A0.05"},
        {17, {0xE0, 0xC0}, "C0.02 C0.01"},              // Cyrillic a / A
        {18, {0xF2, 0xD3, 0xDC}, "D3.02 D3.01 A2.02"},  // final sigma folds
        {6, {0x82, 0x90, 0x81}, "90.02 90.01 9A.02"},   // 850 e-acute, u-uml
        {16, {0x9A, 0x8A, 0xB9}, "8A.02 8A.01 A5.02"},  // 1250 s-caron, a-ogonek
    };
    for (const UnitCase& c : cases) {
        EXPECT_EQ(c.units, hexUnits(convert(c.code, c.text)))
            << "code " << int(c.code) << " text " << hexUnits(c.text);
    }
}

TEST(NormSbcs, ControlBytesFollowTheFlag) {
    const Bytes text = {0x00, 0x09, 0x1F};
    // With flag 1 each control byte becomes the same 20.05 unit that a space gives. With flag 0
    // the byte is kept and marked FF, like bytes outside every range.
    EXPECT_EQ("20.05 20.05 20.05", hexUnits(convert(8, text, 1)));
    EXPECT_EQ("00.FF 09.FF 1F.FF", hexUnits(convert(8, text, 0)));
}

// Every character of every page: the unit's class agrees with ICU, and the
// text comes back as the page's upper-case form of the character.
TEST(NormSbcs, EveryCharacterRoundTripsAgainstIcu) {
    // Bytes 0x00..0x1F are left to ControlBytesFollowTheFlag. One converter is opened per page and
    // reused for all 224 bytes.
    for (uint8_t code : kSbcsCodes) {
        Icu icu(converterOf(code));
        for (int b = 0x20; b <= 0xFF; ++b) {
            if (fixedByDesign(code, b)) continue;
            const Bytes text = {static_cast<uint8_t>(b)};
            const Bytes units = convert(code, text);
            // Every single byte must give exactly one unit. The later reads of units[1] and
            // back[0] rely on this, so a failure stops the test.
            ASSERT_EQ(2u, units.size());
            const Bytes back = unnormalize(code, units);
            ASSERT_EQ(1u, back.size()) << "code " << int(code) << " byte " << b;
            const int32_t c = icu.decode(text);
            const uint8_t mark = units[1];
            // Bytes ICU cannot map, and control characters, must carry the blank or other mark.
            // Byte 0x7F may carry any mark, since page 8 gives it 7F.04.
            if (c < 0 || u_charType(c) == U_CONTROL_CHAR) {
                EXPECT_TRUE(mark == VOZ_MARK_BLANK || mark == VOZ_MARK_OTHER ||
                            b == 0x7F)
                    << "code " << int(code) << " byte " << b;
                continue;
            }
            // The class checks do not continue, so a digit or letter still goes on to the
            // round-trip check below.
            if (u_isdigit(c)) {
                EXPECT_EQ(VOZ_MARK_DIGIT, mark) << int(code) << "/" << b;
            }
            if (u_isUAlphabetic(c) && !u_isdigit(c)) {
                EXPECT_TRUE(mark == VOZ_MARK_UPPER || mark == VOZ_MARK_LOWER)
                    << "code " << int(code) << " byte " << b;
            }
            // Non-lower units, and lower-case letters the page has no other form for, must come
            // back as the same byte. On page 8, 'A' gives 41.01 and returns 0x41; 'b' gives 42.02
            // and returns 0x42, which differs from 0x62 and so falls through.
            if (mark != VOZ_MARK_LOWER || back[0] == b) {
                EXPECT_EQ(b, back[0]) << "code " << int(code) << " byte " << b;
                continue;
            }
            // A lower-case letter comes back as its upper-case partner, and
            // the partner's unit carries the same folded character.
            EXPECT_EQ(u_toupper(c), icu.decode(back))
                << "code " << int(code) << " byte " << b;
            const Bytes partner = convert(code, back);
            EXPECT_EQ(units[0], partner[0]);
            EXPECT_EQ(VOZ_MARK_UPPER, partner[1]);
        }
    }
}

TEST(NormSbcs, OutputFullStopsBeforeTheCharacterAndResumes) {
    const Bytes text = bytesOf("abc");
    // Three letters need 6 bytes but only 5 are given. Two units take 4 bytes, and the third needs
    // 2 where only 1 remains, so the conversion stops with len 4 and reports FULL.
    Bytes out(5, 0xEE);
    int32_t len = 5;
    uint8_t state = 0;
    EXPECT_EQ(VOZ_CH_FULL, vozCHconvert(cpOf(7), text.data(), text.data() + 3,
                                        nullptr, 0, out.data(), &len, nullptr,
                                        nullptr, &state));
    EXPECT_EQ(4, len);
    EXPECT_EQ(0xEE, out[4]);  // the odd byte of room stays untouched
    EXPECT_EQ("41.02 42.02", hexUnits(Bytes(out.begin(), out.begin() + 4)));
}

// Classes seen in the rows: 'A' for letters, 'N' for digits, 'B' for blanks and 'O' for the rest.
// A tab is 'B' only under flag 1, matching the unit it converts to. Page 5 has no ICU converter
// and is covered here.
TEST(NormSbcs, NextCharacterClasses) {
    const struct {
        uint8_t code;
        uint8_t byte;
        uint8_t flag;
        char cls;
    } cases[] = {
        {8, 'a', 0, 'A'}, {8, 0xC9, 0, 'A'}, {8, '7', 0, 'N'},
        {8, ' ', 0, 'B'}, {8, 0x09, 1, 'B'}, {8, 0x09, 0, 'O'},
        {8, '.', 0, 'O'}, {20, 0xE0, 0, 'A'}, {7, 0x85, 0, 'O'},
        {5, 'a', 0, 'A'}, {5, 0x82, 0, 'O'}, {5, '5', 0, 'N'},
    };
    for (const auto& c : cases) {
        const uint8_t* next = nullptr;
        uint8_t state = 0;
        EXPECT_EQ(c.cls, vozCHpointNextChar(c.code, &c.byte, &next,
                                            &c.byte + 1, nullptr, c.flag,
                                            nullptr, &state))
            << int(c.code) << "/" << int(c.byte);
        // Each single-byte character moves next exactly one byte past it.
        EXPECT_EQ(&c.byte + 1, next);
    }
}

TEST(NormSbcs, SecondFamily850KeepsClassAndByte) {
    // On page 5 the ASCII letters, punctuation and digits get the same units as page 8. Bytes
    // above 0x7F keep their own byte in the second position after a class byte (0x82 gives 01.82),
    // so they can be restored.
    EXPECT_EQ("41.01 41.02 23.04 2C.05 31.06 01.82 05.B0 FF.FF",
              hexUnits(convert(5, {'A', 'a', '#', ',', '1', 0x82, 0xB0, 0xFF})));
    const Bytes text = {'a', 'B', '#', 0x82, 0xB0, 0xFF, ' '};
    // Only lower-case ASCII changes on the way back ('a' becomes 'A'); 0x82, 0xB0 and 0xFF return
    // unchanged.
    EXPECT_EQ(Bytes({'A', 'B', '#', 0x82, 0xB0, 0xFF, ' '}),
              unnormalize(5, convert(5, text)));
    const uint8_t unit[2] = {0x01, 0x82};
    EXPECT_EQ(0x82, vozCHgetSBCSchar(cpOf(5), unit));
    // Every byte comes back, lower-case ASCII letters folded.
    for (int b = 0x20; b <= 0xFF; ++b) {
        const Bytes units = convert(5, {static_cast<uint8_t>(b)});
        const Bytes back = unnormalize(5, units);
        ASSERT_EQ(1u, back.size());
        // For example, 'q' (0x71) returns as 'Q' (0x51), and every other byte returns as itself.
        EXPECT_EQ(b >= 'a' && b <= 'z' ? b - 0x20 : b, back[0]) << b;
        EXPECT_EQ(back[0], vozCHgetSBCSchar(cpOf(5), units.data())) << b;
    }
}

// ---- double-byte pages -----------------------------------------------------------

TEST(NormDbcs, TextsGiveExpectedUnits) {
    GTRCREATEPARM special{};
    special.specialLength = 2;
    special.specialLetters[0] = '#';
    special.specialLetters[1] = '-';
    // The first row shows ASCII 'A' and full-width 82 60 both giving 41.01. Half-width kana
    // followed by a voiced or semi-voiced mark merge into one full-width unit where the pair
    // combines. A lead byte at the end, or one followed by a bad trail, gives FF.FF, and that
    // trail is then converted on its own.
    const UnitCase cases[] = {
        {1, {'A', 0x82, 0x60, 'a', 0x82, 0x81}, "41.01 41.01 41.02 41.02"},
        {1, {'!', 0x81, 0x49, '1', 0x82, 0x50}, "81.49 81.49 31.06 31.06"},
        {1, {0xB6, 0xDE}, "83.4B"},                  // voiced ka
        {1, {0xC5, 0xDE}, "83.69 81.4A"},            // na does not combine
        {1, {0xB3, 0xDE, 0xCA, 0xDF}, "83.94 83.70"},
        {1, {0x81, 0x40, 0x88, 0x9F}, "20.05 88.9F"},  // wide blank, kanji
        {1, {0x80, 0xA0, 0xFD}, "80.FF A0.FF FD.FF"},
        {1, {0x88}, "FF.FF"},                        // lead at the end
        {1, {0x88, 0x20}, "FF.FF 20.05"},            // lead, bad trail
        {2, {0xA2, 0xCF, 0xA2, 0xE9, 0xA3, 0x43, 0xA2, 0xAF}, "41.01 41.02 5A.02 30.06"},
        {2, {0xA1, 0x40, 0xA4, 0x40, '!'}, "20.05 A4.40 A1.49"},
        {3, {0xA3, 0xC1, 0xA3, 0xE1, 0xA3, 0xB0, 0xA1, 0xA1}, "41.01 41.02 30.06 20.05"},
        {3, {0x7F}, "FF.FF"},
        {4, {0xA3, 0xC1, 0x8B, 0xA1, 0xB0, 0xA1}, "41.01 8B.FF A1.B0 FF.FF"},
        {9, {0x81, 0x7F, 0x81, 0x80}, "FF.FF 7F.FF 81.80"},
    };
    for (const UnitCase& c : cases) {
        EXPECT_EQ(c.units, hexUnits(convert(c.code, c.text)))
            << "code " << int(c.code) << " text " << hexUnits(c.text);
    }
    // Special letters: ASCII and their full-width forms become letters.
    EXPECT_EQ("23.01 2D.01 2D.01 81.96",
              hexUnits(convert(1, {'#', '-', 0x81, 0x5D, '*'}, 0, &special)));
}

TEST(NormDbcs, FlatConversionIgnoresSpecialLetters) {
    GTRCREATEPARM special{};
    special.specialLength = 1;
    special.specialLetters[0] = '#';
    const uint8_t text[] = {'#'};
    uint8_t out[4];
    int32_t len = 4;
    uint8_t state = 0;
    // The flat call takes no create parameters, so '#' gets its full-width unit while the ordinary
    // conversion with the same special set makes it a letter.
    EXPECT_EQ(VOZ_CH_DONE, vozCHconvertFlat(cpOf(1), text, text + 1, nullptr,
                                            0, out, &len, nullptr, &state,
                                            VOZ_READING_NEWEST));
    EXPECT_EQ("81.F3", hexUnits(Bytes(out, out + len)));
    EXPECT_EQ("23.01", hexUnits(convert(1, {'#'}, 0, &special)));
}

TEST(NormDbcs, KanaTakesItsVoicedMarkFromTheContinuation) {
    const uint8_t next[] = {0xDF, 'x'};
    VOZ_CONTTEXT cont{next, next + 2};
    // The 0xDF starting the continuation merges with 0xCA into 83.70, and cont.text advances past
    // the one byte taken.
    EXPECT_EQ("83.70", hexUnits(convert(1, {0xCA}, 0, nullptr, &cont)));
    EXPECT_EQ(next + 1, cont.text);
    VOZ_CONTTEXT other{next + 1, next + 2};
    // A continuation that starts with 'x' gives the plain kana 83.6E and leaves cont.text where it
    // was.
    EXPECT_EQ("83.6E", hexUnits(convert(1, {0xCA}, 0, nullptr, &other)));
    EXPECT_EQ(next + 1, other.text);
    VOZ_CONTTEXT empty{next, next};  // never read beyond its end
    EXPECT_EQ("83.6E", hexUnits(convert(1, {0xCA}, 0, nullptr, &empty)));
}

// Half-width and full-width forms of ASCII letters and digits give one unit;
// the full-width forms are found through ICU.
TEST(NormDbcs, HalfAndFullWidthLettersAndDigitsMatch) {
    for (uint8_t code : {1, 2, 3, 4, 9}) {
        Icu icu(converterOf(code));
        for (int c = 0x30; c <= 0x7A; ++c) {
            if (!u_isalnum(c)) continue;
            // The full-width forms lie at 0xFF10 + (c - 0x30). For example, '0' gives 0xFF10, 'A'
            // (0x41) gives 0xFF21 and 'a' (0x61) gives 0xFF41. The u_isalnum filter skips ':'..'@'
            // and '['..'`'.
            Bytes full = icu.encode(0xFF10 + (c - 0x30));
            ASSERT_EQ(2u, full.size()) << int(code) << "/" << c;
            EXPECT_EQ(hexUnits(convert(code, {static_cast<uint8_t>(c)})),
                      hexUnits(convert(code, full)))
                << "code " << int(code) << " char " << char(c);
        }
    }
}

// Every double-byte character ICU knows in the page: one unit, which turns
// back into the same two bytes, except the wide blank and the full-width
// letters and digits (ASCII units) and the full-width punctuation whose unit
// the page's ASCII table also uses.
TEST(NormDbcs, EveryDoubleByteCharacterRoundTrips) {
    for (uint8_t code : {1, 2, 3, 4, 9}) {
        Icu icu(converterOf(code));
        int checked = 0;
        // A grid of 126 lead bytes by 191 trail bytes gives 24066 candidate pairs per page.
        for (int lead = 0x81; lead <= 0xFE; ++lead) {
            for (int trail = 0x40; trail <= 0xFE; ++trail) {
                const Bytes text = {static_cast<uint8_t>(lead),
                                    static_cast<uint8_t>(trail)};
                const int32_t c = icu.decode(text);
                // Pairs ICU cannot decode, and one-way mappings that re-encode to other bytes, are
                // skipped, so only canonical two-byte characters are checked.
                if (c < 0 || icu.encode(c) != text) continue;
                const Bytes units = convert(code, text);
                ASSERT_EQ(2u, units.size()) << int(code) << " " << hexUnits(text);
                const Bytes back = unnormalize(code, units);
                // The wide blank shares the unit of the ASCII space and so comes back as one byte
                // ' '.
                if (units == Bytes({0x20, 5})) {
                    EXPECT_EQ(Bytes({' '}), back);
                } else if (units[1] < 0x20) {
                    EXPECT_TRUE(u_isalnum(c)) << hexUnits(text);
                    EXPECT_EQ(1u, back.size());
                } else if (units[0] < 0x80) {
                    ADD_FAILURE() << "code " << int(code) << " " << hexUnits(text);
                } else {
                    EXPECT_EQ(text, back) << "code " << int(code) << " "
                                          << hexUnits(text);
                }
                ++checked;
            }
        }
        // The lower bound keeps the loop from passing by skipping nearly every pair, as happens
        // when decode returns -1 throughout.
        EXPECT_GT(checked, 5000) << "code " << int(code);
    }
}

TEST(NormDbcs, AsciiRoundTripGivesFoldedAndFullWidthForms) {
    const Bytes text = bytesOf("Ab1!");
    // Letters come back folded to ASCII upper case and digits stay ASCII, but '!' returns as the
    // page's full-width form: 81 49 on page 1 and A3 A1 on page 3.
    EXPECT_EQ(Bytes({'A', 'B', '1', 0x81, 0x49}), unnormalize(1, convert(1, text)));
    EXPECT_EQ(Bytes({'A', 'B', '1', 0xA3, 0xA1}), unnormalize(3, convert(3, text)));
}

TEST(NormDbcs, SingleByteCharacterOfUnits) {
    const struct {
        uint8_t code;
        uint8_t unit[2];
        uint8_t ch;
    } cases[] = {
        {1, {'A', 2}, 'a'},   {1, {'A', 1}, 'A'},   {1, {0x81, 0x49}, '!'},
        {1, {0x83, 0x41}, 0xB1}, {1, {0x88, 0x9F}, 0}, {2, {0xA1, 0x49}, '!'},
        {3, {0xA3, 0xA1}, '!'}, {4, {'7', 6}, '7'},  {9, {0xA3, 0xAE}, '.'},
    };
    // A lower-case mark gives 'a', full-width katakana 83 41 gives the half-width byte B1, and 88
    // 9F gives 0 because it has no single-byte form.
    for (const auto& c : cases)
        EXPECT_EQ(c.ch, vozCHgetSBCSchar(cpOf(c.code), c.unit)) << int(c.code);
}

TEST(NormDbcs, SentenceEnds) {
    const uint8_t sj[2] = {0x81, 0x42}, b5[2] = {0xA1, 0x43},
                  gb[2] = {0xA1, 0xA3}, dot[2] = {'.', 4};
    // Each page accepts only its own full stop. Big5's unit under page 1 is not one, the A1 A3
    // unit is one on pages 4 and 9 but not on page 3, and the '.' unit never is on a single-byte
    // page.
    EXPECT_EQ(1, vozCHsentenceEnd(cpOf(1), sj));
    EXPECT_EQ(1, vozCHsentenceEnd(cpOf(2), b5));
    EXPECT_EQ(1, vozCHsentenceEnd(cpOf(4), gb));
    EXPECT_EQ(1, vozCHsentenceEnd(cpOf(9), gb));
    EXPECT_EQ(0, vozCHsentenceEnd(cpOf(3), gb));
    EXPECT_EQ(0, vozCHsentenceEnd(cpOf(1), b5));
    for (uint8_t code : kSbcsCodes) EXPECT_EQ(0, vozCHsentenceEnd(cpOf(code), dot));
}

TEST(NormDbcs, NextCharacterStepsLikeTheConverter) {
    const struct {
        uint8_t code;
        Bytes text;
        char cls;
        int step;
    } cases[] = {
        {1, {0x82, 0x60}, 'A', 2}, {1, {0x82, 0x50}, 'N', 2},
        {1, {0x81, 0x40}, 'B', 2}, {1, {0x88, 0x9F}, 'O', 2},
        {1, {0xB6, 0xDE}, 'O', 2}, {1, {0x88}, 'O', 1},
        {2, {0xA2, 0xCF}, 'A', 2}, {3, {0xB0, 0xA1}, 'O', 2},
        {3, {0xB0, 0xA1, ' ', ' ', 0xB0, 0xA2}, 'O', 4},  // joined blanks
        {3, {0xB0, 0xA1, ' ', 'x'}, 'O', 2},
        {4, {0xA3, 0xB5}, 'N', 2}, {9, {'z'}, 'A', 1},
    };
    for (const auto& c : cases) {
        const uint8_t* next = nullptr;
        uint8_t state = 0;
        const uint8_t* t = c.text.data();
        EXPECT_EQ(c.cls, vozCHpointNextChar(c.code, t, &next, t + c.text.size(),
                                            nullptr, 0, nullptr, &state))
            << int(c.code) << " " << hexUnits(c.text);
        // The step equals the bytes the converter takes for one unit. A kana with its mark takes 2
        // and a lone lead byte takes 1. On page 3, blanks that lie between two syllables are taken
        // with the first one (step 4), while a blank before 'x' is not (step 2).
        EXPECT_EQ(c.step, next - t) << int(c.code) << " " << hexUnits(c.text);
    }
}

// ---- unnormalize room --------------------------------------------------------------

// A unit whose bytes do not all fit is not written: nothing lands beyond
// the capacity.
TEST(NormUnnormalize, NeverWritesBeyondCapacity) {
    const uint8_t units[] = {'A', 1, 0x88, 0x9F, 0x59, 0xA1};
    for (uint8_t code : {1, 3}) {
        for (int cap = 0; cap <= 4; ++cap) {
            uint8_t out[8];
            // The 0xEE fill exposes any byte written at or beyond cap, and len starts at -1 so a
            // missing update is visible. Every capacity from 0 to 4 is expected to end FULL.
            memset(out, 0xEE, sizeof out);
            int32_t len = -1;
            uint8_t state = 0;
            const int32_t rc = vozCHunnormalize(cpOf(code), units, units + 6,
                                                0, out, cap, &len, &state);
            EXPECT_EQ(VOZ_CH_FULL, rc) << int(code) << "/" << cap;
            EXPECT_LE(len, cap);
            for (int i = cap; i < 8; ++i) ASSERT_EQ(0xEE, out[i]) << cap;
        }
    }
}

// ---- Korean ---------------------------------------------------------------------------

TEST(NormKorean, BlanksBetweenSyllablesAreJoinedAway) {
    const Bytes text = {0xB0, 0xA1, ' ', ' ', 0xB3, 0xAA, 'x', ' ', 0xB0, 0xA2};
    // The two blanks between syllables vanish, and the following syllable's first byte changes
    // from B3 to 53. The blank between 'x' and a syllable stays 20.05.
    EXPECT_EQ("B0.A1 53.AA 58.02 20.05 B0.A2", hexUnits(convert(3, text)));
    Bytes flat(32);
    int32_t len = 32;
    uint8_t state = 0;
    // Flat conversion does no joining: both blanks stay and the syllable keeps B3 AA.
    vozCHconvertFlat(cpOf(3), text.data(), text.data() + text.size(), nullptr,
                     0, flat.data(), &len, nullptr, &state, VOZ_READING_NEWEST);
    flat.resize(static_cast<size_t>(len));
    EXPECT_EQ("B0.A1 20.05 20.05 B3.AA 58.02 20.05 B0.A2", hexUnits(flat));
    // Wide blanks and controls turned into blanks join too.
    EXPECT_EQ("B0.A1 53.AA", hexUnits(convert(3, {0xB0, 0xA1, 0xA1, 0xA1, 0x09,
                                                   0xB3, 0xAA}, 1)));
    // Back to text: flag 0 restores one space, other flags keep the unit.
    const Bytes units = convert(3, text);
    // Flag 0 turns the joined 53 AA back into a space plus B3 AA, and the folded 'x' returns as
    // 'X'.
    EXPECT_EQ(Bytes({0xB0, 0xA1, ' ', 0xB3, 0xAA, 'X', ' ', 0xB0, 0xA2}),
              unnormalize(3, units, 0));
    EXPECT_EQ(Bytes({0xB0, 0xA1, 0x53, 0xAA, 'X', ' ', 0xB0, 0xA2}),
              unnormalize(3, units, 1));
}

TEST(NormKorean, PositionMapFollowsTheJoinedSyllable) {
    const uint8_t text[] = {0xB0, 0xA1, ' ', ' ', 0xB3, 0xAA, 'q'};
    const uint8_t* src[4] = {text, text + 2, text + 4, text + 6};
    uint8_t* dst[4] = {};
    PTRDOCNORM map{};
    map.list[0] = {4, src, dst, 0};
    uint8_t out[16];
    int32_t len = 16;
    uint8_t state = 0;
    vozCHconvert(cpOf(3), text, text + 7, nullptr, 0, out, &len, &map, nullptr,
                 &state);
    // Three units are written: the first syllable, the joined syllable and 'q'. Every source
    // position is mapped, so the cursor ends at 4.
    EXPECT_EQ(6, len);
    EXPECT_EQ(out, dst[0]);
    EXPECT_EQ(out + 2, dst[1]);  // the dropped blank lands on the syllable
    EXPECT_EQ(out + 2, dst[2]);
    EXPECT_EQ(out + 4, dst[3]);
    EXPECT_EQ(4, map.list[0].cursor);
}

TEST(NormKorean, AlternativesSwitchPlainAndJoinedSyllables) {
    uint8_t units[] = {0xB0, 0xA1, 0x53, 0xAA, 'A', 1};
    RTRVWORDEXT word{};
    word.wi.type = 'W';
    word.wi.wordp = units;
    word.wi.wordlen = 6;
    word.wi.precision = 80;
    GTRSTATUS st{};
    // With precision 80 the plain syllable gets its joined form 50 A1 at weight 100, the joined
    // syllable gets its plain first byte B3 at weight 80, and the 'A' unit gets none.
    EXPECT_EQ(0, vozCHsetAlterChar(cpOf(3), &word, &st));
    ASSERT_NE(nullptr, word.alter_chars);
    EXPECT_EQ(1, word.alter_chars[0].count);
    EXPECT_EQ(0x50, word.alter_chars[0].alter[0].unit[0]);
    EXPECT_EQ(0xA1, word.alter_chars[0].alter[0].unit[1]);
    EXPECT_EQ(100, word.alter_chars[0].alter[0].weight);
    EXPECT_EQ(1, word.alter_chars[1].count);
    EXPECT_EQ(0xB3, word.alter_chars[1].alter[0].unit[0]);
    EXPECT_EQ(80, word.alter_chars[1].alter[0].weight);
    EXPECT_EQ(0, word.alter_chars[2].count);
    // The term call releases the alternatives and resets the pointer, so the next
    // vozCHsetAlterChar starts from nullptr.
    vozCHsetAlterCharTerm(&word);
    EXPECT_EQ(nullptr, word.alter_chars);

    // At precision 100 only the first unit gets an alternative; the joined syllable gets none.
    word.wi.precision = 100;  // exact: only the first unit
    EXPECT_EQ(0, vozCHsetAlterChar(cpOf(3), &word, &st));
    ASSERT_NE(nullptr, word.alter_chars);
    EXPECT_EQ(1, word.alter_chars[0].count);
    EXPECT_EQ(0, word.alter_chars[1].count);
    vozCHsetAlterCharTerm(&word);

    word.wi.wordp = units + 4;  // no Hangul: no buffer
    word.wi.wordlen = 2;
    // A word with no Hangul unit gets no buffer at all, and the status stays 0.
    EXPECT_EQ(0, vozCHsetAlterChar(cpOf(3), &word, &st));
    EXPECT_EQ(nullptr, word.alter_chars);
    EXPECT_EQ(0, st.retcode);
}

TEST(NormKorean, WordStarts) {
    const uint8_t units[] = {0xB0, 0xA1, 0xB0, 0xA2, 'A', 1, 0xB0, 0xA3,
                             0x50, 0xA4, 0xB0, 0xA5};
    // Observed results: a plain syllable after a plain syllable gives 'O', the 'A' unit gives 'N',
    // and the first unit, a syllable after 'A' and the joined 50 A4 give 'M'. A joined syllable at
    // the very start gives 'N'.
    const char expected[] = {'M', 'O', 'N', 'M', 'M', 'O'};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(expected[i], vozCHwordStart(cpOf(3), units, units + 2 * i))
            << "unit " << i;
    const uint8_t joinedFirst[] = {0x50, 0xA1};
    EXPECT_EQ('N', vozCHwordStart(cpOf(3), joinedFirst, joinedFirst));
}
