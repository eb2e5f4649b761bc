// voz_verify_index.cpp - VOZ_checkDocno, the verification of a whole
// sub-index (main then supp, each with its X-index), and the checks of the
// key-index table and of the field-number keys (see voz_verify.hpp).
#include <cstdlib>
#include <cstring>
#include <vector>

#include "build/voz_callseam.hpp"
#include "build/voz_idxadmin.hpp"
#include "build/voz_journal.hpp"
#include "build/voz_verify.hpp"
#include "files/voz_keyfile.hpp"
#include "files/voz_names.hpp"
#include "files/voz_status.hpp"
#include "files/voz_timelog.hpp"
#include "postings/voz_idxset.hpp"

namespace {

// The two-step stringizing expands __LINE__ to its number before # turns it into text, so
// VOZ_VI_ORIGIN yields "file:line" for the trace calls.
#define VOZ_VI_STR2(x) #x
#define VOZ_VI_STR(x) VOZ_VI_STR2(x)
#define VOZ_VI_ORIGIN __FILE__ ":" VOZ_VI_STR(__LINE__)

// The retcode of every structural mismatch found below; the errcode tells which check failed.
constexpr int32_t kInconsistent = 16;

// Progress labels, in the order the parts are verified.
const char* const XOTH_LABEL[] = {
    "Verify primary index...\n", "Verify primary X-index...\n",
    "Verify secondary index...\n", "Verify secondary X-index...\n", "End\n"};

// Errcodes of the X-index checks of one half: basic information differs,
// highest document not below the X-part records, no X-index and unmarked
// X-part keys.
struct XReasons {
    int32_t differs, beyond, unmarked;
};

// Step 4 (and the second half of step 5): the X-index of a half, or,
// without one, every X-part key marked.
int verifyXHalf(_FCTLHEAD* xset, const KEYINFO_0& regular, char logdisp,
                const char* label, const XReasons& why, GTRSTATUS* gsp) {
    KEYINFO_0 xinfo;
    // voz_AdminExists fills xinfo and answers whether the X set exists; a failure shows only in
    // gsp, so gsp is tested before the answer is used.
    const char answer = voz_AdminExists(xset, &xinfo, gsp);
    if (voz_Failed(gsp)) return -1;
    if (answer != VOZ_EXISTS) {
        // Without an X-index, every variable key must be counted as filtered: for example, 10
        // varKeys against 7 filteredVarKeys gives why.unmarked (430 for the primary half).
        if (regular.filteredVarKeys != regular.varKeys) {
            voz_setStatus(gsp, kInconsistent, why.unmarked);
            return -1;
        }
        return 0;
    }
    // The X-index's basic information must fit the regular half's before its contents are walked.
    if (!voz_XindexFits(&xinfo, &regular)) {
        voz_setStatus(gsp, kInconsistent, why.differs);
        return -1;
    }
    voz_TimeLog(label, logdisp);
    if (voz_VerifyExtended(xset, logdisp, gsp) != 0) return -1;
    // The X-index build pools each X-part key under its index k among the variable records, so
    // every document must lie below varRecords; with varRecords 100, a maxDocNumber of 100 fails.
    if (static_cast<int32_t>(xinfo.maxDocNumber) >=
        static_cast<int32_t>(regular.varRecords)) {
        voz_setStatus(gsp, kInconsistent, why.beyond);
        return -1;
    }
    return 0;
}

// Steps 2 to 6 (the arguments are checked).
int verifyHalves(const char* idxname, const char* idxdir, const char* letters,
                 const char* prefix, const char* outfn, char logdisp,
                 DOCSINFO* d, VOZ_MARKCHK_FN markTest, GTRSTATUS* gsp) {
    _FCTLHEAD sets[VOZ_ADMIN_SETS];
    // Sets 0 to 3 are the primary half, its X-index, the secondary half and its X-index; the
    // primary set's journal is rolled forward before any basic information is read.
    if (voz_AdminSets(sets, idxname, idxdir, letters, prefix, gsp) != 0 ||
        voz_JnlRollForward(&sets[0], gsp) != 0) {
        return -1;
    }
    KEYINFO_0 mainInfo;
    const char mainAnswer = voz_AdminExists(&sets[0], &mainInfo, gsp);
    if (voz_Failed(gsp)) return -1;
    // A missing primary half is an error (20/476); a missing secondary half instead ends the
    // verification with success.
    if (mainAnswer != VOZ_EXISTS) {
        voz_setStatus(gsp, 20, 476);
        return -1;
    }
    voz_TimeLog(XOTH_LABEL[0], logdisp);
    // -1 means no document was seen; the secondary range stays -1 when there is no secondary half.
    d->mainLowest = d->mainHighest = -1;
    d->suppLowest = d->suppHighest = -1;
    // The primary half's report is written with "wb", which starts outfn afresh; the secondary
    // half's is appended with "ab", so one file holds both.
    if (voz_VerifyRegular(&sets[0], outfn, "wb", logdisp, d, markTest, gsp) != 0 ||
        verifyXHalf(&sets[1], mainInfo, logdisp, XOTH_LABEL[1], {431, 432, 430},
                    gsp) != 0) {
        return -1;
    }
    KEYINFO_0 suppInfo;
    const char suppAnswer = voz_AdminExists(&sets[2], &suppInfo, gsp);
    if (voz_Failed(gsp)) return -1;
    if (suppAnswer != VOZ_EXISTS) return 0;
    voz_TimeLog(XOTH_LABEL[2], logdisp);
    // The secondary half is verified into its own DOCSINFO, whose main fields are then copied into
    // d's supp fields; this happens before rc is tested, so the caller gets the range even when
    // that verification fails.
    DOCSINFO supp{};
    supp.mainLowest = supp.mainHighest = -1;
    const int rc =
        voz_VerifyRegular(&sets[2], outfn, "ab", logdisp, &supp, markTest, gsp);
    d->suppLowest = supp.mainLowest;
    d->suppHighest = supp.mainHighest;
    d->suppCount = supp.mainCount;
    if (rc != 0) return -1;
    // Both halves must carry the same creation bytes, else 18/433.
    if (memcmp(supp.creation, d->creation, sizeof d->creation) != 0) {
        voz_setStatus(gsp, 18, 433);
        return -1;
    }
    return verifyXHalf(&sets[3], suppInfo, logdisp, XOTH_LABEL[3],
                       {436, 437, 435}, gsp);
}

}  // namespace

int VOZ_checkDocno(const char* idxname, const char* idxdir,
                   const char* letters, const char* prefix, const char* outfn,
                   char logdisp, DOCSINFO* docsinfo, VOZ_MARKCHK_FN markTest,
                   GTRSTATUS* gsp) {
    // The call is traced under the name GTRcheckDocno.
    vozTraceCallStart("GTRcheckDocno", VOZ_VI_ORIGIN);
    vozTraceText("idxname", idxname, VOZ_VI_ORIGIN);
    vozTraceText("idxdir", idxdir, VOZ_VI_ORIGIN);
    vozTraceText("outfn", outfn, VOZ_VI_ORIGIN);
    vozTraceArg("logdisp", &logdisp, 1, VOZ_VI_ORIGIN);
    voz_ClearStatus(gsp);
    DOCSINFO local{};
    // A null docsinfo is allowed: the results go to a local copy and are dropped.
    DOCSINFO* d = docsinfo != nullptr ? docsinfo : &local;
    memset(d, 0, sizeof *d);
    // idxname is required and may have at most 2047 characters; a null outfn passes this check.
    // logdisp must be 'D' or 'N'.
    if (idxname == nullptr || strlen(idxname) >= 2048) {
        voz_setStatus(gsp, 29, 426);
    } else if (outfn != nullptr && strlen(outfn) > 2047) {
        voz_setStatus(gsp, VOZ_RC_PATH_TOO_LONG, 428);
    } else if (logdisp != 'D' && logdisp != 'N') {
        voz_setStatus(gsp, VOZ_RC_PARAMETER, 429);
    } else {
        // The return value is not needed: the outcome is read from gsp below.
        verifyHalves(idxname, idxdir, letters, prefix, outfn, logdisp, d,
                     markTest, gsp);
    }
    // The "End" label is logged on every path, argument errors included.
    voz_TimeLog(XOTH_LABEL[4], logdisp);
    vozTraceCallEnd("GTRcheckDocno", gsp, VOZ_VI_ORIGIN);
    return voz_Failed(gsp) ? -1 : 0;
}

namespace {

// Step 4 of the key-index check: the records around each entry start with
// the entries' units.
int checkEntryRecords(_FCTLHEAD* fs, const KEYINFO_0& k,
                      const KEYIDX_ENTRY* e, uint32_t n, size_t w,
                      GTRSTATUS* gsp) {
    KEY_REC recs[2];
    // The first record of the first entry must begin with that entry's unit.
    if (voz_ReadKeyMulti(fs, recs, static_cast<int32_t>(e[0].firstRecord), 1, 1,
                         gsp) != 0)
        return -1;
    if (memcmp(recs[0].key, e[0].unit, w) != 0) {
        voz_setStatus(gsp, kInconsistent, 468);
        return -1;
    }
    // For entry i with firstRecord 50, records 49 and 50 are read: 49 must still carry entry i-1's
    // unit and 50 must carry entry i's.
    for (uint32_t i = 1; i < n; ++i) {
        if (voz_ReadKeyMulti(fs, recs, static_cast<int32_t>(e[i].firstRecord) - 1,
                             2, 1, gsp) != 0)
            return -1;
        if (memcmp(recs[0].key, e[i - 1].unit, w) != 0 ||
            memcmp(recs[1].key, e[i].unit, w) != 0) {
            voz_setStatus(gsp, kInconsistent, 469);
            return -1;
        }
    }
    // The last fixed record (fixedRecords - 1) must still carry the last entry's unit.
    if (voz_ReadKeyMulti(fs, recs, static_cast<int32_t>(k.fixedRecords) - 1, 1,
                         1, gsp) != 0)
        return -1;
    if (memcmp(recs[0].key, e[n - 1].unit, w) != 0) {
        voz_setStatus(gsp, kInconsistent, 470);
        return -1;
    }
    return 0;
}

// Steps 2 and 3: record numbers, units and the data sums in rank order.
int checkEntryOrder(const KEYINFO_0& k, const KEYIDX_ENTRY* e, uint32_t n,
                    size_t w, GTRSTATUS* gsp) {
    // The first entry must start at record 0 or at dKindRecords, and the last must start inside
    // the fixed records.
    if ((e[0].firstRecord != 0 && e[0].firstRecord != k.dKindRecords) ||
        e[n - 1].firstRecord >= k.fixedRecords) {
        voz_setStatus(gsp, kInconsistent, 466);
        return -1;
    }
    // byRank maps rank to dataSum, with -1 meaning unassigned, so a rank given twice or one of n
    // or more is rejected.
    std::vector<int64_t> byRank(n, -1);
    for (uint32_t i = 0; i < n; ++i) {
        // firstRecord must strictly increase and units must not decrease, compared over w bytes.
        const bool orderBad =
            i > 0 && (e[i].firstRecord <= e[i - 1].firstRecord ||
                      memcmp(e[i].unit, e[i - 1].unit, w) < 0);
        if (orderBad || e[i].rank >= n || byRank[e[i].rank] >= 0) {
            voz_setStatus(gsp, kInconsistent, 467);
            return -1;
        }
        byRank[e[i].rank] = e[i].dataSum;
    }
    // The data sums must not decrease in rank order: sums 5, 9, 7 for ranks 0, 1, 2 fail at r = 2.
    for (uint32_t r = 1; r < n; ++r) {
        if (byRank[r] < byRank[r - 1]) {
            voz_setStatus(gsp, kInconsistent, 467);
            return -1;
        }
    }
    return 0;
}

}  // namespace

int voz_VerifyInfo2(_FCTLHEAD* fs, const KEYINFO_0* info, GTRSTATUS* gsp) {
    // With no entries, or no table read, there is nothing to check.
    if (info->keyIndexEntries == 0) return 0;
    KEYIDX_ENTRY* table = nullptr;
    if (voz_ReadKeyInfo2(fs, info, &table, gsp) != 0) return -1;
    if (table == nullptr) return 0;
    const uint32_t n = info->keyIndexEntries;
    size_t w = info->unitWidth;
    // w is capped at the entry's unit size, so no memcmp reads past the unit.
    if (w > VOZ_KEYIDX_UNIT_BYTES) w = VOZ_KEYIDX_UNIT_BYTES;
    int rc = checkEntryOrder(*info, table, n, w, gsp);
    // The records are read only when the order checks pass; the table is freed on both paths.
    if (rc == 0) rc = checkEntryRecords(fs, *info, table, n, w, gsp);
    free(table);
    return rc;
}

int voz_VerifyInfo3(_FCTLHEAD* /*fs*/, KEYINFO_0 info, GTRSTATUS* gsp) {
    // The storage keeps no per-document entries for the field-number keys,
    // so only their count can be checked.
    if (info.extraRecords16 != 0 &&
        info.extraRecords16 != info.dKindRecords + VOZ_KEY_SLOTS) {
        voz_setStatus(gsp, kInconsistent, 997);
        return -1;
    }
    return 0;
}
