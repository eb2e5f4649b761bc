// The UTF-8 units of every character of the BMP in each character
// reading: the readings recorded by earlier releases keep the units they
// were made with (an index's keys are units), and the reading that reads
// signs and digits by their class differs from the one before it in the
// symbols and decimal digits the unit tables took for letters alone.
#include <gtest/gtest.h>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cstring>
#include <map>
#include <string>

#include "characters/voz_cut.hpp"
#include "characters/voz_norm_utf8.hpp"

namespace {

struct Unit {
    uint8_t b[3];
    bool operator==(const Unit& o) const { return memcmp(b, o.b, 3) == 0; }
};

// The unit of the code point c in the reading `reading`, as the
// converters of codes 34 and 37 make it.
Unit unitOf(UChar32 c, uint8_t reading) {
    GTRCREATEPARM parm{};
    parm.codeInfo[4] = reading;
    uint8_t text[4];
    int32_t n = 0;
    U8_APPEND_UNSAFE(text, n, c);
    VOZ_UTF8CHAR ch{};
    vozUTF8unit(text, text + n, nullptr, 0, &parm, &ch);
    Unit u;
    memcpy(u.b, ch.unit, 3);
    return u;
}

std::string at(UChar32 c) {
    char s[16];
    snprintf(s, sizeof s, "U+%04X", static_cast<unsigned>(c));
    return s;
}

// FNV-1a over the units of every code point of the BMP but the
// surrogates, in code point order.
uint64_t unitsDigest(uint8_t reading) {
    uint64_t h = 1469598103934665603ull;
    for (UChar32 c = 0; c <= 0xFFFF; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF) continue;
        const Unit u = unitOf(c, reading);
        for (uint8_t b : u.b) {
            h ^= b;
            h *= 1099511628211ull;
        }
    }
    return h;
}

// The digests of the units the releases that recorded each reading gave
// every character (taken from the release that recorded 7, 0771d74b, before
// reading 8 existed). A file without a record reads as the earlier reading
// kept; 4 to 6 read every character alike.
TEST(NormUtf8Readings, EveryEarlierReadingKeepsTheUnitsOfEveryBmpCharacter) {
    const std::map<uint8_t, uint64_t> made = {
        {VOZ_READING_EARLIER, 0xa86f6d801e8f267full},
        {VOZ_READING_TYPED, 0x456a09055871f4f7ull},
        {VOZ_READING_TYPED_FIRST, 0xb5ac8800dfc895c1ull},
        {VOZ_READING_EARLIER_KEPT, 0xa86f6d801e8f267full},
        {VOZ_READING_SYMBOLS, 0x456a09055871f4f7ull},
        {VOZ_READING_LINE_ENDS, 0x456a09055871f4f7ull},
        {VOZ_READING_LINE_WORDS, 0x456a09055871f4f7ull},
        {VOZ_READING_SCRIPTS, 0xe1695a4a61652935ull},
    };
    for (const auto& [reading, digest] : made)
        EXPECT_EQ(unitsDigest(reading), digest) << "reading " << int(reading);
}

bool isLetterMark(uint8_t m) {
    return m == VOZ_MARK_UPPER || m == VOZ_MARK_LOWER || m == VOZ_MARK_NOCASE ||
           m == VOZ_MARK_TURKISH_I;
}

// Reading 8 against 7, every code point of the BMP: a symbol (Sc, Sk, Sm,
// So) that 7 read as a letter or digit takes the punctuation mark, a
// decimal digit (Nd) that 7 read as a letter takes the digit's mark, each
// unit's other bytes kept (it unnormalises to itself); every other unit is
// the same. In reading 8 no symbol is of a word, and every decimal digit
// whose unit carries a mark is a digit.
TEST(NormUtf8Readings, SignsAndDigitsAloneReadOtherwiseInReadingEight) {
    std::map<int, int> changed;  // by u_charType
    for (UChar32 c = 0x80; c <= 0xFFFF; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF) continue;
        const Unit seven = unitOf(c, VOZ_READING_SCRIPTS);
        const Unit eight = unitOf(c, VOZ_READING_SIGNS_DIGITS);
        const bool symbol = (U_GET_GC_MASK(c) & U_GC_S_MASK) != 0;
        const bool digit = u_charType(c) == U_DECIMAL_DIGIT_NUMBER;
        Unit want = seven;
        if (symbol && vozIsAlphaNum(seven.b, 3)) want.b[2] = VOZ_MARK_PUNCT;
        if (digit && isLetterMark(seven.b[2])) want.b[2] = VOZ_MARK_DIGIT;
        EXPECT_TRUE(eight == want) << at(c);
        if (!(eight == seven)) ++changed[u_charType(c)];
        if (symbol) {
            EXPECT_FALSE(vozIsAlphaNum(eight.b, 3)) << at(c);
        }
        if (digit && eight.b[2] < 0x40) {
            EXPECT_EQ(eight.b[2], VOZ_MARK_DIGIT) << at(c);
        }
    }
    // The currency signs of Thai, Khmer, Bengali, Gujarati, Tamil and the
    // rial sign, the other symbols of those scripts and of Telugu,
    // Malayalam, Tibetan, ...; the digits of twenty scripts, Devanagari to
    // Ol Chiki (ICU 72).
    const std::map<int, int> want = {{U_CURRENCY_SYMBOL, 8},
                                     {U_MODIFIER_SYMBOL, 18},
                                     {U_MATH_SYMBOL, 1},
                                     {U_OTHER_SYMBOL, 97},
                                     {U_DECIMAL_DIGIT_NUMBER, 210}};
    EXPECT_EQ(changed, want);
}

}  // namespace
