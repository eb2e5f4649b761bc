/* example_utf8.h: the format and encoding rules of the examples.
 *
 * exampleFormatOf: the format a file is indexed in, by its extension
 * (HTML, XML, else TEXT) and, for XML, its first character. simpleindex
 * gives a document the CCSID of exampleCcsidToGive: the one a byte-order
 * mark names, 1208 for bytes that are valid UTF-8 beyond ASCII (TEXT and
 * HTML; also when cut inside the last character), 0 for XML and for any
 * other HTML (the library reads the document's declaration), and 5348
 * (windows-1252) for any other TEXT. The library hands back the CCSID it
 * indexed the document in: simpleindex records it in its state
 * (example_state.h), and simplesearch converts the file from it, so
 * neither reads a declaration itself. simplesearch takes these rules, as
 * an earlier simpleindex had them (exampleCcsidOf), only for a document
 * whose state records no CCSID. A document in a CCSID that is no Unicode
 * one is converted to UTF-8 (exampleToUtf8) by both: simpleindex indexes
 * it so, as 1208, so that the index's normalisation reads it, and
 * simplesearch hands the highlighter the same text. simpleindex alone
 * asks for the CCSID to give: the functions are inline, so that each
 * program compiles without the other's unused.
 * Included by both examples, beside which it lies; not a header of the
 * library. */
#ifndef EXAMPLE_UTF8_H
#define EXAMPLE_UTF8_H

#include <stddef.h>
#include <stdint.h>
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
 * surrogate, nothing above U+10FFFF, no stray or missing continuation
 * byte. With `cutTaken`, UTF-8 cut inside its last character (a file
 * still being written, a download cut short) counts too, when what stands
 * before the cut is valid and tells UTF-8 from ISO 8859-1: a character
 * beyond ASCII before it, or more than the first byte of the cut one
 * (ASCII and one lead byte at the end read as well as ISO 8859-1: "caf"
 * and E9 is "café"). Any other byte that is no UTF-8 still fails. */
static int exampleIsUtf8(unsigned char const* p, size_t n, int cutTaken) {
  size_t i = 0;
  int beyondAscii = 0;
  while (i < n) {
    unsigned char c = p[i];
    /* The second byte's range rules out overlong forms, surrogates and
     * values above U+10FFFF. */
    unsigned char low = 0x80, high = 0xBF;
    size_t more, k;
    if (c < 0x80) {
      ++i;
      continue;
    }
    if (c >= 0xC2 && c <= 0xDF) more = 1;
    else if (c >= 0xE0 && c <= 0xEF) more = 2;
    else if (c >= 0xF0 && c <= 0xF4) more = 3;
    else return 0;
    if (c == 0xE0) low = 0xA0;
    if (c == 0xED) high = 0x9F;
    if (c == 0xF0) low = 0x90;
    if (c == 0xF4) high = 0x8F;
    for (k = 1; k <= more && i + k < n; ++k) {
      if (p[i + k] < low || p[i + k] > high) return 0;
      low = 0x80, high = 0xBF;
    }
    if (k <= more) return cutTaken && (beyondAscii || k > 1);
    beyondAscii = 1;
    i += more + 1;
  }
  return 1;
}

/* The format a file of `length` bytes is indexed in, by its extension
 * (letters in either case): the HTML family as HTML, the XML family as
 * XML, else TEXT. An XHTML page (.xhtml, .xht) is XML: its encoding is
 * the one of its XML declaration, which the HTML reading does not look
 * at. A file of the XML family whose first character, after a byte-order
 * mark and blanks, is not "<" is no XML document (a resource script named
 * .rss, say): it is read as TEXT, which keeps its words where an XML parse
 * would stop at its first byte. */
static ItlEnDocumentFormat exampleFormatOf(char const* path,
                                           char const* bytes, size_t length) {
  static char const* const html[] = {".html", ".htm", ".shtml"};
  static char const* const xml[] = {".xml",  ".xhtml", ".xht",  ".svg",
                                    ".rss",  ".atom",  ".rdf",  ".xsd",
                                    ".xsl",  ".xslt",  ".wsdl", ".xlf",
                                    ".xliff", ".kml",  ".gpx",  ".opml"};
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

/* The CCSID a document of `format` and `length` bytes is given (with
 * `current` 0, as a simpleindex that recorded no CCSIDs gave it, which
 * took UTF-8 cut inside its last character for another encoding and read
 * other TEXT as ISO 8859-1, 819):
 *   - 1200 after a UTF-16 byte-order mark (either byte order), 1208 after
 *     a UTF-8 one: the library reads a mark so in HTML and XML, and TEXT
 *     reads none (itl_api.h, point 10);
 *   - XML: 0, and the library reads the XML declaration, or takes UTF-8
 *     when there is none, as XML has it;
 *   - HTML: 1208 when its bytes are valid UTF-8 and hold more than ASCII
 *     (also when cut inside the last character, exampleIsUtf8),
 *     else 0, and the library reads the page's META declaration as a
 *     browser does, or guesses ISO 8859-1 for a page that declares
 *     nothing. Bytes of another encoding beyond ASCII are almost never
 *     valid UTF-8, and a UTF-8 page without a META declaration would lose
 *     every word beyond ASCII to that guess; a page of ASCII alone reads
 *     the same in every encoding the library would choose;
 *   - TEXT: 1208 for valid UTF-8 (also when cut inside the last
 *     character), else 5348, windows-1252, the code page of text written
 *     on Windows: it reads every printable character of ISO 8859-1
 *     alike, and its bytes 0x80 to 0x9F, which
 *     ISO 8859-1 reads as C1 controls, as the characters typed (0x92 the
 *     apostrophe of "don't", 0x93 and 0x94 quotes, 0x85 an ellipsis, 0x80
 *     the euro sign); the five it leaves undefined (0x81, 0x8D, 0x8F,
 *     0x90, 0x9D) the library reads as the C1 controls ISO 8859-1 reads
 *     them as, as browsers do, and a file holding them indexes as any
 *     other.
 * The examples never read a declaration themselves: what the library
 * read is the CCSID it hands back. */
static ItlTyCCSID exampleCcsidOf(ItlEnDocumentFormat format,
                                 char const* bytes, size_t length,
                                 int current) {
  unsigned char const* u = (unsigned char const*)bytes;
  size_t i;
  if (exampleStartsUtf16(u, length)) return 1200;
  if (length >= 3 && memcmp(bytes, "\xEF\xBB\xBF", 3) == 0) return 1208;
  if (format == ItlEnDocumentFormat_Xml) return 0;
  if (format == ItlEnDocumentFormat_Html) {
    for (i = 0; i < length && u[i] < 0x80; ++i) continue;
    return i < length && exampleIsUtf8(u, length, current) ? 1208 : 0;
  }
  if (exampleIsUtf8(u, length, current)) return 1208;
  return current ? 5348 : 819;
}

/* The CCSID simpleindex gives: as exampleCcsidOf, except that an index
 * that keeps an earlier release's reading (`earlier`, example_reading.h)
 * gets TEXT that is no UTF-8 as ISO 8859-1 (819), as the simpleindex that
 * made it gave it, so that a file indexed into it now answers as its copy
 * indexed then. */
static inline ItlTyCCSID exampleCcsidToGive(ItlEnDocumentFormat format,
                                            char const* bytes,
                                            size_t length, int earlier) {
  ItlTyCCSID const ccsid = exampleCcsidOf(format, bytes, length, 1);
  return earlier && ccsid == 5348 ? 819 : ccsid;
}

/* Converts a whole document's `length` bytes to UTF-8 with the library's
 * converter as the library reads the document when it indexes it: a
 * character that the end cuts off (UTF-16 of an odd length, half a
 * surrogate pair, a multi-byte code page cut short), which the converter
 * leaves unconverted and reports as 502 (for callers that convert a text
 * in pieces), is read as one U+FFFD. `*size` is the room at `out`, 3 bytes
 * more than the conversion needs; then the bytes written. Returns the
 * converter's return code (the error info tells its reason), 0 for a
 * document so cut. */
static inline int exampleConvertDocument(ItlTyCpConverterHandle converter,
                                         ItlTyErrorInfoHandle errorInfo,
                                         char const* bytes, uint32_t length,
                                         char* out, uint32_t* size) {
  uint32_t room = *size;
  int rc = itlCpConverterConvert(converter, bytes, length, out, size);
  if (rc < 8 || itlErrorInfoGetReasonCode(errorInfo) !=
                    ItlEnReasonCode_Cpconverter_incomplete ||
      room < 3 || *size > room - 3)
    return rc;
  memcpy(out + *size, "\xEF\xBF\xBD", 3);
  *size += 3;
  return 0;
}

/* True for the CCSIDs the library reads as Unicode: UTF-8 and UTF-16 (its
 * five numbers). The index's Unicode normalisation (NFC, NFKC) applies to
 * documents in these alone; a document in any other CCSID is indexed as
 * its code page reads, un-normalised. */
static inline int exampleIsUnicodeCcsid(ItlTyCCSID ccsid) {
  return ccsid == 1208 || ccsid == 1200 || ccsid == 13488 || ccsid == 17584 ||
         ccsid == 61955 || ccsid == 65501;
}

/* The `length` bytes at `bytes`, a whole document in `ccsid`, as UTF-8
 * (exampleConvertDocument: a character its end cuts off read as U+FFFD,
 * as the library reads it), a UTF-8 byte-order mark the conversion left
 * dropped: malloc'd, its length in *size. simpleindex indexes a document
 * of another CCSID so, as 1208, and simplesearch hands the highlighter
 * the same bytes. No source byte gives more than 3 bytes of UTF-8 (a
 * single-byte page reads the BMP; two bytes and more give at most as many
 * bytes), and U+FFFD is 3 bytes, so 3 bytes a byte and a little room
 * serve. NULL with *rc 0 when the document is too large for one
 * conversion (or no memory), with the converter's return code (>= 8, the
 * error info tells its reason) when the conversion failed. */
static inline char* exampleToUtf8(ItlTyContextHandle context,
                                  ItlTyErrorInfoHandle errorInfo,
                                  ItlTyCCSID ccsid, char const* bytes,
                                  size_t length, size_t* size, int* rc) {
  ItlTyCpConverterHandle converter = NULL;
  char* out;
  uint32_t room;
  *rc = 0;
  if (length > (UINT32_MAX - 16) / 3 ||
      (out = (char*)malloc(length * 3 + 16)) == NULL)
    return NULL;
  room = (uint32_t)length * 3 + 16;
  *rc = itlHandleNewCpConverter(context, ccsid, 1208, &converter);
  if (*rc < 8)
    *rc = exampleConvertDocument(converter, errorInfo, bytes,
                                 (uint32_t)length, out, &room);
  if (converter != NULL) itlHandleDeleteCpConverter(&converter);
  if (*rc >= 8) {
    free(out);
    return NULL;
  }
  if (room >= 3 && memcmp(out, "\xEF\xBB\xBF", 3) == 0) {
    memmove(out, out + 3, room - 3);
    room -= 3;
  }
  *size = room;
  return out;
}

#endif /* EXAMPLE_UTF8_H */
