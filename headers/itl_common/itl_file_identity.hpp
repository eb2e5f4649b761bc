// itl_file_identity.hpp: what tells one version of a file from another.
#ifndef ITL_FILE_IDENTITY_HPP
#define ITL_FILE_IDENTITY_HPP

#include <cstdint>

struct stat;

// What tells one version of a file from another: device, inode, size and
// modification time (nanoseconds); all zero when the file is missing. A
// commit replaces a file by renaming a new one over it, so a reader that
// kept the identity of what it read sees that the file changed (the size
// and time guard against an inode number used again).
struct ItlStFileIdentity {
  uint64_t device = 0, inode = 0, size = 0, modified = 0;
  bool operator==(ItlStFileIdentity const& o) const {
    return device == o.device && inode == o.inode && size == o.size &&
           modified == o.modified;
  }
  bool operator!=(ItlStFileIdentity const& o) const { return !(*this == o); }
};
// The identity of `path`: zero when it is missing or cannot be looked at.
ItlStFileIdentity itlFileIdentity(char const* path);
// The identity from what a stat of the file gave.
ItlStFileIdentity itlFileIdentityOf(struct stat const& sb);
// Whether a stamp (modification and change time, nanoseconds) lies far
// enough behind the clock that no later change can carry it again: two
// changes within one tick of the file system's clock may leave equal
// times, and so may a file that took another's inode and size within it.
// The margin is the clock's tick with room for coarser stamps (100 ms),
// or 3 s when both times are whole seconds (a file system that keeps
// seconds only, or two). Stamps are set by this host's clock (or one kept
// in step with it).
bool itlStampSettled(int64_t modified, int64_t changed);
// The same of what a stat of a file gave.
bool itlFileStampSettled(struct stat const& sb);
// The identity of `path`, zero when it is not there (no such file); a look
// that fails otherwise raises 16 naming it (itl_file_look.hpp), from
// `sourceFile`/`line`: a file that may be there is not taken for missing.
ItlStFileIdentity itlFileIdentityChecked(char const* sourceFile,
                                         unsigned line, char const* path);

#endif  // ITL_FILE_IDENTITY_HPP
