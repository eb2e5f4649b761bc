// itl_index_location.hpp: where an index lives.
//
// ItlClIndexLocation holds the index name (the base name of every file of
// the index), the index directory and the working directory (where shadow
// files and working copies of a transaction are written; by default the
// temporary directory). The index object owns it; every index file keeps a
// reference, so a rename or move of the index changes what all its files
// see. Texts that do not fit a path value are cut and marked too long (see
// cos_location.hpp); nothing here throws.
#ifndef ITL_INDEX_LOCATION_HPP
#define ITL_INDEX_LOCATION_HPP

#include <string>

#include "cos_location.hpp"
#include "itl_fork_release.hpp"
#include "itl_kept_directory.hpp"

// The index object that owns a location, as its readers' lock asks it.
class ItlClIndexObjectABase {
 public:
  // A clear that another process left unfinished (its mark stands under
  // the index name, its doer killed): finished when this object can take
  // the index's writer lock, else waited for while another process
  // finishes it (15 past the wait), as a handle made meanwhile does.
  virtual void settlePendingClear() = 0;
  // The configuration read again when its file is not the one this object
  // read (another process created the index again, wrote its
  // configuration or migrated its name maps), with what follows from it:
  // the stop-word file's presence and the document-name map's layout.
  // Asked by a reader's shared lock whenever the index directory changed
  // since its last look (every such change changes the directory), under
  // that lock, so that counts, lookups and searches answer the index as it
  // now is. Nothing while the object holds settings it has not written or
  // a transaction of its own is open.
  virtual void refreshConfiguration() = 0;
  // Whether files named after the object's work tag may be removed or
  // replaced: no other process holds the tag now (this one keeps it, or
  // nobody does: itl_index_work_folder.hpp). Another process that made
  // the same name (forced so in tests) may be working with them.
  virtual bool workTagIsFree() const = 0;

 protected:
  ~ItlClIndexObjectABase() = default;
};

class ItlClIndexLocation {
 public:
  // A null working directory means the temporary directory
  // (cosGetTmpDirectory()).
  ItlClIndexLocation(char const* indexName, char const* indexDirectory,
                     char const* workingDirectory = nullptr);
  ItlClIndexLocation(ItlClIndexLocation const&) = delete;
  ItlClIndexLocation& operator=(ItlClIndexLocation const&) = delete;

  void setIndexName(char const* indexName);
  void setIndexDirectory(char const* directory);
  // Null: the temporary directory.
  void setWorkingDirectory(char const* directory);

  char const* getIndexName() const { return iv_szIndexName; }
  CosClLocation const& getIndexDirectory() const { return iv_clIndexDirectory; }
  CosClLocation const& getWorkingDirectory() const {
    return iv_clWorkingDirectory;
  }
  // The index, resp. working, directory as the engine takes it: without
  // the closing separator that a path value keeps, since the engine puts
  // one between a directory and the names in it ("ix/" would give
  // "ix//index/..." in its messages); "/" stays. Kept beside the path
  // values, since every search passes them.
  std::string const& getEngineIndexDirectory() const {
    return iv_strEngineIndexDirectory;
  }
  std::string const& getEngineWorkingDirectory() const {
    return iv_strEngineWorkingDirectory;
  }

  // The base name of this location's working files: the index name (cut
  // to ITL_INDEX_WORK_TAG_NAME_BYTES, itl_index_files.h) followed by a
  // tag unique to this location object and the process that
  // uses it ("-<pid>-<n>-<r>": the process, a count of the process's
  // locations, 16 hexadecimal digits of a random word, so that no process
  // in another pid namespace or on another host makes it too). Two index
  // objects that share a working directory (two indexes of one name in
  // different directories, or a searcher and the updater of one index)
  // thus never open, truncate or remove each other's working files. A
  // child of fork() that uses its parent's location gets a tag of its own
  // at its first use: nothing it does touches its parent's work. A writer
  // that finds its tag held by another process all the same takes another
  // (stepWorkTag): a name another process holds is never shared.
  std::string getWorkBaseName() const { return workBaseNameOf(iv_szIndexName); }
  // The same for another index name (a rename in progress).
  std::string workBaseNameOf(char const* indexName) const;
  // A new tag for this location (see getWorkBaseName); the files that
  // keep work names take them again (REQUIRES: none open).
  void stepWorkTag() const;
  // Whether the files named after the tag may be removed or replaced
  // (ItlClIndexObjectABase::workTagIsFree); those of a location of no
  // index object (a test's, a tool's) always may.
  bool workTagIsFree() const {
    return iv_pclIndexObject == nullptr || iv_pclIndexObject->workTagIsFree();
  }

  // Whether the document-number map files of this index were converted to
  // the 64-bit layout in this process (they are converted once per index).
  bool areDocMapFilesConverted() const { return iv_bDocMapFilesConverted; }
  void markDocMapFilesConverted() const { iv_bDocMapFilesConverted = true; }

  // The index directory as its searches keep it open for their shared
  // lock, with the stamps readers check (itl_kept_directory.hpp). A new
  // index directory closes it; a new index name forgets the stamps.
  ItlClKeptDirectory& getKeptDirectory() const { return iv_clKeptDirectory; }
  // The location of an index object, whose readers require the index to
  // exist under the commit lock, and settle a clear a killed process left
  // (a location of the engine's files alone, or of a name an
  // administration touches, does neither). The object outlives the
  // location's use.
  void setIndexObject(ItlClIndexObjectABase* owner) { iv_pclIndexObject = owner; }
  bool isIndexObject() const { return iv_pclIndexObject != nullptr; }
  ItlClIndexObjectABase* getIndexObject() const { return iv_pclIndexObject; }

 private:
  char iv_szIndexName[COS_PATH_BUFFER_SIZE];
  CosClLocation iv_clIndexDirectory;
  CosClLocation iv_clWorkingDirectory;
  std::string iv_strEngineIndexDirectory;    // of iv_clIndexDirectory
  std::string iv_strEngineWorkingDirectory;  // of iv_clWorkingDirectory
  // Makes iv_szWorkTag for this process.
  void makeWorkTag() const;

  mutable bool iv_bDocMapFilesConverted;
  mutable char iv_szWorkTag[48];
  mutable ItlStProcess iv_stTagMaker;  // the process that made the tag
  mutable ItlClKeptDirectory iv_clKeptDirectory;
  ItlClIndexObjectABase* iv_pclIndexObject = nullptr;
};

// Test hook: the work tags of locations made from now on carry `pid` in
// place of the process's and no random word ("-<pid>-<n>"), as two
// processes of one pid in different pid namespaces, forked from one
// parent, would make them. 0: the real ones again. For tests only.
void itlSetWorkTagPidForTests(unsigned pid);
// Test hook: the work tags of locations made from now on carry the widest
// pid and count there are (10 digits each) beside their random word, as
// in a process whose pid and count of locations grew as far as they go.
// For tests only.
void itlSetWidestWorkTagsForTests(bool on);

#endif  // ITL_INDEX_LOCATION_HPP
