// The soft hyphen (U+00AD) only marks where a line may break: a reader sees
// one word across it. Through the exported functions, in HTML (as a
// reference and as it stands) and TEXT (UTF-8 and Latin-1), the word is
// found whole, never its pieces; a query that holds a soft hyphen finds it
// too; its hits lie where the word without the hyphen lies; and the
// highlighter marks the word's own bytes, the hyphens inside it included.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "itl_api.h"
#include "reading_fixture.hpp"
#include "search_probe.hpp"
#include "update_fixture.hpp"

namespace {

using Names = std::set<std::string>;
using rfix::found;

std::string const kShy = "\xC2\xAD";

TEST(ApiSoftHyphen, AWordRunsOnAcrossASoftHyphen) {
  struct Case {
    char const* name;
    ItlEnDocumentFormat format;
    std::string bytes;
    ItlTyCCSID ccsid;
  } const cases[] = {
      {"html named", ItlEnDocumentFormat_Html, "see golf&shy;hotel now", 1208},
      {"html decimal", ItlEnDocumentFormat_Html, "see golf&#173;hotel now",
       1208},
      {"html hex", ItlEnDocumentFormat_Html, "see golf&#xAD;hotel now", 1208},
      {"html raw", ItlEnDocumentFormat_Html, "see golf" + kShy + "hotel now",
       1208},
      {"text utf-8", ItlEnDocumentFormat_Text,
       "see golf" + kShy + "ho" + kShy + kShy + "tel now", 1208},
      {"text latin-1", ItlEnDocumentFormat_Text, "see golf\xADhotel now", 819},
  };
  upfix::ApiIndex ix;
  std::vector<upfix::Document> docs;
  Names all;
  for (Case const& c : cases) {
    docs.emplace_back(c.name, c.format, c.bytes, c.ccsid);
    all.insert(c.name);
  }
  docs.emplace_back("plain", ItlEnDocumentFormat_Text, "see golfhotel now");
  std::vector<rfix::Added> added = rfix::add(ix, docs);
  for (size_t i = 0; i < added.size(); ++i)
    EXPECT_EQ(added[i].warnings, "") << docs[i].name;
  Names withPlain = all;
  withPlain.insert("plain");
  EXPECT_EQ(found(ix, "golfhotel"), withPlain);
  EXPECT_EQ(found(ix, "golf" + kShy + "hotel"), withPlain);
  EXPECT_EQ(found(ix, "golf"), Names());
  EXPECT_EQ(found(ix, "hotel"), Names());
  EXPECT_EQ(found(ix, "see golfhotel now"), withPlain);
  // Every document holds the word where the plain one does.
  std::vector<ItlStOccurrence> hits = sprobe::occurrences(ix, "golfhotel");
  ASSERT_EQ(hits.size(), docs.size());
  for (ItlStOccurrence const& o : hits) {
    EXPECT_EQ(o.iPosition, hits.back().iPosition) << o.iDocument;
    EXPECT_EQ(o.usLength, hits.back().usLength) << o.iDocument;
  }
}

TEST(ApiSoftHyphen, ASoftHyphenBesideABlankEndsNothingMore) {
  upfix::ApiIndex ix;
  rfix::add(ix, {{"d", ItlEnDocumentFormat_Text,
                  kShy + "golf" + kShy + " " + kShy + "hotel" + kShy}});
  EXPECT_EQ(found(ix, "golf"), Names({"d"}));
  EXPECT_EQ(found(ix, "hotel"), Names({"d"}));
  EXPECT_EQ(found(ix, "golfhotel"), Names());
}

TEST(ApiSoftHyphen, TheHighlighterMarksTheWordsOwnBytes) {
  std::string const doc =
      "Ein Donau" + kShy + "dampf" + kShy + "schiff f\xC3\xA4hrt.";
  upfix::ApiIndex ix;
  rfix::add(ix, {{"d", ItlEnDocumentFormat_Text, doc}});
  std::vector<ItlStOccurrence> hits =
      sprobe::occurrences(ix, "Donaudampfschiff");
  ASSERT_EQ(hits.size(), 1u);
  std::vector<std::pair<uint32_t, uint32_t>> marked =
      sprobe::marked(ix, doc, ItlEnDocumentFormat_Text, hits);
  uint32_t const start = 4;
  uint32_t const end = start + 5 + 2 + 5 + 2 + 6;
  ASSERT_EQ(marked.size(), 1u);
  EXPECT_EQ(marked[0], std::make_pair(start, end))
      << doc.substr(marked[0].first, marked[0].second - marked[0].first);
  // The word after it is marked as it stands.
  hits = sprobe::occurrences(ix, "f\xC3\xA4hrt");
  marked = sprobe::marked(ix, doc, ItlEnDocumentFormat_Text, hits);
  ASSERT_EQ(marked.size(), 1u);
  EXPECT_EQ(marked[0], std::make_pair(end + 1, end + 7));
}

}  // namespace
