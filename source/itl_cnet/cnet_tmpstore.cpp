// cnet_tmpstore.cpp -- the temporary store of a compilation: writing with
// a bounded run, the flush (sort the run, merge it with the sorted file into
// the other pair, swap the pairs), sorted and reading-order reads, and the
// removal of the files. The layout is in cnet_tmpstore.hpp.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cnet_def.hpp"
#include "cnet_tmpstore.hpp"
#include "cos_file.hpp"

namespace {

// Each of the six files gets one buffer of this size. ioGet refills it in reads of this size, and
// ioPut relies on any single append fitting into it once the buffer has been spilled.
constexpr uint32_t kIoBuffer = 65536;   // bytes buffered per file
// Starting capacities of the run arrays. grow doubles them up to the limits set in cnetTmpOpen, so
// a small compilation never allocates the full limits.
constexpr uint32_t kRunRecordsStart = 4096;
constexpr uint32_t kRunTextStart = 65536;

// ---- one file --------------------------------------------------------------

// Writes the pending bytes.
bool ioSpill(TMPIO* f, CNETSTATUS* st) {
    // With nothing pending there is no write and no refusal check. A clean flush therefore never
    // fails.
    if (f->used == 0) return true;
    if (cnetFileOpRefused("write", f->name) != 0) {
        cnetSetStatus(st, CNET_RC_WRITE, 800, f->name);
        return false;
    }
    uint32_t done = 0;
    while (done < f->used) {
        ssize_t n = write(f->fd, f->buf + done, f->used - done);
        // An interrupted write is retried. A write that returns zero is treated as a failure, so
        // the loop cannot spin without making progress.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            cnetSetStatus(st, CNET_RC_WRITE, 801, f->name);
            return false;
        }
        done += static_cast<uint32_t>(n);
    }
    // pos is not touched here, because ioPut already advanced it when the bytes were appended.
    f->used = 0;
    return true;
}

// Appends `n` bytes (n <= kIoBuffer).
bool ioPut(TMPIO* f, const void* p, uint32_t n, CNETSTATUS* st) {
    // Spills first when the append would overflow the buffer; after a spill used is 0, so n fits.
    // Example: used 65530 and n 16 makes 65546, so the buffer is spilled and the 16 bytes are
    // copied at 0.
    if (f->used + n > kIoBuffer && !ioSpill(f, st)) return false;
    std::memcpy(f->buf + f->used, p, n);
    f->used += n;
    // pos counts every byte appended, buffered or not, so pairPut can take text.pos as the offset
    // of the next text.
    f->pos += n;
    return true;
}

// Empties the file for writing.
bool ioReset(TMPIO* f, CNETSTATUS* st) {
    // Buffer state is dropped before truncating, so bytes still pending are discarded rather than
    // written later.
    f->used = f->at = 0;
    f->pos = 0;
    if (cnetFileOpRefused("write", f->name) != 0 || ftruncate(f->fd, 0) != 0) {
        cnetSetStatus(st, CNET_RC_WRITE, 802, f->name);
        return false;
    }
    if (lseek(f->fd, 0, SEEK_SET) != 0) {
        cnetSetStatus(st, CNET_RC_SEEK, 803, f->name);
        return false;
    }
    return true;
}

// Writes what is pending and reads from the beginning.
bool ioRewindRead(TMPIO* f, CNETSTATUS* st) {
    // Pending bytes must reach the file before it is read back, or the reads would miss its tail.
    if (!ioSpill(f, st)) return false;
    // at == used == 0 makes the first ioGet fill the buffer from the file.
    f->used = f->at = 0;
    f->pos = 0;
    if (lseek(f->fd, 0, SEEK_SET) != 0) {
        cnetSetStatus(st, CNET_RC_SEEK, 804, f->name);
        return false;
    }
    return true;
}

// Reads up to `n` bytes; *got < n only at the end of the file.
bool ioGet(TMPIO* f, uint8_t* p, uint32_t n, uint32_t* got, CNETSTATUS* st) {
    *got = 0;
    while (*got < n) {
        if (f->at == f->used) {
            ssize_t r = read(f->fd, f->buf, kIoBuffer);
            if (r < 0 && errno == EINTR) continue;
            if (r < 0) {
                cnetSetStatus(st, CNET_RC_READ, 805, f->name);
                return false;
            }
            // A read of zero is the end of the file. The loop stops with *got short of n, which
            // pairGet treats as a clean end or a truncation.
            if (r == 0) break;
            f->used = static_cast<uint32_t>(r);
            f->at = 0;
        }
        // Copies the smaller of what is still wanted and what is buffered, then refills when the
        // buffer runs dry.
        const uint32_t k = std::min(n - *got, f->used - f->at);
        std::memcpy(p + *got, f->buf + f->at, k);
        f->at += k;
        *got += k;
    }
    // pos advances by the bytes delivered, so after a record's text is read it equals the next
    // text's offset. pairGet checks that.
    f->pos += *got;
    return true;
}

// ---- records ---------------------------------------------------------------

void encode(uint8_t* b, const TMPREC& r) {
    // Record layout: bytes 0..11 hold number, offset and length as native 4-byte integers,
    // followed by strength, a zero byte, category and id. decode ignores the zero byte.
    std::memcpy(b, &r.number, 4);
    std::memcpy(b + 4, &r.offset, 4);
    std::memcpy(b + 8, &r.length, 4);
    b[12] = r.strength;
    b[13] = 0;
    b[14] = r.rel.category;
    b[15] = r.rel.id;
}

void decode(const uint8_t* b, TMPREC* r) {
    std::memcpy(&r->number, b, 4);
    std::memcpy(&r->offset, b + 4, 4);
    std::memcpy(&r->length, b + 8, 4);
    r->strength = b[12];
    r->rel.category = b[14];
    r->rel.id = b[15];
}

// Appends a record and its text to a pair (the offset is the pair's).
bool pairPut(TMPFILECTL* p, const TMPREC& r, const uint8_t* text, CNETSTATUS* st) {
    // The offset is rewritten to this pair's text position, because a run record's offset points
    // into runText. Example: run offset 40 written to a pair whose text.pos is 1000 gets offset
    // 1000.
    TMPREC w = r;
    w.offset = static_cast<uint32_t>(p->text.pos);
    uint8_t b[CNET_TMP_RECORD];
    encode(b, w);
    return ioPut(&p->rec, b, sizeof b, st) && ioPut(&p->text, text, r.length, st);
}

// Reads a pair's next record and its text into `text`.
bool pairGet(TMPFILECTL* p, TMPREC* r, uint8_t* text, bool* more, CNETSTATUS* st) {
    uint8_t b[CNET_TMP_RECORD];
    uint32_t got = 0;
    *more = false;
    if (!ioGet(&p->rec, b, sizeof b, &got, st)) return false;
    // Zero bytes read is the normal end: *more stays false and the call succeeds.
    if (got == 0) return true;
    if (got != sizeof b) {
        cnetSetStatus(st, CNET_RC_UNEXPECTED, 806, p->rec.name);
        return false;
    }
    decode(b, r);
    // Texts are read in sequence, so each record must begin where the previous text ended. The
    // length bounds are the ones cnetTmpWrite enforces, so fileText and outText can hold any text.
    if (r->offset != p->text.pos || r->length == 0 || r->length > CNET_TMP_WORD_MAX) {
        cnetSetStatus(st, CNET_RC_UNEXPECTED, 807, p->rec.name);
        return false;
    }
    if (!ioGet(&p->text, text, r->length, &got, st)) return false;
    if (got != r->length) {
        cnetSetStatus(st, CNET_RC_UNEXPECTED, 808, p->text.name);
        return false;
    }
    *more = true;
    return true;
}

// By word, then record number.
bool recLess(const TMPREC& a, const uint8_t* at, const TMPREC& b, const uint8_t* bt) {
    const int c = cnetWordCmp(at, a.length, bt, b.length);
    // Ties between equal words are broken by record number. Numbers come from the write count and
    // are distinct, so the order is total.
    return c != 0 ? c < 0 : a.number < b.number;
}

// Sorts only the run's records; their offsets index runText, which stays in write order.
void sortRun(TMPCTL* t) {
    const uint8_t* text = t->runText;
    std::sort(t->run, t->run + t->runCount, [text](const TMPREC& a, const TMPREC& b) {
        return recLess(a, text + a.offset, b, text + b.offset);
    });
}

// Sorts the run and merges it with the sorted file into the other pair,
// which becomes the sorted file; the run is empty afterwards.
bool flushRun(TMPCTL* t, CNETSTATUS* st) {
    sortRun(t);
    // Pairs 0 and 1 alternate as the sorted file. Pair 2 is the write-order copy and never takes
    // part in a merge.
    TMPFILECTL* in = &t->pair[t->sorted];
    TMPFILECTL* out = &t->pair[1 - t->sorted];
    if (!ioRewindRead(&in->rec, st) || !ioRewindRead(&in->text, st) ||
        !ioReset(&out->rec, st) || !ioReset(&out->text, st))
        return false;
    TMPREC fr;
    bool have = false;
    // Preloads the first file record. On the first flush the file is empty and have is false, so
    // the run is copied through unchanged.
    if (!pairGet(in, &fr, t->fileText, &have, st)) return false;
    uint32_t i = 0;
    while (i < t->runCount || have) {
        // Two-way merge: a run record goes out while it is smaller than the pending file record,
        // or once the file is exhausted.
        if (i < t->runCount &&
            (!have || recLess(t->run[i], t->runText + t->run[i].offset, fr, t->fileText))) {
            if (!pairPut(out, t->run[i], t->runText + t->run[i].offset, st)) return false;
            ++i;
        } else {
            // The file record is written before the next one is read into fileText, because that
            // read overwrites the shared text buffer.
            if (!pairPut(out, fr, t->fileText, st) || !pairGet(in, &fr, t->fileText, &have, st))
                return false;
        }
    }
    // out is spilled so it is complete on disk before it becomes the input of the next flush or of
    // a sorted read.
    if (!ioSpill(&out->rec, st) || !ioSpill(&out->text, st)) return false;
    // The old sorted pair is left as it is; the next flush truncates it before writing.
    t->sorted = 1 - t->sorted;
    t->runCount = 0;
    t->textUsed = 0;
    return true;
}

template <class T>
bool grow(T** p, uint32_t* cap, uint32_t capMax, uint32_t need, CNETSTATUS* st) {
    // Doubles the capacity, jumping to capMax once doubling would pass it. Example: cap 4096,
    // capMax 10000, need 4097 gives 8192; the next growth gives 10000.
    uint32_t c = *cap;
    while (c < need && c < capMax) c = c > capMax / 2 ? capMax : c * 2;
    // At the limit it returns false without setting a status. Callers read a status-free failure
    // as "flush the run" and a set status as memory failure.
    if (c < need) return false;
    T* n = static_cast<T*>(std::realloc(*p, static_cast<size_t>(c) * sizeof(T)));
    if (n == nullptr) {
        cnetSetStatus(st, CNET_RC_MEMORY, 809);
        return false;
    }
    *p = n;
    *cap = c;
    return true;
}

}  // namespace

void cnetTmpName(char* out, const CNETDIRS* dirs, const char* name, int pair, int file) {
    // Example: pair 2, file 1 (the text file) of "dic" is "<first dir>/dic.$21". File 0 of each
    // pair holds the records.
    std::snprintf(out, CNET_PATH_MAX, "%s/%s.$%d%d", dirs->first, name, pair, file);
}

bool cnetTmpOpen(TMPCTL* t, const CNETDIRS* dirs, const char* name, uint32_t runRecords,
                 uint32_t runText, CNETSTATUS* st) {
    // Descriptors start at -1 and pointers at null, so cnetTmpClose can clean up after a failure
    // at any point here.
    std::memset(t, 0, sizeof *t);
    for (TMPFILECTL& p : t->pair) p.rec.fd = p.text.fd = -1;
    t->mode = 'W';
    // A record limit of 0 becomes 1, and the text limit is at least CNET_TMP_RUN_TEXT_MIN.
    t->runCapMax = std::max<uint32_t>(runRecords, 1);
    t->textCapMax = std::max(runText, CNET_TMP_RUN_TEXT_MIN);
    t->runCap = std::min(kRunRecordsStart, t->runCapMax);
    t->textCap = std::min(kRunTextStart, t->textCapMax);
    t->run = static_cast<TMPREC*>(std::malloc(t->runCap * sizeof(TMPREC)));
    t->runText = static_cast<uint8_t*>(std::malloc(t->textCap));
    if (t->run == nullptr || t->runText == nullptr) {
        cnetSetStatus(st, CNET_RC_MEMORY, 810);
        return false;
    }
    // Three pairs of two files each: pairs 0 and 1 hold the alternating sorted file, pair 2 holds
    // every record in write order.
    for (int k = 0; k < 3; ++k) {
        for (int j = 0; j < 2; ++j) {
            TMPIO* f = j == 0 ? &t->pair[k].rec : &t->pair[k].text;
            cnetTmpName(f->name, dirs, name, k, j);
            f->buf = static_cast<uint8_t*>(std::malloc(kIoBuffer));
            if (f->buf == nullptr) {
                cnetSetStatus(st, CNET_RC_MEMORY, 811);
                return false;
            }
            if (cnetFileOpRefused("write", f->name) != 0) {
                cnetSetStatus(st, CNET_RC_OPEN, 812, f->name);
                return false;
            }
            // Made anew: never written through a caller's hard link.
            f->fd = cosOpenAnew(f->name, O_RDWR, 0666);
            if (f->fd < 0) {
                cnetSetStatus(st, CNET_RC_OPEN, 813, f->name);
                return false;
            }
        }
    }
    return true;
}

bool cnetTmpWrite(TMPCTL* t, const uint8_t* text, uint32_t length, uint8_t strength,
                  CNETREL rel, CNETSTATUS* st) {
    // Writes are accepted only before the first cnetTmpRewind, which changes the mode.
    if (t->mode != 'W' || length == 0 || length > CNET_TMP_WORD_MAX) {
        cnetSetStatus(st, CNET_RC_UNEXPECTED, 820);
        return false;
    }
    // A full run is grown if it can be. When the limit is reached (no status), the run is flushed
    // into the sorted file, which empties it.
    if (t->runCount == t->runCap &&
        !grow(&t->run, &t->runCap, t->runCapMax, t->runCount + 1, st)) {
        if (cnetFailed(st) || !flushRun(t, st)) return false;
    }
    // The same rule for the text. After a flush, textUsed is 0.
    if (t->textUsed + length > t->textCap &&
        !grow(&t->runText, &t->textCap, t->textCapMax, t->textUsed + length, st)) {
        if (cnetFailed(st) || !flushRun(t, st)) return false;
    }
    TMPREC r;
    // The record's number is the count of earlier writes, so numbers are distinct and increasing
    // in write order.
    r.number = t->total;
    r.offset = t->textUsed;
    r.length = length;
    r.strength = strength;
    r.rel = rel;
    std::memcpy(t->runText + t->textUsed, text, length);
    t->textUsed += length;
    t->run[t->runCount++] = r;
    // Every record is also appended to pair 2 in write order for reads in mode 'R'.
    if (!pairPut(&t->pair[2], r, text, st)) return false;
    ++t->total;
    return true;
}

bool cnetTmpRewind(TMPCTL* t, char mode, CNETSTATUS* st) {
    // On leaving write mode, pair 2's buffers are spilled so both read modes see every record.
    if (t->mode == 'W' && !ioSpill(&t->pair[2].rec, st)) return false;
    if (t->mode == 'W' && !ioSpill(&t->pair[2].text, st)) return false;
    if (mode == 'S') {
        // The run is not flushed. It is sorted in memory and merged with the sorted file record by
        // record in cnetTmpRead.
        if (t->mode == 'W') sortRun(t);
        TMPFILECTL* in = &t->pair[t->sorted];
        t->readPos = 0;
        t->mode = 'S';
        // Preloads the first sorted-file record into fileRec and haveFile for the read-time merge.
        return ioRewindRead(&in->rec, st) && ioRewindRead(&in->text, st) &&
               pairGet(in, &t->fileRec, t->fileText, &t->haveFile, st);
    }
    if (mode == 'R') {
        t->mode = 'R';
        return ioRewindRead(&t->pair[2].rec, st) && ioRewindRead(&t->pair[2].text, st);
    }
    cnetSetStatus(st, CNET_RC_UNEXPECTED, 821);
    return false;
}

bool cnetTmpRead(TMPCTL* t, TMPREC* rec, const uint8_t** text, bool* more,
                 CNETSTATUS* st) {
    *more = false;
    if (t->mode == 'R') {
        *text = t->outText;
        return pairGet(&t->pair[2], rec, t->outText, more, st);
    }
    if (t->mode != 'S') {
        cnetSetStatus(st, CNET_RC_UNEXPECTED, 822);
        return false;
    }
    // The read-time merge: the smaller of the next run record and the pending file record is
    // returned. The result is false-free only when both are exhausted.
    const bool runLeft = t->readPos < t->runCount;
    if (!runLeft && !t->haveFile) return true;
    *more = true;
    if (runLeft) {
        const TMPREC& r = t->run[t->readPos];
        if (!t->haveFile || recLess(r, t->runText + r.offset, t->fileRec, t->fileText)) {
            *rec = r;
            *text = t->runText + r.offset;
            ++t->readPos;
            return true;
        }
    }
    *rec = t->fileRec;
    // The file record's text is copied out, because the read-ahead below overwrites fileText.
    std::memcpy(t->outText, t->fileText, t->fileRec.length);
    *text = t->outText;
    return pairGet(&t->pair[t->sorted], &t->fileRec, t->fileText, &t->haveFile, st);
}

void cnetTmpClose(TMPCTL* t) {
    // Closes and frees whatever is open. The files stay on disk until cnetTmpDelete.
    for (TMPFILECTL& p : t->pair) {
        for (TMPIO* f : {&p.rec, &p.text}) {
            if (f->fd >= 0) close(f->fd);
            f->fd = -1;
            std::free(f->buf);
            f->buf = nullptr;
        }
    }
    std::free(t->run);
    std::free(t->runText);
    t->run = nullptr;
    t->runText = nullptr;
    t->runCount = t->textUsed = 0;
    t->mode = 0;
}

bool cnetTmpDelete(const CNETDIRS* dirs, const char* name, CNETSTATUS* st) {
    bool ok = true;
    for (int k = 0; k < 3; ++k) {
        for (int j = 0; j < 2; ++j) {
            char path[CNET_PATH_MAX];
            cnetTmpName(path, dirs, name, k, j);
            // A file that may be there (its look failed) is removed too.
            if (cnetLook(path, false) == CNET_LOOK_ABSENT) continue;
            if (cnetFileOpRefused("delete", path) != 0 ||
                (unlink(path) != 0 && errno != ENOENT)) {
                cnetSetStatus(st, CNET_RC_DELETE, 830, path);
                ok = false;
            }
        }
    }
    return ok;
}
