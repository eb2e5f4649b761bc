// voz_pointhit.cpp -- vozPointHitPart, the walk that turns hit positions
// into byte offsets (see voz_gtrhit.hpp).
//
// The walk must count exactly as the indexer does: the text is taken line
// by line as the document normalisation takes it (blanks stripped from the
// start of the text and of every line with mode bit 0x80, each line stripped
// at both ends with the other bits), and each line is cut into runs by the
// raw cutting of the index's word rule. A run of n positions that holds no
// hit start and no hit end is passed in one step; otherwise it is stepped
// character by character.
//
// Where the document normalisation puts a blank unit between two lines
// (vozLineJoint), it takes a position when it stands inside a stretch of
// other characters, with no run on either side; in the reading that parts
// line words (a number at a line end beside the next line's under the word
// rule 0, Hangul beside punctuation) the walk counts it there too.
//
// Invariants of the two cursors over the hits (ascending by position):
//   sx: every hit before sx got its start or was passed over for good
//       (its position lay before the text);
//   ex: every hit before ex got its end.
// A hit gets its start when the counter equals its position, before the
// character is counted, and its end when the counter, after the character,
// equals its position plus its length.
#include <cstring>

#include "calls/voz_gtrhit.hpp"
#include "calls/voz_normline.hpp"
#include "calls/voz_rawcut.hpp"
#include "characters/voz_cut.hpp"

namespace {

constexpr uint8_t kLineStripMask = 0x7F;  // every mode bit but 0x80

struct Walk {
    const uint8_t* text;     // offsets are counted from here
    const GTRCREATEPARM* cparm;
    uint8_t code;
    uint8_t ctl;             // mode bit 0x40, handed to every step
    int64_t counter;         // number of the next position
    int32_t n;
    const OCC* hits;
    HITOFFSET* off;
    int32_t sx = 0;
    int32_t ex = 0;

    int64_t endOf(int32_t i) const {
        return static_cast<int64_t>(hits[i].pos) + hits[i].len;
    }

    void advanceEnds() {
        while (ex < n && off[ex].end != -1) ++ex;
    }

    // Starts of the hits at the counter; the character begins at `at`.
    void noteStarts(const uint8_t* at) {
        for (; sx < n && hits[sx].pos <= counter; ++sx) {
            if (hits[sx].pos != counter || off[sx].start != -1) continue;
            off[sx].start = static_cast<int32_t>(at - text);
            if (hits[sx].len == 0) off[sx].end = off[sx].start;
        }
    }

    // Ends of the hits at the counter; the character ended just before
    // `behind`.
    void noteEnds(const uint8_t* behind) {
        for (int32_t i = ex; i < n && hits[i].pos < counter; ++i) {
            if (off[i].end == -1 && endOf(i) == counter)
                off[i].end = static_cast<int32_t>(behind - text);
        }
        advanceEnds();
    }

    // Steps the run [from, partEnd) of `count` positions one character at
    // a time, as the cutting stepped it; characters before partStart
    // (blanks and shift characters that the cutting skipped) count
    // nothing, nor do shift characters and the characters a word holds
    // without a position (the soft hyphen, the blanks the converter drops
    // between two characters it joins).
    void stepRun(const uint8_t* from, const uint8_t* partStart,
                 const uint8_t* partEnd, uint8_t state) {
        VozRawStepper stepper(code, ctl, cparm, partEnd);
        const uint8_t* p = from;
        while (p < partEnd) {
            const uint8_t* q = nullptr;
            const char cls = stepper.step(p, &q, nullptr, &state);
            if (p >= partStart && cls != VOZ_CLASS_SHIFT &&
                cls != VOZ_CLASS_JOIN) {
                noteStarts(p);
                ++counter;
                noteEnds(q);
            }
            p = q;
        }
    }

    // One run of `count` positions cut from `from` (shift state `state`).
    void run(const uint8_t* from, const uint8_t* partStart,
             const uint8_t* partEnd, int32_t count, uint8_t state) {
        while (sx < n && hits[sx].pos < counter) ++sx;  // before the text
        const int64_t behind = counter + count;
        if ((sx == n || hits[sx].pos >= behind) &&
            (ex == n || hits[ex].pos >= behind)) {
            counter = behind;
            return;
        }
        stepRun(from, partStart, partEnd, state);
    }

    // Cuts one stripped line [first, last) into runs; *lastPart and
    // *lastState are where its last part was cut from and the shift state
    // there.
    void line(const uint8_t* first, const uint8_t* last, uint8_t wordRule,
              uint8_t* state, const uint8_t** lastPart, uint8_t* lastState) {
        const VOZ_RAWCUT_FN cut = Func_CutIntoPartRaw[wordRule & 1];
        const uint8_t* p = first;
        while (p < last) {
            const uint8_t* ps = nullptr;
            const uint8_t* pe = nullptr;
            const uint8_t* next = nullptr;
            const uint8_t before = *state;
            const int32_t count = cut(p, last, nullptr, code, ctl, &ps, &pe,
                                      &next, cparm, state, nullptr);
            if (count > 0) {
                run(p, ps, pe, count, before);
                *lastPart = p;
                *lastState = before;
            }
            if (next <= p) break;
            p = next;
        }
    }
};

// The edge of a line the joint with the next one looks at.
struct LineEdge {
    bool held = false;             // a line was walked
    uint8_t unit[VOZ_UNIT_MAX];    // its last character's unit
    VozPrevLine line{nullptr, nullptr, 0};  // its stripped text
    bool run = false;              // its last character is of a run
};

bool isRunClass(char cls, uint8_t wordRule) {
    return cls == VOZ_CLASS_LETTER || ((wordRule & 1) && cls == VOZ_CLASS_DIGIT);
}

// The class of the first character of [p, end) that is no shift
// character, from shift state `state`.
char firstClass(uint8_t code, uint8_t ctl, const GTRCREATEPARM* cparm,
                const uint8_t* p, const uint8_t* end, uint8_t state) {
    while (p < end) {
        const uint8_t* next = nullptr;
        const char cls = vozCHpointNextChar(code, p, &next, end, nullptr, ctl,
                                            cparm, &state);
        if (cls != VOZ_CLASS_SHIFT || next == nullptr || next <= p) return cls;
        p = next;
    }
    return VOZ_CLASS_BLANK;
}

// The edge of the line ending at `last`, whose last part was cut from
// `from` in shift state `state`: its last character, stepped to.
void edgeOf(VOZ_CPINFO cp, uint8_t ctl, const GTRCREATEPARM* cparm,
            uint8_t wordRule, const VozPrevLine& line, const uint8_t* from,
            uint8_t state, LineEdge* edge) {
    const uint8_t* const last = line.last;
    edge->held = false;
    const uint8_t* at = nullptr;
    uint8_t atState = state;
    char atClass = VOZ_CLASS_BLANK;
    for (const uint8_t* p = from; p != nullptr && p < last;) {
        const uint8_t* next = nullptr;
        const uint8_t before = state;
        const char cls = vozCHpointNextChar(cp.code, p, &next, last, nullptr,
                                            ctl, cparm, &state);
        if (cls != VOZ_CLASS_SHIFT) {
            at = p;
            atState = before;
            atClass = cls;
        }
        if (next == nullptr || next <= p) break;
        p = next;
    }
    if (at == nullptr ||
        vozCHfirstUnit(cp, at, last, ctl, cparm, atState, edge->unit) == 0)
        return;
    edge->held = true;
    edge->line = line;
    edge->run = isRunClass(atClass, wordRule);
}

// The start of the next line from p on: with mode bit 0x80 its leading
// blanks are skipped (end when nothing but blanks is left).
const uint8_t* lineStart(const uint8_t* p, const uint8_t* end, uint8_t code,
                         uint8_t mode, uint8_t reading, uint8_t* state) {
    if (p >= end || (mode & 0x80) == 0) return p;
    const uint8_t* first = nullptr;
    const uint8_t* last = nullptr;
    vozCHstripBlank(p, end, code, 0x80, &first, &last, state, reading);
    return first != nullptr ? first : end;
}

}  // namespace

void vozPointHitPart(const uint8_t* text, int32_t length,
                     const GTRCREATEPARM* cparm, uint8_t code, uint8_t mode,
                     uint8_t wordRule, int32_t* counter, int32_t hitCount,
                     const OCC* hits, HITOFFSET* offsets, int32_t* firstOpen) {
    Walk w{text, cparm, code, static_cast<uint8_t>(mode & 0x40), *counter,
           hitCount > 0 ? hitCount : 0, hits, offsets};
    if (text == nullptr || length < 0) length = 0;
    const uint8_t* const end = text + length;
    VOZ_CPINFO cp{};
    cp.code = code;
    vozCHsetCPInfo(&cp);
    const uint8_t reading = vozReadingOf(cparm);
    const bool words = vozReadingPartsLineWords(reading);
    LineEdge edge;
    uint8_t state = 0;
    const uint8_t* p = lineStart(text, end, code, mode, reading, &state);
    w.advanceEnds();
    while (p < end && w.ex < w.n) {
        const void* nl = memchr(p, cp.newline, static_cast<size_t>(end - p));
        const uint8_t* lineEnd = nl != nullptr ? static_cast<const uint8_t*>(nl)
                                               : end;
        const uint8_t* first = nullptr;
        const uint8_t* last = nullptr;
        vozCHstripBlank(p, lineEnd, code, mode & kLineStripMask, &first, &last,
                        &state, reading);
        if (first != nullptr && last > first) {
            // A blank unit between two lines inside a stretch.
            if (words && edge.held && !edge.run &&
                !isRunClass(firstClass(code, w.ctl, cparm, first, last, state),
                            wordRule) &&
                vozLineJoint(cp, w.ctl, first, last, edge.line, edge.unit,
                             cparm, state, true) == VozLineJoint::Blank) {
                w.noteStarts(first);
                ++w.counter;
                w.noteEnds(edge.line.last);
            }
            const VozPrevLine line{first, last, state};
            const uint8_t* lastPart = nullptr;
            uint8_t lastState = state;
            w.line(first, last, wordRule, &state, &lastPart, &lastState);
            if (words)
                edgeOf(cp, w.ctl, cparm, wordRule, line, lastPart, lastState,
                       &edge);
            // As the document normalisation of the reading counts it.
            if (vozReadingPartsLines(reading))
                state = vozCHshiftStateAfter(code, last, lineEnd, state);
        }
        p = lineStart(lineEnd < end ? lineEnd + 1 : end, end, code, mode,
                      reading, &state);
    }
    if (firstOpen != nullptr) *firstOpen = w.ex;
    for (int32_t i = 0; i < w.n; ++i) {
        if (offsets[i].start == -1 && offsets[i].end != -1) offsets[i].start = 0;
        else if (offsets[i].start != -1 && offsets[i].end == -1)
            offsets[i].end = length;
    }
    *counter = w.counter <= INT32_MAX ? static_cast<int32_t>(w.counter)
                                      : INT32_MAX;
}
