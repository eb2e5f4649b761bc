/* itl_api_index.h: index handles, index administration and the index
 * configuration functions.
 *
 * An index handle names one index (a name without extension and a
 * directory) under a context; the index's errors are recorded in the
 * context's error info. Nothing is read from disk until a call needs the
 * index's contents.
 *
 * A bad entry in the index's model directory does not stop its load: the
 * call that loads the index returns 4 with reason 213 (and hands out its
 * handle); the models listed before the entry are used, the rest are
 * unknown until the directory is repaired and a new index handle loads
 * it, and adding a model or setting a default is refused with 213 so
 * that no model is dropped from the directory. A handle maker that
 * returns 8 leaves its handle null.
 *
 * Administration survives a kill of the process at any moment: the next
 * handle on the index finds it whole under its old or its new state (a
 * create or copy that did not finish leaves no index, and the next
 * operation that takes the name removes what it left; a destroy or clear
 * is finished, a rename finished or undone, by the next handle made on
 * the index's (new) name; a move is finished or undone by the next handle
 * of either directory: its source stays the index until its copy is).
 */
#ifndef ITL_API_INDEX_H
#define ITL_API_INDEX_H

#include "itl_api_base.h"

#ifdef __cplusplus
extern "C" {
#endif

struct GTRSYSPARM;
struct GTRHCREATEPARM;

/* ---- index handles ---------------------------------------------------- */

/* Makes an index handle on index `name` in `directory`. Null output: 1;
 * null name or directory: 25; a name that is empty, holds '/' or '.', or
 * is longer than 240 bytes: 101. It finishes what a killed administration
 * left of the index (see above); while another process finishes a clear,
 * it waits for it, 10 s at most, then returns 15. On failure *handle is
 * null. */
ITL_API_EXPORT ItlEnReturnCode itlHandleNewIndex(ItlTyContextHandle context,
                                                 char const* name,
                                                 char const* directory,
                                                 ItlTyIndexHandle* handle);
/* Deletes the handle (after every handle made on it) and sets it null. */
ITL_API_EXPORT ItlEnReturnCode itlHandleDeleteIndex(ItlTyIndexHandle* handle);

/* The index exists. False for a null handle, and false as well when no
 * answer can be had; the handle's error info (reset first) then holds
 * why, as every call records it: return code 8 with reason 101 naming
 * the entry when the configuration's name "<name>.ini" holds what is not
 * the index's (a symbolic link, a folder, a FIFO, a socket: the index
 * writes a regular file there), or reason 16 naming the file and errno
 * when a look at its files fails (an I/O error, access denied, no
 * memory). So false with return code 0 means "no index". */
ITL_API_EXPORT bool itlIndexIsExistent(ItlTyIndexHandle index);
/* Identity texts owned by the index (null for a null handle): the
 * resource key, the name, the directory, the working directory. */
ITL_API_EXPORT char const* itlIndexGetKey(ItlTyIndexHandle index);
ITL_API_EXPORT char const* itlIndexGetName(ItlTyIndexHandle index);
ITL_API_EXPORT char const* itlIndexGetDirectory(ItlTyIndexHandle index);
ITL_API_EXPORT char const* itlIndexGetWorkingDirectory(ItlTyIndexHandle index);

/* The number of documents of the index (100 when it does not exist). An
 * index that has held documents (with or without name mapping) but whose
 * engine folder (the directory named like the index inside its
 * directory), main engine files, item half ("Itemmain") or text deletion
 * set ("Fulldel", while the item deletion set "Itemdel" is there) were
 * removed fails with reason 103 naming what is missing, and so do
 * itlIndexObtainMergeIsRecommended, searches, updates and merges: the
 * documents, attributes or removals are lost to the engine, and nothing
 * is changed. A file of the index that tells whether it held documents and
 * cannot be opened or read fails with 16 or 17; name maps that cannot be
 * read fail as the search does (16, 17, or 300 "Indexed information is in
 * conflict with configuration file settings" for maps written in another
 * name layout), never 0 with return code 0. */
ITL_API_EXPORT ItlEnReturnCode itlIndexObtainNumberOfDocuments(
    ItlTyIndexHandle index, uint64_t* count);
/* Whether a merge is advised: the engine's second part holds more than
 * twice the documents of its first, or the deleted documents pass 30 per
 * hundred of them. */
ITL_API_EXPORT ItlEnReturnCode itlIndexObtainMergeIsRecommended(
    ItlTyIndexHandle index, bool* recommended);
/* The working directory becomes `directory`/TMP_<name>, which the first
 * writer makes (nothing is made here; another user's or another index's
 * folder of that name: itl_api.h, point 6). Missing directory: 26; an
 * entry of another kind at that name: 101; during an update of the index:
 * 4, nothing changed.
 * Until this call the working files of updates and merges go to the
 * directory in the environment variable TMP, else /tmp: call it when that
 * one is missing or not writable (updates fail then), or to keep them
 * beside the index (itl_api.h, point 15). */
ITL_API_EXPORT ItlEnReturnCode itlIndexSetWorkingDirectory(
    ItlTyIndexHandle index, char const* directory);
/* The two model calls write the index's model files: they hold its writer
 * lock while they run, and while another index handle holds it they
 * return 8 with reason 15 (itl_api.h, point 6). */
/* Adds a document model of `length` bytes of definition under `name`.
 * A model directory that did not load whole (see above): 213. */
ITL_API_EXPORT ItlEnReturnCode itlIndexAddDocumentModel(
    ItlTyIndexHandle index, char const* name, char const* definition,
    uint32_t length);
/* Makes model `name` the default of `format` (not TEXT: 25; a model
 * directory that did not load whole: 213). */
ITL_API_EXPORT ItlEnReturnCode itlIndexSetDefaultDocumentModel(
    ItlTyIndexHandle index, ItlEnDocumentFormat format, char const* name);
/* The engine reports its progress during updates and merges. */
ITL_API_EXPORT ItlEnReturnCode itlIndexSetDisplayLog(ItlTyIndexHandle index,
                                                     bool on);
/* Updates run in the engine's batch mode. */
ITL_API_EXPORT ItlEnReturnCode itlIndexSetHighPerfMode(ItlTyIndexHandle index,
                                                       bool on);

/* ---- administration ---------------------------------------------------- */

/* Create, rename, copy and move keep the engine's files of the index in
 * the folder "<directory>/<name>": one there that holds anything else
 * (anything the engine does not make there under exactly that name and
 * kind, such as "Fullmain.txt", a symbolic link or a FIFO named like one
 * of the engine's files, or another index), or a file of that name, is
 * left as it is and the call returns 8 with reason 101 naming it, nothing
 * changed (itl_api.h, point 6). Destroy, clear, rename and move refuse the
 * same way when the index's own folder holds such an entry, and so does
 * an update or a merge whose commit would remove the part that holds it:
 * the context names it below the folder ("the folder holds
 * "Fullmain/notes", which is not the index's") and says what to do. */
/* Creates the index from the configuration template `configFileName`
 * (exists: 104; null: 25; missing template: 16). */
ITL_API_EXPORT ItlEnReturnCode itlIndexCreate(ItlTyIndexHandle index,
                                              char const* configFileName);
/* Destroy, clear, rename and move hold the index's writer lock while they
 * run: while another index handle, in this process or another, has an
 * update, merge or migration handle on the index they return 8 with
 * reason 15 and change nothing (itl_api.h, point 6). */
/* Removes every file of the index. In the working directory that
 * itlIndexSetWorkingDirectory made it removes this index's own work (an
 * index of the same name in another directory may share the folder), and
 * the folder once nothing else is in it. It reads nothing of the index's
 * contents: an index whose engine files or configuration are cut short,
 * emptied or unreadable is removed as a whole one is. */
ITL_API_EXPORT ItlEnReturnCode itlIndexDestroy(ItlTyIndexHandle index);
/* Removes every document; configuration, stop words and models stay. It
 * reads nothing of the engine's files: it empties an index whose engine
 * files are cut short, emptied or unreadable too, and one whose last
 * commit a crash interrupted (that commit goes with the documents, but
 * for the configuration it brings). */
ITL_API_EXPORT ItlEnReturnCode itlIndexClear(ItlTyIndexHandle index);
/* Renames the index (invalid name: 101; an index of that name: 104). An
 * index whose engine files cannot be read whole (a damaged commit journal:
 * 103; a journal or key file cut short or unreadable: 17) is not renamed:
 * the rename returns 8 and changes nothing (a destroy removes such an
 * index). */
ITL_API_EXPORT ItlEnReturnCode itlIndexRename(ItlTyIndexHandle index,
                                              char const* newName);
/* Copies, resp. moves, the index into an existing directory (missing:
 * 102; an index of the name there: 104). After a move the handle names
 * the index in its new directory, also when the source could not be
 * removed: 4 (reason 23) naming the source directory, whose next handle
 * removes the rest. That warning does not count toward the error info's
 * warning threshold (itlErrorInfoSetWarningThreshold): the move is done,
 * and the call never answers 8 for it. */
ITL_API_EXPORT ItlEnReturnCode itlIndexCopy(ItlTyIndexHandle index,
                                            char const* targetDirectory);
ITL_API_EXPORT ItlEnReturnCode itlIndexMove(ItlTyIndexHandle index,
                                            char const* targetDirectory);

/* ---- configuration ----------------------------------------------------- */

/* Fill the engine's system, resp. creation, parameter record from the
 * index's configuration (null index or record: 16). */
ITL_API_EXPORT ItlEnReturnCode itlFillVozSysParm(ItlTyIndexHandle index,
                                                 struct GTRSYSPARM* record);
ITL_API_EXPORT ItlEnReturnCode itlFillVozCreateParm(
    ItlTyIndexHandle index, struct GTRHCREATEPARM* record);
/* Reads the index's files (100 when it does not exist); called again, brings
 * the handle to the index as it now is: reads the configuration (with the
 * stop words and the name layout) and the document models again when
 * another process replaced them (guide, point 6: kept handles). */
ITL_API_EXPORT ItlEnReturnCode itlIndexLoad(ItlTyIndexHandle index);
/* Writes the index's configuration back in the current layout (a writer:
 * 15 while another holds the index; 345 when another writer replaced the
 * file since this handle read it). A failed write names the file and the
 * errno of the call that failed ("File name: <dir>/<name>.ini (28)" on a
 * full disk), and leaves the old file. A name layout (the two setters
 * below) that the names the index stores cannot take is refused with 112
 * as the setters refuse it, nothing written, and the handle goes on with
 * the file's layout. */
ITL_API_EXPORT ItlEnReturnCode itlConfigFileWriteAsR3File(
    ItlTyIndexHandle index);
/* Sets the longest document name (1..4096, else 25) of the loaded
 * configuration; itlConfigFileWriteAsR3File makes it last. The names an
 * index stores are laid out by it: while the index holds names (from its
 * first committed update to its next clear) another length is refused
 * with 112, its context lines "Indexed information is in conflict with
 * configuration file settings", "Option: MaxDocumentIDLength", "Value:
 * <length>" and the layout the names have; nothing is set. The
 * document-map migration (itl_api_docmap_migration.h) converts the names
 * to another layout. */
ITL_API_EXPORT ItlEnReturnCode itlConfigFileSetMaxDocIDLength(
    unsigned short length, ItlTyIndexHandle index);
/* Sets whether document names have a fixed size (index: an index handle);
 * refused as itlConfigFileSetMaxDocIDLength is ("Option:
 * DocumentIDSizeIsFix") while the index holds names of the other kind. */
ITL_API_EXPORT ItlEnReturnCode setDocNamesHaveFixSize(bool fixed,
                                                      void* index);

#ifdef __cplusplus
}
#endif

#endif /* ITL_API_INDEX_H */
