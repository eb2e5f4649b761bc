// Test support of the layouts' tests (api_layouts_test.cpp): the layouts
// of examples/index-template.ini, the model of what an index of one holds,
// its transactions and merges, its checks by a fresh or a kept handle, and
// the create of an index with a layout's template of one size.
#ifndef TESTS_ITL_API_LAYOUTS_FIXTURE_HPP
#define TESTS_ITL_API_LAYOUTS_FIXTURE_HPP

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "itl_api.h"
#include "search_names.hpp"
#include "update_fixture.hpp"

namespace layfix {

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
  bool nfkc = false;         // UnicodeNormalization NFKC: "ﬁ" is "fi"
};

inline std::vector<Layout> const& layouts() {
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
         "", false, "OFF", true, 6, false, true, true});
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
inline std::string templateOf(Layout const& l, std::string const& resources) {
  return "[IndexId]\nVersion = 4.6\n[Index]\nRespectCase = " +
         std::string(l.respectCase ? "ON" : "OFF") + "\n" + l.index +
         "ResourceLocation = " + resources + "/\n[IndexV4]\nBlockMode = " +
         l.blockMode + "\n" + l.indexV4;
}

// The stop-word list "the", "of" as the resource files hold it (UTF-16LE
// with a byte-order mark).
inline void writeStopWords(std::string const& resources) {
  std::filesystem::create_directories(resources);
  ASSERT_TRUE(writeFile(resources + "/en_US.tsw",
                        std::string("\xff\xfe" "t\0h\0e\0\n\0o\0f\0\n\0", 16)));
}

// A word of letters only, one per number: "q" and base-26 letters.
inline std::string ownWord(int k) {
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
    return "The common " + word + (l.accentFold ? "\xC3\xA9" : "") + " " +
           ligatured(word) + " of the 42 words. Another sentence.";
  }
  // The word after the ligature "ﬁ" (U+FB01), which NFKC reads as "fi".
  static std::string ligatured(std::string const& word) {
    return "\xEF\xAC\x81" + word;
  }
  // The word searched for the document's own word.
  static std::string searched(Layout const& l, std::string const& word) {
    return l.accentFold ? word + "e" : word;
  }
};

// One transaction: `adds` new documents, the replacement of `replaced`
// committed ones (a new own word each) and the removal of `removed` ones,
// picked by `rng`. "" or the failure.
inline std::string transaction(ItlTyIndexHandle index, Layout const& l,
                               Model& m, int adds, int replaced, int removed,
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
inline int stopWordReason(ItlTyIndexSearchHandle search,
                          ItlTyContextHandle ctx, ItlTyErrorInfoHandle ei) {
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
inline std::string check(ItlTyIndexHandle index,
                         ItlTyIndexSearchHandle search, ItlTyContextHandle ctx,
                         Layout const& l, Model const& m) {
  ItlTyErrorInfoHandle ei = upfix::errorInfoOf(index);
  uint64_t count = 0;
  int rc = itlIndexObtainNumberOfDocuments(index, &count);
  if (rc != 0)
    return upfix::describe(ei, "itlIndexObtainNumberOfDocuments", rc);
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
  // The ligature: kept as written, or, with NFKC, one with "fi" (when
  // indexed and when searched).
  for (auto const& [name, word] : m.docs) {
    if (!found(Model::ligatured(word), names))
      return Model::ligatured(word) + ": " + failure;
    if (names != Names{name})
      return "\"ﬁ" + word + "\" finds " + std::to_string(names.size()) +
             " documents, not its own";
    if (!found("fi" + word, names)) return "fi" + word + ": " + failure;
    if (names.size() != (l.nfkc ? 1u : 0u))
      return "\"fi" + word + "\" finds " + std::to_string(names.size()) +
             " documents";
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
inline std::string checkFresh(std::string const& dir, char const* name,
                              Layout const& l, Model const& m) {
  upfix::IndexHandle h(dir, name);
  return check(h.index, nullptr, h.ctx, l, m);
}

inline std::string merge(ItlTyIndexHandle index) {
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

// Creates the index `name` in `dir` with the template of `l`, padded with
// a comment to one size for every layout (as a caller's templates of one
// size: the configuration file a create again writes then has the old
// one's size). "" or the failure.
inline std::string create(std::string const& dir, char const* name,
                          Layout const& l, std::string const& resources) {
  std::string const templ = dir + "/" + name + ".template";
  std::string text = templateOf(l, resources);
  text += "; " + std::string(text.size() < 1020 ? 1020 - text.size() : 0, '-') +
          "\n";
  writeFile(templ, text);
  upfix::IndexHandle h(dir, name);
  int const rc = itlIndexCreate(h.index, templ.c_str());
  return rc < 8 ? "" : upfix::describe(h.ei, "itlIndexCreate", rc);
}

}  // namespace layfix

#endif  // TESTS_ITL_API_LAYOUTS_FIXTURE_HPP
