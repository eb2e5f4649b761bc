/* itl_thai_break.h: Thai word breaking with ICU's word break iterator for
 * th_TH, exported under plain names. The Thai normaliser writes Thai text
 * through it with its words separated by blanks; other callers (the
 * thesaurus library, outside programs) cut Thai text with it the way the
 * index does.
 *
 * Text is UTF-16 units in host byte order. An iterator belongs to the
 * caller who created it and serves one thread at a time. This header
 * compiles as C and as C++; the input length of itlThaiProcessing is passed
 * by reference from C++ and by address from C (the same argument at the
 * machine level).
 */
#ifndef ITL_THAI_BREAK_H
#define ITL_THAI_BREAK_H

#include "itl_codes.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Creates a word break iterator; the caller frees it with
 * itlThaiDestroyBreakIterator. Returns null when ICU cannot make one (its
 * data missing, memory exhausted); ICU's status is then in the trace
 * ("ICU rc"). Never throws. */
ITL_API_EXPORT void* itlThaiCreateBreakIterator(void);

/* Writes the word segments of `input` (*inputLength units) into `output`
 * (room `capacity` units), each followed by one blank (U+0020); returns the
 * units written and leaves in the input length the units not consumed,
 * which the caller passes again (from input + consumed). Every call with
 * room for two units consumes something (one unit of room and a surrogate
 * pair first: nothing):
 *   - one unit of input is copied alone, without a blank;
 *   - a segment is copied only together with its blank, so words never
 *     join across calls; the exception is a first segment that does not
 *     fit with its blank: as much of it as fits is copied, without a blank,
 *     never between the two units of a surrogate pair;
 *   - capacity 0 (or an empty input) writes and consumes nothing.
 * Segments of blanks and punctuation are segments too. A null `iterator`
 * (a failed itlThaiCreateBreakIterator) writes and consumes nothing, even
 * for one unit: 0 is returned and the input length is left as it was, so a
 * caller that loops while input remains checks the iterator first. */
ITL_API_EXPORT unsigned int itlThaiProcessing(unsigned short* output,
                                              unsigned int capacity,
                                              unsigned short const* input,
#ifdef __cplusplus
                                              unsigned int& inputLength,
#else
                                              unsigned int* inputLength,
#endif
                                              void* iterator);

/* Destroys an iterator; null is ignored. */
ITL_API_EXPORT void itlThaiDestroyBreakIterator(void* iterator);

#ifdef __cplusplus
}
#endif

#endif /* ITL_THAI_BREAK_H */
