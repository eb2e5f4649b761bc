// voz_keywrite.cpp -- writers of the key file: header, key records and the
// key-index table (see voz_keywrite.hpp; layout in voz_keyrec.hpp).
#include "files/voz_keywrite.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "files/voz_file.hpp"
#include "files/voz_keyfile.hpp"
#include "files/voz_keyfile_codec.hpp"
#include "files/voz_keyfile_io.hpp"
#include "files/voz_names.hpp"
#include "files/voz_status.hpp"

namespace {

// Writes a key file in three stages: voz_WriteKey appends each key's records at the current
// position and updates the counts and highest document in the caller's header, voz_WriteKeyInfo
// writes that header at keyBase, and voz_WriteKeyInfo2 later reopens the file and appends the
// key-index table. voz_WriteKeyInfo2 rereads the header, collects one entry per run of 'F' records
// with the same first unit, ranks the entries by data total, appends them after the last key
// record and writes the header back. A count may be at most this value before it is incremented,
// so it stays at or below 0x7FFFFFFF.
constexpr uint32_t kMaxRecordsBefore = 0x7FFFFFFEu;  // count before adding
constexpr int32_t kTableStart = 2048;   // key-index entries at first
constexpr int32_t kTableStep = 1024;    // entries added per growth

// Writes `n` bytes at the key file's current position; false after
// recording (5, ec).
bool writeBytes(_FCTLHEAD* fs, const void* p, size_t n, int32_t ec,
                GTRSTATUS* st) {
    // The whole buffer is written as one item, so a short write counts as a failure. A missing
    // file is reported with EBADF in place of errno.
    FILE_CONTROL* f = voz_KeyFileOf(fs);
    if (f == nullptr || voz_XXwrite(p, n, 1, f) != 1) {
        voz_KeyFileFail(fs, st, VOZ_RC_WRITE, ec, f == nullptr ? EBADF : errno);
        return false;
    }
    return true;
}

// The header as it goes to disk (see voz_WriteKeyInfo).
KEYINFO_0 headerToWrite(const _FCTLHEAD* fs, const KEYINFO_0* rec) {
    KEYINFO_0 k = *rec;
    memcpy(k.version, VOZ_KEYFILE_VERSION, 4);
    // Without document groups, the maximum document number is taken to be the highest document
    // seen.
    if (k.docGroupLength <= 0) {
        k.maxDocNumber = k.highestDoc;
        k.reserved40 = 0;
    }
    k.writeTime = static_cast<uint32_t>(time(nullptr));
    k.xIndexUnitWidth = 0;
    if (fs->setIndex == 1) k.docCount = 0;  // the X-index counts no documents
    for (int s = 0; s < VOZ_KEY_SLOTS; ++s) {
        KEY_REC& slot = k.slots[s];
        // Each slot's key holds only its own slot number in the first byte, with the rest of the
        // key head zeroed.
        slot.key[0] = static_cast<uint8_t>(s);
        memset(slot.key + 1, 0, VOZ_KEY_HEAD_BYTES - 1);
        // A slot with no data, no high length and no level counts as unused: its location is
        // zeroed and its last document set to VOZ_NO_DOC.
        if (slot.dataLength == 0 && slot.lengthHigh == 0 && slot.level == 0) {
            slot.locationHigh = 0;
            slot.location = 0;
            slot.lastDoc = VOZ_NO_DOC;
        }
    }
    return k;
}

}  // namespace

int voz_WriteKeyInfo(_FCTLHEAD* fs, const KEYINFO_0* rec, GTRSTATUS* st) {
    // The caller's record is left untouched; only the copy adjusted by headerToWrite is encoded
    // and written.
    KEYINFO_0 k = headerToWrite(fs, rec);
    uint8_t raw[VOZ_KEYINFO_SIZE];
    voz_KeyInfoEncode(&k, raw);
    FILE_CONTROL* f = voz_KeyFileOf(fs);
    // The header always starts at keyBase (whence 0 is absolute), whatever the current position of
    // the file.
    if (f == nullptr ||
        voz_XXseek64(f, static_cast<int64_t>(fs->keyBase), 0) != 0) {
        voz_KeyFileFail(fs, st, voz_XXseekFailure(f), 505,
                        f == nullptr ? EBADF : errno);
        return -1;
    }
    return writeBytes(fs, raw, sizeof raw, 506, st) ? 0 : -1;
}

// Checks the kind and the chain of a key and counts it in `rec`; -1 after
// recording the failure.
static int countKey(KEYINFO_0* rec, const KEY_REC* records,
                    VOZ_KEYCALLBACK_FN callback, GTRSTATUS* st) {
    const KEY_REC& head = records[0];
    switch (head.kind) {
    case VOZ_KIND_FIXED:
    case VOZ_KIND_DFIXED:
        // For example, a count of 0x7FFFFFFE still passes and becomes 0x7FFFFFFF; one more fixed
        // key then fails with 157/526.
        if (rec->fixedRecords > kMaxRecordsBefore) {
            voz_setStatus(st, 157, 526);
            return -1;
        }
        ++rec->fixedKeys;
        ++rec->fixedRecords;
        if (head.kind == VOZ_KIND_DFIXED) ++rec->dKindRecords;
        return 0;
    case VOZ_KIND_VAR:
        // Every record after the head up to recCount must be a continuation record; otherwise the
        // key fails with reason 503.
        for (int i = 1; i < head.recCount; ++i)
            if (records[i].kind != VOZ_KIND_CONT) {
                voz_setStatus(st, VOZ_RC_INCONSISTENT, 503);
                return -1;
            }
        if (rec->varRecords > kMaxRecordsBefore) {
            voz_setStatus(st, 157, 527);
            return -1;
        }
        ++rec->varKeys;
        ++rec->varRecords;
        // The callback is asked only when option 3 is set; a non-zero answer counts the key as
        // filtered, and the key is still written.
        if (rec->options[3] != 0 && callback != nullptr &&
            callback('X', head.key, rec->options[3],
                     static_cast<int16_t>(rec->xIndexUnitWidth)) != 0)
            ++rec->filteredVarKeys;
        return 0;
    default:
        voz_setStatus(st, VOZ_RC_INCONSISTENT, 501);
        return -1;
    }
}

int voz_WriteKey(_FCTLHEAD* fs, KEYINFO_0* rec, const KEY_REC* records,
                 uint8_t type, VOZ_KEYCALLBACK_FN callback, GTRSTATUS* st) {
    // A null record list is ignored and counts as success.
    if (records == nullptr) return 0;
    // Slot keys go into the header's slot array and are written to disk only by a later
    // voz_WriteKeyInfo.
    if (type < VOZ_KEY_SLOTS) {  // a special key kept in the header
        rec->slots[type] = records[0];
        return 0;
    }
    if (countKey(rec, records, callback, st) != 0) return -1;
    // The buffer holds up to 255 records: the head is encoded alone, and the continuations are
    // then encoded from the start of the buffer.
    uint8_t raw[VOZ_KEYREC_SIZE * 255];
    voz_KeyRecEncode(&records[0], raw);
    if (!writeBytes(fs, raw, VOZ_KEYREC_SIZE, 502, st)) return -1;
    // Only variable keys have continuations. A head with recCount 3 is followed by 2 continuation
    // records written in one call.
    int more = records[0].kind == VOZ_KIND_VAR ? records[0].recCount - 1 : 0;
    if (more > 0) {
        for (int i = 1; i <= more; ++i) {
            KEY_CONT c = voz_KeyRecToCont(records[i]);
            voz_KeyContEncode(&c, raw + VOZ_KEYREC_SIZE * (i - 1));
        }
        if (!writeBytes(fs, raw, static_cast<size_t>(VOZ_KEYREC_SIZE) * more,
                        504, st))
            return -1;
        // countKey counted only the head record, so the continuations are added here.
        rec->varRecords += static_cast<uint32_t>(more);
    }
    // Signed: a key without postings has lastDoc -1 and must not raise it.
    if (static_cast<int32_t>(records[0].lastDoc) > static_cast<int32_t>(rec->highestDoc))
        rec->highestDoc = records[0].lastDoc;
    return 0;
}

void voz_SortKinf2(const KEYIDX_ENTRY* entries, int32_t* numbers,
                   int32_t count) {
    // With fewer than two numbers there is nothing to order.
    if (numbers == nullptr || count < 2) return;
    // The numbers are indexes into entries and are put in ascending dataSum order; std::sort
    // leaves equal sums in no particular order.
    std::sort(numbers, numbers + count, [entries](int32_t a, int32_t b) {
        return entries[a].dataSum < entries[b].dataSum;
    });
}

namespace {

// Growable table of key-index entries.
struct EntryTable {
    KEYIDX_ENTRY* e = nullptr;
    int32_t n = 0, cap = 0;
    ~EntryTable() { free(e); }
    // Appends a zeroed entry; false after recording the memory failure.
    bool append(GTRSTATUS* st) {
        if (n == cap) {
            // Capacity grows 2048, 3072, 4096, and so on. On failure realloc keeps the old block,
            // which the destructor still frees.
            int32_t want = cap == 0 ? kTableStart : cap + kTableStep;
            void* p = realloc(e, sizeof(KEYIDX_ENTRY) * static_cast<size_t>(want));
            if (p == nullptr) {
                voz_setStatus(st, VOZ_RC_MEMORY, cap == 0 ? 508 : 509, nullptr,
                              ENOMEM);
                return false;
            }
            e = static_cast<KEYIDX_ENTRY*>(p);
            cap = want;
        }
        // The entry is zeroed so that dataSum starts at 0 and the caller can fill the unit and
        // firstRecord.
        memset(&e[n++], 0, sizeof e[0]);
        return true;
    }
};

// Reads the 'F' records and collects one entry per distinct first unit.
int collectEntries(_FCTLHEAD* fs, const KEYINFO_0& k, EntryTable* t,
                   GTRSTATUS* st) {
    FILE_CONTROL* f = voz_KeyFileOf(fs);
    // The scan starts at record number dKindRecords and runs up to fixedKeys, reading each record
    // in turn with VOZ_NEXT_RECORD.
    if (voz_XXseek64(f, voz_KeyRecOffset(fs->keyBase, k.dKindRecords), 0) != 0) {
        voz_KeyFileFail(fs, st, voz_XXseekFailure(f), 507, errno);
        return -1;
    }
    KEY_REC* recs = static_cast<KEY_REC*>(malloc(sizeof(KEY_REC) * 256));
    if (recs == nullptr) {
        voz_setStatus(st, VOZ_RC_MEMORY, 508, nullptr, ENOMEM);
        return -1;
    }
    size_t w = k.unitWidth;
    int rc = 0;
    for (uint32_t r = k.dKindRecords; r < k.fixedKeys && rc == 0; ++r) {
        if (voz_ReadKey(fs, recs, VOZ_NEXT_RECORD, st) != 0) {
            rc = -1;
        } else if (t->n == 0 || memcmp(t->e[t->n - 1].unit, recs[0].key, w) != 0) {
            if (!t->append(st)) {
                rc = -1;
            } else {
                memcpy(t->e[t->n - 1].unit, recs[0].key, w);
                t->e[t->n - 1].firstRecord = r;
            }
        }
        // The record's data length is added to the entry that now ends the table, whether that
        // entry is new or already holds the run.
        if (rc == 0) t->e[t->n - 1].dataSum += recs[0].dataLength;
    }
    free(recs);
    return rc;
}

// Ranks the entries by data sum and appends them after the key records.
int appendEntries(_FCTLHEAD* fs, KEYINFO_0* k, EntryTable* t, GTRSTATUS* st) {
    int32_t* numbers =
        static_cast<int32_t*>(malloc(sizeof(int32_t) * static_cast<size_t>(t->n)));
    uint8_t* raw = static_cast<uint8_t*>(
        malloc(static_cast<size_t>(VOZ_KEYIDX_ENTRY_SIZE) * t->n));
    int rc = -1;
    FILE_CONTROL* f = voz_KeyFileOf(fs);
    // Once all fixed and variable records are written, the file must end exactly here; anything
    // beyond that, such as an existing table, fails with 16/512.
    int64_t expected = voz_KeyRecOffset(
        fs->keyBase, static_cast<int64_t>(k->fixedRecords) + k->varRecords);
    if (numbers == nullptr || raw == nullptr) {
        voz_setStatus(st, VOZ_RC_MEMORY, 510, nullptr, ENOMEM);
    } else if (voz_XXseek64(f, 0, 2) != 0) {
        voz_KeyFileFail(fs, st, voz_XXseekFailure(f), 511, errno);
    } else if (voz_XXtell64(f) != expected) {  // something follows the keys
        voz_KeyFileFail(fs, st, 16, 512, 0);
    } else {
        for (int32_t i = 0; i < t->n; ++i) numbers[i] = i;
        voz_SortKinf2(t->e, numbers, t->n);
        // The entry with the smallest dataSum gets rank 0. With sums 30, 10 and 20, the sorted
        // numbers are 1, 2, 0, so the ranks are 2, 0 and 1.
        for (int32_t i = 0; i < t->n; ++i) t->e[numbers[i]].rank = static_cast<uint32_t>(i);
        // Entries are written in collection order, and each carries its rank.
        for (int32_t i = 0; i < t->n; ++i)
            voz_KeyIdxEncode(&t->e[i], raw + VOZ_KEYIDX_ENTRY_SIZE * i);
        if (writeBytes(fs, raw, static_cast<size_t>(VOZ_KEYIDX_ENTRY_SIZE) * t->n,
                       513, st)) {
            // The count goes into the header copy only after the write succeeds; the caller then
            // writes that header to disk.
            k->keyIndexEntries = static_cast<uint32_t>(t->n);
            rc = 0;
        }
    }
    free(numbers);
    free(raw);
    return rc;
}

}  // namespace

int voz_WriteKeyInfo2(_FCTLHEAD* fs, GTRSTATUS* st) {
    // A set that shares another set's files uses that set's key file handle.
    _FCTLHEAD* owner = fs->sharedFrom != nullptr ? fs->sharedFrom : fs;
    char name[VOZ_FNAME_LEN];
    voz_IDXgetFname(name, owner, VOZ_FT_KEY);
    bool opened = false;
    if (owner->keyFile == nullptr) {
        owner->keyFile = voz_XXopen(name, "rb+");
        if (owner->keyFile == nullptr) {
            voz_setStatus(st, VOZ_RC_OPEN, 514, name, errno);
            return -1;
        }
        opened = true;
    }
    KEYINFO_0 k;
    int rc = voz_ReadKeyInfo(fs, &k, 0, nullptr, st);
    // A table is built only when there are 'F' records after the D-kind ones, the unit width is
    // under 4 and no table exists yet.
    if (rc == 0 && k.dKindRecords < k.fixedKeys && k.unitWidth < 4 &&
        k.keyIndexEntries == 0) {
        EntryTable t;
        rc = collectEntries(fs, k, &t, st);
        if (rc == 0) rc = appendEntries(fs, &k, &t, st);
    }
    // The header is rewritten even when no table was built, which also refreshes its write time.
    if (rc == 0) rc = voz_WriteKeyInfo(fs, &k, st);
    // Only a file opened here is closed. A close failure turns any earlier success into -1, and
    // the handle is cleared either way.
    if (opened) {
        if (voz_fclose(owner->keyFile, name, 515, st) != 0) rc = -1;
        owner->keyFile = nullptr;
    }
    return rc;
}
