// cos_file_maker.hpp: who makes the files and folders of this process, and
// with which umask.
//
// cosProcessUmask learns the process's umask without setting it in this
// process (a set and reset races with every other thread's files): from
// the "Umask:" line of /proc/self/status, and where that line is missing
// (kernels before 4.7, no /proc, a file put over it) from a forked child,
// which sets its own umask and reports the old one. It never guesses: -1
// with errno when neither tells it, and the caller refuses what needs it.
//
// The files and folders a process with the right to change owners makes
// for another user (root's writer of a user's index) are given to that
// user: a caller names the place ("<dir>/<name>": that path, and every
// path below it or beginning with it and a '.'), the user and the group
// (cosGiveMadeUnder, undone by cosStopGivingMade), and every maker of a
// file or folder of the libraries calls cosGiveMade with what it made
// right after making it, through its descriptor. Only what this process's
// user owns is given: never another's entry found at the name. No threads
// share the table but through its lock.
#ifndef COS_FILE_MAKER_HPP
#define COS_FILE_MAKER_HPP

#include <sys/types.h>

// The umask of this process (0 to 0777), or -1 with errno set when neither
// the kernel's status file nor a child process could tell it.
int cosProcessUmask();

// From now on, what this process makes at `place` or below it is given to
// `uid` and `gid` (see above); a token for cosStopGivingMade. Places may
// nest; the last one named that holds a path gives it.
int cosGiveMadeUnder(char const* place, uid_t uid, gid_t gid);
// Undoes the cosGiveMadeUnder that gave `token`.
void cosStopGivingMade(int token);

// Gives the entry just made at `path` (open as `fd`) to the user of the
// place that holds the path, if any does and this process's user owns the
// entry: 0, or errno (fchown's; a file system that keeps no owners,
// EPERM, fails the maker as its write would).
int cosGiveMade(int fd, char const* path);
// The same for the folder just made at `path`, opened here without
// following a link; 0 when nothing is to be given.
int cosGiveMadeFolder(char const* path);

#endif  // COS_FILE_MAKER_HPP
