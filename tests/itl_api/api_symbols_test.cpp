// Symbols under Unicode normalisation. An index made now keeps a symbol
// whose normalised form would join the word next to it (the trade mark
// U+2122, whose NFKC form is "TM") as it stands: "Core™" holds the words
// "core" and the mark, as without normalisation, in TEXT of UTF-8 and
// windows-1252 and as a reference in HTML and XML of any page; the marks of
// the highlighter fall on the word's bytes; the ligature and full-width
// letters still read as their letters. Each query answers as the index
// without normalisation answers it (its documents, hits and marks), where
// NFKC made "coretm" of them before. An NFKC index made by the release
// before (tests/itl_api/data/typed_nfkc, made by aaf9c5f) keeps its own
// reading: its "coretm" answers as that release's did, also for documents
// indexed into it now. The answers are erfAnswer's
// (tools/earlier_reading_fixture.h).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "earlier_reading.hpp"
#include "itl_api.h"
#include "ti_test_util.hpp"
#include "update_fixture.hpp"

namespace {

#define TM "\xE2\x84\xA2"  // U+2122 in UTF-8

// A document of the table: its name, format, CCSID and bytes.
struct Doc {
  char const* name;
  ItlEnDocumentFormat format;
  ItlTyCCSID ccsid;
  char const* bytes;
};

constexpr ItlEnDocumentFormat kText = ItlEnDocumentFormat_Text;
constexpr ItlEnDocumentFormat kHtml = ItlEnDocumentFormat_Html;
constexpr ItlEnDocumentFormat kXml = ItlEnDocumentFormat_Xml;

Doc const kDocs[] = {
    {"utf8.txt", kText, 1208, "the Core" TM " engine, Tea" TM " time, Java" TM " code\n"},
    {"cp1252.txt", kText, 5348, "the Core\x99 engine, Tea\x99 time\n"},
    {"page.html", kHtml, 1208, "<p>the Core&#8482; engine, Tea&trade; time</p>"},
    {"page1252.html", kHtml, 5348,
     "<p>Java&#8482; code, Tea&trade; time, Core\x99 engine</p>"},
    {"pagesjis.html", kHtml, 943, "<p>Java&trade; code, Core&#x2122; engine</p>"},
    {"note.xml", kXml, 1208, "<n>the Core&#8482; engine, Java" TM " code</n>"},
    {"note1252.xml", kXml, 5348,
     "<?xml version=\"1.0\" encoding=\"windows-1252\"?>\n"
     "<n>Tea&#8482; time, Core\x99 engine</n>"},
    {"notesjis.xml", kXml, 943,
     "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>\n<n>Java&#8482; code</n>"},
    {"letters.txt", kText, 1208,
     "a \xEF\xBC\xA3\xEF\xBC\xB5\xEF\xBC\xB0 of \xEF\xAC\x81nance\n"},
};

// The documents as the probe takes them.
std::vector<ErfDocument> probeDocuments() {
  std::vector<ErfDocument> out;
  for (Doc const& d : kDocs)
    out.push_back(ErfDocument{const_cast<char*>("symbols"), const_cast<char*>(d.name),
                              d.format, d.ccsid, const_cast<char*>(d.bytes),
                              std::strlen(d.bytes)});
  return out;
}

// An index "ix" of `dir` made now with the normalisation `mode` (NONE, NFC
// or NFKC) and holding kDocs: "" or the failure.
std::string makeIndex(std::string const& dir, char const* mode) {
  std::filesystem::create_directories(dir);
  std::string const templ = dir + "/template.ini";
  writeFile(templ, std::string("[IndexId]\nVersion = 4.6\n[Index]\nRespectCase = OFF\n"
                               "UnicodeNormalization = ") +
                       mode + "\n[IndexV4]\nBlockMode = OFF\n");
  upfix::IndexHandle h(dir, "ix");
  int const rc = itlIndexCreate(h.index, templ.c_str());
  if (rc >= 8) return upfix::describe(h.ei, "itlIndexCreate", rc);
  std::vector<upfix::Document> docs;
  for (Doc const& d : kDocs) docs.emplace_back(d.name, d.format, d.bytes, d.ccsid);
  return upfix::addDocuments(h.index, docs);
}

std::string answerOf(upfix::IndexHandle& h, std::string const& query,
                     std::vector<ErfDocument> const& docs, std::string const& work) {
  return erfix::answer(h, query, docs, work);
}

// `text` (UTF-8) as the index's exported normalizer reads it, in UTF-8.
std::string normalizedByIndex(upfix::IndexHandle& h, std::u16string const& text) {
  ItlTyIndexSearchHandle search = nullptr;
  ItlTyNormalizerHandle n = nullptr;
  std::string out = "!";
  if (itlHandleNewIndexSearch(h.index, &search) < 8 &&
      itlHandleNewNormalizer(search, 1200, "en_US", &n) < 8) {
    ItlTyUTF16Unit result[64];
    uint32_t length = 64;
    if (itlNormalizerProcess(n, "en_US",
                             reinterpret_cast<ItlTyUTF16Unit const*>(text.data()),
                             static_cast<uint32_t>(text.size()), result,
                             &length) < 8) {
      out.clear();
      for (uint32_t i = 0; i < length; ++i)
        out += result[i] < 0x80 ? std::string(1, static_cast<char>(result[i]))
                                : "<" + std::to_string(result[i]) + ">";
    }
  }
  if (n != nullptr) itlHandleDeleteNormalizer(&n);
  if (search != nullptr) itlHandleDeleteIndexSearch(&search);
  return out;
}

// What the index without normalisation answers, an index of each Unicode
// normalisation answers alike: the words beside a symbol, the symbol
// typed alone and with its word, and none of the joined words NFKC made.
char const* const kAsWithout[] = {
    "core", "tea", "java", "engine", "time", "code", "Core" TM, "Tea" TM,
    "Java" TM, TM, "tm", "coretm", "teatm", "cup",
};

class ApiSymbols : public testing::TestWithParam<char const*> {};

TEST_P(ApiSymbols, WordsBesideASymbolAnswerAsWithoutNormalisation) {
  TempDir dir("api_symbols", fastTempParent());
  std::string const work = dir / "plain";
  ASSERT_EQ(makeIndex(dir / "plain", "NONE"), "");
  ASSERT_EQ(makeIndex(dir / "norm", GetParam()), "");
  std::vector<ErfDocument> const docs = probeDocuments();
  upfix::IndexHandle plain(dir / "plain", "ix");
  upfix::IndexHandle norm(dir / "norm", "ix");
  for (char const* query : kAsWithout)
    EXPECT_EQ(answerOf(norm, query, docs, work), answerOf(plain, query, docs, work))
        << GetParam() << ", query " << erfix::escaped(query);
  // The words, their hits and marks as the bytes hold them (a mark in a
  // page that is no Unicode is on its UTF-8 copy; HTML has none): each
  // word found wherever a file writes the symbol after it, its mark on the
  // word alone; full-width letters found as ASCII ones.
  struct Row {
    char const* query;
    char const* answer;
  } const rows[] = {
      {"core",
       "cp1252.txt note.xml note1252.xml page.html page1252.html pagesjis.html "
       "utf8.txt\tcp1252.txt=4+4 note.xml=4+4 note1252.xml=10+4 page.html=4+4 "
       "page1252.html=20+4 pagesjis.html=11+4 utf8.txt=4+4\tcp1252.txt=4+4 "
       "note.xml=7+4 note1252.xml=66+4 utf8.txt=4+4"},
      {"tea",
       "cp1252.txt note1252.xml page.html page1252.html utf8.txt\tcp1252.txt=16+3 "
       "note1252.xml=1+3 page.html=16+3 page1252.html=11+3 utf8.txt=16+3\t"
       "cp1252.txt=20+3 note1252.xml=49+3 utf8.txt=20+3"},
      {"java",
       "note.xml notesjis.xml page1252.html pagesjis.html utf8.txt\tnote.xml=16+4 "
       "notesjis.xml=1+4 page1252.html=1+4 pagesjis.html=1+4 utf8.txt=25+4\t"
       "note.xml=27+4 notesjis.xml=46+4 utf8.txt=33+4"},
      {"engine",
       "cp1252.txt note.xml note1252.xml page.html page1252.html pagesjis.html "
       "utf8.txt\tcp1252.txt=9+6 note.xml=9+6 note1252.xml=15+6 page.html=9+6 "
       "page1252.html=25+6 pagesjis.html=16+6 utf8.txt=9+6\tcp1252.txt=12+6 "
       "note.xml=19+6 note1252.xml=74+6 utf8.txt=12+6"},
      {"cup", "letters.txt\tletters.txt=2+3\tletters.txt=2+9"},
  };
  for (Row const& r : rows)
    EXPECT_EQ(answerOf(norm, r.query, docs, work), r.answer)
        << GetParam() << ", query " << r.query;
  // The ligature reads as its letters under NFKC alone, as it did.
  EXPECT_EQ(answerOf(norm, "finance", docs, work),
            std::string(GetParam()) == "NFKC"
                ? "letters.txt\tletters.txt=7+7\tletters.txt=15+8"
                : answerOf(plain, "finance", docs, work));
  // The index's normalizer, through which a caller reads a query as the
  // index reads it, keeps the symbol too.
  EXPECT_EQ(normalizedByIndex(norm, u"Core\u2122 \uFB01"),
            std::string(GetParam()) == "NFKC" ? "Core<8482> fi" : "Core<8482> <64257>");
}

INSTANTIATE_TEST_SUITE_P(Normalisations, ApiSymbols, testing::Values("NFKC", "NFC"),
                         [](testing::TestParamInfo<char const*> const& info) {
                           return std::string(info.param);
                         });

// The fixture's folder and its answer lines.
std::string const kFixture = std::string(TI_TEST_DATA) + "/typed_nfkc";

std::vector<erfix::Recorded> recordedAnswers() {
  return erfix::recordedAt(kFixture + "/answers-nfkc.txt");
}

// An NFKC index the release before made keeps its reading: every query
// answers as that release answered (the trade mark joined to its word:
// "coretm" finds "Core™", "core" nothing), its marks included; and so do
// the same documents indexed into it now under other names, also after a
// merge. Its normalizer reads a query as it always did.
TEST(ApiSymbolsEarlier, AnNfkcIndexMadeBeforeAnswersAsItsReleaseDid) {
  TempDir dir("api_symbols", fastTempParent());
  std::string const indexes = dir / "indexes";
  std::string const work = dir / "work";
  std::filesystem::copy(kFixture + "/indexes", indexes,
                        std::filesystem::copy_options::recursive);
  std::filesystem::create_directories(work);
  ErfDocument* listed = nullptr;
  size_t count = 0;
  ASSERT_EQ(erfReadDocuments(kFixture.c_str(), "symbols", &listed, &count), 0);
  std::vector<ErfDocument> docs(listed, listed + count);
  std::vector<std::string> copyNames;
  copyNames.reserve(count);
  std::vector<upfix::Document> copies;
  for (size_t i = 0; i < count; ++i) {
    copyNames.push_back(erfix::kCopyPrefix + std::string(listed[i].name));
    ErfDocument d = listed[i];
    d.name = &copyNames.back()[0];
    docs.push_back(d);
    copies.emplace_back(copyNames.back(), d.format, std::string(d.bytes, d.length),
                        d.ccsid);
  }
  std::vector<erfix::Recorded> const recorded = recordedAnswers();
  ASSERT_FALSE(recorded.empty());
  {
    upfix::IndexHandle h(indexes, "nfkc", work.c_str());
    for (erfix::Recorded const& r : recorded)
      EXPECT_EQ(answerOf(h, r.query, docs, work), r.answer)
          << "as made, query " << erfix::escaped(r.query);
    EXPECT_EQ(normalizedByIndex(h, u"Core\u2122 \uFB01"), "CoreTM fi");
    ASSERT_EQ(upfix::addDocuments(h.index, copies), "");
    for (erfix::Recorded const& r : recorded)
      EXPECT_EQ(answerOf(h, r.query, docs, work), erfix::withCopies(r.answer))
          << "with the copies, query " << erfix::escaped(r.query);
    ASSERT_EQ(upfix::mergeIndex(h), "");
  }
  upfix::IndexHandle h(indexes, "nfkc", work.c_str());
  for (erfix::Recorded const& r : recorded)
    EXPECT_EQ(answerOf(h, r.query, docs, work), erfix::withCopies(r.answer))
        << "after a merge, query " << erfix::escaped(r.query);
  erfFreeDocuments(listed, count);
}

}  // namespace
