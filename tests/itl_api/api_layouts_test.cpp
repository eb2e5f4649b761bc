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
// Then kept handles: an index and a search handle kept on an index of each
// layout while another process destroys it and creates it again with the
// next layout and fills it; they must answer the new index as a fresh
// handle does (count, searches, lookups), and an update through the kept
// handle commits.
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
#include "search_names.hpp"
#include "ti_child_process.hpp"
#include "update_fixture.hpp"

namespace {

namespace fs = std::filesystem;
using Names = sprobe::Names;

// One layout: what its template says beside the required keys, and what
// the checks must expect of it.
struct Layout {
  char const* name;
  std::string index;      // [Index] lines beside RespectCase
  std::string indexV4;    // [IndexV4] lines beside BlockMode
  bool respectCase = false;
  char const* blockMode = "OFF";
  bool mapping = true;       // DocumentIDMapping
  unsigned nameBytes = 6;    // the names made are about this long (this
                             // long: fixed names fill their size)
  bool stopWords = false;    // DeleteStopwords ON, "the" and "of"
  bool accentFold = false;   // AccentRemoval ON: "é" is searched as "e"
};

std::vector<Layout> const& layouts() {
  static std::vector<Layout> const all = [] {
    std::vector<Layout> v;
    auto add = [&](Layout l) { v.push_back(std::move(l)); };
    add({"plain", "", ""});
    add({"respect case", "", "", true});
    add({"stop words", "", "DeleteStopwords = ON\nStopwordLanguage = en_US\n",
         false, "OFF", true, 6, true});
    add({"numbers are no words", "", "TreatNumbersAsWords = ON\n"});
    add({"sentences", "", "SeparateSentences = ON\n"});
    add({"block mode on", "", "BlockSize = SMALL\n", false, "ON"});
    add({"block mode dynamic", "",
         "BlockThreshold = 2\nBlockSize = LARGE\n", false, "DYNAMIC"});
    add({"no name mapping", "DocumentIDMapping = OFF\n", "", false, "OFF",
         false});
    add({"short names", "MaxDocumentIDLength = 8\n", "", false, "OFF", true,
         8});
    add({"long names", "MaxDocumentIDLength = 4096\n", "", false, "OFF", true,
         4000});
    add({"fixed names", "MaxDocumentIDLength = 24\nDocumentIDSizeIsFix = ON\n",
         "", false, "OFF", true, 24});
    add({"normalised",
         "UmlautNormalization = ON\nAccentRemoval = ON\n"
         "UnicodeNormalization = NFKC\n",
         "", false, "OFF", true, 6, false, true});
    add({"case, stop words, short names, blocks",
         "MaxDocumentIDLength = 8\n",
         "DeleteStopwords = ON\nStopwordLanguage = en_US\nBlockSize = MEDIUM\n",
         true, "ON", true, 8, true});
    add({"numbers, sentences, no mapping, dynamic blocks",
         "DocumentIDMapping = OFF\n",
         "TreatNumbersAsWords = ON\nSeparateSentences = ON\n"
         "BlockThreshold = 5\nBlockSize = SMALL\n",
         false, "DYNAMIC", false});
    add({"long fixed names, normalised, stop words",
         "MaxDocumentIDLength = 600\nDocumentIDSizeIsFix = ON\n"
         "AccentRemoval = ON\nUnicodeNormalization = NFC\n",
         "DeleteStopwords = ON\nStopwordLanguage = en_US\n", true, "OFF", true,
         600, true, true});
    return v;
  }();
  return all;
}

// The template of `l` (its stop words in `resources`).
std::string templateOf(Layout const& l, std::string const& resources) {
  return "[IndexId]\nVersion = 4.6\n[Index]\nRespectCase = " +
         std::string(l.respectCase ? "ON" : "OFF") + "\n" + l.index +
         "ResourceLocation = " + resources + "/\n[IndexV4]\nBlockMode = " +
         l.blockMode + "\n" + l.indexV4;
}

// The stop-word list "the", "of" as the resource files hold it (UTF-16LE
// with a byte-order mark).
void writeStopWords(std::string const& resources) {
  fs::create_directories(resources);
  ASSERT_TRUE(writeFile(resources + "/en_US.tsw",
                        std::string("\xff\xfe" "t\0h\0e\0\n\0o\0f\0\n\0", 16)));
}

// A word of letters only, one per number: "q" and base-26 letters.
std::string ownWord(int k) {
  std::string w = "q";
  do {
    w += static_cast<char>('a' + k % 26);
    k /= 26;
  } while (k > 0);
  return w + "z";
}

// What one index holds: name -> the document's own word (as written), and
// the words of documents removed or replaced since (found nowhere).
struct Model {
  std::map<std::string, std::string> docs;
  std::set<std::string> gone;
  int next = 0;  // the number of the next document

  std::string nameOf(Layout const& l, int k) const {
    if (!l.mapping) return std::to_string(k + 1);
    std::string const tail = "d" + std::to_string(k);
    if (l.nameBytes <= tail.size()) return tail;
    return std::string(l.nameBytes - tail.size(), 'n') + tail;
  }
  // The text of a document whose own word is `word`: stop words (also in
  // lower case: a case-keeping index keeps a stop word's key in the cases
  // its documents wrote), a number and the word written as the layout
  // folds it.
  static std::string textOf(Layout const& l, std::string const& word) {
    return "The common " + word + (l.accentFold ? "\xC3\xA9" : "") +
           " of the 42 words. Another sentence.";
  }
  // The word searched for the document's own word.
  static std::string searched(Layout const& l, std::string const& word) {
    return l.accentFold ? word + "e" : word;
  }
};

// One transaction: `adds` new documents, the replacement of `replaced`
// committed ones (a new own word each) and the removal of `removed` ones,
// picked by `rng`. "" or the failure.
std::string transaction(ItlTyIndexHandle index, Layout const& l, Model& m,
                        int adds, int replaced, int removed,
                        std::mt19937& rng) {
  std::vector<upfix::Document> docs;
  std::vector<std::string> removals;
  Model after = m;
  std::set<std::string> taken;
  auto pick = [&]() -> std::string {
    for (int tries = 0; tries < 100; ++tries) {
      auto it = after.docs.begin();
      std::advance(it, static_cast<long>(rng() % after.docs.size()));
      if (taken.insert(it->first).second) return it->first;
    }
    return "";
  };
  for (int i = 0; i < replaced && after.docs.size() > taken.size(); ++i) {
    std::string const name = pick();
    std::string const word = ownWord(after.next++);
    after.gone.insert(after.docs[name]);
    after.docs[name] = word;
    docs.emplace_back(name, ItlEnDocumentFormat_Text, Model::textOf(l, word));
  }
  for (int i = 0; i < removed && after.docs.size() > taken.size(); ++i) {
    std::string const name = pick();
    after.gone.insert(after.docs[name]);
    after.docs.erase(name);
    removals.push_back(name);
  }
  for (int i = 0; i < adds; ++i) {
    int const k = after.next++;
    std::string const name = m.nameOf(l, k);
    after.docs[name] = ownWord(k);
    docs.emplace_back(name, ItlEnDocumentFormat_Text,
                      Model::textOf(l, ownWord(k)));
  }
  std::string const failure =
      upfix::addDocuments(index, docs, "en_US", removals);
  if (failure.empty()) m = after;
  return failure;
}

// The reason of the warning a search for the stop word "the" gives (-1:
// it failed).
int stopWordReason(ItlTyIndexSearchHandle search, ItlTyContextHandle ctx,
                   ItlTyErrorInfoHandle ei) {
  ItlTyQueryHandle query = nullptr;
  ItlTySearchStringHandle string = nullptr;
  ItlTySearchTermHandle term = nullptr;
  ItlTyQueryResultHandle result = nullptr;
  ItlTyListHandle list = nullptr;
  int reason = -1;
  if (itlHandleNewQuery(search, "en_US", 1208, &query) < 8 &&
      itlHandleNewSearchString("the", 3, &string, ctx) < 8 &&
      itlHandleNewSearchTerm(string, &term, ctx) < 8 &&
      itlQueryAddSearchTerm(query, term) < 8 &&
      itlHandleNewQueryResult(&result, ctx) < 8 &&
      itlQueryProcess(query, result, &list) < 8)
    reason = itlErrorInfoGetReasonCode(ei);
  if (list != nullptr) itlHandleDeleteList(&list);
  if (result != nullptr) itlHandleDeleteQueryResult(&result);
  if (term != nullptr) itlHandleDeleteSearchTerm(&term);
  if (string != nullptr) itlHandleDeleteSearchString(&string);
  if (query != nullptr) itlHandleDeleteQuery(&query);
  return reason;
}

// "" when the index of `index` answers as `m` says (see the file comment),
// through `search` (kept by the caller) or a search handle of its own.
std::string check(ItlTyIndexHandle index, ItlTyIndexSearchHandle search,
                  ItlTyContextHandle ctx, Layout const& l, Model const& m) {
  ItlTyErrorInfoHandle ei = upfix::errorInfoOf(index);
  uint64_t count = 0;
  int rc = itlIndexObtainNumberOfDocuments(index, &count);
  if (rc != 0) return upfix::describe(ei, "itlIndexObtainNumberOfDocuments", rc);
  if (count != m.docs.size())
    return "a count of " + std::to_string(count) + " for " +
           std::to_string(m.docs.size()) + " documents";
  ItlTyIndexSearchHandle own = nullptr;
  if (search == nullptr) {
    rc = itlHandleNewIndexSearch(index, &own);
    if (rc >= 8) return upfix::describe(ei, "itlHandleNewIndexSearch", rc);
    search = own;
  }
  struct Deleter {
    ItlTyIndexSearchHandle* h;
    ~Deleter() {
      if (*h != nullptr) itlHandleDeleteIndexSearch(h);
    }
  } deleter{&own};
  std::string failure;
  auto found = [&](std::string const& word, Names& names) {
    names.clear();
    std::map<std::string, uint64_t> hits;
    failure = sprobe::searchNames(index, search, ctx, ei, word, names, &hits);
    // Without name mapping a document's number is its name.
    for (auto const& [name, number] : hits)
      if (failure.empty() && !l.mapping && std::to_string(number) != name)
        failure = "the hit \"" + name + "\" has the number " +
                  std::to_string(number);
    return failure.empty();
  };
  Names names, all;
  for (auto const& d : m.docs) all.insert(d.first);
  if (!found("common", names)) return "common: " + failure;
  if (names != all)
    return "common finds " + std::to_string(names.size()) + " of " +
           std::to_string(all.size()) + " documents";
  for (auto const& [name, word] : m.docs) {
    if (!found(Model::searched(l, word), names)) return word + ": " + failure;
    if (names != Names{name})
      return word + " finds " + std::to_string(names.size()) +
             " documents, not its own";
  }
  for (std::string const& word : m.gone) {
    if (!found(Model::searched(l, word), names)) return word + ": " + failure;
    if (!names.empty()) return "the gone word " + word + " is found";
  }
  if (!m.docs.empty()) {
    // A word's case: kept by RespectCase ON, else folded.
    std::string upper = Model::searched(l, m.docs.begin()->second);
    for (char& c : upper) c = static_cast<char>(c - 'a' + 'A');
    if (!found(upper, names)) return upper + ": " + failure;
    if (names.size() != (l.respectCase ? 0u : 1u))
      return upper + " finds " + std::to_string(names.size()) + " documents";
  }
  if (l.stopWords && !m.docs.empty()) {
    int const reason = stopWordReason(search, ctx, ei);
    if (reason != 381)
      return "a stop word gives reason " + std::to_string(reason) +
             ", not 381";
  }
  if (!l.mapping) return "";
  // Lookups both ways.
  for (auto const& d : m.docs) {
    std::string const& name = d.first;
    ItlStDocumentId id{name.data(), static_cast<uint16_t>(name.size())};
    ItlTyDocumentNumber number = 0;
    rc = itlDocMapIdToNumber(search, &id, &number);
    if (rc != 0 || number == 0)
      return upfix::describe(ei, "itlDocMapIdToNumber of " + name, rc) +
             " number=" + std::to_string(number);
    ItlStDocumentId back{nullptr, 0};
    rc = itlDocMapNumberToId(search, number, &back);
    if (rc != 0) return upfix::describe(ei, "itlDocMapNumberToId", rc);
    if (std::string(back.pszDocId, back.usDocIdLength) != name)
      return "the number of " + name + " names another document";
  }
  return "";
}

// A fresh handle on the index `name` in `dir`, checked against `m`.
std::string checkFresh(std::string const& dir, char const* name,
                       Layout const& l, Model const& m) {
  upfix::IndexHandle h(dir, name);
  return check(h.index, nullptr, h.ctx, l, m);
}

std::string merge(ItlTyIndexHandle index) {
  ItlTyErrorInfoHandle ei = upfix::errorInfoOf(index);
  ItlTyIndexMergeHandle handle = nullptr;
  int rc = itlHandleNewIndexMerge(index, &handle);
  if (rc >= 8) return upfix::describe(ei, "itlHandleNewIndexMerge", rc);
  rc = itlIndexMergeProcess(handle);
  if (rc < 8) rc = itlIndexMergeCommit(handle);
  std::string const failure =
      rc >= 8 ? upfix::describe(ei, "the merge", rc) : "";
  if (!failure.empty()) itlIndexMergeRollback(handle);
  itlHandleDeleteIndexMerge(&handle);
  return failure;
}

// Creates the index `name` in `dir` with the template of `l`. "" or the
// failure.
std::string create(std::string const& dir, char const* name, Layout const& l,
                   std::string const& resources) {
  std::string const templ = dir + "/" + name + ".template";
  writeFile(templ, templateOf(l, resources));
  upfix::IndexHandle h(dir, name);
  int const rc = itlIndexCreate(h.index, templ.c_str());
  return rc < 8 ? "" : upfix::describe(h.ei, "itlIndexCreate", rc);
}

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

// The kept handles of a service on an index of one layout, while another
// process destroys it and creates it again with the next layout and fills
// it: count, searches and lookups through the kept handles answer the new
// index (with the settings read before they answered 0 documents with
// return code 0, or 300, or searched in the old case rule); then the kept
// handle's own update commits into it.
TEST_P(ApiLayouts, KeptHandlesFollowAnotherProcessCreatingItAgain) {
  Layout const& before = layouts()[GetParam()];
  Layout const& after = layouts()[(GetParam() + 1) % layouts().size()];
  TempDir dir("api_layouts", fastTempParent());
  std::string const base = dir.path();
  std::string const resources = base + "/res";
  writeStopWords(resources);
  ASSERT_EQ(create(base, "kx", before, resources), "");
  std::mt19937 rng(testSeed());
  Model m;
  upfix::IndexHandle kept(base, "kx");
  ASSERT_EQ(transaction(kept.index, before, m, 3, 0, 0, rng), "");
  ItlTyIndexSearchHandle search = nullptr;
  ASSERT_LT(itlHandleNewIndexSearch(kept.index, &search), 8);
  // Used once: the maps and the configuration of the old index are read.
  ASSERT_EQ(check(kept.index, search, kept.ctx, before, m), "");

  Model fresh;
  fresh.next = 100;
  pid_t const pid = tichild::spawn([&]() -> std::string {
    {
      upfix::IndexHandle h(base, "kx");
      if (itlIndexDestroy(h.index) != 0)
        return upfix::describe(h.ei, "itlIndexDestroy", 8);
    }
    std::string failure = create(base, "kx", after, resources);
    if (!failure.empty()) return failure;
    upfix::IndexHandle h(base, "kx");
    return transaction(h.index, after, fresh, 2, 0, 0, rng);
  });
  ASSERT_EQ(tichild::exitCodeOf(pid), 0) << "the other process failed";
  // The child's model, made again here (the same names and words).
  for (int k = 100; k < 102; ++k)
    fresh.docs[fresh.nameOf(after, k)] = ownWord(k);
  fresh.next = 102;

  EXPECT_EQ(check(kept.index, search, kept.ctx, after, fresh), "")
      << before.name << " -> " << after.name;
  EXPECT_EQ(checkFresh(base, "kx", after, fresh), "");
  EXPECT_EQ(transaction(kept.index, after, fresh, 1, 1, 0, rng), "");
  EXPECT_EQ(check(kept.index, search, kept.ctx, after, fresh), "");
  EXPECT_EQ(checkFresh(base, "kx", after, fresh), "");
  itlHandleDeleteIndexSearch(&search);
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
