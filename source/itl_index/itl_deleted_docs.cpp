// itl_deleted_docs.cpp: the deleted-documents list (".del", ".xel").
//
// The list is held whole in memory as read from the file (the numbers are
// little-endian on disk, as in memory on this target) and sorted after
// every append, so lookups are binary searches; the deletions of the
// running transaction are scanned linearly in the buffer.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "cos_memmgr.hpp"
#include "itl_deleted_docs.hpp"
#include "itl_docmap_dex.hpp"
#include "itl_docmap_error.hpp"
#include "itl_docmap_sort.hpp"
#include "itl_file_look.hpp"
#include "itl_file_util.hpp"
#include "itl_index_location.hpp"
#include "itl_message_labels.hpp"

// The list and the buffer are read and written as raw uint64_t bytes with fread and fwrite, so the
// build stops on a target whose byte order would give those bytes other values.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
              "the deleted list is read as it lies on disk");

#define ITL_DEL_ORIGIN "source/itl_index/itl_deleted_docs"

namespace {

// `reason` with the context line `name`, then "ERRNO variable: <error>"
// unless `error` is 0 (a full disk's 28, ...).
[[noreturn]] void raiseNamed(char const* origin, unsigned line,
                             ItlEnReasonCode reason, char const* name,
                             int error = 0) {
  // The file name replaces the context line, so every raise through here names the file the
  // failure concerns.
  ItlClException e(origin, line, reason);
  e.resetContext(name);
  if (error != 0) e.context(ITL_MSG_ERRNO) << ": " << error;
  e.raise();
}

}  // namespace

// The buffer is allocated only on the first deletion. Until then iv_uiBufferFree already shows it
// empty, so reset and updateDeletionBuffer have nothing to do.
ItlClDeletedDocs::ItlClDeletedDocs(ItlClIndexLocation const& location)
    : iv_rclLocation(location),
      iv_pStream(nullptr),
      iv_uiListSize(0),
      iv_pulList(nullptr),
      iv_pulBuffer(nullptr),
      iv_uiBufferFree(BUFFER_BYTES),
      iv_ulDeletionCount(0) {
  refreshNames();
}

// Nothing is written here: numbers in the buffer or only in the list are freed unless
// updateDeletionBuffer and writeDeletionBuffer ran first.
ItlClDeletedDocs::~ItlClDeletedDocs() {
  closeStream();
  freeList();
  CosClMemoryManager::free(iv_pulBuffer);
}

// The committed list (.del) lies in the index directory under the index name. The transaction's
// copy (.xel) lies in the working directory under the work base name.
void ItlClDeletedDocs::refreshNames() {
  iv_clName = CosClFilename(iv_rclLocation.getIndexDirectory(),
                            iv_rclLocation.getIndexName(), ITL_DOCMAP_EXT_DEL);
  iv_clWorkName =
      CosClFilename(iv_rclLocation.getWorkingDirectory(),
                    iv_rclLocation.getWorkBaseName().c_str(), ITL_DOCMAP_EXT_XEL);
}

void ItlClDeletedDocs::setNewBaseName(char const* name) {
  iv_clName.setNewBaseName(name);
  // The work name follows the new base name through workBaseNameOf, keeping the pairing that
  // refreshNames sets up.
  iv_clWorkName.setNewBaseName(iv_rclLocation.workBaseNameOf(name).c_str());
}

void ItlClDeletedDocs::setWorkingDirectory(char const* directory) {
  // Only the working copy moves; the committed list keeps its directory.
  iv_clWorkName.setNewPath(directory);
}

void ItlClDeletedDocs::closeStream() {
  if (iv_pStream != nullptr) std::fclose(iv_pStream);
  iv_pStream = nullptr;
}

void ItlClDeletedDocs::freeList() {
  CosClMemoryManager::free(iv_pulList);
  iv_pulList = nullptr;
  iv_uiListSize = 0;
}

// The buffer stays allocated but is zeroed, because reassignIfDeleted stops its scan at the first
// zero slot. iv_ulDeletionCount is left as it is.
void ItlClDeletedDocs::reset() {
  closeStream();
  freeList();
  if (iv_pulBuffer != nullptr) std::memset(iv_pulBuffer, 0, BUFFER_BYTES);
  iv_uiBufferFree = BUFFER_BYTES;
}

void ItlClDeletedDocs::readWhole(CosClFilename const& name, long long size) {
  freeList();
  // Whole numbers only: a trailing piece of a number is not a deletion.
  uint32_t bytes = static_cast<uint32_t>(size) & ~7u;
  // The list size is held in 32 bits, so a file above 0xFFFFFFF8 bytes is refused. Below that the
  // mask rounds down: a 20-byte file gives 16 bytes, two numbers.
  if (size > 0xFFFFFFF8LL) raiseNamed(ITL_SOURCE(ITL_DEL_ORIGIN),
                                      ItlEnReasonCode_Docmap_corrupted, name);
  // A file of 1 to 7 bytes leaves the list empty without reading.
  if (bytes == 0) return;
  iv_pulList = static_cast<uint64_t*>(CosClMemoryManager::allocate(bytes));
  std::memset(iv_pulList, 0, bytes);
  iv_uiListSize = bytes;
  // The read starts at offset 0 whatever the stream's position. A short read frees the list, so no
  // partial list survives the raise.
  if (std::fseek(iv_pStream, 0, SEEK_SET) != 0 ||
      std::fread(iv_pulList, 1, bytes, iv_pStream) != bytes) {
    freeList();
    raiseNamed(ITL_SOURCE(ITL_DEL_ORIGIN), ItlEnReasonCode_Io_read_error,
               name);
  }
}

void ItlClDeletedDocs::load(CosClFilename const& name, char const* mode) {
  closeStream();
  freeList();
  itlOpenFile(name, mode, true, iv_pStream);
  if (iv_pStream == nullptr) return;  // missing or empty: no deletions
  struct stat st;
  // The errno of a failed fstat, named past the close.
  int const error = fstat(fileno(iv_pStream), &st) != 0 ? errno : 0;
  // A negative size or a file that is not regular raises with error 0, which adds no errno line.
  if (error != 0 || st.st_size < 0 || !S_ISREG(st.st_mode)) {
    closeStream();
    raiseNamed(ITL_SOURCE(ITL_DEL_ORIGIN), ItlEnReasonCode_Io_read_error,
               name, error);
  }
  if (st.st_size == 0) {
    closeStream();
    return;
  }
  // readWhole raises with the stream still open. Closing it before the rethrow means a failed load
  // never keeps a stream.
  try {
    readWhole(name, st.st_size);
  } catch (...) {
    closeStream();
    throw;
  }
}

// The working copy is opened for reading and writing, so the same stream later takes the appends
// of updateDeletionBuffer and the sorted rewrite of writeDeletionBuffer.
void ItlClDeletedDocs::access4Update() { load(iv_clWorkName, "r+b"); }

void ItlClDeletedDocs::access4Read() { load(iv_clName, "rb"); }

void ItlClDeletedDocs::deleteDocumentNumber(uint64_t number,
                                            _ItlStDocumentId const* id) {
  // A number already in the list or the buffer comes back as 0. So deleting the same document
  // twice raises docid_not_found, just as number 0 does.
  reassignIfDeleted(&number);
  if (number == 0) {
    ItlClException e(ITL_SOURCE(ITL_DEL_ORIGIN),
                     ItlEnReasonCode_Docmap_docid_not_found);
    if (id != nullptr && id->pszDocId != nullptr) {
      char name[COS_PATH_BUFFER_SIZE];
      // pszDocId carries a length and need not end in NUL, so at most sizeof name - 1 bytes are
      // copied and a NUL is added.
      size_t n = id->usDocIdLength < sizeof name - 1 ? id->usDocIdLength
                                                     : sizeof name - 1;
      std::memcpy(name, id->pszDocId, n);
      name[n] = '\0';
      e.resetContext(name);
    }
    e.raise();
  }
  // The buffer is zeroed on allocation, so the scan in reassignIfDeleted sees unused slots as 0.
  if (iv_pulBuffer == nullptr) {
    iv_pulBuffer =
        static_cast<uint64_t*>(CosClMemoryManager::allocate(BUFFER_BYTES));
    std::memset(iv_pulBuffer, 0, BUFFER_BYTES);
    iv_uiBufferFree = BUFFER_BYTES;
  }
  // A full buffer is written out first, which empties it, so the slot written below always exists.
  if (iv_uiBufferFree < 8) updateDeletionBuffer();
  // The next free slot is the used byte count over 8: after three appends iv_uiBufferFree is
  // BUFFER_BYTES - 24 and the number goes to slot 3.
  iv_pulBuffer[(BUFFER_BYTES - iv_uiBufferFree) / 8] = number;
  iv_uiBufferFree -= 8;
  // Counts every deletion made through this object, whether written or still buffered.
  ++iv_ulDeletionCount;
}

void ItlClDeletedDocs::updateDeletionBuffer() {
  // There is nothing to write when no deletion was ever buffered or the buffer is empty.
  if (iv_pulBuffer == nullptr || iv_uiBufferFree == BUFFER_BYTES) return;
  if (iv_pStream == nullptr) itlOpenFile(iv_clWorkName, "wb", false, iv_pStream);
  size_t bytes = BUFFER_BYTES - iv_uiBufferFree;
  // Writing at the end keeps the numbers already in the file before the new ones. A refused write
  // or any failed step raises with the current errno.
  if (itlWorkFileOpRefused("write", iv_clWorkName) ||
      std::fseek(iv_pStream, 0, SEEK_END) != 0 ||
      std::fwrite(iv_pulBuffer, 1, bytes, iv_pStream) != bytes ||
      std::fflush(iv_pStream) != 0)
    raiseNamed(ITL_SOURCE(ITL_DEL_ORIGIN), ItlEnReasonCode_Io_write_error,
               iv_clWorkName, errno);
  iv_uiBufferFree = BUFFER_BYTES;
  std::memset(iv_pulBuffer, 0, BUFFER_BYTES);

  // The file is opened again and read whole, so the list holds both the numbers just written and
  // the earlier ones. It is then sorted for the binary search in reassignIfDeleted.
  closeStream();
  itlOpenFile(iv_clWorkName, "r+b", true, iv_pStream);
  struct stat st;
  if (iv_pStream == nullptr || fstat(fileno(iv_pStream), &st) != 0 ||
      st.st_size < 0)
    raiseNamed(ITL_SOURCE(ITL_DEL_ORIGIN), ItlEnReasonCode_Io_read_error,
               iv_clWorkName, errno);
  if (st.st_size > 0) readWhole(iv_clWorkName, st.st_size);
  // At least one number was just written, so an empty list here means the file did not keep it.
  if (iv_pulList == nullptr || getListCount() == 0)
    ItlClException(ITL_SOURCE(ITL_DEL_ORIGIN),
                   ItlEnReasonCode_Docmap_corrupted)
        .raise();
  itlSortDelEntries(iv_pulList, getListCount());
}

void ItlClDeletedDocs::writeDeletionBuffer() {
  // With no list or no stream there is nothing to rewrite, but the stream is still closed.
  if (iv_uiListSize == 0 || iv_pStream == nullptr) {
    closeStream();
    return;
  }
  // The sorted list replaces the file's contents from offset 0. Only the list is written, so
  // numbers still in the buffer must pass through updateDeletionBuffer first.
  if (itlWorkFileOpRefused("write", iv_clWorkName) ||
      std::fseek(iv_pStream, 0, SEEK_SET) != 0 ||
      std::fwrite(iv_pulList, 1, iv_uiListSize, iv_pStream) !=
          iv_uiListSize ||
      std::fflush(iv_pStream) != 0 ||
      // A trailing piece of a number in the old file goes too.
      ftruncate(fileno(iv_pStream), iv_uiListSize) != 0)
    raiseNamed(ITL_SOURCE(ITL_DEL_ORIGIN), ItlEnReasonCode_Io_write_error,
               iv_clWorkName, errno);
  // fclose releases the stream even when it fails, so the pointer is cleared before the raise.
  if (std::fclose(iv_pStream) != 0) {
    iv_pStream = nullptr;
    raiseNamed(ITL_SOURCE(ITL_DEL_ORIGIN), ItlEnReasonCode_Io_write_error,
               iv_clWorkName, errno);
  }
  iv_pStream = nullptr;
}

void ItlClDeletedDocs::reassignIfDeleted(uint64_t* number) const {
  if (*number == 0) return;
  // The list is sorted after every append, so a binary search with itlDocNoComp finds any number
  // in it.
  if (iv_pulList != nullptr &&
      std::bsearch(number, iv_pulList, getListCount(), sizeof(uint64_t),
                   itlDocNoComp) != nullptr) {
    *number = 0;
    return;
  }
  if (iv_pulBuffer == nullptr) return;
  // Buffer slots fill from 0 upward and 0 is never appended, so the scan ends at the used count or
  // the first zero slot, whichever comes first.
  uint32_t used = getBufferedCount();
  for (uint32_t i = 0; i < used && iv_pulBuffer[i] != 0; ++i)
    if (iv_pulBuffer[i] == *number) {
      *number = 0;
      return;
    }
}

void ItlClDeletedDocs::obtainNumberOfDocumentsDeleted(uint64_t& count) const {
  // Only the committed list file is measured; the list in memory, the working copy and the buffer
  // are not counted.
  count = 0;
  struct stat st;
  // A list that may be there is no empty one: a failed look raises 16.
  if (!itlIsThere(ITL_SOURCE("source/itl_index/itl_deleted_docs"), iv_clName,
                  true, &st) ||
      st.st_size < 0)
    return;
  // A trailing piece of a number is dropped, as in readWhole: a 20-byte file counts 2.
  count = static_cast<uint64_t>(st.st_size) / 8;
}

void ItlClDeletedDocs::deleteDocument(ItlClDex& dex,
                                      _ItlStDocumentId const* id) {
  uint64_t number = 0;
  // The map's lookup already passes the number through reassignIfDeleted. So an unknown name and a
  // deleted one both arrive as 0 and raise docid_not_found with the id's name.
  dex.obtainDocNumber(id, &number, *this);
  deleteDocumentNumber(number, id);
}
