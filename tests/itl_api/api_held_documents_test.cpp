// Whether an index held documents, judged after a cut and after a loss.
//
// Only an update's commit writes the field- and attribute-name maps
// (".tf", ".an", ".as"); the engine's folder is made by the first
// document of an update, long before its commit is decided, and the
// document maps are written by the name-map tools and the document-map
// migration as well. So:
//   - the name-map tools or the migration on an index only made or one
//     cleared, then the first update killed before each of its file
//     operations (counted through the kill hooks of api_commit_crash.hpp),
//     or with each of its syncs failing in turn: the next update commits,
//     and the index answers every number the tools handed out and every
//     committed document (each kill and failed sync once left the index
//     refused with 103 for good, its engine folder and the tools' numbers
//     taken for a lost index);
//   - the engine's folder, the field-name map, each document map and pairs
//     of them, each half of the engine's text and item indexes and each
//     file of a half (key, position and block files), each list of
//     removed documents, the attribute-name maps, the text index with and
//     without the name maps and the item index, removed from an index of
//     three commits of documents with attributes and removals: the count,
//     a search, a copy, a rename, a move and the next update each report
//     103 naming what is missing and saying that it is missing, none
//     answers 0, and the copy, rename and move change nothing (the
//     engine's folder with the field-name map was read as an empty index:
//     0 documents found, and the next update committed over it; a second
//     half lost was read as the documents of the first, and the update
//     committed over it; a lost position file of a second half counted
//     part of the index as all of it; the text index lost beside the item
//     index read as a new one; a copy or rename carried a loss on as a
//     sound index); the library's list of removed numbers lost leaves the
//     index whole, and every call answers whole; an
//     index only made, given numbers by the tools, migrated or cleared is
//     no damaged one, nor is one whose later names the tools numbered
//     after its commits (which is what the engine's folder lost with the
//     three name maps, or both second halves lost, leave: those two
//     losses cannot be told from it, and are not reported).
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "api_commit_crash.hpp"
#include "ti_folder_tree.hpp"
#include "migration_env.hpp"
#include "search_names.hpp"
#include "update_fixture.hpp"

namespace {

namespace fs = std::filesystem;

std::string const kTemplate =
    "[IndexId]\nVersion = 4.6\n[Index]\nRespectCase = ON\n"
    "MaxDocumentIDLength = 16\n[IndexV4]\nBlockMode = OFF\n";

std::vector<upfix::Document> docs(std::vector<std::string> const& names) {
  std::vector<upfix::Document> out;
  for (std::string const& n : names)
    out.push_back({n, ItlEnDocumentFormat_Text, "common w" + n});
  return out;
}

// The number the index holds for `name`, 0 when none, or -1 on a failure.
long long numberOf(ItlTyIndexHandle index, std::string const& name) {
  ItlTyDocumentIDHandle id = nullptr;
  if (itlHandleNewDocumentID(index, &id) >= 8) return -1;
  uint64_t number = 0;
  int rc = itlDocumentIDRetrieveByName(id, name.data(),
                                       static_cast<uint32_t>(name.size()));
  if (rc < 8) rc = itlDocumentIDObtainNumber(id, &number);
  itlHandleDeleteDocumentID(&id);
  if (rc >= 8) return itlErrorInfoGetReasonCode(upfix::errorInfoOf(index)) == 303 ? 0 : -1;
  return static_cast<long long>(number);
}

// ---- the tools, then a first update cut short ---------------------------------

enum class Tool { NameMaps, Migration, Both };

char const* nameOf(Tool t) {
  return t == Tool::NameMaps ? "the name-map tools"
         : t == Tool::Migration ? "the migration"
                                : "the name-map tools, then the migration";
}

std::vector<std::string> const kHanded = {"n0", "n1", "n2"};
std::vector<std::string> const kFirst = {"f1", "f2"};

// Makes the index "ix" in `dir`, only made or cleared after two documents,
// then runs `tool` on it: "" or the failure.
std::string makeStart(std::string const& dir, bool cleared, Tool tool) {
  fs::create_directories(dir);
  writeFile(dir + "/template.ini", kTemplate);
  upfix::IndexHandle h(dir);
  if (itlIndexCreate(h.index, (dir + "/template.ini").c_str()) != 0)
    return "create: " + h.context();
  if (cleared) {
    std::string const f = upfix::addDocuments(h.index, docs({"c1", "c2"}));
    if (!f.empty()) return f;
    if (itlIndexClear(h.index) != 0) return "clear: " + h.context();
  }
  if (tool != Tool::Migration) {
    std::string const f = migenv::nameMap(h.index, kHanded, true);
    if (!f.empty()) return f;
  }
  if (tool != Tool::NameMaps) {
    std::string const f = migenv::migrate(h.index, 16);
    if (!f.empty()) return f;
  }
  return "";
}

// The first update of `kFirst` in a forked child with `arm` setting its
// hooks; whether it was killed.
bool firstUpdateIn(std::string const& dir, void (*arm)()) {
  std::fflush(stdout);
  pid_t const pid = fork();
  if (pid == 0) {
    upfix::IndexHandle h(dir);
    arm();
    std::string const f = upfix::addDocuments(h.index, docs(kFirst));
    accrash::DisarmHooks();
    itlSetFileOpTestHook(nullptr);
    _exit(f.empty() ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFSIGNALED(status);
}

// After the cut: the next update of "z" commits; a search finds "z" and
// the first update's documents all or none; every handed-out name keeps
// its number `handed` and "z" gets one above them. "" or the fault.
std::string checkAfter(std::string const& dir,
                       std::map<std::string, long long> const& handed) {
  upfix::IndexHandle h(dir);
  std::string f = upfix::addDocuments(h.index, docs({"z"}));
  if (!f.empty()) return "the next update: " + f;
  sprobe::Names names;
  std::map<std::string, uint64_t> hits;
  f = sprobe::searchNames(h.index, nullptr, h.ctx, h.ei, "common", names, &hits);
  if (!f.empty()) return "the search: " + f;
  sprobe::Names const without{"z"}, with{"f1", "f2", "z"};
  if (names != without && names != with) {
    std::string found;
    for (std::string const& n : names) found += n + " ";
    return "the search found " + found;
  }
  uint64_t count = 0;
  if (itlIndexObtainNumberOfDocuments(h.index, &count) != 0)
    return "the count: " + h.context();
  if (count < names.size()) return "the count is below the documents found";
  for (auto const& [name, number] : handed) {
    if (numberOf(h.index, name) != number)
      return name + " lost its number " + std::to_string(number);
    if (hits["z"] <= static_cast<uint64_t>(number))
      return "z took a number handed out already";
  }
  return "";
}

// The sync the hook fails (the n-th asked for) and the count so far.
int gs_failSync = 0;
int gs_syncs = 0;
int failNthSync(char const* op, char const* path) {
  if (std::strcmp(op, "fsync") == 0 && ++gs_syncs == gs_failSync) return EIO;
  return accrash::OnFileOp(op, path);
}
void armFailingSync() {
  accrash::ArmHooks();
  gs_syncs = 0;
  itlSetFileOpTestHook(failNthSync);
}

TEST(ApiHeldDocuments, AFirstUpdateCutAfterTheToolsLeavesTheIndexToTheNextWriter) {
  TempDir tmp{"api_held", fastTempParent()};
  bool const all = std::getenv("HELD_CUTS") != nullptr;
#if defined(__SANITIZE_ADDRESS__)
  int const stride = 5;
#else
  int const stride = 1;
#endif
  for (bool const cleared : {false, true}) {
    for (Tool const tool : {Tool::NameMaps, Tool::Migration, Tool::Both}) {
      std::string const what =
          std::string(nameOf(tool)) + (cleared ? " after a clear" : " on a new index");
      std::string const golden = tmp / "golden", run = tmp / "run";
      fs::remove_all(golden);
      ASSERT_EQ(makeStart(golden, cleared, tool), "") << what;
      std::map<std::string, long long> handed;
      if (tool != Tool::Migration) {
        upfix::IndexHandle h(golden);
        for (std::string const& n : kHanded) {
          handed[n] = numberOf(h.index, n);
          ASSERT_GT(handed[n], 0) << what << ": " << n;
        }
      }
      // The operations and syncs of the whole first update.
      accrash::CopyTree(golden, run);
      int ops = 0, syncs = 0;
      {
        upfix::IndexHandle h(run);
        armFailingSync();
        accrash::Hook().count = 0;
        ASSERT_EQ(upfix::addDocuments(h.index, docs(kFirst)), "") << what;
        ops = accrash::Hook().count;
        syncs = gs_syncs;
        accrash::DisarmHooks();
      }
      ASSERT_GT(ops, 0);
      ASSERT_GT(syncs, 0);
      int kills = 0;
      for (int k = 1; k <= ops && !HasFailure(); ++k) {
        // The CI sample: every fourth operation of one start, every
        // twelfth of the others, the first and the last of each
        // (HELD_CUTS=1: every one of each).
        bool const first = !cleared && tool == Tool::NameMaps;
        if (!all && k % (first ? 4 : 12) != 1 && k != ops) continue;
        if (k % stride != 0 && k != 1 && k != ops) continue;
        accrash::CopyTree(golden, run);
        accrash::Hook() = accrash::HookState{};
        accrash::Hook().killAt = k;
        ASSERT_TRUE(firstUpdateIn(run, accrash::ArmHooks))
            << what << ": not killed before operation " << k;
        ++kills;
        EXPECT_EQ(checkAfter(run, handed), "")
            << what << ", the first update killed before operation " << k
            << " of " << ops;
      }
      for (int n = 1; n <= syncs && !HasFailure(); ++n) {
        if (!all && !(!cleared && tool == Tool::NameMaps) && n % 3 != 1 &&
            n != syncs)
          continue;
        accrash::CopyTree(golden, run);
        accrash::Hook() = accrash::HookState{};
        gs_failSync = n;
        EXPECT_FALSE(firstUpdateIn(run, armFailingSync));
        EXPECT_EQ(checkAfter(run, handed), "")
            << what << ", sync " << n << " of " << syncs
            << " of the first update failed";
      }
      gs_failSync = 0;
      std::printf("%s: %d operations (%d killed before), %d syncs\n",
                  what.c_str(), ops, kills, syncs);
    }
  }
}

// ---- files of a committed index lost ------------------------------------------

// The first failure of the count, a search and an update of `index`, each
// "rc reason context"; "0" for an answer.
std::vector<std::string> answers(upfix::IndexHandle& h) {
  auto text = [&](int rc) {
    return rc < 8 ? std::string("0")
                  : std::to_string(rc) + " " +
                        std::to_string(itlErrorInfoGetReasonCode(h.ei)) + " " +
                        h.context();
  };
  std::vector<std::string> out;
  uint64_t count = 0;
  out.push_back(text(itlIndexObtainNumberOfDocuments(h.index, &count)));
  sprobe::Names names;
  std::string const s =
      sprobe::searchNames(h.index, nullptr, h.ctx, h.ei, "common", names);
  out.push_back(s.empty() ? "0" : s);
  std::string const u = upfix::addDocuments(h.index, docs({"e"}));
  out.push_back(u.empty() ? "0" : u);
  return out;
}

// The documents d<10 * tens> to d<10 * tens + 9>, each with a STRING and
// a NUMBER attribute.
std::vector<upfix::Document> tenWithAttributes(int tens) {
  std::vector<std::string> ten;
  for (int i = 0; i < 10; ++i) ten.push_back("d" + std::to_string(tens * 10 + i));
  std::vector<upfix::Document> batch = docs(ten);
  for (upfix::Document& d : batch)
    d.attributes = {upfix::Attribute::string("tag", d.name),
                    upfix::Attribute::number(
                        "size", static_cast<double>(d.bytes.size()))};
  return batch;
}

// The live documents of the index of three commits below: d0 to d29 but
// the two removed.
sprobe::Names const kLive = [] {
  sprobe::Names live;
  for (int i = 0; i < 30; ++i)
    if (i != 3 && i != 14) live.insert("d" + std::to_string(i));
  return live;
}();

// "" when the index of `h` answers whole: its count and a search of the
// word every document holds give `live`.
std::string answersWhole(upfix::IndexHandle& h, sprobe::Names const& live) {
  uint64_t count = 0;
  if (itlIndexObtainNumberOfDocuments(h.index, &count) >= 8)
    return "the count: " + h.context();
  sprobe::Names names;
  std::string const s =
      sprobe::searchNames(h.index, nullptr, h.ctx, h.ei, "common", names);
  if (!s.empty()) return "the search: " + s;
  if (count != live.size() || names != live)
    return "counted " + std::to_string(count) + ", found " +
           std::to_string(names.size()) + " of " + std::to_string(live.size());
  return "";
}

// The administration calls in the table: each acts on the index of `h`
// in `run`, with empty folders "copied" and "moved" there to take it.
struct AdminCall {
  char const* what;
  ItlEnReturnCode (*call)(upfix::IndexHandle& h, std::string const& run);
};
AdminCall const kAdminCalls[] = {
    {"a copy",
     [](upfix::IndexHandle& h, std::string const& run) {
       return itlIndexCopy(h.index, (run + "/copied").c_str());
     }},
    {"a rename", [](upfix::IndexHandle& h,
                    std::string const&) { return itlIndexRename(h.index, "iy"); }},
    {"a move",
     [](upfix::IndexHandle& h, std::string const& run) {
       return itlIndexMove(h.index, (run + "/moved").c_str());
     }},
};

// Makes in `golden` the index "ix" of three commits of documents with
// attributes, the later two removing one each, with `layout` as its
// template's [IndexV4] lines: both halves of each of the engine's two
// indexes, their lists of removed documents, and every name map; and the
// empty folders "copied" and "moved" for the administration calls.
void makeThreeCommits(std::string const& golden, std::string const& layout) {
  fs::create_directories(golden);
  writeFile(golden + "/template.ini",
            "[IndexId]\nVersion = 4.6\n[Index]\nRespectCase = ON\n"
            "MaxDocumentIDLength = 16\n[IndexV4]\n" + layout);
  upfix::IndexHandle h(golden);
  ASSERT_EQ(itlIndexCreate(h.index, (golden + "/template.ini").c_str()), 0);
  std::vector<std::string> const removed[] = {{}, {"d3"}, {"d14"}};
  for (int commit = 0; commit < 3; ++commit)
    ASSERT_EQ(upfix::addDocuments(h.index, tenWithAttributes(commit), "en_US",
                                  removed[commit]),
              "");
  ASSERT_EQ(answersWhole(h, kLive), "");
  fs::create_directories(golden + "/copied");
  fs::create_directories(golden + "/moved");
}

void checkLosses(std::string const& golden, std::string const& run,
                 std::vector<std::vector<std::string>> const& losses,
                 size_t refused);

TEST(ApiHeldDocuments, LostFilesOfACommittedIndexAreReported) {
  TempDir tmp{"api_held", fastTempParent()};
  std::string const golden = tmp / "golden", run = tmp / "run";
  ASSERT_NO_FATAL_FAILURE(makeThreeCommits(golden, "BlockMode = OFF\n"));
  // Each half's key and position files (the text's X-index too: its
  // documents' words of more units than a key holds), and the lists.
  char const* const files[] = {
      "Fullmain/voz.KEY", "Fullmain/voz.POS", "Fullmain/voz.LEY",
      "Fullmain/voz.QOS", "Fullsupp/voz.KEY", "Fullsupp/voz.POS",
      "Fullsupp/voz.LEY", "Fullsupp/voz.QOS", "Itemmain/voz.MEY",
      "Itemmain/voz.ROS", "Itemmain/voz.NEY", "Itemmain/voz.SOS",
      "Itemsupp/voz.MEY", "Itemsupp/voz.ROS", "Itemsupp/voz.NEY",
      "Itemsupp/voz.SOS", "Fulldel/Main.DEL", "Itemdel/Main.DEL"};
  for (char const* file : files)
    ASSERT_TRUE(fs::exists(golden + "/ix/" + file)) << file;
  std::vector<std::vector<std::string>> losses;
  // The engine's folder, the field-name map and each document map, alone
  // and in pairs.
  std::vector<std::string> const parts = {"ix",     "ix.tf",  "ix.did",
                                          "ix.dii", "ix.ded", "ix.dei"};
  for (size_t a = 0; a < parts.size(); ++a)
    for (size_t b = a; b < parts.size(); ++b)
      losses.push_back(b != a ? std::vector<std::string>{parts[a], parts[b]}
                              : std::vector<std::string>{parts[a]});
  // Each half of the engine's text and item indexes, each file of theirs,
  // each index's list of removed documents, the attribute-name maps.
  for (char const* half : {"ix/Fullmain", "ix/Fullsupp", "ix/Itemmain",
                           "ix/Itemsupp", "ix/Fulldel", "ix/Itemdel"})
    losses.push_back({half});
  for (char const* file : files) losses.push_back({std::string("ix/") + file});
  for (char const* part : {"ix.an", "ix.as"}) losses.push_back({part});
  losses.push_back({"ix.an", "ix.as"});
  losses.push_back({"ix.tf", "ix.an", "ix.as"});
  losses.push_back({"ix", "ix.tf", "ix.an"});
  losses.push_back({"ix", "ix.an", "ix.as"});
  // The text index with and without the name maps, and with and without
  // the item index: what stays in the engine's folder tells the loss.
  std::vector<std::string> const maps = {"ix.tf", "ix.an", "ix.as"};
  for (std::vector<std::string> lost :
       {std::vector<std::string>{"ix/Fullmain"},
        std::vector<std::string>{"ix/Fullmain", "ix/Fullsupp"},
        std::vector<std::string>{"ix/Fullmain", "ix/Fullsupp", "ix/Itemsupp"},
        std::vector<std::string>{"ix/Fullmain", "ix/Fullsupp", "ix/Itemmain",
                                 "ix/Itemsupp"},
        std::vector<std::string>{"ix/Fullmain", "ix/Fullsupp", "ix/Itemmain",
                                 "ix/Itemsupp", "ix/Itemdel"}}) {
    losses.push_back(lost);
    lost.insert(lost.end(), maps.begin(), maps.end());
    losses.push_back(lost);
  }
  // A loss that nothing tells, and that leaves the index whole: each
  // call refuses it or answers whole (the library's list of removed
  // numbers, which the name-map tools write as well).
  size_t const refused = losses.size();
  losses.push_back({"ix.del"});
  checkLosses(golden, run, losses, refused);
}

// The engine's files of an index of blocks, whose main halves keep their
// regular sets' postings in blocks (the second halves and the X-indexes
// keep theirs in position files): the control files of the three block
// files in the main half, the block files beside the halves, of the text
// and of the items.
TEST(ApiHeldDocuments, LostBlockFilesOfACommittedIndexAreReported) {
  TempDir tmp{"api_held", fastTempParent()};
  std::string const golden = tmp / "golden", run = tmp / "run";
  ASSERT_NO_FATAL_FAILURE(
      makeThreeCommits(golden, "BlockMode = ON\nBlockSize = SMALL\n"));
  std::vector<std::vector<std::string>> losses;
  for (std::string const set : {"P", "R"}) {
    std::string const half = set == "P" ? "ix/Fullmain" : "ix/Itemmain";
    for (char const* block : {"SB", "ND", "LF"})
      losses.push_back({"ix/voz." + set + block});
    for (char const* control : {"SC", "NC", "LC"})
      losses.push_back({half + "/voz." + set + control});
  }
  losses.push_back({"ix/Fullsupp/voz.POS"});
  losses.push_back({"ix/Itemsupp/voz.ROS"});
  for (std::vector<std::string> const& lost : losses)
    ASSERT_TRUE(fs::exists(golden + "/" + lost[0])) << lost[0];
  checkLosses(golden, run, losses, losses.size());
}

// Each row of `losses` taken from a copy of `golden` in `run`: the count,
// a search, a copy, a rename, a move and an update each refuse with 103
// naming a lost part, or, in the rows from `refused` on, answer whole.
void checkLosses(std::string const& golden, std::string const& run,
                 std::vector<std::vector<std::string>> const& losses,
                 size_t refused) {
  for (size_t row = 0; row < losses.size(); ++row) {
    std::vector<std::string> const& lost = losses[row];
    bool const mayBeWhole = row >= refused;
    std::string what;
    for (std::string const& p : lost) what += (what.empty() ? "" : " and ") + p;
    what += " lost: ";
    accrash::CopyTree(golden, run);
    for (std::string const& p : lost) fs::remove_all(run + "/" + p);
    upfix::IndexHandle h(run);
    // "" when `rc` refuses with 103 naming a lost part as missing, or
    // answers and `whole` (run then) finds the index whole.
    // `failure` describes a refusal (else the error info's reason and
    // context).
    auto judge = [&](int rc, std::function<std::string()> const& whole,
                     std::string failure = "") {
      if (rc < 8) return mayBeWhole ? whole() : std::string("answered 0");
      std::string const got =
          !failure.empty() ? failure
                           : "reason=" +
                                 std::to_string(itlErrorInfoGetReasonCode(h.ei)) +
                                 " context=" + h.context();
      bool named = false;
      for (std::string const& p : lost)
        for (char const after : {'\'', '/'})
          named = named || got.find("/" + p + after) != std::string::npos;
      if (got.find("reason=103 ") != std::string::npos && named &&
          got.find("the file is missing") != std::string::npos)
        return std::string();
      return "answered " + std::to_string(rc) + " " + got;
    };
    uint64_t count = 0;
    int rc = itlIndexObtainNumberOfDocuments(h.index, &count);
    EXPECT_EQ(judge(rc, [&] {
                return count == kLive.size() ? "" : "counted " + std::to_string(count);
              }),
              "")
        << what << "the count";
    sprobe::Names names;
    std::string failure =
        sprobe::searchNames(h.index, nullptr, h.ctx, h.ei, "common", names);
    EXPECT_EQ(judge(failure.empty() ? 0 : 8,
                    [&] {
                      return names == kLive
                                 ? ""
                                 : "found " + std::to_string(names.size());
                    },
                    failure),
              "")
        << what << "a search";
    // Nothing of the index moves or is copied over the loss: the source
    // stays as it is and no copy is made. Over one that leaves it whole,
    // the copy, the renamed and the moved index answer whole.
    for (AdminCall const& a : kAdminCalls) {
      auto const before = titree::treeOf(run);
      rc = a.call(h, run);
      EXPECT_EQ(judge(rc, [&] {
                  if (a.call != kAdminCalls[0].call) return answersWhole(h, kLive);
                  upfix::IndexHandle copy(run + "/copied");
                  return answersWhole(copy, kLive);
                }),
                "")
          << what << a.what;
      if (rc >= 8) {
        EXPECT_EQ(titree::changes(before, titree::treeOf(run)), "")
            << what << a.what;
      }
    }
    failure = upfix::addDocuments(h.index, docs({"e"}));
    EXPECT_EQ(judge(failure.empty() ? 0 : 8,
                    [&] {
                      sprobe::Names live = kLive;
                      live.insert("e");
                      return answersWhole(h, live);
                    },
                    failure),
              "")
        << what << "an update";
  }
}

TEST(ApiHeldDocuments, IndexesThatNeverCommittedADocumentAreNoDamagedOnes) {
  TempDir tmp{"api_held", fastTempParent()};
  struct Case {
    bool cleared;
    int tool;  // -1: none, else a Tool
  };
  for (Case c : {Case{false, -1}, Case{true, -1},
                 Case{false, static_cast<int>(Tool::NameMaps)},
                 Case{false, static_cast<int>(Tool::Migration)},
                 Case{true, static_cast<int>(Tool::Both)}}) {
    std::string const dir = tmp / "ix";
    fs::remove_all(dir);
    std::string const what =
        std::string(c.tool < 0 ? "nothing" : nameOf(static_cast<Tool>(c.tool))) +
        (c.cleared ? " after a clear" : " on a new index");
    if (c.tool < 0) {
      fs::create_directories(dir);
      writeFile(dir + "/template.ini", kTemplate);
      upfix::IndexHandle h(dir);
      ASSERT_EQ(itlIndexCreate(h.index, (dir + "/template.ini").c_str()), 0);
      if (c.cleared) {
        ASSERT_EQ(upfix::addDocuments(h.index, docs({"c1"})), "");
        ASSERT_EQ(itlIndexClear(h.index), 0);
      }
    } else {
      ASSERT_EQ(makeStart(dir, c.cleared, static_cast<Tool>(c.tool)), "") << what;
    }
    upfix::IndexHandle h(dir);
    std::vector<std::string> const got = answers(h);
    EXPECT_EQ(got, (std::vector<std::string>{"0", "0", "0"})) << what;
  }
}

// Two states that the name-map tools leave on a sound index, and that are
// what the index of two commits above keeps after a loss of its engine
// folder with the three name maps, or of both its second halves: the same
// files, the document maps byte for byte (names, numbers, counts, highest
// numbers), the engine's key files but for their time stamps. The maps
// hold numbers the engine never held, and that is no loss: each answers,
// and the next update of the numbered names commits them under the tools'
// numbers.
TEST(ApiHeldDocuments, NumbersTheToolsGaveBeyondTheEnginesAreNoLoss) {
  TempDir tmp{"api_held", fastTempParent()};
  for (int const committed : {0, 1}) {
    std::string const what = committed == 0
                                 ? "d0 to d19 numbered by the tools"
                                 : "d0 to d9 committed, d10 to d19 numbered";
    std::string const dir = tmp / ("ix" + std::to_string(committed));
    fs::create_directories(dir);
    writeFile(dir + "/template.ini", kTemplate);
    std::vector<upfix::Document> numbered;
    {
      upfix::IndexHandle h(dir);
      ASSERT_EQ(itlIndexCreate(h.index, (dir + "/template.ini").c_str()), 0);
      for (int tens = 0; tens < 2; ++tens) {
        std::vector<upfix::Document> const ten = tenWithAttributes(tens);
        if (tens < committed) {
          ASSERT_EQ(upfix::addDocuments(h.index, ten), "") << what;
          continue;
        }
        numbered.insert(numbered.end(), ten.begin(), ten.end());
      }
      std::vector<std::string> names;
      for (upfix::Document const& d : numbered) names.push_back(d.name);
      ASSERT_EQ(migenv::nameMap(h.index, names, true), "") << what;
    }
    upfix::IndexHandle h(dir);
    std::map<std::string, long long> handed;
    for (upfix::Document const& d : numbered) {
      handed[d.name] = numberOf(h.index, d.name);
      ASSERT_GT(handed[d.name], 0) << what << ": " << d.name;
    }
    EXPECT_EQ(answers(h), (std::vector<std::string>{"0", "0", "0"})) << what;
    std::string const update = upfix::addDocuments(h.index, numbered);
    EXPECT_EQ(update, "") << what;
    if (!update.empty()) continue;
    sprobe::Names names;
    EXPECT_EQ(sprobe::searchNames(h.index, nullptr, h.ctx, h.ei, "common", names), "")
        << what;
    EXPECT_EQ(names.size(), 21u) << what;  // d0 to d19 and "e"
    for (auto const& [name, number] : handed)
      EXPECT_EQ(numberOf(h.index, name), number) << what << ": " << name;
  }
}

}  // namespace
