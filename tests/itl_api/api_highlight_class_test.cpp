// Every way a document's bytes and the index's positions part, highlighted
// word by word. For each transformation between the two (Korean words
// joined across blanks, tabs, wide blanks, the other spaces Unicode lists
// as White_Space and line ends; each class of ill-formed UTF-8, which the
// update reads as U+FFFD; combining marks, soft hyphens, ligatures, NFKC
// and umlaut folding, full-width letters, half-width kana with voiced
// marks, characters beyond the BMP, control bytes read as blanks, the
// White_Space characters between words and the typographic apostrophes and
// hyphens inside them) a seeded random TEXT document and XML document are
// written, word by word, and the bytes of every word are kept as it was
// written (the oracle: it knows nothing of the highlighter). Every word is
// searched through the exported query functions into a saved result of
// occurrences, and the occurrences are highlighted with
// itlHighlighterProcessDocument: each mark must cover exactly the bytes of
// a place where that word was written, and every place must be marked. The
// second test runs simpleindex and simplesearch over larger files of the
// same kinds (so that simplesearch counts the positions before its window
// itself) and checks that the text it marks >>so<< is the word. TEST_SEED
// replays a run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <string>
#include <vector>

#include "itl_api.h"
#include "search_probe.hpp"
#include "update_fixture.hpp"

namespace {

enum class Kind {
  Korean,
  IllFormed,
  Combining,
  SoftHyphen,
  Ligature,
  Nfkc,
  Folding,
  FullWidth,
  Voiced,
  Supplementary,
  Controls,
  Typed
};

struct ClassCase {
  char const* name;
  Kind kind;
  char const* ini;  // lines of [Index]
  bool xml;         // an XML document too
};

ClassCase const kCases[] = {
    {"Korean joined across blanks", Kind::Korean, "", true},
    {"ill-formed UTF-8", Kind::IllFormed, "", true},
    {"combining marks", Kind::Combining, "", true},
    {"soft hyphens", Kind::SoftHyphen, "", true},
    {"ligatures", Kind::Ligature, "", true},
    {"NFKC", Kind::Nfkc, "UnicodeNormalization = NFKC\n", true},
    {"umlaut folding", Kind::Folding, "UmlautNormalization = ON\n", true},
    {"full-width letters", Kind::FullWidth, "", true},
    {"voiced marks", Kind::Voiced, "", true},
    {"beyond the BMP", Kind::Supplementary, "", true},
    {"control bytes", Kind::Controls, "", false},
    {"spaces, apostrophes and hyphens", Kind::Typed, "", true},
    {"combining marks under NFKC", Kind::Combining, "UnicodeNormalization = NFKC\n", true},
    {"combining marks under NFC", Kind::Combining, "UnicodeNormalization = NFC\n", true},
};

std::string utf8(uint32_t c) {
  std::string s;
  if (c < 0x80) {
    s += static_cast<char>(c);
  } else if (c < 0x800) {
    s += static_cast<char>(0xC0 | (c >> 6));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    s += static_cast<char>(0xE0 | (c >> 12));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    s += static_cast<char>(0xF0 | (c >> 18));
    s += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  }
  return s;
}

// A word as written and where: its bytes and the offsets of each place.
struct Word {
  std::string bytes;
  std::vector<uint32_t> at;
};

struct Generated {
  std::string bytes;
  std::vector<Word> words;
};

// Ill-formed UTF-8 of every class the converter reads as U+FFFD, one
// U+FFFD for each byte that cannot continue the sequence.
char const* const kIllFormed[] = {
    "\xED\xA0\x80",              // an encoded surrogate
    "\xED\xA0\xBD\xED\xB8\x80",  // CESU-8: a pair of encoded surrogates
    "\xC0\xAF", "\xE0\x80\xAF",  // overlong forms
    "\xF0\x80\x80\x80",
    "\xF4\x90\x80\x80",          // beyond U+10FFFF
    "\xF5\x80\x80\x80", "\xF8\x88\x80\x80\x80",
    "\x80", "\xBF\xBF", "\xFE", "\xFF",  // bytes that start nothing
    "\xE2\x82", "\xF0\x9F\x98", "\xC3",  // cut short by a blank
};

// The White_Space characters beyond ASCII, which read as blanks.
char const* const kSpaces[] = {
    "\xC2\x85",     "\xC2\xA0",     "\xE1\x9A\x80", "\xE2\x80\x80",
    "\xE2\x80\x81", "\xE2\x80\x82", "\xE2\x80\x83", "\xE2\x80\x84",
    "\xE2\x80\x85", "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88",
    "\xE2\x80\x89", "\xE2\x80\x8A", "\xE2\x80\xA8", "\xE2\x80\xA9",
    "\xE2\x80\xAF", "\xE2\x81\x9F", "\xE3\x80\x80",
};

// Blanks that the update drops between two Hangul syllables, and line
// ends between them.
char const* const kKoreanGaps[] = {
    " ", "  ", "\t", "\xE3\x80\x80", " \xE3\x80\x80\t ", "\n", " \n ", "\r\n",
    "\xC2\xA0", "\xE2\x80\xAF \xE2\x80\x83", "\xC2\xA0\n",
};

// The generator of the documents of a class: words apart by blanks (or
// what the class puts between them), each word unique in the documents.
class Writer {
 public:
  // `repeat`: a drawn character may come again once all were drawn (the
  // words of a large document repeat; those of a small one never do).
  // Words are numbered from `firstId` on.
  Writer(Kind kind, uint32_t seed, bool repeat = false, uint32_t firstId = 0)
      : iv_kind(kind), iv_rng(seed), iv_repeat(repeat), iv_id(firstId) {
  }

  Generated write(size_t words, bool xml) {
    iv_xml = xml;
    Generated g;
    g.bytes = iv_xml ? "<doc><p>" : "";
    bool lastHangul = false;
    for (size_t i = 0; i < words; ++i) {
      bool hangul = false;
      std::string w = word(hangul);
      if (i > 0) g.bytes += gap(lastHangul && hangul);
      if (iv_xml && i > 0 && iv_rng() % 9 == 0)
        g.bytes += iv_rng() % 2 ? "</p><p>" : "</p>\n<p>";
      g.words.push_back({w, {static_cast<uint32_t>(g.bytes.size())}});
      g.bytes += w;
      lastHangul = hangul;
    }
    if (iv_xml) {
      g.bytes += "</p></doc>";
    } else if (iv_kind == Kind::IllFormed) {
      // A character cut off by the end of the document.
      char const* const cuts[] = {"", " \xE2\x82", " \xF0\x9F\x98", " \xC3"};
      g.bytes += cuts[iv_rng() % 4];
    }
    return g;
  }

 private:
  // Letters that no stemmer or folding touches; the five letters behind
  // the first tell the word's number.
  std::string core() {
    static char const kLetters[] = "bcdfghjklmnpqrtvwxz";
    uint32_t id = iv_id++;
    std::string s = "k";
    for (int i = 0; i < 5; ++i, id /= 19) s += kLetters[id % 19];
    for (uint32_t n = 1 + iv_rng() % 4; n > 0; --n)
      s += kLetters[iv_rng() % 19];
    return s;
  }
  // `core` with `inserts` put behind random letters of it (never the
  // first; the last only `atEnd`: a soft hyphen there ends the word).
  std::string sprinkle(std::string const& c,
                       std::vector<std::string> const& inserts,
                       bool atEnd = true) {
    std::string s(1, c[0]);
    for (size_t i = 1; i < c.size(); ++i) {
      s += c[i];
      if ((atEnd || i + 1 < c.size()) && iv_rng() % 3 == 0)
        s += inserts[iv_rng() % inserts.size()];
    }
    return s;
  }
  std::string word(bool& hangul) {
    hangul = false;
    std::string c = core();
    switch (iv_kind) {
      case Kind::Korean:
        if (iv_rng() % 5 == 0 || !fresh(iv_hangul, 3)) return c;
        hangul = true;
        return drawn(iv_hangul, 0xAC00, 11172, 1 + iv_rng() % 3);
      case Kind::Combining:
        return sprinkle(c, {"\xCC\x81", "\xCC\x88", "\xCC\xA3", "\xCC\x81\xCC\xA3"});
      case Kind::SoftHyphen:
        return sprinkle(c, {"\xC2\xAD"}, false);
      case Kind::Ligature:
      case Kind::Nfkc:
        return sprinkle(c, {"\xEF\xAC\x81", "\xEF\xAC\x82", "\xEF\xAC\x80",
                            "e\xCC\x81", "\xC3\xA9"});
      case Kind::Folding:
        return sprinkle(c, {"\xC3\xBC", "\xC3\x9F", "\xC3\xB6", "\xC3\x84"});
      case Kind::FullWidth: {
        // The first letter stays ASCII: a line end between two full-width
        // letters joins them, as between Han (ApiLineEnds), so a word is
        // never parted from the one before by a line end alone.
        std::string s(1, c[0]);
        for (char ch : c.substr(1))
          s += iv_rng() % 2 ? utf8(0xFF41 + (ch - 'a')) : std::string(1, ch);
        return s;
      }
      case Kind::Voiced: {
        if (iv_rng() % 3 != 0) return c;
        // Half-width kana with voiced and semi-voiced marks, and kana of
        // the k- and h-rows without them: drawn so that none repeats.
        static char const* const kKana[] = {
            "\xEF\xBD\xB6\xEF\xBE\x9E", "\xEF\xBD\xB7\xEF\xBE\x9E",
            "\xEF\xBD\xB8\xEF\xBE\x9E", "\xEF\xBD\xB9\xEF\xBE\x9E",
            "\xEF\xBD\xBA\xEF\xBE\x9E", "\xEF\xBE\x8A\xEF\xBE\x9F",
            "\xEF\xBE\x8B\xEF\xBE\x9F", "\xEF\xBE\x8C\xEF\xBE\x9F",
            "\xEF\xBE\x8D\xEF\xBE\x9E", "\xEF\xBE\x8E\xEF\xBE\x9E",
            "\xEF\xBD\xB3\xEF\xBE\x9E", "\xEF\xBD\xBB\xEF\xBE\x9E",
            "\xEF\xBD\xB6", "\xEF\xBD\xB7", "\xEF\xBE\x8A", "\xEF\xBE\x8B"};
        if (!fresh(iv_kana, 2)) return c;
        std::string s;
        for (uint32_t n = 1 + iv_rng() % 2; n > 0; --n) {
          if (iv_kana.empty()) refill(iv_kana, 0, 16);
          s += kKana[iv_kana.back()];
          iv_kana.pop_back();
        }
        return s;
      }
      case Kind::Supplementary:
        if (iv_rng() % 3 == 0 && fresh(iv_wide, 2))
          return drawn(iv_wide, 0x20000, 3000, 1 + iv_rng() % 2);
        return c;
      case Kind::Typed:
        // Read as the ASCII apostrophe and hyphen-minus; never at the end,
        // where a search word's punctuation ends nothing.
        return sprinkle(c, {"\xE2\x80\x99", "\xE2\x80\x9B", "\xE2\x80\x90",
                            "\xE2\x80\x91", "'", "-"},
                        false);
      case Kind::IllFormed:
      case Kind::Controls:
        return c;
    }
    return c;
  }
  // A pool never drawn from is full; one drawn empty is filled again only
  // with `repeat`. True when `n` can be drawn.
  bool fresh(std::vector<uint32_t>& pool, size_t n) {
    return pool.size() >= n || iv_repeat || !iv_drawn.count(&pool);
  }
  void refill(std::vector<uint32_t>& pool, uint32_t first, uint32_t count) {
    pool.clear();
    for (uint32_t c = first; c < first + count; ++c) pool.push_back(c);
    std::shuffle(pool.begin(), pool.end(), iv_rng);
    iv_drawn.insert(&pool);
  }
  // `n` characters of first..first + count - 1, drawn without repeats
  // until all were drawn.
  std::string drawn(std::vector<uint32_t>& pool, uint32_t first,
                    uint32_t count, uint32_t n) {
    std::string s;
    for (; n > 0; --n) {
      if (pool.empty()) refill(pool, first, count);
      s += utf8(pool.back());
      pool.pop_back();
    }
    return s;
  }
  std::string gap(bool betweenHangul) {
    std::string g = gapOfKind(betweenHangul);
    return iv_rng() % 12 == 0 ? g + "\n" : g;
  }
  std::string gapOfKind(bool betweenHangul) {
    switch (iv_kind) {
      case Kind::Korean:
        return betweenHangul || iv_rng() % 4 == 0
                   ? kKoreanGaps[iv_rng() % std::size(kKoreanGaps)]
                   : " ";
      case Kind::IllFormed: {
        if (iv_rng() % 2) return " ";
        std::string s = " ";
        for (uint32_t n = 1 + iv_rng() % 3; n > 0; --n)
          s += kIllFormed[iv_rng() % std::size(kIllFormed)];
        return s + " ";
      }
      case Kind::Supplementary:
        // An emoji between words: a pair of surrogates that is no letter.
        return iv_rng() % 3 == 0 ? " \xF0\x9F\x98\x80 " : " ";
      case Kind::Controls: {
        std::string s;
        for (uint32_t n = 1 + iv_rng() % 3; n > 0; --n)
          s += static_cast<char>(1 + iv_rng() % 31);
        return s;
      }
      case Kind::Typed: {
        std::string s;
        for (uint32_t n = 1 + iv_rng() % 2; n > 0; --n)
          s += iv_rng() % 4 == 0 ? " " : kSpaces[iv_rng() % std::size(kSpaces)];
        return s;
      }
      default:
        return " ";
    }
  }

  Kind iv_kind;
  std::mt19937 iv_rng;
  bool iv_repeat;
  uint32_t iv_id;
  bool iv_xml = false;
  // Hangul syllables, kana and characters beyond the BMP, drawn without
  // repeats (a small document's words are never found inside another).
  std::vector<uint32_t> iv_hangul, iv_wide, iv_kana;
  std::set<std::vector<uint32_t> const*> iv_drawn;  // pools filled once
};

// The occurrences of `word`, per document number, as the exported search
// saves them (itl_api.h, point 12).
std::map<int32_t, std::vector<ItlStOccurrence>> occurrencesByDocument(
    upfix::ApiIndex& ix, std::string const& word) {
  std::map<int32_t, std::vector<ItlStOccurrence>> out;
  for (ItlStOccurrence const& o : sprobe::occurrences(ix, word))
    out[o.iDocument].push_back(o);
  return out;
}

// Bytes shown with the non-printable ones in hex, for failure messages.
std::string shown(std::string const& s) {
  std::string out;
  char hex[8];
  for (unsigned char c : s) {
    if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    }
  }
  return out;
}

TEST(ApiHighlightClass, EveryWordIsMarkedOnItsOwnBytes) {
  uint32_t const seed = static_cast<uint32_t>(testSeed());
  for (size_t k = 0; k < std::size(kCases); ++k) {
    ClassCase const& c = kCases[k];
    SCOPED_TRACE(std::string(c.name) + ", seed " + std::to_string(seed));
    upfix::ApiIndex ix(c.ini);
    struct Doc {
      std::string name;
      ItlEnDocumentFormat format;
      Generated g;
    };
    std::vector<Doc> docs;
    Writer w(c.kind, seed * 31u + static_cast<uint32_t>(k));
    for (bool xml : {false, true}) {
      if (xml && !c.xml) continue;
      docs.push_back({xml ? "x" : "t",
                      xml ? ItlEnDocumentFormat_Xml : ItlEnDocumentFormat_Text,
                      w.write(60, xml)});
    }
    std::vector<upfix::Document> added;
    for (Doc const& d : docs) added.emplace_back(d.name, d.format, d.g.bytes);
    ASSERT_EQ(upfix::addDocuments(ix.index, added), "");
    // Document numbers by the documents' first words.
    std::map<int32_t, size_t> byNumber;
    for (size_t d = 0; d < docs.size(); ++d) {
      auto found = occurrencesByDocument(ix, docs[d].g.words[0].bytes);
      ASSERT_EQ(found.size(), 1u) << shown(docs[d].g.words[0].bytes);
      byNumber[found.begin()->first] = d;
    }
    for (size_t d = 0; d < docs.size(); ++d) {
      Doc const& doc = docs[d];
      SCOPED_TRACE(doc.format == ItlEnDocumentFormat_Xml ? "XML" : "TEXT");
      for (Word const& word : doc.g.words) {
        auto found = occurrencesByDocument(ix, word.bytes);
        // Found in this document (and, the words being unique, no other).
        std::set<std::pair<uint32_t, uint32_t>> want;
        for (uint32_t at : word.at)
          want.emplace(at, at + static_cast<uint32_t>(word.bytes.size()));
        std::set<std::pair<uint32_t, uint32_t>> got;
        for (auto const& [number, occs] : found) {
          ASSERT_EQ(byNumber.count(number), 1u) << shown(word.bytes);
          ASSERT_EQ(byNumber[number], d) << shown(word.bytes);
          // Marked as the guide says (weight 0, the index's word rule 1);
          // a failure is recorded there.
          auto marks = sprobe::marked(ix, doc.g.bytes, doc.format, occs);
          ASSERT_EQ(marks.size(), occs.size()) << shown(word.bytes);
          for (auto const& h : marks) {
            ASSERT_LE(h.first, h.second);
            ASSERT_LE(h.second, doc.g.bytes.size());
            EXPECT_TRUE(want.count(h))
                << "searched " << shown(word.bytes) << " marked "
                << shown(doc.g.bytes.substr(h.first, h.second - h.first))
                << " at " << h.first;
            got.insert(h);
          }
        }
        EXPECT_EQ(got, want) << "searched " << shown(word.bytes);
        if (::testing::Test::HasFailure()) return;
      }
    }
  }
}

#ifdef TI_EXAMPLES_BIN
// The length of the White_Space character beyond ASCII at `at` in `s`,
// 0 when none stands there.
size_t spaceAt(std::string const& s, size_t at) {
  for (char const* space : kSpaces) {
    size_t const n = std::strlen(space);
    if (s.compare(at, n, space) == 0) return n;
  }
  return 0;
}

// True when `mark` is `word`, or `word` with blanks and markup inside it:
// a search for characters that are no letters (kana, Hangul) also finds
// them apart by blanks or tags, and then marks from the first to the last.
// A mark never starts or ends with a blank or markup.
bool marksWord(std::string const& mark, std::string const& word) {
  if (mark == word) return true;
  auto edge = [](unsigned char c) {
    return c <= 0x20 || c == '<' || c == '>';
  };
  if (mark.empty() || edge(mark.front()) || edge(mark.back()) ||
      spaceAt(mark, 0) != 0)
    return false;
  std::string inner;
  for (size_t i = 0; i < mark.size();) {
    unsigned char c = static_cast<unsigned char>(mark[i]);
    size_t const space = spaceAt(mark, i);
    if (space != 0 && i + space == mark.size()) return false;
    if (c <= 0x20) {
      ++i;
    } else if (space != 0) {
      i += space;
    } else if (c == '<') {
      size_t close = mark.find('>', i);
      if (close == std::string::npos) return false;
      i = close + 1;
    } else {
      inner += mark[i++];
    }
  }
  return inner == word;
}

// Runs `command` in a shell; its standard output, and its exit status in
// *status.
std::string run(std::string const& command, int* status) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (p == nullptr) {
    *status = -1;
    return out;
  }
  char buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
  *status = pclose(p);
  return out;
}

// simplesearch over files of every class, TEXT large enough that the hit
// lies pieces behind the start (simplesearch counts the positions before
// its window itself, handing the library only what it cannot count), XML
// through the library: for the last word of each file and one at random
// of each TEXT file, every text marked >>so<< is the word (its characters
// may stand apart by blanks or tags where a search finds them so), and
// the file where it was written is among those shown. Words of a large file may repeat (a shorter word
// inside a longer one too): every mark of one is still the word.
TEST(ApiHighlightClass, SimplesearchMarksTheWordsItFinds) {
  uint32_t const seed = static_cast<uint32_t>(testSeed());
  TempDir dir{"highlight_class", fastTempParent()};
  std::string const docs = dir / "docs";
  ASSERT_EQ(mkdir(docs.c_str(), 0755), 0);
  struct Sample {
    std::string file, word;
  };
  std::vector<Sample> samples;
  std::mt19937 pick(seed);
  for (size_t k = 0; k < std::size(kCases); ++k) {
    ClassCase const& c = kCases[k];
    if (c.ini[0] != '\0') continue;  // simpleindex makes default indexes
    Writer w(c.kind, seed * 31u + static_cast<uint32_t>(k), true,
             static_cast<uint32_t>(k) * 40000);
    for (bool xml : {false, true}) {
      if (xml && !c.xml) continue;
      Generated g = w.write(xml ? 800 : 15000, xml);
      std::string const name =
          "c" + std::to_string(k) + (xml ? ".xml" : ".txt");
      ASSERT_TRUE(writeFile(docs + "/" + name, g.bytes));
      size_t const n = g.words.size();
      // The last word, and one at random in TEXT (a run of simplesearch
      // costs a tenth of a second).
      samples.push_back({"docs/" + name, g.words[n - 1].bytes});
      if (!xml) samples.push_back({"docs/" + name, g.words[pick() % n].bytes});
    }
  }
  // Korean in EUC-KR, declared in XML (the library converts, simplesearch
  // converts back from the CCSID recorded): words behind a wide blank and
  // a tab the update drops.
  ASSERT_TRUE(writeFile(
      docs + "/euckr.xml",
      "<?xml version=\"1.0\" encoding=\"EUC-KR\"?>\n<d>\xB4\xEB\xC7\xD1"
      "\xB9\xCE\xB1\xB9\xC0\xC7 \xBC\xF6\xB5\xB5\xB4\xC2 \xBC\xAD\xBF\xEF"
      "\xC0\xCC\xB8\xE7\xA1\xA1\xB0\xA1\xC0\xE5 \xC5\xAB\t\xB5\xB5\xBD\xC3"
      "\xC0\xCC\xB4\xD9 trailingkr</d>\n"));
  for (char const* word : {"\xEC\x84\x9C\xEC\x9A\xB8\xEC\x9D\xB4\xEB\xA9\xB0",
                           "\xEA\xB0\x80\xEC\x9E\xA5",
                           "\xEB\x8F\x84\xEC\x8B\x9C\xEC\x9D\xB4\xEB\x8B\xA4",
                           "trailingkr"})
    samples.push_back({"docs/euckr.xml", word});
  std::string const bin = TI_EXAMPLES_BIN;
  int status = 0;
  std::string out = run("cd '" + dir.path() + "' && '" + bin +
                            "/simpleindex' ix docs 2>&1",
                        &status);
  ASSERT_EQ(status, 0) << out;
  for (Sample const& s : samples) {
    SCOPED_TRACE("seed " + std::to_string(seed) + ", " + s.file +
                 ", searched " + shown(s.word));
    // The word in single quotes; an apostrophe in it closes them for
    // one quoted apostrophe.
    std::string quoted = "'";
    for (char ch : s.word)
      quoted += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
    quoted += "'";
    out = run("cd '" + dir.path() + "' && '" + bin + "/simplesearch' ix " +
                  quoted + " 2>&1",
              &status);
    ASSERT_EQ(status, 0) << out;
    // A line "  <score>  <name>" for each document, the marked line of the
    // file under it.
    std::istringstream lines(out);
    std::string line, document;
    bool written = false;
    while (std::getline(lines, line)) {
      if (line.compare(0, 4, "    ") != 0) {
        size_t name = line.rfind("  ");
        document = name == std::string::npos ? "" : line.substr(name + 2);
        continue;
      }
      size_t from = 0, marks = 0;
      for (;;) {
        // A mark behind markup (">>>"): no word starts with '>'.
        size_t open = line.find(">>", from);
        if (open == std::string::npos) break;
        while (open + 2 < line.size() && line[open + 2] == '>') ++open;
        size_t close = line.find("<<", open + 2);
        ASSERT_NE(close, std::string::npos) << shown(line);
        std::string const mark = line.substr(open + 2, close - open - 2);
        EXPECT_TRUE(marksWord(mark, s.word))
            << "marked " << shown(mark) << " in " << document;
        ++marks;
        from = close + 2;
      }
      EXPECT_GT(marks, 0u) << document << ": " << shown(line);
      if (document == s.file) written = true;
    }
    EXPECT_TRUE(written) << out;
    if (::testing::Test::HasFailure()) return;
  }
}
#endif

}  // namespace
