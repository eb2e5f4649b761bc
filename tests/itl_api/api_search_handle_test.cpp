// Tests of the index search handles: the empty-index warning, searches
// and estimates on an index without documents, a missing index, the
// argument checks and deletion.
#include <gtest/gtest.h>

#include <dirent.h>

#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "itl_api.h"
#include "itl_api_search_handle.hpp"
#include "ti_test_util.hpp"
#include "update_fixture.hpp"

namespace {

// Written to t.ini in SetUp and passed to itlIndexCreate by create(); SetUp never creates the
// index, so each test that needs one calls create() first.
std::string const kTemplate =
    "[IndexId]\nVersion = 4.6\n[Index]\nRespectCase = ON\n"
    "[IndexV4]\nBlockMode = OFF\n";

// SetUp makes the error info first and the context from it, then a handle for the index "abc" in
// the temporary folder; TearDown deletes them in the reverse order, and every call's reason is
// read from the one shared error info.
class ApiSearchHandle : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(itlHandleNewErrorInfo(&ei), 0);
    ASSERT_EQ(itlHandleNewContext(&ctx, ei), 0);
    ASSERT_TRUE(writeFile(dir / "t.ini", kTemplate));
    // Only a handle is made here: the index's files exist once create() runs, which
    // MissingIndexAndArgumentChecks relies on by never calling it.
    ASSERT_EQ(itlHandleNewIndex(ctx, "abc", directory.c_str(), &index), 0);
  }
  void TearDown() override {
    // The handle stays null when SetUp fails before this assignment, and deleting it then would
    // add a second failure.
    if (index != nullptr) {
      EXPECT_EQ(itlHandleDeleteIndex(&index), 0);
    }
    itlHandleDeleteContext(&ctx);
    itlHandleDeleteErrorInfo(&ei);
  }
  int reason() const { return itlErrorInfoGetReasonCode(ei); }
  void create() {
    ASSERT_EQ(itlIndexCreate(index, (dir / "t.ini").c_str()), 0) << reason();
  }
  // Removes the document-name map's files of the index.
  void removeMapFiles() {
    DIR* d = opendir(directory.c_str());
    ASSERT_NE(d, nullptr);
    // Only "abc" followed by one of the five suffixes is removed; every other file in the folder,
    // the template included, is kept.
    while (dirent* e = readdir(d)) {
      std::string name = e->d_name;
      for (char const* suffix : {".did", ".dii", ".ded", ".dei", ".del"})
        if (name == std::string("abc") + suffix)
          std::remove((directory + "/" + name).c_str());
    }
    closedir(d);
  }

  // Declared before `directory` because members are initialised in declaration order, and
  // `directory` copies this folder's path.
  TempDir dir{"api_search_handle", fastTempParent()};
  std::string directory = dir.path();
  ItlTyErrorInfoHandle ei = nullptr;
  ItlTyContextHandle ctx = nullptr;
  ItlTyIndexHandle index = nullptr;
};

TEST_F(ApiSearchHandle, EmptyIndexWarnsAndHandsOutAUsableHandle) {
  create();
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round == 0 ? "with map files" : "without map files");
    if (round == 1) removeMapFiles();
    ItlTyIndexSearchHandle search = nullptr;
    // On an index with no documents the call answers 4 rather than 0, yet still hands out a
    // handle, in both rounds: with the map files and after removeMapFiles.
    EXPECT_EQ(itlHandleNewIndexSearch(index, &search), 4);
    EXPECT_EQ(reason(), 374);
    EXPECT_EQ(itlErrorInfoGetAction(ei), ItlEnErrorAction_Inform);
    ASSERT_NE(search, nullptr);
    ItlClIndexSearch& object = *itlApiIndexSearch(search);
    EXPECT_STREQ(object.getIndex().getName(), "abc");
    // The search object reports through the same error info the context was made with, so its
    // address equals the handle `ei`.
    EXPECT_EQ(&object.getErrorInfo(), reinterpret_cast<ItlClErrorInfo*>(ei));
    EXPECT_EQ(itlHandleDeleteIndexSearch(&search), 0);
    EXPECT_EQ(search, nullptr);
    // The first delete set the handle to null, so the second sees null and answers 16.
    EXPECT_EQ(itlHandleDeleteIndexSearch(&search), 16);
  }
}

// How a search for "alpha" ended: return code, reason, list elements (-1
// without a list), documents, occurrences, the end flag, the number of
// terms with a document count and the bytes of the result file (when one
// was asked for).
struct SearchOutcome {
  // Each field starts at a value the API would not give for an empty index (-1, 99), so a field
  // the calls never fill shows up in the comparison instead of passing as 0.
  int rc = -1, reason = -1;
  int64_t elements = -1;
  uint64_t documents = 99;
  uint32_t occurrences = 99;
  bool ended = false;
  int32_t terms = -1;
  std::string file;
  bool operator==(SearchOutcome const& o) const {
    return rc == o.rc && reason == o.reason && elements == o.elements &&
           documents == o.documents && occurrences == o.occurrences &&
           ended == o.ended && terms == o.terms && file == o.file;
  }
};

std::ostream& operator<<(std::ostream& out, SearchOutcome const& o) {
  return out << "rc=" << o.rc << " reason=" << o.reason
             << " elements=" << o.elements << " documents=" << o.documents
             << " occurrences=" << o.occurrences << " ended=" << o.ended
             << " terms=" << o.terms << " file bytes=" << o.file.size();
}

enum class Search { Plain, Ranked, Limited, RankedLimited, Counts, File };

// Adds the term "alpha" to `query` (a query or an estimate).
void addAlpha(ItlTyQueryHandle query, ItlTyContextHandle ctx) {
  ItlTySearchStringHandle string = nullptr;
  EXPECT_EQ(itlHandleNewSearchString("alpha", 5, &string, ctx), 0);
  ItlTySearchTermHandle term = nullptr;
  EXPECT_EQ(itlHandleNewSearchTerm(string, &term, ctx), 0);
  EXPECT_EQ(itlQueryAddSearchTerm(query, term), 0);
  itlHandleDeleteSearchTerm(&term);
  itlHandleDeleteSearchString(&string);
}

SearchOutcome searchAlpha(ItlTyIndexHandle index, ItlTyContextHandle ctx,
                          ItlTyErrorInfoHandle ei, Search how,
                          std::string const& file) {
  SearchOutcome o;
  ItlTyIndexSearchHandle search = nullptr;
  // Both 0 and the empty-index warning 4 are accepted here; the warning is tested on its own
  // above.
  EXPECT_LE(itlHandleNewIndexSearch(index, &search), 4);
  ItlTyQueryHandle query = nullptr;
  EXPECT_EQ(itlHandleNewQuery(search, "en_US", 1208, &query), 0);
  addAlpha(query, ctx);
  if (how == Search::Ranked || how == Search::RankedLimited) {
    EXPECT_EQ(itlQueryDoRank(query, true, ItlEnRankFormula_1), 0);
  }
  ItlTyQueryResultHandle result = nullptr;
  EXPECT_EQ(itlHandleNewQueryResult(&result, ctx), 0);
  // Asked in every kind of search, so `terms` is compared in each case, statistics-only and
  // result-file ones included.
  EXPECT_EQ(itlQueryResultSetDocCountByTerm(result, true), 0);
  if (how == Search::Limited || how == Search::RankedLimited) {
    EXPECT_EQ(itlQueryResultSetLimit(result, 5), 0);
  }
  if (how == Search::Counts) {
    EXPECT_EQ(itlQueryResultSetStatisticsOnly(result, true), 0);
  }
  if (how == Search::File) {
    EXPECT_EQ(itlQueryResultSetDataForm(result,
                                        ItlEnResultDataForm_Occurrences),
              0);
    EXPECT_EQ(itlQueryResultSetSaveToFile(result, file.c_str()), 0);
  }
  ItlTyListHandle list = nullptr;
  o.rc = itlQueryProcess(query, result, &list);
  // Read at once, because the next call on the shared error info can replace the reason.
  o.reason = itlErrorInfoGetReasonCode(ei);
  if (list != nullptr) {
    uint32_t count = 0;
    EXPECT_EQ(itlListObtainNumberOfElements(list, &count), 0);
    o.elements = count;
    itlHandleDeleteList(&list);
  }
  // Its return code is not checked: when it fills nothing, the sentinels 99 remain and the
  // comparison between the two indexes still shows it.
  itlQueryResultObtainStatistics(result, &o.documents, &o.occurrences,
                                 &o.ended);
  EXPECT_EQ(itlQueryResultObtainTermCount(result, &o.terms), 0);
  if (how == Search::File) {
    std::ifstream in(file, std::ios::binary);
    // A missing file reads as an empty string, so "no file" and "empty file" compare equal.
    o.file.assign(std::istreambuf_iterator<char>(in), {});
  }
  itlHandleDeleteQueryResult(&result);
  itlHandleDeleteQuery(&query);
  itlHandleDeleteIndexSearch(&search);
  return o;
}

// The estimate of "alpha": return code, selected, second count.
std::vector<uint64_t> estimateAlpha(ItlTyIndexHandle index,
                                    ItlTyContextHandle ctx) {
  ItlTyIndexSearchHandle search = nullptr;
  EXPECT_LE(itlHandleNewIndexSearch(index, &search), 4);
  ItlTyQueryEstimateHandle estimate = nullptr;
  EXPECT_EQ(itlHandleNewQueryEstimate(search, "en_US", 1208, &estimate), 0);
  addAlpha(estimate, ctx);
  // The rc is cast into the same vector, so one comparison checks the rc, the selected count and
  // the second count, {0, 0, 0} below.
  uint64_t selected = 77, second = 77;
  uint64_t rc = static_cast<uint64_t>(
      itlQueryEstimateProcess(estimate, 0, &selected, &second));
  itlHandleDeleteQueryEstimate(&estimate);
  itlHandleDeleteIndexSearch(&search);
  return {rc, selected, second};
}

// An index that never held a document answers every search as one whose
// only document was removed: no error, an empty list (none for counts
// only or a result file), 0 documents, and a result file with no hit; the
// estimate selects nothing out of nothing.
TEST_F(ApiSearchHandle, IndexThatNeverHeldADocumentAnswersEmpty) {
  create();
  ItlTyIndexHandle removed = nullptr;
  // "rem" is the reference: one document added and then deleted, so it holds no document after
  // having held one, unlike "abc".
  ASSERT_EQ(itlHandleNewIndex(ctx, "rem", directory.c_str(), &removed), 0);
  ASSERT_EQ(itlIndexCreate(removed, (dir / "t.ini").c_str()), 0) << reason();
  ASSERT_EQ(upfix::addDocuments(removed, {{"d1", ItlEnDocumentFormat_Text,
                                           "alpha beta"}}),
            "");
  // An empty list of documents to add, with "d1" to delete.
  ASSERT_EQ(upfix::addDocuments(removed, {}, "en_US", {"d1"}), "");

  struct Case {
    Search how;
    char const* name;
  };
  for (Case c : {Case{Search::Plain, "plain"}, Case{Search::Ranked, "ranked"},
                 Case{Search::Limited, "limit"},
                 Case{Search::RankedLimited, "ranked, limit"},
                 Case{Search::Counts, "statistics only"},
                 Case{Search::File, "result file"}}) {
    SCOPED_TRACE(c.name);
    // Separate file names keep the second search from reading or overwriting the first one's
    // result file.
    SearchOutcome never =
        searchAlpha(index, ctx, ei, c.how, dir / "never.res");
    SearchOutcome emptied =
        searchAlpha(removed, ctx, ei, c.how, dir / "emptied.res");
    EXPECT_EQ(never.rc, 0);
    EXPECT_EQ(never.documents, 0u);
    EXPECT_TRUE(never.ended);
    // Compares every field, so the two indexes must also agree on the reason, elements,
    // occurrences, term count and file bytes.
    EXPECT_EQ(never, emptied);
  }
  EXPECT_EQ(estimateAlpha(index, ctx), (std::vector<uint64_t>{0, 0, 0}));
  EXPECT_EQ(itlHandleDeleteIndex(&removed), 0);
}

TEST_F(ApiSearchHandle, MissingIndexAndArgumentChecks) {
  // Starts non-null (its own address) so the check below shows that a failing call sets the output
  // to null.
  ItlTyIndexSearchHandle search =
      reinterpret_cast<ItlTyIndexSearchHandle>(&search);
  // The index was never created: 8 with reason 100.
  EXPECT_EQ(itlHandleNewIndexSearch(index, &search), 8);
  EXPECT_EQ(reason(), 100);
  EXPECT_EQ(search, nullptr);
  // A null output pointer is refused with 8 and reason 25, and a null index handle with 16; so is
  // deleting through a null pointer.
  EXPECT_EQ(itlHandleNewIndexSearch(index, nullptr), 8);
  EXPECT_EQ(reason(), 25);
  EXPECT_EQ(itlHandleNewIndexSearch(nullptr, &search), 16);
  EXPECT_EQ(itlHandleDeleteIndexSearch(nullptr), 16);
}

}  // namespace
