/* example_reasons.h: what simpleindex makes of the library's reasons.
 *
 * Warnings given while a document is indexed: those of kNotes lose no
 * text of the document (an empty file, a META statement that gives no
 * word, a character reference the HTML parser does not know and indexes
 * as it is written); simpleindex counts them by reason in one line at the
 * end (reasonsNote, reasonsPrintNotes) and shows each only under -v. Every
 * other warning loses or changes text, above all an XML parse that stopped
 * (600 to 622: the text after the place it names is not indexed), and is
 * shown under the document's name.
 *
 * Failures of a document call: a reason that concerns the index and not
 * the document (reasonOfIndex; reasonOfDamage for damaged files) stops the
 * run, any other skips the document. Included by simpleindex.c, beside
 * which it lies; not a header of the library. */
#ifndef EXAMPLE_REASONS_H
#define EXAMPLE_REASONS_H

#include <stdio.h>

#include "itl_api.h"

static struct {
  int reason;
  char const* what;
} const kNotes[] = {
    {ItlEnReasonCode_Empty_document, "empty document"},
    /* The statement holds fewer than two values (such as a charset
     * alone): it gives no word. */
    {ItlEnReasonCode_Htmlparser_invalid_meta_statement,
     "META statement without content"},
    {ItlEnReasonCode_Htmlparser_undefined_entity,
     "unknown character reference"},
};
#define NOTES (sizeof kNotes / sizeof kNotes[0])

/* The warnings of kNotes counted so far, row by row. */
typedef struct {
  unsigned long count[NOTES];     /* warnings of the reason */
  unsigned long documents[NOTES]; /* documents with one */
  unsigned long last[NOTES];      /* the document counted last */
} Notes;

/* Counts a warning `reason` of `document` (a number of the caller's, not
 * 0, the same for all of a document's warnings) when it loses no text.
 * Returns whether it did. */
static int reasonsNote(Notes* notes, int reason, unsigned long document) {
  size_t k;
  for (k = 0; k < NOTES && kNotes[k].reason != reason; ++k) continue;
  if (k == NOTES) return 0;
  ++notes->count[k];
  if (notes->last[k] != document) ++notes->documents[k];
  notes->last[k] = document;
  return 1;
}

/* Whether a warning tells that an XML parse stopped. */
static int reasonStopsParse(int reason) {
  return reason >= ItlEnReasonCode_Xmlparser_async_entity &&
         reason <= ItlEnReasonCode_Xmlparser_unexpected_error;
}

/* Writes `value` with a comma between each group of three digits. */
static char const* grouped(unsigned long value, char* out, size_t size) {
  char digits[32];
  size_t n = (size_t)snprintf(digits, sizeof digits, "%lu", value), i, o = 0;
  for (i = 0; i < n && o + 2 < size; ++i) {
    if (i != 0 && (n - i) % 3 == 0) out[o++] = ',';
    out[o++] = digits[i];
  }
  out[o] = '\0';
  return out;
}

/* The one line that counts the warnings that lose no text, by reason:
 * "warnings that lose no text: 632 unknown character reference: 1,204 in
 * 310 documents; -v lists them". Nothing when there are none. */
static void reasonsPrintNotes(Notes const* notes, int verbose) {
  char count[32], documents[32];
  size_t k;
  int shown = 0;
  for (k = 0; k < NOTES; ++k) {
    if (notes->count[k] == 0) continue;
    fprintf(stderr, "%s%d %s: %s in %s documents",
            shown++ ? "; " : "warnings that lose no text: ", kNotes[k].reason,
            kNotes[k].what, grouped(notes->count[k], count, sizeof count),
            grouped(notes->documents[k], documents, sizeof documents));
  }
  if (shown) fputs(verbose ? "\n" : "; -v lists them\n", stderr);
}

/* Whether a reason tells of damaged index files, as the library judged
 * them: the engine's (103), the document models' (213, 214) or the maps'
 * (300, 401). Nothing else is damage: an index not found (100), a file
 * that cannot be opened or read (16, 17: a permission, a failing disk),
 * an entry that is not the index's (101) leave the index as its commits
 * left it. */
static int reasonOfDamage(int reason) {
  return reason == ItlEnReasonCode_Index_corrupted ||
         reason == ItlEnReasonCode_Docmodel_mdx_file_corrupted ||
         reason == ItlEnReasonCode_Docmodel_mox_file_corrupted ||
         reason == ItlEnReasonCode_Docmap_corrupted ||
         reason == ItlEnReasonCode_Map_corrupted;
}

/* Whether the reason of a failed document call concerns the index, not
 * the document: its files damaged, their I/O (15 to 24, 26), its
 * configuration and stop words (48 to 50, 101 to 113), a transaction that
 * cannot go on (6, 109). Any document would fail alike. Every other reason
 * is the document's own (its name, CCSID, bytes or markup). */
static int reasonOfIndex(int reason) {
  return reasonOfDamage(reason) ||
         reason == ItlEnReasonCode_Invalid_calling_sequence ||
         (reason >= ItlEnReasonCode_Io_access_denied &&
          reason <= ItlEnReasonCode_Io_mkdir_error) ||
         reason == ItlEnReasonCode_Directory_not_found ||
         (reason >= ItlEnReasonCode_Stopwordfile_not_found &&
          reason <= ItlEnReasonCode_Stopwordfile_contains_invalid_data) ||
         (reason >= ItlEnReasonCode_Index_not_found &&
          reason <= ItlEnReasonCode_Index_ini_file_invalid_version &&
          reason != ItlEnReasonCode_Index_already_exists);
}

#endif /* EXAMPLE_REASONS_H */
