// Spaces, apostrophes and hyphens as a reader sees them. Through the
// exported functions, for every character Unicode lists as White_Space,
// the typographic apostrophes U+2018, U+2019 and U+201B and the hyphens
// U+2010 and U+2011, in TEXT, HTML (the character as it stands, its numeric
// reference and, where there is one, its named reference), XML, and the
// single-byte pages that hold them (A0 in ISO 8859-1 and windows-1252, 91
// and 92 in windows-1252): each document is found by the words typed with
// the ASCII character and still by the character itself, the two words are
// never one, and the highlighter marks the document's own bytes, the
// character inside the mark. The ASCII apostrophe and hyphen answer as
// before, and Korean words are joined across a no-break space as across a
// blank. An index of the earlier reading (made before readings were
// recorded) keeps every one of them but the ASCII blanks and U+3000 as a
// character of its own, for documents indexed into it now too.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "charset_oracle.hpp"
#include "itl_api.h"
#include "reading_fixture.hpp"
#include "search_probe.hpp"
#include "update_fixture.hpp"

namespace {

using Names = std::set<std::string>;
using charsets::utf8;
using rfix::found;

std::string hexOf(uint32_t c) {
  char b[16];
  std::snprintf(b, sizeof b, "U+%04X", c);
  return b;
}

struct Typed {
  uint32_t c;
  char ascii;         // what a user types for it
  char const* named;  // an HTML reference by name, or null
};

// Every White_Space character (the ASCII ones too), then the apostrophes
// and hyphens a word processor writes.
Typed const kTyped[] = {
    {0x0009, ' ', nullptr},   {0x000A, ' ', nullptr},
    {0x000B, ' ', nullptr},   {0x000C, ' ', nullptr},
    {0x000D, ' ', nullptr},   {0x0020, ' ', nullptr},
    {0x0085, ' ', nullptr},   {0x00A0, ' ', "nbsp"},
    {0x1680, ' ', nullptr},   {0x2000, ' ', nullptr},
    {0x2001, ' ', nullptr},   {0x2002, ' ', "ensp"},
    {0x2003, ' ', "emsp"},    {0x2004, ' ', "emsp13"},
    {0x2005, ' ', "emsp14"},  {0x2006, ' ', nullptr},
    {0x2007, ' ', "numsp"},   {0x2008, ' ', "puncsp"},
    {0x2009, ' ', "thinsp"},  {0x200A, ' ', "hairsp"},
    {0x2028, ' ', nullptr},   {0x2029, ' ', nullptr},
    {0x202F, ' ', nullptr},   {0x205F, ' ', "MediumSpace"},
    {0x3000, ' ', nullptr},   {0x2018, '\'', "lsquo"},
    {0x2019, '\'', "rsquo"},  {0x201B, '\'', nullptr},
    {0x2010, '-', "hyphen"},   {0x2011, '-', nullptr},
};

// Two letters that tell the character's row apart in its words.
std::string tag(size_t i) {
  return {static_cast<char>('b' + i / 19), static_cast<char>('b' + i % 19)};
}

struct Written {
  std::string name;
  ItlEnDocumentFormat format;
  std::string bytes;  // as indexed, in `ccsid`
  ItlTyCCSID ccsid;
  std::string utf8;   // the bytes in UTF-8
  size_t row;         // of kTyped
  std::string left, right;
};

// "see <left><c><right> now" for row i, in every form that holds c.
std::vector<Written> writeAll() {
  std::vector<Written> out;
  for (size_t i = 0; i < std::size(kTyped); ++i) {
    Typed const& t = kTyped[i];
    std::string const left = "lef" + tag(i), right = "rig" + tag(i);
    // `c` as the document holds it, in `ccsid`.
    auto add = [&](std::string form, ItlEnDocumentFormat format,
                   std::string const& c, ItlTyCCSID ccsid = 1208) {
      auto body = [&](std::string const& c) {
        std::string b = "see " + left + c + right + " now";
        if (format == ItlEnDocumentFormat_Xml) return "<doc>" + b + "</doc>";
        if (format == ItlEnDocumentFormat_Html) return "<p>" + b + "</p>";
        return b;
      };
      out.push_back({hexOf(t.c) + " " + form, format, body(c), ccsid,
                     body(ccsid == 1208 ? c : utf8(t.c)), i, left, right});
    };
    char ref[16];
    std::snprintf(ref, sizeof ref, "&#%u;", t.c);
    add("text", ItlEnDocumentFormat_Text, utf8(t.c));
    add("html", ItlEnDocumentFormat_Html, utf8(t.c));
    // A browser reads &#128; to &#159; as windows-1252 (&#133; is "...").
    if (t.c < 0x80 || t.c > 0x9F)
      add("html numeric", ItlEnDocumentFormat_Html, ref);
    if (t.named != nullptr)
      add("html named", ItlEnDocumentFormat_Html,
          std::string("&") + t.named + ";");
    // XML reads a carriage return as a line end (its reference stays
    // one) and holds no other control character.
    if (t.c >= 0x20 || t.c == 0x09 || t.c == 0x0A)
      add("xml", ItlEnDocumentFormat_Xml, utf8(t.c));
    if (t.c == 0x0D) add("xml", ItlEnDocumentFormat_Xml, ref);
    if (t.c == 0x00A0) {
      add("latin-1", ItlEnDocumentFormat_Text, "\xA0", 819);
      add("windows-1252", ItlEnDocumentFormat_Text, "\xA0", 5348);
      add("html windows-1252", ItlEnDocumentFormat_Html, "\xA0", 5348);
    }
    if (t.c == 0x0085) add("latin-1", ItlEnDocumentFormat_Text, "\x85", 819);
    if (t.c == 0x2018) add("windows-1252", ItlEnDocumentFormat_Text, "\x91", 5348);
    if (t.c == 0x2019) {
      add("windows-1252", ItlEnDocumentFormat_Text, "\x92", 5348);
      add("xml windows-1252", ItlEnDocumentFormat_Xml, "\x92", 5348);
    }
  }
  return out;
}

// The byte ranges the highlighter marks for `occs` in `doc`, in its UTF-8
// form (the highlighter reads TEXT and XML in UTF-8).
std::vector<std::pair<uint32_t, uint32_t>> marked(
    upfix::ApiIndex& ix, Written const& doc,
    std::vector<ItlStOccurrence> occs) {
  return sprobe::marked(ix, doc.utf8, doc.format, std::move(occs));
}

// Adds every written document to `ix` in one transaction ("" or the
// failure).
std::string addAll(upfix::ApiIndex& ix, std::vector<Written> const& docs) {
  std::vector<upfix::Document> added;
  for (Written const& d : docs)
    added.emplace_back(d.name, d.format, d.bytes, d.ccsid);
  return upfix::addDocuments(ix.index, added);
}

// The hit `hit` in `d` is marked as one span from the first byte of
// `left` to the last of `right` (HTML documents have no highlights).
void expectMarkedFromTo(upfix::ApiIndex& ix, Written const& d,
                        ItlStOccurrence const& hit, std::string const& left,
                        std::string const& right) {
  if (d.format == ItlEnDocumentFormat_Html) return;
  auto const marks = marked(ix, d, {hit});
  uint32_t const start = static_cast<uint32_t>(d.utf8.find(left));
  uint32_t const end = static_cast<uint32_t>(d.utf8.find(right) + right.size());
  ASSERT_EQ(marks.size(), 1u);
  EXPECT_EQ(marks[0], std::make_pair(start, end))
      << d.utf8.substr(marks[0].first, marks[0].second - marks[0].first);
}

// The documents of row i, in the order they were written (and added).
std::vector<Written const*> ofRow(std::vector<Written> const& docs,
                                  size_t i) {
  std::vector<Written const*> out;
  for (Written const& d : docs)
    if (d.row == i) out.push_back(&d);
  return out;
}

TEST(ApiTypedCharacters, EachIsFoundAsTypedAndMarkedOnItsOwnBytes) {
  std::vector<Written> const docs = writeAll();
  upfix::ApiIndex ix;
  ASSERT_EQ(addAll(ix, docs), "");
  for (size_t i = 0; i < std::size(kTyped); ++i) {
    Typed const& t = kTyped[i];
    SCOPED_TRACE(hexOf(t.c));
    std::vector<Written const*> const mine = ofRow(docs, i);
    Names want;
    for (Written const* d : mine) want.insert(d->name);
    std::string const left = mine[0]->left, right = mine[0]->right;
    std::string const typed = left + t.ascii + right;
    EXPECT_EQ(found(ix, typed), want);
    EXPECT_EQ(found(ix, left + utf8(t.c) + right), want);
    EXPECT_EQ(found(ix, "see " + typed + " now"), want);
    // The character parts the two words, as the ASCII one does.
    EXPECT_EQ(found(ix, left), want);
    EXPECT_EQ(found(ix, right), want);
    EXPECT_EQ(found(ix, left + right), Names());
    // One hit in each document (in the order they were added), from the
    // first word's first letter to the last word's last; the same
    // positions in all of them.
    std::vector<ItlStOccurrence> hits = sprobe::occurrences(ix, typed);
    ASSERT_EQ(hits.size(), mine.size());
    for (size_t k = 0; k < mine.size(); ++k) {
      Written const& d = *mine[k];
      SCOPED_TRACE(d.name);
      EXPECT_EQ(hits[k].iPosition, hits[0].iPosition);
      EXPECT_EQ(hits[k].usLength, hits[0].usLength);
      expectMarkedFromTo(ix, d, hits[k], left, right);
    }
  }
}

// An index made before readings were recorded answers as it did, for
// every document indexed into it now: a character beyond ASCII other than
// the ideographic space is a character of its own there. The words typed
// with the ASCII character find none of its documents, the words with the
// character itself find all of them, and their marks lie on the document's
// own bytes.
TEST(ApiTypedCharacters, AnIndexOfTheEarlierReadingKeepsEachAsACharacter) {
  std::vector<Written> const docs = writeAll();
  upfix::ApiIndex ix;
  upfix::makeEarlierReading(ix);
  ASSERT_EQ(addAll(ix, docs), "");
  for (size_t i = 0; i < std::size(kTyped); ++i) {
    Typed const& t = kTyped[i];
    if (t.c < 0x80 || t.c == 0x3000) continue;  // blanks in every reading
    SCOPED_TRACE(hexOf(t.c));
    std::vector<Written const*> const mine = ofRow(docs, i);
    Names want;
    for (Written const* d : mine) want.insert(d->name);
    std::string const left = mine[0]->left, right = mine[0]->right;
    std::string const itself = left + utf8(t.c) + right;
    EXPECT_EQ(found(ix, itself), want);
    EXPECT_EQ(found(ix, left + t.ascii + right), Names());
    std::vector<ItlStOccurrence> hits = sprobe::occurrences(ix, itself);
    ASSERT_EQ(hits.size(), mine.size());
    for (size_t k = 0; k < mine.size(); ++k) {
      Written const& d = *mine[k];
      SCOPED_TRACE(d.name);
      expectMarkedFromTo(ix, d, hits[k], left, right);
    }
  }
}

// The ASCII apostrophe and hyphen keep their meaning: a word holding one
// is found as typed, never as the letters without it, and the typographic
// forms are found by it too.
TEST(ApiTypedCharacters, AsciiApostropheAndHyphenAnswerAsBefore) {
  upfix::ApiIndex ix;
  ASSERT_EQ(
      upfix::addDocuments(
          ix.index,
          {{"ascii", ItlEnDocumentFormat_Text, "I can't wear a t-shirt"},
           {"typographic", ItlEnDocumentFormat_Text,
            "I can\xE2\x80\x99t wear a t\xE2\x80\x91shirt"},
           {"other", ItlEnDocumentFormat_Text,
            "I cant wear a tshirt, can t wear a t shirt"}}),
      "");
  Names const both{"ascii", "typographic"};
  EXPECT_EQ(found(ix, "can't"), both);
  EXPECT_EQ(found(ix, "t-shirt"), both);
  EXPECT_EQ(found(ix, "can\xE2\x80\x99t"), both);
  EXPECT_EQ(found(ix, "t\xE2\x80\x90shirt"), both);
  EXPECT_EQ(found(ix, "cant"), Names{"other"});
  EXPECT_EQ(found(ix, "tshirt"), Names{"other"});
  // The same hits in both.
  for (char const* word : {"can't", "t-shirt"}) {
    std::vector<ItlStOccurrence> hits = sprobe::occurrences(ix, word);
    ASSERT_EQ(hits.size(), 2u) << word;
    EXPECT_EQ(hits[0].iPosition, hits[1].iPosition) << word;
    EXPECT_EQ(hits[0].usLength, hits[1].usLength) << word;
  }
}

// A leading apostrophe as a word processor writes it: "'90s" typed finds
// "‘90s" (U+2018, what autocorrect puts before a leading apostrophe) as it
// finds "’90s" and "'90s", and the marks cover the apostrophe.
TEST(ApiTypedCharacters, ALeadingApostropheIsFoundInEachForm) {
  upfix::ApiIndex ix;
  std::vector<std::string> const bytes = {"in the \xE2\x80\x98" "90s now",
                                          "in the \xE2\x80\x99" "90s now",
                                          "in the '90s now"};
  ASSERT_EQ(upfix::addDocuments(
                ix.index, {{"left", ItlEnDocumentFormat_Text, bytes[0]},
                           {"right", ItlEnDocumentFormat_Text, bytes[1]},
                           {"ascii", ItlEnDocumentFormat_Text, bytes[2]}}),
            "");
  Names const all{"left", "right", "ascii"};
  EXPECT_EQ(found(ix, "'90s"), all);
  EXPECT_EQ(found(ix, "\xE2\x80\x98" "90s"), all);
  std::vector<ItlStOccurrence> hits = sprobe::occurrences(ix, "the '90s");
  ASSERT_EQ(hits.size(), 3u);
  for (size_t k = 0; k < 3; ++k) {
    auto const marks =
        sprobe::marked(ix, bytes[k], ItlEnDocumentFormat_Text, {hits[k]});
    ASSERT_EQ(marks.size(), 1u);
    EXPECT_EQ(marks[0], std::make_pair(3u, static_cast<uint32_t>(
                                               bytes[k].size() - 4)))
        << bytes[k];
  }
}

// Korean words are joined across every space as across a blank: the
// words typed with a blank, or with a no-break space, find them all at the
// same positions, and the mark covers the space.
TEST(ApiTypedCharacters, KoreanJoinsAcrossEverySpace) {
  std::string const han = "\xED\x95\x9C\xEA\xB5\xAD";  // two syllables
  std::string const eo = "\xEC\x96\xB4";
  upfix::ApiIndex ix;
  std::vector<upfix::Document> docs;
  std::vector<std::string> bytes;
  for (uint32_t c : {0x20u, 0xA0u, 0x202Fu, 0x2003u, 0x3000u}) {
    bytes.push_back("x " + han + utf8(c) + eo + " y");
    docs.emplace_back(hexOf(c), ItlEnDocumentFormat_Text, bytes.back());
  }
  ASSERT_EQ(upfix::addDocuments(ix.index, docs), "");
  Names all;
  for (upfix::Document const& d : docs) all.insert(d.name);
  EXPECT_EQ(found(ix, han + " " + eo), all);
  EXPECT_EQ(found(ix, han + "\xC2\xA0" + eo), all);
  std::vector<ItlStOccurrence> hits = sprobe::occurrences(ix, han + " " + eo);
  ASSERT_EQ(hits.size(), docs.size());
  for (size_t k = 0; k < docs.size(); ++k) {
    SCOPED_TRACE(docs[k].name);
    EXPECT_EQ(hits[k].iPosition, hits[0].iPosition);
    EXPECT_EQ(hits[k].usLength, hits[0].usLength);
    auto const marks =
        sprobe::marked(ix, bytes[k], ItlEnDocumentFormat_Text, {hits[k]});
    ASSERT_EQ(marks.size(), 1u);
    EXPECT_EQ(marks[0],
              std::make_pair(2u, static_cast<uint32_t>(bytes[k].size() - 2)));
  }
}

}  // namespace
