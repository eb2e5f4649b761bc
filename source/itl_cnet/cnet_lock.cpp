// cnet_lock.cpp -- the dictionary locks (modes 1-4) and the process-wide
// registry of held lock files (see cnet_lock.hpp for the modes and their
// invariants).
#include "cnet_lock.hpp"

#include "cos_file_lock.hpp"
#include "cos_shell_word.hpp"
#include "cnet_regist.hpp"
#include "cnet_tmpstore.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>


namespace {

// ---- registry ---------------------------------------------------------------

struct Held {
    dev_t dev;
    ino_t ino;
    int fd;
    int shared;           // holders of the read lock
    int exclusive;        // 1 while the write lock is held
    std::vector<int> spare;  // descriptors opened on the file while held
};

std::mutex gs_mutex;
std::vector<Held>* gs_held = nullptr;

void atforkPrepare() { gs_mutex.lock(); }
void atforkParent() { gs_mutex.unlock(); }
// A child holds none of its parent's fcntl locks: it starts with an empty
// registry and closes the inherited descriptors (which drops nothing of
// the parent's; the lock helper's own child handler, which runs first,
// has already turned them into descriptors of the child's own).
void atforkChild() {
    if (gs_held != nullptr) {
        for (Held& h : *gs_held) {
            cosLockClose(h.fd);
            for (int fd : h.spare) cosLockClose(fd);
        }
        gs_held->clear();
    }
    gs_mutex.unlock();
}

std::vector<Held>& held() {
    static std::once_flag once;
    std::call_once(once, [] {
        gs_held = new std::vector<Held>();
        // The lock helper's fork handlers first: its child handler gives
        // its registry back before this one forgets descriptors in it.
        cosForkCount();
        pthread_atfork(atforkPrepare, atforkParent, atforkChild);
    });
    return *gs_held;
}

Held* findByKey(dev_t dev, ino_t ino) {
    for (Held& h : held())
        if (h.dev == dev && h.ino == ino) return &h;
    return nullptr;
}

// A hold on an entry already in the registry: shared joins shared, any
// other request conflicts.
int joinHeld(Held* h, int kind, int* err) {
    if (kind == CNET_LOCK_SHARED && h->exclusive == 0) {
        ++h->shared;
        return h->fd;
    }
    *err = EAGAIN;
    return -1;
}

// ---- lock files ---------------------------------------------------------------

const char* const kSuffix[3] = {".lk1", ".lk2", ".lk3"};
const char* const kMarker[3] = {"CL01", "CL02", "CL03"};

void lockName(char* out, const CNETDIRS* dirs, const char* name, int which) {
    std::snprintf(out, CNET_PATH_MAX, "%s/%s%s", dirs->first, name, kSuffix[which]);
}

// How a lock file was to be used when it failed.
enum class LockUse {
    Make,   // made, when missing
    Write,  // opened for reading and writing, for an exclusive lock
    Read    // opened for reading, for a shared lock
};

// "owner user <u>, group <g>, mode <m>" of what `path` names (a link
// there itself, not what it points to, unless `follow`), or false when it
// cannot be looked at.
bool ownerAndMode(const char* path, char* out, size_t cap, bool follow) {
    struct stat sb;
    if ((follow ? stat(path, &sb) : lstat(path, &sb)) != 0) return false;
    std::snprintf(out, cap, "owner user %lu, group %lu, mode %04o",
                  static_cast<unsigned long>(sb.st_uid),
                  static_cast<unsigned long>(sb.st_gid),
                  static_cast<unsigned>(sb.st_mode & 07777));
    return true;
}

// The words of the status of a lock file `path` that could not be made,
// opened or locked for another reason than a holder (errno `err`): what
// failed, the owner and mode of the file (or of its folder, where the
// folder kept it out), and what to do. At most one status name long.
void describeLockFailure(char* out, size_t cap, int err, const char* path,
                         LockUse use) {
    char folder[CNET_PATH_MAX];
    std::snprintf(folder, sizeof folder, "%s", path);
    char* slash = std::strrchr(folder, '/');
    if (slash == folder) slash[1] = '\0';
    else if (slash != nullptr) *slash = '\0';
    else std::snprintf(folder, sizeof folder, ".");
    char who[64];
    std::snprintf(who, sizeof who, "user %lu, group %lu",
                  static_cast<unsigned long>(geteuid()),
                  static_cast<unsigned long>(getegid()));
    char file[96] = "", dir[96] = "";
    const bool fileSeen = use != LockUse::Make && ownerAndMode(path, file, sizeof file, false);
    const bool dirSeen = ownerAndMode(folder, dir, sizeof dir, true);
    const char* const notHeld = "no other process is known to hold the lock";
    int n;
    struct stat entry;
    if (err == EINVAL && lstat(path, &entry) == 0 && !S_ISREG(entry.st_mode)) {
        n = std::snprintf(
            out, cap,
            "it is %s (%s), not a lock file: the dictionary's lock files "
            "are regular files it makes itself, and it locks nothing through "
            "another kind of entry, never through a link; nothing was "
            "changed: move it out of the folder, and the next call makes the "
            "lock file",
            cnetEntryKindText(entry.st_mode),
            file[0] != '\0' ? file : "its owner and mode unknown");
    } else if ((err == EACCES || err == EPERM) && fileSeen) {
        // The dictionary's name: the lock file's less its ".lkN".
        const char* base = std::strrchr(path, '/');
        std::string name = base != nullptr ? base + 1 : path;
        name = name.substr(0, name.rfind('.'));
        struct stat sb;
        const std::string step =
            lstat(path, &sb) == 0
                ? cnetStepIn(folder, name, sb, use == LockUse::Write)
                : "its owner or root lets this user use it";
        n = std::snprintf(
            out, cap,
            "%s (errno %d): this process (%s) may not open it for %s, which "
            "its lock needs (%s); %s: %s; and the members of a group that "
            "shares a dictionary compile it with umask 002",
            std::strerror(err), err, who, use == LockUse::Write ? "writing" : "reading",
            file, notHeld, step.c_str());
    } else if (err == EACCES || err == EPERM) {
        n = std::snprintf(
            out, cap,
            "%s (errno %d): this process (%s) may not %s its folder (%s); %s: "
            "a dictionary is %s by a user who may %s its folder",
            std::strerror(err), err, who,
            use == LockUse::Make ? "make it in" : "reach it through",
            dirSeen ? dir : "its owner and mode unknown", notHeld,
            use == LockUse::Read ? "read" : "compiled and cleared",
            use == LockUse::Make ? "write in" : "search");
    } else if (err == EROFS) {
        n = std::snprintf(out, cap,
                          "%s (errno %d): %s; a dictionary is compiled and "
                          "cleared where its folder may be written",
                          std::strerror(err), err, notHeld);
    } else if (err == ENOENT || err == ENOTDIR) {
        n = std::snprintf(out, cap,
                          "%s (errno %d): its folder is not there (%s); give "
                          "the dictionary's folder as it is now",
                          std::strerror(err), err,
                          dirSeen ? "it was removed or moved meanwhile" : "no such folder");
    } else {
        n = std::snprintf(out, cap,
                          "%s (errno %d): %s; see to the file system (its "
                          "space, its device), then try again",
                          std::strerror(err), err, notHeld);
    }
    if (n < 0) out[0] = '\0';
}

// The failure `rc` at `site` of the lock file `path`, with the words of
// describeLockFailure as its second name.
void refuseLockFile(CNETSTATUS* st, uint32_t rc, uint32_t site, const char* path,
                    int err, LockUse use) {
    char words[VOZ_CNET_NAME_LEN];
    describeLockFailure(words, sizeof words, err, path, use);
    cnetSetStatus(st, rc, site, path, words);
}

// Creates a lock file with its marker when it does not exist yet; an
// existing file is left as it is.
bool createLockFile(const char* path, int which, CNETLOCK* lk, bool sync,
                    CNETSTATUS* st) {
    if (cnetFileOpRefused("lock-create", path) != 0) {
        refuseLockFile(st, CNET_RC_OPEN, 301, path, errno, LockUse::Make);
        return false;
    }
    int fd = open(path, O_WRONLY | O_CREAT | O_EXCL, 0666);
    if (fd < 0) {
        if (errno == EEXIST) return true;
        refuseLockFile(st, CNET_RC_OPEN, 302, path, errno, LockUse::Make);
        return false;
    }
    lk->changed[which] = 1;
    bool ok = write(fd, kMarker[which], 4) == 4;
    if (!ok) cnetSetStatus(st, CNET_RC_WRITE, 303, path);
    if (ok && sync && (cnetFileOpRefused("fsync", path) != 0 || fsync(fd) != 0)) {
        cnetSetStatus(st, CNET_RC_WRITE, 304, path);
        ok = false;
    }
    if (close(fd) != 0 && ok) {
        cnetSetStatus(st, CNET_RC_CLOSE, 305, path);
        ok = false;
    }
    return ok;
}

bool removeMark(const char* path, CNETLOCK* lk, CNETSTATUS* st) {
    if (cnetFileOpRefused("lock-remove", path) != 0 ||
        (unlink(path) != 0 && errno != ENOENT)) {
        cnetSetStatus(st, CNET_RC_DELETE, 310, path);
        return false;
    }
    lk->changed[2] = 1;
    return true;
}

// Locks one file once, recording the descriptor in slot `which`.
bool lockOnce(const char* path, int which, int kind, CNETLOCK* lk, int* err,
              CNETSTATUS* st, uint32_t site) {
    int fd = cnetLockFile(path, kind, err);
    if (fd < 0) {
        if (*err == EDOM)
            cnetSetStatus(st, CNET_RC_UNEXPECTED, site, path);
        else if (*err != ENOENT)
            cnetSetLockFailure(st, *err, site, site + 1, path, kind);
        return false;
    }
    lk->fd[which] = fd;
    return true;
}

// The access lock, taken exclusively in rounds of `tries` tries one second
// apart for `totalMs` milliseconds, while another holds it. With `show`,
// the wait is shown: a heading, a countdown each round and the outcome.
// Returns the lock's errno: 0 granted, ENOENT when the file is absent,
// EAGAIN when it was held throughout, else the failure, at once.
int waitExclusive(const CNETEXEC* opts, const char* path, long totalMs, int tries,
                  bool show, CNETLOCK* lk) {
    long left = totalMs;
    bool waited = false;
    int err = 0;
    int fd = -1;
    for (;;) {
        // Only a holder is waited for: a lock file that cannot be opened
        // or locked otherwise (a permission, an I/O error) stays so.
        for (int t = 0; t < tries; ++t) {
            err = 0;
            fd = cnetLockFile(path, CNET_LOCK_EXCLUSIVE, &err);
            if (fd >= 0 || err != EAGAIN) break;
        }
        if (fd >= 0 || err != EAGAIN) break;
        if (show) {
            if (!waited) {
                cnetOutf(opts, "\n");
                cnetTimef(opts, "Waiting to lock the dictionary...\n");
            }
            cnetOutf(opts, "          %lusec          \r",
                     static_cast<unsigned long>(left / 1000));
        }
        waited = true;
        cnetSleep(1);
        left -= 1000;
        if (left < 1000) break;
    }
    if (fd >= 0) {
        lk->fd[0] = fd;
        err = 0;
    }
    if (waited && show) {
        cnetOutf(opts, "\n");
        cnetTimef(opts, fd >= 0 ? "Locked.\n" : "Cannot lock the dictionary.\n");
    }
    return err;
}

void releaseAll(CNETLOCK* lk, const char (*names)[CNET_PATH_MAX], CNETSTATUS* st) {
    for (int i = 0; i < 3; ++i) {
        if (lk->fd[i] < 0) continue;
        if (!cnetReleaseLockFile(lk->fd[i])) cnetSetStatus(st, CNET_RC_CLOSE, 320, names[i]);
        lk->fd[i] = -1;
    }
}

}  // namespace

namespace {

// Whether this process is of the group `gid`.
bool ofGroup(gid_t gid) {
    if (gid == getegid()) return true;
    gid_t groups[256];
    const int n = getgroups(256, groups);
    for (int i = 0; i < n; ++i)
        if (groups[i] == gid) return true;
    return false;
}

// Every name the dictionary `name` gives an entry of its own in its
// folder: the folder of its word index, its four sets, its lock files,
// its commit mark and its temporary files.
std::vector<std::string> dictionaryNames(const std::string& name) {
    std::vector<std::string> names = {name};
    for (const auto& set : cnet_ext)
        for (const char* ext : set) names.push_back(name + "." + ext);
    for (const char* suffix : kSuffix) names.push_back(name + suffix);
    CNETDIRS here{};  // "" names "/<name>...": the folder's part dropped
    char path[CNET_PATH_MAX];
    cnetCommitMarkName(path, &here, name.c_str());
    names.push_back(path + 1);
    for (int pair = 0; pair < 3; ++pair)
        for (int file = 0; file < 2; ++file) {
            cnetTmpName(path, &here, name.c_str(), pair, file);
            names.push_back(path + 1);
        }
    return names;
}

}  // namespace

namespace {

// Whether the entry `path` (looked at as `st`), or anything below it where
// it is a folder, keeps this process out of what a writer (`write`) or a
// reader does with it: a folder it may not read and search (and write in),
// a lock file it may not open for writing (`lock`, a writer), any other
// file it may not read. The owners of what keeps it out join `owners`.
bool keepsOut(const std::string& path, const struct stat& st, bool lock, bool write,
              std::vector<uid_t>* owners) {
    const bool folder = S_ISDIR(st.st_mode);
    const int how = folder ? (write ? R_OK | W_OK | X_OK : R_OK | X_OK)
                           : (lock && write ? R_OK | W_OK : R_OK);
    bool out = false;
    if (folder || S_ISREG(st.st_mode)) out = faccessat(AT_FDCWD, path.c_str(), how, AT_EACCESS) != 0;
    if (out) owners->push_back(st.st_uid);
    if (!folder || out) return out;
    DIR* d = opendir(path.c_str());
    if (d == nullptr) return true;
    while (const dirent* e = readdir(d)) {
        const std::string below = path + "/" + e->d_name;
        struct stat bs;
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0 ||
            lstat(below.c_str(), &bs) != 0)
            continue;
        out = keepsOut(below, bs, false, write, owners) || out;
    }
    closedir(d);
    return out;
}

}  // namespace

std::string cnetStepIn(const std::string& folder, const std::string& name,
                       const struct stat& sb, bool write) {
    // In the folder: its path once, in a status of 512 bytes. The step
    // names the dictionary's own entries that keep this user out (never a
    // glob, which takes the owner's "<name>.notes" and a member's link
    // "<name>.key"), and walks them with find, which follows no link;
    // another kind of entry at one of its names is named, never changed.
    const std::string dir = folder.empty() ? "/" : folder;
    std::string entries, strangers;
    std::vector<uid_t> owners;
    for (const std::string& entry : dictionaryNames(name)) {
        const std::string path = dir + "/" + entry;
        struct stat there;
        if (lstat(path.c_str(), &there) != 0) continue;
        // The access and compiler locks are opened for writing; the
        // completion mark, like the sets, is made anew and removed.
        const bool lock = entry == name + kSuffix[0] || entry == name + kSuffix[1];
        if (!(entry == name ? S_ISDIR(there.st_mode) : S_ISREG(there.st_mode)))
            strangers += entry + " is " + cnetEntryKindText(there.st_mode) +
                         ", which the dictionary never makes: nothing is done to it; ";
        else if (keepsOut(path, there, lock, write, &owners))
            entries += " " + cosShellWord((name[0] == '-' ? "./" : "") + entry);
    }
    std::string command = "cd " + cosShellWord(dir) + " && ";
    struct stat holder;
    // A compile and a clear make, rename and remove the dictionary's files
    // in its folder, which no mode of those files allows: the folder itself
    // (not what else it holds) takes the group's write and search where it
    // withholds them. A lookup changes nothing there.
    const bool folderToo =
        write && stat(dir.c_str(), &holder) == 0 && (holder.st_mode & 030) != 030;
    if (folderToo) {
        command += "chmod g+wx .";
        owners.push_back(holder.st_uid);
    }
    bool byRoot = owners.empty() || owners.front() == 0;
    for (uid_t owner : owners) byRoot = byRoot || owner != owners.front();
    if (!entries.empty()) {
        std::string actions;
        if (!ofGroup(sb.st_gid)) {
            actions = " -exec chgrp -h " + std::to_string(getegid()) + " {} +";
            byRoot = true;
        }
        actions += std::string(" -exec chmod ") + (write ? "g+rwX" : "g+rX") + " {} +";
        command += std::string(folderToo ? " && " : "") + "find" + entries +
                   " ! -type l" + actions;
    } else if (!folderToo) {  // nothing of it keeps the user out now
        return strangers + "its owner or root lets this user use it";
    }
    return strangers + "to let it in, " +
           (byRoot ? std::string("root") : "user " + std::to_string(owners.front()) + " or root") +
           " runs: " + command;
}

const char* cnetEntryKindText(unsigned mode) {
    switch (mode & S_IFMT) {
        case S_IFREG: return "a regular file";
        case S_IFDIR: return "a folder";
        case S_IFLNK: return "a symbolic link";
        case S_IFIFO: return "a FIFO";
        case S_IFSOCK: return "a socket";
        default: return "a device";
    }
}

void cnetSetLockFailure(CNETSTATUS* st, int err, uint32_t heldSite,
                        uint32_t otherSite, const char* path, int kind) {
    if (err == 0 || err == EAGAIN) {
        cnetSetStatus(st, CNET_RC_LOCKED, heldSite, path);
        return;
    }
    refuseLockFile(st, CNET_RC_LOCKING, otherSite, path, err,
                   kind == CNET_LOCK_SHARED ? LockUse::Read : LockUse::Write);
}

bool cnetMakeLockFile(const char* path, int which, CNETSTATUS* st) {
    CNETLOCK unused;
    cnetLockInit(&unused);
    return createLockFile(path, which, &unused, false, st);
}

int cnetLockFile(const char* path, int kind, int* err) {
    if (kind != CNET_LOCK_EXCLUSIVE && kind != CNET_LOCK_SHARED) {
        *err = EDOM;
        return -1;
    }
    std::lock_guard<std::mutex> guard(gs_mutex);
    held();
    // A lock file held here already is joined without an open: any close
    // of the file would drop the process's locks of it. The name itself
    // is looked at, never what a link there points to.
    struct stat sb;
    if (lstat(path, &sb) != 0) {
        *err = errno;
        return -1;
    }
    if (Held* h = findByKey(sb.st_dev, sb.st_ino)) return joinHeld(h, kind, err);
    // Through the lock helper (cos_file_lock.hpp): a regular file opened
    // for reading and writing (read only just for a shared lock where
    // this process may not write it), never through a link, never
    // waiting on a FIFO; another kind of entry at the name: EINVAL.
    int fd = cosLockOpen(path, kind == CNET_LOCK_SHARED ? COS_LOCK_READER : 0);
    if (fd < 0) {
        *err = errno != 0 ? errno : EIO;
        return -1;
    }
    if (fstat(fd, &sb) != 0) {
        *err = errno;
        cosLockClose(fd);
        return -1;
    }
    if (Held* h = findByKey(sb.st_dev, sb.st_ino)) {
        // The file was held after all (replaced between the look and the
        // open): closing this descriptor would drop the held lock, so
        // keep it.
        h->spare.push_back(fd);
        return joinHeld(h, kind, err);
    }
    // A record lock of the whole file: the process's, never a child's
    // (the child handler above closes the child's copies, which drops
    // nothing of the parent's). Held elsewhere: EWOULDBLOCK.
    int const locked = cosLock(fd, CosEnLockKind::RECORD,
                               kind == CNET_LOCK_EXCLUSIVE, false);
    if (locked != 0) {
        *err = locked;
        cosLockClose(fd);  // nothing of ours is locked on this file
        return -1;
    }
    held().push_back({sb.st_dev, sb.st_ino, fd, kind == CNET_LOCK_SHARED ? 1 : 0,
                      kind == CNET_LOCK_EXCLUSIVE ? 1 : 0, {}});
    return fd;
}

bool cnetReleaseLockFile(int fd) {
    std::lock_guard<std::mutex> guard(gs_mutex);
    std::vector<Held>& all = held();
    for (size_t i = 0; i < all.size(); ++i) {
        Held& h = all[i];
        if (h.fd != fd) continue;
        if (h.exclusive > 0)
            h.exclusive = 0;
        else if (h.shared > 0)
            --h.shared;
        if (h.exclusive > 0 || h.shared > 0) return true;
        cosForkForget(h.fd);
        bool ok = close(h.fd) == 0;
        for (int s : h.spare) cosLockClose(s);
        all.erase(all.begin() + static_cast<long>(i));
        return ok;
    }
    return true;
}

void cnetLockInit(CNETLOCK* lk) {
    for (int i = 0; i < 3; ++i) {
        lk->fd[i] = -1;
        lk->changed[i] = 0;
    }
}

bool cnetLock(const CNETEXEC* opts, int mode, const char* dirspec,
              const char* name, CNETLOCK* lk, CNETSTATUS* st) {
    CNETDIRS dirs;
    if (!cnetSplitDirs(dirspec, name, &dirs, st)) return false;
    if (mode < 1 || mode > 4) {
        cnetSetStatus(st, CNET_RC_UNEXPECTED, 330);
        return false;
    }
    // A writer may start only where it can finish (checked under its
    // locks, before its first change).
    if (dirs.two)
        return mode == 1 || mode == 3
                   ? cnetRefuseWriterWhoMayNotTake(
                         mode == 1 ? CnetWriter::Compile : CnetWriter::Clear, &dirs, name, st)
                   : true;
    char names[3][CNET_PATH_MAX];
    for (int i = 0; i < 3; ++i) lockName(names[i], &dirs, name, i);
    int err = 0;
    switch (mode) {
        case 1:
            if (!createLockFile(names[1], 1, lk, false, st)) return false;
            if (!lockOnce(names[1], 1, CNET_LOCK_EXCLUSIVE, lk, &err, st, 340)) {
                if (err == ENOENT)
                    cnetSetLockFailure(st, ENOENT, 340, 341, names[1], CNET_LOCK_EXCLUSIVE);
                return false;
            }
            return cnetRefuseWriterWhoMayNotTake(CnetWriter::Compile, &dirs, name, st);
        case 2: {
            if (!createLockFile(names[0], 0, lk, false, st)) return false;
            err = waitExclusive(opts, names[0], 15000, 2, cnetShowProgress(opts), lk);
            if (err != 0) {
                cnetSetLockFailure(st, err, 350, 351, names[0], CNET_LOCK_EXCLUSIVE);
                return false;
            }
            return removeMark(names[2], lk, st);
        }
        case 3: {
            if (!createLockFile(names[1], 1, lk, false, st)) return false;
            if (!lockOnce(names[1], 1, CNET_LOCK_EXCLUSIVE, lk, &err, st, 360)) {
                if (err == ENOENT)
                    cnetSetLockFailure(st, ENOENT, 360, 361, names[1], CNET_LOCK_EXCLUSIVE);
                return false;
            }
            err = waitExclusive(opts, names[0], 3000, 10, false, lk);
            if (err != 0 && err != ENOENT) {  // an absent .lk1 guards nothing
                cnetSetLockFailure(st, err, 362, 363, names[0], CNET_LOCK_EXCLUSIVE);
                return false;
            }
            return cnetRefuseWriterWhoMayNotTake(CnetWriter::Clear, &dirs, name, st) &&
                   removeMark(names[2], lk, st);
        }
        default: {
            if (!lockOnce(names[0], 0, CNET_LOCK_SHARED, lk, &err, st, 370) &&
                err != ENOENT)
                return false;
            // Checked under the shared lock, so no commit slips in between.
            int const found = cnetLook(names[2]);
            if (found != CNET_LOOK_THERE) {
                releaseAll(lk, names, st);
                cnetSetStatus(st, found == CNET_LOOK_ABSENT ? CNET_RC_NOT_EXIST
                                                           : CNET_RC_OPEN,
                              372, names[2]);
                return false;
            }
            return true;
        }
    }
}

bool cnetUnlock(const CNETEXEC* opts, int mode, const char* dirspec,
                const char* name, CNETLOCK* lk, CNETSTATUS* st) {
    (void)opts;
    CNETDIRS dirs;
    if (!cnetSplitDirs(dirspec, name, &dirs, st)) return false;
    if (mode < 1 || mode > 4) {
        cnetSetStatus(st, CNET_RC_UNEXPECTED, 380);
        return false;
    }
    if (dirs.two) return true;
    char names[3][CNET_PATH_MAX];
    for (int i = 0; i < 3; ++i) lockName(names[i], &dirs, name, i);
    bool ok = true;
    // Mode 2 marks the new dictionary complete while readers are still
    // kept out, then lets them in.
    if (mode == 2 && lk->fd[0] >= 0) ok = createLockFile(names[2], 2, lk, true, st);
    if (mode == 1 && lk->fd[1] >= 0) {
        if (!cnetReleaseLockFile(lk->fd[1])) {
            cnetSetStatus(st, CNET_RC_CLOSE, 381, names[1]);
            ok = false;
        }
        lk->fd[1] = -1;
    }
    if (mode != 1 && lk->fd[0] >= 0) {
        if (!cnetReleaseLockFile(lk->fd[0])) {
            cnetSetStatus(st, CNET_RC_CLOSE, 382, names[0]);
            ok = false;
        }
        lk->fd[0] = -1;
    }
    releaseAll(lk, names, st);
    return ok && !cnetFailed(st);
}
