// itl_index.hpp: one text index as the index library sees it (ItlClIndex).
//
// The index object holds the index's location (name, directory, working
// directory), the caller's context and the parts that own the index's
// files: the index-file manager, the configuration, the kernel interface
// (the engine's side; no index file), the stop-word file, the field- and
// attribute-name maps, the document-name map and the document models.
// Index files hear the events in that registration order. Nothing is read
// from disk before `load`, which broadcasts the init event once.
//
// Administration (create, destroy, clear, rename, copy, move) survives a
// kill. Each operation first writes a mark "<name>.#ad" where the index
// lives afterwards (a temporary "<name>.#ad~", fsync, rename, directory
// fsync); its steps skip what is already done; the mark goes last:
//
//   mark        lives in            means
//   create      index directory     the index does not exist yet
//   copy        target directory    the copy does not exist yet
//   destroy     index directory     the index is gone; `init` finishes it
//   clear       index directory     `init` finishes the clear
//   rename OLD  under the new name  the ".ini" moves first; `init` of the
//                                   new name finishes the rename (a step
//                                   that fails keeps the mark and fails
//                                   the call, as a kill there would), or
//                                   drops the mark when the new ".ini" is
//                                   missing
//   move TARGET source directory    the source is the index until TARGET
//     TOKEN                         holds the mark "moved" with the same
//                                   token; `init` of the source then
//                                   destroys the source, else drops the
//                                   mark and what the copy left
//   moved SOURCE target directory   the copy is the index (the move's
//     TOKEN                         commit); `init` of the target gives the
//                                   source a destroy mark, then drops this
//                                   one
// (TOKEN: random, one per move; a move mark without one, written before
// moves carried one, never counts as committed: its source stays.)
//
// Other processes. Destroy, clear, rename, move, copy and create hold the
// writer lock (itl_index_writer_lock.hpp) of every name and place they
// touch from before their mark to their end (a rename both names, a move
// and a copy the target too): while another index object holds one of
// them they are refused (15) and change nothing. Their steps that change
// a live index run under the exclusive commit lock of its directory
// (itl_index_commit.hpp), so the searches already running end first. A
// handle made meanwhile finds the index whole under one name, or no index
// (100): a rename's new name is hidden until the rename ends, a move's
// source from its commit on. `init` finishes a pending administration only
// when it can take all of its locks at once (else its doer is running it,
// or another handle finishes it); a clear, whose half would be visible, is
// waited for (at most ItlClKeptDirectory::ANNOUNCED_WAIT_MS, then 15).
// Destroy, clear, rename and move first finish what a killed operation
// left under their own name, and are refused (15) while that waits for
// another name's lock. A copy is a reader: it copies one commit under the
// shared commit lock (which installs a decided commit first) and writes
// nothing into its source. A commit a killed writer left decided (its
// mark "<name>.cmt" standing) never outlives an administration to be
// installed over its work: a clear gives it up with the contents, only
// its configuration kept (ItlClIndexCommit::abandon), and takes every
// prepared, set-aside or marked file of a commit away; a rename installs
// it, and drops an undecided commit's work, before its own mark
// (ItlClIndexCommit::settle; refused, nothing written, over a commit it
// cannot install), and takes what killed writers of the index left in its
// working folder; a destroy removes it with the rest; the configuration
// and model writers install it first (ItlClIndexWriterLoad).
//
// An index exists when its ".ini" does and no create, copy, destroy or
// rename mark is pending under its name, nor a move mark whose copy became
// the index. Whatever takes a name (a create, the new name of a rename,
// the target of a copy or move) first finishes or undoes a pending rename
// from that name (whose files are the renamed index's), then, under the
// name's lock, refuses with 104 when an index is there or a pending
// operation brings one, and with 101 (naming it) when the folder
// "<dir>/<name>" holds what is not the index's (an entry the engine does
// not make there, by its exact names and kinds: itl_index_name_folder.hpp)
// or a file stands in its place. Else it removes what
// killed operations left of the name (the engine's entries of that folder,
// the folder once empty, every file of the name), but never a lock file;
// an empty folder gives way. A
// rename, copy or move that fails part-way leaves the index whole under
// its old name and place. A move is a copy, then a destroy of the source;
// a source that cannot be removed after the move's commit is a warning
// (4, reason 23, not counted toward the warning threshold), and the next
// handle of its name there removes it. Destroy, clear, rename, copy and
// move refuse with 101 (naming it) what the engine folder or the files of
// the name hold that is not the index's, before anything changes; a
// destroy of a name without an index takes what killed operations left
// there (their marks, a copy's engine folder, a writer lock's file) and
// returns 0 (100 only where nothing of the name stands). In the working folder
// `setWorkingDirectory` set ("TMP_<name>"), which indexes of one name in
// other directories may share (one at a time), and in the index's folder
// of its own beside it, destroy removes only this index's dead work, and
// each folder once it is empty, passing over what it may not remove
// (itl_index_work_folder.hpp).
//
// Every failure is an ItlClException (return code 8, action Inform unless
// given otherwise).
#ifndef ITL_INDEX_HPP
#define ITL_INDEX_HPP

#include <cstdint>
#include <string>
#include <vector>

#include "cos_trace.hpp"
#include "itl_codes.hpp"
#include "itl_document_format.hpp"
#include "itl_index_location.hpp"
#include "itl_index_reading.hpp"
#include "itl_index_writer_lock.hpp"

class ItlClAttributeNameMap;
class ItlClContext;
class ItlClDocumentModels;
class ItlClDocumentNameMapping;
class ItlClErrorInfo;
class ItlClFieldNameMap;
class ItlClIndexConfig;
class ItlClIndexFileMgr;
class ItlClIndexTlPort;
class ItlClWorkPlace;
class ItlClKernelInterface;
class ItlClStopWordFile;

class ItlClIndex : public ItlClIndexObjectABase {
 public:
  // Longest index name (bytes): the name with its longest suffix must fit
  // one file-name component.
  static constexpr unsigned MAX_NAME_LENGTH = 240;

  // Stores name, directory and context; the working directory is the
  // temporary directory. Creates no part.
  ItlClIndex(char const* name, char const* directory, ItlClContext& context);
  // Frees the parts. Never throws.
  virtual ~ItlClIndex();
  ItlClIndex(ItlClIndex const&) = delete;
  ItlClIndex& operator=(ItlClIndex const&) = delete;

  // Creates the parts and registers the index files, then finishes (or
  // undoes) an administration that a kill interrupted: a pending destroy,
  // clear or rename of this name, a move from or to this place. Waits for
  // another handle that finishes a clear (15 past the wait); a recovery
  // that fails for another reason than a lock held elsewhere raises.
  void init();

  // Not null, not empty, no '/', no '.', at most MAX_NAME_LENGTH bytes.
  static bool isValidIndexName(char const* name);
  // The context of the refusal of `name`, no valid index name: the line
  // "Index name: <name>", and for a name past the longest one the line
  // "Context: ..." naming the limit.
  static void describeInvalidName(ItlClErrorInfo& errorInfo,
                                  char const* name);
  // The directory exists. When the look at it failed otherwise than with
  // "no such file", false with *lookError set to its errno (0 else): a
  // directory that may be there is no missing one, and the caller reports
  // the failure (16).
  static bool isValidDirectoryName(char const* directory,
                                   int* lookError = nullptr);

  // The ".ini" exists and no create, copy or destroy is pending. An entry
  // of its name that is not a regular file is a caller's: 101 naming it
  // (itlRefuseIndexFile); a look that fails raises 16.
  bool isExistent() const;
  // 100 with the context reset to the index name when it does not exist.
  void throwIfNotExistent() const;
  // throwIfNotExistent; the init broadcast once; the name layout of the
  // document-name map from the configuration.
  void load() const;
  // load, then refreshDefinitions (itlIndexLoad).
  void reload();
  // For an object loaded before, what another writer replaced since it
  // read it: the configuration (a configuration write, a name-map
  // migration, the index created again), with the stop-word file's
  // presence and the document-name map's layout, unless this object holds
  // settings it has not written or a transaction is open; and the
  // document models. An update's start and itlIndexLoad call it.
  void refreshDefinitions();
  // The configuration part of it (see ItlClIndexObjectABase), asked by
  // every reader's shared lock when the index directory changed: one look
  // at the configuration file (its identity), a read when it was replaced.
  // A read that fails raises, and the next look tries again.
  void refreshConfiguration() override;
  // No other process holds this object's work tag (ItlClIndexObjectABase).
  bool workTagIsFree() const override;

  // The character reading the index is read in (itl_index_reading.hpp):
  // its record, checked against the engine's key files, or for an index
  // without one the reading decided by what it holds, which the
  // configuration object keeps (setDecidedReading) until its first writer
  // records it. Settled at the first load and whenever a reader's shared
  // lock finds the index directory changed (refreshConfiguration), so a
  // kept handle follows another process's commits; a refusal (112) is
  // raised again by every later call until the records agree.
  // REQUIRES: loaded.
  uint8_t getCharacterReading() const;
  // The same looked at now, under the caller's commit lock of the index
  // (a writer's start, a copy): the configuration's record and the key
  // files as they are. Nothing before the first load.
  void settleReading() const;
  // A writer that changes no engine file and no configuration setting
  // records a decided reading in the configuration first (a rename, a
  // model's addition): an atomic replacement of the file that changes no
  // answer. REQUIRES: the writer lock held, loaded.
  void recordReading() const;

  // A writer's start (ItlClIndexCommit::recover, under the writer lock):
  // keeps the working folder for this object's work until the writer lock
  // is given back (this object's tag locked there, so that no destroy
  // takes the folder while the work may need it:
  // ItlClIndexWriterLock::keepWork), then takes the dead work of this
  // index from it: the cycle folders and name-map work files that killed
  // writers of it left (itl_index_work_folder.hpp). Work it cannot take
  // (another user's) is left quietly. At the first start of a hold, with
  // a working folder set, the work goes to "TMP_<name>" when it is the
  // index's, this process may write in it and no other index works there
  // (made only where writers of the index alone make entries), else to a
  // folder of the writer's own beside it (itl_index_work_place.hpp): the
  // working directory then names that folder. A working directory where
  // others may rename what the writer makes (ItlClWorkPlace::keeps) is
  // left for the temporary folder when that keeps it, else the start
  // refuses (8, reason 3, naming the folder and why) before it makes
  // anything.
  void keepWorkFolder() const;
  // Refuses the writer's next step (16 naming the working folder, ESTALE)
  // when its folder of its own is no longer at its path: what its
  // transaction wrote there may have been replaced. Called while a
  // transaction is open, before each use of the folder after a wait.
  void checkWorkFolder() const;
  // The folder a search of this object spills a large answer into, as
  // the engine takes it: the working folder when it is the index's and
  // this process may write in it, else the directory given to
  // setWorkingDirectory when what it makes there stays its own (a reader
  // makes no folder), else the temporary directory when that keeps it so,
  // else "" (the answer stays in memory); the temporary directory while
  // none was given.
  std::string getSearchWorkingDirectory() const;

  // The documents of the index: those the document-name map's
  // name-to-number file holds; without name mapping (DocumentIDMapping
  // OFF), where that map stays empty, the engine's live documents.
  void obtainNumberOfDocuments(uint64_t& count) const;
  // The same, and 103 when the index has handed out document numbers but
  // the engine's files of them are gone (ItlClKernelInterface::
  // checkIndexPresent): the map's count would hide that. The exported
  // count; a search handle counts without it, as the map tools use one on
  // such an index (its queries fail).
  void obtainNumberOfHeldDocuments(uint64_t& count) const;
  // isMergeRecommended of the engine's two counts and the deleted
  // documents the document-name map records.
  void obtainMergeIsRecommended(bool& recommended) const;
  // c1 > 2 c0, or deleted > 30 * (c0 / 100) (integer division first).
  static bool isMergeRecommended(uint64_t count0, uint64_t count1,
                                 uint64_t deleted);
  // The name layout of the document names the index stores is the one of
  // its configuration file (MaxDocumentIDLength, DocumentIDSizeIsFix):
  // another would read them wrong or not at all (300 for every count,
  // search and update). While the document-name map holds names (its files
  // are there) a change to `length`, `fixed` is refused with 112 and the
  // context lines "Indexed information is in conflict with configuration
  // file settings", "Option: <the setting>", "Value: <the new value>" and
  // what the index holds; the document-map migration converts the names.
  // The same layout, or an index that holds no names, passes. REQUIRES:
  // loaded.
  void checkNameLayout(unsigned short length, bool fixed) const;
  // itlConfigFileWriteAsR3File: checkNameLayout of the settings in memory,
  // then the configuration file written. A refused layout is put back in
  // memory (the file's), so that the handle goes on reading its index;
  // nothing is written then. REQUIRES: the writer lock held, loaded.
  void writeConfiguration();

  // Working directory dir/TMP_<name>, made by the first writer that needs
  // it (not here: a reader makes nothing). Null: 25; missing: 26 with
  // "Directory: <dir>"; an entry of another kind at "TMP_<name>" (a link,
  // a file): 101 naming it; a document-map transaction open: 4. A refused
  // call changes nothing.
  void setWorkingDirectory(char const* directory);

  // Both hold the writer lock while they run (15 while another index
  // object holds it).
  void addDocumentModel(char const* name, char const* text,
                        unsigned int length);
  void setDefaultDocumentModel(ItlEnDocumentFormat format, char const* name);

  // Index-level attribute callbacks are not used: the context's callbacks
  // serve attribute parsing.
  void setHighPerfMode(bool on);
  void setDisplayLog(bool on);

  // A kept object's readers (the shared commit lock, when the index
  // directory changed since their last look) find a clear a killed
  // process left: finished here when this object can take the writer
  // lock (also while its own update or merge handle holds it), else
  // waited for as `init` waits (15 past the wait). So a handle made
  // before the clear answers the cleared index, never its half.
  void settlePendingClear() override;

  // Administration (see above).
  void adminCreate(char const* templateName);
  // Without an index of the name, what killed administrations left of it
  // (a copy's folder and mark, a create's, the writer lock's file of a
  // move or rename) goes as a destroy's leftovers go; 100 when nothing of
  // the name stands there.
  void adminDestroy();
  void adminClear();
  void adminRename(char const* newName);
  void adminCopy(char const* targetDirectory) const;
  void adminMove(char const* targetDirectory);

  void reInitKey();

  char const* getName() const { return iv_clLocation.getIndexName(); }
  char const* getDirectory() const {
    return iv_clLocation.getIndexDirectory().getAsCString();
  }
  char const* getWorkingDirectory() const {
    return iv_clLocation.getWorkingDirectory().getAsCString();
  }
  char const* getKey() const { return iv_clKey.getAsCString(); }
  ItlClIndexLocation const& getLocation() const { return iv_clLocation; }
  ItlClContext& getContext() const { return iv_rclContext; }
  ItlClErrorInfo& getErrorInfo() const;

  // The writer lock of this index (itl_index_writer_lock.hpp), shared by
  // the update and merge objects and the administration of this object.
  ItlClIndexWriterLock& getWriterLock() const { return iv_clWriterLock; }

  // Parts; REQUIRES: init ran.
  ItlClIndexFileMgr& getIndexFileMgr() const { return *iv_pclFileMgr; }
  ItlClIndexConfig& getConfig() const { return *iv_pclConfig; }
  ItlClKernelInterface& getKernelInterface() const { return *iv_pclKernel; }
  ItlClStopWordFile& getStopWordFile() const { return *iv_pclStopWords; }
  ItlClFieldNameMap& getFieldNameMap() const { return *iv_pclFieldMap; }
  ItlClAttributeNameMap& getAttributeNameMap() const {
    return *iv_pclAttributeMap;
  }
  ItlClDocumentNameMapping& getDocumentNameMapping() const {
    return *iv_pclDocNames;
  }
  ItlClDocumentModels& getDocumentModels() const { return *iv_pclModels; }
  // The text layer's port of this index (kernel document operations, the
  // normaliser settings, the context and the name maps).
  ItlClIndexTlPort& getTlPort() const { return *iv_pclTlPort; }

 private:
  void createParts();
  void freeParts();
  // settleReading's work, also before the first load ends.
  void settleReadingNow() const;
  // The document-name map's layout from the configuration; maps open for
  // lookups are closed, to be opened again in that layout.
  void applyNameLayout() const;
  // An update, merge or name-map transaction of this object is open: its
  // settings stay what the transaction began with.
  bool isWriting() const;
  // Parts made again for the current location (after rename and move).
  void rebuildParts();
  // At `init`: the mark under this name, finished or undone when this
  // object can take the name's writer lock at once; else left to its
  // holder, save a clear's, whose end is waited for (at most
  // ItlClKeptDirectory::ANNOUNCED_WAIT_MS, then 15): its half is visible.
  void recoverAdministration();
  // The same with the name's writer lock held (recoverRename, recoverMove,
  // recoverMoved; a destroy or clear finished).
  void recoverHeld();
  // recoverHeld before an operation writes its own mark under this name
  // (destroy, clear, rename, move): a mark that stays (the recovery could
  // not take another name's lock) refuses the operation with 15.
  // REQUIRES: the own lock held.
  void settleOwnMark();
  // The rename from `oldName` whose mark stands under this name, when no
  // process holds the old name's writer lock (its doer is gone): finished;
  // a step that fails keeps the mark and raises, for the next handle of
  // either name to finish (a look, open or read that fails with an errno
  // that may pass too: EIO, ENOSPC, ESTALE, ...); one refused by what no
  // retry gets past (an entry in the way, damage, a file this user may
  // not open or make: EACCES, EPERM) is undone (undoRename). REQUIRES:
  // this object holds its own name's lock.
  void recoverRename(char const* oldName);
  // The move to `target` (absolute) with `token` whose mark stands at the
  // source, when no process holds the target's lock: finished when the
  // target holds this move's copy as the index (its "moved" mark with the
  // token), else undone (the mark goes, then what the copy left at the
  // target). REQUIRES: the own lock held.
  void recoverMove(std::string const& target, std::string const& token);
  // The "moved" mark of the move from `source` with `token` at this copy,
  // when no process holds the source's lock: the source, while its mark
  // names this move, gets a destroy mark, then this mark goes.
  // REQUIRES: the own lock held.
  void recoverMoved(std::string const& source, std::string const& token);
  // The source's end of a move whose copy in `target` is the index: a
  // destroy mark, the copy's mark removed, the source destroyed.
  void finishMove(std::string const& target);
  // The steps of destroy and clear after their mark (they end by removing
  // it); clear gives up the index's commits first (see above); destroy
  // lets this object's tag go and takes this index's dead
  // work from `workingDirectory` when it is "TMP_<name>", then that
  // folder once it is empty (itlWorkFolderRemoveOwnWork), else from the
  // working directory of this object.
  void finishDestroy(std::string const& workingDirectory);
  // Before adminDestroy takes what killed operations left of a name that
  // holds no index: a killed destroy, rename or move of the name finished
  // (a rename may bring an index), and 15 for a mark that stays but a
  // killed create's or copy's, which is among the leftovers.
  // REQUIRES: the own lock held.
  void settleLeftovers();
  // Lets this object's tag in its working folder go (keepWorkFolder).
  void releaseWorkFolder() const;
  // The index's dead work in the temporary folder: in it (but when it is
  // `keep`) and in the folders of its writers' own there (but `keep`), as
  // far as this process may take it (a writer's start, a destroy, a
  // rename while no working directory is set).
  void takeTemporaryDeadWork(std::vector<std::string> const& inUse,
                             std::string const& keep) const;
  // Keeps this object's tag in the working folder `work` (`own`: the
  // index's folder of its own), taking another tag while others hold it:
  // true; false when the folder of its own is gone or moved away.
  bool keepWorkTag(std::string const& work, ItlEnWorkRemake remake,
                   bool own) const;
  // Makes a folder of the writer's own in the working directory of
  // `place` and keeps this object's tag in it (a new one while judges of
  // other indexes of the name take them empty); the working directory
  // names it. Its path.
  std::string keepOwnWorkFolder(ItlClWorkPlace const& place) const;
  // Refuses a writer whose working directory does not keep its work
  // (ItlClWorkPlace::keeps), naming it and why: 8 with reason 3.
  [[noreturn]] void refuseWorkPlace(ItlClWorkPlace const& place) const;
  // The working directory becomes `work` (the document-name map's work
  // files named there too). REQUIRES: no transaction open.
  void workIn(std::string const& work) const;
  void finishClear();
  // The steps of a rename after its mark under `newName` in the index
  // directory: ".ini", engine index, the other files; the mark goes.
  void finishRename(char const* oldName, char const* newName);
  // The same steps backwards, the ".ini" last; the mark goes.
  void undoRename(char const* oldName, char const* newName);
  // A marked copy into `target` (a directory text ending in '/'), whose
  // name the caller holds and found free. `moveToken` "": a copy, its mark
  // removed at the end; else a move's, whose mark turns "moved" with the
  // token (the move's commit).
  void copyTo(std::string const& target, std::string const& moveToken) const;
  // The edit a copy of the configuration file `config` goes through: one
  // that records the decided reading when it records none, else null.
  // REQUIRES: a commit lock held.
  std::string (*readingRecordFor(std::string const& config) const)(
      std::string const&);
  // 102 (with origin) for a missing target, 104 for an index there.
  void checkTarget(char const* targetDirectory, char const* origin,
                   unsigned line) const;
  // Before a rename, copy or move acts: every part the index's commits
  // left is there, as a count and an update judge it (the document maps,
  // the engine's sets, the name maps; 103 naming the first missing), on
  // the files of one commit (under the shared commit lock).
  void checkPartsBeforeAdmin() const;

  ItlClContext& iv_rclContext;
  // Mutable: a writer's start chooses the working folder (keepWorkFolder).
  mutable ItlClIndexLocation iv_clLocation;
  mutable ItlClIndexWriterLock iv_clWriterLock;
  CosClResourceKeyABase iv_clKey;
  mutable bool iv_bFilesInitialised;
  bool iv_bWorkDirMade;  // setWorkingDirectory set the working folder
  std::string iv_strWorkFolder;  // that folder, "<dir>/TMP_<name>/", or ""
  std::string iv_strWorkBase;    // <dir> as the engine takes it, or ""
  // Where a search spills when the working folder is not for it, asked
  // once for the base iv_strSpillBase (getSearchWorkingDirectory).
  mutable std::string iv_strSpillBase;
  mutable std::string iv_strSpillPlace;
  // Whether the folder iv_strSpillHolder, which holds the working folder,
  // keeps what is made in it (ItlClWorkPlace::keeps), asked once a folder.
  mutable std::string iv_strSpillHolder;
  mutable bool iv_bSpillHolderKeeps = false;
  bool iv_bHighPerf;
  bool iv_bDisplayLog;
  bool iv_bSettling = false;  // settlePendingClear runs (no second one)
  mutable ItlClIndexReading iv_clReading;
  mutable bool iv_bReadingSettled = false;  // the last settle succeeded

  ItlClIndexFileMgr* iv_pclFileMgr;
  ItlClFieldNameMap* iv_pclFieldMap;
  ItlClAttributeNameMap* iv_pclAttributeMap;
  ItlClDocumentNameMapping* iv_pclDocNames;
  ItlClDocumentModels* iv_pclModels;
  ItlClIndexConfig* iv_pclConfig;
  ItlClStopWordFile* iv_pclStopWords;
  ItlClKernelInterface* iv_pclKernel;
  ItlClIndexTlPort* iv_pclTlPort;
};

// Test hook: the longest wait of a handle for a clear another process
// finishes, in milliseconds (10 s by default); 0 or less restores the
// default.
void itlIndexSetClearWaitForTests(int milliseconds);

// The index loaded for a writer (the makers of update, merge and migration
// objects, the model calls): it must exist (100); the writer lock is taken
// at once (15 while another index object holds it) before the load, which
// may wait for a commit being installed, and held for this object's life.
// A clear a killed process left is finished first, under that lock.
class ItlClIndexWriterLoad {
 public:
  explicit ItlClIndexWriterLoad(ItlClIndex& index);
  ItlClIndexWriterLoad(ItlClIndexWriterLoad const&) = delete;
  ItlClIndexWriterLoad& operator=(ItlClIndexWriterLoad const&) = delete;

 private:
  ItlClIndexWriterHold iv_clHold;
};

#endif  // ITL_INDEX_HPP
