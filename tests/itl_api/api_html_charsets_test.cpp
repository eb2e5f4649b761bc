// The encodings HTML pages declare, read as browsers read them, through
// the exported functions, against the browsers' labels and tables
// (charset_oracle.hpp).
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "charset_oracle.hpp"
#include "itl_api.h"
#include "reading_fixture.hpp"
#include "update_fixture.hpp"

namespace {

using charsets::ccsidOf;
using charsets::Oracle;
using charsets::oracle;
using rfix::found;

// Every label in a META tag of a page given with CCSID 0: the page is read
// in the label's encoding (the CCSID written back), and its word is found
// by a query typed in UTF-8. A label that names nothing leaves the guess,
// with a warning naming the label and the CCSID used instead.
TEST(ApiHtmlCharsets, EveryLabelBrowsersAcceptIsReadInItsEncoding) {
  std::vector<upfix::Document> docs = charsets::labelDocuments(
      ItlEnDocumentFormat_Html,
      [](std::string const& label, std::string const& word) {
        return "<html><head><meta charset=\"" + label +
               "\"><title>t</title></head><body><p>" + word +
               " marker</p></body></html>";
      });
  // The faults once seen: a no-break space of windows-874 read as a Thai
  // letter joined the words around it; Persian kaf of windows-1256 lost.
  docs.emplace_back("nbsp", ItlEnDocumentFormat_Html,
                    "<meta charset=windows-874><p>alpha\xA0" "betaword</p>", 0);
  docs.emplace_back("kaf", ItlEnDocumentFormat_Html,
                    "<meta charset=windows-1256><p>\x98\xCA\xC7\xC8</p>", 0);
  // The Belarusian short u of koi8-u (and koi8-ru) was read as a
  // box-drawing sign: "ўрад" lost.
  docs.emplace_back("koi8-u short u", ItlEnDocumentFormat_Html,
                    "<meta charset=koi8-u><p>\xAE\xD2\xC1\xC4 \xBE\xD2\xC1\xC4</p>", 0);
  docs.emplace_back("koi8-ru short u", ItlEnDocumentFormat_Html,
                    "<meta charset=KOI8-RU><p>\xAE\xD2\xC1\xC4</p>", 0);
  upfix::ApiIndex ix;
  std::vector<rfix::Added> added = rfix::add(ix, docs);
  ASSERT_EQ(added.size(), docs.size());
  charsets::expectEachLabelRead(
      ix, docs, added, [](std::string const&, std::string&) { return false; });
  EXPECT_EQ(found(ix, "alpha").count("nbsp"), 1u);
  EXPECT_EQ(found(ix, "betaword").count("nbsp"), 1u);
  EXPECT_EQ(found(ix, "\xDA\xA9\xD8\xAA\xD8\xA7\xD8\xA8").count("kaf"), 1u);
  std::set<std::string> const shortU = found(ix, "\xD1\x9E\xD1\x80\xD0\xB0\xD0\xB4");
  EXPECT_EQ(shortU.count("koi8-u short u"), 1u);
  EXPECT_EQ(shortU.count("koi8-ru short u"), 1u);
}

// A declared label that names no encoding is passed over as browsers do:
// a later declaration still counts; else the guess, with the warning
// naming the first such label, which is the one the error info holds
// after the call, also when the page warns of more later. A META tag that
// declares nothing (a content attribute without http-equiv content-type)
// warns of nothing.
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
      {"<meta charset=koi9><meta charset=koi8-u><p>x</p>", 57349, ""},
      // The content attribute's encoding stands when a later charset
      // attribute names nothing.
      {"<meta http-equiv=content-type content='text/html; charset=koi8-u' "
       "charset=koi9><p>x</p>", 57349, ""},
      {"<meta charset=\"\xE9t\xE9\"><p>x</p>", 819,
       "11 Value: ?t?\nDocument CCSID: 819"},
      {"<meta charset=\"\"><p>x</p>", 819, ""},
      {"<meta charset=x-klingon><meta name=k><p>x &bogus; y</p>", 819,
       "11 Value: x-klingon\nDocument CCSID: 819|631|"
       "632 Entity: &bogus;\nContext: (1,42)"},
  };
  upfix::ApiIndex ix;
  std::vector<upfix::Document> docs;
  for (Case const& c : cases)
    docs.emplace_back(c.html, ItlEnDocumentFormat_Html, c.html, 0);
  std::vector<rfix::Added> added = rfix::add(ix, docs);
  for (size_t i = 0; i < docs.size(); ++i) {
    EXPECT_EQ(added[i].ccsid, cases[i].ccsid) << cases[i].html;
    EXPECT_EQ(added[i].warnings, cases[i].warnings) << cases[i].html;
    std::string const all = cases[i].warnings;
    EXPECT_EQ(added[i].held, all.substr(0, all.find('|'))) << cases[i].html;
  }
}

// The CCSID a page was read in converts as the browsers' table of its
// encoding, byte for byte, through the exported converter (as a caller
// converts a document before highlighting it), and each character of the
// table converts back to its byte. ICU's tables differ from the browsers'
// in a few bytes that hold no letter a browser shows. (KOI8-U once read
// the Belarusian short u, 0xAE and 0xBE, as box-drawing signs.)
TEST(ApiHtmlCharsets, EachSingleByteEncodingConvertsAsBrowsersRead) {
  Oracle const& o = oracle();
  ASSERT_EQ(o.tables.size(), 27u);
  // encoding -> {byte, code point the library gives}
  std::map<std::string, std::map<unsigned, uint32_t>> const known = {
      {"windows-1253", {{0xAA, 0x00AA}}},    // no character for browsers
      {"windows-1255", {{0xCA, 0xFFFD}}},    // U+05BA, a vowel point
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
    ItlTyCpConverterHandle back = nullptr;
    ASSERT_EQ(itlHandleNewCpConverter(ctx, ccsid, 1200, &c), 0)
        << table.first << " " << itlErrorInfoGetReasonCode(ei);
    ASSERT_EQ(itlHandleNewCpConverter(ctx, 1200, ccsid, &back), 0)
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
      bool deviates =
          deviations != known.end() && deviations->second.count(0x80 + i);
      if (deviates) want = deviations->second.at(0x80 + i);
      EXPECT_EQ(unit, want) << table.first << " byte 0x" << std::hex
                            << 0x80 + i;
      if (table.second[i] == 0 || deviates) continue;
      char16_t character = static_cast<char16_t>(table.second[i]);
      char byte[8];
      uint32_t bytes = sizeof byte;
      EXPECT_EQ(itlCpConverterConvert(back,
                                      reinterpret_cast<char const*>(&character),
                                      2, byte, &bytes),
                0)
          << table.first << " U+" << std::hex << table.second[i];
      EXPECT_EQ(std::string(byte, bytes), std::string(1, static_cast<char>(0x80 + i)))
          << table.first << " U+" << std::hex << table.second[i];
    }
    EXPECT_EQ(itlHandleDeleteCpConverter(&c), 0);
    EXPECT_EQ(itlHandleDeleteCpConverter(&back), 0);
  }
  itlHandleDeleteContext(&ctx);
  itlHandleDeleteErrorInfo(&ei);
}

}  // namespace
