// UTF-8 documents cut inside their last character, through the exported
// functions: the cut character is read as U+FFFD, as every other ill-formed
// sequence of UTF-8 is, the words before it are found, and no error ends
// the document, in TEXT, HTML and XML, whether the caller gives CCSID 1208
// or the library finds it. An XML document read as UTF-8 on the library's
// judgement warns 35 for the cut character, and that is the warning the
// error info holds after the call, not the parse's that follows it. (The
// code-page converter still reports such bytes as incomplete input: its
// callers may convert in pieces.)
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "itl_api.h"
#include "reading_fixture.hpp"
#include "update_fixture.hpp"

namespace {

using rfix::found;

// Once every such document was refused whole: reason 502 with the context
// "COS Error Id: 1000904", no position, every word lost.
TEST(ApiUtf8Reading, ACharacterCutAtTheEndIsReadAsReplacement) {
  std::string const words = "alphaword omegaword ";
  struct Case {
    char const* name;
    ItlEnDocumentFormat format;
    std::string bytes;
    ItlTyCCSID given;     // 0: the library's guess
    ItlTyCCSID read;      // written back
    std::string warnings;
  } const cases[] = {
      {"text 2", ItlEnDocumentFormat_Text, words + "\xC3", 1208, 1208, ""},
      {"text 3", ItlEnDocumentFormat_Text, words + "\xE2\x82", 1208, 1208, ""},
      {"text 4", ItlEnDocumentFormat_Text, words + "\xF0\x9F\x98", 1208, 1208,
       ""},
      {"text 4 of 4", ItlEnDocumentFormat_Text, words + "\xF0", 1208, 1208, ""},
      // TEXT guesses no UTF-8: the bytes are Latin-1 letters.
      {"text guessed", ItlEnDocumentFormat_Text, words + "\xC3", 0, 819, ""},
      {"html", ItlEnDocumentFormat_Html, "<p>" + words + "\xE2\x82", 1208,
       1208, ""},
      {"html meta", ItlEnDocumentFormat_Html,
       "<meta charset=utf-8><p>" + words + "\xE2\x82", 0, 1208, ""},
      {"html mark", ItlEnDocumentFormat_Html,
       "\xEF\xBB\xBF<p>" + words + "\xF0\x9F\x98", 0, 1208, ""},
      // XML so cut is no whole document either: the parse ends with a
      // warning at its end. Read as UTF-8 on the library's judgement, the
      // cut character is named as any byte that is no UTF-8 is.
      {"xml", ItlEnDocumentFormat_Xml, "<doc>" + words + "\xC3", 1208, 1208,
       "611 Context: (1,26)"},
      {"xml undeclared", ItlEnDocumentFormat_Xml, "<doc>" + words + "\xC3", 0,
       1208, "35 Value: 0xC3 at byte 25\nContext: (1,25)|611 Context: (1,26)"},
      {"xml declared", ItlEnDocumentFormat_Xml,
       "<?xml version='1.0' encoding='utf-8'?><doc>" + words + "\xE2\x82", 0,
       1208,
       "35 Value: 0xE2 at byte 63\nContext: (1,63)|611 Context: (1,64)"},
      {"xml mark", ItlEnDocumentFormat_Xml,
       "\xEF\xBB\xBF<doc>" + words + "\xF0\x9F\x98", 0, 1208,
       "35 Value: 0xF0 at byte 28\nContext: (1,25)|611 Context: (1,26)"},
      // Cut after its root element, in Cyrillic words: the parse stops at
      // the cut character.
      {"xml after the root", ItlEnDocumentFormat_Xml,
       "<doc>" + words + "\xD0\x9C\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0"
       "</doc>\xD0", 0, 1208,
       "35 Value: 0xD0 at byte 43\nContext: (1,37)|608 Context: (1,37)"},
  };
  upfix::ApiIndex ix;
  std::vector<upfix::Document> docs;
  for (Case const& c : cases)
    docs.emplace_back(c.name, c.format, c.bytes, c.given);
  std::vector<rfix::Added> added = rfix::add(ix, docs);
  ASSERT_EQ(added.size(), docs.size());
  for (size_t i = 0; i < docs.size(); ++i) {
    Case const& c = cases[i];
    EXPECT_EQ(added[i].rc, c.warnings.empty() ? 0 : 4) << c.name;
    EXPECT_EQ(added[i].ccsid, c.read) << c.name;
    EXPECT_EQ(added[i].warnings, c.warnings) << c.name;
    // What the error info holds after the call: the first warning.
    EXPECT_EQ(added[i].held, c.warnings.substr(0, c.warnings.find('|')))
        << c.name;
  }
  for (char const* word : {"alphaword", "omegaword"}) {
    std::set<std::string> names = found(ix, word);
    for (Case const& c : cases)
      EXPECT_EQ(names.count(c.name), 1u) << c.name << " " << word;
  }
  EXPECT_EQ(found(ix, "\xD0\x9C\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0")
                .count("xml after the root"),
            1u);
}

}  // namespace
