// voz_file_dir.cpp - removal of engine files (partitioned ones are
// directories of parts), recursive directory creation, the fsync of a path
// and small file-system queries of the engine's storage.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cos_file.hpp"
#include "cos_file_maker.hpp"
#include "files/voz_enginefolder.hpp"
#include "files/voz_names.hpp"
#include "files/voz_file.hpp"
#include "files/voz_file_internal.hpp"
#include "files/voz_status.hpp"

bool vozfile::removeParts(const char* dir) {
    // The parts are looked at first: anything else in the folder stays, and
    // so does every part with it.
    std::vector<VozFolderEntry> entries;
    std::string failed;
    if (!voz_ListFolder(dir, &entries, &failed)) return false;
    for (const VozFolderEntry& e : entries) {
        VozFolderLevel inside;
        if (!voz_IsEngineEntry(VozFolderLevel::ControlParts, e.name.c_str(),
                               e.kind, &inside)) {
            errno = ENOTEMPTY;
            return false;
        }
    }
    for (const VozFolderEntry& e : entries) {
        std::string name = std::string(dir) + "/" + e.name;
        if (unlink(name.c_str()) != 0 && errno != ENOENT) return false;
    }
    return true;
}

int voz_XXremove(const char* path) {
    int rc = remove(path);
    if (rc == 0) return 0;
    int saved = errno;
    struct stat sb;
    if (lstat(path, &sb) != 0 || !S_ISDIR(sb.st_mode)) {
        errno = saved;
        return rc;
    }
    return vozfile::removeParts(path) ? rmdir(path) : -1;
}

int voz_XXremoveFile(const char* path) { return voz_XXremove(path); }

int mkTreeDir(const char* path) {
    // The first refusal of a directory that is not there yet (ENOSPC,
    // EACCES, ...) is what the caller reports: the later ones only say
    // that its parent is missing.
    int refused = 0;
    std::string prefix;
    for (const char* p = path; *p != '\0'; ++p) {
        prefix.push_back(*p);
        if (*p != '/' && *p != '\\') continue;
        if (mkdir(prefix.c_str(), 0770) == 0
                ? voz_giveMadeFolder(prefix.c_str()) != 0
                : errno != EEXIST) {
            if (refused == 0) refused = errno;
        }
    }
    if (mkdir(path, 0770) == 0) return voz_giveMadeFolder(path);
    if (errno != EEXIST) {
        if (refused == 0 || errno != ENOENT) refused = errno;
        errno = refused;
        return -1;
    }
    // There already: it must be a directory.
    struct stat sb;
    switch (voz_lookPath(path, true, &sb)) {
    case VOZ_LOOK_THERE:
        if (S_ISDIR(sb.st_mode)) return 0;
        errno = ENOTDIR;
        return -1;
    case VOZ_LOOK_ABSENT:  // removed meanwhile
        errno = ENOENT;
        return -1;
    default:
        return -2;
    }
}

int voz_makeDirectory(const char* path, int32_t reason, GTRSTATUS* st) {
    int rc = mkTreeDir(path);
    if (rc == 0) return 0;
    int error = errno;
    voz_setStatus(st, rc == -2 ? VOZ_RC_OPEN : VOZ_RC_NO_TEMP_DIR, reason, path,
                  error);
    errno = error;
    return -1;
}

int voz_syncPath(const char* path) {
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    int rc = fsync(fd);
    int saved = errno;
    close(fd);
    errno = saved;
    return rc;
}

int voz_openAnew(const char* path, int flags, mode_t mode) {
    return cosOpenAnew(path, flags, mode);
}

int voz_giveMadeFolder(const char* path) {
    int error = cosGiveMadeFolder(path);
    if (error == 0) return 0;
    errno = error;
    return -1;
}

namespace {
VozOwnNameTestHook gs_ownNameHook = nullptr;

int askOwnName(const char* operation, const char* path) {
    if (gs_ownNameHook == nullptr) return 0;
    errno = 0;
    if (gs_ownNameHook(operation, path) == 0) return 0;
    if (errno == 0) errno = EIO;
    return 1;
}
}  // namespace

void voz_setOwnNameTestHook(VozOwnNameTestHook hook) { gs_ownNameHook = hook; }

int voz_ownName(const char* path) {
    const std::string temp = std::string(path) + VOZ_OWN_NAME_SUFFIX;
    return cosGiveOwnName(path, temp.c_str(), askOwnName) < 0 ? -1 : 0;
}

int voz_access(const char* path, int mode) {
    (void)mode;
    struct stat sb;
    return stat(path, &sb) == 0 ? 0 : -1;
}

int voz_lookPath(const char* path, bool follow, struct stat* sb) {
    struct stat own;
    if (sb == nullptr) sb = &own;
    if ((follow ? stat(path, sb) : lstat(path, sb)) == 0) return VOZ_LOOK_THERE;
    if (errno == ENOENT || errno == ENOTDIR) return VOZ_LOOK_ABSENT;
    if (errno == 0) errno = EIO;
    return VOZ_LOOK_FAILED;
}

int voz_lookPath(const char* path, int32_t reason, GTRSTATUS* st, bool follow,
                 struct stat* sb) {
    int found = voz_lookPath(path, follow, sb);
    if (found == VOZ_LOOK_FAILED) {
        int error = errno;
        voz_setStatus(st, VOZ_RC_OPEN, reason, path, error);
        errno = error;
    }
    return found;
}

int voz_readdir_r(DIR* dir, struct dirent* entry, struct dirent** result) {
    // The engine has no threads: readdir() with a copy serves.
    errno = 0;
    struct dirent* e = readdir(dir);
    if (e == nullptr) {
        *result = nullptr;
        return errno;
    }
    memcpy(entry, e, sizeof *entry);
    *result = entry;
    return 0;
}
