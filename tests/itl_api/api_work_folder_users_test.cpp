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

#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "itl_api.h"
#include "search_names.hpp"
#include "ti_child_process.hpp"
#include "ti_look_faults.hpp"
#include "ti_name_kills.hpp"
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

// Runs `body` in a child that is the user `uid` with the umask `mask`
// (`uid` 0: the child stays who it is): its answer, "" or the failure.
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
  upfix::IndexHandle h(dir, name, work.empty() ? nullptr : work.c_str());
  sprobe::Names names;
  std::string const failure =
      sprobe::searchNames(h.index, nullptr, h.ctx, h.ei, "common", names);
  if (!failure.empty()) return failure;
  std::string all;
  for (std::string const& n : names) all += n + " ";
  return all;
}

// Every entry below `root` with its kind and mode, owner, inode and bytes.
std::map<std::string, std::string> treeOf(std::string const& root) {
  std::map<std::string, std::string> all;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(
           root, fs::directory_options::skip_permission_denied, ec);
       it != fs::recursive_directory_iterator(); it.increment(ec)) {
    struct stat st;
    if (lstat(it->path().c_str(), &st) != 0) continue;
    all[it->path().lexically_relative(root).string()] =
        std::to_string(st.st_mode) + " " + std::to_string(st.st_uid) + " " +
        std::to_string(st.st_ino) + " " +
        (S_ISREG(st.st_mode) ? readFile(it->path().string()) : "");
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
// owner's destroy at the end leaves nothing that only root may remove,
// and no mark.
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
    EXPECT_EQ(onlyRootRemoves(p.folder), "");
  }
}

}  // namespace
