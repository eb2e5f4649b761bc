// voz_enginefolder_rights.cpp - who may take an entry of an index
// directory away (voz_enginefolder.hpp, "Who may take an entry away"):
// the looks that the writers' start (voz_FirstEntryNotToTake, the index
// library's judge of a name), the working folder's judge and the
// thesaurus' writers (VOZ_firstNotToTake, over the entries a compile, a
// clear or a commit's recovery replaces, removes and rewrites) ask before
// they let a writer in, weighed as the kernel weighs a removal, a rename
// or an open for writing, changing nothing.
//
// Invariant: a right is granted here only where the kernel grants it. A
// capability is the kernel's to honour per file: in a user namespace the
// process holds its capabilities over a file only when the namespace maps
// the file's owner and group (the kernel's capable_wrt_inode_uidgid), so
// a member of a group in a rootless container holds CAP_FOWNER over its
// own files and no other member's. A check that trusted the capability
// alone let such a writer in, and its commit failed after its mark with
// EPERM on the first rename over another member's file.
#include "files/voz_enginefolder.hpp"

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// One line of a map: ids first..first+count-1 of the namespace.
struct IdRange {
    uint64_t first;
    uint64_t count;
};

// A namespace's map of ids (/proc/self/uid_map or gid_map).
struct IdMap {
    bool read = false;   // the map could be read
    bool whole = false;  // every id is mapped (no id shows as overflow)
    std::vector<IdRange> ranges;
};

// The text of the small file `path` (a map has at most 340 lines), or
// false when it cannot be read whole.
bool readSmallFile(const char* path, std::vector<char>* text) {
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    text->clear();
    char buffer[4096];
    bool ok = true;
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        text->insert(text->end(), buffer, buffer + n);
        if (text->size() > (1u << 16)) {
            ok = false;
            break;
        }
    }
    close(fd);
    text->push_back('\0');
    return ok;
}

// The map at `path` ("<inside> <outside> <count>" a line).
IdMap readIdMap(const char* path) {
    IdMap map;
    std::vector<char> text;
    if (!readSmallFile(path, &text)) return map;
    uint64_t total = 0;
    const char* p = text.data();
    for (;;) {
        char* end = nullptr;
        const unsigned long long inside = std::strtoull(p, &end, 10);
        if (end == p) break;
        p = end;
        std::strtoull(p, &end, 10);  // the outside id: not needed here
        if (end == p) return IdMap();
        p = end;
        const unsigned long long count = std::strtoull(p, &end, 10);
        if (end == p) return IdMap();
        p = end;
        map.ranges.push_back({inside, count});
        total += count;
    }
    map.read = true;
    // Ranges never overlap: a count of 2^32 - 1 maps every id there is.
    map.whole = total >= 0xFFFFFFFFull;
    return map;
}

// The id a look shows for an id the namespace does not map, read once (a
// setting of the system, 65534 unless changed at its start).
uint64_t readOverflowId(const char* path) {
    std::vector<char> text;
    if (!readSmallFile(path, &text)) return 65534;
    char* end = nullptr;
    const unsigned long long id = std::strtoull(text.data(), &end, 10);
    return end == text.data() ? 65534 : id;
}

uint64_t overflowUid() {
    static const uint64_t id = readOverflowId("/proc/sys/kernel/overflowuid");
    return id;
}

uint64_t overflowGid() {
    static const uint64_t id = readOverflowId("/proc/sys/kernel/overflowgid");
    return id;
}

// Whether the id `id`, as a look in this process's namespace shows it, is
// one the namespace maps.
bool mapped(const IdMap& map, uint64_t id, uint64_t overflow) {
    if (!map.read) return false;
    if (map.whole) return true;
    if (id == overflow) return false;
    for (const IdRange& r : map.ranges)
        if (id >= r.first && id - r.first < r.count) return true;
    return false;
}

bool uidMapped(uid_t id) {
    return mapped(readIdMap("/proc/self/uid_map"), id, overflowUid());
}

bool gidMapped(gid_t id) {
    return mapped(readIdMap("/proc/self/gid_map"), id, overflowGid());
}

// Whether the effective set holds `capability`.
bool holdsCapability(int capability) {
    if (capability < 0 || capability > CAP_LAST_CAP) return false;
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    if (syscall(SYS_capget, &header, data) != 0) return geteuid() == 0;
    return (data[CAP_TO_INDEX(capability)].effective &
            CAP_TO_MASK(capability)) != 0;
}

// Whether the entry's owner is this process's effective user, as the
// kernel compares them: an entry that shows the overflow id in a
// namespace that leaves ids unmapped is nobody's here.
bool ownedByMe(uid_t owner) {
    const uid_t me = geteuid();
    if (owner != me) return false;
    if (me != overflowUid()) return true;
    return uidMapped(owner);
}

}  // namespace

int voz_MayWriteIn(int dirfd, const char* name) {
    // The kernel's own judgement of the effective user (faccessat2): its
    // capabilities count there as they count in a rename.
    if (faccessat(dirfd, name, W_OK | X_OK, AT_EACCESS) == 0) return 1;
    return errno == EACCES || errno == EPERM || errno == EROFS ? 0 : -1;
}

bool voz_HoldsCapabilityOver(int capability, const struct stat& entry) {
    return holdsCapability(capability) && uidMapped(entry.st_uid) &&
           gidMapped(entry.st_gid);
}

bool voz_CapabilityStopsAt(int capability, const struct stat& entry) {
    return holdsCapability(capability) &&
           !(uidMapped(entry.st_uid) && gidMapped(entry.st_gid));
}

bool voz_OwnedByMe(uid_t owner) { return ownedByMe(owner); }

bool voz_StickyKeeps(const struct stat& folder, const struct stat& entry) {
    if ((folder.st_mode & S_ISVTX) == 0) return false;
    if (ownedByMe(entry.st_uid) || ownedByMe(folder.st_uid)) return false;
    return !voz_HoldsCapabilityOver(CAP_FOWNER, entry);
}

namespace {

// The folder holding `path` ("/" for an entry of the root, "." for a
// bare name).
std::string folderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// 1 with *sb when `path` is there (lstat; stat for a folder the caller
// names, whose path every call of the writer follows), 0 when not
// (ENOENT, ENOTDIR), -1 when the look failed (errno).
int lookAt(const std::string& path, struct stat* sb, bool follow = false) {
    if ((follow ? stat(path.c_str(), sb) : lstat(path.c_str(), sb)) == 0) return 1;
    return errno == ENOENT || errno == ENOTDIR ? 0 : -1;
}

// The judgement of one folder a writer writes in: 0 when it may (or no
// folder is there), 1 with *refusal when it may not, -1 when a look
// failed (errno, *failed).
int judgeFolder(const std::string& folder, VozTakeRefusal* refusal,
                std::string* failed) {
    struct stat sb;
    const int there = lookAt(folder, &sb, true);
    if (there <= 0 || !S_ISDIR(sb.st_mode)) {
        if (there < 0) *failed = folder;
        return there < 0 ? -1 : 0;
    }
    const int may = voz_MayWriteIn(AT_FDCWD, folder.c_str());
    if (may < 0) {
        *failed = folder;
        return -1;
    }
    if (may > 0) return 0;
    refusal->error = errno;
    refusal->why = VozNotToTake::NoWrite;
    refusal->path = folder;
    refusal->sb = sb;
    return 1;
}

// The judgement of an entry the sticky bit of its folder may keep (its
// folder already judged): as judgeFolder.
int judgeEntry(const std::string& path, VozTakeRefusal* refusal,
               std::string* failed) {
    const std::string folder = folderOf(path);
    struct stat holder, sb;
    const int folderThere = lookAt(folder, &holder, true);
    const int there = folderThere > 0 ? lookAt(path, &sb) : folderThere;
    if (there <= 0) {
        if (there < 0) *failed = folderThere < 0 ? folder : path;
        return there < 0 ? -1 : 0;
    }
    if (!voz_StickyKeeps(holder, sb)) return 0;
    refusal->why = VozNotToTake::Sticky;
    refusal->path = path;
    refusal->sb = sb;
    refusal->holder = holder;
    refusal->error = EPERM;
    refusal->unmapped = voz_CapabilityStopsAt(CAP_FOWNER, sb);
    return 1;
}

// The engine's entries below the index directory `path` (an Entry
// already judged): as judgeFolder.
int judgeTree(const std::string& path, VozTakeRefusal* refusal,
              std::string* failed) {
    std::string entry;
    struct stat sb;
    VozNotToTake why = VozNotToTake::None;
    if (voz_FirstEntryNotToTake(path, &entry, &sb, &why, failed) != 0)
        return -1;
    if (why == VozNotToTake::None) return 0;
    const std::string at = entry.empty() ? path : path + "/" + entry;
    refusal->why = why;
    refusal->path = at;
    refusal->sb = sb;
    refusal->error = why == VozNotToTake::NoWrite ? EACCES : EPERM;
    if (why == VozNotToTake::Sticky) {
        // Gone meanwhile: the look that told it stands for its folder.
        if (lookAt(folderOf(at), &refusal->holder) <= 0)
            refusal->holder = sb;
        refusal->unmapped = voz_CapabilityStopsAt(CAP_FOWNER, sb);
    }
    return 1;
}

// A regular file opened for reading and writing where it stands: as
// judgeFolder.
int judgeInPlace(const std::string& path, VozTakeRefusal* refusal,
                 std::string* failed) {
    struct stat sb;
    const int there = lookAt(path, &sb);
    if (there <= 0 || !S_ISREG(sb.st_mode)) {
        if (there < 0) *failed = path;
        return there < 0 ? -1 : 0;
    }
    // The kernel's own judgement of the effective user, as an open makes
    // it.
    if (faccessat(AT_FDCWD, path.c_str(), R_OK | W_OK, AT_EACCESS) == 0)
        return 0;
    if (errno != EACCES && errno != EPERM && errno != EROFS) {
        if (errno == ENOENT) return 0;
        *failed = path;
        return -1;
    }
    refusal->error = errno;
    refusal->why = VozNotToTake::NoRewrite;
    refusal->path = path;
    refusal->sb = sb;
    return 1;
}

}  // namespace

int VOZ_firstNotToTake(const std::vector<VozTakeItem>& items,
                       VozTakeRefusal* refusal, std::string* failed) {
    *refusal = VozTakeRefusal();
    // Each folder is judged once (its write and search), in the items'
    // order.
    std::vector<std::string> judged;
    for (const VozTakeItem& item : items) {
        if (item.kind == VozTakeKind::InPlace) {
            const int rc = judgeInPlace(item.path, refusal, failed);
            if (rc != 0) return rc < 0 ? -1 : 0;
            continue;
        }
        const std::string folder =
            item.kind == VozTakeKind::Folder ? item.path : folderOf(item.path);
        bool seen = false;
        for (const std::string& f : judged) seen = seen || f == folder;
        if (!seen) {
            const int rc = judgeFolder(folder, refusal, failed);
            if (rc != 0) return rc < 0 ? -1 : 0;
            judged.push_back(folder);
        }
        if (item.kind == VozTakeKind::Folder) continue;
        int rc = judgeEntry(item.path, refusal, failed);
        if (rc == 0 && item.kind == VozTakeKind::Tree)
            rc = judgeTree(item.path, refusal, failed);
        if (rc != 0) return rc < 0 ? -1 : 0;
    }
    return 0;
}
