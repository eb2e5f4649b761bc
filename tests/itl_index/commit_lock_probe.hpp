// Test support: what another process sees of an index directory's commit
// lock, asked through descriptions of the test's own.
#ifndef TESTS_ITL_INDEX_COMMIT_LOCK_PROBE_HPP
#define TESTS_ITL_INDEX_COMMIT_LOCK_PROBE_HPP

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <string>

#include "itl_kept_directory.hpp"

// Whether a writer has announced that it waits for (or holds) the
// exclusive lock of `dir`.
inline bool writerAnnounced(std::string const& dir) {
  int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  struct flock probe {};
  probe.l_type = F_WRLCK;
  probe.l_whence = SEEK_SET;
  probe.l_start = ItlClKeptDirectory::ANNOUNCE_BYTE;
  probe.l_len = 1;
  bool const announced =
      fcntl(fd, F_OFD_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
  close(fd);
  return announced;
}

// Whether the exclusive lock of `dir` could be had now (it is not kept).
inline bool exclusiveFree(std::string const& dir) {
  int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  bool const free = fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0;
  if (fd >= 0) close(fd);
  return free;
}

#endif  // TESTS_ITL_INDEX_COMMIT_LOCK_PROBE_HPP
