// Tests of the merge handles: the states of a merge transaction (commit
// before process, a failing engine merge, rollback with nothing to roll
// back, deletion in the middle), the argument checks and getters, and a
// merge end to end that keeps every search answer of a brute-force oracle.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "../itl_index/kernel_fixture.hpp"
#include "api_index_env.hpp"
#include "itl_api.h"
#include "itl_file_util.hpp"
#include "itl_docname_mapping.hpp"
#include "itl_index_merge.hpp"

namespace {

namespace fs = std::filesystem;

// Records the merge events an index file hears.
class Spy : public ItlClIndexFileBase {
 public:
  using ItlClIndexFileBase::ItlClIndexFileBase;
  // Each merge event appends one letter in the order it is heard. Tests compare the whole string,
  // for example "SERSERSEC" for a cancel, a rollback and a commit.
  void onIndexFileStartMergeTransaction() override { events += "S"; }
  void onIndexFileEndMergeTransaction() override { events += "E"; }
  void onIndexFileCommitMergeTransaction() override { events += "C"; }
  void onIndexFileRollbackMergeTransaction() override { events += "R"; }
  std::string events;
};

class Merge : public ::testing::Test {
 protected:
  void SetUp() override {
    // The two updates give documents a, b and c the numbers 1 to 3 that later checks expect; for
    // example, "one" is in a and c, giving {1, 3}.
    apifix::update(env.object(), {{"a", u"alpha one"}, {"b", u"beta two"}});
    apifix::update(env.object(), {{"c", u"gamma one"}});
    // The spy is registered after the updates, so its events string starts empty in every test.
    env.object().getIndexFileMgr().registerForNotify(spy);
  }
  void TearDown() override {
    // This undoes the registration made in SetUp while the spy still exists.
    env.object().getIndexFileMgr().deregisterForNotify(spy);
  }
  int rc() const { return itlErrorInfoGetReturnCode(env.ei); }
  std::string workDir() const {
    return env.object().getWorkingDirectory();
  }
  // Files of the working directory (the engine's work and the maps'
  // working set go there).
  std::set<std::string> workFiles() const {
    std::set<std::string> names;
    for (auto const& e : fs::directory_iterator(workDir()))
      names.insert(e.path().filename().string());
    return names;
  }
  // The word is looked up in index "idx" in the test directory, giving the numbers of the matching
  // documents.
  kfix::Docs find(char const* word) {
    std::string d = env.directory() + "/";
    return kfix::word("idx", d.c_str(), word);
  }

  apifix::Env env{"api_merge"};
  // env is declared before the spy, so it is constructed first and its location is ready for the
  // spy's constructor.
  Spy spy{env.object().getLocation()};
};

TEST_F(Merge, CommitBeforeProcessThenRefused) {
  ItlTyIndexMergeHandle m = nullptr;
  ASSERT_EQ(itlHandleNewIndexMerge(env.index, &m), 0) << env.reason();
  EXPECT_EQ(itlIndexMergeCommit(m), 8);
  EXPECT_EQ(env.reason(), ItlEnReasonCode_Invalid_calling_sequence);
  // The refusal context names the operation and the index "idx".
  EXPECT_EQ(env.context(), "Merge operation: idx\nMerge operation");
  EXPECT_EQ(itlIndexMergeProcess(m), 8);
  // Once a commit has been refused, even process is refused with "rollback required", and the
  // context is emptied.
  EXPECT_EQ(env.reason(), ItlEnReasonCode_Index_rollback_required);
  EXPECT_EQ(itlErrorInfoGetAction(env.ei), ItlEnErrorAction_Inform);
  EXPECT_EQ(env.context(), "");
  // Nothing was processed: the rollback calls nothing and succeeds.
  EXPECT_EQ(itlIndexMergeRollback(m), 0);
  EXPECT_EQ(spy.events, "");
  // Even after the rollback, a commit without a successful process is still refused with the same
  // reason.
  EXPECT_EQ(itlIndexMergeCommit(m), 8);
  EXPECT_EQ(env.reason(), ItlEnReasonCode_Index_rollback_required);
  EXPECT_EQ(itlHandleDeleteIndexMerge(&m), 0);
  EXPECT_EQ(m, nullptr);
}

TEST_F(Merge, ArgumentsAndGetters) {
  EXPECT_EQ(itlHandleNewIndexMerge(env.index, nullptr), 8);
  EXPECT_EQ(env.reason(), ItlEnReasonCode_Invalid_argument);
  ItlTyIndexMergeHandle m = nullptr;
  // A null index handle or merge handle gives 16, and the getters report that 16 as a double.
  EXPECT_EQ(itlHandleNewIndexMerge(nullptr, &m), 16);
  EXPECT_EQ(itlIndexMergeProcess(nullptr), 16);
  EXPECT_EQ(itlIndexMergeCommit(nullptr), 16);
  EXPECT_EQ(itlIndexMergeRollback(nullptr), 16);
  EXPECT_EQ(itlHandleDeleteIndexMerge(nullptr), 16);
  EXPECT_EQ(itlHandleDeleteIndexMerge(&m), 16);
  EXPECT_EQ(itlIndexMergeGetTimes(nullptr, ItlEnTimingMergeType_First), 16.0);
  EXPECT_EQ(itlIndexMergeGetStatistics(nullptr, ItlEnStatisticsMergeType_First),
            16.0);
  ASSERT_EQ(itlHandleNewIndexMerge(env.index, &m), 0);
  // Type values far outside the enumerations give 0.0 rather than an error.
  for (int t = 99999; t <= 100010; ++t) {
    EXPECT_EQ(itlIndexMergeGetTimes(m, static_cast<ItlEnTimingMergeType>(t)), 0.0);
    EXPECT_EQ(itlIndexMergeGetStatistics(
                  m, static_cast<ItlEnStatisticsMergeType>(t)), 0.0);
  }
  EXPECT_EQ(itlHandleDeleteIndexMerge(&m), 0);

  // An index that does not exist.
  ItlTyIndexHandle missing = nullptr;
  // Making a handle for a missing index succeeds; only the merge handle maker detects that the
  // index is missing.
  ASSERT_EQ(itlHandleNewIndex(env.ctx, "none", env.directory().c_str(),
                              &missing), 0);
  EXPECT_EQ(itlHandleNewIndexMerge(missing, &m), 8);
  EXPECT_EQ(env.reason(), ItlEnReasonCode_Index_not_found);
  EXPECT_EQ(m, nullptr);
  itlHandleDeleteIndex(&missing);
}

// Refuses the making of a cycle's work folder.
int refuseCycleFolder(char const* operation, char const*) {
  // Only "mkdir" is refused (it returns 1); every other work-file operation passes with 0.
  return std::strcmp(operation, "mkdir") == 0 ? 1 : 0;
}

TEST_F(Merge, FailingEngineMergeLeavesOnlyTheRollback) {
  // The engine's merge fails: its work folder cannot be made. (A working
  // directory that is gone is made again.)
  ItlTyIndexMergeHandle m = nullptr;
  ASSERT_EQ(itlHandleNewIndexMerge(env.index, &m), 0);
  // The hook is set only for the process call and removed right after, so the rollback and the
  // second merge can create folders.
  itlSetWorkFileTestHook(refuseCycleFolder);
  EXPECT_EQ(itlIndexMergeProcess(m), 8);
  itlSetWorkFileTestHook(nullptr);
  EXPECT_NE(env.context().find("Merge operation"), std::string::npos);
  // The transaction started but the engine merge failed, so no "E" follows the "S".
  EXPECT_EQ(spy.events, "S");  // no end-merge event
  EXPECT_EQ(itlIndexMergeCommit(m), 8);
  EXPECT_EQ(env.reason(), ItlEnReasonCode_Index_rollback_required);
  EXPECT_EQ(itlIndexMergeRollback(m), 0) << env.reason();
  EXPECT_EQ(spy.events, "SR");
  EXPECT_EQ(itlHandleDeleteIndexMerge(&m), 0);

  // A new merge handle merges.
  ASSERT_EQ(itlHandleNewIndexMerge(env.index, &m), 0);
  EXPECT_EQ(itlIndexMergeProcess(m), 0) << env.reason() << env.context();
  EXPECT_EQ(itlIndexMergeCommit(m), 0) << env.reason() << env.context();
  // The new handle adds a full start, end and commit sequence after the earlier "SR".
  EXPECT_EQ(spy.events, "SRSEC");
  EXPECT_EQ(itlHandleDeleteIndexMerge(&m), 0);
  EXPECT_EQ(find("one"), (kfix::Docs{1, 3}));
}

TEST_F(Merge, DeletingMidMergeCancelsIt) {
  // This snapshot is taken before the removal of "b" and before any merge, and is compared after
  // the cancel and after the commit.
  std::set<std::string> before = workFiles();
  apifix::update(env.object(), {}, {"b"});
  ItlTyIndexMergeHandle m = nullptr;
  ASSERT_EQ(itlHandleNewIndexMerge(env.index, &m), 0);
  ASSERT_EQ(itlIndexMergeProcess(m), 0) << env.reason() << env.context();
  EXPECT_TRUE(env.object().getKernelInterface().isMergeOpen());
  // Deleting a processed, uncommitted merge closes the kernel's merge and sends a rollback event,
  // giving "SER".
  EXPECT_EQ(itlHandleDeleteIndexMerge(&m), 0);
  EXPECT_FALSE(env.object().getKernelInterface().isMergeOpen());
  EXPECT_EQ(spy.events, "SER");
  EXPECT_EQ(workFiles(), before);
  // The cancelled merge has not consumed the deletion file.
  EXPECT_TRUE(fs::exists(env.directory() + "/idx.del"));

  // Rollback of a processed merge, then a merge that commits.
  ASSERT_EQ(itlHandleNewIndexMerge(env.index, &m), 0);
  ASSERT_EQ(itlIndexMergeProcess(m), 0);
  EXPECT_EQ(itlIndexMergeRollback(m), 0);
  EXPECT_FALSE(env.object().getKernelInterface().isMergeOpen());
  EXPECT_EQ(itlIndexMergeRollback(m), 0);  // nothing left: no event
  EXPECT_EQ(spy.events, "SERSER");
  // The same handle can process again after a rollback.
  ASSERT_EQ(itlIndexMergeProcess(m), 0);
  EXPECT_EQ(itlIndexMergeCommit(m), 0) << env.reason() << env.context();
  EXPECT_EQ(itlHandleDeleteIndexMerge(&m), 0);
  EXPECT_EQ(spy.events, "SERSERSEC");
  EXPECT_EQ(workFiles(), before);
  // The committed merge consumes the deletion file: "beta" (only in b) finds nothing, and "alpha"
  // still finds document 1.
  EXPECT_FALSE(fs::exists(env.directory() + "/idx.del"));
  EXPECT_EQ(find("beta"), (kfix::Docs{}));
  EXPECT_EQ(find("alpha"), (kfix::Docs{1}));
}

// Two updates and a removal of 40 % of the documents; the merge keeps the
// answer of every word, as a brute-force scan of the live texts gives it.
TEST(MergeEndToEnd, KeepsEveryAnswerAndNeverReusesNumbers) {
  apifix::Env env{"api_merge_e2e"};
  ItlClIndex& index = env.object();
  // The generator is seeded with testSeed, so the word choices and the removed names depend only
  // on that seed.
  std::mt19937 rng(testSeed());
  std::vector<std::string> const words = {"red", "green", "blue", "cyan",
                                          "pink", "gold", "grey", "teal"};
  std::map<std::string, std::set<std::string>> texts;  // name -> words
  auto batch = [&](int first, int count) {
    std::vector<apifix::Document> docs;
    for (int i = first; i < first + count; ++i) {
      std::string name = "n" + std::to_string(i);
      std::set<std::string> ws;
      std::u16string text;
      for (int k = 0; k < 3; ++k) {
        // Three picks from eight words; repeated picks collapse in the set, while the text keeps
        // every pick.
        std::string const& w = words[rng() % words.size()];
        ws.insert(w);
        text += std::u16string(w.begin(), w.end()) + u" ";
      }
      texts[name] = ws;
      docs.push_back({name, text});
    }
    apifix::update(index, docs);
  };
  batch(0, 30);
  batch(30, 20);
  std::vector<std::string> names;
  for (auto const& t : texts) names.push_back(t.first);
  std::shuffle(names.begin(), names.end(), rng);
  // 20 of the 50 names are removed, which is the 40 % of the heading.
  std::vector<std::string> removed(names.begin(), names.begin() + 20);
  apifix::update(index, {}, removed);

  std::map<std::string, uint64_t> numbers;
  ItlTyIndexSearchHandle s = env.openSearch();
  uint64_t highest = 0;
  for (auto const& t : texts) {
    // The id is made from the name's bytes and length, so no terminator is needed.
    ItlStDocumentId id{t.first.data(), static_cast<uint16_t>(t.first.size())};
    ItlTyDocumentNumber n = 0;
    ASSERT_EQ(itlDocMapIdToNumber(s, &id, &n), 0);
    numbers[t.first] = n;
    highest = std::max<uint64_t>(highest, n);
  }
  for (std::string const& r : removed) {
    // Before any merge, a removed name already maps to number 0.
    EXPECT_EQ(numbers[r], 0u);
    texts.erase(r);
  }
  // The bound is raised to 50, the number of documents added. If the documents with the highest
  // numbers were removed, the live maximum could be lower, yet new numbers must still exceed 50.
  highest = std::max<uint64_t>(highest, 50);
  // For a word, the oracle gives the numbers of the live documents whose word set contains it.
  auto oracle = [&](std::string const& w) {
    kfix::Docs docs;
    for (auto const& t : texts)
      if (t.second.count(w)) docs.insert(static_cast<int32_t>(numbers[t.first]));
    return docs;
  };
  std::string dir = env.directory() + "/";
  for (std::string const& w : words)
    ASSERT_EQ(kfix::word("idx", dir.c_str(), w), oracle(w)) << w;

  bool recommended = false;
  ASSERT_EQ(itlIndexObtainMergeIsRecommended(env.index, &recommended), 0);
  EXPECT_TRUE(recommended);

  ItlTyIndexMergeHandle m = nullptr;
  ASSERT_EQ(itlHandleNewIndexMerge(env.index, &m), 0);
  ASSERT_EQ(itlIndexMergeProcess(m), 0) << env.reason() << env.context();
  ASSERT_EQ(itlIndexMergeCommit(m), 0) << env.reason() << env.context();
  EXPECT_EQ(itlHandleDeleteIndexMerge(&m), 0);

  for (std::string const& w : words)
    EXPECT_EQ(kfix::word("idx", dir.c_str(), w), oracle(w)) << w;
  EXPECT_FALSE(fs::exists(env.directory() + "/idx.del"));
  // After the merge has consumed the removals and the second part, it is no longer recommended.
  ASSERT_EQ(itlIndexObtainMergeIsRecommended(env.index, &recommended), 0);
  EXPECT_FALSE(recommended);
  for (std::string const& r : removed) {
    ItlStDocumentId id{r.data(), static_cast<uint16_t>(r.size())};
    // n starts at 1, so a 0 afterwards proves the lookup wrote it.
    ItlTyDocumentNumber n = 1;
    ASSERT_EQ(itlDocMapIdToNumber(s, &id, &n), 0);
    EXPECT_EQ(n, 0u) << r;
  }
  for (auto const& t : texts) {
    ItlStDocumentId id{t.first.data(), static_cast<uint16_t>(t.first.size())};
    ItlTyDocumentNumber n = 0;
    ASSERT_EQ(itlDocMapIdToNumber(s, &id, &n), 0);
    // The merge keeps every surviving document's number.
    EXPECT_EQ(n, numbers[t.first]) << t.first;
  }

  // A new document gets a number above every earlier one, a removed name
  // that comes back too.
  apifix::update(index, {{"fresh", u"red"}, {removed[0], u"red"}});
  // Both a new name and a returning removed name must get numbers above every earlier one.
  for (std::string const& name : {std::string("fresh"), removed[0]}) {
    ItlStDocumentId id{name.data(), static_cast<uint16_t>(name.size())};
    ItlTyDocumentNumber n = 0;
    ASSERT_EQ(itlDocMapIdToNumber(s, &id, &n), 0);
    EXPECT_GT(n, highest) << name;
  }
}

}  // namespace
