// Indexes earlier releases made, read by this library
// (tests/itl_api/data/<release>, earlier_reading.hpp): commit 4d62112 read
// every space, apostrophe and hyphen beyond ASCII (U+00A0, U+202F, U+2028,
// U+2019, U+2018, U+2010, U+2011, bytes A0 and 92 of the Windows and ISO
// pages) as a word of its own, commit a329a6c read them as typed (U+2018
// apart) and neither recorded its reading; commit aaf9c5f recorded the
// typed reading. Each index of the fixtures (plain, in block mode, under
// NFC and NFKC; TEXT, HTML and XML in UTF-8 and TEXT in 819, 5348 and
// 5354) answers every query of its table as its release answered it: the
// documents found, their hits and the highlighter's marks (through the
// guide's path for pages that are no Unicode). Every document indexed
// again now under another name answers every query as the one indexed
// then, after the first writer recorded the reading the library told by
// what the index holds, and after a merge, a configuration write-back,
// the name-map tools, a copy, a rename and a move; and an index made now
// that records the earlier reading answers as 4d62112's. An index of
// 4d62112 whose only such characters stand in a STRING attribute is told
// by its attribute keys. A clear or rename whose record of the reading
// cannot be written fails, the index read as made.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "calls/voz_gtrreading.hpp"
#include "earlier_reading.hpp"
#include "itl_api_docmap.h"
#include "itl_file_util.hpp"
#include "itl_index_commit.hpp"
#include "ti_child_process.hpp"
#include "ti_look_faults.hpp"

namespace {

namespace fs = std::filesystem;

struct Kind {
  char const* release;  // the fixture folder
  char const* index;    // of the fixture
  char const* set;      // of its documents
  char const* reading;  // what its configuration records after a writer
  bool everyStep;       // every administration (else update and merge)
};

Kind const kKinds[] = {
    {"earlier_reading", "plain", "typed", "3", true},
    {"earlier_reading", "block", "typed", "3", true},
    {"earlier_reading", "nfkc", "nfkc", "3", true},
    {"typed_first_reading", "plain", "typed", "2", true},
    {"typed_first_reading", "block", "typed", "2", true},
    {"typed_first_reading", "plainnfc", "typed", "2", false},
    {"typed_first_reading", "blocknfc", "typed", "2", false},
    {"typed_first_reading", "plainnfkc", "typed", "2", false},
    {"typed_first_reading", "blocknfkc", "typed", "2", true},
    {"typed_first_reading", "nfkc", "nfkc", "2", true},
    {"typed_reading", "plain", "typed", "1", true},
    {"typed_reading", "blocknfc", "typed", "1", false},
    {"typed_reading", "blocknfkc", "typed", "1", true},
    {"typed_reading", "nfkc", "nfkc", "1", false},
};

std::string NameOf(Kind const& kind) {
  std::string const release = kind.release;
  return release.substr(0, release.find('_')) +
         (release == "typed_first_reading" ? "First" : "") + "_" + kind.index;
}

void PrintTo(Kind const& kind, std::ostream* os) { *os << NameOf(kind); }

// Every recorded query of the index of `kind` answered by `h` as recorded,
// or, with `copies`, with each document's copy found beside it alike.
void expectRecorded(upfix::IndexHandle& h, Kind const& kind, erfix::Documents const& docs,
                    std::string const& work, bool copies, char const* stage) {
  std::vector<erfix::Recorded> const all =
      erfix::recordedIn(kind.release, std::string("answers-") + kind.index + ".txt");
  ASSERT_FALSE(all.empty());
  for (erfix::Recorded const& r : all) {
    std::string const want = copies ? erfix::withCopies(r.answer) : r.answer;
    EXPECT_EQ(erfix::answer(h, r.query, docs.all, work), want)
        << stage << ", " << NameOf(kind) << ", query " << erfix::escaped(r.query);
  }
}

// The value of CharacterReading in the configuration `ini` ("" none).
std::string recordIn(std::string const& ini) {
  std::string const text = readFile(ini);
  size_t const at = text.find("\nCharacterReading");
  if (at == std::string::npos) return "";
  size_t const eq = text.find('=', at);
  size_t const end = text.find('\n', eq);
  std::string value = text.substr(eq + 1, end - eq - 1);
  value.erase(0, value.find_first_not_of(" \t"));
  return value;
}

class EarlierReading : public testing::TestWithParam<Kind> {};

// A sanitized build runs each call many times slower: there the merge and
// the administrations run over each release's plain index alone (the
// plain build runs them over every kind), the update over every kind.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

bool administered(Kind const& kind) {
  return !kSanitized || std::string(kind.index) == "plain";
}

TEST_P(EarlierReading, EveryQueryAnswersAsItDid) {
  Kind const& kind = GetParam();
  erfix::Copy copy(kind.release);
  erfix::Documents docs(kind.release, kind.set);
  upfix::IndexHandle h(copy.indexes, kind.index, copy.work.c_str());
  expectRecorded(h, kind, docs, copy.work, false, "as made");
}

// A file and its byte-identical copy answer alike, whichever release
// indexed it: the copies go in with the first writer of this release,
// which records the reading it told (as the release read: 4d62112's the
// earlier one, 3; a329a6c's the first typed one, 2; aaf9c5f's recorded
// its own, 1), and so they do after a merge (the copies are in the part a
// merge folds in), a configuration write-back, the name-map tools, an
// itlIndexCopy, a rename and a move.
TEST_P(EarlierReading, DocumentsIndexedNowAnswerAsTheirCopiesIndexedThen) {
  Kind const& kind = GetParam();
  erfix::Copy copy(kind.release);
  erfix::Documents docs(kind.release, kind.set, true);
  std::string const other = copy.dir / "other";
  std::string const moved = copy.dir / "moved";
  fs::create_directories(other);
  fs::create_directories(moved);
  std::string const ini = copy.indexes + "/" + kind.index + ".ini";
  {
    upfix::IndexHandle h(copy.indexes, kind.index, copy.work.c_str());
    ASSERT_EQ(erfix::addDocuments(h, docs.all.data() + docs.count, docs.count), "");
    EXPECT_EQ(recordIn(ini), kind.reading);
    expectRecorded(h, kind, docs, copy.work, true, "after the update");
    if (!administered(kind)) return;
    EXPECT_EQ(upfix::mergeIndex(h), "");
    expectRecorded(h, kind, docs, copy.work, true, "after a merge");
    if (kind.everyStep) {
      int rc = itlConfigFileWriteAsR3File(h.index);
      ASSERT_LT(rc, 8) << upfix::describe(h.ei, "itlConfigFileWriteAsR3File", rc);
      EXPECT_EQ(recordIn(ini), kind.reading);
      std::string const name = "only-a-name";
      rc = itlNameMapProcess(h.index, name.data(), static_cast<uint16_t>(name.size()),
                             true);
      if (rc < 8) rc = itlNameMapFinalize(h.index);
      ASSERT_LT(rc, 8) << upfix::describe(h.ei, "itlNameMapFinalize", rc);
      rc = itlIndexCopy(h.index, other.c_str());
      ASSERT_LT(rc, 8) << upfix::describe(h.ei, "itlIndexCopy", rc);
      rc = itlIndexRename(h.index, "renamed");
      ASSERT_LT(rc, 8) << upfix::describe(h.ei, "itlIndexRename", rc);
    }
  }
  if (!kind.everyStep) return;
  {
    upfix::IndexHandle copied(other, kind.index, copy.work.c_str());
    expectRecorded(copied, kind, docs, copy.work, true, "in a copy");
  }
  upfix::IndexHandle renamed(copy.indexes, "renamed", copy.work.c_str());
  expectRecorded(renamed, kind, docs, copy.work, true,
                 "after the write-back, the name-map tools and a rename");
  int const rc = itlIndexMove(renamed.index, moved.c_str());
  ASSERT_LT(rc, 8) << upfix::describe(renamed.ei, "itlIndexMove", rc);
  upfix::IndexHandle there(moved, "renamed", copy.work.c_str());
  expectRecorded(there, kind, docs, copy.work, true, "after a move");
  EXPECT_EQ(recordIn(moved + "/renamed.ini"), kind.reading);
}

INSTANTIATE_TEST_SUITE_P(Fixture, EarlierReading, testing::ValuesIn(kKinds),
                         [](testing::TestParamInfo<Kind> const& info) {
                           return NameOf(info.param);
                         });

// The scan that tells the two unrecorded readings apart finds a unit of
// the earlier reading in every index 4d62112 made, in none that a329a6c
// or aaf9c5f made, and none in an index without key files.
TEST(EarlierReadingUnits, AreFoundInTheIndexesOfTheEarlierReadingOnly) {
  for (Kind const& kind : kKinds) {
    SCOPED_TRACE(NameOf(kind));
    GTRSTATUS status{};
    std::string const dir = erfix::releaseDir(kind.release) + "/indexes/";
    int const holds = vozIndexHoldsEarlierUnits(kind.index, dir.c_str(), &status);
    EXPECT_EQ(status.retcode, 0);
    EXPECT_EQ(holds, std::string(kind.release) == "earlier_reading" ? 1 : 0);
  }
  TempDir empty("earlier_reading", fastTempParent());
  GTRSTATUS status{};
  EXPECT_EQ(vozIndexHoldsEarlierUnits("none", (empty.path() + "/").c_str(), &status), 0);
  EXPECT_EQ(status.retcode, 0);
}

// Every key file a writer writes records the reading the index is read
// in, also where no half recorded one: 4d62112's halves, after a
// configuration write-back recorded the earlier reading, merged.
TEST(EarlierReadingUnits, AMergeOfHalvesWithoutARecordRecordsTheReading) {
  erfix::Copy copy("earlier_reading");
  upfix::IndexHandle h(copy.indexes, "block", copy.work.c_str());
  int const rc = itlConfigFileWriteAsR3File(h.index);
  ASSERT_LT(rc, 8) << upfix::describe(h.ei, "itlConfigFileWriteAsR3File", rc);
  EXPECT_EQ(recordIn(copy.indexes + "/block.ini"), "3");
  ASSERT_EQ(upfix::mergeIndex(h), "");
  VOZKEYREADING files[VOZ_READING_FILES] = {};
  GTRSTATUS status{};
  ASSERT_EQ(vozIndexKeyReadings("block", (copy.indexes + "/").c_str(), files, &status), 0);
  for (VOZKEYREADING const& f : files) {
    if (f.present != 0) {
      EXPECT_EQ(f.reading, 3) << f.path;
    }
  }
}

// An index made now that records the earlier reading (as this release
// records it for an index of 4d62112) reads as that release read: its
// documents answer as the fixture's.
class EarlierReadingMadeNow : public testing::TestWithParam<Kind> {};

TEST_P(EarlierReadingMadeNow, AnIndexRecordingTheEarlierReadingReadsAsTheEarlierRelease) {
  Kind const& kind = GetParam();
  TempDir dir("earlier_reading", fastTempParent());
  erfix::Documents docs(kind.release, kind.set);
  std::string const templ =
      erfix::releaseDir(kind.release) + "/indexes/" + kind.index + ".ini";
  ASSERT_EQ(erfix::earlierIndex(dir.path(), kind.index, dir.path(), templ), "");
  upfix::IndexHandle h(dir.path(), kind.index, dir.path().c_str());
  ASSERT_EQ(erfix::addDocuments(h, docs.listed, docs.count), "");
  expectRecorded(h, kind, docs, dir.path(), false, "made now, recording 3");
}

INSTANTIATE_TEST_SUITE_P(Fixture, EarlierReadingMadeNow,
                         testing::ValuesIn(kKinds, kKinds + 3),
                         [](testing::TestParamInfo<Kind> const& info) {
                           return std::string(info.param.index);
                         });

// The key that records the reading is taken out of its section alone.
TEST(EarlierReadingHelpers, TheRecordIsTakenOutOfItsSectionAlone) {
  std::string const key = erfix::kReadingKey;
  std::string const ini = "[IndexId]\nVersion = 4.6\n" + key + " = 2\n" + key +
                          "X = 1\n[Index]\n" + key + " = 3\n";
  EXPECT_EQ(erfix::withoutKey(ini, "IndexId", key),
            "[IndexId]\nVersion = 4.6\n" + key + "X = 1\n[Index]\n" + key + " = 3\n");
}

// A clear as the first call after a commit decided by an earlier release,
// whose prepared configuration records no reading (a killed document-map
// migration's): the clear installs that configuration as it gives the
// commit up, and the emptied index must still keep the reading its keys
// told (4d62112's, 3), not the one an index without keys is taken for.
TEST(EarlierReadingClear, AClearOverAnEarlierReleasesDecidedCommitKeepsTheReading) {
  erfix::Copy copy("earlier_reading");
  std::string const base = copy.indexes + "/plain";
  ASSERT_EQ(recordIn(base + ".ini"), "");
  ASSERT_TRUE(writeFile(base + ".#in", readFile(base + ".ini")));
  std::vector<uint8_t> const mark = ItlClIndexCommit::encodeMark(
      {{ItlClIndexCommit::STEP_RENAME, ".#in", ".ini"}});
  ASSERT_TRUE(writeFile(base + ".cmt", std::string(mark.begin(), mark.end())));
  {
    upfix::IndexHandle h(copy.indexes, "plain", copy.work.c_str());
    int const rc = itlIndexClear(h.index);
    ASSERT_LT(rc, 8) << upfix::describe(h.ei, "itlIndexClear", rc);
  }
  EXPECT_FALSE(fs::exists(base + ".cmt"));
  EXPECT_FALSE(fs::exists(base + ".#in"));
  EXPECT_EQ(recordIn(base + ".ini"), "3");
  upfix::IndexHandle h(copy.indexes, "plain", copy.work.c_str());
  uint64_t count = 1;
  int const rc = itlIndexObtainNumberOfDocuments(h.index, &count);
  ASSERT_LT(rc, 8) << upfix::describe(h.ei, "itlIndexObtainNumberOfDocuments", rc);
  EXPECT_EQ(count, 0u);
}

// An index of 4d62112 whose text is ASCII and whose STRING attribute
// "title" holds the characters (earlier_reading_titled): its only words
// that hold one as a character of its own stand in the attribute keys,
// which the scan reads too. Its first load reads it in the earlier
// reading (3): its text and its titles answer as made ("New York" typed
// finds the title written so, not the one with a no-break space); the
// first writer records 3, and the copies of its documents, titled alike,
// then answer as they do.
TEST(EarlierReadingTitled, TheAttributeKeysTellTheEarlierReading) {
  char const* const release = "earlier_reading_titled";
  GTRSTATUS status{};
  std::string const dir = erfix::releaseDir(release) + "/indexes/";
  EXPECT_EQ(vozIndexHoldsEarlierUnits("plain", dir.c_str(), &status), 1);
  EXPECT_EQ(status.retcode, 0);

  erfix::Copy copy(release);
  erfix::Documents docs(release, "titled", true);
  std::vector<erfix::Recorded> const text = erfix::recordedIn(release, "answers-plain.txt");
  std::vector<erfix::Recorded> const titles =
      erfix::recordedIn(release, "answers-plain-title.txt");
  std::vector<erfix::Recorded> const titled = erfix::recordedIn(release, "attributes.txt");
  ASSERT_FALSE(text.empty());
  ASSERT_FALSE(titles.empty());
  ASSERT_EQ(titled.size(), docs.count);
  upfix::IndexHandle h(copy.indexes, "plain", copy.work.c_str());
  auto expectRecordedAnswers = [&](bool copies, char const* stage) {
    for (erfix::Recorded const& r : text)
      EXPECT_EQ(erfix::answer(h, r.query, docs.all, copy.work),
                copies ? erfix::withCopies(r.answer) : r.answer)
          << stage << ", text " << erfix::escaped(r.query);
    for (erfix::Recorded const& r : titles)
      EXPECT_EQ(erfix::taken(erfAttributeAnswer(h.index, h.ctx, h.ei, "title", r.query.data(),
                                         r.query.size())),
                copies ? erfix::withCopies(r.answer) : r.answer)
          << stage << ", title " << erfix::escaped(r.query);
  };
  expectRecordedAnswers(false, "as made");

  // Each line of attributes.txt: the document, a tab, "title", a tab, the
  // value (read as a query line: the name, then the rest unescaped).
  std::vector<upfix::Document> copies;
  for (size_t i = 0; i < docs.count; ++i) {
    ErfDocument const& d = docs.listed[i];
    std::string const line = titled[i].answer;
    ASSERT_EQ(titled[i].query, d.name);
    ASSERT_EQ(line.rfind("title\t", 0), 0u) << line;
    size_t length = 0;
    char* unescaped = erfUnescape(line.substr(6).c_str(), &length);
    std::string const value(unescaped, length);
    std::free(unescaped);
    copies.emplace_back(erfix::kCopyPrefix + std::string(d.name), d.format,
                        std::string(d.bytes, d.length), d.ccsid, "",
                        std::vector<upfix::Attribute>{upfix::Attribute::string("title", value)});
  }
  ASSERT_EQ(upfix::addDocuments(h.index, copies), "");
  EXPECT_EQ(recordIn(copy.indexes + "/plain.ini"), "3");
  expectRecordedAnswers(true, "after the first writer");
}

// The record of the reading that an administration writes into the
// configuration of an index that records none, while its keys still tell
// it (4d62112's: 3), in each of the three places: a clear before its mark,
// a clear again once it gave up a commit an earlier release decided (past
// its mark), and a rename. A failure to write the record (EIO or ENOSPC
// at its write, at its fsync, at its rename or at the fsync of its folder,
// through the file-operation hook) fails the call with 8 naming the
// configuration and the errno, never 0, and the index is still read as
// made: the clear and the rename changed nothing (every recorded query
// answers as 4d62112 answered it; the record is none, or 3 once it was
// renamed in), and they go through once the disk works; the clear past
// its mark is finished by the next handle, which records 3 while the keys
// still tell it. A damaged index, whose reading cannot be told, is cleared
// and renamed as a whole one is: 0, nothing recorded.
enum class Place { Clear, ClearPastItsMark, Rename };

char const* NameOf(Place p) {
  return p == Place::Clear ? "clear" : p == Place::Rename ? "rename" : "clear past its mark";
}

// The hook's state: which step of which record fails, and what it saw.
struct RecordHook {
  std::string config, temp, folder;  // the record's files, normalised
  int record = 1;                    // the record of the call that fails
  std::string step;                  // "write", "fsync", "rename", "folder sync"
  int error = 0;
  int records = 0;                   // records begun
  bool renamed = false;              // the current record's rename asked
  bool failed = false;
};
RecordHook gs_record;

std::string Normal(char const* path) {
  std::string p = fs::path(path != nullptr ? path : "").lexically_normal().string();
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  return p;
}

int FailTheRecord(char const* operation, char const* path) {
  RecordHook& h = gs_record;
  std::string const op = operation, p = Normal(path);
  if (op == "write" && p == h.temp) {
    ++h.records;
    h.renamed = false;
  }
  if (h.failed || h.records != h.record) return 0;
  bool const hit = (h.step == "write" && op == "write" && p == h.temp) ||
                   (h.step == "fsync" && op == "fsync" && p == h.temp) ||
                   (h.step == "rename" && op == "rename" && p == h.config) ||
                   (h.step == "folder sync" && op == "fsync" && p == h.folder && h.renamed);
  if (op == "rename" && p == h.config) h.renamed = true;
  if (!hit) return 0;
  h.failed = true;
  return h.error;
}

// A commit an earlier release decided beside the index `base` ("<dir>/
// <name>"): a document-map migration's, its prepared configuration
// recording no reading.
void PlantDecidedCommit(std::string const& base) {
  ASSERT_TRUE(writeFile(base + ".#in", readFile(base + ".ini")));
  std::vector<uint8_t> const mark = ItlClIndexCommit::encodeMark(
      {{ItlClIndexCommit::STEP_RENAME, ".#in", ".ini"}});
  ASSERT_TRUE(writeFile(base + ".cmt", std::string(mark.begin(), mark.end())));
}

// The clear or rename (to "renamed") of index "plain" of `dir`, in a
// forked child, with the file-operation hook `hook` (null: none): "0", or
// the failure; "hook met\n" before it when the hook failed its step.
std::string Administer(std::string const& dir, std::string const& work, Place place,
                       ItlFileOpTestHook hook) {
  tichild::Text const t = tichild::runForText([&] {
    upfix::IndexHandle h(dir, "plain", work.c_str());
    itlSetFileOpTestHook(hook);
    int const rc = place == Place::Rename ? itlIndexRename(h.index, "renamed")
                                          : itlIndexClear(h.index);
    itlSetFileOpTestHook(nullptr);
    return std::string(gs_record.failed ? "hook met\n" : "") +
           (rc == 0 ? "0" : upfix::describe(h.ei, NameOf(place), rc));
  });
  if (!WIFEXITED(t.status) || WEXITSTATUS(t.status) != 0)
    return "the child died (status " + std::to_string(t.status) + "): " + t.text;
  return t.text;
}

uint64_t DocumentsOf(std::string const& dir, char const* name, std::string const& work) {
  upfix::IndexHandle h(dir, name, work.c_str());
  uint64_t count = 0;
  int const rc = itlIndexObtainNumberOfDocuments(h.index, &count);
  EXPECT_LT(rc, 8) << upfix::describe(h.ei, "itlIndexObtainNumberOfDocuments", rc);
  return count;
}

TEST(EarlierReadingRecordFaults, AFailedRecordFailsTheCallAndTheIndexReadsAsMade) {
  Kind const& kind = kKinds[0];  // 4d62112's plain index
  erfix::Documents docs(kind.release, kind.set);
  for (Place const place : {Place::Clear, Place::ClearPastItsMark, Place::Rename}) {
    for (char const* step : {"write", "fsync", "rename", "folder sync"}) {
      for (int const error : {EIO, ENOSPC}) {
        // The sanitized build, many times slower: one errno a step.
        if (kSanitized && (error == EIO) != (std::string(step) == "write" ||
                                              std::string(step) == "rename"))
          continue;
        std::string const row = std::string(NameOf(place)) + ", " + step + " failing with " +
                                std::strerror(error);
        SCOPED_TRACE(row);
        erfix::Copy copy(kind.release);
        std::string const base = copy.indexes + "/plain";
        if (place == Place::ClearPastItsMark) PlantDecidedCommit(base);
        std::string const config =
            copy.indexes + (place == Place::Rename ? "/renamed.ini" : "/plain.ini");
        gs_record = RecordHook{};
        gs_record.config = Normal(config.c_str());
        gs_record.temp = Normal((config + ".tmp").c_str());
        gs_record.folder = Normal(copy.indexes.c_str());
        gs_record.record = place == Place::ClearPastItsMark ? 2 : 1;
        gs_record.step = step;
        gs_record.error = error;

        std::string const answer = Administer(copy.indexes, copy.work, place, FailTheRecord);
        EXPECT_EQ(answer.rfind("hook met\n", 0), 0u) << answer;
        for (std::string const& part :
             {std::string(" rc=8 reason=18 "),
              "File name: " + config + " (" + std::to_string(error) + ")"})
          EXPECT_NE(answer.find(part), std::string::npos) << part << " in " << answer;
        EXPECT_FALSE(fs::exists(config + ".tmp"));
        if (place == Place::ClearPastItsMark) {
          // Decided by its mark: the next handle finishes the clear.
          EXPECT_EQ(DocumentsOf(copy.indexes, "plain", copy.work), 0u);
          EXPECT_EQ(recordIn(base + ".ini"), "3");
          continue;
        }
        EXPECT_FALSE(fs::exists(copy.indexes + "/renamed.ini"));
        EXPECT_EQ(recordIn(base + ".ini"), std::string(step) == "folder sync" ? "3" : "");
        {
          upfix::IndexHandle h(copy.indexes, "plain", copy.work.c_str());
          expectRecorded(h, kind, docs, copy.work, false, "after the failed record");
        }
        EXPECT_EQ(Administer(copy.indexes, copy.work, place, nullptr), "0") << "once the disk works";
        EXPECT_EQ(recordIn(config), "3");
      }
    }
  }
}

// The record taken out of the configuration of an index whose key files
// record the reading (aaf9c5f's): the reading cannot be told, and the
// clear and the rename go as over a whole index, recording nothing.
TEST(EarlierReadingRecordFaults, ADamagedIndexIsClearedAndRenamedAsAWholeOne) {
  for (Place const place : {Place::Clear, Place::ClearPastItsMark, Place::Rename}) {
    SCOPED_TRACE(NameOf(place));
    erfix::Copy copy("typed_reading");
    std::string const base = copy.indexes + "/plain";
    std::string const ini = base + ".ini";
    struct stat was;
    ASSERT_EQ(stat(ini.c_str(), &was), 0);
    ASSERT_EQ(chmod(ini.c_str(), was.st_mode | S_IWUSR), 0);
    ASSERT_TRUE(writeFile(ini, erfix::withoutKey(readFile(ini), "IndexId", erfix::kReadingKey)));
    ASSERT_EQ(recordIn(ini), "");
    if (place == Place::ClearPastItsMark) PlantDecidedCommit(base);
    gs_record = RecordHook{};
    EXPECT_EQ(Administer(copy.indexes, copy.work, place, nullptr), "0");
    std::string const config =
        copy.indexes + (place == Place::Rename ? "/renamed.ini" : "/plain.ini");
    EXPECT_EQ(recordIn(config), "");
  }
}

// A read that the record depends on fails with an I/O error (EIO, through
// the look faults: the configuration's look as it is opened; a key file's
// as its header is read and as the scan opens it, from each such look
// on), for each such look of a clear and of a rename over 4d62112's
// plain index in turn: the call
// answers 8 naming the file and errno with nothing changed (the index
// still records no reading and holds its documents), or 0 with the
// reading recorded; never 0 unrecorded, the read failure taken for a
// damaged index. Once the disk works the call goes through. A failure
// past the mark (the clear's second record, that meets a failure the
// first one did not; a rename's record whose undo fails on the same
// disk) leaves the mark, and the next handle finishes the call, recorded.
std::string AdministerFailingLook(std::string const& dir, std::string const& work,
                                  Place place, std::string const& suffix,
                                  unsigned looks, bool onward, int failAt) {
  tichild::Text const t = tichild::runForText([&] {
    upfix::IndexHandle h(dir, "plain", work.c_str());
    if (onward) tilook::armFrom(failAt, EIO, suffix, looks);
    else tilook::arm(failAt, EIO, suffix, looks);
    int const rc = place == Place::Rename ? itlIndexRename(h.index, "renamed")
                                          : itlIndexClear(h.index);
    int const counted = tilook::disarm();
    return std::to_string(counted) + " " +
           (rc == 0 ? "0" : upfix::describe(h.ei, NameOf(place), rc));
  });
  if (!WIFEXITED(t.status) || WEXITSTATUS(t.status) != 0)
    return "the child died (status " + std::to_string(t.status) + "): " + t.text;
  return t.text;
}

TEST(EarlierReadingRecordFaults, AFailedReadFailsTheCallAndChangesNothing) {
  Kind const& kind = kKinds[0];  // 4d62112's plain index
  // A key file that fails once is looked at again: one that fails from
  // then on (a bad sector) is what the record meets.
  struct Read {
    char const* suffix;
    unsigned looks;
    bool onward;
  };
  unsigned const keyLooks = tilook::bit(tilook::Fstat) | tilook::bit(tilook::Stat);
  Read const reads[] = {{".ini", tilook::bit(tilook::Fstat), false},
                        {"/voz.KEY/0000", keyLooks, true},
                        {"/voz.MEY/0000", keyLooks, true}};
  int recorded = 0, refused = 0, pastMark = 0;
  for (Place const place : {Place::Clear, Place::Rename}) {
    for (Read const& read : reads) {
      int looks = 0;
      {
        erfix::Copy copy(kind.release);
        std::string const answer =
            AdministerFailingLook(copy.indexes, copy.work, place, read.suffix, read.looks,
                                  read.onward, 0);
        looks = std::atoi(answer.c_str());
        ASSERT_EQ(answer, std::to_string(looks) + " 0");
        ASSERT_GT(looks, 0) << read.suffix;
      }
      for (int k = 1; k <= looks; ++k) {
        SCOPED_TRACE(std::string(NameOf(place)) + ", look " + std::to_string(k) + " of " +
                     std::to_string(looks) + " at " + read.suffix + " failing");
        erfix::Copy copy(kind.release);
        std::string const base = copy.indexes + "/plain";
        uint64_t const documents = DocumentsOf(copy.indexes, "plain", copy.work);
        std::string const answer =
            AdministerFailingLook(copy.indexes, copy.work, place, read.suffix, read.looks,
                                  read.onward, k);
        std::string const config =
            copy.indexes + (place == Place::Rename ? "/renamed.ini" : "/plain.ini");
        if (answer.find(" 0") == answer.size() - 2) {
          ++recorded;
          EXPECT_EQ(recordIn(config), "3") << answer;
          continue;
        }
        EXPECT_NE(answer.find(" rc=8 reason=16 "), std::string::npos) << answer;
        // The file and errno, as the library or the engine names them.
        EXPECT_TRUE(answer.find(read.suffix + std::string(" (5)")) != std::string::npos ||
                    answer.find("ERRNO variable: 5") != std::string::npos)
            << answer;
        if (fs::exists(base + ".#ad") || fs::exists(copy.indexes + "/renamed.#ad")) {
          // Past the mark (a clear's second record, a rename's record
          // whose undo met the same disk): the next handle finishes the
          // call once the disk works.
          ++pastMark;
          EXPECT_EQ(DocumentsOf(copy.indexes, place == Place::Rename ? "renamed" : "plain",
                                copy.work),
                    place == Place::Rename ? documents : 0u);
          EXPECT_EQ(recordIn(config), "3");
          continue;
        }
        ++refused;
        EXPECT_FALSE(fs::exists(copy.indexes + "/renamed.ini"));
        EXPECT_FALSE(fs::exists(base + ".#ad"));
        EXPECT_EQ(recordIn(base + ".ini"), "");
        EXPECT_EQ(DocumentsOf(copy.indexes, "plain", copy.work), documents);
        EXPECT_EQ(Administer(copy.indexes, copy.work, place, nullptr), "0") << "once the disk works";
        EXPECT_EQ(recordIn(config), "3");
      }
    }
  }
  std::printf("%d failed reads refused, %d past the mark, %d met where no record hangs on them\n",
              refused, pastMark, recorded);
}

}  // namespace
