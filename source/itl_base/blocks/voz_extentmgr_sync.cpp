// voz_extentmgr_sync.cpp - forcing block files to disk and replacing
// control files atomically.
//
// Commit order of a block or slot file (see voz_blockmgr.hpp): the data
// pages are written and forced to disk (voz_BLKsyncPath) before the
// control file that refers to them is replaced (voz_BLKreplaceFile).  The
// replacement writes a temporary file, forces it, renames it over the old
// content and forces the directory, so a kill at any instant leaves the
// old control or the new one.  Missing directories on the way to a new
// control file are made level by level, each forced into its parent.
// Every file operation first reports to the test hook (voz_ctlgroup.hpp).
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "blocks/voz_ctlgroup.hpp"
#include "blocks/voz_extentmgr.hpp"
#include "files/voz_enginefolder.hpp"
#include "files/voz_file.hpp"
#include "files/voz_names.hpp"
#include "files/voz_status.hpp"

namespace {

VozFileOpHook g_hook = nullptr;
void* g_hookContext = nullptr;

std::string partPath(const std::string& dir, uint32_t part) {
    char tail[8];
    snprintf(tail, sizeof tail, "/%04x", part);
    return dir + tail;
}

// fsync of one path opened read-only (files and directories alike).
int syncOne(const std::string& path) {
    voz_BLKfileOp("fsync");
    return voz_syncPath(path.c_str());
}

std::string parentOf(const std::string& path) {
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// 1 when `path` is a directory, 0 when nothing is there; -1 with errno
// when something else is there (ENOTDIR) or the look failed.
int dirState(const std::string& path) {
    struct stat sb;
    int found = voz_lookPath(path.c_str(), true, &sb);
    if (found != VOZ_LOOK_THERE) return found == VOZ_LOOK_ABSENT ? 0 : -1;
    if (S_ISDIR(sb.st_mode)) return 1;
    errno = ENOTDIR;
    return -1;
}

// Makes directory `dir` with every missing level above it (mkdir -p); each
// level made is forced into its parent.  False with errno on failure, and
// in *rc what failed: a look (3), a creation (140) or a sync (5).
bool makeDirs(const std::string& dir, int32_t* rc) {
    if (dir.empty()) return true;
    int state = dirState(dir);
    if (state != 0) {
        *rc = VOZ_RC_OPEN;
        return state > 0;
    }
    std::string parent = parentOf(dir);
    if (parent != dir && !makeDirs(parent, rc)) return false;
    voz_BLKfileOp("mkdir");
    if (mkdir(dir.c_str(), 0770) != 0) {
        *rc = VOZ_RC_NO_TEMP_DIR;
        if (errno != EEXIST) return false;
        *rc = VOZ_RC_OPEN;
        if (dirState(dir) <= 0) return false;
    } else if (voz_giveMadeFolder(dir.c_str()) != 0) {
        *rc = VOZ_RC_NO_TEMP_DIR;
        return false;
    }
    *rc = VOZ_RC_WRITE;
    return syncOne(parent) == 0;
}

// Writes all bytes to a new file `tmp` and forces them to disk.  True, or
// false with the retcode/errcode pair and errno through the arguments.
bool writeTemp(const std::string& tmp, const uint8_t* bytes, size_t n,
               int32_t* rc, int32_t* ec, int* error) {
    voz_BLKfileOp("write");
    int fd = voz_openAnew(tmp.c_str(), O_WRONLY, 0660);
    if (fd < 0) {
        *error = errno;
        *rc = VOZ_RC_OPEN;
        *ec = 3351;
        return false;
    }
    size_t done = 0;
    while (done < n) {
        ssize_t w = write(fd, bytes + done, n - done);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) {
            *error = w < 0 ? errno : ENOSPC;  // no byte taken: no room
            close(fd);
            unlink(tmp.c_str());
            *rc = VOZ_RC_WRITE;
            *ec = 3354;
            return false;
        }
        done += static_cast<size_t>(w);
    }
    voz_BLKfileOp("fsync");
    if (fsync(fd) != 0) {
        *error = errno;
        close(fd);
        unlink(tmp.c_str());
        *rc = VOZ_RC_WRITE;
        *ec = 3357;
        return false;
    }
    close(fd);
    return true;
}

// Replaces file `target` (a plain file) by the bytes; `path` names it in
// failures.
void replaceOne(const std::string& target, const char* path,
                const uint8_t* bytes, size_t n) {
    std::string tmp = target + VOZ_CONTROL_WORK_SUFFIX;
    int32_t rc = 0, ec = 0;
    int error = 0;
    if (!writeTemp(tmp, bytes, n, &rc, &ec, &error)) {
        throw CVozException::FileError(rc, ec, path, error);
    }
    voz_BLKfileOp("rename");
    if (rename(tmp.c_str(), target.c_str()) != 0) {
        error = errno;
        unlink(tmp.c_str());
        throw CVozException::FileError(VOZ_RC_RENAME, 3358, path, error);
    }
    if (syncOne(parentOf(target)) != 0) {
        throw CVozException::FileError(VOZ_RC_WRITE, 3357, path, errno);
    }
}

}  // namespace

void voz_BLKsetFileOpHook(VozFileOpHook hook, void* context) {
    g_hook = hook;
    g_hookContext = context;
}

void voz_BLKfileOp(const char* what) {
    if (g_hook != nullptr) g_hook(g_hookContext, what);
}

int voz_BLKsyncPath(const char* path) {
    struct stat sb;
    if (path == nullptr) return -1;
    // A look that fails must not end the parts early: the rest would go
    // unforced.
    int found = voz_lookPath(path, true, &sb);
    if (found != VOZ_LOOK_THERE) {
        if (found == VOZ_LOOK_ABSENT) errno = ENOENT;
        return -2;
    }
    if (!S_ISDIR(sb.st_mode)) return syncOne(path);
    std::string dir(path);
    for (uint32_t part = 0;; ++part) {
        std::string name = partPath(dir, part);
        found = voz_lookPath(name.c_str());
        if (found == VOZ_LOOK_ABSENT) break;
        if (found == VOZ_LOOK_FAILED) return -2;
        if (syncOne(name) != 0) return -1;
    }
    return syncOne(dir);
}

void voz_BLKreplaceFile(const char* path, const uint8_t* bytes, size_t n) {
    if (path == nullptr) throw CVozException(VOZ_RC_OPEN, 3351, path);
    std::string target(path);
    struct stat sb;
    int found = voz_lookPath(path, true, &sb);
    if (found == VOZ_LOOK_FAILED)
        throw CVozException::FileError(VOZ_RC_OPEN, 3351, path, errno);
    bool exists = found == VOZ_LOOK_THERE;
    bool created = false;
    if (!exists) {
        // A new control file is made partitioned, with every missing
        // directory above it.
        int32_t rc = 0;
        if (!makeDirs(parentOf(target), &rc) || !makeDirs(target, &rc)) {
            throw CVozException::FileError(rc, 3351, path, errno);
        }
        created = true;
    }
    if (!exists || S_ISDIR(sb.st_mode)) target = partPath(target, 0);
    try {
        replaceOne(target, path, bytes, n);
    } catch (const CVozException&) {
        if (created) rmdir(path);
        throw;
    }
}

void voz_BLKreplacePlainFile(const char* path, const uint8_t* bytes,
                             size_t n) {
    if (path == nullptr) throw CVozException(VOZ_RC_OPEN, 3351, path);
    std::string target(path);
    int32_t rc = 0;
    if (!makeDirs(parentOf(target), &rc)) {
        throw CVozException::FileError(rc, 3351, path, errno);
    }
    replaceOne(target, path, bytes, n);
}

void voz_BLKremoveFile(const char* path) {
    voz_BLKfileOp("unlink");
    // Judged from the index directory down (voz_RemoveOwnTree): what is not
    // the engine's (a caller's link, folder or FIFO of the name) stays, and
    // the removal is refused naming it (141).
    struct stat sb;
    const int found = voz_lookPath(path, false, &sb);
    if (found == VOZ_LOOK_ABSENT) return;
    GTRSTATUS st{};
    if (found == VOZ_LOOK_FAILED)
        throw CVozException::FileError(VOZ_RC_OPEN, 3091, path, errno);
    if (voz_RemoveOwnTree(path, 3091, &st) != 0) throw CVozException(st);
    if (syncOne(parentOf(std::string(path))) != 0) {
        throw CVozException::FileError(VOZ_RC_WRITE, 3357, path, errno);
    }
}
