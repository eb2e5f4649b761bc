/* example_reading.h: whether the examples' index keeps the character
 * reading of an earlier release, and the one notice both programs give
 * when it does.
 *
 * An index reads text as it did when it was made (itl_api.h, point 17):
 * the library records the reading in the index's configuration,
 * "<index-dir>/index.ini", as CharacterReading in its [IndexId] section;
 * an index made before readings were recorded has no such key and keeps
 * the earlier reading, in which no-break spaces, typographic apostrophes
 * and hyphens are characters of their own and Unicode normalisation reads
 * Unicode files only. simpleindex then also gives an undeclared TEXT file
 * that is no UTF-8 the CCSID the earlier simpleindex gave it, ISO 8859-1
 * (819), so that a file indexed now answers as its copy indexed then
 * (example_utf8.h). The configuration is read as text: the key is the
 * library's documented record, and the examples are built against the
 * public C headers alone.
 * Included by both examples, beside which it lies; not a header of the
 * library. */
#ifndef EXAMPLE_READING_H
#define EXAMPLE_READING_H

#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

/* Whether `line` (NUL-terminated, its line end taken off) sets the option
 * `key`: its name is what stands before '=' less the blanks, in any
 * letter case, as the library's ini reader takes it. */
static int exampleSetsOption(char const* line, char const* key) {
  char name[64];
  size_t n = 0;
  char const* eq = strchr(line, '=');
  if (eq == NULL || line[0] == ' ' || line[0] == '\t') return 0;
  for (; line < eq; ++line)
    if (!isspace((unsigned char)*line)) {
      if (n + 1 >= sizeof name) return 0;
      name[n++] = *line;
    }
  name[n] = '\0';
  return strcasecmp(name, key) == 0;
}

/* 1 when the index "index" in `dir` keeps the earlier reading (its
 * configuration has no CharacterReading, or 0), 0 when it reads as typed,
 * -1 when the configuration cannot be read. */
static int exampleKeepsEarlierReading(char const* dir) {
  char path[4096 + 16];
  char line[1024];
  FILE* f;
  int inIndexId = 0, earlier = 1;
  snprintf(path, sizeof path, "%s/index.ini", dir);
  f = fopen(path, "r");
  if (f == NULL) return -1;
  while (fgets(line, sizeof line, f) != NULL) {
    line[strcspn(line, "\r\n")] = '\0';
    if (line[0] == '[') {
      char* close = strchr(line, ']');
      if (close != NULL) *close = '\0';
      inIndexId = close != NULL && strcasecmp(line + 1, "IndexId") == 0;
    } else if (inIndexId && exampleSetsOption(line, "CharacterReading")) {
      /* 2 and 3: the readings of the releases before, recorded later. */
      int const reading = atoi(strchr(line, '=') + 1);
      earlier = reading == 0 || reading == 2 || reading == 3;
    }
  }
  fclose(f);
  return earlier;
}

/* The notice, once a run, on standard error: `program` names the
 * example, `dir` the index folder. */
static void exampleNoteEarlierReading(char const* program, char const* dir) {
  fprintf(stderr,
          "%s: note: the index in %s keeps the reading of an earlier "
          "release: no-break spaces, typographic apostrophes and hyphens "
          "are characters of their own in it, and it reads files as it "
          "read them then; index the files into a new folder to read them "
          "as typed\n",
          program, dir);
}

#endif /* EXAMPLE_READING_H */
