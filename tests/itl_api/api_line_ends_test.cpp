// Line ends. An index made now reads a line end as the blank a reader
// sees, but between two characters of scripts written without spaces
// between words (Han, kana), where a word broken at the line end stays
// whole: an access log's sizes and addresses, a table's cells written a
// line each and a list's prices are words of their own, under either word
// rule (TreatNumbersAsWords OFF and ON), a Korean phrase and jamo
// wrapped at a line end are found as typed, full-width digits and letters
// broken in Japanese are found whole, and Arabic-Indic and Persian digits
// are numbers whose line ends leave every later mark on its word, with
// UnicodeNormalization NONE and NFKC alike. Every
// script's punctuation parts the words beside it (ApiScriptWords). The
// indexes made by the releases before (tests/itl_api/data/line_ends,
// line_ends_korean, line_ends_numbers, script_words, digit_line_ends,
// symbol_digits)
// keep their readings: they answer as their releases did, also for
// documents indexed into them now. The answers are erfAnswer's
// (tools/earlier_reading_fixture.h).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "earlier_reading.hpp"
#include "itl_api.h"
#include "ti_test_util.hpp"
#include "update_fixture.hpp"

namespace {

// A code page of the table: the CCSID a document is given, the XML
// declaration's label, and which of the Japanese, Chinese and Korean
// lines it can write.
struct Page {
  char const* name;
  ItlTyCCSID ccsid;
  char const* label;
  bool japanese, chinese, korean, arabic;
};

Page const kPages[] = {
    {"cp1252", 5348, "windows-1252", false, false, false, false},
    {"utf8", 1208, "UTF-8", true, true, true, true},
    {"utf16", 1200, "UTF-16", true, true, true, true},
    {"sjis", 943, "Shift_JIS", true, false, false, false},
    {"eucjp", 954, "EUC-JP", true, false, false, false},
    {"euckr", 970, nullptr, false, false, true, false},
    {"cp949", 1363, "windows-949", false, false, true, false},
    {"ebcdic500", 500, nullptr, false, false, false, false},
    {"ebcdic939", 939, nullptr, true, false, false, false},
};

struct Ending {
  char const* name;
  char const* bytes;
};

Ending const kEndings[] = {
    {"lf", "\n"}, {"crlf", "\r\n"}, {"blanks", "  \t\n"}, {"emptyline", "\n\r\n"}};

#define KANJI "\xE6\x9D\xB1\xE4\xBA\xAC\xE9\x83\xBD\xE3\x81\xAE\xE5\xA4\xA9"  // 東京都の天
#define KANA "\xE6\xB0\x97\xE3\x81\xAF\xE6\x99\xB4\xE3\x82\x8C"  // 気は晴れ
#define HAN "\xE4\xB8\xAD\xE5\x8D\x8E\xE4\xBA\xBA\xE6\xB0\x91\xE5\x85\xB1"  // 中华人民共
#define HAN2 "\xE5\x92\x8C\xE5\x9B\xBD"  // 和国
#define SEOUL "\xEC\x84\x9C\xEC\x9A\xB8\xED\x8A\xB9\xEB\xB3\x84\xEC\x8B\x9C"  // 서울특별시
#define INGU "\xEC\x9D\xB8\xEA\xB5\xAC\xEB\x8A\x94"  // 인구는
#define DAEHAN "\xEB\x8C\x80\xED\x95\x9C\xEB\xAF\xBC\xEA\xB5\xAD\xEC\x9D\x98"  // 대한민국의
#define SUDO "\xEC\x88\x98\xEB\x8F\x84"  // 수도
#define KKK "\xE3\x85\x8B\xE3\x85\x8B\xE3\x85\x8B"  // ㅋㅋㅋ
#define HH "\xE3\x85\x8E\xE3\x85\x8E"  // ㅎㅎ
#define KAKAKU "\xE4\xBE\xA1\xE6\xA0\xBC\xE3\x81\xAF"  // 価格は
#define ENDESU "\xE5\x86\x86\xE3\x81\xA7\xE3\x81\x99"  // 円です
#define FW567 "\xEF\xBC\x95\xEF\xBC\x96\xEF\xBC\x97"  // ５６７
#define FW8 "\xEF\xBC\x98"  // ８
#define FWAB "\xEF\xBC\xA1\xEF\xBC\xA2"  // ＡＢ
#define FWCD "\xEF\xBC\xA3\xEF\xBC\xA4"  // ＣＤ
#define RAQM "\xD8\xB1\xD9\x82\xD9\x85"  // رقم
#define AR0123 "\xD9\xA0\xD9\xA1\xD9\xA2\xD9\xA3"  // ٠١٢٣
#define AR4567 "\xD9\xA4\xD9\xA5\xD9\xA6\xD9\xA7"  // ٤٥٦٧
#define WALSANA "\xD9\x88\xD8\xA7\xD9\x84\xD8\xB3\xD9\x86\xD8\xA9"  // والسنة
#define FA0123 "\xDB\xB0\xDB\xB1\xDB\xB2\xDB\xB3"  // ۰۱۲۳
#define FA4567 "\xDB\xB4\xDB\xB5\xDB\xB6\xDB\xB7"  // ۴۵۶۷
#define SAL "\xD8\xB3\xD8\xA7\xD9\x84"  // سال

// The lines of every document, in UTF-8: Arabic-Indic numbers apart on
// one line, Arabic-Indic and Persian digits at line ends (one next line
// starting with a bracket), before every other line, whose words are then
// marked after them; a number at each
// line end beside the next line's number, decimals, an address, numbers
// beside brackets, letters; then the broken Japanese and Chinese words,
// full-width digits and letters broken in Japanese, the wrapped Korean
// phrases (one after a full stop) and Hangul jamo wrapped in a chat line.
std::vector<std::string> linesOf(Page const& p) {
  std::vector<std::string> lines;
  if (p.arabic)
    lines.insert(lines.end(), {"\xD9\xA1\xD9\xA0 \xD9\xA2\xD9\xA0 \xD9\xA3\xD9\xA0",  // ١٠ ٢٠ ٣٠
                               RAQM " " AR0123, AR4567 " " WALSANA, FA0123, "(" FA4567 ") " SAL});
  lines.insert(lines.end(), {"size 2326", "10.0.0.7 ok", "pay 9.50", "10 items",
                             "total (42)", "[64] more", "value 9.5", "1 after", "alpha",
                             "beta"});
  if (p.japanese)
    lines.insert(lines.end(), {KANJI, KANA, KAKAKU FW567, FW8 ENDESU, FWAB, FWCD ENDESU});
  if (p.chinese) lines.insert(lines.end(), {HAN, HAN2});
  if (p.korean) lines.insert(lines.end(), {SEOUL, INGU, DAEHAN ".", SUDO, KKK, HH " " SUDO});
  return lines;
}

// A query and the documents it finds: every one, those with the Japanese,
// Chinese, Korean or Arabic lines, or none.
enum class Finds { All, Japanese, Chinese, Korean, Arabic, None };
struct Query {
  char const* text;
  Finds finds;
};

Query const kQueries[] = {
    {"2326", Finds::All},          {"10.0.0.7", Finds::All},
    {"9.50", Finds::All},          {"10", Finds::All},
    {"42", Finds::All},            {"64", Finds::All},
    {"9.5", Finds::All},           {"1", Finds::All},
    {"alpha", Finds::All},         {"beta", Finds::All},
    {"2326 10.0.0.7", Finds::All}, {"9.50 10", Finds::All},
    {"9.5 1", Finds::All},
    {"alpha beta", Finds::All},    {"232610.0.0.7", Finds::None},
    {"9.5010", Finds::None},       {"9.51", Finds::None},
    {"alphabeta", Finds::None},    {KANJI "\xE6\xB0\x97", Finds::Japanese},
    {"\xE5\xA4\xA9\xE6\xB0\x97", Finds::Japanese},
    {HAN HAN2, Finds::Chinese},
    // No hit spans a line end.
    {"610", Finds::None},          {"5010", Finds::None},
    {SEOUL, Finds::Korean},        {INGU, Finds::Korean},
    {DAEHAN, Finds::Korean},       {SUDO, Finds::Korean},
    {SEOUL " " INGU, Finds::Korean},
    {DAEHAN ". " SUDO, Finds::Korean},
    {SEOUL INGU, Finds::None},     {DAEHAN SUDO, Finds::None},
    {"\xEC\x8B\x9C\xEC\x9D\xB8", Finds::None},  // 시인, across the line end
    // Arabic-Indic and Persian digits are numbers, parted at a line end.
    {AR0123, Finds::Arabic},       {AR4567, Finds::Arabic},
    {FA0123, Finds::Arabic},       {FA4567, Finds::Arabic},
    {WALSANA, Finds::Arabic},      {SAL, Finds::Arabic},
    {AR0123 " " AR4567, Finds::Arabic},
    {AR0123 AR4567, Finds::None},  {FA0123 FA4567, Finds::None},
    // Jamo wrapped at a line end are two words, as on one line.
    {KKK, Finds::Korean},          {HH, Finds::Korean},
    {KKK " " HH, Finds::Korean},   {KKK HH, Finds::None},
    // Full-width digits and letters join like the Han and kana around them.
    {FW567 FW8, Finds::Japanese},  {FWAB FWCD, Finds::Japanese},
    {FW567 " " FW8, Finds::None},  {FWAB " " FWCD, Finds::None},
};

// `bytes` of CCSID `from` converted to `to` with the exported converter,
// into at most `room` bytes.
std::string converted(upfix::IndexHandle& h, ItlTyCCSID from, ItlTyCCSID to,
                      std::string const& bytes, size_t room) {
  ItlTyCpConverterHandle c = nullptr;
  EXPECT_EQ(itlHandleNewCpConverter(h.ctx, from, to, &c), 0) << from << " to " << to;
  if (c == nullptr) return "";
  std::string out(room, '\0');
  uint32_t size = static_cast<uint32_t>(out.size());
  EXPECT_EQ(itlCpConverterConvert(c, bytes.data(), static_cast<uint32_t>(bytes.size()),
                                  &out[0], &size),
            0)
      << from << " to " << to;
  out.resize(size);
  itlHandleDeleteCpConverter(&c);
  return out;
}

// `utf8` converted to `ccsid` with the exported converter.
std::string convertedFromUtf8(upfix::IndexHandle& h, ItlTyCCSID ccsid,
                              std::string const& utf8) {
  if (ccsid == 1208) return utf8;
  return converted(h, 1208, ccsid, utf8, utf8.size() * 4 + 16);
}

// `bytes` of `ccsid` converted to UTF-8 with the exported converter.
std::string utf8From(upfix::IndexHandle& h, ItlTyCCSID ccsid, std::string const& bytes) {
  return converted(h, ccsid, 1208, bytes, bytes.size() * 3 + 16);
}

// Makes <dir>/indexes and <dir>/work and writes <dir>/template.ini:
// RespectCase OFF, UnicodeNormalization `normalization`, BlockMode OFF and
// the lines `v4` more of [IndexV4]. Returns the template's path.
std::string indexFolders(TempDir const& dir, std::string const& normalization,
                         std::string const& v4) {
  std::filesystem::create_directories(dir / "indexes");
  std::filesystem::create_directories(dir / "work");
  std::string const templ = dir / "template.ini";
  writeFile(templ, "[IndexId]\nVersion = 4.6\n[Index]\nRespectCase = OFF\n"
                   "UnicodeNormalization = " + normalization +
                       "\n[IndexV4]\nBlockMode = OFF\n" + v4);
  return templ;
}

// A document of the table and what it holds.
struct TableDoc {
  std::string name, utf8, bytes;
  ItlEnDocumentFormat format;
  Page const* page;
};

// Every format, page and line end, the lines joined by the line end.
std::vector<TableDoc> tableDocuments(upfix::IndexHandle& h) {
  std::vector<TableDoc> docs;
  for (Page const& p : kPages)
    for (Ending const& e : kEndings) {
      std::string body;
      for (std::string const& l : linesOf(p)) body += l + e.bytes;
      std::string const stem = std::string(p.name) + "." + e.name;
      std::string const decl =
          p.label == nullptr ? ""
                             : std::string("<?xml version=\"1.0\" encoding=\"") +
                                   p.label + "\"?>\n";
      struct {
        char const* ext;
        ItlEnDocumentFormat format;
        std::string text;
      } const forms[] = {
          {"txt", ItlEnDocumentFormat_Text, body},
          {"html", ItlEnDocumentFormat_Html, "<html><body><p>" + body + "</p></body></html>"},
          {"xml", ItlEnDocumentFormat_Xml, decl + "<d>" + body + "</d>"},
          // A structured document without a model: one run of text.
          {"gpp", ItlEnDocumentFormat_Structured, body},
      };
      for (auto const& f : forms) {
        // An XML declaration names every page but EUC-KR, which the
        // parser takes for windows-949.
        if (f.format == ItlEnDocumentFormat_Xml && p.label == nullptr && p.ccsid == 970)
          continue;
        std::string const bytes = convertedFromUtf8(h, p.ccsid, f.text);
        docs.push_back({stem + "." + f.ext, f.text, bytes, f.format, &p});
      }
    }
  return docs;
}

// The columns of an erfAnswer: names, hits, marks.
std::vector<std::string> columnsOf(std::string const& answer) {
  std::vector<std::string> columns;
  std::stringstream in(answer);
  for (std::string c; std::getline(in, c, '\t');) columns.push_back(c);
  return columns;
}

// Every mark of `marks` (erfAnswer's third column: "<name>=<start>+<length>,...")
// covers the bytes of `word` in the UTF-8 text that `textOf` gives for the
// document's name; with `acrossLines` blanks and line ends inside a mark
// are left out first (a word broken at a line end is marked whole).
template <class TextOf>
void expectMarksOnTheWord(std::string const& marks, std::string const& word, bool acrossLines,
                          TextOf textOf) {
  std::stringstream all(marks);
  for (std::string m; all >> m && m != "-";) {
    size_t const eq = m.find('=');
    ASSERT_NE(eq, std::string::npos) << m;
    std::string const* utf8 = textOf(m.substr(0, eq));
    ASSERT_NE(utf8, nullptr) << m;
    std::stringstream ranges(m.substr(eq + 1));
    for (std::string r; std::getline(ranges, r, ',');) {
      size_t const plus = r.find('+');
      ASSERT_NE(plus, std::string::npos) << m;
      size_t const start = std::stoul(r.substr(0, plus));
      size_t const length = std::stoul(r.substr(plus + 1));
      ASSERT_LE(start + length, utf8->size()) << m;
      std::string marked = utf8->substr(start, length);
      if (acrossLines)
        marked.erase(std::remove_if(marked.begin(), marked.end(),
                                    [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }),
                     marked.end());
      EXPECT_EQ(erfix::escaped(marked), erfix::escaped(word)) << m.substr(0, eq) << " " << r;
    }
  }
}

// A line end is a blank but between characters of scripts written without
// spaces, in every format, page and line end: each number at a line end
// is found on its own and in a phrase with the next line's word, never
// joined to it; letters as before; the Japanese and Chinese words broken
// at the line end are found whole. The highlighter marks each word found
// on its own bytes (in the UTF-8 the document reads as).
// Under NFKC, which makes full-width forms ASCII and compatibility jamo
// conjoining ones, the line end reads as the document writes it: the
// answers and marks are those without normalisation.
class ApiLineEnds
    : public testing::TestWithParam<std::tuple<char const*, char const*>> {};

TEST_P(ApiLineEnds, ALineEndPartsWordsButInScriptsWithoutSpaces) {
  char const* const numbersAsWords = std::get<0>(GetParam());
  TempDir dir("api_line_ends", fastTempParent());
  std::string const templ =
      indexFolders(dir, std::get<1>(GetParam()),
                   std::string("TreatNumbersAsWords = ") + numbersAsWords + "\n");
  std::string const indexes = dir / "indexes";
  std::string const work = dir / "work";
  upfix::IndexHandle h(indexes, "ix", work.c_str());
  ASSERT_LT(itlIndexCreate(h.index, templ.c_str()), 8);
  // The highlighter counts by the index's word rule.
  erfWordRule = std::string(numbersAsWords) == "ON" ? 0 : 1;
  std::vector<TableDoc> const table = tableDocuments(h);
  std::vector<upfix::Document> given;
  std::vector<ErfDocument> probe;
  for (TableDoc const& d : table) {
    given.emplace_back(d.name, d.format, d.bytes, d.page->ccsid);
    // The highlighter reads a structured document without a model as text.
    probe.push_back(ErfDocument{const_cast<char*>("lines"), const_cast<char*>(d.name.c_str()),
                                d.format == ItlEnDocumentFormat_Structured
                                    ? ItlEnDocumentFormat_Text
                                    : d.format,
                                d.page->ccsid, const_cast<char*>(d.bytes.data()),
                                d.bytes.size()});
  }
  ASSERT_EQ(upfix::addDocuments(h.index, given), "");
  EXPECT_NE(readFile(indexes + "/ix.ini").find("CharacterReading = 8"), std::string::npos);
  std::map<std::string, TableDoc const*> byName;
  for (TableDoc const& d : table) byName[d.name] = &d;
  for (Query const& q : kQueries) {
    std::set<std::string> want;
    for (TableDoc const& d : table)
      if (q.finds == Finds::All || (q.finds == Finds::Japanese && d.page->japanese) ||
          (q.finds == Finds::Chinese && d.page->chinese) ||
          (q.finds == Finds::Korean && d.page->korean) ||
          (q.finds == Finds::Arabic && d.page->arabic))
        want.insert(d.name);
    std::vector<std::string> const columns =
        columnsOf(erfix::answer(h, q.text, probe, work));
    ASSERT_FALSE(columns.empty()) << q.text;
    std::set<std::string> found;
    std::stringstream names(columns[0]);
    for (std::string n; names >> n;)
      if (n != "-") found.insert(n);
    EXPECT_EQ(found, want) << "query " << erfix::escaped(q.text);
    // The marks of a word found on its own fall on its bytes.
    if (columns.size() < 3 || std::string(q.text).find(' ') != std::string::npos) continue;
    // A Japanese or Chinese word broken at a line end is marked whole, the
    // line end inside its mark.
    expectMarksOnTheWord(columns[2], q.text,
                         q.finds == Finds::Japanese || q.finds == Finds::Chinese,
                         [&](std::string const& name) -> std::string const* {
                           TableDoc const* d = byName[name];
                           if (d == nullptr) return nullptr;
                           return d->page->ccsid == 1208 ? &d->bytes : &d->utf8;
                         });
  }
}

INSTANTIATE_TEST_SUITE_P(
    TreatNumbersAsWords, ApiLineEnds,
    testing::Combine(testing::Values("OFF", "ON"), testing::Values("NONE", "NFKC")),
    [](testing::TestParamInfo<std::tuple<char const*, char const*>> const& info) {
      return std::string(std::get<0>(info.param)) + "_" + std::get<1>(info.param);
    });

// Indexes made by the releases before keep their readings: every query
// answers as that release answered, its marks included; and so do its
// documents indexed into it now under other names, also after a merge.
//   line_ends (0682677, reading 4): "232610.0.0.7" finds the access log,
//     "10.0.0.7" nothing;
//   line_ends_korean (bd922e5, reading 5): the Hangul words wrapped at a
//     line end are one word, the phrase a reader sees finds only the copy
//     on one line;
//   line_ends_numbers (bd922e5, reading 5, TreatNumbersAsWords = ON): a
//     number at a line end and the next line's number are one word;
//   script_words (d575d819, reading 6): Ethiopic, Khmer and other scripts'
//     punctuation joined to the word before it ("ናት።" one word),
//     compatibility jamo joined at a line end, full-width digits and
//     letters parted at a Japanese line end;
//   digit_line_ends (d575d819, reading 6): Arabic-Indic and Persian digits
//     at line ends. The documents and hits are as made; the marks that
//     release recorded fell one character early after each such line end
//     (its highlighter took the digits for no word's characters), and
//     every mark now falls on the word's own bytes;
//   symbol_digits (0771d74b, reading 7; OFF and ON, NONE and NFKC): a
//     currency sign touching a number ("1000៛", "฿100") a letter of it,
//     which the number alone does not find, and the digits of Thai,
//     Devanagari and other scripts letters, which under ON join the
//     letters beside them.
struct EarlierFixture {
  char const* folder;
  char const* index;
  char const* reading;
  int wordRule;
  bool marksAsMade = true;
};

// The answer without its marks (the last of erfAnswer's three columns).
std::string withoutMarks(std::string const& answer) {
  std::vector<std::string> const columns = columnsOf(answer);
  if (columns.size() != 3) return answer;
  return columns[0] + "\t" + columns[1];
}

class ApiLineEndsEarlier : public testing::TestWithParam<EarlierFixture> {};

TEST_P(ApiLineEndsEarlier, AnIndexMadeBeforeAnswersAsItsReleaseDid) {
  EarlierFixture const& fx = GetParam();
  erfWordRule = fx.wordRule;
  erfix::Copy copy(fx.folder);
  erfix::Documents docs(fx.folder, fx.index, true);
  std::vector<upfix::Document> copies;
  for (size_t i = 0; i < docs.count; ++i) {
    ErfDocument const& d = docs.listed[i];
    copies.emplace_back(erfix::kCopyPrefix + std::string(d.name), d.format,
                        std::string(d.bytes, d.length), d.ccsid);
  }
  std::vector<erfix::Recorded> const recorded =
      erfix::recordedIn(fx.folder, std::string("answers-") + fx.index + ".txt");
  ASSERT_FALSE(recorded.empty());
  // The UTF-8 text the highlighter reads of each document, copies too.
  std::map<std::string, std::string> utf8Of;
  if (!fx.marksAsMade) {
    upfix::IndexHandle h(copy.indexes, fx.index, copy.work.c_str());
    for (size_t i = 0; i < docs.count; ++i) {
      ErfDocument const& d = docs.listed[i];
      std::string const bytes(d.bytes, d.length);
      utf8Of[d.name] = utf8Of[erfix::kCopyPrefix + std::string(d.name)] =
          d.ccsid == 1208 ? bytes : utf8From(h, d.ccsid, bytes);
    }
  }
  // As recorded; where the recorded marks are not kept, the documents
  // and hits as recorded and every mark of a word on that word's bytes.
  auto expectAnswer = [&](std::string const& got, std::string const& want,
                          erfix::Recorded const& r, char const* when) {
    if (fx.marksAsMade) {
      EXPECT_EQ(got, want) << when << ", query " << erfix::escaped(r.query);
      return;
    }
    EXPECT_EQ(withoutMarks(got), withoutMarks(want)) << when << ", query "
                                                     << erfix::escaped(r.query);
    std::vector<std::string> const columns = columnsOf(got);
    if (columns.size() == 3 && r.query.find(' ') == std::string::npos)
      expectMarksOnTheWord(columns[2], r.query, false,
                           [&](std::string const& name) -> std::string const* {
                             auto const at = utf8Of.find(name);
                             return at == utf8Of.end() ? nullptr : &at->second;
                           });
  };
  {
    upfix::IndexHandle h(copy.indexes, fx.index, copy.work.c_str());
    std::vector<ErfDocument> const own(docs.listed, docs.listed + docs.count);
    for (erfix::Recorded const& r : recorded)
      expectAnswer(erfix::answer(h, r.query, own, copy.work), r.answer, r, "as made");
    ASSERT_EQ(upfix::addDocuments(h.index, copies), "");
    for (erfix::Recorded const& r : recorded)
      expectAnswer(erfix::answer(h, r.query, docs.all, copy.work),
                   erfix::withCopies(r.answer), r, "with the copies");
    ASSERT_EQ(upfix::mergeIndex(h), "");
  }
  upfix::IndexHandle h(copy.indexes, fx.index, copy.work.c_str());
  for (erfix::Recorded const& r : recorded)
    expectAnswer(erfix::answer(h, r.query, docs.all, copy.work),
                 erfix::withCopies(r.answer), r, "after a merge");
  EXPECT_NE(readFile(copy.indexes + "/" + fx.index + ".ini")
                .find(std::string("CharacterReading = ") + fx.reading),
            std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, ApiLineEndsEarlier,
    testing::Values(EarlierFixture{"line_ends", "lines", "4", 1},
                    EarlierFixture{"line_ends_korean", "korean", "5", 1},
                    EarlierFixture{"line_ends_numbers", "numbers", "5", 0},
                    EarlierFixture{"script_words", "scripts", "6", 1},
                    EarlierFixture{"digit_line_ends", "digits", "6", 1, false},
                    EarlierFixture{"symbol_digits/signs", "signs", "7", 1},
                    EarlierFixture{"symbol_digits/signson", "signson", "7", 0},
                    EarlierFixture{"symbol_digits/signsnfkc", "signsnfkc", "7", 1},
                    EarlierFixture{"symbol_digits/signsonnfkc", "signsonnfkc", "7", 0}),
    [](testing::TestParamInfo<EarlierFixture> const& info) {
      return std::string(info.param.index);
    });

// An index made now reads the same documents as a reader of each script
// sees them (the script_words fixture's, indexed again): the Ethiopic
// word space, full stop, comma and semicolon, the Khmer khan and
// bariyoosan, the Sinhala kunddaliya, the Canadian syllabics full stop,
// the Balinese carik siki, the Thai fongman and angkhankhu, the Limbu and
// Tai Tham marks part the words beside them, each found alone and marked
// on its bytes; jamo wrapped at a line end are two words (UTF-8, UTF-16,
// EUC-KR); full-width digits and letters broken at a Japanese line end are
// one word, marked whole (UTF-8, UTF-16, Shift-JIS, EUC-JP). Under NFKC
// alike, though it makes full-width forms ASCII and compatibility jamo
// conjoining ones: the line ends read as the document writes them.
class ApiScriptWords : public testing::TestWithParam<char const*> {};

TEST_P(ApiScriptWords, AnIndexMadeNowReadsEveryCharacterByItsScript) {
  erfWordRule = 1;
  erfix::Documents docs("script_words", "scripts");
  TempDir dir("api_script_words", fastTempParent());
  std::string const templ = indexFolders(dir, GetParam(), "");
  std::string const indexes = dir / "indexes";
  std::string const work = dir / "work";
  upfix::IndexHandle h(indexes, "ix", work.c_str());
  ASSERT_LT(itlIndexCreate(h.index, templ.c_str()), 8);
  std::vector<upfix::Document> given;
  std::map<std::string, std::string> utf8Of;
  for (size_t i = 0; i < docs.count; ++i) {
    ErfDocument const& d = docs.listed[i];
    std::string const bytes(d.bytes, d.length);
    given.emplace_back(d.name, d.format, bytes, d.ccsid);
    utf8Of[d.name] = d.ccsid == 1208 ? bytes : utf8From(h, d.ccsid, bytes);
  }
  ASSERT_EQ(upfix::addDocuments(h.index, given), "");
  EXPECT_NE(readFile(indexes + "/ix.ini").find("CharacterReading = 8"), std::string::npos);
  std::vector<ErfDocument> const own(docs.listed, docs.listed + docs.count);
  std::set<std::string> const ethiopic = {"ethiopic.html", "ethiopic.txt"};
  std::set<std::string> const others = {"others.txt"};
  std::set<std::string> const jamo = {"jamo.html", "jamo.txt", "jamo16.txt", "jamoeuc.txt"};
  std::set<std::string> const wide = {"fullwidth.html", "fullwidth.txt", "fullwidth16.txt",
                                      "fullwidthsjis.txt", "fullwidtheuc.txt"};
  struct {
    std::string query;
    std::set<std::string> finds;
  } const table[] = {
      {"\xE1\x8A\x93\xE1\x89\xB5", ethiopic},                          // ናት
      {"\xE1\x88\xB0\xE1\x88\x8B\xE1\x88\x9D", ethiopic},              // ሰላም
      {"\xE1\x88\x88\xE1\x8B\x93\xE1\x88\x88\xE1\x88\x9D", ethiopic},  // ለዓለም
      {"\xE1\x8B\xAD\xE1\x88\x81\xE1\x8A\x95", ethiopic},              // ይሁን
      {"\xE1\x89\xA1\xE1\x8A\x93", ethiopic},                          // ቡና
      // The word space a character of its own, as between "2,5": typed
      // with the words, it finds them.
      {"\xE1\x88\xB0\xE1\x88\x8B\xE1\x88\x9D\xE1\x8D\xA1\xE1\x88\x88\xE1\x8B\x93\xE1\x88\x88\xE1\x88\x9D",
       ethiopic},
      {"\xE1\x9E\x81\xE1\x9F\x92\xE1\x9E\x98\xE1\x9F\x82\xE1\x9E\x9A", others},  // ខ្មែរ
      {"\xE1\x9E\x87\xE1\x9E\xB6", others},                                      // ជា
      {"\xE0\xB6\xBD\xE0\xB6\x82\xE0\xB6\x9A\xE0\xB7\x8F", others},              // ලංකා
      {"\xE1\x90\x8A\xE1\x90\x83", others},                                      // ᐊᐃ
      {"\xE1\xAC\xA9\xE1\xAC\xAE\xE1\xAC\xB6", others},                          // ᬩᬮᬶ
      {"\xE0\xB9\x84\xE0\xB8\x97\xE0\xB8\xA2", others},                          // ไทย
      {"\xE1\xA4\x95\xE1\xA4\xA0", others},                                      // ᤕᤠ
      {"\xE1\xA8\xA0\xE1\xA9\xA3", others},                                      // ᨠᩣ
      {"\xE3\x85\x8B\xE3\x85\x8B\xE3\x85\x8B \xE3\x85\x8E\xE3\x85\x8E", jamo},  // ㅋㅋㅋ ㅎㅎ
      {"\xE3\x85\x8B\xE3\x85\x8B\xE3\x85\x8B\xE3\x85\x8E\xE3\x85\x8E", {}},
      {"\xEF\xBC\x91\xEF\xBC\x92\xEF\xBC\x93\xEF\xBC\x94", wide},  // １２３４
      {"\xEF\xBC\xA1\xEF\xBC\xA2\xEF\xBC\xA3\xEF\xBC\xA4", wide},  // ＡＢＣＤ
      {"\xEF\xBC\x91\xEF\xBC\x92\xEF\xBC\x93 \xEF\xBC\x94", {}},
  };
  for (auto const& row : table) {
    std::vector<std::string> const columns = columnsOf(erfix::answer(h, row.query, own, work));
    ASSERT_FALSE(columns.empty()) << erfix::escaped(row.query);
    std::set<std::string> found;
    std::stringstream names(columns[0]);
    for (std::string n; names >> n;)
      if (n != "-") found.insert(n);
    EXPECT_EQ(found, row.finds) << "query " << erfix::escaped(row.query);
    if (columns.size() == 3 && row.query.find(' ') == std::string::npos)
      expectMarksOnTheWord(columns[2], row.query, true,
                           [&](std::string const& name) -> std::string const* {
                             auto const at = utf8Of.find(name);
                             return at == utf8Of.end() ? nullptr : &at->second;
                           });
  }
}

INSTANTIATE_TEST_SUITE_P(UnicodeNormalization, ApiScriptWords, testing::Values("NONE", "NFKC"),
                         [](testing::TestParamInfo<char const*> const& info) {
                           return std::string(info.param);
                         });

}  // namespace
