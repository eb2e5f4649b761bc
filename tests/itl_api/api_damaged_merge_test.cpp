// Block-mode indexes that merges of an earlier release left damaged, as
// that release made them (tests/itl_api/data/damaged_merge, made by
// tools/damaged_merge): a merge gave up the slot of a list it did not
// rewrite, so the slot control marks free a slot a list still lies in
// ("freed"), and a later merge wrote another list into it ("shared"). The
// releases after answered every merge of either with 17/3116.
//
// The engine's verification reports each shape; a merge takes the slot
// of the first back, after which every search answers as the same
// documents indexed afresh answer (each word, and each pair of words under
// the proximity distances 0 and 1, which read the sentence ends and the
// boundaries) and later updates and merges go on; a
// merge of the second refuses with reason 103, saying what was lost and
// what to do, and changes nothing. A sound index merges into the bytes
// the release before wrote ("sound").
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

namespace {

namespace fs = std::filesystem;
using sprobe::Names;
using upfix::Document;

std::string fixture(std::string const& shape) {
  return std::string(TI_TEST_DATA) + "/damaged_merge/" + shape;
}

// A fixture's history: its template and the documents the index holds.
struct History {
  std::string blockSize;
  bool sentences = false;
  std::vector<Document> docs;
};

History readHistory(std::string const& path) {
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

std::string templateText(History const& h) {
  return "[IndexId]\nVersion = 4.6\n[Index]\nRespectCase = ON\n[IndexV4]\n"
         "BlockMode = ON\nBlockSize = " + h.blockSize +
         "\nSeparateSentences = " + (h.sentences ? "ON" : "OFF") + "\n";
}

// The words of the documents (letters only; the tags' names left out).
std::set<std::string> wordsOf(std::vector<Document> const& docs) {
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
std::map<std::string, Names> answers(upfix::IndexHandle& h,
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
std::map<std::string, Names> freshAnswers(History const& h,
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
GTRSTATUS verify(std::string const& dir, bool text) {
  GTRSTATUS st{};
  GTRverifyIndex("ix", dir.c_str(), nullptr, static_cast<int8_t>((text ? 0x40 : 0) | 0x08),
                 nullptr, &st);
  return st;
}

std::string message(GTRSTATUS const& st) {
  char text[VOZ_MESSAGE_MAX];
  GTRgetMessage(2, &st, text);
  return text;
}

// Every file below `root` (relative path -> bytes).
std::map<std::string, std::string> files(std::string const& root) {
  std::map<std::string, std::string> out;
  for (auto const& e : fs::recursive_directory_iterator(root)) {
    if (!e.is_regular_file()) continue;
    out[fs::relative(e.path(), root).string()] = readFile(e.path().string());
  }
  return out;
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

std::vector<Document> const kLater[] = {
    {{"n1", ItlEnDocumentFormat_Text, "psi omega. chi alpha!\nbeta psi\n"},
     {"n2", ItlEnDocumentFormat_Html, "<p>chi. beta</p><h1>omega phi</h1>"}},
    {{"n3", ItlEnDocumentFormat_Html, "<p>phi psi</p>"},
     {"n4", ItlEnDocumentFormat_Text, "alpha chi? omega phi.\n"}},
};

TEST(ApiDamagedMerge, AFreedSlotIsReportedAndTakenBackByTheMerge) {
  History h = readHistory(fixture("freed") + "/history.txt");
  ASSERT_FALSE(h.docs.empty());
  Copy copy(fixture("freed") + "/index");
  std::string const dir = copy.dir.path();

  GTRSTATUS st = verify(dir, true);
  EXPECT_EQ(st.retcode, VOZ_RC_SLOT_FREED);
  EXPECT_EQ(st.errcode, 493);
  EXPECT_EQ(std::string(st.errfname1), dir + "/ix/Fullmain/voz.PSC");
  EXPECT_EQ(std::string(st.errfname2), "boundary 1 (header slot 1)");
  EXPECT_NE(message(st).find("Merge the index: the merge takes the slot back."),
            std::string::npos)
      << message(st);
  EXPECT_EQ(verify(dir, false).retcode, 0);

  upfix::IndexHandle ix(dir, "ix", copy.work.path().c_str());
  std::vector<Document> docs = h.docs;
  EXPECT_EQ(answers(ix, wordsOf(docs)), freshAnswers(h, docs)) << "as the release left it";
  for (auto const& later : kLater) {
    SCOPED_TRACE(later.front().name);
    ASSERT_EQ(upfix::addDocuments(ix.index, later), "");
    docs.insert(docs.end(), later.begin(), later.end());
    ASSERT_EQ(upfix::mergeIndex(ix), "");
    for (bool text : {true, false}) {
      st = verify(dir, text);
      EXPECT_EQ(st.retcode, 0) << st.errcode << " " << st.errfname1 << " " << st.errfname2;
    }
    EXPECT_EQ(answers(ix, wordsOf(docs)), freshAnswers(h, docs));
  }
}

TEST(ApiDamagedMerge, ASharedSlotIsReportedAndTheMergeRefusedChangingNothing) {
  Copy copy(fixture("shared") + "/index");
  std::string const dir = copy.dir.path();

  GTRSTATUS st = verify(dir, true);
  EXPECT_EQ(st.retcode, VOZ_RC_SLOT_LOST);
  EXPECT_EQ(st.errcode, 494);
  EXPECT_EQ(std::string(st.errfname1), dir + "/ix/Fullmain/voz.PSC");
  EXPECT_EQ(std::string(st.errfname2),
            "the sentence ends (header slot 0) and boundary 1 (header slot 1)");
  EXPECT_NE(message(st).find("Make a new index and index the documents into it again."),
            std::string::npos)
      << message(st);

  upfix::IndexHandle ix(dir, "ix", copy.work.path().c_str());
  for (auto const& later : kLater) {
    SCOPED_TRACE(later.front().name);
    ASSERT_EQ(upfix::addDocuments(ix.index, later), "") << "updates go on";
    std::map<std::string, std::string> const before = files(dir);
    std::string const failure = upfix::mergeIndex(ix);
    EXPECT_NE(failure.find("rc=8 reason=103 "), std::string::npos) << failure;
    for (std::string const& line :
         {"Kernel return code: 159\nKernel error code: 2131\n"
          "Index data are invalid: '" + dir + "/ix/Fullmain/voz.PSC'\n"
          "Context: two position lists lie in one slot of the block store (the "
          "sentence ends (header slot 0) and boundary 1 (header slot 1)), as merges "
          "of an earlier release left them: one of them was written over and cannot "
          "be read back, so the index cannot be merged; nothing was changed: make a "
          "new index and index the documents into it again\n"})
      EXPECT_NE(failure.find(line), std::string::npos) << failure;
    EXPECT_EQ(files(dir), before) << "the refused merge wrote nothing";
  }
}

// Every byte of the merged index as the release before wrote it, but the
// time each key file's basic information records (bytes 88-91).
TEST(ApiDamagedMerge, ASoundIndexMergesIntoTheBytesOfTheReleaseBefore) {
  Copy copy(fixture("sound") + "/before");
  std::string const dir = copy.dir.path();
  for (bool text : {true, false}) EXPECT_EQ(verify(dir, text).retcode, 0);
  {
    upfix::IndexHandle ix(dir, "ix", copy.work.path().c_str());
    ASSERT_EQ(upfix::mergeIndex(ix), "");
  }
  std::map<std::string, std::string> got = files(dir);
  std::map<std::string, std::string> const want = files(fixture("sound") + "/after");
  auto keyFile = [](std::string const& name) {
    std::string const file = fs::path(name).parent_path().filename().string();
    return file == "voz.KEY" || file == "voz.LEY" || file == "voz.MEY";
  };
  for (auto& [name, bytes] : got) {
    auto const it = want.find(name);
    if (it == want.end() || !keyFile(name)) continue;
    ASSERT_GE(bytes.size(), 92u) << name;
    bytes.replace(88, 4, it->second.substr(88, 4));
  }
  EXPECT_EQ(got, want);
  for (bool text : {true, false}) EXPECT_EQ(verify(dir, text).retcode, 0);
}

}  // namespace
