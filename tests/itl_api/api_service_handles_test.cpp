// An index over its ordinary life, and the handles a long-lived service
// keeps on it while other processes (forked here) write and administer:
//   - an index whose documents were all removed and merged stays sound: it
//     counts 0 and takes updates and merges again;
//   - a kept index handle's count answers the last commit, as its search
//     does, after another process's clear and commit;
//   - a kept handle indexes with the document models and defaults as
//     another process left them;
//   - a selectivity estimate refuses an index whose engine sets are gone,
//     as its search does;
//   - a kept handle's update takes the configuration another process made
//     when it created the index again, and kept handles answer 100 while
//     no index is at their name and place, the index as it now is after.
// Kept handles beside a clear killed part-way are in api_admin_kills_test.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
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

// Runs `body` with an index handle of its own on the index "ix" of `dir`
// in a forked process: "" or the failure it reported.
template <class Body>
std::string inAnotherProcess(std::string const& dir, Body body) {
  pid_t pid = tichild::spawn([&]() -> std::string {
    upfix::IndexHandle h(dir);
    return body(h);
  });
  int const code = tichild::exitCodeOf(pid);
  return code == 0 ? "" : "the other process exited " + std::to_string(code);
}

std::vector<upfix::Document> textDocs(char const* prefix, int count) {
  std::vector<upfix::Document> docs;
  for (int i = 0; i < count; ++i)
    docs.push_back(textDoc(prefix + std::to_string(i)));
  return docs;
}

// A kept estimate of "common": the documents it selects ("" or the fault).
std::string estimateCommon(ItlTyQueryEstimateHandle estimate,
                           ItlTyErrorInfoHandle ei, uint64_t* selected) {
  ItlTyDocumentCount chosen = 0, second = 0;
  int const rc = itlQueryEstimateProcess(estimate, 0, &chosen, &second);
  if (rc >= 8) return upfix::describe(ei, "itlQueryEstimateProcess", rc);
  *selected = chosen;
  return "";
}

ItlTyQueryEstimateHandle newEstimate(ItlTyIndexSearchHandle search,
                                     ItlTyContextHandle ctx,
                                     char const* word) {
  ItlTyQueryEstimateHandle estimate = nullptr;
  EXPECT_EQ(itlHandleNewQueryEstimate(search, "en_US", 1208, &estimate), 0);
  ItlTySearchStringHandle string = nullptr;
  EXPECT_EQ(itlHandleNewSearchString(word, static_cast<uint32_t>(
                                               std::strlen(word)),
                                     &string, ctx),
            0);
  ItlTySearchTermHandle term = nullptr;
  EXPECT_EQ(itlHandleNewSearchTerm(string, &term, ctx), 0);
  EXPECT_EQ(itlQueryAddSearchTerm(estimate, term), 0);
  itlHandleDeleteSearchTerm(&term);
  itlHandleDeleteSearchString(&string);
  return estimate;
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


// ---- a kept handle's count ---------------------------------------------------

// A service's index handle, search handle and estimate, kept while other
// processes add documents, clear the index and fill it again: the count
// equals the hits of the kept search handle and of a fresh search, and the
// kept estimate selects as many (the count answered the commit its maps
// were opened in: 5 after a clear, 5 beside 8 hits).
TEST(ApiServiceHandles, KeptHandleCountsTheLastCommit) {
  upfix::ApiIndex ix;
  std::string const dir = ix.dir.path();
  ASSERT_EQ(upfix::addDocuments(ix.index, textDocs("a", 5)), "");
  ItlTyIndexSearchHandle search = nullptr;
  ASSERT_EQ(itlHandleNewIndexSearch(ix.index, &search), 0) << ix.reason();
  ItlTyQueryEstimateHandle estimate = newEstimate(search, ix.ctx, "common");

  struct Step {
    char const* what;
    int clears;  // 1: the other process clears first
    int adds;    // then adds this many documents
    size_t expected;
  };
  Step const steps[] = {{"5 documents", 0, 0, 5},
                        {"3 more by another process", 0, 3, 8},
                        {"cleared by another process", 1, 0, 0},
                        {"2 after the clear", 0, 2, 2},
                        {"cleared and 4 added", 1, 4, 4}};
  int round = 0;
  for (Step const& step : steps) {
    SCOPED_TRACE(step.what);
    std::string const prefix = "r" + std::to_string(round++) + "_";
    if (step.clears != 0 || step.adds != 0) {
      ASSERT_EQ(inAnotherProcess(dir, [&](upfix::IndexHandle& h) -> std::string {
                  if (step.clears != 0 && itlIndexClear(h.index) != 0)
                    return upfix::describe(h.ei, "itlIndexClear", 8);
                  if (step.adds == 0) return "";
                  return upfix::addDocuments(
                      h.index, textDocs(prefix.c_str(), step.adds));
                }),
                "");
    }
    for (ItlTyIndexSearchHandle s : {search, ItlTyIndexSearchHandle{}}) {
      uint64_t count = 0;
      sprobe::Names names;
      EXPECT_EQ(countAndHits(ix.index, ix.ctx, s, &count, names), "")
          << (s != nullptr ? "kept search handle" : "fresh search handle");
      EXPECT_EQ(names.size(), step.expected);
    }
    uint64_t selected = 0;
    EXPECT_EQ(estimateCommon(estimate, ix.ei, &selected), "");
    EXPECT_EQ(selected, step.expected);
  }
  itlHandleDeleteQueryEstimate(&estimate);
  itlHandleDeleteIndexSearch(&search);
}


// ---- an estimate on an index without an engine set ---------------------------

// The item half ("Itemmain") or the text's removals ("Fulldel") gone from
// an index that holds documents: a kept estimate, and one in a fresh
// process, refuse with 103 naming the set, as the search does (the
// estimate answered 0 and the engine's count).
TEST(ApiServiceHandles, EstimateRefusesAnIndexWithoutAnEngineSet) {
  for (char const* set : {"Itemmain", "Fulldel"}) {
    SCOPED_TRACE(set);
    upfix::ApiIndex ix;
    std::string const dir = ix.dir.path();
    ASSERT_EQ(upfix::addDocuments(ix.index, textDocs("a", 3)), "");
    ASSERT_EQ(upfix::addDocuments(ix.index, {}, "en_US", {"a0"}), "");
    ItlTyIndexSearchHandle search = nullptr;
    ASSERT_EQ(itlHandleNewIndexSearch(ix.index, &search), 0) << ix.reason();
    ItlTyQueryEstimateHandle estimate = newEstimate(search, ix.ctx, "common");
    uint64_t selected = 0;
    ASSERT_EQ(estimateCommon(estimate, ix.ei, &selected), "");
    fs::path const gone = fs::path(dir) / "ix" / set;
    ASSERT_TRUE(fs::exists(gone));
    fs::remove_all(gone);
    auto refused = [&](std::string const& failure) {
      return failure.find("reason=103 ") != std::string::npos &&
             failure.find(std::string("/ix/") + set) != std::string::npos;
    };
    std::string failure = estimateCommon(estimate, ix.ei, &selected);
    EXPECT_TRUE(refused(failure)) << "kept estimate: " << failure;
    sprobe::Names names;
    failure = sprobe::searchNames(ix.index, search, ix.ctx, ix.ei, "common",
                                  names);
    EXPECT_TRUE(refused(failure)) << "kept search: " << failure;
    EXPECT_EQ(inAnotherProcess(dir, [&](upfix::IndexHandle& h) -> std::string {
                ItlTyIndexSearchHandle s = nullptr;
                if (itlHandleNewIndexSearch(h.index, &s) >= 8)
                  return upfix::describe(h.ei, "itlHandleNewIndexSearch", 8);
                ItlTyQueryEstimateHandle e = newEstimate(s, h.ctx, "common");
                uint64_t n = 0;
                std::string why = estimateCommon(e, h.ei, &n);
                itlHandleDeleteQueryEstimate(&e);
                itlHandleDeleteIndexSearch(&s);
                return refused(why) ? "" : "fresh estimate: " + why;
              }),
              "");
    itlHandleDeleteQueryEstimate(&estimate);
    itlHandleDeleteIndexSearch(&search);
  }
}


// ---- a kept handle's document models ----------------------------------------

std::string modelText(char const* field) {
  return std::string("<XMLModel><XMLFieldDefinition name='") + field +
         "' locator='t'/></XMLModel>";
}

upfix::Document xmlDoc(std::string const& name, char const* model = "") {
  return upfix::Document(name, ItlEnDocumentFormat_Xml,
                         "<doc><t>word" + name + "</t></doc>", 1208, model);
}

// The documents whose "word<name>" is in `field`, one search per name.
sprobe::Names inField(upfix::ApiIndex& ix, std::vector<std::string> const& docs,
                      char const* field) {
  sprobe::Names all;
  for (std::string const& d : docs) {
    sprobe::Names names;
    EXPECT_EQ(sprobe::searchNames(ix.index, nullptr, ix.ctx, ix.ei, "word" + d,
                                  names, nullptr, field),
              "");
    all.insert(names.begin(), names.end());
  }
  return all;
}

// A kept index handle set the XML default m1; another process adds m2 and
// makes it the default, then adds m3. The kept handle's next document
// without a model name is indexed with m2 (it took m1's fields), and its
// documents naming m2 or m3 are indexed (they failed with 202, also after
// itlIndexLoad).
TEST(ApiServiceHandles, KeptHandleIndexesWithTheModelsAnotherProcessChose) {
  upfix::ApiIndex ix;
  std::string const dir = ix.dir.path();
  std::string const m1 = modelText("f1");
  ASSERT_EQ(itlIndexAddDocumentModel(ix.index, "m1", m1.data(),
                                     static_cast<uint32_t>(m1.size())),
            0);
  ASSERT_EQ(itlIndexSetDefaultDocumentModel(ix.index, ItlEnDocumentFormat_Xml,
                                            "m1"),
            0);
  ASSERT_EQ(upfix::addDocuments(ix.index, {xmlDoc("x1")}), "");
  ASSERT_EQ(inAnotherProcess(dir, [](upfix::IndexHandle& h) -> std::string {
              std::string const m2 = modelText("f2");
              if (itlIndexAddDocumentModel(h.index, "m2", m2.data(),
                                           static_cast<uint32_t>(m2.size())) !=
                      0 ||
                  itlIndexSetDefaultDocumentModel(
                      h.index, ItlEnDocumentFormat_Xml, "m2") != 0)
                return upfix::describe(h.ei, "m2", 8);
              return "";
            }),
            "");
  ASSERT_EQ(upfix::addDocuments(ix.index, {xmlDoc("x2"), xmlDoc("x3", "m2")}),
            "");
  ASSERT_EQ(inAnotherProcess(dir, [](upfix::IndexHandle& h) -> std::string {
              std::string const m3 = modelText("f3");
              if (itlIndexAddDocumentModel(h.index, "m3", m3.data(),
                                           static_cast<uint32_t>(m3.size())) !=
                  0)
                return upfix::describe(h.ei, "m3", 8);
              return "";
            }),
            "");
  EXPECT_EQ(itlIndexLoad(ix.index), 0);
  EXPECT_EQ(upfix::addDocuments(ix.index, {xmlDoc("x4", "m3"), xmlDoc("x5")}),
            "");
  std::vector<std::string> const docs = {"x1", "x2", "x3", "x4", "x5"};
  EXPECT_EQ(inField(ix, docs, "f1"), sprobe::Names({"x1"}));
  EXPECT_EQ(inField(ix, docs, "f2"), sprobe::Names({"x2", "x3", "x5"}));
  EXPECT_EQ(inField(ix, docs, "f3"), sprobe::Names({"x4"}));
}


// ---- what kept handles answer after another process's administration --------

// The kept index and search handles after another process's destroy,
// re-create, rename or move away and back, as the guide says: 100 while
// no index is at their name and place, and the index as it now is when
// one is there again.
TEST(ApiServiceHandles, KeptHandlesAfterAnotherProcessAdministers) {
  upfix::ApiIndex ix;
  std::string const dir = ix.dir.path();
  std::string const elsewhere = ix.dir / "elsewhere";
  fs::create_directories(elsewhere);
  std::string const templ = ix.dir / "template.ini";
  ASSERT_EQ(upfix::addDocuments(ix.index, textDocs("a", 3)), "");
  ItlTyIndexSearchHandle search = nullptr;
  ASSERT_EQ(itlHandleNewIndexSearch(ix.index, &search), 0) << ix.reason();

  using Admin = std::function<int(upfix::IndexHandle&)>;
  struct Step {
    char const* what;
    Admin admin;
    int reason;       // of the kept handles' count and search; 0: answers
    size_t expected;  // documents then
  };
  auto toOther = [&](upfix::IndexHandle& h) {
    return itlIndexMove(h.index, elsewhere.c_str());
  };
  auto back = [&](upfix::IndexHandle&) {
    upfix::IndexHandle there(elsewhere);
    return itlIndexMove(there.index, dir.c_str());
  };
  std::vector<Step> const steps = {
      {"moved away", toOther, 100, 0},
      {"moved back", back, 0, 3},
      {"renamed away", [](upfix::IndexHandle& h) { return itlIndexRename(h.index, "iy"); }, 100, 0},
      {"renamed back",
       [&](upfix::IndexHandle&) {
         upfix::IndexHandle renamed(dir, "iy");
         return itlIndexRename(renamed.index, "ix");
       },
       0, 3},
      {"destroyed", [](upfix::IndexHandle& h) { return itlIndexDestroy(h.index); }, 100, 0},
      {"created again and filled",
       [&](upfix::IndexHandle& h) {
         int rc = itlIndexCreate(h.index, templ.c_str());
         if (rc != 0) return rc;
         return upfix::addDocuments(h.index, textDocs("b", 2)).empty() ? 0 : 8;
       },
       0, 2},
  };
  for (Step const& step : steps) {
    SCOPED_TRACE(step.what);
    ASSERT_EQ(inAnotherProcess(dir, [&](upfix::IndexHandle& h) -> std::string {
                int const rc = step.admin(h);
                return rc == 0 ? "" : upfix::describe(h.ei, step.what, rc);
              }),
              "");
    uint64_t count = 0;
    sprobe::Names names;
    std::string const failure =
        countAndHits(ix.index, ix.ctx, search, &count, names);
    if (step.reason == 0) {
      EXPECT_EQ(failure, "");
      EXPECT_EQ(names.size(), step.expected);
    } else {
      EXPECT_NE(failure.find("reason=" + std::to_string(step.reason) + " "),
                std::string::npos)
          << failure;
      sprobe::Names found;
      std::string const searched = sprobe::searchNames(
          ix.index, search, ix.ctx, ix.ei, "common", found);
      EXPECT_NE(searched.find("reason=" + std::to_string(step.reason) + " "),
                std::string::npos)
          << searched;
    }
  }
  // The kept handle's own update goes into the index as it now is.
  EXPECT_EQ(upfix::addDocuments(ix.index, {textDoc("c")}), "");
  uint64_t count = 0;
  sprobe::Names names;
  EXPECT_EQ(countAndHits(ix.index, ix.ctx, search, &count, names), "");
  EXPECT_EQ(names, sprobe::Names({"b0", "b1", "c"}));
  itlHandleDeleteIndexSearch(&search);
}


// ---- a kept handle's configuration --------------------------------------------

// Another process destroys the index and creates it again with names of at
// most 8 bytes. The kept handle's next update takes the new configuration:
// a longer name is refused, and the index stays whole for a fresh handle
// (with the settings read before, the kept handle's update failed with
// 300, "Indexed information is in conflict with configuration file
// settings", for every document).
TEST(ApiServiceHandles, KeptHandleUpdatesWithTheConfigurationAnotherProcessMade) {
  upfix::ApiIndex ix;
  std::string const dir = ix.dir.path();
  writeFile(ix.dir / "short.ini",
            "[IndexId]\nVersion = 4.6\n[Index]\nRespectCase = ON\n"
            "MaxDocumentIDLength = 8\n[IndexV4]\nBlockMode = OFF\n");
  ASSERT_EQ(upfix::addDocuments(ix.index, {textDoc("a")}), "");
  std::string const otherWork = ix.dir / "other";
  fs::create_directories(otherWork);
  ASSERT_EQ(inAnotherProcess(dir, [&](upfix::IndexHandle& h) -> std::string {
              // A working directory of its own: a destroy removes the one
              // it made, which the kept handle's updates use.
              itlIndexSetWorkingDirectory(h.index, otherWork.c_str());
              if (itlIndexDestroy(h.index) != 0)
                return upfix::describe(h.ei, "itlIndexDestroy", 8);
              if (itlIndexCreate(h.index, (ix.dir / "short.ini").c_str()) != 0)
                return upfix::describe(h.ei, "itlIndexCreate", 8);
              return upfix::addDocuments(h.index, {textDoc("b")});
            }),
            "");
  std::string const failure =
      upfix::addDocuments(ix.index, {textDoc("c"), textDoc("a_long_name")});
  // Refused by the document id (12) or by the map (302), never as damage.
  EXPECT_TRUE(failure.find("reason=12 ") != std::string::npos ||
              failure.find("reason=302 ") != std::string::npos)
      << failure;
  EXPECT_EQ(upfix::addDocuments(ix.index, {textDoc("c")}), "");
  EXPECT_EQ(inAnotherProcess(dir, [&](upfix::IndexHandle& h) -> std::string {
              uint64_t count = 0;
              sprobe::Names names;
              std::string why = countAndHits(h.index, h.ctx, nullptr, &count,
                                             names);
              if (why.empty() && names != sprobe::Names({"b", "c"}))
                why = std::to_string(names.size()) + " documents found";
              return why;
            }),
            "");
}

// ---- kept handles across a re-create with another layout ---------------------

// Another process destroys the index "ix" of `dir` and creates it again
// from `templ` (RespectCase ON, names of at most 8 bytes) with three
// documents "ap1".."ap3" that write "Apple" with a capital.
std::string createAgainWithShortNames(std::string const& dir,
                                      std::string const& templ) {
  return inAnotherProcess(dir, [&](upfix::IndexHandle& h) -> std::string {
    if (itlIndexDestroy(h.index) != 0)
      return upfix::describe(h.ei, "itlIndexDestroy", 8);
    if (itlIndexCreate(h.index, templ.c_str()) != 0)
      return upfix::describe(h.ei, "itlIndexCreate", 8);
    return upfix::addDocuments(
        h.index, {{"ap1", ItlEnDocumentFormat_Text, "Apple pie one"},
                  {"ap2", ItlEnDocumentFormat_Text, "Apple pie two"},
                  {"ap3", ItlEnDocumentFormat_Text, "Apple pie three"}});
  });
}

// A service's index and search handles kept on an index of long names
// without case (RespectCase OFF), while another process creates it again
// with names of at most 8 bytes and RespectCase ON. Three sequences of
// the kept handles after it: the count first; a lookup by name first, then
// itlIndexLoad; and a query built before the re-create. Each answers the
// new index as a fresh handle does: 3 documents, "Apple" 3 hits, "apple"
// none (the word's case kept), the names looked up both ways; a query
// whose terms were added under the old settings is refused (345) and
// answers once reset. (With the settings read before: the count answered
// 0 with return code 0, the lookup by name 300, the searches 300 or
// "apple" 3 hits.)
TEST(ApiServiceHandles, KeptHandlesAfterACreateAgainWithAnotherLayout) {
  enum Sequence { CountFirst, LookupThenLoad, QueryBuiltBefore };
  for (Sequence sequence : {CountFirst, LookupThenLoad, QueryBuiltBefore}) {
    SCOPED_TRACE(sequence == CountFirst       ? "the count first"
                 : sequence == LookupThenLoad ? "a lookup, then the load"
                                              : "a query built before");
    upfix::ApiIndex ix;
    std::string const dir = ix.dir.path();
    writeFile(ix.dir / "long.ini",
              "[IndexId]\nVersion = 4.6\n[Index]\nRespectCase = OFF\n"
              "[IndexV4]\nBlockMode = OFF\n");
    writeFile(ix.dir / "short.ini",
              "[IndexId]\nVersion = 4.6\n[Index]\nRespectCase = ON\n"
              "MaxDocumentIDLength = 8\n[IndexV4]\nBlockMode = OFF\n");
    ASSERT_EQ(inAnotherProcess(dir, [&](upfix::IndexHandle& h) -> std::string {
                if (itlIndexDestroy(h.index) != 0 ||
                    itlIndexCreate(h.index, (ix.dir / "long.ini").c_str()) != 0)
                  return upfix::describe(h.ei, "the first create", 8);
                return upfix::addDocuments(
                    h.index,
                    {{"first_document_name", ItlEnDocumentFormat_Text,
                      "apple tree"},
                     {"second_document_name", ItlEnDocumentFormat_Text,
                      "apple juice"}});
              }),
              "");
    // The kept handles, used once.
    ItlTyIndexSearchHandle search = nullptr;
    ASSERT_EQ(itlHandleNewIndexSearch(ix.index, &search), 0) << ix.context();
    uint64_t count = 0;
    ASSERT_EQ(itlIndexObtainNumberOfDocuments(ix.index, &count), 0);
    ASSERT_EQ(count, 2u);
    sprobe::Names names;
    ASSERT_EQ(sprobe::searchNames(ix.index, search, ix.ctx, ix.ei, "Apple",
                                  names),
              "");
    ASSERT_EQ(names.size(), 2u);
    // A kept query: built and processed once; reset and built again for
    // each search.
    ItlTyQueryHandle kept = nullptr;
    ItlTyQueryResultHandle result = nullptr;
    ASSERT_EQ(itlHandleNewQueryResult(&result, ix.ctx), 0);
    auto keptSearch = [&](bool reset, int* rc) {
      if (reset) {
        EXPECT_EQ(itlQueryResetToDefault(kept), 0) << ix.context();
      }
      ItlTySearchStringHandle string = nullptr;
      EXPECT_EQ(itlHandleNewSearchString("apple", 5, &string, ix.ctx), 0);
      ItlTySearchTermHandle term = nullptr;
      EXPECT_EQ(itlHandleNewSearchTerm(string, &term, ix.ctx), 0);
      EXPECT_EQ(itlQueryAddSearchTerm(kept, term), 0);
      itlHandleDeleteSearchTerm(&term);
      itlHandleDeleteSearchString(&string);
      ItlTyListHandle list = nullptr;
      *rc = itlQueryProcess(kept, result, &list);
      uint64_t found = 0;
      if (*rc < 8) itlQueryResultObtainStatistics(result, &found, nullptr, nullptr);
      if (list != nullptr) itlHandleDeleteList(&list);
      return found;
    };
    int rc = 0;
    ASSERT_EQ(itlHandleNewQuery(search, "en_US", 1208, &kept), 0);
    ASSERT_EQ(keptSearch(false, &rc), 2u);

    ASSERT_EQ(createAgainWithShortNames(dir, ix.dir / "short.ini"), "");

    if (sequence == LookupThenLoad) {
      ItlStDocumentId id{"ap2", 3};
      ItlTyDocumentNumber number = 0;
      EXPECT_EQ(itlDocMapIdToNumber(search, &id, &number), 0) << ix.context();
      EXPECT_NE(number, 0u);
      EXPECT_EQ(itlIndexLoad(ix.index), 0) << ix.context();
    }
    if (sequence == QueryBuiltBefore) {
      // Its term added under the old settings (nothing of the index object
      // was read since): refused, then built again the answer is the new
      // index's.
      EXPECT_EQ(keptSearch(true, &rc), 0u);
      EXPECT_EQ(rc, 8);
      EXPECT_EQ(ix.reason(), 345) << ix.context();
      EXPECT_EQ(keptSearch(true, &rc), 0u);
      EXPECT_EQ(rc, 0) << ix.context();
    }
    EXPECT_EQ(itlIndexObtainNumberOfDocuments(ix.index, &count), 0)
        << ix.context();
    EXPECT_EQ(count, 3u);
    for (auto const& [word, hits] :
         std::vector<std::pair<std::string, size_t>>{{"Apple", 3},
                                                     {"apple", 0}}) {
      SCOPED_TRACE(word);
      sprobe::Names kept, fresh;
      EXPECT_EQ(sprobe::searchNames(ix.index, search, ix.ctx, ix.ei, word,
                                    kept),
                "");
      EXPECT_EQ(kept.size(), hits);
      upfix::IndexHandle other(dir);
      EXPECT_EQ(sprobe::searchNames(other.index, nullptr, other.ctx, other.ei,
                                    word, fresh),
                "");
      EXPECT_EQ(kept, fresh);
    }
    for (char const* name : {"ap1", "ap2", "ap3"}) {
      ItlStDocumentId id{name, 3};
      ItlTyDocumentNumber number = 0;
      EXPECT_EQ(itlDocMapIdToNumber(search, &id, &number), 0) << ix.context();
      ItlStDocumentId back{nullptr, 0};
      EXPECT_EQ(itlDocMapNumberToId(search, number, &back), 0) << ix.context();
      EXPECT_EQ(std::string(back.pszDocId, back.usDocIdLength), name);
    }
    EXPECT_EQ(keptSearch(true, &rc), 0u);
    EXPECT_EQ(rc, 0) << ix.context();
    itlHandleDeleteQuery(&kept);
    itlHandleDeleteQueryResult(&result);
    itlHandleDeleteIndexSearch(&search);
  }
}

}  // namespace
