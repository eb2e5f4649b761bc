// The units by which an index of the earlier reading is told from one of
// the first typed reading (calls/voz_gtrreading.hpp): the scan looks for
// the units the earlier reading gives the characters that the first typed
// reading reads as the blank, the apostrophe or the hyphen. That tells the
// two apart only when no character of the first typed reading gives one of
// them (else an index of that reading could hold one), in a fixed key's
// 3-byte units or, for the repacked units of a word's key, in their 2-byte
// form; and only when the characters are all those the two readings read
// apart. Both are checked over every code point, for the two UTF-8 codes.
#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "calls/voz_gtrreading.hpp"
#include "cos_utf8.hpp"
#include "characters/voz_norm_utf8.hpp"
#include "files/voz_records.hpp"

namespace {

// The unit of code point c in `reading` of code `code`, as a number.
uint32_t unitOf(uint32_t c, uint8_t code, uint8_t reading) {
  GTRCREATEPARM parm;
  std::memset(&parm, 0, sizeof parm);
  parm.codeInfo[0] = code;
  parm.codeInfo[4] = reading;
  uint8_t bytes[4];
  unsigned int const n = cosUtf8Encode(c, bytes);
  VOZ_UTF8CHAR ch;
  std::memset(&ch, 0, sizeof ch);
  vozUTF8unit(bytes, bytes + n, nullptr, 0, &parm, &ch);
  return uint32_t{ch.unit[0]} << 16 | uint32_t{ch.unit[1]} << 8 | ch.unit[2];
}

// A unit as a word's key stores it.
uint32_t repacked(uint32_t unit) {
  uint32_t const b0 = unit >> 16, b1 = (unit >> 8) & 0xFF, b2 = unit & 0xFF;
  return b0 << 8 | (((b1 & 63) + (b2 % 6) * 64) & 0xFF);
}

struct Units {
  std::set<uint32_t> fixed, repacked;
  explicit Units(uint8_t code) {
    uint8_t f[32][3], r[8][2];
    int repackedCount = 0;
    int const n = vozEarlierUnits(code, f, 32, r, 8, &repackedCount);
    for (int i = 0; i < n; ++i)
      fixed.insert(uint32_t{f[i][0]} << 16 | uint32_t{f[i][1]} << 8 | f[i][2]);
    for (int i = 0; i < repackedCount; ++i)
      repacked.insert(uint32_t{r[i][0]} << 8 | r[i][1]);
  }
};

class EarlierUnits : public testing::TestWithParam<uint8_t> {};

TEST_P(EarlierUnits, NoCharacterOfTheFirstTypedReadingGivesOne) {
  uint8_t const code = GetParam();
  Units const units(code);
  ASSERT_EQ(units.fixed.size(), 22u);
  ASSERT_EQ(units.repacked.size(), 3u);
  for (uint32_t c = 0; c < 0x110000; ++c) {
    if (c >= 0xD800 && c < 0xE000) continue;
    uint32_t const unit = unitOf(c, code, VOZ_READING_TYPED_FIRST);
    EXPECT_EQ(units.fixed.count(unit), 0u) << "U+" << std::hex << c;
    EXPECT_EQ(units.repacked.count(repacked(unit)), 0u) << "U+" << std::hex << c;
  }
}

// The characters looked for are exactly those the two readings read
// apart: every one the first typed reading gives a stand-in (but U+3000,
// a blank in both), each of whose units in the earlier reading is one of
// the fixed units (and differs from its typed one).
TEST_P(EarlierUnits, AreThoseOfEveryCharacterTheTwoReadingsReadApart) {
  uint8_t const code = GetParam();
  Units const units(code);
  std::set<uint32_t> found;
  for (uint32_t c = 0; c < 0x10000; ++c) {
    if (c >= 0xD800 && c < 0xE000) continue;
    bool const apart = unitOf(c, code, VOZ_READING_TYPED_FIRST) !=
                       unitOf(c, code, VOZ_READING_EARLIER_KEPT);
    EXPECT_EQ(apart, vozUTF8asciiStandIn(c, VOZ_READING_TYPED_FIRST) != 0 && c != 0x3000)
        << "U+" << std::hex << c;
    if (apart) found.insert(unitOf(c, code, VOZ_READING_EARLIER_KEPT));
  }
  EXPECT_TRUE(found == units.fixed);
}

INSTANTIATE_TEST_SUITE_P(Codes, EarlierUnits, testing::Values(34, 37),
                         [](testing::TestParamInfo<uint8_t> const& info) {
                           return info.param == 34 ? std::string("Utf8")
                                                   : std::string("Turkish");
                         });

}  // namespace
