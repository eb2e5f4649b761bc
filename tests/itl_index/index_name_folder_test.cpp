// Tests of the judgement of what lies under an index's name
// (itl_index_name_folder.hpp): every entry the engine names is the
// engine's and goes with its leftovers; a caller's entry whose name begins
// like one of the engine's, an entry of the engine's name and the wrong
// kind, anything inside the engine's folders that the engine does not make
// there, and another index are in the way and stay; a destroy takes from a
// shared working folder only its own index's cycle folders.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "engine_paths.hpp"
#include "files/voz_enginefolder.hpp"
#include "files/voz_status.hpp"
#include "itl_error.hpp"
#include "itl_file_util.hpp"
#include "itl_index_name_folder.hpp"
#include "itl_index_work_folder.hpp"
#include "ti_test_util.hpp"

namespace fs = std::filesystem;

namespace {

// Every entry below `root` ("a/b", folders with a closing '/') with the
// bytes of each file, links with their targets, FIFOs as such.
std::map<std::string, std::string> snapshot(std::string const& root) {
  std::map<std::string, std::string> all;
  if (!fs::exists(root)) return all;
  for (auto const& e : fs::recursive_directory_iterator(root)) {
    std::string const rel = e.path().lexically_relative(root).string();
    if (e.is_symlink()) all[rel] = "-> " + fs::read_symlink(e.path()).string();
    else if (e.is_fifo()) all[rel] = "<fifo>";
    else if (e.is_directory()) all[rel + "/"] = "";
    else all[rel] = readFile(e.path().string());
  }
  return all;
}

// The suffixes a caller gives copies and versions of a file.
char const* const kUserSuffixes[] = {".txt", ".csv", ".bak", ".orig",
                                     ".1",   "~",    ".a.b"};

// The entries of the engine folder: first components of the engine's paths.
std::set<std::string> rootEntries() {
  std::set<std::string> names;
  for (enginepaths::Path const& p : enginepaths::all())
    names.insert(p.relative.substr(0, p.relative.find('/')));
  return names;
}

class NameFolder : public ::testing::Test {
 protected:
  // The engine folder holding every entry the engine makes there.
  void plantEngine() {
    for (enginepaths::Path const& p : enginepaths::all())
      ASSERT_TRUE(enginepaths::make(root, p)) << p.relative;
  }

  TempDir dir{"name_folder", fastTempParent()};
  std::string root = dir / "docs";
};

TEST_F(NameFolder, EveryEntryTheEngineMakesIsTheEngines) {
  EXPECT_EQ(itlEngineFolderInTheWay(root), "");  // nothing there
  fs::create_directories(root);
  EXPECT_EQ(itlEngineFolderInTheWay(root), "");  // empty
  plantEngine();
  EXPECT_GT(snapshot(root).size(), 400u);
  EXPECT_EQ(itlEngineFolderInTheWay(root), "");
  itlEngineFolderRemove(root);
  EXPECT_FALSE(fs::exists(root));
  // Data files written plain, as an older engine left them.
  for (enginepaths::Path const& p : enginepaths::byNamingFunction()) {
    std::string const path = root + "/" + p.relative;
    fs::create_directories(p.folder() ? fs::path(path) : fs::path(path).parent_path());
    if (!p.folder()) {
      ASSERT_TRUE(writeFile(path, "plain"));
    }
  }
  EXPECT_EQ(itlEngineFolderInTheWay(root), "");
  itlEngineFolderRemove(root);
  EXPECT_FALSE(fs::exists(root));
}

// The copies killed splits leave (the engine's "<data file>.~own" beside
// every data and control file, plain or partitioned, and "<part>.~own"
// beside its parts; the model file's "<name>.mox.~own") go, and nothing
// else: every entry of the engine's stays, and so does a caller's entry
// of a like name (one the engine never splits, another kind of entry, a
// link in the place of a half leading to a copy outside).
TEST_F(NameFolder, TheCopiesKilledSplitsLeaveGoAndNothingElse) {
  plantEngine();
  std::string const outside = dir / "outside";
  fs::create_directories(outside + "/voz.KEY");
  ASSERT_TRUE(writeFile(outside + "/voz.KEY/0000.~own", "outside"));
  fs::remove_all(root + "/#ullmain");
  fs::create_directory_symlink(outside, root + "/#ullmain");
  auto const kept = snapshot(root);
  std::vector<std::string> copies;
  for (enginepaths::Path const& p : enginepaths::all()) {
    if ((p.kind != enginepaths::Kind::Data &&
         p.kind != enginepaths::Kind::Control) ||
        p.relative.rfind("#ullmain/", 0) == 0)
      continue;
    copies.push_back(p.relative + ".~own");
    copies.push_back(p.relative + "/0000.~own");
  }
  for (std::string const& c : copies)
    ASSERT_TRUE(writeFile(root + "/" + c, "a cut copy")) << c;
  std::string const beside = dir / "docs.mox.~own";
  ASSERT_TRUE(writeFile(beside, "a cut copy"));
  // A caller's: no file the engine splits, another kind, a link.
  std::vector<std::string> const callers = {"voz.JNL.~own", "notes.~own",
                                            "Fullmain/voz.KEY/0000.bak.~own"};
  for (std::string const& c : callers)
    ASSERT_TRUE(writeFile(root + "/" + c, "a caller's")) << c;
  fs::create_directories(root + "/Fullmain/voz.POS/0001.~own");
  auto withCallers = kept;
  for (std::string const& c : callers) withCallers[c] = "a caller's";
  withCallers["Fullmain/voz.POS/0001.~own/"] = "";
  itlDropOwnNameCopies(dir.path(), "docs");
  EXPECT_EQ(snapshot(root), withCallers);
  EXPECT_FALSE(fs::exists(beside));
  EXPECT_EQ(readFile(outside + "/voz.KEY/0000.~own"), "outside");
  // A link at the model file's copy is a caller's too.
  fs::create_symlink(outside + "/voz.KEY/0000.~own", beside);
  itlDropOwnNameCopies(dir.path(), "docs");
  EXPECT_TRUE(fs::is_symlink(beside));
  EXPECT_EQ(readFile(outside + "/voz.KEY/0000.~own"), "outside");
}

// The kinds of a caller's entry.
enum class Kind { File, Folder, Link, Fifo };
char const* textOf(Kind k) {
  switch (k) {
    case Kind::File: return "file";
    case Kind::Folder: return "folder";
    case Kind::Link: return "link";
    case Kind::Fifo: return "FIFO";
  }
  return "?";
}

// One caller entry at a time beside the engine's: named in the refusal,
// and after the removal of the engine's entries it is still there, byte
// for byte (a link with its target, a FIFO as such), with the folders that
// lead to it. The engine's own judged removal of the engine entry that
// holds it (voz_RemoveOwnTree) refuses it by name and removes nothing.
// The entries: files named from every engine entry with a user's suffix
// at the top and inside the engine's halves, lists and partitioned files;
// an entry of each kind in every folder the engine makes, at every depth
// (halves, deleted lists, partitioned files, work names of a replacement,
// control files); each name the engine gives an entry, as an entry of
// every other kind; names the engine never gives.
TEST_F(NameFolder, ACallersEntryIsInTheWayAndStays) {
  struct Occupant {
    std::string path;  // below the engine folder
    Kind kind;
  };
  std::vector<Occupant> occupants;
  for (std::string const& e : rootEntries())
    for (char const* suffix : kUserSuffixes)
      occupants.push_back({e + suffix, Kind::File});
  for (char const* inner : {"Fullmain/voz.KEY", "Itemsupp/voz.RSC.jnl",
                            "Fulldel/Main.DEL", "Fullmain/voz.PSC/0000",
                            "voz.PSB/0000"})
    for (char const* suffix : kUserSuffixes)
      occupants.push_back({std::string(inner) + suffix, Kind::File});
  std::set<enginepaths::Path> const engine = enginepaths::all();
  // Two of each sort of engine entry (its kind, its depth, the form of the
  // folder it lies in: live, new, old or a file of the root, and whether a
  // replacement's work name is in its path), in name order: the first and
  // the last.
  std::map<std::string, std::vector<enginepaths::Path>> sorts;
  for (enginepaths::Path const& p : engine) {
    std::string const& r = p.relative;
    std::string const key =
        std::to_string(static_cast<int>(p.kind)) + " " +
        std::to_string(std::count(r.begin(), r.end(), '/')) + " " + r[0] +
        (r.find(".~") != std::string::npos ? "~" : "");
    auto& two = sorts[key];
    if (two.size() < 2) two.push_back(p);
    else two[1] = p;
  }
  std::vector<enginepaths::Path> chosen;
  for (auto const& [key, two] : sorts) chosen.insert(chosen.end(), two.begin(), two.end());
  for (enginepaths::Path const& p : chosen) {
    // Inside each folder the engine makes (a partitioned file is one).
    if (p.kind != enginepaths::Kind::Plain)
      for (Kind k : {Kind::File, Kind::Folder, Kind::Link, Kind::Fifo})
        occupants.push_back({p.relative + "/notes", k});
    // In its place, of every other kind.
    for (Kind k : {Kind::File, Kind::Folder, Kind::Link, Kind::Fifo})
      if ((k == Kind::File) != (p.kind == enginepaths::Kind::Plain ||
                                p.kind == enginepaths::Kind::Data ||
                                p.kind == enginepaths::Kind::Control) &&
          !(k == Kind::Folder && p.kind != enginepaths::Kind::Plain))
        occupants.push_back({p.relative, k});
  }
  for (char const* part : {"Fullmain/voz.KEY/0000", "voz.PSB/0000.tmp",
                           "Fullmain/voz.PSC/0000.tmp"})
    for (Kind k : {Kind::Folder, Kind::Link, Kind::Fifo})
      occupants.push_back({part, k});
  for (char const* wrong : {"Fulldel/Fullmain", "#temdel", "Fullmain/voz.KEY/00000",
                            "voz.PSB/00g0", "voz.KEY", "Main.DEL", "thesis.txt",
                            "Fullmain/voz.PSC.jnl.tmp.1", "voz.JNL.tmp~",
                            "Fullmain/voz.PSC/0000.tmp.1"})
    occupants.push_back({wrong, Kind::File});
  std::string const theirs = dir / "theirs.txt";
  ASSERT_TRUE(writeFile(theirs, "theirs"));
  for (Occupant const& o : occupants) {
    SCOPED_TRACE(std::string(textOf(o.kind)) + " " + o.path);
    std::string const& bare = o.path;
    fs::remove_all(root);
    // Engine entries of the folder beside it: those under the same top
    // entry and a few others, as far as the caller's entry leaves room.
    std::string const top = bare.substr(0, bare.find('/'));
    for (enginepaths::Path const& p : engine) {
      std::string const& r = p.relative;
      bool const clash = r == bare || bare.rfind(r + "/", 0) == 0 ||
                         r.rfind(bare + "/", 0) == 0;
      bool const near = r.substr(0, r.find('/')) == top ||
                        r == "Fullmain/voz.KEY" || r == "voz.PSB" ||
                        r == "Itemdel/Main.DEL" || r == "voz.JNL.pnd";
      if (near && !clash) {
        ASSERT_TRUE(enginepaths::make(root, p));
      }
    }
    // The engine's folders that lead to the entry.
    for (enginepaths::Path const& p : engine)
      if (bare.rfind(p.relative + "/", 0) == 0 && !fs::exists(root + "/" + p.relative))
        fs::create_directories(root + "/" + p.relative);
    std::string const at = root + "/" + bare;
    fs::create_directories(fs::path(at).parent_path());
    switch (o.kind) {
      case Kind::File: ASSERT_TRUE(writeFile(at, "the caller's " + o.path)); break;
      case Kind::Folder: fs::create_directories(at); break;
      case Kind::Link: fs::create_symlink(theirs, at); break;
      case Kind::Fifo: ASSERT_EQ(mkfifo(at.c_str(), 0600), 0); break;
    }
    // A file inside a folder of the caller's (or the file itself) is what
    // is named, depth first.
    std::string const why = itlEngineFolderInTheWay(root);
    EXPECT_EQ(why, "the folder holds \"" + bare + "\", which is not the index's");
    auto caller = [&] {
      std::map<std::string, std::string> kept;
      for (auto const& [entry, bytes] : snapshot(root))
        if (entry == bare || entry == bare + "/") kept[entry] = bytes;
      return kept;
    };
    auto const before = caller();
    ASSERT_EQ(before.size(), 1u);
    // The engine's removal of the top entry that holds it (or is it, when
    // it bears an engine's name) takes nothing.
    auto const whole = snapshot(root);
    if (engine.count({top, enginepaths::Kind::Plain}) != 0) {
      GTRSTATUS st{};
      EXPECT_EQ(voz_RemoveOwnTree((root + "/" + top).c_str(), 1, &st), -1);
      EXPECT_EQ(st.retcode, 141);
      EXPECT_EQ(st.errcode, VOZ_EC_NOT_THE_INDEXS);
      EXPECT_STREQ(st.errfname1, at.c_str());
      EXPECT_STREQ(st.errfname2, root.c_str());
      EXPECT_EQ(snapshot(root), whole);
    }
    itlEngineFolderRemove(root);
    EXPECT_EQ(caller(), before);
    EXPECT_EQ(readFile(theirs), "theirs");
    // Only the caller's entry and the folders that lead to it are left.
    for (auto const& [entry, bytes] : snapshot(root)) {
      std::string const e = entry.back() == '/' ? entry.substr(0, entry.size() - 1) : entry;
      EXPECT_TRUE(e == bare || bare.rfind(e + "/", 0) == 0) << entry;
    }
  }
}

// An index named like one of the engine's folders, inside a folder of the
// name: its files and its own engine folder are in the way, and nothing of
// it goes.
TEST_F(NameFolder, AnotherIndexInTheFolderIsInTheWay) {
  std::string const inner = root + "/Fullmain";
  for (enginepaths::Path const& p : enginepaths::byNamingFunction())
    if (p.relative.rfind("Full", 0) == 0 || p.relative.rfind("voz.P", 0) == 0) {
      ASSERT_TRUE(enginepaths::make(inner, p));
    }
  for (char const* file : {"Fullmain.ini", "Fullmain.did", "Fullmain.tf"})
    ASSERT_TRUE(writeFile(root + "/" + file, file));
  auto const before = snapshot(root);
  EXPECT_NE(itlEngineFolderInTheWay(root), "");
  itlEngineFolderRemove(root);
  EXPECT_EQ(snapshot(root), before);
  // Without its files beside it, its engine folder is still no half.
  for (char const* file : {"Fullmain.ini", "Fullmain.did", "Fullmain.tf"})
    fs::remove(root + "/" + file);
  EXPECT_NE(itlEngineFolderInTheWay(root), "");
  auto const folder = snapshot(root);
  itlEngineFolderRemove(root);
  EXPECT_EQ(snapshot(root).size(), folder.size());
}

TEST_F(NameFolder, AFileInThePlaceOfTheFolderIsInTheWay) {
  ASSERT_TRUE(writeFile(root, "mine"));
  EXPECT_EQ(itlEngineFolderInTheWay(root),
            "a file stands where the index keeps its folder");
  itlEngineFolderRemove(root);
  EXPECT_EQ(readFile(root), "mine");
}

// Random mixes of the engine's entries and callers' entries: the folder is
// taken exactly when no caller entry is in it, and a removal never takes a
// caller's entry.
TEST_F(NameFolder, RandomMixesAgreeWithTheCallersEntries) {
  std::vector<enginepaths::Path> const engine = [] {
    auto const all = enginepaths::all();
    return std::vector<enginepaths::Path>(all.begin(), all.end());
  }();
  std::set<std::string> const tops = rootEntries();
  std::vector<std::string> const entries(tops.begin(), tops.end());
  uint32_t const seed = testSeed();
  SCOPED_TRACE("TEST_SEED=" + std::to_string(seed));
  std::mt19937 rng(seed);
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE(round);
    fs::remove_all(root);
    fs::create_directories(root);
    for (int i = 0; i < 30; ++i)
      ASSERT_TRUE(enginepaths::make(root, engine[rng() % engine.size()]));
    std::set<std::string> callers;
    int const count = static_cast<int>(rng() % 3);
    for (int i = 0; i < count; ++i) {
      std::string name = entries[rng() % entries.size()] +
                         kUserSuffixes[rng() % std::size(kUserSuffixes)];
      // At the top, or in a half the engine has there.
      if (rng() % 2 == 0 && fs::is_directory(root + "/Fullmain"))
        name = "Fullmain/" + name;
      if (fs::exists(root + "/" + name)) continue;
      ASSERT_TRUE(writeFile(root + "/" + name, name));
      callers.insert(name);
    }
    EXPECT_EQ(itlEngineFolderInTheWay(root).empty(), callers.empty());
    itlEngineFolderRemove(root);
    std::set<std::string> left;
    for (auto const& [entry, bytes] : snapshot(root))
      if (entry.back() != '/') {
        EXPECT_EQ(bytes, entry);
        left.insert(entry);
      }
    EXPECT_EQ(left, callers);
    EXPECT_EQ(fs::exists(root), !callers.empty());
  }
}

// ---- the way down from the index's folder -----------------------------------

// The caller's folder, holding files named like the engine's.
std::string makeCallersFolder(std::string const& at) {
  fs::create_directories(at);
  for (char const* f : {"voz.KEY", "voz.POS", "notes.txt", "0000"})
    EXPECT_TRUE(writeFile(at + "/" + f, std::string("theirs ") + f));
  return at;
}

// The engine's removal (and its judgement) goes from the index's folder
// down, opening each folder without following a link: a caller's link in
// the place of a folder on the way (a half, a deleted list, the index's
// folder itself), or at the name itself, refuses the removal naming it
// (141/2470), and the caller's files it points to stay. The removal
// judged only the last part of "<half>/voz.KEY" and took the caller's
// voz.KEY through a link "#ullsupp".
TEST_F(NameFolder, TheWayDownIsJudgedFromTheIndexsFolder) {
  std::string const theirs = makeCallersFolder(dir / "theirs");
  auto const before = snapshot(theirs);
  struct Way {
    char const* link;     // below the index's folder ("" the folder itself)
    char const* removed;  // below the index's folder
  } const ways[] = {
      {"#ullsupp", "#ullsupp/voz.KEY"}, {"Fullmain", "Fullmain/voz.POS"},
      {"%temsupp", "%temsupp/voz.MEY"}, {"Fulldel", "Fulldel/Main.DEL"},
      {"#ullsupp", "#ullsupp"},         {"", "Fullmain/voz.KEY"},
      {"", "voz.STP"},
  };
  for (Way const& w : ways) {
    SCOPED_TRACE(std::string(w.removed) + " through a link at \"" + w.link + "\"");
    fs::remove_all(root);
    std::string const link = w.link[0] == '\0' ? root : root + "/" + w.link;
    fs::create_directories(fs::path(link).parent_path());
    fs::create_directory_symlink(theirs, link);
    std::string const path = root + "/" + w.removed;
    for (bool remove : {false, true}) {
      GTRSTATUS st{};
      int const rc = remove ? voz_RemoveOwnTree(path.c_str(), 7, &st)
                            : voz_CheckOwnTree(path.c_str(), 7, &st);
      EXPECT_EQ(rc, -1);
      EXPECT_EQ(st.retcode, VOZ_RC_DIR_NOT_REMOVABLE);
      EXPECT_EQ(st.errcode, VOZ_EC_NOT_THE_INDEXS);
      EXPECT_EQ(std::string(st.errfname1), link);
    }
    EXPECT_EQ(snapshot(theirs), before);
    EXPECT_TRUE(fs::is_symlink(link));
  }
  // A rename of the engine's: its source, the way to its target and what
  // stands there are judged before it moves.
  fs::remove_all(root);
  fs::create_directories(root + "/#ullsupp");
  fs::create_directory_symlink(theirs, root + "/Fullsupp");
  GTRSTATUS st{};
  EXPECT_EQ(voz_CheckOwnRename((root + "/#ullsupp").c_str(),
                               (root + "/Fullsupp").c_str(), 7, &st),
            -1);
  EXPECT_EQ(std::string(st.errfname1), root + "/Fullsupp");
  st = GTRSTATUS{};
  EXPECT_EQ(voz_CheckOwnRename((root + "/Fullsupp").c_str(),
                               (root + "/%ullsupp").c_str(), 7, &st),
            -1);
  EXPECT_EQ(std::string(st.errfname1), root + "/Fullsupp");
  EXPECT_EQ(snapshot(theirs), before);
}

// A folder of the engine's swapped for a caller's link while the engine's
// entries are removed (between the listing of the index's folder and the
// removal of that folder's entries): the removal goes on from the folder
// it opened and never through the link, so the caller's files stay. It
// went down by path, listed the caller's folder through the link and
// removed the caller's voz.KEY and voz.POS there.
TEST_F(NameFolder, AFolderSwappedForALinkMeanwhileIsNeverFollowed) {
  static std::string swapFrom, swapTo, theirs;
  theirs = makeCallersFolder(dir / "theirs");
  auto const before = snapshot(theirs);
  fs::create_directories(root);
  for (enginepaths::Path const& p : enginepaths::all()) {
    if (p.relative.rfind("Fullmain/", 0) == 0 ||
        p.relative.rfind("Fullsupp/", 0) == 0) {
      ASSERT_TRUE(enginepaths::make(root, p)) << p.relative;
    }
  }
  swapFrom = root + "/Fullsupp";
  swapTo = dir / "aside";
  // At the first removal (one in "Fullmain", which comes first), the
  // caller moves "Fullsupp" away and puts a link there.
  itlSetFileOpTestHook([](char const*, char const* path) {
    if (std::string(path).find("/Fullmain/") != std::string::npos &&
        !fs::exists(swapTo)) {
      fs::rename(swapFrom, swapTo);
      fs::create_directory_symlink(theirs, swapFrom);
    }
    return 0;
  });
  itlEngineFolderRemove(root);
  itlSetFileOpTestHook(nullptr);
  EXPECT_TRUE(fs::exists(swapTo));
  EXPECT_EQ(snapshot(theirs), before);
  EXPECT_TRUE(fs::is_symlink(swapFrom));
  EXPECT_FALSE(fs::exists(root + "/Fullmain"));
}

// ---- a shared working folder ------------------------------------------------

class WorkFolder : public ::testing::Test {
 protected:
  // A cycle folder of the index `name` in `indexDir` with a work file.
  std::string cycle(std::string const& indexDir, char const* name,
                    char const* tail, bool owned = true) {
    std::string const path = work + "/" + name + "." + tail;
    fs::create_directories(path + "/sub");
    EXPECT_TRUE(writeFile(path + "/docs.K00", "work"));
    EXPECT_TRUE(writeFile(path + "/sub/x", "work"));
    if (owned) itlCycleFolderMarkOwner(path, indexDir, name);
    return path;
  }

  TempDir dir{"work_folder", fastTempParent()};
  std::string d1 = dir / "d1", d2 = dir / "d2";
  std::string work = dir / "s/TMP_docs";
  bool made = fs::create_directories(d1) && fs::create_directories(d2) &&
              fs::create_directories(work);
};

TEST_F(WorkFolder, ADestroyTakesOnlyItsOwnIndexsCycles) {
  ASSERT_TRUE(made);
  std::string const mine = cycle(d1 + "/", "docs", "aaaaaa");
  std::string const mineOpen = cycle(d1, "docs", "bbbbbb");
  std::string const theirs = cycle(d2, "docs", "cccccc");
  std::string const nobodys = cycle(d1, "docs", "dddddd", false);
  std::string const otherName = cycle(d1, "docsx", "eeeeee");
  ASSERT_TRUE(writeFile(work + "/notes.txt", "mine"));
  ASSERT_TRUE(writeFile(work + "/docs.ffffff", "a file"));
  auto const before = snapshot(work);
  auto destroyTakes = [&](std::string const& base, std::string const& index,
                          std::vector<std::string> const& inUse) {
    itlWorkFoldersRemoveDeadWork(base, index, "docs", inUse, "", "",
                                 ItlEnWorkJudge::Destroy);
  };
  destroyTakes(dir / "s/", d1 + "/", {mineOpen});
  auto expected = before;
  for (auto it = expected.begin(); it != expected.end();)
    it = it->first.rfind("docs.aaaaaa", 0) == 0 ? expected.erase(it) : std::next(it);
  EXPECT_EQ(snapshot(work), expected);
  // The folder goes once nothing but this index's work is in it.
  for (std::string const& other : {theirs, nobodys, otherName})
    fs::remove_all(other);
  fs::remove(work + "/notes.txt");
  fs::remove(work + "/docs.ffffff");
  destroyTakes(dir / "s", d1, {mineOpen});
  EXPECT_TRUE(fs::exists(mineOpen + "/docs.K00"));
  destroyTakes(dir / "s", d1, {});
  EXPECT_FALSE(fs::exists(work));
  EXPECT_TRUE(fs::exists(dir / "s"));
  destroyTakes(dir / "s", d1, {});  // nothing there
}

// A cycle folder made where its working folder is gone: "TMP_<name>" is
// made again (the cycle took the missing folder for none, and the engine
// then failed on it); a writer's own folder never is (others may have
// made its name meanwhile): 24 naming it, nothing made; the temporary
// folder is the caller's, and its absence a failure naming the path and
// errno.
TEST_F(WorkFolder, ACycleMakesAMadeWorkingFolderAgain) {
  ASSERT_TRUE(made);
  fs::remove_all(work);
  int lock = -1;
  try {
    itlCycleFolderMake(work, ItlEnWorkRemake::Exclusive, d1, "docs", &lock);
    ADD_FAILURE() << "a folder of a writer's own made again";
  } catch (ItlClException const& e) {
    EXPECT_EQ(e.getReasonCode(), 24);
    EXPECT_NE(std::string(e.getContext()).find(work + " (2)"),
              std::string::npos)
        << e.getContext();
  }
  EXPECT_EQ(lock, -1);
  EXPECT_FALSE(fs::exists(work));
  std::string cycle =
      itlCycleFolderMake(work, ItlEnWorkRemake::Shared, d1, "docs", &lock);
  EXPECT_GE(lock, 0);
  EXPECT_EQ(fs::path(cycle).parent_path(), fs::path(work));
  EXPECT_EQ(readFile(cycle + "/owner"),
            "ITL-CYCLE-OWNER 1\n" + itlAbsoluteDirectory(d1) + "\ndocs\nend\n");
  fs::remove_all(cycle);
  itlCycleFolderRelease(&lock);
  EXPECT_EQ(lock, -1);
  fs::remove_all(work);
  try {
    itlCycleFolderMake(work, ItlEnWorkRemake::Never, d1, "docs", &lock);
    ADD_FAILURE() << "made in a folder that is not there";
  } catch (ItlClException const& e) {
    EXPECT_EQ(e.getReasonCode(), 24);
    EXPECT_NE(std::string(e.getContext()).find(work + "/docs."),
              std::string::npos)
        << e.getContext();
    EXPECT_NE(std::string(e.getContext()).find("(2)"), std::string::npos)
        << e.getContext();
  }
  EXPECT_EQ(lock, -1);
  EXPECT_FALSE(fs::exists(work));
}

}  // namespace
