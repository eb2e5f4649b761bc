// The encodings HTML pages declare, read as browsers read them, through
// the exported functions, against the browsers' labels and tables
// (charset_oracle.hpp); and every code page the guide names, every
// character it maps, as TEXT, HTML and XML, declared and given, found by a
// search in UTF-8 (the multi-byte pages against a browser's reading,
// ti_browser_codepages.hpp), with invalid sequences and cut characters
// that lose no word.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <unicode/ucnv.h>

#include "charset_oracle.hpp"
#include "itl_api.h"
#include "reading_fixture.hpp"
#include "search_names.hpp"
#include "ti_browser_codepages.hpp"
#include "ti_test_util.hpp"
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

namespace {

// ---------------------------------------------------------------------------
// Every code page of the guide's list, every character it maps.

struct Character {
  std::string bytes;    // in the page's encoding
  std::u16string text;  // as the reference reads it
};

struct CodePage {
  std::string name;
  ItlTyCCSID ccsid = 0;
  std::string htmlLabel, xmlLabel;  // "" : not declared so
  bool utf16 = false;               // UTF-16LE with its mark
  std::vector<Character> characters;
};

std::string utf8Of(std::u16string const& text) {
  std::string out;
  for (size_t i = 0; i < text.size();) {
    UChar32 c;
    U16_NEXT(text.data(), i, text.size(), c);
    out += charsets::utf8(static_cast<uint32_t>(c));
  }
  return out;
}

// A character that markup may hold as text: no control, no ASCII (markup's
// own), no noncharacter or mark a reader drops.
bool markupSafe(std::u16string const& text) {
  for (char16_t u : text)
    if (u < 0xA0 || u == 0xFEFF || u == 0xFFFE || u == 0xFFFF) return false;
  return !text.empty();
}

// The bytes 0x80-0xFF of CCSID `ccsid` as ICU's table of it reads them
// (the XML table's names, for which no browser has a decoder), or, for the
// CCSIDs this ICU build lacks (1046, 1163), as the published mapping in
// tools/codepages does (round-trip and one-way rows towards Unicode).
std::vector<Character> icuHighHalf(uint32_t ccsid) {
  std::vector<Character> out;
  UErrorCode status = U_ZERO_ERROR;
  UConverter* cnv = ucnv_openCCSID(static_cast<int32_t>(ccsid), UCNV_IBM, &status);
  if (U_FAILURE(status)) {
    std::ifstream in(std::string(TI_TEST_DATA) + "/../../../tools/codepages/ccsid-" +
                     std::to_string(ccsid) + ".tsv");
    EXPECT_TRUE(in.good()) << ccsid;
    std::string line;
    while (std::getline(in, line)) {
      std::istringstream f(line);
      std::string bytes, uni;
      int flag = -1;
      if (line.empty() || line[0] == '#' || !(f >> bytes >> uni >> flag)) continue;
      if (bytes.size() != 2 || (flag != 0 && flag != 3) || uni.find('+') != std::string::npos) continue;
      unsigned b = static_cast<unsigned>(std::stoul(bytes, nullptr, 16));
      if (b >= 0x80)
        out.push_back({std::string(1, static_cast<char>(b)),
                       std::u16string(1, static_cast<char16_t>(std::stoul(uni, nullptr, 16)))});
    }
    return out;
  }
  ucnv_setToUCallBack(cnv, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
  for (int b = 0x80; b < 0x100; ++b) {
    char byte = static_cast<char>(b);
    UChar u[4];
    status = U_ZERO_ERROR;
    int32_t n = ucnv_toUChars(cnv, u, 4, &byte, 1, &status);
    if (U_SUCCESS(status) && n == 1)
      out.push_back({std::string(1, byte), std::u16string(1, static_cast<char16_t>(u[0]))});
  }
  ucnv_close(cnv);
  return out;
}

std::string utf16le(std::u16string const& text) {
  std::string out;
  for (char16_t u : text) {
    out += static_cast<char>(u & 0xFF);
    out += static_cast<char>(u >> 8);
  }
  return out;
}

// The pages of the guide's list: the multi-byte pages web pages declare
// (a browser's reading, and their own table's where a browser reads
// none), the single-byte encodings (the browsers'
// tables), the XML table's own names (ICU's table of the CCSID), UTF-8 and
// UTF-16 (`all`: every code point below U+10000 and one in 61 above; else
// 64 of them at random, the rest of a page's sample is drawn later).
std::vector<CodePage> guidePages(bool all, std::mt19937& rng) {
  std::vector<CodePage> pages;
  for (browsercp::Page const& p : browsercp::pages()) {
    CodePage page{std::to_string(p.ccsid) + " " + p.label, static_cast<ItlTyCCSID>(p.ccsid),
                  p.label, p.label, false, {}};
    for (browsercp::Character const& c : p.characters) page.characters.push_back({c.bytes, c.text});
    // What the page's own table reads where a browser reads nothing.
    for (browsercp::Character const& c : browsercp::earlier(p.ccsid))
      page.characters.push_back({c.bytes, c.text});
    pages.push_back(page);
  }
  // The bytes where ICU's tables differ from the browsers' hold no
  // letter a browser shows (EachSingleByteEncodingConvertsAsBrowsersRead).
  std::set<std::pair<std::string, unsigned>> const known = {{"windows-1253", 0xAA},
                                                            {"windows-1255", 0xCA}};
  for (auto const& table : charsets::oracle().tables) {
    std::string label = table.first;
    for (char& c : label) c = static_cast<char>(std::tolower(c));
    CodePage page{label, charsets::ccsidOf(label, table.first), label, label, false, {}};
    for (unsigned i = 0; i < 128; ++i)
      if (table.second[i] != 0 && !known.count({table.first, 0x80 + i}))
        page.characters.push_back({std::string(1, static_cast<char>(0x80 + i)),
                                   std::u16string(1, static_cast<char16_t>(table.second[i]))});
    pages.push_back(page);
  }
  for (uint32_t n : {737u, 813u, 819u, 850u, 874u, 912u, 915u, 916u, 920u, 921u, 922u, 1046u,
                     1089u, 1124u, 1163u, 1250u, 1251u, 1252u, 1253u, 1254u, 1255u, 1256u, 1258u}) {
    std::string label = "ibm-" + std::to_string(n);
    pages.push_back({label, static_cast<ItlTyCCSID>(n), "", label, false, icuHighHalf(n)});
  }
  // The ISO-2022 pages and HZ: the double-byte characters of the page
  // they shift into, each between its escapes (the browsers' reading of
  // JIS X 0208 and KS X 1001, which Python's iso2022_kr shares; GB 2312
  // as a browser reads GBK for HZ, where Python's hz reads two
  // punctuation marks as GB 2312's own table does).
  CodePage jis{"iso-2022-jp", 5054, "iso-2022-jp", "iso-2022-jp", false, {}};
  CodePage kr{"iso-2022-kr", 25546, "iso-2022-kr", "iso-2022-kr", false, {}};
  CodePage hz{"hz-gb-2312", 57346, "hz-gb-2312", "hz-gb-2312", false, {}};
  CodePage cn{"iso-2022-cn", 57347, "iso-2022-cn", "iso-2022-cn", false, {}};
  CodePage cnExt{"iso-2022-cn-ext", 57348, "iso-2022-cn-ext", "iso-2022-cn-ext", false, {}};
  // Which GBK pairs GB 2312 holds: those ICU's EUC-CN table reads as no
  // private-use code point (Python's gb2312 holds the same pairs).
  browsercp::Base gb2312("ibm-1383");
  std::u16string euc;
  auto inGb2312 = [&](std::string const& bytes) {
    return gb2312.read(bytes, euc) && euc.size() == 1 && !(euc[0] >= 0xE000 && euc[0] <= 0xF8FF);
  };
  for (browsercp::Page const& p : browsercp::pages()) {
    for (browsercp::Character const& c : p.characters) {
      if (c.bytes.size() != 2) continue;
      unsigned char lead = static_cast<unsigned char>(c.bytes[0]);
      unsigned char trail = static_cast<unsigned char>(c.bytes[1]);
      std::string seven{static_cast<char>(lead & 0x7F), static_cast<char>(trail & 0x7F)};
      // Private-use code points of a table are no character of these.
      bool pair = lead >= 0xA1 && lead <= 0xFE && trail >= 0xA1 && trail <= 0xFE &&
                  !(c.text[0] >= 0xE000 && c.text[0] <= 0xF8FF);
      if (p.ccsid == 954 && pair) jis.characters.push_back({"\x1B$B" + seven + "\x1B(B", c.text});
      if (p.ccsid == 954 && lead == 0x8E)
        jis.characters.push_back({"\x1B(I" + seven.substr(1) + "\x1B(B", c.text});
      if (p.ccsid == 1363 && pair) kr.characters.push_back({"\x1B$)C\x0E" + seven + "\x0F", c.text});
      if (p.ccsid == 1386 && pair && inGb2312(c.bytes)) {
        hz.characters.push_back({"~{" + seven + "~}", c.text});
        // ISO-2022-CN reads GB 2312's own table (as Python's gb2312 does)
        // where GBK's differs: the middle dot and the horizontal bar. ICU
        // reads 0xA3A7, GB 2312's fullwidth apostrophe, as the acute
        // accent (no word either way): left out.
        std::u16string text = c.bytes == "\xA1\xA4"   ? u"\u30FB"
                              : c.bytes == "\xA1\xAA" ? u"\u2015"
                                                      : c.text;
        if (c.bytes == "\xA3\xA7") continue;
        cn.characters.push_back({"\x1B$)A\x0E" + seven + "\x0F", text});
        cnExt.characters.push_back({"\x1B$)A\x0E" + seven + "\x0F", text});
      }
    }
  }
  for (CodePage* p : {&jis, &kr, &hz, &cn, &cnExt}) pages.push_back(*p);
  CodePage utf8{"utf-8", 1208, "utf-8", "utf-8", false, {}};
  CodePage utf16{"utf-16", 1200, "", "", true, {}};
  std::vector<uint32_t> points;
  for (uint32_t c = 0xA0; c <= 0x10FFFF; c += c < 0x10000 ? 1 : 61) {
    if ((c >= 0xD800 && c <= 0xDFFF) || (c & 0xFFFE) == 0xFFFE || (c >= 0xFDD0 && c <= 0xFDEF)) continue;
    points.push_back(c);
  }
  if (!all) {
    std::shuffle(points.begin(), points.end(), rng);
    points.resize(64);
  }
  for (uint32_t c : points) {
    std::u16string text = c > 0xFFFF ? std::u16string{static_cast<char16_t>(0xD7C0 + (c >> 10)),
                                       static_cast<char16_t>(0xDC00 | (c & 0x3FF))}
                      : std::u16string(1, static_cast<char16_t>(c));
    utf8.characters.push_back({utf8Of(text), text});
    utf16.characters.push_back({utf16le(text), text});
  }
  pages.push_back(utf8);
  pages.push_back(utf16);
  return pages;
}

// One document of a page's characters: `wrap` puts the text (each
// character followed by a blank) into its markup, in the page's encoding.
std::string pageDocument(CodePage const& page, std::vector<Character const*> const& chars,
                         std::string const& before, std::string const& after) {
  std::string body;
  for (Character const* c : chars) body += c->bytes + (page.utf16 ? std::string(" \0", 2) : " ");
  if (!page.utf16) return before + body + after;
  std::u16string b(before.begin(), before.end()), a(after.begin(), after.end());
  return "\xFF\xFE" + utf16le(b) + body + utf16le(a);
}

// Each page's characters (a sample in CI, each page's fixed ones among
// them; every one with CODEPAGE_CHARACTERS=all) in five documents: TEXT
// given, HTML declared (META) and given, XML declared (its encoding) and
// given; UTF-16 declares by its mark. Each is read with the page's CCSID
// and no warning, and each character is found by a search in UTF-8 in
// every one of them exactly when it is found in the same characters
// written in UTF-8: none is lost, none read as another.
TEST(ApiCodePages, EveryCharacterIsFoundInEveryFormat) {
  bool const all = std::getenv("CODEPAGE_CHARACTERS") != nullptr &&
                   std::string(std::getenv("CODEPAGE_CHARACTERS")) == "all";
  std::mt19937 rng(testSeed());
  // Characters a page must show in any sample: the ones once lost.
  std::map<ItlTyCCSID, std::vector<std::string>> const fixed = {
      {954, {"\x8F\xAB\xD1", "\x8F\xB0\xB8", "\xA4\xA2", "\x8F\xF4\xA1", "\x8E\xE0", "\xF5\xA1",
             "\x8F\xF5\xA1"}},
      {1375, {"\x88\x40", "\x8D\x48", "\x88\x62", "\x88\xA5", "\x8E\x69", "\xA4\x40", "\x81\x40"}},
      {943, {"\x82\xA0", "\x88\x9F"}},
      {1363, {"\xB0\xA1", "\xA1\xA4", "\xC9\xA1"}},
      {1386, {"\xA8\xBC", "\x80", "\x81\x39\xEE\x39"}},
      {1392, {"\xA8\xBC", "\x80", "\x81\x39\xEE\x39"}},
  };
  std::vector<CodePage> const pages = guidePages(all, rng);
  std::vector<upfix::Document> docs;
  struct Sample {
    CodePage const* page;
    std::vector<Character const*> chars;
    std::vector<std::string> docs;
  };
  std::vector<Sample> samples;
  size_t total = 0;
  // Every character of the samples written in UTF-8: a character is a word
  // when a search finds this document.
  std::string reference;
  for (CodePage const& page : pages) {
    Sample s{&page, {}, {}};
    auto must = fixed.find(page.ccsid);
    for (Character const& c : page.characters) {
      if (!markupSafe(c.text)) continue;
      bool wanted = all || (must != fixed.end() && std::count(must->second.begin(), must->second.end(), c.bytes));
      if (wanted) s.chars.push_back(&c);
    }
    if (!all) {
      std::vector<Character const*> pool;
      for (Character const& c : page.characters)
        if (markupSafe(c.text)) pool.push_back(&c);
      std::shuffle(pool.begin(), pool.end(), rng);
      for (size_t i = 0; i < pool.size() && i < 6; ++i) s.chars.push_back(pool[i]);
    }
    ASSERT_FALSE(s.chars.empty()) << page.name;
    total += s.chars.size();
    ItlTyCCSID declared = 0;
    std::string const& name = page.name;
    for (Character const* c : s.chars) reference += utf8Of(c->text) + " ";
    docs.emplace_back(name + " text", ItlEnDocumentFormat_Text, pageDocument(page, s.chars, "", ""), page.ccsid);
    s.docs.push_back(name + " text");
    if (!page.htmlLabel.empty() || page.utf16) {
      std::string meta = page.utf16 ? "" : "<meta charset=\"" + page.htmlLabel + "\">";
      docs.emplace_back(name + " html declared", ItlEnDocumentFormat_Html,
                        pageDocument(page, s.chars, meta + "<p>", "</p>"), declared);
      s.docs.push_back(name + " html declared");
    }
    docs.emplace_back(name + " html given", ItlEnDocumentFormat_Html,
                      pageDocument(page, s.chars, "<p>", "</p>"), page.ccsid);
    s.docs.push_back(name + " html given");
    if (!page.xmlLabel.empty() || page.utf16) {
      std::string decl = page.utf16 ? "<?xml version=\"1.0\"?>"
                                    : "<?xml version=\"1.0\" encoding=\"" + page.xmlLabel + "\"?>";
      docs.emplace_back(name + " xml declared", ItlEnDocumentFormat_Xml,
                        pageDocument(page, s.chars, decl + "<d>", "</d>"), declared);
      s.docs.push_back(name + " xml declared");
    }
    docs.emplace_back(name + " xml given", ItlEnDocumentFormat_Xml,
                      pageDocument(page, s.chars, "<d>", "</d>"), page.ccsid);
    s.docs.push_back(name + " xml given");
    samples.push_back(s);
  }
  docs.emplace_back("reference", ItlEnDocumentFormat_Text, reference, 1208);
  std::printf("%zu pages, %zu characters, %zu documents\n", pages.size(), total, docs.size());
  upfix::ApiIndex ix;
  std::vector<rfix::Added> added = rfix::add(ix, docs);
  ASSERT_EQ(added.size(), docs.size());
  std::map<std::string, ItlTyCCSID> wantCcsid;
  for (Sample const& s : samples)
    for (std::string const& d : s.docs) wantCcsid[d] = s.page->ccsid;
  for (size_t i = 0; i < docs.size(); ++i) {
    EXPECT_EQ(added[i].rc, 0) << docs[i].name << " " << added[i].warnings;
    EXPECT_EQ(added[i].warnings, "") << docs[i].name;
    if (wantCcsid.count(docs[i].name)) {
      EXPECT_EQ(added[i].ccsid, wantCcsid[docs[i].name]) << docs[i].name;
    }
  }
  ItlTyIndexSearchHandle search = nullptr;
  ASSERT_LE(itlHandleNewIndexSearch(ix.index, &search), 4) << ix.reason();
  int searched = 0;
  for (Sample const& s : samples) {
    std::string const ref = "reference";
    for (Character const* c : s.chars) {
      sprobe::Names names;
      std::string word = utf8Of(c->text);
      std::string failure = sprobe::searchNames(ix.index, search, ix.ctx, ix.ei, word, names);
      // A character the index drops (the soft hyphen) finds no document.
      ASSERT_EQ(failure, "") << s.page->name << " U+" << browsercp::listOf(c->text);
      ++searched;
      bool isWord = names.count(ref) != 0;
      for (std::string const& d : s.docs)
        EXPECT_EQ(names.count(d) != 0, isWord)
            << d << ": " << hexOf(c->bytes) << " (U+" << browsercp::listOf(c->text) << ") "
            << (isWord ? "not found" : "found, though no word");
    }
  }
  std::printf("%d searches\n", searched);
  itlHandleDeleteIndexSearch(&search);
}

}  // namespace

namespace {

// The reasons of a "reason context|reason context" list.
std::string reasonsOf(std::string const& warnings) {
  std::string out;
  size_t at = 0;
  while (at < warnings.size()) {
    size_t end = warnings.find('|', at);
    if (end == std::string::npos) end = warnings.size();
    std::string one = warnings.substr(at, end - at);
    out += (out.empty() ? "" : ",") + one.substr(0, one.find(' '));
    at = end + 1;
  }
  return out;
}

// Invalid sequences and cut characters of the multi-byte pages (and the
// ISO-2022 pages ICU reads, invalid sequences only) lose no word: an
// invalid sequence between two words, in TEXT, HTML and XML, declared and
// given, is read as U+FFFD with both words found and no warning (UTF-8
// that the library judges: warning 35); a document that ends inside a
// character, cut after each byte of its longest character, keeps the word
// before it (XML: the parse of a text ending so stops after the word, with
// warning 611 or 608, and 35 before it for UTF-8). The instances once
// seen: Shift_JIS 0x81 read as U+001A stopped the XML parse, a lone low
// surrogate of UTF-16 too, and EUC-JP's 8F AB D1 (o acute) was lost.
TEST(ApiCodePages, InvalidAndCutSequencesLoseNoWord) {
  struct Page {
    ItlTyCCSID ccsid;
    char const* label;            // declared in HTML and XML; "" UTF-16
    std::vector<std::string> invalid;
    std::string longest;          // cut after each byte but its last
  };
  std::string const le = "\xFF\xFE";
  std::vector<Page> const pages = {
      {943, "shift_jis", {"\x81", "\x81\xFD", "\xA0", "\x85\x40", "\xEF\x40"}, "\x88\x9F"},
      {954, "euc-jp", {"\x8F\xA1", "\x8F", "\xA1\xFF", "\x8E\xE0", "\x80", "\x8F\xA1\xA1"}, "\x8F\xA2\xAF"},
      {1363, "euc-kr", {"\x81", "\xC9\xA1", "\xFF"}, "\xB0\xA1"},
      {1375, "big5", {"\x81\x40", "\xA1\xFF", "\x80", "\xA1"}, "\x88\x62"},
      {1386, "gbk", {"\x81\x30\x81", "\x81\x30", "\xFF", "\x84\x31\xA5\x30"}, "\x81\x30\x81\x30"},
      {1392, "gb18030", {"\x81\x30\x81", "\xFE\x39\xFE\x39", "\xFF"}, "\x95\x32\x82\x36"},
      {1208, "utf-8", {"\xE9", "\xED\xA0\x80", "\xF0\x80", "\xC0\xAF"}, "\xF0\x9F\x98\x80"},
      {1200, "", {std::string("\x00\xDC", 2), std::string("\x00\xD8", 2)}, "\x3D\xD8\x00\xDE"},
      {5054, "iso-2022-jp", {"\x1B$B\x7F\x21\x1B(B"}, ""},
      {25546, "iso-2022-kr", {"\x1B$)C\x0E\x7F\x41\x0F"}, ""},
      {57346, "hz-gb-2312", {"\x80"}, ""},
      {57347, "iso-2022-cn", {"\x1B$)A\x0E\x7F\x21\x0F"}, ""},
  };
  auto encode = [](Page const& p, std::string const& ascii) {
    return p.ccsid == 1200 ? utf16le(std::u16string(ascii.begin(), ascii.end())) : ascii;
  };
  struct Doc {
    std::string name;
    bool after;        // the word after the sequence is there to find
    bool cut;
    bool judgedUtf8;   // read as UTF-8 on the library's judgement (35)
    ItlEnDocumentFormat format;
  };
  std::vector<upfix::Document> docs;
  std::vector<Doc> what;
  auto addAll = [&](Page const& p, std::string const& tag, std::string const& seq, bool cut) {
    std::string const mark = p.ccsid == 1200 ? le : "";
    std::string const text = encode(p, "zqbefore ") + seq + (cut ? "" : encode(p, " zqafter"));
    std::string const label = p.label;
    struct Form {
      char const* kind;
      ItlEnDocumentFormat format;
      std::string head, tail;
      ItlTyCCSID ccsid;
    };
    std::vector<Form> forms = {
        {"text", ItlEnDocumentFormat_Text, "", "", p.ccsid},
        {"html given", ItlEnDocumentFormat_Html, "<p>", "</p>", p.ccsid},
        {"xml given", ItlEnDocumentFormat_Xml, "<d>", "</d>", p.ccsid},
        {"html declared", ItlEnDocumentFormat_Html,
         label.empty() ? "<p>" : "<meta charset=\"" + label + "\"><p>", "</p>", 0},
        {"xml declared", ItlEnDocumentFormat_Xml,
         label.empty() ? "<?xml version=\"1.0\"?><d>"
                       : "<?xml version=\"1.0\" encoding=\"" + label + "\"?><d>",
         "</d>", 0},
    };
    for (Form const& f : forms) {
      if (p.ccsid == 1200 && f.format == ItlEnDocumentFormat_Text) continue;  // a mark decides
      std::string name = std::to_string(p.ccsid) + " " + tag + " " + f.kind;
      // A cut document ends in the cut character: the markup before it.
      std::string bytes = mark + encode(p, f.head) + text + (cut ? "" : encode(p, f.tail));
      docs.emplace_back(name, f.format, bytes, f.ccsid);
      what.push_back({name, !cut, cut,
                      p.ccsid == 1208 && f.format == ItlEnDocumentFormat_Xml && f.ccsid == 0,
                      f.format});
    }
  };
  for (Page const& p : pages) {
    for (size_t i = 0; i < p.invalid.size(); ++i)
      addAll(p, "invalid " + hexOf(p.invalid[i]), p.invalid[i], false);
    for (size_t n = 1; n < p.longest.size(); ++n)
      if (p.ccsid != 1200 || n != 2)  // two bytes of UTF-16 are a whole unit
        addAll(p, "cut " + hexOf(p.longest.substr(0, n)), p.longest.substr(0, n), true);
  }
  docs.emplace_back("cordoba", ItlEnDocumentFormat_Xml,
                    "<?xml version='1.0' encoding='EUC-JP'?><d>C\x8F\xAB\xD1rdoba</d>", 0);
  what.push_back({"cordoba", false, false, false, ItlEnDocumentFormat_Xml});
  upfix::ApiIndex ix;
  std::vector<rfix::Added> added = rfix::add(ix, docs);
  ASSERT_EQ(added.size(), docs.size());
  std::set<std::string> const before = rfix::found(ix, "zqbefore");
  std::set<std::string> const after = rfix::found(ix, "zqafter");
  for (size_t i = 0; i < what.size(); ++i) {
    Doc const& d = what[i];
    if (d.name == "cordoba") {
      EXPECT_EQ(added[i].rc, 0) << added[i].warnings;
      EXPECT_EQ(added[i].ccsid, 954);
      continue;
    }
    std::string reasons = reasonsOf(added[i].warnings);
    std::string want;
    if (d.judgedUtf8) want = "35";
    if (d.cut && d.format == ItlEnDocumentFormat_Xml) {
      std::string stop = reasons.substr(reasons.rfind(',') == std::string::npos ? 0 : reasons.rfind(',') + 1);
      EXPECT_TRUE(stop == "611" || stop == "608") << d.name << " " << added[i].warnings;
      want += (want.empty() ? "" : ",") + stop;
    }
    EXPECT_EQ(reasons, want) << d.name << ": " << added[i].warnings;
    EXPECT_EQ(added[i].rc, want.empty() ? 0 : 4) << d.name << " " << added[i].warnings;
    EXPECT_EQ(before.count(d.name), 1u) << d.name;
    if (d.after) {
      EXPECT_EQ(after.count(d.name), 1u) << d.name;
    }
  }
  EXPECT_EQ(rfix::found(ix, "C\xC3\xB3rdoba").count("cordoba"), 1u);
  EXPECT_EQ(rfix::found(ix, "rdoba").count("cordoba"), 0u);
}

}  // namespace
