/* itl_api.h: the exported functions of the text index library.
 *
 * Conventions of every itl function (C99 and C++):
 *  1. Handles are opaque pointers made by itlHandleNew... and destroyed by
 *     itlHandleDelete..., which takes a pointer to the handle and sets it
 *     to null. Objects are allocated through the memory callbacks in force.
 *  2. Every function returns an ItlEnReturnCode: 0 success, 4 success with
 *     warnings, 8 error, 16 a null handle (nothing is recorded then). The
 *     details of a warning or an error are in the error info reached from
 *     the handle (itl_api_errorinfo.h): reason, action, context, origin.
 *  3. Every call resets its error info's return code and warning count
 *     first, so read the details of an error before the next call: a
 *     rollback or a handle deletion made to clean up resets them too.
 *  4. No exception or signal leaves a function: every failure is a code.
 *  5. Texts handed out belong to the library; see each function for how
 *     long they stay valid.
 *
 * A guide to the rest:
 *  6. Threads and processes. The library starts no thread. A handle and
 *     the handles made from it are used by one thread at a time; a thread
 *     of its own takes a chain of its own, from its own error info. The
 *     trace and the memory callbacks (itl_api_library.h) are process-wide:
 *     set them before a second thread calls the library. Processes share
 *     an index through its files only.
 *     One writer: an index has one writer at a time, the index handle
 *     whose update, merge or name-map migration handle holds its writer
 *     lock (an OS lock on "<directory>/<name>.lck", which the kernel
 *     releases when the holder dies). Each such handle holds it from its
 *     making to its deletion; handles made from the same index handle
 *     share it, so a merge handle may be made while the update handle
 *     lives. Any other index handle, in this process or another, is
 *     refused at once: the handle maker, itlIndexDestroy, itlIndexClear,
 *     itlIndexRename and itlIndexMove return 8 with reason 15
 *     (ItlEnReasonCode_Io_access_denied) and the context line "Context:
 *     the index is being updated or merged by another writer", and touch
 *     nothing. Delete the handles to let another writer in.
 *     Readers: any number of processes may search an index while it is
 *     written, and every search and lookup answers one whole commit, the
 *     last one decided, engine and names together. A commit holds a lock
 *     on the index directory while it installs, which searches share (so
 *     a search may wait for an install, and a steady stream of searches
 *     may keep a commit waiting); a search that finds a commit its writer
 *     left unfinished (killed, or failed after the commit was decided)
 *     finishes it first. A search whose lock cannot be had (no descriptor
 *     left, an I/O error on the index directory) returns 8 with reason 16
 *     naming the directory.
 *  7. Order of deletion: the reverse of the making. Error info, then
 *     context, then index; on the index, update, merge, search, document
 *     id and highlighter handles; on a search handle, queries; then query
 *     results, lists, iterators. Iterators go before their list, every
 *     handle on an index before the index, the context before its error
 *     info. Deleting an update handle rolls back its open transaction.
 *  8. Walking a list (itl_api_list.h):
 *       for (ok = itlListIteratorSetToFirst(it); ok;
 *            ok = itlListIteratorSetToNext(it, 1)) { ... }
 *     itlListIteratorIsValid stays true at the last element, so a loop on
 *     it that steps with SetToNext never ends.
 *  9. Masks: a search string's mask characters (itlSearchStringSetMasks)
 *     act only in a term that prefers them, itlSearchTermPreferMasks(term,
 *     true); elsewhere they are searched as written.
 * 10. CCSIDs: itlIndexUpdateDocument with *ccsid 0 guesses the CCSID: an
 *     HTML document's <meta ... charset=>, an XML document's byte-order
 *     mark or encoding declaration, and else 819 (ISO 8859-1) when most of
 *     the first 128 bytes look like ASCII, 500 (EBCDIC) otherwise. The
 *     guess never gives UTF-8: give 1208 for UTF-8 text. Converting a
 *     document adds one reason: 502 when its bytes end inside a character
 *     of its CCSID (a cut multi-byte sequence), from itlIndexUpdateDocument
 *     and itlHighlighterProcessDocument; other bytes that are invalid in
 *     their CCSID are read as U+FFFD without an error.
 * 11. Ranking: after itlQueryDoRank(query, true, formula) the result list
 *     holds the documents best first, each with its score as the `rank`
 *     of itlQueryResultElementObtainData (higher is better; unranked, 1.0
 *     in document-number order). The formula decides the score: 0
 *     (ItlEnRankFormula_Default) and 1 give every document the same one,
 *     so the list stays in document-number order; 2 weighs how often the
 *     terms occur in a document against its length, 3 how rare they are
 *     in the index, 4 both; 5, 6 and 7 are 2, 3 and 4 with the terms'
 *     weights. A limit (itlQueryResultSetLimit) keeps only that many best
 *     documents, and the result's statistics then count only those. The
 *     `score` of an
 *     element is what the context's ranking callback
 *     (itlContextRegisterRankingCallback) answered, in callback-ranked
 *     lists only.
 * 12. Occurrences for the highlighter (itl_api_highlight.h): result lists
 *     hand out none. The same query processed unranked into a result file
 *     (itlQueryResultSetSaveToFile, data form
 *     ItlEnResultDataForm_Occurrences) writes them: a 128-byte header
 *     (bytes 0-3 0xFFFFFFFF, 4-7 the documents found, 8-11 the
 *     occurrences, as uint32_t in host byte order), then one 16-byte
 *     record per occurrence, grouped by document, whose first 12 bytes are
 *     an ItlStOccurrence with the document number in iDocument. Before the
 *     highlighter takes them, set ucWeight to 0 and ucWordRule to the
 *     index's word rule (1, or 0 for an index with TreatNumbersAsWords ON)
 *     in place of the match grade the search wrote there, and keep them
 *     ascending without overlaps. A caller of the engine calls reads the
 *     same records from an engine result handle. The highlighter reads
 *     TEXT and XML documents in UTF-8 only.
 * 13. Memory callbacks (itlMemoryHandlerRegisterCallback) see the index
 *     library's own blocks: the object behind every handle, the lists it
 *     hands out, its document, query and hit buffers, its memory pools and
 *     its XML parsers. The engine's working memory (building, merging and
 *     searching an index, result sets) and the library's C++ standard
 *     containers come from malloc and operator new and never reach them.
 * 14. Plain functions, outside conventions 1 to 4: the default date and
 *     number recognisers (itl_attribute_callbacks.h), which also serve as
 *     a context's callbacks, and the Thai word breaking
 *     (itl_thai_break.h). They take no handle and answer directly; a
 *     caller includes their headers by name. itlThaiCreateBreakIterator
 *     returns null when ICU cannot make an iterator (its data missing,
 *     memory exhausted), and itlThaiProcessing given a null iterator
 *     writes and consumes nothing.
 */
#ifndef ITL_API_H
#define ITL_API_H

#include "itl_api_base.h"
#include "itl_api_attribute_map.h"
#include "itl_api_config.h"
#include "itl_api_docmap.h"
#include "itl_api_docmap_migration.h"
#include "itl_api_context.h"
#include "itl_api_docid.h"

#include "itl_api_cp_converter.h"
#include "itl_api_errorinfo.h"
#include "itl_api_highlight.h"
#include "itl_api_index.h"
#include "itl_api_library.h"
#include "itl_api_list.h"
#include "itl_api_query.h"
#include "itl_api_query_estimate.h"
#include "itl_api_query_result.h"

#include "itl_api_lookup.h"
#include "itl_api_merge.h"
#include "itl_api_normalizer.h"
#include "itl_api_search_attribute.h"
#include "itl_api_search_handle.h"
#include "itl_api_search_string.h"
#include "itl_api_search_term.h"
#include "itl_api_update.h"

#endif /* ITL_API_H */
