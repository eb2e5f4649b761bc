// Killed work in a working folder shared by a group. Two users of one group
// wrote an index in a setgid folder in turn, each with umask 002; the
// first's run was killed in an update. Its record was made 0600 and its
// cycle folder 0700 whatever the umask: the second user's runs returned 0
// and left the killed work (the record, the cycle folder and the engine's
// files in it) for good, since they could neither lock the record nor
// empty the folder. Now everything a writer makes in the working folder
// takes the modes of the index's own files (0660, 0770, less the umask)
// and the setgid folder's group, and the next writer takes killed work
// whoever ran it.
#include <gtest/gtest.h>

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
#include "ti_test_util.hpp"
#include "update_fixture.hpp"

namespace {

namespace fs = std::filesystem;

// Numeric ids of no account: a group and two users in it.
constexpr gid_t kGroup = 61000;
constexpr uid_t kFirst = 61001, kSecond = 61002;

// A setgid folder "shared" (of kGroup when run as root, 02775) that holds
// the index "ix" and its working folder "TMP_ix", in a fresh folder every
// user may pass through.
struct SharedFolder {
  TempDir dir{"api_group_work", fastTempParent()};
  std::string folder = dir / "shared";
  std::string work = folder + "/TMP_ix";
  std::string templ = dir / "template.ini";
  bool made = fs::create_directory(folder) &&
              writeFile(templ,
                        "[IndexId]\nVersion = 4.6\n[Index]\nRespectCase = ON\n"
                        "[IndexV4]\nBlockMode = OFF\nPoolSize = 8\n") &&
              chmod(templ.c_str(), 0644) == 0 &&
              chmod(dir.path().c_str(), 0755) == 0 &&
              (geteuid() != 0 || chown(folder.c_str(), 0, kGroup) == 0) &&
              chmod(folder.c_str(), 02775) == 0;
};

// Becomes the user `uid` of the group kGroup (as root; otherwise stays
// who it is) with the umask `mask`: false when it cannot.
bool become(uid_t uid, mode_t mask) {
  umask(mask);
  if (geteuid() != 0) return true;
  gid_t const groups[] = {kGroup};
  return setgroups(1, groups) == 0 && setgid(kGroup) == 0 && setuid(uid) == 0;
}

upfix::Document doc(std::string const& name) {
  return upfix::Document(name, ItlEnDocumentFormat_Text,
                         "common words of " + name + " w" + name + "x");
}

// The documents "<prefix>0" ... of `count`.
std::vector<std::string> names(char const* prefix, int count) {
  std::vector<std::string> all;
  for (int i = 0; i < count; ++i) all.push_back(prefix + std::to_string(i));
  return all;
}

// Runs `body` in a child that is the user `uid` with the umask `mask`:
// its exit code (0: `body` returned ""; its failure goes to stderr), -1
// when it did not exit.
int runAs(uid_t uid, mode_t mask, std::function<std::string()> const& body) {
  pid_t const pid = fork();
  if (pid == 0) {
    std::string failure = become(uid, mask) ? body() : "cannot become user";
    if (!failure.empty()) std::fprintf(stderr, "%s\n", failure.c_str());
    _exit(failure.empty() ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Where a stopped update stops.
enum class Stop {
  BeforeProcessing,  // the engine's pool (8 KB) has spilled runs into the
                     // cycle folder
  BeforeCommit,      // processed: the name maps' sorted files and shadows
};

// A child that is the user `uid` with the umask `mask` and runs an update
// of the index in `shared` with the documents `names`, stopped at `stop`:
// the child, once the stop is reached, or -1. The caller kills it.
pid_t stoppedUpdate(SharedFolder const& shared, uid_t uid, mode_t mask,
                    std::vector<std::string> const& names,
                    Stop stop = Stop::BeforeProcessing) {
  int ready[2];
  if (pipe(ready) != 0) return -1;
  pid_t const pid = fork();
  if (pid == 0) {
    close(ready[0]);
    if (!become(uid, mask)) _exit(2);
    upfix::IndexHandle h(shared.folder);
    ItlTyIndexUpdateHandle update = nullptr;
    ItlTyDocumentIDHandle id = nullptr;
    int rc = itlHandleNewIndexUpdate(h.index, &update);
    if (rc < 8) rc = itlHandleNewDocumentID(h.index, &id);
    for (size_t i = 0; rc < 8 && i < names.size(); ++i) {
      upfix::Document const d = doc(names[i]);
      ItlTyCCSID ccsid = 1208;
      rc = itlDocumentIDSetName(id, d.name.data(),
                                static_cast<uint32_t>(d.name.size()));
      if (rc < 8)
        rc = itlIndexUpdateDocument(update, id, d.format, nullptr,
                                    d.bytes.data(),
                                    static_cast<uint32_t>(d.bytes.size()),
                                    &ccsid, "en_US");
    }
    if (rc < 8 && stop == Stop::BeforeCommit)
      rc = itlIndexUpdateProcess(update);
    if (rc >= 8) {
      std::fprintf(stderr, "the update failed: %s\n",
                   upfix::describe(h.ei, "update", rc).c_str());
      _exit(1);
    }
    (void)!write(ready[1], "s", 1);
    for (;;) pause();
  }
  close(ready[1]);
  char c = 0;
  bool const stopped = read(ready[0], &c, 1) == 1;
  close(ready[0]);
  if (!stopped) {
    waitpid(pid, nullptr, 0);
    return -1;
  }
  return pid;
}

void killChild(pid_t pid) {
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

// Every entry below `root` ("a/b"), with its lstat.
std::map<std::string, struct stat> entriesBelow(std::string const& root) {
  std::map<std::string, struct stat> all;
  for (auto const& e : fs::recursive_directory_iterator(root)) {
    struct stat st;
    if (lstat(e.path().c_str(), &st) == 0)
      all[e.path().lexically_relative(root).string()] = st;
  }
  return all;
}

// Creates the index "ix" in `shared` as the user `uid` (umask 002) with
// the documents `names` committed: the child's exit code.
int createAs(SharedFolder const& shared, uid_t uid,
             std::vector<std::string> const& names) {
  return runAs(uid, 002, [&]() -> std::string {
    upfix::IndexHandle h(shared.folder);
    int const rc = itlIndexCreate(h.index, shared.templ.c_str());
    if (rc >= 8) return upfix::describe(h.ei, "itlIndexCreate", rc);
    std::vector<upfix::Document> docs;
    for (std::string const& name : names) docs.push_back(doc(name));
    return upfix::addDocuments(h.index, docs);
  });
}

// A cycle folder "ix.XXXXXX" of `work` with its record and the engine's
// work in it.
bool holdsCycleWithWork(std::string const& work) {
  for (auto const& [path, st] : entriesBelow(work))
    if (S_ISDIR(st.st_mode) && path.find('/') == std::string::npos &&
        fs::exists(work + "/" + path + "/owner") &&
        std::distance(fs::directory_iterator(work + "/" + path),
                      fs::directory_iterator()) > 1)
      return true;
  return false;
}

// An update of `docs` committed by the user `uid` (umask 002) through an
// index handle of its own: the child's exit code.
int updateAs(SharedFolder const& shared, uid_t uid,
             std::vector<std::string> const& docs) {
  return runAs(uid, 002, [&] {
    upfix::IndexHandle h(shared.folder);
    std::vector<upfix::Document> all;
    for (std::string const& name : docs) all.push_back(doc(name));
    return upfix::addDocuments(h.index, all);
  });
}

uint64_t documentsIn(SharedFolder const& shared) {
  upfix::IndexHandle h(shared.folder);
  uint64_t count = 0;
  EXPECT_EQ(itlIndexObtainNumberOfDocuments(h.index, &count), 0)
      << h.context();
  return count;
}

TEST(ApiWorkFolderGroup, TheNextWriterOfTheGroupTakesAnotherUsersKilledWork) {
  if (geteuid() != 0)
    GTEST_SKIP() << "needs root to run as two users of one group";
  SharedFolder shared;
  ASSERT_TRUE(shared.made);
  ASSERT_EQ(createAs(shared, kFirst, {"a0", "a1"}), 0);
  // The first user's run killed in an update, its work in the folder.
  pid_t const first = stoppedUpdate(shared, kFirst, 002, names("k", 300));
  ASSERT_GT(first, 0);
  killChild(first);
  ASSERT_TRUE(holdsCycleWithWork(shared.work));
  for (auto const& [path, st] : entriesBelow(shared.work))
    EXPECT_EQ(st.st_uid, kFirst) << path;
  // The second user's run takes it and commits.
  EXPECT_EQ(updateAs(shared, kSecond, {"b0"}), 0);
  for (auto const& [path, st] : entriesBelow(shared.work))
    ADD_FAILURE() << "work left: " << path << " of user " << st.st_uid
                  << ", mode " << std::oct << (st.st_mode & 07777);
  EXPECT_EQ(documentsIn(shared), 3u);
}

// Killed work this user may not take: its records 0600 and its cycle
// folder 0700 (as an older version made them, or another user's under a
// stricter umask), or work in a sticky folder (as the system's temporary
// folder is) that is neither this user's nor the folder's, whose cycle
// folder it could only empty. The next writer of the group commits,
// returns 0 and removes nothing of it; its own user's next run takes it.
TEST(ApiWorkFolderGroup, WorkAnotherUserMayNotTakeStaysWholeAndFailsNoRun) {
  if (geteuid() != 0)
    GTEST_SKIP() << "needs root to run as two users of one group";
  // Each closes the killed work of `work` to the second user.
  auto const closeRecords = [](std::string const& work) {
    for (auto const& [path, st] : entriesBelow(work)) {
      size_t const slash = path.find('/');
      bool const cycle = S_ISDIR(st.st_mode) && slash == std::string::npos;
      bool const record =
          slash == std::string::npos
              ? path.size() > 4 && path.compare(path.size() - 4, 4, ".own") == 0
              : path.substr(slash + 1) == "owner";
      if ((cycle || record) &&
          chmod((work + "/" + path).c_str(), cycle ? 0700 : 0600) != 0)
        return false;
    }
    return true;
  };
  auto const makeSticky = [](std::string const& work) {
    return chmod(work.c_str(), 03777) == 0;
  };
  struct Case {
    char const* name;
    std::function<bool(std::string const&)> close;
  } const cases[] = {
      {"records 0600 and a cycle folder 0700", closeRecords},
      {"a sticky working folder", makeSticky},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.name);
    SharedFolder shared;
    ASSERT_TRUE(shared.made);
    ASSERT_EQ(createAs(shared, kFirst, {"a0"}), 0);
    pid_t const first = stoppedUpdate(shared, kFirst, 002, names("k", 300));
    ASSERT_GT(first, 0);
    killChild(first);
    ASSERT_TRUE(holdsCycleWithWork(shared.work));
    ASSERT_TRUE(c.close(shared.work));
    auto const left = entriesBelow(shared.work);
    EXPECT_EQ(updateAs(shared, kSecond, {"b0"}), 0);
    auto const after = entriesBelow(shared.work);
    for (auto const& [path, st] : left)
      EXPECT_EQ(after.count(path), 1u) << "removed: " << path;
    EXPECT_EQ(updateAs(shared, kFirst, {"a1"}), 0);
    for (auto const& [path, st] : entriesBelow(shared.work))
      ADD_FAILURE() << "work left after its own user's run: " << path;
    EXPECT_EQ(documentsIn(shared), 3u);
  }
}

// The kinds of entry a writer makes in the working folder and the modes
// each takes under a umask: the records, the cycle folders and the
// engine's files and folders in them follow the umask as the index's own
// files and folders do (0660, 0770), and every entry takes the setgid
// folder's group (kGroup as root); folders keep the setgid bit. The name
// maps' work files are copies of the index's maps or made anew: the
// copies and the shadows take the umask as the maps do.
TEST(ApiWorkFolderGroup, EveryEntryOfTheWorkingFolderFollowsTheUmask) {
  struct Kind {
    char const* name;
    bool folder;
    std::set<mode_t> under002, under022;
  };
  Kind const kinds[] = {
      {"cycle folder", true, {0770}, {0750}},
      {"cycle folder's record", false, {0660}, {0640}},
      {"engine's folder in a cycle", true, {0770}, {0750}},
      {"engine's file in a cycle", false, {0660}, {0640}},
      {"tag's record", false, {0660}, {0640}},
      {"name map's work file", false, {0660}, {0640}},
  };
  // The kind of the entry `path` of the working folder.
  auto kindOf = [](std::string const& path, bool folder) -> std::string {
    size_t const slash = path.find('/');
    if (slash == std::string::npos) {
      if (folder) return "cycle folder";
      if (path.size() > 4 && path.compare(path.size() - 4, 4, ".own") == 0)
        return "tag's record";
      return "name map's work file";
    }
    if (path.substr(slash + 1) == "owner") return "cycle folder's record";
    return folder ? "engine's folder in a cycle" : "engine's file in a cycle";
  };
  for (mode_t const mask : {mode_t{002}, mode_t{022}}) {
    SCOPED_TRACE(mask == 002 ? "umask 002" : "umask 022");
    SharedFolder shared;
    ASSERT_TRUE(shared.made);
    ASSERT_EQ(createAs(shared, kFirst, {"a0"}), 0);
    // The work of an update stopped before its processing and before its
    // commit.
    std::map<std::string, struct stat> found;
    for (Stop const stop : {Stop::BeforeProcessing, Stop::BeforeCommit}) {
      pid_t const writer =
          stoppedUpdate(shared, kFirst, mask, names("k", 300), stop);
      ASSERT_GT(writer, 0);
      for (auto const& entry : entriesBelow(shared.work)) found.insert(entry);
      killChild(writer);
    }
    struct stat folder;
    ASSERT_EQ(stat(shared.folder.c_str(), &folder), 0);
    std::set<std::string> seen;
    for (auto const& [path, st] : found) {
      bool const isFolder = S_ISDIR(st.st_mode);
      std::string const kind = kindOf(path, isFolder);
      seen.insert(kind);
      for (Kind const& k : kinds) {
        if (kind != k.name) continue;
        EXPECT_EQ(k.folder, isFolder) << path;
        std::set<mode_t> const& allowed = mask == 002 ? k.under002 : k.under022;
        EXPECT_EQ(allowed.count(st.st_mode & 0777), 1u)
            << kind << " " << path << ": mode " << std::oct
            << (st.st_mode & 0777);
        if (isFolder) {
          EXPECT_NE(st.st_mode & S_ISGID, 0u) << kind << " " << path;
        }
      }
      EXPECT_EQ(st.st_gid, folder.st_gid) << kind << " " << path;
    }
    for (Kind const& k : kinds)
      EXPECT_EQ(seen.count(k.name), 1u) << "no " << k.name << " was made";
  }
}

}  // namespace
