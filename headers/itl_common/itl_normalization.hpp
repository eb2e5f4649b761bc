// itl_normalization.hpp: character normalisation of document and query
// text.
//
// Before text is indexed or a query term is looked up, its UTF-16 units are
// normalised the way the index is configured: not at all (plain copy), by
// Unicode normalisation (NFC or NFKC), by folding accented Latin letters
// U+00C0..U+0233 to plain ones and expanding umlauts and ligatures to two
// letters (a fixed table), or by both; Thai text (language 120) has its
// words separated by blanks instead. The factory chooses the class from
// the index's three settings, the document's CCSID and its language.
//
// normalize() works on caller buffers without allocating: it writes at most
// `capacity` units, returns how many it wrote and leaves in `sourceLength`
// the number of source units not consumed (a piece whose output does not fit
// stays unconsumed, so callers loop on the rest). getNormalizeUnicodeFactor()
// is the usual growth of one unit (3); single characters can grow more under
// NFKC (U+FDFA gives 18 units), which the loop absorbs.
//
// Normalisers are allocated through CosClMemoryManager and freed with
// destroyNormalizer(). Failures raise ItlClException (ICU failures through
// the cos error mapping); the Thai normaliser cannot say how long one
// character becomes (getNormalizedLength raises reason 47).
//
// Symbols (the character reading VOZ_READING_SYMBOLS, voz_records.hpp).
// Without normalisation a symbol parts words; the principle is that
// normalisation does not move where words part. So Unicode normalisation
// keeps a character as it stands, neither decomposed nor composed with its
// neighbours, when
//   1. it is a symbol (General_Category Sc, Sk, Sm or So),
//   2. the engine reads it as no letter and no digit (the engine's UTF-8
//      reading of characters, vozCHpointNextChar, in the units of the
//      index's own character reading), so that it parts words,
//   3. its normalised form differs from it and begins or ends with a
//      character the engine reads as a letter or a digit: the form would
//      join the word beside it,
//   4. it has a normalisation boundary before it (it begins a piece of
//      normalisation; every symbol of 1 to 3 does).
// "Core" with the trade mark U+2122 stays the word and the mark, where
// NFKC would make the one word "CoreTM"; so do the service mark U+2120, the
// telephone sign U+2121, the degree signs U+2103 and U+2109, the unit
// squares (U+338F, "kg"), the circled letters and the spacing accents
// (U+00B4 is a blank and a combining acute, which the engine reads as a
// letter). A symbol whose form has no letter or digit of the engine at its
// ends reads as its form: the era name U+337E as its two ideographs (which
// the engine reads as characters of their own, not as letters), the
// parenthesised U+249C as "(a)". Letters and numbers are no symbols and
// read as their forms: the ligature U+FB01 as "fi", full-width and
// letterlike letters (U+2102) as ASCII ones, the fraction U+00BD as one,
// the fraction slash and two.
// Indexes of the earlier readings read every symbol as its form. The
// reading's units decide 2 and 3: the rial sign U+FDFC, a letter in
// reading 7's units, reads as its letters there, and stands as it is in
// reading 8, whose units make it a sign of its own.
//
// Full-width digits and Latin letters (U+FF10..FF19, U+FF21..FF3A,
// U+FF41..FF5A; the character reading VOZ_READING_SCRIPTS). A line end
// reads as what stands beside it: between full-width forms and Han or
// kana the lines join, as a reader joins them, between ASCII characters
// they part, and NFKC makes the full-width forms ASCII. So NFKC keeps a
// run of them as it stands where the engine reads the run as its ASCII
// form (it gives each the unit of its ASCII form) and where it may meet a
// line end:
//   1. on each side of the run stands a blank or control character, a
//      character of Han, kana or CJK punctuation (U+2E80..U+30FF,
//      U+3400..U+9FFF, U+F900..U+FAFF, the half-width katakana, the
//      supplementary ideographs) or the end of the text given; never an
//      ASCII character or one NFKC makes ASCII, which would read as one
//      word with the run's ASCII form, nor a mark that composes with it;
//   2. on one side at least a blank or control character (a line end
//      among them, the ideographic space too) or the end of the text
//      given; a call given too little room ends neither inside such a run
//      nor just before one beside another character, so that text given
//      in pieces reads as given whole.
// Every other full-width form reads as its ASCII form, so a word that
// mixes them with ASCII reads as before. A character's share of the
// normalised text (getNormalizedLength) is one unit either way. Indexes of
// the earlier readings read every full-width form as its ASCII form.
//
// Thai word breaking (itlThai*) lies here too, beside the only normaliser
// that needs it, and calls ICU's dictionary word break iterator directly;
// the thesaurus library and the text layer call the same functions.
#ifndef ITL_NORMALIZATION_HPP
#define ITL_NORMALIZATION_HPP

#include <cstdint>

#include "itl_codes.hpp"

class CosClCCSID;
class CosClLanguage;
struct UNormalizer2;

// The folding table: one row per character U+00C0..U+0233 (character,
// first replacement, second replacement or 0), built from
// gs_castNormalisationTuples for one choice of the two settings.
class ItlClNormalizationTable {
 public:
  static constexpr uint16_t FIRST = 0x00C0;
  static constexpr uint16_t LAST = 0x0233;
  static constexpr unsigned ROWS = LAST - FIRST + 1;  // 372

  // Accent removal off: rows with one replacement map to themselves.
  // Umlaut normalisation off: rows with two replacements map to themselves.
  ItlClNormalizationTable(bool accentRemoval, bool umlautNormalization);

  static bool covers(uint32_t c) { return c >= FIRST && c <= LAST; }
  // REQUIRES: covers(c).
  uint16_t first(uint32_t c) const { return iv_ausRows[c - FIRST][1]; }
  uint16_t second(uint32_t c) const { return iv_ausRows[c - FIRST][2]; }

  // The character lies in the table and becomes two units.
  bool utf16CharResultsInTwoCodePoints(unsigned short c) const {
    return covers(c) && second(c) != 0;
  }
  // The same for the UTF-8 character at `utf8`.
  bool utf8CharResultsInTwoCodePointsImp(char const* utf8) const;

  bool getAccentRemoval() const { return iv_bAccentRemoval; }
  bool getUmlautNormalization() const { return iv_bUmlautNormalization; }

 private:
  bool iv_bAccentRemoval;
  bool iv_bUmlautNormalization;
  uint16_t iv_ausRows[ROWS][3];
};

// The constant folding table (character, first, second or 0). Its rows are
// what indexes were built with: never change one, odd rows included.
extern uint16_t const gs_castNormalisationTuples[ItlClNormalizationTable::ROWS][3];

class ItlClNormalization {
 public:
  // Kind flags.
  static constexpr uint32_t KIND_UNICODE = 1;
  static constexpr uint32_t KIND_THAI = 2;
  static constexpr uint32_t KIND_TABLE = 4;

  virtual ~ItlClNormalization();
  ItlClNormalization(ItlClNormalization const&) = delete;
  ItlClNormalization& operator=(ItlClNormalization const&) = delete;

  virtual unsigned int getNormalizeUnicodeFactor() const { return 3; }
  // See the file comment.
  virtual unsigned int normalize(unsigned short* target, unsigned int capacity,
                                 unsigned short const* source,
                                 unsigned int& sourceLength) const = 0;
  // Sets `byteLength` to the length of the UTF-8 sequence at `character`
  // and returns the number of UTF-16 units that character becomes. A
  // character that joins those before it (joinsBefore: a mark, a jamo
  // vowel or final, a voiced mark) counts its share of their piece, the
  // piece's units with it less those without it, so the shares of a
  // piece add up to its units; only bytes from `textStart` on are read
  // (a mark at the start counts alone). A
  // truncated sequence (its lead byte followed too soon by the NUL or by a
  // byte that continues nothing) is one unit of the bytes up to there: the
  // length never crosses the text's NUL.
  // REQUIRES: textStart <= character.
  virtual unsigned int getNormalizedLength(char const* textStart,
                                           char const* character,
                                           unsigned int& byteLength) const = 0;
  // The same for a character at the start of a text.
  unsigned int getNormalizedLength(char const* character,
                                   unsigned int& byteLength) const {
    return getNormalizedLength(character, character, byteLength);
  }

  // `c` may join the characters before it in normalisation (it has no
  // normalisation boundary before it): getNormalizedLength measures it
  // with them, from the last character that has one. Never without
  // Unicode normalisation.
  virtual bool joinsBefore(uint32_t c) const {
    (void)c;
    return false;
  }
  // How many characters before one that joins them getNormalizedLength
  // reads back at most.
  static constexpr unsigned int JOIN_REACH = 30;

  uint32_t getKindFlags() const { return iv_uiKindFlags; }
  // 0 none, 1 NFC, 2 NFKC.
  virtual int32_t getUnicodeMode() const { return 0; }
  // Unicode normalisation reads symbols as they stand (file comment).
  virtual bool keepsSymbols() const { return false; }
  // NFKC keeps full-width digits and letters as they stand (file comment).
  virtual bool keepsWideForms() const { return false; }
  // The character reading whose units judge the symbols kept (0 where
  // none are judged).
  virtual uint8_t getCharacterReading() const { return 0; }
  // The folding table, null when there is none.
  virtual ItlClNormalizationTable const* getTable() const { return nullptr; }

  // Length of the UTF-8 sequence that starts with `lead`: below 0x80 1,
  // 110xxxxx 2, 1110xxxx 3, 11110xxx 4, 111110xx 5, anything else 1.
  static unsigned int utf8SequenceLength(unsigned char lead);
  // The same for the sequence at `character`, cut before the first byte
  // that is no continuation byte: a sequence truncated by the text's NUL
  // (or by another character) ends there, and a caller stepping by the
  // length never passes the terminator.
  static unsigned int utf8SequenceLength(char const* character);

  // The normaliser for the index settings (mode 0, 1 or 2 and the two
  // folding switches), the CCSID, the language and the character reading
  // of the index the text is for (VOZ_READING_*, voz_records.hpp; 0, the
  // earlier reading, when not given); null for another mode. The mode
  // counts only for UCS-2 and UTF-8 (1208) text, unless the reading
  // normalises every code page (vozReadingTypesEveryPage): then for text of
  // every code page, which is normalised after its conversion as Unicode
  // text is. A reading that keeps symbols (vozReadingKeepsSymbols) reads
  // them as the file comment says. The Thai language (120) gets the Thai
  // normaliser, whatever the settings. Free the result with
  // destroyNormalizer.
  static ItlClNormalization* createNormalizer(int32_t mode, bool umlaut,
                                              bool accentRemoval,
                                              CosClCCSID const& ccsid,
                                              CosClLanguage const& language,
                                              uint8_t reading = 0);
  // The same, but returns `current` when a fresh choice would make the
  // same normaliser (kind, Unicode mode, symbols kept and the reading that
  // judges them, table settings; for Thai any normaliser whose flags hold
  // KIND_THAI), else destroys it and makes the new one. For another mode,
  // and on a failure, `current` is left alone and null returned (or the
  // exception passed on).
  static ItlClNormalization* createNormalizer(int32_t mode, bool umlaut,
                                              bool accentRemoval,
                                              CosClCCSID const& ccsid,
                                              CosClLanguage const& language,
                                              ItlClNormalization* current,
                                              uint8_t reading = 0);
  // A plain-copy normaliser.
  static ItlClNormalization* createDefaultNormalizer();
  // Destroys and frees; null is allowed.
  static void destroyNormalizer(ItlClNormalization* normalizer);

 protected:
  explicit ItlClNormalization(uint32_t kindFlags) : iv_uiKindFlags(kindFlags) {}

 private:
  uint32_t iv_uiKindFlags;
};

// Plain copy (flags 0, factor 1).
class ItlClNormalizationMemcopy : public ItlClNormalization {
 public:
  ItlClNormalizationMemcopy() : ItlClNormalization(0) {}
  using ItlClNormalization::getNormalizedLength;
  unsigned int getNormalizeUnicodeFactor() const override { return 1; }
  unsigned int normalize(unsigned short* target, unsigned int capacity,
                         unsigned short const* source,
                         unsigned int& sourceLength) const override;
  unsigned int getNormalizedLength(char const* textStart,
                                   char const* character,
                                   unsigned int& byteLength) const override;
};

// Table folding (flags 4).
class ItlClNormalizationTableBased : public ItlClNormalization {
 public:
  ItlClNormalizationTableBased(bool accentRemoval, bool umlautNormalization)
      : ItlClNormalization(KIND_TABLE),
        iv_clTable(accentRemoval, umlautNormalization) {}
  using ItlClNormalization::getNormalizedLength;
  unsigned int normalize(unsigned short* target, unsigned int capacity,
                         unsigned short const* source,
                         unsigned int& sourceLength) const override;
  unsigned int getNormalizedLength(char const* textStart,
                                   char const* character,
                                   unsigned int& byteLength) const override;
  ItlClNormalizationTable const* getTable() const override {
    return &iv_clTable;
  }

 private:
  ItlClNormalizationTable iv_clTable;
};

// Unicode normalisation, NFC (mode 1) or NFKC (mode 2); flags 1 (0 for
// another mode, which normalises nothing); symbols kept or not (file
// comment).
class ItlClNormalizationUnicode : public ItlClNormalization {
 public:
  // `reading`: the character reading of the index the text is for, whose
  // units judge which symbols are kept (VOZ_READING_*, voz_records.hpp).
  explicit ItlClNormalizationUnicode(int32_t mode, bool keepSymbols = false,
                                     bool keepWideForms = false,
                                     uint8_t reading = 0);
  using ItlClNormalization::getNormalizedLength;
  unsigned int normalize(unsigned short* target, unsigned int capacity,
                         unsigned short const* source,
                         unsigned int& sourceLength) const override;
  unsigned int getNormalizedLength(char const* textStart,
                                   char const* character,
                                   unsigned int& byteLength) const override;
  int32_t getUnicodeMode() const override { return iv_iMode; }
  bool keepsSymbols() const override { return iv_bKeepSymbols; }
  bool keepsWideForms() const override { return iv_bKeepWideForms; }
  uint8_t getCharacterReading() const override { return iv_ucReading; }
  bool joinsBefore(uint32_t c) const override { return !hasBoundaryBefore(c); }

  // `c` is a symbol this normaliser reads as it stands (file comment).
  bool keepsSymbol(uint32_t c) const;

 protected:
  ItlClNormalizationUnicode(int32_t mode, uint32_t kindFlags, bool keepSymbols,
                            bool keepWideForms, uint8_t reading);
  // Normalises the piece of `length` units (a character with a
  // normalisation boundary before it and those without one after it) into
  // `out` (room `capacity`), a symbol it keeps as it stands; returns the
  // units the result needs (more than capacity: nothing usable written).
  unsigned int normalizePiece(unsigned short const* piece, unsigned int length,
                              unsigned short* out, unsigned int capacity) const {
    return iv_bKeepSymbols ? normalizeKeepingSymbols(piece, length, out, capacity)
                           : normalizeRun(piece, length, out, capacity);
  }
  // The end of the run of full-width digits and letters at `at` when it
  // is kept as it stands (file comment), else `at`.
  unsigned int keptWideRunEnd(unsigned short const* source, unsigned int at,
                              unsigned int length) const;
  // The end of the run of full-width digits and letters at `at` when they
  // may be kept (else `at`).
  unsigned int wideRunEnd(unsigned short const* source, unsigned int at,
                          unsigned int length) const;
  // Whether a call that ends at `at` (< length) would hide from the next
  // one a character that decides whether the run there is kept (the start
  // of the text reads as a blank): then it takes back its last round.
  bool hidesWideRunContext(unsigned short const* source,
                           unsigned int at) const;
  // The next piece of `source` from `at`: up to the next normalisation
  // boundary (or the end). Returns its end.
  unsigned int pieceEnd(unsigned short const* source, unsigned int at,
                        unsigned int length) const;
  // Length of the normalised stretch at the start of `source` (ICU's quick
  // check); it ends at a normalisation boundary. 0 without a normaliser.
  unsigned int normalizedSpan(unsigned short const* source,
                              unsigned int length) const;
  // `c` starts a new piece.
  bool hasBoundaryBefore(uint32_t c) const;
  // The rounds of normalize(), with or without folding: a normalised
  // stretch [at, spanEnd), which `stretch(at, written, spanEnd)` writes as
  // far as it fits (moving `at` and `written`), then a kept run, or the
  // pieces up to the end of a run read as ASCII, each as normalizePiece
  // writes it to `out` (`need` units, at most `room`) and `piece(out, need,
  // room)` finishes it: the units it takes, more than `room` when they do
  // not fit (then it writes nothing).
  template <class Stretch, class Piece>
  unsigned int normalizeRounds(unsigned short* target, unsigned int capacity,
                               unsigned short const* source,
                               unsigned int& sourceLength, Stretch stretch,
                               Piece piece) const;
  // The Unicode result of getNormalizedLength; `single` receives the unit
  // when the character normalises to exactly one unit (else 0).
  unsigned int unicodeLength(char const* textStart, char const* character,
                             unsigned int& byteLength,
                             unsigned short& single) const;

 private:
  // ICU's normalisation of `length` units, as normalizePiece answers.
  unsigned int normalizeRun(unsigned short const* run, unsigned int length,
                            unsigned short* out, unsigned int capacity) const;
  // keepsSymbol for a symbol not among those answered last.
  bool judgeSymbol(uint32_t c) const;
  // normalizePiece when symbols are kept.
  unsigned int normalizeKeepingSymbols(unsigned short const* piece,
                                       unsigned int length, unsigned short* out,
                                       unsigned int capacity) const;

  int32_t iv_iMode;
  UNormalizer2 const* iv_pNormalizer;  // ICU's shared instance; null: none
  bool iv_bKeepSymbols;
  bool iv_bKeepWideForms;  // NFKC only
  uint8_t iv_ucReading;     // the index's character reading
};

// Unicode normalisation, then folding of one-unit pieces (flags 5).
class ItlClNormalizationUnicodeAndTableBased : public ItlClNormalizationUnicode {
 public:
  ItlClNormalizationUnicodeAndTableBased(int32_t mode, bool accentRemoval,
                                         bool umlautNormalization,
                                         bool keepSymbols = false,
                                         bool keepWideForms = false,
                                         uint8_t reading = 0)
      : ItlClNormalizationUnicode(mode, KIND_UNICODE | KIND_TABLE,
                                  keepSymbols, keepWideForms, reading),
        iv_clTable(accentRemoval, umlautNormalization) {}
  using ItlClNormalization::getNormalizedLength;
  unsigned int normalize(unsigned short* target, unsigned int capacity,
                         unsigned short const* source,
                         unsigned int& sourceLength) const override;
  unsigned int getNormalizedLength(char const* textStart,
                                   char const* character,
                                   unsigned int& byteLength) const override;
  ItlClNormalizationTable const* getTable() const override {
    return &iv_clTable;
  }

 private:
  // Copies the normalised stretch [at, end) of `source` (`length` units),
  // folding the units that are pieces of their own; stops when the output
  // is full.
  void foldSpan(unsigned short* target, unsigned int capacity,
                unsigned int& written, unsigned short const* source,
                unsigned int length, unsigned int& at, unsigned int end) const;

  ItlClNormalizationTable iv_clTable;
};

// Thai word separation (flags 2, factor 2): normalize() writes the words
// of the source, each followed by one blank while room remains
// (itlThaiProcessing). Owns one word break iterator.
class ItlClNormalizationThai : public ItlClNormalization {
 public:
  // Throws CosClException when ICU cannot make the iterator.
  ItlClNormalizationThai();
  ~ItlClNormalizationThai() override;
  using ItlClNormalization::getNormalizedLength;
  unsigned int getNormalizeUnicodeFactor() const override { return 2; }
  unsigned int normalize(unsigned short* target, unsigned int capacity,
                         unsigned short const* source,
                         unsigned int& sourceLength) const override;
  // Always raises ItlClException: 8, reason 47 (Function_not_supported),
  // action Inform, origin "source/itl_common/itl_normalization:1030".
  unsigned int getNormalizedLength(char const* textStart,
                                   char const* character,
                                   unsigned int& byteLength) const override;

 private:
  // The iterator itlThaiCreateBreakIterator makes; where that answers
  // null, throws the CosClException of ICU's status instead, so that the
  // caller's frame turns the failure into a return code.
  static void* createBreakIterator();

  void* iv_pvBreakIterator;  // owned; never null
};

#endif  // ITL_NORMALIZATION_HPP
