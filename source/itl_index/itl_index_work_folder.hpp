// itl_index_work_folder.hpp: the work an index's writers keep in its
// working folder, how a writer keeps it while it may need it, and who
// takes the work of dead writers away.
//
// The working folder is "TMP_<name>" in the folder given to
// itlIndexSetWorkingDirectory, a folder of a writer's own beside it, or
// the system's temporary folder, where indexes of every user work side
// by side (in a folder of a writer's own there where users who are no
// writers of the index may write). Which of them a writer uses and which folders it may
// enter at all is itl_index_work_place.hpp's: a folder that is not the
// index's (another user's, one that others who are no writers of the
// index may write in) is never entered, listed, written or removed.
// "TMP_<name>" may be shared by indexes of one name in different
// directories and of different users, and by processes in other pid
// namespaces or on other hosts (a folder on NFS); but no two indexes
// work in it at the same time (invariant 6).
// Two kinds of work lie in a working folder:
//   - a cycle folder "<name>.XXXXXX" for each update or merge cycle of the
//     engine (itlCycleFolderMake, six random letters or digits, made
//     exclusively), holding the record "owner" that names its index;
//   - the name maps' work files "<tag><suffix>" of one index object (the
//     tag "<name'>-<pid>-<n>-<r>" of its location, unique across
//     processes, pid namespaces and hosts, name' the name cut to
//     ITL_INDEX_WORK_TAG_NAME_BYTES: itl_index_location.hpp; the suffixes
//     those of kItlWorkFileSuffixes), beside the file "<tag>.own" that
//     names their index (ItlClWorkFolderHold). Tags of an older layout,
//     "<name>-<pid>-<n>", are judged the same way.
// A record holds, one a line: "ITL-CYCLE-OWNER 1" (a cycle folder's) or
// "ITL-WORK-OWNER 1" (a tag's), the absolute index directory, the index
// name, "end"; written and synced, with its folder, before any work is
// made beside it, so that after a power cut work is never found beside a
// record cut short or missing (one from an earlier release may be: such
// work is kept or taken as invariant 4 says).
//
// Invariants:
//   1. Each piece of work is locked by the one process that uses it, by a
//      lock of its record file, a regular file opened for reading and
//      writing (an exclusive flock; on NFS a lock of a folder, or one
//      through a description open for reading, does not hold): a cycle
//      folder by its "owner", made empty and locked before its record is
//      written, until its removal; a tag by "<tag>.own" from a writer's
//      start until the last release of the object's writer lock
//      (ItlClIndexWriterLock::keepWork). A child of fork() holds none of its
//      parent's (its copies of the descriptors are detached:
//      itl_fork_release.hpp) and works under a tag of its own. A lock goes
//      with its holder, so work nobody holds a lock of belongs to no live
//      process. A writer that finds its tag's file locked by another
//      process never shares it: it takes another tag (a name another
//      process holds is never shared).
//   2. A maker locks what it made and then checks that the path still
//      names it (a judge may have taken it in between as dead); when it
//      does not, it makes it again. Nothing else is made before.
//   3. A writer's start keeps the working folder (ItlClWorkFolderHold:
//      "<tag>.own" in it, making "TMP_<name>" again when it is gone as
//      ItlEnWorkRemake says; a folder of its own gone, even before its
//      record was in it, is followed by a new one, never made again at
//      its name), so while the writer lives the folder is
//      never empty, and a destroy or another writer's start, which remove
//      such a folder only once it is empty (rmdir), never take it from
//      under a writer; a cycle whose folder is gone all the same (removed
//      by hand) makes it again the same way.
//   4. A judge (a writer's start, holding the index's writer lock, and a
//      destroy) takes: a cycle folder or a tag whose lock it can take and
//      whose record names its index; a cycle folder whose lock it can
//      take holding nothing but a record cut short (or, in a made folder,
//      nothing at all: a cycle killed before its record); a "<tag>.own"
//      whose lock it can take holding a record cut short, with the
//      tag's work files (a kill leaves none: they come after a whole
//      record; a power cut may leave them). Never work whose lock is held,
//      nor another index's, nor anything not named so. An entry of a
//      record's name that is no regular file (a folder, a socket, a FIFO,
//      a device, a link) makes what holds it a caller's: it is looked at
//      (lstat) and never opened, and the judge passes over it without a
//      failure; so does a destroy. In a folder that is not the index's
//      (the temporary folder, where everybody writes) a judge takes only
//      work of this process's user: a record anybody could write names
//      nobody's work but that.
//   5. Whoever ran it. The records are made 0660 and the cycle folders
//      0770, less the umask, as the index's own files and folders (and
//      the engine's files and folders in a cycle folder); in a setgid
//      folder they take its group. So a writer of the index's group, with
//      the umask 002 that lets the group write, opens another user's
//      record for its lock and empties and removes that user's dead cycle:
//      the next writer of the index takes killed work whoever ran it.
//      Work this process may not take (a record it may not open for
//      reading and writing: another user's under a stricter umask, or
//      made 0600 by an older version; work in a sticky folder, such as the
//      system's temporary folder, that is neither its own nor the
//      folder's; work in a folder it may not list, write or search) is
//      passed over as live work is, and never fails a judge, a writer or
//      a destroy: the next writer who may take it does.
//   6. One index at a time. A writer's start keeps its tag in
//      "TMP_<name>" first, then judges it: when it finds work of another
//      process there that is live (its lock held) or that it cannot tell
//      (a record it may not open), it lets its tag go and works in a
//      folder of its own beside it (itlOwnWorkFolderMake); so it does when
//      "TMP_<name>" is not the index's, when it may not write in and
//      search it (another user's made under umask 022, a folder of mode
//      000), and when it is missing from a working directory that is not
//      closed (itl_index_work_place.hpp). Two writers that start at once
//      each keep their tag before they look, so at least one sees the
//      other. Every writer's start takes its index's dead work from
//      "TMP_<name>" and from every folder of a writer's own beside it
//      that is the index's, as far as it may, and removes each such
//      folder of a writer's own that it leaves empty; a writer removes
//      its own folder when it lets it go empty.
//   7. Readers make nothing: a search spills a large answer into the
//      working folder when it is the index's and this process may write
//      in it, else into the folder given to itlIndexSetWorkingDirectory
//      when what it makes there stays its own (the folder is closed or
//      sticky), else into the temporary directory when that keeps it so,
//      else nowhere (the answer stays in memory).
//   8. A destroy looks at "TMP_<name>" and at the folders of a writer's
//      own beside it before its mark (itlWorkFolderLook: a listing that
//      fails for another reason than a permission refuses the destroy,
//      nothing changed), and after it takes its index's dead work from
//      each and each once it is empty, passing over what it may not
//      remove (another user's work, a folder in a sticky folder that is
//      not its own): its mark never stays for the working folder's sake
//      but for an error of the disk.
#ifndef ITL_INDEX_WORK_FOLDER_HPP
#define ITL_INDEX_WORK_FOLDER_HPP

#include <sys/stat.h>
#include <sys/types.h>

#include <string>
#include <vector>

#include "itl_fork_release.hpp"
#include "itl_index_work_place.hpp"

// The suffixes of the work files of a tag: the document-name map's
// working copies and temporary files, the name maps' shadows.
extern char const* const kItlWorkFileSuffixes[];
extern unsigned const kItlWorkFileSuffixCount;
// The suffix of a tag's lock and record file.
inline constexpr char kItlWorkOwnerSuffix[] = ".own";

// What ItlClWorkFolderHold::keep did.
enum class ItlEnWorkKept : int {
  Kept,        // the tag is kept
  TagHeld,     // another process holds the tag: the caller takes another
  FolderGone,  // the writer's folder of its own is gone, or its path no
               // longer leads to the folder it made (removed while it was
               // empty, renamed away): nothing kept there; the caller
               // makes a new one (a known name is never made again)
};

// How a working folder that is gone while a writer needs it is made
// again (invariant 3).
enum class ItlEnWorkRemake : int {
  Never,      // the temporary folder, a caller's: the caller's to give
  Shared,     // "TMP_<name>" of a closed working directory: made again
              // (0777 less the umask), one that a writer of the index
              // made meanwhile used
  Exclusive,  // a folder of this process's own: never made again at its
              // name, which others may make meanwhile (a cycle then
              // fails naming it; the writer's next start makes a new one)
};

// Makes a cycle folder "<work>/<name>.XXXXXX" for the index `name` in
// `indexDirectory`, locked (its record file "owner" made empty and locked
// exclusively, then the record written into it and synced with the
// folder: `*lock` receives the descriptor; release it with
// itlCycleFolderRelease once the folder is removed). A missing working
// folder is made again as `remake` says (its last component only). A
// folder that cannot be made raises 24 (ItlEnReasonCode_Io_mkdir_error), a
// record file that cannot be made, locked, looked at, written or synced
// 16, naming the path and errno.
std::string itlCycleFolderMake(std::string const& work, ItlEnWorkRemake remake,
                               std::string const& indexDirectory,
                               char const* name, int* lock);
// Gives back the lock of a cycle folder (-1 afterwards; -1: nothing).
void itlCycleFolderRelease(int* lock);
// Removes the cycle folder `cycle` this process made (its lock `*lock`
// held) with what the engine left in it, its record last, once what went
// before is durable, then gives back the lock. Never throws: what cannot
// be removed stays, with its record, for the next writer.
void itlCycleFolderRemove(std::string const& cycle, int* lock);

// Writes into the cycle folder `cycle` the record that it works for the
// index `name` in `indexDirectory`, unlocked (the work a killed cycle
// leaves, for tests). Best effort: a folder without its record (a failed
// write, a power cut) is taken only as invariant 4 says.
void itlCycleFolderMarkOwner(std::string const& cycle,
                             std::string const& indexDirectory,
                             char const* name);

// How a judge meets what it cannot take or look at.
enum class ItlEnWorkJudge {
  // A writer's start: an entry whose judgement fails, for whatever
  // reason, is passed over and the next one judged (another user's work
  // in the system's temporary folder never refuses a writer).
  Lenient,
  // A destroy: what this process may not list, look at or remove (a
  // permission refused, EACCES, EPERM, or a read-only place, EROFS) is
  // passed over; any other failure (an I/O error) raises 16 or 23 naming
  // the path and errno.
  Destroy,
};

// Takes from the working folder `work` the dead work of the index `name`
// in `indexDirectory` (invariant 4; `made`: a folder the library makes,
// "TMP_<name>" or a writer's own, where a cycle folder without a record
// is sure to be a killed cycle's), but the cycle folders in `inUse` and
// the tag `ownTag` (this object's, "" for none). A missing `work` is
// nothing to do. True when `work` holds work of another process of the
// name that is live, or whose lock this process cannot test (invariant
// 6), or when `work` cannot be listed.
bool itlWorkFolderRemoveDeadWork(std::string const& work, bool made,
                                 std::string const& indexDirectory,
                                 char const* name,
                                 std::vector<std::string> const& inUse,
                                 std::string const& ownTag,
                                 ItlEnWorkJudge judge);

// The index's dead work in the working directory `base` (the folder given
// to itlIndexSetWorkingDirectory): in "TMP_<name>" and in every folder of
// a writer's own of the name that is the index's (itlWorkFoldersOf), but
// `keep` (the folder this writer works in, "" for none), which is left as
// it is. Each folder of a writer's own that this leaves empty is removed
// where this process may remove it, and "TMP_<name>" too for a destroy
// (`judge`, as above). `folderName`: the name the folders were made for,
// when not `name` (a destroy after a rename: the folder set for the old
// name).
void itlWorkFoldersRemoveDeadWork(std::string const& base,
                                  std::string const& indexDirectory,
                                  char const* name,
                                  std::vector<std::string> const& inUse,
                                  std::string const& ownTag,
                                  std::string const& keep,
                                  ItlEnWorkJudge judge,
                                  char const* folderName = nullptr);

// A destroy's look at the working folders of the index `name` in the
// working directory `base` before its mark (invariant 8): its listing,
// and a look at each entry of the name `name` in each (`folderName` as
// for itlWorkFoldersRemoveDeadWork). A failure for
// another reason than a permission (an I/O error) raises 16 naming the
// path and errno; folders that are missing, that are not the index's or
// that this process may not list are nothing to look at.
void itlWorkFolderLook(std::string const& base,
                       std::string const& indexDirectory, char const* name,
                       char const* folderName = nullptr);

// Whether a process holds the tag `tag` in the working folder `work`
// ("<tag>.own" locked). False when nobody does, or the look fails.
bool itlWorkTagHeldElsewhere(std::string const& work, std::string const& tag);

// Removes the working folder `work` when it is empty (an index object
// that made it for a name that holds no index, a writer's own folder let
// go) and it is the index's in `indexDirectory` (itl_index_work_place.hpp:
// another user's is never removed). Never throws: a folder that cannot be
// removed stays.
void itlWorkFolderRemoveIfEmpty(std::string const& work,
                                std::string const& indexDirectory);

// Raises 16 for a writer whose folder of its own `folder` was moved away
// or replaced during its transaction (ItlClWorkFolderHold::
// ownFolderMoved): naming the folder and ESTALE, what happened, and that
// the transaction is to be rolled back and may then be given again.
[[noreturn]] void itlRaiseWorkFolderMoved(std::string const& folder);

// The tag of an index object kept in its working folder (invariant 3):
// "<tag>.own" locked by this process and holding the record of its index.
// Not copyable; the destructor lets it go.
class ItlClWorkFolderHold {
 public:
  ItlClWorkFolderHold() = default;
  ~ItlClWorkFolderHold();
  ItlClWorkFolderHold(ItlClWorkFolderHold const&) = delete;
  ItlClWorkFolderHold& operator=(ItlClWorkFolderHold const&) = delete;

  // Keeps the tag `tag` of the index `name` in `indexDirectory` in the
  // working folder `work` (made again first when gone, as `remake`
  // says): Kept. Its record is written and synced with the folder.
  // Held already by this process at that path: one look (two for a
  // folder of its own). TagHeld, with nothing kept, when another process
  // holds "<tag>.own" (invariant 1: the caller takes another tag).
  // Failures raise 24 (the folder cannot be made) or 16 (the file cannot
  // be opened, looked at or locked; an entry of its name that is no
  // regular file, EINVAL), naming the path and errno.
  // `own`: `work` is this writer's folder of its own
  // (itlOwnWorkFolderMake), held by a descriptor from the tag's keeping:
  // its record is made through it, and each keep checks that the path
  // still leads to it (device, inode, owner, mode); FolderGone, nothing
  // kept, when the folder is gone or not what the writer made (another
  // user's, one others may write in), or when the path leads elsewhere.
  // release removes it once it is empty.
  ItlEnWorkKept keep(std::string const& work, ItlEnWorkRemake remake,
                     std::string const& indexDirectory, char const* name,
                     std::string const& tag, bool own = false);
  // This process keeps the tag `tag` of the working folder `work`.
  bool keeps(std::string const& work, std::string const& tag) const;
  // This process keeps a tag in a folder of the writer's own whose path
  // no longer leads to it (moved away or removed, another in its place).
  bool ownFolderMoved() const;
  // Lets the tag go: "<tag>.own" is removed, by the process that holds it
  // (nothing in a child of fork() that has a copy of this object), and a
  // folder of the index's own with it once it is empty. Never throws.
  void release();

 private:
  int iv_iFd = -1;
  ItlStProcess iv_stOwner;  // the process that locked iv_iFd
  std::string iv_strPath;   // "<work>/<tag>.own" held
  std::string iv_strIndexDirectory;  // of the index the tag works for
  bool iv_bOwnFolder = false;  // <work> is the writer's own (keep's `own`)
  int iv_iFolderFd = -1;       // <work> of the writer's own, open (or -1)
  struct stat iv_stFolder {};  // its look when the tag was kept

  ItlEnWorkKept keepOwn(std::string const& folder, std::string const& path,
                        std::string const& record,
                        std::string const& indexDirectory);
  // The path of the folder of its own still leads to iv_iFolderFd.
  bool ownFolderThere() const;
};

#endif  // ITL_INDEX_WORK_FOLDER_HPP
