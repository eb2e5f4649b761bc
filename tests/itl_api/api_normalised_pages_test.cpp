// Unicode normalisation (NFC, NFKC) of documents in single-byte code pages,
// through the exported functions. TEXT and XML documents in ISO 8859-1
// (819), windows-1252 (5348), windows-1258 (5354) and UTF-8 (1208) hold
// words with the characters normalisation reads otherwise (½ … ™ ´ ², the
// ligature U+FB01, windows-1258's combining tone marks and combining marks
// in UTF-8), each followed by the plain word "river", in an order drawn
// from the test's seed (TEST_SEED replays it); a windows-1252 HTML page
// holds U+FB01 as a numeric reference. Each word is written with a stem
// of its own, so that the documents that hold it are those of its page.
//
// An index of the typed reading (one made now) reads a document of every
// code page after its conversion, as a Unicode one: each word is found by
// a query typed in UTF-8 with the character itself, in its normalised
// form, and in the page's own bytes (a query in the page's CCSID); NFKC
// keeps the trade mark and the spacing acute apart there (their forms
// would join the word: "TeaTM" finds nothing); the
// guide's path for highlights (the CCSID written back, the document
// converted to UTF-8 with itlCpConverterConvert, the copy highlighted)
// marks exactly the bytes of every place the word or "river" stands in
// the copy. An index of the earlier reading (made before readings were
// recorded) answers as it did: the single-byte pages unnormalised (found
// by the page's own bytes, not by a normalised form that reads other
// words), UTF-8 normalised; its marks are not checked.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "itl_api.h"
#include "reading_fixture.hpp"
#include "search_probe.hpp"
#include "ti_test_util.hpp"
#include "update_fixture.hpp"

namespace {

using Names = std::set<std::string>;
using Ranges = std::vector<std::pair<uint32_t, uint32_t>>;

// A word as a page holds it and as the two normalisations read it.
struct Word {
  std::string page;  // in the page's bytes
  std::string utf8;  // the same in UTF-8, as the converter gives it
  std::string nfc;   // as NFC reads it; "": as written
  std::string nfkc = "";  // as NFKC reads it; "": as NFC
  // NFKC of an index made now keeps its symbol: reads it as NFC does.
  bool kept = false;

  std::string const& readAs(ItlEnUnicodeNormalization mode,
                            bool earlier = false) const {
    if (mode == ItlEnUnicodeNormalization_NFKC && !nfkc.empty() &&
        (earlier || !kept))
      return nfkc;
    return nfc.empty() ? utf8 : nfc;
  }
};

struct Page {
  char const* name;
  ItlTyCCSID ccsid;
  char const* xmlLabel;  // the XML declaration's encoding; null: HTML only
  std::vector<Word> words;
};

// The special characters in UTF-8.
#define HALF "\xC2\xBD"
#define ELLIPSIS "\xE2\x80\xA6"
#define TRADE "\xE2\x84\xA2"
#define ACUTE "\xC2\xB4"
#define FRACTION "\xE2\x81\x84"
#define SPACED_ACUTE " \xCC\x81"

std::vector<Page> const kPages = {
    {"iso-8859-1", 819, "ibm-819",
     {{"1\xBD", "1" HALF, "", "11" FRACTION "2"},
      {"Lat\xB4s", "Lat" ACUTE "s", "", "Lat" SPACED_ACUTE "s", true},
      {"km\xB2", "km\xC2\xB2", "", "km2"}}},
    {"windows-1252", 5348, "windows-1252",
     {{"2\xBD", "2" HALF, "", "21" FRACTION "2"},
      {"Win\x85", "Win" ELLIPSIS, "", "Win..."},
      {"Tea\x99", "Tea" TRADE, "", "TeaTM", true},
      {"Won\xB4t", "Won" ACUTE "t", "", "Won" SPACED_ACUTE "t", true}}},
    // The ligature as a numeric reference: the page has no byte for it.
    {"windows-1252 html", 5348, nullptr,
     {{"&#xFB01;re", "\xEF\xAC\x81re", "", "fire"}}},
    // Combining tone marks after a base: grave 0xCC, hook above 0xD2,
    // tilde 0xDE, acute 0xEC, dot below 0xF2 (before the circumflex of
    // the base 0xEA in canonical order).
    {"windows-1258", 5354, "windows-1258",
     {{"3\xBD", "3" HALF, "", "31" FRACTION "2"},
      {"Stop\x85", "Stop" ELLIPSIS, "", "Stop..."},
      {"Cup\x99", "Cup" TRADE, "", "CupTM", true},
      {"Can\xB4t", "Can" ACUTE "t", "", "Can" SPACED_ACUTE "t", true},
      {"Vi\xEA\xF2t", "Vi\xC3\xAA\xCC\xA3t", "Vi\xE1\xBB\x87t"},
      {"ti\xEA\xECng", "ti\xC3\xAA\xCC\x81ng", "ti\xE1\xBA\xBFng"},
      {"nha\xCC", "nha\xCC\x80", "nh\xC3\xA0"},
      {"ca\xD2", "ca\xCC\x89", "c\xE1\xBA\xA3"},
      {"nga\xDE", "nga\xCC\x83", "ng\xC3\xA3"}}},
    {"utf-8", 1208, "UTF-8",
     {{"4" HALF, "4" HALF, "", "41" FRACTION "2"},
      {"Yes" ELLIPSIS, "Yes" ELLIPSIS, "", "Yes..."},
      {"Mug" TRADE, "Mug" TRADE, "", "MugTM", true},
      {"Isn" ACUTE "t", "Isn" ACUTE "t", "", "Isn" SPACED_ACUTE "t", true},
      {"\xEF\xAC\x81nance", "\xEF\xAC\x81nance", "", "finance"},
      {"cafe\xCC\x81", "cafe\xCC\x81", "caf\xC3\xA9"},
      // The circumflex before the dot below: out of canonical order.
      {"No\xCC\x82\xCC\xA3i", "No\xCC\x82\xCC\xA3i", "N\xE1\xBB\x99i"}}},
};

bool isUnicode(Page const& p) { return p.ccsid == 1208; }

// Whether a query in the page's CCSID can give the word in its own bytes
// (not the UTF-8 page, whose queries are the UTF-8 ones; not a reference).
bool typedInPage(Page const& p) {
  return !isUnicode(p) && p.xmlLabel != nullptr;
}

std::string const kPlain = "river";

// A document of a page: its bytes as indexed and, in UTF-8, as the
// converter must give them, with every place each word (by its UTF-8
// form) and the plain word stand in the UTF-8 bytes.
struct Doc {
  std::string name;
  Page const* page;
  ItlEnDocumentFormat format;
  std::string bytes, utf8;
  std::map<std::string, Ranges> places;
};

// Every word of the page once or twice, in an order of `rng`, each with
// the plain word after it and blanks of a kind `rng` draws (spaces, a
// tab, line ends) between them all.
Doc write(Page const& page, ItlEnDocumentFormat format, std::mt19937& rng) {
  char const* kind = format == ItlEnDocumentFormat_Xml    ? " xml"
                     : format == ItlEnDocumentFormat_Html ? ""
                                                          : " text";
  Doc d{std::string(page.name) + kind, &page, format, "", "", {}};
  auto add = [&](std::string const& bytes, std::string const& utf8,
                 std::string const* word) {
    if (word != nullptr)
      d.places[*word].emplace_back(d.utf8.size(), d.utf8.size() + utf8.size());
    d.bytes += bytes;
    d.utf8 += utf8;
  };
  auto both = [&](std::string const& ascii) { add(ascii, ascii, nullptr); };
  if (format == ItlEnDocumentFormat_Xml)
    both(std::string("<?xml version=\"1.0\" encoding=\"") + page.xmlLabel +
         "\"?>\n<doc>\n");
  if (format == ItlEnDocumentFormat_Html) both("<html><body><p>");
  std::vector<Word const*> order;
  for (Word const& w : page.words) {
    order.push_back(&w);
    if (rng() % 2 == 0) order.push_back(&w);
  }
  std::shuffle(order.begin(), order.end(), rng);
  for (Word const* w : order) {
    static char const* const kBlanks[] = {" ", "  ", "\t", "\n", "\r\n"};
    add(w->page, w->utf8, &w->utf8);
    both(kBlanks[rng() % 5]);
    add(kPlain, kPlain, &kPlain);
    both(kBlanks[rng() % 5]);
  }
  if (format == ItlEnDocumentFormat_Xml) both("</doc>\n");
  if (format == ItlEnDocumentFormat_Html) both("</p></body></html>");
  return d;
}

std::vector<Doc> writeAll(std::mt19937& rng) {
  std::vector<Doc> out;
  for (Page const& p : kPages) {
    if (p.xmlLabel == nullptr) {
      out.push_back(write(p, ItlEnDocumentFormat_Html, rng));
      continue;
    }
    out.push_back(write(p, ItlEnDocumentFormat_Text, rng));
    out.push_back(write(p, ItlEnDocumentFormat_Xml, rng));
  }
  return out;
}

// `bytes` converted from `ccsid` to UTF-8 with the exported converter.
std::string convertedToUtf8(upfix::ApiIndex& ix, ItlTyCCSID ccsid,
                            std::string const& bytes) {
  if (ccsid == 1208) return bytes;
  ItlTyCpConverterHandle c = nullptr;
  EXPECT_EQ(itlHandleNewCpConverter(ix.ctx, ccsid, 1208, &c), 0) << ccsid;
  if (c == nullptr) return "";
  std::string out(bytes.size() * 4, '\0');
  uint32_t size = static_cast<uint32_t>(out.size());
  EXPECT_EQ(itlCpConverterConvert(c, bytes.data(),
                                  static_cast<uint32_t>(bytes.size()), &out[0],
                                  &size),
            0)
      << ccsid;
  out.resize(size);
  itlHandleDeleteCpConverter(&c);
  return out;
}

// The documents a search for `word`, given in `ccsid`, finds, with their
// numbers.
std::map<std::string, uint64_t> found(upfix::ApiIndex& ix,
                                      std::string const& word,
                                      ItlTyCCSID ccsid = 1208) {
  ItlTySearchStringHandle string = nullptr;
  ItlTySearchTermHandle term = nullptr;
  auto addTerm = [&](ItlTyQueryHandle query) {
    int rc = itlQuerySetNewCCSIDAndLanguage(query, "en_US", ccsid);
    if (rc < 8)
      rc = itlHandleNewSearchString(
          word.data(), static_cast<uint32_t>(word.size()), &string, ix.ctx);
    if (rc < 8) rc = itlHandleNewSearchTerm(string, &term, ix.ctx);
    if (rc < 8) rc = itlQueryAddSearchTerm(query, term);
    return rc >= 8 ? upfix::describe(ix.ei, "search term", rc) : "";
  };
  sprobe::Names names;
  std::map<std::string, uint64_t> hits;
  EXPECT_EQ(sprobe::queryNames(ix.index, nullptr, ix.ctx, ix.ei, addTerm,
                               names, &hits),
            "")
      << word;
  if (term != nullptr) itlHandleDeleteSearchTerm(&term);
  if (string != nullptr) itlHandleDeleteSearchString(&string);
  return hits;
}

Names namesOf(std::map<std::string, uint64_t> const& hits) {
  Names out;
  for (auto const& h : hits) out.insert(h.first);
  return out;
}

// The index under `mode`, of the typed reading or the earlier one, holding
// `docs`; `copies` gets each document's UTF-8 copy by the guide's path.
struct Indexed {
  upfix::ApiIndex ix;
  std::vector<std::string> copies;

  Indexed(ItlEnUnicodeNormalization mode, bool earlier,
          std::vector<Doc> const& docs)
      : ix(mode == ItlEnUnicodeNormalization_NFC
               ? "UnicodeNormalization = NFC\n"
               : "UnicodeNormalization = NFKC\n") {
    if (earlier) upfix::makeEarlierReading(ix);
    std::vector<upfix::Document> given;
    for (Doc const& d : docs)
      given.emplace_back(d.name, d.format, d.bytes, d.page->ccsid);
    std::vector<rfix::Added> added = rfix::add(ix, given);
    EXPECT_EQ(added.size(), docs.size());
    for (size_t i = 0; i < added.size() && i < docs.size(); ++i) {
      EXPECT_EQ(added[i].rc, 0) << docs[i].name << ": " << added[i].held;
      EXPECT_EQ(added[i].ccsid, docs[i].page->ccsid) << docs[i].name;
      copies.push_back(convertedToUtf8(ix, added[i].ccsid, docs[i].bytes));
    }
  }
};

// Checks that the hits of `word` (typed in UTF-8) in each TEXT and XML
// document of `hits` are marked, in its UTF-8 copy, on exactly the places
// where the word `placeKey` (its UTF-8 form) was written.
void expectMarks(Indexed& in, std::vector<Doc> const& docs,
                 std::map<std::string, uint64_t> const& hits,
                 std::string const& word, std::string const& placeKey) {
  std::vector<ItlStOccurrence> const all = sprobe::occurrences(in.ix, word);
  for (size_t i = 0; i < docs.size(); ++i) {
    Doc const& d = docs[i];
    auto const hit = hits.find(d.name);
    if (hit == hits.end() || d.format == ItlEnDocumentFormat_Html) continue;
    std::vector<ItlStOccurrence> mine;
    for (ItlStOccurrence const& o : all)
      if (static_cast<uint64_t>(o.iDocument) == hit->second) mine.push_back(o);
    std::string const& copy = in.copies[i];
    Ranges const marks = sprobe::marked(in.ix, copy, d.format, mine);
    auto const want = d.places.find(placeKey);
    ASSERT_NE(want, d.places.end()) << d.name;
    std::string shown;
    for (auto const& m : marks)
      shown += "[" + copy.substr(m.first, m.second - m.first) + "] ";
    EXPECT_EQ(marks, want->second) << d.name << " " << word << ": " << shown;
  }
}

struct Setting {
  char const* name;
  ItlEnUnicodeNormalization mode;
};

Setting const kSettings[] = {{"NFC", ItlEnUnicodeNormalization_NFC},
                             {"NFKC", ItlEnUnicodeNormalization_NFKC}};

// The names of the documents of `page` (null: of every page).
Names namesOfPage(std::vector<Doc> const& docs, Page const* page) {
  Names out;
  for (Doc const& d : docs)
    if (page == nullptr || d.page == page) out.insert(d.name);
  return out;
}

// Calls `check(page, word, the names of the page's documents)` for every
// word of every page, the word in the trace.
template <class Check>
void forEachWord(std::vector<Doc> const& docs, Check const& check) {
  for (Page const& p : kPages) {
    Names const mine = namesOfPage(docs, &p);
    for (Word const& w : p.words) {
      SCOPED_TRACE(w.utf8);
      check(p, w, mine);
    }
  }
}

// In either reading a query of the word in the page's own bytes (in the
// page's CCSID) finds the documents of the page, as the page holds it.
void expectFoundInPageBytes(Indexed& in, Page const& p, Word const& w,
                            Names const& mine) {
  if (typedInPage(p)) {
    EXPECT_EQ(namesOf(found(in.ix, w.page, p.ccsid)), mine)
        << "in the page's bytes";
  }
}

// The documents of the test's seed, indexed under NFC and under NFKC into
// an index of the typed reading or of the earlier one: `check(setting,
// index, documents)` for each, the setting in the trace.
template <class Check>
void underEachNormalisation(bool earlier, Check const& check) {
  std::mt19937 rng(testSeed());
  std::vector<Doc> const docs = writeAll(rng);
  for (Setting const& s : kSettings) {
    SCOPED_TRACE(s.name);
    Indexed in(s.mode, earlier, docs);
    check(s, in, docs);
  }
}

TEST(ApiNormalisedPages, EveryPageIsReadAsItsTextAndMarkedOnItsWords) {
  underEachNormalisation(false, [](Setting const& s, Indexed& in,
                                   std::vector<Doc> const& docs) {
    for (size_t i = 0; i < docs.size(); ++i) {
      if (docs[i].format == ItlEnDocumentFormat_Html) continue;
      EXPECT_EQ(in.copies[i], docs[i].utf8) << docs[i].name;
    }
    auto const plain = found(in.ix, kPlain);
    EXPECT_EQ(namesOf(plain), namesOfPage(docs, nullptr));
    expectMarks(in, docs, plain, kPlain, kPlain);
    forEachWord(docs, [&](Page const& p, Word const& w, Names const& mine) {
      for (std::string const& typed : {w.utf8, w.readAs(s.mode)}) {
        auto const hits = found(in.ix, typed);
        EXPECT_EQ(namesOf(hits), mine) << typed;
        expectMarks(in, docs, hits, typed, w.utf8);
      }
      if (w.kept && s.mode == ItlEnUnicodeNormalization_NFKC) {
        EXPECT_EQ(namesOf(found(in.ix, w.nfkc)), Names()) << w.nfkc;
      }
      expectFoundInPageBytes(in, p, w, mine);
    });
  });
}

TEST(ApiNormalisedPages, AnIndexOfTheEarlierReadingAnswersAsBefore) {
  underEachNormalisation(true, [](Setting const& s, Indexed& in,
                                  std::vector<Doc> const& docs) {
    EXPECT_EQ(namesOf(found(in.ix, kPlain)), namesOfPage(docs, nullptr));
    forEachWord(docs, [&](Page const& p, Word const& w, Names const& mine) {
      // A query typed in UTF-8 is normalised, the single-byte pages are
      // not: it finds them only where normalisation leaves the word as it
      // stands.
      bool const alike = w.readAs(s.mode, true) == w.utf8;
      Names const want = isUnicode(p) || alike ? mine : Names();
      for (std::string const& typed : {w.utf8, w.readAs(s.mode, true)})
        EXPECT_EQ(namesOf(found(in.ix, typed)), want) << typed;
      expectFoundInPageBytes(in, p, w, mine);
    });
  });
}

}  // namespace
