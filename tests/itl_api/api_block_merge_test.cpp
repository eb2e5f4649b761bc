// Merges of indexes in block mode whose two halves hold different kinds of
// documents. The merge writes the first half's position blocks in place,
// and a list of the index header that only the second half holds (the
// boundaries an HTML document has and a TEXT one lacks, sentence ends,
// those of attributes) was merged into the list the first half never had:
// its empty record was taken for the slot of another list, which the
// merge then gave up. The merge failed with 17/3116 ("Merge operation"),
// or left that slot free under a live list for a later merge to write
// over.
//
// Each case makes an index from its template with two transactions (one
// half each), merges it, adds a third transaction and merges again; after
// each step every word finds the documents a model of the texts says, with
// the numbers it found before the merge, and the engine's verification of
// the text and the attribute sub-index is clean.
#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "calls/voz_gtradmin.hpp"
#include "files/voz_status.hpp"
#include "search_names.hpp"
#include "update_fixture.hpp"

namespace {

using upfix::Attribute;
using upfix::Document;

// A document whose words, as a search finds them, are `words`.
struct Doc {
  Document document;
  std::vector<std::string> words;
};

Doc text(std::string name, std::string body, std::vector<std::string> words,
         std::vector<Attribute> attributes = {}) {
  return {Document(std::move(name), ItlEnDocumentFormat_Text, std::move(body), 1208, "",
                   std::move(attributes)),
          std::move(words)};
}

Doc html(std::string name, std::string body, std::vector<std::string> words) {
  return {Document(std::move(name), ItlEnDocumentFormat_Html, std::move(body)),
          std::move(words)};
}

Doc xml(std::string name, std::string body, std::vector<std::string> words) {
  return {Document(std::move(name), ItlEnDocumentFormat_Xml, std::move(body)),
          std::move(words)};
}

std::vector<Attribute> allAttributes() {
  return {Attribute::number("price", 12.5), Attribute::date("day", 24, 12, 2020),
          Attribute::string("author", "Ann")};
}

struct Case {
  char const* name;
  std::string indexV4;  // the [IndexV4] section's lines
  std::vector<Doc> first, second;
};

std::string const kSmall = "BlockMode = ON\nBlockSize = SMALL\n";
std::string const kMedium = "BlockMode = ON\nBlockSize = MEDIUM\n";
std::string const kLarge = "BlockMode = ON\nBlockSize = LARGE\n";

std::vector<Case> cases() {
  std::vector<Case> v;
  // The smallest index found to fail, in each block size.
  for (auto const& [size, lines] : {std::pair<char const*, std::string>{"SMALL", kSmall},
                                    {"MEDIUM", kMedium},
                                    {"LARGE", kLarge}}) {
    v.push_back({size, lines, {text("t", "a\n", {"a"})}, {html("h", "<p>x</p>", {"x"})}});
  }
  v.push_back({"HTML first, TEXT second", kSmall, {html("h", "<p>x</p>", {"x"})},
               {text("t", "a\n", {"a"})}});
  v.push_back({"XML, then TEXT and HTML", kMedium,
               {xml("x", "<d><a>alpha</a><b>beta</b></d>", {"alpha", "beta"})},
               {text("t", "gamma\n", {"gamma"}), html("h", "<h1>delta</h1><p>epsilon</p>",
                                                      {"delta", "epsilon"})}});
  v.push_back({"several of each format in both halves", kLarge,
               {text("t1", "alpha one\n", {"alpha", "one"}), text("t2", "beta\n", {"beta"}),
                xml("x1", "<d>gamma</d>", {"gamma"})},
               {html("h1", "<p>delta</p><p>two</p>", {"delta", "two"}),
                xml("x2", "<d><e>epsilon</e></d>", {"epsilon"}),
                text("t3", "alpha zeta\n", {"alpha", "zeta"})}});
  v.push_back({"sentences in the second half only", kSmall + "SeparateSentences = ON\n",
               {text("t1", "alpha", {"alpha"})},
               {text("t2", "beta. gamma. delta.", {"beta", "gamma", "delta"})}});
  v.push_back({"attributes in the second half only", kSmall, {text("t1", "alpha\n", {"alpha"})},
               {text("t2", "beta\n", {"beta"}, allAttributes())}});
  v.push_back({"attributes in the first half only", kMedium,
               {text("t1", "alpha\n", {"alpha"}, allAttributes())},
               {html("h1", "<p>beta</p>", {"beta"})}});
  // DYNAMIC: threshold 2 takes the blocks from the first document on; 500
  // keeps the position file, which a merge writes anew.
  for (auto const& [name, threshold] : {std::pair<char const*, char const*>{"DYNAMIC 2", "2"},
                                         {"DYNAMIC 500", "500"}}) {
    v.push_back({name,
                 "BlockMode = DYNAMIC\nBlockThreshold = " + std::string(threshold) +
                     "\nBlockSize = MEDIUM\n",
                 {text("t", "a\n", {"a"})},
                 {html("h", "<p>x</p>", {"x"})}});
  }
  return v;
}

// The third transaction of every case: each format, attributes, sentences.
std::vector<Doc> third() {
  return {text("n1", "omega. psi\n", {"omega", "psi"}, allAttributes()),
          html("n2", "<p>psi</p><p>chi</p>", {"psi", "chi"}),
          xml("n3", "<d><a>phi</a></d>", {"phi"})};
}

void PrintTo(Case const& c, std::ostream* os) { *os << c.name; }

class BlockMerge : public testing::TestWithParam<Case> {
 protected:
  TempDir dir{"api_block_merge", fastTempParent()};
  std::unique_ptr<upfix::IndexHandle> h;
  std::map<std::string, sprobe::Names> model;  // word -> documents
  std::map<std::string, uint64_t> numbers;     // document -> number

  void create(std::string const& indexV4) {
    std::string const templ = dir / "template.ini";
    ASSERT_TRUE(writeFile(templ, "[IndexId]\nVersion = 4.6\n[Index]\nRespectCase = ON\n"
                                 "[IndexV4]\n" + indexV4));
    h = std::make_unique<upfix::IndexHandle>(dir.path());
    int const rc = itlIndexCreate(h->index, templ.c_str());
    ASSERT_EQ(rc, 0) << upfix::describe(h->ei, "itlIndexCreate", rc);
  }

  void add(std::vector<Doc> const& docs) {
    std::vector<Document> plain;
    for (Doc const& d : docs) {
      plain.push_back(d.document);
      for (std::string const& w : d.words) model[w].insert(d.document.name);
    }
    ASSERT_EQ(upfix::addDocuments(h->index, plain), "");
  }

  // Every word of the model finds its documents, each with the number it
  // had when it was first found; both sub-indexes verify.
  void check(char const* stage) {
    SCOPED_TRACE(stage);
    for (auto const& [word, want] : model) {
      sprobe::Names names;
      std::map<std::string, uint64_t> hits;
      ASSERT_EQ(sprobe::searchNames(h->index, nullptr, h->ctx, h->ei, word, names, &hits), "");
      EXPECT_EQ(names, want) << word;
      for (auto const& [name, number] : hits) {
        auto const known = numbers.emplace(name, number).first;
        EXPECT_EQ(number, known->second) << word << " in " << name;
      }
    }
    for (int8_t sub : {int8_t(0x40), int8_t(0)}) {
      GTRSTATUS st{};
      GTRverifyIndex("ix", dir.path().c_str(), nullptr, static_cast<int8_t>(sub | 0x08),
                     nullptr, &st);
      EXPECT_EQ(st.retcode, 0) << (sub != 0 ? "text" : "attributes") << " sub-index: "
                               << st.errcode << " " << st.errfname1;
    }
  }
};

TEST_P(BlockMerge, EveryWordIsFoundAfterEachMerge) {
  Case const& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(create(c.indexV4));
  ASSERT_NO_FATAL_FAILURE(add(c.first));
  ASSERT_NO_FATAL_FAILURE(add(c.second));
  ASSERT_NO_FATAL_FAILURE(check("two halves"));
  ASSERT_EQ(upfix::mergeIndex(*h), "");
  ASSERT_NO_FATAL_FAILURE(check("merged"));
  ASSERT_NO_FATAL_FAILURE(add(third()));
  ASSERT_NO_FATAL_FAILURE(check("a third transaction"));
  ASSERT_EQ(upfix::mergeIndex(*h), "");
  ASSERT_NO_FATAL_FAILURE(check("merged again"));
}

INSTANTIATE_TEST_SUITE_P(Halves, BlockMerge, testing::ValuesIn(cases()),
                         [](testing::TestParamInfo<Case> const& info) {
                           std::string n;
                           for (char ch : std::string(info.param.name))
                             n += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                           return n;
                         });

}  // namespace
