// itl_index_work_folder.hpp: the work an index's writers keep in its
// working folder, how a writer keeps that folder while it may need it, and
// who takes the work of dead writers away.
//
// The working folder is "TMP_<name>" in the folder given to
// itlIndexSetWorkingDirectory (made there, "made" below), else the
// system's temporary folder; indexes of one name in different directories
// may share it, and so may processes in other pid namespaces and on other
// hosts (a folder on NFS). Two kinds of work lie there:
//   - a cycle folder "<name>.XXXXXX" for each update or merge cycle of the
//     engine (itlCycleFolderMake, six random letters or digits, made
//     exclusively), holding the record "owner" that names its index;
//   - the name maps' work files "<tag><suffix>" of one index object (the
//     tag "<name>-<pid>-<n>-<r>" of its location, unique across processes,
//     pid namespaces and hosts: itl_index_location.hpp; the suffixes those
//     of kItlWorkFileSuffixes), beside the file "<tag>.own" that names
//     their index (ItlClWorkFolderHold). Tags of an older layout,
//     "<name>-<pid>-<n>", are judged the same way.
// A record holds, one a line: "ITL-CYCLE-OWNER 1" (a cycle folder's) or
// "ITL-WORK-OWNER 1" (a tag's), the absolute index directory, the index
// name, "end"; written without fsync (after a power cut a record may be
// missing or short: such work is kept or taken as invariant 4 says).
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
//      "<tag>.own" in it, making a made folder again when it is gone), so
//      while the writer lives the folder is never empty, and a destroy,
//      which removes a made folder only once it is empty (rmdir), never
//      takes it from under a writer; a cycle whose folder is gone all the
//      same (removed by hand) makes a made folder again.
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
//      failure; so does a destroy.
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
//      folder's) is passed over as live work is, and never fails the
//      judge: the next writer who may take it does.
#ifndef ITL_INDEX_WORK_FOLDER_HPP
#define ITL_INDEX_WORK_FOLDER_HPP

#include <sys/types.h>

#include <string>
#include <vector>

#include "itl_fork_release.hpp"

// The suffixes of the work files of a tag: the document-name map's
// working copies and temporary files, the name maps' shadows.
extern char const* const kItlWorkFileSuffixes[];
extern unsigned const kItlWorkFileSuffixCount;
// The suffix of a tag's lock and record file.
inline constexpr char kItlWorkOwnerSuffix[] = ".own";

// Makes a cycle folder "<work>/<name>.XXXXXX" for the index `name` in
// `indexDirectory`, locked (its record file "owner" made empty and locked
// exclusively, then the record written into it: `*lock` receives the
// descriptor; release it with itlCycleFolderRelease once the folder is
// removed). A missing working folder is made again when `made` (its last
// component only). A folder that cannot be made raises 24
// (ItlEnReasonCode_Io_mkdir_error), a record file that cannot be made,
// locked or looked at 16, naming the path and errno.
std::string itlCycleFolderMake(std::string const& work, bool made,
                               std::string const& indexDirectory,
                               char const* name, int* lock);
// Gives back the lock of a cycle folder (-1 afterwards; -1: nothing).
void itlCycleFolderRelease(int* lock);

// Writes into the cycle folder `cycle` the record that it works for the
// index `name` in `indexDirectory`, unlocked (the work a killed cycle
// leaves, for tests). Best effort: a folder without its record (a failed
// write, a power cut) is taken only as invariant 4 says.
void itlCycleFolderMarkOwner(std::string const& cycle,
                             std::string const& indexDirectory,
                             char const* name);

// Takes from the working folder `work` the dead work of the index `name`
// in `indexDirectory` (invariant 4; `made`: a made folder), but the cycle
// folders in `inUse`. `strict`: a listing, look or removal that fails
// raises (16, 23) naming the path and errno; else the entry that failed
// is passed over and the judgement goes on with the next (a writer's
// start is not refused for work it cannot take, such as another user's in
// the system's temporary folder, and takes the rest). A missing `work` is
// nothing to do.
void itlWorkFolderRemoveDeadWork(std::string const& work, bool made,
                                 std::string const& indexDirectory,
                                 char const* name,
                                 std::vector<std::string> const& inUse,
                                 bool strict);

// A destroy's part of the made working folder `work`: the index's dead
// work (strict), then `work` itself when that leaves it empty. Another
// index's work, a live writer's, and anything else, stays.
void itlWorkFolderRemoveOwnWork(std::string const& work,
                                std::string const& indexDirectory,
                                char const* name,
                                std::vector<std::string> const& inUse);

// Whether a process holds the tag `tag` in the working folder `work`
// ("<tag>.own" locked). False when nobody does, or the look fails.
bool itlWorkTagHeldElsewhere(std::string const& work, std::string const& tag);

// Removes the made working folder `work` when it is empty (an index object
// that made it for a name that holds no index). Never throws: a folder
// that cannot be removed stays.
void itlWorkFolderRemoveIfEmpty(std::string const& work);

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
  // working folder `work` (made again first when `made` and gone): true.
  // Held already by this process at that path: one look. False, with
  // nothing kept, when another process holds "<tag>.own" (invariant 1:
  // the caller takes another tag). Failures raise 24 (the folder cannot be
  // made) or 16 (the file cannot be opened, looked at or locked; an entry
  // of its name that is no regular file, EINVAL), naming the path and
  // errno.
  bool keep(std::string const& work, bool made,
            std::string const& indexDirectory, char const* name,
            std::string const& tag);
  // This process keeps the tag `tag` of the working folder `work`.
  bool keeps(std::string const& work, std::string const& tag) const;
  // Lets the tag go: "<tag>.own" is removed, by the process that holds it
  // (nothing in a child of fork() that has a copy of this object). Never
  // throws.
  void release();

 private:
  int iv_iFd = -1;
  ItlStProcess iv_stOwner;  // the process that locked iv_iFd
  std::string iv_strPath;   // "<work>/<tag>.own" held
};

#endif  // ITL_INDEX_WORK_FOLDER_HPP
