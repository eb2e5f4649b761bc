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

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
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
#include "ti_child_process.hpp"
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

// One update handle of the owner's index in `index` working in `work`,
// kept over many transactions, its documents "d0", "d1"... each holding
// "common".
struct Writer {
  upfix::IndexHandle h;
  ItlTyIndexUpdateHandle u = nullptr;
  ItlTyDocumentIDHandle id = nullptr;
  int made = 0;
  std::string failure;  // of the making

  // `templ`: the index is made from it first ("": it is there); `first`:
  // the number of the first document's name.
  Writer(std::string const& index, std::string const& work,
         std::string const& templ, int first = 0)
      : h(index, "ix", work.c_str()), made(first) {
    if (!templ.empty() && itlIndexCreate(h.index, templ.c_str()) != 0)
      failure = "create: " + h.context();
    else if (itlHandleNewIndexUpdate(h.index, &u) != 0 ||
             itlHandleNewDocumentID(h.index, &id) != 0)
      failure = "handles: " + h.context();
  }
  ~Writer() {
    if (id != nullptr) itlHandleDeleteDocumentID(&id);
    if (u != nullptr) itlHandleDeleteIndexUpdate(&u);
  }

  // Adds `count` documents: the first answer that is not 0.
  int add(int count) {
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
  }
  // Processes and commits: the first answer that is not 0.
  int commit() {
    int rc = itlIndexUpdateProcess(u);
    return rc == 0 ? itlIndexUpdateCommit(u) : rc;
  }
  // A transaction of `count` documents: "" or the failure.
  std::string transaction(int count) {
    int rc = add(count);
    if (rc == 0) rc = commit();
    return rc == 0 ? std::string() : h.context();
  }
  // The working folder, without a closing separator.
  std::string folder() {
    std::string f = itlIndexGetWorkingDirectory(h.index);
    while (!f.empty() && f.back() == '/') f.pop_back();
    return f;
  }
};

// The owner's folder of its own put aside and a link to the planter's
// folder (open to all) put at its name, between two transactions of one
// update handle, during one (before its processing) and between two of
// its documents. A writer went on by the folder's name: a transaction's
// work records, cycle folders and name-map files went into what stood
// there; then it answered a bare 16 with errno 116. Now the next
// transaction's start sees that the path no longer leads to the folder it
// made and makes a new one (never the same name); a transaction whose
// folder went refuses its next step, the next document as well (8, 16
// naming the folder and ESTALE, saying that it was moved or replaced and
// that the transaction is to be rolled back and given again); its
// rollback answers 0 and the next one commits; nothing is made in the
// planter's folder, and the index holds what was committed.
TEST(ApiWorkFolderPlanted, AWritersFolderSwappedBetweenOrDuringTransactionsIsLeft) {
  SKIP_WITHOUT_ROOT();
  Place p(01777);
  ASSERT_TRUE(p.made);
  ASSERT_EQ(chmod(p.planter.c_str(), 0777), 0);
  auto const theirs = titree::treeOf(p.planter);
  std::string const answer = as(kOwner, 022, [&]() -> std::string {
    Writer w(p.index, p.work, p.templ);
    if (!w.failure.empty()) return w.failure;
    auto swap = [&](std::string const& f) {
      return rename(f.c_str(), (f + ".aside").c_str()) == 0 &&
             symlink(p.planter.c_str(), f.c_str()) == 0;
    };
    // The refusal of a step after the folder went.
    auto refused = [&](int rc, std::string const& f) {
      std::string const context = w.h.context();
      return rc == 8 &&
             context.find(f + " (" + std::to_string(ESTALE) + ")") !=
                 std::string::npos &&
             context.find("was moved away or replaced") != std::string::npos &&
             context.find("roll it back, then give it again") !=
                 std::string::npos;
    };
    std::vector<std::string> paths;
    tikill::arm(p.planter + "/", 0, -1, nullptr, &paths);
    std::string out;
    if (!w.transaction(2).empty()) out += " first transaction failed";
    std::string const first = w.folder();
    if (!swap(first)) return "cannot swap " + first;
    std::string failure = w.transaction(2);
    if (!failure.empty()) out += " after a swap between transactions: " + failure;
    if (w.folder() == first) out += " the same folder again";
    // The folder swapped after `before` documents of a transaction: its
    // `step` refused, its rollback and the next transaction answering 0.
    auto swapDuring = [&](int before, std::function<int()> const& step,
                          std::string const& when) -> std::string {
      std::string const f = w.folder();
      std::string o;
      if (w.add(before) != 0) o += " adding: " + w.h.context();
      if (!swap(f)) return " cannot swap " + f;
      int const rc = step();
      if (!refused(rc, f))
        o += " a swap " + when + ": rc " + std::to_string(rc) + " " +
             w.h.context();
      if (itlIndexUpdateRollback(w.u) != 0) o += " rollback: " + w.h.context();
      std::string const next = w.transaction(2);
      if (!next.empty()) o += " after the rollback, " + when + ": " + next;
      return o;
    };
    out += swapDuring(2, [&] { return w.commit(); }, "before processing");
    // Between two documents of one transaction: the second is refused.
    out += swapDuring(1, [&] { return w.add(1); }, "between documents");
    tikill::disarm();
    for (std::string const& path : paths)
      if (path.rfind(p.planter + "/", 0) == 0) out += " made there: " + path;
    std::string const found = evcall::spillingSearch(w.h);
    if (found != "8 found") out += " the index answers " + found;
    return out;
  });
  EXPECT_EQ(answer, "");
  EXPECT_EQ(titree::changes(theirs, titree::treeOf(p.planter)), "");
}

// `lines`, one a line, the first three and how many more.
std::string someOf(std::vector<std::string> const& lines) {
  std::string out;
  for (size_t i = 0; i < lines.size() && i < 3; ++i) out += "\n  " + lines[i];
  if (lines.size() > 3)
    out += "\n  and " + std::to_string(lines.size() - 3) + " more";
  return out;
}

// Runs `body` in a child that is the owner with the umask 022 and keeps
// root as its saved user, so that asRoot acts between the owner's calls
// (as another user through `as`): its answer, "" or the failure.
std::string asOwnerRootAtHand(std::function<std::string()> const& body) {
  std::fflush(stdout);
  std::fflush(stderr);
  tichild::Text const t = tichild::runForText([&]() -> std::string {
    umask(022);
    gid_t const groups[] = {kGroup};
    if (setgroups(1, groups) != 0 || setresgid(kGroup, kGroup, kGroup) != 0 ||
        setresuid(kOwner, kOwner, 0) != 0)
      return "!cannot become the owner";
    return "!" + body();
  });
  if (!WIFEXITED(t.status) || WEXITSTATUS(t.status) != 0 || t.text.empty())
    return "child ended with status " + std::to_string(t.status);
  return t.text.substr(1);
}

// `body` run as root in such a child: its answer.
std::string asRoot(std::function<std::string()> const& body) {
  if (seteuid(0) != 0) return "cannot be root again";
  std::string const out = body();
  if (seteuid(kOwner) != 0) _exit(3);
  return out;
}

// A link to a folder of the owner's on the working directory's path,
// made by another user (the planter, not a writer of the index) in a
// sticky folder of root's (1777, as the temporary folder; 1770 and 3770,
// a group's, which the kernel's protection of links never covers): the
// working directory itself, or a folder above it. The link's owner may
// point it elsewhere at any moment. A writer took the path for one that
// keeps its work: when the planter pointed the link at a folder of its
// own (0777, holding a "TMP_ix" 0777) between two transactions, the
// owner's handle made, wrote, renamed and removed its work files there;
// re-pointed during a transaction, the index ended with fewer documents
// than hits, every update refused for good. Now a path through a link of
// another user's keeps nothing: the work goes to the temporary folder, no
// name is made, renamed or removed through the link or in the planter's
// folder, every call answers 0 and the index holds what was committed.
TEST(ApiWorkFolderPlanted, ALinkOfAnotherUsersOnTheWorkingDirectorysPathTakesNoWork) {
  SKIP_WITHOUT_ROOT();
  struct Row {
    char const* name;
    mode_t sticky;  // the folder holding the link, root's, of the group
    bool above;     // the link a folder above the working directory
  } const rows[] = {
      {"the working directory, in 1777", 01777, false},
      {"the working directory, in 1770", 01770, false},
      {"a folder above it, in 3770", 03770, true},
      {"a folder above it, in 1777", 01777, true},
  };
  for (Row const& r : rows) {
    SCOPED_TRACE(r.name);
    Place p(0755, kOwner);
    ASSERT_TRUE(p.made);
    std::string const sticky = p.dir / "shared";
    std::string const link = sticky + (r.above ? "/up" : "/work");
    std::string const given = sticky + (r.above ? "/up/work" : "/work");
    // The planter's folders the link is pointed at: "work" (0777) holding
    // "TMP_ix" (0777), where the owner could write.
    std::string const theirs = p.planter + "/work";
    ASSERT_TRUE(fs::create_directory(sticky));
    ASSERT_EQ(chown(sticky.c_str(), 0, kGroup), 0);
    ASSERT_EQ(chmod(sticky.c_str(), r.sticky), 0);
    std::string const mine = r.above ? p.dir.path() : p.work;
    std::string const planted = r.above ? p.planter : theirs;
    ASSERT_EQ(as(kMember, 0, [&]() -> std::string {
                return mkdir(theirs.c_str(), 0777) == 0 &&
                               mkdir((theirs + "/TMP_ix").c_str(), 0777) ==
                                   0 &&
                               chmod(p.planter.c_str(), 0777) == 0 &&
                               symlink(mine.c_str(), link.c_str()) == 0
                           ? ""
                           : "cannot plant";
              }),
              "");
    auto const before = titree::treeOf(p.planter);
    // The planter points its link at `to`.
    auto repoint = [&](std::string const& to) {
      return asRoot([&] {
        return as(kMember, 0, [&]() -> std::string {
          std::string const next = sticky + "/next";
          return symlink(to.c_str(), next.c_str()) == 0 &&
                         rename(next.c_str(), link.c_str()) == 0
                     ? ""
                     : "cannot re-point " + link;
        });
      });
    };
    std::string const answer = asOwnerRootAtHand([&]() -> std::string {
      std::vector<std::string> paths;
      tikill::arm(p.dir.path() + "/", 0, -1, nullptr, &paths);
      std::string out;
      {
        Writer w(p.index, given, p.templ);
        if (!w.failure.empty()) return w.failure;
        std::string failure = w.transaction(2);
        if (!failure.empty()) out += " first transaction: " + failure;
        // Between two transactions.
        out += repoint(planted);
        failure = w.transaction(2);
        if (!failure.empty()) out += " after a re-pointing: " + failure;
        // Inside one: between two documents, and before its processing.
        out += repoint(mine);
        if (w.add(1) != 0) out += " adding: " + w.h.context();
        out += repoint(planted);
        if (w.add(1) != 0) out += " adding: " + w.h.context();
        out += repoint(mine);
        out += repoint(planted);
        if (w.commit() != 0) out += " a re-pointing inside: " + w.h.context();
        if (evcall::spillingSearch(w.h) != "6 found")
          out += " the index answers otherwise";
      }
      // A new handle, the link pointing at the planter's: the index whole.
      {
        Writer w(p.index, given, "", 6);
        if (!w.failure.empty()) return w.failure;
        int rc = w.add(2);
        if (rc == 0) rc = w.commit();
        if (rc != 0) out += " a new handle's update: " + w.h.context();
        std::string const found = evcall::spillingSearch(w.h);
        if (found != "8 found") out += " the index answers " + found;
      }
      tikill::disarm();
      std::vector<std::string> astray;
      for (std::string const& path : paths)
        if (path.rfind(sticky + "/", 0) == 0 ||
            path.rfind(p.planter + "/", 0) == 0)
          astray.push_back(path);
      if (!astray.empty())
        out += " through the link or in the planter's:" + someOf(astray);
      return out;
    });
    EXPECT_EQ(answer, "");
    EXPECT_EQ(titree::changes(before, titree::treeOf(p.planter)), "");
  }
}

// What the planter may do with the owner's work under `folders`: each
// file of another user's it may open for reading or writing, each folder
// it may write in ("" when none). Run as the planter.
std::string reachedByPlanter(std::vector<std::string> const& folders) {
  std::vector<std::string> out;
  for (std::string const& top : folders) {
    std::error_code error;
    for (fs::recursive_directory_iterator
             it(top, fs::directory_options::skip_permission_denied, error),
         end;
         !error && it != end; it.increment(error)) {
      struct stat st;
      std::string const path = it->path().string();
      if (lstat(path.c_str(), &st) != 0 || st.st_uid == geteuid()) continue;
      if (S_ISREG(st.st_mode) && (access(path.c_str(), R_OK) == 0 ||
                                  access(path.c_str(), W_OK) == 0))
        out.push_back("may open " + path);
      if (S_ISDIR(st.st_mode) && access(path.c_str(), W_OK | X_OK) == 0)
        out.push_back("may write in " + path);
    }
  }
  return someOf(out);
}

// A default access list naming the planter (who does not write the
// index) with rwx, as "setfacl -d -m u:<planter>:rwx" leaves it: on the
// working directory (0755 of the owner's: only the owner may write in
// it), on the folder the working directory was made in afterwards (it
// inherits the list), and on a sticky working directory (1777, root's).
// A writer took the 0755 one for closed and made "TMP_ix" there by path:
// it inherited the entry, and over the commits of one long-lived handle
// the planter read and could replace every work file. Now such a working
// directory is not closed: the work goes to the temporary folder; where
// a folder of the writer's own is made in it, neither list is left on
// it. Between two documents of each of three transactions of one handle,
// the planter may open none of the owner's work files and write in none
// of its folders, under the working directory or the working folder.
TEST(ApiWorkFolderPlanted, ADefaultAccessListLetsTheOtherUserIntoNoWork) {
  SKIP_WITHOUT_ROOT();
  enum Where { Working, Parent, Sticky };
  struct Row {
    char const* name;
    Where where;
  } const rows[] = {
      {"the working directory's own", Working},
      {"the folder it was made in", Parent},
      {"a sticky working directory's", Sticky},
  };
  for (Row const& r : rows) {
    SCOPED_TRACE(r.name);
    Place p(r.where == Sticky ? 01777 : 0755,
            r.where == Sticky ? 0 : kOwner);
    ASSERT_TRUE(p.made);
    std::string failure;
    if (r.where == Parent) {
      failure = tiacl::letWriteIn(p.dir.path(), kMember);
      if (failure.empty() && !(fs::remove(p.work) &&
                               fs::create_directory(p.work) &&
                               chown(p.work.c_str(), kOwner, kGroup) == 0 &&
                               chmod(p.work.c_str(), 0755) == 0))
        failure = "cannot make " + p.work + " again";
    } else {
      failure = tiacl::letWriteIn(p.work, kMember);
    }
    if (failure == "unsupported") {
      std::printf("%s: the file system keeps no access lists, skipped\n",
                  r.name);
      continue;
    }
    ASSERT_EQ(failure, "");
    std::string const answer = asOwnerRootAtHand([&]() -> std::string {
      Writer w(p.index, p.work, p.templ);
      if (!w.failure.empty()) return w.failure;
      std::string out;
      for (int t = 0; t < 3; ++t) {
        if (w.add(1) != 0) out += " adding: " + w.h.context();
        std::string const folder = w.folder();
        if (tiacl::hasList(folder)) out += " a list left on " + folder;
        out += asRoot([&] {
          return as(kMember, 022,
                    [&] { return reachedByPlanter({p.work, folder}); });
        });
        if (w.add(1) != 0 || w.commit() != 0)
          out += " transaction: " + w.h.context();
      }
      std::string const found = evcall::spillingSearch(w.h);
      if (found != "6 found") out += " the index answers " + found;
      return out;
    });
    EXPECT_EQ(answer, "");
  }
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
