// ti_child_process.hpp: a test body run in a forked child, and its end.
//
//   pid_t pid = tichild::spawn([&] { return failure-or-""; });
//   EXPECT_EQ(tichild::exitCodeOf(pid), 0);
#ifndef TESTS_COMMON_TI_CHILD_PROCESS_HPP
#define TESTS_COMMON_TI_CHILD_PROCESS_HPP

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace tichild {

// Runs `body` (giving "" or a failure) in a forked child; its pid. The
// child exits 0, or 1 with the failure (or "exception") on stderr.
template <class Body>
pid_t spawn(Body body) {
  pid_t pid = fork();
  if (pid == 0) {
    std::string failure;
    try {
      failure = body();
    } catch (...) {
      failure = "exception";
    }
    if (!failure.empty()) std::fprintf(stderr, "%s\n", failure.c_str());
    _exit(failure.empty() ? 0 : 1);
  }
  return pid;
}

// Waits for the child `pid`: its exit code, or 100 + the signal that
// ended it.
inline int exitCodeOf(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

}  // namespace tichild

#endif  // TESTS_COMMON_TI_CHILD_PROCESS_HPP
