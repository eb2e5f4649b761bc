// Where HTML markup ends: the tag ends found for every "<" of a document,
// asked at rising positions as the parser asks (so that the judgement of
// all later tags after the first tag that does not end is used), against
// a fresh reading of each "<" alone; documents that once took time growing
// with the square of their length (unclosed tags, quotes whose pairs hide
// every ">"), read whole; and the ends of script, style, textarea and
// title content.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "itl_html_markup.hpp"
#include "ti_test_util.hpp"

namespace {

using Units = std::u16string;

unsigned short const* at(Units const& text, size_t i) {
  return reinterpret_cast<unsigned short const*>(text.data()) + i;
}

// The tag ends of `text` as offsets, asked in rising order of one
// reading: of every "<" (-1: no tag), or, `asTheParser`, as the parser
// meets them: a tag that ends is passed over, a "<" that starts none is
// text (and gives no entry). `bounded`: the text is an element's content.
std::vector<long> tagEnds(Units const& text, bool asTheParser,
                          bool bounded = false) {
  ItlClHtmlMarkup markup;
  markup.startText(at(text, 0), at(text, text.size()), bounded);
  std::vector<long> ends;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != u'<') continue;
    unsigned short const* close = markup.tagEnd(at(text, i));
    if (close != nullptr || !asTheParser)
      ends.push_back(close == nullptr ? -1 : close - at(text, 0));
    if (close != nullptr && asTheParser)
      i = static_cast<size_t>(ends.back());
  }
  markup.endText();
  return ends;
}

// The same, each "<" asked first in a reading of its own.
std::vector<long> endsEachAlone(Units const& text, bool bounded = false) {
  std::vector<long> ends;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != u'<') continue;
    ItlClHtmlMarkup markup;
    markup.startText(at(text, 0), at(text, text.size()), bounded);
    unsigned short const* close = markup.tagEnd(at(text, i));
    ends.push_back(close == nullptr ? -1 : close - at(text, 0));
  }
  return ends;
}

TEST(HtmlMarkup, JudgedTagsEndWhereTheirOwnReadingEnds) {
  Units const pieces[] = {u"<a", u"<a", u"<", u"</", u"</b", u" ", u"=",
                          u"\"", u"'", u">", u"x", u"/", u"<!--", u"-->",
                          u"--!>", u"<!", u"<?", u"\t", u"b=\"", u"c='"};
  std::mt19937 rng(testSeed());
  for (int round = 0; round < 400; ++round) {
    Units text;
    // Most documents start with a tag that never ends, so that every
    // later "<" is judged.
    if (round % 4 != 0) text = u"<a b";
    int const n = 1 + static_cast<int>(rng() % 60);
    for (int k = 0; k < n; ++k)
      text += pieces[rng() % (sizeof pieces / sizeof pieces[0])];
    std::string shown(text.begin(), text.end());
    ASSERT_EQ(tagEnds(text, false), endsEachAlone(text)) << shown;
    ASSERT_EQ(tagEnds(text, false, true), endsEachAlone(text, true))
        << shown;
  }
}

// The content of an element read as markup of its own ends at the
// element's end tag, no cut: a tag or comment that does not end before it
// by its own rule runs to it (a browser shows none of it, with scripting
// on or off), where in a document, which may be cut off, the first ">"
// ends it or the "<" is text.
TEST(HtmlMarkup, InBoundedTextWhatDoesNotEndRunsToTheEnd) {
  long const kToTheEnd = -2;
  struct Case {
    Units text;
    long inDocument, bounded;  // the end of the first "<"
  } const cases[] = {
      {u"<!-- a", -1, kToTheEnd},
      {u"<!-- a > b", 7, kToTheEnd},
      {u"<!-- a -->b", 9, 9},
      {u"<!-- a --!>b", 10, 10},
      {u"<!-->b", 4, 4},
      {u"<b c", -1, kToTheEnd},
      {u"<b c=\"d>e", 7, kToTheEnd},
      {u"<b c='d'>e", 8, 8},
      {u"</b", -1, kToTheEnd},
      {u"</", -1, kToTheEnd},
      {u"<!x y", -1, kToTheEnd},
      {u"<?x y", -1, kToTheEnd},
      {u"<?x>y", 3, 3},
      // A "<" that starts no tag is text in both.
      {u"< b>", -1, -1},
      {u"<", -1, -1},
  };
  for (Case const& c : cases) {
    std::string const shown(c.text.begin(), c.text.end());
    long const size = static_cast<long>(c.text.size());
    EXPECT_EQ(tagEnds(c.text, false)[0], c.inDocument) << shown;
    EXPECT_EQ(tagEnds(c.text, false, true)[0],
              c.bounded == kToTheEnd ? size : c.bounded)
        << shown;
  }
}

// Documents whose every "<" once read on to the end of the text (a page
// cut off inside a tag, text full of "<" signs, quotes whose pairs hide
// every ">"): 100,000 repetitions are read in one pass (the test ran for
// many minutes while each "<" scanned to the end).
TEST(HtmlMarkup, UnclosedTagsAreReadInOnePass) {
  struct Case {
    Units unit;       // repeated
    Units tail;       // after the repetitions
    size_t tags;      // that end
    long firstEnd;    // of the first tag that ends
    long endStep;     // between the ends of two tags
  } const cases[] = {
      {u"<a ", u"", 0, 0, 0},
      {u"<a b=\"", u"", 0, 0, 0},
      {u"<a b=\"", u">", 1, 600000, 0},  // an even count of quotes
      {u"<a b='>' ", u"", 0, 0, 0},
      // The quote the tail opens never closes: each tag ends at its first
      // ">".
      {u"<a b='>' ", u"<a c=\"", 100000, 6, 9},
      {u"<!-- ", u"", 0, 0, 0},
      {u"<!-- a > ", u"", 100000, 7, 9},
  };
  size_t const kRepeat = 100000;
  for (Case const& c : cases) {
    Units text;
    for (size_t i = 0; i < kRepeat; ++i) text += c.unit;
    text += c.tail;
    std::string const what(c.unit.begin(), c.unit.end());
    std::vector<long> ends = tagEnds(text, true);
    ASSERT_EQ(ends.size(), c.tags) << what;
    for (size_t i = 0; i < ends.size(); ++i)
      ASSERT_EQ(ends[i], c.firstEnd + static_cast<long>(i) * c.endStep)
          << what << " tag " << i;
  }
}

// The element read apart that a start tag of the lower-case `name` opens,
// or null.
ItlStHtmlTextElement const* elementNamed(char const* name) {
  Units units(name, name + std::char_traits<char>::length(name));
  return ItlClHtmlMarkup::textElement(
      reinterpret_cast<unsigned short const*>(units.data()),
      static_cast<unsigned>(units.size()));
}

// The "<" of the end tag that ends an element's content, as browsers
// read script data (with its escapes), raw text, escapable raw text and
// plaintext.
TEST(HtmlMarkup, TextElementsEndAtTheirOwnEndTag) {
  struct Case {
    char const* element;
    Units content;  // the text after the start tag
    long end;       // offset of the ending "<", -1 the end of the text
  } const cases[] = {
      {"script", u"if (a<b) x</script>", 10},
      {"script", u"a</scriptx></script >", 11},
      {"script", u"a</SCRIPT\n>", 1},
      {"script", u"a</script/>", 1},
      {"script", u"a</script", -1},
      {"script", u"a</style>", -1},
      {"script", u"<!-- <script>x</script> --></script>", 27},
      {"script", u"<!-- <script>x</script> </script>", 24},
      {"script", u"<!-- <script> --></script>x</script>", 17},
      {"script", u"<!-- <script> --!></script>x</script>", 28},
      {"script", u"<!-- x </script>", 7},
      {"script", u"<!--> <script></script>", 14},
      {"script", u"<!--- <script-></script>", 15},
      {"script", u"<!-- <SCRIPT>a</Script> b --> </script>", 30},
      {"script", u"<!-- <scripts>a</script>", 15},
      {"script", u"<!- <script>a</script>", 13},
      {"style", u"a<b>c</style>", 5},
      {"style", u"<!-- </style> -->", 5},
      {"textarea", u"<b>x</b></textarea2></textarea>", 20},
      {"title", u"x</title", -1},
      {"title", u"x</TITLE\t>", 1},
      // xmp, iframe, noembed, noframes and noscript are raw text: the
      // first end tag of their name ends them, whatever stands before.
      {"xmp", u"<b>x</xmp2></xmp>", 11},
      {"iframe", u"<a title=\"</iframe>\">", 10},
      {"noembed", u"<!-- </noembed> -->", 5},
      {"noframes", u"<noframes>x</NOFRAMES></noframes>", 11},
      {"noscript", u"<p>x</p></noscript >", 8},
      {"noscript", u"x</noscripts>", -1},
      // plaintext runs to the end, its end tag text like any other.
      {"plaintext", u"a</plaintext>b", -1},
  };
  for (Case const& c : cases) {
    ItlStHtmlTextElement const* element = elementNamed(c.element);
    ASSERT_NE(element, nullptr) << c.element;
    ItlClHtmlMarkup markup;
    markup.startText(at(c.content, 0), at(c.content, c.content.size()));
    long const got = markup.textEnd(at(c.content, 0), *element) -
                     at(c.content, 0);
    long const want =
        c.end < 0 ? static_cast<long>(c.content.size()) : c.end;
    EXPECT_EQ(got, want) << c.element << ": "
                         << std::string(c.content.begin(), c.content.end());
  }
  unsigned short const b[] = {'b'};
  unsigned short const scripts[] = {'s', 'c', 'r', 'i', 'p', 't', 's'};
  EXPECT_EQ(ItlClHtmlMarkup::textElement(b, 1), nullptr);
  EXPECT_EQ(ItlClHtmlMarkup::textElement(scripts, 7), nullptr);
  unsigned short const closed[] = {'s', 't', 'y', 'l', 'e', '/', 'x'};
  EXPECT_EQ(ItlClHtmlMarkup::textElement(scripts, 6)->script, true);
  EXPECT_EQ(ItlClHtmlMarkup::textElement(closed, 7)->references, false);
  EXPECT_EQ(ItlClHtmlMarkup::textElement(closed, 5)->script, false);
  // Which read their references, and which hold markup of their own.
  struct Kind {
    char const* name;
    bool references, markup;
  } const kinds[] = {
      {"script", false, false},  {"style", false, false},
      {"xmp", false, false},     {"plaintext", false, false},
      {"textarea", true, false}, {"title", true, false},
      {"iframe", false, true},   {"noembed", false, true},
      {"noframes", false, true}, {"noscript", false, true}};
  for (Kind const& k : kinds) {
    ItlStHtmlTextElement const* element = elementNamed(k.name);
    ASSERT_NE(element, nullptr) << k.name;
    EXPECT_EQ(element->references, k.references) << k.name;
    EXPECT_EQ(element->markup, k.markup) << k.name;
  }
  for (char const* other : {"pre", "listing", "nobr", "ifram", "scrip", "x"})
    EXPECT_EQ(elementNamed(other), nullptr) << other;
}

}  // namespace
