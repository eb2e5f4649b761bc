// Every layout an index template offers, through an index's whole life.
//
// The settings of examples/index-template.ini that change what is stored or
// how words are read (stop words with their language and file, RespectCase,
// TreatNumbersAsWords, SeparateSentences, the three BlockModes,
// DocumentIDMapping on and off, MaxDocumentIDLength short and long with
// DocumentIDSizeIsFix, the normalisations), each alone and a few together.
// Each layout's index lives one life: six transactions of one and of many
// documents with removals and a replacement, a merge, three more
// transactions, a clear and a refill, a copy, a move, a rename and one more
// transaction. After every step a fresh handle is checked against a model
// of name -> own word: the count, "common" finding every document, each
// document found by its own word alone, the words of removed and replaced
// documents found nowhere, the lookups of names and numbers both ways (the
// numbers of the hits without name mapping), a stop word met with warning
// 381, and a word's case kept or folded as the layout says.
// Each document also holds its word after the ligature "ﬁ", which only
// NFKC reads as "fi". Then kept handles: an index and a search handle kept
// on an index of each layout, its updates made through the kept index
// handle, while another process writes its configuration, adds a model,
// clears it, renames and moves it away and back, destroys it and creates
// it with the next layout, creates it again with the first one and fills
// it, and creates it again twice within one second (templates of one
// size); with a working folder made for the index and in the temporary
// folder, and again on a file system whose times are whole seconds (ext4
// with 128-byte inodes in a mount namespace of a forked child; skipped
// where it cannot be mounted). After each step the kept handles answer as
// a fresh handle does (count, searches, lookups, case, ligature), or 100
// while no index is there, and the kept update commits in the layout the
// index now has. Names and models (ApiLayoutsNames): another process
// makes the index again within one second with names and a model of the
// same sizes, on the test folder's file system and on that ext4; a kept
// search answers the names as a fresh handle does, and a kept update
// indexes by the model the index now has. The layouts, the model of an
// index and its checks are in layouts_fixture.hpp.
// TI_LAYOUT_ROUNDS=<n> adds n random transactions (adds, replacements,
// removals, merges) to each life, checked the same way. The sanitizer
// build takes the three layouts that join several settings (TI_LAYOUTS=all:
// every one).
// Attributes (ApiLayoutAttributes, on the layouts whose settings reach the
// item sub-index): one-document transactions of each attribute type in
// fixed orders, then random transactions of documents with any subset of a
// STRING, a NUMBER and a DATE, with removals, replacements, rollbacks and
// merges, each step checked against a model by the count and every
// attribute search (each value, each NUMBER and DATE as a one-value range,
// random ranges); at the end a fresh index of the same documents answers
// alike. TI_ATTRIBUTE_ROUNDS=<n> sets the random steps (24 by default). An
// append whose attribute index fails says so in its context.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "itl_api.h"
#include "layouts_fixture.hpp"
#include "search_names.hpp"
#include "ti_child_process.hpp"
#include "ti_mount.hpp"
#include "update_fixture.hpp"

namespace {

namespace fs = std::filesystem;
using namespace layfix;

int rounds() {
  char const* knob = std::getenv("TI_LAYOUT_ROUNDS");
  return knob != nullptr ? std::atoi(knob) : 0;
}

class ApiLayouts : public ::testing::TestWithParam<size_t> {};

TEST_P(ApiLayouts, LiveAWholeLife) {
  Layout const& l = layouts()[GetParam()];
  TempDir dir("api_layouts", fastTempParent());
  std::string const base = dir.path();
  std::string const resources = base + "/res";
  writeStopWords(resources);
  ASSERT_EQ(create(base, "ix", l, resources), "");
  uint32_t const seed = testSeed();
  std::mt19937 rng(seed);
  Model m;
  std::string place = base;
  char const* name = "ix";
  // The steps of the life, each checked by a fresh handle.
  auto step = [&](std::string const& what, std::string const& failure) {
    if (!failure.empty()) return what + ": " + failure;
    std::string const wrong = checkFresh(place, name, l, m);
    return wrong.empty() ? "" : "after " + what + ": " + wrong;
  };
  struct Tx {
    char const* what;
    int adds, replaced, removed;
  };
  auto run = [&](std::vector<Tx> const& txs) -> std::string {
    for (Tx const& t : txs) {
      upfix::IndexHandle h(place, name);
      std::string const failure =
          step(t.what, transaction(h.index, l, m, t.adds, t.replaced,
                                   t.removed, rng));
      if (!failure.empty()) return failure;
    }
    return "";
  };
  ASSERT_EQ(run({{"the first transaction", 1, 0, 0},
                 {"the second", 1, 0, 0},
                 {"the third", 1, 0, 0},
                 {"four documents", 4, 0, 0},
                 {"one added, one removed", 1, 0, 1},
                 {"three added, one replaced, one removed", 3, 1, 1}}),
            "");
  {
    upfix::IndexHandle h(place, name);
    ASSERT_EQ(step("the merge", merge(h.index)), "");
  }
  ASSERT_EQ(run({{"one after the merge", 1, 0, 0},
                 {"two added, one removed, one replaced", 2, 1, 1},
                 {"one more", 1, 0, 0}}),
            "");
  {
    upfix::IndexHandle h(place, name);
    int const rc = itlIndexClear(h.index);
    for (auto const& d : m.docs) m.gone.insert(d.second);
    m.docs.clear();
    ASSERT_EQ(step("the clear", rc == 0 ? "" : upfix::describe(h.ei, "itlIndexClear", rc)), "");
  }
  ASSERT_EQ(run({{"the refill", 3, 0, 0}, {"one after the refill", 1, 1, 0}}),
            "");
  for (int r = 0; r < rounds(); ++r) {
    SCOPED_TRACE("round " + std::to_string(r) + ", seed " + std::to_string(seed));
    if (rng() % 8 == 0) {
      upfix::IndexHandle h(place, name);
      ASSERT_EQ(step("a merge", merge(h.index)), "");
      continue;
    }
    int const adds = static_cast<int>(rng() % 5);
    ASSERT_EQ(run({{"a random transaction", adds, static_cast<int>(rng() % 3),
                    static_cast<int>(rng() % 3)}}),
              "");
  }
  // Copy, move and rename: the index answers the same at its new place.
  std::string const copy = base + "/copy", moved = base + "/moved";
  fs::create_directories(copy);
  fs::create_directories(moved);
  Model const atCopy = m;
  {
    upfix::IndexHandle h(place, name);
    int const rc = itlIndexCopy(h.index, copy.c_str());
    ASSERT_EQ(step("the copy", rc == 0 ? "" : upfix::describe(h.ei, "itlIndexCopy", rc)), "");
    EXPECT_EQ(checkFresh(copy, name, l, m), "") << "the copy";
  }
  {
    upfix::IndexHandle h(place, name);
    int const rc = itlIndexMove(h.index, moved.c_str());
    ASSERT_EQ(rc, 0) << upfix::describe(h.ei, "itlIndexMove", rc);
    place = moved;
    ASSERT_EQ(step("the move", ""), "");
    upfix::IndexHandle old(base, name);
    EXPECT_FALSE(itlIndexIsExistent(old.index)) << "the moved index stays";
  }
  {
    upfix::IndexHandle h(place, name);
    int const rc = itlIndexRename(h.index, "iz");
    ASSERT_EQ(rc, 0) << upfix::describe(h.ei, "itlIndexRename", rc);
    name = "iz";
    ASSERT_EQ(step("the rename", ""), "");
  }
  ASSERT_EQ(run({{"one after the rename", 2, 1, 1}}), "");
  // The copy lives on its own.
  {
    upfix::IndexHandle h(copy, "ix");
    Model copied = atCopy;
    EXPECT_EQ(transaction(h.index, l, copied, 1, 0, 0, rng), "");
    EXPECT_EQ(checkFresh(copy, "ix", l, copied), "");
  }
}

// ---- kept handles beside another process's administration -----------------

// `n` documents added to `m` as a transaction of adds alone adds them
// (names and words follow m.next): the model of what another process
// committed.
void addedElsewhere(Model& m, Layout const& l, int n) {
  for (int i = 0; i < n; ++i) {
    int const k = m.next++;
    m.docs[m.nameOf(l, k)] = ownWord(k);
  }
}

// The documents of `m` gone (a clear, a destroy): their words found
// nowhere from now on.
void emptied(Model& m) {
  for (auto const& d : m.docs) m.gone.insert(d.second);
  m.docs.clear();
}

// Runs `body` (another process's work on the index "kx" of `base`
// through a handle of its own) in a forked process: "" or its failure
// (on stderr).
template <class Body>
std::string inOtherProcess(Body body) {
  pid_t const pid = tichild::spawn(body);
  int const code = tichild::exitCodeOf(pid);
  return code == 0 ? "" : "the other process exited " + std::to_string(code);
}

// Sleeps until the clock is just past a whole second: what follows within
// a few hundred milliseconds shares its second.
void startOfASecond() {
  timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  usleep(static_cast<useconds_t>((1000000000L - now.tv_nsec) / 1000 + 1000));
}

// A service's kept index and search handles on the index "kx" of `base`
// (of layout `first`), its updates made through the kept index handle,
// while another process administers the index: writes its configuration,
// adds a model, clears it, renames it and moves it away and back, destroys
// it and creates it with layout `second`, creates it again with `first`
// and fills it, and creates it again twice within one second. Both
// processes work in "TMP_kx" of `base` (`ownWork`) or in the temporary
// folder. After each step the kept handles answer as a fresh handle (the
// count equal to the hits, every document's words, the case, the
// ligature, lookups) or, while no index is there, refuse with 100; the
// kept update commits in the index's layout. "" or the first failure.
std::string keptHandlesBesideAdministration(std::string const& base,
                                            std::string const& resources,
                                            Layout const& first,
                                            Layout const& second, bool ownWork,
                                            bool wholeSeconds, uint32_t seed) {
  std::mt19937 rng(seed);
  char const* const work = ownWork ? base.c_str() : "";
  std::string failure = create(base, "kx", first, resources);
  if (!failure.empty()) return "the first create: " + failure;
  Model m;
  upfix::IndexHandle kept(base, "kx", work);
  ItlTyIndexSearchHandle search = nullptr;
  failure = transaction(kept.index, first, m, 3, 0, 0, rng);
  if (failure.empty() && itlHandleNewIndexSearch(kept.index, &search) >= 8)
    failure = upfix::describe(kept.ei, "itlHandleNewIndexSearch", 8);
  if (failure.empty()) failure = check(kept.index, search, kept.ctx, first, m);
  if (!failure.empty()) return "before: " + failure;
  struct Deleter {
    ItlTyIndexSearchHandle* h;
    ~Deleter() {
      if (*h != nullptr) itlHandleDeleteIndexSearch(h);
    }
  } deleter{&search};

  // The kept handles answer the index as it now is (of layout `l`,
  // holding `m`), and the kept update commits into it.
  auto answers = [&](std::string const& what, Layout const& l) -> std::string {
    std::string f = check(kept.index, search, kept.ctx, l, m);
    if (!f.empty()) return what + ", the kept handles: " + f;
    f = transaction(kept.index, l, m, 1, m.docs.empty() ? 0 : 1, 0, rng);
    if (!f.empty()) return what + ", the kept handle's update: " + f;
    f = check(kept.index, search, kept.ctx, l, m);
    if (!f.empty()) return what + ", the kept handles after it: " + f;
    f = checkFresh(base, "kx", l, m);
    return f.empty() ? "" : what + ", a fresh handle: " + f;
  };
  // No index at the kept handles' name and place: 100.
  auto refuses = [&](std::string const& what) -> std::string {
    uint64_t count = 0;
    int rc = itlIndexObtainNumberOfDocuments(kept.index, &count);
    if (rc < 8 || itlErrorInfoGetReasonCode(kept.ei) != 100)
      return what + ": " + upfix::describe(kept.ei, "the count", rc);
    Names names;
    std::string const searched =
        sprobe::searchNames(kept.index, search, kept.ctx, kept.ei, "common",
                            names);
    if (searched.find("reason=100 ") == std::string::npos)
      return what + ", the search: " + searched;
    ItlTyIndexUpdateHandle update = nullptr;
    rc = itlHandleNewIndexUpdate(kept.index, &update);
    if (update != nullptr) itlHandleDeleteIndexUpdate(&update);
    if (rc < 8 || itlErrorInfoGetReasonCode(kept.ei) != 100)
      return what + ": " + upfix::describe(kept.ei, "the update's handle", rc);
    return "";
  };
  // Another process's step through a handle of its own: "" or the failure.
  using Admin = std::function<int(upfix::IndexHandle&)>;
  auto other = [&](std::string const& what, std::string const& dir,
                   char const* name, Admin const& admin) -> std::string {
    std::string const f = inOtherProcess([&]() -> std::string {
      upfix::IndexHandle h(dir, name, work);
      int const rc = admin(h);
      return rc < 8 ? "" : upfix::describe(h.ei, what, rc);
    });
    return f.empty() ? "" : what + ": " + f;
  };
  auto destroy = [](upfix::IndexHandle& h) { return itlIndexDestroy(h.index); };
  // Created again with `l` and filled with two documents (by the
  // transaction whose model addedElsewhere makes again here).
  auto createAgain = [&](Layout const& l, Model copy) {
    return [&, copy](upfix::IndexHandle& h) mutable {
      int rc = itlIndexDestroy(h.index);
      if (rc >= 8) return rc;
      if (!create(base, "kx", l, resources).empty()) return 8;
      upfix::IndexHandle again(base, "kx", work);
      emptied(copy);
      return transaction(again.index, l, copy, 2, 0, 0, rng).empty() ? 0 : 8;
    };
  };
  std::string const elsewhere = base + "/elsewhere";
  std::filesystem::create_directories(elsewhere);

  struct Step {
    std::string what;
    std::function<std::string()> run;
  };
  std::vector<Step> const steps = {
      {"a configuration write",
       [&] {
         std::string f = other("itlConfigFileWriteAsR3File", base, "kx",
                               [](upfix::IndexHandle& h) {
                                 return itlConfigFileWriteAsR3File(h.index);
                               });
         return f.empty() ? answers("a configuration write", first) : f;
       }},
      {"a model added",
       [&] {
         std::string f = other(
             "itlIndexAddDocumentModel", base, "kx", [](upfix::IndexHandle& h) {
               std::string const model =
                   "<XMLModel><XMLFieldDefinition name='t' locator='t'/>"
                   "</XMLModel>";
               return itlIndexAddDocumentModel(
                   h.index, "m1", model.data(),
                   static_cast<uint32_t>(model.size()));
             });
         return f.empty() ? answers("a model added", first) : f;
       }},
      {"a clear",
       [&] {
         std::string f = other("itlIndexClear", base, "kx",
                               [](upfix::IndexHandle& h) {
                                 return itlIndexClear(h.index);
                               });
         emptied(m);
         return f.empty() ? answers("a clear", first) : f;
       }},
      {"a rename away and back",
       [&] {
         std::string f = other("renamed away", base, "kx",
                               [](upfix::IndexHandle& h) {
                                 return itlIndexRename(h.index, "ky");
                               });
         if (f.empty()) f = refuses("renamed away");
         if (f.empty())
           f = other("renamed back", base, "ky", [](upfix::IndexHandle& h) {
             return itlIndexRename(h.index, "kx");
           });
         return f.empty() ? answers("renamed back", first) : f;
       }},
      {"a move away and back",
       [&] {
         std::string f = other("moved away", base, "kx",
                               [&](upfix::IndexHandle& h) {
                                 return itlIndexMove(h.index,
                                                     elsewhere.c_str());
                               });
         if (f.empty()) f = refuses("moved away");
         if (f.empty())
           f = other("moved back", elsewhere, "kx", [&](upfix::IndexHandle& h) {
             return itlIndexMove(h.index, base.c_str());
           });
         return f.empty() ? answers("moved back", first) : f;
       }},
      {"a destroy, then a create with the second layout",
       [&] {
         std::string f = other("destroyed", base, "kx", destroy);
         emptied(m);
         if (f.empty()) f = refuses("destroyed");
         if (f.empty())
           f = other("created", base, "kx", [&](upfix::IndexHandle&) {
             return create(base, "kx", second, resources).empty() ? 0 : 8;
           });
         return f.empty() ? answers("created with the second layout", second)
                          : f;
       }},
      {"created again with the first layout and filled",
       [&] {
         std::string f = other("created again", base, "kx",
                               createAgain(first, m));
         emptied(m);
         addedElsewhere(m, first, 2);
         return f.empty() ? answers("created again with the first layout",
                                    first)
                          : f;
       }},
      {"created again twice within one second",
       [&] {
         // The kept handles read the second layout's file, which the next
         // create replaces within its second (on a file system of whole
         // seconds, perhaps on its inode: a template of the same size).
         if (wholeSeconds) startOfASecond();
         std::string f = other("created again", base, "kx",
                               createAgain(second, m));
         emptied(m);
         addedElsewhere(m, second, 2);
         uint64_t count = 0;
         if (f.empty() && itlIndexObtainNumberOfDocuments(kept.index, &count) >= 8)
           f = upfix::describe(kept.ei, "the count between", 8);
         if (f.empty())
           f = other("created again", base, "kx", createAgain(first, m));
         emptied(m);
         addedElsewhere(m, first, 2);
         return f.empty() ? answers("created again within one second", first)
                          : f;
       }},
  };
  for (Step const& step : steps) {
    std::string const f = step.run();
    if (!f.empty()) return step.what + ": " + f;
  }
  return "";
}

// Kept handles beside every administration of another process, with a
// working folder made for the index and in the temporary folder (with
// the settings read before, the kept handles answered 0 documents with
// return code 0, or 300, or searched in the old case rule or the old
// normalisation and wrote it into the new index; after a destroy of an
// empty working folder the kept update failed with 18).
TEST_P(ApiLayouts, KeptHandlesFollowEveryAdministrationOfAnotherProcess) {
  Layout const& first = layouts()[GetParam()];
  Layout const& second = layouts()[(GetParam() + 1) % layouts().size()];
  uint32_t const seed = testSeed();
  for (bool ownWork : {true, false}) {
    SCOPED_TRACE(ownWork ? "a working folder of the index"
                         : "the temporary folder");
    TempDir dir("api_layouts", fastTempParent());
    std::string const base = dir.path();
    std::string const resources = base + "/res";
    writeStopWords(resources);
    EXPECT_EQ(keptHandlesBesideAdministration(base, resources, first, second,
                                              ownWork, false, seed),
              "")
        << first.name << " -> " << second.name;
  }
}

// Runs `body` (given the folder and the stop-word resources folder in it)
// in a forked child on a file system whose times are whole seconds: ext4
// with 128-byte inodes, mounted in the child's mount namespace. The
// child's exit code: 0, 1 with the failure on stderr, or
// timount::kCannotMount where that is not possible.
template <class Body>
int onWholeSeconds(Body body) {
  TempDir dir("api_layouts", fastTempParent());
  std::string const base = dir / "fs";
  std::filesystem::create_directories(base);
  pid_t const pid = tichild::spawn([&]() -> std::string {
    if (!timount::ownMountNamespace() ||
        !timount::mountExt4Image(dir / "ext4.img", base, "-I 128 -N 4096",
                                 "64M"))
      _exit(timount::kCannotMount);
    std::string const resources = base + "/res";
    writeStopWords(resources);
    return body(base, resources);
  });
  return tichild::exitCodeOf(pid);
}

// The same on a file system whose times are whole seconds (ext4 with
// 128-byte inodes, mounted in a mount namespace of a forked child;
// skipped where that is not possible), where a configuration file made
// again within one second on the freed inode, from a template of the same
// size, has the old one's identity (the kept handles kept the old case
// rule, and their update then failed with 8/27).
TEST_P(ApiLayouts, KeptHandlesFollowEveryAdministrationOnWholeSeconds) {
  Layout const& first = layouts()[GetParam()];
  Layout const& second = layouts()[(GetParam() + 1) % layouts().size()];
  uint32_t const seed = testSeed();
  int const code = onWholeSeconds([&](std::string const& base,
                                      std::string const& resources) {
    std::string const failure = keptHandlesBesideAdministration(
        base, resources, first, second, true, true, seed);
    return failure.empty() ? "" : first.name + std::string(" -> ") +
                                      second.name + ": " + failure;
  });
  if (code == timount::kCannotMount)
    GTEST_SKIP() << "no file system of whole seconds here";
  EXPECT_EQ(code, 0) << "the failure is on stderr";
}

// ---- names and models of an index made again -------------------------------

// What the kept search `kept` and a fresh handle on "kx" of `base` answer
// for the field and attribute names each life used: "" when they agree.
std::string namesAgree(std::string const& base, char const* work,
                       ItlTyIndexSearchHandle kept,
                       std::vector<std::string> const& names) {
  upfix::IndexHandle h(base, "kx", work);
  ItlTyIndexSearchHandle fresh = nullptr;
  if (itlHandleNewIndexSearch(h.index, &fresh) >= 8)
    return upfix::describe(h.ei, "itlHandleNewIndexSearch", 8);
  auto answer = [](ItlTyIndexSearchHandle search, std::string const& name) {
    std::string out;
    // "f..." a field, "s..." a string attribute, "n..." a numeric one.
    if (name[0] == 'f') {
      ItlTyFieldNumber number = 0;
      int const rc = itlFieldMapNameToNumber(search, name.c_str(), &number);
      out = std::to_string(rc) + "/" + std::to_string(number);
    } else {
      ItlTyAttributeNumber number = 0;
      int const rc = itlAttributeMapNameToNumber(
          search, name.c_str(),
          name[0] == 's' ? ItlEnAttributeType_String
                         : ItlEnAttributeType_Number,
          &number);
      out = std::to_string(rc) + "/" + std::to_string(number);
    }
    return name + " " + out;
  };
  std::string failure;
  for (std::string const& name : names) {
    std::string const theirs = answer(kept, name), ours = answer(fresh, name);
    if (failure.empty() && theirs != ours)
      failure = "the kept search answers " + theirs + ", a fresh one " + ours;
  }
  itlHandleDeleteIndexSearch(&fresh);
  return failure;
}

// Another process makes the index "kx" of `base` again within one second,
// twice, with field and attribute names of the same lengths in each life
// and the model "m" of the same size whose field differs: its maps, model
// directory and model file may take the freed inodes, sizes and second of
// the last life's. A kept search reads the first life's names, then finds
// the second life's as a fresh handle does; a kept index handle loads the
// first life's models, then its update takes the second life's model. ""
// or the first failure.
std::string keptHandlesBesideNamesOfAnotherLife(std::string const& base,
                                                std::string const& resources,
                                                bool wholeSeconds) {
  Layout const& l = layouts()[0];
  char const* const work = base.c_str();
  std::string failure = create(base, "kx", l, resources);
  if (!failure.empty()) return "the first create: " + failure;
  upfix::IndexHandle kept(base, "kx", work);
  ItlTyIndexSearchHandle search = nullptr;
  if (itlHandleNewIndexSearch(kept.index, &search) >= 8)
    return upfix::describe(kept.ei, "itlHandleNewIndexSearch", 8);
  struct Deleter {
    ItlTyIndexSearchHandle* h;
    ~Deleter() { itlHandleDeleteIndexSearch(h); }
  } deleter{&search};
  auto model = [](char letter) {
    return std::string("<XMLModel><XMLFieldDefinition name='f") + letter +
           "' locator='t'/></XMLModel>";
  };
  // A life: the index made again with the model "m" (the default of XML
  // documents) whose field is "f<letter>", and a document of it with the
  // attributes "s<letter>" and "n<letter>".
  auto life = [&](char letter) -> std::string {
    return inOtherProcess([&]() -> std::string {
      upfix::IndexHandle h(base, "kx", work);
      int rc = itlIndexDestroy(h.index);
      if (rc >= 8) return upfix::describe(h.ei, "itlIndexDestroy", rc);
      std::string f = create(base, "kx", l, resources);
      if (!f.empty()) return f;
      upfix::IndexHandle again(base, "kx", work);
      std::string const m = model(letter);
      rc = itlIndexAddDocumentModel(again.index, "m", m.data(),
                                    static_cast<uint32_t>(m.size()));
      // The default of XML documents: a load parses it.
      if (rc < 8)
        rc = itlIndexSetDefaultDocumentModel(again.index,
                                             ItlEnDocumentFormat_Xml, "m");
      if (rc >= 8) return upfix::describe(again.ei, "the model", rc);
      std::string const name(1, letter);
      return upfix::addDocuments(
          again.index,
          {{"d" + name, ItlEnDocumentFormat_Xml, "<r><t>common</t></r>", 1208,
            "m",
            {upfix::Attribute::string("s" + name, "v"),
             upfix::Attribute::number("n" + name, 1)}}});
    });
  };
  std::vector<std::string> names;
  for (char letter = 'a'; letter <= 'z'; ++letter)
    for (char kind : {'f', 's', 'n'}) names.push_back({kind, letter});
  // The identities of the maps: inode, size and modification time.
  auto maps = [&] {
    std::vector<std::string> out;
    for (char const* e : {"tf", "an", "as"}) {
      struct stat st {};
      stat((base + "/kx." + e).c_str(), &st);
      out.push_back(std::to_string(st.st_ino) + "/" +
                    std::to_string(st.st_size) + "/" +
                    std::to_string(st.st_mtim.tv_sec) + "." +
                    std::to_string(st.st_mtim.tv_nsec));
    }
    return out;
  };
  // The names: the kept search reads one life's, and the next life comes
  // within the same second; tried again (with other letters) until a map
  // of the next life had the identity of the one read, at most five times.
  char letter = 'a';
  bool sameIdentity = false;
  for (int trial = 0; trial < 5 && !sameIdentity; ++trial, letter += 2) {
    if (wholeSeconds) startOfASecond();
    failure = life(letter);
    std::vector<std::string> const read = maps();
    if (failure.empty()) failure = namesAgree(base, work, search, names);
    if (failure.empty()) failure = life(static_cast<char>(letter + 1));
    std::vector<std::string> const next = maps();
    for (size_t i = 0; i < read.size(); ++i)
      sameIdentity = sameIdentity || read[i] == next[i];
    if (failure.empty()) failure = namesAgree(base, work, search, names);
    if (!failure.empty())
      return "the names of lives " + std::string(1, letter) + ", " +
             std::string(1, static_cast<char>(letter + 1)) + ": " + failure;
  }
  if (wholeSeconds && !sameIdentity)
    std::printf("no map took the identity of the one read in five tries\n");
  // The models: the kept index handle loads one life's, and its update
  // takes the next life's model.
  char const loaded = letter, next = static_cast<char>(letter + 1);
  if (wholeSeconds) startOfASecond();
  failure = life(loaded);
  if (failure.empty() && itlIndexLoad(kept.index) >= 8)
    failure = upfix::describe(kept.ei, "itlIndexLoad", 8);
  if (failure.empty()) failure = life(next);
  if (failure.empty())
    failure = upfix::addDocuments(
        kept.index,
        {{"k", ItlEnDocumentFormat_Xml, "<r><t>common</t></r>", 1208, "m"}});
  if (failure.empty()) failure = namesAgree(base, work, search, names);
  ItlTyFieldNumber number = 0;
  // The kept update indexed its field by the next life's model: a field
  // of the loaded life's would be there now.
  std::string const stale = std::string("f") + loaded;
  if (failure.empty() &&
      itlFieldMapNameToNumber(search, stale.c_str(), &number) != 4)
    failure = "the kept update indexed the field " + stale;
  if (failure.empty()) {
    Names found;
    failure = sprobe::searchNames(kept.index, search, kept.ctx, kept.ei,
                                  "common", found);
    if (failure.empty() && found != Names{std::string("d") + next, "k"})
      failure = "common finds " + std::to_string(found.size()) + " documents";
  }
  return failure.empty() ? "" : "the models: " + failure;
}

// Field and attribute names and a model of an index that another process
// made again within one second, on a file system whose times are whole
// seconds (ext4 with 128-byte inodes in a mount namespace of a forked
// child; skipped where it cannot be mounted): the kept search answered the
// names of the life before (the maps' identity trusted), and the kept
// update indexed by the model of the life before (the model of an entry of
// the same name and offset kept). And the same on the test folder's file
// system.
TEST(ApiLayoutsNames, KeptHandlesFollowNamesAndModelsOfAnotherLife) {
  {
    SCOPED_TRACE("the test folder's file system");
    TempDir dir("api_layouts", fastTempParent());
    std::string const resources = dir / "res";
    writeStopWords(resources);
    EXPECT_EQ(keptHandlesBesideNamesOfAnotherLife(dir.path(), resources,
                                                  false),
              "");
  }
  int const code = onWholeSeconds(
      [](std::string const& base, std::string const& resources) {
        return keptHandlesBesideNamesOfAnotherLife(base, resources, true);
      });
  if (code == timount::kCannotMount)
    GTEST_SKIP() << "no file system of whole seconds here";
  EXPECT_EQ(code, 0) << "the failure is on stderr";
}

// ---- Attributes of every type in any transaction ---------------------------
//
// The item sub-index of an index grows by append cycles: each transaction
// after the first writes its documents' attributes into the supp half and
// merges them with what the half held. These tests follow that sub-index
// through sequences of transactions, each document with any subset of a
// STRING "s", a NUMBER "n" and a DATE "d", against a model of name ->
// attributes; after every step a fresh handle answers the count, "common"
// and every attribute search (each STRING value, each NUMBER and DATE value
// as a one-value range, and random ranges) as the model says.

// The values the documents take. STRING: two values that differ in case
// alone (a case-keeping index tells them apart, a folding one finds both),
// one the start of another, one shorter than a window of the X-index and
// one longer than a key record; NUMBER and DATE as their range bounds are
// written (NUMBER ascending, DATE in no order).
char const* const kStrings[] = {
    "kiwi", "Kiwi", "kiwis", "ab", "big kiwi",
    "a string value longer than one key record of the index"};
char const* const kNumbers[] = {"-3", "0", "0.1", "2.5", "7", "1000000"};
struct Day {
  uint16_t day, month, year;
};
Day const kDays[] = {{31, 12, 1999}, {3, 4, 2001}, {4, 4, 2001},
                     {29, 2, 2024}, {1, 1, 1970}};
constexpr int kStringCount = sizeof kStrings / sizeof kStrings[0];
constexpr int kNumberCount = sizeof kNumbers / sizeof kNumbers[0];
constexpr int kDayCount = sizeof kDays / sizeof kDays[0];

std::string dayText(Day const& d) {
  char text[32];
  snprintf(text, sizeof text, "%04u-%02u-%02u", d.year, d.month, d.day);
  return text;
}

// The open ends of a range, for each type.
char const* const kLowest[2] = {"-99999999999999999999", "0001-01-01"};
char const* const kHighest[2] = {"99999999999999999999", "9999-12-31"};

// A bound's value as the model compares it: a NUMBER's value, a DATE as
// yyyymmdd.
double boundValue(bool date, std::string const& text) {
  if (!date) return std::strtod(text.c_str(), nullptr);
  unsigned y = 0, m = 0, d = 0;
  std::sscanf(text.c_str(), "%u-%u-%u", &y, &m, &d);
  return y * 10000.0 + m * 100.0 + d;
}

// A document's attributes: the number of each value in the tables above,
// -1 for none.
struct Attrs {
  int s = -1, n = -1, d = -1;
};
using AttrModel = std::map<std::string, Attrs>;

// One call of a transaction: `name` added (or replaced) with `attrs`, or
// removed.
struct AttrStep {
  bool add;
  std::string name;
  Attrs attrs;
};

// How a transaction ends.
enum class Ending { Commit, RollbackBeforeProcess, RollbackAfterProcess };

// Runs `steps` as one transaction through `index` (each document's
// attributes, then its text "common"; `beforeProcess`, when given, after
// the last of them). "" or the first failure (the transaction then rolled
// back).
std::string attrTransaction(ItlTyIndexHandle index,
                            std::vector<AttrStep> const& steps,
                            Ending ending = Ending::Commit,
                            std::function<void()> const& beforeProcess = {}) {
  ItlTyErrorInfoHandle ei = upfix::errorInfoOf(index);
  ItlTyIndexUpdateHandle update = nullptr;
  int rc = itlHandleNewIndexUpdate(index, &update);
  if (rc >= 8) return upfix::describe(ei, "itlHandleNewIndexUpdate", rc);
  ItlTyDocumentIDHandle id = nullptr;
  rc = itlHandleNewDocumentID(index, &id);
  std::string failed =
      rc >= 8 ? upfix::describe(ei, "itlHandleNewDocumentID", rc) : "";
  for (size_t i = 0; failed.empty() && i < steps.size(); ++i) {
    AttrStep const& s = steps[i];
    rc = itlDocumentIDSetName(id, s.name.data(),
                              static_cast<uint32_t>(s.name.size()));
    if (rc < 8 && s.add && s.attrs.s >= 0) {
      char const* v = kStrings[s.attrs.s];
      rc = itlIndexUpdateSetStringAttribute(
          update, id, "s", v, static_cast<uint32_t>(strlen(v)), 1208);
    }
    if (rc < 8 && s.add && s.attrs.n >= 0)
      rc = itlIndexUpdateSetNumberAttribute(
          update, id, "n", std::strtod(kNumbers[s.attrs.n], nullptr));
    if (rc < 8 && s.add && s.attrs.d >= 0) {
      Day const& d = kDays[s.attrs.d];
      rc = itlIndexUpdateSetDateAttribute(update, id, "d", d.day, d.month,
                                          d.year);
    }
    if (rc < 8 && s.add) {
      ItlTyCCSID ccsid = 1208;
      rc = itlIndexUpdateDocument(update, id, ItlEnDocumentFormat_Text,
                                  nullptr, "common", 6, &ccsid, "en_US");
    } else if (rc < 8) {
      rc = itlIndexUpdateRemoveDocument(update, id);
    }
    if (rc >= 8)
      failed = upfix::describe(
          ei, (s.add ? "adding " : "removing ") + s.name, rc);
  }
  if (failed.empty() && beforeProcess) beforeProcess();
  if (failed.empty() && ending != Ending::RollbackBeforeProcess) {
    rc = itlIndexUpdateProcess(update);
    if (rc >= 8) failed = upfix::describe(ei, "itlIndexUpdateProcess", rc);
  }
  if (failed.empty() && ending == Ending::Commit) {
    rc = itlIndexUpdateCommit(update);
    if (rc >= 8) failed = upfix::describe(ei, "itlIndexUpdateCommit", rc);
  }
  if (!failed.empty() || ending != Ending::Commit) {
    rc = itlIndexUpdateRollback(update);
    if (failed.empty() && rc >= 8)
      failed = upfix::describe(ei, "itlIndexUpdateRollback", rc);
  }
  if (id != nullptr) itlHandleDeleteDocumentID(&id);
  itlHandleDeleteIndexUpdate(&update);
  return failed;
}

// A range condition: type NUMBER or DATE, each bound's text and comparison
// (0 greater, 1 greater or equal; 2 less, 3 less or equal).
struct Range {
  bool date;
  std::string low;
  int lowComparison;
  std::string high;
  int highComparison;

  std::string label() const {
    return std::string(date ? "d" : "n") + (lowComparison == 0 ? " (" : " [") +
           low + ", " + high + (highComparison == 2 ? ")" : "]");
  }
  bool holds(double v) const {
    double const lo = boundValue(date, low), hi = boundValue(date, high);
    return (lowComparison == 0 ? v > lo : v >= lo) &&
           (highComparison == 2 ? v < hi : v <= hi);
  }
};

// Each NUMBER and DATE value as a range of its own, and `random` ranges
// of each type between values of the tables or open ends.
std::vector<Range> rangesToCheck(std::mt19937& rng, int random) {
  std::vector<Range> out;
  for (char const* n : kNumbers) out.push_back({false, n, 1, n, 3});
  for (Day const& d : kDays) out.push_back({true, dayText(d), 1, dayText(d), 3});
  for (int i = 0; i < 2 * random; ++i) {
    bool const date = i % 2 == 1;
    int const count = date ? kDayCount : kNumberCount;
    auto bound = [&](bool low) -> std::string {
      int const k = static_cast<int>(rng() % (count + 1));
      if (k == count) return low ? kLowest[date] : kHighest[date];
      return date ? dayText(kDays[k]) : kNumbers[k];
    };
    std::string const low = bound(true), high = bound(false);
    out.push_back({date, low, static_cast<int>(rng() % 2), high,
                   2 + static_cast<int>(rng() % 2)});
  }
  return out;
}

std::string listed(Names const& names) {
  std::string out;
  for (std::string const& n : names) out += (out.empty() ? "" : ",") + n;
  return "{" + out + "}\n";
}

// What a fresh handle on the index `name` in `dir` answers, one line a
// search: the count, "common", each STRING value (and "KIWI"), each range.
std::string attrView(std::string const& dir, char const* name,
                     std::vector<Range> const& ranges) {
  upfix::IndexHandle h(dir, name);
  uint64_t count = 0;
  int rc = itlIndexObtainNumberOfDocuments(h.index, &count);
  std::string out =
      "count " + (rc >= 8 ? upfix::describe(h.ei, "count", rc)
                          : std::to_string(count)) + "\n";
  Names names;
  auto line = [&](std::string const& label, std::string const& failure) {
    out += label + ": " + (failure.empty() ? listed(names) : failure + "\n");
    names.clear();
  };
  line("common", sprobe::searchNames(h.index, nullptr, h.ctx, h.ei, "common",
                                     names));
  std::vector<std::string> strings(kStrings, kStrings + kStringCount);
  strings.push_back("KIWI");
  for (std::string const& v : strings) {
    auto add = [&](ItlTyQueryHandle query) {
      ItlTySearchStringHandle string = nullptr;
      ItlTyStringAttributeHandle attribute = nullptr;
      int rc = itlHandleNewSearchString(
          v.data(), static_cast<uint32_t>(v.size()), &string, h.ctx);
      if (rc < 8) rc = itlHandleNewStringAttribute(string, "s", &attribute,
                                                  h.ctx);
      if (rc < 8) rc = itlQueryAddStringAttribute(query, attribute);
      std::string const failure =
          rc >= 8 ? upfix::describe(h.ei, "string attribute", rc) : "";
      if (attribute != nullptr) itlHandleDeleteStringAttribute(&attribute);
      if (string != nullptr) itlHandleDeleteSearchString(&string);
      return failure;
    };
    line("s " + v, sprobe::queryNames(h.index, nullptr, h.ctx, h.ei, add,
                                      names));
  }
  for (Range const& r : ranges) {
    auto add = [&](ItlTyQueryHandle query) {
      ItlTyNumericAttributeConditionHandle condition = nullptr;
      int rc = itlHandleNewNumericAttributeCondition(
          r.date ? "d" : "n",
          r.date ? ItlEnAttributeType_Date : ItlEnAttributeType_Number,
          r.low.data(), static_cast<unsigned>(r.low.size()),
          static_cast<ItlEnAttributeComparison>(r.lowComparison),
          r.high.data(), static_cast<unsigned>(r.high.size()),
          static_cast<ItlEnAttributeComparison>(r.highComparison),
          &condition, h.ctx);
      if (rc < 8) rc = itlQueryAddNumericAttributeCondition(query, condition);
      std::string const failure =
          rc >= 8 ? upfix::describe(h.ei, "range", rc) : "";
      if (condition != nullptr)
        itlHandleDeleteNumericAttributeCondition(&condition);
      return failure;
    };
    line(r.label(), sprobe::queryNames(h.index, nullptr, h.ctx, h.ei, add,
                                       names));
  }
  return out;
}

// What attrView gives for an index of layout `l` holding `m`.
std::string attrExpected(Layout const& l, AttrModel const& m,
                         std::vector<Range> const& ranges) {
  auto folded = [](std::string v) {
    for (char& c : v) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return v;
  };
  std::string out = "count " + std::to_string(m.size()) + "\n";
  auto line = [&](std::string const& label, auto const& holds) {
    Names names;
    for (auto const& [name, a] : m)
      if (holds(a)) names.insert(name);
    out += label + ": " + listed(names);
  };
  line("common", [](Attrs const&) { return true; });
  std::vector<std::string> strings(kStrings, kStrings + kStringCount);
  strings.push_back("KIWI");
  for (std::string const& v : strings)
    line("s " + v, [&](Attrs const& a) {
      if (a.s < 0) return false;
      std::string const held = kStrings[a.s];
      return l.respectCase ? held == v : folded(held) == folded(v);
    });
  for (Range const& r : ranges)
    line(r.label(), [&](Attrs const& a) {
      int const k = r.date ? a.d : a.n;
      if (k < 0) return false;
      return r.holds(r.date ? boundValue(true, dayText(kDays[k]))
                            : std::strtod(kNumbers[k], nullptr));
    });
  return out;
}

// The layouts whose settings reach the item sub-index: RespectCase,
// SeparateSentences, the stop-word list, the BlockModes and name mapping
// (the document numbers), beside the plain one. TreatNumbersAsWords, the
// name lengths and the normalisations change the text sub-index or the
// name maps alone.
bool reachesItems(Layout const& l) {
  return std::string(l.name) == "plain" || l.respectCase || l.stopWords ||
         std::string(l.blockMode) != "OFF" || !l.mapping ||
         l.indexV4.find("SeparateSentences") != std::string::npos;
}

class ApiLayoutAttributes : public ::testing::TestWithParam<size_t> {};

// One-document transactions on a fresh index, each a plain document (0),
// one with a STRING (1), a NUMBER (2) or a DATE (3), or a merge (m). A
// STRING first committed in an append, then a NUMBER or a DATE in any later
// transaction: the update failed with 8/17 "File read failed" on a work
// file of the X-index ("ix.SSS"), and so did every later transaction
// with a NUMBER or a DATE until a merge.
TEST_P(ApiLayoutAttributes, OneDocumentTransactionsOfEachType) {
  Layout const& l = layouts()[GetParam()];
  char const* const sequences[] = {
      // failed before
      "0 1 2", "1 1 2", "0 1 3", "0 1 0 2", "0 0 1 2", "2 0 1 3", "3 1 1 2",
      // committed before
      "0 2 1", "0 3 1", "1 2 3 1 2 3", "0 1 m 2 3"};
  TempDir dir("api_layout_attributes", fastTempParent());
  std::string const base = dir.path();
  std::string const resources = base + "/res";
  writeStopWords(resources);
  std::mt19937 rng(1);
  std::vector<Range> const ranges = rangesToCheck(rng, 0);
  Model names;  // for the names of the layout
  int made = 0;
  // "" or what went wrong in `sequence`, on an index of its own.
  auto run = [&](char const* sequence) -> std::string {
    std::string const index = "ix" + std::to_string(made++);
    std::string failure = create(base, index.c_str(), l, resources);
    if (!failure.empty()) return failure;
    AttrModel m;
    int k = 0;
    for (char const* c = sequence; *c != '\0'; ++c) {
      if (*c == ' ') continue;
      std::string const step =
          std::string("step ") + *c + " at " + std::to_string(c - sequence);
      upfix::IndexHandle h(base, index.c_str());
      if (*c == 'm') {
        failure = merge(h.index);
      } else {
        Attrs a;
        if (*c == '1') a.s = k % kStringCount;
        if (*c == '2') a.n = k % kNumberCount;
        if (*c == '3') a.d = k % kDayCount;
        std::string const name = names.nameOf(l, k++);
        failure = attrTransaction(h.index, {{true, name, a}});
        m[name] = a;
      }
      if (!failure.empty()) return step + ": " + failure;
      std::string const seen = attrView(base, index.c_str(), ranges);
      std::string const expected = attrExpected(l, m, ranges);
      if (seen != expected)
        return "after " + step + " the index answers\n" + seen +
               "where the model says\n" + expected;
    }
    return "";
  };
  for (char const* sequence : sequences)
    EXPECT_EQ(run(sequence), "") << "sequence \"" << sequence << "\"";
}

// Random transactions over four names: additions and replacements with a
// random subset of the three attributes, removals, rollbacks (before and
// after the processing) and merges between; after each step the fresh
// handle's answers equal the model's, and at the end those of a fresh
// index built from the model's documents in one transaction. TEST_SEED
// replays a run; TI_ATTRIBUTE_ROUNDS sets the number of steps (CI: 24).
TEST_P(ApiLayoutAttributes, RandomTransactionsMatchAModel) {
  Layout const& l = layouts()[GetParam()];
  uint32_t const seed = testSeed();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 rng(seed);
  char const* knob = std::getenv("TI_ATTRIBUTE_ROUNDS");
  int const rounds = knob != nullptr ? std::atoi(knob) : 24;
  TempDir dir("api_layout_attributes", fastTempParent());
  std::string const base = dir.path();
  std::string const resources = base + "/res";
  writeStopWords(resources);
  ASSERT_EQ(create(base, "ix", l, resources), "");
  std::vector<std::string> pool;
  for (int k = 0; k < 4; ++k) pool.push_back(Model().nameOf(l, k));
  auto randomAttrs = [&] {
    Attrs a;
    if (rng() % 2 == 0) a.s = static_cast<int>(rng() % kStringCount);
    if (rng() % 2 == 0) a.n = static_cast<int>(rng() % kNumberCount);
    if (rng() % 2 == 0) a.d = static_cast<int>(rng() % kDayCount);
    return a;
  };
  AttrModel m;
  std::vector<Range> ranges;
  for (int round = 0; round < rounds; ++round) {
    SCOPED_TRACE("step " + std::to_string(round));
    upfix::IndexHandle h(base);
    ranges = rangesToCheck(rng, 2);
    if (rng() % 8 == 0) {
      ASSERT_EQ(merge(h.index), "") << "a merge";
    } else {
      AttrModel after = m;
      std::vector<AttrStep> steps;
      std::string label;
      std::set<std::string> added;
      int const count = 1 + static_cast<int>(rng() % 4);
      for (int i = 0; i < count; ++i) {
        std::string const& name = pool[rng() % pool.size()];
        // Without name mapping a number is refused a second document in
        // one transaction (34/2522): it is removed instead.
        bool const again = !l.mapping && added.count(name) != 0;
        if (again || (after.count(name) != 0 && rng() % 3 == 0)) {
          steps.push_back({false, name, {}});
          after.erase(name);
          label += " -" + name;
        } else {
          Attrs const a = randomAttrs();
          steps.push_back({true, name, a});
          after[name] = a;
          added.insert(name);
          label += " +" + name + "(" + std::to_string(a.s) + "," +
                   std::to_string(a.n) + "," + std::to_string(a.d) + ")";
        }
      }
      unsigned const end = rng() % 8;
      Ending const ending = end == 0   ? Ending::RollbackBeforeProcess
                            : end == 1 ? Ending::RollbackAfterProcess
                                       : Ending::Commit;
      SCOPED_TRACE("steps" + label + (ending == Ending::Commit ? "" : ", rolled back"));
      ASSERT_EQ(attrTransaction(h.index, steps, ending), "");
      if (ending == Ending::Commit) m = after;
    }
    ASSERT_EQ(attrView(base, "ix", ranges), attrExpected(l, m, ranges));
  }
  // A fresh index of the same documents, in one transaction.
  ASSERT_EQ(create(base, "fx", l, resources), "");
  std::vector<AttrStep> all;
  for (auto const& [name, a] : m) all.push_back({true, name, a});
  {
    upfix::IndexHandle h(base, "fx");
    ASSERT_EQ(attrTransaction(h.index, all), "");
  }
  EXPECT_EQ(attrView(base, "ix", ranges), attrView(base, "fx", ranges));
}

// An append whose attributes cannot be indexed: the supp half's X-index
// (built by the appended STRING) cut short after the transaction started,
// so that the NUMBER's transaction fails to read it. The failure names the
// file, the read's place and the item sub-index, and its context says in
// words that the attributes could not be indexed (a failure there once
// named a work file of the cycle alone). With the file whole again the
// index answers as before and the next transaction commits.
TEST(ApiLayoutAttributesFailure, AnAttributeIndexThatFailsSaysSo) {
  Layout const& l = layouts()[0];
  TempDir dir("api_layout_attributes", fastTempParent());
  std::string const base = dir.path();
  ASSERT_EQ(create(base, "ix", l, base), "");
  AttrModel m;
  Attrs withString, withNumber;
  withString.s = 0;
  withNumber.n = 3;
  for (auto const& [name, a] :
       std::vector<std::pair<std::string, Attrs>>{{"a", {}}, {"b", withString}}) {
    upfix::IndexHandle h(base);
    ASSERT_EQ(attrTransaction(h.index, {{true, name, a}}), "");
    m[name] = a;
  }
  // The first part of the X-index's position file (a partitioned file).
  std::string const file = base + "/ix/Itemsupp/voz.SOS";
  std::string const part = file + "/0000";
  std::string const whole = readFile(part);
  ASSERT_GT(whole.size(), 1u);
  {
    upfix::IndexHandle h(base);
    std::string const failure =
        attrTransaction(h.index, {{true, "c", withNumber}}, Ending::Commit,
                        [&] { fs::resize_file(part, 1); });
    for (std::string const& line :
         {std::string("itlIndexUpdateProcess rc=8 reason=17 "),
          std::string("Kernel error code: 611\n"),
          "File read failed: '" + file + "'\n",
          std::string("Processed index type: 64\n"),
          std::string("Context: the attributes of the transaction's documents "
                      "could not be indexed")})
      EXPECT_NE(failure.find(line), std::string::npos)
          << "no \"" << line << "\" in " << failure;
  }
  ASSERT_TRUE(writeFile(part, whole));
  std::mt19937 rng(1);
  std::vector<Range> const ranges = rangesToCheck(rng, 0);
  EXPECT_EQ(attrView(base, "ix", ranges), attrExpected(l, m, ranges));
  {
    upfix::IndexHandle h(base);
    ASSERT_EQ(attrTransaction(h.index, {{true, "c", withNumber}}), "");
    m["c"] = withNumber;
  }
  EXPECT_EQ(attrView(base, "ix", ranges), attrExpected(l, m, ranges));
}

// The layouts a run takes: all of them; in the sanitizer build, where a
// life takes some ten times as long, the three that join several
// settings, unless TI_LAYOUTS=all.
std::vector<size_t> layoutsRun() {
  std::vector<size_t> run;
  char const* knob = std::getenv("TI_LAYOUTS");
  bool all = knob != nullptr && std::string(knob) == "all";
#if defined(__SANITIZE_ADDRESS__)
  size_t const first = all ? 0 : layouts().size() - 3;
#else
  size_t const first = 0;
  (void)all;
#endif
  for (size_t i = first; i < layouts().size(); ++i) run.push_back(i);
  return run;
}

// A test name of the layout `info` names.
std::string layoutName(::testing::TestParamInfo<size_t> const& info) {
  std::string name;
  for (char c : std::string(layouts()[info.param].name)) {
    if (std::isalnum(static_cast<unsigned char>(c))) name += c;
    else if (c == ' ') name += '_';
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(Layouts, ApiLayouts, ::testing::ValuesIn(layoutsRun()),
                         layoutName);

std::vector<size_t> itemLayoutsRun() {
  std::vector<size_t> run;
  for (size_t i : layoutsRun())
    if (reachesItems(layouts()[i])) run.push_back(i);
  return run;
}

INSTANTIATE_TEST_SUITE_P(Layouts, ApiLayoutAttributes,
                         ::testing::ValuesIn(itemLayoutsRun()), layoutName);

}  // namespace
