// voz_gtradmin.cpp - VOZ_deleteIndex, VOZ_moveIndex and vozCheckIndexFiles
// (see voz_gtradmin.hpp): whole-index deletion, rename, copy, move and the
// check of the files, sub-index by sub-index through the builder.
#include "calls/voz_gtradmin.hpp"

#include <unistd.h>

#include <cerrno>

#include <cstring>
#include <string>

#include "build/voz_filecheck.hpp"
#include "build/voz_idxadmin.hpp"
#include "calls/voz_btrace.hpp"
#include "calls/voz_gtrcreate.hpp"
#include "calls/voz_trace.hpp"
#include "files/voz_status.hpp"

#define VOZ_GA_STR2(x) #x
#define VOZ_GA_STR(x) VOZ_GA_STR2(x)
#define VOZ_GA_ORIGIN __FILE__ ":" VOZ_GA_STR(__LINE__)

namespace {

constexpr size_t kMaxNames = 2046;   // index name and directory together
constexpr size_t kMaxTarget = 2047;

// The two sub-indexes, text first.
struct AdminSub {
    const char* letters;
    const char* prefix;
    uint8_t bit;   // processed_index
    int8_t func;   // bit of VOZ_deleteIndex's func
};
const AdminSub kSubs[2] = {{"KPLQ", "Full", 0x80, 1}, {"MRNS", "Item", 0x40, 2}};

// A sub-step's failure replaces the caller's record; the sub-indexes
// already done stay named in processed_index.
void copyFailure(GTRSTATUS* gsp, const GTRSTATUS& mine) {
    const uint8_t processed = gsp->processed_index;
    *gsp = mine;
    gsp->processed_index = static_cast<uint8_t>(gsp->processed_index | processed);
}

// The deletion of the sub-indexes named by func (checked).
void deleteSubIndexes(int8_t func, const char* idxname, const char* idxdir,
                      GTRSTATUS* gsp) {
    for (const AdminSub& s : kSubs) {
        if ((func & s.func) == 0) continue;
        GTRSTATUS mine{};
        VOZ__deleteIndex(0, idxname, idxdir, s.letters, s.prefix, &mine);
        if (mine.retcode == VOZ_RC_NO_INDEX) continue;
        if (mine.retcode != 0) {
            copyFailure(gsp, mine);
            return;
        }
        gsp->processed_index = static_cast<uint8_t>(gsp->processed_index | s.bit);
    }
}

// Step 2 of a move: the target root and both sub-indexes copied into it.
// True when every existing sub-index was copied.
bool copyBoth(const char* idxname, const char* idxdir, const char* newname,
              const char* newdir, GTRSTATUS* gsp) {
    if (vozCreateRootDirectory(newname, newdir, gsp) != 0) return false;
    for (const AdminSub& s : kSubs) {
        GTRSTATUS mine{};
        VOZ_copyIndex(idxname, idxdir, s.letters, s.prefix, newname, newdir,
                      &mine);
        if (mine.retcode == VOZ_RC_NO_INDEX) continue;
        if (mine.retcode != 0) {
            copyFailure(gsp, mine);
            return false;
        }
        gsp->processed_index = static_cast<uint8_t>(gsp->processed_index | s.bit);
    }
    if (gsp->processed_index == 0) {
        // Nothing to copy: the root made for it goes again.
        std::string root = std::string(newdir) + "/" + newname;
        rmdir(root.c_str());
        voz_setStatus(gsp, VOZ_RC_NO_INDEX, 0);
        return false;
    }
    return true;
}

// Makes the copy newdir/newname durable: every file and folder of its
// root, deepest first, then the folder `newdir` that names the root. False
// with 5/2681 (the path, errno) when an fsync fails, 3/2683 when a look at
// the copy or a listing of it fails.
bool syncCopy(const char* newname, const char* newdir, GTRSTATUS* gsp) {
    const std::string root = std::string(newdir) + "/" + newname;
    if (vozSyncTree(root.c_str(), gsp, 2683, 2681) != 0) return false;
    if (vozSyncPath(newdir) == 0) return true;
    voz_setStatus(gsp, VOZ_RC_WRITE, 2681, newdir, errno);
    return false;
}

void moveIndex(char function, const char* idxname, const char* idxdir,
               const char* targetname, GTRSTATUS* gsp) {
    // 'R' keeps the directory and takes the new name; 'C' and 'M' keep
    // the name in the directory `targetname`. A rename renames the root;
    // a move always copies, and removes its source only once the copy is
    // durable.
    const char* newname = function == 'R' ? targetname : idxname;
    const char* newdir = function == 'R' ? idxdir : targetname;
    if (function == 'R') {
        GTRSTATUS mine{};
        VOZ_renameIndex(idxname, idxdir, kSubs[0].letters, kSubs[1].letters,
                        kSubs[0].prefix, kSubs[1].prefix, newname, newdir, 3,
                        &mine);
        if (mine.retcode != VOZ_RC_RENAME) {
            *gsp = mine;
            return;
        }
    }
    // The copy is durable before it returns, and the source goes only once
    // its copy is complete and durable: a copy that failed half-way, or
    // that a power cut could lose, must not cost the index.
    if (copyBoth(idxname, idxdir, newname, newdir, gsp) &&
        syncCopy(newname, newdir, gsp) && function != 'C') {
        GTRSTATUS ignored{};
        deleteSubIndexes(3, idxname, idxdir, &ignored);
    }
}

// Starts the check `call` of the index `idxdir`/`idxname`, traced, its
// status cleared: true when the names pass. Null names 2/`nullCode`;
// names too long together 35/`longCode`.
bool checkStarts(const char* call, const char* idxname, const char* idxdir,
                 int32_t nullCode, int32_t longCode, GTRSTATUS* gsp) {
    vozTraceCallStart(call, VOZ_GA_ORIGIN);
    vozTraceText("idxname", idxname, VOZ_GA_ORIGIN);
    vozTraceText("idxdir", idxdir, VOZ_GA_ORIGIN);
    voz_ClearStatus(gsp);
    if (idxname == nullptr || idxdir == nullptr) {
        voz_setStatus(gsp, VOZ_RC_PARAMETER, nullCode);
        return false;
    }
    if (strlen(idxname) + strlen(idxdir) > kMaxNames) {
        voz_setStatus(gsp, VOZ_RC_PATH_TOO_LONG, longCode);
        return false;
    }
    return true;
}

// A check of the first `subs` sub-indexes (text first), traced as `call`:
// the first failure, with processed_index naming its sub-index. Null names
// 2/`nullCode`; names too long together 35/`nullCode` + 1.
void checkSubIndexes(const char* call,
                     int (*check)(const char*, const char*, const char*,
                                  const char*, GTRSTATUS*),
                     int subs, const char* idxname, const char* idxdir,
                     int32_t nullCode, GTRSTATUS* gsp) {
    if (checkStarts(call, idxname, idxdir, nullCode, nullCode + 1, gsp)) {
        for (int i = 0; i < subs; ++i) {
            const AdminSub& s = kSubs[i];
            GTRSTATUS mine{};
            if (check(idxname, idxdir, s.letters, s.prefix, &mine) == 0)
                continue;
            copyFailure(gsp, mine);
            gsp->processed_index = s.bit;
            break;
        }
    }
    vozTraceCallEnd(call, gsp, VOZ_GA_ORIGIN);
}

// `check` of each sub-index, text first: false at the first that fails,
// its failure in `gsp` and processed_index naming it.
bool eachPasses(int (*check)(const char*, const char*, const char*,
                             const char*, GTRSTATUS*),
                const char* idxname, const char* idxdir, GTRSTATUS* gsp) {
    for (const AdminSub& s : kSubs) {
        GTRSTATUS mine{};
        if (check(idxname, idxdir, s.letters, s.prefix, &mine) == 0) continue;
        copyFailure(gsp, mine);
        gsp->processed_index = s.bit;
        return false;
    }
    return true;
}

// The same for a check of each sub-index beside the other one.
bool eachBesidePasses(int (*check)(const char*, const char*, const char*,
                                   const char*, const char*, const char*,
                                   GTRSTATUS*),
                      const char* idxname, const char* idxdir,
                      GTRSTATUS* gsp) {
    for (int i = 0; i < 2; ++i) {
        const AdminSub& s = kSubs[i];
        const AdminSub& with = kSubs[1 - i];
        GTRSTATUS mine{};
        if (check(idxname, idxdir, s.letters, s.prefix, with.letters,
                  with.prefix, &mine) == 0)
            continue;
        copyFailure(gsp, mine);
        gsp->processed_index = s.bit;
        return false;
    }
    return true;
}

}  // namespace

void VOZ_deleteIndex(int8_t func, const char* idxname, const char* idxdir,
                     GTRSTATUS* gsp) {
    vozBTraceDeleteIndex(static_cast<uint8_t>(func), idxname, idxdir, gsp);
    vozTraceCallStart("VOZ_deleteIndex", VOZ_GA_ORIGIN);
    vozTraceArg("func", &func, 1, VOZ_GA_ORIGIN);
    vozTraceText("idxname", idxname, VOZ_GA_ORIGIN);
    vozTraceText("idxdir", idxdir, VOZ_GA_ORIGIN);
    voz_ClearStatus(gsp);
    if (idxname == nullptr || idxdir == nullptr) {
        voz_setStatus(gsp, VOZ_RC_PARAMETER, 2671);
    } else if (strlen(idxname) + strlen(idxdir) > kMaxNames) {
        voz_setStatus(gsp, VOZ_RC_PATH_TOO_LONG, 2672);
    } else if ((func & 3) == 0 || (func & ~3) != 0) {
        voz_setStatus(gsp, VOZ_RC_PARAMETER, 2673);
    } else {
        deleteSubIndexes(func, idxname, idxdir, gsp);
    }
    vozTraceCallEnd("VOZ_deleteIndex", gsp, VOZ_GA_ORIGIN);
    vozBTraceEnd(nullptr, 0, gsp);
}

void VOZ_moveIndex(char function, const char* idxname, const char* idxdir,
                   const char* targetname, GTRSTATUS* gsp) {
    vozBTraceMove(static_cast<uint8_t>(function), idxname, idxdir, targetname,
                  gsp);
    vozTraceCallStart("VOZ_moveIndex", VOZ_GA_ORIGIN);
    vozTraceArg("function", &function, 1, VOZ_GA_ORIGIN);
    vozTraceText("idxname", idxname, VOZ_GA_ORIGIN);
    vozTraceText("idxdir", idxdir, VOZ_GA_ORIGIN);
    vozTraceText("targetname", targetname, VOZ_GA_ORIGIN);
    voz_ClearStatus(gsp);
    if (idxname == nullptr || idxdir == nullptr || targetname == nullptr) {
        voz_setStatus(gsp, VOZ_RC_PARAMETER, 2674);
    } else if (strlen(idxname) + strlen(idxdir) > kMaxNames ||
               strlen(targetname) > kMaxTarget) {
        voz_setStatus(gsp, VOZ_RC_PATH_TOO_LONG, 2675);
    } else if (function != 'R' && function != 'C' && function != 'M') {
        voz_setStatus(gsp, VOZ_RC_PARAMETER, 2676);
    } else {
        moveIndex(function, idxname, idxdir, targetname, gsp);
    }
    vozTraceCallEnd("VOZ_moveIndex", gsp, VOZ_GA_ORIGIN);
    vozBTraceEnd(nullptr, 0, gsp);
}

void vozCheckIndexRenamable(const char* idxname, const char* idxdir,
                            GTRSTATUS* gsp) {
    if (checkStarts("vozCheckIndexRenamable", idxname, idxdir, 2682, 2684, gsp))
        VOZ_renameIndexReady(idxname, idxdir, kSubs[0].letters,
                             kSubs[1].letters, kSubs[0].prefix,
                             kSubs[1].prefix, gsp);
    vozTraceCallEnd("vozCheckIndexRenamable", gsp, VOZ_GA_ORIGIN);
}

void vozCheckIndexFiles(const char* idxname, const char* idxdir,
                        GTRSTATUS* gsp) {
    checkSubIndexes("vozCheckIndexFiles", VOZ_checkIndexFiles, 2, idxname,
                    idxdir, 2677, gsp);
}

void vozCheckIndexPresent(const char* idxname, const char* idxdir,
                          GTRSTATUS* gsp) {
    // The text sub-index first: it holds every document.
    checkSubIndexes("vozCheckIndexPresent", VOZ_checkIndexPresent, 2, idxname,
                    idxdir, 2679, gsp);
    if (gsp->retcode != 0) return;
    // Each sub-index's list of removed documents beside the other's, text
    // first: every removal, and every document given again under its
    // name, goes into both.
    if (!eachBesidePasses(VOZ_checkDeletedBeside, idxname, idxdir, gsp))
        return;
    // Each sub-index's X-index key files (the text's words of more units
    // than its keys hold, the items' values), where the headers ask for
    // them: a half without one costs a read of its key file's header.
    if (!eachPasses(VOZ_checkXindexPresent, idxname, idxdir, gsp)) return;
    // Each sub-index's supp half beside the other's, text first.
    if (!eachBesidePasses(VOZ_checkSuppBeside, idxname, idxdir, gsp)) return;
    // Each set's position data beside its key file, text first: the
    // counts read the key files alone.
    eachPasses(VOZ_checkPositionsPresent, idxname, idxdir, gsp);
}

void vozCheckNothingBeside(const char* idxname, const char* idxdir,
                           GTRSTATUS* gsp) {
    if (checkStarts("vozCheckNothingBeside", idxname, idxdir, 2733, 2734,
                    gsp)) {
        GTRSTATUS mine{};
        if (VOZ_checkNothingBeside(idxname, idxdir, kSubs[0].letters,
                                   kSubs[0].prefix, kSubs[1].letters,
                                   kSubs[1].prefix, &mine) != 0) {
            copyFailure(gsp, mine);
            gsp->processed_index = kSubs[0].bit;
        }
    }
    vozTraceCallEnd("vozCheckNothingBeside", gsp, VOZ_GA_ORIGIN);
}
