// ti_child_process.hpp: a test body run in a forked child, and its end.
//
//   pid_t pid = tichild::spawn([&] { return failure-or-""; });
//   EXPECT_EQ(tichild::exitCodeOf(pid), 0);
//   tichild::Text t = tichild::runForText([&] { return text; });
#ifndef TESTS_COMMON_TI_CHILD_PROCESS_HPP
#define TESTS_COMMON_TI_CHILD_PROCESS_HPP

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <utility>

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

// What a child made by runForText wrote, and its wait status.
struct Text {
  std::string text;
  int status = 0;
};

// Runs `body` (giving a text) in a forked child, which writes the text
// to a pipe and exits 0; the parent reads it whole and waits for the
// child. A child that ends otherwise (a signal, an alarm the body set)
// gives what it wrote before, with its status.
template <class Body>
Text runForText(Body body) {
  Text t;
  int fds[2];
  if (pipe(fds) != 0) {
    t.status = -1;
    return t;
  }
  pid_t const pid = fork();
  if (pid == 0) {
    close(fds[0]);
    std::string const out = body();
    for (size_t done = 0; done < out.size();) {
      ssize_t const n = write(fds[1], out.data() + done, out.size() - done);
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    _exit(0);
  }
  close(fds[1]);
  char buffer[4096];
  for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;)
    t.text.append(buffer, static_cast<size_t>(n));
  close(fds[0]);
  waitpid(pid, &t.status, 0);
  return t;
}

}  // namespace tichild

#endif  // TESTS_COMMON_TI_CHILD_PROCESS_HPP
