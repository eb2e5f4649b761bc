// voz_names.cpp - the file-set descriptor _FCTLHEAD and the name of every
// file of an index half and set (voz_IDXgetFname).
//
// Name words, written into every index on disk: never change them.
//   file prefix "voz.", stop-word extension "STP", subdirectories "main",
//   "supp", "del", deleted-document files "Main.DEL", "Supp.DEL"; file type
//   extensions (type word & 7): EY OS SB ND LF SC NC LC.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "files/voz_file.hpp"
#include "files/voz_names.hpp"
#include "files/voz_status.hpp"

namespace {

// Builds every path of an index file set from its descriptor: voz_SetFctlForRead clears and fills
// the descriptor, voz_IDXgetFname combines its directory, index name, subdirectory prefix, half
// kind, set and file letter with the type word's bits, and voz_IDXfileExistence looks up the named
// files. The file type in the low three bits indexes this extension table.
const char* const kExtentNext[8] = {"EY", "OS", "SB", "ND",
                                    "LF", "SC", "NC", "LC"};
// Indexed by type-word bits 0xC0 shifted down: 0 none, 1 '#', 2 '%', 3 '#'.
const char* const kSubdirOverride[4] = {"", "#", "%", "#"};
const char* const kSubdirName[2] = {"main", "supp"};
const char* const kDeleteExtent[2] = {"Main.DEL", "Supp.DEL"};
constexpr const char* kFilePrefix = "voz.";
constexpr const char* kStopwordExtent = "STP";
constexpr const char* kDeleteSubdir = "del";

// Copies `src` into the field `dst` of `cap` bytes; false when it does
// not fit.
bool copyField(char* dst, size_t cap, const char* src, size_t len) {
    // One byte must be left for the terminator, so a length equal to the capacity is rejected.
    if (len >= cap) return false;
    memcpy(dst, src, len);
    dst[len] = '\0';
    return true;
}

// Base directory of a file: the alternate directory when set and switched
// on for this file, "/" taken as "".
const char* baseDirectory(const _FCTLHEAD* fs, int type) {
    // Type 0 is the key file and uses altUse[0]; every other type uses altUse[1].
    char use = type == 0 ? fs->altUse[0] : fs->altUse[1];
    const char* dir = (fs->altDirectory[0] != '\0' && use == 'Y')
                          ? fs->altDirectory
                          : fs->directory;
    // A root directory becomes "", so paths begin "/I" rather than "//I".
    return strcmp(dir, "/") == 0 ? "" : dir;
}

}  // namespace

int voz_SetFctlForRead(_FCTLHEAD* fs, const char* indexName,
                       const char* dirSpec, int half, int set,
                       const char* letters, const char* prefix,
                       GTRSTATUS* st) {
    memset(fs, 0, sizeof *fs);
    if (indexName == nullptr) indexName = "";
    if (dirSpec == nullptr) dirSpec = "";
    if (prefix == nullptr) prefix = "";
    // Only the first TAB splits the text; everything after it, including further TABs, becomes the
    // alternate directory.
    const char* tab = strchr(dirSpec, '\t');
    size_t dirLen = tab != nullptr ? static_cast<size_t>(tab - dirSpec)
                                   : strlen(dirSpec);
    if (!copyField(fs->directory, sizeof fs->directory, dirSpec, dirLen)) {
        voz_setStatus(st, VOZ_RC_PATH_TOO_LONG, 238);
        return -1;
    }
    if (tab != nullptr && !copyField(fs->altDirectory, sizeof fs->altDirectory,
                                     tab + 1, strlen(tab + 1))) {
        voz_setStatus(st, VOZ_RC_PATH_TOO_LONG, 239);
        return -1;
    }
    if (!copyField(fs->indexName, sizeof fs->indexName, indexName,
                   strlen(indexName))) {
        voz_setStatus(st, VOZ_RC_PATH_TOO_LONG, 243);
        return -1;
    }
    if (!copyField(fs->subdirPrefix, sizeof fs->subdirPrefix, prefix,
                   strlen(prefix))) {
        voz_setStatus(st, VOZ_RC_PATH_TOO_LONG, 244);
        return -1;
    }
    // Any non-zero half gives the supplementary half.
    fs->fileType = half == 0 ? VOZ_HALF_MAIN : VOZ_HALF_SUPP;
    fs->setIndex = static_cast<int8_t>(set);
    // Up to four letters are copied and stop at a NUL; generation gets no terminator, and letters
    // not given stay zero from the memset.
    for (size_t i = 0; letters != nullptr && i < sizeof fs->generation &&
                       letters[i] != '\0';
         ++i) {
        fs->generation[i] = letters[i];
    }
    return 0;
}

int voz_IDXgetFname(char* buffer, const _FCTLHEAD* fs, uint16_t typeWord) {
    const size_t cap = VOZ_FNAME_LEN;
    int type = typeWord & 7;
    const char* dir = baseDirectory(fs, type);
    const char* idx = fs->indexName;
    int kind = fs->fileType;
    // Half kinds 2 to 5 add their prefix flag to any flags the caller passed.
    if (kind == 2 || kind == 3) typeWord |= VOZ_FT_PREFIX_HASH;
    if (kind == 4 || kind == 5) typeWord |= VOZ_FT_PREFIX_PCT;

    // The prefix with its first characters replaced by the override.
    char prefix[VOZ_SUBDIR_PREFIX_LEN];
    memcpy(prefix, fs->subdirPrefix, sizeof prefix);
    prefix[sizeof prefix - 1] = '\0';
    const char* over = kSubdirOverride[(typeWord & 0xC0) >> 6];
    size_t overLen = strlen(over);
    // The override replaces the first characters rather than being put in front: with '#', "Full"
    // becomes "#ull". A prefix shorter than the override is left unchanged.
    if (overLen > 0 && strlen(prefix) >= overLen) memcpy(prefix, over, overLen);

    // The stop-word file ignores every other flag and the half.
    if (type == 7) {
        return snprintf(buffer, cap, "%s/%s/%s%s", dir, idx, kFilePrefix,
                        kStopwordExtent);
    }
    if (typeWord & VOZ_FT_DELETED) {
        if (typeWord & VOZ_FT_DIR) {
            return snprintf(buffer, cap, "%s/%s/%s%s", dir, idx, prefix,
                            kDeleteSubdir);
        }
        return snprintf(buffer, cap, "%s/%s/%s%s/%s", dir, idx, prefix,
                        kDeleteSubdir, kDeleteExtent[kind & 1]);
    }
    int set = fs->setIndex != 0 ? 1 : 0;
    // Set 0 uses letters 0 and 1, and any other set uses 2 and 3; the key file takes the first of
    // the pair. With "KPLQ", the set 0 key file is voz.KEY.
    char letter = fs->generation[2 * set + (type == 0 ? 0 : 1)];
    if (kind >= 7) {
        // For example, kind 9 with letter 'L' gives "D/I.L02".
        return snprintf(buffer, cap, "%s/%s.%c%02d", dir, idx, letter,
                        kind - 7);
    }
    if (kind == 6) {
        return snprintf(buffer, cap, "%s/%s.%c%c%c", dir, idx, letter, letter,
                        letter);
    }
    bool control = (typeWord & VOZ_FT_CONTROL) != 0;
    // Block files of types 2 to 4 sit in the index directory itself, shared by both halves; with
    // the directory flag, the index directory itself is returned.
    if (type >= 2 && type <= 4 && !control) {
        if (typeWord & VOZ_FT_DIR) {
            return snprintf(buffer, cap, "%s/%s", dir, idx);
        }
        return snprintf(buffer, cap, "%s/%s/%s%c%s", dir, idx, kFilePrefix,
                        letter, kExtentNext[type]);
    }
    const char* sub = kSubdirName[kind & 1];
    if (typeWord & VOZ_FT_DIR) {
        return snprintf(buffer, cap, "%s/%s/%s%s", dir, idx, prefix, sub);
    }
    // A control file takes the extension three places on: SB, ND and LF become SC, NC and LC.
    const char* ext = kExtentNext[control && type + 3 < 8 ? type + 3 : type];
    return snprintf(buffer, cap, "%s/%s/%s%s/%s%c%s", dir, idx, prefix, sub,
                    kFilePrefix, letter, ext);
}

int voz_IDXfileExistence(const _FCTLHEAD* fs, uint16_t type, int32_t reason,
                         GTRSTATUS* st) {
    char name[VOZ_FNAME_LEN];
    static const uint16_t kBlockFiles[] = {VOZ_FT_SHARED, VOZ_FT_BRANCH,
                                           VOZ_FT_LEAF};
    // Positions kept in block files are checked as their three block files, stopping at the first
    // one that is absent or cannot be looked up.
    const bool blocks = type == VOZ_FT_POS && (fs->flags & VOZ_FCTL_BTREE);
    const uint16_t* first = blocks ? kBlockFiles : &type;
    const uint16_t* last = blocks ? kBlockFiles + 3 : &type + 1;
    for (const uint16_t* t = first; t != last; ++t) {
        // snprintf returns the full length, so a value of the buffer size or more means the name
        // was cut.
        if (voz_IDXgetFname(name, fs, *t) >= static_cast<int>(sizeof name)) {
            errno = ENAMETOOLONG;
            return -1;
        }
        switch (voz_lookPath(name, reason, st)) {
        case VOZ_LOOK_THERE:
            break;
        case VOZ_LOOK_ABSENT:
            return -1;
        default:
            return -2;
        }
    }
    return 0;
}
