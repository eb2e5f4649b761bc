// The characters a browser's decoder has none for and the code page's own
// table reads, found by their words: EUC-JP's IBM rows (0x8F F3-F4: roman
// numerals, IBM-extension kanji common in names) and the user-defined rows
// of EUC-JP, EUC-KR, ISO-2022-KR and Big5 (private use). An index built
// before the browsers' decoders found these words; one built now must too.
// Each word stands between two plain words, in TEXT, HTML and XML given
// the page's CCSID, and is found by a query typed in UTF-8, as are the
// words around it.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "itl_api.h"
#include "reading_fixture.hpp"
#include "update_fixture.hpp"

namespace {

using Names = std::set<std::string>;

struct Row {
  char const* name;
  ItlTyCCSID ccsid;
  std::string word;  // in the page's bytes
  std::string utf8;  // the same word in UTF-8
};

std::vector<Row> const kRows = {
    // IBM rows: 炻 U+70BB, 仼 U+4EFC, 髙 U+9AD9 (8F F4A1, F4A2, F4F5).
    {"euc-jp ibm rows", 954, "\x8F\xF4\xA1\x8F\xF4\xA2\x8F\xF4\xF5",
     "\xE7\x82\xBB\xE4\xBB\xBC\xE9\xAB\x99"},
    // User-defined rows: F5 A1 (U+E000), FE FE (U+E3AB), 8F F5 A1 (U+E3AC).
    {"euc-jp user-defined", 954, "\xF5\xA1\xFE\xFE\x8F\xF5\xA1",
     "\xEE\x80\x80\xEE\x8E\xAB\xEE\x8E\xAC"},
    // C9 A1 (U+E000), FE FE (U+E0BB).
    {"euc-kr user-defined", 1363, "\xC9\xA1\xFE\xFE", "\xEE\x80\x80\xEE\x82\xBB"},
    {"iso-2022-kr user-defined", 25546, "\x1B$)C\x0E\x49\x21\x7E\x7E\x0F",
     "\xEE\x80\x80\xEE\x82\xBB"},
    // 81 40, 81 41 (U+EEB8, U+EEB9) and 84 FE (U+F12B): the first and the
    // last of Big5's user-defined rows.
    {"big5 user-defined", 1375, "\x81\x40\x81\x41\x84\xFE",
     "\xEE\xBA\xB8\xEE\xBA\xB9\xEF\x84\xAB"},
};

TEST(ApiCodePageEarlier, WordsOfTheEarlierRowsAreFound) {
  upfix::ApiIndex ix;
  std::vector<upfix::Document> docs;
  for (Row const& r : kRows) {
    std::string text = "alpha " + r.word + " omega";
    docs.emplace_back(std::string(r.name) + " text", ItlEnDocumentFormat_Text, text, r.ccsid);
    docs.emplace_back(std::string(r.name) + " html", ItlEnDocumentFormat_Html,
                      "<p>" + text + "</p>", r.ccsid);
    docs.emplace_back(std::string(r.name) + " xml", ItlEnDocumentFormat_Xml,
                      "<d>" + text + "</d>", r.ccsid);
  }
  std::vector<rfix::Added> added = rfix::add(ix, docs);
  ASSERT_EQ(added.size(), docs.size());
  for (size_t i = 0; i < added.size(); ++i) {
    EXPECT_EQ(added[i].rc, 0) << docs[i].name;
    EXPECT_EQ(added[i].warnings, "") << docs[i].name;
  }
  // A word is found in exactly the documents of the rows that hold it
  // (EUC-KR's and ISO-2022-KR's user-defined rows read alike), and so is
  // the phrase around it.
  for (Row const& r : kRows) {
    Names want;
    for (Row const& other : kRows)
      if (other.utf8 == r.utf8)
        for (char const* kind : {" text", " html", " xml"}) want.insert(other.name + std::string(kind));
    EXPECT_EQ(rfix::found(ix, r.utf8), want) << r.name;
    EXPECT_EQ(rfix::found(ix, "alpha " + r.utf8 + " omega"), want) << r.name;
  }
}

}  // namespace
