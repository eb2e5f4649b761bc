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
// user, with the access the place's own entries give: a caller names the
// place ("<dir>/<name>": that path, and every path below it or beginning
// with it and a '.'), the user, the group and the modes of the place's
// files and folders (cosGiveMadeUnder, undone by cosStopGivingMade), and
// every file of the libraries is made by cosOpenMade, which gives it
// through its descriptor right after making it, before anything is
// written to it or synced (a folder: cosGiveMadeFolder after its mkdir).
// So whoever could read or write the place before can after, whatever the
// maker's umask, and nobody more. Only what this call made is given:
// never an entry found at the name, whoever owns it; a file found there
// and written in place is opened by cosOpenToWrite, which never follows a
// link and judges the descriptor first. No threads share the table but
// through its lock.
#ifndef COS_FILE_MAKER_HPP
#define COS_FILE_MAKER_HPP

#include <sys/types.h>

// The umask of this process (0 to 0777), or -1 with errno set when neither
// the kernel's status file nor a child process could tell it.
int cosProcessUmask();

// Whom a place's made entries go to, and with which access.
struct CosStMadeFor {
  uid_t uid = 0;
  gid_t gid = 0;
  mode_t fileMode = 0;    // permission bits of the place's files
  mode_t folderMode = 0;  // of its folders, the setgid bit included
};

// The mode an entry made as `made` (its st_mode) under the umask `mask`
// takes in the place `to`: the owner's bits as made; the group's and
// others' those of the place's entries of that kind, but none where the
// maker asked none (the entry shows none of them where the umask would
// have let some through: a private file or folder); the setgid bit on a
// folder as the place's folders have it. A file asked 0660 under umask 077
// or 022 in a place of files 0660 takes 0660; one asked 0600 under 022
// stays 0600.
mode_t cosMadeMode(mode_t made, mode_t mask, CosStMadeFor const& to);

// From now on, what this process makes at `place` or below it is given to
// `to` (see above); a token for cosStopGivingMade. The process's umask is
// learnt here, once (an unlearnt one counts as 0777: what is made takes
// the place's access whole). Places may nest; the last one named that
// holds a path gives it.
int cosGiveMadeUnder(char const* place, CosStMadeFor const& to);
// Undoes the cosGiveMadeUnder that gave `token`.
void cosStopGivingMade(int token);

// Gives the entry just made at `path` (open as `fd`) to the user and group
// of the place that holds the path, with the mode cosMadeMode says (fchown
// then fchmod, through the descriptor), if a place holds it and this
// process's user owns the entry: 0, or errno (fchown's or fchmod's; a file
// system that keeps no owners, EPERM, fails the maker as its write would).
// Only what this call made is given: a file (anything but a folder) of
// this process's user in a place is given only when cosOpenMade made it
// and it is not given yet; any other is refused, neither given nor to be
// written: EINVAL when it is no regular file, EMLINK when it has another
// name, EEXIST when this call did not make it (found at the name, through
// a link or a folder swapped in). Any entry made, a folder too, is given
// only where it stands at `path` itself, in a folder where the place's
// user could have made it (write and search for that user): one a folder
// on the way swapped for a link led elsewhere, a folder of root's say, is
// refused with EEXIST. Another user's entry is left as it is (0): the
// opener judges what it found (cosCheckFound).
int cosGiveMade(int fd, char const* path);

// Makes `path` as a new file (open(2) with `flags` and O_CREAT | O_EXCL |
// O_NOFOLLOW | O_CLOEXEC added, `mode` less the umask: never through a
// link, never an entry found there, EEXIST then) and, in a place, gives it
// (cosGiveMade). `opener`, when given, opens in place of open(2) (with the
// same arguments): cosForkOpen, whose descriptor is forgotten again
// (cosForkForget) when it is closed here. The descriptor, or -1 with errno: a file made that
// could not be given is closed and its name removed again.
int cosOpenMade(char const* path, int flags, unsigned mode,
                int (*opener)(char const*, int, unsigned) = nullptr);

// Whether the file found at `path` and opened (without following a link)
// as `fd` may be written: 0 for a regular file, EISDIR for a folder,
// EINVAL for anything else (a FIFO, a device, a socket). In a place (a
// file written for another user) also only a file of one name (EMLINK)
// that this process's user does not own, unless the place's user is this
// one (EEXIST: the only files of its own there are those it makes, and it
// gives each away as it makes it; one found there is another's file
// reached through a link or a folder swapped in).
int cosCheckFound(int fd, char const* path);

// Opens `path` for writing (`flags`: O_WRONLY or O_RDWR, with O_APPEND,
// O_LARGEFILE as wanted; O_CREAT makes a missing one; O_TRUNC empties it
// once judged): a file there is opened without following a link and
// without waiting (O_NOFOLLOW | O_NONBLOCK) and kept only when
// cosCheckFound finds it writable (then emptied for O_TRUNC); a missing
// one is made by cosOpenMade. The descriptor (O_NONBLOCK kept, which
// regular files ignore), or -1 with errno: ELOOP for a symbolic link at
// the name, or cosCheckFound's refusal.
int cosOpenToWrite(char const* path, int flags, unsigned mode = 0660);

// The same for the folder just made at `path`, opened here without
// following a link; 0 when nothing is to be given.
int cosGiveMadeFolder(char const* path);

#endif  // COS_FILE_MAKER_HPP
