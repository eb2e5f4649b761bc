// voz_enginefolder.cpp - the table of the entries the engine makes in an
// index directory D/I, the look for what is not the engine's, and the
// judged removal every removal there goes through (see
// voz_enginefolder.hpp for the table and the rules).
#include "files/voz_enginefolder.hpp"

#include <dirent.h>
#include <errno.h>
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

// Removes the engine's entries below the folder `path` (at `at`), then the
// folder; a file is unlinked. 0, or -1 with errno and *failed the path (a
// folder that something not the engine's keeps: ENOTEMPTY), or -2 when a
// look or a listing failed.
int removeOwn(const std::string& path, VozEntryKind kind, VozFolderLevel at,
              std::string* failed) {
    if (kind != VozEntryKind::Folder) {
        if (unlink(path.c_str()) == 0 || errno == ENOENT) return 0;
        *failed = path;
        return -1;
    }
    std::vector<Entry> entries;
    if (!voz_ListFolder(path, &entries, failed)) return -2;
    for (const Entry& e : entries) {
        VozFolderLevel inside;
        if (!voz_IsEngineEntry(at, e.name.c_str(), e.kind, &inside)) continue;
        int rc = removeOwn(path + "/" + e.name, e.kind, inside, failed);
        if (rc != 0) return rc;
    }
    if (rmdir(path.c_str()) == 0 || errno == ENOENT) return 0;
    *failed = path;
    return -1;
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

// Refuses the removal of `path` (of D/I at `level`) for `foreign`.
void refuse(const std::string& path, VozFolderLevel level,
            const std::string& foreign, GTRSTATUS* st) {
    std::string root = path;
    for (int i = depthOf(level); i > 0; --i) {
        size_t slash = root.find_last_of('/');
        root = slash == std::string::npos ? "." : root.substr(0, slash);
    }
    voz_setStatus2(st, VOZ_RC_DIR_NOT_REMOVABLE, VOZ_EC_NOT_THE_INDEXS,
                   foreign.c_str(), root.c_str(), ENOTEMPTY);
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
    DIR* d = opendir(path.c_str());
    if (d == nullptr) {
        if (errno == ENOENT) return true;
        *failed = path;
        return false;
    }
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
        const std::string child = path + "/" + name;
        struct stat sb;
        int found = voz_lookPath(child.c_str(), false, &sb);
        if (found == VOZ_LOOK_ABSENT) continue;
        if (found == VOZ_LOOK_FAILED) {
            *failed = child;
            return false;
        }
        out->push_back({std::move(name), voz_EntryKindOf(sb.st_mode)});
    }
    return true;
}

bool voz_IsEngineEntry(VozFolderLevel at, const char* name, VozEntryKind kind,
                       VozFolderLevel* inside) {
    *inside = VozFolderLevel::None;
    if (kind == VozEntryKind::Other) return false;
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
    std::vector<Entry> entries;
    if (!voz_ListFolder(path, &entries, failed)) return -1;
    for (const Entry& e : entries) {
        VozFolderLevel inside;
        if (!voz_IsEngineEntry(at, e.name.c_str(), e.kind, &inside)) {
            *foreign = e.name;
            return 0;
        }
        if (e.kind != VozEntryKind::Folder) continue;
        std::string deeper;
        if (voz_FirstForeignEntry(path + "/" + e.name, inside, &deeper,
                                  failed) != 0)
            return -1;
        if (!deeper.empty()) {
            *foreign = e.name + "/" + deeper;
            return 0;
        }
    }
    return 0;
}

namespace {

// The judgement of the entry `path` of D/I (a look at it already made
// into `sb`): 1 when it and everything below it are the engine's (*level
// and *inside then tell where it and its entries stand), 0 when it is no
// entry of D/I's name, -1 when it is refused or a look failed (`st`
// filled).
int judge(const std::string& p, const struct stat& sb, int32_t reason,
          GTRSTATUS* st, VozFolderLevel* level, VozFolderLevel* inside) {
    const size_t slash = p.find_last_of('/');
    const std::string name = slash == std::string::npos ? p : p.substr(slash + 1);
    *level = voz_EngineNameLevel(name.c_str());
    if (*level == VozFolderLevel::None) return 0;
    const VozEntryKind kind = voz_EntryKindOf(sb.st_mode);
    std::string foreign, failed;
    if (!voz_IsEngineEntry(*level, name.c_str(), kind, inside)) {
        refuse(p, *level, p, st);
        return -1;
    }
    if (kind == VozEntryKind::Folder &&
        voz_FirstForeignEntry(p, *inside, &foreign, &failed) != 0) {
        voz_setStatus(st, VOZ_RC_OPEN, reason, failed.c_str(), errno);
        return -1;
    }
    if (!foreign.empty()) {
        refuse(p, *level, p + "/" + foreign, st);
        return -1;
    }
    return 1;
}

}  // namespace

int voz_CheckOwnTree(const char* path, int32_t reason, GTRSTATUS* st) {
    struct stat sb;
    int found = voz_lookPath(path, reason, st, false, &sb);
    if (found != VOZ_LOOK_THERE) return found == VOZ_LOOK_ABSENT ? 0 : -1;
    VozFolderLevel level, inside;
    return judge(path, sb, reason, st, &level, &inside) < 0 ? -1 : 0;
}

int voz_RemoveOwnTree(const char* path, int32_t reason, GTRSTATUS* st) {
    struct stat sb;
    int found = voz_lookPath(path, reason, st, false, &sb);
    if (found != VOZ_LOOK_THERE) return found == VOZ_LOOK_ABSENT ? 0 : -1;
    const std::string p = path;
    VozFolderLevel level, inside;
    const int own = judge(p, sb, reason, st, &level, &inside);
    if (own < 0) return -1;
    if (own == 0) {
        if (removeWhole(p, sb) == 0) return 0;
        voz_setStatus(st, VOZ_RC_REMOVE, reason, path, errno);
        return -1;
    }
    const VozEntryKind kind = voz_EntryKindOf(sb.st_mode);
    std::string failed, foreign;
    const int removed = removeOwn(p, kind, inside, &failed);
    if (removed == 0) return 0;
    const int error = errno;
    if (removed == -2) {
        voz_setStatus(st, VOZ_RC_OPEN, reason, failed.c_str(), error);
        return -1;
    }
    // Something came in meanwhile: named as such when it can be found.
    if ((error == ENOTEMPTY || error == EEXIST) && kind == VozEntryKind::Folder &&
        voz_FirstForeignEntry(p, inside, &foreign, &failed) == 0 &&
        !foreign.empty()) {
        refuse(p, level, p + "/" + foreign, st);
        return -1;
    }
    voz_setStatus(st, VOZ_RC_REMOVE, reason, failed.c_str(), error);
    return -1;
}
