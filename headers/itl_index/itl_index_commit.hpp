// itl_index_commit.hpp: the one commit of an index (ItlClIndexCommit).
//
// An update or merge commit spans the engine's parts, the document-name map
// and the field- and attribute-name maps. Every commit of an index runs
// through this class, so that the next open finds the old or the new state
// of all of them together, never a mix.
//
// ---- The commit -------------------------------------------------------------
//   1. Prepare; nothing live is touched. The engine writes its new parts
//      durable (with the work folder they were renamed out of) and its
//      journal under the pending name "voz.JNL.pnd" inside its index
//      directory (ItlClKernelInterface::prepareCommitUpdate/-Merge). Each
//      index file writes its new files, fsynced, into the index directory
//      under prepared names and names its steps
//      (ItlClIndexFileBase::onIndexFilePrepareCommit); the directory is
//      fsynced.
//   2. The mark "<index name>.cmt" in the index directory: written under
//      "<index name>.cmt~", fsynced, renamed, the directory fsynced. It
//      names the engine step, then every rename, then every removal. From
//      the instant its rename is done the commit has happened.
//   3. Install, each step made durable (directory fsync): the engine's
//      pending journal becomes "voz.JNL" and is rolled forward; every
//      rename of a prepared file over its live name; every removal; the
//      mark is removed last.
//   4. The commit event of the index files ends the transaction in memory.
// Every folder a commit fsyncs, and why, with the count of each commit
// kind: bench/README.md ("The folders a commit fsyncs").
// commitPrepared runs 2. and 3. for files prepared outside an engine
// transaction (the document-map migration: configuration and maps).
// A failure before the mark removes what was prepared (engine and files),
// rolls the index files' transaction back and raises (return code 8): the
// old index stands. A failure after it raises too (8); the next load or
// update start finishes the commit.
//
// ---- The mark <index name>.cmt ---------------------------------------------
// All integers big-endian, written field by field.
//   off   size  field
//     0      4  magic "ICMT" (49 43 4D 54)
//     4      2  layout version, 1
//     6      2  step count n, 1..MAX_STEPS
//     8      4  length of the whole mark in bytes
//    12      4  reserved, zero
//    16      *  the steps, in the order they run; each:
//                 +0  1  kind: 'E' engine (install the pending journal),
//                        'R' rename `from` over `to`, 'D' remove `from`
//                 +1  1  length a of `from` (0 for 'E', else 2..MAX_SUFFIX)
//                 +2  1  length b of `to` (2..MAX_SUFFIX for 'R', else 0)
//                 +3  1  zero
//                 +4  a  `from`, then b bytes `to`: suffixes of
//                        "<index directory>/<index name>", each starting
//                        with '.', without '/' or NUL (".#tf", ".tf")
//   end-4    4  CRC-32 (polynomial 0xEDB88320, initial and final value
//               0xFFFFFFFF) of every byte before it
// The order of the steps: at most one 'E' first, then the 'R's, then the
// 'D's. Values written to disk: never renumber the kinds or the version.
//
// ---- States -------------------------------------------------------------------
//   engine   files      mark  state
//   P        prepared   -     S0 prepared: readers see the old index
//   P        prepared   M     S1 committed (the mark's rename)
//   J or -   prepared   M     S2 engine installed (voz.JNL rolled forward)
//   -        live       M     S3 renames and removals done
//   -        live       -     S4 mark removed: done
// (P the engine's pending journal, J its mark "voz.JNL".)
// Recovery with a mark (ItlClIndex::load before the init event, and
// recover()): every step again from whatever state it is in (an engine
// step installs a pending journal or rolls a present "voz.JNL" forward; a
// rename whose source is gone is done; a removal of a missing file is
// done), then the mark goes. A mark whose engine step finds no engine
// folder at all is one a clear of an earlier release came after (a commit
// makes that folder durable before its mark): of it only the step onto
// the configuration runs, as a clear's abandon runs it, and the mark
// goes. Without a mark, only at an update, merge or migration start
// (recover(index, true)): the mark's temporary file, the
// engine's pending journal with its new parts and every prepared file are
// removed, without the commit lock (only the holder of the writer lock
// makes them, and no reader reads them), so that a writer's start never
// waits for the searches. A reader never removes anything.
//
// ---- Readers and a writer at once ------------------------------------------
// One writer: update, merge and migration objects hold the index's writer
// lock (itl_index_writer_lock.hpp), so the commit of one index runs in one
// process at a time; readers never take that lock.
// Steps 2 and 3 run under an exclusive lock of the index
// (ItlClIndexCommitLock: a lock of its commit lock file "<index
// name>.cml" beside it, never of a folder, so that it holds on NFS as on
// a local disk; the file, its bytes and its life: itl_kept_directory.hpp),
// and so does the recovery of a mark (a writer's start without a mark
// takes no lock). Every call of a reader that reads the engine or the
// maps of a commit (a search, a selectivity estimate, the engine's counts,
// the name maps' and the document-name map's refresh, the lookups) holds
// the same lock shared; only a lookup on maps open already, in a
// directory unchanged since their last check, reads without it. So a
// search never opens the engine's files halfway through an install. The
// shared lock looks for the mark first: a mark that stands is a commit
// that was decided and whose writer died or failed before its install
// ended, with the engine maybe new and the name maps old. The reader lets
// go of its shared lock, takes the exclusive one (waiting for a live
// installer to end), finishes the mark if it is still there, and takes
// the shared lock again; so every search and lookup answers the last
// decided commit, engine and names from the same one, and two processes
// never run the steps of one mark at once (the engine's own roll-forward
// in its search open then never finds a journal of this index). A reader
// that may not finish the mark (another user's commit, in folders whose
// rules keep the index's files or the lock file from it:
// itlRefuseFinisherWhoMayNotTake, asked before the exclusive lock) writes
// nothing: under its shared lock it answers from the old commit while no
// step of the install has run (state S1 below: the engine's journal still
// pending, every prepared file there) and from the new one once every step
// has (S3), and is refused with 3, told whose call finishes the commit,
// in the states between, which are a blend; it looks again at its next
// lock, as the mark still stands. A nested
// shared lock does not look again: none can appear while the outer one is
// held. The look costs one lstat, spared while the directory's stamp shows
// no change since the last look (the COMMIT_MARK watcher of the kept lock
// file). A shared lock that cannot be had on an existing index (no
// descriptor left, an I/O error) raises 16, as the exclusive one does:
// unlocked, a commit could free the pages the reader reads. The lock file
// is made by the first lock that finds it missing: an exclusive one, or a
// shared one beside the index's configuration (a reader never leaves one
// beside no index; one that may not make it there, on a read-only volume,
// reads without it: no writer can be there either). A reader's shared
// lock goes through the lock file its index object keeps open, and the
// directory's stamp, taken under it, spares the name maps' file checks
// while no commit has changed the directory (itl_kept_directory.hpp).
// The lock costs a search three system calls (a shared lock, a stat of
// the directory's path, the unlock; about 5 us on a virtual machine), a
// stat of the lock file's path more while the directory's stamp is not the
// settled one of the last full check, and another at most once a tick of
// the coarse clock (the look for a waiting writer below), and is taken
// even when the stamp shows no commit since the last search: the stamp
// proves that none happened before the search, not that none starts
// during it. A writer that takes the exclusive lock while an unlocked
// search runs moves the live directories under it, and its next update
// writes, before any mark, into the block-file pages that the commit just
// freed, which are the pages the search may still be reading (shadow
// paging frees the old state's pages at the commit). Only the shared lock
// keeps that commit from starting until the search is done.
// The lock has no queue: while one shared holder remains, an exclusive
// lock waits, and a new shared one is granted at once, so searches that
// followed one another without a pause kept a commit out. A writer that
// waits for the exclusive lock (a commit, a recovery) therefore first
// announces itself: a read lock of another byte of its own description of
// the lock file (itl_kept_directory.hpp, invariant 5). An outermost shared
// lock that finds an announcement waits until it is gone (short sleeps,
// 10 s at most) before it takes its lock; an index object looks at most
// once a tick of the coarse clock (1-10 ms). So a commit waits for the
// searches that hold the lock when it comes, and those begun within a tick
// after, never for later ones; a search may wait for an install in
// progress and for the searches that a waiting commit waits for. A nested
// shared lock, and any shared lock of a thread that holds one already,
// never waits: the commit may be waiting for that very thread. The
// exclusive lock and its announcement are given back explicitly at its
// end, not only by the close, so a child of fork() that shares the
// description keeps neither; and the description is registered for its
// release at fork with its open (itl_fork_release.hpp), before the
// announcement and the lock, so a child that another thread makes while
// this one waits keeps neither either. This thread's list of the lock
// files it holds exclusively grows as needed; a lock that cannot be listed
// fails (16).
#ifndef ITL_INDEX_COMMIT_HPP
#define ITL_INDEX_COMMIT_HPP

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "itl_fork_release.hpp"
#include "itl_index_file.hpp"
#include "itl_kept_directory.hpp"

class ItlClDocumentNameMapping;
class ItlClIndex;

// A commit lock of an index, held from construction to destruction:
// exclusive by a commit's mark and install, by recovery and by the
// administration that changes the live index (announced while it waits,
// see above), shared by an engine search or count (behind an announced
// writer). An index with no directory, or a reader's index with neither
// lock file nor configuration, is not locked (the calls under the lock
// report what is wrong with it). The exclusive lock opens the lock file
// each time (making it when missing); when it cannot open or lock it (no
// descriptor left, an I/O error, a directory it may not write to), its
// construction raises 16 (return code 8) with the context line "File
// name: <lock file> (<errno>)", and the commit or recovery fails before
// its mark; an entry of the lock file's name that is not a regular file
// refuses with 101, as the index's other files do. The shared lock of an
// index object goes through the lock file its location keeps open
// (itl_kept_directory.hpp), gives the directory's stamp, taken under the
// lock, and finishes a decided commit first (see above); one that cannot
// be had raises the same way. A thread that holds the exclusive lock of an
// index already holds its shared lock: a shared lock asked for under it
// takes nothing (an administration reads the engine under its exclusive
// lock).
class ItlClIndexCommitLock {
 public:
  ItlClIndexCommitLock(ItlClIndex const& index, bool exclusive);
  ItlClIndexCommitLock(ItlClIndexLocation const& location, bool exclusive);
  // The lock of the index `name` in the directory `directory` ("" the
  // current one), opened for this lock alone; `make` false: a lock file
  // that is missing is not made, and nothing is locked then.
  ItlClIndexCommitLock(char const* directory, char const* name,
                       bool exclusive, bool make = true);
  ~ItlClIndexCommitLock();
  ItlClIndexCommitLock(ItlClIndexCommitLock const&) = delete;
  ItlClIndexCommitLock& operator=(ItlClIndexCommitLock const&) = delete;

  // A shared lock through a kept lock file: whether `watcher`'s files are
  // unchanged since its last full check (false when not known), and the
  // record of a full check done under this lock (`verified`: the watcher
  // compared its state with its files). No-ops for other locks.
  bool unchangedFor(ItlClKeptDirectory::Watcher watcher) const;
  void noteChecked(ItlClKeptDirectory::Watcher watcher, bool verified) const;

  // "<directory>/<name>.cml".
  static std::string pathOf(char const* directory, char const* name);
  // Removes the lock file of the index `name` in `directory` when this
  // thread holds its exclusive lock (a destroy, rename or move at its end:
  // the index's readers that wait for it find it gone, and no index, once
  // it is given back). A removal that fails raises 23 naming it.
  static void removeHeldFile(char const* directory, char const* name);
  // Makes the lock file of the index `name` in `directory` when it is
  // missing (a create: every reader of the new index then locks through
  // it). One that cannot be made raises 16 naming it. With `like` (the old
  // name's lock file, for a rename), one made takes its mode: the new
  // name's lock stands in for it, whoever finishes the rename, and every
  // user who could lock the index can lock it still.
  static void makeFile(char const* directory, char const* name,
                       char const* like = nullptr);

 private:
  void openAndLock(char const* directory, char const* name, bool exclusive,
                   bool make);
  // The shared lock through the kept lock file, with a decided commit
  // finished first (see the class comment).
  void lockForReading(ItlClIndexLocation const& location,
                      char const* directory);
  // The lock of the directory `directory` of an index made before its
  // lock file `lockFile` (as all were locked then): shared by a reader
  // that finds no lock file, exclusive beside the lock of the writer that
  // made it. False, nothing held, when a reader finds the lock file made
  // meanwhile. Nothing is held, unlocked, where folders cannot be locked
  // (NFS) or the directory is gone; another failure raises 16.
  bool lockFolder(char const* directory, std::string const& lockFile,
                  bool exclusive);
  // Gives back the locks (and a writer's announcement) and closes them.
  void release();

  int iv_iFd = -1;              // a description of its own, or -1
  bool iv_bFolder = false;      // iv_iFd: a reader's directory (lockFolder)
  int iv_iFolderFd = -1;        // a writer's directory (lockFolder), or -1
  bool iv_bExclusive = false;   // of iv_iFd
  ItlStProcess iv_stOwner;      // the process that locked iv_iFd
  ItlClKeptDirectory* iv_pclKept = nullptr;  // held shared through it
  ItlStDirectoryStamp iv_stStamp;
};

class ItlClIndexCommit {
 public:
  // Steps a mark holds at most; longest suffix of a step.
  static constexpr uint16_t MAX_STEPS = 64;
  static constexpr uint8_t MAX_SUFFIX = 32;
  // Step kinds (written to disk).
  static constexpr char STEP_ENGINE = 'E';
  static constexpr char STEP_RENAME = 'R';
  static constexpr char STEP_REMOVE = 'D';

  // One step of a mark.
  struct Step {
    char kind;
    std::string from;
    std::string to;
  };

  // Borrows `index`; it must outlive the object.
  explicit ItlClIndexCommit(ItlClIndex& index);
  ItlClIndexCommit(ItlClIndexCommit const&) = delete;
  ItlClIndexCommit& operator=(ItlClIndexCommit const&) = delete;

  // Commits the processed update transaction of the index (engine and
  // index files). Failures are ItlClExceptions (see above).
  void commitUpdate();
  // Commits the processed merge of the index.
  void commitMerge();
  // Commits files that the caller prepared (written under prepared names
  // in the index directory, fsynced): the steps' renames (then removals)
  // under one mark. A failure before the mark removes the renames' prepared
  // files and raises: the old state stands. After the mark it raises too;
  // the next load finishes the commit (markExists then tells). No steps:
  // nothing to do.
  void commitPrepared(std::vector<ItlStIndexFileStep> const& steps);
  // The mark of this index stands (a commit happened and waits for its
  // installation), or may: a look that failed counts as a mark.
  bool markExists() const;

  // Finishes a commit interrupted by a kill. `updating`: the caller starts
  // an update or merge, so leftovers of a commit that never reached its
  // mark are removed as well (a reader never removes anything), and the
  // writer's working folder is kept (ItlClIndex::keepWorkFolder). One that
  // may not finish the commit (see above) changes nothing: a reader (no
  // writer lock held) returns, and its shared lock answers or refuses; a
  // writer is refused with 3 saying whose call finishes it.
  static void recover(ItlClIndex const& index, bool updating);
  // What an administration that keeps the index's contents (a rename)
  // does before its own mark: a decided commit is finished and what
  // a commit that never reached its mark left is removed, as recover with
  // `updating` does, the working folder left alone. So none of it moves
  // with the index to be installed later over the administration's work.
  // A commit that cannot be finished (its mark or the engine's journal
  // damaged) raises (103, 17) with nothing of the administration done.
  // REQUIRES: the writer lock held, this thread holding no commit lock of
  // the index (the mark is finished under one of its own).
  static void settle(ItlClIndex const& index);
  // A clear gives up the index's commits: of a decided commit (its mark
  // stands) only the step onto the file the clear keeps, the configuration
  // a document-map migration prepared, is run; then the mark and the
  // mark's temporary file go, durably, before the clear removes anything
  // else (the engine's folder with the pending journal, the name maps,
  // their prepared files). A mark that cannot be read or decoded is
  // damage, given up alike: a prepared configuration beside it is its
  // step onto the configuration (every writer's start removes the
  // prepared files no mark names). 101 for a
  // file of the index that is not a regular file, nothing done; a step
  // that fails raises 18 or 23 naming the file and its errno. REQUIRES:
  // the writer lock and the exclusive commit lock held.
  static void abandon(ItlClIndex const& index);

  // A reader's field and attribute name maps read again, under the shared
  // lock, when a commit has replaced their files since they were read (a
  // long-lived index object then resolves the names later commits added).
  static void refreshNameMaps(ItlClIndex const& index);
  // The same for a document-name map (ItlClDocumentNameMapping::
  // refreshForRead: a writer's own maps are its working set), under `lock`,
  // a shared lock of its index that the caller keeps while it needs the
  // maps and the engine of one commit.
  static void refreshDocumentNames(ItlClDocumentNameMapping& mapping,
                                   ItlClIndexCommitLock const& lock);
  // The same for a lookup of names or numbers alone: under a shared lock
  // of `location` taken here, and not while a transaction of `mapping` is
  // open (its lookups answer from the transaction's working set). Maps
  // open already, in a directory whose stamp is the one of their last
  // check, are the last commit's: then no lock is taken (one stat).
  static void refreshDocumentNames(ItlClIndexLocation const& location,
                                   ItlClDocumentNameMapping& mapping);

  // The mark's bytes for `steps` and back (false: damaged). Exposed for
  // the tests of the layout.
  static std::vector<uint8_t> encodeMark(std::vector<Step> const& steps);
  static bool decodeMark(uint8_t const* bytes, size_t size,
                         std::vector<Step>& steps);
  // "<index directory>/<index name>.cmt".
  static std::string markPath(ItlClIndex const& index);

 private:
  void run(bool merge);
  // Removes what a commit that never reached its mark left: the mark's
  // temporary file, the engine's pending journal with its new parts and
  // the prepared files (these best effort: what stays, no mark names).
  // REQUIRES: the writer lock held, no mark standing.
  static void dropUndecided(ItlClIndex const& index);

  ItlClIndex& iv_rclIndex;
};

#endif  // ITL_INDEX_COMMIT_HPP
