// voz_posstore_slots.cpp - the slot audit of a block-store set (see
// voz_posstore.hpp, "slots of the block store"): which slots of the shared
// slot file the set's position lists lie in, against its slot control.
//
// A list lies in the slot its key record names: a level-1 or level-2 list
// whole, a tree (levels 4 and 8) its root; the nodes below a root lie in
// the leaf and branch files.  (The tree code would keep a rightmost leaf
// it writes in a slot named by a branch entry; the trees written keep
// none there, and such a slot is not audited.)  Each slot is one bit of a
// map laid over the control's units (unit u's slots after those of the
// units before it).
//
// Pass 1 sets the bit of every slot claimed and notes as suspect every
// slot claimed twice or marked free.  Only when there are suspects a
// second pass records the lists on them, with their key records, so that
// a sound store costs one bit per slot and nothing per list.  A slot that
// is not one of its unit's slots for the list's length (another unit
// class, an offset between slots, a unit beyond the control) is damage of
// another kind, left to the readers that meet it.
#include <map>
#include <memory>
#include <new>
#include <vector>

#include "blocks/voz_sharedblock.hpp"
#include "files/voz_status.hpp"
#include "postings/voz_idxset.hpp"
#include "postings/voz_posbroker.hpp"
#include "postings/voz_posstore.hpp"
#include "postings/voz_posstore_guard.hpp"

namespace {

// One slot a list lies in.
struct SlotRef {
    uint32_t unit;
    uint16_t offset;
    uint32_t length;
};

bool ListLevel(uint8_t level) {
    return level == VOZ_POS_LEVEL_LOW || level == VOZ_POS_LEVEL_MED ||
           level == VOZ_POS_LEVEL_HIGH_LEAF || level == VOZ_POS_LEVEL_HIGH_BRANCH;
}

// Whether the list of `k` reads back as its key record says: documents
// ascending, positions in order, their count and the last one as
// recorded.  Reads only.
bool ReadsBack(CVozPosBroker* broker, const KEY_REC& k) {
    KEY_REC copy = k;
    std::unique_ptr<CVozPos> reader;
    try {
        reader.reset(broker->InternalizeWithCreation(copy));
        uint32_t count = 0, last = VOZ_NO_LAST, target = 0;
        for (;;) {
            uint32_t doc = 0;
            if (reader->PointVvgSkip(target, doc) != 0) break;
            if (count > 0 && doc <= last) return false;
            last = doc;
            ++count;
            int32_t pos = 0, prev = -1, seen = 0;
            while (reader->PointPosSkip(0, pos, seen) == 0 && pos < 0x40000000) {
                if (pos < prev) return false;
                prev = pos;
            }
            target = doc + 1;
        }
        POS_ATTR scratch{};
        reader->Externalize(scratch);
        return count == k.docCount && last == k.lastDoc;
    } catch (const CVozException& e) {
        if (e.retcode == VOZ_RC_MEMORY) throw;
        return false;
    }
}

}  // namespace

class CVozSlotAudit {
public:
    CVozPosBrokerMulti* broker = nullptr;
    std::unique_ptr<CVozClassedBlockCtrl> owned;  // a read-only set's control
    const CVozClassedBlockCtrl* control = nullptr;
    std::vector<uint64_t> firstBit;  // bit of slot 0 of each unit
    std::vector<uint8_t> claimed;
    std::map<uint64_t, SlotRef> suspects;
    int pass = 1;
    // Pass 2: the lists on each suspect slot, in claim order.
    std::map<uint64_t, std::vector<std::pair<uint32_t, KEY_REC>>> lists;

    // The bit of a slot, or -1 when it is not one of its unit's slots for
    // a list of its length.
    int64_t BitOf(const SlotRef& s) const {
        if (s.length == 0 || s.length > VOZ_POS_MAX_SLOT ||
            s.unit >= control->UnitCount())
            return -1;
        const SHARED_BLOCK_UNIT& u = control->Units()[s.unit];
        if (u.cls != CVozSharedBlockCtrl::WhatClass(s.length)) return -1;
        const uint32_t len = CVozSharedBlockCtrl::usSlotLength[u.cls];
        if (s.offset % len != 0 || s.offset / len >= control->Slots(u.cls)) return -1;
        return static_cast<int64_t>(firstBit[s.unit] + s.offset / len);
    }

    void Claim(const KEY_REC& k, uint32_t key) {
        if (!ListLevel(k.level) || k.dataLength == 0 || k.location == VOZ_POS_NO_BLOCK)
            return;
        POS_ATTR a;
        voz_KeyToPosAttr(k, a);
        const SlotRef s{a.blockID, a.blkOffset, a.dataleng};
        const int64_t bit = BitOf(s);
        if (bit < 0) return;
        const uint64_t b = static_cast<uint64_t>(bit);
        if (pass == 2) {
            auto it = lists.find(b);
            if (it != lists.end()) it->second.push_back({key, k});
            return;
        }
        uint8_t& byte = claimed[b / 8];
        const uint8_t mask = static_cast<uint8_t>(0x80u >> (b % 8));
        if ((byte & mask) != 0 || control->IsVacated(s.unit, s.offset))
            suspects.emplace(b, s);
        byte = static_cast<uint8_t>(byte | mask);
    }
};

CVozSlotAudit* vozSlotAuditBegin(_FCTLHEAD* files, GTRSTATUS* st) {
    auto* broker = files != nullptr
                       ? dynamic_cast<CVozPosBrokerMulti*>(files->posBroker)
                       : nullptr;
    if (broker == nullptr || broker->SlotManager() == nullptr) return nullptr;
    std::unique_ptr<CVozSlotAudit> a(new (std::nothrow) CVozSlotAudit());
    if (a == nullptr) {
        voz_setStatus(st, VOZ_RC_MEMORY, 3426);
        return nullptr;
    }
    bool skip = false;
    bool ok = vozGuardStore(st, [&] {
        a->broker = broker;
        a->control = broker->SlotManager()->CommittedControl();
        if (a->control == nullptr) {
            // Read only: the control as it stands, unless a commit of the
            // controls waits for a writer to finish it.
            if (CVozPosBrokerMulti::ControlsPending(files)) {
                skip = true;
                return;
            }
            char name[VOZ_FNAME_LEN];
            uint16_t kind = VOZ_FT_SHARED | VOZ_FT_CONTROL;
            if (files->flags & VOZ_FCTL_CREATING) kind |= VOZ_FT_PREFIX_HASH;
            voz_IDXgetFname(name, files, kind);
            a->owned.reset(new CVozClassedBlockCtrl(nullptr));
            a->owned->Internalize(name);
            a->control = a->owned.get();
        }
        const uint32_t units = a->control->UnitCount();
        a->firstBit.resize(units + 1);
        uint64_t bits = 0;
        for (uint32_t u = 0; u < units; ++u) {
            a->firstBit[u] = bits;
            bits += a->control->Slots(a->control->Units()[u].cls);
        }
        a->firstBit[units] = bits;
        a->claimed.assign(static_cast<size_t>(bits / 8 + 1), 0);
    });
    if (!ok || skip) return nullptr;
    return a.release();
}

void vozSlotAuditClaim(CVozSlotAudit* audit, const KEY_REC& k, uint32_t key,
                       GTRSTATUS* st) {
    if (audit == nullptr) return;
    vozGuardStore(st, [&] { audit->Claim(k, key); });
}

bool vozSlotAuditNextPass(CVozSlotAudit* audit) {
    if (audit == nullptr || audit->pass != 1 || audit->suspects.empty()) {
        if (audit != nullptr) audit->pass = 3;
        return false;
    }
    audit->pass = 2;
    for (const auto& s : audit->suspects) audit->lists[s.first];
    return true;
}

std::vector<VOZSLOTFAULT> vozSlotAuditFaults(CVozSlotAudit* audit, GTRSTATUS* st) {
    std::vector<VOZSLOTFAULT> faults;
    if (audit == nullptr) return faults;
    vozGuardStore(st, [&] {
        for (const auto& [bit, slot] : audit->suspects) {
            const std::vector<std::pair<uint32_t, KEY_REC>>& on = audit->lists[bit];
            VOZSLOTFAULT f{};
            f.unit = slot.unit;
            f.offset = slot.offset;
            f.lists = static_cast<uint32_t>(on.size());
            f.keys[0] = f.keys[1] = VOZ_SLOT_NO_KEY;
            for (size_t i = 0; i < on.size() && i < 2; ++i) f.keys[i] = on[i].first;
            if (on.size() >= 2) {
                f.shape = VOZ_SLOT_SHARED;
            } else if (on.size() == 1) {  // so marked free
                f.shape = ReadsBack(audit->broker, on[0].second) ? VOZ_SLOT_FREED : VOZ_SLOT_LOST;
            } else {
                continue;  // the lists changed between the passes: none to judge
            }
            faults.push_back(f);
        }
    });
    return faults;
}

void vozSlotAuditMend(CVozSlotAudit* audit, const std::vector<VOZSLOTFAULT>& faults,
                      GTRSTATUS* st) {
    if (audit == nullptr) return;
    vozGuardStore(st, [&] {
        for (const VOZSLOTFAULT& f : faults)
            if (f.shape == VOZ_SLOT_FREED) audit->broker->SlotManager()->TakeBack(f.unit, f.offset);
    });
}

void vozSlotAuditEnd(CVozSlotAudit* audit) { delete audit; }
