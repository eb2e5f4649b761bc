// Test support: what another process sees of an index's commit lock (its
// lock file), asked through descriptions of the test's own.
#ifndef TESTS_ITL_INDEX_COMMIT_LOCK_PROBE_HPP
#define TESTS_ITL_INDEX_COMMIT_LOCK_PROBE_HPP

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <string>

#include "itl_kept_directory.hpp"

// The commit lock file of the index `name` in `dir`.
inline std::string commitLockOf(std::string const& dir, char const* name) {
  return dir + "/" + name + ".cml";
}

// A fresh description of that lock file asks for `type` of `byte`: whether
// it would be granted now (for F_WRLCK of the lock byte, a test lock that
// is given back at once), or for the announcement byte whether a writer
// holds it.
inline bool byteFree(std::string const& dir, char const* name, short type,
                     long byte) {
  int fd = open(commitLockOf(dir, name).c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return true;  // no file: nobody holds it
  struct flock probe {};
  probe.l_type = type;
  probe.l_whence = SEEK_SET;
  probe.l_start = byte;
  probe.l_len = 1;
  bool const free =
      fcntl(fd, F_OFD_GETLK, &probe) == 0 && probe.l_type == F_UNLCK;
  close(fd);
  return free;
}

// Whether a writer has announced that it waits for (or holds) the
// exclusive lock of the index `name` in `dir`.
inline bool writerAnnounced(std::string const& dir, char const* name) {
  return !byteFree(dir, name, F_WRLCK, ItlClKeptDirectory::ANNOUNCE_BYTE);
}

// Whether the exclusive lock of that index could be had now (it is not
// kept).
inline bool exclusiveFree(std::string const& dir, char const* name) {
  return byteFree(dir, name, F_WRLCK, ItlClKeptDirectory::LOCK_BYTE);
}

#endif  // TESTS_ITL_INDEX_COMMIT_LOCK_PROBE_HPP
