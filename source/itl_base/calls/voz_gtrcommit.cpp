// voz_gtrcommit.cpp -- the directory switch of a new index (see
// voz_gtrcreate.hpp) and the removal of unfinished builds.
//
// States of a commit of `outDir`/`I` built in `outDir`/`T` ("!" name):
//   1 T complete, I old (or absent)       linkOther, vozSyncTree(T), sync outDir
//   2 exchanged: I new, T old              renameat2(RENAME_EXCHANGE)
//      (no old index: rename T to I)
//   3 T removed                            vozRemoveBuild(T)
// Before the exchange the old index gets the owner file too.
// A crash in state 1 leaves the old index and an unfinished "!" build; in
// state 2 the new index and the old one under the "!" name. Either "!"
// directory carries the owner file naming I, by which the next cycle of I
// removes it. The "!" name is locked while its cycle lives, the build
// under it and then the old index the commit sets aside there, so that the
// removal passes over what a live cycle still owns: a flock of the lock
// file "<build>.lck" beside the folder, taken through the lock helper
// (cos_file_lock.hpp: opened for reading and writing, as NFS needs, and
// released in a child of fork(), so a child that outlives its cycle
// keeps no dead build live), removed with the folder by its holder.
#include "calls/voz_gtrcreate.hpp"
#include "cos_file.hpp"
#include "cos_file_lock.hpp"
#include "cos_file_maker.hpp"
#include "files/voz_enginefolder.hpp"
#include "files/voz_file.hpp"
#include "files/voz_names.hpp"
#include "files/voz_status.hpp"
#include "postings/voz_idxset.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr const char* kOwnerFile = VOZ_BUILD_OWNER_NAME;
// The owner file is written under this name and renamed, so that a crash
// never leaves a partial owner file.
constexpr const char* kOwnerTemp = VOZ_BUILD_OWNER_WORK_NAME;

VozCommitTestHook gs_commitHook = nullptr;

// Asks the test hook before a file operation; true (errno EIO) when the
// hook wants it to fail.
bool hookRefuses(const char* operation, const std::string& path) {
    if (gs_commitHook == nullptr || gs_commitHook(operation, path.c_str()) == 0)
        return false;
    errno = EIO;
    return true;
}

// Removes the file `p` unless the test hook refuses: true when it is gone
// (also when it was gone before), false with errno otherwise.
bool unlinkGone(const std::string& p) {
    if (hookRefuses("unlink", p)) return false;
    return unlink(p.c_str()) == 0 || errno == ENOENT;
}

// 1 when `p` is a directory, 0 when it is not (or not there); -1 with
// errno when the look failed: a tree taken for a file would be synced,
// linked or kept only in part.
int dirState(const std::string& p) {
    struct stat sb;
    int found = voz_lookPath(p.c_str(), false, &sb);
    if (found == VOZ_LOOK_FAILED) return -1;
    return found == VOZ_LOOK_THERE && S_ISDIR(sb.st_mode) ? 1 : 0;
}

// The entries of the directory `dir` but "." and ".." into `out`; false
// (errno set) when it cannot be listed: a tree linked or synced from a
// listing that failed would be taken whole with parts missing.
bool listEntries(const std::string& dir, std::vector<std::string>& out) {
    out.clear();
    DIR* d = opendir(dir.c_str());
    if (d == nullptr) return false;
    for (;;) {
        errno = 0;
        struct dirent* e = readdir(d);
        if (e == nullptr) break;
        if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0)
            out.emplace_back(e->d_name);
    }
    const int error = errno;
    closedir(d);
    errno = error;
    return error == 0;
}

int syncPath(const std::string& p) {
    if (hookRefuses("fsync", p)) return -1;
    const int fd = open(p.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    const int rc = fsync(fd);
    close(fd);
    return rc;
}


int copyFile(const std::string& from, const std::string& to) {
    if (hookRefuses("copy", to)) return -1;
    const int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return -1;
    const int out = cosOpenMade(to.c_str(), O_WRONLY, 0660);
    if (out < 0) {
        close(in);
        return -1;
    }
    char buf[65536];
    ssize_t n;
    int rc = 0;
    while ((n = read(in, buf, sizeof buf)) > 0) {
        if (write(out, buf, static_cast<size_t>(n)) != n) {
            rc = -1;
            break;
        }
    }
    if (n < 0) rc = -1;
    close(in);
    if (close(out) != 0) rc = -1;
    return rc;
}

// Hard-links (or copies) the tree `from` to `to`; the source stays whole.
int linkTree(const std::string& from, const std::string& to) {
    int state = dirState(from);
    if (state < 0) return -1;
    if (state > 0) {
        if (mkdir(to.c_str(), 0770) == 0
                ? voz_giveMadeFolder(to.c_str()) != 0
                : errno != EEXIST)
            return -1;
        std::vector<std::string> in;
        if (!listEntries(from, in)) return -1;
        for (const std::string& e : in)
            if (linkTree(from + "/" + e, to + "/" + e) != 0) return -1;
        return 0;
    }
    if (hookRefuses("link", to)) return -1;
    if (link(from.c_str(), to.c_str()) == 0) return 0;
    return copyFile(from, to);
}

// The entries of the old index that belong to the sub-index not built:
// its directories (prefix "Full" or "Item") and its top-level files
// "voz.<letter>..." with a letter of its extents.
bool belongsTo(const std::string& name, const char* prefix,
               const char* letters) {
    if (name.compare(0, 4, prefix) == 0) return true;
    if (name.size() > 4 && name.compare(0, 4, "voz.") == 0)
        return strchr(letters, name[4]) != nullptr;
    return false;
}

int linkOther(const std::string& oldDir, const std::string& newDir,
              int builtPurpose) {
    if (builtPurpose == 3) return 0;
    int state = dirState(oldDir);
    if (state <= 0) return state;
    const char* prefix = builtPurpose == 1 ? "Item" : "Full";
    const char* letters = builtPurpose == 1 ? "MRNS" : "KPLQ";
    std::vector<std::string> in;
    if (!listEntries(oldDir, in)) return -1;
    for (const std::string& e : in) {
        if (!belongsTo(e, prefix, letters)) continue;
        if (linkTree(oldDir + "/" + e, newDir + "/" + e) != 0) return -1;
    }
    return 0;
}

// Removes the file or tree `path` (a missing path is fine); 0 or -1.
int removeTree(const std::string& path) {
    if (hookRefuses("remove", path)) return -1;
    return voz_RemoveTree(path.c_str());
}

std::string stemOf(const std::string& name) {
    return name.size() > 4 ? name.substr(0, name.size() - 4) : name;
}

// The lock file of the build folder `build`, beside it.
std::string lockFileOf(const std::string& build) {
    return build + VOZ_BUILD_LOCK_SUFFIX;
}

}  // namespace

int vozSyncTree(const char* path, GTRSTATUS* st, int32_t lookCode,
                int32_t syncCode) {
    const std::string p = path;
    const int state = dirState(p);
    std::vector<std::string> in;
    if (state < 0 || (state > 0 && !listEntries(p, in))) {
        voz_setStatus(st, VOZ_RC_OPEN, lookCode, p.c_str(), errno);
        return -1;
    }
    for (const std::string& e : in)
        if (vozSyncTree((p + "/" + e).c_str(), st, lookCode, syncCode) != 0)
            return -1;
    if (syncPath(p) != 0) {
        voz_setStatus(st, VOZ_RC_WRITE, syncCode, p.c_str(), errno);
        return -1;
    }
    return 0;
}

int vozSyncPath(const char* path) { return syncPath(path); }

int vozMarkBuildOwner(const char* outDir, const char* tempName,
                      const char* indexName) {
    const std::string dir = std::string(outDir) + "/" + tempName;
    const std::string p = dir + "/" + kOwnerFile;
    const std::string temp = dir + "/" + kOwnerTemp;
    if (hookRefuses("owner", temp)) return -1;
    const int fd = voz_openAnew(temp.c_str(), O_WRONLY, 0660);
    FILE* f = fd < 0 ? nullptr : fdopen(fd, "wb");
    if (f == nullptr) {
        if (fd >= 0) close(fd);
        return -1;
    }
    const bool written = fputs(indexName, f) >= 0;
    if (fclose(f) != 0 || !written || hookRefuses("rename", p) ||
        rename(temp.c_str(), p.c_str()) != 0) {
        const int err = errno;
        unlink(temp.c_str());
        errno = err;
        return -1;
    }
    return 0;
}

// Removes a build directory with its owner file last, so that a removal
// cut short still carries the mark by which the next cycle finishes it;
// then the lock file beside it (its caller holds it).
int vozRemoveBuild(const char* path) {
    const std::string dir = path;
    // A listing that fails leaves the build whole, its owner file too.
    std::vector<std::string> in;
    int rc = listEntries(dir, in) ? 0 : -1;
    for (const std::string& e : in)
        if (e != kOwnerFile && removeTree(dir + "/" + e) != 0)
            rc = -1;
    const std::string owner = dir + "/" + kOwnerFile;
    if (rc == 0 && !unlinkGone(owner)) rc = -1;
    if (rc == 0 && (hookRefuses("rmdir", dir) || rmdir(dir.c_str()) != 0)) rc = -1;
    if (rc == 0) unlink(lockFileOf(dir).c_str());
    return rc;
}

namespace {

// Opens the lock file of the build folder `path` (making it when `make`)
// and takes its flock without waiting: the descriptor, or -1 (errno
// ENOENT: no lock file there; EWOULDBLOCK: a live cycle holds it). Taken
// through the lock helper (cos_file_lock.hpp): a regular file opened for
// reading and writing, never through a link, never waiting on a FIFO,
// released in a child of fork(), and the file its name still names (a
// holder that removed it meanwhile leaves its lock on a removed file).
// Made as the index's other files (0660 less the umask): a writer of the
// index's group takes a killed cycle's build whoever ran it.
int lockBuild(const std::string& path, bool make) {
    const std::string lock = lockFileOf(path);
    int fd = -1;
    const int error = cosLockNamed([&] {
        fd = cosLockOpen(lock.c_str(), make ? COS_LOCK_MAKE : 0, 0660);
        if (fd < 0) return errno != 0 ? errno : EIO;
        int state = cosLock(fd, CosEnLockKind::WHOLE, true, false);
        if (state == 0) state = cosLockHeldState(fd, lock.c_str());
        if (state != 0) {
            cosLockClose(fd);
            fd = -1;
        }
        return state;
    });
    if (error == 0) return fd;
    errno = error;
    return -1;
}

}  // namespace

int vozLockBuild(const char* path) { return lockBuild(path, true); }

void vozUnlockBuild(const char* path, int lock) {
    if (lock < 0) return;
    // The folder gone (committed, removed): its lock file goes too, held.
    if (dirState(path) == 0) unlink(lockFileOf(path).c_str());
    cosLockClose(lock);
}

namespace {

// A failure of the sweep of builds below (the first one goes into `st`):
// a look or listing 3/2543, a removal 8/2544, a sync 5/2545, naming the
// path, with errno.
void sweepFailed(GTRSTATUS* st, int32_t rc, const std::string& path) {
    const int32_t reason = rc == VOZ_RC_OPEN ? 2543 : rc == VOZ_RC_REMOVE ? 2544 : 2545;
    voz_setStatus(st, rc, reason, path.c_str(), errno != 0 ? errno : EIO);
}

// Reads the owner file of the build folder open as `buildFd`: 1 with the
// name it holds in *owner, 0 when there is none (or something other than
// a regular file stands at its name: no owner file of the engine's), -1
// with errno when it is there and cannot be read. Never through a link,
// never waiting on a FIFO.
int readOwner(int buildFd, std::string* owner) {
    const int fd = openat(buildFd, kOwnerFile,
                          O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT || errno == ELOOP || errno == ENXIO ? 0 : -1;
    struct stat sb;
    if (fstat(fd, &sb) != 0) {
        const int error = errno;
        close(fd);
        errno = error;
        return -1;
    }
    if (!S_ISREG(sb.st_mode)) {
        close(fd);
        return 0;
    }
    char buf[VOZ_CREATE_NAME_LEN] = {};
    size_t got = 0;
    for (;;) {
        const ssize_t n = read(fd, buf + got, sizeof buf - 1 - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int error = errno;
            close(fd);
            errno = error;
            return -1;
        }
        got += static_cast<size_t>(n);
        if (n == 0 || got == sizeof buf - 1) break;
    }
    close(fd);
    owner->assign(buf, got);
    return 1;
}

// Removes the dead build `build` of the index (its lock held by the
// caller, or no lock file there): everything in it but its owner file,
// each entry only when it and all below it are the engine's (a build
// holding what is not refuses whole, 141, nothing removed), the folder
// synced, then the owner file, the folder and its lock file. A removal
// cut short keeps the owner file, by which the next sweep finishes it.
void removeDeadBuild(const std::string& build, GTRSTATUS* st) {
    std::string foreign, failed;
    if (voz_FirstForeignEntry(build, VozFolderLevel::Root, &foreign, &failed) != 0) {
        sweepFailed(st, VOZ_RC_OPEN, failed);
        return;
    }
    if (!foreign.empty()) {
        const std::string in = build + "/" + foreign;
        voz_setStatus2(st, VOZ_RC_DIR_NOT_REMOVABLE, VOZ_EC_NOT_THE_INDEXS,
                       in.c_str(), build.c_str(), ENOTEMPTY);
        return;
    }
    std::vector<std::string> in;
    if (!listEntries(build, in)) {
        sweepFailed(st, VOZ_RC_OPEN, build);
        return;
    }
    for (const std::string& e : in) {
        if (e == kOwnerFile) continue;
        const std::string path = build + "/" + e;
        if (hookRefuses("remove", path)) {
            sweepFailed(st, VOZ_RC_REMOVE, path);
            return;
        }
        if (voz_RemoveOwnTree(path.c_str(), 2544, st) != 0) return;
    }
    // The entries' removals reach the disk before the owner's: a build
    // left without its owner file but with entries is nobody's.
    if (syncPath(build) != 0) {
        sweepFailed(st, VOZ_RC_WRITE, build);
        return;
    }
    const std::string owner = build + "/" + kOwnerFile;
    const std::string lock = lockFileOf(build);
    if (!unlinkGone(owner)) {
        sweepFailed(st, VOZ_RC_REMOVE, owner);
    } else if (hookRefuses("rmdir", build) || rmdir(build.c_str()) != 0) {
        sweepFailed(st, VOZ_RC_REMOVE, build);
    } else if (!unlinkGone(lock)) {
        sweepFailed(st, VOZ_RC_REMOVE, lock);
    }
}

// Removes a build a start left before it marked it (nothing in it, or
// only its unfinished owner file), with its lock file when `locked`.
void removeUnmarkedBuild(const std::string& build, bool locked,
                         GTRSTATUS* st) {
    std::vector<std::string> in;
    if (!listEntries(build, in)) {
        sweepFailed(st, VOZ_RC_OPEN, build);
        return;
    }
    if (!in.empty() && !(in.size() == 1 && in[0] == kOwnerTemp)) return;
    const std::string temp = build + "/" + kOwnerTemp;
    const std::string lock = lockFileOf(build);
    if (!in.empty() && !unlinkGone(temp)) {
        sweepFailed(st, VOZ_RC_REMOVE, temp);
    } else if (hookRefuses("rmdir", build) || rmdir(build.c_str()) != 0) {
        sweepFailed(st, VOZ_RC_REMOVE, build);
    } else if (locked && !unlinkGone(lock)) {
        sweepFailed(st, VOZ_RC_REMOVE, lock);
    }
}

// The build folder `build` of a cycle of `indexName`, judged and removed
// when it is dead (see VOZ_removeDeadBuilds).
void sweepBuild(const std::string& build, const char* indexName,
                GTRSTATUS* st) {
    // Only a folder is a build: a link of its name is never followed.
    const int state = dirState(build);
    if (state < 0) sweepFailed(st, VOZ_RC_OPEN, build);
    if (state <= 0) return;
    // A build whose lock is held belongs to a live cycle; holding the
    // lock keeps the removal to one sweeper at a time. One without a lock
    // file (a start killed before it) is judged by what it holds.
    const int lock = lockBuild(build, false);
    if (lock < 0 && errno != ENOENT) {
        if (errno != EWOULDBLOCK) sweepFailed(st, VOZ_RC_OPEN, lockFileOf(build));
        return;
    }
    const int fd = open(build.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    std::string owner;
    const int marked = fd < 0 ? -1 : readOwner(fd, &owner);
    if (fd >= 0) close(fd);
    if (marked < 0) {
        // A folder swapped for something else meanwhile is no build.
        if (errno != ENOENT && errno != ELOOP && errno != ENOTDIR)
            sweepFailed(st, VOZ_RC_OPEN, build + "/" + kOwnerFile);
    } else if (marked == 0) {
        removeUnmarkedBuild(build, lock >= 0, st);
    } else if (owner == indexName) {
        removeDeadBuild(build, st);
    }
    cosLockClose(lock);
}

// The lock file `entry` of `dir` whose build folder is gone (removed
// before it by a cycle that was killed then): removed once nobody holds
// it.
void sweepLockFile(const std::string& dir, const std::string& entry,
                   GTRSTATUS* st) {
    const size_t suffix = std::strlen(VOZ_BUILD_LOCK_SUFFIX);
    const std::string build = dir + "/" + entry.substr(0, entry.size() - suffix);
    const int state = dirState(build);
    if (state < 0) sweepFailed(st, VOZ_RC_OPEN, build);
    if (state != 0) return;
    const int lock = lockBuild(build, false);
    if (lock < 0) {
        if (errno != ENOENT && errno != EWOULDBLOCK)
            sweepFailed(st, VOZ_RC_OPEN, lockFileOf(build));
        return;
    }
    if (dirState(build) == 0) {
        const std::string path = lockFileOf(build);
        if (!unlinkGone(path))
            sweepFailed(st, VOZ_RC_REMOVE, path);
    }
    cosLockClose(lock);
}

}  // namespace

int VOZ_removeDeadBuilds(const char* outDir, const char* indexName,
                        GTRSTATUS* st) {
    const std::string dir = outDir;
    const std::string stem = stemOf(indexName) + "!";
    const size_t suffix = std::strlen(VOZ_BUILD_LOCK_SUFFIX);
    std::vector<std::string> in;
    if (!listEntries(dir, in)) {
        sweepFailed(st, VOZ_RC_OPEN, dir);
        return -1;
    }
    for (const std::string& e : in) {
        if (e.compare(0, stem.size(), stem) != 0 || e == indexName) continue;
        if (e.size() == stem.size() + 3 + suffix &&
            e.compare(e.size() - suffix, suffix, VOZ_BUILD_LOCK_SUFFIX) == 0)
            sweepLockFile(dir, e, st);
        else if (e.size() == stem.size() + 3)
            sweepBuild(dir + "/" + e, indexName, st);
    }
    return voz_Failed(st) ? -1 : 0;
}

void vozRemoveUnfinishedBuilds(const char* outDir, const char* indexName) {
    // What cannot be removed now is passed over: the cycle builds under
    // a name of its own.
    GTRSTATUS ignored{};
    VOZ_removeDeadBuilds(outDir, indexName, &ignored);
}

int vozCommitNewIndex(const char* outDir, const char* indexName,
                      const char* tempName, int builtPurpose, GTRSTATUS* gsp) {
    const std::string dir = outDir;
    const std::string oldDir = dir + "/" + indexName;
    const std::string newDir = dir + "/" + tempName;
    if (linkOther(oldDir, newDir, builtPurpose) != 0) {
        voz_setStatus(gsp, 3, 2561, oldDir.c_str(), errno);
        return -1;
    }
    if (vozSyncTree(newDir.c_str(), gsp, 2561, 2562) != 0) return -1;
    if (syncPath(dir) != 0) {
        voz_setStatus(gsp, 5, 2562, dir.c_str(), errno);
        return -1;
    }
    const int oldState = dirState(oldDir);
    if (oldState < 0) {
        voz_setStatus(gsp, 3, 2561, oldDir.c_str(), errno);
        return -1;
    }
    const bool replacing = oldState > 0;
    // The old index, once aside under the "!" name, stays locked until this
    // commit has removed it (the cycle holds the lock of the name, beside
    // it): another cycle's start must not take it for a leftover while
    // this one still works on it.
    if (replacing) {
        // The old index will lie under the "!" name after the exchange:
        // mark it as this index's, so that a crash before its removal
        // leaves it to the next cycle's clean-up.
        if (vozMarkBuildOwner(outDir, indexName, indexName) != 0 ||
            syncPath(oldDir) != 0) {
            voz_setStatus(gsp, 5, 2562, oldDir.c_str(), errno);
            return -1;
        }
        if (hookRefuses("exchange", oldDir) ||
            renameat2(AT_FDCWD, newDir.c_str(), AT_FDCWD, oldDir.c_str(),
                      RENAME_EXCHANGE) != 0) {
            voz_setStatus2(gsp, 9, 2560, newDir.c_str(), oldDir.c_str(),
                           errno);
            return -1;
        }
    } else if (hookRefuses("rename", oldDir) ||
               rename(newDir.c_str(), oldDir.c_str()) != 0) {
        voz_setStatus2(gsp, 9, 2560, newDir.c_str(), oldDir.c_str(), errno);
        return -1;
    }
    // The new index is in place; the owner file no longer belongs to it.
    if (!hookRefuses("unlink", oldDir + "/" + kOwnerFile))
        unlink((oldDir + "/" + kOwnerFile).c_str());
    if (syncPath(dir) != 0) {
        voz_setStatus(gsp, 5, 2562, dir.c_str(), errno);
        return -1;
    }
    if (replacing && vozRemoveBuild(newDir.c_str()) != 0) {
        voz_setStatus(gsp, 8, 2563, newDir.c_str(), errno);
        return -1;
    }
    return 0;
}

void vozSetCommitTestHook(VozCommitTestHook hook) { gs_commitHook = hook; }
