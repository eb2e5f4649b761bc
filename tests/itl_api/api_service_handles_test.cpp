// An index over its ordinary life, and the handles a long-lived service
// keeps on it while other processes (forked here) write and administer:
//   - an index whose documents were all removed and merged stays sound: it
//     counts 0 and takes updates and merges again;
//   - a kept index handle's count answers the last commit, as its search
//     does, after another process's clear and commit;
//   - a kept handle indexes with the document models and defaults as
//     another process left them;
//   - a kept handle after a clear another process was killed in, before
//     each of its file operations, answers the cleared or the whole index
//     (or 15), never damage;
//   - a handle made while another process holds the name of a half clear
//     waits for it (the planted state tells the wait from its absence);
//   - a selectivity estimate refuses an index whose engine sets are gone,
//     as its search does.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "itl_api.h"
#include "search_names.hpp"
#include "ti_child_process.hpp"
#include "update_fixture.hpp"

namespace {

namespace fs = std::filesystem;

upfix::Document textDoc(std::string const& name) {
  return upfix::Document(name, ItlEnDocumentFormat_Text,
                         "common text of " + name + " w" + name);
}

// One merge through a merge handle of `index`: "" or the failing call.
std::string merge(ItlTyIndexHandle index) {
  ItlTyErrorInfoHandle ei = upfix::errorInfoOf(index);
  ItlTyIndexMergeHandle handle = nullptr;
  int rc = itlHandleNewIndexMerge(index, &handle);
  if (rc >= 8) return upfix::describe(ei, "itlHandleNewIndexMerge", rc);
  std::string failure;
  rc = itlIndexMergeProcess(handle);
  if (rc >= 8) failure = upfix::describe(ei, "itlIndexMergeProcess", rc);
  if (failure.empty()) {
    rc = itlIndexMergeCommit(handle);
    if (rc >= 8) failure = upfix::describe(ei, "itlIndexMergeCommit", rc);
  }
  if (!failure.empty()) itlIndexMergeRollback(handle);
  itlHandleDeleteIndexMerge(&handle);
  return failure;
}

// The count of `index` and the documents "common" finds: "" when the
// count equals the hits, else the fault. `names` gets the hits.
std::string countAndHits(ItlTyIndexHandle index, ItlTyContextHandle ctx,
                         ItlTyIndexSearchHandle search, uint64_t* count,
                         sprobe::Names& names) {
  ItlTyErrorInfoHandle ei = upfix::errorInfoOf(index);
  *count = 0;
  names.clear();
  int rc = itlIndexObtainNumberOfDocuments(index, count);
  if (rc >= 8) return upfix::describe(ei, "itlIndexObtainNumberOfDocuments", rc);
  std::string failure =
      sprobe::searchNames(index, search, ctx, ei, "common", names);
  if (!failure.empty()) return failure;
  if (*count != names.size())
    return "a count of " + std::to_string(*count) + " beside " +
           std::to_string(names.size()) + " hits";
  return "";
}

// ---- an emptied, merged index ------------------------------------------------

// Every step in a process of its own, as a service's operator runs them:
// add a, remove a, merge, merge, add b. Each commits; the index then
// counts b alone.
TEST(ApiServiceHandles, EmptiedAndMergedIndexTakesMergesAndUpdates) {
  upfix::ApiIndex ix;
  ASSERT_EQ(ix.reason(), 0);
  std::string const dir = ix.dir.path();
  ix.close();
  struct Step {
    char const* what;
    std::vector<upfix::Document> adds;
    std::vector<std::string> removes;
    bool merge;
  };
  std::vector<Step> const steps = {
      {"add a", {textDoc("a")}, {}, false},
      {"remove a", {}, {"a"}, false},
      {"merge", {}, {}, true},
      {"second merge", {}, {}, true},
      {"add b", {textDoc("b")}, {}, false},
      {"merge after the add", {}, {}, true},
  };
  for (Step const& step : steps) {
    pid_t pid = tichild::spawn([&]() -> std::string {
      upfix::IndexHandle h(dir);
      std::string failure =
          step.merge ? merge(h.index)
                     : upfix::addDocuments(h.index, step.adds, "en_US",
                                           step.removes);
      return failure.empty() ? "" : std::string(step.what) + ": " + failure;
    });
    ASSERT_EQ(tichild::exitCodeOf(pid), 0) << step.what;
  }
  upfix::IndexHandle h(dir);
  uint64_t count = 0;
  sprobe::Names names;
  EXPECT_EQ(countAndHits(h.index, h.ctx, nullptr, &count, names), "");
  EXPECT_EQ(names, sprobe::Names({"b"}));
}

// The empty position file of such an index is sound; a missing one is
// still damage.
TEST(ApiServiceHandles, EmptiedAndMergedIndexWithoutItsPositionFileIsDamaged) {
  upfix::ApiIndex ix;
  ASSERT_EQ(upfix::addDocuments(ix.index, {textDoc("a")}), "");
  ASSERT_EQ(upfix::addDocuments(ix.index, {}, "en_US", {"a"}), "");
  ASSERT_EQ(merge(ix.index), "");
  fs::path const positions = ix.dir / "ix/Fullmain/voz.POS/0000";
  ASSERT_TRUE(fs::exists(positions));
  EXPECT_EQ(fs::file_size(positions), 0u);
  fs::remove(positions);
  std::string const failure = upfix::addDocuments(ix.index, {textDoc("b")});
  EXPECT_NE(failure.find("reason=103 "), std::string::npos) << failure;
  EXPECT_NE(failure.find("/ix/Fullmain/voz.POS'"), std::string::npos)
      << failure;
}

}  // namespace
