// A second name of an index's file (a hard link outside the index's
// directory, a snapshot of the whole directory made with "cp -al", a
// backup made with hard links) takes nothing from the index and gives it
// nothing of the other name's: every file of the index is read as the
// index's whatever its count of names, and the index never writes
// through another name: a file it replaces is written anew, a file it
// changes in place (the block files of block mode, the key and position
// files a merge extends, the model file) gets a name of its own first.
//
// The class test: for an index in each mode (plain, block mode), a hard
// link outside to each file of the index in turn (every file of its name
// beside its folder, the writer lock a killed writer left, every file
// and part in its engine folder), and a "cp -al" of the whole directory.
// Then every call: is-existent, count and search, update, model add,
// merge, copy, rename, move, destroy; each answers as without the second
// name, and after every call the other name's bytes are those it had
// (compared by content). SECOND_NAMES_ONLY=<text> runs the cases whose
// description holds the text.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "itl_api.h"
#include "itl_file_util.hpp"
#include "search_names.hpp"
#include "ti_test_util.hpp"
#include "update_fixture.hpp"

namespace {

namespace fs = std::filesystem;

struct Mode {
  char const* text;
  char const* ini;
};
Mode const kModes[] = {
    {"plain",
     "[IndexId]\nVersion = 4.6\n[Index]\nRespectCase = ON\n"
     "[IndexV4]\nBlockMode = OFF\n"},
    {"block mode",
     "[IndexId]\nVersion = 4.6\n[Index]\nRespectCase = ON\n"
     "[IndexV4]\nBlockMode = ON\nBlockSize = SMALL\n"},
};

// Every regular file of the index `name` in `dir`: beside its folder
// ("<name>.<suffix>") and below it, as paths below `dir`.
std::vector<std::string> filesOf(std::string const& dir,
                                 std::string const& name) {
  std::vector<std::string> files;
  for (auto it = fs::recursive_directory_iterator(dir);
       it != fs::recursive_directory_iterator(); ++it) {
    std::string const rel = it->path().lexically_relative(dir).string();
    bool const ours = rel == name || rel.rfind(name + ".", 0) == 0 ||
                      rel.rfind(name + "/", 0) == 0;
    if (!ours) {
      it.disable_recursion_pending();
      continue;
    }
    if (it->is_regular_file() && !it->is_symlink()) files.push_back(rel);
  }
  return files;
}

// The bytes of each file below `dir` (never through a link).
std::map<std::string, std::string> bytesBelow(std::string const& dir) {
  std::map<std::string, std::string> all;
  for (auto it = fs::recursive_directory_iterator(dir);
       it != fs::recursive_directory_iterator(); ++it)
    if (it->is_regular_file() && !it->is_symlink())
      all[it->path().string()] = readFile(it->path().string());
  return all;
}

// "" when the files of `before` hold their bytes still, else which not.
std::string changedOf(std::map<std::string, std::string> const& before) {
  std::string out;
  for (auto const& [path, bytes] : before) {
    if (!exists(path)) out += " gone " + path;
    else if (readFile(path) != bytes) out += " changed " + path;
  }
  return out;
}

// "" when the index `name` in `dir` counts `n` documents and a search
// for the word they share finds each of them.
std::string holds(std::string const& dir, char const* name, uint64_t n) {
  upfix::IndexHandle h(dir, name, "");
  if (!itlIndexIsExistent(h.index))
    return std::string(name) + " is no index: " + h.context();
  uint64_t count = 0;
  int const rc = itlIndexObtainNumberOfDocuments(h.index, &count);
  if (rc != 0) return upfix::describe(h.ei, "count", rc);
  sprobe::Names names;
  std::string const failure =
      sprobe::searchNames(h.index, nullptr, h.ctx, h.ei, "common", names);
  if (!failure.empty()) return failure;
  if (count != n || names.size() != n)
    return std::to_string(count) + " documents, " +
           std::to_string(names.size()) + " found, where " +
           std::to_string(n);
  return "";
}

class ApiSecondNames : public ::testing::Test {
 protected:
  TempDir tmp{"api_second_names", fastTempParent()};
  std::string base = tmp.path();
  std::string d1 = base + "/d1", d2 = base + "/d2", d3 = base + "/d3";
  std::string outside = base + "/outside", work = base + "/w";
  std::string made = base + "/made";

  // The index "ix" of `mode` in `made` (once for each mode): two halves,
  // the documents given in two updates, the second removing one, a model
  // added (its file and directory), and the writer lock a killed writer
  // leaves.
  std::string make(Mode const& mode) {
    fs::remove_all(made);
    fs::create_directories(made);
    std::string const ini = base + "/template.ini";
    writeFile(ini, mode.ini);
    upfix::IndexHandle h(made, "ix", "");
    std::string const failure = upfix::makeTwoHalvesAndAModel(h, ini);
    if (!failure.empty()) return failure;
    writeFile(made + "/ix.lck", "");
    return "";
  }

  // The made index copied afresh (new inodes) to d1; the folders the
  // calls use emptied.
  void restore() {
    for (std::string const& d : {d1, d2, d3, outside, work})
      fs::remove_all(d);
    fs::copy(made, d1, fs::copy_options::recursive);
    fs::create_directories(d2);
    fs::create_directories(d3);
    fs::create_directories(outside);
    fs::create_directories(work);
  }

  // Every call in turn on the index in d1, each through fresh handles:
  // "" when each answered as without a second name and, after each, the
  // files of `others` hold their bytes; else the first that did not.
  std::string everyCall(std::map<std::string, std::string> const& others) {
    struct Step {
      char const* what;
      std::function<std::string()> run;
    };
    auto onIndex = [&](std::string const& dir, char const* name,
                       std::function<int(upfix::IndexHandle&)> const& call,
                       char const* what) {
      upfix::IndexHandle h(dir, name, work.c_str());
      int const rc = call(h);
      return rc == 0 ? std::string() : upfix::describe(h.ei, what, rc);
    };
    std::vector<Step> const steps = {
        {"is-existent, count and search", [&] { return holds(d1, "ix", 4); }},
        {"update",
         [&] {
           upfix::IndexHandle h(d1, "ix", work.c_str());
           std::string const f = upfix::addDocuments(
               h.index, {{"e", ItlEnDocumentFormat_Text, "common epsilon alpha"}},
               "en_US", {"b"});
           return f.empty() ? holds(d1, "ix", 4) : f;
         }},
        {"model add",
         [&] {
           return onIndex(d1, "ix", [](upfix::IndexHandle& h) {
             return itlIndexAddDocumentModel(h.index, "m2", "<GPPModel/>", 11);
           }, "model add");
         }},
        {"merge",
         [&] {
           std::string const f = onIndex(d1, "ix", [](upfix::IndexHandle& h) {
             ItlTyIndexMergeHandle merge = nullptr;
             int rc = itlHandleNewIndexMerge(h.index, &merge);
             if (rc == 0) rc = itlIndexMergeProcess(merge);
             if (rc == 0) rc = itlIndexMergeCommit(merge);
             if (rc != 0 && merge != nullptr) itlIndexMergeRollback(merge);
             if (merge != nullptr) itlHandleDeleteIndexMerge(&merge);
             return rc;
           }, "merge");
           return f.empty() ? holds(d1, "ix", 4) : f;
         }},
        {"copy",
         [&] {
           std::string const f = onIndex(d1, "ix", [&](upfix::IndexHandle& h) {
             return itlIndexCopy(h.index, d2.c_str());
           }, "copy");
           return f.empty() ? holds(d2, "ix", 4) : f;
         }},
        {"rename",
         [&] {
           std::string const f = onIndex(d1, "ix", [](upfix::IndexHandle& h) {
             return itlIndexRename(h.index, "iy");
           }, "rename");
           return f.empty() ? holds(d1, "iy", 4) : f;
         }},
        {"move",
         [&] {
           std::string const f = onIndex(d1, "iy", [&](upfix::IndexHandle& h) {
             return itlIndexMove(h.index, d3.c_str());
           }, "move");
           return f.empty() ? holds(d3, "iy", 4) : f;
         }},
        {"destroy",
         [&] {
           std::string f = onIndex(d3, "iy", [](upfix::IndexHandle& h) {
             return itlIndexDestroy(h.index);
           }, "destroy");
           if (f.empty())
             f = onIndex(d2, "ix", [](upfix::IndexHandle& h) {
               return itlIndexDestroy(h.index);
             }, "destroy of the copy");
           return f;
         }},
    };
    for (Step const& s : steps) {
      std::string const failure = s.run();
      if (!failure.empty()) return std::string(s.what) + ": " + failure;
      std::string const changed = changedOf(others);
      if (!changed.empty())
        return std::string(s.what) + " wrote through the other name:" + changed;
    }
    return "";
  }
};

// Each file of the index with a second name outside, and the whole
// directory snapshotted with "cp -al": every call works as without it,
// and the other name keeps every byte; the snapshot is an index that
// searches.
TEST_F(ApiSecondNames, ASecondNameNeitherBreaksTheIndexNorIsWrittenThrough) {
  char const* const only = std::getenv("SECOND_NAMES_ONLY");
  for (Mode const& mode : kModes) {
    ASSERT_EQ(make(mode), "") << mode.text;
    std::vector<std::string> cases = filesOf(made, "ix");
    cases.push_back("");  // "": the whole directory, "cp -al"
    std::printf("%s: %zu cases\n", mode.text, cases.size());
    bool blockFile = false;
    for (std::string const& file : cases) {
      std::string const text =
          std::string(mode.text) + ": " +
          (file.empty() ? "a \"cp -al\" of the index's directory"
                        : "a hard link outside to " + file);
      if (only != nullptr && text.find(only) == std::string::npos) continue;
      SCOPED_TRACE(text);
      blockFile = blockFile || file.find("LF/") != std::string::npos;
      restore();
      std::string const snapshot = outside + "/snap";
      if (file.empty()) {
        ASSERT_EQ(std::system(("cp -al '" + d1 + "' '" + snapshot + "'").c_str()), 0);
      } else {
        fs::create_directories(snapshot);
        fs::create_hard_link(d1 + "/" + file, snapshot + "/the-other-name");
      }
      auto const others = bytesBelow(outside);
      EXPECT_EQ(everyCall(others), "");
      if (file.empty()) {
        EXPECT_EQ(holds(snapshot, "ix", 4), "");
        EXPECT_EQ(changedOf(others), "");
      }
    }
    // Block mode has its block files, which updates write in place.
    if (std::string(mode.text) == "block mode" && only == nullptr) {
      EXPECT_TRUE(blockFile);
    }
  }
}

// The copies a kill leaves while a file is given a name of its own (of a
// block file's part, of the model file) are the index's: every call goes
// through beside them, a reader leaves them where they are, the next
// writer takes them, and the destroy at the end leaves nothing of the
// index in any directory. (tests/itl_api/api_split_kills_test.cpp kills
// the splits themselves.)
TEST_F(ApiSecondNames, TheCopiesAKillLeavesAreTheIndexs) {
  ASSERT_EQ(make(kModes[1]), "");
  restore();
  std::vector<std::string> const copies = {d1 + "/ix/voz.PSB/0000.~own",
                                           d1 + "/ix.mox.~own"};
  for (std::string const& copy : copies)
    ASSERT_TRUE(writeFile(copy, "a cut copy"));
  EXPECT_EQ(holds(d1, "ix", 4), "");
  for (std::string const& copy : copies)
    EXPECT_TRUE(exists(copy)) << "a reader removed " << copy;
  EXPECT_EQ(everyCall({}), "");
  for (std::string const& d : {d1, d2, d3})
    for (auto const& e : fs::directory_iterator(d))
      ADD_FAILURE() << "left: " << e.path();
}

// The hook that refuses to give a file a name of its own.
int refuseOwnName(char const* operation, char const* path) {
  std::string const p = path != nullptr ? path : "";
  return std::string(operation) == "copy" && p.size() > 5 &&
         p.compare(p.size() - 5, 5, ".~own") == 0;
}

// Where a file of two names cannot get a name of its own (the copy
// refused), the write in place alone is refused, naming the file and its
// other name; nothing is written through the other name, every read goes
// on, and once the copy can be made the write goes through.
TEST_F(ApiSecondNames, AWriteThatCannotSplitTheNamesIsRefusedAndReadsGoOn) {
  using Write = std::function<std::string(upfix::IndexHandle&)>;
  Write const merge = upfix::mergeIndex;
  Write const model = upfix::addModelM2;
  struct Case {
    char const* what;
    Mode const& mode;
    char const* file;  // below d1: a file written in place
    Write const& write;
    uint64_t after;    // documents once the write went through
  } const cases[] = {
      {"a merge writing a block file", kModes[1], "ix/voz.PSB/0000", merge, 4},
      {"a model add appending to the model file", kModes[0], "ix.mox", model, 4},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(make(c.mode), "");
    restore();
    std::string const other = outside + "/the-other-name";
    ASSERT_TRUE(exists(d1 + "/" + c.file));
    fs::create_hard_link(d1 + "/" + c.file, other);
    std::string const bytes = readFile(other);
    itlSetFileOpTestHook(refuseOwnName);
    {
      upfix::IndexHandle h(d1, "ix", work.c_str());
      std::string const failure = c.write(h);
      EXPECT_NE(failure.find("rc=8 "), std::string::npos) << failure;
      EXPECT_NE(failure.find(d1 + "/" + c.file + " has another name"),
                std::string::npos)
          << failure;
    }
    EXPECT_EQ(holds(d1, "ix", 4), "");
    itlSetFileOpTestHook(nullptr);
    EXPECT_EQ(readFile(other), bytes);
    upfix::IndexHandle h(d1, "ix", work.c_str());
    EXPECT_EQ(c.write(h), "");
    EXPECT_EQ(holds(d1, "ix", c.after), "");
    EXPECT_EQ(readFile(other), bytes);
  }
}

}  // namespace
