// voz_enginefolder.cpp - the table of the entries the engine makes in an
// index directory D/I, the look for what is not the engine's, and the
// judged removal every removal there goes through (see
// voz_enginefolder.hpp for the table and the rules).
#include "files/voz_enginefolder.hpp"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "files/voz_file.hpp"
#include "files/voz_names.hpp"
#include "files/voz_status.hpp"

namespace {

// What an entry of the table may be.
enum Kinds : unsigned {
    kPlainFile = 1,  // a regular file
    kFolder = 2,     // a directory
    kDataFile = 3,   // a plain or a partitioned file (a directory of parts)
};

struct EngineEntry {
    VozFolderLevel at;
    std::string name;
    unsigned kinds;
    VozFolderLevel inside;  // of its entries when it is a folder
};

struct SubIndex {
    const char* prefix;
    char keys[2];       // the index's and the X-index's key letters
    char positions[2];  // and their position (and block) letters
    VozFolderLevel half;
};
constexpr SubIndex kSubIndexes[] = {
    {"Full", {'K', 'L'}, {'P', 'Q'}, VozFolderLevel::HalfFull},
    {"Item", {'M', 'N'}, {'R', 'S'}, VozFolderLevel::HalfItem}};

// The three forms of a prefix: live, new ("#"), old ("%").
std::vector<std::string> prefixForms(const char* prefix) {
    return {prefix, std::string("#") + (prefix + 1),
            std::string("%") + (prefix + 1)};
}

const char* const kReplacing[] = {"", VOZ_REPLACE_NEW_SUFFIX,
                                  VOZ_REPLACE_OLD_SUFFIX};

// The table of voz_enginefolder.hpp, spelled out once.
std::vector<EngineEntry> buildTable() {
    using L = VozFolderLevel;
    std::vector<EngineEntry> t;
    auto replaced = [&t](L at, const std::string& name, unsigned kinds,
                         L inside) {
        for (const char* r : kReplacing) t.push_back({at, name + r, kinds, inside});
    };
    for (const SubIndex& s : kSubIndexes) {
        for (const std::string& p : prefixForms(s.prefix)) {
            replaced(L::Root, p + "main", kFolder, s.half);
            replaced(L::Root, p + "supp", kFolder, s.half);
            replaced(L::Root, p + "del", kFolder, L::Deleted);
        }
        for (char letter : s.positions)
            for (const char* block : {"SB", "ND", "LF"})
                replaced(L::Root, std::string("voz.") + letter + block,
                         kDataFile, L::Parts);
        for (char letter : s.keys)
            replaced(s.half, std::string("voz.") + letter + "EY", kDataFile,
                     L::Parts);
        for (char letter : s.positions) {
            const std::string stem = std::string("voz.") + letter;
            replaced(s.half, stem + "OS", kDataFile, L::Parts);
            for (const char* control : {"SC", "NC", "LC"}) {
                replaced(s.half, stem + control, kDataFile, L::ControlParts);
                t.push_back({s.half, stem + control + VOZ_CONTROL_WORK_SUFFIX,
                             kPlainFile, L::None});
            }
            const std::string journal = stem + "SC" + VOZ_CONTROL_JOURNAL_SUFFIX;
            t.push_back({s.half, journal, kPlainFile, L::None});
            t.push_back({s.half, journal + VOZ_CONTROL_WORK_SUFFIX, kPlainFile,
                         L::None});
        }
    }
    t.push_back({L::Root, "voz.STP", kDataFile, L::Parts});
    t.push_back({L::Root, std::string("voz.STP") + VOZ_STOPWORD_WORK_SUFFIX,
                 kPlainFile, L::None});
    for (const char* file :
         {VOZ_JNL_MARK_NAME, VOZ_JNL_MARK_WORK_NAME, VOZ_JNL_PENDING_NAME,
          VOZ_BUILD_OWNER_NAME, VOZ_BUILD_OWNER_WORK_NAME})
        t.push_back({L::Root, file, kPlainFile, L::None});
    for (const char* list : {"Main.DEL", "Supp.DEL"})
        replaced(L::Deleted, list, kDataFile, L::Parts);
    return t;
}

// Never destroyed: removals may run from exit handlers after the static
// objects are gone.
const std::vector<EngineEntry>& table() {
    static const std::vector<EngineEntry>* const t =
        new std::vector<EngineEntry>(buildTable());
    return *t;
}

// A part of a partitioned file: four lowercase hexadecimal digits.
bool isPartName(const char* name) {
    for (int i = 0; i < 4; ++i)
        if (name[i] == '\0' || strchr("0123456789abcdef", name[i]) == nullptr)
            return false;
    return name[4] == '\0';
}

// How many levels the entry at `level` lies below D/I.
int depthOf(VozFolderLevel level) {
    return level == VozFolderLevel::Root ? 1 : 2;
}

using Entry = VozFolderEntry;

// A descriptor closed at the end of its scope.
class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    void reset(int fd) {
        if (fd_ >= 0) close(fd_);
        fd_ = fd;
    }
    int get() const { return fd_; }
    // The descriptor, no longer closed here.
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    int fd_;
};

// Opens the folder `name` of the folder open at `dirfd` without following
// a link: -1 with errno ENOENT when nothing is there, ELOOP or ENOTDIR
// when what is there is no folder.
int openFolderAt(int dirfd, const char* name) {
    return openat(dirfd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

bool notAFolder(int error) { return error == ELOOP || error == ENOTDIR; }

// The entries of the folder open at `fd` (named `path` in messages) but
// "." and "..", in name order, each with its kind as fstatat sees it
// without following a link (and that look in *looks, when asked for).
// False with errno set, and *failed the path, when the folder cannot be
// listed whole or an entry cannot be looked at; an entry gone meanwhile is
// left out.
bool listAt(int fd, const std::string& path, std::vector<Entry>* out,
            std::string* failed, std::vector<struct stat>* looks = nullptr) {
    out->clear();
    if (looks != nullptr) looks->clear();
    const int listing = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    DIR* d = listing < 0 ? nullptr : fdopendir(listing);
    if (d == nullptr) {
        const int error = errno;
        if (listing >= 0) close(listing);
        errno = error;
        *failed = path;
        return false;
    }
    // The copy shares its offset with `fd`, which may have been listed.
    rewinddir(d);
    std::vector<std::string> names;
    int error = 0;
    for (;;) {
        errno = 0;
        struct dirent* e = readdir(d);
        if (e == nullptr) {
            error = errno;
            break;
        }
        if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0)
            names.emplace_back(e->d_name);
    }
    closedir(d);
    if (error != 0) {
        errno = error;
        *failed = path;
        return false;
    }
    std::sort(names.begin(), names.end());
    for (std::string& name : names) {
        struct stat sb;
        if (fstatat(fd, name.c_str(), &sb, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT) continue;
            if (errno == 0) errno = EIO;
            *failed = path + "/" + name;
            return false;
        }
        out->push_back({std::move(name), voz_EntryKindOf(sb.st_mode)});
        if (looks != nullptr) looks->push_back(sb);
    }
    return true;
}

// The first entry below the folder open at `fd` (named `path`, standing at
// `at`) that is not the engine's, in name order and depth first, as its
// path below `path` in *foreign ("" when every one is the engine's). A
// folder of the engine's name that turns out no folder when it is opened
// (something put there meanwhile) is in the way too. 0, or -1 when a look
// or a listing failed (errno, *failed).
int firstForeignAt(int fd, const std::string& path, VozFolderLevel at,
                   std::string* foreign, std::string* failed) {
    foreign->clear();
    std::vector<Entry> entries;
    if (!listAt(fd, path, &entries, failed)) return -1;
    for (const Entry& e : entries) {
        VozFolderLevel inside;
        if (!voz_IsEngineEntry(at, e.name.c_str(), e.kind, &inside)) {
            *foreign = e.name;
            return 0;
        }
        if (e.kind != VozEntryKind::Folder) continue;
        Fd sub(openFolderAt(fd, e.name.c_str()));
        if (sub.get() < 0) {
            if (errno == ENOENT) continue;
            if (notAFolder(errno)) {
                *foreign = e.name;
                return 0;
            }
            *failed = path + "/" + e.name;
            return -1;
        }
        std::string deeper;
        if (firstForeignAt(sub.get(), path + "/" + e.name, inside, &deeper,
                           failed) != 0)
            return -1;
        if (!deeper.empty()) {
            *foreign = e.name + "/" + deeper;
            return 0;
        }
    }
    return 0;
}

// Removes the entry `name` of the folder open at `dirfd` (named `dir`):
// a file is unlinked; a folder loses the engine's entries below it (each
// opened without following a link), then goes itself. 0, or -1 with errno
// and *failed the path (a folder that something not the engine's keeps:
// ENOTEMPTY), or -2 when a look or a listing failed.
int removeOwnAt(int dirfd, const std::string& dir, const std::string& name,
                VozEntryKind kind, VozFolderLevel at, std::string* failed) {
    const std::string path = dir + "/" + name;
    if (kind != VozEntryKind::Folder) {
        if (unlinkat(dirfd, name.c_str(), 0) == 0 || errno == ENOENT) return 0;
        *failed = path;
        return -1;
    }
    Fd fd(openFolderAt(dirfd, name.c_str()));
    if (fd.get() < 0) {
        if (errno == ENOENT) return 0;
        *failed = path;
        if (!notAFolder(errno)) return -2;
        errno = ENOTEMPTY;  // something else came in meanwhile
        return -1;
    }
    std::vector<Entry> entries;
    if (!listAt(fd.get(), path, &entries, failed)) return -2;
    for (const Entry& e : entries) {
        VozFolderLevel inside;
        if (!voz_IsEngineEntry(at, e.name.c_str(), e.kind, &inside)) continue;
        int rc = removeOwnAt(fd.get(), path, e.name, e.kind, inside, failed);
        if (rc != 0) return rc;
    }
    if (unlinkat(dirfd, name.c_str(), AT_REMOVEDIR) == 0 || errno == ENOENT)
        return 0;
    *failed = path;
    return -1;
}

// Whether `name` is that of the copy a file is given a name of its own
// through (voz_ownName: the file's name and VOZ_OWN_NAME_SUFFIX).
bool isOwnNameCopy(const std::string& name) {
    const size_t own = strlen(VOZ_OWN_NAME_SUFFIX);
    return name.size() > own &&
           name.compare(name.size() - own, own, VOZ_OWN_NAME_SUFFIX) == 0;
}

// Removes from the folder open at `fd` (named `path`, standing at `at`)
// every entry of the engine's with the engine's entries inside it, then
// each folder of the engine's so emptied; everything else stays, with the
// folders that hold it. `copiesOnly`: only the copies of files given a
// name of their own (isOwnNameCopy) go, from every folder of the engine's
// below, and every folder stays. 0, or -1 with errno and *failed the path
// when a removal failed, -2 when a look or a listing did.
int removeEngineEntriesAt(int fd, const std::string& path, VozFolderLevel at,
                          VozRemovalHook ask, bool copiesOnly,
                          std::string* failed) {
    std::vector<Entry> entries;
    if (!listAt(fd, path, &entries, failed)) return -2;
    for (const Entry& e : entries) {
        VozFolderLevel inside;
        if (!voz_IsEngineEntry(at, e.name.c_str(), e.kind, &inside)) continue;
        const std::string child = path + "/" + e.name;
        if (e.kind != VozEntryKind::Folder) {
            if (copiesOnly && !isOwnNameCopy(e.name)) continue;
            if ((ask != nullptr && ask("unlink", child.c_str()) != 0) ||
                (unlinkat(fd, e.name.c_str(), 0) != 0 && errno != ENOENT)) {
                *failed = child;
                return -1;
            }
            continue;
        }
        Fd sub(openFolderAt(fd, e.name.c_str()));
        if (sub.get() < 0) {
            if (errno == ENOENT || notAFolder(errno)) continue;
            *failed = child;
            return -2;
        }
        const int rc = removeEngineEntriesAt(sub.get(), child, inside, ask,
                                             copiesOnly, failed);
        if (rc != 0) return rc;
        if (copiesOnly) continue;
        if ((ask != nullptr && ask("unlink", child.c_str()) != 0) ||
            (unlinkat(fd, e.name.c_str(), AT_REMOVEDIR) != 0 &&
             errno != ENOENT && errno != ENOTEMPTY && errno != EEXIST)) {
            *failed = child;
            return -1;
        }
    }
    return 0;
}

int removeEntry(const char* path, const struct stat*, int, struct FTW*) {
    return remove(path);
}

// Removes a file or a whole tree (a work file or folder of the engine's
// outside D/I).
int removeWhole(const std::string& path, const struct stat& sb) {
    if (!S_ISDIR(sb.st_mode)) return remove(path.c_str());
    return nftw(path.c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);
}

}  // namespace

VozEntryKind voz_EntryKindOf(mode_t mode) {
    if (S_ISREG(mode)) return VozEntryKind::File;
    if (S_ISDIR(mode)) return VozEntryKind::Folder;
    return VozEntryKind::Other;
}

bool voz_ListFolder(const std::string& path, std::vector<VozFolderEntry>* out,
                    std::string* failed) {
    out->clear();
    Fd fd(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() < 0) {
        if (errno == ENOENT) return true;
        *failed = path;
        return false;
    }
    return listAt(fd.get(), path, out, failed);
}

bool voz_IsEngineEntry(VozFolderLevel at, const char* name, VozEntryKind kind,
                       VozFolderLevel* inside) {
    *inside = VozFolderLevel::None;
    if (kind == VozEntryKind::Other) return false;
    // The copy of a part or a data file while it is given a name of its
    // own (voz_ownName): a file beside the one it copies.
    if (kind == VozEntryKind::File && isOwnNameCopy(name)) {
        const std::string copied(name, strlen(name) - strlen(VOZ_OWN_NAME_SUFFIX));
        if (at == VozFolderLevel::Parts || at == VozFolderLevel::ControlParts)
            return isPartName(copied.c_str());
        for (const EngineEntry& e : table())
            if (e.at == at && e.kinds == kDataFile && e.name == copied) return true;
        return false;
    }
    if (at == VozFolderLevel::Parts || at == VozFolderLevel::ControlParts) {
        if (kind != VozEntryKind::File) return false;
        if (isPartName(name)) return true;
        const size_t suffix = strlen(VOZ_CONTROL_WORK_SUFFIX);
        return at == VozFolderLevel::ControlParts &&
               strlen(name) == 4 + suffix &&
               strcmp(name + 4, VOZ_CONTROL_WORK_SUFFIX) == 0 &&
               isPartName(std::string(name, 4).c_str());
    }
    const unsigned bit = kind == VozEntryKind::Folder ? kFolder : kPlainFile;
    for (const EngineEntry& e : table()) {
        if (e.at != at || (e.kinds & bit) == 0 || e.name != name) continue;
        if (kind == VozEntryKind::Folder) *inside = e.inside;
        return true;
    }
    return false;
}

VozFolderLevel voz_EngineNameLevel(const char* name) {
    for (const EngineEntry& e : table())
        if (e.name == name) return e.at;
    return VozFolderLevel::None;
}

int voz_FirstForeignEntry(const std::string& path, VozFolderLevel at,
                          std::string* foreign, std::string* failed) {
    foreign->clear();
    Fd fd(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (fd.get() < 0) {
        if (errno == ENOENT) return 0;
        *failed = path;
        return -1;
    }
    return firstForeignAt(fd.get(), path, at, foreign, failed);
}

namespace {

// `p` split at its last '/': what precedes it ("." for nothing, "/" for
// the root) and the last component.
void splitLast(const std::string& p, std::string* head, std::string* last) {
    const size_t slash = p.find_last_of('/');
    if (slash == std::string::npos) {
        *head = ".";
        *last = p;
        return;
    }
    *last = p.substr(slash + 1);
    *head = slash == 0 ? "/" : p.substr(0, slash);
}

// Refuses a change for `foreign`, which is not the engine's, in (or at)
// the index directory `root`.
void refuseAt(const std::string& root, const std::string& foreign,
              GTRSTATUS* st) {
    voz_setStatus2(st, VOZ_RC_DIR_NOT_REMOVABLE, VOZ_EC_NOT_THE_INDEXS,
                   foreign.c_str(), root.c_str(), ENOTEMPTY);
}

// Opens the index directory `root` (D/I) into *r: D as its path names it
// (a link there is the caller's choice), I from it without following a
// link; D's descriptor goes to *d when asked for. 1 when both are open, 0
// when either is not there, -2 when I is no folder (a link, a file: errno
// ELOOP or ENOTDIR), -1 when a look failed (3/`reason` in `st`).
int openIndexFolder(const std::string& root, int32_t reason, GTRSTATUS* st,
                    Fd* r, Fd* d = nullptr) {
    std::string dir, index;
    splitLast(root, &dir, &index);
    Fd own;
    Fd& parent = d != nullptr ? *d : own;
    parent.reset(open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (parent.get() < 0) {
        if (errno == ENOENT || errno == ENOTDIR) return 0;
        voz_setStatus(st, VOZ_RC_OPEN, reason, dir.c_str(), errno);
        return -1;
    }
    r->reset(openFolderAt(parent.get(), index.c_str()));
    if (r->get() >= 0) return 1;
    if (errno == ENOENT) return 0;
    if (notAFolder(errno)) return -2;
    voz_setStatus(st, VOZ_RC_OPEN, reason, root.c_str(), errno);
    return -1;
}

// The entry `path` of an index directory D/I, reached from D/I down: the
// folder that holds it (D/I, or the half or deleted-list folder of an
// entry one level deeper) opened without following a link below D/I.
struct Place {
    std::string root;        // D/I
    Fd parent;               // the folder that holds the entry
    std::string parentPath;  // its path
    std::string name;        // the entry's name
    std::string path() const { return parentPath + "/" + name; }
};

// Opens the way to the entry `path`, whose name the engine gives an entry
// at `level`: D as its path names it (a link there is the caller's
// choice), then I and the folder below it that holds the entry, each
// opened without following a link and each judged an entry of the
// engine's of its name and kind (a half's folder for a half's file). A
// half's entry in a folder that is not named like one of D/I's lies
// outside an index directory (a cycle's work folder): its folder is
// opened as its path names it. 1
// with `place` filled; 0 when a folder on the way is not there (nor is
// anything below it); -1 when one is not the engine's (141/2470 naming
// it) or a look failed (3/`reason` with its path and errno).
int openPlace(const std::string& path, VozFolderLevel level, int32_t reason,
              GTRSTATUS* st, Place* place) {
    std::string rest, mid;
    splitLast(path, &rest, &place->name);
    if (depthOf(level) == 2) {
        std::string up;
        splitLast(rest, &up, &mid);
        if (voz_EngineNameLevel(mid.c_str()) != VozFolderLevel::Root) {
            // Not below a folder named like one of D/I's (a work folder of
            // a cycle, another folder of the engine's files): the folder
            // that holds it is opened as its path names it, and only the
            // entry itself is judged.
            place->root = rest;
            place->parentPath = rest;
            place->parent.reset(
                open(rest.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            if (place->parent.get() >= 0) return 1;
            if (errno == ENOENT || errno == ENOTDIR) return 0;
            voz_setStatus(st, VOZ_RC_OPEN, reason, rest.c_str(), errno);
            return -1;
        }
        rest = up;
    }
    place->root = rest;
    Fd r;
    const int opened = openIndexFolder(rest, reason, st, &r);
    if (opened == -2) refuseAt(rest, rest, st);
    if (opened <= 0) return opened < 0 ? -1 : 0;
    if (mid.empty()) {
        place->parent.reset(r.release());
        place->parentPath = rest;
        return 1;
    }
    const std::string midPath = rest + "/" + mid;
    struct stat sb;
    if (fstatat(r.get(), mid.c_str(), &sb, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) return 0;
        voz_setStatus(st, VOZ_RC_OPEN, reason, midPath.c_str(), errno);
        return -1;
    }
    VozFolderLevel inside;
    if (!voz_IsEngineEntry(VozFolderLevel::Root, mid.c_str(),
                           voz_EntryKindOf(sb.st_mode), &inside) ||
        inside != level) {
        refuseAt(rest, midPath, st);
        return -1;
    }
    place->parent.reset(openFolderAt(r.get(), mid.c_str()));
    if (place->parent.get() < 0) {
        if (errno == ENOENT) return 0;
        if (notAFolder(errno)) {
            refuseAt(rest, midPath, st);
        } else {
            voz_setStatus(st, VOZ_RC_OPEN, reason, midPath.c_str(), errno);
        }
        return -1;
    }
    place->parentPath = midPath;
    return 1;
}

// The judgement of the entry of `place` that stands at `level` (a look at
// it already made into `sb`): 1 when it and everything below it are the
// engine's (*inside then tells where its entries stand), -1 when it is
// refused or a look failed (`st` filled).
int judgeAt(const Place& place, const struct stat& sb, VozFolderLevel level,
            int32_t reason, GTRSTATUS* st, VozFolderLevel* inside) {
    const VozEntryKind kind = voz_EntryKindOf(sb.st_mode);
    const std::string p = place.path();
    if (!voz_IsEngineEntry(level, place.name.c_str(), kind, inside)) {
        refuseAt(place.root, p, st);
        return -1;
    }
    if (kind != VozEntryKind::Folder) return 1;
    Fd fd(openFolderAt(place.parent.get(), place.name.c_str()));
    if (fd.get() < 0) {
        if (errno == ENOENT) return 1;  // gone meanwhile: nothing to judge
        if (notAFolder(errno)) {
            refuseAt(place.root, p, st);
        } else {
            voz_setStatus(st, VOZ_RC_OPEN, reason, p.c_str(), errno);
        }
        return -1;
    }
    std::string foreign, failed;
    if (firstForeignAt(fd.get(), p, *inside, &foreign, &failed) != 0) {
        voz_setStatus(st, VOZ_RC_OPEN, reason, failed.c_str(), errno);
        return -1;
    }
    if (!foreign.empty()) {
        refuseAt(place.root, p + "/" + foreign, st);
        return -1;
    }
    return 1;
}

// The entry `path` looked at and judged: 1 with `place`, `sb` and
// *inside filled when it is there and the engine's with all below it, 0
// when it (or a folder on its way) is not there, -1 when refused or a
// look failed. REQUIRES: `level` is voz_EngineNameLevel of its name, not
// None.
int lookAndJudge(const char* path, VozFolderLevel level, int32_t reason,
                 GTRSTATUS* st, Place* place, struct stat* sb,
                 VozFolderLevel* inside) {
    const int opened = openPlace(path, level, reason, st, place);
    if (opened <= 0) return opened;
    if (fstatat(place->parent.get(), place->name.c_str(), sb,
                AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) return 0;
        voz_setStatus(st, VOZ_RC_OPEN, reason, path, errno);
        return -1;
    }
    return judgeAt(*place, *sb, level, reason, st, inside);
}

// The level of the name of `path`'s last component (voz_EngineNameLevel).
VozFolderLevel levelOfPath(const char* path) {
    const char* slash = strrchr(path, '/');
    return voz_EngineNameLevel(slash != nullptr ? slash + 1 : path);
}

}  // namespace

int voz_CheckOwnTree(const char* path, int32_t reason, GTRSTATUS* st) {
    const VozFolderLevel level = levelOfPath(path);
    if (level == VozFolderLevel::None) {
        // No entry of D/I's name: nothing to judge, but a look that fails
        // says nothing of it.
        return voz_lookPath(path, reason, st, false) == VOZ_LOOK_FAILED ? -1
                                                                        : 0;
    }
    Place place;
    struct stat sb;
    VozFolderLevel inside;
    return lookAndJudge(path, level, reason, st, &place, &sb, &inside) < 0 ? -1
                                                                          : 0;
}

int voz_CheckEngineFolderKind(const char* path, int32_t reason,
                              GTRSTATUS* st) {
    struct stat sb;
    if (lstat(path, &sb) != 0) {
        if (errno == ENOENT) return 0;
        voz_setStatus(st, VOZ_RC_OPEN, reason, path, errno);
        return -1;
    }
    if (S_ISDIR(sb.st_mode)) return 0;
    std::string root, name;
    splitLast(path, &root, &name);
    refuseAt(root, path, st);
    return -1;
}

int voz_CheckOwnRename(const char* from, const char* to, int32_t reason,
                       GTRSTATUS* st) {
    if (voz_CheckOwnTree(from, reason, st) != 0) return -1;
    // The target's way, and what stands there (which the rename replaces).
    const VozFolderLevel level = levelOfPath(to);
    if (level == VozFolderLevel::None) return 0;
    Place place;
    struct stat sb;
    VozFolderLevel inside;
    return lookAndJudge(to, level, reason, st, &place, &sb, &inside) < 0 ? -1
                                                                        : 0;
}

int voz_RemoveOwnTree(const char* path, int32_t reason, GTRSTATUS* st) {
    const VozFolderLevel level = levelOfPath(path);
    if (level == VozFolderLevel::None) {
        // A work file or folder of the engine's outside D/I.
        struct stat sb;
        const int found = voz_lookPath(path, reason, st, false, &sb);
        if (found != VOZ_LOOK_THERE) return found == VOZ_LOOK_ABSENT ? 0 : -1;
        if (removeWhole(path, sb) == 0) return 0;
        voz_setStatus(st, VOZ_RC_REMOVE, reason, path, errno);
        return -1;
    }
    Place place;
    struct stat sb;
    VozFolderLevel inside;
    const int judged = lookAndJudge(path, level, reason, st, &place, &sb, &inside);
    if (judged <= 0) return judged;
    const VozEntryKind kind = voz_EntryKindOf(sb.st_mode);
    std::string failed;
    const int removed = removeOwnAt(place.parent.get(), place.parentPath,
                                    place.name, kind, inside, &failed);
    if (removed == 0) return 0;
    const int error = errno;
    if (removed == -2) {
        voz_setStatus(st, VOZ_RC_OPEN, reason, failed.c_str(), error);
        return -1;
    }
    // Something came in meanwhile: named as such when it can be found.
    if ((error == ENOTEMPTY || error == EEXIST) && kind == VozEntryKind::Folder) {
        Fd fd(openFolderAt(place.parent.get(), place.name.c_str()));
        std::string foreign, listFailed;
        if (fd.get() < 0 && notAFolder(errno)) {
            refuseAt(place.root, place.path(), st);
            return -1;
        }
        if (fd.get() >= 0 &&
            firstForeignAt(fd.get(), place.path(), inside, &foreign,
                           &listFailed) == 0 &&
            !foreign.empty()) {
            refuseAt(place.root, place.path() + "/" + foreign, st);
            return -1;
        }
    }
    voz_setStatus(st, VOZ_RC_REMOVE, reason, failed.c_str(), error);
    return -1;
}

namespace {

// What voz_FirstEntryNotToTake found.
struct NotToTake {
    std::string entry;  // below the index directory, "" for itself
    struct stat sb;
    VozNotToTake why = VozNotToTake::None;
};

// The walk of voz_FirstEntryNotToTake through the folder open at `fd`,
// named `path`, `below` the index directory ("" for itself, else ending
// in '/'), looked at as `folder` and standing at `at`: fills *found with
// the first entry of the engine's not to take (in name order, depth
// first). 0, or -1 when a look or a listing failed (errno, *failed).
int notToTakeAt(int fd, const std::string& path, const std::string& below,
                const struct stat& folder, VozFolderLevel at, NotToTake* found,
                std::string* failed) {
    std::vector<Entry> entries;
    std::vector<struct stat> looks;
    if (!listAt(fd, path, &entries, failed, &looks)) return -1;
    for (size_t i = 0; i < entries.size(); ++i) {
        const Entry& e = entries[i];
        const struct stat& sb = looks[i];
        VozFolderLevel inside;
        if (!voz_IsEngineEntry(at, e.name.c_str(), e.kind, &inside)) continue;
        const std::string child = path + "/" + e.name;
        if (voz_StickyKeeps(folder, sb)) {
            *found = {below + e.name, sb, VozNotToTake::Sticky};
            return 0;
        }
        if (!S_ISDIR(sb.st_mode)) continue;
        const int may = voz_MayWriteIn(fd, e.name.c_str());
        if (may < 0) {
            if (errno == ENOENT) continue;
            *failed = child;
            return -1;
        }
        if (may == 0) {
            *found = {below + e.name, sb, VozNotToTake::NoWrite};
            return 0;
        }
        // The parts of a partitioned file are plain files, all the
        // process's to take where it may write in their folder but for a
        // sticky bit: their listing is spared (this runs as every writer
        // starts).
        if ((inside == VozFolderLevel::Parts ||
             inside == VozFolderLevel::ControlParts) &&
            (sb.st_mode & S_ISVTX) == 0)
            continue;
        Fd sub(openFolderAt(fd, e.name.c_str()));
        if (sub.get() < 0) {
            if (errno == ENOENT || notAFolder(errno)) continue;
            *failed = child;
            return -1;
        }
        if (notToTakeAt(sub.get(), child, below + e.name + "/", sb, inside,
                        found, failed) != 0)
            return -1;
        if (found->why != VozNotToTake::None) return 0;
    }
    return 0;
}

}  // namespace

int voz_FirstEntryNotToTake(const std::string& root, std::string* entry,
                            struct stat* sb, VozNotToTake* why,
                            std::string* failed) {
    NotToTake found;
    memset(&found.sb, 0, sizeof found.sb);
    entry->clear();
    *sb = found.sb;
    *why = VozNotToTake::None;
    std::string dir, index;
    splitLast(root, &dir, &index);
    Fd d(open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (d.get() < 0) {
        if (errno == ENOENT || errno == ENOTDIR) return 0;
        *failed = dir;
        return -1;
    }
    Fd r(openFolderAt(d.get(), index.c_str()));
    struct stat folder;
    if (r.get() < 0 || fstat(r.get(), &folder) != 0) {
        if (r.get() < 0 && (errno == ENOENT || notAFolder(errno))) return 0;
        *failed = root;
        return -1;
    }
    const int may = voz_MayWriteIn(d.get(), index.c_str());
    if (may < 0) {
        *failed = root;
        return -1;
    }
    if (may == 0) {
        found = {"", folder, VozNotToTake::NoWrite};
    } else if (notToTakeAt(r.get(), root, "", folder, VozFolderLevel::Root,
                           &found, failed) != 0) {
        return -1;
    }
    *entry = found.entry;
    *sb = found.sb;
    *why = found.why;
    return 0;
}

namespace {

// removeEngineEntriesAt from the index directory open at `fd` (named
// `root`), its failure recorded in `st`. 0 or -1.
int removeEntriesBelow(int fd, const char* root, int32_t reason,
                       GTRSTATUS* st, VozRemovalHook ask, bool copiesOnly) {
    std::string failed;
    const int rc = removeEngineEntriesAt(fd, root, VozFolderLevel::Root, ask,
                                         copiesOnly, &failed);
    if (rc == 0) return 0;
    voz_setStatus(st, rc == -2 ? VOZ_RC_OPEN : VOZ_RC_REMOVE, reason,
                  failed.c_str(), errno);
    return -1;
}

}  // namespace

int voz_RemoveOwnNameCopies(const char* root, int32_t reason, GTRSTATUS* st,
                            VozRemovalHook ask) {
    Fd r;
    const int opened = openIndexFolder(root, reason, st, &r);
    if (opened <= 0) return opened == -1 ? -1 : 0;
    return removeEntriesBelow(r.get(), root, reason, st, ask, true);
}

int voz_RemoveEngineEntries(const char* root, int32_t reason, GTRSTATUS* st,
                            VozRemovalHook ask) {
    Fd d, r;
    const int opened = openIndexFolder(root, reason, st, &r, &d);
    if (opened <= 0) return opened == -1 ? -1 : 0;
    std::string dir, index;
    splitLast(root, &dir, &index);
    if (removeEntriesBelow(r.get(), root, reason, st, ask, false) != 0)
        return -1;
    if ((ask != nullptr && ask("unlink", root) != 0) ||
        (unlinkat(d.get(), index.c_str(), AT_REMOVEDIR) != 0 &&
         errno != ENOENT && errno != ENOTEMPTY && errno != EEXIST)) {
        voz_setStatus(st, VOZ_RC_REMOVE, reason, root, errno);
        return -1;
    }
    return 0;
}
