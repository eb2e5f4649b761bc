// The commit lock of an index directory and fork() from other threads. A
// commit's descriptor was registered for its release in a child of fork()
// only once its flock was granted: a child that another thread made while
// the commit waited kept the lock and the writer's announcement, and held
// the directory for as long as it lived once the committing process died.
// And this thread's list of the directories it holds exclusively stopped
// recording past 16 entries without a word: a shared lock of the 17th
// directory then waited for the thread's own exclusive lock for ever.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "commit_lock_probe.hpp"
#include "itl_index_commit.hpp"
#include "itl_index_location.hpp"
#include "itl_kept_directory.hpp"
#include "ti_test_util.hpp"

namespace {

using Clock = std::chrono::steady_clock;

// Waits until `done` or 10 s; whether `done` came.
template <class Done>
bool within(Done done) {
  Clock::time_point const end = Clock::now() + std::chrono::seconds(10);
  while (!done()) {
    if (Clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// The exit code of `pid` within 30 s; -1 when it had to be killed.
int reap(pid_t pid) {
  Clock::time_point const end = Clock::now() + std::chrono::seconds(30);
  for (;;) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid)
      return WIFEXITED(status) ? WEXITSTATUS(status) : 100;
    if (Clock::now() > end) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

// A process W whose thread waits for the exclusive lock (announced, behind
// the test's shared lock) while W's main thread forks a child C. Then the
// test lets the lock go to W's thread and kills W: neither the lock nor the
// announcement may stay with C.
TEST(IndexLockFork, AChildMadeWhileACommitWaitsKeepsNothingOfIt) {
  TempDir dir("index_lock_fork");
  std::string const path = dir.path();
  auto holding = std::make_unique<ItlClIndexCommitLock>(path.c_str(), "ix", false);
  int toTest[2];
  ASSERT_EQ(pipe(toTest), 0);
  pid_t const writer = fork();
  ASSERT_GE(writer, 0);
  if (writer == 0) {
    close(toTest[0]);
    std::thread committing([&] {
      ItlClIndexCommitLock lock(path.c_str(), "ix", true);
      char const got = 'g';
      (void)!write(toTest[1], &got, 1);
      for (;;) pause();
    });
    if (!within([&] { return writerAnnounced(path, "ix"); })) _exit(2);
    // The child tells its pid itself: once it runs, the fork handlers
    // have run in it.
    if (fork() == 0) {
      pid_t const self = getpid();
      (void)!write(toTest[1], &self, sizeof self);
      for (;;) pause();
    }
    committing.join();
    _exit(0);
  }
  close(toTest[1]);
  pid_t child = -1;
  ASSERT_EQ(read(toTest[0], &child, sizeof child),
            static_cast<ssize_t>(sizeof child));
  ASSERT_GT(child, 0);
  holding.reset();
  char got = 0;
  EXPECT_EQ(read(toTest[0], &got, 1), 1);  // W's thread holds the lock
  EXPECT_FALSE(exclusiveFree(path, "ix"));
  kill(writer, SIGKILL);
  waitpid(writer, nullptr, 0);
  EXPECT_EQ(kill(child, 0), 0) << "the child lives on";
  EXPECT_TRUE(exclusiveFree(path, "ix")) << "the child kept the commit's lock";
  EXPECT_FALSE(writerAnnounced(path, "ix"))
      << "the child kept the commit's announcement";
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  close(toTest[0]);
}

// One thread holds the exclusive locks of 40 directories (an
// administration may touch many); a shared lock it then asks for on any of
// them takes nothing instead of waiting for itself, and once they are
// given back its shared locks lock again. In a child, so that a hang fails
// the test.
TEST(IndexLockFork, AThreadHoldsAnyNumberOfExclusiveLocks) {
  TempDir dir("index_lock_many");
  constexpr int kDirectories = 40;
  std::vector<std::string> paths;
  for (int i = 0; i < kDirectories; ++i) {
    paths.push_back(dir / ("d" + std::to_string(i)));
    ASSERT_EQ(mkdir(paths.back().c_str(), 0770), 0);
  }
  pid_t const pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    int failed = 0;
    for (int round = 0; round < 2; ++round) {
      std::vector<std::unique_ptr<ItlClIndexCommitLock>> held;
      for (std::string const& p : paths)
        held.push_back(std::make_unique<ItlClIndexCommitLock>(p.c_str(), "ix", true));
      for (std::string const& p : paths) {
        ItlClIndexLocation location("ix", p.c_str(), nullptr);
        ItlClIndexCommitLock reading(location, false);
        if (exclusiveFree(p, "ix")) failed = 1;
      }
      // Given back in another order than taken.
      for (int i = 0; i < kDirectories; i += 2) held[i].reset();
      held.clear();
      for (std::string const& p : paths)
        if (!exclusiveFree(p, "ix")) failed = 1;
      // Nothing listed is left: a shared lock locks again.
      ItlClIndexLocation location("ix", paths.back().c_str(), nullptr);
      ItlClIndexCommitLock reading(location, false);
      if (exclusiveFree(paths.back(), "ix")) failed = 1;
    }
    _exit(failed);
  }
  EXPECT_EQ(reap(pid), 0) << "-1: the shared lock waited for its own thread";
}

}  // namespace
