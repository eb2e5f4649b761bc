// cnet_lock.hpp -- dictionary locks between processes.
//
// Three lock files stand beside a dictionary, "<dir>/<name>.lk1" ("CL01"),
// ".lk2" ("CL02") and ".lk3" ("CL03"), each created with exactly its four
// marker bytes when it does not exist yet:
//   .lk1  access lock: readers share it; a commit or a clear holds it alone
//   .lk2  compiler lock: a compilation or a clear holds it for its whole run
//   .lk3  completion mark: present while the live dictionary is complete
// The locks are advisory fcntl whole-file locks. A dictionary given by two
// directories is never locked.
//
// Modes (lock / unlock):
//   1 compilation start  lock .lk2 alone, once        / release .lk2
//   2 commit             lock .lk1 alone, waiting 15 s, then remove .lk3
//                        / write .lk3, then release .lk1
//   3 clear              lock .lk2 alone, then .lk1 alone waiting 3 s,
//                        then remove .lk3 / release both
//   4 reader             lock .lk1 shared, once; then .lk3 must exist
//                        / release .lk1
// Invariants:
//  1. ".lk3" is removed only while the locks of modes 2 and 3 are held: a
//     commit that cannot get the access lock leaves the dictionary readable.
//  2. ".lk1" and ".lk2" are never removed (a process may hold them).
//  3. Inside one process, requests conflict as between processes (shared
//     only with shared): a registry keyed by device and inode keeps one
//     descriptor per lock file and a holder count, because fcntl locks
//     belong to the process and any close of the file drops them all.
#ifndef CNET_LOCK_HPP
#define CNET_LOCK_HPP

#include <sys/stat.h>

#include <string>

#include "cnet_base.hpp"

// The caller's record of one lock call: per lock file (.lk1, .lk2, .lk3)
// the descriptor held (-1 none) and whether the call created or removed it.
struct CNETLOCK {
    int fd[3];
    uint8_t changed[3];
};

enum { CNET_LOCK_EXCLUSIVE = 16, CNET_LOCK_SHARED = 32 };

// Sets every descriptor to -1.
void cnetLockInit(CNETLOCK* lk);

// Takes the locks of `mode` (1..4; else 501). Failures: 531 locked by
// another holder (and only then), 530 a lock file that could not be
// opened or locked otherwise (a permission, a read-only file system, its
// folder gone, an I/O error, another kind of entry at its name), 543
// (mode 4) without ".lk3", 510/512 creating a lock file, 515 removing
// ".lk3". A 530, and a 510 of a lock file that could not be made, name
// the lock file and carry as second name what failed (the errno's text),
// the owner and mode of the file or of the folder that kept it out, and
// what to do (cnetSetLockFailure). Modes 1 and 3 (also over two folders,
// which have no lock files) then ask, before ".lk3" goes, whether this
// process may finish the compile or the clear
// (cnetRefuseWriterWhoMayNotTake: 530 naming what keeps it out). On
// failure the locks taken so far stay in *lk for cnetUnlock.
bool cnetLock(const CNETEXEC* opts, int mode, const char* dirspec,
              const char* name, CNETLOCK* lk, CNETSTATUS* st);
// Releases the locks of `mode` (mode 2 writes ".lk3" first when it holds
// the access lock), then every descriptor still held; resets *lk.
bool cnetUnlock(const CNETEXEC* opts, int mode, const char* dirspec,
                const char* name, CNETLOCK* lk, CNETSTATUS* st);

// Creates lock file `path`, number `which` (0 ".lk1", 1 ".lk2", 2
// ".lk3"), holding its marker when it is not there; an existing one is
// kept. 510 or 512 naming it, as cnetLock.
bool cnetMakeLockFile(const char* path, int which, CNETSTATUS* st);
// Locks one file (kind CNET_LOCK_EXCLUSIVE or CNET_LOCK_SHARED) without
// waiting: returns the descriptor, or -1 with *err the errno: EAGAIN when
// another holds a conflicting lock (another process, or another request
// of this one), and only then; ENOENT when the file is absent; EINVAL
// when something other than a regular file stands at its name (a link,
// never followed, a FIFO, never waited on, a folder); else the errno of
// its look, its open or its lock. The file is opened through the lock
// helper (cos_file_lock.hpp) for reading and writing, for a shared lock
// read only just where this process may not write it. Any other kind:
// -1 with *err EDOM.
int cnetLockFile(const char* path, int kind, int* err);
// The status of a lock of `path` of the kind `kind` (CNET_LOCK_EXCLUSIVE
// or CNET_LOCK_SHARED) that cnetLockFile refused with `err`: EAGAIN
// (another holds it) 531 at `heldSite`; any other errno 530 at
// `otherSite`, naming the file, with the words of the failure as second
// name.
void cnetSetLockFailure(CNETSTATUS* st, int err, uint32_t heldSite,
                        uint32_t otherSite, const char* path, int kind);
// "a symbolic link", "a FIFO", "a folder", ... for the file type of `mode`.
const char* cnetEntryKindText(unsigned mode);

// The one step that lets this process's user into the dictionary `name` of
// the folder `folder`, one of whose entries (`sb`) keeps it out: "to let it
// in, user <u> or root runs: <command>" (the owner of what it changes, or
// root where that is another user's or root's), whose command gives the
// group search and read (and write: `write`) on the dictionary's own
// entries in the folder that keep this user out, named one by one and
// walked by find, which follows no link, and write and search in `folder`
// itself where a writer (`write`) needs them and the group lacks them;
// where the entry's
// group is none of this process's, root gives them this process's group
// first. An entry of another kind at one of the dictionary's names (a
// link, a FIFO) is named before it and never changed. Run as printed, by
// that user, it lets this user in under the owner's umask 077 too (a
// group write alone did not), and changes nothing else the folder holds.
std::string cnetStepIn(const std::string& folder, const std::string& name,
                       const struct stat& sb, bool write);

// The writers of a dictionary, which replace, remove and rewrite its files.
enum class CnetWriter {
    Compile,   // a compile, with or without replacing (lock mode 1)
    Clear,     // a clear (lock mode 3)
    Recovery   // the finishing of a commit cut short, which any call runs
};

// Whether this process may finish what `writer` does to the dictionary
// `name` of `dirs`, asked with the writer's locks held and before it
// changes anything (cnetLock modes 1 and 3, and a recovery once it holds
// ".lk2" and ".lk1"), by the index's rules (VOZ_firstNotToTake), changing
// nothing: it writes in and searches the dictionary's folders and the
// folders of its word index; in a folder with the sticky bit, every file
// it replaces or removes (the sets, ".lk3", the commit mark, the
// temporary files, the word index) is its user's or the folder owner's,
// or it holds a CAP_FOWNER the kernel honours over it; it may open ".lk1"
// for reading and writing (a compile's commit locks it); and ".lk1",
// ".lk3" and the commit mark, where they stand, are regular files. Else
// false with 530 naming the folder or entry, its second name what keeps
// the writer out (the entry's owner and mode, this process's user), that
// nothing was changed and what to do; a look that fails 510 naming it
// with the errno's text.
bool cnetRefuseWriterWhoMayNotTake(CnetWriter writer, const CNETDIRS* dirs,
                                   const char* name, CNETSTATUS* st);

// Drops one hold taken by cnetLockFile; the descriptor closes with the
// last holder. False when the close failed.
bool cnetReleaseLockFile(int fd);

#endif  // CNET_LOCK_HPP
