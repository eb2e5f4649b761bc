// XML documents whose elements touch: siblings of one name with nothing
// between them (`<p>a</p><p>b</p>`), empty elements, comments before the
// root. Each such layout gives ranges of one field that meet end to start;
// the document must index, and every word must be found in the fields of
// the elements around it, as when a blank stands between the elements,
// and the highlighter marks each hit on its word's own bytes. Checked
// through the exported functions: a table of layouts, random trees
// against a brute-force answer, and the syscall tables of gdb (as shipped
// and minified) when installed.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <random>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "itl_api.h"
#include "search_probe.hpp"
#include "ti_test_util.hpp"
#include "update_fixture.hpp"

namespace {

using upfix::ApiIndex;
using upfix::Document;
using sprobe::Names;

// The names of the documents of `ix` in which `word` is found, inside the
// field `field` when it is not empty; a failed search fails the test.
Names find(ApiIndex& ix, std::string const& word,
           std::string const& field = "") {
  Names names;
  EXPECT_EQ(sprobe::searchNames(ix.index, nullptr, ix.ctx, ix.ei, word, names,
                                nullptr,
                                field.empty() ? nullptr : field.c_str()),
            "")
      << "\"" << word << "\" in \"" << field << "\"";
  return names;
}

// Adds the XML model `text` to the index as `name`.
void addModel(ApiIndex& ix, char const* name, std::string const& text) {
  EXPECT_EQ(itlIndexAddDocumentModel(ix.index, name, text.data(),
                                     static_cast<uint32_t>(text.size())),
            0)
      << ix.reason();
}

// One document per call, each in a transaction of its own, so that one
// refused document does not take the others with it. "" or the failure.
std::string add(ApiIndex& ix, std::string const& name, std::string const& xml,
                std::string const& model = "") {
  return upfix::addDocuments(
      ix.index, {Document(name, ItlEnDocumentFormat_Xml, xml, 1208, model)});
}

// Removes the blanks and line ends between tags, as generators of XML
// write it.
std::string minified(std::string const& xml) {
  static std::regex const between(">[ \t\r\n]+<");
  return std::regex_replace(xml, between, "><");
}

// ---- layouts -----------------------------------------------------------

struct Layout {
  char const* name;
  char const* xml;
  // A field (the path of an element, attribute, comment or instruction
  // without a model) and a word inside it.
  std::vector<std::pair<char const*, char const*>> words;
};

std::vector<Layout> const& layouts() {
  static std::vector<Layout> const rows = {
      {"siblings",
       "<?xml version=\"1.0\"?><doc><p>gamma</p><p>delta</p></doc>",
       {{"/doc/p", "gamma"}, {"/doc/p", "delta"}, {"/doc", "gamma"}}},
      {"three-siblings", "<doc><a>xenon</a><a>yttrium</a><a>zirconium</a></doc>",
       {{"/doc/a", "xenon"}, {"/doc/a", "yttrium"}, {"/doc/a", "zirconium"}}},
      {"parents-of-siblings",
       "<doc><s><p>sodium</p></s><s><p>sulphur</p></s></doc>",
       {{"/doc/s/p", "sodium"}, {"/doc/s/p", "sulphur"}, {"/doc/s", "sodium"},
        {"/doc/s", "sulphur"}}},
      {"text-then-empty", "<doc><q>krypton</q><q/></doc>",
       {{"/doc/q", "krypton"}}},
      {"empty-then-text", "<doc><r/><r>radon</r></doc>", {{"/doc/r", "radon"}}},
      {"two-empty", "<doc><e/><e/>neon</doc>", {{"/doc", "neon"}}},
      {"empty-between", "<doc><m>iron</m><m/><m>nickel</m></doc>",
       {{"/doc/m", "iron"}, {"/doc/m", "nickel"}}},
      {"comments-before-root",
       "<?xml version=\"1.0\"?>\n<!-- carbon -->\n<!-- oxygen -->\n"
       "<doc><t>helium</t></doc>\n",
       {{"/comment()", "carbon"}, {"/comment()", "oxygen"},
        {"/doc/t", "helium"}}},
      {"comments-side-by-side", "<doc><!--cobalt--><!--copper-->zinc</doc>",
       {{"/doc/comment()", "cobalt"}, {"/doc/comment()", "copper"},
        {"/doc", "zinc"}}},
      {"nested-siblings",
       "<doc><l><i>lithium</i><i>boron</i></l><l><i>argon</i></l></doc>",
       {{"/doc/l/i", "lithium"}, {"/doc/l/i", "boron"}, {"/doc/l/i", "argon"},
        {"/doc/l", "boron"}}},
      {"siblings-at-depth",
       "<a><b><c><d><w>tin</w><w>lead</w></d><d><w>gold</w></d></c></b></a>",
       {{"/a/b/c/d/w", "tin"}, {"/a/b/c/d/w", "lead"}, {"/a/b/c/d/w", "gold"},
        {"/a/b/c/d", "lead"}, {"/a", "gold"}}},
      {"siblings-with-attributes",
       "<doc><v id=\"silver\">mercury</v><v id=\"platinum\">titanium</v>"
       "<v id=\"osmium\"/></doc>",
       {{"/doc/v", "mercury"}, {"/doc/v", "titanium"},
        {"/doc/v/@id", "silver"}, {"/doc/v/@id", "platinum"},
        {"/doc/v/@id", "osmium"}, {"/doc/v", "osmium"}}},
      {"instructions-side-by-side", "<doc><?t bismuth?><?t cadmium?></doc>",
       {{"/doc/processing-instruction(t)", "bismuth"},
        {"/doc/processing-instruction(t)", "cadmium"}}},
  };
  return rows;
}

// Each layout indexes, and every word is found in its field and in the
// whole document, in that document alone.
TEST(ApiXmlFields, TouchingElementsOfOneNameIndexAndAreFoundInTheirFields) {
  ApiIndex ix;
  for (Layout const& l : layouts()) {
    EXPECT_EQ(add(ix, l.name, l.xml), "") << l.name;
  }
  ix.reopen();
  EXPECT_EQ(ix.count(), layouts().size());
  for (Layout const& l : layouts()) {
    for (auto const& fw : l.words) {
      std::string const what = std::string(l.name) + ": \"" + fw.second +
                               "\" in \"" + fw.first + "\"";
      EXPECT_EQ(find(ix, fw.second, fw.first), Names{l.name}) << what;
      EXPECT_EQ(find(ix, fw.second), Names{l.name}) << what;
    }
  }
  // A field holds only what lies inside its elements.
  EXPECT_EQ(find(ix, "zinc", "/doc/comment()"), Names{});
  EXPECT_EQ(find(ix, "helium", "/comment()"), Names{});
  EXPECT_EQ(find(ix, "mercury", "/doc/v/@id"), Names{});
}

// Each layout minified, highlighted: the hit of every word that stands as
// an element's whole text is marked on exactly that word's bytes.
TEST(ApiXmlFields, WordsOfTouchingElementsAreMarkedOnTheirOwnBytes) {
  ApiIndex ix;
  for (Layout const& l : layouts()) {
    ASSERT_EQ(add(ix, l.name, minified(l.xml)), "") << l.name;
  }
  int32_t document = 0;
  for (Layout const& l : layouts()) {
    ++document;
    std::string const xml = minified(l.xml);
    std::set<std::string> done;
    for (auto const& fw : l.words) {
      std::string const word = fw.second;
      size_t const at = xml.find(">" + word + "<");
      if (at == std::string::npos || !done.insert(word).second) continue;
      std::vector<ItlStOccurrence> occs;
      for (ItlStOccurrence const& o : sprobe::occurrences(ix, word))
        if (o.iDocument == document) occs.push_back(o);
      ASSERT_EQ(occs.size(), 1u) << l.name << ": " << word;
      uint32_t const start = static_cast<uint32_t>(at + 1);
      EXPECT_EQ(sprobe::marked(ix, xml, ItlEnDocumentFormat_Xml, occs),
                (std::vector<std::pair<uint32_t, uint32_t>>{
                    {start, start + static_cast<uint32_t>(word.size())}}))
          << l.name << ": " << word;
    }
  }
}

// The same with a model that names fields by the element: minified items
// of a generated file, each found in the field "item".
TEST(ApiXmlFields, ModelFieldsOfTouchingItems) {
  ApiIndex ix;
  addModel(ix, "m",
           "<XMLModel><XMLFieldDefinition name='item' locator='item'/>"
           "<XMLFieldDefinition name='t' locator='title'/></XMLModel>");
  EXPECT_EQ(add(ix, "feed",
                "<rss><channel><title>news</title>"
                "<item><title>first</title>amber</item>"
                "<item><title>second</title>basalt</item>"
                "<item/><item>chalk</item></channel></rss>",
                "m"),
            "");
  ix.reopen();
  for (char const* w : {"first", "amber", "second", "basalt", "chalk"})
    EXPECT_EQ(find(ix, w, "item"), Names{"feed"}) << w;
  EXPECT_EQ(find(ix, "news", "item"), Names{});
  EXPECT_EQ(find(ix, "news", "t"), Names{"feed"});
  EXPECT_EQ(find(ix, "second", "t"), Names{"feed"});
  EXPECT_EQ(find(ix, "basalt", "t"), Names{});
}

// ---- random trees against a brute-force answer -------------------------

// A small XML tree: an element with a name, perhaps an attribute and
// children, a word, or a comment holding a word. Written without any blank
// between tags.
struct Node {
  enum Kind { ELEMENT, WORD, COMMENT } kind = ELEMENT;
  std::string text;  // element name or word
  std::string attribute, value;  // of an element; "" none
  std::vector<Node> children;
};

char const* const kNames[] = {"a", "b", "c"};
char const* const kWords[] = {"amber", "basalt", "chalk", "dolomite",
                              "emerald", "flint", "granite", "hematite"};

Node randomElement(std::mt19937& rng, int depth) {
  Node e;
  e.text = kNames[rng() % 3];
  if (rng() % 4 == 0) {
    e.attribute = kNames[rng() % 3];
    e.value = kWords[rng() % 8];
  }
  int const count = depth >= 4 ? 0 : static_cast<int>(rng() % 4);
  for (int i = 0; i < count; ++i) {
    unsigned const pick = rng() % 10;
    bool const lastIsWord =
        !e.children.empty() && e.children.back().kind == Node::WORD;
    if (pick < 5) {
      e.children.push_back(randomElement(rng, depth + 1));
    } else if (pick < 9 && !lastIsWord) {  // two words would run together
      e.children.push_back({Node::WORD, kWords[rng() % 8], "", "", {}});
    } else {
      e.children.push_back({Node::COMMENT, kWords[rng() % 8], "", "", {}});
    }
  }
  return e;
}

void write(Node const& n, std::string& out) {
  switch (n.kind) {
    case Node::WORD:
      out += n.text;
      return;
    case Node::COMMENT:
      out += "<!--" + n.text + "-->";
      return;
    case Node::ELEMENT:
      out += "<" + n.text;
      if (!n.attribute.empty())
        out += " " + n.attribute + "=\"" + n.value + "\"";
      if (n.children.empty()) {
        out += "/>";
        return;
      }
      out += ">";
      for (Node const& c : n.children) write(c, out);
      out += "</" + n.text + ">";
      return;
  }
}

// The words of the tree by the element names they lie inside, and (under
// "") every word of the document.
void wordsByName(Node const& n, std::set<std::string> const& enclosing,
                 std::map<std::string, std::set<std::string>>& out) {
  if (n.kind != Node::ELEMENT) {
    out[""].insert(n.text);
    for (std::string const& name : enclosing) out[name].insert(n.text);
    return;
  }
  std::set<std::string> inner = enclosing;
  inner.insert(n.text);
  if (!n.attribute.empty()) {
    std::set<std::string> around = inner;
    around.insert(n.attribute);
    wordsByName({Node::WORD, n.value, "", "", {}}, around, out);
  }
  for (Node const& c : n.children) wordsByName(c, inner, out);
}

// Random trees without blanks, fields named by their element or attribute
// through a model; nested elements of one name give one field around both.
// For every name and word, the field search finds exactly the documents in
// which the word lies inside an element or attribute of that name.
TEST(ApiXmlFields, RandomTreesAgreeWithBruteForce) {
  std::mt19937 rng(testSeed());
  ApiIndex ix;
  addModel(ix, "m",
           "<XMLModel><XMLFieldDefinition name='$(NAME)' locator='*|@*'/>"
           "</XMLModel>");
  std::map<std::pair<std::string, std::string>, Names> expected;
  std::vector<Document> docs;
  std::string listing;  // every document, shown when the update fails
  for (int d = 0; d < 30; ++d) {
    Node root;
    root.text = "r";
    int const top = 1 + static_cast<int>(rng() % 4);
    for (int i = 0; i < top; ++i) root.children.push_back(randomElement(rng, 1));
    std::string xml;
    if (rng() % 2 == 0) xml += "<!--flint--><!--granite-->";
    write(root, xml);
    std::string const name = "d" + std::to_string(d);
    std::map<std::string, std::set<std::string>> words;
    wordsByName(root, {}, words);
    if (xml.compare(0, 4, "<!--") == 0) {
      words[""].insert("flint");
      words[""].insert("granite");
    }
    for (auto const& nw : words)
      for (std::string const& w : nw.second)
        expected[{nw.first, w}].insert(name);
    docs.emplace_back(name, ItlEnDocumentFormat_Xml, xml, 1208, "m");
    listing += name + ": " + xml + "\n";
  }
  ASSERT_EQ(upfix::addDocuments(ix.index, docs), "") << listing;
  ix.reopen();
  for (char const* field : {"", "r", "a", "b", "c"}) {
    for (char const* word : kWords) {
      auto it = expected.find({field, word});
      Names const want = it == expected.end() ? Names{} : it->second;
      EXPECT_EQ(find(ix, word, field), want)
          << "\"" << word << "\" in \"" << field << "\"";
    }
  }
}

// ---- real documents ------------------------------------------------------

// gdb's syscall tables: two comments before the root, then one empty
// element with attributes per call. Every table indexes as shipped and
// minified, and a call's name is found in its attribute's field.
TEST(ApiXmlFields, SyscallTablesIndexAsShippedAndMinified) {
  std::filesystem::path const dir = "/usr/share/gdb/syscalls";
  std::vector<std::filesystem::path> files;
  std::error_code ec;
  for (auto const& e : std::filesystem::directory_iterator(dir, ec))
    if (e.path().extension() == ".xml") files.push_back(e.path());
  if (files.empty()) GTEST_SKIP() << dir << " holds no XML (gdb not installed)";
  std::sort(files.begin(), files.end());
  ApiIndex ix;
  std::map<std::string, std::string> firstCall;  // document, call name
  static std::regex const call("<syscall name=\"([a-z]+)\"");
  std::vector<Document> docs;
  for (auto const& f : files) {
    std::string const xml = readFile(f.string());
    ASSERT_FALSE(xml.empty()) << f;
    std::smatch m;
    std::string const base = f.filename().string();
    for (std::string const& name : {base, base + "-minified"}) {
      std::string const text = name == base ? xml : minified(xml);
      docs.emplace_back(name, ItlEnDocumentFormat_Xml, text);
      if (std::regex_search(text, m, call)) firstCall[name] = m[1];
    }
  }
  ASSERT_EQ(upfix::addDocuments(ix.index, docs), "");
  ix.reopen();
  EXPECT_EQ(ix.count(), 2 * files.size());
  for (auto const& dc : firstCall) {
    Names found = find(ix, dc.second, "/syscalls_info/syscall/@name");
    EXPECT_EQ(found.count(dc.first), 1u) << dc.first << ": " << dc.second;
  }
}

}  // namespace
