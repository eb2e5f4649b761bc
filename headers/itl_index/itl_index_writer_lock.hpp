// itl_index_writer_lock.hpp: the one writer of an index across processes.
//
// Two writers of one index share its fixed work-file names (the engine's
// work sets, its pending journal, the maps' prepared files) and would
// overwrite each other's work and commits. So an index has one writer at
// a time: its update and merge handles, the migration of its document
// maps, the name-map tools' transaction, the configuration and model
// writers, and destroy, clear, rename and move. A writer holds an exclusive
// flock on the file
//
//     <index directory>/<index name>.lck   (empty)
//
// made when the lock is taken and removed when it is given back (a killed
// writer leaves it; the next writer takes it over; see invariant 4). The lock is taken
// without waiting: a second writer is refused at once with return
// code 8, reason 15 (ItlEnReasonCode_Io_access_denied) and the context
// lines "Index name: <name>", "Context: the index is being updated or
// merged by another writer" and "File name: <lock file>". The kernel
// releases a flock when its holder dies, so a killed writer never leaves
// the index locked. The lock is not the commit lock of the index
// directory (itl_index_commit.hpp): searches never take it and are never
// refused by it.
//
// Holders. The lock belongs to one index object; its update and merge
// handles and its administration share it (counted), so a process that
// makes a merge handle while it keeps its update handle on the same index
// handle goes on as before, and each handle holds the lock from its making
// to its deletion. Another index object, in this process or another, is
// refused while the lock is held.
//
// Invariants:
//   1. The lock is on the file the path names while it is held: after the
//      flock the descriptor's device and inode are compared with the
//      path's, and a file removed or replaced meanwhile is opened again.
//      The lock file is removed only by its holder while it holds it (its
//      last release), so an opener that waited for it finds it gone and
//      opens the path again. No administration removes a lock file among
//      the index's files: a destroy, a move's source or a create leaves it
//      to the release.
//   2. An administration holds the lock of every name and place it
//      touches from its first change to its last: a rename the old and
//      the new name's, a move the source's and the target's, a copy the
//      target's (ItlClIndexWriterLock objects of their own for the other
//      name or place). At the end a rename or move gives the new lock to
//      the index's own (exchangeFile) and releases the old one, whose file
//      then goes. Copy and move never copy a lock file.
//   3. The lock is the process's that took it, never its children's. A
//      child of fork() never holds through its parent's descriptor: at
//      fork the child's copy is made to refer to /dev/null
//      (itl_fork_release.hpp), so the lock goes with the process that took
//      it, also when that process dies and its children live on. The
//      descriptor is registered with its open (itlForkOpen), before its
//      flock: a fork by another thread at any moment is covered. Every
//      writer call asks its hold (ItlClIndexWriterHold::check) whether it
//      runs in the process that took the lock for it, and a child's call
//      through its parent's update, merge or migration handle fails with
//      15 and touches nothing (its parent, or another writer admitted
//      after the parent's end, writes the index meanwhile); a child gives
//      back nothing of its parent's, neither the lock nor its work, when
//      it deletes those handles or ends. An index object that a child got
//      from a parent holding the lock carries the parent's open work: it
//      never becomes a writer in the child (15: the child makes an index
//      object of its own).
//   4. A writer whose lock file was removed or replaced from outside
//      (another writer may then hold the new file) commits nothing: every
//      commit asks checkHeld before its mark and fails with 15. The lock
//      file must never be removed by hand, also not after a kill: the
//      kernel has released the lock, and the next writer takes the file
//      over.
// Not thread-safe: one index object serves one thread at a time.
#ifndef ITL_INDEX_WRITER_LOCK_HPP
#define ITL_INDEX_WRITER_LOCK_HPP

#include <sys/types.h>

#include <string>

#include "cos_file_maker.hpp"
#include "itl_fork_release.hpp"
#include "itl_index_files.h"

class ItlClIndexLocation;
class ItlClWorkFolderHold;
enum class ItlEnWorkRemake : int;  // itl_index_work_folder.hpp
enum class ItlEnWorkKept : int;    // itl_index_work_folder.hpp

// What a writer of another user's index gives that user
// (itlGiveWhatIsMadeToTheOwner, itl_index_name_folder.hpp): the tokens of
// the places whose made entries go to `to` (0: none).
struct ItlStGiven {
  int tokens[3] = {0, 0, 0};
  CosStMadeFor to;
  bool giving() const { return tokens[0] != 0; }
};

class ItlClIndexWriterLock {
 public:
  // The suffix of the lock file after the index name.
  static constexpr char const* SUFFIX = ITL_INDEX_LOCK_SUFFIX;

  ItlClIndexWriterLock() = default;
  // Closes the lock file (the lock goes with it). Never throws.
  ~ItlClIndexWriterLock();
  ItlClIndexWriterLock(ItlClIndexWriterLock const&) = delete;
  ItlClIndexWriterLock& operator=(ItlClIndexWriterLock const&) = delete;

  // One more holder. The first takes the lock of the index at `location`
  // without waiting: held by another (15, see above), the lock file
  // cannot be made or locked (16, "File name: <path> (<errno>)"; 3 when
  // the process may not write in the index directory), or an entry of its
  // name is not a regular file (101, as the index's other files:
  // itl_index_name_folder.hpp; a link is never followed, a FIFO never
  // waited on, and the entry stays). Then, holding it, the first asks
  // whether this process may take what a writer of the index replaces and
  // removes (itlRefuseWriterWhoMayNotTake): refused with 3, it lets the
  // lock go again, with nothing changed.
  // `ownerOf`: the index whose owner what this writer makes goes to,
  // where it is another user's (null: the location's).
  void acquire(ItlClIndexLocation const& location,
               ItlClIndexLocation const* ownerOf = nullptr);
  // One holder less; the last lets the kept working folder go, removes
  // the lock file of `location` (when it is the one held) and closes it.
  // Never throws.
  void release(ItlClIndexLocation const& location);
  // Takes the lock when it is free and gives true (given back with
  // release). False, with nothing held, when another holds it, when its
  // folder is gone (ENOENT, ENOTDIR), when this process may not make or
  // lock its file (EACCES, EPERM, EROFS: what waits for the lock waits for
  // one who may) or when an entry of its name is not a regular file.
  // Every other failure of its open, look or lock (EIO, EMFILE, ESTALE,
  // ...) says nothing of another holder: 16, "File name: <path>
  // (<errno>)", nothing held.
  bool tryAcquire(ItlClIndexLocation const& location);
  // Holders in this process (0 in a child of the process that took it).
  int holders() const;
  // The lock was taken by another process, of which this one is a child:
  // the index object carries that process's writer state.
  bool inherited() const;
  // inherited, raised as 15 with the context lines "Index name", "Context:
  // this index handle was made by process <pid>, which held the index's
  // writer lock when this process (<pid>) was forked from it; ..." and
  // "File name: <lock file>" (the gate of every writing call, itl_api_
  // frame.hpp, and every acquire ask it).
  void refuseInherited(ItlClIndexLocation const& location) const {
    if (inherited()) raiseInherited(location);
  }
  // The lock is held on the file that `location`'s lock path names now
  // (false when nothing is held, or the file was removed or replaced from
  // outside since it was taken: another writer may hold the new one, or
  // the look at it failed).
  bool holdsFileOf(ItlClIndexLocation const& location) const;
  // holdsFileOf, or raises 15 (return code 8) with the context lines
  // "Index name", "Context: the writer lock file was removed or replaced
  // while it was held, ..." and "File name: <lock file>". A look at the
  // file that fails for another reason (an I/O error of its stat or
  // fstat) tells nothing of another writer: 16 with the context line
  // "File name: <lock file> (<errno>)". A commit asks it before its mark
  // (invariant 4).
  void checkHeld(ItlClIndexLocation const& location, char const* origin,
                 unsigned line) const;
  // Exchanges the lock files (descriptor and owner) of the two locks; the
  // holder counts stay. A rename or move that holds the lock of the new
  // name or place in a second lock gives it to the index's own lock this
  // way, and releases the old one through the second.
  void exchangeFile(ItlClIndexWriterLock& other);

  // "<index directory>/<index name>.lck".
  static std::string pathOf(ItlClIndexLocation const& location);

  // The working folder of the writer that holds this lock kept for its
  // work (ItlClWorkFolderHold::keep of `tag` in `work`, itl_index_work_
  // folder.hpp) until the lock's last release, or releaseWork; nothing
  // while the lock is not held here (Kept). TagHeld when another process
  // holds the tag (the caller takes another), FolderGone when the
  // writer's folder of its own is gone or moved (the caller makes a new
  // one). Failures as keep (`remake`: how a folder gone is made again;
  // `own`: the writer's folder of its own, removed once empty as the tag
  // goes).
  ItlEnWorkKept keepWork(std::string const& work, ItlEnWorkRemake remake,
                std::string const& indexDirectory, char const* name,
                std::string const& tag, bool own = false);
  // Lets the kept working folder go (a destroy, a new working folder, a
  // rename or a move do before the last release). Never throws.
  void releaseWork();
  // The kept working folder is a writer's own whose path no longer leads
  // to it (ItlClWorkFolderHold::ownFolderMoved).
  bool workMoved() const;
  // This process keeps the tag `tag` in the working folder `work`.
  bool keepsWork(std::string const& work, std::string const& tag) const;

  // The name-map tools' transaction (its first itlNameMapProcess to its
  // itlNameMapFinalize or itlNameMapMerge) is one holder across its calls:
  // holdForNameMaps adds it (as acquire; nothing when it is held),
  // releaseNameMaps gives it back (never throws; nothing when it is not
  // held here). holdsForNameMaps: held, and in this process (false in a
  // child of fork(): its calls are refused as every writer's there).
  void holdForNameMaps(ItlClIndexLocation const& location);
  void releaseNameMaps(ItlClIndexLocation const& location);
  bool holdsForNameMaps() const { return iv_bNameMaps && holders() > 0; }

 private:
  // 0: held; HELD_ELSEWHERE: another holds it; else the errno of the
  // failure (of the open, the look or the lock: an open's EWOULDBLOCK is
  // no holder's).
  static constexpr int HELD_ELSEWHERE = -2;
  int lock(std::string const& path);
  // The first holder's question of acquire; a refusal releases first.
  void refuseWhoMayNotTake(ItlClIndexLocation const& location);
  // While held, what this process makes of another user's index is given
  // to that user (itlGiveWhatIsMadeToTheOwner), from before the lock file
  // is made.
  void startGiving(ItlClIndexLocation const& location,
                   ItlClIndexLocation const& ownerOf);
  void stopGiving();
  void close();
  // 15: the index object carries the writer state of the process that
  // took the lock, this one's parent (invariant 3).
  [[noreturn]] void raiseInherited(ItlClIndexLocation const& location) const;

  int iv_iFd = -1;
  int iv_iHolders = 0;
  ItlStProcess iv_stOwner;  // the process that took the lock
  ItlClWorkFolderHold* iv_pclWork = nullptr;  // keepWork's, owned
  bool iv_bNameMaps = false;  // the name-map tools' transaction holds it
  ItlStGiven iv_stGiven;  // startGiving's
};

// One holder of an index object's writer lock, from construction to
// destruction (a null lock: nothing held), for the process that made it
// (invariant 3): in a child of fork() the hold holds nothing, and its
// destruction gives nothing back.
class ItlClIndexWriterHold {
 public:
  ItlClIndexWriterHold(ItlClIndexWriterLock* lock,
                       ItlClIndexLocation const& location);
  ~ItlClIndexWriterHold();
  ItlClIndexWriterHold(ItlClIndexWriterHold const&) = delete;
  ItlClIndexWriterHold& operator=(ItlClIndexWriterHold const&) = delete;

  // The hold is this process's (made here, the lock held here), or holds
  // no lock at all: a writer call may write, and a rollback or deletion
  // may remove its work.
  bool isOwn() const;
  // isOwn, or raises 15 (return code 8) with the context lines "Index
  // name", "Context: this handle holds the index's writer lock for
  // process <pid>, which made it, not for this process (<pid>, a child of
  // fork()), so another writer may have started; nothing was written" and
  // "File name: <lock file>". Every writer call asks it first.
  void check(char const* origin, unsigned line) const;

 private:
  ItlClIndexWriterLock* iv_pclLock;
  ItlClIndexLocation const& iv_rclLocation;
  ItlStProcess iv_stMaker;  // the process that made the hold
};

#endif  // ITL_INDEX_WRITER_LOCK_HPP
