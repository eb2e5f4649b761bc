// voz_gtrmaint.cpp -- VOZ_mergeIndex, VOZ_mergeIndexFinish, GTRdeleteDoc
// and GTRdeleteDocFinish (see voz_gtrmaint.hpp).
#include "calls/voz_gtrmaint.hpp"

#include <cstring>
#include <new>

#include "build/voz_deldoc.hpp"
#include "calls/voz_btrace.hpp"
#include "calls/voz_gtrcreate.hpp"
#include "calls/voz_gtrstage.hpp"
#include "calls/voz_trace.hpp"
#include "characters/voz_cut.hpp"
#include "files/voz_status.hpp"

// Two macro levels are needed so that __LINE__ is expanded to its number before # turns it into
// text; VOZ_MT_ORIGIN then becomes one "file:line" string literal for the trace calls.
#define VOZ_MT_STR2(x) #x
#define VOZ_MT_STR(x) VOZ_MT_STR2(x)
#define VOZ_MT_ORIGIN __FILE__ ":" VOZ_MT_STR(__LINE__)

namespace {

// Limit on the summed lengths of idxname and idxdir in checkDeleteArgs. For example, a name of 100
// characters in a folder of 1947 gives 2047, which fails with 29/2668.
constexpr size_t kMaxNames = 2046;
constexpr size_t kMaxWorkDir = 2047;
// Bits ORed into processed_index as each sub-index is merged: 0x80 text, 0x40 item, 0xC0 both.
constexpr uint8_t kTextBit = 0x80;
constexpr uint8_t kItemBit = 0x40;

// The two sub-indexes, text first.
struct SubIndex {
    const char* letters;
    const char* prefix;
    uint8_t bit;
};
// The order is relied on: entry 0 feeds h->text and entry 1 feeds h->item in vozMergeIndexRead's
// loop.
constexpr SubIndex kSubs[2] = {{"KPLQ", "Full", kTextBit}, {"MRNS", "Item", kItemBit}};

// The first failure wins: own is copied only when it failed and the caller's status has not, and a
// null gsp is ignored. processed_index is put back afterwards, so the bits of sub-indexes that
// already succeeded survive the copy.
void copyFailure(GTRSTATUS* gsp, const GTRSTATUS& own) {
    if (gsp != nullptr && voz_Failed(&own) && !voz_Failed(gsp)) {
        const uint8_t processed = gsp->processed_index;
        *gsp = own;
        gsp->processed_index = processed;
    }
}

// Cancels the deletion of both sub-indexes and frees the handle.
void dropDeleteHandle(VOZCREATEHANDLE* h) {
    // The cancel reports into a local status, so the failure that led here stays in the caller's
    // status.
    GTRSTATUS own{};
    vozDeleteDocTermPair(h->text, h->item, 'C', &own);
    vozDeleteDocFree(h->text);
    vozDeleteDocFree(h->item);
    // Undoes the "CREATWRK" marking set by GTRdeleteDoc before the memory is released.
    memset(h->tag, 0, sizeof h->tag);
    delete h;
}

// GTRdeleteDoc's argument checks after the handle exists. 0 or -1.
int checkDeleteArgs(const char* idxname, const char* idxdir, const char* wrkdir,
                    GTRSTATUS* gsp) {
    // The order of the checks fixes the code: null names 2/2667 come before 29/2668, and that
    // comes before the work-folder length 35/2669.
    if (idxname == nullptr || idxdir == nullptr || wrkdir == nullptr) {
        voz_setStatus(gsp, VOZ_RC_PARAMETER, 2667);
        return -1;
    }
    if (idxname[0] == '\0' || strlen(idxname) + strlen(idxdir) > kMaxNames) {
        voz_setStatus(gsp, 29, 2668);
        return -1;
    }
    if (strlen(wrkdir) > kMaxWorkDir) {
        voz_setStatus(gsp, VOZ_RC_PATH_TOO_LONG, 2669);
        return -1;
    }
    return 0;
}

// The deletion blocks of both sub-indexes opened into `h`, the numbers
// deleted and the lists written. False with `h` freed on failure.
bool runDeletion(VOZCREATEHANDLE* h, const char* idxname, const char* idxdir,
                 int32_t* docNO, int32_t numdoc, GTRSTATUS* gsp) {
    // Text comes first, and the item block is opened only if text succeeded. Either failure
    // cancels and frees the handle through dropDeleteHandle.
    vozDeleteDocInit(&h->text, idxname, idxdir, kSubs[0].letters, kSubs[0].prefix, gsp);
    if (!voz_Failed(gsp))
        vozDeleteDocInit(&h->item, idxname, idxdir, kSubs[1].letters, kSubs[1].prefix, gsp);
    if (voz_Failed(gsp)) {
        dropDeleteHandle(h);
        return false;
    }
    // As on an update handle: its record, and on failure its cancel, which
    // frees the handle.
    GTRdeleteDocs(h, numdoc, docNO, nullptr, gsp);
    // No dropDeleteHandle here: GTRdeleteDocs has already cancelled and freed h, so dropping it
    // again would free it twice.
    if (voz_Failed(gsp)) return false;
    // The lists are written for text, then for item, and only while no failure has been set.
    vozDeleteDocLast(h->text, gsp);
    if (!voz_Failed(gsp)) vozDeleteDocLast(h->item, gsp);
    if (voz_Failed(gsp)) {
        dropDeleteHandle(h);
        return false;
    }
    return true;
}

}  // namespace

void VOZ_mergeIndex(void** voidmwpp, const char* idxname, const char* idxdir,
                    const char* wrkdir, GTRSYSPARM* sysp, GTRSTATUS* gsp) {
    // A reading of -1 means the merged key files keep the reading that the halves themselves
    // record.
    vozMergeIndexRead(voidmwpp, idxname, idxdir, wrkdir, sysp, -1, gsp);
}

void vozMergeIndexRead(void** voidmwpp, const char* idxname,
                       const char* idxdir, const char* wrkdir,
                       GTRSYSPARM* sysp, int reading, GTRSTATUS* gsp) {
    // Traced before any check, so rejected calls leave a record too.
    vozBTraceMerge(voidmwpp, idxname, idxdir, wrkdir, sysp, gsp);
    VOZMERGEHANDLE* h = nullptr;
    // Null arguments write the status without clearing it first. h stays null, so the loop is
    // skipped and *voidmwpp is left untouched.
    if (voidmwpp == nullptr || idxname == nullptr || idxdir == nullptr || wrkdir == nullptr) {
        if (gsp != nullptr) {
            gsp->retcode = VOZ_RC_PARAMETER;
            gsp->errcode = 2662;
        }
    } else {
        *voidmwpp = nullptr;
        voz_ClearStatus(gsp);
        h = new (std::nothrow) VOZMERGEHANDLE();
        if (h == nullptr) voz_setStatus(gsp, VOZ_RC_MEMORY, 2663);
    }
    // Runs for text, then item, and stops at the first real failure.
    for (int i = 0; h != nullptr && i < 2; ++i) {
        MERGEWRK** slot = i == 0 ? &h->text : &h->item;
        GTRSTATUS own{};
        VOZ__mergeIndex(slot, idxname, idxdir, kSubs[i].letters, kSubs[i].prefix, wrkdir, sysp,
                        vozCHmarkUnit_Set, vozCHmarkUnit_Chk, VOZ_MERGE_SUPP, nullptr, &own,
                        reading);
        // A missing sub-index is skipped, with its use flag 0 and its bit unset. If only the item
        // sub-index exists, the call ends with useText 0, useItem 1 and processed_index 0x40.
        if (own.retcode == VOZ_RC_NO_INDEX) continue;
        if (voz_Failed(&own)) {
            copyFailure(gsp, own);
            break;
        }
        (i == 0 ? h->useText : h->useItem) = 1;
        gsp->processed_index |= kSubs[i].bit;
    }
    // After a failure, whatever was merged is cancelled ('C'), the handle is freed and
    // processed_index is reset to 0. The cancel's own errors stay in a local status.
    if (h != nullptr && voz_Failed(gsp)) {
        GTRSTATUS own{};
        if (h->useText != 0 || h->useItem != 0)
            VOZ__mergeIndexFinish(h->text, h->item, h->useText, h->useItem, 'C', &own);
        delete h;
        h = nullptr;
        gsp->processed_index = 0;
    }
    // The handle reaches the caller only on success.
    if (h != nullptr) *voidmwpp = h;
    vozBTraceEnd(h, 0, gsp);
}

void vozMergeIndexStage(void* voidmwp, GTRSTATUS* gsp) {
    // A null handle gives 1/2665. Otherwise the handle is freed whatever the outcome, so the
    // caller must not use it afterwards.
    voz_ClearStatus(gsp);
    auto* h = static_cast<VOZMERGEHANDLE*>(voidmwp);
    if (h == nullptr) {
        voz_setStatus(gsp, VOZ_RC_HANDLE, 2665);
        return;
    }
    GTRSTATUS own{};
    if (h->useText != 0 || h->useItem != 0) {
        VOZ__mergeIndexStage(h->text, h->item, h->useText, h->useItem, &own);
        if (voz_Failed(&own)) copyFailure(gsp, own);
        else gsp->processed_index = kTextBit | kItemBit;
    }
    delete h;
}

void VOZ_mergeIndexFinish(void* voidmwp, char go_or_cancel, GTRSTATUS* gsp) {
    // Traced before the status is cleared, so the record shows the incoming go_or_cancel.
    vozBTraceFinish(VOZ_BT_MERGE_FINISH, voidmwp, static_cast<uint8_t>(go_or_cancel), gsp);
    voz_ClearStatus(gsp);
    auto* h = static_cast<VOZMERGEHANDLE*>(voidmwp);
    if (h == nullptr) {
        voz_setStatus(gsp, VOZ_RC_HANDLE, 2665);
    } else {
        GTRSTATUS own{};
        if (h->useText != 0 || h->useItem != 0) {
            VOZ__mergeIndexFinish(h->text, h->item, h->useText, h->useItem, go_or_cancel, &own);
            if (voz_Failed(&own)) copyFailure(gsp, own);
            else gsp->processed_index = kTextBit | kItemBit;
        }
        delete h;
    }
    // The trace ends with null because the handle has already been freed.
    vozBTraceEnd(nullptr, 0, gsp);
}

void GTRdeleteDoc(void** cwp, const char* idxname, const char* idxdir,
                  const char* wrkdir, int32_t* docNO, int32_t numdoc,
                  GTRSYSPARM* sysp, GTRSTATUS* gsp) {
    vozBTraceDeleteDoc(cwp, idxname, idxdir, wrkdir, numdoc, docNO, sysp, gsp);
    vozTraceCallStart("GTRdeleteDoc", VOZ_MT_ORIGIN);
    vozTraceText("idxname", idxname, VOZ_MT_ORIGIN);
    vozTraceText("idxdir", idxdir, VOZ_MT_ORIGIN);
    vozTraceText("wrkdir", wrkdir, VOZ_MT_ORIGIN);
    vozTraceArg("numdoc", &numdoc, 4, VOZ_MT_ORIGIN);
    voz_ClearStatus(gsp);
    // Nulled first, so every failure path below leaves *cwp null.
    if (cwp != nullptr) *cwp = nullptr;
    // The handle is allocated before the arguments are checked, so a memory failure (11/2666) is
    // reported ahead of null names.
    VOZCREATEHANDLE* h = new (std::nothrow) VOZCREATEHANDLE();
    if (h == nullptr) {
        voz_setStatus(gsp, VOZ_RC_MEMORY, 2666);
    } else if (checkDeleteArgs(idxname, idxdir, wrkdir, gsp) != 0) {
        delete h;
        h = nullptr;
    } else {
        // The tag and operation 'D' mark the creation handle as a delete-document handle.
        memcpy(h->tag, "CREATWRK", sizeof h->tag);
        h->operation = 'D';
        // runDeletion frees h itself when it fails, so only the pointer is dropped here.
        if (!runDeletion(h, idxname, idxdir, docNO, numdoc, gsp)) h = nullptr;
    }
    // With no variable to receive the handle, the finished deletion is cancelled, so the index is
    // left unchanged.
    if (h != nullptr && cwp == nullptr) {
        dropDeleteHandle(h);  // nowhere to hand it: nothing is kept
        h = nullptr;
    }
    if (h != nullptr) *cwp = h;
    vozTraceCallEnd("GTRdeleteDoc", gsp, VOZ_MT_ORIGIN);
    vozBTraceEnd(h, 0, gsp);
}

void GTRdeleteDocFinish(void* pvoidcwh, char go_or_cancel, GTRSTATUS* gsp) {
    vozBTraceFinish(VOZ_BT_DELETE_DOC_FINISH, pvoidcwh, static_cast<uint8_t>(go_or_cancel), gsp);
    vozTraceCallStart("GTRdeleteDocFinish", VOZ_MT_ORIGIN);
    vozTraceArg("go_or_cancel", &go_or_cancel, 1, VOZ_MT_ORIGIN);
    // The status is not cleared. A bad handle only writes 1/2670 and frees nothing.
    if (!vozIsCreateHandle(pvoidcwh)) {
        if (gsp != nullptr) {
            gsp->retcode = VOZ_RC_HANDLE;
            gsp->errcode = 2670;
        }
    } else {
        auto* h = static_cast<VOZCREATEHANDLE*>(pvoidcwh);
        GTRSTATUS own{};
        // Any letter except 'C' commits both sub-indexes with 'G'.
        if (go_or_cancel != 'C') {
            vozDeleteDocTermPair(h->text, h->item, 'G', &own);
            // A commit failure replaces the whole caller status, processed_index included.
            if (voz_Failed(&own) && gsp != nullptr) *gsp = own;
        }
        dropDeleteHandle(h);  // a cancel after a commit finds no "#del"
    }
    vozTraceCallEnd("GTRdeleteDocFinish", gsp, VOZ_MT_ORIGIN);
    vozBTraceEnd(nullptr, 0, gsp);
}
