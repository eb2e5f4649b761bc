// Tests of the structured-document parser through the real text document
// into the recording port: one table of documents and the exact events the
// index receives (text with one blank per delimiter, field boundaries,
// attribute items, warnings with their texts), the reuse of the tag finder
// between documents, the failures of startDocument, the quiet modes, and
// randomized comparisons with a naive reading of the tag grammar.
#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "dl_test_util.hpp"
#include "itl_document_input_scanner.hpp"
#include "itl_documentmodels.hpp"
#include "itl_error.hpp"
#include "itl_gpp_tag_finder.hpp"
#include "itl_gppparser.hpp"
#include "itl_index_location.hpp"
#include "itl_tldocument.hpp"
#include "ti_test_util.hpp"
#include "ti_tl_port.hpp"

namespace {

// Field title on <T>...</T>, a DATE attribute on #D...; and, in model
// "m2", an excluded field and a NUMBER attribute without end strings.
std::string const kModel =
    "<GPPModel>"
    "<GPPFieldDefinition name='title' start='&lt;T&gt;' end='&lt;/T&gt;'/>"
    "<GPPAttributeDefinition name='when' type='DATE' start='#D' end=';'/>"
    "</GPPModel>";
std::string const kModel2 =
    "<GPPModel>"
    "<GPPFieldDefinition name='hidden' exclude='YES' start='@x'/>"
    "<GPPAttributeDefinition name='count' type='NUMBER' start='@n'/>"
    "<GPPFieldDefinition name='body' start='@b'/>"
    "</GPPModel>";

void collectWarning(void* errorInfo, void* userData) {
  auto* info = static_cast<ItlClErrorInfo*>(errorInfo);
  auto* out = static_cast<std::string*>(userData);
  *out += "warning " + std::to_string(info->getReturnCode()) + " " +
          std::to_string(info->getReasonCode()) + " " +
          std::to_string(info->getAction()) + " " + info->getContext() + "\n";
}

// A model store in a temporary index directory.
struct Store {
  TempDir dir{"gppp"};
  ItlClIndexLocation location{"idx", dir.path().c_str()};
  ItlClErrorInfo storeInfo;
  ItlClDocumentModels models{location, storeInfo};
  Store() { models.onIndexFileCreate(); }
  void add(char const* name, std::string const& text) {
    models.add(name, text.data(), static_cast<unsigned>(text.size()));
  }
};

// One document through a text document into a recording port: the port's
// log, one line per event, then "text=<document text>" and the warnings
// the parser recorded.
struct Harness {
  RecordingPort port;
  CosClMemoryPool pool{65536, 65536, 256};
  ItlClTlDocument doc{port};
  TestDocumentId id{"d", 0};
  Harness() {
    doc.init(pool);
    doc.startDocument(id, CosClCCSID(1208), CosClLanguage("en"));
  }
  std::string finish(std::string const& warnings) {
    doc.endDocument();
    std::string out;
    for (auto const& line : port.log) out += line + "\n";
    return out + "text=" + port.text + "\n" + warnings;
  }
};

struct Parser {
  ItlClErrorInfo info;
  std::string warnings;
  std::u16string units;  // the UTF-16 text the port received last
  ItlClParserGpp parser;
  explicit Parser(ItlClDocumentModels const& models) : parser(info, models) {
    info.setCallback(collectWarning, &warnings);
  }

  // Runs `bytes` of `ccsid` in index modus under `model`.
  std::string run(std::string const& bytes, char const* model,
                  unsigned short ccsid = 1208) {
    warnings.clear();
    info.reset();
    Harness h;
    CosClMemoryPool scanPool(4096, 4096, 16);
    ItlClDocumentInputScanner scanner;
    ExactBytes exact(bytes);
    scanner.setInputText(scanPool, exact.data(), exact.size(),
                         CosClCCSID(ccsid));
    parser.startDocument(ItlEnParserModus_Index, &h.doc, nullptr, nullptr,
                         model);
    parser.processDocument(scanner);
    parser.endDocument();
    std::string events = h.finish(warnings);
    units.clear();
    for (auto const& part : h.port.partitions) units += part;
    return events;
  }
};

struct Row {
  char const* what;
  char const* model;
  std::string document;
  std::string events;
};

TEST(ParserGpp, WhatTheIndexReceives) {
  Store store;
  store.add("m", kModel);
  store.add("m2", kModel2);
  Parser p(store.models);
  Row const rows[] = {
      {"field between texts", "m", "abc<T>x y</T>def",
       "open 7 new\nmap field title\ntext abc \ntext x y\nfield 1 4 7\n"
       "text  def\nend\ntext=abc x y def\n"},
      {"start string inside a field is text", "m", "a<T>x<T>y</T>",
       "open 7 new\nmap field title\ntext a \ntext x<T>y\nfield 1 2 7\n"
       "text  \nend\ntext=a x<T>y \n"},
      {"failed candidate is text", "m", "a<Tb",
       "open 7 new\ntext a<Tb\nend\ntext=a<Tb\n"},
      {"end string never comes", "m", "<T>never closed",
       "open 7 new\nmap field title\ntext  \ntext never closed\n"
       "field 1 1 13\nend\ntext= never closed\n"
       "warning 4 653 100001 Tag: </T>\n"},
      {"unfinished end string is text", "m", "<T>x</",
       "open 7 new\nmap field title\ntext  \ntext x</\nfield 1 1 4\nend\n"
       "text= x</\nwarning 4 653 100001 Tag: </T>\n"},
      {"date attribute", "m", "on #D2024-01-02; ok",
       "open 7 new\nitem 1 N 20240102\ntext on  2024-01-02  ok\nend\n"
       "text=on  2024-01-02  ok\n"},
      {"start strings split over candidates", "m", "<<T>a</</T>",
       "open 7 new\nmap field title\ntext < \ntext a</\nfield 1 2 5\n"
       "text  \nend\ntext=< a</ \n"},
      {"strings without end, exclusion", "m2", "a@xsecret@bshown@n42",
       "open 7 new\nmap field hidden\ntext a \nmap field body\ntext  \n"
       "text shown\nfield 2 3 8\nitem 1 N 42\ntext  42\nend\n"
       "text=a  shown 42\n"},
      {"no model: one run of text", nullptr, "abc<T>x</T>",
       "open 7 new\ntext abc<T>x</T>\nend\ntext=abc<T>x</T>\n"
       "warning 4 654 100001 \n"},
  };
  for (Row const& r : rows)
    EXPECT_EQ(p.run(r.document, r.model), r.events) << r.what;
}

TEST(ParserGpp, SurrogatesAreJoinedOnlyInPairs) {
  Store store;
  // U+1F600 and the CJK unit U+4E2D as strings.
  store.add("s",
            "<GPPModel>"
            "<GPPFieldDefinition name='f' start='\xF0\x9F\x98\x80' "
            "end='\xE4\xB8\xAD'/>"
            "</GPPModel>");
  Parser p(store.models);
  // UTF-16BE with a mark: a pair opens the field, a lone low surrogate and
  // a high one at the very end are read as U+FFFD, one each.
  std::string doc =
      std::string("\xFE\xFF\xD8\x3D\xDE\x00\x00x\xDC\x00\x4E\x2D\x00y\xD8\x3D", 16);
  std::string events = p.run(doc, "s", 1200);
  EXPECT_EQ(p.units, std::u16string(u" x\xFFFD y\xFFFD", 6));
  // The field holds x and the replacement (three UTF-8 bytes).
  EXPECT_NE(events.find("field 1 1 5\n"), std::string::npos) << events;
  EXPECT_EQ(p.parser.getState(), 0u);
}

TEST(ParserGpp, TagFinderIsKeptPerModelName) {
  Store store;
  store.add("m", kModel);
  store.add("m2", kModel2);
  Parser p(store.models);
  p.run("x", "m");
  ItlClGppTagFinder const* finder = p.parser.getTagFinder();
  ItlClGppUTF16Spender const* spender = p.parser.getSpender();
  ASSERT_NE(finder, nullptr);
  EXPECT_EQ(finder->getTagCount(), 2u);
  p.run("<T>y</T>", "m");
  EXPECT_EQ(p.parser.getTagFinder(), finder);
  EXPECT_EQ(p.parser.getSpender(), spender);
  EXPECT_EQ(spender->getLookAhead(), 4u);
  // Another model: a finder of its strings; the spender follows the
  // longest start string.
  std::string events = p.run("@bz", "m2");
  EXPECT_NE(events.find("map field body"), std::string::npos) << events;
  EXPECT_EQ(p.parser.getTagFinder()->getTagCount(), 3u);
  EXPECT_EQ(p.parser.getSpender()->getLookAhead(), 3u);
  // Without a model: an empty finder, kept while no model comes.
  p.run("<T>", nullptr);
  finder = p.parser.getTagFinder();
  EXPECT_EQ(finder->getTagCount(), 0u);
  p.run("<T>", nullptr);
  EXPECT_EQ(p.parser.getTagFinder(), finder);
  // The default model serves a document without a model name.
  store.models.setDefaultModel("m", ItlEnDocumentFormat_Structured);
  events = p.run("<T>y</T>", nullptr);
  EXPECT_NE(events.find("map field title"), std::string::npos) << events;
  EXPECT_EQ(p.warnings, "");
}

TEST(ParserGpp, StartDocumentFailures) {
  Store store;
  store.add("m", kModel);
  // A stored model whose start strings conflict (written past the store's
  // own check) fails the document's start.
  std::string const bad[] = {
      "<GPPModel><GPPFieldDefinition name='a' start='x'/>"
      "<GPPFieldDefinition name='b' start='x'/></GPPModel>",
      "<GPPModel><GPPFieldDefinition name='a' start='x'/>"
      "<GPPFieldDefinition name='b' start='xy'/></GPPModel>",
  };
  std::string mox = kModel + bad[0] + bad[1];
  std::string mdx = "<?xml version=\"1.0\"?> <ModelDirectory>\n"
                    "<ModelEntry name=\"m\" type=\"GPP\" offset=\"0\"/>\n"
                    "<ModelEntry name=\"same\" type=\"GPP\" offset=\"" +
                    std::to_string(kModel.size()) +
                    "\"/>\n<ModelEntry name=\"prefix\" type=\"GPP\" offset=\"" +
                    std::to_string(kModel.size() + bad[0].size()) +
                    "\"/>\n</ModelDirectory>\n";
  std::string base = store.dir.path() + "/idx";
  std::ofstream(base + ".mox", std::ios::binary) << mox;
  std::ofstream(base + ".mdx", std::ios::binary) << mdx;
  store.models.onIndexFileInit();
  Parser p(store.models);
  p.run("<T>a</T>", "m");
  struct Case {
    char const* model;
    int reason;
  } const cases[] = {{"same", 650}, {"prefix", 651}, {"unknown", 202}};
  for (Case const& c : cases) {
    Harness h;
    Caught got = catchItl([&] {
      p.parser.startDocument(ItlEnParserModus_Index, &h.doc, nullptr, nullptr,
                             c.model);
    });
    EXPECT_EQ(got.reason, c.reason) << c.model;
    EXPECT_EQ(got.rc, 8) << c.model;
    // A document whose start failed reads nothing.
    CosClMemoryPool pool(4096, 4096, 16);
    ItlClDocumentInputScanner scanner;
    scanner.setInputText(pool, "x", 1, CosClCCSID(1208));
    p.parser.processDocument(scanner);
    p.parser.endDocument();
    // The next document parses under a good model.
    std::string events = p.run("<T>a</T>", "m");
    EXPECT_NE(events.find("field 1 1 2"), std::string::npos) << c.model;
  }
}

TEST(ParserGpp, OtherModesProduceNothing) {
  Store store;
  store.add("m", kModel);
  ItlClErrorInfo info;
  ItlClParserGpp parser(info, store.models);
  for (auto modus : {ItlEnParserModus_Highlight, ItlEnParserModus_OffsetMapping}) {
    CosClMemoryPool pool(4096, 4096, 16);
    ItlClDocumentInputScanner scanner;
    std::string doc = "<T>x</T>";
    scanner.setInputText(pool, doc.data(), static_cast<unsigned>(doc.size()),
                         CosClCCSID(1208));
    parser.startDocument(modus, nullptr, nullptr, nullptr, "m");
    parser.processDocument(scanner);
    parser.endDocument();
    unsigned int rest = 1;
    EXPECT_EQ(scanner.getNextBuffer(rest), nullptr);
    EXPECT_EQ(info.getReturnCode(), 0);
  }
}

// ---------------------------------------------------------------------------
// Randomized comparison with a naive reading of the grammar: outside a
// field look for any start string at each character, inside only for the
// end string; fields never nest. The reference drives a second text
// document, so both ports' logs must agree line for line.

using Chars = std::vector<U16>;  // a text as characters

// The document units as characters, a high surrogate joined only with a
// low one after it.
// The units as the document reader hands them over: a surrogate that is
// not half of a pair is read as U+FFFD.
U16 asRead(U16 units) {
  for (size_t i = 0; i < units.size(); ++i) {
    bool high = (units[i] & 0xFC00) == 0xD800, low = (units[i] & 0xFC00) == 0xDC00;
    if (high && i + 1 < units.size() && (units[i + 1] & 0xFC00) == 0xDC00)
      ++i;
    else if (high || low)
      units[i] = 0xFFFD;
  }
  return units;
}

Chars charsOf(U16 const& units) {
  Chars out;
  for (size_t i = 0; i < units.size();) {
    size_t n = (units[i] & 0xFC00) == 0xD800 && i + 1 < units.size() &&
                       (units[i + 1] & 0xFC00) == 0xDC00
                   ? 2
                   : 1;
    out.push_back(units.substr(i, n));
    i += n;
  }
  return out;
}

struct RefItem {
  std::string name;
  bool field, attribute;  // both: one start string for a field and an attribute
  Chars start, end;       // end empty: none
};

bool matchesAt(Chars const& text, size_t at, Chars const& s) {
  if (s.empty() || at + s.size() > text.size()) return false;
  for (size_t k = 0; k < s.size(); ++k)
    if (text[at + k] != s[k]) return false;
  return true;
}

// A name that lives as long as the test: the text document keeps an open
// attribute's name for its warnings.
char const* lasting(std::string const& name) {
  static std::set<std::string> names;
  return names.insert(name).first->c_str();
}

// The naive parse onto `doc`; returns whether an end string was pending.
bool referenceParse(std::vector<RefItem> const& items, Chars const& text,
                    ItlClTlDocument& doc) {
  U16 pending;
  auto flush = [&] {
    if (!pending.empty()) doc.addText(pending.data(), static_cast<unsigned>(pending.size()));
    pending.clear();
  };
  RefItem const* open = nullptr;
  for (size_t i = 0; i < text.size();) {
    if (open == nullptr) {
      RefItem const* found = nullptr;
      for (RefItem const& it : items)
        if (matchesAt(text, i, it.start)) found = &it;
      if (found == nullptr) {
        pending += text[i++];
        continue;
      }
      flush();
      doc.endField();
      doc.endAttribute();
      doc.addDelimiter();
      if (found->field) doc.startField(lasting("f" + found->name), false);
      if (found->attribute)
        doc.startAttribute(lasting("a" + found->name), ItlEnAttributeType_String,
                           false);
      i += found->start.size();
      if (!found->end.empty()) open = found;
    } else if (matchesAt(text, i, open->end)) {
      flush();
      if (open->field) doc.endField();
      if (open->attribute) doc.endAttribute();
      doc.addDelimiter();
      i += open->end.size();
      open = nullptr;
    } else {
      pending += text[i++];
    }
  }
  flush();
  return open != nullptr;
}

std::string xmlEscape(std::string const& s) {
  std::string out;
  for (char c : s) {
    if (c == '<') out += "&lt;";
    else if (c == '>') out += "&gt;";
    else if (c == '&') out += "&amp;";
    else out += c;
  }
  return out;
}

TEST(ParserGpp, AgreesWithANaiveReadingOfTheGrammar) {
  std::mt19937 rng(testSeed());
  // The alphabet: ASCII, a CJK unit and a surrogate pair (UTF-8, UTF-16).
  struct Letter {
    std::string utf8;
    U16 units;
  };
  std::vector<Letter> const letters = {
      {"a", {'a'}}, {"b", {'b'}}, {"<", {'<'}}, {"/", {'/'}}, {">", {'>'}},
      {"\xE4\xB8\xAD", {0x4E2D}}, {"\xF0\x9F\x98\x80", {0xD83D, 0xDE00}}};
  auto randomString = [&](size_t maxLen, std::string& utf8, Chars& chars) {
    size_t n = 1 + rng() % maxLen;
    for (size_t k = 0; k < n; ++k) {
      Letter const& l = letters[rng() % letters.size()];
      utf8 += l.utf8;
      chars.push_back(l.units);
    }
  };
  auto isPrefix = [](Chars const& a, Chars const& b) {
    return a.size() <= b.size() && std::equal(a.begin(), a.end(), b.begin());
  };
  Store store;
  Parser p(store.models);
  for (int model = 0; model < 60; ++model) {
    std::vector<RefItem> items;
    std::string def = "<GPPModel>";
    int count = 1 + static_cast<int>(rng() % 5);
    for (int k = 0; k < count; ++k) {
      RefItem it;
      it.name = std::to_string(k);
      std::string start, end;
      randomString(3, start, it.start);
      bool clash = false;
      for (RefItem const& o : items)
        clash |= isPrefix(o.start, it.start) || isPrefix(it.start, o.start);
      if (clash) continue;
      if (rng() % 3 != 0) randomString(3, end, it.end);
      unsigned kind = rng() % 3;
      it.field = kind != 1;
      it.attribute = kind != 0;
      std::string ends = end.empty() ? "" : " end='" + xmlEscape(end) + "'";
      if (it.field)
        def += "<GPPFieldDefinition name='f" + it.name + "' start='" +
               xmlEscape(start) + "'" + ends + "/>";
      if (it.attribute)
        def += "<GPPAttributeDefinition name='a" + it.name +
               "' type='STRING' start='" + xmlEscape(start) + "'" + ends + "/>";
      items.push_back(it);
    }
    def += "</GPPModel>";
    std::string name = "r" + std::to_string(model);
    store.add(name.c_str(), def);
    for (int d = 0; d < 25; ++d) {
      // UTF-16BE with a mark; now and then a high surrogate ends it.
      U16 units;
      size_t n = rng() % 40;
      for (size_t k = 0; k < n; ++k) units += letters[rng() % letters.size()].units;
      if (rng() % 4 == 0) units += 0xD83D;
      std::string bytes("\xFE\xFF", 2);
      for (unsigned short u : units) {
        bytes += static_cast<char>(u >> 8);
        bytes += static_cast<char>(u & 0xFF);
      }
      std::string got = p.run(bytes, name.c_str(), 1200);

      Harness h;
      bool pending = referenceParse(items, charsOf(asRead(units)), h.doc);
      std::string want = h.finish("");
      if (pending) {
        // The warning names the open string's end.
        ASSERT_NE(got.find("warning 4 653 100001 Tag: "), std::string::npos)
            << got;
        got = got.substr(0, got.find("warning "));
      }
      ASSERT_EQ(got, want) << "model " << def << "\ndocument units " << n;
    }
  }
}

// The same comparison over documents made for the parser's fast paths:
// long runs of characters that begin no start string and no end string
// (taken at once outside and inside a field), lone low and high surrogates
// in the middle of the text, and start and end strings that begin with a
// surrogate pair or a CJK unit. Each model also runs twice in a row over
// the same documents, so that the remembered unit walks of the first run
// serve the second.
TEST(ParserGpp, RunsAndLoneSurrogatesAgreeWithTheNaiveReading) {
  std::mt19937 rng(testSeed());
  struct Letter {
    std::string utf8;
    U16 units;
  };
  std::vector<Letter> const modelLetters = {
      {"a", {'a'}}, {"<", {'<'}}, {">", {'>'}}, {"x", {'x'}},
      {"\xE4\xB8\xAD", {0x4E2D}}, {"\xF0\x9F\x98\x80", {0xD83D, 0xDE00}}};
  auto randomString = [&](size_t maxLen, std::string& utf8, Chars& chars) {
    size_t n = 1 + rng() % maxLen;
    for (size_t k = 0; k < n; ++k) {
      Letter const& l = modelLetters[rng() % modelLetters.size()];
      utf8 += l.utf8;
      chars.push_back(l.units);
    }
  };
  auto isPrefix = [](Chars const& a, Chars const& b) {
    return a.size() <= b.size() && std::equal(a.begin(), a.end(), b.begin());
  };
  Store store;
  Parser p(store.models);
  for (int model = 0; model < 40; ++model) {
    std::vector<RefItem> items;
    std::string def = "<GPPModel>";
    int count = 1 + static_cast<int>(rng() % 6);
    for (int k = 0; k < count; ++k) {
      RefItem it;
      it.name = std::to_string(k);
      std::string start, end;
      randomString(3, start, it.start);
      bool clash = false;
      for (RefItem const& o : items)
        clash |= isPrefix(o.start, it.start) || isPrefix(it.start, o.start);
      if (clash) continue;
      if (rng() % 4 != 0) randomString(3, end, it.end);
      it.field = rng() % 2 == 0;
      it.attribute = !it.field;
      std::string ends = end.empty() ? "" : " end='" + xmlEscape(end) + "'";
      if (it.field)
        def += "<GPPFieldDefinition name='f" + it.name + "' start='" +
               xmlEscape(start) + "'" + ends + "/>";
      else
        def += "<GPPAttributeDefinition name='a" + it.name +
               "' type='STRING' start='" + xmlEscape(start) + "'" + ends + "/>";
      items.push_back(it);
    }
    def += "</GPPModel>";
    std::string name = "s" + std::to_string(model);
    store.add(name.c_str(), def);
    std::vector<U16> documents;
    for (int d = 0; d < 20; ++d) {
      U16 units;
      size_t pieces = rng() % 30;
      for (size_t k = 0; k < pieces; ++k) {
        switch (rng() % 6) {
          case 0:  // a run that no string begins with
            units += U16(1 + rng() % 40, static_cast<unsigned short>('y' + rng() % 2));
            break;
          case 1:  // a lone surrogate, low or high, amid the text
            units += static_cast<unsigned short>(rng() % 2 ? 0xDE00 : 0xD83D);
            break;
          default:
            units += modelLetters[rng() % modelLetters.size()].units;
            break;
        }
      }
      if (rng() % 4 == 0) units += 0xD83D;
      documents.push_back(units);
    }
    for (int pass = 0; pass < 2; ++pass) {
      for (U16 const& units : documents) {
        std::string bytes("\xFE\xFF", 2);
        for (unsigned short u : units) {
          bytes += static_cast<char>(u >> 8);
          bytes += static_cast<char>(u & 0xFF);
        }
        std::string got = p.run(bytes, name.c_str(), 1200);
        Harness h;
        bool pending = referenceParse(items, charsOf(asRead(units)), h.doc);
        std::string want = h.finish("");
        if (pending) {
          ASSERT_NE(got.find("warning 4 653 100001 Tag: "), std::string::npos)
              << got;
          got = got.substr(0, got.find("warning "));
        }
        ASSERT_EQ(got, want) << "model " << def << "\ndocument units "
                             << units.size() << " pass " << pass;
      }
    }
  }
}

}  // namespace
