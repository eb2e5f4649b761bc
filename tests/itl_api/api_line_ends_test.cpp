// Line ends. An index made now reads a line end as the blank a reader
// sees, but between two characters of scripts written without spaces
// between words (Han, kana), where a word broken at the line end stays
// whole: an access log's sizes and addresses, a table's cells written a
// line each and a list's prices are words of their own, under either word
// rule (TreatNumbersAsWords OFF and ON), and a Korean phrase wrapped at a
// line end is found as typed. An index made by the release before
// (tests/itl_api/data/line_ends, made by 0682677) keeps its reading: it
// answers as that release's did, a number that ended a line joined to the
// one that started the next, also for documents indexed into it now. The
// answers are erfAnswer's (tools/earlier_reading_fixture.h).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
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
  bool japanese, chinese, korean;
};

Page const kPages[] = {
    {"cp1252", 5348, "windows-1252", false, false, false},
    {"utf8", 1208, "UTF-8", true, true, true},
    {"utf16", 1200, "UTF-16", true, true, true},
    {"sjis", 943, "Shift_JIS", true, false, false},
    {"eucjp", 954, "EUC-JP", true, false, false},
    {"euckr", 970, nullptr, false, false, true},
    {"cp949", 1363, "windows-949", false, false, true},
    {"ebcdic500", 500, nullptr, false, false, false},
    {"ebcdic939", 939, nullptr, true, false, false},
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

// The lines of every document, in UTF-8: a number at each line end
// beside the next line's number, decimals, an address, numbers beside
// brackets, letters; then the broken Japanese and Chinese words and the
// wrapped Korean phrases (one after a full stop).
std::vector<std::string> linesOf(Page const& p) {
  std::vector<std::string> lines = {"size 2326", "10.0.0.7 ok", "pay 9.50",
                                    "10 items",  "total (42)",  "[64] more",
                                    "value 9.5", "1 after",     "alpha",
                                    "beta"};
  if (p.japanese) lines.insert(lines.end(), {KANJI, KANA});
  if (p.chinese) lines.insert(lines.end(), {HAN, HAN2});
  if (p.korean) lines.insert(lines.end(), {SEOUL, INGU, DAEHAN ".", SUDO});
  return lines;
}

// A query and the documents it finds: every one, those with the Japanese
// or Chinese lines, or none.
enum class Finds { All, Japanese, Chinese, Korean, None };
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
};

// `utf8` converted to `ccsid` with the exported converter.
std::string convertedFromUtf8(upfix::IndexHandle& h, ItlTyCCSID ccsid,
                              std::string const& utf8) {
  if (ccsid == 1208) return utf8;
  ItlTyCpConverterHandle c = nullptr;
  EXPECT_EQ(itlHandleNewCpConverter(h.ctx, 1208, ccsid, &c), 0) << ccsid;
  if (c == nullptr) return "";
  std::string out(utf8.size() * 4 + 16, '\0');
  uint32_t size = static_cast<uint32_t>(out.size());
  EXPECT_EQ(itlCpConverterConvert(c, utf8.data(), static_cast<uint32_t>(utf8.size()),
                                  &out[0], &size),
            0)
      << ccsid;
  out.resize(size);
  itlHandleDeleteCpConverter(&c);
  return out;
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

// A line end is a blank but between characters of scripts written without
// spaces, in every format, page and line end: each number at a line end
// is found on its own and in a phrase with the next line's word, never
// joined to it; letters as before; the Japanese and Chinese words broken
// at the line end are found whole. The highlighter marks each word found
// on its own bytes (in the UTF-8 the document reads as).
class ApiLineEnds : public testing::TestWithParam<char const*> {};

TEST_P(ApiLineEnds, ALineEndPartsWordsButInScriptsWithoutSpaces) {
  TempDir dir("api_line_ends", fastTempParent());
  std::string const indexes = dir / "indexes";
  std::string const work = dir / "work";
  std::filesystem::create_directories(indexes);
  std::filesystem::create_directories(work);
  std::string const templ = dir / "template.ini";
  writeFile(templ, std::string("[IndexId]\nVersion = 4.6\n[Index]\nRespectCase = OFF\n"
                               "[IndexV4]\nBlockMode = OFF\nTreatNumbersAsWords = ") +
                       GetParam() + "\n");
  upfix::IndexHandle h(indexes, "ix", work.c_str());
  ASSERT_LT(itlIndexCreate(h.index, templ.c_str()), 8);
  // The highlighter counts by the index's word rule.
  erfWordRule = std::string(GetParam()) == "ON" ? 0 : 1;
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
  EXPECT_NE(readFile(indexes + "/ix.ini").find("CharacterReading = 7"), std::string::npos);
  std::map<std::string, TableDoc const*> byName;
  for (TableDoc const& d : table) byName[d.name] = &d;
  for (Query const& q : kQueries) {
    std::set<std::string> want;
    for (TableDoc const& d : table)
      if (q.finds == Finds::All || (q.finds == Finds::Japanese && d.page->japanese) ||
          (q.finds == Finds::Chinese && d.page->chinese) ||
          (q.finds == Finds::Korean && d.page->korean))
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
    std::stringstream marks(columns[2]);
    for (std::string m; marks >> m && m != "-";) {
      size_t const eq = m.find('=');
      ASSERT_NE(eq, std::string::npos) << m;
      TableDoc const* d = byName[m.substr(0, eq)];
      ASSERT_NE(d, nullptr) << m;
      std::stringstream ranges(m.substr(eq + 1));
      for (std::string r; std::getline(ranges, r, ',');) {
        size_t const plus = r.find('+');
        ASSERT_NE(plus, std::string::npos) << m;
        size_t const start = std::stoul(r.substr(0, plus));
        size_t const length = std::stoul(r.substr(plus + 1));
        std::string const utf8 = d->page->ccsid == 1208 ? d->bytes : d->utf8;
        ASSERT_LE(start + length, utf8.size()) << d->name << " " << r;
        std::string marked = utf8.substr(start, length);
        // A Japanese or Chinese word broken at a line end is marked whole,
        // the line end inside its mark.
        if (q.finds == Finds::Japanese || q.finds == Finds::Chinese)
          marked.erase(std::remove_if(marked.begin(), marked.end(),
                                      [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }),
                       marked.end());
        EXPECT_EQ(erfix::escaped(marked), erfix::escaped(q.text)) << d->name << " " << r;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(TreatNumbersAsWords, ApiLineEnds, testing::Values("OFF", "ON"));

// Indexes made by the releases before keep their readings: every query
// answers as that release answered, its marks included; and so do its
// documents indexed into it now under other names, also after a merge.
//   line_ends (0682677, reading 4): "232610.0.0.7" finds the access log,
//     "10.0.0.7" nothing;
//   line_ends_korean (bd922e5, reading 5): the Hangul words wrapped at a
//     line end are one word, the phrase a reader sees finds only the copy
//     on one line;
//   line_ends_numbers (bd922e5, reading 5, TreatNumbersAsWords = ON): a
//     number at a line end and the next line's number are one word.
struct EarlierFixture {
  char const* folder;
  char const* index;
  char const* reading;
  int wordRule;
};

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
  {
    upfix::IndexHandle h(copy.indexes, fx.index, copy.work.c_str());
    std::vector<ErfDocument> const own(docs.listed, docs.listed + docs.count);
    for (erfix::Recorded const& r : recorded)
      EXPECT_EQ(erfix::answer(h, r.query, own, copy.work), r.answer)
          << "as made, query " << erfix::escaped(r.query);
    ASSERT_EQ(upfix::addDocuments(h.index, copies), "");
    for (erfix::Recorded const& r : recorded)
      EXPECT_EQ(erfix::answer(h, r.query, docs.all, copy.work),
                erfix::withCopies(r.answer))
          << "with the copies, query " << erfix::escaped(r.query);
    ASSERT_EQ(upfix::mergeIndex(h), "");
  }
  upfix::IndexHandle h(copy.indexes, fx.index, copy.work.c_str());
  for (erfix::Recorded const& r : recorded)
    EXPECT_EQ(erfix::answer(h, r.query, docs.all, copy.work),
              erfix::withCopies(r.answer))
        << "after a merge, query " << erfix::escaped(r.query);
  EXPECT_NE(readFile(copy.indexes + "/" + fx.index + ".ini")
                .find(std::string("CharacterReading = ") + fx.reading),
            std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, ApiLineEndsEarlier,
    testing::Values(EarlierFixture{"line_ends", "lines", "4", 1},
                    EarlierFixture{"line_ends_korean", "korean", "5", 1},
                    EarlierFixture{"line_ends_numbers", "numbers", "5", 0}),
    [](testing::TestParamInfo<EarlierFixture> const& info) {
      return std::string(info.param.index);
    });

}  // namespace
