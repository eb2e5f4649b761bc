/* thai_break_c_check.c: the Thai word breaking functions from a plain C99
 * caller, linked against the shared libvqxtext, when ICU cannot make an
 * iterator and when the caller passes no iterator. A failure must come
 * back as a value: an exception or a crash here ends the program, and the
 * test with it. ICU is made to fail through its memory hooks
 * (ti_icu_faults.h). Exits 0 when every answer is the documented one. */
#include <stdio.h>

#include "itl_thai_break.h"
#include "ti_icu_faults.h"

static int check(int ok, char const* what) {
  if (!ok) printf("FAILED: %s\n", what);
  return ok ? 0 : 1;
}

/* "ความรัก": two words, each followed by a blank when broken. */
static unsigned short const kThai[] = {0x0E04, 0x0E27, 0x0E32, 0x0E21,
                                       0x0E23, 0x0E31, 0x0E01};

/* Breaks the first `units` of kThai with `iterator`; returns the units
 * written and leaves in *left the units not consumed. */
static unsigned int breakText(void* iterator, unsigned int units,
                              unsigned int* left) {
  unsigned short out[16];
  *left = units;
  return itlThaiProcessing(out, 16, kThai, left, iterator);
}

int main(void) {
  int failures = 0;
  unsigned int left = 0;
  void* iterator;

  if (ti_icuHookAllocations() != 0) {
    printf("FAILED: ICU's memory hooks\n");
    return 1;
  }
  iterator = itlThaiCreateBreakIterator();
  failures += check(iterator != NULL, "an iterator while memory lasts");
  failures += check(breakText(iterator, 7, &left) == 9 && left == 0,
                    "the text cut into two words");
  itlThaiDestroyBreakIterator(iterator);

  ti_icuFailing = 1;
  iterator = itlThaiCreateBreakIterator();
  ti_icuFailing = 0;
  failures += check(iterator == NULL, "null when ICU cannot make one");

  /* A null iterator never reaches ICU: nothing written, nothing consumed,
   * with one unit of input as with several. */
  failures += check(breakText(NULL, 4, &left) == 0 && left == 4,
                    "null iterator, four units");
  failures += check(breakText(NULL, 1, &left) == 0 && left == 1,
                    "null iterator, one unit");
  itlThaiDestroyBreakIterator(NULL);

  iterator = itlThaiCreateBreakIterator();
  failures += check(iterator != NULL, "an iterator again once memory is back");
  itlThaiDestroyBreakIterator(iterator);
  return failures == 0 ? 0 : 1;
}
