// An index in a folder that users of one group share. Two users of the
// group (numeric ids of no account, the index's owner and another member)
// write one index in turn, as root makes them (every test here needs root
// and skips without it).
//
// In a folder with the sticky bit (modes 1770, 3770, 3777, as group
// project folders are given so that members cannot delete each other's
// files) another member's update committed its mark, then could not
// rename its files over the owner's, answered 8/22 naming "ix.#tf", and
// from then on every call of both users, the owner's searches included,
// answered 8/22 until root opened the index. A killed split's copy
// "ix.mox.~own" of one member made every writer of the owner fail with 23.
// And one member's killed update under umask 022 left the engine's new
// halves (0750/0640) in the index's folder, and every update of the
// others answered 23 ("File remove failed ... ERRNO 13").
//
// Now every writer is refused (3) before it changes anything when it may
// not take what a writer of the index replaces and removes, and names
// what keeps it; another member's copy of a killed split is passed over.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "itl_api.h"
#include "migration_env.hpp"
#include "search_names.hpp"
#include "ti_child_process.hpp"
#include "ti_test_util.hpp"
#include "update_fixture.hpp"

namespace {

namespace fs = std::filesystem;

// Numeric ids of no account: a group, the index's owner and a member.
constexpr gid_t kGroup = 61000;
constexpr uid_t kOwner = 61001, kMember = 61002;

#define SKIP_WITHOUT_ROOT()                                          \
  if (geteuid() != 0)                                                \
  GTEST_SKIP() << "needs root to run as two users of one group"

// Becomes the user `uid` of kGroup with the umask `mask`.
bool become(uid_t uid, mode_t mask) {
  umask(mask);
  gid_t const groups[] = {kGroup};
  return setgroups(1, groups) == 0 && setgid(kGroup) == 0 && setuid(uid) == 0;
}

// Runs `body` in a child that is the user `uid` with the umask `mask`: its
// answer, "" or the failure (or why the child did not answer).
std::string as(uid_t uid, mode_t mask,
               std::function<std::string()> const& body) {
  std::fflush(stdout);
  std::fflush(stderr);
  tichild::Text const t = tichild::runForText([&]() -> std::string {
    if (!become(uid, mask)) return "!cannot become user " + std::to_string(uid);
    return "!" + body();
  });
  if (!WIFEXITED(t.status) || WEXITSTATUS(t.status) != 0 || t.text.empty())
    return "child ended with status " + std::to_string(t.status);
  return t.text.substr(1);
}

std::string rcText(ItlTyIndexHandle index, char const* what, int rc) {
  return rc == 0 ? "" : upfix::describe(upfix::errorInfoOf(index), what, rc);
}

upfix::Document doc(std::string const& name) {
  return upfix::Document(name, ItlEnDocumentFormat_Text,
                         "common words of " + name);
}

// The shared folder "shared" of kGroup with the mode `mode`, holding the
// index "ix" its owner made (umask 002) with the documents a0 and a1 and
// the model "m", its working folder "TMP_ix", and what killed operations
// of the owner left of the names "iz" and "iw" (a prepared file of a
// commit); and
// the member's own folder "own" (0700) beside it, in a fresh folder every
// user may pass through.
struct Place {
  TempDir dir{"api_shared_folder", fastTempParent()};
  std::string folder = dir / "shared";
  std::string own = dir / "own";
  std::string templ = dir / "template.ini";
  std::string made;  // "" or why the place could not be made

  // `folderOwner`: the shared folder's owner.
  explicit Place(mode_t mode, uid_t folderOwner = 0) {
    if (!fs::create_directory(folder) || !fs::create_directory(own) ||
        !writeFile(templ,
                   "[IndexId]\nVersion = 4.6\n[Index]\nRespectCase = ON\n"
                   "[IndexV4]\nBlockMode = OFF\nPoolSize = 8\n") ||
        chmod(templ.c_str(), 0644) != 0 ||
        chmod(dir.path().c_str(), 0755) != 0 ||
        chown(own.c_str(), kMember, kGroup) != 0 ||
        chmod(own.c_str(), 0700) != 0 ||
        chown(folder.c_str(), 0, kGroup) != 0 ||
        chmod(folder.c_str(), 02770) != 0) {
      made = "cannot make the folders";
      return;
    }
    made = as(kOwner, 002, [&] {
      upfix::IndexHandle h(folder);
      std::string failure = rcText(
          h.index, "create", itlIndexCreate(h.index, templ.c_str()));
      if (failure.empty())
        failure = upfix::addDocuments(h.index, {doc("a0"), doc("a1")});
      if (failure.empty())
        failure = rcText(
            h.index, "model",
            itlIndexAddDocumentModel(h.index, "m", "<GPPModel/>", 11));
      for (char const* left : {"/iz.#tf", "/iw.#tf"}) {
        int const fd =
            open((folder + left).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0660);
        if (fd < 0 || close(fd) != 0) failure += " cannot leave a file";
      }
      return failure;
    });
    if (made.empty() && (chown(folder.c_str(), folderOwner, kGroup) != 0 ||
                         chmod(folder.c_str(), mode) != 0))
      made = "cannot set the owner and mode";
  }
};

// What an entry is: kind and mode, owner, inode and bytes.
struct Entry {
  mode_t mode;
  uid_t uid;
  gid_t gid;
  ino_t inode;
  std::string bytes;
  bool operator==(Entry const& o) const {
    return mode == o.mode && uid == o.uid && gid == o.gid &&
           inode == o.inode && bytes == o.bytes;
  }
};

// Every entry below `root`, by its path below it.
std::map<std::string, Entry> treeOf(std::string const& root) {
  std::map<std::string, Entry> all;
  for (auto const& e : fs::recursive_directory_iterator(root)) {
    struct stat st;
    if (lstat(e.path().c_str(), &st) != 0) continue;
    all[e.path().lexically_relative(root).string()] = {
        st.st_mode, st.st_uid, st.st_gid, st.st_ino,
        S_ISREG(st.st_mode) ? readFile(e.path().string()) : ""};
  }
  return all;
}

// The differences of two trees, one line each ("" when none).
std::string changes(std::map<std::string, Entry> const& before,
                    std::map<std::string, Entry> const& after) {
  std::string out;
  for (auto const& [path, entry] : before) {
    auto const it = after.find(path);
    if (it == after.end()) out += " removed " + path;
    else if (!(it->second == entry)) out += " changed " + path;
  }
  for (auto const& [path, entry] : after)
    if (before.count(path) == 0) out += " made " + path;
  return out;
}

// The names of the documents the index `name` of `folder` finds by
// "common", as the user `uid` searches; or the failure.
std::string found(uid_t uid, std::string const& folder,
                  char const* name = "ix") {
  return as(uid, 002, [&]() -> std::string {
    upfix::IndexHandle h(folder, name);
    sprobe::Names names;
    std::string const failure =
        sprobe::searchNames(h.index, nullptr, h.ctx, h.ei, "common", names);
    if (!failure.empty()) return failure;
    std::string all;
    for (std::string const& n : names) all += n + " ";
    return all;
  });
}

// An update of the index `name` of `folder` with `docs`, as `uid`.
std::string updateAs(uid_t uid, std::string const& folder,
                     std::vector<std::string> const& docs,
                     char const* name = "ix", mode_t mask = 002) {
  return as(uid, mask, [&] {
    upfix::IndexHandle h(folder, name);
    std::vector<upfix::Document> all;
    for (std::string const& d : docs) all.push_back(doc(d));
    return upfix::addDocuments(h.index, all);
  });
}

// The document-map migration of `index` to names of 64 bytes at most,
// each name kept: "" or the failure.
std::string migrate(ItlTyIndexHandle index) {
  ItlTyNameMapMigrationHandle m = nullptr;
  int rc = itlHandleNewNameMapMigrationR3(index, 64, false, &m);
  if (rc == 0) rc = itlNameMapMigrationR3Prepare(m);
  if (rc == 0) rc = itlNameMapMigrationR3SetCursorToFirst(m);
  for (bool valid = true; rc == 0 && valid;) {
    char buffer[64];
    uint16_t length = 0;
    rc = itlNameMapMigrationR3ObtainCurrentName(m, buffer, &length);
    if (rc != 0 || length == 0) break;
    rc = itlNameMapMigrationR3SetCurrentName(m, buffer, &length);
    if (rc == 0) rc = itlNameMapMigrationR3SetCursorToNext(m);
    if (rc == 0) rc = itlNameMapMigrationR3CursorIsValid(m, &valid);
  }
  if (rc == 0) rc = itlNameMapMigrationR3Process(m);
  if (rc == 0) rc = itlNameMapMigrationR3Commit(m);
  std::string const failure = rcText(index, "migration", rc);
  if (m != nullptr) itlHandleDeleteNameMapMigrationR3(&m);
  return failure;
}

// One kind of writer of the index "ix" of a place (or of the name "iz" or
// "iw" there), run by the user the caller became.
struct Writer {
  char const* name;
  std::function<std::string(Place const&)> run;
  // The name under which the owner then finds the index in the shared
  // folder when the writer went through (null: it is gone from there).
  char const* after;
  bool onto = false;  // it takes another name than "ix"
};

std::vector<Writer> const& writers() {
  static std::vector<Writer> const all = {
      {"an update",
       [](Place const& p) {
         upfix::IndexHandle h(p.folder);
         return upfix::addDocuments(h.index, {doc("b0")});
       },
       "ix"},
      {"a merge",
       [](Place const& p) {
         upfix::IndexHandle h(p.folder);
         return upfix::mergeIndex(h);
       },
       "ix"},
      {"a model added",
       [](Place const& p) {
         upfix::IndexHandle h(p.folder);
         return rcText(h.index, "model",
                       itlIndexAddDocumentModel(h.index, "m2", "<GPPModel/>",
                                                11));
       },
       "ix"},
      {"the configuration written",
       [](Place const& p) {
         upfix::IndexHandle h(p.folder);
         int rc = itlIndexLoad(h.index);
         if (rc == 0) rc = itlConfigFileWriteAsR3File(h.index);
         return rcText(h.index, "configuration", rc);
       },
       "ix"},
      {"the name-map tools",
       [](Place const& p) {
         upfix::IndexHandle h(p.folder);
         return migenv::nameMap(h.index, {"n0"}, true);
       },
       "ix"},
      {"the document-map migration",
       [](Place const& p) {
         upfix::IndexHandle h(p.folder);
         return migrate(h.index);
       },
       "ix"},
      {"a copy onto what the owner left of a name",
       [](Place const& p) {
         // The member's own index "iz" (made once) copied there.
         upfix::IndexHandle mine(p.own, "iz");
         int rc = exists(p.own + "/iz.ini")
                      ? 0
                      : itlIndexCreate(mine.index, p.templ.c_str());
         if (rc == 0) rc = itlIndexCopy(mine.index, p.folder.c_str());
         return rcText(mine.index, "copy", rc);
       },
       "ix", true},
      {"a create onto what the owner left of a name",
       [](Place const& p) {
         upfix::IndexHandle h(p.folder, "iw", p.own.c_str());
         return rcText(h.index, "create",
                       itlIndexCreate(h.index, p.templ.c_str()));
       },
       "ix", true},
      {"a clear",
       [](Place const& p) {
         upfix::IndexHandle h(p.folder);
         return rcText(h.index, "clear", itlIndexClear(h.index));
       },
       "ix"},
      {"a rename",
       [](Place const& p) {
         upfix::IndexHandle h(p.folder);
         return rcText(h.index, "rename", itlIndexRename(h.index, "iy"));
       },
       "iy"},
      {"a destroy",
       [](Place const& p) {
         upfix::IndexHandle h(p.folder);
         return rcText(h.index, "destroy", itlIndexDestroy(h.index));
       },
       nullptr},
      {"a move",
       [](Place const& p) {
         upfix::IndexHandle h(p.folder);
         return rcText(h.index, "move", itlIndexMove(h.index, p.own.c_str()));
       },
       nullptr},
  };
  return all;
}

// The table over the modes of the shared folder: with the sticky bit the
// member may not replace the owner's files, and every writer of the
// member is refused with 3 naming why, the folder as it was, entry by
// entry; in the owner's folder without write permission for the group
// (2750) the same, also where a killed writer's lock file lets the
// member take the writer lock; and the same where the index's engine
// folder has the sticky bit; in a setgid
// folder the group may write, every writer of the member goes through.
// Afterwards the owner searches and commits.
TEST(ApiSharedFolder, AWriterThatMayNotReplaceTheFilesIsRefusedBeforeAnyChange) {
  SKIP_WITHOUT_ROOT();
  struct Mode {
    mode_t mode;
    uid_t folderOwner;
    char const* refusal;  // what the refusal says; null: it goes through
    bool staleLock;       // a killed writer's lock file is there
    mode_t engineMode;    // the engine folder's, when not 0
  } const modes[] = {
      {01770, 0, "sticky bit", false, 0},
      {03770, 0, "sticky bit", false, 0},
      {03777, 0, "sticky bit", false, 0},
      {02750, kOwner, "may not write in it", false, 0},
      {02750, kOwner, "may not write in it", true, 0},
      {02770, 0, "sticky bit", false, 03770},
      {02770, 0, nullptr, false, 0},
  };
  // Refused writers change nothing: one place of each folder owner serves
  // every mode that refuses, set as the mode says before its turn; where
  // writers go through, a place serves them in turn until one takes the
  // index away from "ix".
  std::map<uid_t, std::unique_ptr<Place>> refusing;
  for (Mode const& m : modes) {
    SCOPED_TRACE("folder mode " + std::to_string(m.mode >> 9) +
                 std::to_string((m.mode >> 6) & 7) +
                 std::to_string((m.mode >> 3) & 7) +
                 std::to_string(m.mode & 7) +
                 (m.staleLock ? ", a killed writer's lock file there" : "") +
                 (m.engineMode != 0 ? ", the engine folder's sticky" : ""));
    std::unique_ptr<Place> going;
    for (Writer const& w : writers()) {
      SCOPED_TRACE(w.name);
      std::unique_ptr<Place>& place =
          m.refusal != nullptr ? refusing[m.folderOwner] : going;
      if (place == nullptr) {
        place = std::make_unique<Place>(m.mode, m.folderOwner);
        ASSERT_EQ(place->made, "");
      }
      Place const& p = *place;
      if (m.refusal != nullptr) {
        ASSERT_EQ(chmod(p.folder.c_str(), m.mode), 0);
        ASSERT_EQ(chmod((p.folder + "/ix").c_str(),
                        m.engineMode != 0 ? m.engineMode : 02770),
                  0);
        if (m.staleLock) {
          ASSERT_EQ(as(kOwner, 002, [&] {
                      std::string const lock = p.folder + "/ix.lck";
                      return exists(lock) || writeFile(lock, "")
                                 ? ""
                                 : "no lock file";
                    }),
                    "");
        }
      }
      // The engine folder of "ix" is nothing to a writer of another name.
      if (m.engineMode != 0 && w.onto) continue;
      auto const before = treeOf(p.folder);
      std::string const answer = as(kMember, 002, [&] { return w.run(p); });
      if (m.refusal != nullptr) {
        EXPECT_NE(answer.find(" rc=8 reason=3 "), std::string::npos) << answer;
        EXPECT_NE(answer.find(m.refusal), std::string::npos) << answer;
        EXPECT_NE(answer.find("Directory: " + p.folder), std::string::npos)
            << answer;
        EXPECT_EQ(changes(before, treeOf(p.folder)), "");
        continue;
      }
      EXPECT_EQ(answer, "");
      if (w.after != nullptr) {
        EXPECT_EQ(updateAs(kOwner, p.folder, {"o"}, w.after), "");
        EXPECT_NE(found(kOwner, p.folder, w.after).find("o "),
                  std::string::npos);
      }
      if (w.after == nullptr || std::string(w.after) != "ix") going.reset();
    }
    if (m.refusal == nullptr) continue;
    // The owner, and the member as a reader, go on.
    Place const& p = *refusing[m.folderOwner];
    EXPECT_EQ(found(kMember, p.folder).find("a0 a1 "), 0u);
    EXPECT_EQ(updateAs(kOwner, p.folder, {"a2"}), "");
    EXPECT_EQ(found(kOwner, p.folder), "a0 a1 a2 ");
  }
}

// A copy that a member's split killed before its rename left beside the
// owner's index ("ix.mox.~own", the member's): in a folder with the
// sticky bit the owner may not remove it, and every call of the owner
// passes it over and answers 0, the copy as it was; in a setgid folder
// the owner's next writer takes it as dead work.
TEST(ApiSharedFolder, AnotherMembersCopyOfAKilledSplitFailsNoCall) {
  SKIP_WITHOUT_ROOT();
  struct Step {
    char const* name;
    std::function<std::string(Place const&)> run;
  };
  auto onIx = [](std::function<std::string(upfix::IndexHandle&)> body) {
    return [body](Place const& p) {
      upfix::IndexHandle h(p.folder);
      return body(h);
    };
  };
  std::vector<Step> const steps = {
      {"a search",
       onIx([](upfix::IndexHandle& h) {
         sprobe::Names names;
         return sprobe::searchNames(h.index, nullptr, h.ctx, h.ei, "common",
                                    names);
       })},
      {"an update", onIx([](upfix::IndexHandle& h) {
         return upfix::addDocuments(h.index, {doc("a2")});
       })},
      {"a merge", onIx([](upfix::IndexHandle& h) {
         return upfix::mergeIndex(h);
       })},
      {"a model added", onIx([](upfix::IndexHandle& h) {
         return upfix::addModelM2(h);
       })},
      {"the configuration written", onIx([](upfix::IndexHandle& h) {
         int rc = itlIndexLoad(h.index);
         if (rc == 0) rc = itlConfigFileWriteAsR3File(h.index);
         return rcText(h.index, "configuration", rc);
       })},
      {"the name-map tools", onIx([](upfix::IndexHandle& h) {
         return migenv::nameMap(h.index, {"n0"}, true);
       })},
      {"the document-map migration",
       onIx([](upfix::IndexHandle& h) { return migrate(h.index); })},
      {"a rename and back",
       [](Place const& p) {
         upfix::IndexHandle h(p.folder);
         int rc = itlIndexRename(h.index, "iy");
         if (rc == 0) rc = itlIndexRename(h.index, "ix");
         return rcText(h.index, "rename", rc);
       }},
      {"a copy", [](Place const& p) {
         std::string const target = p.dir / "owner";
         upfix::IndexHandle h(p.folder);
         return rcText(h.index, "copy", itlIndexCopy(h.index, target.c_str()));
       }},
      {"a move and back",
       [](Place const& p) {
         std::string const there = p.dir / "owner2";
         upfix::IndexHandle h(p.folder);
         int rc = itlIndexMove(h.index, there.c_str());
         if (rc == 0) rc = itlIndexMove(h.index, p.folder.c_str());
         return rcText(h.index, "move", rc);
       }},
      {"a clear", onIx([](upfix::IndexHandle& h) {
         return rcText(h.index, "clear", itlIndexClear(h.index));
       })},
      {"a destroy", onIx([](upfix::IndexHandle& h) {
         return rcText(h.index, "destroy", itlIndexDestroy(h.index));
       })},
      {"a create", [](Place const& p) {
         upfix::IndexHandle h(p.folder);
         return rcText(h.index, "create",
                       itlIndexCreate(h.index, p.templ.c_str()));
       }},
  };
  for (mode_t const mode : {mode_t{03770}, mode_t{02770}}) {
    bool const sticky = (mode & S_ISVTX) != 0;
    SCOPED_TRACE(sticky ? "a folder with the sticky bit" : "a setgid folder");
    Place p(mode);
    ASSERT_EQ(p.made, "");
    for (char const* target : {"owner", "owner2"}) {
      ASSERT_TRUE(fs::create_directory(p.dir / target));
      ASSERT_EQ(chown((p.dir / target).c_str(), kOwner, kGroup), 0);
    }
    std::string const copy = p.folder + "/ix.mox.~own";
    ASSERT_EQ(as(kMember, 002,
                 [&] {
                   return writeFile(copy, "the member's copy") ? ""
                                                               : "not written";
                 }),
              "");
    struct stat made;
    ASSERT_EQ(lstat(copy.c_str(), &made), 0);
    for (Step const& s : steps) {
      SCOPED_TRACE(s.name);
      EXPECT_EQ(as(kOwner, 002, [&] { return s.run(p); }), "");
      struct stat now;
      bool const there = lstat(copy.c_str(), &now) == 0;
      if (!sticky) {
        // The first writer took it.
        if (std::string(s.name) != "a search") {
          EXPECT_FALSE(there);
        }
        continue;
      }
      ASSERT_TRUE(there);
      EXPECT_EQ(now.st_ino, made.st_ino);
      EXPECT_EQ(readFile(copy), "the member's copy");
    }
  }
}

}  // namespace

namespace {

// A member's update of 300 documents killed after its processing, before
// its commit, under the umask `mask`: "" or why it was not made.
std::string killedUpdate(Place const& p, uid_t uid, mode_t mask) {
  int ready[2];
  if (pipe(ready) != 0) return "no pipe";
  std::fflush(stdout);
  std::fflush(stderr);
  pid_t const pid = fork();
  if (pid == 0) {
    close(ready[0]);
    if (!become(uid, mask)) _exit(2);
    upfix::IndexHandle h(p.folder);
    std::vector<upfix::Document> docs;
    for (int i = 0; i < 300; ++i) docs.push_back(doc("k" + std::to_string(i)));
    upfix::addDocuments(h.index, docs, "en_US", {}, [&] {
      (void)!write(ready[1], "s", 1);
      for (;;) pause();
    });
    _exit(1);
  }
  close(ready[1]);
  char c = 0;
  bool const stopped = read(ready[0], &c, 1) == 1;
  close(ready[0]);
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  return stopped ? "" : "the update never reached its commit";
}

// What is there of a member's under the engine folder "ix": its entries
// below it of the user `uid`.
std::vector<std::string> ownedBelow(Place const& p, uid_t uid) {
  std::vector<std::string> all;
  for (auto const& [path, e] : treeOf(p.folder + "/ix"))
    if (e.uid == uid) all.push_back(path);
  return all;
}

// A group whose members write with umask 022: what one member makes in the
// index's folder (0750 folders, 0640 files) the others may not remove.
// A member's update killed before its commit leaves the engine's new
// halves there ("#ullsupp", "#temsupp"); the owner's writers are refused
// (3) naming the first and its owner, nothing changed, and its searches go
// on; the member's next writer, with umask 002, takes its killed work,
// and the owner writes again. The same after a commit of the member under
// umask 022 (its halves replace the owner's) until the member's next
// commit with umask 002 replaces them.
TEST(ApiSharedFolder, WorkAMemberMadeUnderUmask022KeepsTheOthersOutPlainly) {
  SKIP_WITHOUT_ROOT();
  Place p(02770);
  ASSERT_EQ(p.made, "");
  ASSERT_EQ(killedUpdate(p, kMember, 022), "");
  auto const left = ownedBelow(p, kMember);
  ASSERT_FALSE(left.empty()) << "the killed update left nothing";
  EXPECT_EQ(left.front().rfind('#', 0), 0u) << left.front();
  struct Stage {
    char const* name;
    std::function<std::string()> make;  // as the member: "" or a failure
    char const* refusal;                // the entry the owner is refused on
  } const stages[] = {
      {"a killed update", [] { return std::string(); }, "ix/#"},
      {"an update committed under umask 022",
       [&] { return updateAs(kMember, p.folder, {"m1"}, "ix", 022); },
       "ix/Fullsupp"},
  };
  // The writer lock file a killed writer left is taken over by the next,
  // refused or not, and goes as it lets go: the rest is compared.
  auto const treeButLock = [&p] {
    auto tree = treeOf(p.folder);
    tree.erase("ix.lck");
    return tree;
  };
  for (Stage const& s : stages) {
    SCOPED_TRACE(s.name);
    ASSERT_EQ(s.make(), "");
    auto const before = treeButLock();
    // An update, as in the report, and two writers that need nothing of
    // the engine's new halves: every writer is refused alike.
    for (Writer const& w : writers()) {
      if (std::string(w.name) != "an update" &&
          std::string(w.name) != "a model added" &&
          std::string(w.name) != "a destroy")
        continue;
      SCOPED_TRACE(w.name);
      std::string const answer = as(kOwner, 002, [&] { return w.run(p); });
      EXPECT_NE(answer.find(" rc=8 reason=3 "), std::string::npos) << answer;
      EXPECT_NE(answer.find("Directory: " + p.folder + "/" + s.refusal),
                std::string::npos)
          << answer;
      EXPECT_NE(answer.find("owner user " + std::to_string(kMember)),
                std::string::npos)
          << answer;
      EXPECT_EQ(changes(before, treeButLock()), "");
    }
    EXPECT_NE(found(kOwner, p.folder).find("a0 a1 "), std::string::npos);
    // The member's next writer with umask 002 takes what it made.
    EXPECT_EQ(updateAs(kMember, p.folder, {"m2"}), "");
    for (std::string const& path : ownedBelow(p, kMember)) {
      struct stat st;
      ASSERT_EQ(lstat((p.folder + "/ix/" + path).c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 070, S_ISDIR(st.st_mode) ? 070u : 060u) << path;
    }
    EXPECT_EQ(updateAs(kOwner, p.folder, {"o"}), "");
  }
  EXPECT_EQ(found(kOwner, p.folder), "a0 a1 m1 m2 o ");
}

}  // namespace
