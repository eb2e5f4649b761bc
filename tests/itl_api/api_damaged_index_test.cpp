// Updates, merges, searches and counts on an index whose engine files were
// damaged (a file of the main half emptied or removed, a block file cut
// short, the engine's folder, item half or deletion set removed from an
// index that held documents, with or without name mapping): each fails at
// its start with reason 103 naming the file or folder, and the index's
// files stay as they were; a map that tells whether the index held
// documents and cannot be read is an error, never "none". The check that
// finds this reads only: a commit journal that a kill left standing stays
// for the writer to finish. And no damage where there is none: an index
// that never held a document answers as an empty one.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "build/voz_journal.hpp"
#include "files/voz_names.hpp"
#include "files/voz_status.hpp"
#include "itl_api.h"
#include "itl_file_util.hpp"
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
enum class Step {
  UpdateNothing,
  UpdateDocument,
  Merge,
  Search,      // a new search handle, then a query
  KeptSearch,  // a query on a search handle made before the damage
  Count,
  MergeAdvice
};

// The first failure of a step: return code (0 when every call passed),
// reason and context.
struct Failure {
  int rc = 0, reason = 0;
  std::string context;
};

Failure failureOf(upfix::ApiIndex& ix, int rc) {
  return {rc, rc >= 8 ? ix.reason() : 0, rc >= 8 ? ix.context() : ""};
}

// The two documents of every index here, both with "alpha" (named by
// number without name mapping); "" or the failure.
std::string addTwo(upfix::ApiIndex& ix, bool mapped = true) {
  return upfix::addDocuments(
      ix.index, {{mapped ? "d1" : "1", ItlEnDocumentFormat_Text, "alpha beta"},
                 {mapped ? "d2" : "2", ItlEnDocumentFormat_Text,
                  "gamma alpha epsilon"}});
}

// A query for "alpha" on `search`, its failure taken before the handles
// go (every call clears the error info).
Failure query(upfix::ApiIndex& ix, ItlTyIndexSearchHandle search) {
  ItlTyQueryHandle query = nullptr;
  ItlTySearchStringHandle string = nullptr;
  ItlTySearchTermHandle term = nullptr;
  ItlTyQueryResultHandle result = nullptr;
  ItlTyListHandle list = nullptr;
  int rc = itlHandleNewQuery(search, "en_US", 1208, &query);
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
  return failed;
}

// Runs `step` on the index (`kept`: the search handle of KeptSearch; the
// document of UpdateDocument is named `added`); a failed update or merge
// is rolled back.
Failure run(upfix::ApiIndex& ix, Step step,
            ItlTyIndexSearchHandle kept = nullptr,
            std::string const& added = "d3") {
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
    int const rc = itlHandleNewIndexSearch(ix.index, &search);
    Failure const failed = rc < 8 ? query(ix, search) : failureOf(ix, rc);
    itlHandleDeleteIndexSearch(&search);
    return failed;
  }
  if (step == Step::KeptSearch) return query(ix, kept);
  if (step == Step::Count) {
    uint64_t count = 0;
    return failureOf(ix, itlIndexObtainNumberOfDocuments(ix.index, &count));
  }
  if (step == Step::MergeAdvice) {
    bool advised = false;
    return failureOf(ix, itlIndexObtainMergeIsRecommended(ix.index, &advised));
  }
  ItlTyIndexUpdateHandle update = nullptr;
  ItlTyDocumentIDHandle id = nullptr;
  int rc = itlHandleNewIndexUpdate(ix.index, &update);
  if (rc < 8) rc = itlHandleNewDocumentID(ix.index, &id);
  if (rc < 8 && step == Step::UpdateDocument) {
    rc = itlDocumentIDSetName(id, added.data(),
                              static_cast<uint32_t>(added.size()));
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
        ASSERT_EQ(addTwo(ix), "");
        fs::path const file = fs::path(ix.dir.path()) / ix.name / c.file;
        ASSERT_TRUE(fs::exists(file));
        if (damage == Damage::Emptied)
          std::ofstream(file, std::ios::trunc);
        else
          fs::remove(file);
        auto const before = snapshot(ix.dir.path());

        Failure const f = run(ix, step);
        EXPECT_EQ(f.rc, 8);
        // A search meets the engine's own open and read failures (16, 17)
        // first where the file is there but empty or its part is gone.
        if (step != Step::Search) {
          EXPECT_EQ(f.reason, 103) << f.context;
        }
        EXPECT_NE(f.context.find(std::string("/") + ix.name + "/" + c.named +
                                 "'"),
                  std::string::npos)
            << f.context;
        EXPECT_TRUE(snapshot(ix.dir.path()) == before);
      }
    }
  }
}

// Engine sets gone from an index that has held documents. The engine
// takes such an index for one that never held a document, or without
// items or removals, so searches found nothing (or too much) and the next
// update built a new index beside the lost documents:
//   - the engine's folder or its main half removed while the document
//     maps have handed out numbers, also after every document was removed
//     and merged away (the maps keep their highest number, the engine its
//     files), and the main half also with the field-name map gone (the
//     numbers tell it while the engine's folder stands: only numbers
//     that no engine commit followed, of the name-map tools on a fresh
//     index, come without that folder);
//   - the engine's folder of an index without name mapping, which keeps
//     no number map, yet whose field-name map tells that it held
//     documents (the count answered 0);
//   - the item half ("Itemmain", there from the first commit): the
//     attribute went unseen and the next update committed without it;
//   - the text's deletion set ("Fulldel") while the item's ("Itemdel") is
//     there (a removal goes into both): removed documents were found
//     again.
// Each call now fails with 103 naming the missing folder and changes
// nothing.
TEST(ApiDamagedIndex, EngineSetsGoneFromAnIndexThatHeldDocuments) {
  struct Case {
    bool mapped;
    char const* removed;  // below the index directory
    bool emptied;         // every document removed and merged first
    bool fieldMapGone = false;  // the field-name map ("ix.tf") removed too
  };
  for (Case c : {Case{true, "ix", false}, Case{true, "ix/Fullmain", false},
                 Case{true, "ix", true}, Case{false, "ix", false},
                 Case{false, "ix/Itemmain", false},
                 Case{true, "ix/Itemmain", false},
                 Case{true, "ix/Fulldel", false},
                 Case{true, "ix/Fullmain", false, true},
                 Case{false, "ix/Fulldel", false}}) {
    for (Step step : {Step::UpdateNothing, Step::UpdateDocument, Step::Merge,
                      Step::Search, Step::KeptSearch, Step::Count,
                      Step::MergeAdvice}) {
      SCOPED_TRACE(std::string(c.removed) +
                   (c.mapped ? " mapped" : " unmapped") +
                   (c.emptied ? " emptied" : "") +
                   (c.fieldMapGone ? " without ix.tf" : "") + " step " +
                   std::to_string(static_cast<int>(step)));
      upfix::ApiIndex ix(c.mapped ? "" : "DocumentIDMapping = OFF\n");
      auto name = [&](int n) {
        return c.mapped ? "d" + std::to_string(n) : std::to_string(n);
      };
      ASSERT_EQ(upfix::addDocuments(
                    ix.index,
                    {{name(1), ItlEnDocumentFormat_Text, "alpha beta", 1208,
                      "", {upfix::Attribute::string("author", "Ann")}},
                     {name(2), ItlEnDocumentFormat_Text, "gamma alpha"},
                     {name(4), ItlEnDocumentFormat_Text, "alpha delta"}}),
                "");
      // A removal: in the engine's deletion sets of text and items.
      ASSERT_EQ(upfix::addDocuments(ix.index, {}, "en_US", {name(4)}), "");
      if (c.emptied) {
        ASSERT_EQ(upfix::addDocuments(ix.index, {}, "en_US",
                                      {name(1), name(2)}),
                  "");
        ASSERT_EQ(run(ix, Step::Merge).rc, 0);
      }
      ItlTyIndexSearchHandle kept = nullptr;
      ASSERT_LT(itlHandleNewIndexSearch(ix.index, &kept), 8);
      fs::path const gone = fs::path(ix.dir.path()) / c.removed;
      ASSERT_TRUE(fs::is_directory(gone));
      fs::remove_all(gone);
      if (c.fieldMapGone) {
        ASSERT_TRUE(fs::remove(ix.dir / "ix.tf"));
      }
      auto const before = snapshot(ix.dir.path());

      Failure const f = run(ix, step, kept, name(3));
      EXPECT_EQ(f.rc, 8);
      EXPECT_EQ(f.reason, 103) << f.context;
      EXPECT_NE(f.context.find(gone.string() + "'"), std::string::npos)
          << f.context;
      EXPECT_TRUE(snapshot(ix.dir.path()) == before);
      EXPECT_FALSE(fs::exists(gone));
      EXPECT_EQ(itlHandleDeleteIndexSearch(&kept), 0);
    }
  }
}

// No damage where there is none: a transaction that gave the engine no
// document (a removal of a name the index does not hold, a document whose
// format cannot be read; without name mapping a removal of a number)
// commits on a never-filled index and leaves it never filled, so that the
// maps it would have written do not make the missing engine files look
// lost: a merge passes, the count is 0, a search finds nothing, and the
// next update commits.
TEST(ApiDamagedIndex, ATransactionWithoutDocumentsLeavesAFreshIndexFresh) {
  for (bool mapped : {true, false}) {
    SCOPED_TRACE(mapped ? "mapped" : "unmapped");
    upfix::ApiIndex ix(mapped ? "" : "DocumentIDMapping = OFF\n");
    std::string const a = mapped ? "a" : "7";
    ItlTyIndexUpdateHandle update = nullptr;
    ItlTyDocumentIDHandle id = nullptr;
    ASSERT_EQ(itlHandleNewIndexUpdate(ix.index, &update), 0);
    ASSERT_EQ(itlHandleNewDocumentID(ix.index, &id), 0);
    ASSERT_EQ(itlDocumentIDSetName(id, a.data(),
                                   static_cast<uint32_t>(a.size())),
              0);
    EXPECT_EQ(itlIndexUpdateRemoveDocument(update, id), mapped ? 8 : 0);
    ItlTyCCSID ccsid = 1208;
    EXPECT_EQ(itlIndexUpdateDocument(update, id, ItlEnDocumentFormat_Inso,
                                     nullptr, "x", 1, &ccsid, "en_US"),
              8);
    EXPECT_EQ(itlIndexUpdateProcess(update), 0) << ix.context();
    EXPECT_EQ(itlIndexUpdateCommit(update), 0) << ix.context();
    itlHandleDeleteDocumentID(&id);
    itlHandleDeleteIndexUpdate(&update);
    EXPECT_FALSE(fs::exists(fs::path(ix.dir.path()) / "ix.tf"));
    EXPECT_EQ(run(ix, Step::Merge).rc, 0);
    EXPECT_EQ(run(ix, Step::Count).rc, 0);
    EXPECT_EQ(ix.count(), 0u);
    Failure const f = run(ix, Step::Search);
    EXPECT_EQ(f.rc, 0) << f.context;
    EXPECT_EQ(addTwo(ix, mapped), "");
    EXPECT_EQ(ix.count(), 2u);
  }
}

// A query that searched the sound index is processed again after the item
// half was removed: its engine handle, kept between the searches, finds
// its index directory changed, and the search fails with 103 as a new one
// does (and again on the next try).
TEST(ApiDamagedIndex, AKeptQueryFindsTheItemHalfGone) {
  upfix::ApiIndex ix;
  ASSERT_EQ(upfix::addDocuments(
                ix.index, {{"d1", ItlEnDocumentFormat_Text, "alpha beta", 1208,
                            "", {upfix::Attribute::string("author", "Ann")}}}),
            "");
  ItlTyIndexSearchHandle search = nullptr;
  ItlTyQueryHandle query = nullptr;
  ItlTySearchStringHandle string = nullptr;
  ItlTySearchTermHandle term = nullptr;
  ItlTyQueryResultHandle result = nullptr;
  ASSERT_LT(itlHandleNewIndexSearch(ix.index, &search), 8);
  ASSERT_EQ(itlHandleNewQuery(search, "en_US", 1208, &query), 0);
  ASSERT_EQ(itlHandleNewSearchString("alpha", 5, &string, ix.ctx), 0);
  ASSERT_EQ(itlHandleNewSearchTerm(string, &term, ix.ctx), 0);
  ASSERT_EQ(itlQueryAddSearchTerm(query, term), 0);
  ASSERT_EQ(itlHandleNewQueryResult(&result, ix.ctx), 0);
  auto process = [&] {
    ItlTyListHandle list = nullptr;
    int const rc = itlQueryProcess(query, result, &list);
    if (list != nullptr) itlHandleDeleteList(&list);
    return rc;
  };
  for (int i = 0; i < 3; ++i) ASSERT_EQ(process(), 0) << ix.context();
  fs::path const gone = fs::path(ix.dir.path()) / "ix" / "Itemmain";
  fs::remove_all(gone);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(process(), 8);
    EXPECT_EQ(ix.reason(), 103);
    EXPECT_NE(ix.context().find(gone.string() + "'"), std::string::npos)
        << ix.context();
  }
  itlHandleDeleteQueryResult(&result);
  itlHandleDeleteSearchTerm(&term);
  itlHandleDeleteSearchString(&string);
  itlHandleDeleteQuery(&query);
  itlHandleDeleteIndexSearch(&search);
}

// The number map cannot be read (EIO through the test hook) while the
// engine folder is missing. It once told whether the index held documents,
// and a failed read was then taken for "no numbers handed out" (the update
// committed over the missing engine files); now the field- and
// attribute-name maps tell it, and the call reports the damage (103) or
// the failed read (17 naming the map), never 0. Nothing changes; once the
// map reads again, the missing folder is 103.
TEST(ApiDamagedIndex, AFailedReadOfTheNumberMapIsAnError) {
  for (Step step : {Step::UpdateDocument, Step::Count, Step::Search}) {
    SCOPED_TRACE("step " + std::to_string(static_cast<int>(step)));
    upfix::ApiIndex ix;
    ASSERT_EQ(addTwo(ix), "");
    fs::path const gone = fs::path(ix.dir.path()) / "ix";
    fs::remove_all(gone);
    auto const before = snapshot(ix.dir.path());
    itlSetFileOpTestHook([](char const* operation, char const* path) {
      std::string const p = path;
      return std::strcmp(operation, "read") == 0 && p.size() > 4 &&
                     p.compare(p.size() - 4, 4, ".did") == 0
                 ? 1
                 : 0;
    });
    Failure const f = run(ix, step);
    itlSetFileOpTestHook(nullptr);
    EXPECT_EQ(f.rc, 8);
    if (f.reason == 17) {
      EXPECT_NE(f.context.find("ix.did (" + std::to_string(EIO) + ")"),
                std::string::npos)
          << f.context;
    } else {
      EXPECT_EQ(f.reason, 103) << f.context;
      EXPECT_NE(f.context.find(gone.string() + "'"), std::string::npos)
          << f.context;
    }
    EXPECT_TRUE(snapshot(ix.dir.path()) == before);
    Failure const again = run(ix, step);
    EXPECT_EQ(again.reason, 103) << again.context;
    EXPECT_TRUE(snapshot(ix.dir.path()) == before);
  }
}

// A block-store index (positions in block files shared by the halves,
// each counted by a control file in the half): a block file shorter than
// its control's blocks, or a control file shorter than its own header
// counts, is damage found before anything is written. The sound index,
// updated twice and merged, passes the same check.
TEST(ApiDamagedIndex, ShortBlockFilesFailTheStart) {
  struct Case {
    char const* file;  // the part cut, below the index directory
    uintmax_t size;    // its new size
    char const* named; // the name the error gives
  };
  for (Case c : {Case{"bx/voz.PSB/0000", 16384, "bx/voz.PSB"},
                 Case{"bx/voz.PLF/0000", 4096, "bx/voz.PLF"},
                 Case{"bx/Fullmain/voz.PSC/0000", 200, "bx/Fullmain/voz.PSC"},
                 Case{"bx/Fullmain/voz.PLC/0000", 8, "bx/Fullmain/voz.PLC"}}) {
    for (Step step : {Step::UpdateNothing, Step::UpdateDocument, Step::Merge}) {
      SCOPED_TRACE(std::string(c.file) + " step " +
                   std::to_string(static_cast<int>(step)));
      upfix::ApiIndex ix;
      ix.name = "bx";
      ix.reopen();
      writeFile(ix.dir / "block.ini",
                "[IndexId]\nVersion = 4.6\n[Index]\nRespectCase = ON\n"
                "[IndexV4]\nBlockMode = ON\nBlockSize = SMALL\n");
      ASSERT_EQ(itlIndexCreate(ix.index, (ix.dir / "block.ini").c_str()), 0);
      // One long position list fills leaf blocks; the short ones share
      // slot blocks.
      std::string many;
      for (int i = 0; i < 20000; ++i) many += "alpha ";
      std::vector<upfix::Document> docs{
          {"long", ItlEnDocumentFormat_Text, many}};
      for (int i = 0; i < 40; ++i)
        docs.push_back({"d" + std::to_string(i), ItlEnDocumentFormat_Text,
                        "alpha beta w" + std::to_string(i % 7)});
      ASSERT_EQ(upfix::addDocuments(ix.index, docs), "");
      ASSERT_EQ(upfix::addDocuments(
                    ix.index, {{"e", ItlEnDocumentFormat_Text, "alpha delta"}}),
                "");
      ASSERT_EQ(run(ix, Step::Merge).rc, 0);
      fs::path const file = fs::path(ix.dir.path()) / c.file;
      ASSERT_GT(fs::file_size(file), c.size);
      fs::resize_file(file, c.size);
      auto const before = snapshot(ix.dir.path());

      Failure const f = run(ix, step);
      EXPECT_EQ(f.rc, 8);
      EXPECT_EQ(f.reason, 103) << f.context;
      EXPECT_NE(f.context.find("/" + std::string(c.named) + "'"),
                std::string::npos)
          << f.context;
      EXPECT_TRUE(snapshot(ix.dir.path()) == before);
    }
  }
}

// A commit of the engine's that a kill stopped halfway through switching
// its main half: the live half set aside under its old name, the new one
// under its new name, the journal "voz.JNL" standing. The check of a count
// and of an update without documents (nothing else touches the engine
// there) neither finishes the journal nor takes the missing half for
// damage; the next update that writes finishes it.
TEST(ApiDamagedIndex, TheCheckLeavesAStandingJournalAlone) {
  upfix::ApiIndex ix;
  ASSERT_EQ(addTwo(ix), "");
  fs::path const engine = fs::path(ix.dir.path()) / "ix";
  fs::copy(engine / "Fullmain", engine / "#ullmain",
           fs::copy_options::recursive);
  fs::rename(engine / "Fullmain", engine / "%ullmain");
  _FCTLHEAD any;
  GTRSTATUS status{};
  ASSERT_EQ(voz_SetFctlForRead(&any, "ix", ix.dir.path().c_str(), 0, 0,
                               "KPLQ", "Full", &status),
            0);
  VOZJOURNAL journal;
  ASSERT_EQ(voz_JnlBegin(&journal, &any, &status), 0);
  ASSERT_EQ(voz_JnlAdd(&journal, VOZ_JNL_REPLACE, VOZ_JNL_MAIN, "Full",
                       &status),
            0);
  std::string mark(voz_JnlMarkSize(journal.count), '\0');
  voz_JnlEncodeMark(&journal, reinterpret_cast<uint8_t*>(&mark[0]));
  ASSERT_TRUE(writeFile(engine / "voz.JNL", mark));
  auto const before = snapshot(ix.dir.path());

  uint64_t count = 0;
  EXPECT_EQ(itlIndexObtainNumberOfDocuments(ix.index, &count), 0)
      << ix.context();
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(run(ix, Step::UpdateNothing).rc, 0) << ix.context();
  EXPECT_TRUE(snapshot(ix.dir.path()) == before);
  EXPECT_TRUE(fs::exists(engine / "voz.JNL"));

  ASSERT_EQ(upfix::addDocuments(
                ix.index, {{"d3", ItlEnDocumentFormat_Text, "alpha delta"}}),
            "");
  EXPECT_FALSE(fs::exists(engine / "voz.JNL"));
  EXPECT_FALSE(fs::exists(engine / "%ullmain"));
  EXPECT_EQ(ix.count(), 3u);
  EXPECT_EQ(run(ix, Step::Search).rc, 0) << ix.context();
}

}  // namespace
