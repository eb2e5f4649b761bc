// damaged_merge.hpp: the block-mode indexes an earlier release's merges
// damaged (tests/itl_api/data/damaged_merge, made by tools/damaged_merge)
// and what the tests that replay them share: a fixture's history (its
// template and the documents the index holds), the searches every test
// compares (each word, and each pair of words under the proximity
// distances 0 and 1, which read the sentence ends and the boundaries)
// with those of the same documents indexed afresh, the engine's
// verification of a sub-index, and the updates a test makes after the
// fixture's own. For api_damaged_merge_test.cpp and
// api_damaged_merge_cuts_test.cpp.
#ifndef TESTS_ITL_API_DAMAGED_MERGE_HPP
#define TESTS_ITL_API_DAMAGED_MERGE_HPP

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "calls/voz_gtradmin.hpp"
#include "calls/voz_message.hpp"
#include "files/voz_status.hpp"
#include "search_names.hpp"
#include "update_fixture.hpp"

namespace dmerge {

namespace fs = std::filesystem;
using sprobe::Names;
using upfix::Document;

// The folder of a fixture: "freed", "shared" or "sound".
inline std::string fixture(std::string const& shape) {
  return std::string(TI_TEST_DATA) + "/damaged_merge/" + shape;
}

// A fixture's history: its template and the documents the index holds.
struct History {
  std::string blockSize;
  bool sentences = false;
  std::vector<Document> docs;
};

inline History readHistory(std::string const& path) {
  History h;
  std::ifstream in(path);
  EXPECT_TRUE(in.good()) << path;
  bool committed = false;
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::string what;
    words >> what;
    if (what == "blocksize") words >> h.blockSize;
    if (what == "sentences") {
      std::string on;
      words >> on;
      h.sentences = on == "ON";
    }
    if (what == "transaction") {
      int answer = -1;
      words >> answer;
      committed = answer == 0;
    }
    if (what != "doc" || !committed) continue;
    std::string name, format;
    words >> name >> format;
    std::string rest;
    std::getline(words, rest);
    std::string body;
    for (size_t i = 1; i < rest.size(); ++i) {  // one blank after the format
      if (rest[i] == '\\' && i + 1 < rest.size()) {
        body += rest[i + 1] == 'n' ? '\n' : rest[i + 1];
        ++i;
      } else {
        body += rest[i];
      }
    }
    h.docs.emplace_back(name, format == "HTML" ? ItlEnDocumentFormat_Html
                                                : ItlEnDocumentFormat_Text,
                        body);
  }
  return h;
}

inline std::string templateText(History const& h) {
  return "[IndexId]\nVersion = 4.6\n[Index]\nRespectCase = ON\n[IndexV4]\n"
         "BlockMode = ON\nBlockSize = " + h.blockSize +
         "\nSeparateSentences = " + (h.sentences ? "ON" : "OFF") + "\n";
}

// The words of the documents (letters only; the tags' names left out).
inline std::set<std::string> wordsOf(std::vector<Document> const& docs) {
  std::set<std::string> words;
  for (Document const& d : docs) {
    std::string word;
    bool tag = false;
    for (char c : d.bytes + " ") {
      if (c == '<') tag = true;
      if (!tag && c >= 'a' && c <= 'z') {
        word += c;
        continue;
      }
      if (!word.empty()) words.insert(word);
      word.clear();
      if (c == '>') tag = false;
    }
  }
  return words;
}

// Every search of the table: each word, and each pair of words under the
// proximity distances 0 and 1. Query text -> names.
inline std::map<std::string, Names> answers(upfix::IndexHandle& h,
                                     std::set<std::string> const& words) {
  std::map<std::string, Names> out;
  auto term = [&](ItlTyQueryHandle query, std::string const& w) {
    ItlTySearchStringHandle string = nullptr;
    ItlTySearchTermHandle t = nullptr;
    int rc = itlHandleNewSearchString(w.data(), static_cast<uint32_t>(w.size()),
                                      &string, h.ctx);
    if (rc < 8) rc = itlHandleNewSearchTerm(string, &t, h.ctx);
    if (rc < 8) rc = itlQueryAddSearchTerm(query, t);
    if (t != nullptr) itlHandleDeleteSearchTerm(&t);
    if (string != nullptr) itlHandleDeleteSearchString(&string);
    return rc;
  };
  for (std::string const& a : words) {
    Names& names = out[a];
    EXPECT_EQ(sprobe::queryNames(h.index, nullptr, h.ctx, h.ei,
                                 [&](ItlTyQueryHandle q) {
                                   int rc = term(q, a);
                                   return rc >= 8 ? upfix::describe(h.ei, a, rc) : "";
                                 },
                                 names),
              "");
    for (std::string const& b : words) {
      if (b <= a) continue;
      for (uint16_t distance : {0, 1}) {
        std::string const text = a + " near" + std::to_string(distance) + " " + b;
        EXPECT_EQ(sprobe::queryNames(
                      h.index, nullptr, h.ctx, h.ei,
                      [&](ItlTyQueryHandle q) {
                        int rc = term(q, a);
                        if (rc < 8) rc = term(q, b);
                        if (rc < 8)
                          rc = itlQueryAddProximityOperator(q, distance,
                                                            ItlEnOperatorMode_Strict);
                        return rc >= 8 ? upfix::describe(h.ei, text, rc) : "";
                      },
                      out[text]),
                  "");
      }
    }
  }
  return out;
}

// The answers of the same documents indexed afresh into a new index of
// the same template, in one transaction.
inline std::map<std::string, Names> freshAnswers(History const& h,
                                          std::vector<Document> const& docs) {
  TempDir dir{"api_damaged_fresh", fastTempParent()};
  std::string const templ = dir / "template.ini";
  EXPECT_TRUE(writeFile(templ, templateText(h)));
  upfix::IndexHandle fresh(dir.path());
  EXPECT_EQ(itlIndexCreate(fresh.index, templ.c_str()), 0) << fresh.context();
  EXPECT_EQ(upfix::addDocuments(fresh.index, docs), "");
  return answers(fresh, wordsOf(docs));
}

// GTRverifyIndex of the text (true) or item sub-index of index "ix".
inline GTRSTATUS verify(std::string const& dir, bool text) {
  GTRSTATUS st{};
  GTRverifyIndex("ix", dir.c_str(), nullptr, static_cast<int8_t>((text ? 0x40 : 0) | 0x08),
                 nullptr, &st);
  return st;
}

inline std::string message(GTRSTATUS const& st) {
  char text[VOZ_MESSAGE_MAX];
  GTRgetMessage(2, &st, text);
  return text;
}

// A copy of a fixture's index folder in a fresh directory, and a working
// directory of its own beside it.
struct Copy {
  TempDir dir{"api_damaged_merge", fastTempParent()};
  TempDir work{"api_damaged_work", fastTempParent()};
  explicit Copy(std::string const& from) {
    std::error_code ec;
    fs::copy(from, dir.path(), fs::copy_options::recursive, ec);
    EXPECT_FALSE(ec) << "copying the fixture: " << ec.message();
  }
};

// Two updates after the fixture's own, TEXT and HTML in each.
inline std::vector<Document> const kLater[] = {
    {{"n1", ItlEnDocumentFormat_Text, "psi omega. chi alpha!\nbeta psi\n"},
     {"n2", ItlEnDocumentFormat_Html, "<p>chi. beta</p><h1>omega phi</h1>"}},
    {{"n3", ItlEnDocumentFormat_Html, "<p>phi psi</p>"},
     {"n4", ItlEnDocumentFormat_Text, "alpha chi? omega phi.\n"}},
};

}  // namespace dmerge

#endif  // TESTS_ITL_API_DAMAGED_MERGE_HPP
