// voz_gtrreading.cpp -- the key files' readings and the scan for the units
// of the earlier reading (see voz_gtrreading.hpp).
#include "calls/voz_gtrreading.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "characters/voz_norm_utf8.hpp"
#include "files/voz_enginefolder.hpp"
#include "files/voz_file.hpp"
#include "files/voz_keyfile.hpp"
#include "cos_utf8.hpp"
#include "files/voz_names.hpp"
#include "files/voz_records.hpp"
#include "postings/voz_idxset.hpp"

namespace {

// The two sub-indexes, text first, and their two halves.
struct ReadingSub {
    const char* letters;
    const char* prefix;
    bool item;
};
constexpr ReadingSub kSubs[2] = {{"KPLQ", "Full", false},
                                 {"MRNS", "Item", true}};

constexpr int32_t kLookFailed = 2751;
// Key records read at once by the scan (28 bytes each).
constexpr int32_t kRun = 4096;
// The second byte of a number's key head (VOZ_MARK_DOUBLE_HEAD).
constexpr uint8_t kNumberHead = 31;

constexpr const uint32_t* kCharacters = VOZ_EARLIER_ONLY_CHARACTERS;
constexpr int kCharacterCount = static_cast<int>(
    sizeof VOZ_EARLIER_ONLY_CHARACTERS / sizeof VOZ_EARLIER_ONLY_CHARACTERS[0]);
// Those whose repacked unit no other character gives (their rows).
constexpr uint32_t kRepackedAlone[] = {0x0085, 0x00A0, 0x1680};
constexpr int kRepackedCount =
    static_cast<int>(sizeof kRepackedAlone / sizeof kRepackedAlone[0]);

// The unit of character c in the earlier reading of code `code`.
void earlierUnit(uint8_t code, uint32_t c, uint8_t unit[3]) {
    GTRCREATEPARM parm;
    memset(&parm, 0, sizeof parm);
    parm.codeInfo[0] = code;
    parm.codeInfo[4] = VOZ_READING_EARLIER_KEPT;
    uint8_t bytes[4];
    const unsigned int n = cosUtf8Encode(c, bytes);
    VOZ_UTF8CHAR ch;
    memset(&ch, 0, sizeof ch);
    vozUTF8unit(bytes, bytes + n, nullptr, 0, &parm, &ch);
    memcpy(unit, ch.unit, 3);
}

// A 3-byte unit as a 'V' key stores it (the builder's repacking).
void repack(const uint8_t unit[3], uint8_t out[2]) {
    out[0] = unit[0];
    out[1] = static_cast<uint8_t>((unit[1] & 63) + (unit[2] % 6) * 64);
}

// The units looked for in the keys of one code page.
struct EarlierUnits {
    uint8_t fixed[kCharacterCount][3];
    uint8_t repacked[kRepackedCount][2];
    explicit EarlierUnits(uint8_t code) {
        for (int i = 0; i < kCharacterCount; ++i)
            earlierUnit(code, kCharacters[i], fixed[i]);
        for (int i = 0; i < kRepackedCount; ++i) {
            uint8_t unit[3];
            earlierUnit(code, kRepackedAlone[i], unit);
            repack(unit, repacked[i]);
        }
    }
    bool holdsFixed(const uint8_t* key, int32_t length) const {
        for (int32_t at = 0; at + 3 <= length; at += 3)
            for (const uint8_t* u : fixed)
                if (key[at] == u[0] && key[at + 1] == u[1] && key[at + 2] == u[2])
                    return true;
        return false;
    }
    bool holdsRepacked(const uint8_t* key, int32_t length) const {
        for (int32_t at = 0; at + 2 <= length; at += 2)
            for (const uint8_t* u : repacked)
                if (key[at] == u[0] && key[at + 1] == u[1]) return true;
        return false;
    }
};

const EarlierUnits& unitsOf(uint8_t code) {
    static const EarlierUnits utf8(34);
    static const EarlierUnits turkish(37);
    return code == 37 ? turkish : utf8;
}

// Sets `fs` up for key file `half` (0 main, 1 supp) of sub-index `sub`,
// its half's folder judged as a search judges it. 0 or -1.
int setUp(_FCTLHEAD* fs, const char* idxname, const char* idxdir,
          const ReadingSub& sub, int half, GTRSTATUS* gsp) {
    if (voz_SetFctlForRead(fs, idxname, idxdir, half, 0, sub.letters,
                           sub.prefix, gsp) != 0)
        return -1;
    char folder[VOZ_FNAME_LEN];
    const int length = voz_IDXgetFname(folder, fs, VOZ_FT_KEY | VOZ_FT_DIR);
    if (length < static_cast<int>(VOZ_FNAME_LEN) &&
        voz_CheckEngineFolderKind(folder, 264, gsp) != 0)
        return -1;
    return 0;
}

// The identity of the file `sb` describes into *out.
void setIdentity(const struct stat& sb, VOZKEYREADING* out) {
    out->device = static_cast<uint64_t>(sb.st_dev);
    out->inode = static_cast<uint64_t>(sb.st_ino);
    out->size = static_cast<uint64_t>(sb.st_size);
    out->modified = static_cast<uint64_t>(sb.st_mtim.tv_sec) * 1000000000u +
                    static_cast<uint64_t>(sb.st_mtim.tv_nsec);
}

// The identity of key file `path` (its first part when it is partitioned)
// into `out`: 1 there, 0 not there, -1 a look that failed (3/2751).
int identityOf(const char* path, VOZKEYREADING* out, GTRSTATUS* gsp) {
    struct stat sb;
    std::string const part = std::string(path) + "/0000";
    if (stat(part.c_str(), &sb) != 0) {
        int why = errno;
        if (why != ENOENT && why != ENOTDIR) {
            voz_setStatus(gsp, 3, kLookFailed, part.c_str(), why);
            return -1;
        }
        // No first part: a plain key file, or none.
        if (stat(path, &sb) != 0) {
            why = errno;
            if (why == ENOENT || why == ENOTDIR) return 0;
            voz_setStatus(gsp, 3, kLookFailed, path, why);
            return -1;
        }
        if (S_ISDIR(sb.st_mode)) return 0;
    }
    setIdentity(sb, out);
    return 1;
}

// The identity of key file `path` (its first part: every key file the
// engine makes is a folder of parts) into *out, and, when `reading` is
// given, its byte 12 (the basic information stands at its start): 1 there,
// 0 not there (no such file), -1 there but not read (a look or read that
// failed otherwise, not a regular file, another version). With `reading`
// the part is opened (without waiting, without following a link at its
// name) and its first bytes read once; without it, one stat.
int lookAt(const char* path, VOZKEYREADING* out, uint8_t* reading) {
    std::string const part = std::string(path) + "/0000";
    struct stat sb;
    uint8_t head[16];
    if (reading == nullptr) {
        if (stat(part.c_str(), &sb) != 0)
            return errno == ENOENT || errno == ENOTDIR ? 0 : -1;
    } else {
        const int fd =
            open(part.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (fd < 0) {
            if (errno == ENOENT || errno == ENOTDIR) return 0;
            // A link at the part's name is a caller's (damage), not a
            // failed read.
            out->error = errno == ELOOP ? 0 : errno;
            return -1;
        }
        ssize_t got = 0;
        bool read = false;
        if (fstat(fd, &sb) != 0) {
            out->error = errno;
        } else if (S_ISREG(sb.st_mode)) {
            got = pread(fd, head, sizeof head, 0);
            if (got < 0) out->error = errno;
            read = got == static_cast<ssize_t>(sizeof head);
        }
        close(fd);
        if (!read || memcmp(head, VOZ_KEYFILE_VERSION, 4) != 0) return -1;
        *reading = head[12];
    }
    setIdentity(sb, out);
    return 1;
}

// Whether the keys of the open key file of `fs` (header `info`) hold a unit
// of the earlier reading: 1, 0, or -1 after a failed read.
int scanKeys(_FCTLHEAD* fs, const KEYINFO_0& info, bool item,
             GTRSTATUS* gsp) {
    const uint8_t code = info.codeInfo[0];
    // Only the UTF-8 codes read these characters; their key files keep
    // 3-byte units and 'V' keys repacked into 2 bytes.
    if ((code != 34 && code != 37) || info.unitWidth != 3) return 0;
    const EarlierUnits& units = unitsOf(code);
    const int64_t total =
        static_cast<int64_t>(info.fixedRecords) + info.varRecords;
    std::unique_ptr<KEY_REC[]> run(new (std::nothrow) KEY_REC[kRun]);
    if (!run) {
        voz_setStatus(gsp, VOZ_RC_MEMORY, 2752, nullptr, ENOMEM);
        return -1;
    }
    bool numberChain = false;  // the continuations of a number's key
    for (int64_t first = 0; first < total; first += kRun) {
        const int32_t count = static_cast<int32_t>(
            total - first < kRun ? total - first : kRun);
        if (voz_ReadKeyMulti(fs, run.get(), static_cast<int32_t>(first), count,
                             0, gsp) != 0)
            return -1;
        for (int32_t r = 0; r < count; ++r) {
            // The record's bytes as stored (no integer converted).
            const uint8_t* b = reinterpret_cast<const uint8_t*>(&run[r]);
            switch (static_cast<char>(b[0])) {
            case VOZ_KIND_FIXED:
                if (item && b[3] == kNumberHead) break;
                if (units.holdsFixed(b + 2, VOZ_KEY_HEAD_BYTES)) return 1;
                break;
            case VOZ_KIND_VAR:
                numberChain = item && b[3] == kNumberHead;
                if (!numberChain && units.holdsRepacked(b + 2, VOZ_KEY_HEAD_BYTES))
                    return 1;
                break;
            case VOZ_KIND_CONT:
                if (!numberChain && units.holdsRepacked(b + 6, VOZ_KEY_CONT_BYTES))
                    return 1;
                break;
            default:  // 'D' field numbers
                break;
            }
        }
    }
    return 0;
}

}  // namespace

int vozEarlierUnits(uint8_t code, uint8_t fixed[][3], int fixedRoom,
                    uint8_t repacked[][2], int repackedRoom,
                    int* repackedCount) {
    const EarlierUnits& units = unitsOf(code);
    for (int i = 0; i < kCharacterCount && i < fixedRoom; ++i)
        memcpy(fixed[i], units.fixed[i], 3);
    for (int i = 0; i < kRepackedCount && i < repackedRoom; ++i)
        memcpy(repacked[i], units.repacked[i], 2);
    *repackedCount = kRepackedCount;
    return kCharacterCount;
}

int vozIndexKeyReadings(const char* idxname, const char* idxdir,
                        VOZKEYREADING files[VOZ_READING_FILES],
                        GTRSTATUS* gsp) {
    voz_ClearStatus(gsp);
    for (int s = 0; s < 2; ++s) {
        for (int half = 0; half < 2; ++half) {
            VOZKEYREADING& f = files[s * 2 + half];
            _FCTLHEAD fs;
            GTRSTATUS named{};
            VOZKEYREADING now{};
            now.present = 1;
            if (voz_SetFctlForRead(&fs, idxname, idxdir, half, 0, kSubs[s].letters,
                                   kSubs[s].prefix, &named) != 0) {
                now.unread = 1;  // a name too long: the engine's calls say so
                f = now;
                continue;
            }
            char path[VOZ_FNAME_LEN];
            voz_IDXgetFname(path, &fs, VOZ_FT_KEY);
            snprintf(now.path, sizeof now.path, "%s", path);
            // Known (read before): a stat tells whether it is the same file.
            int there = 0;
            if (f.present != 0 && f.unread == 0 && strcmp(f.path, path) == 0) {
                there = lookAt(path, &now, nullptr);
                if (there > 0 && f.device == now.device && f.inode == now.inode &&
                    f.size == now.size && f.modified == now.modified) {
                    now.reading = f.reading;
                    f = now;
                    continue;
                }
            }
            there = lookAt(path, &now, &now.reading);
            if (there == 0) {
                f = VOZKEYREADING{};
                continue;
            }
            if (there < 0) {
                now.unread = 1;
                now.reading = 0;
            }
            f = now;
        }
    }
    return 0;
}

int vozIndexHoldsEarlierUnits(const char* idxname, const char* idxdir,
                              GTRSTATUS* gsp) {
    voz_ClearStatus(gsp);
    // A file that cannot be read leaves the answer unknown unless another
    // one holds such a unit.
    int answer = 0;
    for (const ReadingSub& sub : kSubs) {
        for (int half = 0; half < 2; ++half) {
            GTRSTATUS own{};
            _FCTLHEAD fs;
            int found = 0;
            char path[VOZ_FNAME_LEN];
            VOZKEYREADING look{};
            if (setUp(&fs, idxname, idxdir, sub, half, &own) != 0) {
                found = -1;
            } else {
                voz_IDXgetFname(path, &fs, VOZ_FT_KEY);
                const int there = identityOf(path, &look, &own);
                if (there == 0) continue;
                if (there < 0 || voz_IDXopenKey(&fs, "rb", &own) != 0) {
                    found = -1;
                } else {
                    KEYINFO_0 info;
                    found = voz_ReadKeyInfo(&fs, &info, 0, nullptr, &own) != 0
                                ? -1
                                : scanKeys(&fs, info, sub.item, &own);
                    GTRSTATUS closing{};
                    voz_IDXcloseKey(&fs, &closing);
                }
            }
            if (found > 0) {
                voz_ClearStatus(gsp);
                return 1;
            }
            if (found < 0 && answer == 0) {
                answer = -1;
                *gsp = own;
            }
        }
    }
    return answer;
}
