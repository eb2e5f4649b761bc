// voz_answer.cpp -- answer sets (see voz_answer.hpp): opening by kind,
// writing one document's occurrences, growth of the memory pages, the spill
// file, the document table of memory results, the order mark, closing with
// the type-4 header, and the hand-over to the result descriptor.
//
// Invariants while a set is open: memEntries <= capacity; the pages hold
// entries 0 .. memEntries-1 of the set, a spill file the entries after
// them; docTable entry t is the entry index of document 16t + 1 (1-based).
#include "search/voz_answer.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "files/voz_bigendian.hpp"
#include "files/voz_records.hpp"
#include "files/voz_status.hpp"

namespace {

// Growth that would reach this many page entries is reported as out of memory instead of being
// attempted; the same applies to the document table below.
constexpr int32_t kPageLimit = 0x7FFFFFF;    // entries of the pages
constexpr int32_t kTableLimit = 0x1FFFFFFF;  // entries of the document table
// Pages double while under 4096 entries and then grow by 4096 at a time; the document table also
// grows by 4096 slots.
constexpr int32_t kGrowStep = 4096;

bool hasText(const char* s) { return s != nullptr && s[0] != '\0'; }

// dst must hold VOZ_SRCH_NAME_LEN bytes: the text is cut to one less and always terminated, and a
// null source gives an empty string.
void copyText(char* dst, const char* src) {
    if (src == nullptr) {
        dst[0] = '\0';
        return;
    }
    size_t n = strnlen(src, VOZ_SRCH_NAME_LEN - 1);
    memcpy(dst, src, n);
    dst[n] = '\0';
}

// Makes room for `capacity` entries; false when memory runs out.
bool growPages(_PAGEMEMCTL** pages, int32_t capacity) {
    // __PM_RESIZE takes the highest index, not a count, so capacity 0 still asks for index 0.
    return __PM_RESIZE(pages, capacity > 0 ? capacity - 1 : 0,
                       static_cast<int32_t>(sizeof(OCC))) == 0;
}

// The caller must already have grown the pages so that at + count <= capacity.
void copyIn(ANSWERFORM* a, const OCC* occs, int32_t count, int32_t at) {
    for (int32_t i = 0; i < count; ++i) *voz_OccAt(a->pages, at + i) = occs[i];
}

// Capacity after growing from `cap` for `needed` entries.
int64_t grownCapacity(int64_t cap, int64_t needed, int64_t empty) {
    // Traces: cap 0 gives `empty` (1024 for memory sets); cap 3000 gives 6000; cap 5000 gives
    // 9096; cap 3000 with needed 7000 gives 7000.
    int64_t next = cap == 0 ? empty : cap + (cap < kGrowStep ? cap : kGrowStep);
    return next < needed ? needed : next;
}

// Writes the result-file header; form 2 sets its flag.
bool writeHeader(ANSWERFORM* a, GTRSTATUS* st) {
    // The header starts zeroed with the magic in bytes 0..3 (host order); voz_CloseAnswer later
    // fills the counts at bytes 4 and 8 and may add the sorted flag to byte 12.
    uint8_t h[VOZ_RESFILE_HEADER] = {};
    uint32_t magic = VOZ_RESFILE_MAGIC;
    memcpy(h, &magic, 4);
    if (a->resForm == 2) h[12] = VOZ_RESFLAG_FORM2;
    if (voz_XXwrite(h, sizeof h, 1, a->file) != 1) {
        voz_setStatus(st, VOZ_RC_WRITE, 261, a->fileName, a->file->error);
        return false;
    }
    return true;
}

// Creates the caller's result file (a plain file) and its header.
void openResultFile(ANSWERFORM* a, const GTRSEARCH_RES* res, GTRSTATUS* st) {
    a->kind = VOZ_ANS_FILE;
    // fileName keeps at most GTR_RES_FNAME_LEN - 1 characters. The "wb+" mode lets voz_CloseAnswer
    // read the header back and rewrite it.
    size_t n = strnlen(res->res_fname, GTR_RES_FNAME_LEN - 1);
    memcpy(a->fileName, res->res_fname, n);
    a->fileName[n] = '\0';
    a->file = voz_XXopenEx(a->fileName, "wb+", 0);
    if (a->file == nullptr) {
        voz_setStatus(st, VOZ_RC_OPEN, 277, a->fileName, errno);
        return;
    }
    if (res->res_type == GTR_RES_FILE_HEADER) writeHeader(a, st);
}

// Stores the occurrences of one call by the set's kind.
void store(OCC* occs, int32_t count, ANSWERFORM* a, bool newDoc,
           GTRSTATUS* st) {
    // A budget set stays in memory while the entries fit its current capacity.
    if (a->kind == VOZ_ANS_BUDGET) {
        if (a->memEntries + count <= a->capacity) {
            copyIn(a, occs, count, a->memEntries);
            a->memEntries += count;
            return;
        }
        // If growing by this call would pass the budget, this call's entries go to a temporary
        // spill file instead. The kind becomes FILE, so control falls into the file branch below,
        // which writes this call's entries. Entries already in the pages stay there.
        if (static_cast<int64_t>(a->capacity) + count > a->budget) {
            char prefix[16] = "voz";
            // This search's alone: it reads the file back by its name.
            if (voz_XXopenTempEx(a->fileName, prefix, "occ", a->tempDir,
                                 &a->file, st, true) != 0)
                return;
            a->kind = VOZ_ANS_FILE;  // later calls append to the spill file
        } else {
            // Because the check above ensures capacity + count <= budget and memEntries <=
            // capacity, the needed size never exceeds the budget. For example, budget 65536 with
            // firstCapacity 2048 makes the first growth 2048.
            int64_t cap = grownCapacity(a->capacity, a->memEntries + count,
                                        a->firstCapacity);
            if (cap > a->budget) cap = a->budget;
            if (cap < a->memEntries + count) cap = a->memEntries + count;
            if (cap >= kPageLimit ||
                !growPages(&a->pages, static_cast<int32_t>(cap))) {
                voz_setStatus(st, VOZ_RC_MEMORY, 271, nullptr, ENOMEM);
                return;
            }
            a->capacity = static_cast<int32_t>(cap);
            copyIn(a, occs, count, a->memEntries);
            a->memEntries += count;
            return;
        }
    }
    if (a->kind == VOZ_ANS_FILE) {
        // A form-2 result file holds one 4-byte document number per document. Calls that continue
        // the same document write nothing.
        if (a->resType == GTR_RES_FILE_HEADER && a->resForm == 2) {
            if (!newDoc) return;
            if (voz_XXwrite(&occs[0].docno, 4, 1, a->file) != 1)
                voz_setStatus(st, VOZ_RC_WRITE, 268, a->fileName,
                              a->file->error);
            return;
        }
        if (voz_XXwrite(occs, sizeof(OCC), static_cast<size_t>(count),
                        a->file) != static_cast<size_t>(count)) {
            // A failed write is reported as 269 for the caller's result file and as 272 for a
            // spill file.
            bool spill = a->resType != GTR_RES_FILE &&
                         a->resType != GTR_RES_FILE_HEADER;
            voz_setStatus(st, VOZ_RC_WRITE, spill ? 272 : 269, a->fileName,
                          a->file->error);
        }
        return;
    }
    // VOZ_ANS_MEMORY
    if (static_cast<int64_t>(a->memEntries) + count >= a->capacity) {
        int64_t cap = grownCapacity(a->capacity, a->memEntries + count, 1024);
        if (cap >= kPageLimit ||
            !growPages(&a->pages, static_cast<int32_t>(cap))) {
            voz_setStatus(st, VOZ_RC_MEMORY, 270, nullptr, ENOMEM);
            return;
        }
        a->capacity = static_cast<int32_t>(cap);
    }
    copyIn(a, occs, count, a->memEntries);
    a->memEntries += count;
}

// Notes the first entry of documents 1, 17, 33, ... of a memory result.
void noteDocument(ANSWERFORM* a, int32_t firstEntry, GTRSTATUS* st) {
    // docCount is already 1-based here. Documents 1, 17 and 33 map to table slots 0, 1 and 2; for
    // example, docCount 17 gives t = 1.
    if (a->docCount % 16 != 1) return;
    int32_t t = (a->docCount - 1) / 16;
    if (t >= a->tableCapacity) {
        int64_t cap = static_cast<int64_t>(a->tableCapacity) + kGrowStep;
        if (cap >= kTableLimit ||
            __PM_RESIZE(&a->docTable, static_cast<int32_t>(cap - 1), 4) != 0) {
            voz_setStatus(st, VOZ_RC_MEMORY, 284, nullptr, ENOMEM);
            return;
        }
        a->tableCapacity = static_cast<int32_t>(cap);
    }
    *static_cast<int32_t*>(voz_PMitem(a->docTable, t)) = firstEntry;
    a->tableUsed = t + 1;
}

}  // namespace

void voz_OpenAnswer(ANSWERFORM* a, const char* tempDir, int32_t limit,
                    GTRSEARCH_RES* res, const RANKPARM* rank,
                    const char* freqName, GTRSTATUS* st) {
    // Zeroing leaves no pages, no files, capacity 0 and orderMark 0 until the steps below set
    // them.
    memset(a, 0, sizeof *a);
    a->pageSize = 4096;
    copyText(a->tempDir, tempDir);
    a->lastDoc = VOZ_DOC_END;
    a->limitReached = 'N';
    // A positive limit bounds occurrences and a negative one bounds documents at -limit; INT32_MIN
    // maps to INT32_MAX because it cannot be negated. With 0, both limits take their defaults.
    a->occLimit = limit > 0 ? limit : VOZ_ANS_OCC_LIMIT;
    a->docLimit = limit < 0 ? (limit == INT32_MIN ? INT32_MAX : -limit)
                            : VOZ_ANS_DOC_LIMIT;
    a->resForm = 1;
    // Without a result descriptor, a temp directory allows a budget of 65536 entries (2048 at
    // first); without a temp directory, the set grows in memory with no budget.
    if (res == nullptr) {
        if (hasText(tempDir)) {
            a->kind = VOZ_ANS_BUDGET;
            a->budget = 65536;
            a->firstCapacity = 2048;
        } else {
            a->kind = VOZ_ANS_MEMORY;
        }
    } else {
        a->resType = res->res_type;
        a->resForm = res->res_dataform;
        if (res->res_type == GTR_RES_NONE) {
            a->kind = VOZ_ANS_COUNT;
        } else if (rank != nullptr) {
            a->kind = VOZ_ANS_MEMORY;
        } else if (res->res_type == GTR_RES_FILE ||
                   res->res_type == GTR_RES_FILE_HEADER) {
            openResultFile(a, res, st);
            // A failed open of the result file returns before the frequency file is touched.
            if (voz_Failed(st)) return;
        } else if (hasText(tempDir)) {
            a->kind = VOZ_ANS_BUDGET;
            // The handle's memory is taken in bytes with a floor of 4096; the budget is that many
            // bytes divided by sizeof(OCC), in entries, and the first capacity is capped at 2048.
            int32_t bytes = res->res_handle_memory > 4096
                                ? res->res_handle_memory : 4096;
            a->budget = bytes / static_cast<int32_t>(sizeof(OCC));
            a->firstCapacity = a->budget < 2048 ? a->budget : 2048;
        } else {
            a->kind = VOZ_ANS_MEMORY;
        }
    }
    if (hasText(freqName)) {
        copyText(a->freqName, freqName);
        a->freqFile = voz_XXopenEx(a->freqName, "wb", 0);
        if (a->freqFile == nullptr)
            voz_setStatus(st, VOZ_RC_OPEN, 122, a->freqName, errno);
    } else if (rank != nullptr) {
        a->rankMembers[0] = -1;
    }
}

void voz_WriteOcc(OCC* occs, int32_t count, ANSWERFORM* a, GTRSTATUS* st) {
    // Empty calls change nothing, including the counters.
    if (count < 1) return;
    a->occCount += count;
    // Only the first occurrence's document decides whether a new document starts. Counters advance
    // even for count-only sets, which return just after this.
    bool newDoc = occs[0].docno != a->lastDoc;
    if (newDoc) {
        ++a->docCount;
        a->lastDoc = occs[0].docno;
    }
    if (a->kind == VOZ_ANS_COUNT) return;
    for (int32_t i = 0; i < count; ++i) {
        // The caller's array is modified: an occurrence of length 0 at position 1 has its match
        // cleared.
        if (occs[i].len == 0 && occs[i].pos == 1) occs[i].match = 0;
    }
    // The largest document bounds what one read of the result copies; a
    // document written in two calls (lists of a damaged index repeat one)
    // counts with all its occurrences.
    a->lastDocOccs = newDoc ? count : a->lastDocOccs + count;
    if (a->lastDocOccs > a->largestWrite) a->largestWrite = a->lastDocOccs;
    store(occs, count, a, newDoc, st);
    if (voz_Failed(st)) return;
    // The document table is kept only for unranked handle results, and only after a successful
    // store.
    if (a->resType == GTR_RES_HANDLE && a->ranked == nullptr && newDoc)
        noteDocument(a, a->occCount - count, st);
    // Document numbers must not fall, also across calls: if the previous call ended at document 40
    // and this one starts at 39, the set is out of order. Equal numbers count as in order. Once
    // the flag is set, the check is skipped.
    if (!a->outOfOrder) {
        int32_t mark = a->orderMark;
        for (int32_t i = 0; i < count; ++i) {
            if (occs[i].docno < mark) {
                a->outOfOrder = 1;
                break;
            }
            mark = occs[i].docno;
        }
    }
    a->orderMark = occs[count - 1].docno;
}

void voz_WriteAssignedOcc(OCC* occs, int32_t count, int32_t index,
                          ANSWERFORM* a, GTRSTATUS* st) {
    // Writes at an explicit entry index without touching the document or occurrence counts; only
    // the first occurrence's match is cleared.
    if (count < 1 || index < 0) return;
    if (occs[0].len == 0 && occs[0].pos == 1) occs[0].match = 0;
    if (count > a->largestWrite) a->largestWrite = count;
    // The sum is taken in 64 bits so that a large index cannot overflow; a set's first growth here
    // gives 256 entries.
    int64_t needed = static_cast<int64_t>(index) + count;
    if (needed > a->capacity) {
        int64_t cap = grownCapacity(a->capacity, needed, 256);
        if (cap >= kPageLimit ||
            !growPages(&a->pages, static_cast<int32_t>(cap))) {
            voz_setStatus(st, VOZ_RC_MEMORY, 273, nullptr, ENOMEM);
            return;
        }
        a->capacity = static_cast<int32_t>(cap);
    }
    copyIn(a, occs, count, index);
    // memEntries becomes one past the highest entry written, even if lower indexes were never
    // assigned.
    if (needed > a->memEntries) a->memEntries = static_cast<int32_t>(needed);
    // Entries placed by index are never taken as sorted.
    a->outOfOrder = 1;
}

void voz_CloseAnswer(ANSWERFORM* a, GTRSTATUS* st) {
    // Only header result files are patched. A budget set that spilled keeps its own result type
    // and is skipped.
    if (a->file != nullptr && a->resType == GTR_RES_FILE_HEADER &&
        a->kind == VOZ_ANS_FILE) {
        uint8_t h[VOZ_RESFILE_HEADER];
        if (voz_XXseek64(a->file, 0, 0) != 0) {
            voz_setStatus(st, voz_XXseekFailure(a->file), 287, a->fileName,
                          a->file->error);
        } else if (voz_XXread(h, sizeof h, 1, a->file) != 1) {
            voz_setStatus(st, VOZ_RC_WRITE, 280, a->fileName, a->file->error);
        } else {
            // The counts are copied in host byte order. The sorted flag is added only when no call
            // set outOfOrder.
            memcpy(h + 4, &a->docCount, 4);
            memcpy(h + 8, &a->occCount, 4);
            if (!a->outOfOrder) h[12] |= VOZ_RESFLAG_SORTED;
            if (voz_XXseek64(a->file, 0, 0) != 0)
                voz_setStatus(st, voz_XXseekFailure(a->file), 288,
                              a->fileName, a->file->error);
            else if (voz_XXwrite(h, sizeof h, 1, a->file) != 1)
                voz_setStatus(st, VOZ_RC_WRITE, 285, a->fileName,
                              a->file->error);
        }
    }
    if (a->file != nullptr) {
        voz_fclose(a->file, a->fileName, 278, st);
        // Clearing the handles stops voz_ReleaseAnswer from closing them a second time.
        a->file = nullptr;
    }
    if (a->freqFile != nullptr) {
        voz_fclose(a->freqFile, a->freqName, 124, st);
        a->freqFile = nullptr;
    }
}

void voz_ReleaseAnswer(ANSWERFORM* a) {
    if (a->file != nullptr) voz_XXclose(a->file);
    if (a->freqFile != nullptr) voz_XXclose(a->freqFile);
    a->file = a->freqFile = nullptr;
    // Whatever file fileName names is removed, whether it is a spill file or the caller's result
    // file.
    if (a->fileName[0] != '\0') voz_XXremove(a->fileName);
    a->fileName[0] = '\0';
    voz_PMfree(&a->pages);
    voz_PMfree(&a->ranked);
    voz_PMfree(&a->docTable);
    free(a->readBuffer);
    a->readBuffer = nullptr;
    // Only the page counters are reset; the document and occurrence counts keep their values.
    a->memEntries = a->capacity = 0;
}
