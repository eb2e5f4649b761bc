// voz_cut.hpp -- operations over normalised units and raw text.
//
// Cutting a unit string into parts (words) by the class marks, marking
// letters case-insensitive, blank stripping of raw text (with the shift state
// of the mixed EBCDIC pages), first blank, comparing and copying one
// character's unit, the special units of structure items and numbers, and
// the letter tests at the edges of a line. The builder, the search and the
// call layer call them; everything works on the caller's buffers, allocates
// nothing and keeps no state. Units and marks: see voz_cpinfo.hpp.
#ifndef VOZ_CUT_HPP
#define VOZ_CUT_HPP

#include <cstdint>

#include "characters/voz_cpinfo.hpp"

// Longest part the cut hands out, in units.
constexpr int VOZ_PART_MAX_UNITS = 128;

// ---- cutting -----------------------------------------------------------------
typedef bool (*VOZ_UNITPRED_FN)(const uint8_t* unit, int16_t width);
// Signature of the cutting routines of Func_CutIntoPart: (start, end, width,
// out part start, out part end, out next start); 1 when a part was found at
// the start, 0 when the stretch before the next part is handed out instead.
typedef int32_t (*VOZ_CUT_FN)(uint8_t* start, uint8_t* end, int16_t width,
                              uint8_t** partStart, uint8_t** partEnd,
                              uint8_t** next);

// General cut. With end not above start only *partEnd is set (to start); a
// width below 2 gives the whole stretch; less than one whole unit gives an
// empty stretch at start and *next = end. Units of width 3 with Turkish I
// letters are rewritten in place (see voz_cut.cpp).
int32_t vozCutIntoPart(uint8_t* start, uint8_t* end, int16_t width,
                       uint8_t** partStart, uint8_t** partEnd, uint8_t** next,
                       VOZ_UNITPRED_FN partTest, VOZ_UNITPRED_FN skipTest);
int32_t vozCHcutIntoPartAlpha(uint8_t* start, uint8_t* end, int16_t width,
                              uint8_t** partStart, uint8_t** partEnd,
                              uint8_t** next);
int32_t vozCHcutIntoPartAlphaNum(uint8_t* start, uint8_t* end, int16_t width,
                                 uint8_t** partStart, uint8_t** partEnd,
                                 uint8_t** next);
int32_t vozCHcutIntoPartAsis(uint8_t* start, uint8_t* end, int16_t width,
                             uint8_t** partStart, uint8_t** partEnd,
                             uint8_t** next);
// Indexed by the index's word rule: 0 letters, 1 letters and digits.
extern const VOZ_CUT_FN Func_CutIntoPart[2];

// Unit tests on the mark (last byte) of a unit.
bool vozIsAlpha(const uint8_t* unit, int16_t width);          // 1, 2, 3, 7
bool vozIsAlphaNum(const uint8_t* unit, int16_t width);       // and 6
bool vozIsTokenChar_Item(const uint8_t* unit, int16_t width); // 1, 2, 3
bool vozIsBlank(const uint8_t* unit, int16_t width);  // 0x20 ... mark 5
bool vozAlwaysFalse(const uint8_t* unit, int16_t width);
bool vozIsAlphaVarUTF8(const uint8_t* unit, int16_t width);   // mark >= 0x40
bool vozCHalphaNum(VOZ_CPINFO cp, const uint8_t* unit);

// Turkish I units of UTF-8: '!' 'I' 1, '!' 'I' 2, C4 B1 1, C4 B0 2.
extern const uint8_t turkeytable[4][3];

// ---- case ----------------------------------------------------------------------
typedef void (*VOZ_MARKSET_FN)(uint8_t* unit, int16_t width);
void vozSetCaseInsensMark(uint8_t* unit, int16_t width);        // mark 3
void vozSetCaseInsensMarkVarUTF8(uint8_t* unit, int16_t width); // 0xC0|m&63
// Marks letter units (letterTest) with setMark; 0 when some unit was marked,
// else 4. Width 3 strings with a C4/C5 unit follow the Turkish rules.
int32_t vozCaseInsensAlpha(uint8_t* units, int32_t length, int16_t width,
                           VOZ_UNITPRED_FN letterTest, VOZ_MARKSET_FN setMark);
int32_t vozCHcaseInsensAlpha(uint8_t* units, int32_t length, int16_t width);
int32_t vozSeemAsSameUnitVarUTF8(uint8_t* units, int32_t length,
                                 int16_t width);

// ---- blanks --------------------------------------------------------------------
constexpr uint8_t VOZ_STRIP_LEADING_ALL = 0x80;  // spaces/wide blanks too
constexpr uint8_t VOZ_STRIP_TRAILING = 0x20;     // strip the end as well
// First non-blank byte of [text, end) into *first and the end of the
// non-blank part into *last; both null when the text has no non-blank byte.
// `reading` (VOZ_READING_*, vozReadingOf) says which characters beyond
// ASCII are blanks in UTF-8; the other code pages do not look at it.
void vozCHstripBlank(const uint8_t* text, const uint8_t* end, uint8_t code,
                     uint8_t option, const uint8_t** first,
                     const uint8_t** last, uint8_t* shiftState,
                     uint8_t reading);
// The shift state after the shift characters of [from, to) (0x0E enters
// a double-byte stretch, 0x0F leaves it) in the EBCDIC pages, starting
// from `state`; the other pages keep `state`. A line's conversion never
// sees the shift characters its stripped end held.
uint8_t vozCHshiftStateAfter(uint8_t code, const uint8_t* from,
                             const uint8_t* to, uint8_t state);
void vozStripBlank(const uint8_t* text, const uint8_t* end, uint8_t option,
                   const uint8_t** first, const uint8_t** last,
                   uint8_t blankLimit, const uint8_t* wideBlank,
                   int wideBlankLength);
void vozStripBlankEbcdic(const uint8_t* text, const uint8_t* end,
                         uint8_t option, const uint8_t** first,
                         const uint8_t** last, uint8_t blankByte,
                         const uint8_t* wideBlank, uint8_t* shiftState);
// From *offset on, the offset of the first blank unit (or the first offset
// not below end).
void vozCHpointFirstBlank(VOZ_CPINFO cp, const uint8_t* units,
                          int32_t* offset, int32_t end);
void vozPointFirstBlankKOKR(const uint8_t* units, int32_t* offset, int32_t end);
void vozPointFirstBlankEbcdicKOKR(const uint8_t* units, int32_t* offset,
                                  int32_t end);
void vozPointFirstBlankUTF8(const uint8_t* units, int32_t* offset,
                            int32_t end);

// ---- single units ----------------------------------------------------------------
// 0 when the unit equals the unit of the character ch; 1 otherwise, also
// when ch cannot be normalised.
int32_t vozCHcmp(VOZ_CPINFO cp, const uint8_t* unit, uint8_t ch,
                 const GTRCREATEPARM* cparm);
// Writes the unit of ch at dest (vozCHlen bytes; nothing when it fails).
void vozCHcpy(VOZ_CPINFO cp, uint8_t* dest, uint8_t ch,
              const GTRCREATEPARM* cparm);
// Kinds 'B', 'S', 'E' mark byte 0, other kinds the unit's last byte
// (inline: the builder checks every unit of a document).
inline int vozCHmarkUnitByte(char kind, int16_t width) {
    return kind == 'B' || kind == 'S' || kind == 'E' ? 0 : width - 1;
}
inline void vozCHmarkUnit_Set(char kind, uint8_t* unit, uint8_t mark,
                              int16_t width) {
    unit[vozCHmarkUnitByte(kind, width)] = mark;
}
inline int32_t vozCHmarkUnit_Chk(char kind, const uint8_t* unit, uint8_t mark,
                                 int16_t width) {
    return unit[vozCHmarkUnitByte(kind, width)] == mark ? 1 : 0;
}
void vozCHsetCharItem_StartMark(int16_t width, uint8_t* unit, uint8_t ch);
void vozCHsetCharItem_EndMark(int16_t width, uint8_t* unit, uint8_t ch);
// Head unit of a number: bytes used (2 or 3), -1 unless width is 2. The
// unit needs 3 bytes of room for values of 128 or more.
int32_t vozCHdoubleHead_Set(uint8_t* unit, uint16_t value, int16_t width);

// ---- letters at the edges of a line --------------------------------------------
// 1 when the text starting at `text` begins with a single-byte letter (or a
// digit when cparm says digits count as letters).
int32_t vozCHIsFirstSBCSLetter(uint8_t code, const uint8_t* text,
                               const uint8_t** next, const uint8_t* end,
                               VOZ_CONTTEXT* cont, uint8_t ctlAsBlank,
                               const GTRCREATEPARM* cparm, uint8_t* state);
// 1 when the last unit of a line (lastUnit, width bytes) stands for a
// single-byte letter (or an allowed digit). rawLast is the raw byte the
// unit came from on codes other than 34 and 37 (ignored on those).
int32_t vozCHIsLastSBCSLetter(VOZ_CPINFO cp, uint8_t rawLast,
                              const uint8_t* lastUnit, int16_t width,
                              uint8_t ctlAsBlank, const GTRCREATEPARM* cparm,
                              uint8_t* state);

// 1 when the unit (width bytes) stands for a character of a script written
// without spaces between words: Han, kana, bopomofo, their punctuation and
// full-width forms (no letter or digit), Hangul and the rest of the range
// the UTF-8 converter joins across blanks, and every double-byte character
// of the Japanese, Chinese and Korean code pages; never a single-byte
// unit. In the reading VOZ_READING_LINE_WORDS (vozReadingPartsLineWords)
// Hangul and whatever the converter joins across a blank
// (vozCHIsJoinUnit) count among the scripts written with blanks.
int32_t vozCHIsUnspacedUnit(VOZ_CPINFO cp, const uint8_t* unit,
                            int16_t width, uint8_t reading);
// 1 when the unit stands for a character that the word-joining converter
// of the code page (3, 13, 34, 37) joins across blanks, Hangul among them,
// plain or in the joined form it takes after a blank; 0 otherwise.
int32_t vozCHIsJoinUnit(VOZ_CPINFO cp, const uint8_t* unit);
// Where the word-joining converter joins the character of `unit` (plain)
// to the one of `before` across a blank, writes unit's joined form (the
// mark the blank leaves) over it and returns 1; else 0, unit unchanged.
int32_t vozCHjoinUnit(VOZ_CPINFO cp, const uint8_t* before, uint8_t* unit);
// Writes the unit of the first character of [text, end) (shift characters
// skipped, shift state `state` before it) at unit (vozCHlen bytes), as
// the line's conversion makes it; 0 when there is none, 1 otherwise.
int32_t vozCHfirstUnit(VOZ_CPINFO cp, const uint8_t* text,
                       const uint8_t* end, uint8_t ctlAsBlank,
                       const GTRCREATEPARM* cparm, uint8_t state,
                       uint8_t* unit);

// ---- what a line end reads by the script (VOZ_READING_SCRIPTS) ----------------
// 1 when the unit stands for a Hangul letter that the converter does not
// join across blanks: the jamo, compatibility jamo and half-width jamo of
// UTF-8 (codes 34, 37) and the compatibility jamo of the Korean page (3).
// In the reading that reads every script by its class a line end between
// two of them is the blank, as between two Hangul words.
int32_t vozCHIsHangulLetterUnit(VOZ_CPINFO cp, const uint8_t* unit,
                                int16_t width);
// 1 when the unit is one that a full-width digit or Latin letter
// (U+FF10..U+FF19, U+FF21..U+FF3A, U+FF41..U+FF5A, and their double-byte
// forms in the Japanese, Chinese and Korean pages) shares with the ASCII
// character it stands for; only the text tells the two apart
// (vozCHIsWideAlnumFirst, vozCHIsWideAlnumLast).
int32_t vozCHmayBeWideAlnumUnit(VOZ_CPINFO cp, const uint8_t* unit,
                                int16_t width);
// 1 when the first character of [text, end) (shift characters skipped,
// shift state `state` before it), or the last one of the line [first,
// last) whose shift state at first is `state`, is a full-width digit or
// Latin letter: a character of more than one byte whose unit is that of
// an ASCII letter or digit. Such characters are set as the Han and kana
// around them, and at a line end join like them.
int32_t vozCHIsWideAlnumFirst(VOZ_CPINFO cp, const uint8_t* text,
                              const uint8_t* end, uint8_t ctlAsBlank,
                              const GTRCREATEPARM* cparm, uint8_t state);
int32_t vozCHIsWideAlnumLast(VOZ_CPINFO cp, const uint8_t* first,
                             const uint8_t* last, uint8_t ctlAsBlank,
                             const GTRCREATEPARM* cparm, uint8_t state);
#endif  // VOZ_CUT_HPP
