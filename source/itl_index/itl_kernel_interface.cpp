// itl_kernel_interface.cpp: the engine calls of one index: parameter
// records, the update and merge cycles, administration and counts
// (ItlClKernelInterface). The current document's operations are in
// itl_kernel_interface_doc.cpp.
//
// Every engine call clears a fresh status record and passes it to the
// engine-error handler with the origin of its line; the handles are
// forgotten exactly where the engine frees them (see the header).
#include "itl_kernel_interface.hpp"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <new>
#include <string>

#include "build/voz_filecheck.hpp"
#include "calls/voz_gtradmin.hpp"
#include "calls/voz_gtrcreate.hpp"
#include "calls/voz_gtriter.hpp"
#include "calls/voz_gtrmaint.hpp"
#include "calls/voz_gtrsearch.hpp"
#include "calls/voz_gtrstage.hpp"
#include "cos_converter.hpp"
#include "cos_file.hpp"
#include "cos_language.hpp"
#include "cos_memmgr.hpp"
#include "files/voz_keyrec.hpp"
#include "files/voz_records_create.hpp"
#include "files/voz_status.hpp"
#include "itl_error.hpp"
#include "itl_file_look.hpp"
#include "itl_file_util.hpp"
#include "itl_index_commit.hpp"
#include "itl_index_config.hpp"
#include "itl_index_location.hpp"
#include "itl_index_work_folder.hpp"
#include "itl_managed_object.hpp"
#include "itl_name_maps.hpp"
#include "itl_voz_interface.hpp"
#include "itl_message_labels.hpp"

namespace {

constexpr int32_t kFileMax = 500;
constexpr uint8_t kCodePageUtf8 = 34;
constexpr uint8_t kCodePageTurkish = 37;

// The directory the engine works in: the cycle's own, else the index's
// working directory.
std::string cycleDirectory(std::string const& own,
                           ItlClIndexLocation const& location) {
  return own.empty() ? location.getEngineWorkingDirectory() : own;
}

// Removes a cycle's work directory with what the engine left in it, then
// gives back its lock.
void removeWorkDirectory(std::string& directory, int* lock) {
  if (!directory.empty()) itlCycleFolderRemove(directory, lock);
  else itlCycleFolderRelease(lock);
  directory.clear();
}

// `reason` with the context line "File name: <path> (<error>)": a file of
// the index that says whether it held documents cannot be looked at. Taken
// for "none", the engine's missing files would pass for a new index.
[[noreturn]] void raiseUnreadable(char const* origin, unsigned line,
                                  ItlEnReasonCode reason,
                                  CosClFilename const& path, int error) {
  ItlClException e(origin, line, reason);
  e.context(ITL_MSG_FILE_NAME) << ": " << path.getAsCString() << " ("
                               << error << ")";
  e.raise();
}

// Whether the index file with extension `extension` exists; 16 when it
// cannot be looked at for another reason than its absence.
bool indexFileExists(ItlClIndexLocation const& location,
                     char const* extension) {
  CosClFilename const name(location.getIndexDirectory(),
                           location.getIndexName(), extension);
  struct stat st;
  if (stat(name.getAsCString(), &st) == 0) return true;
  int const error = errno;
  if (error == ENOENT) return false;
  raiseUnreadable(ITL_SOURCE("source/itl_index/itl_kernel_interface"),
                  ItlEnReasonCode_Io_open_error, name, error);
}

// The engine's text sub-index (processed_index 0x80) is what `status`
// found missing: its folder, main half or key file.
bool textIndexMissing(GTRSTATUS const& status) {
  constexpr uint8_t kTextIndex = 0x80;
  return status.retcode == VOZ_FC_DAMAGED &&
         (status.processed_index & kTextIndex) != 0 &&
         (status.errcode == VOZ_FC_KEY_MISSING ||
          status.errcode == VOZ_FC_NO_INDEX);
}

}  // namespace

#define ITL_KI_POS(line) "source/itl_index/itl_kernel_interface:" #line, line

ItlClKernelInterface::ItlClKernelInterface(ItlClIndexLocation const& location,
                                           ItlClIndexConfig const& config)
    : iv_rclLocation(location),
      iv_rclConfig(config),
      iv_pvCreateHandle(nullptr),
      iv_pvMergeHandle(nullptr),
      iv_pclPool(nullptr),
      iv_pclConverter(nullptr),
      iv_pclItemConverter(nullptr),
      iv_pucBuffer(nullptr),
      iv_uiCapacity(0),
      iv_uiFill(0),
      iv_ui64Document(0),
      iv_iStartPosition(0),
      iv_pstItems(nullptr),
      iv_uiItemCount(0),
      iv_bHighPerf(false),
      iv_bDisplayLog(false),
      iv_usDocType(0) {}

ItlClKernelInterface::~ItlClKernelInterface() {
  // A copy of another process's cycles (this process a child of fork()
  // of it) is forgotten: the engine's handles, work files and cycle
  // folders are that process's, which goes on with them or whose next
  // writer takes them as dead work. The copy's memory stays with this
  // process until it ends.
  if (!itlIsThisProcess(iv_stCycleMaker)) {
    iv_pvCreateHandle = nullptr;
    iv_pvMergeHandle = nullptr;
    iv_sUpdateWorkDir.clear();
    iv_sMergeWorkDir.clear();
  }
  // The engine frees both handles in these calls, whatever they report.
  if (iv_pvCreateHandle != nullptr) {
    GTRSTATUS status{};
    GTRcreateIndexTerm(iv_pvCreateHandle, 'C', &status);
  }
  dropCreateHandle();
  if (iv_pvMergeHandle != nullptr) {
    GTRSTATUS status{};
    VOZ_mergeIndexFinish(iv_pvMergeHandle, 'C', &status);
  }
  dropMergeHandle();
  itlDeleteObject(iv_pclConverter);
  itlDeleteObject(iv_pclItemConverter);
  CosClMemoryManager::free(iv_pucBuffer);
}

// ---------------------------------------------------------------------------
// Parameter records.

void ItlClKernelInterface::fillVozCreateParm(GTRHCREATEPARM& record,
                                             ItlClIndexConfig const& config) {
  std::memset(&record, 0, sizeof record);
  record.index_type = 2;
  CosClLanguage const& stopLanguage = config.getStopwordLanguage();
  CosClLanguage const turkish("TR_TR");
  bool isTurkish = stopLanguage.getLanguage() == turkish.getLanguage() &&
                   stopLanguage.getTerritory() == turkish.getTerritory();
  record.codepage = isTurkish ? kCodePageTurkish : kCodePageUtf8;
  record.index_purpose = 3;
  uint8_t disable = 0;
  if (!config.getRespectCase()) disable |= 1;
  if (!config.getSeparateSentences()) disable |= 2;
  record.disable = disable;
  record.vvglength = 0;
  record.word_rule = config.getTreatNumbersAsWords() ? 0 : 1;
  // Documents, queries and hits are read as the index was made: its
  // record, or for an index without one the reading the index object
  // decided (itl_index_reading.hpp); every key file the engine writes
  // records it.
  record.reading = config.getCharacterReading();
  record.block_threshold = static_cast<int16_t>(config.getBlockThreshold());
  record.block_size = static_cast<int16_t>(config.getBlockSize());
  uint32_t count = config.getAlphanumCount();
  if (count > sizeof record.special_alpha_list)
    count = sizeof record.special_alpha_list;
  record.special_alpha_num = static_cast<uint8_t>(count);
  std::memcpy(record.special_alpha_list,
              config.getAdditionalAlphanumCharacters(), count);
  record.stop_word_list_num = 0;
  record.paStopWordList = nullptr;
}

void ItlClKernelInterface::fillVozSysParm(
    GTRSYSPARM& record, ItlClIndexConfig const& config) const {
  std::memset(&record, 0, sizeof record);
  record.poolsize = static_cast<int32_t>(config.getPoolSize());
  record.poolsizedelta = static_cast<int32_t>(config.getPoolSizeDelta());
  record.filemax = kFileMax;
  record.displaylog = iv_bDisplayLog ? 'D' : 'N';
}

// ---------------------------------------------------------------------------
// Update transaction.

void ItlClKernelInterface::requireCreateHandle(char const* origin,
                                               unsigned line) const {
  if (iv_pvCreateHandle == nullptr)
    ItlClException(origin, line, ItlEnReasonCode_Invalid_calling_sequence,
                   ItlEnReturnCode_Error, ItlEnErrorAction_Rollback)
        .raise();
}

void ItlClKernelInterface::openForUpdate(CosClMemoryPool& pool,
                                         ItlClErrorInfo& /*errorInfo*/,
                                         bool stopWords,
                                         char const* stopWordFile) {
  // A second open would lose the engine's open work area.
  if (iv_pvCreateHandle != nullptr)
    ItlClException(ITL_KI_POS(222), ItlEnReasonCode_Invalid_calling_sequence,
                   ItlEnReturnCode_Error, ItlEnErrorAction_Rollback)
        .raise();
  iv_pclPool = &pool;
  iv_aHandedRuns.clear();
  ensureConverter();
  if (iv_pucBuffer == nullptr) {
    iv_pucBuffer = static_cast<uint8_t*>(
        CosClMemoryManager::allocate(INITIAL_BUFFER_SIZE));
    iv_uiCapacity = INITIAL_BUFFER_SIZE;
  }
  GTRHCREATEPARM create;
  fillVozCreateParm(create, iv_rclConfig);
  GTRSYSPARM system;
  fillVozSysParm(system, iv_rclConfig);
  // The engine reads the list during the call only.
  GTRSTOPWORDLIST list;
  std::memset(&list, 0, sizeof list);
  std::string fileName(stopWordFile != nullptr ? stopWordFile : "");
  if (stopWords) {
    list.pszStopWordList = &fileName[0];
    create.stop_word_list_num = 1;
    create.paStopWordList = &list;
  }
  // Always an add cycle: on an index without files the engine builds a new
  // one in place, and every commit then goes through the engine's journal,
  // which the index's one commit splits at its mark (ItlClIndexCommit).
  char const operation = 'A';
  char const mode = iv_bHighPerf ? 'B' : 'O';
  int32_t maximumDocument = 0;
  void* handle = nullptr;
  GTRSTATUS status{};
  iv_stCycleMaker = itlThisProcess();
  iv_sUpdateWorkDir = makeCycleWorkDirectory(&iv_iUpdateWorkLock);
  GTRcreateIndexInit(&handle, iv_rclLocation.getIndexName(),
                     iv_rclLocation.getEngineIndexDirectory().c_str(),
                     cycleDirectory(iv_sUpdateWorkDir, iv_rclLocation).c_str(),
                     operation, mode, &create,
                     &system, &maximumDocument, &status);
  if (status.retcode != 0) handle = nullptr;  // nothing to free then
  iv_pvCreateHandle = handle;
  if (handle == nullptr) dropCreateHandle();
  ItlClVozInterface::handleVozError(ITL_KI_POS(237), status);
  rollbackCurrentDocument();
}

void ItlClKernelInterface::removeDocument(uint64_t number) {
  if (number == 0 || number > MAX_DOCUMENT_NUMBER)
    ItlClException(ITL_KI_POS(550), ItlEnReasonCode_Docmap_invalid_docnumber)
        .raise();
  requireCreateHandle(ITL_KI_POS(553));
  int32_t engineNumber = static_cast<int32_t>(number);
  GTRSTATUS status{};
  GTRdeleteDocs(iv_pvCreateHandle, 1, &engineNumber, nullptr, &status);
  if (status.retcode != 0) dropCreateHandle();
  ItlClVozInterface::handleVozError(ITL_KI_POS(557), status);
}

void ItlClKernelInterface::processUpdate() {
  requireCreateHandle(ITL_KI_POS(570));
  GTRSTATUS status{};
  GTRcreateIndexLast(iv_pvCreateHandle, &status);
  if (status.retcode != 0) dropCreateHandle();
  // The engine names the sub-index whose files failed; the file it names
  // may be a work file of the cycle, which alone says little.
  constexpr uint8_t kTextIndex = 0x80, kItemIndex = 0x40;
  char const* step = nullptr;
  if (status.processed_index == kItemIndex)
    step = "the attributes of the transaction's documents could not be "
           "indexed";
  else if (status.processed_index == kTextIndex)
    step = "the text of the transaction's documents could not be indexed";
  ItlClVozInterface::handleVozError(ITL_KI_POS(574), status, step);
}

void ItlClKernelInterface::commitUpdate() {
  requireCreateHandle(ITL_KI_POS(587));
  GTRSTATUS status{};
  GTRcreateIndexTerm(iv_pvCreateHandle, 'G', &status);
  dropCreateHandle();
  rollbackCurrentDocument();
  ItlClVozInterface::handleVozError(ITL_KI_POS(591), status);
}

void ItlClKernelInterface::prepareCommitUpdate() {
  requireCreateHandle(ITL_KI_POS(595));
  GTRSTATUS status{};
  vozCreateIndexStage(iv_pvCreateHandle, &status);
  dropCreateHandle();
  rollbackCurrentDocument();
  ItlClVozInterface::handleVozError(ITL_KI_POS(599), status);
}

void ItlClKernelInterface::rollbackUpdate() {
  rollbackCurrentDocument();
  if (iv_pvCreateHandle == nullptr) return;
  GTRSTATUS status{};
  GTRcreateIndexTerm(iv_pvCreateHandle, 'C', &status);
  dropCreateHandle();
  ItlClVozInterface::handleVozError(ITL_KI_POS(609), status);
}

// ---------------------------------------------------------------------------
// Merge.

namespace {

[[noreturn]] void raiseNoMerge(char const* origin, unsigned line,
                               char const* indexName) {
  ItlClException e(origin, line, ItlEnReasonCode_Invalid_calling_sequence,
                   ItlEnReturnCode_Error, ItlEnErrorAction_Inform);
  e.context(ITL_MSG_MERGE_OPERATION) << ": " << indexName;
  e.raise();
}

}  // namespace

void ItlClKernelInterface::processMerge() {
  // A second merge would lose the engine's open merge.
  if (iv_pvMergeHandle != nullptr)
    raiseNoMerge(ITL_KI_POS(630), iv_rclLocation.getIndexName());
  GTRSYSPARM system;
  fillVozSysParm(system, iv_rclConfig);
  void* handle = nullptr;
  GTRSTATUS status{};
  iv_stCycleMaker = itlThisProcess();
  iv_sMergeWorkDir = makeCycleWorkDirectory(&iv_iMergeWorkLock);
  // The merged key files record the reading the index is read in.
  vozMergeIndexRead(&handle, iv_rclLocation.getIndexName(),
                    iv_rclLocation.getEngineIndexDirectory().c_str(),
                    cycleDirectory(iv_sMergeWorkDir, iv_rclLocation).c_str(),
                    &system, iv_rclConfig.getCharacterReading(), &status);
  if (status.retcode != 0) handle = nullptr;  // the engine keeps none
  iv_pvMergeHandle = handle;
  if (handle == nullptr) dropMergeHandle();
  ItlClVozInterface::handleVozError(ITL_KI_POS(644), status);
}

void ItlClKernelInterface::dropCreateHandle() {
  iv_pvCreateHandle = nullptr;
  iv_aHandedRuns.clear();
  removeWorkDirectory(iv_sUpdateWorkDir, &iv_iUpdateWorkLock);
}

void ItlClKernelInterface::dropMergeHandle() {
  iv_pvMergeHandle = nullptr;
  removeWorkDirectory(iv_sMergeWorkDir, &iv_iMergeWorkLock);
}

std::string ItlClKernelInterface::makeCycleWorkDirectory(int* lock) const {
  // A made working folder that is gone (removed by hand) is made again;
  // any failure (no room left on the device, ...) is the creation's, 24
  // with the errno.
  return itlCycleFolderMake(iv_rclLocation.getEngineWorkingDirectory(),
                            !iv_bWorkFolderMade ? ItlEnWorkRemake::Never
                            : iv_bWorkFolderExclusive
                                ? ItlEnWorkRemake::Exclusive
                                : ItlEnWorkRemake::Shared,
                            iv_rclLocation.getIndexDirectory().getAsCString(),
                            iv_rclLocation.getIndexName(), lock);
}

void ItlClKernelInterface::commitMerge() {
  if (iv_pvMergeHandle == nullptr)
    raiseNoMerge(ITL_KI_POS(665), iv_rclLocation.getIndexName());
  GTRSTATUS status{};
  VOZ_mergeIndexFinish(iv_pvMergeHandle, 'G', &status);
  dropMergeHandle();
  ItlClVozInterface::handleVozError(ITL_KI_POS(681), status);
}

void ItlClKernelInterface::prepareCommitMerge() {
  if (iv_pvMergeHandle == nullptr)
    raiseNoMerge(ITL_KI_POS(685), iv_rclLocation.getIndexName());
  GTRSTATUS status{};
  vozMergeIndexStage(iv_pvMergeHandle, &status);
  dropMergeHandle();
  ItlClVozInterface::handleVozError(ITL_KI_POS(689), status);
}

void ItlClKernelInterface::rollbackMerge() {
  if (iv_pvMergeHandle == nullptr) return;
  GTRSTATUS status{};
  VOZ_mergeIndexFinish(iv_pvMergeHandle, 'C', &status);
  dropMergeHandle();
  ItlClVozInterface::handleVozError(ITL_KI_POS(708), status);
}

// ---------------------------------------------------------------------------
// Administration and counts.

void ItlClKernelInterface::clear() {
  GTRSTATUS status{};
  VOZ_deleteIndex(3, iv_rclLocation.getIndexName(),
                  iv_rclLocation.getEngineIndexDirectory().c_str(), &status);
  ItlClVozInterface::handleVozError(ITL_KI_POS(411), status);
}

void ItlClKernelInterface::destroy() {
  if (!hasVozIndexFiles()) return;
  GTRSTATUS status{};
  VOZ_deleteIndex(3, iv_rclLocation.getIndexName(),
                  iv_rclLocation.getEngineIndexDirectory().c_str(), &status);
  ItlClVozInterface::handleVozError(ITL_KI_POS(440), status);
}

void ItlClKernelInterface::rename(char const* newName) {
  if (!hasVozIndexFiles()) return;
  GTRSTATUS status{};
  VOZ_moveIndex('R', iv_rclLocation.getIndexName(),
                iv_rclLocation.getEngineIndexDirectory().c_str(), newName,
                &status);
  ItlClVozInterface::handleVozError(ITL_KI_POS(470), status);
}

void ItlClKernelInterface::checkRename() const {
  if (!hasVozIndexFiles()) return;
  GTRSTATUS status{};
  vozCheckIndexRenamable(iv_rclLocation.getIndexName(),
                         iv_rclLocation.getEngineIndexDirectory().c_str(),
                         &status);
  ItlClVozInterface::handleVozError(ITL_KI_POS(478), status);
}

void ItlClKernelInterface::copy(char const* targetDirectory) const {
  if (!hasVozIndexFiles()) return;
  GTRSTATUS status{};
  VOZ_moveIndex('C', iv_rclLocation.getIndexName(),
                iv_rclLocation.getEngineIndexDirectory().c_str(),
                targetDirectory, &status);
  ItlClVozInterface::handleVozError(ITL_KI_POS(501), status);
}

std::vector<std::string> ItlClKernelInterface::openCycleDirectories() const {
  std::vector<std::string> open;
  for (std::string const* d : {&iv_sUpdateWorkDir, &iv_sMergeWorkDir})
    if (!d->empty()) open.push_back(*d);
  return open;
}

void ItlClKernelInterface::obtainNumberOfDocuments(uint64_t& count0,
                                                   uint64_t& count1) const {
  count0 = 0;
  count1 = 0;
  GTRHCREATEPARM create;
  std::memset(&create, 0, sizeof create);
  int32_t counts[2] = {0, 0};
  uint8_t const selector = 1;  // the text index
  GTRSTATUS status{};
  {
    // Never halfway through a commit's install (itl_index_commit.hpp).
    ItlClIndexCommitLock lock(iv_rclLocation, false);
    GTRgetIndexInfo(iv_rclLocation.getIndexName(),
                    iv_rclLocation.getEngineIndexDirectory().c_str(), &create,
                    counts, &selector, &status);
    if (status.retcode == VOZ_RC_NO_INDEX) {
      status = GTRSTATUS{};
      checkIndexHeld(status);
    }
  }
  ItlClVozInterface::handleVozError(ITL_KI_POS(158), status);
  count0 = static_cast<uint64_t>(static_cast<int64_t>(counts[0]));
  count1 = static_cast<uint64_t>(static_cast<int64_t>(counts[1]));
}

void ItlClKernelInterface::obtainNumberOfLiveDocuments(
    uint64_t& count) const {
  count = 0;
  // The document-list key of each half: header slot 38, which the key
  // iterator numbers 38 - 41.
  constexpr int32_t kDocList = VOZ_SLOT_DOCLIST - VOZ_KEY_SLOTS;
  constexpr int32_t kTextSubIndex = 1;
  KEYITERATOR* halves[2] = {nullptr, nullptr};
  GTRSTATUS status{};
  // Never halfway through a commit's install (itl_index_commit.hpp): the
  // iterators read both halves' files until they end.
  ItlClIndexCommitLock lock(iv_rclLocation, false);
  GTRkeyIteratorInitEx(iv_rclLocation.getIndexName(),
                       iv_rclLocation.getEngineIndexDirectory().c_str(),
                       kTextSubIndex, &halves[0], &halves[1], kDocList,
                       kDocList, &status);
  bool const none = status.retcode == VOZ_RC_NO_INDEX;
  if (none) {
    status = GTRSTATUS{};
    checkIndexHeld(status);
  }
  ItlClVozInterface::handleVozError(ITL_KI_POS(171), status);
  if (none) return;
  GTRSTATUS failed{};
  uint64_t total = 0;
  for (KEYITERATOR* half : halves) {
    if (half == nullptr || failed.retcode != 0) continue;
    GTRSTATUS step{};
    GTRkeyIterator_GetNextKey(half, &step);
    int32_t documents =
        step.retcode == 0 ? GTRkeyIterator_GetDocumentCountEx(half, &step) : 0;
    if (step.retcode != 0)
      failed = step;
    else if (documents > 0)
      total += static_cast<uint64_t>(documents);
  }
  // The supp half's iterator first: the last one ended closes the index.
  for (KEYITERATOR* half : {halves[1], halves[0]}) {
    if (half == nullptr) continue;
    GTRSTATUS ended{};
    GTRkeyIteratorTerm(half, &ended);
    if (failed.retcode == 0 && ended.retcode != 0) failed = ended;
  }
  ItlClVozInterface::handleVozError(ITL_KI_POS(182), failed);
  count = total;
}

void ItlClKernelInterface::checkIndexFiles() const {
  GTRSTATUS status{};
  {
    // Never halfway through a commit's install (itl_index_commit.hpp):
    // the maps and the engine's files of one commit.
    ItlClIndexCommitLock lock(iv_rclLocation, false);
    checkIndexHeld(status);
    if (status.retcode == 0)
      vozCheckIndexFiles(iv_rclLocation.getIndexName(),
                         iv_rclLocation.getEngineIndexDirectory().c_str(),
                         &status);
  }
  ItlClVozInterface::handleVozError(ITL_KI_POS(190), status);
}

void ItlClKernelInterface::checkIndexPresent() const {
  // A look without the lock first: an index whose engine sets and name
  // maps are all there costs some stat calls. A look that misses one may
  // have met a commit halfway through its install (the first one installs
  // the engine's folder before its name maps): only a look under the lock,
  // at the parts of one commit, may call the index damaged.
  GTRSTATUS status{};
  vozCheckIndexPresent(iv_rclLocation.getIndexName(),
                       iv_rclLocation.getEngineIndexDirectory().c_str(),
                       &status);
  if (status.retcode == 0 && missingMapBeside().empty()) return;
  {
    // Under the lock, the maps and the engine's files of one commit (an
    // install moves the engine's directories; a decided commit is
    // finished first).
    ItlClIndexCommitLock lock(iv_rclLocation, false);
    status = GTRSTATUS{};
    checkIndexHeld(status);
  }
  ItlClVozInterface::handleVozError(ITL_KI_POS(192), status);
}

void ItlClKernelInterface::checkEngineSets() const {
  GTRSTATUS status{};
  checkIndexHeld(status);
  ItlClVozInterface::handleVozError(ITL_KI_POS(196), status);
}

void ItlClKernelInterface::checkIndexHeld(GTRSTATUS& status) const {
  vozCheckIndexPresent(iv_rclLocation.getIndexName(),
                       iv_rclLocation.getEngineIndexDirectory().c_str(),
                       &status);
  // Without the text index the index is new or cleared, unless the files
  // beside the engine's say it held documents, or the engine's folder
  // holds what only a commit of documents leaves (the item index, a text
  // half of a later commit, lists of removed documents): then what is
  // missing is damage.
  if (textIndexMissing(status)) {
    if (hasHeldDocuments()) return;
    GTRSTATUS beside{};
    vozCheckNothingBeside(iv_rclLocation.getIndexName(),
                          iv_rclLocation.getEngineIndexDirectory().c_str(),
                          &beside);
    status = beside;
    return;
  }
  if (status.retcode == 0) checkMapsBeside();
}

namespace {

// The name maps that every commit giving the engine a document writes
// beside it, together, in its mark.
char const* const kMapsBeside[] = {ItlClFieldNameMap::EXTENSION,
                                   ITL_INDEX_NUMBER_MAP_SUFFIX,
                                   ITL_INDEX_STRING_MAP_SUFFIX};

}  // namespace

std::string ItlClKernelInterface::missingMapBeside() const {
  for (char const* map : kMapsBeside)
    if (!indexFileExists(iv_rclLocation, map))
      return CosClFilename(iv_rclLocation.getIndexDirectory(),
                           iv_rclLocation.getIndexName(), map)
          .getAsCString();
  return std::string();
}

void ItlClKernelInterface::checkMapsBeside() const {
  // The commit that made the engine's text index wrote the field- and
  // attribute-name maps in the same mark: without one, the fields or the
  // attributes of the documents held are lost, and the next update would
  // number them anew over them.
  std::string const missing = missingMapBeside();
  if (missing.empty()) return;
  itlRaiseMissingPart(ITL_SOURCE("source/itl_index/itl_kernel_interface"),
                      missing.c_str());
}

bool ItlClKernelInterface::hasHeldDocuments() const {
  // Only an update's commit writes the field- and attribute-name maps
  // (every one that gave the engine a document: the three together, in
  // the step after the engine's in its mark), and only a clear or destroy
  // removes them, with the engine's files. Neither the work of an update
  // cut short (the engine's folder is made by its first document, long
  // before its commit is decided) nor the document maps (the name-map
  // tools and the document-map migration write them on an index no engine
  // commit ever followed) tell that: a loss of the engine's files beside
  // any one of these three maps is damage, their absence a new index.
  for (char const* map : kMapsBeside)
    if (indexFileExists(iv_rclLocation, map)) return true;
  return false;
}

bool ItlClKernelInterface::hasVozIndexFiles() const {
  GTRSTATUS status{};
  ItlClIndexCommitLock lock(iv_rclLocation, false);
  GTRgetIndexInfo(iv_rclLocation.getIndexName(),
                  iv_rclLocation.getEngineIndexDirectory().c_str(), nullptr,
                  nullptr, nullptr, &status);
  // A look, open or read of its journal or key file that failed otherwise
  // than with "no such file" tells nothing of the files: taken for none, a
  // destroy, rename or copy would skip the engine's files; taken for some,
  // the engine's call would report what it then finds, "no index" where
  // they are gone. Damage (no errno) is files there, as before.
  int const error = status.retcode != 0 ? status.system_errno : 0;
  if (error != 0 && error != ENOENT && error != ENOTDIR)
    ItlClVozInterface::handleVozError(ITL_KI_POS(632), status);
  return status.retcode != VOZ_RC_NO_INDEX;
}
