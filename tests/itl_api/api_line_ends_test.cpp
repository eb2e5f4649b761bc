// Line ends. An index made now reads a line end as a blank, but between
// two characters of scripts written without spaces between words (Han,
// kana), where a word broken at the line end stays whole: an access log's
// sizes and addresses, a table's cells written a line each and a list's
// prices are words of their own. An index made by the release before
// (tests/itl_api/data/line_ends, made by 0682677) keeps its reading: it
// answers as that release's did, a number that ended a line joined to the
// one that started the next, also for documents indexed into it now. The
// answers are erfAnswer's (tools/earlier_reading_fixture.h).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "earlier_reading.hpp"
#include "itl_api.h"
#include "ti_test_util.hpp"
#include "update_fixture.hpp"

namespace {

// An index the release before made keeps its reading: every query answers
// as that release answered ("232610.0.0.7" finds the access log,
// "10.0.0.7" nothing), its marks included; and so do its documents
// indexed into it now under other names, also after a merge.
TEST(ApiLineEndsEarlier, AnIndexMadeBeforeAnswersAsItsReleaseDid) {
  erfix::Copy copy("line_ends");
  erfix::Documents docs("line_ends", "lines", true);
  std::vector<upfix::Document> copies;
  for (size_t i = 0; i < docs.count; ++i) {
    ErfDocument const& d = docs.listed[i];
    copies.emplace_back(erfix::kCopyPrefix + std::string(d.name), d.format,
                        std::string(d.bytes, d.length), d.ccsid);
  }
  std::vector<erfix::Recorded> const recorded =
      erfix::recordedIn("line_ends", "answers-lines.txt");
  ASSERT_FALSE(recorded.empty());
  {
    upfix::IndexHandle h(copy.indexes, "lines", copy.work.c_str());
    std::vector<ErfDocument> const own(docs.listed, docs.listed + docs.count);
    for (erfix::Recorded const& r : recorded)
      EXPECT_EQ(erfix::answer(h, r.query, own, copy.work), r.answer)
          << "as made, query " << erfix::escaped(r.query);
    ASSERT_EQ(upfix::addDocuments(h.index, copies), "");
    for (erfix::Recorded const& r : recorded)
      EXPECT_EQ(erfix::answer(h, r.query, docs.all, copy.work),
                erfix::withCopies(r.answer))
          << "with the copies, query " << erfix::escaped(r.query);
    ASSERT_EQ(upfix::mergeIndex(h), "");
  }
  upfix::IndexHandle h(copy.indexes, "lines", copy.work.c_str());
  for (erfix::Recorded const& r : recorded)
    EXPECT_EQ(erfix::answer(h, r.query, docs.all, copy.work),
              erfix::withCopies(r.answer))
        << "after a merge, query " << erfix::escaped(r.query);
  EXPECT_NE(readFile(copy.indexes + "/lines.ini").find("CharacterReading = 4"),
            std::string::npos);
}

}  // namespace
