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
bool partsLines(const VOZ_CPINFO& cp, uint8_t ctl, const uint8_t* first,
                const uint8_t* last, const VozPrevLine& prev,
                const uint8_t* lastUnit, const GTRCREATEPARM* cparm,
                uint8_t state) {
    const int16_t width = vozCHlen(cp);
    const uint8_t reading = vozReadingOf(cparm);
    if (vozReadingPartsLines(reading)) {
        const bool words = vozReadingPartsLineWords(reading);
        const bool scripts = vozReadingReadsScripts(reading);
        const bool lastPart =
            partUnit(cp, lastUnit, width, cparm, words, scripts);
        bool lastUnspaced =
            vozCHIsUnspacedUnit(cp, lastUnit, width, reading) != 0;
        // UTF-8 tells an ASCII character at a line's edge by its byte (an
        // ASCII letter or digit ends and starts most lines of Latin text);
        // a full-width form there is asked first.
        const bool utf8 =
            cp.code == VOZ_CP_UTF8 || cp.code == VOZ_CP_UTF8TURKEY;
        bool lastMaybeWide =
            scripts && lastPart && !lastUnspaced &&
            !(utf8 && prev.last[-1] < 0x80) &&
            vozCHmayBeWideAlnumUnit(cp, lastUnit, width) != 0;
        if (lastMaybeWide && utf8) {
            lastMaybeWide = false;
            lastUnspaced = vozCHIsWideAlnumLast(cp, prev.first, prev.last, ctl,
                                                cparm, prev.state) != 0;
        }
        // A word or number of a spaced script ends the line: whatever
        // follows, the line end parts it (the next line's unit unmade).
        if (lastPart && !lastUnspaced && !lastMaybeWide) return true;
        uint8_t firstUnit[VOZ_UNIT_MAX];
        if (vozCHfirstUnit(cp, first, last, ctl, cparm, state, firstUnit) !=
            0) {
            // The next line's side is asked only where the last could join.
            bool firstUnspaced = false;
            if (lastUnspaced || lastMaybeWide) {
                firstUnspaced =
                    vozCHIsUnspacedUnit(cp, firstUnit, width, reading) != 0;
                if (scripts && !firstUnspaced && !(utf8 && *first < 0x80) &&
                    vozCHmayBeWideAlnumUnit(cp, firstUnit, width) != 0)
                    firstUnspaced = vozCHIsWideAlnumFirst(cp, first, last, ctl,
                                                          cparm, state) != 0;
            }
            if (lastMaybeWide)
                lastUnspaced = firstUnspaced &&
                               vozCHIsWideAlnumLast(cp, prev.first, prev.last,
                                                    ctl, cparm,
                                                    prev.state) != 0;
            const bool unspaced = lastUnspaced && firstUnspaced;
            if (unspaced && scripts) return false;
            if (!unspaced &&
                (lastPart ||
                 partUnit(cp, firstUnit, width, cparm, words, scripts)))
                return true;
        } else if (lastPart && !lastUnspaced) {
            return true;
        }
    }
    // Where the readings before parted two lines, every reading does.
    uint8_t firstState = state;
    uint8_t lastState = state;
    const uint8_t* next = nullptr;
    return vozCHIsFirstSBCSLetter(cp.code, first, &next, last, nullptr, ctl,
                                  cparm, &firstState) != 0 ||
           vozCHIsLastSBCSLetter(cp, prev.last[-1], lastUnit, width, ctl,
                                 cparm, &lastState) != 0;
}

}  // namespace

VozLineJoint vozLineJoint(VOZ_CPINFO cp, uint8_t ctl, const uint8_t* first,
                          const uint8_t* last, const VozPrevLine& prev,
                          const uint8_t* lastUnit, const GTRCREATEPARM* cparm,
                          uint8_t state, bool join) {
    // Two characters the converter joins across a blank (Hangul): the
    // line end gives what that blank gives, the joined form of the next.
    if (join && vozReadingPartsLineWords(vozReadingOf(cparm)) &&
        vozCHIsJoinUnit(cp, lastUnit) != 0) {
        uint8_t firstUnit[VOZ_UNIT_MAX];
        if (vozCHfirstUnit(cp, first, last, ctl, cparm, state, firstUnit) != 0 &&
            vozCHjoinUnit(cp, lastUnit, firstUnit) != 0)
            return VozLineJoint::Joined;
    }
    return partsLines(cp, ctl, first, last, prev, lastUnit, cparm, state)
               ? VozLineJoint::Blank
               : VozLineJoint::Direct;
}

namespace {

// Puts the joint between the units written so far (used bytes) and the
// line [first, last): a blank unit or nothing, then mark 9 on a full stop
// that now ends the units. prevLast is the last raw byte of the previous
// line. True when the line's first unit, once converted, is to take its
// joined form.
bool joinLines(VOZ_CPINFO cp, uint8_t mode, const uint8_t* first,
               const uint8_t* last, const VozPrevLine& prev, uint8_t* out,
               int32_t cap, int32_t* used, const GTRCREATEPARM* cparm,
               uint8_t state) {
    const int16_t width = vozCHlen(cp);
    const uint8_t ctl = mode & VOZ_NORM_CTL_AS_BLANK;
    uint8_t* lastUnit = out + *used - width;
    switch (vozLineJoint(cp, ctl, first, last, prev, lastUnit, cparm,
                         state, (mode & VOZ_NORM_FLAT) == 0)) {
        case VozLineJoint::Joined:
            return true;
        case VozLineJoint::Blank:
            // Each joint replaces at least one newline byte, so the blank
            // fits the buffer's size of text length times unit width.
            if (cap - *used < width) return false;
            vozCHcpy(cp, out + *used, cp.blank, cparm);
            *used += width;
            return false;
        case VozLineJoint::Direct:
            break;
    }
    if (vozCHcmp(cp, lastUnit, cp.sentenceEnd[2], cparm) == 0)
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
    const bool parts = vozReadingPartsLines(reading);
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
    while (p < end) {
        const void* nl = memchr(p, cp.newline, (size_t)(end - p));
        const uint8_t* lineEnd = nl != nullptr ? (const uint8_t*)nl : end;
        vozCHstripBlank(p, lineEnd, cp.code, mode & kLineStripMask, &first,
                        &last, &state, reading);
        if (first != nullptr && last > first) {
            const bool joined =
                used > 0 && joinLines(cp, mode, first, last, prev, buf, cap,
                                      &used, cparm, state);
            const VozPrevLine line{first, last, state};
            const int32_t lineAt = used;
            if (!convertRun(cp, first, last, mode, buf, cap, &used, bounds,
                            cparm, &state)) {
                *unitLen = used;
                voz_setStatus(st, VOZ_RC_CHARNORM, VOZ_EC_NORM_CONVERT);
                return;
            }
            if (joined && used - lineAt >= vozCHlen(cp))
                vozCHjoinUnit(cp, buf + lineAt - vozCHlen(cp), buf + lineAt);
            prev = line;
            // The shift characters stripped from the line's end count.
            if (parts)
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
