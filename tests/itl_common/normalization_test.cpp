// Tests of the normalisers: folding over the two settings, the factory's
// choice and reuse, Unicode normalisation in chunks against ICU's
// normalisation of the whole text (with the symbols and full-width forms
// the newest reading keeps, against the text cut at them), and the UTF-8
// length answers.
#include <gtest/gtest.h>

#include <unicode/unorm2.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

#include "cos_ccsid.hpp"
#include "cos_language.hpp"
#include "files/voz_records.hpp"
#include "itl_error.hpp"
#include "itl_normalization.hpp"
#include "ti_test_util.hpp"

namespace {

typedef std::u16string Text;

Text normalizeAll(ItlClNormalization const& n, Text const& in,
                  unsigned int capacity) {
  std::vector<unsigned short> out(capacity);
  unsigned int left = static_cast<unsigned int>(in.size());
  unsigned short const* src = reinterpret_cast<unsigned short const*>(in.data());
  unsigned int written = n.normalize(out.data(), capacity, src, left);
  return Text(reinterpret_cast<char16_t const*>(out.data()), written) +
         (left ? u"|" + in.substr(in.size() - left) : u"");
}

struct Owned {
  ItlClNormalization* p;
  explicit Owned(ItlClNormalization* n) : p(n) {}
  ~Owned() { ItlClNormalization::destroyNormalizer(p); }
  ItlClNormalization* operator->() const { return p; }
};

CosClLanguage const english("en");

constexpr uint8_t kKeeps = VOZ_READING_SYMBOLS;
constexpr uint8_t kTyped = VOZ_READING_TYPED;
constexpr uint8_t kScripts = VOZ_READING_SCRIPTS;

// A text and what a normaliser of `mode` and `reading` makes of it, with
// or without the folding table (both of its settings).
struct Reading {
  int32_t mode;
  uint8_t reading;
  bool folding;
  Text in, out;
};

template <size_t N>
void expectReadings(Reading const (&cases)[N]) {
  for (Reading const& c : cases) {
    Owned n(ItlClNormalization::createNormalizer(
        c.mode, c.folding, c.folding, CosClCCSID(1208), english, c.reading));
    EXPECT_EQ(normalizeAll(*n.p, c.in, 64), c.out)
        << "mode " << c.mode << " reading " << int(c.reading) << " folding "
        << c.folding << " text " << std::string(c.in.begin(), c.in.end());
  }
}

TEST(ItlNormalization, FoldingOverTheTwoSettings) {
  struct Case {
    int32_t mode;
    bool umlaut, accent;
    Text in, out;
  } const cases[] = {
      {0, true, true, u"M\u00FC\u00DFe", u"Muesse"},
      {0, false, true, u"\u00E9", u"e"},
      {0, false, true, u"\u00FC\u00DF", u"\u00FC\u00DF"},
      {0, true, false, u"\u00FC", u"ue"},
      {0, true, false, u"\u00E9", u"\u00E9"},
      {0, true, true, u"\u0131\u0200\u0132\u01C4\u00E5", u"lAeIJDZaa"},
      {0, true, true, u"\u0234\u00BF", u"\u0234\u00BF"},  // outside the table
      {1, true, false, u"u\u0308", u"ue"},
      {1, true, true, u"M\u00FC\u00DFe", u"Muesse"},
      {1, false, true, u"e\u0301\u00FC", u"e\u00FC"},
      {2, false, true, u"\uFB01\u00E9", u"fie"},
  };
  for (Case const& c : cases) {
    Owned n(ItlClNormalization::createNormalizer(
        c.mode, c.umlaut, c.accent, CosClCCSID(1208), english));
    EXPECT_EQ(normalizeAll(*n.p, c.in, 32), c.out)
        << "mode " << c.mode << " umlaut " << c.umlaut << " accent " << c.accent;
  }
}

// The reading that keeps symbols: a symbol the engine reads as parting
// words, whose form under the mode would begin or end with a letter or a
// digit, stands as it is; every other character reads as its form. The
// readings before it read every symbol as its form.
TEST(ItlNormalization, SymbolsWhoseFormWouldJoinAWordStandAsTheyAre) {
  Reading const cases[] = {
      // The trade mark, the service mark, the telephone, degree and unit
      // signs, a circled letter, a currency sign written as letters, a
      // spacing accent (a blank and a mark the engine reads as a letter).
      {2, kKeeps, false, u"Core\u2122 Tea\u2122", u"Core\u2122 Tea\u2122"},
      {2, kTyped, false, u"Core\u2122 Tea\u2122", u"CoreTM TeaTM"},
      {2, VOZ_READING_TYPED_FIRST, false, u"Core\u2122", u"CoreTM"},
      {2, VOZ_READING_EARLIER_KEPT, false, u"Core\u2122", u"CoreTM"},
      {2, VOZ_READING_EARLIER, false, u"Core\u2122", u"CoreTM"},
      {2, kKeeps, false, u"\u2120\u2121\u2103\u338F\u24B6\u20A8\u00B4",
       u"\u2120\u2121\u2103\u338F\u24B6\u20A8\u00B4"},
      {2, kTyped, false, u"\u2121\u2103\u338F\u24B6", u"TEL\u00B0CkgA"},
      // Symbols whose form the engine reads as no letter or digit at its
      // ends: the era name (two ideographs), a parenthesised letter.
      {2, kKeeps, false, u"\u337E\u249C", u"\u660E\u6CBB(a)"},
      // Letters and numbers read as their forms: a ligature, full-width
      // and letterlike letters, a fraction, a circled digit, a numeral.
      {2, kKeeps, false, u"\uFB01\uFF21\u2102\u00BD\u2460\u216B",
       u"fiAC1\u20442" u"1XII"},
      // A kept symbol composes with nothing: the mark after it stays (NFKC
      // of the letters gives M with acute), the text before it composes
      // on its own.
      {2, kKeeps, false, u"e\u0301\u2122\u0301x", u"\u00E9\u2122\u0301x"},
      {2, kTyped, false, u"e\u0301\u2122\u0301x", u"\u00E9T\u1E3Ex"},
      // Beyond the plane: a squared letter.
      {2, kKeeps, false, u"\U0001F130x", u"\U0001F130x"},
      {2, kTyped, false, u"\U0001F130x", u"Ax"},
      // With the folding table.
      {2, kKeeps, true, u"\u00C4\u2122\u00E9", u"Ae\u2122e"},
      {2, kTyped, true, u"\u00C4\u2122\u00E9", u"AeTMe"},
      // NFC leaves the trade mark alone in every reading; the one symbol
      // NFC decomposes into a mark the engine reads as a letter is kept.
      {1, kKeeps, false, u"Core\u2122 e\u0301", u"Core\u2122 \u00E9"},
      {1, kTyped, false, u"Core\u2122", u"Core\u2122"},
      {1, kKeeps, false, u"\u2ADC", u"\u2ADC"},
      {1, kTyped, false, u"\u2ADC", u"\u2ADD\u0338"},
  };
  expectReadings(cases);
  // Each symbol measured alone: its one unit, as the text holds it.
  Owned keeps(ItlClNormalization::createNormalizer(2, false, false,
                                                   CosClCCSID(1208), english, kKeeps));
  Owned typed(ItlClNormalization::createNormalizer(2, false, false,
                                                   CosClCCSID(1208), english, kTyped));
  unsigned int bytes = 0;
  EXPECT_EQ(keeps->getNormalizedLength("Core\xE2\x84\xA2", "Core\xE2\x84\xA2" + 4,
                                       bytes),
            1u);
  EXPECT_EQ(bytes, 3u);
  EXPECT_EQ(typed->getNormalizedLength("\xE2\x84\xA2", bytes), 2u);
  EXPECT_EQ(keeps->getNormalizedLength("\xE2\x84\xA2\xCC\x81", "\xE2\x84\xA2\xCC\x81" + 3,
                                       bytes),
            1u);  // the acute after it stays one unit of its own
  EXPECT_EQ(keeps->getNormalizedLength("\xE3\x8D\xBE", bytes), 2u);
}

// The reading that reads every script by its class: NFKC keeps a run of
// full-width digits and letters as it stands where Han, kana, blanks or
// the text's ends stand beside it, a blank or an end on one side at least
// (a line end may follow or precede it), so that the line end reads as
// the document writes it; a run beside ASCII or a character NFKC makes
// ASCII, or one a mark composes with, reads as its ASCII form, as does a
// run between two Han characters. Compatibility jamo become conjoining
// ones in every reading (the line rule reads both as Hangul). The
// readings before, NFC and the folding table read as before.
TEST(ItlNormalization, FullWidthRunsAtALineEndStandAsTheyAreInTheReadingOfScripts) {
  Reading const cases[] = {
      {2, kScripts, false, u"\u4FA1\u683C\u306F\uFF11\uFF12\uFF13\n\uFF14\u5186",
       u"\u4FA1\u683C\u306F\uFF11\uFF12\uFF13\n\uFF14\u5186"},
      {2, kScripts, false, u"\uFF10\uFF19\uFF21\uFF3A\uFF41\uFF5A",
       u"\uFF10\uFF19\uFF21\uFF3A\uFF41\uFF5A"},
      {2, kScripts, false, u"\uFF21\uFF22 \r\n\u3000\uFF23\uFF24\u5186",
       u"\uFF21\uFF22 \r\n \uFF23\uFF24\u5186"},
      {2, kScripts, true, u"\u00C4 \uFF21\n", u"Ae \uFF21\n"},
      // Beside ASCII, a form NFKC makes ASCII or a composing mark.
      {2, kScripts, false, u"abc\uFF11\uFF12\n\uFF13x", u"abc12\n3x"},
      {2, kScripts, false, u"\uFF21\uFF22\uFF23\uFF0D\uFF24\uFF25\uFF26\n",
       u"ABC-DEF\n"},
      {2, kScripts, false, u"\uFF11\uFF12\uFF0E\uFF15\n", u"12.5\n"},
      {2, kScripts, false, u"\uFF21\u0301\n\uFF41\u0308", u"\u00C1\n\u00E4"},
      {2, kScripts, true, u"\uFF21\u00C4\uFF22", u"AAeB"},
      {2, kScripts, false, u"\u2122\uFF21 \uFF21\u2122", u"\u2122A A\u2122"},
      // Between two Han characters no line end meets the run.
      {2, kScripts, false, u"\u5186\uFF11\uFF12\u5186", u"\u5186" u"12\u5186"},
      {2, kScripts, false, u"\u314B\u314B\n\u314E", u"\u110F\u110F\n\u1112"},
      {2, VOZ_READING_LINE_WORDS, false, u"\uFF11\uFF12\uFF13\n\uFF14\uFF21",
       u"123\n4A"},
      {2, kKeeps, false, u"\uFF11\uFF21", u"1A"},
      {2, kTyped, true, u"\uFF11\uFF21", u"1A"},
      {1, kScripts, false, u"\uFF11\uFF21", u"\uFF11\uFF21"},
  };
  expectReadings(cases);
  // A call never ends inside a run or just before one beside ASCII: it
  // takes back what it wrote of the ASCII, so that the next call sees it;
  // called again on the rest, as every caller does, the text reads as in
  // one call.
  Owned scripts(ItlClNormalization::createNormalizer(2, false, false, CosClCCSID(1208),
                                                     english, kScripts));
  EXPECT_EQ(normalizeAll(*scripts.p, u"ab\uFF11\uFF12", 3), u"|ab\uFF11\uFF12");
  EXPECT_EQ(normalizeAll(*scripts.p, u"a b\uFF11\uFF12", 3), u"|a b\uFF11\uFF12");
  EXPECT_EQ(normalizeAll(*scripts.p, u"a \uFF11\uFF12", 3), u"a |\uFF11\uFF12");
  for (Text const& text : {Text(u"a\uFF11\uFF12\uFF13\uFF14 "), Text(u"ab\uFF11\uFF12\n")}) {
    Text const whole = normalizeAll(*scripts.p, text, 64);
    for (unsigned int capacity = 1; capacity < 6; ++capacity) {
      Text out, rest = text;
      for (unsigned int room = capacity; !rest.empty();) {
        Text const got = normalizeAll(*scripts.p, rest, room);
        size_t const bar = got.find(u'|');
        out += got.substr(0, bar);
        Text const left = bar == Text::npos ? Text() : got.substr(bar + 1);
        room = left.size() == rest.size() ? room + 1 : capacity;
        rest = left;
      }
      EXPECT_EQ(out, whole) << "capacity " << capacity;
    }
  }
  // Each measured alone is one unit, kept or not; the mark after one that
  // composes with it adds nothing.
  unsigned int bytes = 0;
  EXPECT_EQ(scripts->getNormalizedLength("\xEF\xBC\x91", bytes), 1u);
  EXPECT_EQ(bytes, 3u);
  EXPECT_EQ(scripts->getNormalizedLength("\xEF\xBC\xA1\xCC\x81", "\xEF\xBC\xA1\xCC\x81" + 3,
                                         bytes),
            0u);
  EXPECT_EQ(bytes, 2u);
  // A normaliser of another reading is not reused for this one.
  Owned six(ItlClNormalization::createNormalizer(2, false, false, CosClCCSID(1208), english,
                                                 VOZ_READING_LINE_WORDS));
  EXPECT_FALSE(six->keepsWideForms());
  ItlClNormalization* const before = six.p;
  six.p = ItlClNormalization::createNormalizer(2, false, false, CosClCCSID(1208), english,
                                               six.p, kScripts);
  EXPECT_NE(six.p, before);
  EXPECT_TRUE(six->keepsWideForms());
}

TEST(ItlNormalization, ExpansionThatDoesNotFitStaysUnconsumed) {
  for (int32_t mode : {0, 1}) {
    Owned n(ItlClNormalization::createNormalizer(mode, true, true,
                                                 CosClCCSID(13488), english));
    EXPECT_EQ(normalizeAll(*n.p, u"ab\u00C4c", 3), u"ab|\u00C4c") << mode;
    EXPECT_EQ(normalizeAll(*n.p, u"ab\u00C4c", 4), u"abAe|c") << mode;
  }
  Owned copy(ItlClNormalization::createDefaultNormalizer());
  EXPECT_EQ(normalizeAll(*copy.p, u"abcdef", 4), u"abcd|ef");
  EXPECT_EQ(copy->getNormalizeUnicodeFactor(), 1u);
}

TEST(ItlNormalization, FactoryChoosesByCcsidModeAndSettings) {
  struct Case {
    uint32_t ccsid;
    int32_t mode;
    bool umlaut, accent;
    bool made;
    uint32_t flags;
    int32_t unicodeMode;
    uint8_t reading;  // VOZ_READING_*; 0: the earlier one
    bool keeps;       // keepsSymbols()
  } const cases[] = {
      {819, 1, false, false, true, 0, 0, 0, false},  // not Unicode text: mode ignored
      {819, 2, true, false, true, 4, 0, 0, false},
      {1208, 3, false, false, false, 0, 0, 0, false},
      {1208, 1, true, false, true, 5, 1, 0, false},
      {1208, 2, false, false, true, 1, 2, 0, false},
      {13488, 0, false, false, true, 0, 0, 0, false},
      {1200, 1, false, true, true, 5, 1, 0, false},
      {1208, 0, false, true, true, 4, 0, 0, false},
      // Readings that normalise every code page, and the one that keeps
      // symbols: only with a Unicode mode.
      {819, 2, false, false, true, 1, 2, kKeeps, true},
      {819, 1, true, false, true, 5, 1, kTyped, false},
      {819, 2, false, false, true, 0, 0, VOZ_READING_TYPED_FIRST, false},
      {5348, 2, false, false, true, 0, 0, VOZ_READING_EARLIER_KEPT, false},
      {1208, 2, false, false, true, 1, 2, VOZ_READING_TYPED_FIRST, false},
      {1208, 1, false, true, true, 5, 1, kKeeps, true},
      {1208, 0, false, false, true, 0, 0, kKeeps, false},
      {1208, 3, false, false, false, 0, 0, kKeeps, false},
  };
  for (Case const& c : cases) {
    ItlClNormalization* n = ItlClNormalization::createNormalizer(
        c.mode, c.umlaut, c.accent, CosClCCSID(c.ccsid), english, c.reading);
    EXPECT_EQ(n != nullptr, c.made) << c.ccsid << "/" << c.mode;
    if (n != nullptr) {
      EXPECT_EQ(n->getKindFlags(), c.flags) << c.ccsid << "/" << c.mode;
      EXPECT_EQ(n->getUnicodeMode(), c.unicodeMode) << c.ccsid << "/" << c.mode;
      EXPECT_EQ(n->keepsSymbols(), c.keeps)
          << c.ccsid << "/" << c.mode << " reading " << int(c.reading);
    }
    ItlClNormalization::destroyNormalizer(n);
  }
  ItlClNormalization::destroyNormalizer(nullptr);
}

TEST(ItlNormalization, ReuseOnlyWhenAFreshChoiceWouldBeTheSame) {
  CosClCCSID utf8(1208);
  ItlClNormalization* current =
      ItlClNormalization::createNormalizer(1, false, false, utf8, english);
  EXPECT_EQ(ItlClNormalization::createNormalizer(1, false, false, utf8, english,
                                                 current),
            current);
  // NFKC instead of NFC, or a table wanted: a new normaliser.
  current = ItlClNormalization::createNormalizer(2, false, false, utf8, english,
                                                 current);
  EXPECT_EQ(current->getUnicodeMode(), 2);
  current = ItlClNormalization::createNormalizer(2, true, false, utf8, english,
                                                 current);
  EXPECT_EQ(current->getKindFlags(), 5u);
  current = ItlClNormalization::createNormalizer(2, false, true, utf8, english,
                                                 current);
  ASSERT_NE(current->getTable(), nullptr);
  EXPECT_TRUE(current->getTable()->getAccentRemoval());
  EXPECT_FALSE(current->getTable()->getUmlautNormalization());
  // An index of the reading that keeps symbols, and back: a new one each
  // time (a query kept over an index made again reads its new reading).
  ItlClNormalization* before = current;
  current = ItlClNormalization::createNormalizer(2, false, true, utf8, english,
                                                 current, kKeeps);
  EXPECT_NE(current, before);
  EXPECT_TRUE(current->keepsSymbols());
  before = current;
  EXPECT_EQ(ItlClNormalization::createNormalizer(2, false, true, utf8, english,
                                                 current, kKeeps),
            before);
  current = ItlClNormalization::createNormalizer(2, false, true, utf8, english,
                                                 current, kTyped);
  EXPECT_FALSE(current->keepsSymbols());
  // Another mode: null, and the current one is left alone.
  EXPECT_EQ(ItlClNormalization::createNormalizer(7, false, false, utf8, english,
                                                 current),
            nullptr);
  EXPECT_EQ(current->getKindFlags(), 5u);
  ItlClNormalization::destroyNormalizer(current);
}

TEST(ItlNormalization, ThaiGetsTheThaiNormaliserWhateverTheSettings) {
  CosClLanguage thai("th");
  ASSERT_EQ(static_cast<int>(thai.getLanguage()), 120);
  Owned current(ItlClNormalization::createDefaultNormalizer());
  current.p = ItlClNormalization::createNormalizer(7, true, true, CosClCCSID(1208),
                                                   thai, current.p);
  ASSERT_NE(current.p, nullptr);
  EXPECT_EQ(current.p->getKindFlags(), 2u);
  EXPECT_EQ(current.p->getNormalizeUnicodeFactor(), 2u);
  // Reused for Thai, whatever the settings.
  ItlClNormalization* before = current.p;
  current.p = ItlClNormalization::createNormalizer(1, false, false, CosClCCSID(1208),
                                                   thai, current.p);
  EXPECT_EQ(current.p, before);
  unsigned int bytes = 0;
  try {
    current.p->getNormalizedLength("a", bytes);
    FAIL() << "length of a Thai character given";
  } catch (ItlClException const& e) {
    EXPECT_EQ(e.getReasonCode(), ItlEnReasonCode_Function_not_supported);
    EXPECT_EQ(e.getReturnCode(), ItlEnReturnCode_Error);
    EXPECT_EQ(e.getAction(), ItlEnErrorAction_Inform);
    EXPECT_STREQ(e.getSourceFile(), "source/itl_common/itl_normalization:1030");
  }
  // Another language replaces it.
  current.p = ItlClNormalization::createNormalizer(0, false, false, CosClCCSID(1208),
                                                   CosClLanguage("en"), current.p);
  EXPECT_EQ(current.p->getKindFlags(), 0u);
  EXPECT_EQ(normalizeAll(*current.p, u"ok", 4), u"ok");
}

// The symbols of the random texts below that the reading keeping symbols
// keeps under NFKC (the trade mark, the degree Celsius, the spacing acute,
// a squared letter), as the guide lists them; the era name U+337E and the
// parenthesised U+249C are not kept.
bool keptUnderNfkc(char32_t c) {
  return c == 0x2122 || c == 0x2103 || c == 0x00B4 || c == 0x1F130;
}

// The expected output of a normaliser: ICU's normalisation of the whole
// text; with folding, the text cut at ICU's boundaries, each piece
// normalised alone and a piece of one unit folded by the table; with kept
// symbols (NFKC only: NFC changes none of them), the text cut at each, the
// symbol as it is between the expected outputs of the texts around it.
bool wideForm(char32_t c) {
  return (c >= 0xFF10 && c <= 0xFF19) || (c >= 0xFF21 && c <= 0xFF3A) ||
         (c >= 0xFF41 && c <= 0xFF5A);
}

// Beside a run of full-width forms: a blank (or the text's end), Han or
// kana (the pools' hiragana), or anything else.
enum class Beside { Blank, Unspaced, Other };
Beside besideOf(char32_t c) {
  if (c <= 0x20 || c == 0x3000) return Beside::Blank;
  if ((c >= 0x3040 && c <= 0x30FF) || (c >= 0x4E00 && c <= 0x9FFF)) return Beside::Unspaced;
  return Beside::Other;
}

// The runs of full-width forms the newest reading keeps under NFKC, as
// [start, end) unit ranges of `text`.
std::vector<std::pair<size_t, size_t>> keptWideRuns(UNormalizer2 const* icu,
                                                    Text const& text) {
  std::vector<std::pair<size_t, size_t>> runs;
  for (size_t at = 0; at < text.size();) {
    if (!wideForm(text[at])) {
      ++at;
      continue;
    }
    size_t end = at;
    while (end < text.size() && wideForm(text[end])) ++end;
    Beside before = Beside::Blank, after = Beside::Blank;
    if (at > 0) {
      UChar32 c = 0;
      size_t back = at;
      U16_PREV(text.data(), 0, back, c);
      before = besideOf(static_cast<char32_t>(c));
    }
    bool composes = false;
    if (end < text.size()) {
      UChar32 c = 0;
      size_t next = end;
      U16_NEXT(text.data(), next, text.size(), c);
      after = besideOf(static_cast<char32_t>(c));
      composes = !unorm2_hasBoundaryBefore(icu, c);
    }
    if (before != Beside::Other && after != Beside::Other && !composes &&
        (before == Beside::Blank || after == Beside::Blank))
      runs.emplace_back(at, end);
    at = end;
  }
  return runs;
}

Text expectedOutput(UNormalizer2 const* icu, Text const& text,
                    ItlClNormalizationTable const* table, bool keeps = false,
                    bool wide = false) {
  if (wide) {
    // The text cut at the kept runs, the rest as without them.
    Text result;
    size_t from = 0;
    for (auto const& run : keptWideRuns(icu, text)) {
      result += expectedOutput(icu, text.substr(from, run.first - from), table, keeps);
      result += text.substr(run.first, run.second - run.first);
      from = run.second;
    }
    return result + expectedOutput(icu, text.substr(from), table, keeps);
  }
  if (keeps) {
    Text result;
    size_t from = 0;
    for (size_t at = 0; at < text.size();) {
      char32_t c = text[at];
      size_t width = 1;
      if (U16_IS_LEAD(text[at]) && at + 1 < text.size()) {
        c = U16_GET_SUPPLEMENTARY(text[at], text[at + 1]);
        width = 2;
      }
      if (keptUnderNfkc(c)) {
        result += expectedOutput(icu, text.substr(from, at - from), table);
        result += text.substr(at, width);
        from = at + width;
      }
      at += width;
    }
    return result + expectedOutput(icu, text.substr(from), table);
  }
  UErrorCode status = U_ZERO_ERROR;
  auto normalizeIcu = [&](Text const& piece) {
    std::vector<UChar> out(piece.size() * 18 + 1);
    int32_t n = unorm2_normalize(icu, reinterpret_cast<UChar const*>(piece.data()),
                                 static_cast<int32_t>(piece.size()), out.data(),
                                 static_cast<int32_t>(out.size()), &status);
    return Text(reinterpret_cast<char16_t const*>(out.data()),
                static_cast<size_t>(n));
  };
  if (table == nullptr) return normalizeIcu(text);
  Text result;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = start + (U16_IS_LEAD(text[start]) && start + 1 < text.size() ? 2 : 1);
    while (end < text.size()) {
      UChar32 c = text[end];
      if (U16_IS_LEAD(text[end]) && end + 1 < text.size())
        c = U16_GET_SUPPLEMENTARY(text[end], text[end + 1]);
      if (unorm2_hasBoundaryBefore(icu, c)) break;
      end += U16_LENGTH(c);
    }
    Text piece = normalizeIcu(text.substr(start, end - start));
    if (piece.size() == 1 && ItlClNormalizationTable::covers(piece[0])) {
      result += static_cast<char16_t>(table->first(piece[0]));
      if (table->second(piece[0]) != 0)
        result += static_cast<char16_t>(table->second(piece[0]));
    } else {
      result += piece;
    }
    start = end;
  }
  return result;
}

// Random texts of marks, Hangul, compatibility characters and surrogates,
// normalised in chunks of random capacity, concatenate to the expected
// output of the whole text; units past the capacity are never touched.
TEST(ItlNormalization, ChunksConcatenateToTheWholeText) {
  std::mt19937 rng(testSeed());
  char16_t const pool[] = {u'a', u'e', u'u', u'A', u' ', 0x0301, 0x0308, 0x0323,
                           0x0327, 0x1100, 0x1161, 0x11A8, 0xAC00, 0xFDFA,
                           0xFB01, 0x00C5, 0x212B, 0x1E0A, 0x0F73, 0x00FC,
                           0x00C4, 0x00DF, 0x0132, 0x01C4, 0x0200, 0x0233,
                           0x2122, 0x2103, 0x00B4, 0x337E, 0x249C, 0x0301,
                           0xFF21, 0xFF11, 0xFF5A, 0xFF21, 0x304B, u'\n', 0xFF0E};
  UErrorCode status = U_ZERO_ERROR;
  UNormalizer2 const* icu[] = {unorm2_getNFCInstance(&status),
                               unorm2_getNFKCInstance(&status)};
  ASSERT_TRUE(U_SUCCESS(status));
  for (int round = 0; round < 600; ++round) {
    int32_t mode = 1 + round % 2;
    bool folding = round % 3 == 0;
    uint8_t const reading = round % 5 < 2 ? kKeeps : round % 5 == 2 ? kScripts : kTyped;
    Text text;
    size_t size = rng() % 60;
    for (size_t i = 0; i < size; ++i) {
      if (rng() % 12 == 0) {
        // A supplementary character with a decomposition, a kept one.
        text += rng() % 2 ? u"\U0001D15E" : u"\U0001F130";
      } else {
        text += pool[rng() % (sizeof pool / sizeof *pool)];
      }
    }
    Owned n(ItlClNormalization::createNormalizer(
        mode, folding, folding, CosClCCSID(13488), english, reading));
    Text expected = expectedOutput(icu[mode - 1], text, n->getTable(),
                                   reading != kTyped && mode == 2,
                                   reading == kScripts && mode == 2);
    Text out;
    unsigned int left = static_cast<unsigned int>(text.size());
    unsigned int capacity = 1 + rng() % 8;
    while (left > 0) {
      std::vector<unsigned short> buffer(capacity + 4, 0xBEEF);
      unsigned int before = left;
      unsigned short const* src = reinterpret_cast<unsigned short const*>(
          text.data() + (text.size() - left));
      unsigned int written = n->normalize(buffer.data(), capacity, src, left);
      for (unsigned int g = capacity; g < capacity + 4; ++g)
        ASSERT_EQ(buffer[g], 0xBEEF) << "guard overwritten, round " << round;
      ASSERT_LE(written, capacity);
      out.append(reinterpret_cast<char16_t const*>(buffer.data()), written);
      if (left == before) capacity += 4;  // the next piece needs more room
      else capacity = 1 + rng() % 8;
    }
    ASSERT_EQ(out, expected) << "round " << round << " mode " << mode
                             << " folding " << folding << " reading "
                             << int(reading);
  }
}

// The highlighter counts each UTF-8 character of a document as its share
// of the normalised text: over a whole text the shares add up to what the
// index holds, also where characters compose with those before them (a
// base and its marks, conjoining jamo L V T, a half-width kana and its
// voiced mark, which NFKC composes) or expand (a ligature, a fraction).
TEST(ItlNormalization, SharesOfTheCharactersAddUpToTheNormalisedText) {
  std::mt19937 rng(testSeed());
  char16_t const pool[] = {u'a', u'e', u'u', u'A', u' ', 0x0301, 0x0308, 0x0323,
                           0x0327, 0x1100, 0x1161, 0x11A8, 0xAC00, 0xFDFA,
                           0xFB01, 0x00C5, 0x212B, 0x1E0A, 0x0F73, 0x00FC,
                           0xFF76, 0xFF9E, 0xFF9F, 0x304B, 0x3099, 0x00BC,
                           0x2026, 0x2122, 0x0F71, 0x0F72, 0x0334, 0x2103,
                           0x00B4, 0x337E, 0xFF21, 0xFF11};
  UErrorCode status = U_ZERO_ERROR;
  UNormalizer2 const* icu[] = {unorm2_getNFCInstance(&status),
                               unorm2_getNFKCInstance(&status)};
  ASSERT_TRUE(U_SUCCESS(status));
  for (int round = 0; round < 2000; ++round) {
    int32_t const mode = 1 + round % 2;
    uint8_t const reading = round % 4 < 2 ? kKeeps : round % 4 == 2 ? kScripts : kTyped;
    Text text;
    size_t const size = rng() % 40;
    for (size_t i = 0; i < size; ++i) text += pool[rng() % (sizeof pool / sizeof *pool)];
    std::string utf8(text.size() * 3 + 1, '\0');
    int32_t bytes8 = 0;
    UErrorCode to8 = U_ZERO_ERROR;
    u_strToUTF8(&utf8[0], static_cast<int32_t>(utf8.size()), &bytes8,
                reinterpret_cast<UChar const*>(text.data()),
                static_cast<int32_t>(text.size()), &to8);
    ASSERT_TRUE(U_SUCCESS(to8));
    utf8.resize(static_cast<size_t>(bytes8));
    int32_t const expected = static_cast<int32_t>(
        expectedOutput(icu[mode - 1], text, nullptr, reading != kTyped && mode == 2,
                       reading == kScripts && mode == 2)
            .size());
    Owned n(ItlClNormalization::createNormalizer(mode, false, false,
                                                 CosClCCSID(1208), english, reading));
    unsigned int sum = 0;
    for (size_t at = 0; at < utf8.size();) {
      unsigned int bytes = 0;
      sum += n->getNormalizedLength(utf8.c_str(), utf8.c_str() + at, bytes);
      ASSERT_GT(bytes, 0u);
      at += bytes;
    }
    std::string hex;
    for (char16_t c : text) hex += " " + std::to_string(static_cast<unsigned>(c));
    ASSERT_EQ(sum, static_cast<unsigned int>(expected))
        << "round " << round << " mode " << mode << " reading " << int(reading)
        << " text" << hex;
  }
}

TEST(ItlNormalization, NormalizedLengthOfUtf8Characters) {
  Owned nfc(ItlClNormalization::createNormalizer(1, false, false,
                                                 CosClCCSID(1208), english));
  Owned nfcTable(ItlClNormalization::createNormalizer(
      1, true, false, CosClCCSID(1208), english));
  Owned table(ItlClNormalization::createNormalizer(0, true, false,
                                                   CosClCCSID(1208), english));
  Owned accents(ItlClNormalization::createNormalizer(
      0, false, true, CosClCCSID(1208), english));
  Owned plain(ItlClNormalization::createNormalizer(0, false, false,
                                                   CosClCCSID(1208), english));
  struct Case {
    ItlClNormalization const* n;
    char const* text;
    unsigned offset;  // of the character within text
    unsigned bytes, units;
  } const cases[] = {
      {nfc.p, "a", 0, 1, 1},
      {nfc.p, "\xC3\xBC", 0, 2, 1},             // U+00FC
      {nfc.p, "u\xCC\x88", 1, 2, 0},            // U+0308 joins the u
      {nfc.p, "\xCC\x88", 0, 2, 1},             // a mark at the start: alone
      {nfc.p, "\xEF\xB7\xBA\xCC\x81", 3, 2, 1},  // U+FDFA then a mark
      {nfc.p, "\xF0\x9D\x85\x9E", 0, 4, 1},      // above U+FFFF
      {nfcTable.p, "u\xCC\x88", 1, 2, 1},        // u + mark = ue: one more
      {nfcTable.p, "\xC3\xBC", 0, 2, 2},
      {table.p, "\xC3\x84", 0, 2, 2},             // U+00C4 -> Ae
      {accents.p, "\xC3\x84", 0, 2, 1},
      {table.p, "\xFF", 0, 1, 1},                 // bad lead byte
      {table.p, "\xF8\x88\x80\x80\x80", 0, 5, 1},
      // Sequences cut short by the NUL or by a byte that continues
      // nothing: their bytes up to there, never past the terminator.
      {plain.p, "\x07\xE0", 1, 1, 1},
      {nfc.p, "\x07\xE0", 1, 1, 1},
      {nfcTable.p, "\xE6\x9D", 0, 2, 1},
      {table.p, "\xC3", 0, 1, 1},
      {accents.p, "\xF0\x9D\x85", 0, 3, 1},
      {nfc.p, "\xE6\x9D\x41", 0, 2, 1},
      {plain.p, "\xF8\x88\x80", 0, 3, 1},
  };
  for (Case const& c : cases) {
    unsigned int bytes = 0;
    EXPECT_EQ(c.n->getNormalizedLength(c.text, c.text + c.offset, bytes),
              c.units)
        << c.text;
    EXPECT_EQ(bytes, c.bytes) << c.text;
  }
  unsigned int bytes = 0;
  EXPECT_EQ(nfc->getNormalizedLength("\xCC\x88", bytes), 1u);
}

TEST(ItlNormalization, TableRowsAreKeptExactly) {
  ItlClNormalizationTable both(true, true);
  struct Row {
    uint16_t c, first, second;
  } const rows[] = {{0x00C4, 'A', 'e'}, {0x00DF, 's', 's'}, {0x00E5, 'a', 'a'},
                    {0x0131, 'l', 0},   {0x0200, 'A', 'e'}, {0x00D7, 0x00D7, 0},
                    {0x0233, 'y', 0},   {0x01C4, 'D', 'Z'}, {0x0192, 'f', 0}};
  for (Row const& r : rows) {
    EXPECT_EQ(both.first(r.c), r.first) << std::hex << r.c;
    EXPECT_EQ(both.second(r.c), r.second) << std::hex << r.c;
  }
  int one = 0, two = 0, same = 0;
  for (unsigned i = 0; i < ItlClNormalizationTable::ROWS; ++i) {
    uint16_t const* row = gs_castNormalisationTuples[i];
    ASSERT_EQ(row[0], ItlClNormalizationTable::FIRST + i);
    if (row[2] != 0) ++two;
    else if (row[1] == row[0]) ++same;
    else ++one;
  }
  EXPECT_EQ(one, 285);
  EXPECT_EQ(two, 46);
  EXPECT_EQ(same, 41);
  EXPECT_TRUE(both.utf8CharResultsInTwoCodePointsImp("\xC3\x9F"));
  EXPECT_FALSE(ItlClNormalizationTable(true, false).utf16CharResultsInTwoCodePoints(0xDF));
}

}  // namespace
