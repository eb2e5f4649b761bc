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
      // Bytes that are no UTF-8 are read as U+FFFD: the rest is found.
      {"bad bytes", "<doc>caf\xE9 gammaword</doc>", 1208, "gammaword"},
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
