// cnet_reading.cpp -- the character reading of a dictionary's words, and
// for a dictionary that recorded none, its decision from the words
// (cnet_reading.hpp says why the words tell it).
#include "cnet_reading.hpp"

#include <pthread.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <tuple>

#include "calls/voz_wordcalls.hpp"
#include "cos_utf8.hpp"
#include "cnet_def.hpp"
#include "files/voz_bigendian.hpp"
#include "files/voz_records.hpp"

namespace {

// Each character's unit as the earlier reading normalises it inside a
// word ("A" c "A"). A character that reading gave no unit of its own
// inside a word (a control read as the blank) cannot show in a word and
// is left out.
std::vector<CNETEARLIERUNIT> makeUnits() {
    std::vector<CNETEARLIERUNIT> units;
    for (const uint32_t c : VOZ_EARLIER_ONLY_CHARACTERS) {
        uint8_t word[8] = {'A'};
        size_t n = 1 + cosUtf8Encode(c, word + 1);
        word[n++] = 'A';
        uint8_t out[32];
        int32_t len = 0;
        GTRSTATUS gs;
        std::memset(&gs, 0, sizeof gs);
        GTRnormalizeWordRead(34, VOZ_READING_EARLIER_KEPT, word, static_cast<int32_t>(n),
                             out, static_cast<int32_t>(sizeof out), &len, 1, &gs);
        if (gs.retcode != 0 || len != 9) continue;
        CNETEARLIERUNIT u;
        u.character = c;
        std::memcpy(u.unit.data(), out + 3, 3);
        units.push_back(u);
    }
    return units;
}

// The first bytes of those units: most units of a word (those of ASCII
// letters and digits among them) start with none of them, and are passed
// over at one look.
struct FirstBytes {
    bool is[256] = {};
    FirstBytes() {
        for (const CNETEARLIERUNIT& u : cnetEarlierOnlyUnits()) is[u.unit[0]] = true;
    }
};

bool holdsEarlierOnlyUnit(const uint8_t* text, uint32_t len) {
    static const FirstBytes first;
    const std::vector<CNETEARLIERUNIT>& units = cnetEarlierOnlyUnits();
    for (uint32_t i = 0; i + 3 <= len; i += 3) {
        if (!first.is[text[i]]) continue;
        for (const CNETEARLIERUNIT& u : units)
            if (std::memcmp(text + i, u.unit.data(), 3) == 0) return true;
    }
    return false;
}

// The identity of the files a decision was made from.
using FileKey = std::tuple<uint64_t, uint64_t, int64_t, int64_t, int64_t, int64_t, int64_t>;
using SetKey = std::pair<FileKey, FileKey>;

bool fileKey(const CNETFILE& f, FileKey* key) {
    struct stat s;
    if (f.fp == nullptr || fstat(fileno(f.fp), &s) != 0) return false;
    *key = FileKey(static_cast<uint64_t>(s.st_dev), static_cast<uint64_t>(s.st_ino),
                   static_cast<int64_t>(s.st_size), static_cast<int64_t>(s.st_mtim.tv_sec),
                   static_cast<int64_t>(s.st_mtim.tv_nsec),
                   static_cast<int64_t>(s.st_ctim.tv_sec),
                   static_cast<int64_t>(s.st_ctim.tv_nsec));
    return true;
}

// The decisions of the process, at most kKept of them (the oldest goes).
constexpr size_t kKept = 64;
std::mutex gs_decidedLock;
std::map<SetKey, std::pair<uint8_t, uint64_t>> gs_decided;  // reading, age
uint64_t gs_age = 0;

// A child of fork() has only the thread that forked: a lock another thread
// held at the fork would stay held in the child for good. The lock is
// taken around the fork and given back on both sides, so the child finds
// it free and the decisions whole.
void forkPrepare() { gs_decidedLock.lock(); }
void forkRelease() { gs_decidedLock.unlock(); }
struct ForkHandlers {
    ForkHandlers() { pthread_atfork(forkPrepare, forkRelease, forkRelease); }
} gs_forkHandlers;

bool recalled(const SetKey& key, uint8_t* reading) {
    std::lock_guard<std::mutex> hold(gs_decidedLock);
    auto it = gs_decided.find(key);
    if (it == gs_decided.end()) return false;
    *reading = it->second.first;
    return true;
}

void remember(const SetKey& key, uint8_t reading) {
    std::lock_guard<std::mutex> hold(gs_decidedLock);
    if (gs_decided.size() >= kKept && gs_decided.count(key) == 0) {
        auto oldest = gs_decided.begin();
        for (auto it = gs_decided.begin(); it != gs_decided.end(); ++it)
            if (it->second.second < oldest->second.second) oldest = it;
        gs_decided.erase(oldest);
    }
    gs_decided[key] = {reading, ++gs_age};
}

// The texts of the word value file through a window of it: a compile
// writes the words' values in id order, so the texts of words read in id
// order are read in one pass of the file, a window at a time.
class ValueWindow {
public:
    explicit ValueWindow(CNETFILE* f) : f_(f), bytes_(kSize) {}
    // The `len` bytes at `offset`, valid until the next call; null after a
    // failed read (st set: 519 for bytes beyond the file).
    const uint8_t* at(uint64_t offset, uint32_t len, CNETSTATUS* st) {
        if (offset < start_ || offset + len > start_ + held_) {
            if (offset > f_->size || len > f_->size - offset) {
                cnetFileSeekRead(f_, static_cast<int64_t>(offset), bytes_.data(), len, st);
                return nullptr;
            }
            const uint64_t rest = f_->size - offset;
            const size_t take = rest < kSize ? static_cast<size_t>(rest) : kSize;
            if (!cnetFileSeekRead(f_, static_cast<int64_t>(offset), bytes_.data(), take, st))
                return nullptr;
            start_ = offset;
            held_ = take;
        }
        return bytes_.data() + (offset - start_);
    }

private:
    static constexpr size_t kSize = 65536;  // > the longest text
    CNETFILE* f_;
    std::vector<uint8_t> bytes_;
    uint64_t start_ = 0;
    uint64_t held_ = 0;
};

// Whether a live word of the set holds a unit of the first reading: the
// slots read in runs, the texts through a window of the value file.
bool anyWordEarlierOnly(CNETCTL* ctl, bool* found, CNETSTATUS* st) {
    *found = false;
    constexpr uint32_t kRun = 1024;
    static_assert(kRun * CNET_SLOT_SIZE <= 32768, "a run of slots fits its buffer");
    uint8_t slots[kRun * CNET_SLOT_SIZE];
    ValueWindow values(&ctl->f[CNET_WORD_VALUES]);
    const uint32_t count = ctl->head.wordCount;
    for (uint32_t first = 0; first < count; first += kRun) {
        const uint32_t n = count - first < kRun ? count - first : kRun;
        if (!cnetFileSeekRead(&ctl->f[CNET_WORD_SLOTS],
                              CNET_HEAD_SIZE + int64_t{first} * CNET_SLOT_SIZE, slots,
                              size_t{n} * CNET_SLOT_SIZE, st))
            return false;
        for (uint32_t i = 0; i < n; ++i) {
            const uint8_t* slot = slots + size_t{i} * CNET_SLOT_SIZE;
            if ((slot[16] & CNET_DELETED) != 0) continue;
            const uint32_t offset = voz_getBE32(slot);
            const uint32_t len = voz_getBE32(slot + 4);
            if (len > CNET_DEF_NORM_MAX) {
                cnetSetStatus(st, CNET_RC_INTEGRITY, 260, ctl->f[CNET_WORD_SLOTS].name);
                return false;
            }
            const uint8_t* text = values.at(offset, len, st);
            if (text == nullptr) return false;
            if (holdsEarlierOnlyUnit(text, len)) {
                *found = true;
                return true;
            }
        }
    }
    return true;
}

}  // namespace

void cnetForgetReadings() {
    std::lock_guard<std::mutex> hold(gs_decidedLock);
    gs_decided.clear();
}

const std::vector<CNETEARLIERUNIT>& cnetEarlierOnlyUnits() {
    static const std::vector<CNETEARLIERUNIT> units = makeUnits();
    return units;
}

namespace {

bool decide(CNETCTL* ctl, uint8_t* reading, CNETSTATUS* st) {
    *reading = ctl->head.reading;
    if (*reading != VOZ_READING_EARLIER) return true;
    *reading = VOZ_READING_TYPED_FIRST;
    if (ctl->head.codepage != 34 && ctl->head.codepage != 37) return true;
    SetKey key;
    const bool keyed = fileKey(ctl->f[CNET_WORD_SLOTS], &key.first) &&
                       fileKey(ctl->f[CNET_WORD_VALUES], &key.second);
    if (keyed && recalled(key, reading)) return true;
    bool earlierOnly = false;
    if (!anyWordEarlierOnly(ctl, &earlierOnly, st)) return false;
    *reading = earlierOnly ? VOZ_READING_EARLIER_KEPT : VOZ_READING_TYPED_FIRST;
    if (keyed) remember(key, *reading);
    return true;
}

}  // namespace

bool cnetReadingOf(CNETCTL* ctl, uint8_t* reading, CNETSTATUS* st) {
    if (!ctl->haveReading) {
        if (!decide(ctl, &ctl->reading, st)) return false;
        ctl->haveReading = true;
    }
    *reading = ctl->reading;
    return true;
}
