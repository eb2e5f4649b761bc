// itl_docname_mapping.cpp: the document-name mapping: access, assignment,
// deletion and lookups. The transactions and file events are in
// itl_docname_mapping_tx.cpp.
#include "itl_docname_mapping.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "cos_memmgr.hpp"
#include "itl_docmap_error.hpp"
#include "itl_file_look.hpp"
#include "itl_file_util.hpp"
#include "itl_index_commit.hpp"
#include "itl_index_location.hpp"
#include "itl_message_labels.hpp"
#include "itl_voz_interface.hpp"

#define ITL_MAPPING_ORIGIN "source/itl_index/itl_docname_mapping"

// Frees the buffer held at destruction, so the wrapper owns whatever was last given to it by
// reset.
ItlCosAllocWrapper::~ItlCosAllocWrapper() {
  CosClMemoryManager::free(iv_pBuffer);
}

// Frees the buffer held so far before taking ownership of the new one, which the destructor or the
// next reset then frees.
void ItlCosAllocWrapper::reset(void* buffer) {
  CosClMemoryManager::free(iv_pBuffer);
  iv_pBuffer = buffer;
}

// Every flag starts false and iv_usNameSize at 0; iv_sWorkDir is a copy taken from the location,
// so repointWorkingFiles and refreshWorkNames can change the working folder later without touching
// the location.
ItlClDocumentNameMapping::ItlClDocumentNameMapping(
    ItlClErrorInfo& errorInfo, ItlClIndexLocation const& location)
    : ItlClIndexFileBase(location),
      iv_clDix(location),
      iv_clDex(location),
      iv_clDeleted(location),
      iv_bWorkingCopy(false),
      iv_bNamesAssigned(false),
      iv_bDocumentsDeleted(false),
      iv_bMergePending(false),
      iv_bReadAccess(false),
      iv_bUpdateAccess(false),
      iv_bNoMaps(false),
      iv_bPrepared(false),
      iv_usNameSize(0),
      iv_bFixed(false),
      iv_sWorkDir(location.getWorkingDirectory().getAsCString()) {
  (void)errorInfo;  // failures travel as ItlClException
}

ItlClDocumentNameMapping::~ItlClDocumentNameMapping() {
  try {
    // Maps are closed before the working files are unlinked; any exception from either step is
    // swallowed, so the second step is skipped when the first throws.
    closeMaps();
    deleteWorkingFileSet();
  } catch (...) {
    // A destructor never throws; the files are closed by the members.
  }
}

std::string ItlClDocumentNameMapping::indexPath(char const* extension) const {
  return CosClFilename(iv_rclLocation.getIndexDirectory(),
                       iv_rclLocation.getIndexName(), extension)
      .getAsCString();
}

std::string ItlClDocumentNameMapping::workPath(char const* extension) const {
  return CosClFilename(iv_sWorkDir.c_str(),
                       iv_rclLocation.getWorkBaseName().c_str(), extension)
      .getAsCString();
}

void ItlClDocumentNameMapping::setNameLayout(uint16_t maxNameSize,
                                             bool fixed) {
  // The number-to-name side is reconfigured only when it has no block loaded or the size or layout
  // differs from the last call; the name-to-number side is reconfigured on every call.
  if (iv_clDix.getBlock() == nullptr || iv_usNameSize != maxNameSize ||
      iv_bFixed != fixed)
    iv_clDix.setMaxDocNameSize(maxNameSize, fixed);
  iv_clDex.setMaxDocNameSize(maxNameSize, fixed);
  iv_usNameSize = maxNameSize;
  iv_bFixed = fixed;
}

uint64_t ItlClDocumentNameMapping::getDocumentCount() const {
  return iv_clDex.indexControl().ulDocumentCount;
}

bool ItlClDocumentNameMapping::isTransactionOpen() const {
  // Any working-copy or update flag, any open working descriptor of either map, or a deleted list
  // open outside read access counts as an open transaction; closeForRead, openForLookup and
  // repointWorkingFiles depend on this answer.
  return iv_bWorkingCopy || iv_bUpdateAccess || iv_clDix.isTempFileOpen() ||
         iv_clDix.getDataWorkingDescriptor() >= 0 ||
         iv_clDix.getIndexWorkingDescriptor() >= 0 ||
         iv_clDex.getDataWorkingDescriptor() >= 0 ||
         iv_clDex.getIndexWorkingDescriptor() >= 0 ||
         (iv_clDeleted.isOpen() && !iv_bReadAccess);
}

// Returns 0 for a new index and 4 for a whole set; any other count raises. For example, with DED
// and DEI absent the count is 2 and the DED path is named, being the first missing in loop order.
// The DEL file is not part of this check.
uint32_t ItlClDocumentNameMapping::checkFileSet() {
  uint32_t count = 0;
  std::string missing;
  for (char const* e : {ITL_DOCMAP_EXT_DID, ITL_DOCMAP_EXT_DII,
                        ITL_DOCMAP_EXT_DED, ITL_DOCMAP_EXT_DEI}) {
    if (itlIsThere(ITL_SOURCE(ITL_MAPPING_ORIGIN), indexPath(e).c_str()))
      ++count;
    else if (missing.empty())
      missing = indexPath(e);
  }
  // Part of the set is a loss: named, so that the user knows what to
  // restore.
  if (count != 0 && count != 4)
    itlRaiseMissingPart(ITL_SOURCE(ITL_MAPPING_ORIGIN), missing.c_str());
  return count;
}

// Five files with four values each give 20 entries; refreshForRead compares them with those
// recorded at read access to see whether a commit has replaced the files.
std::vector<uint64_t> ItlClDocumentNameMapping::fileIdentity() const {
  std::vector<uint64_t> identity;
  for (char const* e : {ITL_DOCMAP_EXT_DID, ITL_DOCMAP_EXT_DII,
                        ITL_DOCMAP_EXT_DED, ITL_DOCMAP_EXT_DEI,
                        ITL_DOCMAP_EXT_DEL}) {
    ItlStFileIdentity id = itlFileIdentity(indexPath(e).c_str());
    identity.insert(identity.end(), {id.device, id.inode, id.size, id.modified});
  }
  return identity;
}

bool ItlClDocumentNameMapping::refreshForRead(bool directoryUnchanged) {
  // False tells the caller that this mapping is inside its own writing transaction and was left as
  // it is.
  if (iv_bUpdateAccess || iv_bWorkingCopy) return false;  // the writer's own
  if (iv_bReadAccess) {
    if (directoryUnchanged) return true;
    // A commit renames new files over the old ones: another inode.
    if (fileIdentity() == iv_aReadIdentity) return true;
    closeMaps();
    iv_bReadAccess = false;
  }
  access4Read();
  return !iv_bUpdateAccess;
}

void ItlClDocumentNameMapping::closeForRead() {
  if (isTransactionOpen()) return;
  // Also what a read access that failed half-way left open (a map file
  // refused in the old layout): nothing of the old layout stays.
  closeMaps();
  iv_bReadAccess = false;
  iv_bNoMaps = false;
}

void ItlClDocumentNameMapping::access4Read() {
  if (iv_bReadAccess) return;
  // The identity is recorded before recovery runs, so files renamed by a recovery differ from it
  // and a later identity comparison reopens the maps.
  if (!iv_bUpdateAccess) iv_aReadIdentity = fileIdentity();
  // A writer already recovered and copied the set when it began, so recovery and the file-set
  // check are skipped here.
  if (!iv_bUpdateAccess) {
    recoverInterruptedCommit(false);
    if (checkFileSet() == 0) {
      // A new index: no documents, nothing to open.
      iv_bNoMaps = true;
      iv_bReadAccess = true;
      return;
    }
  }
  iv_bNoMaps = false;
  bool usable = false;
  iv_clDex.access4Read(usable);
  iv_clDix.access4Read(usable);
  // Neither map reported itself usable: the open set is treated as a corrupted index.
  if (!usable)
    ItlClException(ITL_SOURCE(ITL_MAPPING_ORIGIN),
                   ItlEnReasonCode_Index_corrupted)
        .raise();
  // A writer loaded its index tables and deleted list in access4Update; loading them again here
  // would replace the working state.
  if (!iv_bUpdateAccess) {
    iv_clDex.loadIndexTable();
    iv_clDix.loadIndexTable();
    iv_clDeleted.access4Read();
  }
  iv_bReadAccess = true;
}

// Every number-to-name lookup, single or batch, starts here.
void ItlClDocumentNameMapping::openForLookup() {
  if (iv_bReadAccess || isTransactionOpen()) {
    access4Read();
    return;
  }
  // First read: the set of one commit, under the index's shared commit
  // lock (a commit installing now renames the files one by one).
  ItlClIndexCommit::refreshDocumentNames(iv_rclLocation, *this);
}

void ItlClDocumentNameMapping::access4Update() {
  if (iv_bUpdateAccess) return;
  // Read access of the index set ends: lookups now go to the working set.
  closeMaps();
  iv_bReadAccess = false;
  iv_clDix.access4Update();
  iv_clDix.loadIndexTable();
  iv_clDex.access4Update();
  // The result is not checked: a new index has no name-to-number data yet, and the working copies
  // are opened either way.
  bool exists = false;
  iv_clDex.access4Read(exists);  // reads through the working copies
  iv_clDex.loadIndexTable();
  iv_clDeleted.access4Update();
  // Raises the number-to-name floor before any assignment, so a new number never repeats one held
  // in the name map or the deleted list.
  keepHighestAboveHeld(true);
  iv_bUpdateAccess = true;
}

// Example: a data-control highest of 120 and a deleted list {130, 95} pass 130 to
// keepHighestAtLeast. During a merge the name map is not open, so only the deleted list counts.
void ItlClDocumentNameMapping::keepHighestAboveHeld(bool nameMapOpen) {
  // The number-to-name blocks' highest number was taken when its index
  // table was loaded.
  uint64_t highest =
      nameMapOpen ? iv_clDex.dataControl().ulHighestDocNumber : 0;
  uint64_t const* deleted = iv_clDeleted.getList();
  for (uint32_t i = 0, n = iv_clDeleted.getListCount(); i < n; ++i)
    highest = std::max(highest, deleted[i]);
  iv_clDix.keepHighestAtLeast(highest);
}

void ItlClDocumentNameMapping::assignDocumentNameToNumber(
    _ItlStDocumentId const* id, uint64_t* number, bool& isNew) {
  if (!iv_bWorkingCopy) copyFileSetToWorking();
  if (!iv_bUpdateAccess) access4Update();
  *number = 0;
  isNew = false;
  // The committed or working name-to-number map is asked first; a name assigned earlier in this
  // transaction is then looked up in iv_aNewNames.
  iv_clDex.obtainDocNumber(id, number, iv_clDeleted);
  if (*number == 0 && id != nullptr && id->pszDocId != nullptr) {
    // A name of this transaction that is still live keeps its number.
    auto it = iv_aNewNames.find(std::string(id->pszDocId, id->usDocIdLength));
    if (it != iv_aNewNames.end()) {
      uint64_t probe = it->second;
      // The deleted list may change the remembered number, for instance to 0 when the name was
      // deleted in this transaction. A 0 falls through to a fresh number below.
      iv_clDeleted.reassignIfDeleted(&probe);
      *number = probe;
    }
  }
  if (*number != 0) return;
  iv_clDix.assignNumber(id, number);
  // isNew is true only on this path. Both control records count the new document so that their
  // totals stay equal.
  isNew = true;
  iv_bNamesAssigned = true;
  iv_aNewNames[std::string(id->pszDocId, id->usDocIdLength)] = *number;
  ++iv_clDix.indexControl().ulDocumentCount;
  ++iv_clDex.indexControl().ulDocumentCount;
}

// The number is found the same way as in assignment. Document counts are lowered but never below
// zero, and the number passed to the deleted list is returned.
uint64_t ItlClDocumentNameMapping::deleteDocumentName(
    _ItlStDocumentId const* id) {
  if (!iv_bWorkingCopy) copyFileSetToWorking();
  if (!iv_bUpdateAccess) access4Update();
  uint64_t number = 0;
  iv_clDex.obtainDocNumber(id, &number, iv_clDeleted);
  if (number == 0 && id != nullptr && id->pszDocId != nullptr) {
    auto it = iv_aNewNames.find(std::string(id->pszDocId, id->usDocIdLength));
    if (it != iv_aNewNames.end()) number = it->second;
  }
  iv_clDeleted.deleteDocumentNumber(number, id);
  iv_bDocumentsDeleted = true;
  for (ItlStIndexCtlRecord* r :
       {&iv_clDix.indexControl(), &iv_clDex.indexControl()})
    if (r->ulDocumentCount > 0) --r->ulDocumentCount;
  return number;
}

// ---- lookups --------------------------------------------------------------------

void ItlClDocumentNameMapping::lookup(uint64_t number, uint16_t* length,
                                      char* name, bool liveOnly) {
  // A new index has no maps at all, so every number is invalid.
  if (iv_bNoMaps)
    itlDocMapRaiseNumber(ITL_SOURCE(ITL_MAPPING_ORIGIN),
                         ItlEnReasonCode_Docmap_invalid_docnumber, number);
  if (liveOnly) {
    // A removed document keeps its entry until a merge drops it; the
    // deleted list (the committed one, or this transaction's for its
    // writer) tells it apart.
    uint64_t live = number;
    iv_clDeleted.reassignIfDeleted(&live);
    if (live == 0)
      itlDocMapRaiseNumber(ITL_SOURCE(ITL_MAPPING_ORIGIN),
                           ItlEnReasonCode_Docmap_docnumber_not_found, number);
  }
  // Takes the length when the caller passes no length pointer.
  uint16_t ignored = 0;
  if (iv_bFixed)
    iv_clDix.obtainDocNameFix(number, length != nullptr ? length : &ignored,
                              name);
  else
    iv_clDix.obtainDocName(number, length != nullptr ? length : &ignored,
                           name);
}

void ItlClDocumentNameMapping::mapNumberToDocumentName(uint64_t number,
                                                       _ItlStDocumentId* id,
                                                       bool liveOnly) {
  openForLookup();
  uint16_t length = 0;
  // pszDocId must have room for the name. The length is written back only in the variable layout;
  // a fixed-size id keeps its own length.
  lookup(number, &length, const_cast<char*>(id->pszDocId), liveOnly);
  if (!iv_bFixed) id->usDocIdLength = length;
}

void ItlClDocumentNameMapping::qSortDocNumbers(uint32_t count) {
  // Sorts the pointers and not the numbers, so the caller's array keeps its order while lookups
  // run by ascending number.
  itlSortNumberPointers(iv_aLookup.data(), count);
}

void ItlClDocumentNameMapping::batch(uint64_t count, uint16_t slotSize,
                                     uint64_t* numbers, uint16_t* lengths,
                                     char* names, bool inOrder, bool fixed,
                                     bool liveOnly) {
  openForLookup();
  if (count == 0) return;
  // The sort takes a 32-bit count, so larger batches are refused.
  if (count > 0xFFFFFFFFu)
    ItlClException(ITL_SOURCE(ITL_MAPPING_ORIGIN),
                   ItlEnReasonCode_Invalid_argument)
        .raise();
  if (!inOrder) {
    iv_aLookup.resize(count);
    for (uint64_t i = 0; i < count; ++i) iv_aLookup[i] = &numbers[i];
    qSortDocNumbers(static_cast<uint32_t>(count));
  }
  std::vector<char> name(iv_usNameSize + 1u);
  for (uint64_t k = 0; k < count; ++k) {
    // The pointer difference recovers the caller's slot. Example: numbers {30, 10, 20} sort to
    // &n[1], &n[2], &n[0]; for k = 0, i = 1 and the name of 10 goes to names + slotSize.
    uint64_t i = inOrder ? k : static_cast<uint64_t>(iv_aLookup[k] - numbers);
    uint16_t length = 0;
    lookup(numbers[i], &length, name.data(), liveOnly);
    if (fixed) length = iv_usNameSize;
    // Names are cut to the slot. Example: with slotSize 8 and a 12-byte name, 8 bytes are copied
    // but lengths[i] still says 12, so a caller can see the cut.
    uint16_t copy = length < slotSize ? length : slotSize;
    std::memcpy(names + i * slotSize, name.data(), copy);
    if (!fixed) lengths[i] = length;
  }
}

void ItlClDocumentNameMapping::mapNumbersToNamesSeq(
    uint64_t count, uint16_t slotSize, uint64_t* numbers, uint16_t* lengths,
    char* names, bool inOrder, bool liveOnly) {
  // Variable layout: per-name lengths are written into lengths.
  batch(count, slotSize, numbers, lengths, names, inOrder, false, liveOnly);
}

void ItlClDocumentNameMapping::mapNumbersToNamesFix(
    uint64_t count, uint16_t slotSize, uint64_t* numbers, uint16_t* lengths,
    char* names, bool inOrder, bool liveOnly) {
  // Fixed layout: each name takes iv_usNameSize bytes and lengths is not written.
  batch(count, slotSize, numbers, lengths, names, inOrder, true, liveOnly);
}

int ItlClDocumentNameMapping::sortTempDex(char const* tempPath,
                                          char const* sortedPath,
                                          uint16_t entrySize,
                                          uint16_t keyLength) {
  // docMapProcess raises any nonzero result as a reason code, naming the file given by the sorter.
  return iv_clSort.sortTempDex(tempPath, sortedPath, entrySize, keyLength);
}
