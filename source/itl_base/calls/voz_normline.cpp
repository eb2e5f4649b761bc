// voz_normline.cpp -- line, word and document normalisation and the
// reverse conversion of the call layer.
//
// A document is walked line by line (the code page's newline ends a line).
// Lines that strip to nothing add nothing; the others are converted one
// after another into one unit string. Where two lines meet, a blank unit is
// put between them where a word of letters or a number stands on either
// side, as a reader sees the words apart, except where a character of a
// script written without spaces between words (Han, kana) stands on both
// sides: there the lines join directly, so that a word broken at the line
// end stays whole (vozReadingPartsLines; the readings before joined
// directly unless a single-byte letter stood on one side, so that a number
// ending a line and one starting the next were one word). Punctuation on
// both sides joins directly too: it parts the words anyway. A full stop
// that ends a directly joined line gets mark 9, so that the indexer still
// sees the sentence end. In the reading that parts line words
// (vozReadingPartsLineWords) a line end is the blank a reader sees between
// two words of every script written with blanks: a digit is a part under
// every word rule, so is Hangul, which no longer counts as a script
// without spaces; between two Hangul syllables the next line's first
// takes the joined form that a blank on one line gives it.
// What the rule asks of a line end's two edges (their units and classes)
// costs a character's conversion; one document's joints keep the answers
// by edge (JointMemo), so that the line ends of a document, which repeat a
// few edges, mostly ask none. vozLineJoint alone keeps nothing.
#include "calls/voz_normline.hpp"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "characters/voz_cut.hpp"

namespace {

constexpr uint8_t kLineStripMask = 0x7F;  // every mode bit but 0x80

// Converts [first, last) into out + *used (room up to cap), flat or with
// the creation parameters; the boundary map follows. False on failure,
// with *used raised by the bytes that were converted.
bool convertRun(VOZ_CPINFO cp, const uint8_t* first, const uint8_t* last,
                uint8_t mode, uint8_t* out, int32_t cap, int32_t* used,
                PTRDOCNORM* map, const GTRCREATEPARM* cparm, uint8_t* state) {
    int32_t len = cap - *used;
    const uint8_t ctl = mode & VOZ_NORM_CTL_AS_BLANK;
    int32_t rc;
    if (mode & VOZ_NORM_FLAT)
        rc = vozCHconvertFlat(cp, first, last, nullptr, ctl, out + *used,
                              &len, map, state, vozReadingOf(cparm));
    else
        rc = vozCHconvert(cp, first, last, nullptr, ctl, out + *used, &len,
                          map, cparm, state);
    if (len > 0) *used += len;
    return rc == VOZ_CH_DONE;
}

// Whether the unit is of a part under the word rule of the parameters
// (letters; with rule 1, an index's rule for documents, digits too). In
// the reading that parts line words digits under every rule, and the
// characters the converter joins across a blank (Hangul); in the reading
// that reads every script by its class the Hangul jamo too (scripts).
// (The units of single-byte characters, ASCII's among them, begin below
// 0x80 in the pages that write Hangul: no jamo.)
bool partOf(const VOZ_CPINFO& cp, const uint8_t* unit, int16_t width,
            const GTRCREATEPARM* cparm, bool words) {
    if (words)
        return vozIsAlphaNum(unit, width) || vozCHIsJoinUnit(cp, unit) != 0;
    const bool digits = cparm == nullptr || (cparm->codeInfo[3] & 1) != 0;
    return digits ? vozIsAlphaNum(unit, width) : vozIsAlpha(unit, width);
}

bool partUnit(const VOZ_CPINFO& cp, const uint8_t* unit, int16_t width,
              const GTRCREATEPARM* cparm, bool words, bool scripts) {
    return partOf(cp, unit, width, cparm, words) ||
           (scripts && unit[0] >= 0x80 &&
            vozCHIsHangulLetterUnit(cp, unit, width) != 0);
}

// What the line rule asks of an edge unit, one bit each in
// EdgeFacts::known (asked) and EdgeFacts::value (the answer).
enum : uint8_t {
    kHas = 1,       // next line: it has a first character (unit made)
    kPart = 2,      // partUnit
    kUnspaced = 4,  // vozCHIsUnspacedUnit
    kJoin = 8,      // last unit: vozCHIsJoinUnit
    kLetter = 16,   // vozCHIsFirstSBCSLetter, vozCHIsLastSBCSLetter
    kStop = 32,     // last unit: the full stop's unit (vozCHcmp)
};

struct EdgeFacts {
    uint8_t unit[VOZ_UNIT_MAX];  // the edge unit
    uint8_t known;
    uint8_t value;
};

// What the joints of one UTF-8 document learnt of their edges. Within one
// document (the code page, the control flag and the parameters stay) each
// answer is a function of the edge alone: the last unit's of its bytes
// (UTF-8's last-letter test reads the unit, not the byte before it), the
// next line's of its first byte where that is ASCII (an ASCII byte's unit
// and class are its own: the converter looks no further). Most line ends
// repeat a few such edges, so most joints make no unit. Filled on demand;
// the blank unit is kept once it is known to be written whole.
struct JointMemo {
    EdgeFacts last[128];   // by a hash of the unit, the unit compared
    EdgeFacts first[128];  // by the ASCII byte
    uint8_t blank[VOZ_UNIT_MAX];
    int8_t blankKept;      // 0 not yet made, 1 kept, -1 made each time
    void clear() {
        for (EdgeFacts& f : last) f.known = 0;
        for (EdgeFacts& f : first) f.known = 0;
        blankKept = 0;
    }
};

// The two edges of one line end and what the rule asked of them, from the
// memo where there is one and the edge is kept in it.
class LineEdges {
public:
    LineEdges(const VOZ_CPINFO& cp, uint8_t ctl, const uint8_t* first,
              const uint8_t* last, const VozPrevLine& prev,
              const uint8_t* lastUnit, const GTRCREATEPARM* cparm,
              uint8_t state, int16_t width, JointMemo* memo)
        : cp(cp), ctl(ctl), first(first), last(last), prev(prev),
          lastUnit(lastUnit), cparm(cparm), state(state), width(width),
          reading(vozReadingOf(cparm)),
          words(vozReadingPartsLineWords(reading)),
          scripts(vozReadingReadsScripts(reading)),
          utf8(cp.code == VOZ_CP_UTF8 || cp.code == VOZ_CP_UTF8TURKEY) {
        lastFacts_ = &ownLast_;
        firstFacts_ = &ownFirst_;
        ownLast_.known = ownFirst_.known = 0;
        if (memo == nullptr || !utf8 || state != 0) return;
        EdgeFacts& l = memo->last[(lastUnit[0] ^ lastUnit[1] ^
                                   (lastUnit[2] << 3)) & 127];
        if (l.known == 0 || memcmp(l.unit, lastUnit, 3) != 0) {
            memcpy(l.unit, lastUnit, 3);
            l.known = 0;
        }
        lastFacts_ = &l;
        if (*first < 0x80) firstFacts_ = &memo->first[*first];
    }

    bool lastIs(uint8_t fact) {
        EdgeFacts& f = *lastFacts_;
        if ((f.known & fact) == 0) learn(f, fact, lastFact(fact));
        return (f.value & fact) != 0;
    }
    // kPart and kUnspaced REQUIRE firstIs(kHas).
    bool firstIs(uint8_t fact) {
        EdgeFacts& f = *firstFacts_;
        if ((f.known & fact) == 0) learn(f, fact, firstFact(f, fact));
        return (f.value & fact) != 0;
    }
    // The next line's first unit; REQUIRES firstIs(kHas).
    const uint8_t* firstUnit() const { return firstFacts_->unit; }

    const VOZ_CPINFO& cp;
    const uint8_t ctl;
    const uint8_t* const first;
    const uint8_t* const last;
    const VozPrevLine& prev;
    const uint8_t* const lastUnit;
    const GTRCREATEPARM* const cparm;
    const uint8_t state;
    const int16_t width;
    const uint8_t reading;
    const bool words;
    const bool scripts;
    const bool utf8;

private:
    static void learn(EdgeFacts& f, uint8_t fact, bool yes) {
        if (f.known == 0) f.value = 0;
        f.known |= fact;
        if (yes) f.value |= fact;
    }
    // The asking itself stays out of line: most joints find every answer
    // in the memo, and lastIs and firstIs then cost a test each.
    [[gnu::noinline]] bool lastFact(uint8_t fact) const {
        switch (fact) {
            case kPart:
                return partUnit(cp, lastUnit, width, cparm, words, scripts);
            case kUnspaced:
                return vozCHIsUnspacedUnit(cp, lastUnit, width, reading) != 0;
            case kJoin: return vozCHIsJoinUnit(cp, lastUnit) != 0;
            case kLetter: {
                uint8_t lastState = state;
                return vozCHIsLastSBCSLetter(cp, prev.last[-1], lastUnit,
                                             width, ctl, cparm,
                                             &lastState) != 0;
            }
            default:
                return vozCHcmp(cp, lastUnit, cp.sentenceEnd[2], cparm) == 0;
        }
    }
    [[gnu::noinline]] bool firstFact(EdgeFacts& f, uint8_t fact) const {
        switch (fact) {
            case kHas:
                return vozCHfirstUnit(cp, first, last, ctl, cparm, state,
                                      f.unit) != 0;
            case kPart:
                return partUnit(cp, f.unit, width, cparm, words, scripts);
            case kUnspaced:
                return vozCHIsUnspacedUnit(cp, f.unit, width, reading) != 0;
            default: {
                uint8_t firstState = state;
                const uint8_t* next = nullptr;
                return vozCHIsFirstSBCSLetter(cp.code, first, &next, last,
                                              nullptr, ctl, cparm,
                                              &firstState) != 0;
            }
        }
    }

    EdgeFacts ownLast_;
    EdgeFacts ownFirst_;
    EdgeFacts* lastFacts_;
    EdgeFacts* firstFacts_;
};

// Whether the line end between the units written so far (lastUnit their
// last) and the line [first, last) is a blank; prev is the line before.
// In the reading that parts lines, it is one
// where a part (a word of letters or a number) stands on either side,
// unless both sides are of scripts written without spaces. Between two
// characters of no part (punctuation, symbols) the lines join directly, as
// before: the blank would stand inside their stretch and take a position
// there, which the lines walked one at a time cannot count.
// In the reading that reads every script by its class, a full-width digit
// or Latin letter is set as the Han and kana around it: where both sides
// are of scripts without spaces, these included, the lines join directly,
// also where the readings before parted them (a single-byte letter's
// unit). Whether a letter's or digit's unit was full-width only the text
// tells; it is looked at only where the other side could join.
bool partsLines(LineEdges& e) {
    const VOZ_CPINFO& cp = e.cp;
    const VozPrevLine& prev = e.prev;
    if (vozReadingPartsLines(e.reading)) {
        const bool lastPart = e.lastIs(kPart);
        bool lastUnspaced = e.lastIs(kUnspaced);
        // UTF-8 tells an ASCII character at a line's edge by its byte (an
        // ASCII letter or digit ends and starts most lines of Latin text);
        // a full-width form there is asked first.
        bool lastMaybeWide =
            e.scripts && lastPart && !lastUnspaced &&
            !(e.utf8 && prev.last[-1] < 0x80) &&
            vozCHmayBeWideAlnumUnit(cp, e.lastUnit, e.width) != 0;
        if (lastMaybeWide && e.utf8) {
            lastMaybeWide = false;
            lastUnspaced = vozCHIsWideAlnumLast(cp, prev.first, prev.last,
                                                e.ctl, e.cparm,
                                                prev.state) != 0;
        }
        // A word or number of a spaced script ends the line: whatever
        // follows, the line end parts it (the next line's unit unmade).
        if (lastPart && !lastUnspaced && !lastMaybeWide) return true;
        if (e.firstIs(kHas)) {
            // The next line's side is asked only where the last could join.
            bool firstUnspaced = false;
            if (lastUnspaced || lastMaybeWide) {
                firstUnspaced = e.firstIs(kUnspaced);
                if (e.scripts && !firstUnspaced &&
                    !(e.utf8 && *e.first < 0x80) &&
                    vozCHmayBeWideAlnumUnit(cp, e.firstUnit(), e.width) != 0)
                    firstUnspaced =
                        vozCHIsWideAlnumFirst(cp, e.first, e.last, e.ctl,
                                              e.cparm, e.state) != 0;
            }
            if (lastMaybeWide)
                lastUnspaced = firstUnspaced &&
                               vozCHIsWideAlnumLast(cp, prev.first, prev.last,
                                                    e.ctl, e.cparm,
                                                    prev.state) != 0;
            const bool unspaced = lastUnspaced && firstUnspaced;
            if (unspaced && e.scripts) return false;
            if (!unspaced && (lastPart || e.firstIs(kPart))) return true;
        } else if (lastPart && !lastUnspaced) {
            return true;
        }
    }
    // Where the readings before parted two lines, every reading does.
    return e.firstIs(kLetter) || e.lastIs(kLetter);
}

VozLineJoint jointOf(LineEdges& e, bool join) {
    // Two characters the converter joins across a blank (Hangul): the
    // line end gives what that blank gives, the joined form of the next.
    if (join && e.words && e.lastIs(kJoin) && e.firstIs(kHas)) {
        uint8_t firstUnit[VOZ_UNIT_MAX];
        memcpy(firstUnit, e.firstUnit(), sizeof firstUnit);
        if (vozCHjoinUnit(e.cp, e.lastUnit, firstUnit) != 0)
            return VozLineJoint::Joined;
    }
    return partsLines(e) ? VozLineJoint::Blank : VozLineJoint::Direct;
}

}  // namespace

VozLineJoint vozLineJoint(VOZ_CPINFO cp, uint8_t ctl, const uint8_t* first,
                          const uint8_t* last, const VozPrevLine& prev,
                          const uint8_t* lastUnit, const GTRCREATEPARM* cparm,
                          uint8_t state, bool join) {
    LineEdges e(cp, ctl, first, last, prev, lastUnit, cparm, state,
                vozCHlen(cp), nullptr);
    return jointOf(e, join);
}

namespace {

// Writes the blank unit at out (width bytes): the memo's copy once one
// making was seen to write every byte the same from two fillings.
void putBlank(const VOZ_CPINFO& cp, uint8_t* out, int16_t width,
              const GTRCREATEPARM* cparm, JointMemo* memo) {
    if (memo->blankKept == 0) {
        uint8_t a[8];
        uint8_t b[8];
        memset(a, 0, sizeof a);
        memset(b, 0xFF, sizeof b);
        vozCHcpy(cp, a, cp.blank, cparm);
        vozCHcpy(cp, b, cp.blank, cparm);
        memo->blankKept = memcmp(a, b, (size_t)width) == 0 ? 1 : -1;
        if (memo->blankKept == 1) memcpy(memo->blank, a, (size_t)width);
    }
    if (memo->blankKept == 1) memcpy(out, memo->blank, (size_t)width);
    else vozCHcpy(cp, out, cp.blank, cparm);
}

// Puts the joint between the units written so far (used bytes) and the
// line [first, last): a blank unit or nothing, then mark 9 on a full stop
// that now ends the units; prev is the line before. True when the line's
// first unit, once converted, is to take its joined form.
bool joinLines(const VOZ_CPINFO& cp, uint8_t mode, const uint8_t* first,
               const uint8_t* last, const VozPrevLine& prev, uint8_t* out,
               int32_t cap, int32_t* used, const GTRCREATEPARM* cparm,
               uint8_t state, int16_t width, JointMemo* memo) {
    uint8_t* lastUnit = out + *used - width;
    LineEdges e(cp, mode & VOZ_NORM_CTL_AS_BLANK, first, last, prev, lastUnit,
                cparm, state, width, memo);
    switch (jointOf(e, (mode & VOZ_NORM_FLAT) == 0)) {
        case VozLineJoint::Joined:
            return true;
        case VozLineJoint::Blank:
            // Each joint replaces at least one newline byte, so the blank
            // fits the buffer's size of text length times unit width.
            if (cap - *used < width) return false;
            putBlank(cp, out + *used, width, cparm, memo);
            *used += width;
            return false;
        case VozLineJoint::Direct:
            break;
    }
    if (e.lastIs(kStop))
        vozCHmarkUnit_Set('L', lastUnit, VOZ_MARK_LINE_STOP, width);
    return false;
}

// Every boundary entry not served yet points at `end`.
void settleBounds(PTRDOCNORM* map, uint8_t* end) {
    if (map == nullptr) return;
    for (VOZ_DOCNORMLIST& l : map->list) {
        for (; l.cursor < l.count; ++l.cursor) l.outAddr[l.cursor] = end;
    }
}

}  // namespace

void vozNormalizeLine(VOZ_CPINFO cp, const uint8_t* text, int32_t length,
                      uint8_t* out, int32_t outSize, int32_t* outLen,
                      uint8_t mode, const GTRCREATEPARM* cparm,
                      GTRSTATUS* st) {
    *outLen = 0;
    const uint8_t* first = nullptr;
    const uint8_t* last = nullptr;
    uint8_t state = 0;
    if (text != nullptr && length > 0)
        vozCHstripBlank(text, text + length, cp.code,
                        mode & (VOZ_NORM_STRIP_LEADING |
                                VOZ_NORM_STRIP_TRAILING),
                        &first, &last, &state, vozReadingOf(cparm));
    if (first == nullptr || last <= first) {
        if (outSize > 0) out[0] = 0;
        return;
    }
    int32_t used = 0;
    if (!convertRun(cp, first, last, mode, out, outSize > 0 ? outSize : 0,
                    &used, nullptr, cparm, &state)) {
        *outLen = used;
        voz_setStatus(st, VOZ_RC_CHARNORM, VOZ_EC_NORM_CONVERT);
        return;
    }
    *outLen = used;
}

void vozNormalizeWord(uint8_t code, const uint8_t* word, int32_t length,
                      uint8_t* out, int32_t outSize, int32_t* outLen,
                      int32_t mode, const GTRCREATEPARM* cparm,
                      GTRSTATUS* st) {
    voz_ClearStatus(st);
    VOZ_CPINFO cp{};
    cp.callerCodePage = code;
    cp.code = code;
    vozCHsetCPInfo(&cp);
    vozNormalizeLine(cp, word, length, out, outSize, outLen,
                     mode == 1 ? VOZ_NORM_TEXT : VOZ_NORM_ITEM, cparm, st);
}

void vozNormalizeDoc(const uint8_t* text, int32_t length, VOZ_CPINFO cp,
                     uint8_t mode, uint8_t** units, int32_t* unitLen,
                     PTRDOCNORM* bounds, const GTRCREATEPARM* cparm,
                     GTRSTATUS* st) {
    *unitLen = 0;
    if (text == nullptr || length < 0) length = 0;
    const int64_t want = (int64_t)length * vozCHlen(cp) + 16;
    const int32_t cap = want <= INT32_MAX ? (int32_t)want : 0;
    uint8_t* buf = cap > 0 ? static_cast<uint8_t*>(realloc(*units, (size_t)cap))
                           : nullptr;
    if (buf == nullptr) {
        voz_setStatus(st, VOZ_RC_MEMORY, VOZ_EC_NORMDOC_MEMORY);
        return;
    }
    *units = buf;
    const uint8_t* p = text;
    const uint8_t* const end = text + length;
    const uint8_t reading = vozReadingOf(cparm);
    // Whether the shift characters a line's stripped end holds are
    // followed (EBCDIC alone has them; the readings before 5 did not).
    const bool shifts =
        vozReadingPartsLines(reading) && vozCPisEbcdic(cp.code);
    uint8_t state = 0;
    const uint8_t* first = nullptr;
    const uint8_t* last = nullptr;
    if (length > 0 && (mode & VOZ_NORM_STRIP_LEADING)) {
        vozCHstripBlank(p, end, cp.code, VOZ_NORM_STRIP_LEADING, &first,
                        &last, &state, reading);
        p = first != nullptr ? first : end;
    }
    int32_t used = 0;
    VozPrevLine prev{nullptr, nullptr, 0};
    const int16_t width = vozCHlen(cp);
    JointMemo memo;   // cleared at the first joint: one line needs none
    bool memoClear = false;
    while (p < end) {
        const void* nl = memchr(p, cp.newline, (size_t)(end - p));
        const uint8_t* lineEnd = nl != nullptr ? (const uint8_t*)nl : end;
        vozCHstripBlank(p, lineEnd, cp.code, mode & kLineStripMask, &first,
                        &last, &state, reading);
        if (first != nullptr && last > first) {
            bool joined = false;
            if (used > 0) {
                if (!memoClear) {
                    memo.clear();
                    memoClear = true;
                }
                joined = joinLines(cp, mode, first, last, prev, buf, cap,
                                   &used, cparm, state, width, &memo);
            }
            const VozPrevLine line{first, last, state};
            const int32_t lineAt = used;
            if (!convertRun(cp, first, last, mode, buf, cap, &used, bounds,
                            cparm, &state)) {
                *unitLen = used;
                voz_setStatus(st, VOZ_RC_CHARNORM, VOZ_EC_NORM_CONVERT);
                return;
            }
            if (joined && used - lineAt >= width)
                vozCHjoinUnit(cp, buf + lineAt - width, buf + lineAt);
            prev = line;
            // The shift characters stripped from the line's end count.
            if (shifts)
                state = vozCHshiftStateAfter(cp.code, last, lineEnd, state);
        }
        p = lineEnd < end ? lineEnd + 1 : end;
        if (p < end && (mode & VOZ_NORM_STRIP_LEADING)) {
            vozCHstripBlank(p, end, cp.code, VOZ_NORM_STRIP_LEADING, &first,
                            &last, &state, reading);
            p = first != nullptr ? first : end;
        }
    }
    *unitLen = used;
    settleBounds(bounds, buf + used);
}

bool vozUnnormalizeUnits(VOZ_CPINFO cp, const uint8_t* units, int32_t length,
                         uint8_t* out, int32_t outSize, int32_t* outLen,
                         uint8_t flag, int32_t errcode, GTRSTATUS* st) {
    *outLen = 0;
    if (length <= 0) return true;
    if (units == nullptr || out == nullptr) {
        voz_setStatus(st, VOZ_RC_CHARNORM, errcode);
        return false;
    }
    uint8_t state = 0;
    int32_t written = 0;
    const int32_t cap = outSize > 0 ? outSize : 0;
    const int32_t rc = vozCHunnormalize(cp, units, units + length, flag, out,
                                        cap, &written, &state);
    *outLen = written > 0 ? written : 0;
    if (rc != VOZ_CH_DONE) {
        voz_setStatus(st, VOZ_RC_CHARNORM, errcode);
        return false;
    }
    if (state != 0) {
        // The text ends inside a double-byte run: close it, if it fits.
        if (*outLen >= cap) {
            voz_setStatus(st, VOZ_RC_CHARNORM, errcode);
            return false;
        }
        out[(*outLen)++] = VOZ_SHIFT_IN;
    }
    return true;
}

void vozUnnormalizeLine(VOZ_CPINFO cp, const uint8_t* units, int32_t length,
                        uint8_t* out, int32_t outSize, int32_t* outLen,
                        uint8_t mode, GTRSTATUS* st) {
    vozUnnormalizeUnits(cp, units, length, out, outSize, outLen,
                        mode & VOZ_NORM_FLAT, VOZ_EC_UNNORM_CONVERT, st);
}
