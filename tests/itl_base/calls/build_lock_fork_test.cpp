// The build lock "<build>.lck" is the process's that took it, never a
// child's of fork(): a cycle that forked a worker and died leaves its
// build to the next cycle's removal while the worker lives on (once the
// worker's copy of the description kept the dead build "live" until the
// worker ended).
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "calls/voz_gtrcreate.hpp"
#include "ti_test_util.hpp"

namespace {

namespace fs = std::filesystem;

TEST(BuildLock, AChildOfADeadCycleKeepsNoBuildLive) {
  TempDir dir("build_lock_fork");
  std::string const build = dir / "ix!001";
  fs::create_directories(build + "/Fullmain");
  std::ofstream(build + "/Fullmain/voz.KEY") << "key";
  ASSERT_EQ(vozMarkBuildOwner(dir.path().c_str(), "ix!001", "ix"), 0);
  int ready[2], hold[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(hold), 0);
  std::fflush(stdout);
  std::fflush(stderr);
  pid_t const cycle = fork();
  ASSERT_GE(cycle, 0);
  if (cycle == 0) {
    // The cycle: its lock, a worker that outlives it, its death.
    if (vozLockBuild(build.c_str()) < 0) _exit(1);
    if (fork() == 0) {
      close(hold[1]);
      char const c = 'w';
      (void)!write(ready[1], &c, 1);
      char end = 0;
      (void)!read(hold[0], &end, 1);  // until the test ends
      _exit(0);
    }
    _exit(0);
  }
  close(hold[0]);
  close(ready[1]);
  int status = 0;
  ASSERT_EQ(waitpid(cycle, &status, 0), cycle);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  char c = 0;
  ASSERT_EQ(read(ready[0], &c, 1), 1);  // the worker lives
  vozRemoveUnfinishedBuilds(dir.path().c_str(), "ix");
  EXPECT_FALSE(fs::exists(build)) << "the worker kept the dead cycle's build";
  int const lock = vozLockBuild(build.c_str());
  EXPECT_GE(lock, 0) << "the worker holds the build lock";
  vozUnlockBuild(build.c_str(), lock);
  close(hold[1]);
  close(ready[0]);
}

}  // namespace
