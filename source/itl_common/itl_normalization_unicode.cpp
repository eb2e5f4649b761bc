// itl_normalization_unicode.cpp: Unicode normalisation (NFC, NFKC) of
// UTF-16 text in caller buffers, alone or followed by table folding.
//
// The source is cut into pieces at normalisation boundaries (a code point
// with a boundary before it starts a new piece); each piece is normalised
// on its own, which gives exactly the normalisation of the whole text. A
// piece whose result does not fit the room left stays unconsumed, so a
// caller that loops on what is left gets the same units as one call over
// the whole text. Already normalised stretches (ICU's quick check) are
// copied without normalising them piece by piece.
//
// Folding (the Unicode-and-table normaliser) applies to pieces that
// normalise to exactly one unit in U+00C0..U+0233.
//
// Kept symbols (itl_normalization.hpp): a kept symbol stands as it is, as
// if it had no decomposition and combined with nothing, and the rest of
// its piece is normalised on its own. It has a normalisation boundary
// before it, so it begins the piece it is in: only a piece's first
// character is asked, and only a symbol is measured against the engine's
// reading. Text ICU's quick check passes holds no kept symbol (a kept
// symbol changes under normalisation), so the copied stretches need no
// look. normalize() and getNormalizedLength() both go through
// normalizePiece, so the shares of a piece's characters still add up to
// its units.
#include <unicode/uchar.h>
#include <unicode/unorm2.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <cstring>

#include "characters/voz_cpinfo.hpp"
#include "cos_converter.hpp"
#include "itl_cos_interface.hpp"
#include "itl_normalization.hpp"

namespace {

// ICU failures travel the cos route: mapped to a cos error record, raised
// as ItlClException with the cos reason.
void checkIcu(UErrorCode status, char const* origin, unsigned line) {
  if (U_SUCCESS(status)) return;
  _CosStError error;
  CosClIcuInterface::mapIcuError(error, status);
  ItlClCosInterface::handleCosError(origin, line, error);
}

#define ITL_NORM_SOURCE "source/itl_common/itl_normalization_unicode"

UNormalizer2 const* instanceFor(int32_t mode) {
  UErrorCode status = U_ZERO_ERROR;
  UNormalizer2 const* normalizer = nullptr;
  if (mode == ItlEnUnicodeNormalization_NFC)
    normalizer = unorm2_getNFCInstance(&status);
  else if (mode == ItlEnUnicodeNormalization_NFKC)
    normalizer = unorm2_getNFKCInstance(&status);
  checkIcu(status, ITL_NORM_SOURCE ":" COS_STRINGIFY(__LINE__), __LINE__);
  return normalizer;
}

// The UTF-8 character that ends right before `character`, read from no
// earlier than `textStart`: its code point into `c`, its first byte into
// `start`; false when there is none.
bool previousCodePoint(char const* textStart, char const* character,
                       UChar32& c, char const*& start) {
  if (character <= textStart) return false;
  char const* p = character - 1;
  while (p > textStart && (static_cast<unsigned char>(*p) & 0xC0) == 0x80) --p;
  // A sequence that does not end at `character` is not a whole character.
  unsigned length =
      ItlClNormalization::utf8SequenceLength(static_cast<unsigned char>(*p));
  if (p + length != character) return false;
  c = static_cast<UChar32>(CosClConverterABase::convertUtf8CharToUtf32(p));
  start = p;
  return true;
}

// How many characters before one with no boundary before it are read back
// to find the start of its piece; a longer piece (a base followed by more
// marks than this) is counted from there, as its last characters.
constexpr unsigned int kPieceReach = ItlClNormalization::JOIN_REACH;

// The engine reads `c` as a letter or a digit, a character that a word
// holds (its UTF-8 reading in the index's character reading `reading`,
// whatever the index's word rule): the reading decides, so that a symbol
// a later reading makes a character of its own is judged in an index of an
// earlier one as that index was made.
bool wordCharacter(UChar32 c, uint8_t reading) {
  uint8_t text[U8_MAX_LENGTH];
  int32_t length = 0;
  U8_APPEND_UNSAFE(text, length, c);
  GTRCREATEPARM parm{};
  parm.codeInfo[4] = reading;
  uint8_t const* next = nullptr;
  char const kind = vozCHpointNextChar(VOZ_CP_UTF8, text, &next, text + length,
                                       nullptr, 0, &parm, nullptr);
  return kind == VOZ_CLASS_LETTER || kind == VOZ_CLASS_DIGIT;
}

bool isSymbol(UChar32 c) {
  switch (u_charType(c)) {
    case U_MATH_SYMBOL:
    case U_CURRENCY_SYMBOL:
    case U_MODIFIER_SYMBOL:
    case U_OTHER_SYMBOL:
      return true;
    default:
      return false;
  }
}

// Room for the form of one symbol (the longest, U+33AF, is 6 units).
constexpr unsigned int kFormRoom = 18;
// Symbols whose answers keepsSymbol keeps, per thread.
constexpr uint32_t kAnswers = 16;
// No character below the diaeresis U+00A8 is a symbol that normalisation
// changes: the pieces of Latin letters and their marks are passed at once.
constexpr UChar32 kFirstSymbolWithAForm = 0x00A8;

// A full-width digit or Latin letter.
bool isWideForm(unsigned short unit) {
  return (unit >= 0xFF10 && unit <= 0xFF19) ||
         (unit >= 0xFF21 && unit <= 0xFF3A) || (unit >= 0xFF41 && unit <= 0xFF5A);
}

// A blank or control character: a line end, or where one may stand.
bool isBlankUnit(unsigned short unit) { return unit <= 0x20 || unit == 0x3000; }

// A unit of Han, kana or CJK punctuation, which NFKC leaves a character of
// that script (the half-width katakana become full-width ones); the lead
// unit of a supplementary ideograph (U+20000..U+3FFFF).
bool isUnspacedUnit(unsigned short unit) {
  return (unit >= 0x2E80 && unit <= 0x30FF) || (unit >= 0x3400 && unit <= 0x9FFF) ||
         (unit >= 0xF900 && unit <= 0xFAFF) || (unit >= 0xFF61 && unit <= 0xFF9F) ||
         (unit >= 0xD840 && unit <= 0xD8BF);
}

}  // namespace

ItlClNormalizationUnicode::ItlClNormalizationUnicode(int32_t mode,
                                                     bool keepSymbols,
                                                     bool keepWideForms,
                                                     uint8_t reading)
    : ItlClNormalizationUnicode(mode, mode == 1 || mode == 2 ? KIND_UNICODE : 0,
                                keepSymbols, keepWideForms, reading) {}

ItlClNormalizationUnicode::ItlClNormalizationUnicode(int32_t mode,
                                                     uint32_t kindFlags,
                                                     bool keepSymbols,
                                                     bool keepWideForms,
                                                     uint8_t reading)
    : ItlClNormalization(kindFlags),
      iv_iMode(mode),
      iv_pNormalizer(instanceFor(mode)),
      iv_bKeepSymbols(keepSymbols && iv_pNormalizer != nullptr),
      iv_bKeepWideForms(keepWideForms &&
                        mode == ItlEnUnicodeNormalization_NFKC &&
                        iv_pNormalizer != nullptr),
      iv_ucReading(iv_bKeepSymbols ? reading : uint8_t{0}) {}

bool ItlClNormalizationUnicode::keepsSymbol(uint32_t c) const {
  if (!iv_bKeepSymbols || c > 0x10FFFF || !isSymbol(static_cast<UChar32>(c)))
    return false;
  // The answers for the symbols met last, by code point, reading and
  // mode: a text that writes a symbol writes it again. The answer is a
  // function of the three alone, so a cache of each thread's own needs no
  // lock.
  struct Answer {
    uint32_t key;  // ((code point + 1) * 256 + reading) * 4 + mode; 0: none
    bool kept;
  };
  thread_local Answer t_answers[kAnswers];
  uint32_t const key = ((c + 1) * 256 + iv_ucReading) * 4 +
                       static_cast<uint32_t>(iv_iMode);
  Answer& answer = t_answers[c % kAnswers];
  if (answer.key != key) answer = Answer{key, judgeSymbol(c)};
  return answer.kept;
}

bool ItlClNormalizationUnicode::judgeSymbol(uint32_t c) const {
  UChar32 const symbol = static_cast<UChar32>(c);
  if (!hasBoundaryBefore(c) || wordCharacter(symbol, iv_ucReading))
    return false;
  unsigned short text[2];
  unsigned int length = 0;
  U16_APPEND_UNSAFE(text, length, symbol);
  unsigned short form[kFormRoom];
  unsigned int units = normalizeRun(text, length, form, kFormRoom);
  if (units > kFormRoom || units == 0 ||
      (units == length && std::memcmp(form, text, length * sizeof *text) == 0))
    return false;
  UChar32 first, last;
  unsigned int at = 0;
  U16_NEXT(form, at, units, first);
  at = units;
  U16_PREV(form, 0, at, last);
  return wordCharacter(first, iv_ucReading) ||
         wordCharacter(last, iv_ucReading);
}

unsigned int ItlClNormalizationUnicode::normalizedSpan(
    unsigned short const* source, unsigned int length) const {
  if (iv_pNormalizer == nullptr || length == 0) return 0;
  UErrorCode status = U_ZERO_ERROR;
  int32_t span = unorm2_spanQuickCheckYes(
      iv_pNormalizer, reinterpret_cast<UChar const*>(source),
      static_cast<int32_t>(length), &status);
  checkIcu(status, ITL_NORM_SOURCE ":" COS_STRINGIFY(__LINE__), __LINE__);
  return static_cast<unsigned int>(span);
}

unsigned int ItlClNormalizationUnicode::keptWideRunEnd(
    unsigned short const* source, unsigned int at, unsigned int length) const {
  if (!iv_bKeepWideForms || !isWideForm(source[at])) return at;
  unsigned int end = at + 1;
  while (end < length && isWideForm(source[end])) ++end;
  // The character before: a supplementary one is asked by its lead unit.
  bool beforeBlank = at == 0, afterBlank = end == length;
  if (at > 0) {
    unsigned short before = source[at - 1];
    if (U16_IS_TRAIL(before) && at > 1 && U16_IS_LEAD(source[at - 2]))
      before = source[at - 2];
    beforeBlank = isBlankUnit(before);
    if (!beforeBlank && !isUnspacedUnit(before)) return at;
  }
  if (end < length) {
    UChar32 c;
    unsigned int next = end;
    U16_NEXT(source, next, length, c);
    afterBlank = isBlankUnit(source[end]);
    // A mark after the run composes with its last character.
    if ((!afterBlank && !isUnspacedUnit(source[end])) ||
        !hasBoundaryBefore(static_cast<uint32_t>(c)))
      return at;
  }
  return beforeBlank || afterBlank ? end : at;
}

unsigned int ItlClNormalizationUnicode::wideRunEnd(unsigned short const* source,
                                                   unsigned int at,
                                                   unsigned int length) const {
  if (!iv_bKeepWideForms) return at;
  while (at < length && isWideForm(source[at])) ++at;
  return at;
}

bool ItlClNormalizationUnicode::hidesWideRunContext(
    unsigned short const* source, unsigned int at) const {
  // The start of the text given reads as a blank there.
  return iv_bKeepWideForms && at > 0 && isWideForm(source[at]) &&
         !isBlankUnit(source[at - 1]);
}

bool ItlClNormalizationUnicode::hasBoundaryBefore(uint32_t c) const {
  return iv_pNormalizer == nullptr ||
         unorm2_hasBoundaryBefore(iv_pNormalizer, static_cast<UChar32>(c));
}

unsigned int ItlClNormalizationUnicode::pieceEnd(unsigned short const* source,
                                                 unsigned int at,
                                                 unsigned int length) const {
  UChar32 c;
  U16_NEXT(source, at, length, c);
  if (iv_pNormalizer == nullptr) return at;
  while (at < length) {
    unsigned int next = at;
    U16_NEXT(source, next, length, c);
    if (unorm2_hasBoundaryBefore(iv_pNormalizer, c)) break;
    at = next;
  }
  return at;
}

unsigned int ItlClNormalizationUnicode::normalizeKeepingSymbols(
    unsigned short const* piece, unsigned int length, unsigned short* out,
    unsigned int capacity) const {
  // A kept symbol has a normalisation boundary before it, so it can only
  // begin a piece: it stands as it is, and the characters after it that
  // would have joined it (marks) are normalised on their own.
  unsigned int at = 0;
  UChar32 first;
  U16_NEXT(piece, at, length, first);
  if (first < kFirstSymbolWithAForm || !isSymbol(first) ||
      !keepsSymbol(static_cast<uint32_t>(first)))
    return normalizeRun(piece, length, out, capacity);
  if (at > capacity) return capacity + 1;
  std::memcpy(out, piece, at * sizeof *piece);
  if (at == length) return at;
  unsigned int const rest =
      normalizeRun(piece + at, length - at, out + at, capacity - at);
  return rest > capacity - at ? capacity + 1 : at + rest;
}

unsigned int ItlClNormalizationUnicode::normalizeRun(
    unsigned short const* piece, unsigned int length, unsigned short* out,
    unsigned int capacity) const {
  if (iv_pNormalizer == nullptr) {
    if (length <= capacity) std::memcpy(out, piece, length * sizeof *piece);
    return length;
  }
  UErrorCode status = U_ZERO_ERROR;
  int32_t need = unorm2_normalize(
      iv_pNormalizer, reinterpret_cast<UChar const*>(piece),
      static_cast<int32_t>(length), reinterpret_cast<UChar*>(out),
      static_cast<int32_t>(capacity), &status);
  if (status == U_BUFFER_OVERFLOW_ERROR) return capacity + 1;
  checkIcu(status, ITL_NORM_SOURCE ":" COS_STRINGIFY(__LINE__), __LINE__);
  return static_cast<unsigned int>(need);
}

template <class Stretch, class Piece>
unsigned int ItlClNormalizationUnicode::normalizeRounds(
    unsigned short* target, unsigned int capacity,
    unsigned short const* source, unsigned int& sourceLength, Stretch stretch,
    Piece piece) const {
  unsigned int length = sourceLength;
  unsigned int at = 0;
  unsigned int written = 0;
  // Where the last round and the one before began (a round: a stretch
  // and what follows it).
  unsigned int stepAt = 0, stepWritten = 0, priorAt = 0, priorWritten = 0;
  while (at < length && written < capacity) {
    priorAt = stepAt;
    priorWritten = stepWritten;
    stepAt = at;
    stepWritten = written;
    unsigned int const spanEnd = at + normalizedSpan(source + at, length - at);
    stretch(at, written, spanEnd);
    if (at < spanEnd || at >= length) break;
    unsigned int end = keptWideRunEnd(source, at, length);
    if (end > at) {  // kept as it stands, whole or not at all
      if (end - at > capacity - written) break;
      std::memcpy(target + written, source + at, (end - at) * sizeof *source);
      written += end - at;
      at = end;
      continue;
    }
    // The pieces up to the end of a run read as ASCII, all or none, so
    // that the next call never begins inside the run.
    unsigned int const group = wideRunEnd(source, at, length);
    unsigned int const groupAt = at, groupWritten = written;
    bool fits = true;
    do {
      end = pieceEnd(source, at, length);
      unsigned int const room = capacity - written;
      unsigned int const need = normalizePiece(source + at, end - at,
                                               target + written, room);
      unsigned int const used =
          need <= room ? piece(target + written, need, room) : need;
      fits = used <= room;
      if (!fits) break;  // the piece stays unconsumed
      written += used;
      at = end;
    } while (at < group);
    if (!fits) {
      at = groupAt;
      written = groupWritten;
      break;
    }
  }
  // The next call sees the character before a run it begins: the round
  // that wrote it is taken back (all of the first leaves the caller
  // nothing consumed, as a piece that does not fit does).
  if (at < length && hidesWideRunContext(source, at)) {
    bool const last = at > stepAt;
    at = last ? stepAt : priorAt;
    written = last ? stepWritten : priorWritten;
  }
  sourceLength -= at;
  return written;
}

unsigned int ItlClNormalizationUnicode::normalize(
    unsigned short* target, unsigned int capacity,
    unsigned short const* source, unsigned int& sourceLength) const {
  // A normalised stretch ends at a boundary; it is copied as it is, as
  // far as it fits (never splitting a surrogate pair).
  auto const copy = [&](unsigned int& at, unsigned int& written,
                        unsigned int spanEnd) {
    unsigned int const span = spanEnd - at;
    unsigned int take = span < capacity - written ? span : capacity - written;
    if (take < span && take > 0 && U16_IS_LEAD(source[at + take - 1])) --take;
    std::memcpy(target + written, source + at, take * sizeof *source);
    written += take;
    at += take;
  };
  auto const asWritten = [](unsigned short*, unsigned int need,
                            unsigned int) { return need; };
  return normalizeRounds(target, capacity, source, sourceLength, copy,
                         asWritten);
}

unsigned int ItlClNormalizationUnicode::unicodeLength(
    char const* textStart, char const* character, unsigned int& byteLength,
    unsigned short& single) const {
  single = 0;
  byteLength = utf8SequenceLength(character);
  // A single byte, or a truncated sequence that is no character to decode.
  if (byteLength == 1 ||
      byteLength != utf8SequenceLength(static_cast<unsigned char>(*character)))
    return 1;
  UChar32 c =
      static_cast<UChar32>(CosClConverterABase::convertUtf8CharToUtf32(character));
  if (c > 0xFFFF) return 1;
  // The character's share of its piece (the characters from the last one
  // with a normalisation boundary before it): the units of the piece up to
  // and with it less those of the piece before it. A piece normalises on
  // its own (see normalize), so the shares of its characters add up to its
  // units: a base and its marks, a conjoining jamo syllable (L V T) and a
  // half-width kana with its voiced mark each count as what they compose
  // to, in NFC and NFKC alike.
  unsigned short text[2 * kPieceReach + 2];
  unsigned short out[16 * (kPieceReach + 1)];
  unsigned int count = 0;
  if (!hasBoundaryBefore(static_cast<uint32_t>(c))) {
    UChar32 before[kPieceReach];
    unsigned int reach = 0;
    char const* at = character;
    UChar32 p;
    char const* start;
    while (reach < kPieceReach && previousCodePoint(textStart, at, p, start)) {
      before[reach++] = p;
      at = start;
      if (hasBoundaryBefore(static_cast<uint32_t>(p))) break;
    }
    while (reach > 0) {
      UChar32 const b = before[--reach];  // the macro reads it more than once
      U16_APPEND_UNSAFE(text, count, b);
    }
  }
  unsigned int const capacity = sizeof out / sizeof *out;
  unsigned int alone = count == 0 ? 0 : normalizePiece(text, count, out, capacity);
  text[count++] = static_cast<unsigned short>(c);
  unsigned int units = normalizePiece(text, count, out, capacity);
  // Past the room (no text normalises so long): the character by itself.
  if (units > capacity || alone > capacity) {
    alone = 0;
    units = normalizePiece(text + count - 1, 1, out, capacity);
  }
  if (units == 1) single = out[0];
  return units > alone ? units - alone : 0;
}

unsigned int ItlClNormalizationUnicode::getNormalizedLength(
    char const* textStart, char const* character,
    unsigned int& byteLength) const {
  unsigned short single;
  return unicodeLength(textStart, character, byteLength, single);
}

// ---------------------------------------------------------------------------
// Unicode and table.

unsigned int ItlClNormalizationUnicodeAndTableBased::normalize(
    unsigned short* target, unsigned int capacity,
    unsigned short const* source, unsigned int& sourceLength) const {
  unsigned int const length = sourceLength;
  auto const fold = [&](unsigned int& at, unsigned int& written,
                        unsigned int spanEnd) {
    foldSpan(target, capacity, written, source, length, at, spanEnd);
  };
  // A piece of one unit the table covers becomes its one or two units.
  auto const foldPiece = [this](unsigned short* out, unsigned int need,
                                unsigned int room) {
    if (need != 1 || !ItlClNormalizationTable::covers(out[0])) return need;
    unsigned short const second = iv_clTable.second(out[0]);
    if (second != 0 && room < 2) return room + 1;
    out[0] = iv_clTable.first(out[0]);
    if (second == 0) return 1u;
    out[1] = second;
    return 2u;
  };
  return normalizeRounds(target, capacity, source, sourceLength, fold,
                         foldPiece);
}

void ItlClNormalizationUnicodeAndTableBased::foldSpan(
    unsigned short* target, unsigned int capacity, unsigned int& written,
    unsigned short const* source, unsigned int length, unsigned int& at,
    unsigned int end) const {
  while (at < end && written < capacity) {
    unsigned short unit = source[at];
    if (U16_IS_LEAD(unit) && at + 1 < end && U16_IS_TRAIL(source[at + 1])) {
      if (capacity - written < 2) return;
      target[written++] = unit;
      target[written++] = source[at + 1];
      at += 2;
      continue;
    }
    // A unit is a piece of its own when it starts one and the next unit of
    // the text (not only of the stretch) starts another.
    bool alone = ItlClNormalizationTable::covers(unit) &&
                 hasBoundaryBefore(unit);
    if (alone && at + 1 < length) {
      unsigned int next = at + 1;
      UChar32 c;
      U16_NEXT(source, next, length, c);
      alone = hasBoundaryBefore(static_cast<uint32_t>(c));
    }
    if (alone && iv_clTable.second(unit) != 0) {
      if (capacity - written < 2) return;  // the unit stays unconsumed
      target[written++] = iv_clTable.first(unit);
      target[written++] = iv_clTable.second(unit);
    } else {
      target[written++] = alone ? iv_clTable.first(unit) : unit;
    }
    ++at;
  }
}

unsigned int ItlClNormalizationUnicodeAndTableBased::getNormalizedLength(
    char const* textStart, char const* character,
    unsigned int& byteLength) const {
  unsigned short single;
  unsigned int units = unicodeLength(textStart, character, byteLength, single);
  if (single != 0 && iv_clTable.utf16CharResultsInTwoCodePoints(single))
    ++units;
  return units;
}
