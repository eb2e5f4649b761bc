// Test support: the browsers' reading of the encodings web pages declare,
// from data/html_charsets.txt (written by tools/gen_charset_oracle from
// the label list and single-byte tables of a browser's decoder and
// Python's codecs): every label browsers accept, the encoding it names,
// the table of each single-byte encoding, and a word per label as a page
// declaring it holds it; and the CCSID the library reads each in.
#ifndef TESTS_ITL_API_CHARSET_ORACLE_HPP
#define TESTS_ITL_API_CHARSET_ORACLE_HPP

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include "itl_api.h"
#include "reading_fixture.hpp"
#include "ti_test_util.hpp"
#include "update_fixture.hpp"

namespace charsets {

struct Oracle {
  std::map<std::string, std::string> encodingOf;       // label -> encoding
  std::map<std::string, std::vector<uint32_t>> tables; // bytes 0x80-0xFF
  std::map<std::string, std::pair<std::string, std::string>> words;
};

inline Oracle const& oracle() {
  static Oracle const kOracle = [] {
    Oracle o;
    std::ifstream in(std::string(TI_TEST_DATA) + "/html_charsets.txt");
    EXPECT_TRUE(in.good());
    std::string line;
    while (std::getline(in, line)) {
      std::istringstream fields(line);
      std::string kind, key;
      fields >> kind >> key;
      if (kind == "label") {
        fields >> o.encodingOf[key];
      } else if (kind == "table") {
        std::string value;
        while (fields >> value)
          o.tables[key].push_back(static_cast<uint32_t>(std::stoul(value, nullptr, 16)));
      } else if (kind == "word") {
        std::string bytes, utf8;
        fields >> bytes >> utf8;
        o.words[key] = {bytesOfHex(bytes), bytesOfHex(utf8)};
      }
    }
    return o;
  }();
  return kOracle;
}

// The CCSID the library reads each encoding in; 0: none (the guess).
inline ItlTyCCSID ccsidOf(std::string const& label, std::string const& encoding) {
  static std::map<std::string, ItlTyCCSID> const kByEncoding = {
      {"UTF-8", 1208},         {"IBM866", 866},        {"ISO-8859-2", 912},
      {"ISO-8859-3", 913},     {"ISO-8859-4", 914},    {"ISO-8859-5", 915},
      {"ISO-8859-6", 1089},    {"ISO-8859-7", 9005},   {"ISO-8859-8", 5012},
      {"ISO-8859-8-I", 5012},  {"ISO-8859-10", 919},   {"ISO-8859-13", 921},
      {"ISO-8859-14", 57344},  {"ISO-8859-15", 923},   {"ISO-8859-16", 57345},
      {"KOI8-R", 878},         {"KOI8-U", 57349},      {"macintosh", 1275},
      {"windows-874", 1162},   {"windows-1250", 5346}, {"windows-1251", 5347},
      {"windows-1252", 5348},  {"windows-1253", 5349}, {"windows-1254", 5350},
      {"windows-1255", 9447},  {"windows-1256", 9448}, {"windows-1257", 9449},
      {"windows-1258", 5354},  {"x-mac-cyrillic", 1283}, {"GBK", 1386},
      {"gb18030", 1392},       {"Big5", 1375},         {"EUC-JP", 954},
      {"ISO-2022-JP", 5054},   {"Shift_JIS", 943},     {"EUC-KR", 1363},
      {"UTF-16BE", 1208},      {"UTF-16LE", 1208},     {"x-user-defined", 5348},
  };
  // Browsers show nothing of a page in these; the library reads the
  // words the author wrote.
  static std::map<std::string, ItlTyCCSID> const kRefused = {
      {"csiso2022kr", 25546}, {"iso-2022-kr", 25546}, {"hz-gb-2312", 57346},
      {"iso-2022-cn", 57347}, {"iso-2022-cn-ext", 57348}, {"replacement", 0}};
  auto byEncoding = kByEncoding.find(encoding);
  if (byEncoding != kByEncoding.end()) return byEncoding->second;
  auto refused = kRefused.find(label);
  EXPECT_NE(refused, kRefused.end()) << label << " " << encoding;
  return refused == kRefused.end() ? 0 : refused->second;
}

// One document given with CCSID 0 per label, named by the label: `wrap`
// gives its bytes from the label and the bytes of its word.
template <class Wrap>
std::vector<upfix::Document> labelDocuments(ItlEnDocumentFormat format,
                                            Wrap wrap) {
  Oracle const& o = oracle();
  std::vector<upfix::Document> docs;
  for (auto const& entry : o.encodingOf) {
    auto word = o.words.find(entry.first);
    EXPECT_NE(word, o.words.end()) << entry.first;
    if (word == o.words.end()) continue;
    docs.emplace_back(entry.first, format,
                      wrap(entry.first, word->second.first), 0);
  }
  return docs;
}

// Checks what the update made of labelDocuments' documents (the first of
// `added`): each read in its label's encoding (the CCSID written back) with
// its word found by a query typed in UTF-8; a label that names nothing
// leaves the guess, with warning 11 naming the label and the CCSID used.
// A label for which `stops` holds stops the parse (`warning` its reason
// and context): the CCSID is the label's, the word lost.
template <class Stops>
void expectEachLabelRead(upfix::ApiIndex& ix,
                         std::vector<upfix::Document> const& docs,
                         std::vector<rfix::Added> const& added, Stops stops) {
  Oracle const& o = oracle();
  ASSERT_EQ(o.encodingOf.size(), 228u);
  ASSERT_GE(added.size(), o.encodingOf.size());
  for (size_t i = 0; i < o.encodingOf.size(); ++i) {
    std::string const& label = docs[i].name;
    ItlTyCCSID want = ccsidOf(label, o.encodingOf.at(label));
    std::string warning;
    if (stops(label, warning)) {
      EXPECT_EQ(added[i].rc, 4) << label;
      EXPECT_EQ(added[i].ccsid, want) << label;
      EXPECT_EQ(added[i].warnings, warning) << label;
      EXPECT_EQ(rfix::found(ix, o.words.at(label).second).count(label), 0u)
          << label;
      continue;
    }
    EXPECT_EQ(added[i].rc, want != 0 ? 0 : 4) << label;
    if (want != 0) {
      EXPECT_EQ(added[i].ccsid, want) << label;
      EXPECT_EQ(added[i].warnings, "") << label;
    } else {
      EXPECT_EQ(added[i].ccsid, 819) << label;
      EXPECT_EQ(added[i].warnings,
                "11 Value: " + label + "\nDocument CCSID: 819");
    }
    EXPECT_EQ(rfix::found(ix, o.words.at(label).second).count(label), 1u)
        << label;
  }
}

// True for a code point of a table that is a letter.
inline bool isLetter(uint32_t c) {
  return c != 0 && u_isalpha(static_cast<UChar32>(c));
}

// Code point `c` in UTF-8, as ICU writes it.
inline std::string utf8(uint32_t c) {
  UChar units[2] = {0, 0};
  int32_t count = 0;
  UBool failed = false;
  U16_APPEND(units, count, 2, static_cast<UChar32>(c), failed);
  char bytes[8];
  int32_t length = 0;
  UErrorCode status = U_ZERO_ERROR;
  u_strToUTF8(bytes, sizeof bytes, &length, units, count, &status);
  EXPECT_TRUE(U_SUCCESS(status) && !failed) << c;
  return U_SUCCESS(status) ? std::string(bytes, static_cast<size_t>(length)) : "";
}

}  // namespace charsets

#endif  // TESTS_ITL_API_CHARSET_ORACLE_HPP
