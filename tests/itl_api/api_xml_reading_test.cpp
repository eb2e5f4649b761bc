// XML documents as an XML reader reads them, through the exported
// functions: without a byte-order mark or an encoding declaration a
// document is UTF-8; a declaration names its encoding in either quotes and
// any letter case; and a warning names the line and column of the
// caller's own document.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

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
      {"declared", "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?><doc>Gr"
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

// A document read as UTF-8 on the library's judgement (no declaration, a
// declaration of UTF-8, a UTF-8 mark) whose bytes are not all UTF-8 is
// still read so, those bytes as U+FFFD, and a warning names the first of
// them: its value, its offset, its line and column (characters from 0).
// Once such a document lost its accented words without a word said.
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
    EXPECT_EQ(found(ix, "latinword").count(cases[i].name), 1u) << cases[i].name;
  }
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
