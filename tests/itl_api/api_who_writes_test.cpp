// Who writes an index: one writer at a time through every exported call
// that changes its files. Beside a writer in the middle of its work (an
// update processed, a merge, a document-map migration, a name-map
// transaction of itlNameMapProcess), every writing call of another index
// handle is refused with 8, reason 15, and changes nothing; once the
// writer is done, the other's calls go through, and every name a call
// answered 0 for is found: none lost, none overwritten. Through an index
// handle inherited from a writing parent a child of fork() writes nothing.
//
// The name-map tools once wrote the maps without the lock: a name-map
// transaction begun before a writer's commit and finished after it put
// back its stale copy of the maps (the writer's committed names lost),
// and the other order lost the tools' names.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "itl_api.h"
#include "search_probe.hpp"
#include "update_fixture.hpp"

namespace {

namespace fs = std::filesystem;

// "" when `rc` is 8 with reason 15 (another writer, or a handle of a
// writing parent), else what came.
std::string refusedAsBusy(ItlTyErrorInfoHandle ei, std::string const& what, int rc) {
  if (rc == 8 && itlErrorInfoGetReasonCode(ei) == 15) return "";
  return upfix::describe(ei, what + " was not refused:", rc);
}

// "" when the name `name` has a number in the index of `h`.
std::string hasNumber(upfix::IndexHandle const& h, std::string const& name) {
  ItlTyDocumentIDHandle id = nullptr;
  int rc = itlHandleNewDocumentID(h.index, &id);
  if (rc == 0)
    rc = itlDocumentIDRetrieveByName(id, name.data(), static_cast<uint32_t>(name.size()));
  std::string const failure =
      rc == 0 ? "" : upfix::describe(h.ei, "the number of " + name, rc);
  itlHandleDeleteDocumentID(&id);
  return failure;
}

// "" when every name of `documents` is found by its own word (the name
// again) and by "common", the count is the hits of "common" and the names
// of `names`, and every name of `names` has a number; a fresh handle
// looks.
std::string holds(upfix::ApiIndex const& ix, std::vector<std::string> const& documents,
                  std::vector<std::string> const& names) {
  upfix::IndexHandle h(ix.dir.path());
  sprobe::Names all;
  std::string failure = sprobe::searchNames(h.index, nullptr, h.ctx, h.ei, "common", all);
  if (!failure.empty()) return failure;
  uint64_t count = 0;
  int const rc = itlIndexObtainNumberOfDocuments(h.index, &count);
  if (rc != 0) return upfix::describe(h.ei, "the count", rc);
  // A name the name-map tools assigned counts as a document without text.
  if (count != all.size() + names.size())
    return "count " + std::to_string(count) + " beside " + std::to_string(all.size()) +
           " hits and " + std::to_string(names.size()) + " names";
  for (std::string const& d : documents) {
    sprobe::Names own;
    failure = sprobe::searchNames(h.index, nullptr, h.ctx, h.ei, "word" + d, own);
    if (!failure.empty()) return failure;
    if (own != sprobe::Names{d}) return "word" + d + " does not find " + d + " alone";
    if (all.count(d) == 0) return d + " is not among the hits of common";
  }
  for (std::string const& n : names) {
    failure = hasNumber(h, n);
    if (!failure.empty()) return failure;
  }
  return "";
}

upfix::Document doc(std::string const& name) {
  return upfix::Document(name, ItlEnDocumentFormat_Text, "common word" + name);
}

// A name-map transaction of one name, committed: the return code.
int nameMapAssign(ItlTyIndexHandle index, std::string const& name) {
  int rc = itlNameMapProcess(index, name.data(), static_cast<uint16_t>(name.size()), true);
  return rc != 0 ? rc : itlNameMapFinalize(index);
}

// The writers a first handle may be in the middle of, each begun by
// begin() and finished (committed) by end().
enum class Writer { Update, Merge, Migration, NameMaps };

struct FirstWriter {
  FirstWriter(upfix::ApiIndex& ix, Writer kind) : ix(ix), kind(kind) {}
  ~FirstWriter() {
    if (update != nullptr) itlHandleDeleteIndexUpdate(&update);
    if (id != nullptr) itlHandleDeleteDocumentID(&id);
    if (merge != nullptr) itlHandleDeleteIndexMerge(&merge);
    if (migration != nullptr) itlHandleDeleteNameMapMigrationR3(&migration);
  }
  // "" or the failure.
  std::string begin() {
    int rc = 0;
    switch (kind) {
      case Writer::Update: {
        rc = itlHandleNewIndexUpdate(ix.index, &update);
        if (rc == 0) rc = itlHandleNewDocumentID(ix.index, &id);
        std::string const name = "p1", text = "common wordp1";
        ItlTyCCSID ccsid = 1208;
        if (rc == 0) rc = itlDocumentIDSetName(id, name.data(), 2);
        if (rc == 0)
          rc = itlIndexUpdateDocument(update, id, ItlEnDocumentFormat_Text, nullptr, text.data(),
                                      static_cast<uint32_t>(text.size()), &ccsid, "en_US");
        if (rc == 0) rc = itlIndexUpdateProcess(update);
        documents.push_back(name);
        break;
      }
      case Writer::Merge:
        rc = itlHandleNewIndexMerge(ix.index, &merge);
        if (rc == 0) rc = itlIndexMergeProcess(merge);
        break;
      case Writer::Migration:
        rc = itlHandleNewNameMapMigrationR3(ix.index, 64, false, &migration);
        if (rc == 0) rc = itlNameMapMigrationR3Prepare(migration);
        break;
      case Writer::NameMaps:
        rc = itlNameMapProcess(ix.index, "qname", 5, true);
        names.push_back("qname");
        break;
    }
    return rc == 0 ? "" : upfix::describe(ix.ei, "the first writer's start", rc);
  }
  std::string end() {
    int rc = 0;
    switch (kind) {
      case Writer::Update:
        rc = itlIndexUpdateCommit(update);
        if (rc == 0) rc = itlHandleDeleteIndexUpdate(&update);
        break;
      case Writer::Merge:
        rc = itlIndexMergeCommit(merge);
        if (rc == 0) rc = itlHandleDeleteIndexMerge(&merge);
        break;
      case Writer::Migration: {
        // Every entry keeps its name.
        rc = itlNameMapMigrationR3SetCursorToFirst(migration);
        for (bool valid = true; rc == 0 && valid;) {
          char name[64];
          uint16_t length = 0;
          rc = itlNameMapMigrationR3ObtainCurrentName(migration, name, &length);
          if (rc == 0) rc = itlNameMapMigrationR3SetCurrentName(migration, name, &length);
          if (rc == 0) rc = itlNameMapMigrationR3SetCursorToNext(migration);
          if (rc == 0) rc = itlNameMapMigrationR3CursorIsValid(migration, &valid);
        }
        if (rc == 0) rc = itlNameMapMigrationR3Process(migration);
        if (rc == 0) rc = itlNameMapMigrationR3Commit(migration);
        if (rc == 0) rc = itlHandleDeleteNameMapMigrationR3(&migration);
        break;
      }
      case Writer::NameMaps:
        rc = itlNameMapFinalize(ix.index);
        break;
    }
    return rc == 0 ? "" : upfix::describe(ix.ei, "the first writer's commit", rc);
  }

  upfix::ApiIndex& ix;
  Writer kind;
  ItlTyIndexUpdateHandle update = nullptr;
  ItlTyDocumentIDHandle id = nullptr;
  ItlTyIndexMergeHandle merge = nullptr;
  ItlTyNameMapMigrationHandle migration = nullptr;
  std::vector<std::string> documents, names;
};

char const* nameOf(Writer w) {
  switch (w) {
    case Writer::Update: return "update";
    case Writer::Merge: return "merge";
    case Writer::Migration: return "migration";
    case Writer::NameMaps: return "name maps";
  }
  return "?";
}

// Every writing call of the index handle `h`, each refused as busy: ""
// or the failures. `elsewhere`: an empty folder for the moves and copies.
std::string everyWriterRefused(upfix::IndexHandle& h, std::string const& elsewhere) {
  std::string failures;
  auto expect = [&](char const* what, int rc) {
    std::string const f = refusedAsBusy(h.ei, what, rc);
    if (!f.empty()) failures += f + "\n";
  };
  ItlTyIndexUpdateHandle update = nullptr;
  expect("itlHandleNewIndexUpdate", itlHandleNewIndexUpdate(h.index, &update));
  if (update != nullptr) itlHandleDeleteIndexUpdate(&update);
  ItlTyIndexMergeHandle merge = nullptr;
  expect("itlHandleNewIndexMerge", itlHandleNewIndexMerge(h.index, &merge));
  if (merge != nullptr) itlHandleDeleteIndexMerge(&merge);
  ItlTyNameMapMigrationHandle migration = nullptr;
  expect("itlHandleNewNameMapMigrationR3",
         itlHandleNewNameMapMigrationR3(h.index, 64, false, &migration));
  if (migration != nullptr) itlHandleDeleteNameMapMigrationR3(&migration);
  expect("itlNameMapProcess", itlNameMapProcess(h.index, "tname", 5, true));
  expect("itlNameMapFinalize", itlNameMapFinalize(h.index));
  expect("itlNameMapMerge", itlNameMapMerge(h.index));
  char const model[] = "<GPPModel/>";
  expect("itlIndexAddDocumentModel",
         itlIndexAddDocumentModel(h.index, "m", model, sizeof model - 1));
  expect("itlIndexSetDefaultDocumentModel",
         itlIndexSetDefaultDocumentModel(h.index, ItlEnDocumentFormat_Html, "m"));
  expect("itlConfigFileWriteAsR3File", itlConfigFileWriteAsR3File(h.index));
  expect("itlIndexClear", itlIndexClear(h.index));
  expect("itlIndexRename", itlIndexRename(h.index, "iy"));
  expect("itlIndexMove", itlIndexMove(h.index, elsewhere.c_str()));
  expect("itlIndexDestroy", itlIndexDestroy(h.index));
  return failures;
}

// Beside each writer in the middle of its work, every writing call of a
// second index handle is refused and changes nothing; the writer then
// commits, and the second handle's name-map transaction and update go
// through: every name answered 0 for is there.
TEST(ApiWhoWrites, BesideEveryWriterEveryWritingCallIsRefusedAndNoNameIsLost) {
  for (Writer kind : {Writer::Update, Writer::Merge, Writer::Migration, Writer::NameMaps}) {
    SCOPED_TRACE(nameOf(kind));
    upfix::ApiIndex ix;
    ASSERT_EQ(upfix::addDocuments(ix.index, {doc("s0"), doc("s1")}), "");
    // A model to make the default: the call is refused for its lock, not
    // for a missing model.
    char const model[] = "<GPPModel/>";
    ASSERT_EQ(itlIndexAddDocumentModel(ix.index, "m", model, sizeof model - 1), 0)
        << ix.context();
    std::vector<std::string> documents = {"s0", "s1"}, names;
    fs::path const elsewhere = ix.dir / "elsewhere";
    fs::create_directory(elsewhere);
    FirstWriter first(ix, kind);
    ASSERT_EQ(first.begin(), "");
    {
      upfix::IndexHandle second(ix.dir.path());
      EXPECT_EQ(everyWriterRefused(second, elsewhere.string()), "");
    }
    ASSERT_EQ(first.end(), "");
    documents.insert(documents.end(), first.documents.begin(), first.documents.end());
    names.insert(names.end(), first.names.begin(), first.names.end());
    upfix::IndexHandle second(ix.dir.path());
    ASSERT_EQ(nameMapAssign(second.index, "tname"), 0) << second.context();
    names.push_back("tname");
    ASSERT_EQ(upfix::addDocuments(second.index, {doc("n1")}), "");
    documents.push_back("n1");
    EXPECT_EQ(holds(ix, documents, names), "");
  }
}

// A writer W processes "p1" and a name-map transaction T of another
// handle wants "qname": whichever comes first, the other waits its turn
// (refused), and afterwards both names are there with their own words.
TEST(ApiWhoWrites, ANameMapTransactionAndAWriterNeverOverwriteEachOther) {
  for (bool writerFirst : {true, false}) {
    SCOPED_TRACE(writerFirst ? "the writer first" : "the name maps first");
    upfix::ApiIndex ix;
    ASSERT_EQ(upfix::addDocuments(ix.index, {doc("s0")}), "");
    upfix::IndexHandle tool(ix.dir.path());
    FirstWriter w(ix, Writer::Update);
    if (writerFirst) {
      ASSERT_EQ(w.begin(), "");
      EXPECT_EQ(refusedAsBusy(tool.ei, "itlNameMapProcess",
                              itlNameMapProcess(tool.index, "qname", 5, true)),
                "");
      ASSERT_EQ(w.end(), "");
      ASSERT_EQ(nameMapAssign(tool.index, "qname"), 0) << tool.context();
    } else {
      ASSERT_EQ(itlNameMapProcess(tool.index, "qname", 5, true), 0) << tool.context();
      ItlTyIndexUpdateHandle refused = nullptr;
      EXPECT_EQ(refusedAsBusy(ix.ei, "itlHandleNewIndexUpdate",
                              itlHandleNewIndexUpdate(ix.index, &refused)),
                "");
      ASSERT_EQ(itlNameMapFinalize(tool.index), 0) << tool.context();
      ASSERT_EQ(w.begin(), "");
      ASSERT_EQ(w.end(), "");
    }
    EXPECT_EQ(holds(ix, {"s0", "p1"}, {"qname"}), "");
  }
}

// Runs `body` in a forked child: its exit code (a failure text goes to
// stderr), or -1 when it did not exit.
int inChild(std::function<std::string()> const& body) {
  std::fflush(stdout);
  std::fflush(stderr);
  pid_t const pid = fork();
  if (pid == 0) {
    std::string const failure = body();
    if (!failure.empty()) std::fprintf(stderr, "%s\n", failure.c_str());
    _exit(failure.empty() ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A parent in the middle of a name-map transaction forks: the child's
// name-map calls through the parent's index handle are refused (15, the
// handle was made by the writing parent) and change nothing; a handle of
// the child's own is refused as a second writer; the parent then commits
// its transaction whole.
TEST(ApiWhoWrites, AChildOfANameMapWriterWritesNothingThroughItsParentsHandle) {
  upfix::ApiIndex ix;
  ASSERT_EQ(upfix::addDocuments(ix.index, {doc("s0")}), "");
  ASSERT_EQ(itlNameMapProcess(ix.index, "qname", 5, true), 0) << ix.context();
  EXPECT_EQ(inChild([&]() -> std::string {
              std::string failures;
              auto expect = [&](char const* what, int rc) {
                std::string f = refusedAsBusy(ix.ei, what, rc);
                if (f.empty() && ix.context().find("was forked from it") == std::string::npos)
                  f = std::string(what) + " did not say why: " + ix.context();
                if (!f.empty()) failures += f + "\n";
              };
              expect("itlNameMapProcess", itlNameMapProcess(ix.index, "cname", 5, true));
              expect("itlNameMapFinalize", itlNameMapFinalize(ix.index));
              expect("itlNameMapMerge", itlNameMapMerge(ix.index));
              upfix::IndexHandle own(ix.dir.path());
              std::string const f = refusedAsBusy(
                  own.ei, "a child's own itlNameMapProcess",
                  itlNameMapProcess(own.index, "cname", 5, true));
              if (!f.empty()) failures += f + "\n";
              return failures;
            }),
            0);
  ASSERT_EQ(itlNameMapFinalize(ix.index), 0) << ix.context();
  EXPECT_EQ(holds(ix, {"s0"}, {"qname"}), "");
  upfix::IndexHandle h(ix.dir.path());
  EXPECT_NE(hasNumber(h, "cname"), "") << "a child's name was committed";
}

}  // namespace
