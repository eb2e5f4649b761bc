// The character reading is one fact, kept twice: the configuration's
// CharacterReading and byte 12 of every engine key file
// (itl_index_reading.hpp). A record the library did not write is refused
// at the first call that reads it (a handle's load, a search, an update,
// also on a handle kept from before), plainly, naming CharacterReading,
// the file, the value and what to do, and nothing of the index changes;
// what it advises for the configuration, done, loads the index at once.
// Each case starts from a copy of an index an earlier release made
// (earlier_reading.hpp): 4d62112's in block mode ("E", two halves whose
// key files record nothing) or a329a6c's plain one ("T"), some after a
// first update of this release, which records the reading it told.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "earlier_reading.hpp"
#include "itl_api.h"
#include "update_fixture.hpp"

namespace {

namespace fs = std::filesystem;

using Files = std::map<std::string, std::string>;

// Every regular file below `dir` and its bytes.
Files snapshot(std::string const& dir) {
  Files out;
  for (auto const& e : fs::recursive_directory_iterator(dir))
    if (e.is_regular_file())
      out[fs::relative(e.path(), dir).string()] = readFile(e.path().string());
  return out;
}

// The key files of the engine folder of `name` in `dir` (text and item,
// main and supp halves; not the X-indexes derived from them).
std::vector<std::string> keyFiles(std::string const& dir, std::string const& name) {
  std::vector<std::string> out;
  for (auto const& e : fs::recursive_directory_iterator(dir + "/" + name)) {
    std::string const p = e.path().string();
    if (p.size() > 13 && (p.compare(p.size() - 13, 13, "/voz.KEY/0000") == 0 ||
                          p.compare(p.size() - 13, 13, "/voz.MEY/0000") == 0))
      out.push_back(p);
  }
  return out;
}

// Byte 12 of key file `file` set to `reading`.
void setKeyReading(std::string const& file, unsigned char reading) {
  std::FILE* f = std::fopen(file.c_str(), "r+b");
  ASSERT_NE(f, nullptr) << file;
  ASSERT_EQ(std::fseek(f, 12, SEEK_SET), 0);
  ASSERT_EQ(std::fputc(reading, f), reading);
  ASSERT_EQ(std::fclose(f), 0);
}

// The configuration `ini` with CharacterReading = `value` in [IndexId]
// (any such line replaced), or without it (`value` null).
void setRecord(std::string const& ini, char const* value) {
  std::string const text = readFile(ini);
  std::string const made =
      value == nullptr ? upfix::withoutKey(text, "IndexId", "CharacterReading")
                       : upfix::withRecord(text, "CharacterReading", value);
  fs::remove(ini);
  ASSERT_TRUE(writeFile(ini, made));
}

// One update of this release: the first writer records the reading.
void firstUpdate(std::string const& dir, char const* name, std::string const& work) {
  upfix::IndexHandle h(dir, name, work.c_str());
  ASSERT_EQ(upfix::addDocuments(
                h.index, {{"later", ItlEnDocumentFormat_Text, "alpha later words"}}),
            "");
}

struct Case {
  char const* what;
  char const* release;  // of the index the case starts from
  char const* index;
  // What is done to it; `dir` its folder, `work` the working folder.
  std::function<void(std::string const& dir, std::string const& name,
                     std::string const& work)>
      make;
  char const* value;   // the "Value:" line's value
  bool namesKeyFile;   // the "File name:" a key file's, else the .ini
  char const* advice;  // in the "Context:" line
  // The change replaces the configuration: a handle kept from before
  // meets it at its next search (a key file changed in place, as no
  // writer changes one, shows no change to a kept handle's lock).
  bool replacesConfiguration = true;
};

std::vector<Case> const& cases() {
  static std::vector<Case> const all = {
      {"an empty value", "typed_first_reading", "plain",
       [](auto const& dir, auto const& name, auto const&) {
         setRecord(dir + "/" + name + ".ini", "");
       },
       "", false, "set CharacterReading = 2"},
      {"a value that is not a number", "earlier_reading", "block",
       [](auto const& dir, auto const& name, auto const&) {
         setRecord(dir + "/" + name + ".ini", "two");
       },
       "two", false, "set CharacterReading = 3"},
      {"an empty value beside key files recording one", "earlier_reading",
       "block",
       [](auto const& dir, auto const& name, auto const& work) {
         firstUpdate(dir, name.c_str(), work);
         setRecord(dir + "/" + name + ".ini", "");
       },
       "", false, "set CharacterReading = 3"},
      {"a value that is not a number beside key files recording one",
       "typed_first_reading", "plain",
       [](auto const& dir, auto const& name, auto const& work) {
         firstUpdate(dir, name.c_str(), work);
         setRecord(dir + "/" + name + ".ini", "2x");
       },
       "2x", false, "set CharacterReading = 2"},
      {"a value of a later release", "typed_first_reading", "plain",
       [](auto const& dir, auto const& name, auto const&) {
         setRecord(dir + "/" + name + ".ini", "9");
       },
       "9", false, "made by a later release"},
      {"the typed reading added by hand beside key files without a record",
       "typed_first_reading", "plain",
       [](auto const& dir, auto const& name, auto const&) {
         setRecord(dir + "/" + name + ".ini", "1");
       },
       "1", false, "remove the CharacterReading line"},
      {"the newest reading added by hand beside key files without a record",
       "earlier_reading", "block",
       [](auto const& dir, auto const& name, auto const&) {
         setRecord(dir + "/" + name + ".ini", "4");
       },
       "4", false, "remove the CharacterReading line"},
      {"another reading than the key files record", "earlier_reading", "block",
       [](auto const& dir, auto const& name, auto const& work) {
         firstUpdate(dir, name.c_str(), work);
         setRecord(dir + "/" + name + ".ini", "2");
       },
       "2", false, "set CharacterReading = 3"},
      {"no record beside key files recording one", "typed_first_reading", "plain",
       [](auto const& dir, auto const& name, auto const& work) {
         firstUpdate(dir, name.c_str(), work);
         setRecord(dir + "/" + name + ".ini", nullptr);
       },
       "", false, "set CharacterReading = 2"},
      {"a record of 0 beside key files recording one", "typed_first_reading",
       "plain",
       [](auto const& dir, auto const& name, auto const& work) {
         firstUpdate(dir, name.c_str(), work);
         setRecord(dir + "/" + name + ".ini", "0");
       },
       "", false, "set CharacterReading = 2"},
      {"two key files recording two readings", "earlier_reading", "block",
       [](auto const& dir, auto const& name, auto const&) {
         std::vector<std::string> const keys = keyFiles(dir, name);
         ASSERT_GE(keys.size(), 2u);
         setKeyReading(keys[0], 2);
         setKeyReading(keys[1], 3);
       },
       nullptr, true, "two readings", false},
      {"a key file of a later release", "earlier_reading", "block",
       [](auto const& dir, auto const& name, auto const&) {
         setKeyReading(keyFiles(dir, name).front(), 9);
       },
       "9", true, "made by a later release", false},
  };
  return all;
}

// The refusal in `h`'s error info: 8 and 112 with the lines that name the
// reading, its value, the file and what to do.
void expectRefusal(upfix::IndexHandle const& h, int rc, Case const& c,
                   std::string const& dir, char const* call) {
  SCOPED_TRACE(call);
  EXPECT_EQ(rc, 8);
  EXPECT_EQ(itlErrorInfoGetReasonCode(h.ei), 112);
  std::string const context = h.context();
  EXPECT_NE(context.find("Option: CharacterReading"), std::string::npos) << context;
  if (c.value != nullptr) {
    EXPECT_NE(context.find(std::string("Value: ") + c.value + "\n"), std::string::npos)
        << context;
  }
  std::string const file =
      c.namesKeyFile ? dir + "/" + c.index + "/" : dir + "/" + c.index + ".ini";
  EXPECT_NE(context.find("File name: " + file), std::string::npos) << context;
  EXPECT_NE(context.find(c.advice), std::string::npos) << context;
}

TEST(ApiReadingRecord, ARecordTheLibraryDidNotWriteIsRefusedAtTheFirstCall) {
  for (Case const& c : cases()) {
    SCOPED_TRACE(c.what);
    erfix::Copy copy(c.release);
    std::string const& dir = copy.indexes;
    // A handle kept from before: its next search meets the change.
    upfix::IndexHandle kept(dir, c.index, copy.work.c_str());
    ASSERT_EQ(itlIndexLoad(kept.index), 0) << upfix::describe(kept.ei, "load", 8);
    ItlTyIndexSearchHandle keptSearch = nullptr;
    ASSERT_EQ(itlHandleNewIndexSearch(kept.index, &keptSearch), 0);
    c.make(dir, c.index, copy.work);
    if (testing::Test::HasFatalFailure()) return;
    Files const before = snapshot(dir);
    {
      upfix::IndexHandle h(dir, c.index, copy.work.c_str());
      expectRefusal(h, itlIndexLoad(h.index), c, dir, "itlIndexLoad");
    }
    {
      upfix::IndexHandle h(dir, c.index, copy.work.c_str());
      ItlTyIndexSearchHandle search = nullptr;
      expectRefusal(h, itlHandleNewIndexSearch(h.index, &search), c, dir,
                    "itlHandleNewIndexSearch");
      if (search != nullptr) itlHandleDeleteIndexSearch(&search);
    }
    {
      upfix::IndexHandle h(dir, c.index, copy.work.c_str());
      ItlTyIndexUpdateHandle update = nullptr;
      expectRefusal(h, itlHandleNewIndexUpdate(h.index, &update), c, dir,
                    "itlHandleNewIndexUpdate");
      if (update != nullptr) itlHandleDeleteIndexUpdate(&update);
    }
    if (c.replacesConfiguration) {
      ItlTyQueryHandle query = nullptr;
      int rc = itlHandleNewQuery(keptSearch, "en_US", 1208, &query);
      if (rc < 8) {
        ItlTySearchStringHandle word = nullptr;
        ItlTySearchTermHandle term = nullptr;
        ItlTyQueryResultHandle result = nullptr;
        ItlTyListHandle list = nullptr;
        itlHandleNewSearchString("alpha", 5, &word, kept.ctx);
        itlHandleNewSearchTerm(word, &term, kept.ctx);
        itlQueryAddSearchTerm(query, term);
        itlHandleNewQueryResult(&result, kept.ctx);
        rc = itlQueryProcess(query, result, &list);
        if (list != nullptr) itlHandleDeleteList(&list);
        itlHandleDeleteQueryResult(&result);
        itlHandleDeleteSearchTerm(&term);
        itlHandleDeleteSearchString(&word);
        itlHandleDeleteQuery(&query);
      }
      expectRefusal(kept, rc, c, dir, "a kept handle's search");
    }
    itlHandleDeleteIndexSearch(&keptSearch);
    EXPECT_TRUE(snapshot(dir) == before) << "the index changed";
    // The advice of a record in the configuration works at once: the value
    // it names set (or the line taken out), the index loads.
    std::string const ini = dir + "/" + c.index + ".ini";
    std::string const set = "set CharacterReading = ";
    std::string const advice = c.advice;
    if (advice.rfind(set, 0) == 0)
      setRecord(ini, advice.substr(set.size()).c_str());
    else if (advice == "remove the CharacterReading line")
      setRecord(ini, nullptr);
    else
      continue;
    upfix::IndexHandle h(dir, c.index, copy.work.c_str());
    EXPECT_LT(itlIndexLoad(h.index), 8) << "the advice followed: "
                                        << upfix::describe(h.ei, "load", 8);
  }
}

// Every exported call that writes an index records the reading the
// library told for one that records none, in the configuration it leaves
// (a copy's and a move's in the target; the source of a copy is only
// read), and its readers write nothing: 4d62112's index the earlier
// reading (3), a329a6c's the first typed one (2).
TEST(ApiReadingRecord, EveryWriterRecordsTheReadingItTold) {
  struct Writer {
    char const* what;
    // Runs the writer on index `name` of `dir` (`other`: an empty folder);
    // answers the configuration file it leaves.
    std::function<std::string(upfix::IndexHandle& h, std::string const& dir,
                              std::string const& name, std::string const& other)>
        run;
  };
  auto check = [](upfix::IndexHandle& h, int rc, char const* call) {
    EXPECT_LT(rc, 8) << upfix::describe(h.ei, call, rc);
  };
  Writer const writers[] = {
      {"an update",
       [&](auto& h, auto const& dir, auto const& name, auto const&) {
         check(h, upfix::addDocuments(h.index, {{"w", ItlEnDocumentFormat_Text, "w"}})
                          .empty() ? 0 : 8, "an update");
         return dir + "/" + name + ".ini";
       }},
      {"a merge",
       [&](auto& h, auto const& dir, auto const& name, auto const&) {
         check(h, upfix::mergeIndex(h).empty() ? 0 : 8, "a merge");
         return dir + "/" + name + ".ini";
       }},
      {"a configuration write-back",
       [&](auto& h, auto const& dir, auto const& name, auto const&) {
         check(h, itlConfigFileWriteAsR3File(h.index), "itlConfigFileWriteAsR3File");
         return dir + "/" + name + ".ini";
       }},
      {"the name-map tools",
       [&](auto& h, auto const& dir, auto const& name, auto const&) {
         int rc = itlNameMapProcess(h.index, "nm", 2, true);
         if (rc < 8) rc = itlNameMapFinalize(h.index);
         check(h, rc, "itlNameMapFinalize");
         return dir + "/" + name + ".ini";
       }},
      {"a model's addition",
       [&](auto& h, auto const& dir, auto const& name, auto const&) {
         std::string const model =
             "<XMLModel><XMLFieldDefinition name='t' locator='t'/></XMLModel>";
         check(h, itlIndexAddDocumentModel(h.index, "m", model.data(),
                                           static_cast<uint32_t>(model.size())),
               "itlIndexAddDocumentModel");
         return dir + "/" + name + ".ini";
       }},
      {"a clear",
       [&](auto& h, auto const& dir, auto const& name, auto const&) {
         check(h, itlIndexClear(h.index), "itlIndexClear");
         return dir + "/" + name + ".ini";
       }},
      {"a rename",
       [&](auto& h, auto const& dir, auto const&, auto const&) {
         check(h, itlIndexRename(h.index, "renamed"), "itlIndexRename");
         return dir + "/renamed.ini";
       }},
      {"a copy",
       [&](auto& h, auto const&, auto const& name, auto const& other) {
         check(h, itlIndexCopy(h.index, other.c_str()), "itlIndexCopy");
         return other + "/" + name + ".ini";
       }},
      {"a move",
       [&](auto& h, auto const&, auto const& name, auto const& other) {
         check(h, itlIndexMove(h.index, other.c_str()), "itlIndexMove");
         return other + "/" + name + ".ini";
       }},
  };
  struct Release {
    char const* release;
    char const* record;
  };
  for (Release const& r : {Release{"earlier_reading", "3"},
                           Release{"typed_first_reading", "2"}}) {
    SCOPED_TRACE(r.release);
    {
      // Readers: a load, a count, a search.
      erfix::Copy copy(r.release);
      Files const before = snapshot(copy.indexes);
      upfix::IndexHandle h(copy.indexes, "plain", copy.work.c_str());
      uint64_t count = 0;
      EXPECT_EQ(itlIndexLoad(h.index), 0);
      EXPECT_EQ(itlIndexObtainNumberOfDocuments(h.index, &count), 0);
      ItlTyIndexSearchHandle search = nullptr;
      EXPECT_EQ(itlHandleNewIndexSearch(h.index, &search), 0);
      itlHandleDeleteIndexSearch(&search);
      EXPECT_TRUE(snapshot(copy.indexes) == before) << "a reader wrote";
    }
    for (Writer const& w : writers) {
      SCOPED_TRACE(w.what);
      erfix::Copy copy(r.release);
      std::string const other = copy.dir / "other";
      fs::create_directories(other);
      std::string const ini = copy.indexes + "/plain.ini";
      if (std::string(w.what) == "a copy") {
        Files const source = snapshot(copy.indexes);
        upfix::IndexHandle h(copy.indexes, "plain", copy.work.c_str());
        std::string const made = w.run(h, copy.indexes, "plain", other);
        EXPECT_EQ(upfix::valueOf(readFile(made), "IndexId", "CharacterReading"), r.record);
        EXPECT_TRUE(snapshot(copy.indexes) == source) << "the copy's source changed";
        continue;
      }
      upfix::IndexHandle h(copy.indexes, "plain", copy.work.c_str());
      std::string const made = w.run(h, copy.indexes, "plain", other);
      EXPECT_EQ(upfix::valueOf(readFile(made), "IndexId", "CharacterReading"), r.record);
    }
  }
}

// The record as the library writes it is read: each reading's value with
// the key files that go with it loads, and an index without a record
// tells it by what it holds (4d62112's the earlier reading, a329a6c's the
// first typed one) and keeps its key files as they are until a writer.
TEST(ApiReadingRecord, RecordsTheLibraryWroteAreRead) {
  struct Loadable {
    char const* release;
    char const* index;
    char const* value;  // null: no record; "-": as the release wrote it
  };
  Loadable const loadable[] = {
      {"earlier_reading", "block", "-"},     {"earlier_reading", "block", "0"},
      {"earlier_reading", "block", "3"},     {"typed_first_reading", "plain", "-"},
      {"typed_first_reading", "plain", "2"}, {"typed_first_reading", "plain", "0"},
      {"typed_reading", "plain", "-"},
  };
  for (Loadable const& l : loadable) {
    SCOPED_TRACE(std::string(l.release) + " " + (l.value ? l.value : "none"));
    erfix::Copy copy(l.release);
    if (std::string(l.value) != "-")
      setRecord(copy.indexes + "/" + l.index + ".ini", l.value);
    Files const before = snapshot(copy.indexes);
    upfix::IndexHandle h(copy.indexes, l.index, copy.work.c_str());
    EXPECT_EQ(itlIndexLoad(h.index), 0) << upfix::describe(h.ei, "load", 8);
    EXPECT_TRUE(snapshot(copy.indexes) == before) << "a reader wrote";
  }
}

}  // namespace
