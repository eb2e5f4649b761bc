// The encodings HTML pages declare, read as browsers read them, through
// the exported functions. data/html_charsets.txt (written by
// tools/gen_charset_oracle from the label list and single-byte tables of
// a browser's decoder and Python's codecs) holds every label browsers
// accept, the encoding it names, the table of each single-byte encoding,
// and a word per label as a page declaring it holds it.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "itl_api.h"
#include "reading_fixture.hpp"
#include "update_fixture.hpp"

namespace {

using rfix::found;

struct Oracle {
  std::map<std::string, std::string> encodingOf;       // label -> encoding
  std::map<std::string, std::vector<uint32_t>> tables; // bytes 0x80-0xFF
  std::map<std::string, std::pair<std::string, std::string>> words;
};

std::string unhex(std::string const& hex) {
  std::string bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return bytes;
}

Oracle const& oracle() {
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
        o.words[key] = {unhex(bytes), unhex(utf8)};
      }
    }
    return o;
  }();
  return kOracle;
}

// The CCSID the library reads each encoding in; 0: none (the guess).
ItlTyCCSID ccsidOf(std::string const& label, std::string const& encoding) {
  static std::map<std::string, ItlTyCCSID> const kByEncoding = {
      {"UTF-8", 1208},         {"IBM866", 866},        {"ISO-8859-2", 912},
      {"ISO-8859-3", 913},     {"ISO-8859-4", 914},    {"ISO-8859-5", 915},
      {"ISO-8859-6", 1089},    {"ISO-8859-7", 9005},   {"ISO-8859-8", 5012},
      {"ISO-8859-8-I", 5012},  {"ISO-8859-10", 919},   {"ISO-8859-13", 921},
      {"ISO-8859-14", 57344},  {"ISO-8859-15", 923},   {"ISO-8859-16", 57345},
      {"KOI8-R", 878},         {"KOI8-U", 1168},       {"macintosh", 1275},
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

// Every label in a META tag of a page given with CCSID 0: the page is read
// in the label's encoding (the CCSID written back), and its word is found
// by a query typed in UTF-8. A label that names nothing leaves the guess,
// with a warning naming the label and the CCSID used instead.
TEST(ApiHtmlCharsets, EveryLabelBrowsersAcceptIsReadInItsEncoding) {
  Oracle const& o = oracle();
  ASSERT_EQ(o.encodingOf.size(), 228u);
  std::vector<upfix::Document> docs;
  std::vector<std::string> labels;
  for (auto const& entry : o.encodingOf) {
    std::string const& label = entry.first;
    auto word = o.words.find(label);
    ASSERT_NE(word, o.words.end()) << label;
    labels.push_back(label);
    docs.emplace_back(label, ItlEnDocumentFormat_Html,
                      "<html><head><meta charset=\"" + label +
                          "\"><title>t</title></head><body><p>" +
                          word->second.first + " marker</p></body></html>",
                      0);
  }
  // The faults once seen: a no-break space of windows-874 read as a Thai
  // letter joined the words around it; Persian kaf of windows-1256 lost.
  docs.emplace_back("nbsp", ItlEnDocumentFormat_Html,
                    "<meta charset=windows-874><p>alpha\xA0" "betaword</p>", 0);
  docs.emplace_back("kaf", ItlEnDocumentFormat_Html,
                    "<meta charset=windows-1256><p>\x98\xCA\xC7\xC8</p>", 0);
  upfix::ApiIndex ix;
  std::vector<rfix::Added> added = rfix::add(ix, docs);
  ASSERT_EQ(added.size(), docs.size());
  for (size_t i = 0; i < labels.size(); ++i) {
    std::string const& label = labels[i];
    ItlTyCCSID want = ccsidOf(label, o.encodingOf.at(label));
    EXPECT_EQ(added[i].rc, want != 0 ? 0 : 4) << label;
    if (want != 0) {
      EXPECT_EQ(added[i].ccsid, want) << label;
      EXPECT_EQ(added[i].warnings, "") << label;
    } else {
      EXPECT_EQ(added[i].ccsid, 819) << label;
      EXPECT_EQ(added[i].warnings,
                "11 Value: " + label + "\nDocument CCSID: 819");
    }
    EXPECT_EQ(found(ix, o.words.at(label).second).count(label), 1u) << label;
  }
  EXPECT_EQ(found(ix, "alpha").count("nbsp"), 1u);
  EXPECT_EQ(found(ix, "betaword").count("nbsp"), 1u);
  EXPECT_EQ(found(ix, "\xDA\xA9\xD8\xAA\xD8\xA7\xD8\xA8").count("kaf"), 1u);
}

// A declared label that names no encoding is passed over as browsers do:
// a later declaration still counts; else the guess, with the warning
// naming the first such label. A META tag that declares nothing (a
// content attribute without http-equiv content-type) warns of nothing.
TEST(ApiHtmlCharsets, AnUnreadDeclarationIsNamed) {
  struct Case {
    char const* html;
    ItlTyCCSID ccsid;
    char const* warnings;
  } const cases[] = {
      {"<meta charset=x-klingon><p>x</p>", 819,
       "11 Value: x-klingon\nDocument CCSID: 819"},
      {"<meta charset=' Ebcdic-CP-US '><p>x</p>", 819,
       "11 Value: Ebcdic-CP-US\nDocument CCSID: 819"},
      {"<meta http-equiv=content-type content='text/html; charset=koi9'>x",
       819,
       "11 Value: koi9\nDocument CCSID: 819"},
      {"<meta name=x content='text/html; charset=koi9'><p>x</p>", 819, ""},
      {"<meta charset=koi9><meta charset=koi8-u><p>x</p>", 1168, ""},
      // The content attribute's encoding stands when a later charset
      // attribute names nothing.
      {"<meta http-equiv=content-type content='text/html; charset=koi8-u' "
       "charset=koi9><p>x</p>", 1168, ""},
      {"<meta charset=\"\xE9t\xE9\"><p>x</p>", 819,
       "11 Value: ?t?\nDocument CCSID: 819"},
      {"<meta charset=\"\"><p>x</p>", 819, ""},
  };
  upfix::ApiIndex ix;
  std::vector<upfix::Document> docs;
  for (Case const& c : cases)
    docs.emplace_back(c.html, ItlEnDocumentFormat_Html, c.html, 0);
  std::vector<rfix::Added> added = rfix::add(ix, docs);
  for (size_t i = 0; i < docs.size(); ++i) {
    EXPECT_EQ(added[i].ccsid, cases[i].ccsid) << cases[i].html;
    EXPECT_EQ(added[i].warnings, cases[i].warnings) << cases[i].html;
  }
}

// The CCSID a page was read in converts as the browsers' table of its
// encoding, byte for byte, through the exported converter (as a caller
// converts a document before highlighting it). ICU's tables differ from
// the browsers' in a few bytes that hold no letter a browser shows.
TEST(ApiHtmlCharsets, EachSingleByteEncodingConvertsAsBrowsersRead) {
  Oracle const& o = oracle();
  ASSERT_EQ(o.tables.size(), 27u);
  // encoding -> {byte, code point the library gives}
  std::map<std::string, std::map<unsigned, uint32_t>> const known = {
      {"windows-1253", {{0xAA, 0x00AA}}},    // no character for browsers
      {"windows-1255", {{0xCA, 0xFFFD}}},    // U+05BA, a vowel point
      {"KOI8-U", {{0xAE, 0x255D}, {0xBE, 0x256C}}},  // ў Ў of Belarusian
  };
  ItlTyErrorInfoHandle ei = nullptr;
  ItlTyContextHandle ctx = nullptr;
  ASSERT_EQ(itlHandleNewErrorInfo(&ei), 0);
  ASSERT_EQ(itlHandleNewContext(&ctx, ei), 0);
  std::string high;
  for (unsigned b = 0x80; b < 0x100; ++b) high += static_cast<char>(b);
  for (auto const& table : o.tables) {
    std::string label = table.first;
    for (char& c : label) c = static_cast<char>(std::tolower(c));
    ItlTyCCSID ccsid = ccsidOf(label, table.first);
    ItlTyCpConverterHandle c = nullptr;
    ASSERT_EQ(itlHandleNewCpConverter(ctx, ccsid, 1200, &c), 0)
        << table.first << " " << itlErrorInfoGetReasonCode(ei);
    char target[512];
    uint32_t size = sizeof target;
    ASSERT_EQ(itlCpConverterConvert(c, high.data(), 128, target, &size), 0)
        << table.first;
    ASSERT_EQ(size, 256u) << table.first;
    auto deviations = known.find(table.first);
    for (unsigned i = 0; i < 128; ++i) {
      uint16_t unit = static_cast<uint16_t>(
          static_cast<unsigned char>(target[2 * i]) |
          static_cast<unsigned char>(target[2 * i + 1]) << 8);
      uint32_t want = table.second[i] != 0 ? table.second[i] : 0xFFFD;
      if (deviations != known.end() && deviations->second.count(0x80 + i))
        want = deviations->second.at(0x80 + i);
      EXPECT_EQ(unit, want) << table.first << " byte 0x" << std::hex
                            << 0x80 + i;
    }
    EXPECT_EQ(itlHandleDeleteCpConverter(&c), 0);
  }
  itlHandleDeleteContext(&ctx);
  itlHandleDeleteErrorInfo(&ei);
}

}  // namespace
