// Tests of the item keys: golden numeric keys, a randomized order and round
// trip over doubles of every class, and character item keys.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "calls/voz_itemkey.hpp"
#include "characters/voz_cpinfo.hpp"
#include "ti_test_util.hpp"

namespace {

// Keys are byte vectors, so operator< gives the bytewise order that the order test compares with
// numeric order.
typedef std::vector<uint8_t> Bytes;

// Builds the key of v for item with 2-byte units into a buffer pre-filled with 0xEE. The returned
// length must lie in 1..VOZ_DOUBLE_KEY_MAX, and every byte past it must still be 0xEE, so any
// write beyond the reported length fails the test.
Bytes numKey(double v, int32_t item) {
    uint8_t out[VOZ_DOUBLE_KEY_MAX + 4];
    std::memset(out, 0xEE, sizeof out);
    int32_t n = vozNormalizeDouble(&v, item, 2, out);
    EXPECT_GT(n, 0);
    EXPECT_LE(n, VOZ_DOUBLE_KEY_MAX);
    for (size_t i = static_cast<size_t>(n); i < sizeof out; ++i)
        EXPECT_EQ(out[i], 0xEE) << "written past the key";
    return Bytes(out, out + n);
}

// Compares doubles by bit pattern, so -0.0 and +0.0 and the exact bits of a denormal are told
// apart where == would call them equal.
uint64_t bitsOf(double v) {
    uint64_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

// Each case fixes the exact key bytes, then checks that decoding restores both the item and the
// value.
TEST(NumericItemKey, GoldenKeysDecodeBack) {
    struct Case {
        double value;
        int32_t item;
        Bytes key;
    } cases[] = {
        {-2.5, 5, {0x05, 0x1F, 0x3F, 0xFB, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {-1.0, 5, {0x05, 0x1F, 0x40, 0x0F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {0.0, 5, {0x05, 0x1F, 0x80, 0x00}},
        {1.0, 5, {0x05, 0x1F, 0xBF, 0xF0}},
        {2.5, 5, {0x05, 0x1F, 0xC0, 0x04}},
        {1.0, 200, {0x80, 0x1F, 0xC8, 0xBF, 0xF0, 0x00}},
        {-0.0, 5, {0x05, 0x1F, 0x80, 0x00}},  // the key of +0.0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        Bytes key = numKey(c.value, c.item);
        EXPECT_EQ(key, c.key);
        int32_t item = -1;
        double back = -99;
        ASSERT_EQ(vozUnnormalizeDouble(key.data(), static_cast<int32_t>(key.size()),
                                       &item, &back), 0);
        EXPECT_EQ(item, c.item);
        // c.value == 0 holds for both signed zeros, so the -0.0 case expects the bits of +0.0
        // back, matching its shared key.
        EXPECT_EQ(bitsOf(back), bitsOf(c.value == 0 ? 0.0 : c.value));
    }
    // Only a unit width of 2 is accepted: width 3 returns -1, here even with a null output buffer.
    EXPECT_EQ(vozNormalizeDouble(&cases[0].value, 5, 3, nullptr), -1)
        << "numeric keys have 2-byte units only";
}

// Keys of 1 and 2 bytes are both too short to decode. A refused decode must leave item and value
// as they were, which the sentinels 7 and 3 check.
TEST(NumericItemKey, ShortKeysAreRefused) {
    const uint8_t key[] = {0x80, 0x1F};
    int32_t item = 7;
    double v = 3;
    EXPECT_EQ(vozUnnormalizeDouble(key, 1, &item, &v), -1);
    EXPECT_EQ(vozUnnormalizeDouble(key, 2, &item, &v), -1) << "3-byte head";
    EXPECT_EQ(item, 7);
    EXPECT_EQ(v, 3);
}

TEST(NumericItemKey, NegativeDenormalsSortBelowZero) {
    // A negative whose top byte is exactly 0x80 must be inverted like any
    // other negative; setting its sign bit left it above +0 and above 1.
    const double tiny = -std::numeric_limits<double>::denorm_min();
    const double small = -std::numeric_limits<double>::min();
    // The chain -1 < -min normal < -denorm_min < 0 must hold bytewise, covering negatives from the
    // normal range down to the smallest denormal.
    EXPECT_LT(numKey(tiny, 5), numKey(0.0, 5));
    EXPECT_LT(numKey(small, 5), numKey(tiny, 5));
    EXPECT_LT(numKey(-1.0, 5), numKey(small, 5));
    int32_t item;
    double back;
    Bytes key = numKey(tiny, 5);
    ASSERT_EQ(vozUnnormalizeDouble(key.data(), static_cast<int32_t>(key.size()),
                                   &item, &back), 0);
    // The decode must undo the inversion exactly, giving back the tiny negative bit for bit.
    EXPECT_EQ(bitsOf(back), bitsOf(tiny));
}

// Picks one of four classes with equal chance. These are a listed special value, a random denormal
// (random 52-bit mantissa, zero exponent, random sign bit), a quarter step in -250..250 that makes
// exact ties likely for the equality checks, or random bits. NaN is replaced by 0.5 because it has
// no numeric order.
double randomDouble(std::mt19937_64& rng) {
    const double specials[] = {0.0,
                               -0.0,
                               std::numeric_limits<double>::infinity(),
                               -std::numeric_limits<double>::infinity(),
                               std::numeric_limits<double>::denorm_min(),
                               -std::numeric_limits<double>::denorm_min(),
                               std::numeric_limits<double>::max(),
                               -std::numeric_limits<double>::max(),
                               1.0,
                               -1.0};
    switch (rng() % 4) {
    case 0: return specials[rng() % (sizeof specials / sizeof specials[0])];
    case 1: {  // a denormal of either sign
        uint64_t bits = (rng() & ((uint64_t{1} << 52) - 1)) | (rng() & (uint64_t{1} << 63));
        double d;
        std::memcpy(&d, &bits, sizeof d);
        return d;
    }
    case 2: return static_cast<double>(static_cast<int64_t>(rng() % 2001) - 1000) / 4;
    default: {  // any finite value
        uint64_t bits = rng();
        double d;
        std::memcpy(&d, &bits, sizeof d);
        return std::isnan(d) ? 0.5 : d;
    }
    }
}

TEST(NumericItemKey, BytewiseOrderIsNumericOrderAndKeysDecode) {
    std::mt19937_64 rng(testSeed());
    struct Entry {
        int32_t item;
        double value;
        Bytes key;
    };
    std::vector<Entry> entries;
    for (int i = 0; i < 4000; ++i) {
        // One draw in three takes item 126, 127 or 128; the rest take 1..32767, so pairs with
        // equal items are common.
        int32_t item = rng() % 3 == 0 ? static_cast<int32_t>(rng() % 3) + 126
                                      : static_cast<int32_t>(rng() % 32767) + 1;
        double v = randomDouble(rng);
        entries.push_back({item, v, numKey(v, item)});
        int32_t backItem;
        double back;
        const Bytes& k = entries.back().key;
        ASSERT_EQ(vozUnnormalizeDouble(k.data(), static_cast<int32_t>(k.size()),
                                       &backItem, &back), 0);
        ASSERT_EQ(backItem, item);
        ASSERT_EQ(bitsOf(back), bitsOf(v == 0 ? 0.0 : v)) << v;
    }
    // Picks 20000 random pairs, possibly the same entry twice. Key order must equal order by item
    // then value. Key equality must equal numeric equality, so -0.0 and 0.0 must share one key.
    for (int i = 0; i < 20000; ++i) {
        const Entry& a = entries[rng() % entries.size()];
        const Entry& b = entries[rng() % entries.size()];
        // std::vector compares bytewise, a proper prefix first.
        bool numLess = a.item < b.item || (a.item == b.item && a.value < b.value);
        bool numEqual = a.item == b.item && a.value == b.value;
        ASSERT_EQ(a.key < b.key, numLess) << a.item << " " << a.value << " vs "
                                          << b.item << " " << b.value;
        ASSERT_EQ(a.key == b.key, numEqual);
    }
}

// Zero-initialises the struct, sets only its code and lets vozCHsetCPInfo fill in the rest.
VOZ_CPINFO cpinfo(uint8_t code) {
    VOZ_CPINFO cp{};
    cp.code = code;
    vozCHsetCPInfo(&cp);
    return cp;
}

// Normalises text as the key of item 5 into outSize bytes plus 8 guard bytes of 0xEE. Any write
// past outSize fails the test. The length starts at -1, so a call that reports no length gives an
// empty key; the return code goes to *rc.
Bytes charKey(uint8_t code, const std::string& text, int32_t outSize,
              GTRSTATUS* st, int32_t* rc) {
    Bytes out(static_cast<size_t>(outSize) + 8, 0xEE);
    int32_t len = -1;
    *rc = vozNormalizeCharItem(5, reinterpret_cast<const uint8_t*>(text.data()),
                               static_cast<int32_t>(text.size()), cpinfo(code),
                               out.data(), outSize, &len, nullptr, st);
    for (size_t i = static_cast<size_t>(outSize); i < out.size(); ++i)
        EXPECT_EQ(out[i], 0xEE) << "written past the output size";
    out.resize(static_cast<size_t>(len < 0 ? 0 : len));
    return out;
}

TEST(CharacterItemKey, AllBlankTextGivesTheTwoMarks) {
    GTRSTATUS st{};
    int32_t rc;
    // Blank or empty text still gives a start mark and an end mark, each one unit wide: 3 bytes
    // under code 34 and 2 under code 7.
    EXPECT_EQ(charKey(34, "   ", 64, &st, &rc), (Bytes{5, 0, 0x0A, 5, 0, 0x0B}));
    EXPECT_EQ(rc, 6) << "the call returns the key length";
    EXPECT_EQ(charKey(7, "  ", 64, &st, &rc), (Bytes{5, 0x0A, 5, 0x0B}));
    EXPECT_EQ(charKey(7, "", 64, &st, &rc), (Bytes{5, 0x0A, 5, 0x0B}));
    EXPECT_EQ(st.retcode, 0);
}

TEST(CharacterItemKey, StripsBlanksAndConvertsFlat) {
    // The expected key is assembled here. It has a start mark of w bytes (5, zeros, 0x0A), then
    // the flat units of "red", then an end mark ending in 0x0B. The blanks around "  red " add
    // nothing.
    for (uint8_t code : {uint8_t{7}, uint8_t{34}}) {
        SCOPED_TRACE(static_cast<int>(code));
        const VOZ_CPINFO cp = cpinfo(code);
        const int w = vozCHlen(cp);
        const uint8_t red[] = {'r', 'e', 'd'};
        uint8_t units[32];
        int32_t n = sizeof units;
        uint8_t state = 0;
        ASSERT_EQ(vozCHconvertFlat(cp, red, red + 3, nullptr, 0, units, &n,
                                   nullptr, &state, VOZ_READING_NEWEST),
                  VOZ_CH_DONE);
        ASSERT_EQ(n, 3 * w);
        Bytes want(static_cast<size_t>(w), 0);
        want[0] = 5;
        want[static_cast<size_t>(w) - 1] = 0x0A;
        want.insert(want.end(), units, units + n);
        Bytes end(static_cast<size_t>(w), 0);
        end[0] = 5;
        end[static_cast<size_t>(w) - 1] = 0x0B;
        want.insert(want.end(), end.begin(), end.end());

        GTRSTATUS st{};
        int32_t rc;
        EXPECT_EQ(charKey(code, "  red ", 64, &st, &rc), want);
        EXPECT_EQ(rc, static_cast<int32_t>(want.size())) << "the key length";
        // Exactly the room it needs, then one unit less.
        EXPECT_EQ(charKey(code, "  red ", 5 * w, &st, &rc), want);
        EXPECT_EQ(charKey(code, "  red ", 5 * w - 1, &st, &rc), Bytes{});
        EXPECT_EQ(rc, 0) << "no key";
        EXPECT_EQ(st.retcode, 101);
        EXPECT_EQ(st.errcode, 1124);
        // The status is reset so the next errcode check cannot pass on the earlier failure's
        // value.
        st = GTRSTATUS{};
        // One byte holds not even the marks.
        EXPECT_EQ(charKey(code, "x", 1, &st, &rc), Bytes{}) << "no room for marks";
        EXPECT_EQ(st.errcode, 1124);
    }
}

}  // namespace
