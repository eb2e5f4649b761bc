// voz_gtrcreate.cpp -- GTRcreateIndexInit (argument checks, the creation
// parameters of each sub-index, the stop-word lists), GTRdeleteDocs,
// GTRcreateIndexLast, GTRcreateIndexTerm and the cancel of an update.
// The document and item calls are in voz_gtrdoc.cpp and voz_itempool.cpp.
#include "calls/voz_gtrcreate.hpp"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include <fcntl.h>
#include <unistd.h>

#include "build/voz_createend.hpp"
#include "build/voz_creatwrk.hpp"
#include "build/voz_docidchk.hpp"
#include "build/voz_stopword.hpp"
#include "calls/voz_btrace.hpp"
#include "calls/voz_gtrstage.hpp"
#include "calls/voz_normline.hpp"
#include "calls/voz_reserved.hpp"
#include "characters/voz_cut.hpp"
#include "cos_file.hpp"
#include "postings/voz_posstore.hpp"

namespace {

constexpr const char* kTag = "CREATWRK";
constexpr size_t kMaxPath = 2047;

// The creation parameters of one sub-index (purpose 1 text, 2 items) from
// the caller's record (null: the defaults).
GTRCREATEPARM parmOf(const GTRHCREATEPARM* h, uint8_t purpose,
                     uint8_t built) {
    GTRCREATEPARM p;
    memset(&p, 0, sizeof p);
    VOZ_CPINFO cp{};
    // Without a caller's record the code page is 1 and every field below takes its default; the
    // code-page info filled here gives the unit widths and the case-equivalence function.
    cp.code = h != nullptr ? h->codepage : 1;
    vozCHsetCPInfo(&cp);
    const uint8_t type = h != nullptr ? h->index_type : 0;
    const uint8_t sub = h != nullptr ? h->index_subtype : 0;
    // Out-of-range values fall back rather than fail: an index_type of 0 or 5 gives 2 fixed key
    // units, and an index_subtype outside 1..3 gives 3 head units.
    p.fixedKeyUnits = type >= 1 && type <= 3 ? type : 2;
    p.headKeyUnits = sub >= 1 && sub <= 3 ? sub : 3;
    p.inputUnitWidth = vozCHlen(cp);
    p.storedUnitWidth = vozCHlenVar();
    p.codeInfo[0] = cp.code;
    p.codeInfo[1] = purpose;
    p.codeInfo[2] = h != nullptr ? h->disable : 0;
    // The word rule applies only to the text sub-index (purpose 1); the item sub-index always gets
    // 0.
    p.codeInfo[3] = h != nullptr && purpose == 1 ? h->word_rule : 0;
    p.codeInfo[4] = h != nullptr ? h->reading : VOZ_READING_NEWEST;
    p.options[0] = 17;
    p.options[1] = 18;
    p.options[2] = 8;   // the word-start mark value
    // Only the item sub-index sets this option, to 31; the text sub-index leaves it at 0.
    p.options[3] = purpose == 1 ? 0 : 31;
    p.sysparmArgument = 0;
    // The key index of a case-keeping index also holds every window in its
    // case-folded form, so that case-insensitive words find all cases: the
    // text words of the text sub-index and the equal words over the letter
    // runs of character items in the item sub-index.
    if (h == nullptr || (h->disable & 1) == 0)
        p.unitEquivalence = vozCHgetFuncSeemAsSameUnit(cp.code);
    p.keyCallback = vozCHmarkUnit_Chk;
    p.markSetter = vozCHmarkUnit_Set;  // the key index frames token keys
    p.storeParameter = h != nullptr ? h->block_threshold : -1;
    p.reservedShort = -1;
    p.storeSubParameter = -1;
    p.storeBlockUnit = h != nullptr ? h->block_size : -1;
    p.storeFlag = h != nullptr && h->stop_word_list_num != 0 ? 1 : 0;
    // When both sub-indexes are built (3), the text one gets twice the memory scale and the item
    // one four times; a single sub-index gets 1.
    if (purpose == 1) p.memoryScale = built == 3 ? 2 : 1;
    else p.memoryScale = built == 3 ? 4 : 1;
    if (h != nullptr) {
        p.specialLength = h->special_alpha_num;
        memcpy(p.specialLetters, h->special_alpha_list,
               sizeof p.specialLetters);
    }
    return p;
}

// Step 4 of the start: the caller's creation record.
bool checkCreateParm(GTRHCREATEPARM* h, GTRSTATUS* st) {
    if (h == nullptr) return true;
    int ec = 0;
    // Every refusal carries retcode 2 except a bad code page, which carries 108.
    int rc = 2;
    if (h->index_purpose < 1 || h->index_purpose > 3) ec = 2514;
    else if (h->codepage < 1 || h->codepage > 37) rc = 108, ec = 2505;
    else if (h->disable & ~3) ec = 2506;
    else if (h->word_rule > 1) ec = 2507;
    else if (h->reading > VOZ_READING_NEWEST) ec = 2504;
    // A list count of 255 is taken as no list; the record is changed in place, so later readers
    // see 0.
    if (ec == 0 && h->stop_word_list_num == 255) h->stop_word_list_num = 0;
    // At most one stop-word list is accepted.
    if (ec == 0 && h->stop_word_list_num > 1) ec = 2728;
    if (ec == 0 && h->special_alpha_num > 16) ec = 2508;
    for (int i = 0; ec == 0 && i < h->special_alpha_num; ++i) {
        // Each special letter must be printable ASCII punctuation: a control or blank, a digit, a
        // letter or a byte above 0x7E each has its own errcode.
        const uint8_t c = static_cast<uint8_t>(h->special_alpha_list[i]);
        if (c < 0x21) ec = 2509;
        else if (c >= '0' && c <= '9') ec = 2510;
        else if (c >= 'A' && c <= 'Z') ec = 2511;
        else if (c >= 'a' && c <= 'z') ec = 2512;
        else if (c > 0x7E) ec = 2513;
    }
    if (ec == 0) return true;
    voz_setStatus(st, rc, ec);
    return false;
}

// One line's token into the stop-word registry of list `list`.
bool registerStopToken(CREATWRK* cw, const GTRCREATEPARM& parm, uint8_t list,
                       const char* token, const char* file, int line,
                       GTRSTATUS* st) {
    VOZ_CPINFO cp{};
    cp.code = parm.codeInfo[0];
    vozCHsetCPInfo(&cp);
    const int16_t w = vozCHlen(cp);
    uint8_t* units = nullptr;
    int32_t len = 0;
    // The token is normalised as text with the index's own code page, so the stop word is compared
    // in the same unit form as the document words.
    vozNormalizeDoc(reinterpret_cast<const uint8_t*>(token),
                    static_cast<int32_t>(strlen(token)), cp, VOZ_NORM_TEXT,
                    &units, &len, nullptr, &parm, st);
    bool ok = !voz_Failed(st);
    if (ok) {
        uint8_t* ps = nullptr;
        uint8_t* pe = nullptr;
        uint8_t* next = nullptr;
        // The cut is chosen by the low bit of the word rule. The token must come out as exactly
        // one word that covers all its units: a token shorter than one unit, or one cut into
        // several words, gives 151/2550 with the line number.
        const int32_t word = len >= w ? Func_CutIntoPart[parm.codeInfo[3] & 1](
                                            units, units + len, w, &ps, &pe,
                                            &next)
                                      : 0;
        if (word == 0 || ps != units || pe != units + len) {
            voz_setStatus(st, 151, 2550, file);
            st->detail = line;
            ok = false;
        }
    }
    if (ok) {
        // Stop words are stored case-folded; the document check folds its words the same way
        // before comparing.
        vozCHcaseInsensAlpha(units, len, w);
        if (vozRegisterStopWord(cw, list, reinterpret_cast<const char*>(units),
                                static_cast<uint32_t>(len), st) != 0) {
            st->detail = line;
            voz_StatusName(st->errfname1, file);
            ok = false;
        }
    }
    // The normalised units are freed on every path, including after a failed normalisation.
    free(units);
    return ok;
}

bool readStopFile(CREATWRK* cw, const GTRCREATEPARM& parm, uint8_t list,
                  const char* file, GTRSTATUS* st) {
    // Opened without waiting: a FIFO at the list's name would hold the
    // update's start for good (3, errno EINVAL).
    int fd = cosOpenNoWait(file, O_RDONLY);
    FILE* f = fd < 0 ? nullptr : fdopen(fd, "r");
    if (f == nullptr) {
        // errno is taken before close() can change it.
        int const error = errno;
        if (fd >= 0) close(fd);
        voz_setStatus(st, 3, 2549, file, error);
        return false;
    }
    char buf[256];
    int line = 0;
    bool ok = true;
    while (ok && fgets(buf, sizeof buf, f) != nullptr) {
        ++line;
        char* save = nullptr;
        // Only blanks, newlines and carriage returns separate tokens. A line with no token is
        // skipped, but it still counts in the line numbers of the errors.
        char* token = strtok_r(buf, " \n\r", &save);
        if (token == nullptr) continue;
        ok = registerStopToken(cw, parm, list, token, file, line, st);
        // A second token on one line is refused with 151/2551.
        if (ok && strtok_r(nullptr, " \n\r", &save) != nullptr) {
            voz_setStatus(st, 151, 2551, file);
            st->detail = line;
            ok = false;
        }
    }
    fclose(f);
    return ok;
}

}  // namespace

bool vozReadStopLists(CREATWRK* cw, const GTRHCREATEPARM* h, GTRSTATUS* st) {
    // With no list, or with no text work area, there is nothing to register, so this is a success.
    if (h->stop_word_list_num == 0 || cw == nullptr) return true;
    if (h->paStopWordList == nullptr) {
        voz_setStatus(st, 2, 2548);
        return false;
    }
    // The stop words are cut with the text sub-index's parameters (purpose 1), with the memory
    // scale that the record's index purpose gives.
    const GTRCREATEPARM parm = parmOf(h, 1, h->index_purpose);
    if (vozRegisterStopWordInit(cw, h->stop_word_list_num, st) != 0)
        return false;
    // The list's position in paStopWordList becomes its class number in the registry.
    for (uint8_t i = 0; i < h->stop_word_list_num; ++i) {
        const char* file = h->paStopWordList[i].pszStopWordList;
        if (file == nullptr) {
            voz_setStatus(st, 2, 2548);
            return false;
        }
        if (!readStopFile(cw, parm, i, file, st)) return false;
    }
    return vozRegisterStopWordTerm(
               cw, static_cast<uint16_t>(parm.inputUnitWidth), st) == 0;
}

namespace {

// Steps 1-3 of the start: names and reserved fields.
bool checkInitArgs(const char* idxname, const char* outdir, const char* wrkdir,
                   const int32_t* currmaxdoc, const GTRHCREATEPARM* h,
                   const GTRSYSPARM* sysp, GTRSTATUS* st) {
    if (idxname == nullptr || outdir == nullptr || wrkdir == nullptr ||
        currmaxdoc == nullptr) {
        voz_setStatus(st, 2, 2501);
        return false;
    }
    // The index name must not be empty, and together with the output directory it may not exceed
    // 2046 bytes: 2000 + 47 = 2047 is refused. This keeps both names within the handle's 2075-byte
    // fields.
    if (idxname[0] == '\0' || strlen(idxname) + strlen(outdir) > kMaxPath - 1) {
        voz_setStatus(st, 35, 2502, idxname);
        return false;
    }
    if (strlen(wrkdir) > kMaxPath) {
        voz_setStatus(st, 35, 2503, wrkdir);
        return false;
    }
    if (vozReservedCheck_GTRHCREATEPARM(h, st) != 0 || voz_Failed(st))
        return false;
    return vozReservedCheck_GTRSYSPARM(sysp, st) == 0 && !voz_Failed(st);
}

// Opens the work areas (step 7) and the stop-word lists (step 8).
bool openSubIndexes(VOZCREATEHANDLE* h, const char* outdir, const char* wrkdir,
                    char operation, char batchonline, GTRHCREATEPARM* hc,
                    GTRSYSPARM* sysp, int32_t* currmaxdoc, GTRSTATUS* st) {
    const uint8_t purpose = hc != nullptr ? hc->index_purpose : 1;
    // A new index is created under the temporary build name and gets its real name only at commit;
    // an 'A' update writes into the existing name.
    const char* name = operation == 'N' ? h->tempName : h->indexName;
    // The purpose is a bit set: 1 opens the text sub-index, 2 the item one, 3 both. Without a
    // record, only the text sub-index is opened.
    if (purpose & 1) {
        VOZ_createIndexInit(&h->text, name, outdir, "KPLQ", "Full", wrkdir,
                            operation, batchonline, parmOf(hc, 1, purpose),
                            sysp, currmaxdoc, st);
        if (voz_Failed(st)) return false;
    }
    if (purpose & 2) {
        VOZ_createIndexInit(&h->item, name, outdir, "MRNS", "Item", wrkdir,
                            operation, batchonline, parmOf(hc, 2, purpose),
                            sysp, currmaxdoc, st);
        if (voz_Failed(st)) return false;
    }
    // The stop lists belong to the text work area; vozReadStopLists passes when that area is not
    // open.
    return hc == nullptr || vozReadStopLists(h->text, hc, st);
}

// Ends both work areas with `how` (a commit switches both sub-indexes in
// under one mark); failures go into `st` when it has none.
void endAreas(VOZCREATEHANDLE* h, char how, GTRSTATUS* st) {
    if (h->text == nullptr && h->item == nullptr) return;
    GTRSTATUS own{};
    // The end's failures go into a record of its own, so an earlier failure in `st` is kept. Both
    // pointers are then nulled, so a later cancel of the same handle returns at once instead of
    // ending the areas a second time.
    VOZ_createIndexTermPair(h->text, h->item, how, &own);
    h->text = nullptr;
    h->item = nullptr;
    if (voz_Failed(&own) && !voz_Failed(st)) *st = own;
}

void freeHandle(VOZCREATEHANDLE* h) {
    // The build lock is taken only for 'N'; for 'A' it stays -1 and nothing is unlocked.
    if (h->buildLock >= 0)
        vozUnlockBuild((std::string(h->outDir) + "/" + h->tempName).c_str(),
                       h->buildLock);
    // The tag is cleared before the block is released, so the handle no longer passes the tag
    // test.
    memset(h->tag, 0, sizeof h->tag);
    delete h;
}

// The commit of GTRcreateIndexTerm; the first failure in `gsp`.
bool commit(VOZCREATEHANDLE* h, GTRSTATUS* gsp) {
    // Which sub-indexes this cycle wrote (1 text, 2 items, 3 both) is read before endAreas nulls
    // the pointers, and the commit of a new index needs it.
    const int built = (h->text != nullptr ? 1 : 0) | (h->item != nullptr ? 2 : 0);
    // The stop-word file is written while the text work area is still open, before the areas are
    // ended.
    if (h->text != nullptr && vozWriteStopWordFile(h->text, gsp) != 0)
        return false;
    endAreas(h, 'G', gsp);
    if (voz_Failed(gsp)) return false;
    // For 'A', ending both areas with 'G' is the whole commit; a new index still has to be
    // switched in under its name.
    if (h->operation != 'N') return true;
    return vozCommitNewIndex(h->outDir, h->indexName, h->tempName, built,
                             gsp) == 0;
}

// The commit of vozCreateIndexStage: as commit() up to the journal, which
// is written as the pending journal. The first failure in `gsp`.
bool stage(VOZCREATEHANDLE* h, GTRSTATUS* gsp) {
    if (h->operation == 'N') {
        // The switch of a new index is no journal step.
        voz_setStatus(gsp, VOZ_RC_PARAMETER, 2426);
        return false;
    }
    if (h->text != nullptr && vozWriteStopWordFile(h->text, gsp) != 0)
        return false;
    if (h->text == nullptr && h->item == nullptr) return true;
    GTRSTATUS own{};
    VOZ_createIndexStagePair(h->text, h->item, &own);
    h->text = nullptr;
    h->item = nullptr;
    // Unlike endAreas, the stage's failure replaces whatever `gsp` already holds.
    if (voz_Failed(&own)) *gsp = own;
    return !voz_Failed(gsp);
}

}  // namespace

void vozCreateIndexStage(void* cwp, GTRSTATUS* gsp) {
    voz_ClearStatus(gsp);
    if (!vozIsCreateHandle(cwp)) {
        voz_setStatus(gsp, VOZ_RC_HANDLE, 2517);
        return;
    }
    auto* h = static_cast<VOZCREATEHANDLE*>(cwp);
    GTRSTATUS st{};
    // On success the areas have already been ended by the stage, so only the handle is freed; on
    // failure the update is cancelled.
    if (!stage(h, &st)) {
        if (gsp != nullptr) *gsp = st;
        vozCancelCreate(h);
    } else {
        freeHandle(h);
    }
}

bool vozIsCreateHandle(const void* cwp) {
    return cwp != nullptr &&
           memcmp(static_cast<const VOZCREATEHANDLE*>(cwp)->tag, kTag, 9) == 0;
}

char vozCreateBTrace(void* cwp) {
    // For a call without a live handle, the trace switch is asked anew instead of using the
    // handle's kept answer.
    if (!vozIsCreateHandle(cwp)) return vozBTraceExists();
    return vozBTraceKept(&static_cast<VOZCREATEHANDLE*>(cwp)->btrace);
}

void vozCancelCreate(VOZCREATEHANDLE* h) {
    GTRSTATUS own{};
    endAreas(h, 'C', &own);
    // The build directory is removed only for 'N', and only if a temporary name was made. The
    // handle is zero-filled on allocation, so a failed vozCreateTempDir leaves the name empty.
    if (h->operation == 'N' && h->tempName[0] != '\0') {
        const std::string dir = std::string(h->outDir) + "/" + h->tempName;
        vozRemoveBuild(dir.c_str());
    }
    freeHandle(h);
}

void GTRcreateIndexInit(void** cwpp, const char* idxname, const char* outdir,
                        const char* wrkdir, char operation, char batchonline,
                        GTRHCREATEPARM* hcparmp, GTRSYSPARM* sysp,
                        int32_t* currmaxdoc, GTRSTATUS* gsp) {
    voz_ClearStatus(gsp);
    // The trace record is started before any check, so refused calls are traced too.
    vozBTraceCreateInit(cwpp != nullptr ? *cwpp : nullptr, idxname, outdir,
                        wrkdir, static_cast<uint8_t>(operation),
                        static_cast<uint8_t>(batchonline), hcparmp, sysp,
                        currmaxdoc, gsp);
    // Argument errors return before a handle exists, so *cwpp is left untouched.
    if (!checkInitArgs(idxname, outdir, wrkdir, currmaxdoc, hcparmp, sysp,
                       gsp) ||
        !checkCreateParm(hcparmp, gsp)) {
        vozBTraceEnd(nullptr, 0, gsp);
        return;
    }
    // An allocation failure is reported as 11/2515 instead of throwing.
    VOZCREATEHANDLE* h = new (std::nothrow) VOZCREATEHANDLE();
    if (h == nullptr) {
        voz_setStatus(gsp, 11, 2515);
        vozBTraceEnd(nullptr, 0, gsp);
        return;
    }
    memcpy(h->tag, kTag, 9);
    h->operation = operation;
    snprintf(h->indexName, sizeof h->indexName, "%s", idxname);
    snprintf(h->outDir, sizeof h->outDir, "%s", outdir);
    bool ok = true;
    // Every start clears what killed cycles of this index left behind:
    // their builds and an old index a switch had set aside.
    vozRemoveUnfinishedBuilds(outdir, idxname);
    // A new index gets its own build directory, locked and marked with its owner before any
    // sub-index is opened in it.
    if (operation == 'N') {
        ok = vozCreateTempDir(h->tempName, outdir, idxname, gsp) == 0;
        if (ok) {
            const std::string build = std::string(outdir) + "/" + h->tempName;
            h->buildLock = vozLockBuild(build.c_str());
        }
        // A build it cannot lock (another start cleared it as a leftover
        // in the instant before the lock) is no build of this cycle.
        if (ok && (h->buildLock < 0 ||
                   vozMarkBuildOwner(outdir, h->tempName, idxname) != 0)) {
            // errno here may come from the failed lock or from the failed owner-file write.
            voz_setStatus(gsp, 140, 2115, h->tempName, errno);
            ok = false;
        }
    }
    ok = ok && openSubIndexes(h, outdir, wrkdir, operation, batchonline,
                              hcparmp, sysp, currmaxdoc, gsp);
    if (!ok) {
        // From this point on, a failure sets *cwpp to null and cancels everything made so far,
        // including the build directory.
        if (cwpp != nullptr) *cwpp = nullptr;
        vozCancelCreate(h);
        vozBTraceEnd(nullptr, 0, gsp);
        return;
    }
    if (cwpp != nullptr) *cwpp = h;
    vozBTraceEnd(h, 0, gsp);
}

void GTRdeleteDocs(void* cwp, int32_t count, int32_t* docnos, void* reserved,
                   GTRSTATUS* gsp) {
    voz_ClearStatus(gsp);
    const char traced = vozCreateBTrace(cwp);
    vozBTraceDeleteDocsOf(traced, cwp, count, docnos, reserved, gsp);
    if (!vozIsCreateHandle(cwp)) {
        voz_setStatus(gsp, 2, 2518);
        vozBTraceEndOf(traced, cwp, 0, gsp);
        return;
    }
    auto* h = static_cast<VOZCREATEHANDLE*>(cwp);
    // A non-null reserved argument sets 2/2518, so the loop below breaks before deleting anything
    // and the update is cancelled.
    if (reserved != nullptr) voz_setStatus(gsp, 2, 2518);
    // A zero or negative count deletes nothing and is not an error.
    const uint32_t n = count > 0 ? static_cast<uint32_t>(count) : 0;
    const uint32_t* ids = reinterpret_cast<const uint32_t*>(docnos);
    // The text work area is handled first, then the item one; the first failure stops the loop.
    for (CREATWRK* cw : {h->text, h->item}) {
        if (voz_Failed(gsp)) break;
        if (cw != nullptr && n > 0) VOZ_deleteDocs(cw->indexSets, n, ids, gsp);
        // Documents of this cycle are in neither existing half: their
        // removal is kept for the half this cycle writes.
        if (cw != nullptr && n > 0 && !voz_Failed(gsp))
            vozNoteCycleDeletions(cw, n, ids, gsp);
        if (voz_Failed(gsp)) break;
    }
    if (voz_Failed(gsp)) vozCancelCreate(h);
    // After a cancel the trace ends with no handle, because the handle is already freed.
    vozBTraceEndOf(traced, voz_Failed(gsp) ? nullptr : cwp, 0, gsp);
}

void GTRcreateIndexLast(void* cwp, GTRSTATUS* gsp) {
    // Unlike the other calls, this one does not clear the status first: on success `gsp` is left
    // exactly as the caller passed it.
    vozBTraceCreateLast(cwp, gsp);
    if (!vozIsCreateHandle(cwp)) {
        voz_ClearStatus(gsp);   // the record is written where the call fails
        voz_setStatus(gsp, 1, 2516);
        vozBTraceEnd(cwp, 0, gsp);
        return;
    }
    auto* h = static_cast<VOZCREATEHANDLE*>(cwp);
    // Failures are collected in a local record and copied to `gsp` only when a flush fails.
    GTRSTATUS st{};
    for (CREATWRK* cw : {h->text, h->item}) {
        if (cw != nullptr && VOZ_createIndexLast(cw, &st) != 0) {
            st.processed_index = cw == h->text ? 0x80 : 0x40;
            break;
        }
    }
    if (voz_Failed(&st)) {
        if (gsp != nullptr) *gsp = st;
        vozCancelCreate(h);
        // The handle is freed by the cancel, so the trace ends without it.
        cwp = nullptr;
    }
    vozBTraceEnd(cwp, 0, gsp);
}

void GTRcreateIndexTerm(void* cwp, char go_or_cancel, GTRSTATUS* gsp) {
    vozBTraceFinish(VOZ_BT_CREATE_TERM, cwp,
                    static_cast<uint8_t>(go_or_cancel), gsp);
    if (!vozIsCreateHandle(cwp)) {
        voz_ClearStatus(gsp);
        voz_setStatus(gsp, 1, 2517);
        vozBTraceEnd(cwp, 0, gsp);
        return;
    }
    auto* h = static_cast<VOZCREATEHANDLE*>(cwp);
    GTRSTATUS st{};
    // 'C' cancels without a failure, so `gsp` stays as it is. A failed commit copies its first
    // failure into `gsp` and then cancels; the cancel finds the areas already ended.
    if (go_or_cancel == 'C' || !commit(h, &st)) {
        if (voz_Failed(&st) && gsp != nullptr) *gsp = st;
        vozCancelCreate(h);
    } else {
        freeHandle(h);
    }
    // Both branches free the handle, so the trace ends with no handle.
    vozBTraceEnd(nullptr, 0, gsp);
}

int32_t GTRcreateIndexPluralDoc(void*, void*, void*, void*, GTRSTATUS* gsp) {
    // Plural-document calls are refused outright with retcode 50 and -1.
    voz_ClearStatus(gsp);
    voz_setStatus(gsp, 50, 2534);
    return -1;
}

int32_t GTRcreateItemIndexPluralDoc(void*, void*, void*, void*,
                                    GTRSTATUS* gsp) {
    voz_ClearStatus(gsp);
    voz_setStatus(gsp, 50, 2542);
    return -1;
}
