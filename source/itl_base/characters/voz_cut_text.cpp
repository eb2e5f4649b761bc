// voz_cut_text.cpp -- blank stripping of raw text, first blank unit, one
// character's unit, and the letter and script tests at the edges of a
// line.
//
// Blank stripping works on raw text of the code page: in the ASCII-based
// pages control bytes (and, on request, spaces and the wide blank) are blank,
// in UTF-8 every character the reading makes a blank is a wide blank;
// in EBCDIC bytes below 0x40 and 0xFF are, and 0x40 only outside a
// double-byte (shift-out) stretch, whose blank is the pair 40 40.
#include <cstring>

#include "characters/voz_cut.hpp"
#include "characters/voz_norm_dbcs.hpp"
#include "characters/voz_norm_ebcdic.hpp"
#include "characters/voz_norm_utf8.hpp"
#include "files/voz_records.hpp"

// ---- blank stripping -----------------------------------------------------------

static bool isWideAt(const uint8_t* p, const uint8_t* end,
                     const uint8_t* wide, int len) {
    return wide != nullptr && len > 1 && end - p >= len &&
           memcmp(p, wide, static_cast<size_t>(len)) == 0;
}

// The frame of both ASCII-based strippings: bytes up to blankLimit are
// blank (below it only, at the start, without VOZ_STRIP_LEADING_ALL), and
// so, where spaces are, are the wide blanks wideAt(p, end) and
// wideBefore(from, q) tell the length of (0: none) at p and ending at q.
template <class WideAt, class WideBefore>
static void stripBlankBy(const uint8_t* text, const uint8_t* end,
                         uint8_t option, const uint8_t** first,
                         const uint8_t** last, uint8_t blankLimit,
                         WideAt wideAt, WideBefore wideBefore) {
    *first = nullptr;
    *last = end;
    const uint8_t* p = text;
    if (option & VOZ_STRIP_LEADING_ALL) {
        while (p < end) {
            if (*p <= blankLimit) ++p;
            else if (const int n = wideAt(p, end)) p += n;
            else break;
        }
    } else {
        while (p < end && *p < blankLimit) ++p;
    }
    if (p >= end) {
        *last = nullptr;
        return;
    }
    *first = p;
    if (!(option & VOZ_STRIP_TRAILING)) return;
    const uint8_t* q = end;
    while (q > p) {
        if (q[-1] <= blankLimit) --q;
        else if (const int n = wideBefore(p, q)) q -= n;
        else break;
    }
    *last = q;
}

void vozStripBlank(const uint8_t* text, const uint8_t* end, uint8_t option,
                   const uint8_t** first, const uint8_t** last,
                   uint8_t blankLimit, const uint8_t* wideBlank,
                   int wideBlankLength) {
    const int len = wideBlankLength;
    stripBlankBy(
        text, end, option, first, last, blankLimit,
        [&](const uint8_t* p, const uint8_t* e) {
            return isWideAt(p, e, wideBlank, len) ? len : 0;
        },
        [&](const uint8_t* from, const uint8_t* q) {
            return q - from >= len && isWideAt(q - len, end, wideBlank, len)
                       ? len
                       : 0;
        });
}

// UTF-8: every character beyond ASCII that the converter makes the blank
// unit in the reading `reading` is a wide blank (in the earlier reading the
// ideographic space alone). A lead byte never stands inside another
// character, so a blank that ends at q is found by looking back two and
// three bytes. Such a blank neither starts nor ends with an ASCII byte,
// which most lines' edges are: those are not asked.
static void stripBlankUTF8(const uint8_t* text, const uint8_t* end,
                           uint8_t option, const uint8_t** first,
                           const uint8_t** last, uint8_t reading) {
    stripBlankBy(
        text, end, option, first, last, 0x20,
        [reading](const uint8_t* p, const uint8_t* e) {
            return *p < 0x80 ? 0 : vozUTF8blankAt(p, e, reading);
        },
        [reading](const uint8_t* from, const uint8_t* q) {
            if (q[-1] < 0x80) return 0;
            for (int n = 2; n <= 3; ++n)
                if (q - from >= n && vozUTF8blankAt(q - n, q, reading) == n)
                    return n;
            return 0;
        });
}

// Leading EBCDIC blanks; returns the first non-blank byte or end.
static const uint8_t* skipLeadingEbcdic(const uint8_t* text,
                                        const uint8_t* end, uint8_t option,
                                        uint8_t blank, const uint8_t* wide,
                                        uint8_t* state) {
    const uint8_t* p = text;
    if (!(option & VOZ_STRIP_LEADING_ALL)) {
        for (; p < end && (*p < 0x40 || *p == 0xFF); ++p) {
            if (*p == 0x0E && p > text) *state = 1;
        }
        return p;
    }
    while (p < end) {
        const uint8_t b = *p;
        if (b == 0x0E || b == 0x0F) {
            *state = b == 0x0E ? 1 : 0;
            ++p;
        } else if (b < 0x40 || b == 0xFF) {
            ++p;
        } else if (b == blank && *state == 0) {
            ++p;
        } else if (isWideAt(p, end, wide, 2)) {
            p += 2;
        } else {
            break;
        }
    }
    return p;
}

void vozStripBlankEbcdic(const uint8_t* text, const uint8_t* end,
                         uint8_t option, const uint8_t** first,
                         const uint8_t** last, uint8_t blankByte,
                         const uint8_t* wideBlank, uint8_t* shiftState) {
    uint8_t localState = 0;
    uint8_t* state = shiftState != nullptr ? shiftState : &localState;
    *first = nullptr;
    *last = end;
    const uint8_t* p = skipLeadingEbcdic(text, end, option, blankByte,
                                         wideBlank, state);
    if (p >= end) {
        *last = nullptr;
        return;
    }
    *first = p;
    if (!(option & VOZ_STRIP_TRAILING)) return;
    bool inDouble = false;  // walking backwards: 0x0F enters a stretch
    const uint8_t* q = end;
    while (q > p) {
        const uint8_t b = q[-1];
        if (b == 0x0E || b == 0x0F) {
            inDouble = b == 0x0F;
            --q;
        } else if (b < 0x40 || b == 0xFF) {
            --q;
        } else if (b == blankByte && !inDouble) {
            --q;
        } else if (q - p >= 2 && isWideAt(q - 2, end, wideBlank, 2)) {
            q -= 2;
        } else {
            break;
        }
    }
    *last = q;
}

void vozCHstripBlank(const uint8_t* text, const uint8_t* end, uint8_t code,
                     uint8_t option, const uint8_t** first,
                     const uint8_t** last, uint8_t* shiftState,
                     uint8_t reading) {
    if (vozCPisEbcdic(code)) {
        vozStripBlankEbcdic(text, end, option, first, last, 0x40,
                            raw_dbl_blank[code], shiftState);
        return;
    }
    if (vozCPisUTF8(code)) {
        stripBlankUTF8(text, end, option, first, last, reading);
        return;
    }
    const int len = vozCPisValid(code) ? vozCPwideBlankLength(code) : 0;
    vozStripBlank(text, end, option, first, last, 0x20,
                  len > 1 ? raw_dbl_blank[code] : nullptr, len > 1 ? len : 1);
}

uint8_t vozCHshiftStateAfter(uint8_t code, const uint8_t* from,
                             const uint8_t* to, uint8_t state) {
    if (!vozCPisEbcdic(code)) return state;
    for (const uint8_t* p = from; p < to; ++p) {
        if (*p == 0x0E) state = 1;
        else if (*p == 0x0F) state = 0;
    }
    return state;
}

// ---- one character's unit ----------------------------------------------------------

// The unit of ch alone in the code page; false when it cannot be made.
static bool unitOfChar(VOZ_CPINFO cp, uint8_t ch, const GTRCREATEPARM* cparm,
                       uint8_t* unit, int32_t* len) {
    if (!vozCPisValid(cp.code) || ConvertInto2[cp.code] == nullptr)
        return false;
    uint8_t state = 0;
    *len = 6;
    const int32_t rc = ConvertInto2[cp.code](&ch, &ch + 1, nullptr, 0, unit,
                                             len, nullptr, cparm, &state);
    return rc == VOZ_CH_DONE && *len > 0;
}

// Compares unit with the unit u (len bytes) made from one character.
static bool sameUnit(VOZ_CPINFO cp, const uint8_t* unit, const uint8_t* u,
                     int32_t len) {
    if (vozCPisUTF8(cp.code) && len == 3 && u[0] == '!' && u[1] >= 0x21 &&
        u[1] <= 0x7E && u[2] == VOZ_MARK_PUNCT)
        len = 2;  // ASCII symbols match whatever their mark
    return memcmp(unit, u, static_cast<size_t>(len)) == 0;
}

int32_t vozCHcmp(VOZ_CPINFO cp, const uint8_t* unit, uint8_t ch,
                 const GTRCREATEPARM* cparm) {
    uint8_t u[6];
    int32_t len = 0;
    if (!unitOfChar(cp, ch, cparm, u, &len)) return 1;
    return sameUnit(cp, unit, u, len) ? 0 : 1;
}

void vozCHcpy(VOZ_CPINFO cp, uint8_t* dest, uint8_t ch,
              const GTRCREATEPARM* cparm) {
    uint8_t u[6];
    int32_t len = 0;
    if (unitOfChar(cp, ch, cparm, u, &len))
        memcpy(dest, u, static_cast<size_t>(len));
}

// ---- first blank --------------------------------------------------------------------

void vozCHpointFirstBlank(VOZ_CPINFO cp, const uint8_t* units,
                          int32_t* offset, int32_t end) {
    switch (cp.code) {
        case 3: vozPointFirstBlankKOKR(units, offset, end); return;
        case 13: vozPointFirstBlankEbcdicKOKR(units, offset, end); return;
        case 34: case 37: vozPointFirstBlankUTF8(units, offset, end); return;
        default: break;
    }
    const int32_t w = vozCHlen(cp);
    uint8_t blank[6];
    int32_t len = 0;
    int32_t o = *offset;
    // The blank character of the page: 0x20 is a control byte in EBCDIC,
    // whose unit would never be the blank unit.
    const uint8_t blankChar = vozCPisEbcdic(cp.code) ? 0x40 : ' ';
    if (!unitOfChar(cp, blankChar, nullptr, blank, &len)) {
        *offset = o < end ? end : o;
        return;
    }
    // A unit cut off by `end` is no blank and is never read whole.
    while (o < end && (end - o < len || !sameUnit(cp, units + o, blank, len)))
        o += w;
    *offset = o;
}

void vozPointFirstBlankKOKR(const uint8_t* units, int32_t* offset,
                            int32_t end) {
    int32_t o = *offset;
    for (; o < end; o += 2) {
        if (end - o < 2) continue;  // a cut-off unit is no blank
        const uint8_t* u = units + o;
        if (u[0] == 0x20 && u[1] == VOZ_MARK_BLANK) break;
        // A joined syllable stands for the blank it replaced. Its trail byte
        // tells it from the ASCII letters P..Z, whose units share the first
        // bytes 0x50..0x5A but carry a mark.
        if (u[0] >= 0x50 && u[0] <= 0x69 && u[1] >= 0x41 && u[1] <= 0xFE)
            break;
    }
    *offset = o;
}

void vozPointFirstBlankEbcdicKOKR(const uint8_t* units, int32_t* offset,
                                  int32_t end) {
    int32_t o = *offset;
    for (; o < end; o += 2) {
        if (end - o < 2) continue;  // a cut-off unit is no blank
        const uint8_t* u = units + o;
        if (u[0] == 0x20 && u[1] == VOZ_MARK_BLANK) break;
        const bool joinedLead = (u[0] >= 0x21 && u[0] <= 0x3F) ||
                                (u[0] >= 0x73 && u[0] <= 0x83) ||
                                (u[0] >= 0xDE && u[0] <= 0xFD);
        if (joinedLead && u[1] >= 0x40 && u[1] <= 0xFE) break;
    }
    *offset = o;
}

void vozPointFirstBlankUTF8(const uint8_t* units, int32_t* offset,
                            int32_t end) {
    int32_t o = *offset;
    for (; o < end; o += 3) {
        if (end - o < 3) continue;  // a cut-off unit is no blank
        const uint8_t* u = units + o;
        if ((u[1] == 0x20 && u[2] == VOZ_MARK_BLANK) ||
            (u[0] >= 0xFA && u[0] <= 0xFE))
            break;
    }
    *offset = o;
}

// ---- letters at the edges of a line ----------------------------------------------

static int32_t letterAnswer(char cls, const GTRCREATEPARM* cparm) {
    if (cls == VOZ_CLASS_LETTER) return 1;
    if (cls == VOZ_CLASS_DIGIT && cparm != nullptr && cparm->digitsAsLetters)
        return 1;
    return 0;
}

int32_t vozCHIsFirstSBCSLetter(uint8_t code, const uint8_t* text,
                               const uint8_t** next, const uint8_t* end,
                               VOZ_CONTTEXT* cont, uint8_t ctlAsBlank,
                               const GTRCREATEPARM* cparm, uint8_t* state) {
    if (text == nullptr || text >= end) return 0;
    if (vozCPisUTF8(code)) {
        if (end - text >= 3 && text[0] == 0xEF && text[1] == 0xBD &&
            text[2] >= 0x9E)
            return 0;  // half-width forms never count
        return letterAnswer(vozCHpointNextChar(code, text, next, end, cont,
                                               ctlAsBlank, cparm, state),
                            cparm);
    }
    // One character of one byte only; Shift-JIS may look at the trail byte,
    // so that its full-width letters and digits count too.
    const int span = code == VOZ_CP_SJIS ? 2 : 1;
    const uint8_t* limit = end - text > span ? text + span : end;
    return letterAnswer(vozCHpointNextChar(code, text, next, limit, nullptr,
                                           ctlAsBlank, cparm, state),
                        cparm);
}

int32_t vozCHIsLastSBCSLetter(VOZ_CPINFO cp, uint8_t rawLast,
                              const uint8_t* lastUnit, int16_t width,
                              uint8_t ctlAsBlank, const GTRCREATEPARM* cparm,
                              uint8_t* state) {
    uint8_t localState = state != nullptr ? *state : 0;
    const uint8_t* next = nullptr;
    if (!vozCPisUTF8(cp.code)) {
        const char cls = vozCHpointNextChar(cp.code, &rawLast, &next,
                                            &rawLast + 1, nullptr, ctlAsBlank,
                                            cparm, &localState);
        return letterAnswer(cls, cparm) &&
                       vozCHcmp(cp, lastUnit, rawLast, cparm) == 0
                   ? 1
                   : 0;
    }
    if (width != VOZ_UNIT_WIDTH_UTF8) return 0;
    if (lastUnit[0] == 0xEF && (lastUnit[1] == 0xBC || lastUnit[1] == 0xBD))
        return 0;  // full-width forms
    uint8_t text[4];
    int32_t len = 0;
    if (vozCHunnormalize(cp, lastUnit, lastUnit + 3, 0, text, 4, &len,
                         &localState) != VOZ_CH_DONE ||
        len == 0)
        return 0;
    const char cls = vozCHpointNextChar(cp.code, text, &next, text + len,
                                        nullptr, ctlAsBlank, cparm,
                                        &localState);
    return letterAnswer(cls, cparm);
}

// ---- characters of scripts written without spaces ------------------------------

// The code point of the UTF-8 character at text (len bytes); 0 when it is
// none.
static uint32_t codePointOf(const uint8_t* text, int32_t len) {
    const uint8_t b = text[0];
    if (len == 1 && b < 0x80) return b;
    if (len == 2 && (b & 0xE0) == 0xC0)
        return ((b & 0x1Fu) << 6) | (text[1] & 0x3Fu);
    if (len == 3 && (b & 0xF0) == 0xE0)
        return ((b & 0x0Fu) << 12) | ((text[1] & 0x3Fu) << 6) |
               (text[2] & 0x3Fu);
    if (len == 4 && (b & 0xF8) == 0xF0)
        return ((b & 0x07u) << 18) | ((text[1] & 0x3Fu) << 12) |
               ((text[2] & 0x3Fu) << 6) | (text[3] & 0x3Fu);
    return 0;
}

// Han, kana, bopomofo, their strokes, radicals and punctuation, the
// full-width and half-width forms that are no letter or digit of another
// script, and the converter's joining range (Hangul among it), whose
// characters it joins across a blank within a line too.
static bool isUnspacedCodePoint(uint32_t c) {
    static const uint32_t ranges[][2] = {
        {0x1100, 0x11FF},    // Hangul jamo
        {0x2E80, 0x2FDF},    // CJK and Kangxi radicals
        {0x2FF0, 0x2FFF},    // ideographic description
        {0x3001, 0x303F},    // CJK symbols and punctuation (U+3000 a blank)
        {0x3040, 0x30FF},    // hiragana, katakana
        {0x3100, 0x31FF},    // bopomofo, Hangul jamo, kanbun, strokes, kana
        {0x3200, 0x33FF},    // enclosed CJK letters, CJK compatibility
        {0x3400, 0x4DBF},    // ideographs, extension A
        {0x4E00, 0x9FFF},    // ideographs
        {0xA48D, 0xE7FF},    // the joining range
        {0xF900, 0xFAFF},    // compatibility ideographs
        {0xFE10, 0xFE1F},    // vertical forms
        {0xFE30, 0xFE4F},    // CJK compatibility forms
        {0xFF01, 0xFF0F},    // full-width punctuation ...
        {0xFF1A, 0xFF20},    // ... between the digits and letters
        {0xFF3B, 0xFF40},
        {0xFF5B, 0xFFDC},    // ... half-width katakana and Hangul
        {0x1B000, 0x1B16F},  // kana supplement and extended
        {0x20000, 0x3FFFF},  // ideographs, supplementary planes
    };
    for (const auto& r : ranges)
        if (c >= r[0] && c <= r[1]) return true;
    return false;
}

// Hangul written with blanks between words: its jamo, compatibility jamo
// and half-width forms, beside the syllables of the joining range.
static bool isHangulCodePoint(uint32_t c) {
    return (c >= 0x1100 && c <= 0x11FF) || (c >= 0x3130 && c <= 0x318F) ||
           (c >= 0xFFA0 && c <= 0xFFDC);
}

// The code point a UTF-8 unit stands for; 0 when it is none.
static uint32_t codePointOfUnit(const VOZ_CPINFO& cp, const uint8_t* unit,
                                int16_t width) {
    uint8_t text[8];
    int32_t len = 0;
    uint8_t state = 0;
    if (vozCHunnormalize(cp, unit, unit + width, 0, text, sizeof text, &len,
                         &state) != VOZ_CH_DONE)
        return 0;
    return codePointOf(text, len);
}

int32_t vozCHIsUnspacedUnit(VOZ_CPINFO cp, const uint8_t* unit,
                            int16_t width, uint8_t reading) {
    // Read as it is written: Hangul, and whatever else the converter joins
    // across a blank, with blanks between words.
    if (vozReadingPartsLineWords(reading) && vozCHIsJoinUnit(cp, unit) != 0)
        return 0;
    if (!vozCPisUTF8(cp.code)) {
        // Jamo are Hangul, written with blanks (those of UTF-8 below).
        if (vozReadingReadsScripts(reading) && cp.code == VOZ_CP_KOKR &&
            vozCHIsHangulLetterUnit(cp, unit, width) != 0)
            return 0;
        // A double-byte character's unit: its second byte is never a mark.
        // The double-byte characters of the Japanese, Chinese and Korean
        // pages are set as their scripts are (the ASCII punctuation these
        // pages read as its full-width form among them).
        return width == VOZ_UNIT_WIDTH && unit[1] >= 0x20 && unit[1] != 0xFF
                   ? 1
                   : 0;
    }
    if (width != VOZ_UNIT_WIDTH_UTF8 || unit[0] < 0x80) return 0;  // ASCII
    const uint32_t c = codePointOfUnit(cp, unit, width);
    if (vozReadingPartsLineWords(reading) && isHangulCodePoint(c)) return 0;
    return isUnspacedCodePoint(c) ? 1 : 0;
}

int32_t vozCHIsJoinUnit(VOZ_CPINFO cp, const uint8_t* unit) {
    switch (cp.code) {
        case 3: return vozIsJoinUnitKOKR(unit) ? 1 : 0;
        case 13: return vozIsJoinUnitEbcdicKOKR(unit) ? 1 : 0;
        case VOZ_CP_UTF8: case VOZ_CP_UTF8TURKEY:
            return vozIsJoinUnitUTF8(unit) ? 1 : 0;
        default: return 0;
    }
}

int32_t vozCHjoinUnit(VOZ_CPINFO cp, const uint8_t* before, uint8_t* unit) {
    switch (cp.code) {
        case 3: return vozJoinUnitKOKR(before, unit) ? 1 : 0;
        case 13: return vozJoinUnitEbcdicKOKR(before, unit) ? 1 : 0;
        case VOZ_CP_UTF8: case VOZ_CP_UTF8TURKEY:
            return vozJoinUnitUTF8(before, unit) ? 1 : 0;
        default: return 0;
    }
}

// The first character of [text, end) that is no shift character, from
// shift state `state`: its unit as the line's conversion makes it, and
// where it lies ([*from, *to)). False when there is none.
static bool firstChar(const VOZ_CPINFO& cp, const uint8_t* text,
                      const uint8_t* end, uint8_t ctlAsBlank,
                      const GTRCREATEPARM* cparm, uint8_t state,
                      uint8_t* unit, const uint8_t** from,
                      const uint8_t** to) {
    const uint8_t* p = text;
    while (p != nullptr && p < end) {
        const uint8_t* next = nullptr;
        const uint8_t* at = p;
        uint8_t before = state;
        const char cls = vozCHpointNextChar(cp.code, p, &next, end, nullptr,
                                            ctlAsBlank, cparm, &state);
        if (next == nullptr || next <= p) return false;
        p = next;
        if (cls == VOZ_CLASS_SHIFT) continue;
        // The character's own unit, made as the line's conversion makes it.
        uint8_t units[4 * VOZ_UNIT_MAX];
        int32_t len = sizeof units;
        vozCHconvert(cp, at, next, nullptr, ctlAsBlank, units, &len, nullptr,
                     cparm, &before);
        const int16_t width = vozCHlen(cp);
        if (len < width) return false;
        memcpy(unit, units, static_cast<size_t>(width));
        *from = at;
        *to = next;
        return true;
    }
    return false;
}

int32_t vozCHfirstUnit(VOZ_CPINFO cp, const uint8_t* text,
                       const uint8_t* end, uint8_t ctlAsBlank,
                       const GTRCREATEPARM* cparm, uint8_t state,
                       uint8_t* unit) {
    const uint8_t* from = nullptr;
    const uint8_t* to = nullptr;
    return firstChar(cp, text, end, ctlAsBlank, cparm, state, unit, &from, &to)
               ? 1
               : 0;
}

// ---- what a line end reads by the script ---------------------------------------

int32_t vozCHIsHangulLetterUnit(VOZ_CPINFO cp, const uint8_t* unit,
                                int16_t width) {
    if (cp.code == VOZ_CP_KOKR)   // KS X 1001 row 4: compatibility jamo
        return width == VOZ_UNIT_WIDTH && unit[0] == 0xA4 && unit[1] >= 0xA1 &&
                       unit[1] <= 0xFE
                   ? 1
                   : 0;
    if (!vozCPisUTF8(cp.code) || width != VOZ_UNIT_WIDTH_UTF8 ||
        unit[0] < 0x80)
        return 0;   // ASCII
    const uint32_t c = codePointOfUnit(cp, unit, width);
    return isHangulCodePoint(c) && !vozUTF8isJoinable(c) ? 1 : 0;
}

int32_t vozCHmayBeWideAlnumUnit(VOZ_CPINFO cp, const uint8_t* unit,
                                int16_t width) {
    if (!vozIsAlphaNum(unit, width)) return 0;
    if (vozCPisUTF8(cp.code))
        return width == VOZ_UNIT_WIDTH_UTF8 && unit[0] == '!' ? 1 : 0;
    // A single-byte character's unit (its second byte the mark) in a page
    // of double-byte characters.
    return width == VOZ_UNIT_WIDTH && vozCPwideBlankLength(cp.code) > 1 ? 1
                                                                       : 0;
}

// Whether the character [from, to) of unit `unit` is a full-width digit or
// Latin letter.
static bool isWideAlnum(const VOZ_CPINFO& cp, const uint8_t* from,
                        const uint8_t* to, const uint8_t* unit) {
    return to - from > 1 &&
           vozCHmayBeWideAlnumUnit(cp, unit, vozCHlen(cp)) != 0;
}

int32_t vozCHIsWideAlnumFirst(VOZ_CPINFO cp, const uint8_t* text,
                              const uint8_t* end, uint8_t ctlAsBlank,
                              const GTRCREATEPARM* cparm, uint8_t state) {
    if (vozCPisUTF8(cp.code) && text < end && *text < 0x80)
        return 0;   // ASCII
    uint8_t unit[VOZ_UNIT_MAX];
    const uint8_t* from = nullptr;
    const uint8_t* to = nullptr;
    return firstChar(cp, text, end, ctlAsBlank, cparm, state, unit, &from,
                     &to) &&
                   isWideAlnum(cp, from, to, unit)
               ? 1
               : 0;
}

int32_t vozCHIsWideAlnumLast(VOZ_CPINFO cp, const uint8_t* first,
                             const uint8_t* last, uint8_t ctlAsBlank,
                             const GTRCREATEPARM* cparm, uint8_t state) {
    if (first == nullptr || last <= first) return 0;
    const uint8_t* at = nullptr;
    uint8_t atState = state;
    if (vozCPisUTF8(cp.code)) {
        if (last[-1] < 0x80) return 0;   // ASCII
        // A lead byte never stands inside another character.
        at = last - 1;
        while (at > first && last - at < 4 && (*at & 0xC0) == 0x80) --at;
    } else {
        // Double-byte pages are stepped from the line's start (a trail
        // byte may look like a lead byte): the last character that is no
        // shift character.
        for (const uint8_t* p = first; p < last;) {
            const uint8_t* next = nullptr;
            const uint8_t before = state;
            const char cls = vozCHpointNextChar(cp.code, p, &next, last,
                                                nullptr, ctlAsBlank, cparm,
                                                &state);
            if (next == nullptr || next <= p) break;
            if (cls != VOZ_CLASS_SHIFT) {
                at = p;
                atState = before;
            }
            p = next;
        }
        if (at == nullptr) return 0;
    }
    uint8_t unit[VOZ_UNIT_MAX];
    const uint8_t* from = nullptr;
    const uint8_t* to = nullptr;
    return firstChar(cp, at, last, ctlAsBlank, cparm, atState, unit, &from,
                     &to) &&
                   from == at && isWideAlnum(cp, from, to, unit)
               ? 1
               : 0;
}
