// HTML documents as a browser shows them, through the exported functions:
// character references (hexadecimal ones, 128 to 159 as Windows-1252, the
// names of the browsers' table, in META values too),
// the encoding a page declares (a byte-order mark, <meta charset>, an
// http-equiv charset), markup whose quoted values, length or characters
// once leaked into the words, and where a warning says a reference stands.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "itl_api.h"
#include "reading_fixture.hpp"
#include "search_probe.hpp"
#include "update_fixture.hpp"

namespace {

using Names = std::set<std::string>;
using rfix::found;

// Each reference form of a letter gives the word a reader sees; the
// pieces a reference once left behind are no words.
TEST(ApiHtmlReading, CharacterReferencesGiveTheCharactersBrowsersShow) {
  struct Case {
    char const* html;
    char const* word;        // UTF-8, found in this document
    char const* notAWord;    // found in no document
  } const cases[] = {
      {"caf&#xE9; au lait", "caf\xC3\xA9", "xE9"},
      {"caf&#XE9; au lait", "caf\xC3\xA9", "XE9"},
      {"caf&#xe9; au lait", "caf\xC3\xA9", "xe9"},
      {"caf&#233; au lait", "caf\xC3\xA9", "caf"},
      {"caf&eacute; au lait", "caf\xC3\xA9", "eacute"},
      {"&#138;koda", "\xC5\xA0koda", "koda"},
      {"&#x8A;oda", "\xC5\xA0oda", "oda"},
      {"na&#xEF;ve &#x2014; &#x41;&#x42;C", "na\xC3\xAFve", "x41"},
      {"&#x1D400;&#x1D401; math", "math", "x1D400"},
      // Names of the browsers' table that begin with a name read without
      // ";" are read whole; names HTML 4 lacked are read.
      {"one &parallel; two", "two", "llel"},
      {"one &centerdot; three", "three", "erdot"},
      {"one &gtcc; four", "four", "cc"},
      {"&ccaron;esky", "\xC4\x8D" "esky", "ccaron"},
      // META values are read as attribute values.
      {"<meta name=\"description\" content=\"Caf&eacute; &amp; Bar\">",
       "Caf\xC3\xA9", "eacute"},
      {"<meta name=\"keywords\" content=\"na&#239;ve\">", "na\xC3\xAFve",
       "239"},
  };
  upfix::ApiIndex ix;
  std::vector<upfix::Document> docs;
  for (Case const& c : cases)
    docs.emplace_back(c.html, ItlEnDocumentFormat_Html, c.html);
  std::vector<rfix::Added> added = rfix::add(ix, docs);
  for (size_t i = 0; i < docs.size(); ++i)
    EXPECT_EQ(added[i].warnings, "") << cases[i].html;
  for (Case const& c : cases) {
    EXPECT_EQ(found(ix, c.word).count(c.html), 1u) << c.html;
    EXPECT_EQ(found(ix, c.notAWord), Names()) << c.html;
  }
  EXPECT_EQ(found(ix, "ABC").size(), 1u);
}

// A reference the parser cannot read stays as written, and its warning
// names it and the line and column where it starts (column from 0, as
// the XML parser's warnings count).
TEST(ApiHtmlReading, AnUnreadableReferenceIsNamedWithItsPosition) {
  upfix::ApiIndex ix;
  std::vector<rfix::Added> added = rfix::add(
      ix, {{"d1", ItlEnDocumentFormat_Html, "<p>one\ntwo &#xZZ; &bogus;</p>"},
           {"d2", ItlEnDocumentFormat_Html, "&#;x"}});
  EXPECT_EQ(added[0].warnings,
            "632 Entity: &#xZ\nContext: (2,4)|"
            "632 Entity: &bogus;\nContext: (2,11)");
  EXPECT_EQ(added[1].warnings, "632 Entity: &#;\nContext: (1,0)");
}

// A page of each ISO 8859 part the library reads, and of UTF-8, given
// with CCSID 0: its declaration (or byte-order mark) decides, in every
// form and letter case a browser accepts, and its word is found.
TEST(ApiHtmlReading, TheDeclaredEncodingDecides) {
  struct Encoding {
    char const* label;
    ItlTyCCSID ccsid;  // written back (browsers read Latin-1 as 1252)
    char const* word;  // in the encoding
    char const* utf8;  // the same word in UTF-8
  } const encodings[] = {
      {"utf-8", 1208, "Gr\xC3\xB6\xC3\x9F" "e", "Gr\xC3\xB6\xC3\x9F" "e"},
      {"iso-8859-1", 5348, "Gr\xF6\xDF" "e", "Gr\xC3\xB6\xC3\x9F" "e"},
      {"iso-8859-2", 912, "\xA3\xF3" "d\xBC", "\xC5\x81\xC3\xB3" "d\xC5\xBA"},
      {"iso-8859-5", 915, "\xBC\xDE\xE1\xDA\xD2\xD0", "\xD0\x9C\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0"},
      {"iso-8859-6", 1089, "\xE5\xD1\xCD\xC8\xC7", "\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7"},
      {"iso-8859-7", 9005, "\xC1\xE8\xDE\xED\xE1", "\xCE\x91\xCE\xB8\xCE\xAE\xCE\xBD\xCE\xB1"},
      {"iso-8859-8", 5012, "\xF9\xEC\xE5\xED", "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D"},
      {"iso-8859-9", 5350, "a\xF0" "a\xE7", "a\xC4\x9F" "a\xC3\xA7"},
      {"iso-8859-13", 921, "\xE0\xFEuolas", "\xC4\x85\xC5\xBEuolas"},
      {"iso-8859-15", 923, "\xBDuvre", "\xC5\x93uvre"},
  };
  auto upper = [](std::string s) {
    for (char& c : s)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return s;
  };
  std::vector<std::string> const forms = {
      "<meta charset=\"%\">", "<META CHARSET=%>", "<meta charset='%' />",
      "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=%\">",
      "<META HTTP-EQUIV=CONTENT-TYPE CONTENT='text/html;charset=%'>",
      "<meta content=\"text/html; charset=%\" http-equiv=\"content-type\">"};
  upfix::ApiIndex ix;
  std::vector<upfix::Document> docs;
  std::vector<ItlTyCCSID> expected;
  std::vector<std::string> words;
  for (Encoding const& e : encodings) {
    for (size_t f = 0; f < forms.size(); ++f) {
      for (bool up : {false, true}) {
        std::string meta = forms[f];
        meta.replace(meta.find('%'), 1, up ? upper(e.label) : e.label);
        std::string page = "<html><head><title>t</title>" + meta +
                           "</head><body><p>" + e.word + " marker</p></body>"
                           "</html>";
        docs.emplace_back(std::string(e.label) + " " + meta,
                          ItlEnDocumentFormat_Html, page, 0);
        expected.push_back(e.ccsid);
        words.push_back(e.utf8);
      }
    }
  }
  // Byte-order marks decide whatever follows, without a declaration.
  std::string const grosse = "Gr\xC3\xB6\xC3\x9F" "e";
  docs.emplace_back("utf-8 mark", ItlEnDocumentFormat_Html,
                    "\xEF\xBB\xBF<p>" + grosse + " marker</p>", 0);
  expected.push_back(1208);
  words.push_back(grosse);
  std::string const be("\xFE\xFF\0<\0p\0>\0G\0r\0\xF6\0\xDF\0e", 18);
  std::string const le("\xFF\xFE<\0p\0>\0G\0r\0\xF6\0\xDF\0e\0", 18);
  docs.emplace_back("utf-16be mark", ItlEnDocumentFormat_Html, be, 0);
  docs.emplace_back("utf-16le mark", ItlEnDocumentFormat_Html, le, 0);
  expected.insert(expected.end(), {1200, 1200});
  words.insert(words.end(), {grosse, grosse});
  std::vector<rfix::Added> added = rfix::add(ix, docs);
  ASSERT_EQ(added.size(), docs.size());
  for (size_t i = 0; i < docs.size(); ++i) {
    EXPECT_EQ(added[i].rc, 0) << docs[i].name << " " << added[i].warnings;
    EXPECT_EQ(added[i].ccsid, expected[i]) << docs[i].name;
    EXPECT_EQ(found(ix, words[i]).count(docs[i].name), 1u) << docs[i].name;
  }
}

// Each case's page as HTML ("html<i>") and what a browser shows of it as
// TEXT ("text<i>"), added in that order: documents 2i+1 and 2i+2.
template <class Case, size_t N>
std::vector<rfix::Added> addPagesAndVisibleTexts(upfix::ApiIndex& ix,
                                                 Case const (&cases)[N]) {
  std::vector<upfix::Document> docs;
  for (size_t i = 0; i < N; ++i) {
    docs.emplace_back("html" + std::to_string(i), ItlEnDocumentFormat_Html,
                      cases[i].html);
    docs.emplace_back("text" + std::to_string(i), ItlEnDocumentFormat_Text,
                      cases[i].visible);
  }
  return rfix::add(ix, docs);
}

// Markup that once leaked into the words: a ">" inside a quoted value, a
// tag longer than 1025 units or holding a character beyond the Basic
// Multilingual Plane, a comment holding ">", a "<" before a blank. No
// word of the markup is found; every word a reader sees is, at the
// position it has in the same text indexed as TEXT.
TEST(ApiHtmlReading, MarkupNeverBecomesWords) {
  struct Case {
    std::string html;
    std::string visible;                  // what a browser shows
    std::vector<std::string> markup;      // found nowhere
  } const cases[] = {
      {"<p title=\"x>leakone\">seen one</p>", "seen one", {"leakone", "title"}},
      {"<a href=x onclick=\"if(a>b)leaktwo()\">seen two</a>", "seen two",
       {"leaktwo", "onclick", "href"}},
      {"<div data-x='<b>leakthree</b>'>seen three</div>", "seen three",
       {"leakthree", "data"}},
      {"<img src=\"data:image/png;base64," + std::string(3000, 'Q') +
           "\">seen four",
       "seen four", {"img", "src", "image", "png", "base64"}},
      {"<img alt=\"\xF0\x9F\x98\x80 emojialt\" src=\"emojisrc.png\">seen five",
       "seen five", {"emojialt", "emojisrc", "alt"}},
      {"seen<!-- hidden > leaksix -->six", "seensix", {"leaksix", "hidden"}},
      {"x < y and <b>bold</b> seven", "x < y and bold seven", {}},
      {"<p class='a\"b'>seen eight</p><span title=\"it's\">nine</span>",
       "seen eight nine", {"class", "span", "title"}},
  };
  upfix::ApiIndex ix;
  std::vector<rfix::Added> added = addPagesAndVisibleTexts(ix, cases);
  for (size_t i = 0; i < added.size(); ++i)
    EXPECT_EQ(added[i].rc, 0) << i << " " << added[i].warnings;
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
    Case const& c = cases[i];
    std::string const what = c.html.substr(0, 60);
    for (std::string const& w : c.markup)
      EXPECT_EQ(found(ix, w), Names()) << what << ": " << w;
    std::string html = "html" + std::to_string(i);
    std::string text = "text" + std::to_string(i);
    size_t from = 0;
    while (from < c.visible.size()) {
      size_t to = c.visible.find(' ', from);
      if (to == std::string::npos) to = c.visible.size();
      std::string word = c.visible.substr(from, to - from);
      from = to + 1;
      if (word == "<") continue;
      Names names = found(ix, word);
      EXPECT_EQ(names.count(html), 1u) << what << ": " << word;
      // The hits of both documents lie at the same place.
      std::vector<std::pair<int32_t, uint16_t>> at[2];
      for (ItlStOccurrence const& o : sprobe::occurrences(ix, word)) {
        int32_t d = o.iDocument - 1;
        if (d / 2 == static_cast<int32_t>(i))
          at[d % 2].emplace_back(o.iPosition, o.usLength);
      }
      EXPECT_FALSE(at[0].empty()) << what << ": " << word;
      EXPECT_EQ(at[0], at[1]) << what << ": " << word;
    }
  }
}

// What a browser shows of references, comments and the content of
// script, style, textarea and title, and of the fallback of iframe,
// noembed, noframes and noscript (minified, a tag or comment in it that
// does not end before its end tag): every word is found in the page, and
// its hits, highlighted in the shown text indexed as TEXT, mark exactly
// that word where it stands; what a reference swallowed, comments and
// tags in them are no words.
TEST(ApiHtmlReading, ReferencesCommentsAndTextElementsAsBrowsersShowThem) {
  struct Case {
    std::string html;
    std::string visible;               // what a browser shows
    std::vector<std::string> words;    // found, each marked alone
    std::vector<std::string> hidden;   // found in no document
  } const cases[] = {
      {"R&D &amp; more", "R&D & more", {"more"}, {"amp"}},
      {"Tom & Jerry caf&#233; ok", "Tom & Jerry caf\xC3\xA9 ok",
       {"Tom", "Jerry", "caf\xC3\xA9", "ok"}, {"caf"}},
      {"one &&amp; two &# three &#x four&", "one && two &# three &#x four&",
       {"one", "two", "three", "four"}, {}},
      {"caf&eacute au lait &copy2024 na&iuml;ve", "caf\xC3\xA9 au lait "
       "\xC2\xA9" "2024 na\xC3\xAFve",
       {"caf\xC3\xA9", "lait", "2024", "na\xC3\xAFve"}, {"eacute", "iuml"}},
      {"<p>zqxa <!-- hiddenone --!> visibleone <!-- hiddentwo --> after</p>",
       "zqxa  visibleone  after", {"zqxa", "visibleone", "after"},
       {"hiddenone", "hiddentwo"}},
      {"<script>if (a<b) { hiddenscr(); }</script> shown",
       "if (a<b) { hiddenscr(); } shown", {"hiddenscr", "shown"}, {}},
      {"<style>p<bold { color: red }</style> styled",
       "p<bold { color: red } styled", {"bold", "color", "styled"}, {}},
      {"<textarea>a<b>tabold</b> &lt;i&gt;</textarea>",
       "a<b>tabold</b> <i>", {"tabold"}, {"atabold"}},
      {"<title>tiny<em>titled</em> &amp; more</title>",
       " tiny<em>titled</em> & more", {"tiny", "titled"}, {"tinytitled"}},
      {"<p>zqya</p><noscript><p>zqyb</p><!-- zqhidf</noscript><p>zqyc</p>",
       "zqya zqyb zqyc", {"zqya", "zqyb", "zqyc"}, {"zqhidf"}},
      {"<div>zqyd<iframe>zqye<b zqhidg</iframe>zqyf</div>", "zqyd zqye zqyf",
       {"zqyd", "zqye", "zqyf"}, {"zqhidg"}},
      {"<noembed>zqyg<img alt=\"x>zqhidh</noembed><b>zqyh</b>",
       "zqyg zqyh", {"zqyg", "zqyh"}, {"zqhidh"}},
      {"<li>zqyi<noframes>zqyj<!-- c > zqhidi</noframes>zqyk</li>",
       "zqyi zqyj zqyk", {"zqyi", "zqyj", "zqyk"}, {"zqhidi"}},
  };
  upfix::ApiIndex ix;
  size_t const n = sizeof cases / sizeof cases[0];
  std::vector<rfix::Added> added = addPagesAndVisibleTexts(ix, cases);
  for (size_t i = 0; i < added.size(); ++i)
    EXPECT_LE(added[i].rc, 4) << i << " " << added[i].warnings;
  for (size_t i = 0; i < n; ++i) {
    Case const& c = cases[i];
    for (std::string const& w : c.hidden)
      EXPECT_EQ(found(ix, w), Names()) << c.html << ": " << w;
    int32_t const html = static_cast<int32_t>(2 * i + 1);
    for (std::string const& w : c.words) {
      EXPECT_EQ(found(ix, w).count("html" + std::to_string(i)), 1u)
          << c.html << ": " << w;
      std::vector<ItlStOccurrence> hits[2];
      for (ItlStOccurrence const& o : sprobe::occurrences(ix, w))
        if (o.iDocument == html || o.iDocument == html + 1)
          hits[o.iDocument - html].push_back(o);
      ASSERT_FALSE(hits[0].empty()) << c.html << ": " << w;
      auto marks = sprobe::marked(ix, c.visible, ItlEnDocumentFormat_Text,
                                  hits[0]);
      EXPECT_EQ(marks, sprobe::marked(ix, c.visible, ItlEnDocumentFormat_Text,
                                      hits[1]))
          << c.html << ": " << w;
      for (auto const& m : marks)
        EXPECT_EQ(c.visible.substr(m.first, m.second - m.first), w)
            << c.html << ": " << w;
    }
  }
}

// Script and style content stays indexed (guide point 17).
TEST(ApiHtmlReading, ScriptAndStyleContentIsIndexed) {
  upfix::ApiIndex ix;
  rfix::add(ix, {{"d", ItlEnDocumentFormat_Html,
                  "<script>var scriptword = a > b;</script>"
                  "<style>p { stylish: 1 }</style>seen"}});
  for (char const* w : {"scriptword", "stylish", "seen"})
    EXPECT_EQ(found(ix, w), Names({"d"})) << w;
}

}  // namespace
