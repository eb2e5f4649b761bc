// Prices and numbers as people write them. An index made now reads every
// symbol of the BMP (Unicode's Sc, Sk, Sm and So: the baht, riel, taka,
// rial signs and the others) as a character of its own, as $ and the euro
// sign are, so "100" finds "฿100" and "1000" finds "1000៛"; and every
// decimal digit (Nd) of every script as a digit, as the ASCII digits are,
// so under TreatNumbersAsWords ON "๑๒๓" finds "ราคา๑๒๓บาท", and under OFF
// a script's digits between letters answer as ASCII digits there do.
// Every case under UnicodeNormalization NONE and NFKC (where a symbol's
// compatibility form is itself made of symbols), both word rules; the
// highlighter marks every number found on its own bytes. The Thai pages
// (windows-874, EBCDIC 838) read the baht sign and the Thai digits alike.
// The answers are erfAnswer's (tools/earlier_reading_fixture.h).
#include <gtest/gtest.h>

#include <unicode/uchar.h>
#include <unicode/unorm2.h>
#include <unicode/uscript.h>
#include <unicode/utf8.h>

#include <cstdio>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "earlier_reading.hpp"
#include "itl_api.h"
#include "ti_test_util.hpp"
#include "update_fixture.hpp"

namespace {

std::string utf8Of(UChar32 c) {
  char b[4];
  int32_t n = 0;
  U8_APPEND_UNSAFE(b, n, c);
  return std::string(b, static_cast<size_t>(n));
}

std::string at(UChar32 c) {
  char s[16];
  snprintf(s, sizeof s, "U+%04X", static_cast<unsigned>(c));
  return s;
}

// Whether NFKC leaves c a string of symbols (c itself among them).
bool compatibilityFormIsSymbols(UChar32 c) {
  UErrorCode ec = U_ZERO_ERROR;
  UNormalizer2 const* nfkc = unorm2_getNFKCInstance(&ec);
  UChar in[2], out[32];
  int32_t n = 0;
  U16_APPEND_UNSAFE(in, n, c);
  int32_t const m = unorm2_normalize(nfkc, in, n, out, 32, &ec);
  if (U_FAILURE(ec) || m == 0) return false;
  for (int32_t i = 0; i < m;) {
    UChar32 d;
    U16_NEXT(out, i, m, d);
    if ((U_GET_GC_MASK(d) & U_GC_S_MASK) == 0) return false;
  }
  return true;
}

// The symbols of the BMP (ICU's classes, whatever the engine's tables say)
// that the normalisation `nfkc` leaves symbols.
std::vector<UChar32> symbolsOfTheBmp(bool nfkc) {
  std::vector<UChar32> all;
  for (UChar32 c = 0x20; c <= 0xFFFF; ++c)
    if ((U_GET_GC_MASK(c) & U_GC_S_MASK) != 0 && (!nfkc || compatibilityFormIsSymbols(c)))
      all.push_back(c);
  return all;
}

// A run of decimal digits of the BMP, 0 to 9, and letters of its script.
struct DigitRun {
  UChar32 zero;
  std::string before, after;  // three letters each
};

// Every Nd run of the BMP, each with letters of its script (Latin for the
// full-width digits, which no script owns).
std::vector<DigitRun> digitRunsOfTheBmp() {
  std::vector<DigitRun> runs;
  for (UChar32 c = 0x80; c <= 0xFFFF; ++c) {
    if (u_charType(c) != U_DECIMAL_DIGIT_NUMBER || u_charDigitValue(c) != 0) continue;
    UErrorCode ec = U_ZERO_ERROR;
    UScriptCode const script = uscript_getScript(c, &ec);
    std::vector<UChar32> letters;
    if (script != USCRIPT_COMMON && script != USCRIPT_INHERITED)
      for (UChar32 l = 0x80; l <= 0xFFFF && letters.size() < 6; ++l) {
        int8_t const type = u_charType(l);
        ec = U_ZERO_ERROR;
        if ((type == U_OTHER_LETTER || type == U_LOWERCASE_LETTER) &&
            uscript_getScript(l, &ec) == script)
          letters.push_back(l);
      }
    DigitRun run{c, "abc", "def"};
    if (letters.size() == 6) {
      run.before = utf8Of(letters[0]) + utf8Of(letters[1]) + utf8Of(letters[2]);
      run.after = utf8Of(letters[3]) + utf8Of(letters[4]) + utf8Of(letters[5]);
    }
    runs.push_back(run);
  }
  return runs;
}

// Column `column` of an erfAnswer ("<name>=<start>+<length>,..." blank
// apart) as the ranges of each document.
std::map<std::string, std::vector<std::pair<size_t, size_t>>> rangesOf(std::string const& answer,
                                                                       size_t column) {
  std::vector<std::string> columns;
  std::stringstream in(answer);
  for (std::string c; std::getline(in, c, '\t');) columns.push_back(c);
  std::map<std::string, std::vector<std::pair<size_t, size_t>>> all;
  if (columns.size() <= column) return all;
  std::stringstream docs(columns[column]);
  for (std::string m; docs >> m && m != "-";) {
    size_t const eq = m.find('=');
    if (eq == std::string::npos) {
      ADD_FAILURE() << "answer " << answer;
      continue;
    }
    auto& ranges = all[m.substr(0, eq)];
    std::stringstream list(m.substr(eq + 1));
    for (std::string r; std::getline(list, r, ',');) {
      size_t const plus = r.find('+');
      if (plus == std::string::npos || r[0] == '!') {
        ADD_FAILURE() << m;
        break;
      }
      ranges.push_back({std::stoul(r.substr(0, plus)), std::stoul(r.substr(plus + 1))});
    }
  }
  return all;
}

// An index of the normalisation and TreatNumbersAsWords of the test, its
// documents as the probe takes them.
class SignsDigitsIndex {
 public:
  SignsDigitsIndex(std::string const& normalization, std::string const& numbersAsWords)
      : dir_("api_signs_digits", fastTempParent()),
        indexes_(dir_ / "indexes"),
        work_(dir_ / "work"),
        h_((std::filesystem::create_directories(dir_ / "indexes"),
            std::filesystem::create_directories(dir_ / "work"), indexes_),
           "ix", work_.c_str()) {
    std::string const templ = dir_ / "template.ini";
    writeFile(templ, "[IndexId]\nVersion = 4.6\n[Index]\nRespectCase = OFF\n"
                     "UnicodeNormalization = " + normalization +
                         "\n[IndexV4]\nBlockMode = OFF\nTreatNumbersAsWords = " +
                         numbersAsWords + "\n");
    EXPECT_LT(itlIndexCreate(h_.index, templ.c_str()), 8);
    erfWordRule = numbersAsWords == "ON" ? 0 : 1;
  }

  // Adds a text document of `ccsid` whose UTF-8 is `utf8`.
  void add(std::string const& name, std::string const& utf8, ItlTyCCSID ccsid = 1208) {
    docs_.push_back({name, utf8, ccsid == 1208 ? utf8 : converted(1208, ccsid, utf8), ccsid});
  }
  // Indexes every document added, in one transaction.
  void commit() {
    std::vector<upfix::Document> given;
    for (Doc const& d : docs_) given.emplace_back(d.name, ItlEnDocumentFormat_Text, d.bytes, d.ccsid);
    ASSERT_EQ(upfix::addDocuments(h_.index, given), "");
    EXPECT_NE(readFile(indexes_ + "/ix.ini").find("CharacterReading = 8"), std::string::npos);
    for (Doc const& d : docs_)
      probe_.push_back(ErfDocument{const_cast<char*>("signs"), const_cast<char*>(d.name.c_str()),
                                   ItlEnDocumentFormat_Text, d.ccsid,
                                   const_cast<char*>(d.bytes.data()), d.bytes.size()});
  }
  std::string answer(std::string const& query) { return erfix::answer(h_, query, probe_, work_); }
  // `utf8` in `ccsid` and back through the library's converter: the text
  // the page can carry.
  std::string carried(std::string const& utf8, ItlTyCCSID ccsid) {
    return converted(ccsid, 1208, converted(1208, ccsid, utf8));
  }

 private:
  struct Doc {
    std::string name, utf8, bytes;
    ItlTyCCSID ccsid;
  };
  std::string converted(ItlTyCCSID from, ItlTyCCSID to, std::string const& bytes) {
    ItlTyCpConverterHandle c = nullptr;
    EXPECT_EQ(itlHandleNewCpConverter(h_.ctx, from, to, &c), 0) << from << " to " << to;
    if (c == nullptr) return "";
    std::string out(bytes.size() * 4 + 16, '\0');
    uint32_t size = static_cast<uint32_t>(out.size());
    itlCpConverterConvert(c, bytes.data(), static_cast<uint32_t>(bytes.size()), &out[0], &size);
    out.resize(size);
    itlHandleDeleteCpConverter(&c);
    return out;
  }

  TempDir dir_;
  std::string indexes_, work_;
  upfix::IndexHandle h_;
  std::vector<Doc> docs_;
  std::vector<ErfDocument> probe_;
};

using Rules = std::tuple<char const*, char const*>;  // normalisation, numbers as words

class ApiSignsDigits : public testing::TestWithParam<Rules> {};

// Every symbol written against a number, after it ("100฿") and before it
// ("฿100"), 32 symbols a document: "100" finds every document, and marks
// exactly the two numbers of each symbol, each on its own bytes.
TEST_P(ApiSignsDigits, EverySymbolStandsApartFromTheNumberBesideIt) {
  auto const [normalization, numbersAsWords] = GetParam();
  std::vector<UChar32> const symbols = symbolsOfTheBmp(std::string(normalization) == "NFKC");
  ASSERT_GT(symbols.size(), 2000u);
  SignsDigitsIndex ix(normalization, numbersAsWords);
  constexpr size_t kPerDocument = 32;
  // Each document's text, and where each of its symbols' numbers start.
  std::vector<std::string> texts;
  std::vector<std::vector<std::pair<UChar32, size_t>>> numbers;
  for (size_t i = 0; i < symbols.size(); ++i) {
    if (i % kPerDocument == 0) {
      texts.emplace_back();
      numbers.emplace_back();
    }
    std::string& t = texts.back();
    std::string const sign = utf8Of(symbols[i]);
    if (!t.empty()) t += ' ';
    numbers.back().push_back({symbols[i], t.size()});
    t += "100" + sign + ' ' + sign;
    numbers.back().push_back({symbols[i], t.size()});
    t += "100";
  }
  for (size_t d = 0; d < texts.size(); ++d) ix.add("s" + std::to_string(d), texts[d]);
  ix.commit();
  std::string const answer = ix.answer("100");
  auto const marks = rangesOf(answer, 2);
  auto const hits = rangesOf(answer, 1);
  for (size_t d = 0; d < texts.size(); ++d) {
    std::string const name = "s" + std::to_string(d);
    std::set<size_t> marked;
    auto const found = marks.find(name);
    if (found != marks.end())
      for (auto const& [start, length] : found->second) {
        EXPECT_EQ(texts[d].substr(start, length), "100") << name << " " << start;
        marked.insert(start);
      }
    for (auto const& [sign, start] : numbers[d])
      EXPECT_TRUE(marked.count(start)) << "100 beside " << at(sign) << " not found alone";
    auto const counted = hits.find(name);
    EXPECT_EQ(counted == hits.end() ? 0 : counted->second.size(), numbers[d].size()) << name;
  }
}

// Letters, three digits of a script, letters ("ราคา๑๒๓บาท"), for every Nd
// run of the BMP, beside the same letters round ASCII digits: the
// script's digits answer as the ASCII ones (under ON each found alone),
// marked on their own bytes. The digits of the scripts read character by
// character, as Hangul is (the joining range U+A48D..U+E7FF: Vai,
// Saurashtra, Kayah Li, Javanese, Myanmar Extended-B, Cham, Meetei
// Mayek), are characters of their own as their letters are: found alone
// under both rules.
TEST_P(ApiSignsDigits, EveryScriptsDigitsAreDigitsAsAsciiDigitsAre) {
  auto const [normalization, numbersAsWords] = GetParam();
  std::vector<DigitRun> const runs = digitRunsOfTheBmp();
  ASSERT_GE(runs.size(), 35u);
  SignsDigitsIndex ix(normalization, numbersAsWords);
  std::vector<std::string> digits;
  for (size_t i = 0; i < runs.size(); ++i) {
    DigitRun const& r = runs[i];
    digits.push_back(utf8Of(r.zero + 1) + utf8Of(r.zero + 2) + utf8Of(r.zero + 3));
    ix.add("d" + std::to_string(i), r.before + digits.back() + r.after);
    ix.add("a" + std::to_string(i), r.before + "123" + r.after);
  }
  ix.commit();
  std::string const model = ix.answer("123");
  auto const asciiMarks = rangesOf(model, 2);
  for (size_t i = 0; i < runs.size(); ++i) {
    DigitRun const& r = runs[i];
    std::string const name = "d" + std::to_string(i);
    auto const ascii = asciiMarks.find("a" + std::to_string(i));
    bool const asciiFound = ascii != asciiMarks.end();
    if (std::string(numbersAsWords) == "ON") {
      EXPECT_TRUE(asciiFound) << "123 between letters of " << at(r.zero);
    }
    bool const ownCharacters = r.zero >= 0xA48D && r.zero <= 0xE7FF;
    auto const marks = rangesOf(ix.answer(digits[i]), 2);
    auto const found = marks.find(name);
    EXPECT_EQ(found != marks.end(), asciiFound || ownCharacters) << "digits of " << at(r.zero);
    if (found == marks.end()) continue;
    EXPECT_EQ(found->second.size(), 1u) << at(r.zero);
    if (found->second.empty()) continue;
    EXPECT_EQ(found->second[0].first, r.before.size()) << at(r.zero);
    EXPECT_EQ(found->second[0].second, digits[i].size()) << at(r.zero);
  }
}

// The Thai pages carry the baht sign and the Thai digits: a price and a
// count read as in UTF-8.
TEST_P(ApiSignsDigits, ThaiPricesAndCountsOfTheThaiPages) {
  auto const [normalization, numbersAsWords] = GetParam();
  SignsDigitsIndex ix(normalization, numbersAsWords);
  std::string const price =
      "\xE0\xB8\xA3\xE0\xB8\xB2\xE0\xB8\x84\xE0\xB8\xB2 \xE0\xB8\xBF" "100 "
      "\xE0\xB8\x84\xE0\xB8\xA3\xE0\xB8\xB1\xE0\xB8\x9A";  // ราคา ฿100 ครับ
  std::string const thai123 = "\xE0\xB9\x91\xE0\xB9\x92\xE0\xB9\x93";  // ๑๒๓
  std::string const count = "\xE0\xB8\xA3\xE0\xB8\xB2\xE0\xB8\x84\xE0\xB8\xB2" + thai123 +
                            "\xE0\xB8\x9A\xE0\xB8\xB2\xE0\xB8\x97";  // ราคา๑๒๓บาท
  std::string const spaced = "\xE0\xB8\xA3\xE0\xB8\xB2\xE0\xB8\x84\xE0\xB8\xB2 " + thai123 + " \xE0\xB8\x9A\xE0\xB8\xB2\xE0\xB8\x97";
  std::vector<ItlTyCCSID> pages;
  for (ItlTyCCSID ccsid : {1208u, 874u, 838u})
    if (ix.carried(price + count, ccsid) == price + count) pages.push_back(ccsid);
  ASSERT_EQ(pages.size(), 3u);
  for (ItlTyCCSID ccsid : pages) {
    ix.add("price" + std::to_string(ccsid), price, ccsid);
    ix.add("count" + std::to_string(ccsid), count, ccsid);
    ix.add("spaced" + std::to_string(ccsid), spaced, ccsid);
  }
  ix.commit();
  auto const hundred = rangesOf(ix.answer("100"), 2);
  auto const digits = rangesOf(ix.answer(thai123), 2);
  bool const on = std::string(numbersAsWords) == "ON";
  for (ItlTyCCSID ccsid : pages) {
    std::string const p = std::to_string(ccsid);
    auto const baht = hundred.find("price" + p);
    ASSERT_NE(baht, hundred.end()) << ccsid;
    EXPECT_EQ(baht->second, (std::vector<std::pair<size_t, size_t>>{{price.find("100"), 3}}))
        << ccsid;
    auto const alone = digits.find("spaced" + p);
    ASSERT_NE(alone, digits.end()) << ccsid;
    EXPECT_EQ(alone->second, (std::vector<std::pair<size_t, size_t>>{{spaced.find(thai123), 9}}))
        << ccsid;
    auto const within = digits.find("count" + p);
    EXPECT_EQ(within != digits.end(), on) << ccsid;
    if (on && within != digits.end()) {
      EXPECT_EQ(within->second, (std::vector<std::pair<size_t, size_t>>{{12, 9}})) << ccsid;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Rules, ApiSignsDigits,
                         testing::Combine(testing::Values("NONE", "NFKC"),
                                          testing::Values("OFF", "ON")),
                         [](testing::TestParamInfo<Rules> const& info) {
                           return std::string(std::get<0>(info.param)) + "_" +
                                  std::get<1>(info.param);
                         });

}  // namespace
