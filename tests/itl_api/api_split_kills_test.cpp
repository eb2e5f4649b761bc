// Kills inside the splits of an index snapshotted with "cp -al": every
// file of the index has a second name, so a write in place first copies
// the file to "<file>.~own" and renames the copy over it (the model file
// by a model add, the block files by an update or a merge in block mode,
// the key and position parts a merge extends). A kill before each
// operation of each split (ti_name_kills.hpp: the copy's creating open,
// the rename over the file, and the operation after it) leaves the index
// with or without a copy. Then, each on its own copy of what the kill
// left (hard links kept): the next writer (an update) answers 0 and
// leaves no copy; a rename and a move answer 0 and leave nothing of the
// index in the old place and no copy in the new one; a destroy answers 0
// and leaves nothing of the index. After every step the snapshot keeps
// every byte it had.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "itl_api.h"
#include "ti_crash_child.hpp"
#include "ti_name_kills.hpp"
#include "ti_test_util.hpp"
#include "update_fixture.hpp"

namespace {

namespace fs = std::filesystem;

char const kOwn[] = ".~own";

// The kills of each split: before the copy's creating open, before its
// rename (the copy whole beside the file) and just after; in a sanitized
// build the one before the rename alone.
#if defined(__SANITIZE_ADDRESS__)
constexpr int kFirstKill = 2, kLastKill = 2;
#else
constexpr int kFirstKill = 1, kLastKill = 3;
#endif

bool endsWith(std::string const& text, char const* tail) {
  size_t const n = std::strlen(tail);
  return text.size() >= n && text.compare(text.size() - n, n, tail) == 0;
}

using Call = std::function<std::string(upfix::IndexHandle&)>;

std::string Update(upfix::IndexHandle& h) {
  return upfix::addDocuments(
      h.index, {{"e", ItlEnDocumentFormat_Text, "common epsilon alpha"}},
      "en_US", {"b"});
}

struct SplitKind {
  char const* name;
  char const* ini;
  Call call;
};

char const kPlain[] =
    "[IndexId]\nVersion = 4.6\n[Index]\nRespectCase = ON\n"
    "[IndexV4]\nBlockMode = OFF\n";
char const kBlocks[] =
    "[IndexId]\nVersion = 4.6\n[Index]\nRespectCase = ON\n"
    "[IndexV4]\nBlockMode = ON\nBlockSize = SMALL\n";

SplitKind const kKinds[] = {
    {"ModelAddOfAPlainIndex", kPlain, upfix::addModelM2},
    {"MergeOfABlockIndex", kBlocks, upfix::mergeIndex},
};

// The bytes of every regular file below `dir`, by path below it.
std::map<std::string, std::string> bytesBelow(std::string const& dir) {
  std::map<std::string, std::string> all;
  for (auto const& e : fs::recursive_directory_iterator(dir))
    if (e.is_regular_file() && !e.is_symlink())
      all[fs::relative(e.path(), dir).string()] = readFile(e.path().string());
  return all;
}


// Every copy a split makes ("*.~own") below `dir`.
std::string copiesBelow(std::string const& dir) {
  std::string copies;
  if (!fs::is_directory(dir)) return copies;
  for (auto const& e : fs::recursive_directory_iterator(dir))
    if (endsWith(e.path().filename().string(), kOwn))
      copies += " " + fs::relative(e.path(), dir).string();
  return copies;
}

bool copyTree(std::string const& from, std::string const& to) {
  fs::remove_all(to);
  // "cp -a" keeps the hard links between the index and its snapshot.
  return std::system(("cp -a '" + from + "' '" + to + "'").c_str()) == 0;
}

class ApiSplitKills : public ::testing::TestWithParam<SplitKind> {
 protected:
  TempDir tmp{"api_split_kills", fastTempParent()};
  std::string made = tmp.path() + "/made";

  // In `made`: the index "ix" of `ini` in d (two halves, a removal, a
  // model) and its snapshot, a "cp -al" of d in snap.
  std::string make(char const* ini) {
    std::string const d = made + "/d";
    fs::create_directories(d);
    std::string const templ = tmp.path() + "/template.ini";
    writeFile(templ, ini);
    {
      upfix::IndexHandle h(d, "ix", (made + "/w").c_str());
      std::string const failure = upfix::makeTwoHalvesAndAModel(h, templ);
      if (!failure.empty()) return failure;
    }
    fs::create_directories(made + "/w");
    if (std::system(("cp -al '" + d + "' '" + made + "/snap'").c_str()) != 0)
      return "cp -al failed";
    return "";
  }
};

// One step after the kill, on `root` (a copy of what it left): "" or the
// fault.
struct After {
  char const* what;
  std::function<std::string(std::string const& root)> run;
};

std::string onIndex(std::string const& dir, char const* name,
                    std::string const& root,
                    std::function<int(upfix::IndexHandle&)> const& call,
                    char const* what) {
  upfix::IndexHandle h(dir, name, (root + "/w").c_str());
  int const rc = call(h);
  return rc == 0 ? "" : upfix::describe(h.ei, what, rc);
}

std::vector<After> const& afterKill() {
  static std::vector<After> const steps = {
      {"the next writer",
       [](std::string const& root) {
         std::string failure;
         {
           upfix::IndexHandle h(root + "/d", "ix", (root + "/w").c_str());
           failure = Update(h);
         }
         if (failure.empty()) failure = copiesBelow(root + "/d");
         return failure;
       }},
      {"a rename",
       [](std::string const& root) {
         std::string f = onIndex(root + "/d", "ix", root, [](upfix::IndexHandle& h) {
           return itlIndexRename(h.index, "iy");
         }, "rename");
         if (f.empty()) f = upfix::entriesOfName(root + "/d", "ix");
         if (f.empty()) f = copiesBelow(root + "/d");
         return f;
       }},
      {"a move",
       [](std::string const& root) {
         std::string const target = root + "/d2";
         fs::create_directories(target);
         std::string f = onIndex(root + "/d", "ix", root, [&](upfix::IndexHandle& h) {
           return itlIndexMove(h.index, target.c_str());
         }, "move");
         if (f.empty()) f = upfix::entriesOfName(root + "/d", "ix");
         if (f.empty()) f = copiesBelow(target);
         return f;
       }},
      {"a destroy",
       [](std::string const& root) {
         std::string f = onIndex(root + "/d", "ix", root, [](upfix::IndexHandle& h) {
           return itlIndexDestroy(h.index);
         }, "destroy");
         if (f.empty()) f = upfix::entriesOfName(root + "/d", "ix");
         return f;
       }},
  };
  return steps;
}

TEST_P(ApiSplitKills, KilledInASplitTheCopiesAreTakenAndTheSnapshotKept) {
  SplitKind const& kind = GetParam();
  ASSERT_EQ(make(kind.ini), "");
  auto const snapshot = bytesBelow(made + "/snap");
  std::string const run = tmp.path() + "/run", after = tmp.path() + "/after";
  // The counting run: the operations and the paths they name.
  ASSERT_TRUE(copyTree(made, run));
  std::vector<std::string> paths;
  tikill::arm(run + "/d/", 0, -1, nullptr, &paths);
  std::string failure;
  {
    upfix::IndexHandle h(run + "/d", "ix", (run + "/w").c_str());
    failure = kind.call(h);
  }
  int const ops = tikill::disarm();
  ASSERT_EQ(failure, "");
  // Operation i + 1 makes a copy (its path the copy's).
  std::vector<int> kills;
  for (int i = 0; i < ops; ++i) {
    if (!endsWith(paths[static_cast<size_t>(i)], kOwn)) continue;
    for (int k = i + kFirstKill; k <= std::min(ops, i + kLastKill); ++k)
      if (kills.empty() || kills.back() < k) kills.push_back(k);
  }
  ASSERT_FALSE(kills.empty()) << "no split ran";
  int copiesLeft = 0;
  for (int const k : kills) {
    std::string const where = std::string(kind.name) + ": killed before operation " +
                              std::to_string(k) + " of " + std::to_string(ops) +
                              " (" + paths[static_cast<size_t>(k - 1)] + "): ";
    ASSERT_TRUE(copyTree(made, run));
    pid_t const pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      tikill::arm(run + "/d/", k, -1);
      upfix::IndexHandle h(run + "/d", "ix", (run + "/w").c_str());
      std::string const why = kind.call(h);
      tikill::disarm();
      _exit(why.empty() ? 0 : 1);
    }
    int const status = tiReapKilledChild(pid, -1, true, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << where << "not killed";
    ASSERT_EQ(bytesBelow(run + "/snap"), snapshot) << where << "the snapshot changed";
    if (!copiesBelow(run + "/d").empty()) ++copiesLeft;
    for (After const& step : afterKill()) {
      ASSERT_TRUE(copyTree(run, after));
      EXPECT_EQ(step.run(after), "") << where << step.what;
      EXPECT_EQ(bytesBelow(after + "/snap"), snapshot)
          << where << step.what << " changed the snapshot";
    }
  }
  // A kill between the copy and its rename leaves the copy whole.
  EXPECT_GT(copiesLeft, 0);
  std::printf("%s: %d operations, %zu kills, %d left copies\n", kind.name, ops,
              kills.size(), copiesLeft);
}

INSTANTIATE_TEST_SUITE_P(Splits, ApiSplitKills, ::testing::ValuesIn(kKinds),
                         [](::testing::TestParamInfo<SplitKind> const& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
