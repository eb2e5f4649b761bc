// The character reading an index was made with, and how it is kept. The
// create records the newest reading in the index's own configuration,
// whatever the template says and however it writes its lines; an index
// without the record (made before readings were recorded) reads as it was
// made, and every administration and the configuration writer keep each
// index's reading, so that a query answers the same before and after it,
// for a document indexed afterwards too. A reading this release does not
// know is refused, naming the key.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "itl_api.h"
#include "reading_fixture.hpp"
#include "ti_test_util.hpp"
#include "update_fixture.hpp"

namespace {

using Names = std::set<std::string>;
using rfix::found;

std::string const kNbsp = "\xC2\xA0";
std::string const kRsquo = "\xE2\x80\x99";
std::string const kRecorded =
    "; How this index reads spaces, apostrophes and hyphens,\n"
    "; recorded when it was made.\n"
    "CharacterReading = 8\n";

// What the create makes of a template: its text with the record as the
// first option of [IndexId] and any record it held there left out.
struct TemplateCase {
  char const* what;
  std::string text;
  std::string made;
};

std::string const kRest = "Version = 4.6\n[Index]\nRespectCase = ON\n"
                          "[IndexV4]\nBlockMode = OFF\n";

TemplateCase const kTemplates[] = {
    {"plain", "[IndexId]\n" + kRest, "[IndexId]\n" + kRecorded + kRest},
    {"an earlier reading asked for",
     "; a comment\n[IndexId]\nCharacterReading = 0\n" + kRest,
     "; a comment\n[IndexId]\n" + kRecorded + kRest},
    {"in other letters, after the version",
     "[IndexId]\nVersion = 4.6\ncharacterreading\t= 0 ; old\n[Index]\n"
     "RespectCase = ON\n[IndexV4]\nBlockMode = OFF\n",
     "[IndexId]\n" + kRecorded +
         "Version = 4.6\n[Index]\nRespectCase = ON\n[IndexV4]\nBlockMode = "
         "OFF\n"},
    {"a key of that name in another section stays",
     "[IndexId]\nVersion = 4.6\n[Index]\nCharacterReading = 0\n"
     "RespectCase = ON\n[IndexV4]\nBlockMode = OFF\n",
     "[IndexId]\n" + kRecorded +
         "Version = 4.6\n[Index]\nCharacterReading = 0\nRespectCase = ON\n"
         "[IndexV4]\nBlockMode = OFF\n"},
    {"line ends CR LF",
     "[IndexId]\r\nVersion = 4.6\r\n[Index]\r\nRespectCase = ON\r\n"
     "[IndexV4]\r\nBlockMode = OFF\r\n",
     "[IndexId]\r\n; How this index reads spaces, apostrophes and "
     "hyphens,\r\n; recorded when it was made.\r\nCharacterReading = 8\r\n"
     "Version = 4.6\r\n[Index]\r\nRespectCase = ON\r\n[IndexV4]\r\n"
     "BlockMode = OFF\r\n"},
};

TEST(ApiCharacterReading, ACreateRecordsTheNewestReadingWhateverTheTemplate) {
  for (TemplateCase const& c : kTemplates) {
    SCOPED_TRACE(c.what);
    upfix::ApiIndex ix;
    ASSERT_TRUE(writeFile(ix.dir / "mine.ini", c.text));
    ASSERT_EQ(itlIndexDestroy(ix.index), 0) << ix.reason();
    ASSERT_EQ(itlIndexCreate(ix.index, (ix.dir / "mine.ini").c_str()), 0)
        << ix.reason();
    EXPECT_EQ(readFile(ix.dir / "ix.ini"), c.made);
    ASSERT_EQ(upfix::addDocuments(
                  ix.index, {{"d", ItlEnDocumentFormat_Text,
                              "alpha new" + kNbsp + "york don" + kRsquo + "t"}}),
              "");
    EXPECT_EQ(found(ix, "new york"), Names{"d"});
    EXPECT_EQ(found(ix, "don't"), Names{"d"});
  }
}

// The answers that tell the two readings apart, of an index holding `d`
// ("new york" with a no-break space, "don't" with U+2019) and whatever
// was added since under other names.
struct Answers {
  Names typedPhrase, nbspPhrase, typedWord, rsquoWord;
  bool operator==(Answers const& o) const {
    return typedPhrase == o.typedPhrase && nbspPhrase == o.nbspPhrase &&
           typedWord == o.typedWord && rsquoWord == o.rsquoWord;
  }
};

Answers answers(upfix::ApiIndex& ix) {
  return {found(ix, "new york"), found(ix, "new" + kNbsp + "york"),
          found(ix, "don't"), found(ix, "don" + kRsquo + "t")};
}

std::string const kDocument = "alpha new" + kNbsp + "york don" + kRsquo + "t";

// Every step an operator takes keeps the index's reading: the answers of
// the first document stay, and a byte-identical copy indexed after the
// step answers as it does.
TEST(ApiCharacterReading, EveryAdministrationKeepsTheReading) {
  for (bool const earlier : {true, false}) {
    SCOPED_TRACE(earlier ? "earlier reading" : "typed reading");
    upfix::ApiIndex ix;
    if (earlier) upfix::makeEarlierReading(ix);
    Names held{"d"};  // every name the index holds, all of kDocument
    ASSERT_EQ(upfix::addDocuments(
                  ix.index, {{"d", ItlEnDocumentFormat_Text, kDocument}}),
              "");
    // A query finds every document or none, by the reading.
    auto check = [&](char const* step, Names& names) {
      SCOPED_TRACE(step);
      std::string const copy = "after " + std::string(step);
      ASSERT_EQ(upfix::addDocuments(
                    ix.index, {{copy, ItlEnDocumentFormat_Text, kDocument}}),
                "");
      names.insert(copy);
      Answers const want = earlier ? Answers{{}, names, {}, names}
                                   : Answers{names, names, names, names};
      EXPECT_TRUE(answers(ix) == want);
    };
    check("the first commit", held);
    ASSERT_EQ(itlConfigFileWriteAsR3File(ix.index), 0) << ix.reason();
    ix.reopen();
    check("the configuration written back", held);
    ASSERT_EQ(itlIndexRename(ix.index, "renamed"), 0) << ix.reason();
    ix.name = "renamed";
    ix.reopen();
    check("rename", held);
    std::filesystem::create_directories(ix.dir / "there");
    ASSERT_EQ(itlIndexCopy(ix.index, (ix.dir / "there").c_str()), 0)
        << ix.reason();
    std::filesystem::create_directories(ix.dir / "moved");
    ASSERT_EQ(itlIndexMove(ix.index, (ix.dir / "moved").c_str()), 0)
        << ix.reason();
    Names copied = held;
    check("move", held);
    ItlTyIndexMergeHandle merge = nullptr;
    ASSERT_EQ(itlHandleNewIndexMerge(ix.index, &merge), 0) << ix.reason();
    EXPECT_EQ(itlIndexMergeProcess(merge), 0) << ix.reason();
    EXPECT_EQ(itlIndexMergeCommit(merge), 0) << ix.reason();
    itlHandleDeleteIndexMerge(&merge);
    check("merge", held);
    ItlTyIndexHandle moved = ix.index;
    ASSERT_EQ(itlHandleNewIndex(ix.ctx, "renamed", (ix.dir / "there").c_str(),
                                &ix.index),
              0);
    itlIndexSetWorkingDirectory(ix.index, ix.dir.path().c_str());
    check("copy", copied);
    itlHandleDeleteIndex(&moved);
  }
}

// The first release's migration (itlConfigFileMigrateR1R3) writes the
// configuration of an index whose files record no reading: it records the
// reading its keys tell (the earlier one where a word holds a no-break
// space of its own), and the index answers as before.
TEST(ApiCharacterReading, TheFirstReleasesMigrationRecordsTheReadingTheIndexHolds) {
  for (char const* reading : {"3", "2"}) {
    SCOPED_TRACE(reading);
    bool const earlier = std::string(reading) == "3";
    upfix::ApiIndex ix;
    std::string const ini = ix.dir / "ix.ini";
    std::string const made = upfix::withRecord(readFile(ini), "CharacterReading", reading);
    std::filesystem::remove(ini);
    ASSERT_TRUE(writeFile(ini, made));
    ix.reopen();
    ASSERT_EQ(upfix::addDocuments(ix.index, {{"d", ItlEnDocumentFormat_Text, kDocument}}),
              "");
    Answers const before = answers(ix);
    EXPECT_EQ(before.nbspPhrase, Names{"d"});
    EXPECT_EQ(before.typedPhrase, earlier ? Names{} : Names{"d"});
    ix.close();
    // As the first release left it: its settings in "ix.ipa", no reading
    // in its key files.
    std::filesystem::remove(ini);
    ASSERT_TRUE(writeFile(ix.dir / "ix.ipa",
                          "[IndexId]\nVersion = 1\n[VozCreateParams]\nDisableMode = 2\n"
                          "WordRuleMode = 1\nBlockThreshold = 0\nBlockSize = -1\n"
                          "[VozSysParams]\nPoolSize = 8290304\nPoolSizeDelta = 1048576\n"));
    upfix::zeroKeyReadings(ix.dir.path(), "ix");
    ASSERT_EQ(itlConfigFileMigrateR1R3("ix", (ix.dir.path() + "/").c_str(), ix.ei), 0)
        << ix.reason();
    EXPECT_NE(readFile(ini).find(std::string("CharacterReading\t= ") + reading),
              std::string::npos)
        << readFile(ini);
    ix.open();
    EXPECT_TRUE(answers(ix) == before);
  }
}

TEST(ApiCharacterReading, AReadingOfALaterReleaseIsRefusedNamingTheKey) {
  upfix::ApiIndex ix;
  std::string const ini = ix.dir / "ix.ini";
  std::string text = readFile(ini);
  size_t const at = text.find("CharacterReading = 8");
  ASSERT_NE(at, std::string::npos);
  text[at + std::string("CharacterReading = ").size()] = '9';
  std::filesystem::remove(ini);
  ASSERT_TRUE(writeFile(ini, text));
  ix.reopen();
  EXPECT_EQ(itlIndexLoad(ix.index), 8);
  EXPECT_EQ(ix.reason(), 112);
  EXPECT_NE(ix.context().find("CharacterReading"), std::string::npos)
      << ix.context();
}

}  // namespace
