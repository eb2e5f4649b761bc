// A daemon that forks workers while its threads call the library, with the
// trace on: three threads commit, search and count, each through handles of
// its own, while the main thread forks again and again, and every child
// makes its own handles at once and counts and searches (its first traced
// call, its first allocation, its own locks of the index). A fork taken
// while another thread held the trace ring's lock gave a child that waited
// for ever in its first traced call (17 of 420 before); so did one taken
// while another thread changed the table of a memory handler without
// reallocate. No child may hang or fail: the parent waits for each child's
// end (a pipe only the child holds open), and a child not ended a minute
// after its fork is taken for hung and killed, so that a hang fails the
// test instead of stopping it.
//
// FORK_ROUNDS sets the forks of each case (100 by default; thousands by
// hand): without the trace rings' fork handlers a child hung within the
// first 5 forks, without the memory handler table's within the first 50
// (four runs each). The trace file is emptied after every call, so that a
// run killed by its time limit leaves little of it. Skipped in sanitized
// builds, whose allocator a fork beside threads can leave locked in the
// child.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "cos_trace.hpp"
#include "itl_api.h"
#include "search_probe.hpp"
#include "update_fixture.hpp"

namespace {

using Clock = std::chrono::steady_clock;

int forkRounds() {
  char const* text = std::getenv("FORK_ROUNDS");
  int const rounds = text != nullptr ? std::atoi(text) : 0;
  return rounds > 0 ? rounds : 100;
}

// A child's own work: handles of its own, a count and a search. Its exit
// code: 0, or 1 when a call failed.
int childWork(std::string const& dir) {
  upfix::IndexHandle h(dir);
  uint64_t count = 0;
  if (h.index == nullptr ||
      itlIndexObtainNumberOfDocuments(h.index, &count) >= 8 || count < 2)
    return 1;
  sprobe::Names names;
  if (!sprobe::searchNames(h.index, nullptr, h.ctx, h.ei, "common", names)
           .empty() ||
      names.size() < 2)
    return 1;
  return 0;
}

// A forked child running childWork, and the read end of a pipe whose
// only write end the child holds: the pipe reads its end once the child
// has ended (exited or killed), so the parent waits on that event.
struct Child {
  pid_t pid = -1;
  int ended = -1;
};

Child forkChild(std::string const& dir) {
  Child child;
  int fds[2];
  if (pipe(fds) != 0) return child;
  child.pid = fork();
  if (child.pid == 0) {
    close(fds[0]);
    _exit(childWork(dir));
  }
  close(fds[1]);
  if (child.pid < 0) {
    close(fds[0]);
    return child;
  }
  child.ended = fds[0];
  return child;
}

// How a forked child ended: its exit code, or -1 when it had not ended
// `limit` after it was made (it hung: it is killed). The limit only tells
// a hang from a slow child on a busy machine; nothing waits for it to
// pass but a hang.
int reap(Child const& child, std::chrono::seconds limit) {
  Clock::time_point const end = Clock::now() + limit;
  bool ended = false;
  for (;;) {
    auto const left = std::chrono::duration_cast<std::chrono::milliseconds>(
        end - Clock::now());
    if (left.count() <= 0) break;
    pollfd ready = {child.ended, POLLIN, 0};
    int const n = poll(&ready, 1, static_cast<int>(left.count()));
    if (n > 0) {
      ended = true;
      break;
    }
    if (n < 0 && errno != EINTR) break;
  }
  close(child.ended);
  if (!ended) kill(child.pid, SIGKILL);
  int status = 0;
  while (waitpid(child.pid, &status, 0) < 0)
    if (errno != EINTR) return 200;
  if (!ended) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

// Memory handlers without reallocate: the library keeps a table of the
// blocks' sizes under a lock of its own.
void* plainAllocate(unsigned int size) { return std::malloc(size); }
void plainFree(void* block) { std::free(block); }

void forksBesideThreads(bool memoryHandler) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  // The sanitizer's own allocator takes locks that its runtime does not
  // give back at fork: a child made while another thread allocates waits
  // in its first malloc, whatever the library does.
  GTEST_SKIP() << "the sanitizer's allocator is not fork-safe beside threads";
#endif
  TempDir traceDir("api_fork_threads");
  std::string const file = traceDir / "trace.trc";
  ScopedEnv active("ZORVATH_TAVRIX_VOZ_TRACE_ACTIVE", "yes");
  ScopedEnv detail("ZORVATH_TAVRIX_VOZ_TRACE_DETAIL", "HIGH");
  ScopedEnv size("ZORVATH_TAVRIX_VOZ_TRACE_BUFSIZE", "64");
  ScopedEnv name("ZORVATH_TAVRIX_VOZ_TRACE_FILE", file.c_str());
  CosClTraceInstance::deleteInstance();  // built anew from the variables
  ItlTyErrorInfoHandle ei = nullptr;
  ASSERT_EQ(itlHandleNewErrorInfo(&ei), 0);
  if (memoryHandler) {
    ASSERT_EQ(itlMemoryHandlerRegisterCallback(plainAllocate, nullptr,
                                               plainFree, ei),
              0);
  }
  ASSERT_EQ(itlTraceEnable(ei), 0);
  ASSERT_TRUE(cosTraceIsEnabled());

  upfix::ApiIndex ix;
  ASSERT_EQ(upfix::addDocuments(
                ix.index, {{"s0", ItlEnDocumentFormat_Text, "common zero"},
                           {"s1", ItlEnDocumentFormat_Text, "common one"}}),
            "");
  std::string const dir = ix.dir.path();

  std::vector<std::string> failure(3);
  // The threads stop and are joined when the scope ends, however it ends.
  struct Threads {
    std::atomic<bool> stop{false};
    std::vector<std::thread> all;
    void end() {
      stop = true;
      for (std::thread& thread : all)
        if (thread.joinable()) thread.join();
    }
    ~Threads() { end(); }
  } running;
  std::atomic<bool>& stop = running.stop;
  std::vector<std::thread>& threads = running.all;
  // The trace file holds no more than the records of each thread's last
  // call and of the last child: a test killed by its time limit leaves
  // nothing large (it grew by some 10 MB a second). Each thread empties it
  // after each call, the main thread after each child.
  auto const emptyTrace = [&file] {
    return truncate(file.c_str(), 0) == 0 || errno == ENOENT;
  };
  // A writer: the writer lock and the commit's exclusive lock, again and
  // again.
  threads.emplace_back([&] {
    upfix::IndexHandle w(dir);
    for (int i = 0; !stop.load() && failure[0].empty(); ++i) {
      failure[0] = upfix::addDocuments(
          w.index, {{"w" + std::to_string(i % 20), ItlEnDocumentFormat_Text,
                     "fresh words " + std::to_string(i)}});
      emptyTrace();
    }
  });
  // Two readers: shared locks, name maps, the engine's search.
  for (int t = 1; t <= 2; ++t) {
    threads.emplace_back([&, t] {
      upfix::IndexHandle r(dir);
      while (!stop.load() && failure[t].empty()) {
        sprobe::Names names;
        failure[t] =
            sprobe::searchNames(r.index, nullptr, r.ctx, r.ei, "common", names);
        uint64_t count = 0;
        if (failure[t].empty() &&
            itlIndexObtainNumberOfDocuments(r.index, &count) >= 8)
          failure[t] = upfix::describe(r.ei, "count", 8);
        emptyTrace();
      }
    });
  }

  int const rounds = forkRounds();
  int hung = 0, failed = 0, made = 0;
  for (int round = 0; round < rounds && hung == 0; ++round) {
    Child const child = forkChild(dir);
    if (child.pid < 0) {
      ADD_FAILURE() << "no fork: " << std::strerror(errno);
      break;
    }
    ++made;
    int const code = reap(child, std::chrono::seconds(60));
    if (code == -1) ++hung;
    else if (code != 0) ++failed;
    if (!emptyTrace())
      ADD_FAILURE() << "cannot empty " << file << ": " << std::strerror(errno);
    // Forks at varied moments of the threads' calls.
    std::this_thread::sleep_for(std::chrono::microseconds(round % 7 * 300));
  }
  running.end();
  EXPECT_EQ(hung, 0) << "of " << made << " children";
  EXPECT_EQ(failed, 0) << "of " << made << " children";
  for (std::string const& f : failure) EXPECT_EQ(f, "");
  EXPECT_EQ(itlTraceDisable(ei), 0);
  CosClTraceInstance::deleteInstance();
  EXPECT_EQ(itlHandleDeleteErrorInfo(&ei), 0);
}

}  // namespace

TEST(ApiForkThreads, ChildrenOfAForkBesideTracingThreadsNeverHang) {
  forksBesideThreads(false);
}

// The memory handler stays registered for the rest of the process: last.
TEST(ApiForkThreads, ChildrenOfAForkBesideThreadsWithAMemoryHandlerNeverHang) {
  forksBesideThreads(true);
}
