/* example_utf8.h: the encoding rules that simpleindex and simplesearch
 * share.
 *
 * simpleindex gives a document the CCSID of exampleCcsidToGive: 1200 when
 * it starts with a UTF-16 byte-order mark, 1208 for a UTF-8 mark, bytes
 * that are valid UTF-8 or an HTML or XML file that declares UTF-8, 0 (the
 * library reads the declaration) for one that declares another encoding,
 * and 819 (ISO 8859-1) otherwise. simplesearch takes the same rules, and
 * for 0 the library's own reading of an XML declaration
 * (exampleXmlCcsidRead), to know the CCSID of the file it highlights.
 * Included by both examples, beside which it lies; not a header of the
 * library. */
#ifndef EXAMPLE_UTF8_H
#define EXAMPLE_UTF8_H

#include <ctype.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <strings.h>

#include "itl_api.h"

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

/* The format a file is indexed in, by its extension: HTML (.html, .htm,
 * .xhtml), XML (.xml), else TEXT. */
static ItlEnDocumentFormat exampleFormatOf(char const* path) {
  char const* dot = strrchr(path, '.');
  char const* slash = strrchr(path, '/');
  if (dot == NULL || (slash != NULL && dot < slash))
    return ItlEnDocumentFormat_Text;
  if (strcasecmp(dot, ".html") == 0 || strcasecmp(dot, ".htm") == 0 ||
      strcasecmp(dot, ".xhtml") == 0)
    return ItlEnDocumentFormat_Html;
  if (strcasecmp(dot, ".xml") == 0) return ItlEnDocumentFormat_Xml;
  return ItlEnDocumentFormat_Text;
}

/* The encoding name that an HTML file (after "charset=") or an XML file
 * (encoding= in its declaration) declares in its first 1024 bytes, letters
 * compared in either case, copied into name[size] as written; "" when
 * none, and always for TEXT. */
static void exampleDeclaredEncoding(ItlEnDocumentFormat format,
                                    char const* bytes, size_t length,
                                    char* name, size_t size) {
  char head[1025];
  char const* at;
  size_t n = length < 1024 ? length : 1024, i;
  name[0] = '\0';
  if (format == ItlEnDocumentFormat_Text) return;
  for (i = 0; i < n; ++i) /* zero bytes would end the search */
    head[i] = (char)tolower(bytes[i] != '\0' ? (unsigned char)bytes[i] : ' ');
  head[n] = '\0';
  if (format == ItlEnDocumentFormat_Html) {
    at = strstr(head, "charset=");
    if (at == NULL) return;
    at += 8;
  } else {
    char const* declaration = strstr(head, "<?xml");
    char const* close = declaration != NULL ? strstr(declaration, "?>") : NULL;
    at = declaration != NULL ? strstr(declaration, "encoding") : NULL;
    if (at == NULL || close == NULL || at > close) return;
    at += 8;
    while (*at == ' ' || *at == '=') ++at;
  }
  while (*at == '"' || *at == '\'') ++at;
  for (i = 0; i + 1 < size && (isalnum((unsigned char)at[i]) ||
                               strchr("-_.:", at[i]) != NULL);
       ++i)
    name[i] = bytes[at - head + i];
  name[i] = '\0';
}

/* The CCSID simpleindex gives a document of `length` bytes that declares
 * `declared` (exampleDeclaredEncoding); 0 leaves the declaration to the
 * library. */
static ItlTyCCSID exampleCcsidToGive(char const* bytes, size_t length,
                                     char const* declared) {
  unsigned char const* u = (unsigned char const*)bytes;
  if (exampleStartsUtf16(u, length)) return 1200;
  if (length >= 3 && memcmp(bytes, "\xEF\xBB\xBF", 3) == 0) return 1208;
  if (strcasecmp(declared, "utf-8") == 0 || strcasecmp(declared, "utf8") == 0)
    return 1208;
  if (declared[0] != '\0') return 0;
  return exampleIsUtf8(u, length) ? 1208 : 819;
}

/* The CCSID the library reads an XML document in when it is given 0
 * (itl_api.h, point 10): the value between the double quotes after
 * "encoding" in a "<?xml" declaration of the first 512 bytes, before the
 * first '>', when it is a name of the library's table (letter case
 * included); else its guess, 819 when more of the first 128 bytes look
 * like ASCII than like EBCDIC, or 500. Byte-order marks are taken by
 * exampleCcsidToGive before. */
static ItlTyCCSID exampleXmlCcsidRead(char const* bytes, size_t length) {
  static struct {
    char const* name;
    ItlTyCCSID ccsid;
  } const names[] = {
      {"Latin-1", 819},    {"iso-8859-1", 819}, {"iso-8859-2", 912},
      {"iso-8859-5", 915}, {"iso-8859-7", 813}, {"iso-8859-8i", 916},
      {"iso-8859-9", 920}, {"utf8", 1208},      {"utf-8", 1208},
      {"utf_8", 1208},     {"UTF8", 1208},      {"UTF-8", 1208},
      {"UTF_8", 1208}};
  /* Each also as "ibm-<n>" and as the bare number. */
  static ItlTyCCSID const numbered[] = {737,  813,  819,  850,  874,  912,
                                        915,  916,  920,  921,  922,  1046,
                                        1089, 1124, 1163, 1208, 1250, 1251,
                                        1252, 1253, 1254, 1255, 1256, 1258};
  char head[513], value[16];
  size_t n = length < 512 ? length : 512, i, ascii = 0, ebcdic = 0;
  char const *declaration, *encoding, *close, *open, *end;
  memcpy(head, bytes, n);
  head[n] = '\0';
  declaration = strstr(head, "<?xml");
  encoding = declaration != NULL ? strstr(declaration, "encoding") : NULL;
  close = strchr(head, '>');
  open = encoding != NULL ? strchr(encoding, '"') : NULL;
  end = open != NULL ? strchr(open + 1, '"') : NULL;
  if (close != NULL && end != NULL && encoding < close && open + 1 < close) {
    size_t size = (size_t)(end - open - 1);
    for (i = 0; i < sizeof names / sizeof names[0]; ++i)
      if (strlen(names[i].name) == size &&
          memcmp(names[i].name, open + 1, size) == 0)
        return names[i].ccsid;
    for (i = 0; i < sizeof numbered / sizeof numbered[0]; ++i) {
      snprintf(value, sizeof value, "ibm-%u", (unsigned)numbered[i]);
      if ((strlen(value) == size && memcmp(value, open + 1, size) == 0) ||
          (strlen(value + 4) == size && memcmp(value + 4, open + 1, size) == 0))
        return numbered[i];
    }
  }
  for (i = 0; i < length && i < 128; ++i) {
    unsigned char c = (unsigned char)bytes[i];
    if (c == 0x0A || (c >= 0x20 && c <= 0x7F))
      ++ascii;
    else if (c == 0x15 || (c >= 0x80 && c <= 0xA9) || (c >= 0xC1 && c <= 0xE9))
      ++ebcdic;
  }
  return ascii > ebcdic ? 819 : 500;
}

#endif /* EXAMPLE_UTF8_H */
