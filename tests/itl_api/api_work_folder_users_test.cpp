// Working folders beside other users. Two users of one group (numeric
// ids of no account, the index's owner and another member, as root makes
// them: the tests that need them skip without root) and the folder an
// index handle is given with itlIndexSetWorkingDirectory.
//
// The handle made "TMP_<name>" there at once, with its user and umask, a
// reader's too. In a sticky group folder (3777, umask 002) a member's
// search made "TMP_iy", and the owner's destroy of "iy" answered 8/23
// after its mark and left "iy.#ad": every later create or handle of "iy"
// answered 23 until the member or root removed the folder. In a 2770
// folder under umask 022 every writer of the owner answered 8/16 naming a
// file in the member's "TMP_iy". Two users with an index "ix" each, in
// folders of their own, given one working directory (1777, as the
// system's temporary folder): the second user's create and every update
// answered 8/16, its destroy 23 leaving "ix.#ad". A "TMP_ix" of mode 000
// left a destroy's mark too.
//
// Now a reader makes nothing; a writer works in "TMP_<name>" when it may
// write there and no other index works there, else in a folder of its own
// beside it; and a destroy looks at what it takes before its mark and
// passes over what it may not take.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "api_shared_folder.hpp"
#include "every_call.hpp"
#include "itl_api.h"
#include "search_names.hpp"
#include "ti_child_process.hpp"
#include "ti_look_faults.hpp"
#include "ti_name_kills.hpp"
#include "ti_test_util.hpp"
#include "update_fixture.hpp"

namespace {

namespace fs = std::filesystem;

// The group's users and how a child becomes one (api_shared_folder.hpp).
using shfold::become;
using shfold::kGroup;
using shfold::kMember;
using shfold::kOwner;

// Runs `body` in a child that is the user `uid` with the umask `mask`
// (`uid` 0: the child stays who it is, umask too): its answer, "" or the
// failure.
std::string as(uid_t uid, mode_t mask,
               std::function<std::string()> const& body) {
  std::fflush(stdout);
  std::fflush(stderr);
  tichild::Text const t = tichild::runForText([&]() -> std::string {
    if (uid != 0 && !become(uid, mask))
      return "!cannot become user " + std::to_string(uid);
    return "!" + body();
  });
  if (!WIFEXITED(t.status) || WEXITSTATUS(t.status) != 0 || t.text.empty())
    return "child ended with status " + std::to_string(t.status);
  return t.text.substr(1);
}

std::string rcText(upfix::IndexHandle const& h, char const* what, int rc) {
  return rc == 0 ? "" : upfix::describe(h.ei, what, rc);
}

upfix::Document doc(std::string const& name) {
  return upfix::Document(name, ItlEnDocumentFormat_Text,
                         "common words of " + name);
}

std::string update(std::string const& dir, char const* name,
                   std::vector<std::string> const& docs,
                   std::string const& work = "") {
  upfix::IndexHandle h(dir, name, work.empty() ? nullptr : work.c_str());
  std::vector<upfix::Document> all;
  for (std::string const& d : docs) all.push_back(doc(d));
  return upfix::addDocuments(h.index, all);
}

// The documents the index finds by "common", "a b ", or the failure.
std::string found(std::string const& dir, char const* name,
                  std::string const& work = "") {
  return shfold::foundIn(dir, name, work);
}

// The entry at `path`: its kind and mode, owner, inode and bytes ("" when
// nothing is there).
std::string entryOf(std::string const& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return "";
  return std::to_string(st.st_mode) + " " + std::to_string(st.st_uid) + " " +
         std::to_string(st.st_ino) + " " +
         (S_ISREG(st.st_mode) ? readFile(path) : "");
}

// Every entry below `root` (entryOf each).
std::map<std::string, std::string> treeOf(std::string const& root) {
  std::map<std::string, std::string> all;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(
           root, fs::directory_options::skip_permission_denied, ec);
       it != fs::recursive_directory_iterator(); it.increment(ec)) {
    std::string const entry = entryOf(it->path().string());
    if (!entry.empty())
      all[it->path().lexically_relative(root).string()] = entry;
  }
  return all;
}

std::string changes(std::map<std::string, std::string> const& before,
                    std::map<std::string, std::string> const& after) {
  std::string out;
  for (auto const& [path, entry] : before) {
    auto const it = after.find(path);
    if (it == after.end()) out += " removed " + path;
    else if (it->second != entry) out += " changed " + path;
  }
  for (auto const& [path, entry] : after)
    if (before.count(path) == 0) out += " made " + path;
  return out;
}

// Removes below `path` (and `path`) what this process may remove: a
// folder of its own it opens first.
void removeWhatItMay(std::string const& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return;
  if (S_ISDIR(st.st_mode)) {
    if (st.st_uid == geteuid()) chmod(path.c_str(), st.st_mode | 0700);
    std::error_code ec;
    std::vector<std::string> inside;
    for (auto const& e : fs::directory_iterator(path, ec))
      inside.push_back(e.path().string());
    for (std::string const& e : inside) removeWhatItMay(e);
    rmdir(path.c_str());
  } else {
    unlink(path.c_str());
  }
}

// What of `folder` neither user can remove, each in turn removing what it
// may (rounds until nothing more goes): the entries left, "" when none.
std::string onlyRootRemoves(std::string const& folder) {
  for (int round = 0; round < 2; ++round)
    for (uid_t uid : {kOwner, kMember})
      as(uid, 002, [&] {
        std::error_code ec;
        for (auto const& e : fs::directory_iterator(folder, ec))
          removeWhatItMay(e.path().string());
        return std::string();
      });
  std::string left;
  for (auto const& [path, entry] : treeOf(folder)) left += " " + path;
  return left;
}

// A folder "shared" of kGroup with the mode `mode` (root's), and a folder
// of each user's own beside it (0755), in a fresh folder every user may
// pass through.
struct Place {
  TempDir dir{"api_work_users", fastTempParent()};
  std::string folder = dir / "shared";
  std::string templ = dir / "template.ini";
  std::map<uid_t, std::string> own = {{kOwner, dir / "owner"},
                                      {kMember, dir / "member"}};
  bool made = false;

  explicit Place(mode_t mode) {
    made = fs::create_directory(folder) &&
           writeFile(templ,
                     "[IndexId]\nVersion = 4.6\n[Index]\nRespectCase = ON\n"
                     "[IndexV4]\nBlockMode = OFF\nPoolSize = 8\n") &&
           chmod(templ.c_str(), 0644) == 0 &&
           chmod(dir.path().c_str(), 0755) == 0 &&
           chown(folder.c_str(), 0, kGroup) == 0 &&
           chmod(folder.c_str(), mode) == 0;
    for (auto const& [uid, path] : own)
      made = made && fs::create_directory(path) &&
             chown(path.c_str(), uid, kGroup) == 0 &&
             chmod(path.c_str(), 0755) == 0;
  }
};

std::string modeText(mode_t mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode));
  return text;
}

// The owner's writers of every kind, one after another on "iy" of the
// shared folder (its working folder "TMP_iy" there), each through a
// handle of its own: "" or the first failure. Ends with the documents
// "d0" and "d1" in a new life of the index.
std::string everyWriter(Place const& p) {
  std::string const& f = p.folder;
  std::string const there = p.own.at(kOwner);
  auto adminOn = [&](char const* what,
                     std::function<int(upfix::IndexHandle&)> const& call) {
    upfix::IndexHandle h(f, "iy");
    return rcText(h, what, call(h));
  };
  auto noMark = [&](char const* after) -> std::string {
    return exists(f + "/iy.#ad") ? std::string("a mark left after ") + after
                                 : "";
  };
  std::vector<std::function<std::string()>> const steps = {
      [&] { return update(f, "iy", {"b0"}); },
      [&] {
        upfix::IndexHandle h(f, "iy");
        return upfix::mergeIndex(h);
      },
      [&] {
        return adminOn("copy", [&](upfix::IndexHandle& h) {
          return itlIndexCopy(h.index, there.c_str());
        });
      },
      [&] {
        upfix::IndexHandle h(f, "iy");
        int rc = itlIndexRename(h.index, "iz");
        std::string failure = rcText(h, "rename", rc);
        if (failure.empty())
          failure = upfix::addDocuments(h.index, {doc("b1")});
        if (failure.empty())
          failure = rcText(h, "rename back", itlIndexRename(h.index, "iy"));
        return failure;
      },
      [&] {
        upfix::IndexHandle h(f, "iy");
        std::string const away = there + "/away";
        std::string failure;
        if (!fs::create_directory(away)) failure = "no folder to move to";
        if (failure.empty())
          failure = rcText(h, "move", itlIndexMove(h.index, away.c_str()));
        if (failure.empty())
          failure = rcText(h, "move back", itlIndexMove(h.index, f.c_str()));
        return failure;
      },
      [&] {
        return adminOn("clear", [](upfix::IndexHandle& h) {
          return itlIndexClear(h.index);
        });
      },
      [&] { return update(f, "iy", {"c0"}); },
      [&] {
        std::string const failure =
            adminOn("destroy", [](upfix::IndexHandle& h) {
              return itlIndexDestroy(h.index);
            });
        return failure.empty() ? noMark("the destroy") : failure;
      },
      [&] {
        return adminOn("create", [&](upfix::IndexHandle& h) {
          return itlIndexCreate(h.index, p.templ.c_str());
        });
      },
      [&] { return update(f, "iy", {"d0", "d1"}); },
  };
  for (size_t i = 0; i < steps.size(); ++i) {
    std::string const failure = steps[i]();
    if (!failure.empty()) return "step " + std::to_string(i) + ": " + failure;
  }
  return noMark("the writers");
}

// What stands at "TMP_iy" before a writer used it.
enum class Start {
  Nothing,
  MembersFolder,  // the member's, made with its umask (as an earlier
                  // release's reader made it)
  ModeZero,       // the owner's, of mode 000
};

// The table over folder modes and umasks, each with one of the starts
// (the member's folder in a sticky group folder under umask 002 and in a
// setgid one under 022, the two reported; a folder of mode 000): the
// member's handle searches first and makes nothing; every writer of the
// owner answers 0 and leaves no mark; where the folder lets the group
// write the index (2770, umask 002) the member writes as well; the
// member's own files (beside the index, in its "TMP_iy") keep their bytes
// and inodes; the owner's destroy at the end leaves nothing that only
// root may remove, and no mark.
TEST(ApiWorkFolderUsers, EveryUsersCallsGoOnBesideTheOthersWorkingFolder) {
  SKIP_WITHOUT_ROOT();
  struct Cell {
    mode_t mode, mask;
    Start start;
  } const cells[] = {
      {01770, 002, Start::Nothing},       {01770, 022, Start::MembersFolder},
      {03777, 002, Start::MembersFolder}, {03777, 022, Start::ModeZero},
      {02770, 002, Start::MembersFolder}, {02770, 022, Start::MembersFolder},
      {01777, 002, Start::ModeZero},      {01777, 022, Start::Nothing},
  };
  for (Cell const& c : cells) {
    mode_t const mode = c.mode, mask = c.mask;
    Start const start = c.start;
    SCOPED_TRACE("folder " + modeText(mode) + ", umask " + modeText(mask) +
                 ", " +
                 (start == Start::Nothing         ? "no TMP_iy"
                  : start == Start::MembersFolder ? "the member's TMP_iy"
                                                  : "a TMP_iy of mode 000"));
    Place p(mode);
    ASSERT_TRUE(p.made);
    std::string const work = p.folder + "/TMP_iy";
    if (start != Start::Nothing) {
      ASSERT_EQ(as(start == Start::ModeZero ? kOwner : kMember, mask,
                   [&] {
                     return mkdir(work.c_str(),
                                  start == Start::ModeZero ? 0 : 0777) == 0
                                ? ""
                                : "no folder made";
                   }),
                "");
    }
    // The member's own files beside the index and in its folder there.
    std::vector<std::string> mine = {p.folder + "/notes.txt"};
    if (start == Start::MembersFolder) mine.push_back(work + "/notes.txt");
    ASSERT_EQ(as(kMember, mask,
                 [&] {
                   for (std::string const& f : mine)
                     if (!writeFile(f, "the member's")) return "not written";
                   return "";
                 }),
              "");
    std::map<std::string, std::string> theirs;
    for (std::string const& f : mine) theirs[f] = entryOf(f);
    ASSERT_EQ(as(kOwner, mask,
                 [&] {
                   upfix::IndexHandle h(p.folder, "iy");
                   return rcText(h, "create",
                                 itlIndexCreate(h.index, p.templ.c_str()));
                 }),
              "");
    // No writer used the working folder yet: nothing made it.
    EXPECT_EQ(exists(work), start != Start::Nothing);
    std::string const first =
        as(kOwner, mask, [&] { return update(p.folder, "iy", {"a0", "a1"}); });
    EXPECT_EQ(first, "");
    if (!first.empty()) continue;
    // A reader changes nothing in the folder.
    auto const before = treeOf(p.folder);
    EXPECT_EQ(as(kMember, mask, [&] { return found(p.folder, "iy"); }),
              "a0 a1 ");
    EXPECT_EQ(changes(before, treeOf(p.folder)), "");
    EXPECT_EQ(as(kOwner, mask, [&] { return everyWriter(p); }), "");
    std::string expected = "d0 d1 ";
    if (mode == 02770 && mask == 002) {
      EXPECT_EQ(as(kMember, mask,
                   [&] {
                     std::string failure = update(p.folder, "iy", {"m0"});
                     upfix::IndexHandle h(p.folder, "iy");
                     return failure.empty() ? upfix::mergeIndex(h) : failure;
                   }),
                "");
      expected += "m0 ";
    }
    EXPECT_EQ(as(kMember, mask, [&] { return found(p.folder, "iy"); }),
              expected);
    EXPECT_EQ(as(kOwner, mask,
                 [&] {
                   upfix::IndexHandle h(p.folder, "iy");
                   return rcText(h, "destroy", itlIndexDestroy(h.index));
                 }),
              "");
    EXPECT_FALSE(exists(p.folder + "/iy.#ad"));
    for (auto const& [f, entry] : theirs) EXPECT_EQ(entryOf(f), entry) << f;
    EXPECT_EQ(onlyRootRemoves(p.folder), "");
  }
}

}  // namespace

namespace {

// A child that is the user `uid` with the umask `mask` and runs an update
// of `name` in `dir` (working directory `work`) with `docs`, stopped before
// its commit: the child, once there, or -1. The caller kills it.
pid_t stoppedWriter(uid_t uid, mode_t mask, std::string const& dir,
                    char const* name, std::string const& work,
                    std::vector<std::string> const& docs) {
  int ready[2];
  if (pipe(ready) != 0) return -1;
  std::fflush(stdout);
  std::fflush(stderr);
  pid_t const pid = fork();
  if (pid == 0) {
    close(ready[0]);
    if (!become(uid, mask)) _exit(2);
    upfix::IndexHandle h(dir, name, work.c_str());
    std::vector<upfix::Document> all;
    for (std::string const& d : docs) all.push_back(doc(d));
    upfix::addDocuments(h.index, all, "en_US", {}, [&] {
      (void)!write(ready[1], "s", 1);
      for (;;) pause();
    });
    _exit(1);
  }
  close(ready[1]);
  char c = 0;
  bool const stopped = read(ready[0], &c, 1) == 1;
  close(ready[0]);
  if (stopped) return pid;
  waitpid(pid, nullptr, 0);
  return -1;
}

void killChild(pid_t pid) {
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

// The entries of `folder` whose names begin with `prefix`, and what is in
// them: path, then the owner's user id.
std::map<std::string, uid_t> workOf(std::string const& folder,
                                    std::string const& prefix) {
  std::map<std::string, uid_t> all;
  std::error_code ec;
  for (auto const& e : fs::directory_iterator(folder, ec)) {
    std::string const entry = e.path().filename().string();
    if (entry.compare(0, prefix.size(), prefix) != 0) continue;
    struct stat st;
    if (lstat(e.path().c_str(), &st) == 0) all[entry] = st.st_uid;
    for (auto const& [path, tree] : treeOf(e.path().string())) {
      if (lstat((e.path() / path).c_str(), &st) == 0)
        all[entry + "/" + path] = st.st_uid;
    }
  }
  return all;
}

// Two users with an index "ix" each in a folder of their own, given one
// working directory (1777, as the system's temporary folder, where users
// who write neither index make entries: nobody makes "TMP_ix" there). The
// second user's create, updates and destroy answer 0 and leave no mark;
// while a writer of the first works, the second's work goes to a folder
// of its own (never into the first's), which its destroy removes; each
// user's next writer takes its killed work (from its own folder, which
// goes), and the first's destroy its folder.
TEST(ApiWorkFolderUsers, IndexesOfOneNameNeverWorkInOneFolderAtOnce) {
  SKIP_WITHOUT_ROOT();
  for (mode_t const mask : {mode_t{002}, mode_t{022}}) {
    SCOPED_TRACE("umask " + modeText(mask));
    Place p(01777);
    ASSERT_TRUE(p.made);
    std::string const& work = p.folder;
    std::string const first = p.own.at(kOwner), second = p.own.at(kMember);
    auto createAs = [&](uid_t uid, std::string const& dir) {
      return as(uid, mask, [&] {
        upfix::IndexHandle h(dir, "ix", work.c_str());
        std::string const failure =
            rcText(h, "create", itlIndexCreate(h.index, p.templ.c_str()));
        return failure.empty() ? update(dir, "ix", {"s0"}, work) : failure;
      });
    };
    ASSERT_EQ(createAs(kOwner, first), "");
    EXPECT_EQ(createAs(kMember, second), "");
    pid_t const writer1 = stoppedWriter(kOwner, mask, first, "ix", work, {"k1"});
    ASSERT_GT(writer1, 0);
    pid_t const writer2 =
        stoppedWriter(kMember, mask, second, "ix", work, {"k2"});
    EXPECT_GT(writer2, 0);
    // Each user's work lies in folders of its own user, never in the
    // other's (a folder sorts before what is in it).
    std::map<std::string, uid_t> folderOf;
    std::set<uid_t> working;
    for (auto const& [path, uid] : workOf(work, "TMP_ix")) {
      std::string const top = path.substr(0, path.find('/'));
      if (path == top) {
        folderOf[top] = uid;
        continue;
      }
      EXPECT_EQ(uid, folderOf[top]) << path;
      working.insert(uid);
    }
    EXPECT_EQ(working, (std::set<uid_t>{kOwner, kMember}));
    if (writer2 > 0) killChild(writer2);
    killChild(writer1);
    // The second user goes on, and its destroy leaves neither mark nor
    // folder of its own.
    EXPECT_EQ(as(kMember, mask,
                 [&] { return update(second, "ix", {"b1"}, work); }),
              "");
    EXPECT_EQ(as(kMember, mask, [&] { return found(second, "ix", work); }),
              "b1 s0 ");
    // Its killed work taken, wherever this update worked.
    for (auto const& [path, uid] : workOf(work, "TMP_ix"))
      EXPECT_NE(uid, kMember) << path << " left by the second's update";
    EXPECT_EQ(as(kMember, mask,
                 [&] {
                   upfix::IndexHandle h(second, "ix", work.c_str());
                   return rcText(h, "destroy", itlIndexDestroy(h.index));
                 }),
              "");
    EXPECT_FALSE(exists(second + "/ix.#ad"));
    for (auto const& [path, uid] : workOf(work, "TMP_ix"))
      EXPECT_NE(uid, kMember) << path << " left by the second's destroy";
    // The first's next writer takes its killed work; its destroy the rest.
    EXPECT_EQ(as(kOwner, mask, [&] { return update(first, "ix", {"a1"}, work); }),
              "");
    EXPECT_EQ(as(kOwner, mask, [&] { return found(first, "ix", work); }),
              "a1 s0 ");
    EXPECT_EQ(as(kOwner, mask,
                 [&] {
                   upfix::IndexHandle h(first, "ix", work.c_str());
                   return rcText(h, "destroy", itlIndexDestroy(h.index));
                 }),
              "");
    EXPECT_FALSE(exists(first + "/ix.#ad"));
    EXPECT_EQ(workOf(work, "TMP_ix"), (std::map<std::string, uid_t>()));
  }
}

// The index's working folder cannot be listed (an I/O error) when a
// destroy looks at it: the destroy refuses before its mark (8, reason 16
// naming the folder), the index whole; the next destroy goes through.
// (The look came after the mark, and the mark stayed.)
TEST(ApiWorkFolderUsers, ADestroyLooksAtTheWorkingFolderBeforeItsMark) {
  TempDir dir{"api_work_look", fastTempParent()};
  std::string const d = dir.path();
  std::string const templ = d + "/template.ini";
  ASSERT_TRUE(writeFile(templ,
                        "[IndexId]\nVersion = 4.6\n[Index]\nRespectCase = ON\n"
                        "[IndexV4]\nBlockMode = OFF\n"));
  {
    upfix::IndexHandle h(d, "ix");
    ASSERT_EQ(itlIndexCreate(h.index, templ.c_str()), 0);
  }
  ASSERT_EQ(update(d, "ix", {"a0"}), "");
  ASSERT_TRUE(exists(d + "/TMP_ix"));
  std::string const answer = as(0, 022, [&] {
    upfix::IndexHandle h(d, "ix");
    tilook::arm(1, EIO, "/TMP_ix", tilook::bit(tilook::Opendir));
    int const rc = itlIndexDestroy(h.index);
    tilook::disarm();
    return rcText(h, "destroy", rc);
  });
  EXPECT_NE(answer.find("rc=8 reason=16 "), std::string::npos) << answer;
  EXPECT_NE(answer.find(d + "/TMP_ix (5)"), std::string::npos) << answer;
  EXPECT_FALSE(exists(d + "/ix.#ad"));
  EXPECT_EQ(found(d, "ix"), "a0 ");
  upfix::IndexHandle h(d, "ix");
  EXPECT_EQ(itlIndexDestroy(h.index), 0) << h.context();
  EXPECT_FALSE(exists(d + "/TMP_ix"));
}

// Documents "<prefix>0" ... of `count`.
std::vector<std::string> names(char const* prefix, int count) {
  std::vector<std::string> all;
  for (int i = 0; i < count; ++i) all.push_back(prefix + std::to_string(i));
  return all;
}

// A search for "common" whose answer spills (a result of 4096 bytes, 256
// occurrences, below the index's), with the name-making operations below
// `under` recorded: the documents found, then each path.
std::string spillingSearch(std::string const& dir, std::string const& under) {
  return as(0, 022, [&] {
    upfix::IndexHandle h(dir, "ix");
    std::vector<std::string> paths;
    tikill::arm(under, 0, -1, nullptr, &paths);
    std::string out = evcall::spillingSearch(h);
    tikill::disarm();
    for (std::string const& path : paths) out += "\n" + path;
    return out;
  });
}

// The index "ix" of `dir` made from the template `templ` (written there)
// with the documents n0 ... n299, through handles whose working
// directory is `work`: "" or the failure.
std::string makeIndexOf300(std::string const& dir, std::string const& templ,
                           std::string const& work) {
  if (!writeFile(templ,
                 "[IndexId]\nVersion = 4.6\n[Index]\nRespectCase = ON\n"
                 "[IndexV4]\nBlockMode = OFF\n"))
    return "no template";
  {
    upfix::IndexHandle h(dir, "ix", work.c_str());
    int const rc = itlIndexCreate(h.index, templ.c_str());
    if (rc != 0) return rcText(h, "create", rc);
  }
  return update(dir, "ix", names("n", 300), work);
}

// A search whose answer spills to a file makes no folder: before any
// writer made the working folder it spills into the directory given, and
// into the working folder once it is there.
TEST(ApiWorkFolderUsers, ASearchSpillsIntoAFolderThatIsThereAndMakesNone) {
  TempDir dir{"api_work_spill", fastTempParent()};
  std::string const d = dir.path();
  std::string const other = d + "/other";
  std::string const templ = d + "/template.ini";
  ASSERT_TRUE(fs::create_directory(other));
  ASSERT_EQ(makeIndexOf300(d, templ, other), "");
  ASSERT_FALSE(exists(d + "/TMP_ix"));
  std::string const before = spillingSearch(d, d + "/");
  EXPECT_EQ(before.rfind("300 found\n", 0), 0u) << before;
  EXPECT_NE(before.find("\n" + d + "/voz"), std::string::npos) << before;
  EXPECT_EQ(before.find("TMP_ix"), std::string::npos) << before;
  EXPECT_FALSE(exists(d + "/TMP_ix"));
  ASSERT_EQ(update(d, "ix", {"m"}), "");
  ASSERT_TRUE(exists(d + "/TMP_ix"));
  std::string const after = spillingSearch(d, d + "/");
  EXPECT_EQ(after.rfind("301 found\n", 0), 0u) << after;
  EXPECT_NE(after.find("\n" + d + "/TMP_ix/voz"), std::string::npos) << after;
}

// A search's spill in a working directory others write in (1777, root's,
// the setgid group's) under umask 002 is its user's alone: a folder 0700
// and a part 0600 (made as the index's files, the group could replace
// what the search reads back), at a name never taken before (a folder of
// another user at its first name is passed over).
TEST(ApiWorkFolderUsers, ASearchsSpillIsItsUsersAlone) {
  TempDir dir{"api_work_spill_mode", fastTempParent()};
  std::string const d = dir.path(), work = d + "/work";
  std::string const templ = d + "/template.ini";
  ASSERT_TRUE(fs::create_directory(work));
  ASSERT_EQ(chmod(work.c_str(), 03777), 0);
  ASSERT_TRUE(fs::create_directory(work + "/voz.occ"));
  ASSERT_EQ(makeIndexOf300(d, templ, work), "");
  std::string const answer = as(0, 002, [&] {
    upfix::IndexHandle h(d, "ix", work.c_str());
    std::string modes;
    std::string const found = evcall::spillingSearch(h, [&] {
      for (auto const& e : fs::directory_iterator(work)) {
        std::string const name = e.path().filename().string();
        if (name == "voz.occ" || name.rfind("voz", 0) != 0) continue;
        struct stat folder, part;
        if (lstat(e.path().c_str(), &folder) != 0 ||
            lstat((e.path() / "0000").c_str(), &part) != 0)
          continue;
        char text[32];
        std::snprintf(text, sizeof text, "%04o %04o",
                      static_cast<unsigned>(folder.st_mode & 0777),
                      static_cast<unsigned>(part.st_mode & 0777));
        modes += std::string(" ") + text;
      }
    });
    return found + modes;
  });
  EXPECT_EQ(answer, "300 found 0700 0600");
  EXPECT_TRUE(fs::is_empty(work + "/voz.occ"));
}

// A writer killed before each operation that makes, renames or removes a
// name in the working folders ("TMP_iy" and beside it) of an index of a
// setgid group folder (2770): the member's in "TMP_iy" (umask 002), and
// the owner's in its own folder beside a "TMP_iy" the member made under
// umask 022 (as an earlier release's reader did), which the owner may
// not write in. After each kill the other user's next update and then
// the killed user's answer 0, between them they take the killed work
// (nothing of it is left), and every committed document is found; at the
// end the owner's destroy leaves nothing only root may remove. CI kills
// before each of the first 3 operations, every sixteenth after them and
// the last (every thirty-second in the sanitizer build); WORK_KILLS=all
// before each (about 45 s).
TEST(ApiWorkFolderUsers, AKilledWritersWorkTakesNoUsersNextCall) {
  SKIP_WITHOUT_ROOT();
  struct Row {
    char const* name;
    uid_t killed, other;
    bool membersFolder;  // "TMP_iy" the member's, made under umask 022
  } const rows[] = {
      {"the member's writer in TMP_iy", kMember, kOwner, false},
      {"the owner's writer beside the member's TMP_iy", kOwner, kMember, true},
  };
  char const* const all = std::getenv("WORK_KILLS");
#if defined(__SANITIZE_ADDRESS__)
  int const stride = 32;
#else
  int const stride = 16;
#endif
  for (Row const& row : rows) {
    SCOPED_TRACE(row.name);
    Place p(02770);
    ASSERT_TRUE(p.made);
    std::string const work = p.folder + "/TMP_iy";
    if (row.membersFolder) {
      ASSERT_EQ(as(kMember, 022,
                   [&] {
                     return mkdir(work.c_str(), 0777) == 0 ? "" : "no folder";
                   }),
                "");
    }
    ASSERT_EQ(as(kOwner, 002,
                 [&] {
                   upfix::IndexHandle h(p.folder, "iy");
                   std::string const failure = rcText(
                       h, "create", itlIndexCreate(h.index, p.templ.c_str()));
                   return failure.empty() ? update(p.folder, "iy", {"a0"})
                                          : failure;
                 }),
              "");
    // The killed user's update, killed before the operation `killAt` (0:
    // none) below the working folders: the operations it counted.
    auto killed = [&](int killAt, std::string const& name) {
      return as(row.killed, 002, [&] {
        tikill::arm(work, killAt, -1);
        std::string const failure =
            update(p.folder, "iy", names(name.c_str(), 40));
        int const counted = tikill::disarm();
        return failure.empty() ? std::to_string(counted) : failure;
      });
    };
    std::string const counted = killed(0, "c");
    int const operations = std::atoi(counted.c_str());
    ASSERT_GT(operations, 3) << counted;
    std::set<std::string> expected = {"a0"};
    for (int i = 0; i < 40; ++i) expected.insert("c" + std::to_string(i));
    for (int k = 1; k <= operations; ++k) {
      if (all == nullptr && k > 3 && k % stride != 0 && k != operations)
        continue;
      SCOPED_TRACE("killed before operation " + std::to_string(k) + " of " +
                   std::to_string(operations));
      std::string const killedAnswer = killed(k, "k" + std::to_string(k) + "-");
      EXPECT_EQ(killedAnswer.rfind("child ended", 0), 0u) << killedAnswer;
      std::string const others = "o" + std::to_string(k);
      EXPECT_EQ(as(row.other, 002,
                   [&] { return update(p.folder, "iy", {others}); }),
                "");
      std::string const again = "r" + std::to_string(k);
      std::string const now = as(row.killed, 002, [&] {
        std::string const failure = update(p.folder, "iy", {again});
        return failure.empty() ? found(p.folder, "iy") : failure;
      });
      for (auto const& [path, uid] : workOf(p.folder, "TMP_iy"))
        if (path != "TMP_iy") ADD_FAILURE() << "left: " << path << " of " << uid;
      expected.insert(others);
      expected.insert(again);
      for (std::string const& w : expected)
        EXPECT_NE((" " + now).find(" " + w + " "), std::string::npos)
            << w << " not in " << now;
    }
    EXPECT_EQ(as(kOwner, 002,
                 [&] {
                   upfix::IndexHandle h(p.folder, "iy");
                   return rcText(h, "destroy", itlIndexDestroy(h.index));
                 }),
              "");
    EXPECT_FALSE(exists(p.folder + "/iy.#ad"));
    EXPECT_EQ(onlyRootRemoves(p.folder), "");
  }
}

// ---- calls whose working directory fails a look ---------------------------

// The administrations and writers of "ix" in "<root>/idx" (documents a0
// and a1) through a handle given the working directory `work`; each on an
// index of its own. `done`: "" when what the call does is there.
struct WorkCall {
  char const* name;
  std::function<int(upfix::IndexHandle&, std::string const& root)> run;
  std::function<std::string(std::string const& root)> done;
};

std::string expectFound(std::string const& dir, char const* name,
                        std::string const& want) {
  std::string const got = found(dir, name);
  return got == want ? "" : dir + "/" + name + " finds " + got;
}

// Whether nothing of the name "ix" stands in `dir`.
std::string noIndexIn(std::string const& dir) {
  for (char const* left : {"/ix.ini", "/ix.#ad", "/ix"})
    if (exists(dir + left)) return dir + left + " is left";
  return "";
}

std::vector<WorkCall> const& workCalls() {
  static std::vector<WorkCall> const all = {
      {"destroy",
       [](upfix::IndexHandle& h, std::string const&) {
         return itlIndexDestroy(h.index);
       },
       [](std::string const& r) { return noIndexIn(r + "/idx"); }},
      {"clear",
       [](upfix::IndexHandle& h, std::string const&) {
         return itlIndexClear(h.index);
       },
       [](std::string const& r) { return expectFound(r + "/idx", "ix", ""); }},
      {"rename",
       [](upfix::IndexHandle& h, std::string const&) {
         return itlIndexRename(h.index, "iy");
       },
       [](std::string const& r) {
         std::string const f = noIndexIn(r + "/idx");
         return f.empty() ? expectFound(r + "/idx", "iy", "a0 a1 ") : f;
       }},
      {"move",
       [](upfix::IndexHandle& h, std::string const& r) {
         return itlIndexMove(h.index, (r + "/to").c_str());
       },
       [](std::string const& r) {
         std::string const f = noIndexIn(r + "/idx");
         return f.empty() ? expectFound(r + "/to", "ix", "a0 a1 ") : f;
       }},
      {"copy",
       [](upfix::IndexHandle& h, std::string const& r) {
         return itlIndexCopy(h.index, (r + "/to").c_str());
       },
       [](std::string const& r) {
         std::string const f = expectFound(r + "/idx", "ix", "a0 a1 ");
         return f.empty() ? expectFound(r + "/to", "ix", "a0 a1 ") : f;
       }},
      {"update",
       [](upfix::IndexHandle& h, std::string const&) {
         return upfix::addDocuments(h.index, {doc("b0")}).empty() ? 0 : 8;
       },
       [](std::string const& r) {
         return expectFound(r + "/idx", "ix", "a0 a1 b0 ");
       }},
      {"merge",
       [](upfix::IndexHandle& h, std::string const&) {
         return upfix::mergeIndex(h).empty() ? 0 : 8;
       },
       [](std::string const& r) {
         return expectFound(r + "/idx", "ix", "a0 a1 ");
       }},
  };
  return all;
}

// The folders a call may change: the index's and the target's.
std::map<std::string, std::string> pictureOf(std::string const& root) {
  std::map<std::string, std::string> all;
  for (char const* d : {"/idx", "/to"})
    for (auto const& [path, entry] : treeOf(root + d))
      all[std::string(d) + "/" + path] = entry;
  return all;
}

// `call` through a handle of `root` whose working directory is `work`, in
// a child that is `uid` (0: root) and has `before` run after the handle
// was made: "<rc> <reason> <context>".
std::string callThere(WorkCall const& call, std::string const& root,
                      std::string const& work, uid_t uid,
                      std::function<void()> const& before = nullptr) {
  return as(uid, 022, [&] {
    upfix::IndexHandle h(root + "/idx", "ix", work.c_str());
    if (before) before();
    int const rc = call.run(h, root);
    tilook::disarm();
    return std::to_string(rc) + " " +
           std::to_string(rc != 0 ? itlErrorInfoGetReasonCode(h.ei) : 0) +
           " " + h.context();
  });
}

// What `call` answered (`answer`, callThere's) and left at `root`: refused
// (8) with nothing changed, or 0 with its work done. `named` the errno the
// refusal names ("" any). "" or the fault.
std::string judgeCall(WorkCall const& call, std::string const& answer,
                      std::string const& root,
                      std::map<std::string, std::string> const& before,
                      std::string const& named) {
  std::string const what = std::string(call.name) + " answered " + answer;
  if (answer.compare(0, 2, "0 ") == 0) {
    std::string const left = call.done(root);
    return left.empty() ? "" : what + ": " + left;
  }
  if (answer.compare(0, 2, "8 ") != 0) return what;
  std::string const changed = changes(before, pictureOf(root));
  if (!changed.empty()) return what + ", yet changed:" + changed;
  if (!named.empty() && answer.find("(" + named + ")") == std::string::npos)
    return what + ": names no errno " + named;
  return "";
}

// A user keeps its index in a folder of its own and gives as the working
// directory a 2770 folder of a group it is not in. Each call refuses with
// nothing changed, naming the folder it may not enter and EACCES, or goes
// through (a copy reads no work file). A destroy wrote its mark, removed
// the engine's folder and the configuration, then answered 8/16 naming a
// work file below that folder; a clear answered so with the index emptied
// and its mark left; a move answered 4 with the index moved and its mark
// and files left behind.
TEST(ApiWorkFolderUsers, ACallWhoseWorkingDirectoryItMayNotEnterChangesNothing) {
  SKIP_WITHOUT_ROOT();
  gid_t const otherGroup = kGroup + 9;
  for (WorkCall const& call : workCalls()) {
    TempDir dir{"api_work_enter", fastTempParent()};
    std::string const root = dir.path(), work = root + "/other";
    std::string const templ = root + "/template.ini";
    ASSERT_TRUE(writeFile(templ,
                          "[IndexId]\nVersion = 4.6\n[Index]\nRespectCase = ON\n"
                          "[IndexV4]\nBlockMode = OFF\n"));
    ASSERT_EQ(chmod(root.c_str(), 0755), 0);
    ASSERT_EQ(chmod(templ.c_str(), 0644), 0);
    for (char const* d : {"/idx", "/to"}) {
      ASSERT_TRUE(fs::create_directory(root + d));
      ASSERT_EQ(chown((root + d).c_str(), kOwner, kGroup), 0);
    }
    ASSERT_TRUE(fs::create_directory(work));
    ASSERT_EQ(chown(work.c_str(), 0, otherGroup), 0);
    ASSERT_EQ(chmod(work.c_str(), 02770), 0);
    ASSERT_EQ(as(kOwner, 022, [&] {
                upfix::IndexHandle h(root + "/idx", "ix", "");
                std::string f =
                    rcText(h, "create", itlIndexCreate(h.index, templ.c_str()));
                return f.empty() ? upfix::addDocuments(h.index, {doc("a0"), doc("a1")})
                                 : f;
              }),
              "");
    auto const before = pictureOf(root);
    std::string const answer = callThere(call, root, work, kOwner);
    EXPECT_EQ(judgeCall(call, answer, root, before, "13"), "");
  }
}

// The working directory fails each look a call makes at it or below it
// (an I/O error, injected), or is gone once the handle was given it (no
// such file of a parent of the working folder): each call refuses with
// nothing changed, or answers 0 with its work done. A failure that only a
// look after the call's mark meets (the same look passed before it) is
// what a disk that fails there mid-way does: the mark stays, and the
// next handle finishes the call, as after a kill (a move past its commit
// answers 4, the index moved, and the next handle of its name at the
// source takes what the source kept).
TEST(ApiWorkFolderUsers, ACallWhoseWorkingDirectoryFailsALookChangesNothing) {
  TempDir dir{"api_work_fails", fastTempParent()};
  std::string const root = dir / "r", golden = dir / "g";
  std::string const work = root + "/work";
  for (char const* d : {"/idx", "/to", "/work"})
    ASSERT_TRUE(fs::create_directories(root + d));
  std::string const templ = dir / "template.ini";
  ASSERT_TRUE(writeFile(templ,
                        "[IndexId]\nVersion = 4.6\n[Index]\nRespectCase = ON\n"
                        "[IndexV4]\nBlockMode = OFF\n"));
  {
    upfix::IndexHandle h(root + "/idx", "ix", work.c_str());
    ASSERT_EQ(itlIndexCreate(h.index, templ.c_str()), 0) << h.context();
    ASSERT_EQ(upfix::addDocuments(h.index, {doc("a0"), doc("a1")}), "");
  }
  ASSERT_TRUE(exists(work + "/TMP_ix"));
  // The index's records name its folder: every run is at the same place.
  fs::rename(root, golden);
  auto const fresh = [&] {
    fs::remove_all(root);
    fs::copy(golden, root, fs::copy_options::recursive);
  };
  char const* kills = std::getenv("WORK_KILLS");
  bool const every = kills != nullptr && std::strcmp(kills, "all") == 0;
  int runs = 0, afterMark = 0;
  for (WorkCall const& call : workCalls()) {
    // The looks the call makes there, counted in one run.
    fresh();
    std::string const count = as(0, 022, [&] {
      upfix::IndexHandle h(root + "/idx", "ix", work.c_str());
      tilook::armWithin(0, EIO, work);
      int const rc = call.run(h, root);
      int const looks = tilook::disarm();
      return rc == 0 ? std::to_string(looks) : "answered " + std::to_string(rc);
    });
    // A copy reads no work file: none.
    int const looks = std::atoi(count.c_str());
    ASSERT_EQ(count, std::to_string(looks)) << call.name;
    std::printf("%s: %d looks in the working directory\n", call.name, looks);
    // Every look of an administration; of a writer's many (an update's
    // cycle) the first, every eighth and the last unless WORK_KILLS=all
    // (the sanitizer build, many times slower: the first four, every
    // sixteenth and the last); then (0) the working directory gone.
#if defined(__SANITIZE_ADDRESS__)
    int const first = 4, stride = 16;
#else
    int const first = 12, stride = 8;
#endif
    std::vector<int> faults;
    for (int k = 1; k <= looks; ++k)
      if (every || k <= first || k % stride == 0 || k == looks)
        faults.push_back(k);
    faults.push_back(0);
    for (int k : faults) {
      fresh();
      auto const before = pictureOf(root);
      std::string const answer = callThere(call, root, work, 0, [&] {
        if (k == 0) fs::remove_all(work);
        else tilook::armWithin(k, EIO, work);
      });
      ++runs;
      std::string fault;
      if (answer.compare(0, 2, "4 ") == 0) {
        // A move whose commit was made: what its source kept goes with the
        // next handle of the name there.
        found(root + "/idx", "ix");
        fault = call.done(root);
      } else if (answer.compare(0, 2, "8 ") == 0 &&
                 exists(root + "/idx/ix.#ad")) {
        // Past the mark: the next handle finishes the call.
        ++afterMark;
        std::string const again = callThere(call, root, work, 0);
        if (again.compare(0, 2, "0 ") != 0 &&
            again.compare(0, 6, "8 100 ") != 0)
          fault = "past its mark, then " + again;
        else
          fault = call.done(root);
      } else {
        fault = judgeCall(call, answer, root, before, "");
      }
      EXPECT_EQ(fault, "") << call.name << " with "
                           << (k != 0 ? "look " + std::to_string(k) + " of " +
                                            std::to_string(looks) + " failing"
                                      : std::string("its working directory gone"))
                           << ": " << answer;
    }
  }
  std::printf("%d calls, %d failed past their mark\n", runs, afterMark);
}

}  // namespace
