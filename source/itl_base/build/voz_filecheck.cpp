// voz_filecheck.cpp - VOZ_checkIndexFiles (see voz_filecheck.hpp).
#include "build/voz_filecheck.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "blocks/voz_blockctrl.hpp"
#include "blocks/voz_sharedblock_ctrl.hpp"
#include "build/voz_idxadmin.hpp"
#include "build/voz_journal.hpp"
#include "files/voz_bigendian.hpp"
#include "files/voz_enginefolder.hpp"
#include "files/voz_file.hpp"
#include "files/voz_keyfile.hpp"
#include "files/voz_keyrec.hpp"
#include "files/voz_names.hpp"
#include "files/voz_status.hpp"

namespace {

constexpr int32_t kDamaged = VOZ_FC_DAMAGED;
enum : int32_t {
    kKeyMissing = VOZ_FC_KEY_MISSING,
    kKeyShort = 2741,
    kKeyCut = 2742,
    kPosMissing = VOZ_FC_POS_MISSING,
    kPosCut = 2744,
    kXindex = VOZ_FC_XINDEX,
    kNoMain = 2746,
    kNoIndex = VOZ_FC_NO_INDEX,
    kNoDeleted = VOZ_FC_NO_DELETED,
    kNoSupp = VOZ_FC_NO_SUPP
};

// 1 when `path` is there, 0 when it is not; -1 when the look failed for
// another reason (3/`ec` with the path and errno): that says nothing of
// the file, so it is no damage.
int look(const char* path, int32_t ec, GTRSTATUS* st) {
    return voz_lookPath(path, ec, st);
}

int lookFile(const _FCTLHEAD* fs, uint16_t type, int32_t ec, GTRSTATUS* st) {
    char name[VOZ_FNAME_LEN];
    voz_IDXgetFname(name, fs, type);
    return look(name, ec, st);
}

// Records damage `ec` of file `type` of `fs`. Always -1.
int damaged(const _FCTLHEAD* fs, uint16_t type, int32_t ec, GTRSTATUS* st) {
    char name[VOZ_FNAME_LEN];
    voz_IDXgetFname(name, fs, type);
    voz_setStatus(st, kDamaged, ec, name);
    return -1;
}

// A file (or first part) that is not there is damage `ec`; any other
// refusal to open or look at it is an open failure (3/`ec`).
void missing(const char* name, int32_t ec, GTRSTATUS* st) {
    const int why = errno;
    voz_setStatus(st, why == ENOENT ? kDamaged : VOZ_RC_OPEN, ec, name, why);
}

// A file that a look found missing or unreadable (errno `why`): its
// directory's absence is damage `directoryCode` naming the directory,
// else the file's as missing() has it with `fileCode`.
void missingUnder(const char* directory, int32_t directoryCode,
                  const char* file, int32_t fileCode, int why, GTRSTATUS* st) {
    int const there = look(directory, directoryCode, st);
    if (there < 0) return;
    if (there == 0) {
        voz_setStatus(st, kDamaged, directoryCode, directory);
        return;
    }
    errno = why;
    missing(file, fileCode, st);
}

// Opens file `type` of `fs` for reading (missing() on failure).
FILE_CONTROL* openFile(const _FCTLHEAD* fs, uint16_t type, int32_t ec,
                       GTRSTATUS* st) {
    char name[VOZ_FNAME_LEN];
    voz_IDXgetFname(name, fs, type);
    FILE_CONTROL* f = voz_XXopen(name, "rb");
    if (f == nullptr) missing(name, ec, st);
    return f;
}

// The size of file `type` of `fs`, which is not opened (-1 and missing()
// on failure).
int64_t sizeOf(const _FCTLHEAD* fs, uint16_t type, int32_t ec,
               GTRSTATUS* st) {
    char name[VOZ_FNAME_LEN];
    voz_IDXgetFname(name, fs, type);
    const int64_t size = voz_XXpathSize(name);
    if (size < 0) missing(name, ec, st);
    return size;
}

// The length that the header of a live set's key file counts.
int64_t countedKeyLength(const KEYINFO_0& info) {
    return VOZ_KEYINFO_SIZE +
           static_cast<int64_t>(VOZ_KEYREC_SIZE) *
               (static_cast<int64_t>(info.fixedRecords) + info.varRecords) +
           static_cast<int64_t>(VOZ_KEYIDX_ENTRY_SIZE) *
               (static_cast<int64_t>(info.keyIndexEntries) +
                info.extraRecords16);
}

// The key file of `fs`: present, of this version and as long as its
// header counts; *info receives the header. Takes the block-store flag
// of the header into `fs`. 0 or -1.
int checkKeyFile(_FCTLHEAD* fs, KEYINFO_0* info, GTRSTATUS* st) {
    FILE_CONTROL* f = openFile(fs, VOZ_FT_KEY, kKeyMissing, st);
    if (f == nullptr) return -1;
    const int64_t size = voz_XXsize64(f);
    int rc = 0;
    if (size < VOZ_KEYINFO_SIZE) {
        rc = damaged(fs, VOZ_FT_KEY, kKeyShort, st);
    } else {
        fs->keyFile = f;
        rc = voz_ReadKeyInfo(fs, info, 0, nullptr, st);
        fs->keyFile = nullptr;
        if (rc == 0 && memcmp(info->version, VOZ_KEYFILE_VERSION, 4) != 0)
            rc = damaged(fs, VOZ_FT_KEY, kKeyShort, st);
        else if (rc == 0 && size < countedKeyLength(*info))
            rc = damaged(fs, VOZ_FT_KEY, kKeyCut, st);
    }
    voz_XXclose(f);
    if (rc == 0 && (info->indexFlags & VOZ_IDXFLAG_BTREE) != 0)
        fs->flags |= VOZ_FCTL_BTREE;
    return rc;
}

// The block files of a block-store set: each control file holds the
// records its header counts, and its block file every block it counts
// (a commit writes the blocks before it replaces the control, and block
// files only grow). 0 or -1.
int checkBlockFiles(const _FCTLHEAD* fs, GTRSTATUS* st) {
    for (uint16_t type : {VOZ_FT_SHARED, VOZ_FT_BRANCH, VOZ_FT_LEAF}) {
        const uint16_t control = static_cast<uint16_t>(type | VOZ_FT_CONTROL);
        FILE_CONTROL* f = openFile(fs, control, kPosMissing, st);
        if (f == nullptr) return -1;
        // Both control layouts: flag, block size, block (unit) count, then
        // the length of what follows the header.
        uint8_t head[16];
        const int64_t size = voz_XXsize64(f);
        const bool read = size >= static_cast<int64_t>(sizeof head) &&
                          voz_XXread(head, sizeof head, 1, f) == 1;
        const int why = errno;
        voz_XXclose(f);
        if (size >= 0 && size < static_cast<int64_t>(sizeof head))
            return damaged(fs, control, kPosCut, st);
        if (!read) {
            char name[VOZ_FNAME_LEN];
            voz_IDXgetFname(name, fs, control);
            voz_setStatus(st, VOZ_RC_READ, kPosCut, name, why);
            return -1;
        }
        const uint64_t blockSize = voz_getBE32(head + 4);
        const uint64_t blocks = voz_getBE32(head + 8);
        const uint64_t listed = voz_getBE32(head + 12);
        uint64_t counted = VOZ_BLKCTL_HEADER;
        if (type == VOZ_FT_SHARED)
            counted = VOZ_SLOTCTL_HEADER + VOZ_SLOTCTL_UNIT * blocks + listed;
        else if (head[0] == 1)  // only a valid control carries its list
            counted += 4 * listed;
        if (static_cast<uint64_t>(size) < counted)
            return damaged(fs, control, kPosCut, st);
        const int64_t held = sizeOf(fs, type, kPosMissing, st);
        if (held < 0) return -1;
        if (static_cast<uint64_t>(held) < blockSize * blocks)
            return damaged(fs, type, kPosCut, st);
    }
    return 0;
}

// The position data of the set whose key-file header is `info`. 0 or -1.
int checkPositions(const _FCTLHEAD* fs, const KEYINFO_0& info,
                   GTRSTATUS* st) {
    if ((fs->flags & VOZ_FCTL_BTREE) != 0) return checkBlockFiles(fs, st);
    const int64_t size = sizeOf(fs, VOZ_FT_POS, kPosMissing, st);
    if (size < 0) return -1;
    // A key with postings has position data; the header's slots say where
    // theirs end. A merge keeps the keys whose documents were all removed,
    // without postings (their last document -1): the header's highest
    // document is -1 when no key has any, as in an index emptied and
    // merged, whose position file is empty.
    const bool keys = info.fixedRecords != 0 || info.varRecords != 0;
    const bool postings = keys && static_cast<int32_t>(info.highestDoc) >= 0;
    uint64_t needed = postings ? 1 : 0;
    for (const KEY_REC& slot : info.slots) {
        const uint64_t length =
            (static_cast<uint64_t>(slot.lengthHigh) << 32) | slot.dataLength;
        if (length == 0) continue;
        const uint64_t end =
            ((static_cast<uint64_t>(slot.locationHigh) << 32) | slot.location) +
            length;
        if (end > needed) needed = end;
    }
    if (static_cast<uint64_t>(size) < needed)
        return damaged(fs, VOZ_FT_POS, kPosCut, st);
    return 0;
}

// One half: its regular set, then its X-index. 0 or -1.
int checkHalf(_FCTLHEAD* regular, _FCTLHEAD* xset, GTRSTATUS* st) {
    KEYINFO_0 info;
    if (checkKeyFile(regular, &info, st) != 0 ||
        checkPositions(regular, info, st) != 0)
        return -1;
    // Variable keys that the key filter did not accept live in the
    // X-index: without them it may be absent.
    int const there = lookFile(xset, VOZ_FT_KEY, kXindex, st);
    if (there < 0) return -1;
    if (there == 0) {
        if (info.varKeys == info.filteredVarKeys) return 0;
        return damaged(xset, VOZ_FT_KEY, kXindex, st);
    }
    KEYINFO_0 xinfo;
    if (checkKeyFile(xset, &xinfo, st) != 0 ||
        checkPositions(xset, xinfo, st) != 0)
        return -1;
    if (!voz_XindexFits(&xinfo, &info))
        return damaged(xset, VOZ_FT_KEY, kXindex, st);
    return 0;
}

// Whether the files of the sub-index whose regular main set is `main` are
// judged: not in an alternate directory, and not while a commit switches
// the half directories (its mark stands: a half may be under its old or
// new name until the mark is rolled forward, which the next writer or
// search does; a reader meets one only after a kill).
bool judged(const _FCTLHEAD* main) {
    return main->altDirectory[0] == '\0' && voz_JnlSwitching(main) == 0;
}

// Whether the half folder of `fs` holds a half: 1 when it does, 0 when
// nothing stands there or an empty folder (the engine makes its own there
// when it needs one), -1 when it is not the engine's, or holds what is
// not (141/2470 naming the first entry in the way: a caller's folder or
// link at the name of a half the index may not have yet is no damaged
// half), or a look failed (3/2746). A regular file of the engine's name
// is the half's whatever its count of names (a snapshot made with
// "cp -al").
int halfThere(const _FCTLHEAD* fs, GTRSTATUS* st) {
    char dir[VOZ_FNAME_LEN];
    voz_IDXgetFname(dir, fs, VOZ_FT_KEY | VOZ_FT_DIR);
    if (voz_CheckOwnTree(dir, kNoMain, st) != 0) return -1;
    const char* slash = strrchr(dir, '/');
    VozFolderLevel inside;
    if (!voz_IsEngineEntry(VozFolderLevel::Root, slash != nullptr ? slash + 1 : dir,
                           VozEntryKind::Folder, &inside))
        return 0;  // names no half (a prefix of no sub-index's)
    std::string foreign, failed;
    if (voz_FirstForeignEntry(dir, inside, &foreign, &failed) != 0) {
        voz_setStatus(st, VOZ_RC_OPEN, kNoMain, failed.c_str(), errno);
        return -1;
    }
    if (!foreign.empty()) {
        const std::string root(dir, slash != nullptr ? slash - dir : 0);
        voz_setStatus2(st, VOZ_RC_DIR_NOT_REMOVABLE, VOZ_EC_NOT_THE_INDEXS,
                       (std::string(dir) + "/" + foreign).c_str(), root.c_str(),
                       ENOTEMPTY);
        return -1;
    }
    std::vector<VozFolderEntry> entries;
    if (!voz_ListFolder(dir, &entries, &failed)) {
        voz_setStatus(st, VOZ_RC_OPEN, kNoMain, failed.c_str(), errno);
        return -1;
    }
    // voz_ListFolder finds nothing in a folder that is not there either.
    return entries.empty() ? 0 : 1;
}

// Whether the supp half of `supp` (its regular set) stands: 1 with its key
// file's first part, 0 when nothing or an empty folder stands at its name
// (halfThere), -1 when the half stands without its key file (damage 2749
// naming the key file), when what stands there is not the engine's
// (halfThere: 141/2470, no damage) or a look failed (3).
int suppThere(const _FCTLHEAD* supp, GTRSTATUS* st) {
    char key[VOZ_FNAME_LEN];
    voz_IDXgetFname(key, supp, VOZ_FT_KEY);
    if (voz_XXpathSize(key) >= 0) return 1;
    const int why = errno;
    if (why == ENOENT || why == ENOTDIR) {
        const int half = halfThere(supp, st);
        if (half <= 0) return half;
    }
    errno = why;
    missing(key, kNoSupp, st);
    return -1;
}

// Reads the four sets of the index into `sets` (the status cleared
// first): 1 when its files are judged (judged), 0 when they are not, -1
// on a failure (said in `st`).
int judgedSets(_FCTLHEAD* sets, const char* idxname, const char* idxdir,
               const char* letters, const char* prefix, GTRSTATUS* st) {
    voz_ClearStatus(st);
    if (voz_AdminSets(sets, idxname, idxdir, letters, prefix, st) != 0)
        return -1;
    return judged(&sets[0]) ? 1 : 0;
}

}  // namespace

int VOZ_checkIndexFiles(const char* idxname, const char* idxdir,
                        const char* letters, const char* prefix,
                        GTRSTATUS* gsp) {
    _FCTLHEAD sets[VOZ_ADMIN_SETS];
    const int judge = judgedSets(sets, idxname, idxdir, letters, prefix, gsp);
    if (judge <= 0) return judge;
    const int main = halfThere(&sets[0], gsp);
    if (main < 0) return -1;
    const int supp = halfThere(&sets[2], gsp);
    if (supp < 0) return -1;
    if (!main) return supp ? damaged(&sets[0], VOZ_FT_KEY, kNoMain, gsp) : 0;
    if (checkHalf(&sets[0], &sets[1], gsp) != 0) return -1;
    if (supp && checkHalf(&sets[2], &sets[3], gsp) != 0) return -1;
    return 0;
}

int VOZ_checkIndexPresent(const char* idxname, const char* idxdir,
                          const char* letters, const char* prefix,
                          GTRSTATUS* gsp) {
    voz_ClearStatus(gsp);
    // The regular main set alone: a count asks this each time.
    _FCTLHEAD main;
    if (voz_SetFctlForRead(&main, idxname, idxdir, 0, 0, letters, prefix,
                           gsp) != 0)
        return -1;
    char key[VOZ_FNAME_LEN];
    voz_IDXgetFname(key, &main, VOZ_FT_KEY);
    // The common case first: the key file's first part is there.
    if (voz_XXpathSize(key) >= 0) return 0;
    const int why = errno;
    if (!judged(&main)) return 0;
    // The highest level that is missing: the index directory, the half
    // directory or the key file.
    char half[VOZ_FNAME_LEN];
    voz_IDXgetFname(half, &main, VOZ_FT_KEY | VOZ_FT_DIR);
    char directory[VOZ_FNAME_LEN];
    memcpy(directory, half, sizeof directory);
    char* slash = strrchr(directory, '/');
    if (slash != nullptr && slash != directory) *slash = '\0';
    int const there = look(directory, kNoIndex, gsp);
    if (there == 0)
        voz_setStatus(gsp, kDamaged, kNoIndex, directory);
    else if (there > 0)
        missingUnder(half, kNoIndex, key, kKeyMissing, why, gsp);
    return -1;
}

int VOZ_checkDeletedBeside(const char* idxname, const char* idxdir,
                           const char* letters, const char* prefix,
                           const char* withLetters, const char* withPrefix,
                           GTRSTATUS* gsp) {
    voz_ClearStatus(gsp);
    _FCTLHEAD with;
    if (voz_SetFctlForRead(&with, idxname, idxdir, 0, 0, withLetters,
                           withPrefix, gsp) != 0)
        return -1;
    char list[VOZ_FNAME_LEN];
    voz_IDXgetFname(list, &with, VOZ_FT_DELETED);
    if (voz_XXpathSize(list) < 0) return 0;  // no list to go beside
    _FCTLHEAD main;
    if (voz_SetFctlForRead(&main, idxname, idxdir, 0, 0, letters, prefix,
                           gsp) != 0)
        return -1;
    voz_IDXgetFname(list, &main, VOZ_FT_DELETED);
    if (voz_XXpathSize(list) >= 0) return 0;
    const int why = errno;
    if (!judged(&main)) return 0;
    char directory[VOZ_FNAME_LEN];
    voz_IDXgetFname(directory, &main, VOZ_FT_DELETED | VOZ_FT_DIR);
    missingUnder(directory, kNoDeleted, list, kNoDeleted, why, gsp);
    return -1;
}

int VOZ_checkSuppBeside(const char* idxname, const char* idxdir,
                        const char* letters, const char* prefix,
                        const char* withLetters, const char* withPrefix,
                        GTRSTATUS* gsp) {
    voz_ClearStatus(gsp);
    _FCTLHEAD mine;
    if (voz_SetFctlForRead(&mine, idxname, idxdir, 1, 0, letters, prefix,
                           gsp) != 0)
        return -1;
    if (!judged(&mine)) return 0;
    const int there = suppThere(&mine, gsp);
    if (there != 0) return there < 0 ? -1 : 0;
    _FCTLHEAD with;
    if (voz_SetFctlForRead(&with, idxname, idxdir, 1, 0, withLetters,
                           withPrefix, gsp) != 0)
        return -1;
    GTRSTATUS other{};
    const int beside = suppThere(&with, &other);
    // The other's half, damaged or not, is the other's check to report.
    if (beside <= 0) return 0;
    char dir[VOZ_FNAME_LEN];
    voz_IDXgetFname(dir, &mine, VOZ_FT_KEY | VOZ_FT_DIR);
    voz_setStatus(gsp, kDamaged, kNoSupp, dir);
    return -1;
}

namespace {

// What stands at the name of the engine's file `path`, or at one of its
// parts, whose look found no file there (errno as the look left it): 0
// when it is the index's or nothing (errno kept), -1 when it is not (a
// folder, a link: 141/VOZ_EC_NOT_THE_INDEXS naming it, neither damage nor
// a file that cannot be read) or a look failed (3/`ec`).
int judgeUnseen(const char* path, int32_t ec, GTRSTATUS* st) {
    const int why = errno;
    if (voz_CheckOwnTree(path, ec, st) != 0) return -1;
    errno = why;
    return 0;
}

// The first part of `path` is there: 1; it is not (ENOENT): 0; an entry
// that is not the index's at its name (judgeUnseen), or a look that
// failed otherwise: -1 with 3/`ec`, the path and errno (no damage).
int partThere(const char* path, int32_t ec, GTRSTATUS* st) {
    if (voz_XXpathSize(path) >= 0) return 1;
    if (judgeUnseen(path, ec, st) != 0) return -1;
    if (errno == ENOENT) return 0;
    missing(path, ec, st);
    return -1;
}

// The block files of set `fs`, whose key file is there and whose
// sequential position file is not: the three control files of a
// block-store set in its half and the three block files beside the
// halves. Stat calls alone while they are there; the key file's header is
// read only when the first control file is not there either, to name what
// its set lacks. 0 or -1 (2743 naming the first missing, errno ENOENT).
int blocksThere(_FCTLHEAD* fs, GTRSTATUS* st) {
    char name[VOZ_FNAME_LEN];
    const uint16_t firstControl =
        static_cast<uint16_t>(VOZ_FT_SHARED | VOZ_FT_CONTROL);
    voz_IDXgetFname(name, fs, firstControl);
    int there = partThere(name, kPosMissing, st);
    if (there < 0) return -1;
    if (there == 0) {
        KEYINFO_0 info;
        if (checkKeyFile(fs, &info, st) != 0) return -1;
        if ((fs->flags & VOZ_FCTL_BTREE) == 0) {
            voz_IDXgetFname(name, fs, VOZ_FT_POS);
            voz_setStatus(st, kDamaged, kPosMissing, name, ENOENT);
            return -1;
        }
    }
    for (uint16_t type : {VOZ_FT_SHARED, VOZ_FT_BRANCH, VOZ_FT_LEAF}) {
        for (uint16_t file :
             {static_cast<uint16_t>(type | VOZ_FT_CONTROL), type}) {
            voz_IDXgetFname(name, fs, file);
            there = partThere(name, kPosMissing, st);
            if (there < 0) return -1;
            if (there == 0) {
                voz_setStatus(st, kDamaged, kPosMissing, name, ENOENT);
                return -1;
            }
        }
    }
    return 0;
}

}  // namespace

int VOZ_checkPositionsPresent(const char* idxname, const char* idxdir,
                              const char* letters, const char* prefix,
                              GTRSTATUS* gsp) {
    _FCTLHEAD sets[VOZ_ADMIN_SETS];
    const int judge = judgedSets(sets, idxname, idxdir, letters, prefix, gsp);
    if (judge <= 0) return judge;
    for (_FCTLHEAD& fs : sets) {
        // The common case first: the sequential position file is there.
        char name[VOZ_FNAME_LEN];
        voz_IDXgetFname(name, &fs, VOZ_FT_POS);
        int there = partThere(name, kPosMissing, gsp);
        if (there < 0) return -1;
        if (there > 0) continue;
        // A set without its key file is the other checks' to judge.
        voz_IDXgetFname(name, &fs, VOZ_FT_KEY);
        there = partThere(name, kKeyMissing, gsp);
        if (there < 0) return -1;
        if (there > 0 && blocksThere(&fs, gsp) != 0) return -1;
    }
    return 0;
}

int VOZ_checkNothingBeside(const char* idxname, const char* idxdir,
                           const char* letters, const char* prefix,
                           const char* withLetters, const char* withPrefix,
                           GTRSTATUS* gsp) {
    voz_ClearStatus(gsp);
    _FCTLHEAD main;
    if (voz_SetFctlForRead(&main, idxname, idxdir, 0, 0, letters, prefix,
                           gsp) != 0)
        return -1;
    if (!judged(&main)) return 0;
    // Its own supp half, the other's halves, and each one's lists of the
    // documents removed from a half.
    struct Sub {
        const char* letters;
        const char* prefix;
    };
    const Sub subs[2] = {{letters, prefix}, {withLetters, withPrefix}};
    for (int i = 0; i < 2; ++i) {
        for (int half = 0; half < 2; ++half) {
            _FCTLHEAD fs;
            if (voz_SetFctlForRead(&fs, idxname, idxdir, half, 0,
                                   subs[i].letters, subs[i].prefix, gsp) != 0)
                return -1;
            char list[VOZ_FNAME_LEN];
            voz_IDXgetFname(list, &fs, VOZ_FT_DELETED);
            int there = partThere(list, kNoIndex, gsp);
            if (there == 0 && (i != 0 || half != 0)) there = halfThere(&fs, gsp);
            if (there < 0) return -1;
            if (there == 0) continue;
            // Something of an index stands: the main half was lost.
            char dir[VOZ_FNAME_LEN];
            voz_IDXgetFname(dir, &main, VOZ_FT_KEY | VOZ_FT_DIR);
            char key[VOZ_FNAME_LEN];
            voz_IDXgetFname(key, &main, VOZ_FT_KEY);
            const int standing = look(dir, kNoIndex, gsp);
            if (standing < 0) return -1;
            if (standing == 0)
                voz_setStatus(gsp, kDamaged, kNoIndex, dir, ENOENT);
            else
                voz_setStatus(gsp, kDamaged, kKeyMissing, key, ENOENT);
            return -1;
        }
    }
    return 0;
}

int VOZ_checkXindexPresent(const char* idxname, const char* idxdir,
                           const char* letters, const char* prefix,
                           GTRSTATUS* gsp) {
    _FCTLHEAD sets[VOZ_ADMIN_SETS];
    const int judge = judgedSets(sets, idxname, idxdir, letters, prefix, gsp);
    if (judge <= 0) return judge;
    // Each half: its regular set, then its X-index.
    for (int half = 0; half < 4; half += 2) {
        char key[VOZ_FNAME_LEN];
        voz_IDXgetFname(key, &sets[half + 1], VOZ_FT_KEY);
        if (voz_XXpathSize(key) >= 0) continue;
        if (judgeUnseen(key, kXindex, gsp) != 0) return -1;
        if (errno != ENOENT && errno != ENOTDIR) {
            missing(key, kXindex, gsp);
            return -1;
        }
        // A half that is not there is the other checks' to judge.
        char regular[VOZ_FNAME_LEN];
        voz_IDXgetFname(regular, &sets[half], VOZ_FT_KEY);
        if (voz_XXpathSize(regular) < 0) continue;
        KEYINFO_0 info;
        if (checkKeyFile(&sets[half], &info, gsp) != 0) return -1;
        if (info.varKeys != info.filteredVarKeys) {
            voz_setStatus(gsp, kDamaged, kXindex, key, ENOENT);
            return -1;
        }
    }
    return 0;
}
