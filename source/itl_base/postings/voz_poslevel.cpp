// voz_poslevel.cpp - the short storage levels of a position list (see
// voz_poslevel.hpp for the slot layout and the level-0 reading rules).
#include "postings/voz_poslevel.hpp"

#include <cstring>
#include <new>

#include "files/voz_bigendian.hpp"
#include "blocks/voz_sharedblock.hpp"

namespace {

// Bytes read per part by a level-0 reader; ReadNext tops the buffer up to this window.
constexpr uint32_t kNormalWindow = 8192;
// Window of a CVozPosWork, which its constructor sets over the base's 8192.
constexpr uint32_t kWorkWindow = 32768;

// Stores a modified slot list: `length` bytes at `data` in its slot (a
// new one when it has none), or, without documents, the slot released.
// `loaded` becomes the attributes stored.
void StoreSlotList(CVozPosShort* list, CVozSharedBlockMgr* mgr,
                   POS_ATTR& loaded, POS_ATTR& a, const uint8_t* data,
                   uint32_t length) {
    // A length of 0 means no document is left: the loaded slot is released through the level's
    // RemovePos and a becomes an empty list with no block and VOZ_NO_LAST as its last id.
    if (length == 0) {
        list->RemovePos(loaded);
        a.blockID = VOZ_POS_NO_BLOCK;
        a.blkOffset = 0;
        a.dataleng = 0;
        a.docCount = 0;
        a.lastDocId = VOZ_NO_LAST;
    } else {
        if (length > VOZ_POS_MAX_SLOT) {
            throw CVozException(VOZ_RC_INCONSISTENT, VOZ_RS_POS_SLOT_TOO_BIG);
        }
        // The list keeps the slot it was loaded from and WriteSlot rewrites it there; without a
        // slot, WriteOnBuffer stores it in a new one.
        a.blockID = loaded.blockID;
        a.blkOffset = loaded.blkOffset;
        a.dataleng = length;
        if (a.blockID != VOZ_POS_NO_BLOCK) {
            mgr->WriteSlot(a, data);
        } else {
            mgr->WriteOnBuffer(a, data);
        }
    }
    // Slot lengths never use the high length byte. Setting loaded to a makes a later unmodified
    // Externalize return exactly what was stored.
    a.datalengHigh = 0;
    loaded = a;
}

}  // namespace

// ---- level 1 ---------------------------------------------------------------

CVozPosLow::CVozPosLow(CVozSharedBlockMgr* mgr)
    : m_mgr(mgr), m_loaded(voz_EmptyPosAttr(VOZ_POS_LEVEL_LOW)) {}

CVozPosLow::~CVozPosLow() = default;

// The base state is set first; m_loaded keeps a so that an unmodified Externalize hands it back
// unchanged.
void CVozPosLow::Internalize(POS_ATTR& a) {
    CVozPosShort::Internalize(a);
    m_loaded = a;
    if (a.blockID == VOZ_POS_NO_BLOCK || a.dataleng == 0) {
        m_dataLen = 0;
        return;
    }
    if (a.dataleng > VOZ_POS_MAX_SLOT) {
        throw CVozException(VOZ_RC_INCONSISTENT, VOZ_RS_POS_SLOT_TOO_BIG);
    }
    // The slot is read straight into dataleng bytes reserved in the buffer, with no staging copy.
    uint8_t* at = m_cur->Request(a.dataleng);
    m_mgr->ReadSlot(a, at);
}

void CVozPosLow::Internalize() {
    POS_ATTR a = voz_EmptyPosAttr(VOZ_POS_LEVEL_LOW);
    CVozPosShort::Internalize(a);
    m_loaded = a;
}

void CVozPosLow::Externalize(POS_ATTR& a) {
    CVozPosShort::Externalize(a);
    if (!m_modified) {
        a = m_loaded;
        return;
    }
    // When every document was deleted, the length passed is 0 even if the buffer still holds
    // bytes, so the slot is released.
    uint32_t used = m_cur->iv_docCount > 0 ? m_cur->Used() : 0;
    StoreSlotList(this, m_mgr, m_loaded, a, m_cur->Data(), used);
    // Cleared so that a second Externalize returns m_loaded, the attributes just stored.
    m_modified = 0;
}

void CVozPosLow::RemovePos(POS_ATTR& a) { m_mgr->ReleaseSlot(a); }

// ---- level 2 ---------------------------------------------------------------

CVozPosMed::CVozPosMed(CVozSharedBlockMgr* mgr)
    : m_mgr(mgr), m_loaded(voz_EmptyPosAttr(VOZ_POS_LEVEL_MED)) {
    // The nothrow allocation lets a failure become CVozException code 3515 instead of
    // std::bad_alloc.
    m_staging.reset(new (std::nothrow) uint8_t[VOZ_POS_MED_STAGING]);
    if (!m_staging) throw CVozException(VOZ_RC_MEMORY, 3515);
}

CVozPosMed::~CVozPosMed() = default;

void CVozPosMed::Internalize(POS_ATTR& a) {
    CVozPosShort::Internalize(a);
    m_loaded = a;
    m_dataLen = 0;
    if (a.blockID == VOZ_POS_NO_BLOCK || a.dataleng == 0) return;
    // A slot of fewer than 2 bytes cannot hold the pin count.
    if (a.dataleng < 2 || a.dataleng > VOZ_POS_MED_STAGING) {
        throw CVozException(VOZ_RC_INCONSISTENT, VOZ_RS_POS_BAD_SLOT);
    }
    m_mgr->ReadSlot(a, m_staging.get());
    uint16_t pins = voz_getBE16(m_staging.get());
    // The count is followed by 6 bytes per pin. Example: 3 pins give a 20-byte table, so a
    // 120-byte slot leaves 100 bytes of stream.
    uint32_t table = 6u * pins + 2u;
    if (table > a.dataleng) {
        throw CVozException(VOZ_RC_INCONSISTENT, VOZ_RS_POS_BAD_SLOT);
    }
    uint32_t len = a.dataleng - table;
    std::memcpy(m_cur->Request(len), m_staging.get() + table, len);
    // The pin entries start after the 2-byte count.
    m_cur->SetPinPoint(pins, m_staging.get() + 2);
    m_dataLen = len;
}

void CVozPosMed::Internalize() {
    POS_ATTR a = voz_EmptyPosAttr(VOZ_POS_LEVEL_MED);
    CVozPosShort::Internalize(a);
    m_loaded = a;
}

void CVozPosMed::Externalize(POS_ATTR& a) {
    CVozPosShort::Externalize(a);
    if (!m_modified) {
        a = m_loaded;
        return;
    }
    uint32_t used = m_cur->iv_docCount > 0 ? m_cur->Used() : 0;
    uint32_t total = 0;
    // With no bytes used, total stays 0 and StoreSlotList releases the slot; the staging area is
    // not filled.
    if (used > 0) {
        uint16_t size = 0;
        const uint8_t* table = m_cur->CreatePinPoint(size);
        total = size + used;
        if (total > VOZ_POS_MED_STAGING) {
            throw CVozException(VOZ_RC_INCONSISTENT, VOZ_RS_POS_SLOT_TOO_BIG);
        }
        // The table goes to offset 0, where Internalize reads the pin count, and the stream
        // follows it.
        std::memcpy(m_staging.get(), table, size);
        std::memcpy(m_staging.get() + size, m_cur->Data(), used);
    }
    StoreSlotList(this, m_mgr, m_loaded, a, m_staging.get(), total);
    m_modified = 0;
}

void CVozPosMed::RemovePos(POS_ATTR& a) { m_mgr->ReleaseSlot(a); }

// The buffer state is copied, but the deletion list is taken as the level-1 object's pointer. The
// empty m_loaded and the set m_modified make the next Externalize write a new level-2 slot.
CVozPosMed& CVozPosMed::operator=(const CVozPosLow& low) {
    CVozPosLow& src = const_cast<CVozPosLow&>(low);
    *m_cur = *src.GetBufferPos();
    uint32_t n = 0;
    const uint32_t* ids = src.PendingDeletions(n);
    m_delIds = ids;
    m_delCount = n;
    m_dataLen = src.GetDataLen();
    m_loaded = voz_EmptyPosAttr(VOZ_POS_LEVEL_MED);
    m_modified = 1;
    return *this;
}

// ---- level 0 ---------------------------------------------------------------

CVozPosNormal::CVozPosNormal()
    : m_file(nullptr), m_unread(0), m_written(0), m_start(0),
      m_seekPending(0), m_readOffset(0), m_readOnly(0),
      m_window(kNormalWindow) {}

CVozPosNormal::~CVozPosNormal() = default;

void CVozPosNormal::BeginList(POS_ATTR& a, uint64_t offset) {
    CVozPosShort::Internalize(a);
    if (m_dataLen > VOZ_POS_MAX_LEVEL0) {
        throw CVozException(VOZ_RC_INCONSISTENT, VOZ_RS_POS_BAD_ATTR);
    }
    // m_unread counts down as ReadNext reads parts; iv_morePending tells the buffer that more data
    // follows.
    m_readOffset = offset;
    m_unread = m_dataLen;
    m_seekPending = 1;
    m_cur->iv_morePending = m_unread > 0 ? 1 : 0;
    // The output goes to the end; asking the size keeps the file's buffer
    // (a seek to the end would write it out or give it up).
    if (m_file != nullptr) m_start = static_cast<uint64_t>(m_file->Size());
    m_written = 0;
    // Cleared here for a writable load; Internalize(POS_ATTR&) sets it afterwards.
    m_readOnly = 0;
    if (m_unread > 0) ReadNext(0);
}

// The start offset is 48 bits: blockID gives the low 32 and blkOffset the high 16. Example:
// blockID 16 and blkOffset 2 give 2·2^32+16.
static uint64_t StartOffset(const POS_ATTR& a) {
    return uint64_t(a.blockID) | (uint64_t(a.blkOffset) << 32);
}

void CVozPosNormal::Internalize(POS_ATTR& a) {
    BeginList(a, StartOffset(a));
    m_readOnly = 1;
}

void CVozPosNormal::InternalizeWithoutSeek(POS_ATTR& a) {
    BeginList(a, StartOffset(a));
}

// A new list reads nothing; its output starts at the file's end.
void CVozPosNormal::Internalize() {
    POS_ATTR a = voz_EmptyPosAttr(VOZ_POS_LEVEL_NORMAL);
    BeginList(a, 0);
}

void CVozPosNormal::ReadNext(uint8_t raw) {
    CVozBufferPos* b = m_cur;
    if (m_unread == 0) {
        b->iv_morePending = 0;
        return;
    }
    // Example: with a window of 8192 and 3000 unread bytes held, the part is 5192. If the buffer
    // already holds a full window, a whole window is read. Either way the part is capped at
    // m_unread.
    uint32_t held = b->Unread();
    uint64_t part = held < m_window ? m_window - held : 0;
    if (part == 0) part = m_window;
    if (part > m_unread) part = m_unread;
    uint8_t* at = b->Request(static_cast<uint32_t>(part));
    // Every part seeks first, since other readers or a writer may have moved the shared file.
    m_file->Seek(static_cast<int64_t>(m_readOffset), 0);
    m_file->Read(at, static_cast<int32_t>(part));
    m_seekPending = 0;
    m_readOffset += part;
    m_unread -= part;
    b->iv_morePending = m_unread > 0 ? 1 : 0;
    // Unless raw, CheckOverrun reports the bytes of a document entry cut off at the end of the
    // part. They are read at once from where the read stopped, and a cut that needs more bytes
    // than the list has left is inconsistent.
    if (m_unread > 0 && !raw) {
        uint32_t missing = 0;
        uint8_t* more = b->CheckOverrun(missing);
        if (more != nullptr && missing > 0) {
            if (missing > m_unread) {
                throw CVozException(VOZ_RC_INCONSISTENT,
                                    VOZ_RS_POS_SOURCE_ENDS);
            }
            m_file->Read(more, static_cast<int32_t>(missing));
            m_readOffset += missing;
            m_unread -= missing;
            b->iv_morePending = m_unread > 0 ? 1 : 0;
        }
    }
}

void CVozPosNormal::FlushData(CVozBufferPos* out) {
    uint32_t used = out->Used();
    if (used == 0) return;
    if (m_written + used > VOZ_POS_MAX_LEVEL0) {
        throw CVozException(VOZ_RC_LIST_TOO_LONG, VOZ_RS_POS_TOO_LONG);
    }
    // Lists written one after another continue where the file stands:
    // no seek, so the file's buffer gathers them.
    int64_t at = static_cast<int64_t>(m_start + m_written);
    // A seek happens only when the file stands elsewhere, so lists written one after another stay
    // in the file's buffer.
    if (m_file->Tell() != at) m_file->Seek(at, 0);
    m_file->Write(out->Data(), static_cast<int32_t>(used));
    m_written += used;
    // Empties the buffer by resetting its read and end pointers to the start of its data.
    out->iv_read = out->iv_end = out->iv_data;
}

void CVozPosNormal::Externalize(POS_ATTR& a) {
    if (m_readOnly) return;
    // Flushing comes first so that m_written counts every byte. Then m_start is split 32/16 and
    // m_written 32/8, so a length of 2^32+5 gives dataleng 5 and datalengHigh 1.
    FlushData(m_cur);
    CVozPosShort::Externalize(a);
    a.blockID = static_cast<uint32_t>(m_start);
    a.blkOffset = static_cast<uint16_t>(m_start >> 32);
    a.dataleng = static_cast<uint32_t>(m_written);
    a.datalengHigh = static_cast<uint8_t>(m_written >> 32);
    if (a.docCount == 0) a.lastDocId = VOZ_NO_LAST;
}

// ---- level 0, work files ------------------------------------------------------

CVozPosWork::CVozPosWork()
    : m_restrict(0), m_listEnd(0), m_ahead(nullptr), m_aheadSize(0) {
    m_window = kWorkWindow;
}

CVozPosWork::~CVozPosWork() = default;

void CVozPosWork::InternalizeWithoutSeek(POS_ATTR& a) {
    // The first list starts at a's offset; each later one starts where the previous one ended.
    // Example: a list at 1000 with length 300 makes the next start at 1300. A read offset of 0
    // counts as unset.
    uint64_t offset = m_listEnd != 0 ? m_listEnd : StartOffset(a);
    uint64_t length =
        uint64_t(a.dataleng) | (uint64_t(a.datalengHigh) << 32);
    BeginList(a, offset);
    m_listEnd = offset + length;
}

void CVozPosWork::SetFileMgr(CVozFileIO* file) {
    m_file = file;
    if (file != nullptr) {
        // Output starts at the file's current end; the base SetFileMgr only stores the pointer.
        file->Seek(0, 2);
        m_start = static_cast<uint64_t>(file->Tell());
    }
}

void CVozPosWork::SetBuffer(uint32_t size, uint8_t* buffer) {
    m_aheadSize = size;
    m_ahead = buffer;
}
