// Tests of itlConfigFileMigrateR1R3: the exact .ini written for a
// first-release configuration, and failures that leave any .ini untouched
// (a caller's link or FIFO at its names too);
// and of a configuration change that the names an index stores cannot
// take: refused, the index unchanged, and never a count of 0 with return
// code 0 for maps that cannot be read.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "itl_api.h"
#include "search_names.hpp"
#include "ti_test_util.hpp"
#include "update_fixture.hpp"

namespace {

std::string ipaText(char const* version, char const* disable,
                    char const* threshold, char const* size, char const* pool,
                    char const* docIdSize) {
  std::string t = std::string("[IndexId]\nVersion = ") + version +
                  "\n[VozCreateParams]\nDisableMode = " + disable +
                  "\nWordRuleMode = 0\nBlockThreshold = " + threshold +
                  "\nBlockSize = " + size + "\n[VozSysParams]\nPoolSize = " +
                  pool + "\nPoolSizeDelta = 1048576\n";
  if (docIdSize != nullptr)
    t += std::string("[IndexParams]\nDocIdSize = ") + docIdSize + "\n";
  return t;
}

class Migrate : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(itlHandleNewErrorInfo(&ei), 0); }
  void TearDown() override { itlHandleDeleteErrorInfo(&ei); }
  TempDir dir{"migrate", fastTempParent()};
  std::string directory = dir.path() + "/";
  ItlTyErrorInfoHandle ei = nullptr;
};

TEST_F(Migrate, WritesTheCurrentLayoutExactly) {
  ASSERT_TRUE(writeFile(dir / "idx.ipa",
                        ipaText("1", "2", "-1", "-1", "8290304", nullptr)));
  ASSERT_EQ(itlConfigFileMigrateR1R3("idx", directory.c_str(), ei), 0);
  std::string const expected =
      "\n[IndexId]\nVersion\t= 4.6\nCharacterReading\t= 2\n\n[Index]\n"
      "RespectCase\t= ON\n"
      "DocumentIDMapping\t= ON\n"
      "MaxDocumentIDLength\t= 256\nDocumentIDSizeIsFix\t= 0\n"
      "MaskResolutionLimit\t= 1000\n"
      "UmlautNormalization\t= OFF\nAccentRemoval\t= OFF\n"
      "UnicodeNormalization\t= NONE\n"
      "SeparateParagraphs\t= ON\nResourceLocation\t= " + directory +
      "\nMemoryPoolUpdateInitialSize\t= 1024\n"
      "MemoryPoolUpdateGrowthSize\t= 1024\nMemoryPoolSearchInitialSize\t= 1024\n"
      "MemoryPoolSearchGrowthSize\t= 1024\n\n[IndexV4]\nDeleteStopwords\t= OFF\n"
      "UseAlternateTerritoriesForStopwordFiles\t= OFF\nSeparateSentences\t= OFF\n"
      "TreatNumbersAsWords\t= ON\nBlockMode\t= DYNAMIC\nBlockThreshold\t= 8\n"
      "BlockSize\t= SMALL\n"
      "PoolSize\t= 8096\nPoolSizeDelta\t= 1024\n";
  EXPECT_EQ(readFile(dir / "idx.ini"), expected);
  EXPECT_EQ(readFile(dir / "idx.ipa"),
            ipaText("1", "2", "-1", "-1", "8290304", nullptr));
}

TEST_F(Migrate, FailuresLeaveTheIniUntouched) {
  struct Case {
    char const* what;
    std::string ipa;  // "" for no file
    int reason;
    std::string context;
  };
  std::string const ipa = dir / "idx.ipa";
  Case const cases[] = {
      {"no file", "", 16, "Configuration file name: " + ipa},
      {"version 3", ipaText("3", "0", "0", "4", "8192", nullptr), 113,
       "Configuration file name: " + ipa},
      {"version 2 without IndexParams", ipaText("2", "0", "0", "4", "8192", nullptr),
       110, "Section: IndexParams"},
      {"DisableMode 3", ipaText("1", "3", "0", "4", "8192", nullptr), 112,
       "Option: DisableMode"},
      {"DocIdSize 128", ipaText("2", "0", "0", "4", "8192", "128"), 112,
       "Option: DocIdSize"},
      {"PoolSize 8191", ipaText("1", "0", "0", "4", "8191", nullptr), 112,
       "Option: PoolSize"},
      {"threshold 20 with size 5", ipaText("1", "0", "20", "5", "8192", nullptr),
       112, "Option: BlockSize"},
  };
  std::string const old = "[IndexId]\nVersion = 4.6\n";
  for (Case const& c : cases) {
    SCOPED_TRACE(c.what);
    std::remove(ipa.c_str());
    if (!c.ipa.empty()) {
      ASSERT_TRUE(writeFile(ipa, c.ipa));
    }
    ASSERT_TRUE(writeFile(dir / "idx.ini", old));
    EXPECT_EQ(itlConfigFileMigrateR1R3("idx", directory.c_str(), ei), 8);
    EXPECT_EQ(itlErrorInfoGetReasonCode(ei), c.reason);
    EXPECT_EQ(itlErrorInfoGetContext(ei), c.context);
    EXPECT_EQ(readFile(dir / "idx.ini"), old);
  }
  // Threshold 0 ignores the block size.
  ASSERT_TRUE(writeFile(ipa, ipaText("1", "0", "0", "5", "8192", nullptr)));
  EXPECT_EQ(itlConfigFileMigrateR1R3("idx", directory.c_str(), ei), 0);
  EXPECT_NE(readFile(dir / "idx.ini").find("BlockMode\t= OFF\n"), std::string::npos);

  // A link at the configuration's name, a FIFO at its work name: a
  // caller's, refused with 101 naming it; the link, its target and the
  // FIFO stay (the link was replaced by the written file).
  std::string const theirs = dir / "theirs.ini";
  ASSERT_TRUE(writeFile(theirs, old));
  for (char const* entry : {"idx.ini", "idx.ini.tmp"}) {
    SCOPED_TRACE(entry);
    std::string const at = dir / entry;
    std::remove(at.c_str());
    if (std::string(entry) == "idx.ini") {
      ASSERT_EQ(symlink(theirs.c_str(), at.c_str()), 0);
    } else {
      ASSERT_EQ(mkfifo(at.c_str(), 0600), 0);
    }
    EXPECT_EQ(itlConfigFileMigrateR1R3("idx", directory.c_str(), ei), 8);
    EXPECT_EQ(itlErrorInfoGetReasonCode(ei), 101);
    EXPECT_NE(std::string(itlErrorInfoGetContext(ei))
                  .find("the folder holds \"" + std::string(entry) + "\""),
              std::string::npos)
        << itlErrorInfoGetContext(ei);
    struct stat st;
    ASSERT_EQ(lstat(at.c_str(), &st), 0);
    EXPECT_FALSE(S_ISREG(st.st_mode));
    EXPECT_EQ(readFile(theirs), old);
    std::remove(at.c_str());
  }

  EXPECT_EQ(itlConfigFileMigrateR1R3("idx", directory.c_str(), nullptr), 16);
  EXPECT_EQ(itlConfigFileMigrateR1R3(nullptr, directory.c_str(), ei), 8);
  EXPECT_EQ(itlErrorInfoGetReasonCode(ei), 25);
  EXPECT_EQ(itlConfigFileMigrateR1R3("idx", nullptr, ei), 8);
  EXPECT_EQ(itlErrorInfoGetReasonCode(ei), 25);
}

// ---- a name layout the stored names cannot take ----------------------------

std::vector<upfix::Document> tenDocuments() {
  std::vector<upfix::Document> docs;
  for (int i = 0; i < 10; ++i)
    docs.emplace_back("document" + std::to_string(i), ItlEnDocumentFormat_Text,
                      "common word" + std::string(1, static_cast<char>('a' + i)));
  return docs;
}

// "" when a fresh handle counts the ten documents and finds them all.
std::string tenThere(std::string const& dir) {
  upfix::IndexHandle h(dir, "ix");
  uint64_t count = 0;
  int const rc = itlIndexObtainNumberOfDocuments(h.index, &count);
  if (rc != 0) return upfix::describe(h.ei, "the count", rc);
  sprobe::Names names;
  std::string failure =
      sprobe::searchNames(h.index, nullptr, h.ctx, h.ei, "common", names);
  if (!failure.empty()) return failure;
  if (count != 10 || names.size() != 10)
    return "a count of " + std::to_string(count) + " and " +
           std::to_string(names.size()) + " found";
  return "";
}

// An index of ten documents named with the default MaxDocumentIDLength
// (256). Every change of the name layout (64, 200, 250, 1024 and 4096
// bytes, fixed names) is refused with 112, its context naming the conflict
// and the setting, the file unchanged byte for byte; a fresh handle still
// counts and finds the ten, and the next update commits. (Accepted, one
// setter call and the write made the count answer 0 with return code 0 and
// every search and update fail with 300.) The same length passes.
TEST(ApiConfigNameLayout, AChangeTheStoredNamesCannotTakeIsRefused) {
  upfix::ApiIndex ix;
  std::string const dir = ix.dir.path();
  ASSERT_EQ(upfix::addDocuments(ix.index, tenDocuments()), "");
  struct Case {
    unsigned length;
    bool fixed;
  } const cases[] = {{64, false},   {200, false},  {250, false},
                     {1024, false}, {4096, false}, {256, true}};
  for (Case const& c : cases) {
    SCOPED_TRACE(std::to_string(c.length) + (c.fixed ? " fixed" : ""));
    upfix::IndexHandle h(dir, "ix");
    int rc = c.fixed ? setDocNamesHaveFixSize(true, h.index)
                     : itlConfigFileSetMaxDocIDLength(
                           static_cast<unsigned short>(c.length), h.index);
    EXPECT_EQ(rc, 8);
    EXPECT_EQ(itlErrorInfoGetReasonCode(h.ei), 112);
    std::string const context = h.context();
    EXPECT_NE(context.find("Indexed information is in conflict with "
                           "configuration file settings"),
              std::string::npos)
        << context;
    EXPECT_NE(context.find(c.fixed ? "Option: DocumentIDSizeIsFix"
                                   : "Option: MaxDocumentIDLength"),
              std::string::npos)
        << context;
    EXPECT_NE(context.find("names of at most 256 bytes"), std::string::npos)
        << context;
    // Nothing was set: the write keeps the stored layout.
    EXPECT_EQ(itlConfigFileWriteAsR3File(h.index), 0) << h.context();
    std::string const after = readFile(ix.dir / "ix.ini");
    EXPECT_NE(after.find("MaxDocumentIDLength\t= 256\n"), std::string::npos)
        << after;
    EXPECT_NE(after.find("DocumentIDSizeIsFix\t= 0\n"), std::string::npos)
        << after;
    EXPECT_EQ(tenThere(dir), "");
  }
  upfix::IndexHandle same(dir, "ix");
  EXPECT_EQ(itlConfigFileSetMaxDocIDLength(256, same.index), 0);
  EXPECT_EQ(itlConfigFileWriteAsR3File(same.index), 0) << same.context();
  EXPECT_EQ(upfix::addDocuments(ix.index, {{"document10",
                                            ItlEnDocumentFormat_Text,
                                            "common"}}),
            "");
}

// A handle sets a new length while the index holds no names (accepted),
// another handle commits documents, then the first writes: refused with
// 112, nothing written, and the first handle reads the index again with
// the file's layout (its count and search answer the documents).
TEST(ApiConfigNameLayout, AWriteAfterNamesArrivedIsRefusedAndTheHandleGoesOn) {
  upfix::ApiIndex ix;
  std::string const dir = ix.dir.path();
  upfix::IndexHandle early(dir, "ix");
  ASSERT_EQ(itlConfigFileSetMaxDocIDLength(64, early.index), 0)
      << early.context();
  ASSERT_EQ(upfix::addDocuments(ix.index, tenDocuments()), "");
  std::string const before = readFile(ix.dir / "ix.ini");
  EXPECT_EQ(itlConfigFileWriteAsR3File(early.index), 8);
  EXPECT_EQ(itlErrorInfoGetReasonCode(early.ei), 112) << early.context();
  EXPECT_NE(early.context().find("Option: MaxDocumentIDLength"),
            std::string::npos);
  EXPECT_EQ(readFile(ix.dir / "ix.ini"), before);
  uint64_t count = 0;
  EXPECT_EQ(itlIndexObtainNumberOfDocuments(early.index, &count), 0)
      << early.context();
  EXPECT_EQ(count, 10u);
  sprobe::Names names;
  EXPECT_EQ(sprobe::searchNames(early.index, nullptr, early.ctx, early.ei,
                                "common", names),
            "");
  EXPECT_EQ(names.size(), 10u);
  EXPECT_EQ(tenThere(dir), "");
}

// Maps that cannot be read with the configuration (a configuration file
// replaced by hand with another MaxDocumentIDLength): the count fails as
// the search does, with 300 and the context of the conflict, never 0 with
// return code 0.
TEST(ApiConfigNameLayout, ACountOfMapsThatCannotBeReadFails) {
  upfix::ApiIndex ix;
  std::string const dir = ix.dir.path();
  ASSERT_EQ(upfix::addDocuments(ix.index, tenDocuments()), "");
  std::string ini = readFile(ix.dir / "ix.ini");
  ini.replace(ini.find("[Index]\n"), 8,
              "[Index]\nMaxDocumentIDLength = 64\n");
  std::remove((ix.dir / "ix.ini").c_str());
  ASSERT_TRUE(writeFile(ix.dir / "ix.ini", ini));
  upfix::IndexHandle h(dir, "ix");
  uint64_t count = 99;
  EXPECT_EQ(itlIndexObtainNumberOfDocuments(h.index, &count), 8);
  EXPECT_EQ(itlErrorInfoGetReasonCode(h.ei), 300);
  EXPECT_NE(h.context().find("Indexed information is in conflict"),
            std::string::npos)
      << h.context();
  sprobe::Names names;
  std::string const searched =
      sprobe::searchNames(h.index, nullptr, h.ctx, h.ei, "common", names);
  EXPECT_NE(searched.find("reason=300 "), std::string::npos) << searched;
}

}  // namespace
