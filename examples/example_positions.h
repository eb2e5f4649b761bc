/* example_positions.h: a TEXT file read in pieces of whole lines, and the
 * positions of each piece counted as the index counts them.
 *
 * The highlighter (itl_api_highlight.h) takes a document's bytes and the
 * positions of its hits, which the index counts from the document's start.
 * To show a hit near the end of a large file, simplesearch hands it a
 * window of whole lines around the hit instead, each position reduced by
 * those of the lines before the window: the index counts positions line
 * by line (a line's count depends on its own bytes alone; a line ends at a
 * newline), so whole lines keep their hits' offsets once the positions
 * before them are known. This header tells them:
 *
 *   - TextReader reads a file in blocks of READ_BYTES and hands it out in
 *     pieces of whole lines (PIECE_BYTES or more, or the rest of the
 *     file), in UTF-8: a file in ISO 8859-1, windows-1252 or UTF-16 (in
 *     the byte order of its mark) is converted by the library block by
 *     block, one in any other CCSID is converted whole first. Only a line
 *     longer than a block is held whole.
 *   - PositionCounter counts the positions of a piece. A line of ASCII
 *     characters whose kinds it knows is counted here: a run of letters
 *     and digits counts one position a character; between two runs, or a
 *     run and the line's end, the characters from the first one that is
 *     no blank to the last one that is no blank count one each, the
 *     blanks among them included; other blanks count nothing. The kinds
 *     are the library's, asked once with a document of two lines for each
 *     ASCII character c but the newline: "x" c "x" holds 3 positions when
 *     c is a letter or another character and 2 when it is a blank, ". " c
 *     " ." 3 for a letter and 5 for another character or a blank. Around
 *     any other character (beyond ASCII, or one whose answers are
 *     neither) the line is cut where two ASCII characters of known kinds,
 *     one a letter, meet (a run ends or goes on there; no stretch of other
 *     characters, whose inner blanks count, reaches over the cut), and
 *     the part that holds it is counted by the library: a piece's such
 *     parts are handed to the highlighter as one document, a line each,
 *     followed by a line of K letters, with one occurrence that ends among
 *     those letters when the estimated count is off by less than K / 2:
 *     the letter it ends on tells the count. An estimate further off is
 *     bisected.
 *
 * So finding a hit costs one pass over the bytes before it (ASCII text at
 * about the speed of reading it, the parts around other characters at the
 * highlighter's) and the memory of a few pieces. Included by
 * simplesearch.c, beside which it lies; not a header of the library. */
#ifndef EXAMPLE_POSITIONS_H
#define EXAMPLE_POSITIONS_H

#include <errno.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "itl_api.h"
#include "example_utf8.h"

#define PIECE_BYTES 65536
#define READ_BYTES (1 << 20)

/* Whole lines of a file, in UTF-8, and their positions. */
typedef struct {
  char* text;
  size_t length;
  uint64_t count;
} Piece;

static void pieceFree(Piece* piece) {
  free(piece->text);
  memset(piece, 0, sizeof *piece);
}

/* ---- the file in pieces --------------------------------------------- */

typedef struct {
  int fd;                           /* -1: the text is given whole */
  ItlTyCpConverterHandle converter; /* null: the bytes are UTF-8 */
  ItlTyErrorInfoHandle errorInfo;   /* the converter's */
  int unitBytes;     /* 2 for UTF-16, whose newline is a 2-byte unit */
  int bigEndian;     /* UTF-16: the byte order of the newline unit */
  char mark[2];      /* UTF-16: the file's byte-order mark, put before... */
  int marked;        /* ...each later block, as the library reads one a call */
  int converted;     /* a block was converted */
  char* raw;         /* read, not converted yet; raw + 2 (room for a mark) */
  size_t rawLength, rawCapacity;
  char* text;        /* UTF-8: text[start, textLength) not handed out yet */
  size_t start, textLength, textCapacity;
  size_t scanned;    /* bytes from start known to hold no newline after... */
  int atEnd;         /* the file is read to its end */
  int error;         /* errno of a read that failed; -1 a conversion */
} TextReader;

static int readerIsUtf16(ItlTyCCSID ccsid) {
  return ccsid == 1200 || ccsid == 13488 || ccsid == 17584 ||
         ccsid == 61955 || ccsid == 65501;
}

/* Whether a file in `ccsid` is read in blocks: UTF-8, ISO 8859-1,
 * windows-1252 and UTF-16, whose newlines never lie inside another
 * character. */
static int readerTakesBlocks(ItlTyCCSID ccsid) {
  return ccsid == 1208 || ccsid == 819 || ccsid == 5348 ||
         readerIsUtf16(ccsid);
}

static void readerClose(TextReader* r) {
  if (r->converter != NULL) itlHandleDeleteCpConverter(&r->converter);
  free(r->raw);
  free(r->text);
  memset(r, 0, sizeof *r);
  r->fd = -1;
}

static void readerGrow(char** buffer, size_t* capacity, size_t need) {
  size_t grown = *capacity != 0 ? *capacity : READ_BYTES;
  char* p;
  while (grown < need) grown *= 2;
  if (grown == *capacity) return;
  p = (char*)realloc(*buffer, grown);
  if (p == NULL) {
    fprintf(stderr, "simplesearch: out of memory\n");
    exit(1);
  }
  *buffer = p;
  *capacity = grown;
}

/* Moves the text not handed out yet to the buffer's start, before more
 * is put behind it (once a block, not once a piece). */
static void readerCompact(TextReader* r) {
  if (r->start == 0) return;
  memmove(r->text, r->text + r->start, r->textLength - r->start);
  r->textLength -= r->start;
  r->start = 0;
}

/* Bytes of text read and not handed out yet. */
static size_t readerPending(TextReader const* r) {
  return r->textLength - r->start;
}

/* Reads UTF-8 text already converted (or a file's UTF-8 bytes through
 * `fd`, which the reader takes): `text`, malloc'd, is taken too. A file in
 * a CCSID of readerTakesBlocks but 1208 goes through readerOpenConverted. */
static void readerOpen(TextReader* r, int fd, char* text, size_t length) {
  memset(r, 0, sizeof *r);
  r->fd = fd;
  r->unitBytes = 1;
  r->text = text;
  r->textLength = r->textCapacity = length;
  r->atEnd = fd < 0;
}

/* Reads the file `fd` in `ccsid` (ISO 8859-1, windows-1252 or UTF-16),
 * converted by the library (`errorInfo` is the context's). 0, or the
 * return code of the converter's making. */
static int readerOpenConverted(TextReader* r, int fd, ItlTyCCSID ccsid,
                               ItlTyContextHandle context,
                               ItlTyErrorInfoHandle errorInfo) {
  readerOpen(r, fd, NULL, 0);
  r->errorInfo = errorInfo;
  if (readerIsUtf16(ccsid)) {
    uint16_t one = 1;
    r->unitBytes = 2;
    r->bigEndian = *(unsigned char*)&one == 0;
  }
  return itlHandleNewCpConverter(context, ccsid, 1208, &r->converter);
}

/* Converts the block raw[2, 2 + bytes) and appends it to the text; the
 * first block drops a UTF-8 byte-order mark the conversion left, each
 * later one of UTF-16 gets the file's mark before it. Blocks end after a
 * newline, but the last, the file's rest: a character cut off there is
 * read as the library read it (exampleConvertDocument). 0, or -1. */
static int readerConvert(TextReader* r, size_t bytes) {
  char const* from = r->raw + 2;
  uint32_t size;
  if (bytes == 0) return 0;
  readerCompact(r);
  if (r->converted && r->marked) {
    memcpy(r->raw, r->mark, 2);
    from = r->raw;
    bytes += 2;
  }
  if (bytes > UINT32_MAX / 4 - 4) return r->error = -1;
  readerGrow(&r->text, &r->textCapacity, r->textLength + bytes * 4 + 4);
  size = (uint32_t)bytes * 4 + 4;
  if (exampleConvertDocument(r->converter, r->errorInfo, from,
                             (uint32_t)bytes, r->text + r->textLength,
                             &size) >= 8)
    return r->error = -1;
  if (!r->converted && size >= 3 &&
      memcmp(r->text + r->textLength, "\xEF\xBB\xBF", 3) == 0) {
    memmove(r->text + r->textLength, r->text + r->textLength + 3, size - 3);
    size -= 3;
  }
  r->converted = 1;
  r->textLength += size;
  return 0;
}

/* The end of the last whole line in raw[2, 2 + rawLength), 0 when none. */
static size_t readerLinesEnd(TextReader const* r) {
  unsigned char const* raw = (unsigned char const*)r->raw + 2;
  size_t at = r->rawLength - r->rawLength % (size_t)r->unitBytes;
  while (at >= (size_t)r->unitBytes) {
    at -= (size_t)r->unitBytes;
    if (r->unitBytes == 1 ? raw[at] == '\n'
                          : raw[at + (r->bigEndian ? 1 : 0)] == '\n' &&
                                raw[at + (r->bigEndian ? 0 : 1)] == 0)
      return at + (size_t)r->unitBytes;
  }
  return 0;
}

/* Reads the next block. 0, or -1 (r->error set). */
static int readerFill(TextReader* r) {
  char* into;
  size_t* used;
  ssize_t n;
  if (r->converter == NULL) {
    readerCompact(r);
    readerGrow(&r->text, &r->textCapacity, r->textLength + READ_BYTES);
    into = r->text;
    used = &r->textLength;
  } else {
    readerGrow(&r->raw, &r->rawCapacity, r->rawLength + READ_BYTES + 2);
    into = r->raw + 2;
    used = &r->rawLength;
  }
  do
    n = read(r->fd, into + *used, READ_BYTES);
  while (n < 0 && errno == EINTR);
  if (n < 0) return r->error = errno, -1;
  if (n == 0) r->atEnd = 1;
  *used += (size_t)n;
  if (r->unitBytes == 2 && !r->converted && !r->marked && r->rawLength >= 2) {
    unsigned char const* head = (unsigned char const*)r->raw + 2;
    if ((head[0] == 0xFF && head[1] == 0xFE) ||
        (head[0] == 0xFE && head[1] == 0xFF)) {
      memcpy(r->mark, head, 2);
      r->marked = 1;
      r->bigEndian = head[0] == 0xFE;
    }
  }
  if (r->converter != NULL) {
    /* Whole lines go to the converter; at the end, the rest too. */
    size_t lines = r->atEnd ? r->rawLength : readerLinesEnd(r);
    if (readerConvert(r, lines) != 0) return -1;
    memmove(r->raw + 2, r->raw + 2 + lines, r->rawLength - lines);
    r->rawLength -= lines;
  }
  return 0;
}

/* The next piece: the whole lines up to the first newline from byte
 * PIECE_BYTES on, or the rest of the file. 1, 0 at the end, or -1 after a
 * failed read or conversion (r->error). */
static int readerNextPiece(TextReader* r, Piece* piece) {
  size_t cut = 0;
  pieceFree(piece);
  for (;;) {
    size_t pending = readerPending(r);
    if (pending >= PIECE_BYTES) {
      size_t from = r->scanned > PIECE_BYTES - 1 ? r->scanned : PIECE_BYTES - 1;
      char const* at = r->text + r->start;
      char const* newline = (char const*)memchr(at + from, '\n', pending - from);
      if (newline != NULL) {
        cut = (size_t)(newline - at) + 1;
        break;
      }
      r->scanned = pending;
    }
    if (r->atEnd) {
      cut = pending;
      break;
    }
    if (readerFill(r) != 0) return -1;
  }
  if (cut == 0) return 0;
  piece->text = (char*)malloc(cut);
  if (piece->text == NULL) {
    fprintf(stderr, "simplesearch: out of memory\n");
    exit(1);
  }
  memcpy(piece->text, r->text + r->start, cut);
  piece->length = cut;
  r->start += cut;
  r->scanned = 0;
  return 1;
}

/* ---- the positions of a piece --------------------------------------- */

enum { KIND_UNKNOWN, KIND_LETTER, KIND_OTHER, KIND_BLANK };

typedef struct {
  ItlTyHighlighterHandle highlighter;
  ItlTyErrorInfoHandle errorInfo;
  uint8_t wordRule;
  int asked;                  /* the kinds were asked for */
  unsigned char kinds[128];   /* of each ASCII character */
  char* work;                 /* a document the highlighter counts in */
  size_t workLength, workCapacity;
} PositionCounter;

/* The positions of the line [p, p + n) (without its newline) by the
 * kinds. *unknown counts the characters whose kind is not known (every
 * one beyond ASCII, taken for a letter; an ASCII one for a blank): when
 * there is any, the count is an estimate. */
static uint64_t positionsOfLine(unsigned char const* kinds,
                                unsigned char const* p, size_t n,
                                uint64_t* unknown) {
  uint64_t count = 0, blanks = 0;
  int other = 0; /* a character that is no blank since the last run */
  size_t i;
  for (i = 0; i < n; ++i) {
    unsigned kind;
    if (p[i] < 0x80 && kinds[p[i]] == KIND_LETTER) {
      /* A run of ASCII letters and digits, in one loop. */
      size_t end = i + 1;
      while (end < n && p[end] < 0x80 && kinds[p[end]] == KIND_LETTER) ++end;
      count += end - i;
      other = 0;
      blanks = 0;
      i = end - 1;
      continue;
    }
    if (p[i] >= 0x80) {
      if (p[i] < 0xC0) continue; /* inside a character */
      ++*unknown;
      kind = KIND_LETTER;
    } else if ((kind = kinds[p[i]]) == KIND_UNKNOWN) {
      ++*unknown;
      kind = KIND_BLANK;
    }
    if (kind == KIND_LETTER) {
      ++count;
      other = 0;
      blanks = 0;
    } else if (kind == KIND_OTHER) {
      count += 1 + (other ? blanks : 0);
      other = 1;
      blanks = 0;
    } else if (other) {
      ++blanks;
    }
  }
  return count;
}

static void counterAppend(PositionCounter* pc, char const* bytes, size_t n) {
  readerGrow(&pc->work, &pc->workCapacity, pc->workLength + n);
  memcpy(pc->work + pc->workLength, bytes, n);
  pc->workLength += n;
}

/* Highlights the work document with the occurrences; the list, or null
 * (the error info tells why). */
static ItlTyListHandle counterHighlight(PositionCounter* pc,
                                        ItlStOccurrence const* occurrences,
                                        uint32_t count) {
  ItlTyListHandle list = NULL;
  if (pc->workLength > UINT32_MAX ||
      itlHighlighterProcessDocument(pc->highlighter, pc->work,
                                    (uint32_t)pc->workLength,
                                    ItlEnDocumentFormat_Text, 1208, NULL,
                                    occurrences, count, &list) >= 8) {
    if (list != NULL) itlHandleDeleteList(&list);
    return NULL;
  }
  return list;
}

/* Asks the library for the kinds of the ASCII characters (see the top). A
 * kind the answers do not tell stays unknown, and so do all when the
 * library does not answer or does not take "x" for a letter, "." for
 * another character and " " for a blank: lines of such characters are then
 * counted by the library. */
static void counterAskKinds(PositionCounter* pc) {
  enum { LINES = 2 * 127, SENTINEL = 1100 };
  size_t starts[LINES + 1];
  unsigned counts[LINES];
  ItlStOccurrence* occurrences;
  ItlTyListHandle list;
  ItlTyIteratorHandle it = NULL;
  bool more;
  unsigned found = 0;
  int c, line = 0;
  pc->asked = 1;
  memset(pc->kinds, KIND_UNKNOWN, sizeof pc->kinds);
  memset(counts, 0, sizeof counts);
  pc->workLength = 0;
  for (c = 0; c < 128; ++c) {
    char a[4] = {'x', (char)c, 'x', '\n'};
    char b[6] = {'.', ' ', (char)c, ' ', '.', '\n'};
    if (c == '\n') continue;
    starts[line++] = pc->workLength;
    counterAppend(pc, a, sizeof a);
    starts[line++] = pc->workLength;
    counterAppend(pc, b, sizeof b);
  }
  starts[LINES] = pc->workLength;
  readerGrow(&pc->work, &pc->workCapacity, pc->workLength + SENTINEL);
  memset(pc->work + pc->workLength, 'x', SENTINEL);
  pc->workLength += SENTINEL;
  /* Every position of the lines, and some of the letters after them:
   * they hold at least 2 + 2 a character, at most 3 + 5. */
  occurrences = (ItlStOccurrence*)calloc(SENTINEL, sizeof *occurrences);
  if (occurrences == NULL) return;
  for (c = 0; c < SENTINEL; ++c) {
    occurrences[c].iPosition = c + 1;
    occurrences[c].usLength = 1;
    occurrences[c].ucWordRule = pc->wordRule;
  }
  list = counterHighlight(pc, occurrences, SENTINEL);
  free(occurrences);
  if (list == NULL) return;
  if (itlHandleNewIterator(list, &it) < 8)
    for (more = itlListIteratorSetToFirst(it); more;
         more = itlListIteratorSetToNext(it, 1)) {
      uint32_t part, start, end, from, to;
      int low = 0, high = LINES;
      if (itlHighlightElementObtainData(it, NULL, &part, &start, &end, &from,
                                        &to) >= 8)
        break;
      ++found;
      if (start >= starts[LINES]) continue; /* among the letters */
      while (high - low > 1) {
        int middle = (low + high) / 2;
        if (starts[middle] <= start)
          low = middle;
        else
          high = middle;
      }
      ++counts[low];
    }
  if (it != NULL) itlHandleDeleteIterator(&it);
  itlHandleDeleteList(&list);
  for (c = 0, line = 0; found == SENTINEL && c < 128; ++c) {
    unsigned a, b;
    if (c == '\n') continue;
    a = counts[line++];
    b = counts[line++];
    pc->kinds[c] = a == 3 && b == 3   ? KIND_LETTER
                   : a == 3 && b == 5 ? KIND_OTHER
                   : a == 2 && b == 5 ? KIND_BLANK
                                      : KIND_UNKNOWN;
  }
  if (pc->kinds['x'] != KIND_LETTER || pc->kinds['.'] != KIND_OTHER ||
      pc->kinds[' '] != KIND_BLANK)
    memset(pc->kinds, KIND_UNKNOWN, sizeof pc->kinds);
}

/* One try at the positions N of the work document's first `lines` bytes,
 * estimated at E give or take `margin` (L, 1 to 65535): 2L + 2 letters
 * follow the lines, and one occurrence of L positions starts at position
 * E + 2, so that it ends on position e = E + L + 1. When N lies within L
 * of E, position e is the letter e - N - 1 (from 0), whose offset tells
 * N: 0 and *count. 1 N is smaller (the occurrence ends on the last letter
 * or behind them, or starts behind them: 701), 2 N is larger (it ends
 * among the lines), -1 the library failed otherwise. */
static int counterTry(PositionCounter* pc, size_t lines, uint64_t estimate,
                      uint32_t margin, uint64_t* count) {
  ItlStOccurrence o;
  ItlTyListHandle list;
  ItlTyIteratorHandle it = NULL;
  uint64_t end = estimate + margin + 1; /* its last position */
  size_t letters = 2 * (size_t)margin + 2;
  uint32_t part, start, hitEnd = 0, from, to;
  int got = 0;
  if (end > INT32_MAX || margin == 0) return 1;
  memset(&o, 0, sizeof o);
  o.iPosition = (int32_t)(estimate + 2);
  o.usLength = (uint16_t)margin;
  o.ucWordRule = pc->wordRule;
  pc->workLength = lines;
  readerGrow(&pc->work, &pc->workCapacity, lines + letters);
  memset(pc->work + lines, 'x', letters);
  pc->workLength += letters;
  list = counterHighlight(pc, &o, 1);
  pc->workLength = lines;
  if (list == NULL)
    return itlErrorInfoGetReasonCode(pc->errorInfo) ==
                   ItlEnReasonCode_Highlight_occurrences_invalid_data
               ? 1 /* it starts behind the letters */
               : -1;
  if (itlHandleNewIterator(list, &it) < 8 && itlListIteratorSetToFirst(it) &&
      itlHighlightElementObtainData(it, NULL, &part, &start, &hitEnd, &from,
                                    &to) < 8)
    got = 1;
  if (it != NULL) itlHandleDeleteIterator(&it);
  itlHandleDeleteList(&list);
  /* The highlighter lists no hit that goes on behind the document. */
  if (!got) return 1;
  if (hitEnd <= lines) return 2;                /* it ends among the lines */
  if (hitEnd - lines > letters - 1) return 1;   /* on the last letter or on */
  /* It ends on letter j = hitEnd - lines - 1, position N + 1 + j. */
  *count = end - (hitEnd - lines);
  return 0;
}

/* The positions of the work document (lines of a piece, each with its
 * newline), estimated at `estimate` give or take `margin`: tries, then
 * bisects with the widest margin. 0, or -1 when the library fails. */
static int counterAsk(PositionCounter* pc, uint64_t estimate, uint64_t margin,
                      uint64_t* count) {
  uint64_t low = 0, high = UINT64_MAX;
  size_t lines = pc->workLength;
  int tries;
  if (margin > 65535) margin = 65535;
  for (tries = 0; tries < 64; ++tries) {
    int r;
    if (estimate < low) estimate = low;
    if (estimate > high) estimate = high;
    r = counterTry(pc, lines, estimate, (uint32_t)margin, count);
    if (r <= 0) return r;
    if (r == 1)
      high = estimate > margin ? estimate - margin - 1 : 0;
    else
      low = estimate + margin + 1;
    if (low > high) return -1;
    margin = 65535;
    estimate = high == UINT64_MAX ? 2 * low + margin : low + (high - low) / 2;
  }
  return -1;
}

/* Whether the line p may be cut between p[at - 1] and p[at] without a
 * change of its count: two ASCII characters of known kinds, one of them a
 * letter, so that a run of letters and digits ends or goes on there and
 * no stretch of other characters reaches over the cut (whose blanks
 * inside count). */
static int counterCuts(unsigned char const* kinds, unsigned char const* p,
                       size_t at) {
  unsigned a = p[at - 1] < 0x80 ? kinds[p[at - 1]] : KIND_UNKNOWN;
  unsigned b = p[at] < 0x80 ? kinds[p[at]] : KIND_UNKNOWN;
  return a != KIND_UNKNOWN && b != KIND_UNKNOWN &&
         (a == KIND_LETTER || b == KIND_LETTER);
}

/* Counts the line [p, p + n) (without its newline) into *known, where the
 * kinds tell its count; the rest, from the last cut before each character
 * of unknown kind to the next cut after it (counterCuts), goes into the
 * work document as a line of its own, its estimate into *estimate and its
 * characters of unknown kind into *unknown. */
static void counterLine(PositionCounter* pc, unsigned char const* p,
                        size_t n, uint64_t* known, uint64_t* estimate,
                        uint64_t* unknown) {
  size_t done = 0, cut = 0, i;
  uint64_t none = 0, whole = positionsOfLine(pc->kinds, p, n, &none);
  if (none == 0) { /* every kind known: the line's count */
    *known += whole;
    return;
  }
  none = 0;
  for (i = 0; i < n; ++i) {
    size_t end;
    if (i > 0 && counterCuts(pc->kinds, p, i)) cut = i;
    if (p[i] < 0x80 && pc->kinds[p[i]] != KIND_UNKNOWN) continue;
    for (end = i + 1; end < n && !counterCuts(pc->kinds, p, end); ++end)
      continue;
    *known += positionsOfLine(pc->kinds, p + done, cut - done, &none);
    *estimate += positionsOfLine(pc->kinds, p + cut, end - cut, unknown);
    counterAppend(pc, (char const*)p + cut, end - cut);
    counterAppend(pc, "\n", 1);
    done = cut = end;
    i = end - 1;
  }
  *known += positionsOfLine(pc->kinds, p + done, n - done, &none);
}

/* Counts the positions of the piece into piece->count. 0, or -1 when the
 * library fails (its error info tells why). */
static int counterCount(PositionCounter* pc, Piece* piece) {
  uint64_t known = 0, estimate = 0, unknown = 0, asked = 0;
  size_t at = 0;
  if (!pc->asked) counterAskKinds(pc);
  if (pc->kinds['x'] != KIND_LETTER) return -1; /* the library answered not */
  pc->workLength = 0;
  while (at < piece->length) {
    char const* newline =
        (char const*)memchr(piece->text + at, '\n', piece->length - at);
    size_t end = newline != NULL ? (size_t)(newline - piece->text)
                                 : piece->length;
    counterLine(pc, (unsigned char const*)piece->text + at, end - at, &known,
                &estimate, &unknown);
    at = end + 1;
  }
  /* Each character of unknown kind may put the estimate off by itself and
   * the blanks beside it. */
  if (pc->workLength > 0 &&
      counterAsk(pc, estimate, 64 + unknown / 4, &asked) != 0)
    return -1;
  piece->count = known + asked;
  return 0;
}

static void counterFree(PositionCounter* pc) {
  free(pc->work);
  pc->work = NULL;
  pc->workLength = pc->workCapacity = 0;
}

#endif /* EXAMPLE_POSITIONS_H */
