/* example_reading.h: which release's reading of characters the examples'
 * index keeps, and the one notice both programs give when it is an
 * earlier one.
 *
 * An index reads text as it did when it was made (itl_api.h, point 17):
 * the library records the reading in the index's configuration,
 * "<index-dir>/index.ini", as CharacterReading in its [IndexId] section.
 * The examples' folders of each release:
 *   - made now, or by a release that recorded the reading (1, 4 or 5):
 *     no-break spaces, typographic apostrophes and hyphens read as typed;
 *     the first of those (1) read a symbol such as U+2122 under NFKC as
 *     the letters it stands for, joined to the word before it, as an index
 *     its simpleindex made (always with NFKC) still does; those before
 *     this one (1, 4) joined a number that ends a line to one that starts
 *     the next;
 *   - made by the release before those (no record; the library records 2
 *     at the first writer): the same, but U+2018 a character of its own;
 *     its simpleindex made every index with Unicode normalisation NFKC;
 *   - made by a release before that one (no record; 3 once recorded):
 *     no-break spaces, typographic apostrophes and hyphens characters of
 *     their own; its simpleindex never made an index with NFKC.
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

/* What the index "index" of a folder reads (exampleReadingOf). */
typedef enum {
  EXAMPLE_READING_UNREAD = -1,   /* the configuration cannot be read */
  EXAMPLE_READING_TYPED = 0,     /* recorded 5 or a later value */
  EXAMPLE_READING_TYPED_LETTERS, /* 1 under NFKC: symbols read as letters */
  EXAMPLE_READING_FIRST_TYPED,   /* 2, or no record and NFKC */
  EXAMPLE_READING_EARLIEST,      /* 3 */
  EXAMPLE_READING_UNRECORDED,    /* no record and no NFKC: one of those two */
  EXAMPLE_READING_JOINED_LINES   /* 4, or 1 without NFKC: lines joined */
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

/* The reading of the index "index" in `dir`, by its configuration. */
static ExampleReading exampleReadingOf(char const* dir) {
  char path[4096 + 16];
  char line[1024];
  FILE* f;
  int section = 0; /* 1 [IndexId], 2 [Index] */
  int recorded = 0, nfkc = 0;
  snprintf(path, sizeof path, "%s/index.ini", dir);
  f = fopen(path, "r");
  if (f == NULL) return EXAMPLE_READING_UNREAD;
  while (fgets(line, sizeof line, f) != NULL) {
    char const* value;
    line[strcspn(line, "\r\n")] = '\0';
    if (line[0] == '[') {
      char* close = strchr(line, ']');
      if (close != NULL) *close = '\0';
      section = close == NULL                         ? 0
                : strcasecmp(line + 1, "IndexId") == 0 ? 1
                : strcasecmp(line + 1, "Index") == 0   ? 2
                                                       : 0;
    } else if (section == 1 &&
               (value = exampleOptionValue(line, "CharacterReading")) != NULL) {
      recorded = atoi(value);
    } else if (section == 2 &&
               (value = exampleOptionValue(line, "UnicodeNormalization")) !=
                   NULL) {
      nfkc = strncasecmp(value, "NFKC", 4) == 0;
    }
  }
  fclose(f);
  if (recorded == 2) return EXAMPLE_READING_FIRST_TYPED;
  if (recorded == 3) return EXAMPLE_READING_EARLIEST;
  if (recorded == 1 && nfkc) return EXAMPLE_READING_TYPED_LETTERS;
  if (recorded == 1 || recorded == 4) return EXAMPLE_READING_JOINED_LINES;
  if (recorded != 0) return EXAMPLE_READING_TYPED;
  return nfkc ? EXAMPLE_READING_FIRST_TYPED : EXAMPLE_READING_UNRECORDED;
}

/* The notice, once a run, on standard error, for an index of an earlier
 * reading (nothing for another): `program` names the example, `dir` the
 * index folder. */
static void exampleNoteReading(char const* program, char const* dir,
                               ExampleReading reading) {
  char const* what;
  if (reading == EXAMPLE_READING_EARLIEST)
    what = ": no-break and other Unicode spaces, typographic apostrophes "
           "and hyphens are characters of their own in it "
           "(\"don\xE2\x80\x99t\" is another word than \"don't\"), and it "
           "reads files as it read them then; index the files into a new "
           "folder to read them as typed";
  else if (reading == EXAMPLE_READING_FIRST_TYPED)
    what = ": it reads no-break spaces, typographic apostrophes and hyphens "
           "as typed, but the opening quote U+2018 as a character of its "
           "own (\"\xE2\x80\x98" "90s\" is another word than \"'90s\"), and "
           "it reads files as it read them then (text that is no UTF-8 as "
           "ISO 8859-1); index the files into a new folder to read them as "
           "this release does";
  else if (reading == EXAMPLE_READING_TYPED_LETTERS)
    what = ": it reads a symbol such as the trade mark \xE2\x84\xA2 as the "
           "letters it stands for, joined to the word before it "
           "(\"Core\xE2\x84\xA2\" is the word \"coretm\", which \"core\" "
           "does not find); index the files into a new folder to read them "
           "as this release does";
  else if (reading == EXAMPLE_READING_JOINED_LINES)
    what = ": a number that ends a line and one that starts the next are "
           "one word in it (an access log's \"2326\" and \"10.0.0.7\" on "
           "two lines are the word \"232610.0.0.7\"); index the files into "
           "a new folder to read them as this release does";
  else if (reading == EXAMPLE_READING_UNRECORDED)
    what = ", which it has not recorded yet (simpleindex records it when it "
           "next changes the index): everything it holds answers as it did "
           "then, and text that is no UTF-8 is read as ISO 8859-1, as then; "
           "index the files into a new folder to read them as this release "
           "does";
  else
    return;
  fprintf(stderr,
          "%s: note: the index in %s keeps the reading of an earlier "
          "release%s\n",
          program, dir, what);
}

#endif /* EXAMPLE_READING_H */
