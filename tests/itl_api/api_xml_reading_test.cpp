// XML documents as an XML reader reads them, through the exported
// functions: without a byte-order mark or an encoding declaration a
// document is UTF-8; a declaration names its encoding in either quotes and
// any letter case, by the labels a META tag of HTML reads (the browsers'
// labels, charset_oracle.hpp); and a warning names the line and column of
// the caller's own document.
#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>
#include <vector>

#include "charset_oracle.hpp"
#include "itl_api.h"
#include "reading_fixture.hpp"
#include "update_fixture.hpp"

namespace {

using Names = std::set<std::string>;
using rfix::found;

// Each document given with CCSID 0 is read in the encoding it has, and
// its marker word is found.
TEST(ApiXmlReading, TheEncodingOfAnUndeclaredDocumentIsUtf8) {
  std::string const cafe = "caf\xC3\xA9";
  std::string const grosse = "Gr\xC3\xB6\xC3\x9F" "e";
  struct Case {
    char const* name;
    std::string xml;
    ItlTyCCSID ccsid;     // written back
    std::string marker;   // UTF-8
  } const cases[] = {
      // A UTF-8 element name once stopped the parse (warning 608).
      {"name", "<?xml version=\"1.0\"?>\n<doc><" + cafe +
                   ">alphaword</" + cafe + "></doc>",
       1208, "alphaword"},
      {"text", "<?xml version=\"1.0\"?><doc>" + grosse + "</doc>", 1208,
       grosse},
      {"bare", "<doc>" + grosse + " betaword</doc>", 1208, grosse},
      {"single quotes", "<?xml version='1.0' encoding='utf-8'?><doc>" +
                            grosse + "</doc>",
       1208, grosse},
      {"upper case", "<?xml version=\"1.0\" encoding=\"ISO-8859-2\"?>"
                     "<doc>\xA3\xF3" "d\xBC</doc>",
       912, "\xC5\x81\xC3\xB3" "d\xC5\xBA"},
      // iso-8859-1 as a META tag reads it: windows-1252.
      {"declared", "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?><doc>Gr"
                   "\xF6\xDF" "e</doc>",
       5348, grosse},
      // A name of the XML table that no browser knows.
      {"xml table", "<?xml version=\"1.0\" encoding=\"Latin-1\"?><doc>Gr"
                    "\xF6\xDF" "e</doc>",
       819, grosse},
      {"mark", "\xEF\xBB\xBF<doc>" + grosse + "</doc>", 1208, grosse},
  };
  upfix::ApiIndex ix;
  std::vector<upfix::Document> docs;
  for (Case const& c : cases)
    docs.emplace_back(c.name, ItlEnDocumentFormat_Xml, c.xml, 0);
  std::vector<rfix::Added> added = rfix::add(ix, docs);
  for (size_t i = 0; i < docs.size(); ++i) {
    Case const& c = cases[i];
    EXPECT_EQ(added[i].warnings, "") << c.name;
    EXPECT_EQ(added[i].ccsid, c.ccsid) << c.name;
    EXPECT_EQ(found(ix, c.marker).count(c.name), 1u) << c.name;
  }
}

// An XML declaration names its encoding by any label a META tag reads,
// and the document is read in the same encoding (the CCSID written back is
// the one an HTML page gets) with its word found; a label that names no
// encoding gives the guess and warning 11 naming it and the guess, as in
// HTML. Once every label but those of the XML table (windows-1251,
// Shift_JIS, KOI8-R, GBK, ...: 199 of 228) fell back to 819 without a
// word said, and every letter beyond ASCII was lost.
TEST(ApiXmlReading, EveryLabelBrowsersAcceptIsReadInItsEncoding) {
  std::vector<upfix::Document> docs = charsets::labelDocuments(
      ItlEnDocumentFormat_Xml,
      [](std::string const& label, std::string const& word) {
        return "<?xml version=\"1.0\" encoding=\"" + label +
               "\"?>\n<doc><p>" + word + " marker</p></doc>";
      });
  upfix::ApiIndex ix;
  std::vector<rfix::Added> added = rfix::add(ix, docs);
  ASSERT_EQ(added.size(), docs.size());
  // A label that is no XML encoding name (a digit first, a ":" in it:
  // "866", "iso_8859-1:1987") makes the declaration ill-formed, and the
  // parse stops there as in any XML reader.
  size_t stopped = 0;
  charsets::expectEachLabelRead(
      ix, docs, added, [&](std::string const& label, std::string& warning) {
        bool name = std::isalpha(static_cast<unsigned char>(label[0])) &&
                    label.find(':') == std::string::npos;
        if (name) return false;
        ++stopped;
        // Expat names the first byte that is no part of a name.
        size_t bad = std::isdigit(static_cast<unsigned char>(label[0]))
                         ? 0
                         : label.find(':');
        warning = "622 Context: (1," + std::to_string(30 + bad) + ")";
        return true;
      });
  EXPECT_EQ(stopped, 10u);
}

// Every letter of each single-byte encoding, its bytes in an XML document
// that declares the encoding, is found as the browsers' table reads it.
TEST(ApiXmlReading, EveryLetterOfASingleByteEncodingIsFound) {
  charsets::Oracle const& o = charsets::oracle();
  ASSERT_EQ(o.tables.size(), 27u);
  std::vector<upfix::Document> docs;
  for (auto const& table : o.tables) {
    std::string xml = "<?xml version=\"1.0\" encoding=\"" + table.first +
                      "\"?>\n<doc>";
    for (unsigned i = 0; i < 128; ++i)
      if (charsets::isLetter(table.second[i]))
        xml += std::string(1, static_cast<char>(0x80 + i)) + " ";
    docs.emplace_back(table.first, ItlEnDocumentFormat_Xml, xml + "</doc>", 0);
  }
  upfix::ApiIndex ix;
  std::vector<rfix::Added> added = rfix::add(ix, docs);
  ASSERT_EQ(added.size(), docs.size());
  size_t letters = 0;
  for (size_t k = 0; k < docs.size(); ++k) {
    std::string const& encoding = docs[k].name;
    EXPECT_EQ(added[k].warnings, "") << encoding;
    std::vector<uint32_t> const& table = o.tables.at(encoding);
    for (unsigned i = 0; i < 128; ++i) {
      if (!charsets::isLetter(table[i])) continue;
      ++letters;
      EXPECT_EQ(found(ix, charsets::utf8(table[i])).count(encoding), 1u)
          << encoding << " byte 0x" << std::hex << 0x80 + i;
    }
  }
  EXPECT_GT(letters, 1000u);
}

// An XHTML page is XML: its declaration names its encoding, and a page in
// windows-1251 keeps its Cyrillic (once read as Latin-1, every letter
// lost); a label in another letter case is the same label.
TEST(ApiXmlReading, AnXhtmlPageKeepsTheEncodingItDeclares) {
  std::string const page =
      "<?xml version=\"1.0\" encoding=\"Windows-1251\"?>\n"
      "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Strict//EN\" "
      "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-strict.dtd\">\n"
      "<html xmlns=\"http://www.w3.org/1999/xhtml\"><head>"
      "<meta http-equiv=\"Content-Type\" content=\"text/html; "
      "charset=windows-1251\" /><title>\xcf\xf0\xe8\xe2\xe5\xf2</title>"
      "</head><body><p>\xd1\xfa\xe5\xf8\xfc \xe6\xe5 \xe5\xf9\xb8 "
      "\xfd\xf2\xe8\xf5 \xec\xff\xe3\xea\xe8\xf5</p></body></html>";
  upfix::ApiIndex ix;
  std::vector<rfix::Added> added =
      rfix::add(ix, {{"page.xhtml", ItlEnDocumentFormat_Xml, page, 0}});
  EXPECT_EQ(added[0].rc, 0);
  EXPECT_EQ(added[0].ccsid, 5347);
  EXPECT_EQ(added[0].warnings, "");
  for (char const* word :
       {"\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82",  // Привет
        "\xd0\xa1\xd1\x8a\xd0\xb5\xd1\x88\xd1\x8c",              // Съешь
        "\xd0\xb5\xd1\x89\xd1\x91",                                  // ещё
        "\xd0\xbc\xd1\x8f\xd0\xb3\xd0\xba\xd0\xb8\xd1\x85"})   // мягких
    EXPECT_EQ(found(ix, word).count("page.xhtml"), 1u) << word;
}

// A declared label that names no encoding read here leaves the guess, and
// a warning names it and the CCSID used, as an HTML page's META tag does;
// an empty one is no encoding name, and the parse stops there. The
// warning of the guess is the one the error info holds after the call,
// also when the parse warns later.
TEST(ApiXmlReading, AnUnreadDeclarationIsNamed) {
  struct Case {
    std::string xml;
    ItlTyCCSID ccsid;
    std::string warnings;
  } const cases[] = {
      {"<?xml version=\"1.0\" encoding=\"x-klingon\"?><doc>word</doc>", 819,
       "11 Value: x-klingon\nDocument CCSID: 819"},
      {"<?xml version='1.0' encoding='replacement'?><doc>word</doc>", 819,
       "11 Value: replacement\nDocument CCSID: 819"},
      {"<?xml version=\"1.0\" encoding=\"\"?><doc>word</doc>", 819,
       "622 Context: (1,30)"},
      {"<?xml version='1.0' encoding='x-klingon'?><doc><p>word</doc>", 819,
       "11 Value: x-klingon\nDocument CCSID: 819|618 Context: (1,56)"},
  };
  upfix::ApiIndex ix;
  for (Case const& c : cases) {
    std::vector<rfix::Added> added =
        rfix::add(ix, {{"d", ItlEnDocumentFormat_Xml, c.xml, 0}});
    EXPECT_EQ(added[0].ccsid, c.ccsid) << c.xml;
    EXPECT_EQ(added[0].warnings, c.warnings) << c.xml;
    EXPECT_EQ(added[0].held, c.warnings.substr(0, c.warnings.find('|')))
        << c.xml;
  }
}

// A document read as UTF-8 on the library's judgement (no declaration, a
// declaration of UTF-8, a UTF-8 mark) whose bytes are not all UTF-8 is
// still read so, those bytes as U+FFFD, and a warning names the first of
// them: its value, its offset, its line and column (characters from 0).
// It is the warning the error info holds after the call, also when the
// parse warns later. Once such a document lost its accented words without
// a word said.
TEST(ApiXmlReading, BytesThatAreNoUtf8AreNamed) {
  struct Case {
    char const* name;
    std::string xml;
    ItlTyCCSID given;
    std::string warnings;
  } const cases[] = {
      {"latin-1", "<doc><p>caf\xE9 latinword</p></doc>", 0,
       "35 Value: 0xE9 at byte 11\nContext: (1,11)"},
      {"second line", "<doc>\n<p>gr\xC3\xBC\xC3\x9F \xFC latinword</p></doc>", 0,
       "35 Value: 0xFC at byte 16\nContext: (2,8)"},
      {"stray continuation", "<doc>\x80 latinword</doc>", 0,
       "35 Value: 0x80 at byte 5\nContext: (1,5)"},
      {"broken sequence", "<doc>\xE2\x82 latinword</doc>", 0,
       "35 Value: 0xE2 at byte 5\nContext: (1,5)"},
      {"declared", "<?xml version='1.0' encoding='UTF-8'?><doc>\xE9 latinword</doc>",
       0, "35 Value: 0xE9 at byte 43\nContext: (1,43)"},
      {"mark", "\xEF\xBB\xBF<doc>\xE9 latinword</doc>", 0,
       "35 Value: 0xE9 at byte 8\nContext: (1,5)"},
      {"malformed after it", "<doc>caf\xE9 latinword<p></doc>", 0,
       "35 Value: 0xE9 at byte 8\nContext: (1,8)|618 Context: (1,24)"},
      // The caller's own CCSID is taken at its word; Latin-1 declared is
      // Latin-1.
      {"given", "<doc>\xE9 latinword</doc>", 1208, ""},
      {"latin-1 declared", "<?xml version='1.0' encoding='iso-8859-1'?>"
                           "<doc>\xE9 latinword</doc>", 0, ""},
  };
  upfix::ApiIndex ix;
  std::vector<upfix::Document> docs;
  for (Case const& c : cases)
    docs.emplace_back(c.name, ItlEnDocumentFormat_Xml, c.xml, c.given);
  std::vector<rfix::Added> added = rfix::add(ix, docs);
  for (size_t i = 0; i < docs.size(); ++i) {
    EXPECT_EQ(added[i].warnings, cases[i].warnings) << cases[i].name;
    EXPECT_EQ(added[i].held,
              cases[i].warnings.substr(0, cases[i].warnings.find('|')))
        << cases[i].name;
    EXPECT_EQ(found(ix, "latinword").count(cases[i].name), 1u) << cases[i].name;
  }
}

// An error after the warning that the bytes are no UTF-8 (a document
// nested too deep refused) is what the error info holds: the warning gives
// way, and the call fails.
TEST(ApiXmlReading, AnErrorAfterTheEncodingWarningIsHeld) {
  std::string xml;
  for (int i = 0; i < 513; ++i) xml += "<e>";
  xml += "caf\xE9";
  upfix::ApiIndex ix;
  std::vector<rfix::Added> added =
      rfix::add(ix, {{"deep", ItlEnDocumentFormat_Xml, xml, 0}});
  EXPECT_EQ(added[0].rc, 8);
  EXPECT_EQ(added[0].warnings,
            "35 Value: 0xE9 at byte 1542\nContext: (1,1542)|"
            "39 Context: nested deeper than 512 levels");
  EXPECT_EQ(added[0].held, "39 Context: nested deeper than 512 levels");
}

// Malformed documents warn with the line and column of the fault in the
// caller's document (column from 0, as Expat counts), whether or not it
// has its own declaration.
TEST(ApiXmlReading, WarningsNameTheCallersOwnPosition) {
  struct Case {
    std::string xml;
    std::string warning;
  } const cases[] = {
      {"<doc><p>x</doc>", "618 Context: (1,11)"},
      {"<?xml version=\"1.0\"?><doc><p>x</doc>", "618 Context: (1,32)"},
      {"<?xml version=\"1.0\"?>\n<doc><p>x</doc>", "618 Context: (2,11)"},
      {"<doc>\n  <p>x</doc>", "618 Context: (2,8)"},
      {"<doc a='1' a='2'/>", "605 Context: (1,11)"},
      {"  ", "611 Context: (1,2)"},
      {"<doc>", "611 Context: (1,5)"},
  };
  upfix::ApiIndex ix;
  for (Case const& c : cases) {
    std::vector<rfix::Added> added =
        rfix::add(ix, {{"d", ItlEnDocumentFormat_Xml, c.xml, 1208}});
    EXPECT_EQ(added[0].warnings, c.warning) << c.xml;
  }
}

}  // namespace
