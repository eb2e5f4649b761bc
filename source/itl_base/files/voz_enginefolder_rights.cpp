// voz_enginefolder_rights.cpp - who may take an entry of an index
// directory away (voz_enginefolder.hpp, "Who may take an entry away"):
// the looks that the writers' start (voz_FirstEntryNotToTake, the index
// library's judge of a name) and the working folder's judge ask before
// they let a writer in, weighed as the kernel weighs a removal or a
// rename, changing nothing.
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

bool voz_StickyKeeps(const struct stat& folder, const struct stat& entry) {
    if ((folder.st_mode & S_ISVTX) == 0) return false;
    if (ownedByMe(entry.st_uid) || ownedByMe(folder.st_uid)) return false;
    return !voz_HoldsCapabilityOver(CAP_FOWNER, entry);
}
