// voz_verify_slots.cpp - voz_VerifySlots (see voz_verify.hpp): the slot
// audit of a block-store file set over all its keys, for the verification
// (which reports what it finds) and for a merge that writes the primary
// half's block store in place (which takes back what it can and refuses
// the rest before it writes anything).
//
// The keys are the header slots 0-40 (list numbers 0-40) and the key
// file's head records in record order (number 41 + record number); the
// records are read in runs, continuation records passed over.  The audit
// itself is the position store's (postings/voz_posstore.hpp).
//
// A merge of a set in place audits it with VOZ_SLOTS_MEND before it writes;
// a merge that has nothing else to merge asks first with VOZ_SLOTS_CHECK
// (on the set opened to read) whether there is a slot to take back, and
// then merges the set alone, so that the merge the verification advises
// mends the set also when there is nothing else to merge.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "build/voz_verify.hpp"
#include "files/voz_keyfile_codec.hpp"
#include "files/voz_keyfile_io.hpp"
#include "files/voz_names.hpp"
#include "files/voz_status.hpp"
#include "postings/voz_idxset.hpp"
#include "postings/voz_posstore.hpp"

namespace {

constexpr int32_t kRun = 4096;         // key records read at once
constexpr uint32_t kFirstFileKey = VOZ_KEY_SLOTS;

// One pass over every list of the set. 0 or -1.
int claimAll(_FCTLHEAD* fs, const KEYINFO_0& info, CVozSlotAudit* audit,
             std::vector<uint8_t>* buf, GTRSTATUS* st) {
    for (int s = 0; s < VOZ_KEY_SLOTS; ++s) {
        vozSlotAuditClaim(audit, info.slots[s], static_cast<uint32_t>(s), st);
        if (voz_Failed(st)) return -1;
    }
    static const VozReadReasons kWhy = {VOZ_RC_SEEK, 496, 16, 497, VOZ_RC_READ, 498};
    const int64_t total = static_cast<int64_t>(info.fixedRecords) + info.varRecords;
    for (int64_t r = 0; r < total;) {
        const int64_t want = total - r < kRun ? total - r : kRun;
        const int64_t got = voz_KeyFileReadAt(fs, voz_KeyRecOffset(fs->keyBase, r), buf->data(),
                                              VOZ_KEYREC_SIZE, static_cast<size_t>(want), kWhy, st);
        if (got < 0) return -1;
        if (got != want) {
            voz_KeyFileFail(fs, st, 16, 497, 0);
            return -1;
        }
        for (int64_t i = 0; i < got; ++i) {
            const uint8_t* raw = buf->data() + i * VOZ_KEYREC_SIZE;
            if (raw[0] == VOZ_KIND_CONT) continue;
            KEY_REC k;
            voz_KeyAnyDecode(raw, &k);
            vozSlotAuditClaim(audit, k, kFirstFileKey + static_cast<uint32_t>(r + i), st);
            if (voz_Failed(st)) return -1;
        }
        r += got;
    }
    return 0;
}

// A list of the audit in words.
std::string listName(uint32_t key) {
    char text[64];
    if (key == VOZ_SLOT_NO_KEY) return "";
    if (key == 0) return "the sentence ends (header slot 0)";
    if (key <= VOZ_SLOT_BOUNDARY_LAST) {
        std::snprintf(text, sizeof text, "boundary %u (header slot %u)", key, key);
    } else if (key == VOZ_SLOT_DOCLIST) {
        return "the document list (header slot 38)";
    } else if (key < kFirstFileKey) {
        std::snprintf(text, sizeof text, "header slot %u", key);
    } else {
        std::snprintf(text, sizeof text, "key record %u", key - kFirstFileKey);
    }
    return text;
}

// The status of the first fault that loses a list, else of the first slot
// marked free (verification only).
void report(_FCTLHEAD* fs, const std::vector<VOZSLOTFAULT>& faults, char use,
            GTRSTATUS* st) {
    const VOZSLOTFAULT* worst = nullptr;
    for (const VOZSLOTFAULT& f : faults) {
        if (f.shape != VOZ_SLOT_FREED) {
            worst = &f;
            break;
        }
        if (worst == nullptr) worst = &f;
    }
    if (worst == nullptr) return;
    int32_t rc = VOZ_RC_SLOT_LOST, ec;
    if (worst->shape == VOZ_SLOT_FREED) {
        rc = VOZ_RC_SLOT_FREED;
        ec = 493;
    } else if (worst->shape == VOZ_SLOT_SHARED) {
        ec = use != VOZ_SLOTS_REPORT ? 2131 : 494;
    } else {
        ec = use != VOZ_SLOTS_REPORT ? 2132 : 495;
    }
    char control[VOZ_FNAME_LEN];
    uint16_t kind = VOZ_FT_SHARED | VOZ_FT_CONTROL;
    if (fs->flags & VOZ_FCTL_CREATING) kind |= VOZ_FT_PREFIX_HASH;
    voz_IDXgetFname(control, fs, kind);
    std::string lists = listName(worst->keys[0]);
    if (worst->keys[1] != VOZ_SLOT_NO_KEY) lists += " and " + listName(worst->keys[1]);
    if (worst->lists > 2) lists += " and others";
    voz_setStatus2(st, rc, ec, control, lists.c_str());
    st->detail = static_cast<int32_t>(worst->unit);
}

}  // namespace

int voz_VerifySlots(_FCTLHEAD* fs, const KEYINFO_0& info, char use, GTRSTATUS* st) {
    CVozSlotAudit* audit = vozSlotAuditBegin(fs, st);
    if (audit == nullptr) return voz_Failed(st) ? -1 : 0;
    std::vector<uint8_t> buf(static_cast<size_t>(kRun) * VOZ_KEYREC_SIZE);
    int rc = claimAll(fs, info, audit, &buf, st);
    if (rc == 0 && vozSlotAuditNextPass(audit)) rc = claimAll(fs, info, audit, &buf, st);
    std::vector<VOZSLOTFAULT> faults;
    if (rc == 0) faults = vozSlotAuditFaults(audit, st);
    bool toMend = false;
    if (rc == 0 && !voz_Failed(st)) {
        bool lost = false;
        for (const VOZSLOTFAULT& f : faults) lost = lost || f.shape != VOZ_SLOT_FREED;
        if (use == VOZ_SLOTS_CHECK && !lost) {
            toMend = !faults.empty();
        } else if (use == VOZ_SLOTS_MEND && !lost) {
            vozSlotAuditMend(audit, faults, st);
        } else {
            report(fs, faults, use, st);
        }
    }
    vozSlotAuditEnd(audit);
    if (voz_Failed(st)) return -1;
    return toMend ? 1 : 0;
}
