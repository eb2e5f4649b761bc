// A build a killed cycle left in an index directory shared by a group is
// taken by the next cycle of the index, whoever ran it. Its lock file
// "<build>.lck" was made 0600 whatever the umask: a cycle of another user
// of the group (umask 002) could not open it for its lock and passed the
// dead build over for good. Now it is made as the index's other files
// (0660 less the umask), with the build folder 0770 and its owner file
// 0660.
#include <gtest/gtest.h>

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "calls/voz_gtrcreate.hpp"
#include "files/voz_names.hpp"
#include "files/voz_status.hpp"
#include "ti_test_util.hpp"

namespace {

namespace fs = std::filesystem;

// Numeric ids of no account: a group and two users in it.
constexpr gid_t kGroup = 61000;
constexpr uid_t kFirst = 61001, kSecond = 61002;

// Runs `body` in a child that is the user `uid` of kGroup with umask 002:
// its exit code (`body`'s answer), -1 when it did not exit.
int runAs(uid_t uid, std::function<int()> const& body) {
  std::fflush(stdout);
  std::fflush(stderr);
  pid_t const pid = fork();
  if (pid == 0) {
    umask(002);
    gid_t const groups[] = {kGroup};
    if (setgroups(1, groups) != 0 || setgid(kGroup) != 0 || setuid(uid) != 0)
      _exit(100);
    _exit(body());
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(BuildLockGroup, AnotherUserOfTheGroupTakesAKilledCyclesBuild) {
  if (geteuid() != 0)
    GTEST_SKIP() << "needs root to run as two users of one group";
  TempDir dir("build_lock_group", fastTempParent());
  std::string const index = dir / "shared";
  ASSERT_TRUE(fs::create_directory(index));
  ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
  ASSERT_EQ(chown(index.c_str(), 0, kGroup), 0);
  ASSERT_EQ(chmod(index.c_str(), 02775), 0);
  // The first user's cycle: its build made, locked and marked, some work
  // in it, then its end without a word (a kill).
  ASSERT_EQ(runAs(kFirst,
                  [&] {
                    char name[VOZ_FNAME_LEN];
                    GTRSTATUS st{};
                    if (vozCreateTempDir(name, index.c_str(), "ix", &st) != 0)
                      return 1;
                    std::string const build = index + "/" + name;
                    if (vozLockBuild(build.c_str()) < 0 ||
                        vozMarkBuildOwner(index.c_str(), name, "ix") != 0)
                      return 2;
                    fs::create_directory(build + "/Fullmain");
                    std::ofstream(build + "/Fullmain/voz.KEY") << "key";
                    return 0;
                  }),
            0);
  std::vector<std::string> left;
  for (auto const& e : fs::directory_iterator(index)) {
    left.push_back(e.path().filename());
    struct stat st;
    ASSERT_EQ(lstat(e.path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, S_ISDIR(st.st_mode) ? 0770u : 0660u)
        << e.path();
    EXPECT_EQ(st.st_gid, kGroup) << e.path();
  }
  ASSERT_EQ(left.size(), 2u) << "the build and its lock file";
  // The second user's next cycle takes it.
  ASSERT_EQ(runAs(kSecond,
                  [&] {
                    vozRemoveUnfinishedBuilds(index.c_str(), "ix");
                    return 0;
                  }),
            0);
  for (auto const& e : fs::directory_iterator(index))
    ADD_FAILURE() << "left: " << e.path();
}

// Every entry of a build, as any user (root or not) can see it: the
// build folder 0770 and its lock file and owner file 0660, less the
// umask, each with the group of the setgid folder that holds them (a
// group of this user's other than its primary one where it has one, so
// that the group is seen to come from the folder), folders keeping the
// setgid bit. The test of two users above needs root; this one runs as
// whoever runs the tests.
TEST(BuildLockGroup, ABuildsEntriesFollowTheUmaskAndTheFoldersGroup) {
  // A group this process may give its folder that is not its primary one.
  gid_t group = getegid();
  if (geteuid() == 0) {
    group = kGroup;
  } else {
    gid_t groups[64];
    int const count = getgroups(64, groups);
    for (int i = 0; i < count; ++i)
      if (groups[i] != group) {
        group = groups[i];
        break;
      }
  }
  for (mode_t const mask : {mode_t{002}, mode_t{022}, mode_t{077}}) {
    SCOPED_TRACE("umask 0" + std::to_string(mask >> 3) +
                 std::to_string(mask & 7));
    TempDir dir("build_lock_mode", fastTempParent());
    std::string const index = dir / "shared";
    ASSERT_TRUE(fs::create_directory(index));
    ASSERT_EQ(chown(index.c_str(), geteuid(), group), 0);
    ASSERT_EQ(chmod(index.c_str(), 02770), 0);
    std::fflush(stdout);
    pid_t const pid = fork();
    if (pid == 0) {
      umask(mask);
      char name[VOZ_FNAME_LEN];
      GTRSTATUS st{};
      if (vozCreateTempDir(name, index.c_str(), "ix", &st) != 0) _exit(1);
      if (vozLockBuild((index + "/" + name).c_str()) < 0 ||
          vozMarkBuildOwner(index.c_str(), name, "ix") != 0)
        _exit(2);
      _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    int seen = 0;
    for (auto const& e : fs::recursive_directory_iterator(index)) {
      struct stat st;
      ASSERT_EQ(lstat(e.path().c_str(), &st), 0);
      bool const folder = S_ISDIR(st.st_mode);
      EXPECT_EQ(st.st_mode & 0777, (folder ? 0770u : 0660u) & ~mask)
          << e.path();
      EXPECT_EQ(st.st_gid, group) << e.path();
      if (folder) {
        EXPECT_NE(st.st_mode & S_ISGID, 0u) << e.path();
      }
      ++seen;
    }
    EXPECT_EQ(seen, 3) << "the build, its lock file and its owner file";
  }
}

}  // namespace
