// voz_sharedblock.cpp - the shared slot manager: slots written, read and
// released through the current units of the classes, transactions and
// durable commit (rules in voz_sharedblock.hpp).
//
// Throw sites: (11, 3070) page handle, (11, 3151) control file name,
// (11, 3152) committed control, (11, 3153) working control, (11, 3154)
// vacated control, (17, 3115) block size out of range or differing from
// the control's, (17, 3117) change without a control file, (17, 3118)
// Transaction inside a transaction, (17, 3155) read past the block's end,
// (17, 3156) write past the block's end.
#include "blocks/voz_sharedblock.hpp"

#include <cstring>
#include <new>

namespace {

constexpr uint32_t kMinSlotBlock = 16384;  // class 30 needs one slot

// Both bounds are inclusive: with blockSize 16384 the check passes, with 16383 it throws (17,
// 3115) naming the file passed in.
void checkBlockSize(uint32_t blockSize, const char* name) {
    if (blockSize < kMinSlotBlock || blockSize > VOZ_SLOT_MAX_BLOCK) {
        throw CVozException(VOZ_RC_INCONSISTENT, 3115, name);
    }
}

}  // namespace

// Every pointer starts null, so the destructor and CloseBlockFile can delete them whatever was
// opened.
CVozSharedBlockMgr::CVozSharedBlockMgr()
    : m_committed(nullptr), m_working(nullptr), m_vacated(nullptr),
      m_inTransaction(0), m_extent(nullptr), m_blockSize(0), m_unsynced(0),
      m_group(nullptr) {
    m_ctlName.errcode = 3151;
}

CVozSharedBlockMgr::~CVozSharedBlockMgr() {
    // Not closed: the file is given up as a killed process would leave it
    // (the control on disk is the last durable one).
    try {
        CVozExtentMgr::DestroyExtentMgr(m_extent);
    } catch (const CVozException&) {
        // A destructor never throws.
    }
    delete m_committed;
    delete m_working;
    delete m_vacated;
}

// A class with VOZ_NO_UNIT holds no pin; EndCurrentUnits, ReadSlot and WriteOnBuffer all test for
// this value.
void CVozSharedBlockMgr::ResetClasses() {
    for (CVozSharedBlockInfo& c : m_classes) {
        c.first = c.current = c.last = VOZ_NO_UNIT;
    }
}

// Opens nothing: the control is a local and m_extent stays as it was, so OpenBlockFile must follow
// before any slot is used.
void CVozSharedBlockMgr::Initialize(const char* slotFile, const char* ctlFile,
                                    uint32_t blockSize) {
    checkBlockSize(blockSize, ctlFile);
    CVozExtentMgr::CreateEmpty(slotFile, blockSize);
    CVozClassedBlockCtrl ctl(m_classes);
    ctl.Initialize(ctlFile, blockSize);
    ResetClasses();
}

void CVozSharedBlockMgr::OpenBlockFile(const char* slotFile,
                                       uint32_t blockSize,
                                       const char* ctlRead,
                                       const char* ctlWrite) {
    checkBlockSize(blockSize, slotFile);
    m_blockSize = blockSize;
    ResetClasses();
    // A null or empty ctlWrite leaves m_committed null, so NeedControl throws (17, 3117) for every
    // write, release and transaction.
    if (ctlWrite == nullptr || ctlWrite[0] == '\0') {
        m_extent = CVozExtentMgr::GetExtentMgr(slotFile, blockSize, 0, 0);
        return;
    }
    // The control is built over m_classes, so it and the manager share one class table.
    m_committed = new (std::nothrow) CVozClassedBlockCtrl(m_classes);
    if (m_committed == nullptr) throw CVozException(VOZ_RC_MEMORY, 3152);
    m_committed->Internalize(ctlRead);
    if (m_committed->BlockSize() != blockSize) {
        throw CVozException(VOZ_RC_INCONSISTENT, 3115, ctlRead);
    }
    m_extent = CVozExtentMgr::GetExtentMgr(slotFile, blockSize, 0, 1);
    m_ctlName.Allocate(0);
    // The terminating NUL is stored (+1), so SyncCommitted can use the data as a C string; a
    // length above 0 is what marks that a control is to be written.
    m_ctlName.Add(ctlWrite, static_cast<int32_t>(strlen(ctlWrite)) + 1);
}

void CVozSharedBlockMgr::NeedControl() {
    if (m_committed == nullptr || m_extent == nullptr) {
        throw CVozException(VOZ_RC_INCONSISTENT, 3117);
    }
}

// Each class's current mark is cleared before its unpin, so a failed unpin never leaves a class
// pointing at a page it no longer holds. Every class is tried, and the first failure is rethrown
// after the loop.
void CVozSharedBlockMgr::EndCurrentUnits(int modified) {
    bool failed = false;
    CVozException first;
    for (CVozSharedBlockInfo& c : m_classes) {
        if (c.current == VOZ_NO_UNIT) continue;
        c.current = VOZ_NO_UNIT;
        try {
            m_extent->Unpin(c.block.page, modified);
        } catch (const CVozException& e) {
            if (!failed) first = e;
            failed = true;
        }
    }
    if (failed) throw first;
}

// The pages are forced before the control goes out, so the control never names a page that is not
// on disk. m_unsynced is cleared only when both steps succeed.
void CVozSharedBlockMgr::SyncCommitted() {
    m_extent->Sync();
    if (m_ctlName.length > 0) {
        const char* name = reinterpret_cast<const char*>(m_ctlName.data);
        if (m_group != nullptr) {
            m_group->Add(name, m_committed->Encode());
        } else {
            m_committed->Externalize(name);
        }
    }
    m_unsynced = 0;
}

void CVozSharedBlockMgr::DropTransaction() {
    delete m_working;
    delete m_vacated;
    m_working = nullptr;
    m_vacated = nullptr;
    // m_working was built over the same m_classes, so after an open transaction the committed
    // control rebuilds the shared table.
    if (m_inTransaction != 0 && m_committed != nullptr) {
        m_committed->RebuildClasses();
    }
    m_inTransaction = 0;
}

void CVozSharedBlockMgr::CloseBlockFile() {
    bool failed = false;
    CVozException first;
    auto step = [&](auto&& act) {
        try {
            act();
        } catch (const CVozException& e) {
            if (!failed) first = e;
            failed = true;
        }
    };
    if (m_extent != nullptr) {
        step([&] { EndCurrentUnits(1); });
        // An open transaction is dropped here, so only the committed control is synced next.
        DropTransaction();
        // The control may only name pages that reached the disk.
        if (!failed && m_committed != nullptr) step([&] { SyncCommitted(); });
    }
    // Runs again for the path where m_extent was null.
    DropTransaction();
    delete m_committed;
    m_committed = nullptr;
    CVozExtentMgr* ext = m_extent;
    // m_extent is nulled before it is destroyed, so a throw leaves no pointer to a destroyed
    // manager.
    m_extent = nullptr;
    step([&] { CVozExtentMgr::DestroyExtentMgr(ext); });
    m_ctlName.Allocate(0);
    ResetClasses();
    if (failed) throw first;
}

void CVozSharedBlockMgr::ReadSlot(POS_ATTR& a, uint8_t* out) {
    // The sum is taken in 64 bits so it cannot wrap. With blockSize 16384, blkOffset 16380 and
    // dataleng 8, 16388 > 16384 throws (17, 3155).
    if (static_cast<uint64_t>(a.blkOffset) + a.dataleng > m_blockSize) {
        throw CVozException(VOZ_RC_INCONSISTENT, 3155);
    }
    if (a.dataleng == 0) return;
    const CVozSharedBlockInfo& c =
        m_classes[CVozSharedBlockCtrl::WhatClass(a.dataleng)];
    // A unit still being filled is read from the buffer already pinned, without a second pin.
    if (c.current != VOZ_NO_UNIT && c.current == a.blockID) {
        memcpy(out, c.block.data + a.blkOffset, a.dataleng);
        return;
    }
    if (m_extent == nullptr) throw CVozException(VOZ_RC_INCONSISTENT, 3117);
    CVozPageInfo* handle = new (std::nothrow) CVozPageInfo();
    if (handle == nullptr) throw CVozException(VOZ_RC_MEMORY, 3070);
    try {
        // The read pin uses 1 and the unpin uses 0, so the page is not marked modified.
        m_extent->Pin(a.blockID, *handle, 1);
    } catch (const CVozException&) {
        delete handle;
        throw;
    }
    memcpy(out, handle->Data() + a.blkOffset, a.dataleng);
    m_extent->Unpin(*handle, 0);
    delete handle;
}

// Takes a free slot of `cls` in the control in use; *made is true when a
// new unit (and page) was appended for it.
void CVozSharedBlockMgr::TakeSlot(int8_t cls, uint32_t* unit,
                                  uint16_t* offset, bool* made) {
    CVozClassedBlockCtrl& ctl = InUse();
    // A vacated slot is reused first; only when none is free is a new slot created and the file
    // grown by one page.
    ctl.NextVacatedSlot(cls, 1, unit, offset);
    *made = false;
    if (*unit != VOZ_NO_UNIT) return;
    ctl.CreateNewSlot(cls, 1, unit, offset);
    uint32_t page = m_extent->Expand();
    // If the page that Expand returns differs from the new unit (say unit 7, page 9), the
    // control's block count is adjusted to that page.
    if (page != *unit) ctl.AdjustNumBlocks(page);
    *made = true;
}

void CVozSharedBlockMgr::WriteOnBuffer(POS_ATTR& a, const uint8_t* data) {
    NeedControl();
    int8_t cls = CVozSharedBlockCtrl::WhatClass(a.dataleng);
    uint32_t unit;
    uint16_t offset;
    bool made;
    TakeSlot(cls, &unit, &offset, &made);
    a.blockID = unit;
    a.blkOffset = offset;
    CVozSharedBlockInfo& c = m_classes[cls];
    if (c.current != unit) {
        if (c.current != VOZ_NO_UNIT) {
            c.current = VOZ_NO_UNIT;
            m_extent->Unpin(c.block.page, 1);
        }
        // A unit just appended is pinned with 0; an existing unit is pinned with 1.
        m_extent->Pin(unit, c.block.page, made ? 0 : 1);
        c.block.data = c.block.page.Data();
        c.block.modified = 0;
        c.current = unit;
    }
    // The offset is checked only after the pin, so on a throw the unit stays current and pinned
    // until EndCurrentUnits.
    if (static_cast<uint64_t>(offset) + a.dataleng > m_blockSize) {
        throw CVozException(VOZ_RC_INCONSISTENT, 3156);
    }
    if (a.dataleng > 0) memcpy(c.block.data + offset, data, a.dataleng);
    // Writes made inside a transaction become durable at Commit, so only writes made outside one
    // mark the state unsynced.
    if (m_inTransaction == 0) m_unsynced = 1;
    // A unit with no vacated slot left is ended at once; a class keeps its pin only while its unit
    // still has room.
    if (InUse().Units()[unit].vacated == 0) {
        c.current = VOZ_NO_UNIT;
        m_extent->Unpin(c.block.page, 1);
    }
}

void CVozSharedBlockMgr::Release(uint32_t unit, uint16_t offset) {
    NeedControl();
    bool committedFree = m_committed->IsVacated(unit, offset);
    // Outside a transaction the committed control frees the slot at once; releasing a slot that is
    // already free changes nothing.
    if (m_inTransaction == 0) {
        if (!committedFree) {
            m_committed->SetVacatedSlot(unit, offset);
            m_unsynced = 1;
        }
    } else if (committedFree) {
        // A slot free in the committed state was taken by this transaction, so it is freed at once
        // in the working control.
        m_working->SetVacatedSlot(unit, offset);
    } else {
        const SHARED_BLOCK_UNIT& r = m_working->Units()[unit];
        uint16_t len = CVozSharedBlockCtrl::usSlotLength[r.cls];
        // A committed slot is checked against its class. With a slot length of 64, offset 130
        // leaves 130 % 64 = 2 and throws (17, 3116). A valid slot is only recorded in m_vacated
        // and is freed when Commit merges it.
        if (offset % len != 0 || offset / len >= m_working->Slots(r.cls)) {
            throw CVozException(VOZ_RC_INCONSISTENT, 3116);
        }
        m_vacated->SetVacatedSlot(unit, offset, r.cls);
    }
}

void CVozSharedBlockMgr::ReleaseSlot(POS_ATTR& a) {
    if (a.blockID == VOZ_NO_UNIT || a.dataleng == 0) return;
    Release(a.blockID, a.blkOffset);
}

void CVozSharedBlockMgr::TakeBack(uint32_t unit, uint16_t offset) {
    NeedControl();
    if (m_committed->IsVacated(unit, offset)) {
        m_committed->UnSetVacatedSlot(unit, offset);
        if (m_inTransaction == 0) m_unsynced = 1;
    }
    if (m_inTransaction != 0 && m_working->IsVacated(unit, offset)) {
        m_working->UnSetVacatedSlot(unit, offset);
    }
}

int CVozSharedBlockMgr::WriteSlot(POS_ATTR& a, const uint8_t* data) {
    // The old slot is released first. Outside a transaction WriteOnBuffer may then reuse that same
    // slot; inside one a committed old slot stays untouched until Commit.
    if (a.blockID != VOZ_NO_UNIT) Release(a.blockID, a.blkOffset);
    WriteOnBuffer(a, data);
    return 1;
}

void CVozSharedBlockMgr::Transaction() {
    NeedControl();
    if (m_inTransaction != 0) throw CVozException(VOZ_RC_INCONSISTENT, 3118);
    // Writes made so far are kept and made durable: nothing of the state
    // before the transaction may depend on a pin that Resume drops.
    EndCurrentUnits(1);
    if (m_unsynced != 0) SyncCommitted();
    // The working control starts as a copy of the committed one, and m_vacated is taken from it. A
    // failed allocation or copy drops the half-built transaction before rethrowing.
    m_working = new (std::nothrow) CVozClassedBlockCtrl(m_classes);
    if (m_working == nullptr) throw CVozException(VOZ_RC_MEMORY, 3153);
    m_vacated = new (std::nothrow) CVozVacatedBlockCtrl();
    if (m_vacated == nullptr) {
        DropTransaction();
        throw CVozException(VOZ_RC_MEMORY, 3154);
    }
    try {
        *m_working = *m_committed;
    } catch (const CVozException&) {
        DropTransaction();
        throw;
    }
    *m_vacated = *m_committed;
    m_inTransaction = 1;
}

void CVozSharedBlockMgr::Commit() {
    NeedControl();
    EndCurrentUnits(1);
    if (m_inTransaction != 0) {
        *m_working += *m_vacated;
        delete m_committed;
        delete m_vacated;
        m_committed = m_working;
        m_working = nullptr;
        m_vacated = nullptr;
        m_inTransaction = 0;
    }
    // Runs even without a transaction, so Commit always ends at a durable point.
    SyncCommitted();
}

void CVozSharedBlockMgr::Resume() {
    if (m_extent == nullptr) return;
    // Inside a transaction the current units hold only its writes (the
    // units were ended when it began); outside one they are kept.
    EndCurrentUnits(m_inTransaction != 0 ? 0 : 1);
    DropTransaction();
}
