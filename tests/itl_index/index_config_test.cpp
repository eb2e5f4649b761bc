// Tests of the index configuration (ItlClIndexConfig): reading the .ini
// file (errors, defaults, units, booleans), the first-release reader,
// writing (fixtures, a randomized round trip, lines the reader would
// refuse) and the index-file hooks.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cstdio>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "index_fixture.hpp"
#include "itl_error.hpp"
#include "itl_index_config.hpp"
#include "itl_index_location.hpp"
#include "ti_test_util.hpp"

namespace {

// A valid configuration; each case replaces or adds lines.
std::string const kValidIni =
    "[IndexId]\nVersion = 4.6\n"
    "[Index]\nRespectCase = ON\n"
    "[IndexV4]\nBlockMode = OFF\n";

// As in the commit tests, the constructor relies on declaration order: dir, then location built on
// its path, then errorInfo and config bound to both.
class Config : public ::testing::Test {
 protected:
  Config()
      : dir("config", fastTempParent()),
        location("idx", dir.path().c_str()),
        config(location, errorInfo) {}

  std::string ini() const { return dir / "idx.ini"; }
  // Writes `text` as the .ini file and reads it; returns the reason of the
  // exception (0 for none) and its context in *context.
  int read(std::string const& text, std::string* context = nullptr) {
    // Each call overwrites the same file and reloads the same config object, so a read goes over
    // the settings of the one before.
    EXPECT_TRUE(writeFile(ini(), text));
    try {
      config.onIndexFileInit();
    } catch (ItlClException const& e) {
      if (context != nullptr) *context = e.getContext();
      return e.getReasonCode();
    }
    return 0;
  }

  TempDir dir;
  ItlClIndexLocation location;
  ItlClErrorInfo errorInfo;
  ItlClIndexConfig config;
};

// Reason codes as the cases show them: 110 a section is missing, 111 an option is missing, 112 a
// value is refused, 113 the version is not accepted; the context names the option or the refused
// value and its section.
TEST_F(Config, ReadingErrorsCarryReasonAndContext) {
  struct Case {
    char const* what;
    std::string text;
    int reason;
    char const* context;
  };
  std::string const idV4 = "[IndexV4]\nBlockMode = OFF\n";
  std::string const head = "[IndexId]\nVersion = 4.6\n[Index]\nRespectCase = ON\n";
  // "4.60" is refused although it equals 4.6 as a number, so the version is matched as text;
  // MaskResolutionLimit takes 2 to 10000; MemoryPoolUpdateInitialSize counts KB, 64 the least;
  // PoolSize 4294967304 is 2^32 + 8 and must be refused rather than wrap to 8; DYNAMIC needs a
  // BlockThreshold of at most 500, and ON needs a BlockSize.
  std::vector<Case> cases = {
      {"version 4.60", "[IndexId]\nVersion = 4.60\n[Index]\n", 113,
       "Option: 4.60\nSection: IndexId"},
      {"version 4.5", "[IndexId]\nVersion = 4.5\n", 113,
       "Option: 4.5\nSection: IndexId"},
      {"no IndexId", "[Index]\nRespectCase = ON\n", 110, "Section: IndexId"},
      {"no Version", "[IndexId]\n[Index]\n", 111,
       "Option: Version\nSection: IndexId"},
      {"no Index", "[IndexId]\nVersion = 4.6\n" + idV4, 110,
       "Section: Index\nSection: IndexId"},
      {"no RespectCase", "[IndexId]\nVersion = 4.6\n[Index]\n" + idV4, 111,
       "Option: RespectCase\nSection: Index"},
      {"mask limit 1", head + "MaskResolutionLimit = 1\n" + idV4, 112,
       "Option: MaskResolutionLimit\nSection: Index"},
      {"mask limit 10001", head + "MaskResolutionLimit = 10001\n" + idV4, 112,
       "Option: MaskResolutionLimit\nSection: Index"},
      {"mask limit abc", head + "MaskResolutionLimit = abc\n" + idV4, 112,
       "Option: MaskResolutionLimit\nSection: Index"},
      {"pool 63 KB", head + "MemoryPoolUpdateInitialSize = 63\n" + idV4, 112,
       "Option: MemoryPoolUpdateInitialSize\nSection: Index"},
      {"PoolSize past 32 bits", head + "[IndexV4]\nBlockMode = OFF\nPoolSize = 4294967304\n",
       112, "Option: PoolSize\nSection: IndexV4"},
      {"boolean E", head + "SeparateParagraphs = E\n" + idV4, 112,
       "Option: SeparateParagraphs\nSection: Index"},
      {"no IndexV4", head, 110, "Section: IndexV4\nSection: Index"},
      {"no BlockMode", head + "[IndexV4]\n", 111,
       "Option: BlockMode\nSection: IndexV4"},
      {"dynamic without threshold", head + "[IndexV4]\nBlockMode = dynamic\nBlockSize = SMALL\n",
       111, "Option: BlockThreshold\nSection: IndexV4"},
      {"threshold 501", head + "[IndexV4]\nBlockMode = DYNAMIC\nBlockThreshold = 501\n",
       112, "Option: BlockThreshold\nSection: IndexV4"},
      {"block size HUGE", head + "[IndexV4]\nBlockMode = ON\nBlockSize = HUGE\n", 112,
       "Option: BlockSize\nSection: IndexV4"},
      {"ON without block size", head + "[IndexV4]\nBlockMode = ON\n", 111,
       "Option: BlockSize\nSection: IndexV4"},
      {"block mode SOMETIMES", head + "[IndexV4]\nBlockMode = SOMETIMES\n", 112,
       "Option: BlockMode\nSection: IndexV4"},
      {"stop words without language", head + "[IndexV4]\nDeleteStopwords = ON\nBlockMode = OFF\n",
       111, "Option: StopwordLanguage\nSection: IndexV4"},
      // An empty text is no language: the writer would leave it out.
      {"stop words with an empty language",
       head + "[IndexV4]\nDeleteStopwords = ON\nStopwordLanguage =\nBlockMode = OFF\n",
       111, "Option: StopwordLanguage\nSection: IndexV4"},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.what);
    std::string context;
    EXPECT_EQ(read(c.text, &context), c.reason);
    EXPECT_EQ(context, c.context);
  }
  // With the file gone, reading fails with reason 16 and the path in the context, not with a
  // missing-section code.
  std::remove(ini().c_str());
  std::string context;
  try {
    config.onIndexFileInit();
    ADD_FAILURE() << "a missing file was read";
  } catch (ItlClException const& e) {
    EXPECT_EQ(e.getReasonCode(), 16);
    EXPECT_EQ(std::string(e.getContext()), "File open failed: " + ini());
  }
}

// Options left out take the defaults checked here; with BlockMode OFF the threshold reads as 0.
TEST_F(Config, DefaultsUnitsAndTolerances) {
  ASSERT_EQ(read(kValidIni), 0);
  EXPECT_EQ(config.getPoolSize(), 8290304u);
  EXPECT_EQ(config.getPoolSizeDelta(), 1048576u);
  EXPECT_EQ(config.getMaxDocIDLength(), 256);
  EXPECT_EQ(config.getMaskResolutionLimit(), 1000);
  EXPECT_EQ(config.getFormatConverterFallbackFormat(), 4004);
  EXPECT_EQ(config.getMemoryPoolSearchGrowthSize(), 1048576u);
  EXPECT_FALSE(config.getSeparateParagraphs());
  EXPECT_TRUE(config.getUseAlternateTerritories());
  EXPECT_STREQ(config.getStopwordLanguageText(), "en_us");
  EXPECT_TRUE(config.isStopwordLanguageKnown());
  EXPECT_STREQ(config.getResourceLocation().getAsCString(),
               location.getIndexDirectory().getAsCString());
  EXPECT_EQ(config.getBlockThreshold(), 0);

  // Values are matched regardless of case ("off", "nfkc", "dynamic", "large"); 64 KB becomes 65536
  // bytes, "large" becomes block size 16, and 20 additional characters are cut to the first 16.
  ASSERT_EQ(read("[IndexId]\nVersion = 4.6\n[Index]\nRespectCase = off\n"
                 "MemoryPoolUpdateInitialSize = 64\n"
                 "UnicodeNormalization = nfkc\n"
                 "[IndexV4]\nBlockMode = dynamic\nBlockThreshold = 2\n"
                 "BlockSize = large\n"
                 "AdditionalAlphanumCharacters = abcdefghijklmnopqrst\n"),
            0);
  EXPECT_FALSE(config.getRespectCase());
  EXPECT_EQ(config.getMemoryPoolUpdateInitialSize(), 65536u);
  EXPECT_EQ(config.getUnicodeNormalization(), ItlEnUnicodeNormalization_NFKC);
  EXPECT_EQ(config.getBlockThreshold(), 2);
  EXPECT_EQ(config.getBlockSize(), 16);
  EXPECT_EQ(config.getAlphanumCount(), 16u);
  EXPECT_EQ(std::string(config.getAdditionalAlphanumCharacters(), 16),
            "abcdefghijklmnop");
}

// Unknown values that only warn: NFD falls back to no normalization, and an unknown language is
// kept but marked unknown; errorInfo holds the reason and context of the later warning, the
// language one, and counts both.
TEST_F(Config, UnknownNormalizationAndLanguageAreWarnings) {
  errorInfo.reset();
  ASSERT_EQ(read("[IndexId]\nVersion = 4.6\n[Index]\nRespectCase = ON\n"
                 "UnicodeNormalization = NFD\n[IndexV4]\nBlockMode = OFF\n"
                 "DeleteStopwords = ON\nStopwordLanguage = xx_XX\n"),
            0);
  EXPECT_EQ(config.getUnicodeNormalization(), ItlEnUnicodeNormalization_None);
  EXPECT_EQ(errorInfo.getReturnCode(), ItlEnReturnCode_Warning);
  EXPECT_EQ(errorInfo.getReasonCode(), 112);
  EXPECT_STREQ(errorInfo.getContext(), "Option: StopwordLanguage");
  EXPECT_EQ(errorInfo.getWarningCount(), 2u);
  EXPECT_FALSE(config.isStopwordLanguageKnown());
  // Two warnings under a threshold of 2: the second throws reason 38.
  errorInfo.reset();
  // With a threshold of 2 the second warning becomes an exception with reason 38; this file has no
  // DeleteStopwords line, yet the unknown language still warns.
  errorInfo.setWarningThreshold(2);
  std::string context;
  EXPECT_EQ(read("[IndexId]\nVersion = 4.6\n[Index]\nRespectCase = ON\n"
                 "UnicodeNormalization = NFD\n[IndexV4]\nBlockMode = OFF\n"
                 "StopwordLanguage = xx_XX\n", &context),
            38);
}

// Only whole words are taken, in any case; single letters such as E or S, a quoted empty string,
// ONX and 2 are refused with 112.
TEST_F(Config, BooleansAreWholeWordsIgnoringCase) {
  struct Case {
    char const* text;
    int expected;  // 1 true, 0 false, 112 refused
  };
  Case const cases[] = {{"on", 1},   {"True", 1},  {"YES", 1}, {"1", 1},
                        {"Ok", 1},   {"OFF", 0},   {"false", 0}, {"No", 0},
                        {"0", 0},    {"E", 112},   {"S", 112}, {"|", 112},
                        {"\"\"", 112}, {"ONX", 112}, {"2", 112}};
  for (Case const& c : cases) {
    SCOPED_TRACE(c.text);
    int reason = read("[IndexId]\nVersion = 4.6\n[Index]\nRespectCase = " +
                      std::string(c.text) + "\n[IndexV4]\nBlockMode = OFF\n");
    if (c.expected == 112) {
      EXPECT_EQ(reason, 112);
    } else {
      ASSERT_EQ(reason, 0);
      EXPECT_EQ(config.getRespectCase(), c.expected == 1);
    }
  }
}

// ---------------------------------------------------------------------------
// Writing.

TEST_F(Config, OffIndexFixtureAndWhatSurvivesARewrite) {
  // A language no one knows and settings off their defaults must survive a rewrite; with BlockMode
  // OFF the writer still writes threshold and size 0 with their explaining comments, and a second
  // reader gets every value back.
  ASSERT_EQ(read("[IndexId]\nVersion = 4.6\n[Index]\nRespectCase = ON\n"
                 "UmlautNormalization = ON\n[IndexV4]\nBlockMode = OFF\n"
                 "StopwordLanguage = zz_ZZ\nDeleteStopwords = ON\n"),
            0);
  config.writeAsR3File();
  std::string text = readFile(ini());
  EXPECT_NE(text.find("BlockMode\t= OFF\nBlockThreshold\t= 0\t; special value: "
                      "never use block pos. index\nBlockSize\t= 0\t; ignored "
                      "since block mode is off\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("UmlautNormalization\t= ON\n"), std::string::npos);
  EXPECT_NE(text.find("StopwordLanguage\t= zz_ZZ\n"), std::string::npos);
  ItlClIndexConfig again(location, errorInfo);
  again.onIndexFileInit();
  EXPECT_TRUE(again.getUmlautNormalization());
  EXPECT_TRUE(again.getDeleteStopwords());
  EXPECT_EQ(again.getBlockThreshold(), 0);
  EXPECT_EQ(again.getBlockSize(), 0);
}

// The writer first writes the file, so `before` is its own output; a 1101-character
// ResourceLocation is then refused with 112, and the file must stay byte for byte as it was, so
// the refusal comes before the old file is touched.
TEST_F(Config, LineTheReaderWouldRefuseKeepsTheOldFile) {
  ASSERT_EQ(read(kValidIni), 0);
  config.writeAsR3File();
  std::string before = readFile(ini());
  config.setResourceLocation(("/" + std::string(1100, 'd')).c_str());
  try {
    config.writeAsR3File();
    ADD_FAILURE() << "written";
  } catch (ItlClException const& e) {
    EXPECT_EQ(e.getReasonCode(), 112);
    EXPECT_STREQ(e.getContext(), "Option: ResourceLocation");
  }
  EXPECT_EQ(readFile(ini()), before);
}

// Random valid settings in `a`; the AdditionalAlphanumCharacters given.
std::string setRandomly(ItlClIndexConfig& a, std::mt19937& rng) {
  // Uniform over lo..hi, both ends included, drawn from the shared generator so one seed repeats
  // the whole sequence.
  auto pick = [&](int lo, int hi) {
    return std::uniform_int_distribution<int>(lo, hi)(rng);
  };
  // Characters with a meaning in, or easily lost from, an ini line (';', quotes, '[', '=', '#', a
  // space, a tab); the round trip checks they come back as given.
  std::string const alphabet = "ab;\"$(\\ -_#=[]\t";
  char const* languages[] = {"de_DE", "en_US", "fr_CH", "tr_TR"};
  a.setRespectCase(pick(0, 1));
  a.setDocumentIdMapping(pick(0, 1));
  a.setMaxDocIDLength(static_cast<unsigned short>(pick(1, 4096)));
  a.setDocNamesHaveFixSize(pick(0, 1));
  a.setMaskResolutionLimit(pick(2, 10000));
  a.setUmlautNormalization(pick(0, 1));
  a.setAccentRemoval(pick(0, 1));
  a.setUnicodeNormalization(static_cast<ItlEnUnicodeNormalization>(pick(0, 2)));
  a.setSeparateParagraphs(pick(0, 1));
  // A leading space, ';', quotes and "$(HOME)" must be written and read back as they are: not
  // trimmed, not cut at ';', not expanded.
  a.setResourceLocation(pick(0, 1) ? " /res;x/" : "/r$(HOME)\"q\"/");
  // The empty location and one padded with spaces at both ends.
  a.setFormatConverterLocation(pick(0, 1) ? "" : "  /fc;1 ");
  a.setFormatConverterFallbackFormat(pick(1000, 5015));
  for (unsigned i = 0; i < 4; ++i)
    a.setMemoryPool(i, static_cast<uint32_t>(pick(64, 262144)) * 1024u);
  a.setDeleteStopwords(pick(0, 1));
  a.setStopwordLanguage(languages[pick(0, 3)]);
  a.setUseAlternateTerritories(pick(0, 1));
  a.setSeparateSentences(pick(0, 1));
  a.setTreatNumbersAsWords(pick(0, 1));
  std::string alnum;
  // Zero to 16 characters, 16 being the most the reader keeps.
  for (int n = pick(0, 16); n > 0; --n)
    alnum += alphabet[static_cast<size_t>(pick(0, int(alphabet.size()) - 1))];
  a.setAdditionalAlphanumCharacters(alnum.data(), uint32_t(alnum.size()));
  // Mode 0 is off with threshold and size 0, mode 1 has threshold 1, mode 2 a threshold from 2 to
  // 500; sizes are drawn from 4, 8 and 16 only.
  int mode = pick(0, 2);
  int sizes[] = {4, 8, 16};
  if (mode == 0) a.setBlock(0, 0);
  else a.setBlock(mode == 1 ? 1 : pick(2, 500), sizes[pick(0, 2)]);
  // 8 KB to 128 MB, in whole kilobytes.
  a.setPoolSize(static_cast<uint32_t>(pick(8, 131072)) * 1024u);
  a.setPoolSizeDelta(static_cast<uint32_t>(pick(8, 131072)) * 1024u);
  return alnum;
}

// Every setting as the writer writes it, and those it writes as they are.
std::string settingsOf(ItlClIndexConfig const& c) {
  // Two objects give equal strings only if their formatted output and all three raw values match;
  // the additional characters are taken by their count.
  std::ostringstream out;
  c.formatAsR3(out);
  return out.str() + "alphanumeric: " +
         std::string(c.getAdditionalAlphanumCharacters(), c.getAlphanumCount()) +
         "\nformat converter: " + c.getFormatConverterLocation() +
         "\nlanguage text: " + c.getStopwordLanguageText() + "\n";
}

// Random valid settings survive write and read.
TEST_F(Config, RandomSettingsRoundTrip) {
  // Each round uses a new writer over the same location; b knows only the file, so equal formatted
  // output means every written setting came back.
  std::mt19937 rng(testSeed());
  for (int round = 0; round < 60; ++round) {
    ItlClIndexConfig a(location, errorInfo);
    std::string const alnum = setRandomly(a, rng);
    a.writeAsR3File();

    std::ostringstream first;
    a.formatAsR3(first);
    ItlClIndexConfig b(location, errorInfo);
    b.onIndexFileInit();
    std::ostringstream second;
    b.formatAsR3(second);
    ASSERT_EQ(first.str(), second.str()) << "round " << round;
    // Compared with the string setRandomly built, not only with a's state, so the same loss in
    // both a and b still fails.
    ASSERT_EQ(std::string(b.getAdditionalAlphanumCharacters(), b.getAlphanumCount()),
              alnum);
    ASSERT_STREQ(b.getFormatConverterLocation(), a.getFormatConverterLocation());
    ASSERT_STREQ(b.getResourceLocation().getAsCString(),
                 a.getResourceLocation().getAsCString());
  }
}

// A file read again over random settings read before answers as a fresh
// read of it: every key it leaves out takes its default (the
// UnicodeNormalization of the file read before stayed), and so does a
// value no one knows. Then the random file read again over those.
TEST_F(Config, ReadingAgainAnswersAsAFreshRead) {
  // Each round reads the full file, then a sparse one, then the full one again into the fixture's
  // object; matching a fresh reader after each read shows no value of the previous file remains,
  // and the sparse text's unknown NFD must give the default rather than the full file's
  // normalization.
  std::mt19937 rng(testSeed());
  std::string const sparse[] = {
      kValidIni,
      "[IndexId]\nVersion = 4.6\n[Index]\nRespectCase = ON\n"
      "UnicodeNormalization = NFD\n[IndexV4]\nBlockMode = ON\n"
      "BlockSize = SMALL\n"};
  for (int round = 0; round < 30; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    ItlClIndexConfig a(location, errorInfo);
    setRandomly(a, rng);
    a.writeAsR3File();
    std::string const full = readFile(ini());
    std::string const& other = sparse[round % 2];
    for (std::string const* text : {&full, &other, &full}) {
      ASSERT_EQ(read(*text), 0);
      ItlClIndexConfig fresh(location, errorInfo);
      fresh.onIndexFileInit();
      ASSERT_EQ(settingsOf(config), settingsOf(fresh));
    }
  }
}

// Another writer's file with the identity of the one read (the same inode,
// size and modification time: a create again within one second on a file
// system of whole seconds, from a template of the same size; here written
// in place with the time put back): while that identity is not older than
// the clock's granularity, the bytes tell it from the file read. A kept
// reader reads it again, and a write refuses (345) rather than writing
// over it. (Both trusted the identity.)
TEST_F(Config, AFileOfTheSameIdentityIsToldByItsBytes) {
  // before and after differ only in "ON " versus "OFF", so their sizes match, as the kept identity
  // requires.
  std::string const before =
      "[IndexId]\nVersion = 4.6\n[Index]\nRespectCase = ON \n"
      "[IndexV4]\nBlockMode = OFF\n";
  std::string const after =
      "[IndexId]\nVersion = 4.6\n[Index]\nRespectCase = OFF\n"
      "[IndexV4]\nBlockMode = OFF\n";
  ASSERT_EQ(before.size(), after.size());
  // The file's time ahead of the clock: its identity never settles, so
  // the bytes must tell the other file, however late it is looked at.
  ASSERT_TRUE(writeFile(ini(), before));
  // With times ahead of the clock the identity cannot settle, so only the bytes can tell the
  // replacement.
  ASSERT_TRUE(setTimesAhead(ini()));
  ASSERT_NO_THROW(config.onIndexFileInit());
  ASSERT_TRUE(config.getRespectCase());
  EXPECT_FALSE(config.isFileReplaced());
  // The write must refuse with 345 and leave the other writer's bytes in place.
  ASSERT_TRUE(replaceKeepingIdentity(ini(), after));
  try {
    config.writeAsR3File();
    ADD_FAILURE() << "written over another writer's file";
  } catch (ItlClException const& e) {
    EXPECT_EQ(e.getReasonCode(), 345);
  }
  EXPECT_EQ(readFile(ini()), after);
  EXPECT_TRUE(config.isFileReplaced());
  // Reading again takes the replaced file's OFF and records that file as current.
  config.onIndexFileInit();
  EXPECT_FALSE(config.getRespectCase());
  // The same bytes under the same identity: nothing to read again.
  EXPECT_FALSE(config.isFileReplaced());
  // Writing the same bytes again under the same identity reports no replacement.
  ASSERT_TRUE(replaceKeepingIdentity(ini(), after));
  EXPECT_FALSE(config.isFileReplaced());
}

// ---------------------------------------------------------------------------
// First-release configuration.

class ConfigR1 : public Config {
 protected:
  // The first-release file sits beside the current one as idx.ipa.
  std::string ipa() const { return dir / "idx.ipa"; }
  // Builds a first-release file; an IndexParams section with DocIdSize is added only when
  // docIdSize is given.
  static std::string ipaText(char const* version, char const* disable,
                             char const* threshold, char const* size,
                             char const* pool, char const* docIdSize) {
    std::string t = std::string("[IndexId]\nVersion = ") + version +
                    "\n[VozCreateParams]\nDisableMode = " + disable +
                    "\nWordRuleMode = 0\nBlockThreshold = " + threshold +
                    "\nBlockSize = " + size + "\n[VozSysParams]\nPoolSize = " +
                    pool + "\nPoolSizeDelta = 1048576\n";
    if (docIdSize != nullptr)
      t += std::string("[IndexParams]\nDocIdSize = ") + docIdSize + "\n";
    return t;
  }
  // Like read, but writes the .ipa file and loads it through loadR1.
  int load(std::string const& text, std::string* context = nullptr) {
    EXPECT_TRUE(writeFile(ipa(), text));
    try {
      config.loadR1();
    } catch (ItlClException const& e) {
      if (context != nullptr) *context = e.getContext();
      return e.getReasonCode();
    }
    return 0;
  }
};

TEST_F(ConfigR1, ReadsAndRefuses) {
  // Version 1 with -1 for threshold and size gives 8 and 4, and with no IndexParams the document
  // ID length stays 256; DisableMode 2 keeps case respected, while DisableMode 1 in the second
  // load turns it off.
  ASSERT_EQ(load(ipaText("1", "2", "-1", "-1", "8290304", nullptr)), 0);
  EXPECT_TRUE(config.getRespectCase());
  EXPECT_FALSE(config.getSeparateSentences());
  EXPECT_EQ(config.getBlockThreshold(), 8);
  EXPECT_EQ(config.getBlockSize(), 4);
  EXPECT_EQ(config.getMaxDocIDLength(), 256);
  EXPECT_EQ(config.getPoolSize(), 8290304u);
  // Version 2 takes DocIdSize 60 as the document ID length and keeps threshold 0; block size 5 is
  // accepted here with threshold 0 but refused in the case with threshold 20.
  ASSERT_EQ(load(ipaText("2", "1", "0", "5", "8192", "60")), 0);
  EXPECT_FALSE(config.getRespectCase());
  EXPECT_EQ(config.getMaxDocIDLength(), 60);
  EXPECT_EQ(config.getBlockThreshold(), 0);

  struct Case {
    char const* what;
    std::string text;
    int reason;
    std::string context;
  };
  // Version 3 is refused with the file name as context; DisableMode 3, DocIdSize 128 and PoolSize
  // 8191 (8192 passes) are refused with 112.
  std::vector<Case> cases = {
      {"version 3", ipaText("3", "0", "0", "4", "8192", nullptr), 113,
       "Configuration file name: " + ipa()},
      {"version 2 without IndexParams", ipaText("2", "0", "0", "4", "8192", nullptr),
       110, "Section: IndexParams"},
      {"DisableMode 3", ipaText("1", "3", "0", "4", "8192", nullptr), 112,
       "Option: DisableMode"},
      {"DocIdSize 128", ipaText("2", "0", "0", "4", "8192", "128"), 112,
       "Option: DocIdSize"},
      {"PoolSize 8191", ipaText("1", "0", "0", "4", "8191", nullptr), 112,
       "Option: PoolSize"},
      {"block size 5 with threshold 20", ipaText("1", "0", "20", "5", "8192", nullptr),
       112, "Option: BlockSize"},
      {"no VozSysParams", "[IndexId]\nVersion = 1\n[VozCreateParams]\nDisableMode = 0\n"
       "WordRuleMode = 0\nBlockThreshold = 0\nBlockSize = 4\n", 110,
       "Section: VozSysParams"},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.what);
    std::string context;
    EXPECT_EQ(load(c.text, &context), c.reason);
    EXPECT_EQ(context, c.context);
  }
  std::string context;
  // An empty file fails at its first section.
  EXPECT_EQ(load("", &context), 110);
  EXPECT_EQ(context, "Section: IndexId");
  // A missing first-release file gives 16 with a "Configuration file name" context, worded unlike
  // the .ini reader's "File open failed".
  std::remove(ipa().c_str());
  try {
    config.loadR1();
    ADD_FAILURE() << "read a missing file";
  } catch (ItlClException const& e) {
    EXPECT_EQ(e.getReasonCode(), 16);
    EXPECT_EQ(std::string(e.getContext()), "Configuration file name: " + ipa());
  }
}

// ---------------------------------------------------------------------------
// Index-file hooks.

TEST_F(Config, HooksCopyTemplateAndRepeatWithoutFailure) {
  // The template does not exist yet, so the first create fails with 16 naming it.
  std::string templ = dir / "template.ini";
  config.setTemplateName(templ.c_str());
  try {
    config.onIndexFileCreate();
    ADD_FAILURE() << "created from a missing template";
  } catch (ItlClException const& e) {
    EXPECT_EQ(e.getReasonCode(), 16);
    EXPECT_EQ(std::string(e.getContext()), "File open failed: " + templ);
  }
  ASSERT_TRUE(writeFile(templ, kValidIni));
  chmod(templ.c_str(), 0644);
  // The template is 0644 but the copy comes out 0440, so the mode is set rather than copied; the
  // copy gains the CharacterReading record that madeFrom adds, and a second create over the
  // read-only copy must not fail.
  config.onIndexFileCreate();
  config.onIndexFileCreate();  // repeated over its own read-only copy
  struct stat st;
  ASSERT_EQ(stat(ini().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0440u);
  EXPECT_EQ(readFile(ini()), ifix::madeFrom(kValidIni));
  EXPECT_TRUE(config.isExistent());

  // Rename and destroy are each called twice; the second call finds nothing left to do and must
  // not throw.
  config.onIndexFileRename("idy");
  config.onIndexFileRename("idy");
  EXPECT_EQ(readFile(dir / "idy.ini"), ifix::madeFrom(kValidIni));
  EXPECT_FALSE(exists(ini()));

  // The file name follows the rename.
  EXPECT_STREQ(config.getFileName().getAsCString(), (dir / "idy.ini").c_str());

  config.onIndexFileDestroy();
  config.onIndexFileDestroy();
  EXPECT_FALSE(exists(dir / "idy.ini"));
  EXPECT_FALSE(config.isExistent());
}

}  // namespace
