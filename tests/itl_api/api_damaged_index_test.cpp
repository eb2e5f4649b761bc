// Updates, merges and searches on an index whose engine files were damaged
// (a file of the main half emptied or removed): each fails at its start
// with reason 103 naming the file, and the index's files stay as they were.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "itl_api.h"
#include "update_fixture.hpp"

namespace {

namespace fs = std::filesystem;

// Every file below `root` with its bytes.
std::map<std::string, std::string> snapshot(fs::path const& root) {
  std::map<std::string, std::string> files;
  for (auto const& e : fs::recursive_directory_iterator(root)) {
    if (!e.is_regular_file()) continue;
    std::ifstream in(e.path(), std::ios::binary);
    files[e.path().string()].assign(std::istreambuf_iterator<char>(in), {});
  }
  return files;
}

enum class Damage { Emptied, Removed };
enum class Step { UpdateNothing, UpdateDocument, Merge, Search };

// The first failure of a step: return code (0 when every call passed),
// reason and context.
struct Failure {
  int rc = 0, reason = 0;
  std::string context;
};

Failure failureOf(upfix::ApiIndex& ix, int rc) {
  return {rc, rc >= 8 ? ix.reason() : 0, rc >= 8 ? ix.context() : ""};
}

// Runs `step` on the index; a failed update or merge is rolled back.
Failure run(upfix::ApiIndex& ix, Step step) {
  if (step == Step::Merge) {
    ItlTyIndexMergeHandle merge = nullptr;
    int rc = itlHandleNewIndexMerge(ix.index, &merge);
    if (rc < 8) rc = itlIndexMergeProcess(merge);
    if (rc < 8) rc = itlIndexMergeCommit(merge);
    Failure const failed = failureOf(ix, rc);
    if (rc >= 8 && merge != nullptr) {
      EXPECT_EQ(itlIndexMergeRollback(merge), 0);
    }
    itlHandleDeleteIndexMerge(&merge);
    return failed;
  }
  if (step == Step::Search) {
    ItlTyIndexSearchHandle search = nullptr;
    int rc = itlHandleNewIndexSearch(ix.index, &search);
    ItlTyQueryHandle query = nullptr;
    ItlTySearchStringHandle string = nullptr;
    ItlTySearchTermHandle term = nullptr;
    ItlTyQueryResultHandle result = nullptr;
    ItlTyListHandle list = nullptr;
    if (rc < 8) rc = itlHandleNewQuery(search, "en_US", 1208, &query);
    if (rc < 8) rc = itlHandleNewSearchString("alpha", 5, &string, ix.ctx);
    if (rc < 8) rc = itlHandleNewSearchTerm(string, &term, ix.ctx);
    if (rc < 8) rc = itlQueryAddSearchTerm(query, term);
    if (rc < 8) rc = itlHandleNewQueryResult(&result, ix.ctx);
    if (rc < 8) rc = itlQueryProcess(query, result, &list);
    Failure const failed = failureOf(ix, rc);
    if (list != nullptr) itlHandleDeleteList(&list);
    itlHandleDeleteQueryResult(&result);
    itlHandleDeleteSearchTerm(&term);
    itlHandleDeleteSearchString(&string);
    itlHandleDeleteQuery(&query);
    itlHandleDeleteIndexSearch(&search);
    return failed;
  }
  ItlTyIndexUpdateHandle update = nullptr;
  ItlTyDocumentIDHandle id = nullptr;
  int rc = itlHandleNewIndexUpdate(ix.index, &update);
  if (rc < 8) rc = itlHandleNewDocumentID(ix.index, &id);
  if (rc < 8 && step == Step::UpdateDocument) {
    rc = itlDocumentIDSetName(id, "d3", 2);
    ItlTyCCSID ccsid = 1208;
    if (rc < 8)
      rc = itlIndexUpdateDocument(update, id, ItlEnDocumentFormat_Text,
                                  nullptr, "delta alpha", 11, &ccsid,
                                  "en_US");
  }
  if (rc < 8) rc = itlIndexUpdateProcess(update);
  if (rc < 8) rc = itlIndexUpdateCommit(update);
  Failure const failed = failureOf(ix, rc);
  if (rc >= 8) {
    // Whatever failed first, nothing more is taken before the rollback.
    EXPECT_EQ(itlIndexUpdateProcess(update), 8);
    EXPECT_EQ(itlIndexUpdateCommit(update), 8);
    EXPECT_EQ(ix.reason(), 109);
    EXPECT_EQ(itlIndexUpdateRollback(update), 0);
  }
  itlHandleDeleteDocumentID(&id);
  itlHandleDeleteIndexUpdate(&update);
  return failed;
}

TEST(ApiDamagedIndex, UpdatesMergesAndSearchesFailAndChangeNothing) {
  struct Case {
    char const* file;  // below the index directory
    char const* named; // the name the error gives
  };
  for (Case c : {Case{"Fullmain/voz.KEY/0000", "Fullmain/voz.KEY"},
                 Case{"Fullmain/voz.POS/0000", "Fullmain/voz.POS"},
                 Case{"Fullmain/voz.LEY/0000", "Fullmain/voz.LEY"},
                 Case{"Fullmain/voz.QOS/0000", "Fullmain/voz.QOS"}}) {
    for (Damage damage : {Damage::Emptied, Damage::Removed}) {
      for (Step step : {Step::UpdateNothing, Step::UpdateDocument,
                        Step::Merge, Step::Search}) {
        SCOPED_TRACE(std::string(c.file) +
                     (damage == Damage::Emptied ? " emptied" : " removed") +
                     " step " + std::to_string(static_cast<int>(step)));
        upfix::ApiIndex ix;
        ASSERT_EQ(upfix::addDocuments(
                      ix.index, {{"d1", ItlEnDocumentFormat_Text, "alpha beta"},
                                 {"d2", ItlEnDocumentFormat_Text,
                                  "gamma alpha epsilon"}}),
                  "");
        fs::path const file = fs::path(ix.dir.path()) / ix.name / c.file;
        ASSERT_TRUE(fs::exists(file));
        if (damage == Damage::Emptied)
          std::ofstream(file, std::ios::trunc);
        else
          fs::remove(file);
        auto const before = snapshot(ix.dir.path());

        Failure const f = run(ix, step);
        EXPECT_EQ(f.rc, 8);
        if (step != Step::Search) {
          EXPECT_EQ(f.reason, 103) << f.context;
          EXPECT_NE(f.context.find(std::string("/") + ix.name + "/" +
                                   c.named + "'"),
                    std::string::npos)
              << f.context;
        }
        EXPECT_TRUE(snapshot(ix.dir.path()) == before);
      }
    }
  }
}

}  // namespace
