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

#include <pwd.h>
#include <signal.h>

#include <sstream>

#include "api_commit_crash.hpp"
#include "api_shared_folder.hpp"
#include "itl_file_util.hpp"

namespace {

using namespace shfold;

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

// Takes group write from every entry of the user `uid` below the engine
// folder "ix", as a umask of 022 makes them (0750 folders, 0640 files).
std::string asUnder022(Place const& p, uid_t uid) {
  return as(uid, 002, [&] {
    for (std::string const& path : ownedBelow(p, uid)) {
      std::string const full = p.folder + "/ix/" + path;
      struct stat st;
      if (lstat(full.c_str(), &st) != 0 ||
          chmod(full.c_str(), st.st_mode & 07757) != 0)
        return "cannot chmod " + path;
    }
    return std::string();
  });
}

// A group whose members write with umask 022: what one member made in the
// index's folder (0750 folders, 0640 files) the others may not remove.
// A member's writer under umask 022 is refused before it makes anything
// (3, naming its umask and the index's owner). Work made so (by an
// earlier release, or with the modes changed): a member's update killed
// before its commit leaves the engine's new halves there ("#ullsupp",
// "#temsupp"); the owner's writers are refused (3) naming the first and
// its owner, nothing changed, and its searches go on; the member's next
// writer, with umask 002, takes its killed work, and the owner writes
// again. The same after a commit of the member whose halves replaced the
// owner's until the member's next commit with umask 002 replaces them.
TEST(ApiSharedFolder, WorkAMemberMadeUnderUmask022KeepsTheOthersOutPlainly) {
  SKIP_WITHOUT_ROOT();
  Place p(02770);
  ASSERT_EQ(p.made, "");
  {
    auto const before = treeOf(p.folder);
    std::string const refused = updateAs(kMember, p.folder, {"m0"}, "ix", 022);
    EXPECT_NE(refused.find(" rc=8 reason=3 "), std::string::npos) << refused;
    EXPECT_NE(refused.find("writes with umask 0022, and the index's owner "
                           "(owner user " +
                           std::to_string(kOwner)),
              std::string::npos)
        << refused;
    EXPECT_EQ(changes(before, treeOf(p.folder)), "");
  }
  ASSERT_EQ(killedUpdate(p, kMember, 002), "");
  ASSERT_EQ(asUnder022(p, kMember), "");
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
       [&] {
         std::string const failure = updateAs(kMember, p.folder, {"m1"});
         return failure.empty() ? asUnder022(p, kMember) : failure;
       },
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

// A commit cut short once its mark stood (every rename of its install
// after the mark's own refused through the test hook, the writer alive:
// it answers 8) leaves a decided commit that the next call installs. No
// user is left failing for good: in a setgid folder (2770) any member's
// next call finishes it, the member's search here; in a sticky one
// (3777) only its writer's user may rename its files, and the owner's
// next search finishes it; another member's calls are refused until then
// with 3, naming the file the sticky bit keeps from it and the user who
// may finish the commit (with the user's name where the system knows it:
// root's here), and change nothing. Then every user finds the commit's
// document, and the writer commits again.
bool g_pastMark = false;
int refuseRenamesAfterTheMark(char const* operation, char const* path) {
  std::string const op = operation, p = path;
  if (op != "rename") return 0;
  if (p.size() > 4 && p.compare(p.size() - 4, 4, ".cmt") == 0) {
    g_pastMark = true;
    return 0;
  }
  return g_pastMark ? 1 : 0;
}

TEST(ApiSharedFolder, ACommitCutAfterItsMarkIsFinishedByAPlainUsersNextCall) {
  SKIP_WITHOUT_ROOT();
  struct Case {
    mode_t mode;
    uid_t writer;     // whose commit is cut short
    uid_t finisher;   // whose next search finishes it
    uid_t stopped;    // whose search is refused before, 0 for nobody's
  } const cases[] = {{02770, kMember, kOwner, 0},
                     {03777, kOwner, kOwner, kMember},
                     {03777, 0, 0, kMember}};
  for (Case const& c : cases) {
    SCOPED_TRACE("folder mode " + std::to_string(c.mode >> 9) + "77" +
                 std::to_string(c.mode & 7));
    Place p(c.mode);
    ASSERT_EQ(p.made, "");
    std::string const cut = as(c.writer, 002, [&] {
      itlSetFileOpTestHook(refuseRenamesAfterTheMark);
      upfix::IndexHandle h(p.folder);
      return upfix::addDocuments(h.index, {doc("b0")});
    });
    EXPECT_NE(cut.find(" rc=8 "), std::string::npos) << cut;
    ASSERT_TRUE(exists(p.folder + "/ix.cmt")) << "no mark stands";
    if (c.stopped != 0) {
      auto const before = treeOf(p.folder);
      std::string const refused = found(c.stopped, p.folder);
      EXPECT_NE(refused.find(" rc=8 reason=3 "), std::string::npos) << refused;
      // A user the system knows is named too. What root's writer makes in
      // the owner's index, its mark too, is the owner's: the owner's call
      // finishes it as well.
      uid_t const named = c.writer == 0 ? kOwner : c.writer;
      struct passwd const* known = getpwuid(named);
      EXPECT_NE(refused.find("a commit of user " + std::to_string(named) +
                             (known != nullptr
                                  ? std::string(" (") + known->pw_name + ")"
                                  : "") +
                             " was cut short: any call of that user or root "
                             "finishes it"),
                std::string::npos)
          << refused;
      EXPECT_EQ(changes(before, treeOf(p.folder)), "");
    }
    EXPECT_EQ(found(c.finisher, p.folder), "a0 a1 b0 ");
    EXPECT_FALSE(exists(p.folder + "/ix.cmt"));
    for (uid_t user : {kOwner, kMember})
      EXPECT_EQ(found(user, p.folder), "a0 a1 b0 ") << "user " << user;
    EXPECT_EQ(updateAs(c.writer, p.folder, {"b1"}), "");
    EXPECT_EQ(found(kMember, p.folder), "a0 a1 b0 b1 ");
  }
}

}  // namespace

namespace {

using namespace shfold;

// The owner's update of "b0", as the owner with the umask `mask`, killed
// (SIGKILL) just before its file operation `killAt` (counted through the
// commit crash tests' hooks). Run to its end (`killAt` 0), its answer,
// then after "|" the numbers of the operations after its mark's rename
// that change a file: a kill before a sync or a look leaves the files a
// kill before the next operation leaves.
std::string ownersUpdate(Place const& p, mode_t mask, int killAt) {
  return as(kOwner, mask, [&] {
    std::vector<std::string> ops;
    accrash::Hook() = accrash::HookState{};
    accrash::Hook().killAt = killAt;
    accrash::Hook().ops = &ops;
    accrash::ArmHooks();
    upfix::IndexHandle h(p.folder);
    std::string answer = upfix::addDocuments(h.index, {doc("b0")}) + "|";
    accrash::DisarmHooks();
    int const mark = accrash::Hook().markAt;
    for (size_t i = mark > 0 ? static_cast<size_t>(mark) : ops.size();
         i < ops.size(); ++i)
      if (ops[i] != "fsync" && ops[i] != "sync" && ops[i] != "stat")
        answer += " " + std::to_string(i + 1);
    return answer;
  });
}

// Whether the owner's update is killed at the `i`th of `count` moments.
// The answers part after the first moment (the old index) and before the
// last few (the new one): a run kills at the first two moments, the last
// and one between them that `pick` (the seed) chooses, so that runs
// together kill at every one; SHARED_FOLDER_KILLS=all at every one.
bool killsAt(size_t i, size_t count, size_t pick) {
  static bool const all = [] {
    char const* text = std::getenv("SHARED_FOLDER_KILLS");
    return text != nullptr && std::string(text) == "all";
  }();
  return all || i < 2 || i + 1 == count ||
         (count > 3 && i == 2 + pick % (count - 3));
}

// The owner keeps an index that the group's members search, and its update
// is killed after its commit's mark (an OOM kill, a power cut), before
// each file operation from the mark to the update's end. A member's search,
// with the owner's umask, then answered 8/16 "File name: .../ix.cml (13)"
// in the owner's folder (0755) and in a group folder under umask 022: it
// may not lock the commit for its install, and the bare errno invited a
// chmod. Now a member that may not finish the commit answers from the
// whole commit the files hold when they hold one (the old index while no
// step of the install has run, the new one once every step has), writing
// nothing, and otherwise refuses with 3 saying whose call finishes it; a
// member who may (a setgid folder the group writes, umask 002) finishes
// it; a lock file the member may not open for writing is named in its
// refusal. Every cell: the owner's next search finishes the commit, and
// the member then finds the update's document.
TEST(ApiSharedFolder, AMembersSearchAfterTheOwnersKilledCommitAnswersAWholeCommit) {
  SKIP_WITHOUT_ROOT();
  struct Cell {
    mode_t mode;
    uid_t folderOwner;
    mode_t mask;
    bool memberFinishes;
    mode_t lockMode;  // of the commit lock file "ix.cml", when not 0
  } const cells[] = {
      {0755, kOwner, 022, false, 0},  {0755, kOwner, 002, false, 0},
      {02775, 0, 022, false, 0},      {02775, 0, 002, true, 0},
      {01777, 0, 022, false, 0},      {01777, 0, 002, false, 0},
      // The lock file alone keeps the member from the install (made under
      // umask 022 by a writer of an index made before such files).
      {02775, 0, 002, false, 0644},
  };
  std::string const before = "a0 a1 ", after = "a0 a1 b0 ";
  std::string const who = "a commit of user " + std::to_string(kOwner) +
                          " was cut short: any call of that user or root "
                          "finishes it";
  size_t const pick = testSeed();
  for (Cell const& c : cells) {
    char cell[64];
    std::snprintf(cell, sizeof cell, "folder mode %04o, umask %03o, lock %04o",
                  static_cast<unsigned>(c.mode), static_cast<unsigned>(c.mask),
                  static_cast<unsigned>(c.lockMode));
    SCOPED_TRACE(cell);
    auto const made = [&c](Place const& p) {
      return !p.made.empty() ? p.made
             : c.lockMode != 0 &&
                     chmod((p.folder + "/ix.cml").c_str(), c.lockMode) != 0
                 ? "cannot set the lock file's mode"
                 : "";
    };
    std::string counted;
    {
      Place p(c.mode, c.folderOwner, c.mask);
      ASSERT_EQ(made(p), "");
      counted = ownersUpdate(p, c.mask, 0);
    }
    ASSERT_EQ(counted.rfind("| ", 0), 0u) << counted;
    std::istringstream text(counted.substr(1));
    std::vector<int> moments;
    for (int k = 0; text >> k;) moments.push_back(k);
    std::map<std::string, int> answers;
    for (size_t i = 0; i < moments.size(); ++i) {
      if (!killsAt(i, moments.size(), pick)) continue;
      int const k = moments[i];
      SCOPED_TRACE("killed before operation " + std::to_string(k));
      Place p(c.mode, c.folderOwner, c.mask);
      ASSERT_EQ(made(p), "");
      EXPECT_NE(ownersUpdate(p, c.mask, k).find("status 9"), std::string::npos);
      auto const tree = treeOf(p.folder);
      std::string const answer =
          as(kMember, c.mask, [&] { return foundIn(p.folder, "ix"); });
      if (answer == before || answer == after) {
        ++answers[answer];
      } else {
        ++answers["refused"];
        EXPECT_NE(answer.find(" rc=8 reason=3 "), std::string::npos) << answer;
        EXPECT_NE(answer.find(who), std::string::npos) << answer;
        if (c.lockMode != 0) {
          EXPECT_NE(answer.find("File name: " + p.folder + "/ix.cml (13)"),
                    std::string::npos)
              << answer;
        }
      }
      if (!c.memberFinishes) {
        EXPECT_EQ(changes(tree, treeOf(p.folder)), "");
      } else {
        EXPECT_EQ(answer, after);
      }
      EXPECT_EQ(found(kOwner, p.folder), after);
      EXPECT_FALSE(exists(p.folder + "/ix.cmt"));
      EXPECT_EQ(as(kMember, c.mask, [&] { return foundIn(p.folder, "ix"); }),
                after);
    }
    // The kills leave the old index whole, the new one, and states between.
    if (!c.memberFinishes) {
      EXPECT_GT(answers[before], 0);
      EXPECT_GT(answers[after], 0);
      EXPECT_GT(answers["refused"], 0);
    }
  }
}

}  // namespace
