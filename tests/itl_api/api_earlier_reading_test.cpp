// Indexes an earlier release made, read by this library: that release read
// every space, apostrophe and hyphen beyond ASCII (U+00A0, U+202F, U+2028,
// U+2019, U+2018, U+2010, U+2011, bytes A0 and 92 of the Windows and ISO
// pages) as a word of its own, and an index keeps the reading it was made
// with. Each index of the fixture (tests/itl_api/data/earlier_reading: plain,
// in block mode, and with NFKC; TEXT, HTML and XML in UTF-8 and TEXT in
// 819, 5348 and 5354) answers every query of its table as that release
// answered it: the documents found, their hits and the highlighter's marks
// (through the guide's path for pages that are no Unicode). Every document
// indexed again now under another name answers every query as the one
// indexed then, also after a merge, in a copy and after a rename; and an
// index made now without the record of its reading answers as the fixture.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "earlier_reading.hpp"

namespace {

struct Kind {
  char const* index;  // of the fixture
  char const* set;    // of its documents
};

Kind const kKinds[] = {{"plain", "typed"}, {"block", "typed"}, {"nfkc", "nfkc"}};

void PrintTo(Kind const& kind, std::ostream* os) { *os << kind.index; }

// Every recorded query of the index of `kind` answered by `h` as recorded,
// or, with `copies`, with each document's copy found beside it alike.
void expectRecorded(upfix::IndexHandle& h, Kind const& kind, erfix::Documents const& docs,
                    std::string const& work, bool copies, char const* stage) {
  std::vector<erfix::Recorded> const all =
      erfix::recorded(std::string("answers-") + kind.index + ".txt");
  ASSERT_FALSE(all.empty());
  for (erfix::Recorded const& r : all) {
    std::string const want = copies ? erfix::withCopies(r.answer) : r.answer;
    EXPECT_EQ(erfix::answer(h, r.query, docs.all, work), want)
        << stage << ", index " << kind.index << ", query " << erfix::escaped(r.query);
  }
}

class EarlierReading : public testing::TestWithParam<Kind> {};

TEST_P(EarlierReading, EveryQueryAnswersAsItDid) {
  Kind const& kind = GetParam();
  erfix::Copy copy;
  erfix::Documents docs(kind.set);
  upfix::IndexHandle h(copy.indexes, kind.index, copy.work.c_str());
  expectRecorded(h, kind, docs, copy.work, false, "as made");
}

// A file and its byte-identical copy answer alike, whichever release
// indexed it, and so they do after a merge (the copies are in the part a
// merge folds in), in an itlIndexCopy and after a rename.
TEST_P(EarlierReading, DocumentsIndexedNowAnswerAsTheirCopiesIndexedThen) {
  Kind const& kind = GetParam();
  erfix::Copy copy;
  erfix::Documents docs(kind.set, true);
  std::string const other = copy.dir / "other";
  std::filesystem::create_directories(other);
  {
    upfix::IndexHandle h(copy.indexes, kind.index, copy.work.c_str());
    ASSERT_EQ(erfix::addDocuments(h, docs.all.data() + docs.count, docs.count), "");
    expectRecorded(h, kind, docs, copy.work, true, "after the update");
    EXPECT_EQ(upfix::mergeIndex(h), "");
    expectRecorded(h, kind, docs, copy.work, true, "after a merge");
    int rc = itlIndexCopy(h.index, other.c_str());
    ASSERT_LT(rc, 8) << upfix::describe(h.ei, "itlIndexCopy", rc);
    rc = itlIndexRename(h.index, "renamed");
    ASSERT_LT(rc, 8) << upfix::describe(h.ei, "itlIndexRename", rc);
  }
  upfix::IndexHandle copied(other, kind.index, copy.work.c_str());
  expectRecorded(copied, kind, docs, copy.work, true, "in a copy");
  upfix::IndexHandle renamed(copy.indexes, "renamed", copy.work.c_str());
  expectRecorded(renamed, kind, docs, copy.work, true, "after a rename");
}

// An index made now and kept without the record of its reading (as the
// fixture's configuration is) reads as the earlier release read: its
// documents answer as the fixture's.
TEST_P(EarlierReading, AnIndexWithoutTheRecordReadsAsTheEarlierRelease) {
  Kind const& kind = GetParam();
  TempDir dir("earlier_reading", fastTempParent());
  erfix::Documents docs(kind.set);
  std::string const templ =
      erfix::fixtureDir() + "/indexes/" + kind.index + ".ini";
  ASSERT_EQ(erfix::earlierIndex(dir.path(), kind.index, dir.path(), templ), "");
  upfix::IndexHandle h(dir.path(), kind.index, dir.path().c_str());
  ASSERT_EQ(erfix::addDocuments(h, docs.listed, docs.count), "");
  expectRecorded(h, kind, docs, dir.path(), false, "made now without the record");
}

INSTANTIATE_TEST_SUITE_P(Fixture, EarlierReading, testing::ValuesIn(kKinds),
                         [](testing::TestParamInfo<Kind> const& info) {
                           return std::string(info.param.index);
                         });

// The key that records the reading is taken out of its section alone.
TEST(EarlierReadingHelpers, TheRecordIsTakenOutOfItsSectionAlone) {
  std::string const key = erfix::kReadingKey;
  std::string const ini = "[IndexId]\nVersion = 4.6\n" + key + " = 2\n" + key +
                          "X = 1\n[Index]\n" + key + " = 3\n";
  EXPECT_EQ(erfix::withoutKey(ini, "IndexId", key),
            "[IndexId]\nVersion = 4.6\n" + key + "X = 1\n[Index]\n" + key + " = 3\n");
}

}  // namespace
