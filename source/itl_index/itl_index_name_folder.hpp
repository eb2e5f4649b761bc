// itl_index_name_folder.hpp: which entries under an index's name are the
// index's, which of them killed operations left, and what is in the way.
//
// An index "<name>" in directory D keeps the engine's files in the folder
// D/<name> (its engine folder) and its own files beside it, D/<name><suffix>
// (itl_index_files.h). Whatever takes a name (create, the new name of a
// rename, the target of a copy or move), and whatever removes or moves the
// index's folder (destroy, clear, a rename, the source of a move), asks
// here whether that folder holds anything but the engine's entries
// (itlEngineFolderInTheWay), or a file of the name is anything but a
// regular file (itlIndexFileInTheWay), and refuses when it does
// (itlRefuseWhatIsInTheWay); removing what killed operations left there,
// and what a destroy leaves, goes through itlEngineFolderRemove. The
// engine's own removals in its folder ask the same table
// (files/voz_enginefolder.hpp) and refuse the same way. The table holds the
// exact names the engine's writers give its entries, final and work names,
// each with its kind (a regular file, a partitioned file, a folder) and
// what may lie inside it: a caller's file whose name merely begins like one
// of the engine's ("Fullmain.txt", "voz.STP.orig") is never the engine's,
// nor is an entry of the right name and the wrong kind (a folder for a
// file, a symbolic link, a FIFO), nor anything inside one that the engine
// does not make there.
//
// The work of a working folder (cycle folders, the name maps' work files)
// is judged in itl_index_work_folder.hpp.
//
// Failures raise ItlClException (return code 8): a look or listing that
// fails 16, a removal that fails 23, each naming the path and errno.
#ifndef ITL_INDEX_NAME_FOLDER_HPP
#define ITL_INDEX_NAME_FOLDER_HPP

#include <sys/stat.h>

#include <string>

#include "itl_index_writer_lock.hpp"

// Why the folder `root` (the engine folder "<dir>/<name>" of an index) is
// not the engine's to take, as the text of a context line, or "" when it
// is: nothing stands there, or an empty folder, or a folder whose every
// entry, and every entry inside those, is one the engine makes there (a
// regular file whatever its count of names). The first
// entry in the way (in name order, depth first) is named by its path
// below `root`.
std::string itlEngineFolderInTheWay(std::string const& root);

// Whether the entry `st` describes (lstat) may be one of the index's own
// files: a regular file, whatever its count of names. A second name (a
// hard link made by a backup, a snapshot made with "cp -al", a tool that
// links files of equal bytes) takes nothing from the index: it reads the
// file as its own, writes every file it replaces anew, and gives a file
// it changes in place a name of its own first (cosGiveOwnName), so the
// other name keeps every byte. A symbolic link (never followed), a FIFO, a
// socket, a device or a folder is not the index's.
inline bool itlIsIndexsOwnFile(struct stat const& st) {
  return S_ISREG(st.st_mode);
}

// The first of the index's own files beside its folder, "<name><suffix>"
// in the directory `dir` by the suffixes of itl_index_files.h (the writer
// lock's aside), that stands there and is not the index's
// (itlIsIndexsOwnFile), as "<name><suffix>"; "" when none is. A symbolic
// link (never followed), a FIFO, a socket, a device or a folder of such a
// name is a caller's, whatever it holds or points to.
std::string itlIndexFileInTheWay(std::string const& dir, char const* name);

// Refuses with 101 (8, Inform) when the engine folder "<dir><name>" holds
// what is not the index's (itlEngineFolderInTheWay), or a file of the name
// in `dir` is not (itlIndexFileInTheWay), with the context lines "Index
// name: <name>", "Directory: " the folder or `dir` that holds it, and
// "Context: " followed by what it holds and what the caller can do: move
// it out, or (`taking`: a create, the new name of a rename, the target of
// a copy or move) give the index another name or directory. Nothing is
// changed. Returns when nothing is in the way.
void itlRefuseWhatIsInTheWay(std::string const& dir, char const* name,
                             bool taking);

// The same for the files of the name alone: what reads, replaces or
// removes the index's own files (a copy's source, the commit's recovery of
// its work files, the writers of the configuration and the models) asks
// it before it touches one.
void itlRefuseIndexFileInTheWay(std::string const& dir, char const* name,
                                bool taking);

// The refusal itself, naming `entry` of the directory `dir`: a file of the
// name that is not a regular file (the writer lock's, which its holder
// judges as it opens it). The context says what kind of entry stands
// there (looked at again, without following it) and that the index never
// makes such an entry at that name, so moving it away, as the advice
// says, takes nothing of the index's.
[[noreturn]] void itlRefuseIndexFile(std::string const& dir, char const* name,
                                     std::string const& entry, bool taking);

// Removes from the folder `root` the entries the engine makes there, each
// with what the engine makes inside it, then every folder so emptied,
// `root` last. Everything else stays where it is, with the folders that
// hold it (also what another puts there meanwhile). Nothing at `root`, or
// something that is not a folder: nothing is done.
void itlEngineFolderRemove(std::string const& root);

// Who may write an index. A writer replaces and removes the index's
// files, and removes what killed writers left of it, in the directory
// `dir` and in the engine folder; a rename over or the removal of an
// entry is allowed where the process may write in and search the folder,
// and, in a folder with the sticky bit (a group project folder of mode
// 1770, 3770 or 3777), only to the owner of the entry, the owner of the
// folder and a process with CAP_FOWNER (root). A writer that may not take
// them all would stop half-way, a commit past its mark for good. So every
// first taking of a writer lock of a name (ItlClIndexWriterLock::acquire:
// the index's own for every writer, the new name's, target's or copy's of
// an administration) asks here, with nothing changed yet, and a writer
// that may not is refused with 3 (ItlEnReasonCode_Permission_denied; 8,
// Inform) and the context lines "Index name: <name>", "Directory: " the
// folder in question, "File name: <entry> (<errno>)" for an entry a
// sticky bit keeps, and "Context: " what keeps it out and what a group
// that shares an index does.
// Refused: a process that may not write in and search `dir` (nothing
// there: no refusal, the call says what it finds); in `dir` with the
// sticky bit, a file of the name of itl_index_files.h or the engine
// folder that the bit keeps from it; in the engine folder, a folder of
// the engine's it may not write in and search, or an entry of the
// engine's the sticky bit of its folder keeps (voz_FirstEntryNotToTake);
// the commit lock file "<name>.cml" where it may not open it for reading
// and writing (every writer's commit and administration locks it), named
// with its owner and mode and the step that lets the user in. An empty
// folder of the engine's it may not write in (what a refused or failed
// writer of another user made: nothing of the index is in it) is no
// refusal: the writer removes it, and its work makes it again. A writer
// of another user's index (not the user of its configuration, not root)
// whose umask withholds anything from the group (umask & 070) is refused
// too: the folders it made in the engine folder would keep the index's
// owner out. On a file system mounted read-only the advice says so, not
// the group's.
// Passed over: a copy a killed split left beside the folder
// (ITL_INDEX_OWN_COPY_SUFFIXES, itlIsCopyNotToTake), the writer lock's
// file (its holder removes its own, and one another left is harmless),
// and entries that are not the index's (101 refuses those). A look or
// listing that fails raises 16.
void itlRefuseWriterWhoMayNotTake(std::string const& dir, char const* name);

// A writer of another user's index that may give files away (root, or a
// process holding CAP_CHOWN over the index's owner and group) leaves
// everything it makes there usable by that user: from this call on, what
// the process makes at "<dir><name>" and below it or beside it
// ("<name>.<suffix>") is given to the user and group of the configuration
// of the index `ownerName` of `ownerDir` (the same index where those are
// empty; a rename's new name takes the old one's), with the access its
// files and folders give (the engine folder's modes; for an index its
// owner only created, those the owner's umask left on the commit lock
// file the create made, files 0660 and folders 0770 less that umask,
// never more than the configuration lets read), whatever this process's
// umask, through
// cosGiveMadeUnder (cos_file_maker.hpp), under the directory as given and
// as resolved. Into `given` (nothing given where the writer is the
// index's owner, no configuration is there, or the process may not give).
void itlGiveWhatIsMadeToTheOwner(std::string const& dir, char const* name,
                                 std::string const& ownerDir,
                                 char const* ownerName, ItlStGiven* given);
// And what it makes at `place` and below it (its working folder, whose
// work a commit moves into the index), when `given` gives anything.
void itlGiveAlsoUnder(std::string const& place, ItlStGiven* given);
// Undoes them; `given` gives nothing after.
void itlStopGiving(ItlStGiven* given);

// The same for the one file a model added writes in place, the model file
// "<name>.mox": 3 naming it, its owner and mode, when this process may
// not open it for reading and writing. Asked before the model is added.
void itlRefuseModelWriterWhoMayNotWrite(std::string const& dir,
                                        char const* name);

// The same judgement for a process that would finish the commit (or the
// administration: `what` "rename", "clear", ...) whose mark `mark` a
// writer cut short left (a reader, or the next writer), and whether it
// may open the index's commit lock file for writing, which the install
// locks: refused with 3, the message saying whose call finishes it ("a
// <what> of user <uid>", with the user's name when the system knows it:
// the mark's owner) or root, and that a search of that user will do; no
// refusal when the judgement finds nothing. Nothing is changed.
void itlRefuseFinisherWhoMayNotTake(std::string const& dir, char const* name,
                                    std::string const& mark,
                                    char const* what = "commit");

// The first step of the above alone: 3 when this process may not write
// in and search the folder `dir` (nothing there: returns). For the writer
// lock, whose file a process that may not write there cannot make.
void itlRefuseFolderNotWritable(std::string const& dir, char const* name);

// Whether the regular file `st` describes, of the name `entry` in the
// directory `dir`, is a copy a killed split left that this process may
// not remove (another user's, in a folder with the sticky bit): work that
// waits for a writer who may take it, passed over by every removal and
// move of the index's files, and never in a writer's way.
bool itlIsCopyNotToTake(std::string const& dir, char const* name,
                        std::string const& entry, struct stat const& st);

// Removes the copies that splits killed before their rename left of the
// index `name` in `dir` (a file of more than one name is copied to a name
// of its own, then the copy renamed over it: cosGiveOwnName): beside the
// folder the files "<name><suffix>" of ITL_INDEX_OWN_COPY_SUFFIXES
// (itl_index_files.h) that are regular files (another kind of entry at
// such a name is a caller's and stays), and in the engine folder the
// engine's copies (voz_RemoveOwnNameCopies), each step from the folder
// judged before it, never through a link. For a holder of the writer lock
// alone: no split runs then, so every such copy is dead work. Every
// writer's start (ItlClIndexWriterLoad) and a rename call it; a destroy
// takes the copies with the rest, and a move with its source (its copy
// takes the live files alone). A copy beside the folder that this process
// may not remove (itlIsCopyNotToTake) is passed over. The file-operation
// test hook is asked ("unlink") before each removal.
void itlDropOwnNameCopies(std::string const& dir, char const* name);

// The directory `dir` as an absolute path ending in '/': what one place's
// mark names of another, for a process with another working directory,
// and what a cycle's owner record names. A directory that cannot be
// resolved raises 16 naming it, rather than a record naming a place
// another process may not find.
std::string itlAbsoluteDirectory(std::string const& dir);

#endif  // ITL_INDEX_NAME_FOLDER_HPP
