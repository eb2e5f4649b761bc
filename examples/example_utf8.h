/* example_utf8.h: the encoding tests that simpleindex and simplesearch
 * share.
 *
 * simpleindex gives a document CCSID 1200 when it starts with a UTF-16
 * byte-order mark, 1208 when its bytes are valid UTF-8 and 819 (ISO
 * 8859-1) otherwise; simplesearch tests the file again to know which one
 * it was. Included by both examples, beside which it lies; not a header of
 * the library. */
#ifndef EXAMPLE_UTF8_H
#define EXAMPLE_UTF8_H

#include <stddef.h>
#include <stdint.h>

/* True when the n bytes at p start with a UTF-16 byte-order mark, in
 * either byte order (and not with the UTF-32 one, FF FE 00 00). */
static int exampleStartsUtf16(unsigned char const* p, size_t n) {
  if (n < 2) return 0;
  if (p[0] == 0xFE && p[1] == 0xFF) return 1;
  return p[0] == 0xFF && p[1] == 0xFE && !(n >= 4 && p[2] == 0 && p[3] == 0);
}

/* True when the n bytes at p are valid UTF-8: no overlong form, no
 * surrogate, nothing above U+10FFFF, no sequence cut at the end. */
static int exampleIsUtf8(unsigned char const* p, size_t n) {
  size_t i = 0;
  while (i < n) {
    unsigned char c = p[i];
    size_t more, k;
    uint32_t value;
    if (c < 0x80) {
      ++i;
      continue;
    }
    if (c >= 0xC2 && c <= 0xDF) more = 1, value = c & 0x1Fu;
    else if (c >= 0xE0 && c <= 0xEF) more = 2, value = c & 0x0Fu;
    else if (c >= 0xF0 && c <= 0xF4) more = 3, value = c & 0x07u;
    else return 0;
    if (n - i <= more) return 0;
    for (k = 1; k <= more; ++k) {
      if ((p[i + k] & 0xC0) != 0x80) return 0;
      value = (value << 6) | (p[i + k] & 0x3Fu);
    }
    if ((more == 2 && (value < 0x800 || (value >= 0xD800 && value <= 0xDFFF))) ||
        (more == 3 && (value < 0x10000 || value > 0x10FFFF)))
      return 0;
    i += more + 1;
  }
  return 1;
}

#endif /* EXAMPLE_UTF8_H */
