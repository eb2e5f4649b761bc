// Files and folders of an index take their maker's umask, and a member of
// the group who may not write them is refused before anything changes.
// Two users of one group (numeric ids of no account) write one index in
// turn, as root makes them (every test here needs root and skips without
// it).
//
// A member's first update (umask 022) of an index the owner had just made
// under umask 022 in a setgid folder (2770) failed on the commit lock
// "ix.cml" (0644, 8/16 errno 13) after it had made the engine folder "ix"
// (2750): from then on every update of the owner was refused naming that
// folder, and the member's retries failed alike, until root removed it.
// And the maps, the document maps and the model files were made 0660
// whatever the umask: under umask 022 a member who may not write the
// folder could empty "ix.dei", and the owner's searches failed with 300.
#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "api_commit_crash.hpp"
#include "api_shared_folder.hpp"

namespace {

using namespace shfold;

// The entries below `root` whose mode gives more than the umask of their
// user (`owners` for the owner's, `members` for the others') lets a file
// (0666) or a folder (0777) have, the setgid bit aside: "" when none does.
std::string beyondTheUmask(std::string const& root, mode_t owners,
                           mode_t members) {
  std::string out;
  for (auto const& [path, e] : treeOf(root)) {
    mode_t const mask = e.uid == kOwner ? owners : members;
    mode_t const allowed = (S_ISDIR(e.mode) ? 0777 : 0666) & ~mask;
    if ((e.mode & 07777 & ~(allowed | S_ISGID)) == 0) continue;
    char mode[16];
    std::snprintf(mode, sizeof mode, " %04o",
                  static_cast<unsigned>(e.mode & 07777));
    out += " " + path + mode;
  }
  return out;
}

// "commits", or the return and reason codes of a refusal ("rc=8
// reason=3"): what a call answers, whatever its documents.
std::string outcome(std::string const& answer) {
  if (answer.empty()) return "commits";
  size_t const at = answer.find(" rc=");
  size_t const end =
      at == std::string::npos ? at : answer.find(' ', answer.find(" reason=", at) + 1);
  return at == std::string::npos ? answer : answer.substr(at + 1, end - at - 1);
}

// The member's (umask 002) update with "m" and merge of the index `name`
// of `folder`, as outcome() tells them.
std::string membersWrites(std::string const& folder, char const* name) {
  std::string const update = updateAs(kMember, folder, {"m"}, name);
  std::string const merge = as(kMember, 002, [&] {
    upfix::IndexHandle h(folder, name);
    return upfix::mergeIndex(h);
  });
  return "update " + outcome(update) + ", merge " + outcome(merge);
}

// The folders of the index `name` in `folder` whose setgid bit is not the
// engine folder's: "" when none.
std::string setgidUnlike(std::string const& folder, char const* name) {
  struct stat engine;
  if (lstat((folder + "/" + name).c_str(), &engine) != 0) return "";
  std::string out;
  std::string const n = name;
  for (auto const& [path, e] : treeOf(folder))
    if (S_ISDIR(e.mode) && path.compare(0, n.size(), n) == 0 &&
        (path.size() == n.size() || path[n.size()] == '/') &&
        ((e.mode ^ engine.st_mode) & S_ISGID) != 0)
      out += " " + path;
  return out;
}

// The entries of the index `name` in `folder` ("<name>", below it, and
// "<name>.<suffix>") whose mode gives the owner or the group less than
// its maker's umask `mask` lets a file (0660) or a folder (0770) have, the
// read-only configuration aside: "" when none does.
std::string shortOfTheUmask(std::string const& folder, char const* name,
                            mode_t mask) {
  std::string out;
  std::string const n = name;
  for (auto const& [path, e] : treeOf(folder)) {
    if (path.compare(0, n.size(), n) != 0 ||
        (path.size() != n.size() && path[n.size()] != '/' &&
         path[n.size()] != '.') ||
        path == n + ITL_INDEX_CONFIG_SUFFIX)
      continue;
    mode_t const wanted = (S_ISDIR(e.mode) ? 0770 : 0660) & ~mask;
    if ((e.mode & wanted) == wanted) continue;
    char mode[16];
    std::snprintf(mode, sizeof mode, " %04o",
                  static_cast<unsigned>(e.mode & 07777));
    out += " " + path + mode;
  }
  return out;
}

// The entries of the index `name` in `folder` ("<name>", below it, and
// "<name>.<suffix>") that root owns: "" when none does.
std::string rootsEntriesOf(std::string const& folder, char const* name) {
  std::string out;
  std::string const n = name;
  for (auto const& [path, e] : treeOf(folder))
    if (e.uid == 0 && path.compare(0, n.size(), n) == 0 &&
        (path.size() == n.size() || path[n.size()] == '/' ||
         path[n.size()] == '.'))
      out += " " + path;
  return out;
}

// Every writer of the shared folder's header, and a removal of a document.
std::vector<Writer> const& everyWriter() {
  static std::vector<Writer> const all = [] {
    std::vector<Writer> w = writers();
    w.push_back({"a delete",
                 [](Place const& p) {
                   upfix::IndexHandle h(p.folder);
                   return upfix::addDocuments(h.index, {}, "en_US", {"a0"});
                 },
                 "ix"});
    return w;
  }();
  return all;
}

// How the member's process shows its umask: in its status file, or not
// (UmaskUnread).
enum class Seen { Status, Hidden, HiddenNoChild };

// A cell of the table: the shared folder, the owner's work before the
// member's turn, and the umask of each (both the same, and the two mixed:
// a member who retries with umask 002, one who forgot it).
struct Folder {
  mode_t mode;
  uid_t owner;  // the shared folder's
  bool filled;  // the owner committed before the member's turn
  mode_t mask, memberMask;
  Seen seen = Seen::Status;
  uid_t writer = kMember;  // whose writer takes the member's turn
};

std::vector<Folder> cells() {
  std::vector<Folder> all;
  for (Folder const f :
       {Folder{02770, 0, false, 0, 0}, Folder{02775, 0, false, 0, 0},
        Folder{0755, kOwner, false, 0, 0}, Folder{03777, 0, false, 0, 0}})
    for (bool const filled : {false, true})
      for (mode_t const mask : {mode_t{022}, mode_t{002}, mode_t{077}})
        for (mode_t const member : {mode_t{022}, mode_t{002}, mode_t{077}})
          if (member == mask || (mask != 077 && member != 077))
            all.push_back({f.mode, f.owner, filled, mask, member});
  // A member whose umask the kernel's status file does not show (kernels
  // before 4.7, no /proc): learnt another way, or the writer refused.
  for (Seen const seen : {Seen::Hidden, Seen::HiddenNoChild})
    for (mode_t const member : {mode_t{022}, mode_t{002}})
      all.push_back({02770, 0, true, 002, member, seen});
  // Root's writer of the owner's index (run to read files only root may),
  // under sudo's usual umask and hardened ones: the owner's and a
  // member's next calls must answer as before it.
  for (mode_t const rootMask : {mode_t{022}, mode_t{027}, mode_t{077}}) {
    all.push_back({0755, kOwner, true, 022, rootMask, Seen::Status, 0});
    all.push_back({02770, 0, true, 002, rootMask, Seen::Status, 0});
  }
  return all;
}

std::string folderText(testing::TestParamInfo<Folder> const& info) {
  char text[80];
  static char const* const kSeen[] = {"", "Unread", "UnreadNoChild"};
  std::snprintf(text, sizeof text, "Mode%04o%sUmask%03o%s%03o%s",
                static_cast<unsigned>(info.param.mode),
                info.param.filled ? "AfterCommits" : "AfterCreate",
                static_cast<unsigned>(info.param.mask),
                info.param.writer == 0 ? "Root" : "Member",
                static_cast<unsigned>(info.param.memberMask),
                kSeen[static_cast<int>(info.param.seen)]);
  return text;
}

class ApiSharedFolderUmask : public testing::TestWithParam<Folder> {};

// The table: the owner makes the index (and, `filled`, commits to it)
// under a umask, and a member's first call under the same umask, or the
// other one, is each kind of writer. Each commits, or is refused (3)
// before it changes anything of the shared folder; then the owner's next
// update commits and both users' searches answer it (the member's where
// the umask lets it read: not under 077). Every entry either made takes
// its maker's umask. Where the member's status file shows no umask, a
// member with umask 022 made the engine's folders 2750 and the owner's
// every update was refused from then on: the umask is learnt from a child
// process now (each writer answers as it does where the status file shows
// it), and where none can be had, every writer of the owner's index is
// refused saying so. Root's writers (umask 022, 027, 077) left their
// folders 2750 and files 0640 (0600): the member's next update was
// refused, or under 077 its search; what root makes takes the owner, the
// group and the index's modes now, and the member's writers answer as
// before root's turn.
TEST_P(ApiSharedFolderUmask,
       AMembersWriterCommitsOrIsRefusedAndTheOwnerGoesOn) {
  SKIP_WITHOUT_ROOT();
  Folder const f = GetParam();
  mode_t const mask = f.mask, memberMask = f.memberMask;
  for (Writer const& w : everyWriter()) {
    // A just made index has no document to delete.
    if (!f.filled && std::string(w.name) == "a delete") continue;
    SCOPED_TRACE(w.name);
    Place p(f.mode, f.owner, mask, f.filled);
    ASSERT_EQ(p.made, "");
    // Root's turn: what the member's writers answered before it.
    std::string const membersBefore =
        f.writer == 0 ? membersWrites(p.folder, "ix") : "";
    auto const before = treeOf(p.folder);
    auto const run = [&] { return w.run(p); };
    std::string const answer =
        f.seen == Seen::Status
            ? as(f.writer, memberMask, run)
            : asUnread(kMember, memberMask,
                       f.seen == Seen::Hidden ? UmaskUnread::Hidden
                                              : UmaskUnread::HiddenNoChild,
                       run);
    if (answer == "skip") GTEST_SKIP() << "cannot hide the status file here";
    // The umask a child process tells lets in and keeps out whom the
    // status file's does: neither a refusal nor a pass for every writer
    // whose status file hides it.
    if (f.seen == Seen::Hidden) {
      Place shown(f.mode, f.owner, mask, f.filled);
      ASSERT_EQ(shown.made, "");
      EXPECT_EQ(outcome(answer),
                outcome(as(kMember, memberMask, [&] { return w.run(shown); })))
          << answer;
    }
    if (f.seen == Seen::HiddenNoChild && !w.onto) {
      EXPECT_NE(answer.find("its umask could not be learnt"),
                std::string::npos)
          << answer;
    }
    // Root may write anything: what it makes is given to the index's
    // owner.
    if (f.writer == 0) {
      EXPECT_EQ(answer, "");
    }
    if (!answer.empty()) {
      // Named with what keeps it out and whose it is; where the owner's
      // umask 077 keeps the member from reading the index, its reading
      // fails as any reader's does (16 naming the file, errno 13).
      if (mask == 077 && answer.find(" rc=8 reason=16 ") != std::string::npos) {
        EXPECT_NE(answer.find(" (13)"), std::string::npos) << answer;
      } else {
        EXPECT_NE(answer.find(" rc=8 reason=3 "), std::string::npos)
            << answer;
        EXPECT_NE(answer.find("owner user "), std::string::npos) << answer;
      }
      EXPECT_EQ(changes(before, treeOf(p.folder)), "");
    }
    char const* name = answer.empty() ? w.after : "ix";
    if (f.writer == 0 && name != nullptr) {
      // Handed to the owner with the index's access: the member's writers
      // answer as before, whatever root's umask.
      EXPECT_EQ(rootsEntriesOf(p.folder, name), "");
      EXPECT_EQ(shortOfTheUmask(p.folder, name, mask), "");
      EXPECT_EQ(setgidUnlike(p.folder, name), "");
      EXPECT_EQ(membersWrites(p.folder, name), membersBefore);
      EXPECT_EQ(as(kOwner, mask,
                   [&] {
                     upfix::IndexHandle h(p.folder, name);
                     return upfix::mergeIndex(h);
                   }),
                "");
    }
    if (name != nullptr) {
      EXPECT_EQ(updateAs(kOwner, p.folder, {"o"}, name, mask), "");
      EXPECT_NE(as(kOwner, mask, [&] { return foundIn(p.folder, name); })
                    .find("o "),
                std::string::npos);
      std::string const theirs =
          as(kMember, memberMask, [&] { return foundIn(p.folder, name); });
      if (mask != 077) {
        EXPECT_NE(theirs.find("o "), std::string::npos) << theirs;
      } else if (theirs.find("o ") == std::string::npos) {
        EXPECT_TRUE(theirs.find(" (13)") != std::string::npos ||
                    theirs.find("ERRNO variable: 13") != std::string::npos)
            << theirs;
      }
    }
    // Nobody more: root's entries, the owner's now, within the owner's
    // umask; the member's made under 002 on root's turn.
    mode_t const members = f.writer == 0 ? mode_t{002} : memberMask;
    EXPECT_EQ(beyondTheUmask(p.folder, mask, members), "");
    EXPECT_EQ(beyondTheUmask(p.own, mask, members), "");
  }
}

INSTANTIATE_TEST_SUITE_P(Folders, ApiSharedFolderUmask,
                         testing::ValuesIn(cells()), folderText);

}  // namespace

namespace {

using namespace shfold;

// The owner's `call` of "ix" (a rename to "iy" when null, else a clear),
// as the owner with the umask `mask`, killed (SIGKILL) just before its
// file operation `killAt` (counted through the commit crash tests'
// hooks). Run to its end (`killAt` 0): its answer, then after "|" the
// count of its operations.
std::string ownersCall(Place const& p, mode_t mask, int killAt,
                       bool clear = false) {
  return as(kOwner, mask, [&] {
    accrash::Hook() = accrash::HookState{};
    accrash::Hook().killAt = killAt;
    accrash::ArmHooks();
    upfix::IndexHandle h(p.folder);
    std::string answer =
        rcText(h.index, "call",
               clear ? itlIndexClear(h.index) : itlIndexRename(h.index, "iy")) +
        "|";
    accrash::DisarmHooks();
    return answer + std::to_string(accrash::Hook().count);
  });
}

struct Masks {
  mode_t owner, member;
};

// The update of the index `name` of `folder` with the document "m", as
// the member with the umask `mask`: "" or the failure, the index handle's
// too (a handle finishes what a killed administration left as it is
// made).
std::string membersUpdate(std::string const& folder, char const* name,
                          mode_t mask) {
  return as(kMember, mask, [&] {
    upfix::IndexHandle h(folder, name);
    if (h.made >= 8) return upfix::describe(h.ei, "itlHandleNewIndex", h.made);
    return upfix::addDocuments(h.index, {doc("m")});
  });
}

std::string masksText(testing::TestParamInfo<Masks> const& info) {
  char text[48];
  std::snprintf(text, sizeof text, "Owner%03oMember%03o",
                static_cast<unsigned>(info.param.owner),
                static_cast<unsigned>(info.param.member));
  return text;
}

class ApiSharedFolderKilledRename : public testing::TestWithParam<Masks> {};

// The owner's rename in a group folder (2775) killed before each of its
// file operations. A member's search of either name then answered a bare
// 8/16 ".../ix.cml (13)" where the owner's umask was 022; with the owner's
// umask 002, a member's search under umask 022 finished the rename and
// made "iy.cml" 0644, and every update of the owner failed on it for
// good. Now a member's search and update answer from a whole index, or
// are refused (3) naming the owner whose call finishes the rename, and
// what a member finishes every user may use: the owner's next update
// commits, and a member's destroy goes through or is refused alike.
TEST_P(ApiSharedFolderKilledRename, AMembersCallsAnswerWholeOrNameTheOwner) {
  SKIP_WITHOUT_ROOT();
  Masks const m = GetParam();
  std::string counted;
  {
    Place p(02775, 0, m.owner);
    ASSERT_EQ(p.made, "");
    counted = ownersCall(p, m.owner, 0);
  }
  ASSERT_EQ(counted.rfind("|", 0), 0u) << counted;
  int const ops = std::stoi(counted.substr(1));
  ASSERT_GT(ops, 3);
  std::string const whole = "a0 a1 ";
  std::string const owner = "user " + std::to_string(kOwner);
  // A refusal (of a call, or of the handle that finishes the rename as it
  // is made: 16) names the owner; anything else is a whole index, or no
  // index at a name the rename took away (100) or not yet gave.
  auto const wholeOrRefused = [&](std::string const& answer) {
    return answer == whole ||
           answer.find(" rc=8 reason=100 ") != std::string::npos ||
           (answer.find(" reason=3 ") != std::string::npos &&
            answer.find(owner) != std::string::npos);
  };

  for (int k = 1; k <= ops; ++k) {
    if (k % accrash::kPreciseStride != 0 && k != 1 && k != ops) continue;
    SCOPED_TRACE("killed before operation " + std::to_string(k));
    Place p(02775, 0, m.owner);
    ASSERT_EQ(p.made, "");
    EXPECT_NE(ownersCall(p, m.owner, k).find("status 9"), std::string::npos);
    int found = 0;
    for (char const* name : {"ix", "iy"}) {
      // A search writes nothing but what finishes the rename: refused, it
      // says whose call does.
      std::string const answer =
          as(kMember, m.member, [&] { return foundIn(p.folder, name); });
      EXPECT_TRUE(wholeOrRefused(answer)) << name << ": " << answer;
      if (answer.find(" reason=3 ") != std::string::npos) {
        EXPECT_NE(answer.find("a rename of " + owner + " was cut short"),
                  std::string::npos)
            << answer;
      }
      found += answer == whole ? 1 : 0;
    }
    EXPECT_LE(found, 1);
    for (char const* name : {"iy", "ix"}) {
      std::string const answer = membersUpdate(p.folder, name, m.member);
      EXPECT_TRUE(answer.empty() || wholeOrRefused(answer))
          << name << ": " << answer;
    }
    // The owner's next search finishes the rename (or its undo); then its
    // update commits under the name the index took.
    std::string const at = as(kOwner, m.owner, [&] {
      return foundIn(p.folder, "iy").find(whole) == 0 ? "iy" : "ix";
    });
    EXPECT_EQ(updateAs(kOwner, p.folder, {"o"}, at.c_str(), m.owner), "");
    EXPECT_NE(as(kOwner, m.owner, [&] { return foundIn(p.folder, at.c_str()); })
                  .find("o "),
              std::string::npos);
    std::string const destroyed = as(kMember, m.member, [&] {
      upfix::IndexHandle h(p.folder, at.c_str());
      return rcText(h.index, "destroy", itlIndexDestroy(h.index));
    });
    EXPECT_TRUE(destroyed.empty() ||
                destroyed.find(" rc=8 reason=3 ") != std::string::npos)
        << destroyed;
  }
}

INSTANTIATE_TEST_SUITE_P(Umasks, ApiSharedFolderKilledRename,
                         testing::Values(Masks{022, 022}, Masks{022, 002},
                                         Masks{002, 022}, Masks{002, 002}),
                         masksText);

}  // namespace

namespace {

using namespace shfold;

// What a refused or failed writer of a member left under umask 022 (the
// member's first update once made the engine folder "ix" 2750, the writer
// lock file 0644 and the working folder "TMP_ix", then failed): the
// owner's next update, under either umask, commits; an empty engine
// folder it may not write in it takes and makes again. Then the member's
// update with umask 002 commits too, and both find every document.
TEST(ApiSharedFolderLeftovers, AFailedMembersLeftoversNeverBlockTheOwner) {
  SKIP_WITHOUT_ROOT();
  struct Leftover {
    char const* name;
    std::function<bool(std::string const&)> make;  // as the member
  };
  auto const folder = [](char const* name) {
    return [name](std::string const& f) {
      return mkdir((f + "/" + name).c_str(), 0777) == 0;
    };
  };
  auto const lock = [](std::string const& f) {
    return writeFile(f + "/ix.lck", "");
  };
  std::vector<Leftover> const leftovers = {
      {"an empty engine folder", folder("ix")},
      {"a writer lock file", lock},
      {"an empty working folder", folder("TMP_ix")},
      {"all three",
       [&](std::string const& f) {
         return folder("ix")(f) && lock(f) && folder("TMP_ix")(f);
       }},
  };
  for (mode_t const mask : {mode_t{022}, mode_t{002}}) {
    for (Leftover const& l : leftovers) {
      SCOPED_TRACE(std::string(l.name) + (mask == 022 ? ", umask 022"
                                                       : ", umask 002"));
      Place p(02770, 0, mask, false);
      ASSERT_EQ(p.made, "");
      ASSERT_EQ(as(kMember, 022,
                   [&] { return l.make(p.folder) ? "" : "not made"; }),
                "");
      EXPECT_EQ(updateAs(kOwner, p.folder, {"o"}, "ix", mask), "");
      EXPECT_EQ(as(kOwner, mask, [&] { return foundIn(p.folder, "ix"); }),
                "o ");
      if (mask == 002) {
        EXPECT_EQ(updateAs(kMember, p.folder, {"m"}), "");
        EXPECT_EQ(found(kMember, p.folder), "m o ");
      }
    }
  }
}

// On a file system mounted read-only (a read-only bind mount of the
// shared folder, in a mount namespace of a child) a writer is refused
// with 3 saying so, and its advice is the read-only mount's, not the
// group's umask; the searches go on.
TEST(ApiSharedFolderLeftovers, AReadOnlyFileSystemIsNamedAsTheCause) {
  SKIP_WITHOUT_ROOT();
  Place p(02770);
  ASSERT_EQ(p.made, "");
  std::fflush(stdout);
  std::fflush(stderr);
  tichild::Text const t = tichild::runForText([&]() -> std::string {
    if (unshare(CLONE_NEWNS) != 0 ||
        mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount(p.folder.c_str(), p.folder.c_str(), nullptr, MS_BIND,
              nullptr) != 0 ||
        mount(nullptr, p.folder.c_str(), nullptr,
              MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0)
      return "skip";
    std::string const search = foundIn(p.folder, "ix");
    upfix::IndexHandle h(p.folder);
    return search + "\n" + upfix::addDocuments(h.index, {doc("b0")});
  });
  if (t.text == "skip") GTEST_SKIP() << "cannot mount here";
  size_t const cut = t.text.find('\n');
  ASSERT_NE(cut, std::string::npos) << t.text;
  EXPECT_EQ(t.text.substr(0, cut), "a0 a1 ");
  std::string const refused = t.text.substr(cut + 1);
  EXPECT_NE(refused.find(" rc=8 reason=3 "), std::string::npos) << refused;
  EXPECT_NE(refused.find("the file system is mounted read-only"),
            std::string::npos)
      << refused;
  EXPECT_EQ(refused.find("umask 002"), std::string::npos) << refused;
}

}  // namespace

namespace {

using namespace shfold;

// The owner's clear in a group folder (2775) killed before each of its
// file operations, under the owner's umask 002 and 022. A member's search
// (umask 022 or 002) answers the whole index or the cleared one (it
// finishes the clear where it may), or is refused (3) saying whose call
// finishes the clear. Its update commits or is refused naming the owner;
// the owner's next update and model add commit, and every entry takes its
// maker's umask.
TEST(ApiSharedFolderKilledClear, AMembersCallsAnswerWholeOrNameTheOwner) {
  SKIP_WITHOUT_ROOT();
  for (Masks const m : {Masks{002, 022}, Masks{002, 002}, Masks{022, 022}}) {
    SCOPED_TRACE(masksText({m, 0}));
    std::string counted;
    {
      Place p(02775, 0, m.owner);
      ASSERT_EQ(p.made, "");
      counted = ownersCall(p, m.owner, 0, true);
    }
    ASSERT_EQ(counted.rfind("|", 0), 0u) << counted;
    int const ops = std::stoi(counted.substr(1));
    std::string const owner = "user " + std::to_string(kOwner);
    for (int k = 1; k <= ops; ++k) {
      if (k % accrash::kPreciseStride != 0 && k != 1 && k != ops) continue;
      SCOPED_TRACE("killed before operation " + std::to_string(k));
      Place p(02775, 0, m.owner);
      ASSERT_EQ(p.made, "");
      EXPECT_NE(ownersCall(p, m.owner, k, true).find("status 9"),
                std::string::npos);
      std::string const search =
          as(kMember, m.member, [&] { return foundIn(p.folder, "ix"); });
      EXPECT_TRUE(search == "a0 a1 " || search.empty() ||
                  search.find("a clear of " + owner + " was cut short") !=
                      std::string::npos)
          << search;
      std::string const update = membersUpdate(p.folder, "ix", m.member);
      EXPECT_TRUE(update.empty() ||
                  (update.find(" reason=3 ") != std::string::npos &&
                   update.find(owner) != std::string::npos))
          << update;
      EXPECT_EQ(updateAs(kOwner, p.folder, {"o"}, "ix", m.owner), "");
      EXPECT_NE(as(kOwner, m.owner, [&] { return foundIn(p.folder, "ix"); })
                    .find("o "),
                std::string::npos);
      // The model file, written in place, is the owner's to write too.
      EXPECT_EQ(as(kOwner, m.owner,
                   [&] {
                     upfix::IndexHandle h(p.folder);
                     return upfix::addModelM2(h);
                   }),
                "");
      EXPECT_EQ(beyondTheUmask(p.folder, m.owner, m.member), "");
    }
  }
}

}  // namespace

namespace {

using namespace shfold;

// The step a refusal names (after "runs: ", up to the next "; "), and the
// user who takes it: the one it names, else root.
struct Step {
  std::string command;
  uid_t user = 0;
};

Step stepOf(std::string const& refusal) {
  Step step;
  size_t const at = refusal.find("runs: ");
  if (at == std::string::npos) return step;
  size_t const end = refusal.find("; ", at);
  step.command = refusal.substr(
      at + 6, end == std::string::npos ? std::string::npos : end - at - 6);
  size_t const user = refusal.rfind("to let it in, user ", at);
  if (user != std::string::npos)
    step.user = static_cast<uid_t>(std::stoul(refusal.substr(user + 19)));
  return step;
}

// The index "ix" of a folder made root's (and its group `gid`'s), as
// root's own create and updates under umask 022 leave it.
std::function<bool(std::string const&)> rootMade(gid_t gid) {
  return [gid](std::string const& f) {
    for (auto const& [path, e] : treeOf(f)) {
      std::string const at = f + "/" + path;
      if (path.rfind("ix", 0) == 0 &&
          (path.size() == 2 || path[2] == '/' || path[2] == '.') &&
          (lchown(at.c_str(), 0, gid) != 0 ||
           chmod(at.c_str(), (e.mode & 07777) & ~mode_t{022}) != 0))
        return false;
    }
    return true;
  };
}

// Beside the index "ix" of `folder` (in `dir`), what its step must leave
// alone: the owner's own notes "ix.notes" (0600), and a member's link
// "ix.key" to the owner's private file "private" outside the folder.
bool putBeside(std::string const& dir, std::string const& folder) {
  std::string const notes = folder + "/ix.notes", key = folder + "/ix.key";
  std::string const secret = dir + "/private";
  return writeFile(notes, "mine\n") && chown(notes.c_str(), kOwner, kGroup) == 0 &&
         chmod(notes.c_str(), 0600) == 0 && writeFile(secret, "mine\n") &&
         chown(secret.c_str(), kOwner, kGroup) == 0 &&
         chmod(secret.c_str(), 0600) == 0 && symlink(secret.c_str(), key.c_str()) == 0 &&
         lchown(key.c_str(), kMember, kGroup) == 0;
}

// What of putBeside changed: "" when nothing did.
std::string besideChanged(std::string const& dir, std::string const& folder) {
  std::string changed;
  struct stat st;
  auto const look = [&](std::string const& path, bool link, uid_t uid,
                        mode_t mode) {
    if ((link ? lstat(path.c_str(), &st) : stat(path.c_str(), &st)) != 0 ||
        st.st_uid != uid || st.st_gid != kGroup ||
        (!link && (st.st_mode & 07777) != mode))
      changed += path + " ";
  };
  look(folder + "/ix.notes", false, kOwner, 0600);
  look(dir + "/private", false, kOwner, 0600);
  look(folder + "/ix.key", true, kMember, 0);
  return changed;
}

// What root's own create (umask 022) leaves in the team's folder: the
// index's files beside no engine folder yet.
bool rootCreated(std::string const& f) {
  for (auto const& [path, e] : treeOf(f))
    if (path == "ix" || path.rfind("ix.", 0) == 0) fs::remove_all(f + "/" + path);
  std::string const made = as(0, 022, [&] {
    upfix::IndexHandle h(f);
    return rcText(h.index, "create",
                  itlIndexCreate(h.index, (f + "/../template.ini").c_str()));
  });
  struct stat st;
  return made.empty() && lstat((f + "/ix").c_str(), &st) != 0;
}

// A refusal's advice followed literally lets the user in, in one round: a
// member refused on a file the owner made under umask 077 (0600) was told
// "chmod g+w on it", and after it (0620) the same refusal came back; on an
// index made under umask 022 it took one round per entry (18 of them). A
// folder root's writer once left in the owner's index is named with the
// step that gives it back; an index root made itself was given back to
// root ("chown -R 0:0"), which let nobody in. Each case: the refused
// user's writer, the one step its refusal names taken by the user it
// names (in a shell, as written), and the same writer again, which
// commits; then the owner's
// update commits too. The step named "ix ix.*": it took the owner's
// "ix.notes" beside the index, followed a member's link "ix.key" to the
// owner's private file (both made 0660), and failed on the engine folder
// of an index root only created, which is not there yet.
TEST(ApiSharedFolderAdvice, OneStepFollowedLiterallyLetsTheUserIn) {
  SKIP_WITHOUT_ROOT();
  struct Case {
    char const* name;
    mode_t folder;
    uid_t folderOwner;
    mode_t ownersMask;
    // What else was done to the owner's index, as root.
    std::function<bool(std::string const&)> after;
    uid_t refused;  // whose update is refused
    bool filled = true;  // the owner's documents a0 and a1 are there
  };
  auto const nothing = [](std::string const&) { return true; };
  std::vector<Case> const cases = {
      {"an index made under umask 077 (0600)", 02770, 0, 077, nothing,
       kMember},
      {"a commit lock file 0640", 02770, 0, 002,
       [](std::string const& f) {
         return chmod((f + "/ix.cml").c_str(), 0640) == 0;
       },
       kMember},
      {"an index made under umask 022", 02770, 0, 022, nothing, kMember},
      {"an engine folder root's writer left (0750)", 0755, kOwner, 022,
       [](std::string const& f) {
         std::string const half = f + "/ix/Fullmain";
         return chown(half.c_str(), 0, 0) == 0 &&
                chmod(half.c_str(), 0750) == 0;
       },
       kOwner},
      {"an index root made itself (umask 022) in the user's folder", 0755,
       kOwner, 022, rootMade(0), kOwner},
      {"an index root made itself (umask 022) in the team's folder", 02770, 0,
       002, rootMade(kGroup), kMember},
      {"an index root only created (umask 022) in the team's folder", 02770,
       0, 002, rootCreated, kMember, false},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.name);
    Place p(c.folder, c.folderOwner, c.ownersMask, c.filled);
    ASSERT_EQ(p.made, "");
    ASSERT_TRUE(c.after(p.folder));
    ASSERT_TRUE(putBeside(p.dir.path(), p.folder));
    auto const before = treeOf(p.folder);
    std::string const refused = updateAs(c.refused, p.folder, {"m"});
    ASSERT_NE(refused.find(" rc=8 reason=3 "), std::string::npos) << refused;
    // Whole: a context cut at its 512 bytes ends in "...".
    EXPECT_NE(refused.substr(refused.size() - 3), "...") << refused;
    EXPECT_EQ(changes(before, treeOf(p.folder)), "");
    Step const step = stepOf(refused);
    ASSERT_NE(step.command, "") << refused;
    EXPECT_EQ(step.command.find('*'), std::string::npos) << refused;
    EXPECT_EQ(as(step.user, 022,
                 [&] {
                   return std::system(step.command.c_str()) == 0
                              ? ""
                              : "failed: " + step.command;
                 }),
              "")
        << refused;
    EXPECT_EQ(besideChanged(p.dir.path(), p.folder), "") << refused;
    EXPECT_EQ(updateAs(c.refused, p.folder, {"m"}), "") << refused;
    EXPECT_EQ(updateAs(kOwner, p.folder, {"o"}, "ix", c.ownersMask), "");
    EXPECT_EQ(found(kOwner, p.folder), c.filled ? "a0 a1 m o " : "m o ");
  }
}

}  // namespace
