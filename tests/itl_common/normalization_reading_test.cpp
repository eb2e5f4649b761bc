// Which symbols Unicode normalisation keeps is judged in the units of the
// index's own character reading: an index of an earlier reading keeps the
// symbols its release kept, whatever reading indexes are made in now.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cos_ccsid.hpp"
#include "cos_language.hpp"
#include "files/voz_records.hpp"
#include "itl_normalization.hpp"

namespace {

CosClLanguage const english("en");

struct Owned {
  ItlClNormalization* p;
  explicit Owned(ItlClNormalization* n) : p(n) {}
  ~Owned() { ItlClNormalization::destroyNormalizer(p); }
  Owned(Owned const&) = delete;
  Owned& operator=(Owned const&) = delete;
};

ItlClNormalization* make(int32_t mode, uint8_t reading,
                         ItlClNormalization* current = nullptr) {
  return ItlClNormalization::createNormalizer(mode, false, false,
                                              CosClCCSID(1208), english,
                                              current, reading);
}

std::u16string normalized(ItlClNormalization const& n, std::u16string const& in) {
  std::vector<unsigned short> out(64);
  unsigned int left = static_cast<unsigned int>(in.size());
  unsigned int written =
      n.normalize(out.data(), static_cast<unsigned int>(out.size()),
                  reinterpret_cast<unsigned short const*>(in.data()), left);
  EXPECT_EQ(left, 0u);
  return std::u16string(reinterpret_cast<char16_t const*>(out.data()), written);
}

std::u16string const kRialPrice = u"5000\uFDFC";                     // 5000 and the rial sign
std::u16string const kRialAsLetters = u"5000\u0631\u06CC\u0627\u0644";  // its NFKC form

TEST(NormalizationReading, TheRialSignReadsAsEachReadingMadeIt) {
  // Reading 7's units take the rial sign for a letter: NFKC gives its
  // letters, as the release that made such indexes did. Reading 8 makes it
  // a sign of its own, whose letters would join the number: kept. The two
  // normalisers take turns, so an answer one of them keeps for the sign
  // is never the other's.
  Owned scripts(make(2, VOZ_READING_SCRIPTS));
  Owned signs(make(2, VOZ_READING_SIGNS_DIGITS));
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(normalized(*scripts.p, kRialPrice), kRialAsLetters) << round;
    EXPECT_EQ(normalized(*signs.p, kRialPrice), kRialPrice) << round;
    EXPECT_FALSE(static_cast<ItlClNormalizationUnicode const*>(scripts.p)
                     ->keepsSymbol(0xFDFC));
    EXPECT_TRUE(static_cast<ItlClNormalizationUnicode const*>(signs.p)
                    ->keepsSymbol(0xFDFC));
  }
}

TEST(NormalizationReading, ANormaliserKeptAcrossReadingsIsMadeAnew) {
  // A normaliser kept from an index of reading 8 is not reused for one of
  // reading 7 (nor back), though both keep symbols.
  ItlClNormalization* current = make(2, VOZ_READING_SIGNS_DIGITS);
  ItlClNormalization* before = current;
  EXPECT_EQ(make(2, VOZ_READING_SIGNS_DIGITS, current), before);
  current = make(2, VOZ_READING_SCRIPTS, current);
  EXPECT_TRUE(current->keepsSymbols());
  EXPECT_EQ(normalized(*current, kRialPrice), kRialAsLetters);
  current = make(2, VOZ_READING_SIGNS_DIGITS, current);
  EXPECT_EQ(normalized(*current, kRialPrice), kRialPrice);
  ItlClNormalization::destroyNormalizer(current);
}

TEST(NormalizationReading, EarlierReadingsKeepTheSymbolsReadingSevenKeeps) {
  // The release before reading 8 judged the symbols of every reading that
  // keeps them (4 to 7) in reading 7's units; their own units agree there,
  // so each keeps exactly what reading 7 keeps, over every code point.
  for (int32_t mode = 1; mode <= 2; ++mode) {
    Owned seven(make(mode, VOZ_READING_SCRIPTS));
    auto const* s = static_cast<ItlClNormalizationUnicode const*>(seven.p);
    for (uint8_t reading = VOZ_READING_SYMBOLS; reading < VOZ_READING_SCRIPTS;
         ++reading) {
      Owned earlier(make(mode, reading));
      auto const* e = static_cast<ItlClNormalizationUnicode const*>(earlier.p);
      int differing = 0;
      for (uint32_t c = 0; c <= 0x10FFFF; ++c)
        if (e->keepsSymbol(c) != s->keepsSymbol(c) && ++differing <= 3)
          ADD_FAILURE() << "mode " << mode << " reading " << int(reading)
                        << " U+" << std::hex << c;
      EXPECT_EQ(differing, 0) << "mode " << mode << " reading " << int(reading);
    }
  }
}

}  // namespace
