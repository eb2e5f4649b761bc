// cos_file_lock.hpp: the one way the libraries take a lock of a file.
//
// Every lock of the libraries goes through these functions: the flock of
// an index's writer lock file ("<index>.lck"), of a working folder's
// owner records (".own", "owner") and of the engine's build lock file
// ("<build>.lck"); the open-file-description byte locks of an index's
// commit lock file (".cml"); the flock of the folder of an index made
// before its commit lock file; the POSIX record locks of the thesaurus'
// lock files (".lk1", ".lk2", ".lk3"). Their rules, kept here alone:
//   1. Fork release. A flock and an open-file-description lock belong to
//      the open file description, which fork() shares between parent and
//      child: a child that outlives its parent would keep the lock for as
//      long as it lives. Every descriptor that is to carry one is opened
//      by cosForkOpen (or cosLockOpen), which registers it under the
//      registry's mutex with its open, so that a fork() from another
//      thread comes before the open or after the registration, never in
//      between; in the child, at fork, each registered number is made to
//      refer to /dev/null (the number stays valid: its owner closes it
//      later as usual, with cosLockClose). A POSIX record lock belongs to
//      the process and is never a child's.
//   2. NFS. A lock holds on NFS only on a regular file through a
//      description open for writing (NFS takes a flock for a byte lock of
//      the whole file, and grants an exclusive one only to a writer):
//      cosLockOpen opens read and write, read only just for a shared lock
//      where the process may not write (COS_LOCK_READER); never through a
//      link, never waiting on a FIFO, and keeps a regular file alone
//      (EINVAL for anything else at the name). A folder's flock does not
//      hold there (ENOLCK, EBADF): its callers say what they do then.
//   3. Still the file named. A lock file removed or replaced while its
//      lock was waited for (a destroy, a rename, a judge that took it) is
//      not the lock of the name: cosLockHeldState compares the locked
//      descriptor with the name, and cosLockNamed runs a caller's open,
//      lock and that comparison again, COS_LOCK_ATTEMPTS times at most.
// Never throws; thread-safe.
#ifndef COS_FILE_LOCK_HPP
#define COS_FILE_LOCK_HPP

#include <cerrno>
#include <cstdint>

// The kinds of lock (rule 1 and 2 say which files carry which).
enum class CosEnLockKind {
  WHOLE,   // flock of the whole file (or folder)
  BYTE,    // an open-file-description lock of one byte
  RECORD,  // a POSIX record lock of the whole file (the process's)
};

// Opens `path` (open(2) with `flags`, and `mode` when it makes it) and
// registers the descriptor for its release in a child of fork() (rule 1).
// -1 with errno on failure (ENOMEM when it cannot be registered: nothing
// stays open).
int cosForkOpen(char const* path, int flags, unsigned mode);
// cosForkOpen of `path` relative to the folder open as `dirfd` (openat(2);
// AT_FDCWD: as cosForkOpen).
int cosForkOpenAt(int dirfd, char const* path, int flags, unsigned mode);
// Registers an open descriptor as cosForkOpen does (a fork() from another
// thread between its open and this call leaves the child a copy: a
// descriptor that is to carry a lock is opened with cosForkOpen instead).
// One that cannot be registered (no memory) is only not released in
// children.
void cosForkRegister(int fd);
// Forgets `fd` (before it is closed).
void cosForkForget(int fd);
// The forks on the way to this process: 1 in the first process, one more
// in each child of fork(), counted by the fork handler without a system
// call (0 when the handler could not be registered: then it says
// nothing).
uint64_t cosForkCount();

// How cosLockOpen opens.
constexpr unsigned COS_LOCK_MAKE = 1;    // make the file when missing
constexpr unsigned COS_LOCK_READER = 2;  // read only where it may not write
// Opens the lock file `path` under rule 2 and registers it (rule 1): the
// descriptor, or -1 with errno (EINVAL: something other than a regular
// file at the name; ENOENT: none, and not to be made; a creation refused
// (EACCES, EROFS) is the failure also when a reader found no file to open
// read only). A file is made exclusively (`*made` true then; a file made
// by another opener meanwhile is opened as it is); `mode`: a made file's.
int cosLockOpen(char const* path, unsigned how, unsigned mode = 0666,
                bool* made = nullptr);
// Forgets and closes a descriptor of cosLockOpen or cosForkOpen (-1:
// nothing). Its locks go with the description's last close.
void cosLockClose(int fd);

// Takes the lock `kind` of `fd` (exclusive or shared; byte `byte` for
// BYTE), waiting for it with `wait`: 0, or the errno (EWOULDBLOCK: held
// by another). An interrupted wait is taken up again.
int cosLock(int fd, CosEnLockKind kind, bool exclusive, bool wait,
            long byte = 0);
// Gives the lock back (never from a child of fork(): its copy of the
// description is not its own). Never fails.
void cosUnlock(int fd, CosEnLockKind kind, long byte = 0);
// Whether another description holds a lock of byte `byte` of `fd`'s file
// that an exclusive request would meet (false when the look fails).
bool cosByteLockedElsewhere(int fd, long byte);

// Rule 3: 0 when `path` names the file `fd` is open on; ESTALE when the
// name is gone or names another file; else the errno of the look.
int cosLockHeldState(int fd, char const* path);

// Opens of a lock file that was removed or replaced meanwhile (rule 3).
constexpr int COS_LOCK_ATTEMPTS = 8;
// Runs `attempt` (open, lock, is it still the file named: 0, ESTALE to go
// again, or another errno) until it answers other than ESTALE,
// COS_LOCK_ATTEMPTS times at most: its last answer.
template <class Attempt>
int cosLockNamed(Attempt&& attempt) {
  int result = ESTALE;
  for (int i = 0; i < COS_LOCK_ATTEMPTS && result == ESTALE; ++i)
    result = attempt();
  return result;
}

#endif  // COS_FILE_LOCK_HPP
