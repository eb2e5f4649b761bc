// Tests of the constant tag tables of the HTML and filter-library parsers.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>

#include "dl_test_util.hpp"
#include "itl_html_tag_table.hpp"
#include "itl_inso_tag_table.hpp"

namespace {

// A name fills up to 10 units and ends early at a 0 unit, so a 10-unit name such as "blockquote"
// has no terminator.
U16 rowName(ItlStHtmlTagMapEntry const& row) {
  U16 s;
  for (int i = 0; i < 10 && row.name[i] != 0; ++i) s += row.name[i];
  return s;
}

// Narrows each unit to a char, which is right only for ASCII names.
std::string ascii(U16 const& s) { return std::string(s.begin(), s.end()); }

TEST(HtmlTagTable, RowsActionsAndBoundaries) {
  ItlStHtmlTagMapEntry const* rows = ItlClHtmlTagTable::getRows();
  std::map<uint32_t, int> perAction;
  for (unsigned i = 0; i < ItlClHtmlTagTable::kRowCount; ++i) {
    // Row names must rise strictly in unit order, so no name appears twice.
    if (i > 0) {
      EXPECT_LT(rowName(rows[i - 1]), rowName(rows[i])) << i;
    }
    ++perAction[rows[i].action];
    // A row marks a boundary exactly when its action is 1 or 3.
    EXPECT_EQ(rows[i].boundary,
              rows[i].action == 1 || rows[i].action == 3 ? 1u : 0u)
        << ascii(rowName(rows[i]));
    // Every row is found by its own name.
    U16 name = rowName(rows[i]);
    EXPECT_EQ(ItlClHtmlTagTable::lookup(name.data(), name.size()), &rows[i]);
  }
  // The counts per action add up to 107 rows.
  EXPECT_EQ(perAction, (std::map<uint32_t, int>{
                           {0, 78}, {1, 11}, {2, 1}, {3, 16}, {4, 1}}));
  // Pins the row layout at 28 bytes.
  EXPECT_EQ(sizeof(ItlStHtmlTagMapEntry), 28u);
  EXPECT_EQ(ascii(rowName(rows[0])), "!--");
}

TEST(HtmlTagTable, FieldTags) {
  // Exactly these 11 names are field tags; the match is case-sensitive and needs the whole name.
  std::set<std::string> const fields = {"a",  "address", "au", "author",
                                        "h1", "h2",      "h3", "h4",
                                        "h5", "h6",      "title"};
  ItlStHtmlTagMapEntry const* rows = ItlClHtmlTagTable::getRows();
  for (unsigned i = 0; i < ItlClHtmlTagTable::kRowCount; ++i) {
    U16 name = rowName(rows[i]);
    EXPECT_EQ(ItlClHtmlTagTable::isHTMLFieldTag(name.c_str()),
              fields.count(ascii(name)) == 1)
        << ascii(name);
  }
  for (char16_t const* s : {u"blockquote", u"TITLE", u"", u"h7", u"titles",
                            u"meta", u"span", u"h"})
    EXPECT_FALSE(ItlClHtmlTagTable::isHTMLFieldTag(u16(s).c_str()));
  EXPECT_FALSE(ItlClHtmlTagTable::isHTMLFieldTag(nullptr));
  // A key need not be terminated; "blockquote" fills its field.
  U16 bq = u16(u"blockquotex");
  // The length bounds the key: 10 units match "blockquote", 11 take in the 'x' and match nothing,
  // and 0 matches nothing.
  EXPECT_NE(ItlClHtmlTagTable::lookup(bq.data(), 10), nullptr);
  EXPECT_EQ(ItlClHtmlTagTable::lookup(bq.data(), 11), nullptr);
  EXPECT_EQ(ItlClHtmlTagTable::lookup(bq.data(), 0), nullptr);
  // A unit 0 inside the key is a unit like any other, no end.
  U16 bZero = {'b', 0};
  EXPECT_EQ(ItlClHtmlTagTable::lookup(bZero.data(), 2), nullptr);
  EXPECT_NE(ItlClHtmlTagTable::lookup(bZero.data(), 1), nullptr);
}

// Of the 107 rows exactly the inline markup and what a browser shows
// inline or not at all joins words; all else parts them, as do the block
// elements of later HTML, the elements whose content is read apart
// (script, style, textarea, iframe, noembed, noscript) and a name with a
// closing "/".
TEST(HtmlTagTable, WhichTagsPartWords) {
  // The 40 names that join words; every other row name parts words, with or without a trailing
  // "/".
  std::set<std::string> const joining = {
      "!--",     "abbrev",  "acronym",  "applet", "b",        "base",
      "basefont", "bgsound", "big",     "blink",  "em",       "embed",
      "font",    "i",       "img",      "input",  "ins",      "kbd",
      "lang",    "link",    "map",      "marquee", "math",    "nobr",
      "overlay", "param",   "person",   "range",  "select",   "small",
      "spot",    "strike",  "strong",   "sub",    "sup",      "textflow",
      "tt",      "u",       "var",      "wbr"};
  ItlStHtmlTagMapEntry const* rows = ItlClHtmlTagTable::getRows();
  for (unsigned i = 0; i < ItlClHtmlTagTable::kRowCount; ++i) {
    U16 name = rowName(rows[i]);
    EXPECT_EQ(ItlClHtmlTagTable::partsWords(name.data(), name.size()),
              joining.count(ascii(name)) == 0)
        << ascii(name);
    U16 closed = name + u16(u"/");
    EXPECT_EQ(ItlClHtmlTagTable::partsWords(closed.data(), closed.size()),
              joining.count(ascii(name)) == 0)
        << ascii(name) << "/";
  }
  // The separate list of parting names must be sorted too.
  ItlStHtmlTagMapEntry const* parting = ItlClHtmlTagTable::getPartingNames();
  for (unsigned i = 1; i < ItlClHtmlTagTable::kPartingCount; ++i)
    EXPECT_LT(rowName(parting[i - 1]), rowName(parting[i])) << i;
  for (char16_t const* s : {u"section", u"article", u"nav", u"header",
                            u"footer", u"main", u"aside", u"figure", u"br/",
                            u"style", u"style/", u"noscript", u"noembed"})
    EXPECT_TRUE(ItlClHtmlTagTable::partsWords(u16(s).data(), u16(s).size()))
        << ascii(u16(s));
  // Only one trailing "/" is taken ("br//" fails), the match is case-sensitive ("BR"), and a
  // joining name still joins with "/" ("b/").
  for (char16_t const* s : {u"span", u"mark", u"styles", u"", u"/", u"b/",
                            u"sectio", u"sections", u"BR", u"br//"})
    EXPECT_FALSE(ItlClHtmlTagTable::partsWords(u16(s).data(), u16(s).size()))
        << ascii(u16(s));
  EXPECT_FALSE(ItlClHtmlTagTable::partsWords(nullptr, 0));
}

TEST(InsoTagTable, RowsNumbersAndLookups) {
  _ItlStINSOTagInfo const* rows = ItlClInsoTagTable::getRows();
  std::set<unsigned> numbers;
  for (unsigned i = 0; i < ItlClInsoTagTable::kRowCount; ++i) {
    if (i > 0) {
      // Sorted by strcmp, that is, in byte order.
      EXPECT_LT(std::strcmp(rows[i - 1].name, rows[i].name), 0);
    }
    numbers.insert(rows[i].number);
    // Numbers up to 62 are default fields; higher ones are not.
    EXPECT_EQ(rows[i].defaultField, rows[i].number <= 62 ? 1 : 0);
    EXPECT_EQ(ItlClInsoTagTable::getINSOTagNumber(rows[i].name),
              rows[i].number);
    EXPECT_STREQ(ItlClInsoTagTable::getINSOTagForNumber(rows[i].number),
                 rows[i].name);
  }
  std::set<unsigned> expected;
  // The numbers 1 to 99 each appear once, except 64, 65, 78 and 94.
  for (unsigned n = 1; n <= 99; ++n)
    if (n != 64 && n != 65 && n != 78 && n != 94) expected.insert(n);
  EXPECT_EQ(numbers, expected);
  EXPECT_EQ(ItlClInsoTagTable::getINSOTagNumber("SCCCA_TITLE"), 6u);
  // Name lookup is case-sensitive; an empty or null name gives 0, and numbers outside the table
  // give nullptr.
  EXPECT_EQ(ItlClInsoTagTable::getINSOTagNumber("sccca_title"), 0u);
  EXPECT_EQ(ItlClInsoTagTable::getINSOTagNumber(""), 0u);
  EXPECT_EQ(ItlClInsoTagTable::getINSOTagNumber(nullptr), 0u);
  for (unsigned n : {0u, 64u, 65u, 78u, 94u, 100u})
    EXPECT_EQ(ItlClInsoTagTable::getINSOTagForNumber(n), nullptr) << n;
}

}  // namespace
