// itl_index.cpp: the index object: its parts, the lazy load, counts, the
// merge advice, the working directory and the document-model operations.
// Administration is in itl_index_admin.cpp.
#include "itl_index.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "cos_filename.hpp"
#include "cos_memmgr.hpp"
#include "itl_context.hpp"
#include "itl_docmap_dex.hpp"
#include "itl_file_look.hpp"
#include "itl_docname_mapping.hpp"
#include "itl_documentmodels.hpp"
#include "itl_error.hpp"
#include "itl_index_config.hpp"
#include "itl_index_commit.hpp"
#include "itl_index_file.hpp"
#include "itl_index_files.h"
#include "itl_index_name_folder.hpp"
#include "itl_index_private.hpp"
#include "itl_index_stw.hpp"
#include "itl_index_tl_port.hpp"
#include "itl_index_work_folder.hpp"
#include "itl_index_work_place.hpp"
#include "itl_kernel_interface.hpp"
#include "itl_managed_object.hpp"
#include "itl_message_labels.hpp"
#include "itl_name_maps.hpp"

#define ITL_INDEX_ORIGIN "source/itl_index/itl_index"

namespace {

// Folders of its own a writer's start makes while judges of other
// indexes of the name take them empty (keepOwnWorkFolder).
constexpr int kOwnFolderAttempts = 100;
// Tags a writer's start tries when others hold them (keepWorkFolder).
constexpr int kWorkTagAttempts = 16;

// `folder` without its closing separators ("/" stays).
std::string withoutClosingSeparator(std::string folder) {
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

}  // namespace

ItlClIndex::ItlClIndex(char const* name, char const* directory,
                       ItlClContext& context)
    : iv_rclContext(context),
      iv_clLocation(name, directory, nullptr),
      iv_clKey("itl", name != nullptr ? name : "",
               directory != nullptr ? directory : ""),
      iv_bFilesInitialised(false),
      iv_bWorkDirMade(false),
      iv_bHighPerf(false),
      iv_bDisplayLog(false),
      iv_pclFileMgr(nullptr),
      iv_pclFieldMap(nullptr),
      iv_pclAttributeMap(nullptr),
      iv_pclDocNames(nullptr),
      iv_pclModels(nullptr),
      iv_pclConfig(nullptr),
      iv_pclStopWords(nullptr),
      iv_pclKernel(nullptr),
      iv_pclTlPort(nullptr) {
  iv_clLocation.setIndexObject(this);
}

ItlClIndex::~ItlClIndex() { freeParts(); }

ItlClErrorInfo& ItlClIndex::getErrorInfo() const {
  return iv_rclContext.getErrorInfo();
}

void ItlClIndex::freeParts() {
  itlDeleteObject(iv_pclTlPort);
  itlDeleteObject(iv_pclFileMgr);
  itlDeleteObject(iv_pclFieldMap);
  itlDeleteObject(iv_pclAttributeMap);
  itlDeleteObject(iv_pclDocNames);
  itlDeleteObject(iv_pclConfig);
  itlDeleteObject(iv_pclStopWords);
  itlDeleteObject(iv_pclKernel);
  itlDeleteObject(iv_pclModels);
}

void ItlClIndex::createParts() {
  ItlClErrorInfo& errorInfo = getErrorInfo();
  try {
    iv_pclFileMgr = itlNewObject<ItlClIndexFileMgr>();
    iv_pclConfig = itlNewObject<ItlClIndexConfig>(iv_clLocation, errorInfo);
    iv_pclFileMgr->registerForNotify(*iv_pclConfig);
    iv_pclConfig->init();
    iv_pclKernel = itlNewObject<ItlClKernelInterface>(iv_clLocation, *iv_pclConfig);
    iv_pclKernel->setHighPerfMode(iv_bHighPerf);
    iv_pclKernel->setDisplayLog(iv_bDisplayLog);
    iv_pclKernel->setWorkFolderMade(iv_bWorkDirMade);
    iv_pclStopWords =
        itlNewObject<ItlClStopWordFile>(iv_clLocation, errorInfo, *iv_pclConfig);
    iv_pclFileMgr->registerForNotify(*iv_pclStopWords);
    iv_pclFieldMap = itlNewObject<ItlClFieldNameMap>(iv_clLocation, errorInfo);
    iv_pclFieldMap->init();
    iv_pclFileMgr->registerForNotify(*iv_pclFieldMap);
    iv_pclAttributeMap =
        itlNewObject<ItlClAttributeNameMap>(iv_clLocation, errorInfo);
    iv_pclAttributeMap->init();
    iv_pclAttributeMap->registerAtFileMgr(*iv_pclFileMgr);
    iv_pclDocNames = itlNewObject<ItlClDocumentNameMapping>(errorInfo, iv_clLocation);
    iv_pclFileMgr->registerForNotify(*iv_pclDocNames);
    iv_pclModels = itlNewObject<ItlClDocumentModels>(iv_clLocation, errorInfo);
    iv_pclFileMgr->registerForNotify(*iv_pclModels);
    iv_pclTlPort = itlNewObject<ItlClIndexTlPort>(*this);
    if (iv_bWorkDirMade)
      iv_pclDocNames->repointWorkingFiles(getWorkingDirectory());
  } catch (...) {
    freeParts();
    throw;
  }
}

void ItlClIndex::rebuildParts() {
  freeParts();
  // The tag's record names the old name and place.
  releaseWorkFolder();
  iv_bFilesInitialised = false;
  createParts();
}

void ItlClIndex::init() {
  createParts();
  recoverAdministration();
}

bool ItlClIndex::isValidIndexName(char const* name) {
  if (name == nullptr || name[0] == '\0') return false;
  size_t length = std::strlen(name);
  if (length > MAX_NAME_LENGTH) return false;
  // No extension: nothing from a '.' on; no directory part.
  return std::strchr(name, '.') == nullptr && std::strchr(name, '/') == nullptr;
}

void ItlClIndex::describeInvalidName(ItlClErrorInfo& errorInfo,
                                     char const* name) {
  errorInfo.context(ITL_MSG_INDEX_NAME) << ": " << (name != nullptr ? name : "");
  size_t const length = name != nullptr ? std::strlen(name) : 0;
  if (length > MAX_NAME_LENGTH)
    errorInfo.context(ITL_MSG_CONTEXT)
        << ": an index name is 1 to " << MAX_NAME_LENGTH
        << " bytes without '.' or '/'; this one has " << length << " bytes";
}

bool ItlClIndex::isValidDirectoryName(char const* directory, int* lookError) {
  if (lookError != nullptr) *lookError = 0;
  if (directory == nullptr || directory[0] == '\0') return false;
  struct stat st;
  ItlEnLook const found = itlLook(directory, true, &st);
  if (found == ItlEnLook_Failed && lookError != nullptr) *lookError = errno;
  return found == ItlEnLook_There && S_ISDIR(st.st_mode);
}

bool ItlClIndex::isExistent() const {
  // The configuration is a regular file of the index's; anything else of
  // its name (a link, a folder, a FIFO, a socket) is a caller's, never
  // taken for an index (101 naming it).
  struct stat st;
  if (!itlIsThere(ITL_SOURCE(ITL_INDEX_ORIGIN),
                  iv_pclConfig->getFileName().getAsCString(), false, &st))
    return false;
  if (!itlIsIndexsOwnFile(st))
    itlRefuseIndexFile(getDirectory(), getName(),
                       std::string(getName()) + ITL_INDEX_CONFIG_SUFFIX, false);
  return !itlIndexAdminHidesIndex(getDirectory(), getName());
}

void ItlClIndex::throwIfNotExistent() const {
  if (isExistent()) return;
  ItlClException e(ITL_INDEX_ORIGIN ":840", 840,
                   ItlEnReasonCode_Index_not_found);
  e.resetContext(getName());
  e.raise();
}

void ItlClIndex::load() const {
  throwIfNotExistent();
  if (!iv_bFilesInitialised) {
    // A commit that a kill interrupted after its mark is finished before
    // any file reads its content.
    ItlClIndexCommit::recover(*this, false);
    {
      // The files of one whole state: no commit, clear, rename or destroy
      // changes them while they are read.
      ItlClIndexCommitLock lock(*this, false);
      // A rename, move or destroy that ran while the lock was waited for
      // took the index away: no such index, rather than its missing files.
      throwIfNotExistent();
      iv_pclFileMgr->notifyInit();
      settleReadingNow();
    }
    iv_bFilesInitialised = true;
  } else if (!iv_bReadingSettled) {
    // A refusal stands until the records agree: looked at again.
    ItlClIndexCommitLock lock(*this, false);
    settleReadingNow();
  }
  iv_pclDocNames->setNameLayout(iv_pclConfig->getMaxDocIDLength(),
                                iv_pclConfig->getDocNamesHaveFixSize());
}

void ItlClIndex::reload() {
  load();
  refreshDefinitions();
}

void ItlClIndex::refreshDefinitions() {
  // The configuration and the model directory are replaced whole (by a
  // rename, or a create under the writer lock): read under the shared
  // lock, each is whole. The lock itself reads the configuration again
  // when the directory changed since its last look; asked here once more,
  // as the directory's stamp may not yet tell a change within its clock
  // tick.
  ItlClIndexCommitLock lock(*this, false);
  refreshConfiguration();
  iv_pclModels->refresh();
}

bool ItlClIndex::isWriting() const {
  return iv_pclDocNames->isTransactionOpen() || iv_pclKernel->isUpdateOpen() ||
         iv_pclKernel->isMergeOpen();
}

void ItlClIndex::applyNameLayout() const {
  // Maps opened in the old name layout are opened again in the new one.
  iv_pclDocNames->closeForRead();
  iv_pclDocNames->setNameLayout(iv_pclConfig->getMaxDocIDLength(),
                                iv_pclConfig->getDocNamesHaveFixSize());
}

void ItlClIndex::refreshConfiguration() {
  // Before the first load nothing was read; load reads it all.
  if (!iv_bFilesInitialised || iv_pclConfig->hasUnwrittenSettings() ||
      isWriting())
    return;
  if (iv_pclConfig->isFileReplaced()) {
    iv_bReadingSettled = false;
    iv_pclConfig->onIndexFileInit();
    iv_pclStopWords->onIndexFileInit();
    applyNameLayout();
  }
  // Another process's commit may have changed what the reading is told by
  // (the key files' identities are looked at; nothing is read while they
  // stay the same).
  settleReading();
}

void ItlClIndex::settleReading() const {
  // Before the first load the configuration is not read: load settles.
  if (iv_bFilesInitialised) settleReadingNow();
}

void ItlClIndex::settleReadingNow() const {
  iv_bReadingSettled = false;
  ItlClIndexConfig& config = *iv_pclConfig;
  bool certain = true;
  uint8_t const reading =
      iv_clReading.settle(iv_clLocation, config.getRecordedReading(),
                          config.getFileName().getAsCString(), &certain);
  // A recorded reading is the file's; the decided one is kept beside it.
  config.setDecidedReading(config.getRecordedReading() != 0 ? 0 : reading,
                           certain);
  iv_bReadingSettled = true;
}

uint8_t ItlClIndex::getCharacterReading() const {
  // Not settled: not loaded yet, or refused (looked at again).
  if (!iv_bReadingSettled || !iv_bFilesInitialised) load();
  return iv_pclConfig->getCharacterReading();
}

void ItlClIndex::recordReading() const {
  if (!iv_bReadingSettled || !iv_bFilesInitialised) load();
  iv_pclConfig->writeRecorded();
}

void ItlClIndex::checkNameLayout(unsigned short length, bool fixed) const {
  ItlClIndexConfig const& config = *iv_pclConfig;
  unsigned short const storedLength = config.getFileMaxDocIDLength();
  bool const storedFixed = config.getFileDocNamesHaveFixSize();
  if (length == storedLength && fixed == storedFixed) return;
  {
    // The map's files of one commit: a first commit installs them one by
    // one under the exclusive lock.
    ItlClIndexCommitLock lock(*this, false);
    if (iv_pclDocNames->checkFileSet() == 0) return;
  }
  ItlClException e(ITL_SOURCE(ITL_INDEX_ORIGIN),
                   ItlEnReasonCode_Index_ini_file_invalid_option_data);
  e.context(ITL_MSG_CONFIG_CONFLICT);
  if (length != storedLength) {
    e.context(ITL_MSG_OPTION) << ": MaxDocumentIDLength";
    e.context(ITL_MSG_VALUE) << ": " << length;
  } else {
    e.context(ITL_MSG_OPTION) << ": DocumentIDSizeIsFix";
    e.context(ITL_MSG_VALUE) << ": " << (fixed ? 1 : 0);
  }
  e.context(ITL_MSG_CONTEXT)
      << ": the index holds document names of at most " << storedLength
      << " bytes" << (storedFixed ? " of fixed size" : "")
      << "; the document-map migration changes that";
  e.raise();
}

void ItlClIndex::writeConfiguration() {
  ItlClIndexConfig& config = *iv_pclConfig;
  if (config.isNameLayoutChanged()) {
    try {
      checkNameLayout(config.getMaxDocIDLength(),
                      config.getDocNamesHaveFixSize());
    } catch (...) {
      config.revertNameLayout();
      applyNameLayout();
      throw;
    }
  }
  // The file is written with the reading the index is read in: its
  // record, or the one decided by what it holds now (the writer lock
  // keeps every commit out; a configuration another writer replaced is
  // refused by the write, 345, and not read again here).
  settleReading();
  config.writeAsR3File();
}

void ItlClIndex::obtainNumberOfDocuments(uint64_t& count) const {
  count = 0;
  load();
  // The map's file of one commit, of an index that is still there, read
  // with the configuration as it now is (the lock reads it again when
  // another process created the index again or wrote it). Maps that a
  // lookup or a search opened answer from the commit they were opened in:
  // opened again first when a later commit (another process's update,
  // merge or clear) replaced them, as a lookup does, so that a kept handle
  // counts what its searches find. Maps not open are read afresh.
  ItlClIndexCommitLock lock(*this, false);
  // Without name mapping the name map holds no documents: the count is
  // the engine's.
  if (!iv_pclConfig->getDocumentIdMapping()) {
    iv_pclKernel->obtainNumberOfLiveDocuments(count);
    return;
  }
  if (iv_pclDocNames->isReadOpen())
    ItlClIndexCommit::refreshDocumentNames(*iv_pclDocNames, lock);
  // A part of the maps lost is damage (103 naming it), not the count of
  // what is left.
  iv_pclDocNames->checkFileSet();
  iv_pclDocNames->getDex().obtainNumberOfDocuments(count);
}

void ItlClIndex::obtainNumberOfHeldDocuments(uint64_t& count) const {
  obtainNumberOfDocuments(count);
  iv_pclKernel->checkIndexPresent();
}

bool ItlClIndex::isMergeRecommended(uint64_t count0, uint64_t count1,
                                    uint64_t deleted) {
  if (count1 > 2 * count0) return true;
  return deleted > 30 * (count0 / 100);
}

void ItlClIndex::obtainMergeIsRecommended(bool& recommended) const {
  recommended = false;
  load();
  uint64_t count0 = 0, count1 = 0, deleted = 0;
  iv_pclKernel->obtainNumberOfDocuments(count0, count1);
  // The counts read the text index alone: the other sets the index must
  // have are looked at as the document count does.
  iv_pclKernel->checkIndexPresent();
  iv_pclDocNames->getDeletedDocs().obtainNumberOfDocumentsDeleted(deleted);
  recommended = isMergeRecommended(count0, count1, deleted);
}

void ItlClIndex::setWorkingDirectory(char const* directory) {
  if (directory == nullptr)
    itlRaise(ITL_INDEX_ORIGIN ":387", 387, ItlEnReasonCode_Invalid_argument);
  int lookError = 0;
  if (!isValidDirectoryName(directory, &lookError)) {
    if (lookError != 0)
      itlRaiseFileFailure(ITL_SOURCE(ITL_INDEX_ORIGIN),
                          ItlEnReasonCode_Io_open_error, directory, lookError);
    itlRaise(ITL_INDEX_ORIGIN ":401", 401, ItlEnReasonCode_Directory_not_found,
             ITL_MSG_DIRECTORY, directory);
  }
  // Asked first, so that a refused call changes nothing.
  if (iv_pclDocNames->isTransactionOpen() || iv_pclKernel->isUpdateOpen() ||
      iv_pclKernel->isMergeOpen())
    itlRaise(ITL_SOURCE(ITL_INDEX_ORIGIN),
             ItlEnReasonCode_Operation_not_supported);
  CosClLocation base(directory);
  std::string const folder = std::string(kItlIndexWorkDirPrefix) + getName();
  std::string path = std::string(base.getAsCString()) + folder;
  std::string const workBase = withoutClosingSeparator(base.getAsCString());
  // The folder the index's work goes to is one a writer makes, or a
  // caller's folder it shares: a link (never followed), a file, a FIFO or
  // a socket of its name of this process's user is a caller's, refused
  // with 101 naming it. Another user's entry there is passed over
  // (itl_index_work_place.hpp).
  ItlClWorkPlace const place(getDirectory(), workBase);
  ItlEnWorkFolderUse const use = place.use(path);
  if (use == ItlEnWorkFolderUse::Foreign)
    itlRefuseIndexFile(base.getAsCString(), getName(), folder, false);
  // Nothing is made here: this handle may only read, and a folder a
  // reader made would be its user's, which another user's writer of the
  // name may neither write in nor remove. The first writer makes it
  // (keepWorkFolder).
  // The tag stays in the old folder no longer: the next writer's start
  // keeps the new one.
  releaseWorkFolder();
  iv_clLocation.setWorkingDirectory(path.c_str());
  iv_pclDocNames->repointWorkingFiles(getWorkingDirectory());
  iv_strWorkFolder = getWorkingDirectory();
  iv_strWorkBase = workBase;
  iv_bWorkDirMade = true;
  iv_pclKernel->setWorkFolderMade(true, !place.closed());
  // The loads of this handle look in the working folder for what an
  // earlier writer of it may have left (a name map's shadow). A folder
  // that is not the index's is never entered, and one this process may
  // not search would fail them: they look instead where nothing is, at a
  // folder of its own of a name nobody can take first, not made (a
  // writer makes its own: keepWorkFolder). So they do beside a missing
  // "TMP_<name>" that users who are no writers of the index may make, and
  // where no writer works (a path others may point elsewhere: keeps).
  if ((use == ItlEnWorkFolderUse::Usable ||
       (use == ItlEnWorkFolderUse::Missing && place.closed())) &&
      place.keeps())
    return;
  workIn(itlOwnWorkFolderName(workBase, getName()));
}

void ItlClIndex::workIn(std::string const& work) const {
  if (work == iv_clLocation.getEngineWorkingDirectory()) return;
  iv_clLocation.setWorkingDirectory(work.c_str());
  iv_pclDocNames->repointWorkingFiles(getWorkingDirectory());
}

bool ItlClIndex::keepWorkTag(std::string const& work, ItlEnWorkRemake remake,
                             bool own) const {
  // A tag another process holds (one that made the same name in another
  // pid namespace or on another host) is never shared: another is taken,
  // a few times at most (a judge of another index may hold the file for
  // a moment).
  for (int attempt = 0;; ++attempt) {
    switch (iv_clWriterLock.keepWork(work, remake, getDirectory(), getName(),
                                     iv_clLocation.getWorkBaseName(), own)) {
      case ItlEnWorkKept::Kept:
        return true;
      case ItlEnWorkKept::FolderGone:
        return false;
      case ItlEnWorkKept::TagHeld:
        break;
    }
    if (attempt == kWorkTagAttempts)
      itlRaise(ITL_SOURCE(ITL_INDEX_ORIGIN), ItlEnReasonCode_Io_open_error,
               ITL_MSG_FILE_NAME,
               (work + "/" + iv_clLocation.getWorkBaseName() +
                kItlWorkOwnerSuffix)
                   .c_str());
    iv_clLocation.stepWorkTag();
  }
}

std::string ItlClIndex::keepOwnWorkFolder(ItlClWorkPlace const& place) const {
  // Until its tag is in it, a judge of another index of the name (one in
  // another directory sharing the working directory) may take the empty
  // folder for a killed writer's: a new one is made then, never the same
  // name again.
  std::string work;
  for (int draw = 0; draw < kOwnFolderAttempts; ++draw) {
    work = itlOwnWorkFolderMake(place, getName());
    workIn(work);
    if (keepWorkTag(work, ItlEnWorkRemake::Exclusive, true)) return work;
  }
  itlRaiseFileFailure(ITL_SOURCE(ITL_INDEX_ORIGIN),
                      ItlEnReasonCode_Io_mkdir_error, work.c_str(), ENOENT);
}

void ItlClIndex::refuseWorkPlace(ItlClWorkPlace const& place) const {
  ItlClException e(ITL_SOURCE(ITL_INDEX_ORIGIN),
                   ItlEnReasonCode_Permission_denied);
  e.context(ITL_MSG_DIRECTORY) << ": " << place.base();
  e.context(ITL_MSG_CONTEXT)
      << ": " << place.whyNotKept()
      << "; the working files would not be safe from them there. Set a "
         "working directory that only the index's writers may change, or a "
         "sticky one of root's or yours (itlIndexSetWorkingDirectory)";
  e.raise();
}

void ItlClIndex::keepWorkFolder() const {
  std::vector<std::string> const inUse = iv_pclKernel->openCycleDirectories();
  std::string const current = iv_clLocation.getEngineWorkingDirectory();
  std::string const tag = iv_clLocation.getWorkBaseName();
  std::string const temporary = withoutClosingSeparator(cosGetTmpDirectory());
  std::string const shared = iv_bWorkDirMade
                                 ? withoutClosingSeparator(iv_strWorkFolder)
                                 : std::string();
  // Chosen once a hold, while no transaction has work anywhere: a writer
  // that keeps its tag stays where it is while its folder is there.
  if (iv_clWriterLock.keepsWork(current, tag) || isWriting()) {
    bool const own = current != temporary && current != shared;
    ItlEnWorkRemake const remake =
        own                    ? ItlEnWorkRemake::Exclusive
        : current == temporary ? ItlEnWorkRemake::Never
        : ItlClWorkPlace(getDirectory(), iv_strWorkBase).closed()
            ? ItlEnWorkRemake::Shared
            : ItlEnWorkRemake::Exclusive;
    if (keepWorkTag(current, remake, own)) {
      iv_pclDocNames->refreshWorkNames();
      itlWorkFolderRemoveDeadWork(current, current != temporary,
                                  getDirectory(), getName(), inUse,
                                  iv_clLocation.getWorkBaseName(),
                                  ItlEnWorkJudge::Lenient);
      if (!iv_bWorkDirMade) takeTemporaryDeadWork(inUse, current);
      return;
    }
    // The writer's folder of its own is gone or moved away: its
    // transaction's work there is not to be trusted; between transactions
    // a new folder is made.
    if (isWriting()) itlRaiseWorkFolderMoved(current);
  }
  // The working directory given when what is made there stays the
  // writer's (itl_index_work_place.hpp, keeps), else the temporary folder
  // when that keeps it so, else none: refused before anything is made.
  ItlClWorkPlace const given(getDirectory(),
                             iv_bWorkDirMade ? iv_strWorkBase : temporary);
  if (!iv_bWorkDirMade || !given.keeps()) {
    ItlClWorkPlace const place(getDirectory(), temporary);
    if (!place.keeps()) refuseWorkPlace(iv_bWorkDirMade ? given : place);
    // The temporary folder, where indexes of every user work side by
    // side: in it when only writers of the index make entries there, else
    // in a folder of the writer's own in it; its dead work of this index
    // taken from both (only this process's user's where others write:
    // itl_index_work_folder.hpp, invariant 4).
    bool const own = !place.closed();
    std::string work = temporary;
    if (own) {
      work = keepOwnWorkFolder(place);
    } else {
      workIn(temporary);
      keepWorkTag(temporary, ItlEnWorkRemake::Never, false);
    }
    iv_pclKernel->setWorkFolderMade(own, true);
    // The document-name map's working files are named after the tag,
    // which may be new (this process a child of fork() of the one that
    // made the object, or the tag was held by another): named again.
    iv_pclDocNames->refreshWorkNames();
    // This object holds the writer lock: no cycle or tag of this index is
    // live but its own.
    itlWorkFolderRemoveDeadWork(work, own, getDirectory(), getName(), inUse,
                                iv_clLocation.getWorkBaseName(),
                                ItlEnWorkJudge::Lenient);
    takeTemporaryDeadWork(inUse, work);
    // What killed writers left in the working directory given.
    if (iv_bWorkDirMade)
      itlWorkFoldersRemoveDeadWork(iv_strWorkBase, getDirectory(), getName(),
                                   inUse, iv_clLocation.getWorkBaseName(),
                                   work, ItlEnWorkJudge::Lenient);
    return;
  }
  ItlClWorkPlace const& place = given;
  // "TMP_<name>" is made again when gone only where writers of the index
  // alone make entries; elsewhere a folder is made again exclusively.
  ItlEnWorkRemake const sharedRemake = place.closed()
                                           ? ItlEnWorkRemake::Shared
                                           : ItlEnWorkRemake::Exclusive;
  // "TMP_<name>" when it is the index's, this process may write in it
  // and no other index works there (made only in a working directory
  // where writers of the index alone make entries), else a folder of its
  // own beside it (itl_index_work_folder.hpp, invariant 6). Its tag is
  // kept before it looks, so that of two writers starting at once one
  // sees the other.
  bool inShared = false;
  switch (place.use(shared)) {
    case ItlEnWorkFolderUse::Foreign: {
      // A caller's entry put there since the folder was set.
      std::string const folder = shared.substr(shared.rfind('/') + 1);
      itlRefuseIndexFile(iv_strWorkBase + "/", getName(), folder, false);
    }
    case ItlEnWorkFolderUse::Missing:
      if (!place.closed()) break;
      [[fallthrough]];  // made by the tag's keeping
    case ItlEnWorkFolderUse::Usable:
      workIn(shared);
      inShared = keepWorkTag(shared, sharedRemake, false) &&
                 !itlWorkFolderRemoveDeadWork(
                     shared, true, getDirectory(), getName(), inUse,
                     iv_clLocation.getWorkBaseName(), ItlEnWorkJudge::Lenient);
      if (!inShared) releaseWorkFolder();
      break;
    case ItlEnWorkFolderUse::Unusable:
    case ItlEnWorkFolderUse::Others:
      break;
  }
  std::string const work = inShared ? shared : keepOwnWorkFolder(place);
  iv_pclKernel->setWorkFolderMade(
      true, !inShared || sharedRemake == ItlEnWorkRemake::Exclusive);
  // The index's dead work in the other folders of its writers there,
  // "TMP_<name>" and folders of a writer's own, as far as this process
  // may take it; each folder of a writer's own it leaves empty goes.
  itlWorkFoldersRemoveDeadWork(iv_strWorkBase, getDirectory(), getName(),
                               inUse, iv_clLocation.getWorkBaseName(), work,
                               ItlEnWorkJudge::Lenient);
  iv_pclDocNames->refreshWorkNames();
}

void ItlClIndex::checkWorkFolder() const {
  if (iv_clWriterLock.workMoved())
    itlRaiseWorkFolderMoved(iv_clLocation.getEngineWorkingDirectory());
}

std::string ItlClIndex::getSearchWorkingDirectory() const {
  std::string const& work = iv_clLocation.getEngineWorkingDirectory();
  std::string const folder = withoutClosingSeparator(work);
  // The working folder only where the folder that holds it keeps it (no
  // user who does not write the index may rename it: asked once a
  // holder).
  std::string const holder = itlFolderHolding(folder);
  if (iv_strSpillHolder != holder) {
    iv_bSpillHolderKeeps = ItlClWorkPlace(getDirectory(), holder).keeps();
    iv_strSpillHolder = holder;
  }
  // The working folder when it is the index's and this process may write
  // in it: at once for a folder of this process's user that nobody else
  // may write in (a writer's own, "TMP_<name>" it made), one look.
  struct stat st;
  if (iv_bSpillHolderKeeps && lstat(work.c_str(), &st) == 0 &&
      itlIsPrivateFolder(st) &&
      faccessat(AT_FDCWD, work.c_str(), W_OK | X_OK, AT_EACCESS) == 0)
    return work;
  std::string const temporary = withoutClosingSeparator(cosGetTmpDirectory());
  std::string const base = iv_bWorkDirMade ? iv_strWorkBase : temporary;
  // Else the working folder when it is the index's all the same; else the
  // folder given when what the search makes there stays its own, else the
  // temporary folder when that keeps it so; else none (the answer stays
  // in memory). A spill of another user's folder's choosing is never read
  // back. Where it goes besides the working folder is asked once a base
  // (the modes of a working directory do not change under a search).
  ItlClWorkPlace const place(getDirectory(), base);
  if (iv_bSpillHolderKeeps &&
      folder.compare(0, base.size() + 1, base + "/") == 0 &&
      place.use(folder) == ItlEnWorkFolderUse::Usable)
    return work;
  if (iv_strSpillBase != base) {
    iv_strSpillPlace = "";
    if (place.keeps() && place.mayWrite()) {
      iv_strSpillPlace = base;
    } else if (iv_bWorkDirMade) {
      ItlClWorkPlace const system(getDirectory(), temporary);
      if (system.keeps() && system.mayWrite()) iv_strSpillPlace = temporary;
    }
    iv_strSpillBase = base;
  }
  return iv_strSpillPlace;
}

void ItlClIndex::takeTemporaryDeadWork(std::vector<std::string> const& inUse,
                                       std::string const& keep) const {
  std::string const temporary = withoutClosingSeparator(cosGetTmpDirectory());
  if (withoutClosingSeparator(keep) != temporary)
    itlWorkFolderRemoveDeadWork(temporary, false, getDirectory(), getName(),
                                inUse, "", ItlEnWorkJudge::Lenient);
  itlWorkFoldersRemoveDeadWork(temporary, getDirectory(), getName(), inUse, "",
                               keep, ItlEnWorkJudge::Lenient);
}

void ItlClIndex::releaseWorkFolder() const { iv_clWriterLock.releaseWork(); }

bool ItlClIndex::workTagIsFree() const {
  std::string const& work = iv_clLocation.getEngineWorkingDirectory();
  std::string const tag = iv_clLocation.getWorkBaseName();
  return iv_clWriterLock.keepsWork(work, tag) ||
         !itlWorkTagHeldElsewhere(work, tag);
}

void ItlClIndex::addDocumentModel(char const* name, char const* text,
                                  unsigned int length) {
  // A writer of the model files: two at once would each rewrite the
  // directory from what it read.
  ItlClIndexWriterLoad writer(*this);
  // One commit of the model directory: a load and a copy read both files
  // under the shared lock, so they see them before or after, never
  // between.
  // The model file is written in place: a user who may not write it is
  // refused before anything changes.
  itlRefuseModelWriterWhoMayNotWrite(getDirectory(), getName());
  ItlClIndexCommitLock lock(*this, true);
  // A writer records the reading of an index without the record first (a
  // replacement of the configuration that changes no answer).
  recordReading();
  iv_pclModels->add(name, text, length);
}

void ItlClIndex::setDefaultDocumentModel(ItlEnDocumentFormat format,
                                         char const* name) {
  ItlClIndexWriterLoad writer(*this);
  ItlClIndexCommitLock lock(*this, true);
  recordReading();
  iv_pclModels->setDefaultModel(name, format);
}

ItlClIndexWriterLoad::ItlClIndexWriterLoad(ItlClIndex& index)
    : iv_clHold((index.throwIfNotExistent(), &index.getWriterLock()),
                index.getLocation()) {
  // A clear a killed process left is finished now, with the lock this
  // writer keeps: handles made meanwhile would otherwise wait for it as
  // long as this writer lives, and its own work would meet the half.
  if (itlIndexAdminClearPending(index.getDirectory(), index.getName()))
    index.settlePendingClear();
  // A writer replaces or removes the index's own files (the configuration,
  // the models, the commit's work): none of them a caller's link or FIFO
  // (the recovery refuses those, 101, before anything else). A commit
  // decided by a writer that died is installed before this one writes:
  // also for an object that loaded before (its load recovers no more),
  // whose configuration write would otherwise be replaced later by the
  // configuration that commit brings.
  ItlClIndexCommit::recover(index, false);
  // The copies that splits killed before their rename left are dead work:
  // no split runs while this writer holds the lock.
  itlDropOwnNameCopies(index.getDirectory(), index.getName());
  index.load();
}

void ItlClIndex::setHighPerfMode(bool on) {
  iv_bHighPerf = on;
  iv_pclKernel->setHighPerfMode(on);
}

void ItlClIndex::setDisplayLog(bool on) {
  iv_bDisplayLog = on;
  iv_pclKernel->setDisplayLog(on);
}

void ItlClIndex::reInitKey() {
  iv_clKey = CosClResourceKeyABase("itl", getName(), getDirectory());
}
