/* example_reading.h: which release's reading of characters the examples'
 * index keeps, and the one notice both programs give when it is an
 * earlier one.
 *
 * An index reads text as it did when it was made (itl_api.h, point 17):
 * the library records the reading in the index's configuration,
 * "<index-dir>/index.ini", as CharacterReading in its [IndexId] section.
 * The examples' folders of each release (UPGRADING.md):
 *   - made now (the library's newest reading, EXAMPLE_READING_NEWEST): what
 *     a reader sees as two words is two words, also across a line end,
 *     every script's punctuation parts words, and in reading 8 a currency
 *     or other sign beside a number is a character of its own and every
 *     script's digits are digits;
 *   - recorded 7, below a newest reading of 8: a sign such as the Thai
 *     baht or the Khmer riel touching a number is a letter of it (under
 *     TreatNumbersAsWords OFF "฿100" is one word, which "100" does not
 *     find), and the digits of Thai, Devanagari and most other scripts
 *     are letters (under ON, "๑๒๓" does not find "ราคา๑๒๓บาท");
 *   - recorded 6: as 7, but the punctuation of Ethiopic, Khmer, Thai and
 *     other scripts is read as a letter of the word before it, and
 *     full-width digits and letters broken at a Japanese line end are two
 *     words; without Unicode normalisation two lines of Hangul jamo join
 *     without a blank too (NFKC reads jamo as conjoining letters, which
 *     part at a line end in every reading);
 *   - recorded 5: as 6, but two lines of Korean join without the blank a
 *     reader sees between their words, and so do numbers under
 *     TreatNumbersAsWords = ON (which no simpleindex sets);
 *   - recorded 4, or 1 (the first release that recorded the reading):
 *     no-break spaces, typographic apostrophes and hyphens read as typed;
 *     1 under NFKC read a symbol such as U+2122 as the letters it stands
 *     for, joined to the word before it, as an index its simpleindex made
 *     (always with NFKC) still does;
 *   - made by the release before those (no record; the library records 2
 *     at the first writer): the same, but U+2018 a character of its own;
 *     its simpleindex made every index with Unicode normalisation NFKC;
 *   - made by a release before that one (no record; 3 once recorded):
 *     no-break spaces, typographic apostrophes and hyphens characters of
 *     their own; its simpleindex never made an index with NFKC.
 * Each reading before 5 joins two lines directly unless a letter of a
 * single-byte page stands on one side: a number that ends a line and one
 * that starts the next are one word, and so are two Korean words. Each
 * reading before 7 reads the other scripts' punctuation as 6 does, and
 * each before 8 the signs and digits as 7 does: the notice of an earlier
 * index says what every later reading up to the library's newest changes
 * (exampleLaterReadings).
 * So an index without the record and with NFKC is the second release's.
 * One without either is the first's, but the library reads it as the
 * second's when it holds no word with such a character (which then read
 * alike in both) and records which at its first writer: until a run of
 * simpleindex has committed to it, the programs cannot tell which, and
 * say what holds in both. Both earlier simpleindexes gave an undeclared
 * TEXT file that is no UTF-8 the CCSID ISO 8859-1 (819): simpleindex
 * gives it so to an index of an earlier reading, so that a file indexed
 * now answers as its copy indexed then (example_utf8.h). The
 * configuration is read as text: the key is the library's documented
 * record, and the examples are built against the public C headers alone.
 * Included by both examples, beside which it lies; not a header of the
 * library. */
#ifndef EXAMPLE_READING_H
#define EXAMPLE_READING_H

#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include "itl_api.h"

/* The reading the library records in an index it makes now: the
 * examples are built with the library and move with its readings. */
#ifndef EXAMPLE_READING_NEWEST
#define EXAMPLE_READING_NEWEST 8
#endif
/* The latest reading whose changes the notice can tell. */
#define EXAMPLE_READING_KNOWN 8

/* What the index "index" of a folder reads (exampleReadingOf). */
typedef enum {
  EXAMPLE_READING_UNREAD = -1,   /* the configuration cannot be read */
  EXAMPLE_READING_TYPED = 0,     /* recorded the newest or a later value */
  EXAMPLE_READING_TYPED_LETTERS, /* 1 under NFKC: symbols read as letters */
  EXAMPLE_READING_FIRST_TYPED,   /* 2, or no record and NFKC */
  EXAMPLE_READING_EARLIEST,      /* 3 */
  EXAMPLE_READING_UNRECORDED,    /* no record and no NFKC: one of those two */
  EXAMPLE_READING_JOINED_LINES,  /* 4, or 1 without NFKC: lines joined */
  EXAMPLE_READING_JOINED_KOREAN, /* 5: Korean lines joined */
  EXAMPLE_READING_JOINED_KOREAN_NUMBERS, /* 5 and TreatNumbersAsWords ON:
                                            numbers' lines too */
  EXAMPLE_READING_SCRIPT_LETTERS, /* 6 under NFKC: other scripts'
                                     punctuation read as letters */
  EXAMPLE_READING_JOINED_JAMO,    /* 6 without NFKC: jamo lines joined too */
  EXAMPLE_READING_SIGN_LETTERS    /* 7 below a newer reading: signs beside
                                     numbers and script digits letters */
} ExampleReading;

/* Whether the index keeps a reading of a release before the typed one
 * (1), whose simpleindex gave text that is no UTF-8 ISO 8859-1. */
static inline int exampleReadingIsEarlier(ExampleReading reading) {
  return reading == EXAMPLE_READING_FIRST_TYPED ||
         reading == EXAMPLE_READING_EARLIEST ||
         reading == EXAMPLE_READING_UNRECORDED;
}

/* The value of option `key` that `line` (NUL-terminated, its line end
 * taken off) sets, or NULL: its name is what stands before '=' less the
 * blanks, in any letter case, as the library's ini reader takes it. */
static char const* exampleOptionValue(char const* line, char const* key) {
  char name[64];
  size_t n = 0;
  char const* eq = strchr(line, '=');
  if (eq == NULL || line[0] == ' ' || line[0] == '\t') return NULL;
  for (; line < eq; ++line)
    if (!isspace((unsigned char)*line)) {
      if (n + 1 >= sizeof name) return NULL;
      name[n++] = *line;
    }
  name[n] = '\0';
  if (strcasecmp(name, key) != 0) return NULL;
  for (++eq; *eq == ' ' || *eq == '\t'; ++eq) continue;
  return eq;
}

/* What the configuration of the index "index" in `dir` records: its
 * CharacterReading (0 without one), whether UnicodeNormalization is NFKC
 * and whether TreatNumbersAsWords is ON. Returns 0, or -1 when it cannot
 * be read. */
static int exampleSettingsOf(char const* dir, int* recorded, int* nfkc,
                             int* numbersAsWords) {
  char path[4096 + 16];
  char line[1024];
  FILE* f;
  int section = 0; /* 1 [IndexId], 2 [Index], 3 [IndexV4] */
  *recorded = *nfkc = *numbersAsWords = 0;
  snprintf(path, sizeof path, "%s/index.ini", dir);
  f = fopen(path, "r");
  if (f == NULL) return -1;
  while (fgets(line, sizeof line, f) != NULL) {
    char const* value;
    line[strcspn(line, "\r\n")] = '\0';
    if (line[0] == '[') {
      char* close = strchr(line, ']');
      if (close != NULL) *close = '\0';
      section = close == NULL                         ? 0
                : strcasecmp(line + 1, "IndexId") == 0 ? 1
                : strcasecmp(line + 1, "Index") == 0   ? 2
                : strcasecmp(line + 1, "IndexV4") == 0 ? 3
                                                       : 0;
    } else if (section == 1 &&
               (value = exampleOptionValue(line, "CharacterReading")) != NULL) {
      *recorded = atoi(value);
    } else if (section == 2 &&
               (value = exampleOptionValue(line, "UnicodeNormalization")) !=
                   NULL) {
      *nfkc = strncasecmp(value, "NFKC", 4) == 0;
    } else if (section == 3 &&
               (value = exampleOptionValue(line, "TreatNumbersAsWords")) !=
                   NULL) {
      *numbersAsWords = strncasecmp(value, "ON", 2) == 0;
    }
  }
  fclose(f);
  return 0;
}

/* The reading of the index "index" in `dir`, by its configuration. */
static ExampleReading exampleReadingOf(char const* dir) {
  int recorded, nfkc, numbersAsWords;
  if (exampleSettingsOf(dir, &recorded, &nfkc, &numbersAsWords) != 0)
    return EXAMPLE_READING_UNREAD;
  if (recorded == 2) return EXAMPLE_READING_FIRST_TYPED;
  if (recorded == 3) return EXAMPLE_READING_EARLIEST;
  if (recorded == 1 && nfkc) return EXAMPLE_READING_TYPED_LETTERS;
  if (recorded == 1 || recorded == 4) return EXAMPLE_READING_JOINED_LINES;
  if (recorded == 5 && recorded < EXAMPLE_READING_NEWEST)
    return numbersAsWords ? EXAMPLE_READING_JOINED_KOREAN_NUMBERS
                          : EXAMPLE_READING_JOINED_KOREAN;
  if (recorded == 6 && recorded < EXAMPLE_READING_NEWEST)
    return nfkc ? EXAMPLE_READING_SCRIPT_LETTERS : EXAMPLE_READING_JOINED_JAMO;
  if (recorded == 7 && recorded < EXAMPLE_READING_NEWEST)
    return EXAMPLE_READING_SIGN_LETTERS;
  if (recorded != 0) return EXAMPLE_READING_TYPED;
  return nfkc ? EXAMPLE_READING_FIRST_TYPED : EXAMPLE_READING_UNRECORDED;
}

/* What a line end joins in an index of an earlier reading. */
#define EXAMPLE_JOINED_NUMBERS                                              \
  "a number that ends a line and one that starts the next are one word "  \
  "(an access log's \"2326\" and \"10.0.0.7\" on two lines are the word " \
  "\"232610.0.0.7\")"
#define EXAMPLE_JOINED_KOREAN                                               \
  "two Korean words on two lines are one word (\"\xEC\x84\x9C\xEC\x9A\xB8\" " \
  "ending a line and \"\xEC\x9D\xB8\xEA\xB5\xAC\" starting the next are "      \
  "found as \"\xEC\x84\x9C\xEC\x9A\xB8\xEC\x9D\xB8\xEA\xB5\xAC\", not as the " \
  "phrase typed)"
#define EXAMPLE_JOINED_JAMO                                                  \
  "Hangul jamo on two lines are one word (\"\xE3\x85\x8B\xE3\x85\x8B\" ending " \
  "a line and \"\xE3\x85\x8E\xE3\x85\x8E\" starting the next are found as "     \
  "\"\xE3\x85\x8B\xE3\x85\x8B\xE3\x85\x8E\xE3\x85\x8E\")"
#define EXAMPLE_PARTED_WIDE                                                  \
  "full-width digits and letters broken at a Japanese line end are two "     \
  "words (\"\xEF\xBC\x91\xEF\xBC\x92\" and \"\xEF\xBC\x93\", not "           \
  "\"\xEF\xBC\x91\xEF\xBC\x92\xEF\xBC\x93\")"
/* What every reading before 7 reads as letters. */
#define EXAMPLE_JOINED_PUNCTUATION                                           \
  "; the punctuation of Ethiopic, Khmer, Thai and other scripts is read "    \
  "as a letter of the word before it (\"\xE1\x8A\x93\xE1\x89\xB5\xE1\x8D\xA2\" " \
  "is one word, which \"\xE1\x8A\x93\xE1\x89\xB5\" does not find)"
/* What every reading before 8 reads as letters: signs touching a number
 * (under TreatNumbersAsWords ON digits part from them as from letters),
 * and the digits of most scripts, which under ON join the letters beside
 * them. */
#define EXAMPLE_JOINED_SIGNS                                                 \
  "; a currency or other sign touching a number, such as the Thai baht or " \
  "the Khmer riel, is read as a letter of it (\"\xE0\xB8\xBF" "100\" is "  \
  "one word, which \"100\" does not find, where \"$100\" is found)"
#define EXAMPLE_JOINED_DIGITS                                                \
  "; under TreatNumbersAsWords ON the digits of Thai, Devanagari and "      \
  "other scripts are letters (\"\xE0\xB9\x91\xE0\xB9\x92\xE0\xB9\x93\" " \
  "does not find \"\xE0\xB8\xA3\xE0\xB8\xB2\xE0\xB8\x84\xE0\xB8\xB2"     \
  "\xE0\xB9\x91\xE0\xB9\x92\xE0\xB9\x93\xE0\xB8\x9A\xE0\xB8\xB2\xE0\xB8\x97\")"

/* Prints what each reading after an index's changes, up to the library's
 * newest, keyed by the reading that changed it: `reading` is the index's
 * (every kind but EXAMPLE_READING_SIGN_LETTERS is before 7), `dir` its
 * folder. */
static void exampleLaterReadings(char const* dir, ExampleReading reading) {
  int recorded, nfkc, numbersAsWords = 0;
  if (reading != EXAMPLE_READING_SIGN_LETTERS)
    fputs(EXAMPLE_JOINED_PUNCTUATION, stderr);
  if (reading == EXAMPLE_READING_JOINED_KOREAN ||
      reading == EXAMPLE_READING_SCRIPT_LETTERS)
    fputs("; " EXAMPLE_PARTED_WIDE, stderr);
  if (EXAMPLE_READING_NEWEST < 8) return;
  if (exampleSettingsOf(dir, &recorded, &nfkc, &numbersAsWords) != 0)
    numbersAsWords = 0;
  fputs(numbersAsWords ? EXAMPLE_JOINED_DIGITS : EXAMPLE_JOINED_SIGNS, stderr);
}

/* The notice, once a run, on standard error, for an index of an earlier
 * reading (nothing for another): `program` names the example, `dir` the
 * index folder. */
static void exampleNoteReading(char const* program, char const* dir,
                               ExampleReading reading) {
  char const* what = "";
  char const* lines = "; " EXAMPLE_JOINED_NUMBERS ", and " EXAMPLE_JOINED_KOREAN;
  if (reading == EXAMPLE_READING_EARLIEST)
    what = ": no-break and other Unicode spaces, typographic apostrophes "
           "and hyphens are characters of their own in it "
           "(\"don\xE2\x80\x99t\" is another word than \"don't\"), and it "
           "reads files as it read them then";
  else if (reading == EXAMPLE_READING_FIRST_TYPED)
    what = ": it reads no-break spaces, typographic apostrophes and hyphens "
           "as typed, but the opening quote U+2018 as a character of its "
           "own (\"\xE2\x80\x98" "90s\" is another word than \"'90s\"), and "
           "it reads files as it read them then (text that is no UTF-8 as "
           "ISO 8859-1)";
  else if (reading == EXAMPLE_READING_TYPED_LETTERS)
    what = ": it reads a symbol such as the trade mark \xE2\x84\xA2 as the "
           "letters it stands for, joined to the word before it "
           "(\"Core\xE2\x84\xA2\" is the word \"coretm\", which \"core\" "
           "does not find)";
  else if (reading == EXAMPLE_READING_JOINED_LINES)
    lines = ": " EXAMPLE_JOINED_NUMBERS " in it, and " EXAMPLE_JOINED_KOREAN;
  else if (reading == EXAMPLE_READING_JOINED_KOREAN)
    lines = ": " EXAMPLE_JOINED_KOREAN " in it";
  else if (reading == EXAMPLE_READING_JOINED_KOREAN_NUMBERS)
    lines = ": " EXAMPLE_JOINED_KOREAN " in it, and under TreatNumbersAsWords "
            "ON " EXAMPLE_JOINED_NUMBERS;
  else if (reading == EXAMPLE_READING_JOINED_JAMO)
    lines = ": " EXAMPLE_JOINED_JAMO " in it, and " EXAMPLE_PARTED_WIDE;
  else if (reading == EXAMPLE_READING_SCRIPT_LETTERS ||
           reading == EXAMPLE_READING_SIGN_LETTERS)
    lines = "";
  else if (reading == EXAMPLE_READING_UNRECORDED)
    what = ", which it has not recorded yet (simpleindex records it when it "
           "next changes the index): everything it holds answers as it did "
           "then, and text that is no UTF-8 is read as ISO 8859-1, as then";
  else
    return;
  fprintf(stderr,
          "%s: note: the index in %s keeps the reading of an earlier "
          "release%s%s",
          program, dir, what, lines);
  exampleLaterReadings(dir, reading);
  fputs("; index the files into a new folder to read them as this release "
        "does\n",
        stderr);
}

#endif /* EXAMPLE_READING_H */
