// voz_idxset_path.cpp - replacing files and directories of an index
// without ever losing the target before its replacement is complete.
//
// Engine files are partitioned files (directories of parts), and halves are
// directories of such files, so rename(2) onto an existing target may fail
// with ENOTEMPTY.  The replacement is then made under "<to>.~new" (moved
// there, or copied there across file systems), the old target is moved to
// "<to>.~old", the new one into place, and only then the old one is removed.
// At every instant either the old or the new content is complete on disk.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "files/voz_enginefolder.hpp"
#include "files/voz_file.hpp"
#include "files/voz_names.hpp"
#include "postings/voz_idxset.hpp"
#include "files/voz_status.hpp"

namespace {

// Removes a file or a directory tree (voz_RemoveOwnTree: in D/I only
// what is the engine's); a missing path is not an error. -2 (errno set)
// when a look failed, -1 (errno set) when the removal failed or was
// refused; the failure goes into `st` too when it is given and holds none.
int RemoveTree(const std::string& path, int32_t reason = 0,
               GTRSTATUS* st = nullptr) {
    GTRSTATUS own{};
    if (voz_RemoveOwnTree(path.c_str(), reason, &own) == 0) return 0;
    if (st != nullptr && !voz_Failed(st)) *st = own;
    errno = own.system_errno;
    return own.retcode == VOZ_RC_OPEN ? -2 : -1;
}

int CopyFileBytes(const std::string& from, const std::string& to) {
    int in = open(from.c_str(), O_RDONLY);
    if (in < 0) return -1;
    int out = voz_openAnew(to.c_str(), O_WRONLY, 0660);
    if (out < 0) {
        int e = errno;
        close(in);
        errno = e;
        return -1;
    }
    // The errno of the first call that failed; a write that takes no byte
    // (a full disk that sets no errno) is ENOSPC.
    char buf[65536];
    int e = 0;
    while (e == 0) {
        ssize_t n = read(in, buf, sizeof buf);
        if (n == 0) break;
        if (n < 0) {
            if (errno != EINTR) e = errno;
            continue;
        }
        for (ssize_t done = 0; done < n && e == 0;) {
            ssize_t put = write(out, buf + done, static_cast<size_t>(n - done));
            if (put > 0) done += put;
            else if (put == 0) e = ENOSPC;
            else if (errno != EINTR) e = errno;
        }
    }
    if (e == 0 && fsync(out) != 0) e = errno;
    close(in);
    if (close(out) != 0 && e == 0) e = errno;
    errno = e;
    return e == 0 ? 0 : -1;
}

// Copies a file or a directory tree.
int CopyTree(const std::string& from, const std::string& to) {
    struct stat sb;
    if (stat(from.c_str(), &sb) != 0) return -1;
    if (!S_ISDIR(sb.st_mode)) return CopyFileBytes(from, to);
    if (mkdir(to.c_str(), 0770) == 0 ? voz_giveMadeFolder(to.c_str()) != 0
                                     : errno != EEXIST)
        return -1;
    DIR* d = opendir(from.c_str());
    if (d == nullptr) return -1;
    int rc = 0;
    for (;;) {
        // A listing that ends early is a failed copy, not a smaller one.
        errno = 0;
        struct dirent* e = readdir(d);
        if (e == nullptr) {
            if (errno != 0) rc = -1;
            break;
        }
        std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        if (CopyTree(from + "/" + name, to + "/" + name) != 0) {
            rc = -1;
            break;
        }
    }
    int err = errno;
    closedir(d);
    errno = err;
    return rc;
}

// Moves the complete replacement `ready` over `to`.  On failure `to` is
// as it was; -1 with errno set (and in `st` a set-aside name that could
// not be cleared first).
int SwapIn(const std::string& ready, const std::string& to, int32_t reason,
           GTRSTATUS* st) {
    if (rename(ready.c_str(), to.c_str()) == 0) return 0;
    // Only a target in the way (a folder: a partitioned file or a half)
    // is moved aside; any other failure (no room, ...) is the rename's.
    int const first = errno;
    if (first != ENOTEMPTY && first != EEXIST && first != EISDIR &&
        first != ENOTDIR)
        return -1;
    std::string aside = to + VOZ_REPLACE_OLD_SUFFIX;
    if (RemoveTree(aside, reason, st) != 0) return -1;
    if (rename(to.c_str(), aside.c_str()) != 0) return -1;
    if (rename(ready.c_str(), to.c_str()) != 0) {
        int e = errno;
        rename(aside.c_str(), to.c_str());
        errno = e;
        return -1;
    }
    RemoveTree(aside);
    return 0;
}

}  // namespace

int voz_ReplacePath(const char* from, const char* to, int32_t reason,
                    GTRSTATUS* st) {
    // What moves, the way to its target and what it replaces are the
    // engine's, judged before anything changes.
    if (voz_CheckOwnRename(from, to, reason, st) != 0) return -1;
    if (rename(from, to) == 0) return 0;
    int err = errno;
    if (err != ENOTEMPTY && err != EEXIST && err != EXDEV && err != EISDIR &&
        err != ENOTDIR) {
        voz_setStatus2(st, VOZ_RC_RENAME, reason, from, to, err);
        return -1;
    }
    std::string ready = std::string(to) + VOZ_REPLACE_NEW_SUFFIX;
    if (RemoveTree(ready, reason, st) != 0) return -1;
    bool copied = err == EXDEV;
    int rc = copied ? CopyTree(from, ready) : rename(from, ready.c_str());
    if (rc == 0 && SwapIn(ready, to, reason, st) != 0) {
        err = errno;
        if (!copied) rename(ready.c_str(), from);
        rc = -1;
    } else if (rc != 0) {
        err = errno;
    }
    if (rc != 0) {
        if (copied) RemoveTree(ready);
        voz_setStatus2(st, VOZ_RC_RENAME, reason, from, to, err);
        return -1;
    }
    if (copied) RemoveTree(from);
    return 0;
}

int voz_CopyReplacing(const char* from, const char* to, int32_t reason,
                      GTRSTATUS* st) {
    // What is copied is read through the engine's folders only, and what
    // it replaces is the engine's.
    if (voz_CheckOwnRename(from, to, reason, st) != 0) return -1;
    std::string ready = std::string(to) + VOZ_REPLACE_NEW_SUFFIX;
    if (RemoveTree(ready, reason, st) != 0) return -1;
    if (voz_FileCopy(from, ready.c_str(), st) != 0) {
        RemoveTree(ready);
        return -1;
    }
    if (SwapIn(ready, to, reason, st) != 0) {
        int err = errno;
        RemoveTree(ready);
        voz_setStatus2(st, VOZ_RC_RENAME, reason, ready.c_str(), to, err);
        return -1;
    }
    return 0;
}

int voz_RemoveTree(const char* path) { return RemoveTree(path); }
