/* example_utf8.h: the format and encoding rules of the examples.
 *
 * exampleFormatOf: the format a file is indexed in, by its extension
 * (HTML, XML, else TEXT) and, for XML, its first character. simpleindex gives a document the CCSID of
 * exampleCcsidToGive: 1200 when it starts with a UTF-16 byte-order mark,
 * 1208 for a UTF-8 mark, bytes that are valid UTF-8 or an HTML or XML file
 * that declares UTF-8, 0 (the library reads the declaration) for one that
 * declares another encoding, and 819 (ISO 8859-1) otherwise. simplesearch
 * takes the same rules, and for 0 the library's own reading of an XML
 * declaration (exampleXmlCcsidRead), to know the CCSID of the file it
 * highlights. simpleindex alone asks whether the library read a declared
 * encoding (exampleDeclarationUnread) and whether it can convert a
 * document's bytes (exampleConvertible): those two are inline, so that
 * simplesearch compiles without them unused. Included by both examples,
 * beside which it lies; not a header of the library. */
#ifndef EXAMPLE_UTF8_H
#define EXAMPLE_UTF8_H

#include <ctype.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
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

/* The format a file of `length` bytes is indexed in, by its extension
 * (letters in either case): the HTML family as HTML, the XML family as
 * XML, else TEXT. An XHTML page is read as HTML: its words, not its
 * element paths. A file of the XML family whose first character, after a
 * byte-order mark and blanks, is not "<" is no XML document (a resource
 * script named .rss, say): it is read as TEXT, which keeps its words where
 * an XML parse would stop at its first byte. */
static ItlEnDocumentFormat exampleFormatOf(char const* path,
                                           char const* bytes, size_t length) {
  static char const* const html[] = {".html", ".htm", ".xhtml", ".xht",
                                     ".shtml"};
  static char const* const xml[] = {".xml",  ".svg",  ".rss",  ".atom",
                                    ".rdf",  ".xsd",  ".xsl",  ".xslt",
                                    ".wsdl", ".xlf",  ".xliff", ".kml",
                                    ".gpx",  ".opml"};
  unsigned char const* u = (unsigned char const*)bytes;
  char const* dot = strrchr(path, '.');
  char const* slash = strrchr(path, '/');
  size_t i;
  if (dot == NULL || (slash != NULL && dot < slash))
    return ItlEnDocumentFormat_Text;
  for (i = 0; i < sizeof html / sizeof html[0]; ++i)
    if (strcasecmp(dot, html[i]) == 0) return ItlEnDocumentFormat_Html;
  for (i = 0; i < sizeof xml / sizeof xml[0]; ++i)
    if (strcasecmp(dot, xml[i]) == 0) break;
  if (i == sizeof xml / sizeof xml[0]) return ItlEnDocumentFormat_Text;
  /* UTF-8 and UTF-16 marks; the zero bytes of UTF-16 go with the blanks. */
  i = length >= 3 && memcmp(bytes, "\xEF\xBB\xBF", 3) == 0 ? 3
      : exampleStartsUtf16(u, length)                       ? 2
                                                            : 0;
  while (i < length && (u[i] == 0 || u[i] == ' ' || u[i] == '\t' ||
                        u[i] == '\r' || u[i] == '\n'))
    ++i;
  return i < length && u[i] == '<' ? ItlEnDocumentFormat_Xml
                                   : ItlEnDocumentFormat_Text;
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

/* Whether the library passed over the encoding a document declares: it
 * then indexed the document in its guess, 819 (ISO 8859-1) or 500
 * (EBCDIC), handed back in `ccsid`. A declared ISO 8859-1 read as 819 is
 * what was asked. */
static inline int exampleDeclarationUnread(char const* declared,
                                           ItlTyCCSID ccsid) {
  if (declared[0] == '\0' || (ccsid != 819 && ccsid != 500)) return 0;
  return ccsid == 500 || !(strcasecmp(declared, "iso-8859-1") == 0 ||
                           strcasecmp(declared, "latin-1") == 0 ||
                           strcasecmp(declared, "latin1") == 0 ||
                           strcasecmp(declared, "us-ascii") == 0);
}

/* A converter of the library, kept for the next document of its CCSID. */
typedef struct {
  ItlTyCpConverterHandle handle; /* null until needed */
  ItlTyCCSID from;
} ExampleConverter;

/* Whether the library reads the bytes of a document in `ccsid` (0: the
 * one it reads from an XML declaration) without an error. Bytes that end
 * inside a character (UTF-16 or UTF-8 cut short: reason 502) fail inside
 * the transaction, which must then be rolled back: they are tried with the
 * library's converter first. Other bytes invalid in their CCSID are read
 * as U+FFFD without an error, single-byte CCSIDs never fail, and bytes
 * found valid UTF-8 need no try. Whatever the try cannot tell (no memory
 * for it, another reason) is left to the library. On false the error info
 * holds the reason. */
static inline int exampleConvertible(ItlTyContextHandle context,
                                     ItlTyErrorInfoHandle errorInfo,
                                     ExampleConverter* converter,
                                     ItlEnDocumentFormat format,
                                     char const* bytes, size_t length,
                                     ItlTyCCSID ccsid) {
  char* out;
  uint32_t size;
  int rc;
  if (ccsid == 0 && format == ItlEnDocumentFormat_Xml)
    ccsid = exampleXmlCcsidRead(bytes, length);
  if (ccsid != 1200 &&
      (ccsid != 1208 || exampleIsUtf8((unsigned char const*)bytes, length)))
    return 1;
  if (length > UINT32_MAX / 4) return 1;
  if (converter->handle == NULL || converter->from != ccsid) {
    if (converter->handle != NULL)
      itlHandleDeleteCpConverter(&converter->handle);
    if (itlHandleNewCpConverter(context, ccsid, 1208, &converter->handle) !=
        0) {
      if (converter->handle != NULL)
        itlHandleDeleteCpConverter(&converter->handle);
      return 1;
    }
    converter->from = ccsid;
  }
  /* 3 bytes of UTF-8 at most for each UTF-16 unit or each byte of UTF-8
   * (U+FFFD for an invalid one). */
  size = (uint32_t)(ccsid == 1200 ? length / 2 * 3 : length * 3) + 8;
  out = (char*)malloc(size);
  if (out == NULL) return 1;
  rc = itlCpConverterConvert(converter->handle, bytes, (uint32_t)length, out,
                             &size);
  free(out);
  return rc < 8 || itlErrorInfoGetReasonCode(errorInfo) !=
                       ItlEnReasonCode_Cpconverter_incomplete;
}

#endif /* EXAMPLE_UTF8_H */
