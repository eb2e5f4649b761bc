// itl_docmap_dix.cpp: the number-to-name map (ItlClDix): assignment of
// numbers, the temporary file, appending and rebuilding blocks, lookups.
//
// Block filling rules (written to disk; readers rely on them):
//   sequential: an entry of name length L goes into the block only while
//     (offset of the next free number slot + 8) - (end of the names) is at
//     least 2 L + 20; otherwise the block is written out first;
//   fixed: at most 32768 / (name size + 8) entries per block.
// New blocks go at 44 + blocks * 32768 of the working data file and new
// index entries at 44 + entries * 12 of the working index file, whatever
// the files' positions; appending rewrites the last block and its entry in
// place.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "cos_memmgr.hpp"
#include "itl_deleted_docs.hpp"
#include "itl_docmap_dix.hpp"
#include "itl_docmap_error.hpp"
#include "itl_docmap_io.hpp"
#include "itl_index_location.hpp"
#include "itl_trace.hpp"

// Maintains the number-to-name document map. It hands out ascending document numbers and collects
// each number and name in a memory buffer that spills into a temporary file. Those entries are
// later placed into 32768-byte data blocks, each with one 12-byte index entry holding the block's
// highest number. Entries are either appended to the last block and beyond (locateAppendPosition,
// placeEntry, writeData) or, on rebuild, written into emptied working files; mergeIntoNewFullTemp
// copies every block's surviving entries back into the temporary buffer for such a rebuild.
// Lookups load the index table, pick a block by cursor-guided binary search, then bisect that
// block's ascending number slots.
#define ITL_DIX_ORIGIN "source/itl_index/itl_docmap_dix"

// Starts with no temporary file, no buffer, nothing being built and no loaded index; the temporary
// file's name comes from the location's working directory and work base name.
ItlClDix::ItlClDix(ItlClIndexLocation const& location)
    : ItlClDocNameMappingFiles(location, ITL_DOCMAP_EXT_DID, ITL_DOCMAP_EXT_XID,
                               ITL_DOCMAP_EXT_DII, ITL_DOCMAP_EXT_XII,
                               ITL_DOCMAP_EYECATCH_DID,
                               ITL_DOCMAP_EYECATCH_DII),
      iv_iTempFd(-1),
      iv_ulTempWriteOffset(0),
      iv_pucTempBuffer(nullptr),
      iv_uiTempEntries(0),
      iv_uiTempCapacity(0),
      iv_usTempEntrySize(0),
      iv_ulLastRefused(0),
      iv_bAppend(false),
      iv_uiBuildCount(0),
      iv_uiBuildNameEnd(0),
      iv_bIndexLoaded(false),
      iv_uiCursor(0),
      iv_ulSeqOffsetsOf(0) {
  iv_clTempName =
      CosClFilename(location.getWorkingDirectory(),
                    location.getWorkBaseName().c_str(), ITL_DOCMAP_EXT_TDM);
}

// Closes the temporary file if it is open and frees the buffer allocated by setMaxDocNameSize.
ItlClDix::~ItlClDix() {
  if (iv_iTempFd >= 0) close(iv_iTempFd);
  CosClMemoryManager::free(iv_pucTempBuffer);
}

void ItlClDix::refreshAllNames() {
  refreshNames();
  // Keeps the temporary file's name in step with the refreshed map file names.
  iv_clTempName =
      CosClFilename(iv_rclLocation.getWorkingDirectory(),
                    iv_rclLocation.getWorkBaseName().c_str(), ITL_DOCMAP_EXT_TDM);
}

void ItlClDix::setMaxDocNameSize(uint16_t size, bool fixed) {
  setNameLayout(size, fixed);
  // A temporary entry is an 8-byte number, a 2-byte length and room for the longest name, e.g. 30
  // bytes for 20-byte names.
  iv_usTempEntrySize = static_cast<uint16_t>(size + 10);
  iv_uiTempCapacity = TEMP_BUFFER_SIZE / iv_usTempEntrySize;
  // The buffer is allocated once at its full size and reused for every layout; the capacity above
  // is how many entries of the current size fit.
  if (iv_pucTempBuffer == nullptr)
    iv_pucTempBuffer =
        static_cast<uint8_t*>(CosClMemoryManager::allocate(TEMP_BUFFER_SIZE));
  // Changing the layout discards any buffered entries and any block being built.
  std::memset(iv_pucTempBuffer, 0, TEMP_BUFFER_SIZE);
  iv_uiTempEntries = 0;
  iv_uiBuildCount = 0;
  iv_uiBuildNameEnd = 0;
  iv_bAppend = false;
}

// ---- temporary entries ----------------------------------------------------

void ItlClDix::assignNumber(_ItlStDocumentId const* id, uint64_t* number) {
  // Rejects a missing or empty name, a name longer than the maximum and, in the fixed layout, any
  // name not exactly the maximum length.
  if (id == nullptr || id->pszDocId == nullptr || id->usDocIdLength == 0 ||
      id->usDocIdLength > iv_usMaxNameSize ||
      (iv_pclFixBlock != nullptr && id->usDocIdLength != iv_usMaxNameSize))
    ItlClException(ITL_SOURCE(ITL_DIX_ORIGIN),
                   ItlEnReasonCode_Docmap_invalid_docid)
        .raise();
  // A refused number is remembered apart, so that the record written later
  // still holds the last number really assigned.
  uint64_t next =
      std::max(iv_stDataCtl.ulHighestDocNumber, iv_ulLastRefused) + 1;
  // Example: with highest 41 and nothing refused, the next number is 42. At the limit, the number
  // is recorded as refused and an overflow raised, leaving the highest number unchanged, so each
  // later call refuses a still higher number.
  if (next >= ITL_DOCMAP_NUMBER_LIMIT) {
    iv_ulLastRefused = next;
    itlTraceU64(ITL_DIX_ORIGIN ":" COS_STRINGIFY(__LINE__),
                "assignNumber failed, highest used number  ", next);
    itlDocMapRaiseNumber(ITL_SOURCE(ITL_DIX_ORIGIN),
                ItlEnReasonCode_Docmap_docnumber_overflow, next);
  }
  // The number becomes the highest only once it is buffered; bufferEntry may first spill the
  // buffer to the temporary file.
  bufferEntry(next, id->usDocIdLength, id->pszDocId);
  iv_stDataCtl.ulHighestDocNumber = next;
  *number = next;
}

void ItlClDix::keepHighestAtLeast(uint64_t number) {
  // A number from the limit on was never handed out, so it cannot be
  // handed out twice: such a (damaged) value does not stop assignment.
  if (number <= iv_stDataCtl.ulHighestDocNumber ||
      number >= ITL_DOCMAP_NUMBER_LIMIT)
    return;
  itlTraceU64(ITL_DIX_ORIGIN ":" COS_STRINGIFY(__LINE__),
              "highest used number raised to the map's  ", number);
  iv_stDataCtl.ulHighestDocNumber = number;
}

void ItlClDix::bufferEntry(uint64_t number, uint16_t length,
                           char const* name) {
  // The buffer is spilled while one entry's room is still free, so it holds at most capacity minus
  // one entries.
  if (iv_uiTempEntries + 1 >= iv_uiTempCapacity) writeTempDataBlock(false);
  uint8_t* entry = iv_pucTempBuffer + iv_uiTempEntries * iv_usTempEntrySize;
  itlPutLE64(entry, number);
  itlPutLE16(entry + 8, length);
  std::memcpy(entry + 10, name, length);
  ++iv_uiTempEntries;
}

void ItlClDix::writeTempDataBlock(bool reopen) {
  (void)reopen;  // entries are read back by offset from the start
  if (iv_uiTempEntries == 0) return;
  // The temporary file is created, truncated, on the first spill and written from offset 0 onward.
  if (iv_iTempFd < 0) {
    itlOpenFile(iv_clTempName, "w+b", false, iv_iTempFd);
    iv_ulTempWriteOffset = 0;
  }
  // Entries are written at the running write offset, not the file position, so the file stays one
  // contiguous run of equal-sized entries.
  size_t bytes = size_t{iv_uiTempEntries} * iv_usTempEntrySize;
  if (!itlDocMapWriteAt(iv_iTempFd, iv_pucTempBuffer, bytes,
                        static_cast<int64_t>(iv_ulTempWriteOffset))) {
    int error = errno;
    ItlClException e(ITL_SOURCE(ITL_DIX_ORIGIN),
                     ItlEnReasonCode_Io_write_error);
    e.resetContext(iv_clTempName);
    e.context(ITL_MSG_FILE_WRITE_FAILED) << ": " << error;
    e.context(ITL_MSG_FILE_WRITE_FAILED)
        << ": iv_tyEntriesInTempBuffer " << iv_uiTempEntries;
    e.context(ITL_MSG_FILE_WRITE_FAILED) << ": uiNumberWrite " << 0;
    e.context(ITL_MSG_FILE_WRITE_FAILED)
        << ": iv_lTempDixSize " << iv_usTempEntrySize;
    e.raise();
  }
  // Only after a successful write does the offset advance and the buffer get zeroed for the next
  // batch.
  iv_ulTempWriteOffset += bytes;
  std::memset(iv_pucTempBuffer, 0, TEMP_BUFFER_SIZE);
  iv_uiTempEntries = 0;
}

void ItlClDix::ensureTempFile() {
  // Opens the file the same way the first spill does, so calling both still leaves a single file.
  if (iv_iTempFd >= 0) return;
  itlOpenFile(iv_clTempName, "w+b", false, iv_iTempFd);
  iv_ulTempWriteOffset = 0;
}

void ItlClDix::setWorkingDirectoryAll(char const* directory) {
  setWorkingDirectory(directory);
  // The temporary file follows the map files into the new directory.
  iv_clTempName.setNewPath(directory);
}

void ItlClDix::closeTempFile() {
  if (iv_iTempFd >= 0) close(iv_iTempFd);
  // The descriptor goes back to -1 and the offset to 0, so the next spill recreates the file from
  // the start.
  iv_iTempFd = -1;
  iv_ulTempWriteOffset = 0;
}

// ---- building blocks --------------------------------------------------------

void ItlClDix::checkSeqNames(uint32_t count, uint32_t* nameEnd) const {
  uint8_t const* data = getBlock()->getData();
  // Names run up from offset 0 and number slots down from the block's end, so the names of count
  // entries must end before the last 8 * count bytes.
  uint32_t limit = ITL_DOCMAP_BLOCK_SIZE - 8 * count;
  uint32_t offset = 0;
  for (uint32_t i = 0; i < count; ++i) {
    // Each name needs its 2-byte length field and its bytes inside that limit, and no more than
    // the maximum name size; otherwise the block is reported as corrupted.
    if (offset + 2 > limit) itlDocMapRaiseCorrupted(ITL_SOURCE(ITL_DIX_ORIGIN), nullptr);
    uint16_t length = itlGetLE16(data + offset);
    if (length > iv_usMaxNameSize || offset + 2 + length > limit)
      itlDocMapRaiseCorrupted(ITL_SOURCE(ITL_DIX_ORIGIN), nullptr);
    offset += 2 + length;
  }
  if (nameEnd != nullptr) *nameEnd = offset;
}

void ItlClDix::locateAppendPosition() {
  // Starts from an empty build, so a failure below leaves no half-loaded block to be written.
  iv_bAppend = false;
  iv_uiBuildCount = 0;
  iv_uiBuildNameEnd = 0;
  getBlock()->clear();
  iv_uiCurrentBlock = 0;
  // Checked before the empty case too: the next block is written after the
  // data file's counted ones, so a count the index does not back would put
  // it far beyond the file's end.
  if (iv_stIndexCtl.uiEntryCount != iv_stDataCtl.uiBlockCount)
    itlDocMapRaiseCorrupted(ITL_SOURCE(ITL_DIX_ORIGIN), iv_clIndexWorkName);
  if (iv_stIndexCtl.uiEntryCount == 0) return;
  // Loads the last block, the only one that may still have room.
  loadBlock(iv_iDataWorkFd, iv_clDataWorkName, iv_stDataCtl.uiBlockCount,
            iv_stDataCtl.uiBlockCount);
  uint32_t count = getBlock()->getCount();
  bool room;
  uint32_t nameEnd = 0;
  if (iv_pclSeqBlock != nullptr) {
    checkSeqNames(count, &nameEnd);
    uint32_t free = ITL_DOCMAP_BLOCK_SIZE - 8 * count - nameEnd;
    // Room means the worst case, a name of the maximum size, still fits. E.g. with maximum 100,
    // 200 entries and names ending at 20000, 32768 - 1600 - 20000 = 11168 free bytes is at least
    // 220.
    room = free >= 2u * iv_usMaxNameSize + 20;
  } else {
    room = count < iv_pclFixBlock->getCapacity();
  }
  // Only a non-empty last block with room is resumed; its entries stay in place and writeData
  // rewrites it under its own block number.
  if (room && count > 0) {
    iv_bAppend = true;
    iv_uiBuildCount = count;
    iv_uiBuildNameEnd = nameEnd;
  } else {
    getBlock()->clear();
  }
}

void ItlClDix::placeEntry(uint64_t number, uint16_t length, char const* name) {
  // Sequential blocks store numbers downward from the top slot and names upward from 0, so the two
  // ends meet in the middle.
  if (iv_pclSeqBlock != nullptr) {
    uint32_t free = ITL_DOCMAP_BLOCK_SIZE - 8 * iv_uiBuildCount -
                    iv_uiBuildNameEnd;
    // Here the entry's own length is tested, and a block with no entries always takes the entry.
    if (free < 2u * length + 20 && iv_uiBuildCount > 0) writeData();
    uint8_t* data = iv_pclSeqBlock->getData();
    iv_pclSeqBlock->noteChanged();
    itlPutLE64(data + ITL_DOCMAP_TOP_SLOT - 8 * iv_uiBuildCount, number);
    itlPutLE16(data + iv_uiBuildNameEnd, length);
    std::memcpy(data + iv_uiBuildNameEnd + 2, name, length);
    iv_uiBuildNameEnd += 2 + length;
  } else {
    // A full fixed block is written first; names sit at entry index times the name size.
    if (iv_uiBuildCount >= iv_pclFixBlock->getCapacity()) writeData();
    uint8_t* data = iv_pclFixBlock->getData();
    itlPutLE64(data + ITL_DOCMAP_TOP_SLOT - 8 * iv_uiBuildCount, number);
    std::memcpy(data + iv_uiBuildCount * iv_usMaxNameSize, name, length);
  }
  ++iv_uiBuildCount;
}

void ItlClDix::writeData() {
  if (iv_uiBuildCount == 0) return;
  ItlClDocMapBlockBase* block = getBlock();
  // An appended block keeps the last block number; otherwise the block goes one past the count.
  // Example: 3 blocks and no append gives block 4, at control size + 3 * 32768 in the data file,
  // with its index entry at control size + 3 * 12.
  uint32_t number = iv_bAppend ? iv_stDataCtl.uiBlockCount
                               : iv_stDataCtl.uiBlockCount + 1;
  if (!itlDocMapWriteAt(
          iv_iDataWorkFd, block->getData(), ITL_DOCMAP_BLOCK_SIZE,
          ITL_DOCMAP_CTL_SIZE + int64_t{number - 1} * ITL_DOCMAP_BLOCK_SIZE))
    itlDocMapRaiseErrno(ITL_SOURCE(ITL_DIX_ORIGIN),
                        ItlEnReasonCode_Io_write_error, iv_clDataWorkName,
                        ITL_MSG_FILE_WRITE_FAILED, errno);
  // The block's highest number is in its last used slot, since entries are placed in ascending
  // order.
  uint64_t highest = block->slotNumber(iv_uiBuildCount - 1);
  uint8_t entry[ITL_DOCMAP_DII_ENTRY_SIZE];
  itlPutLE32(entry, number);
  itlPutLE64(entry + 4, highest);
  if (!itlDocMapWriteAt(
          iv_iIndexWorkFd, entry, sizeof entry,
          ITL_DOCMAP_CTL_SIZE + int64_t{number - 1} * ITL_DOCMAP_DII_ENTRY_SIZE))
    itlDocMapRaiseErrno(ITL_SOURCE(ITL_DIX_ORIGIN),
                        ItlEnReasonCode_Io_write_error, iv_clIndexWorkName,
                        ITL_MSG_FILE_WRITE_FAILED, errno);
  static char const kFunction[] = ITL_DIX_ORIGIN ":" COS_STRINGIFY(__LINE__);
  itlTraceU32(kFunction, "index: block number ", number);
  itlTraceU64(kFunction, "index: highest document number ", highest);
  // The highest number is only ever raised: numbers are never reused.
  iv_stDataCtl.ulHighestDocNumber =
      std::max(iv_stDataCtl.ulHighestDocNumber, highest);
  // The counts grow only for a new block; an appended block replaces the last one.
  if (!iv_bAppend) {
    iv_stDataCtl.uiBlockCount = number;
    iv_stIndexCtl.uiEntryCount = number;
  }
  // A loaded index table is kept in step: the entry of a rewritten block is replaced, and a new
  // block gets an added entry.
  if (iv_bIndexLoaded) {
    if (iv_aIndex.size() >= number)
      iv_aIndex[number - 1] = {number, highest};
    else
      iv_aIndex.push_back({number, highest});
  }
  // After writing, the build restarts empty and the current block is forgotten, so a later lookup
  // rereads from disk.
  block->clear();
  iv_uiBuildCount = 0;
  iv_uiBuildNameEnd = 0;
  iv_bAppend = false;
  iv_uiCurrentBlock = 0;
}

void ItlClDix::addTempDataToIndexFile(bool rebuild, bool notOpen) {
  // A rebuild truncates both working files and writes fresh control records with no blocks and no
  // documents. When notOpen is false, the shared read slots are dropped and the working
  // descriptors closed before reopening.
  if (rebuild) {
    if (!notOpen) {
      dropSharedReadSlots();
      closeDescriptor(iv_iDataWorkFd, iv_clDataWorkName);
      closeDescriptor(iv_iIndexWorkFd, iv_clIndexWorkName);
    }
    itlOpenFile(iv_clDataWorkName, "w+b", false, iv_iDataWorkFd);
    itlOpenFile(iv_clIndexWorkName, "w+b", false, iv_iIndexWorkFd);
    // The highest number stays: numbers are never reused.
    iv_stDataCtl.uiBlockCount = 0;
    iv_stIndexCtl.uiEntryCount = 0;
    iv_stIndexCtl.ulDocumentCount = 0;
    iv_aIndex.clear();
    getBlock()->clear();
    iv_uiCurrentBlock = 0;
    iv_uiBuildCount = 0;
    iv_uiBuildNameEnd = 0;
    iv_bAppend = false;
    uint8_t bytes[ITL_DOCMAP_CTL_SIZE];
    itlEncodeDataCtl(iv_stDataCtl, bytes);
    bool ok = itlDocMapWriteAt(iv_iDataWorkFd, bytes, sizeof bytes, 0);
    itlEncodeIndexCtl(iv_stIndexCtl, bytes);
    ok = ok && itlDocMapWriteAt(iv_iIndexWorkFd, bytes, sizeof bytes, 0);
    if (!ok)
      itlDocMapRaiseErrno(ITL_SOURCE(ITL_DIX_ORIGIN),
                          ItlEnReasonCode_Io_write_error, iv_clDataWorkName,
                          ITL_MSG_FILE_WRITE_FAILED, errno);
  } else {
    // Without rebuild, entries are appended after what the working files already hold.
    locateAppendPosition();
  }
  // Only entries already in the temporary file are placed; the buffer is reused as the read
  // buffer, so entries still held in it are overwritten.
  if (iv_iTempFd >= 0) {
    uint8_t* buffer = iv_pucTempBuffer;
    size_t chunk = size_t{iv_uiTempCapacity} * iv_usTempEntrySize;
    int64_t offset = 0;
    for (;;) {
      // Whole entries are read in chunks from offset 0 until a read returns less than one entry.
      long long got = itlDocMapReadAt(iv_iTempFd, buffer, chunk, offset);
      if (got < 0)
        itlDocMapRaiseErrno(ITL_SOURCE(ITL_DIX_ORIGIN),
                            ItlEnReasonCode_Io_read_error, iv_clTempName,
                            ITL_MSG_FILE_READ_FAILED, errno);
      uint32_t entries = static_cast<uint32_t>(got / iv_usTempEntrySize);
      if (entries == 0) break;
      for (uint32_t i = 0; i < entries; ++i) {
        uint8_t const* entry = buffer + size_t{i} * iv_usTempEntrySize;
        uint16_t length = itlGetLE16(entry + 8);
        uint64_t number = itlGetLE64(entry);
        // A zero number, or an empty or overlong name, marks a damaged temporary file.
        if (number == 0 || length == 0 || length > iv_usMaxNameSize)
          itlDocMapRaiseCorrupted(ITL_SOURCE(ITL_DIX_ORIGIN), iv_clTempName);
        if (iv_pclFixBlock != nullptr && length != iv_usMaxNameSize)
          ItlClException(ITL_SOURCE(ITL_DIX_ORIGIN),
                         ItlEnReasonCode_Docmap_invalid_docid)
              .raise();
        placeEntry(number, length, reinterpret_cast<char const*>(entry + 10));
        // Only a rebuild counts documents, since only it starts the count at 0.
        if (rebuild) ++iv_stIndexCtl.ulDocumentCount;
      }
      offset += static_cast<int64_t>(entries) * iv_usTempEntrySize;
    }
    std::memset(buffer, 0, TEMP_BUFFER_SIZE);
  }
  // Writes the last, partly filled block.
  if (iv_uiBuildCount > 0) writeData();
}

void ItlClDix::mergeIntoNewFullTemp(ItlClDeletedDocs& deleted) {
  // Every block listed in the index is walked in order.
  uint32_t blocks = iv_stIndexCtl.uiEntryCount;
  itlTraceU32(ITL_DIX_ORIGIN ":" COS_STRINGIFY(__LINE__),
              "iv_stIndexCtlRec.tyNumberEntries  ", blocks);
  for (uint32_t b = 1; b <= blocks; ++b) {
    loadBlock(iv_iDataWorkFd, iv_clDataWorkName, b, iv_stDataCtl.uiBlockCount);
    ItlClDocMapBlockBase* block = getBlock();
    uint32_t count = block->getCount();
    // The sequential names are checked once per block, and the walk below relies on that check.
    if (iv_pclSeqBlock != nullptr) checkSeqNames(count, nullptr);
    uint32_t offset = 0;
    for (uint32_t i = 0; i < count; ++i) {
      uint64_t number = block->slotNumber(i);
      uint16_t length;
      char const* name;
      if (iv_pclSeqBlock != nullptr) {
        length = itlGetLE16(block->getData() + offset);
        name = reinterpret_cast<char const*>(block->getData() + offset + 2);
        // The name offset advances before an empty slot is skipped, keeping later names aligned
        // with their slots.
        offset += 2 + length;
      } else {
        length = iv_usMaxNameSize;
        name = reinterpret_cast<char const*>(iv_pclFixBlock->nameAt(i));
      }
      if (number == 0) continue;  // a gap of a damaged fixed block
      // A number whose probe the deleted list sets to 0 is dropped; for the others, the original
      // number is buffered, not the probe.
      uint64_t probe = number;
      deleted.reassignIfDeleted(&probe);
      if (probe == 0) continue;
      bufferEntry(number, length, name);
    }
  }
  // The block reader is left empty, so the next lookup or append reloads from disk.
  getBlock()->clear();
  iv_uiCurrentBlock = 0;
}

// ---- lookups ------------------------------------------------------------------

void ItlClDix::loadIndexTable() {
  iv_aIndex.clear();
  iv_bIndexLoaded = false;
  iv_uiCursor = 0;
  // The published index file is used when open; otherwise the working one is used.
  int fd = iv_iIndexFd >= 0 ? iv_iIndexFd : iv_iIndexWorkFd;
  if (fd < 0) return;
  CosClFilename const& name =
      fd == iv_iIndexWorkFd ? iv_clIndexWorkName : iv_clIndexName;
  uint32_t entries = iv_stIndexCtl.uiEntryCount;
  long long size =
      itlDocMapFileSizeChecked(ITL_SOURCE(ITL_DIX_ORIGIN), fd, name);
  uint64_t bytes = uint64_t{entries} * ITL_DOCMAP_DII_ENTRY_SIZE;
  // The file must hold every entry after the control record, and there may be no more entries than
  // data blocks.
  if (ITL_DOCMAP_CTL_SIZE + bytes > uint64_t(size) ||
      entries > iv_stDataCtl.uiBlockCount)
    itlDocMapRaiseCorrupted(ITL_SOURCE(ITL_DIX_ORIGIN), name);
  std::vector<uint8_t> raw(bytes);
  if (bytes > 0 &&
      itlDocMapReadAt(fd, raw.data(), bytes, ITL_DOCMAP_CTL_SIZE) !=
          static_cast<long long>(bytes))
    itlDocMapRaiseErrno(ITL_SOURCE(ITL_DIX_ORIGIN),
                        ItlEnReasonCode_Io_read_error, name,
                        ITL_MSG_FILE_READ_FAILED, errno);
  iv_aIndex.reserve(entries);
  for (uint32_t k = 0; k < entries; ++k) {
    ItlStDixIndexEntry e{itlGetLE32(&raw[k * 12]), itlGetLE64(&raw[k * 12 + 4])};
    // Blocks 1, 2, ... in order, with ascending highest numbers.
    if (e.uiBlock != k + 1 ||
        (k > 0 && e.ulHighest <= iv_aIndex.back().ulHighest))
      itlDocMapRaiseCorrupted(ITL_SOURCE(ITL_DIX_ORIGIN), name);
    iv_aIndex.push_back(e);
  }
  // The record may not say less than the blocks hold: the next number
  // would be one of theirs.
  if (!iv_aIndex.empty()) keepHighestAtLeast(iv_aIndex.back().ulHighest);
  // findBlock depends on this table, and the flag makes writeData keep it current.
  iv_bIndexLoaded = true;
}

uint32_t ItlClDix::findBlock(uint64_t number) {
  // Returns 0 when there are no entries or the number is above every block's highest.
  if (iv_aIndex.empty()) return 0;
  if (iv_uiCursor >= iv_aIndex.size()) iv_uiCursor = 0;
  auto below = [](ItlStDixIndexEntry const& e, uint64_t n) {
    return e.ulHighest < n;
  };
  size_t found;
  // The cursor holds the last block found. Example: highests 100, 200, 300 with the cursor on 200:
  // 150 stays on block 2 since 100 < 150; 350 finds nothing past the cursor and returns 0; 50
  // searches before the cursor and gets block 1.
  ItlStDixIndexEntry const& cursor = iv_aIndex[iv_uiCursor];
  if (number > cursor.ulHighest) {
    found = std::lower_bound(iv_aIndex.begin() + iv_uiCursor + 1,
                             iv_aIndex.end(), number, below) -
            iv_aIndex.begin();
  } else if (iv_uiCursor == 0 ||
             iv_aIndex[iv_uiCursor - 1].ulHighest < number) {
    found = iv_uiCursor;
  } else {
    found = std::lower_bound(iv_aIndex.begin(),
                             iv_aIndex.begin() + iv_uiCursor, number, below) -
            iv_aIndex.begin();
  }
  if (found >= iv_aIndex.size()) return 0;
  iv_uiCursor = found;
  return iv_aIndex[found].uiBlock;
}

void ItlClDix::reloadSeqBlock(uint32_t block) {
  if (block == iv_uiCurrentBlock) return;
  // One read of the block into the reader's buffer: measured about a
  // hundred times faster for random lookups than mapping each block
  // (mapBlock), with the same checks of the block number and file size.
  readDataBlock(block);
}

bool ItlClDix::seekSeqNumber(uint64_t number, uint32_t& entry,
                             uint32_t& offset) {
  ItlClDocMapBlockBase* block = getBlock();
  uint32_t const count = block->getCount();
  // The offsets are rebuilt whenever the block's generation or count changes; generation plus one
  // is stored so that 0 means none built.
  if (iv_ulSeqOffsetsOf != block->getGeneration() + 1 ||
      iv_aSeqOffsets.size() != count) {
    // Once for the bytes now in the block: the offset of every name (a
    // name that runs into the number slots is 300), so that a lookup is a
    // bisection of the ascending number slots instead of a walk of the
    // names before its own.
    iv_aSeqOffsets.clear();
    iv_ulSeqOffsetsOf = 0;
    uint8_t const* data = block->getData();
    uint32_t const limit = ITL_DOCMAP_BLOCK_SIZE - 8 * count;
    uint32_t off = 0;
    iv_aSeqOffsets.reserve(count);
    for (uint32_t e = 0; e < count; ++e) {
      if (off + 2 > limit) itlDocMapRaiseCorrupted(ITL_SOURCE(ITL_DIX_ORIGIN), nullptr);
      uint16_t length = itlGetLE16(data + off);
      if (length > iv_usMaxNameSize || off + 2 + length > limit)
        itlDocMapRaiseCorrupted(ITL_SOURCE(ITL_DIX_ORIGIN), nullptr);
      iv_aSeqOffsets.push_back(off);
      off += 2 + length;
    }
    iv_ulSeqOffsetsOf = block->getGeneration() + 1;
  }
  // The bisection relies on ascending slot numbers, which placeEntry keeps; low ends at the first
  // slot not below the number.
  uint32_t low = 0, high = count;
  while (low < high) {
    uint32_t const mid = low + (high - low) / 2;
    if (block->slotNumber(mid) < number) low = mid + 1;
    else high = mid;
  }
  // Returns false when the number is above every slot or falls between two.
  if (low >= count || block->slotNumber(low) != number) return false;
  entry = low;
  offset = iv_aSeqOffsets[low];
  return true;
}

void ItlClDix::obtainDocName(uint64_t const& number, uint16_t* length,
                             char* name) {
  if (iv_pclFixBlock != nullptr) {
    obtainDocNameFix(number, length, name);
    return;
  }
  // name must have room for the maximum name size; no terminator is written here.
  uint32_t block = findBlock(number);
  if (block == 0)
    itlDocMapRaiseNumber(ITL_SOURCE(ITL_DIX_ORIGIN),
                ItlEnReasonCode_Docmap_invalid_docnumber, number);
  reloadSeqBlock(block);
  uint32_t entry, offset;
  // Number 0 is never assigned, so it is refused even if a slot matches it.
  if (number == 0 || !seekSeqNumber(number, entry, offset))
    itlDocMapRaiseNumber(ITL_SOURCE(ITL_DIX_ORIGIN),
                ItlEnReasonCode_Docmap_docnumber_not_found, number);
  uint8_t const* data = getBlock()->getData();
  *length = itlGetLE16(data + offset);
  std::memcpy(name, data + offset + 2, *length);
}

void ItlClDix::obtainDocNameFix(uint64_t const& number, uint16_t* length,
                                char* name) {
  uint32_t block = findBlock(number);
  if (block == 0)
    itlDocMapRaiseNumber(ITL_SOURCE(ITL_DIX_ORIGIN),
                ItlEnReasonCode_Docmap_invalid_docnumber, number);
  // Rereads only when another block is current.
  if (block != iv_uiCurrentBlock) readDataBlock(block);
  if (number == 0 || !iv_pclFixBlock->searchDocNumber(number))
    itlDocMapRaiseNumber(ITL_SOURCE(ITL_DIX_ORIGIN),
                ItlEnReasonCode_Docmap_docnumber_not_found, number);
  *length = iv_usMaxNameSize;
  // The fixed layout stores no length, so the full maximum size is copied and reported.
  std::memcpy(name, iv_pclFixBlock->nameAt(iv_pclFixBlock->getCursor()),
              iv_usMaxNameSize);
}

// ---- administration ---------------------------------------------------------

void ItlClDix::reset() {
  // Closes the map files and drops any block being built and any buffered temporary entries; the
  // temporary file stays open with its write offset.
  closeAll();
  if (ItlClDocMapBlockBase* block = getBlock()) block->clear();
  iv_uiCurrentBlock = 0;
  iv_uiBuildCount = 0;
  iv_uiBuildNameEnd = 0;
  iv_bAppend = false;
  iv_uiTempEntries = 0;
  if (iv_pucTempBuffer != nullptr)
    std::memset(iv_pucTempBuffer, 0, TEMP_BUFFER_SIZE);
}

void ItlClDix::setNewName(char const* newBaseName) {
  // Every file, the temporary one included, is closed before the names change, so no descriptor
  // refers to the old names.
  closeAll();
  closeTempFile();
  iv_clDataName.setNewBaseName(newBaseName);
  // Both working names and the temporary file's name use the work base name that the location
  // derives from the new base name.
  std::string const work = iv_rclLocation.workBaseNameOf(newBaseName);
  iv_clDataWorkName.setNewBaseName(work.c_str());
  iv_clIndexName.setNewBaseName(newBaseName);
  iv_clIndexWorkName.setNewBaseName(work.c_str());
  iv_clTempName.setNewBaseName(work.c_str());
  // Both block objects are freed and set to null, and the current block is reset to 0.
  delete iv_pclSeqBlock;
  iv_pclSeqBlock = nullptr;
  delete iv_pclFixBlock;
  iv_pclFixBlock = nullptr;
  iv_uiCurrentBlock = 0;
}
