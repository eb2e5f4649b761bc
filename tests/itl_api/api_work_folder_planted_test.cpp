// Entries another user plants in a working directory at the names the
// library's writers and searches use. The owner's index lies in a folder
// of its own (0755), or in the working directory itself; its working
// directory is a folder everybody may write in (1777, as the system's
// temporary folder), a group's sticky one (3777), a group's without the
// sticky bit (2770) or the temporary folder itself (TMP); another local
// user, a member of the group, acts first.
//
// A writer took a "TMP_<name>" another user made (0777) for its own: its
// work record, cycle folder and every engine file of an update lay in a
// folder whose owner may rename, replace or read them before the commit
// moved them into the index. The name of the folder a writer used beside
// it was a hash of public facts (the index's directory and name, the
// user): another user who made both folders (0700) stopped every update
// and search of the owner (8/16, errno 13) for as long as they stayed. A
// search spilled a large answer into the planted "TMP_<name>" and read it
// back from there.
//
// Now work goes only into folders that are the index's (every user who
// may change them a writer of the index) or that the writer made itself,
// exclusively and under a name nobody can take first; a search spills
// only where what it makes stays its own; whatever else stands at a name
// the library uses is passed over, never entered, written or removed.
//
// A writer worked in a folder of its own in any working directory others
// may write in: in a sticky one of another user's, in one below a folder
// others may write in, in a 0777 or group one, in one an access list lets
// another user write in, where that user may rename the writer's folder
// away and put one of theirs in its place. Now the work goes to the
// temporary folder when the working directory is not such that only the
// index's writers may rename what lies in it (every folder above it
// root's or the user's and sticky or changed by writers alone), and the
// writers refuse up front when the temporary folder is not so either: no
// call then makes, renames or removes a name in the working directory.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <tuple>
#include <string>
#include <vector>

#include "api_shared_folder.hpp"
#include "every_call.hpp"
#include "itl_api.h"
#include "itl_file_util.hpp"
#include "ti_access_list.hpp"
#include "ti_name_kills.hpp"
#include "ti_test_util.hpp"
#include "update_fixture.hpp"

namespace {

namespace fs = std::filesystem;

using shfold::as;
using shfold::kGroup;
using shfold::kMember;
using shfold::kOwner;

// What the other user plants at each name.
enum class Plant { Folder0777, Folder0700, Folder1777, Link, File, Fifo };

char const* nameOf(Plant p) {
  switch (p) {
    case Plant::Folder0777: return "a folder 0777";
    case Plant::Folder0700: return "a folder 0700";
    case Plant::Folder1777: return "a folder 1777";
    case Plant::Link: return "a link to a folder of the planter's";
    case Plant::File: return "a file";
    case Plant::Fifo: return "a FIFO";
  }
  return "";
}

// FNV-1a, 64 bits: the name an earlier release gave the owner's folder of
// its own beside "TMP_ix", from public facts.
std::string earlierOwnFolder(std::string const& indexDir, uid_t uid) {
  std::string const text = fs::canonical(indexDir).string() + "/\nTMP_ix\n" +
                           std::to_string(static_cast<unsigned long>(uid));
  uint64_t hash = 14695981039346656037ULL;
  for (unsigned char const c : text) {
    hash ^= c;
    hash *= 1099511628211ULL;
  }
  char digits[17];
  std::snprintf(digits, sizeof digits, "%016llx",
                static_cast<unsigned long long>(hash));
  return std::string("TMP_ix.") + digits;
}

// The place: the owner's index folder "owner" (0755) and "away" (0755)
// for its copies and moves, the planter's own folder "planter" (0700),
// and the working directory "work" of the mode given (root's, of the
// group), in a fresh folder every user may pass through.
struct Place {
  TempDir dir{"api_work_planted", fastTempParent()};
  std::string index = dir / "owner";
  std::string away = dir / "away";
  std::string planter = dir / "planter";
  std::string work = dir / "work";
  std::string templ = dir / "template.ini";
  bool made = false;

  // `owner`: the working directory's; `parentMode`: the folder's that
  // holds it.
  explicit Place(mode_t mode, uid_t owner = 0, mode_t parentMode = 0755) {
    made = writeFile(templ,
                     "[IndexId]\nVersion = 4.6\n[Index]\nRespectCase = ON\n"
                     "[IndexV4]\nBlockMode = OFF\nPoolSize = 8\n") &&
           chmod(templ.c_str(), 0644) == 0 &&
           chmod(dir.path().c_str(), parentMode) == 0 &&
           fs::create_directory(work) &&
           chown(work.c_str(), owner, kGroup) == 0 &&
           chmod(work.c_str(), mode) == 0;
    for (auto const& [path, uid, folderMode] :
         {std::tuple{index, kOwner, 0755}, std::tuple{away, kOwner, 0755},
          std::tuple{planter, kMember, 0700}})
      made = made && fs::create_directory(path) &&
             chown(path.c_str(), uid, kGroup) == 0 &&
             chmod(path.c_str(), static_cast<mode_t>(folderMode)) == 0;
  }
};

// Work the planter forges in `folder` as if a killed writer of the
// owner's index had left it: a cycle folder and a tag, each with the
// whole record that names the index, unlocked, and a file beside. A judge
// that entered a folder not the index's, or took what another user made
// in the temporary folder, would take them.
bool forgeWork(std::string const& folder, std::string const& index) {
  std::string const dir = fs::canonical(index).string() + "/";
  std::string const cycle = folder + "/ix.Forged";
  return mkdir(cycle.c_str(), 0777) == 0 &&
         writeFile(cycle + "/owner",
                   "ITL-CYCLE-OWNER 1\n" + dir + "\nix\nend\n") &&
         writeFile(cycle + "/ix.K00", "the planter's") &&
         writeFile(folder + "/ix-7-7-0123456789abcdef.own",
                   "ITL-WORK-OWNER 1\n" + dir + "\nix\nend\n") &&
         writeFile(folder + "/ix-7-7-0123456789abcdef.xid", "the planter's");
}

// Plants `what` at each of `names` in `work`, as the other user, and
// forged work in `work` and in each folder planted, and an empty folder
// of the shape of a writer's own: "" or the failure. A folder holds a
// file of the planter's.
std::string plant(Place const& p, std::vector<std::string> const& names,
                  Plant what) {
  return as(kMember, 0, [&]() -> std::string {
    if (!writeFile(p.planter + "/theirs.txt", "the planter's")) return "file";
    if (!forgeWork(p.work, p.index)) return "no work forged";
    // An empty folder of the shape of a writer's own: one that entered
    // it would take it for its index's, and remove it.
    if (mkdir((p.work + "/TMP_ix.fedcba9876543210").c_str(), 0777) != 0)
      return "no empty folder made";
    for (std::string const& name : names) {
      std::string const path = p.work + "/" + name;
      bool ok = true;
      switch (what) {
        case Plant::Folder0777:
        case Plant::Folder0700:
        case Plant::Folder1777: {
          mode_t const mode = what == Plant::Folder0777   ? 0777
                              : what == Plant::Folder0700 ? 0700
                                                          : 01777;
          ok = mkdir(path.c_str(), 0700) == 0 &&
               writeFile(path + "/theirs.txt", "the planter's") &&
               forgeWork(path, p.index) && chmod(path.c_str(), mode) == 0;
          break;
        }
        case Plant::Link:
          ok = symlink(p.planter.c_str(), path.c_str()) == 0;
          break;
        case Plant::File:
          ok = writeFile(path, "the planter's") &&
               chmod(path.c_str(), 0666) == 0;
          break;
        case Plant::Fifo:
          ok = mkfifo(path.c_str(), 0666) == 0;
          break;
      }
      if (!ok) return "cannot plant " + path;
    }
    return "";
  });
}

// The owner's paths that lie inside an entry planted at one of `names` of
// `work` ("" when none). (An exclusive make at a planted name fails and
// changes nothing; a removal or a rename of one shows in its picture.)
std::string insidePlanted(std::vector<std::string> const& paths,
                          std::string const& work,
                          std::vector<std::string> const& names) {
  std::string out;
  int count = 0;
  for (std::string const& path : paths)
    for (std::string const& name : names)
      if (path.rfind(work + "/" + name + "/", 0) == 0 && ++count <= 3)
        out += "\n  " + path;
  if (count > 3) out += "\n  and " + std::to_string(count - 3) + " more";
  return out;
}

// The table: working directories of each mode and the temporary folder
// (one of them the index's folder too),
// each kind of entry planted by the other user first at "TMP_ix", at the
// name an earlier release gave the owner's folder of its own, at a name
// of that shape and at the first name of a search's spill. Every writer
// of the owner answers 0 and every search finds what was committed; no
// call of the owner makes, renames or removes a name inside or at a
// planted entry; every planted entry keeps its kind, mode, owner, inode
// and bytes, and so does what is in it; after the destroy nothing of the
// owner's is left in the working directory.
TEST(ApiWorkFolderPlanted, AnotherUsersEntriesAtTheLibrarysNamesChangeNothing) {
  SKIP_WITHOUT_ROOT();
  // What the owner's calls do with the working directory.
  enum Use {
    Works,    // work there
    Passes,   // work in the temporary folder: no name made there
    Refused,  // the writers refuse (8, reason 3 naming it), no name made
  };
  struct Directory {
    char const* name;
    mode_t mode;
    bool temporary;  // the temporary folder itself (TMP)
    bool index;      // the index's folder too (as the examples set it)
    Use use;
    uid_t owner;              // of the working directory
    mode_t parentMode;        // of the folder that holds it
    bool acl;                 // an access-list entry lets the planter write
  } const directories[] = {
      {"1777", 01777, false, false, Works, 0, 0755, false},
      {"3777, a group's, sticky", 03777, false, false, Works, 0, 0755, false},
      {"2770, a group's", 02770, false, false, Passes, 0, 0755, false},
      {"the temporary folder", 01777, true, false, Works, 0, 0755, false},
      {"the temporary folder, 0777 without the sticky bit", 0777, true, false,
       Refused, 0, 0755, false},
      {"1777, the index's folder too", 01777, false, true, Works, 0, 0755,
       false},
      {"1777 of the planter's", 01777, false, false, Passes, kMember, 0755,
       false},
      {"1777 below a folder of mode 0777", 01777, false, false, Passes, 0,
       0777, false},
      {"0777", 0777, false, false, Passes, 0, 0755, false},
      {"0775 of the index's group, an access-list entry for the planter",
       0775, false, false, Passes, 0, 0755, true},
      {"the temporary folder, 1777 of the planter's", 01777, true, false,
       Refused, kMember, 0755, false},
  };
  Plant const plants[] = {Plant::Folder0777, Plant::Folder0700,
                          Plant::Folder1777, Plant::Link,
                          Plant::File,       Plant::Fifo};
  for (Directory const& w : directories) {
    for (Plant const what : plants) {
      SCOPED_TRACE(std::string(w.name) + ", " + nameOf(what));
      Place p(w.mode, w.owner, w.parentMode);
      ASSERT_TRUE(p.made);
      if (w.acl) {
        // The index's group writes it: only the list lets the planter in.
        ASSERT_EQ(chmod(p.index.c_str(), 0775), 0);
        std::string const failure = tiacl::letWrite(p.work, kMember);
        if (failure == "unsupported") {
          std::printf("%s: the file system keeps no access lists, skipped\n",
                      w.name);
          continue;
        }
        ASSERT_EQ(failure, "");
      }
      if (w.index) p.index = p.work;
      std::vector<std::string> const names = {
          "TMP_ix", earlierOwnFolder(p.index, kOwner),
          "TMP_ix.0123456789abcdef", "voz.occ"};
      ASSERT_EQ(plant(p, names, what), "");
      auto const before = titree::treeOf(p.work);
      auto const theirs = titree::treeOf(p.planter);
      // Every call answers 0, and none made, renamed or removed a name
      // inside a planted entry.
      std::string const answer = as(kOwner, 022, [&] {
        if (w.temporary && setenv("TMP", p.work.c_str(), 1) != 0)
          return std::string("no TMP");
        std::vector<std::string> paths;
        tikill::arm(p.work + "/", 0, -1, nullptr, &paths);
        std::string failure = evcall::everyCall(
            {p.index, p.away, p.templ, w.temporary ? "" : p.work});
        tikill::disarm();
        // Refused: by the first writer, naming the folder, nothing made.
        std::string const refusal =
            "step 1: document \"n0\": itlIndexUpdateDocument rc=8 reason=3 "
            "context=Directory: " + p.work + "\n";
        if (w.use == Refused)
          failure = failure.rfind(refusal, 0) == 0 ? "" : "not refused: " + failure;
        // Where the work goes elsewhere, no entry of the working directory
        // is made, renamed or removed (the names a handle looks at for
        // leftovers lie in a folder of a random name nobody made; a
        // refused writer's handle removes its work files' names, of a
        // random tag, that it never made: its picture shows it).
        if (failure.empty() && w.use == Passes)
          for (std::string const& path : paths)
            if (path.rfind(p.work + "/", 0) == 0 &&
                path.find('/', p.work.size() + 1) == std::string::npos)
              failure = "an entry made, renamed or removed there: " + path;
        return failure.empty() ? insidePlanted(paths, p.work, names) : failure;
      });
      EXPECT_EQ(answer, "");
      auto after = titree::treeOf(p.work);
      std::string left;
      for (auto it = after.begin(); it != after.end();) {
        if (before.count(it->first) == 0 && it->second.uid == kOwner) {
          left += " " + it->first;
          it = after.erase(it);
        } else {
          ++it;
        }
      }
      EXPECT_EQ(left, "") << "the owner's, left in the working directory";
      EXPECT_EQ(titree::changes(before, after), "");
      EXPECT_EQ(titree::changes(theirs, titree::treeOf(p.planter)), "");
      EXPECT_FALSE(exists(p.index + "/ix.#ad"));
    }
  }
}

// The writer's folder of its own put aside and a link to the planter's
// folder (open to all) put at its name, between two transactions of one
// update handle and during one. A writer went on by the folder's name: a
// transaction's work records, cycle folders and name-map files went into
// what stood there. Now the next transaction's start sees that the path
// no longer leads to the folder it made and makes a new one (never the
// same name); a transaction whose folder went refuses its next step (16
// naming the folder, ESTALE), its rollback answers 0; nothing is made in
// the planter's folder, and the index holds what was committed.
TEST(ApiWorkFolderPlanted, AWritersFolderSwappedBetweenOrDuringTransactionsIsLeft) {
  SKIP_WITHOUT_ROOT();
  Place p(01777);
  ASSERT_TRUE(p.made);
  ASSERT_EQ(chmod(p.planter.c_str(), 0777), 0);
  auto const theirs = titree::treeOf(p.planter);
  std::string const answer = as(kOwner, 022, [&]() -> std::string {
    upfix::IndexHandle h(p.index, "ix", p.work.c_str());
    if (itlIndexCreate(h.index, p.templ.c_str()) != 0)
      return "create: " + h.context();
    ItlTyIndexUpdateHandle u = nullptr;
    ItlTyDocumentIDHandle id = nullptr;
    if (itlHandleNewIndexUpdate(h.index, &u) != 0 ||
        itlHandleNewDocumentID(h.index, &id) != 0)
      return "handles: " + h.context();
    int made = 0;
    auto add = [&](int count) {
      int rc = 0;
      for (int i = 0; i < count && rc == 0; ++i) {
        std::string const name = "d" + std::to_string(made++);
        std::string const text = "common " + name;
        ItlTyCCSID ccsid = 1208;
        rc = itlDocumentIDSetName(id, name.data(),
                                  static_cast<uint32_t>(name.size()));
        if (rc == 0)
          rc = itlIndexUpdateDocument(
              u, id, ItlEnDocumentFormat_Text, nullptr, text.data(),
              static_cast<uint32_t>(text.size()), &ccsid, "en_US");
      }
      return rc;
    };
    auto transaction = [&](int count) {
      int rc = add(count);
      if (rc == 0) rc = itlIndexUpdateProcess(u);
      if (rc == 0) rc = itlIndexUpdateCommit(u);
      return rc == 0 ? std::string() : h.context();
    };
    auto folder = [&] {
      std::string f = itlIndexGetWorkingDirectory(h.index);
      while (!f.empty() && f.back() == '/') f.pop_back();
      return f;
    };
    auto swap = [&](std::string const& f) {
      return rename(f.c_str(), (f + ".aside").c_str()) == 0 &&
             symlink(p.planter.c_str(), f.c_str()) == 0;
    };
    std::vector<std::string> paths;
    tikill::arm(p.planter + "/", 0, -1, nullptr, &paths);
    std::string out;
    if (!transaction(2).empty()) out += " first transaction failed";
    std::string const first = folder();
    if (!swap(first)) return "cannot swap " + first;
    std::string failure = transaction(2);
    if (!failure.empty()) out += " after a swap between transactions: " + failure;
    if (folder() == first) out += " the same folder again";
    std::string const second = folder();
    if (add(2) != 0) out += " adding: " + h.context();
    if (!swap(second)) return "cannot swap " + second;
    int rc = itlIndexUpdateProcess(u);
    if (rc == 0) rc = itlIndexUpdateCommit(u);
    std::string const refusal = "(" + std::to_string(ESTALE) + ")";
    if (rc != 8 || h.context().find(second + " " + refusal) == std::string::npos)
      out += " a swap during a transaction: rc " + std::to_string(rc) + " " +
             h.context();
    if (itlIndexUpdateRollback(u) != 0) out += " rollback: " + h.context();
    failure = transaction(2);
    if (!failure.empty()) out += " after the rollback: " + failure;
    itlHandleDeleteDocumentID(&id);
    itlHandleDeleteIndexUpdate(&u);
    tikill::disarm();
    for (std::string const& path : paths)
      if (path.rfind(p.planter + "/", 0) == 0) out += " made there: " + path;
    std::string const found = evcall::spillingSearch(h);
    if (found != "6 found") out += " the index answers " + found;
    return out;
  });
  EXPECT_EQ(answer, "");
  EXPECT_EQ(titree::changes(theirs, titree::treeOf(p.planter)), "");
}

// The word the engine draws a spill's names from while the test hook is
// set, less this process's id: the name after the first ("voz.occ"),
// drawn from the word moved on by the process id, is that of this word.
uint64_t gs_spillWord = 0;
uint64_t spillWord() {
  return gs_spillWord - static_cast<uint64_t>(getpid());
}

// The name a spill draws from `word` after its first: "voz!" and 3
// base-36 characters of the word, least significant first.
std::string drawnSpill(uint64_t word) {
  static char const digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::string name = "voz!";
  for (int i = 0; i < 3; ++i, word /= 36) name += digits[word % 36];
  return name + ".occ";
}

// Each kind of entry another user plants at the first name of a search's
// spill and at the very name it draws next (the random word fixed): the
// spilling search finds what it found with nothing planted, it spills at
// the name drawn after those, nothing is made inside or at a planted
// entry, and every planted entry keeps its kind, mode, owner, inode and
// bytes. (A spill that took a folder it did not make wrote its part in
// the planter's folder or read the planter's back; one that took a file,
// a FIFO or a link failed, or removed it.)
TEST(ApiWorkFolderPlanted, ASearchsSpillPassesOverTheEntryAtTheNameItDraws) {
  SKIP_WITHOUT_ROOT();
  // The owner's spilling search, its random word fixed: what it found,
  // and what went wrong with the names it made.
  auto search = [](Place const& p, std::vector<std::string> const& planted,
                   bool drawsAfterThem) {
    return as(kOwner, 022, [&] {
      upfix::IndexHandle h(p.index, "ix", p.work.c_str());
      std::vector<std::string> paths;
      itlSetRandomWordTestHook(spillWord);
      tikill::arm(p.work + "/", 0, -1, nullptr, &paths);
      std::string out = evcall::spillingSearch(h);
      tikill::disarm();
      itlSetRandomWordTestHook(nullptr);
      std::string const expected =
          p.work + "/" +
          (drawsAfterThem
               ? drawnSpill(gs_spillWord + static_cast<uint64_t>(getpid()))
               : std::string("voz.occ")) +
          "/";
      bool spilled = false;
      for (std::string const& path : paths)
        spilled = spilled || path.rfind(expected, 0) == 0;
      if (!spilled) out += " no spill in " + expected;
      return out + insidePlanted(paths, p.work, planted);
    });
  };
  auto makeIndex = [](Place const& p) {
    return as(kOwner, 022, [&] {
      upfix::IndexHandle h(p.index, "ix", p.work.c_str());
      int const rc = itlIndexCreate(h.index, p.templ.c_str());
      if (rc != 0) return "create: " + h.context();
      return upfix::addDocuments(h.index, evcall::docs("n", 300));
    });
  };
  std::string clean;
  {
    Place p(01777);
    ASSERT_TRUE(p.made);
    ASSERT_EQ(makeIndex(p), "");
    clean = search(p, {}, false);
    ASSERT_EQ(clean, "300 found");
  }
  Plant const plants[] = {Plant::Folder0777, Plant::Folder0700,
                          Plant::Folder1777, Plant::Link,
                          Plant::File,       Plant::Fifo};
  for (Plant const what : plants) {
    SCOPED_TRACE(nameOf(what));
    Place p(01777);
    ASSERT_TRUE(p.made);
    ASSERT_EQ(makeIndex(p), "");
    gs_spillWord = 0x5eed0000u + static_cast<uint64_t>(what) * 7919u;
    std::vector<std::string> const names = {"voz.occ",
                                            drawnSpill(gs_spillWord)};
    ASSERT_EQ(plant(p, names, what), "");
    auto const before = titree::treeOf(p.work);
    auto const theirs = titree::treeOf(p.planter);
    EXPECT_EQ(search(p, names, true), clean);
    EXPECT_EQ(titree::changes(before, titree::treeOf(p.work)), "");
    EXPECT_EQ(titree::changes(theirs, titree::treeOf(p.planter)), "");
  }
}

}  // namespace
