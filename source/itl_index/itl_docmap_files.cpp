// itl_docmap_files.cpp: opening map files, the control records and the
// data and index file pair of one map (ItlClDocNameMappingFiles).
//
// Descriptors: the data and index read slots and the two working slots.
// During an update the read slots may share the working descriptors
// (iv_bReadSlotsShared); each descriptor is closed once.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>

#include "cos_file.hpp"
#include "cos_file_maker.hpp"
#include "files/voz_file.hpp"
#include "itl_docmap_error.hpp"
#include "itl_docmap_files.hpp"
#include "itl_docmap_io.hpp"
#include "itl_file_look.hpp"
#include "itl_index_location.hpp"
#include "itl_trace.hpp"
#include "itl_voz_interface.hpp"

#define ITL_FILES_ORIGIN "source/itl_index/itl_docmap_files"

// Builds the exception in three steps so that the file name, when given, comes before the errno
// line. A messageId of 0 leaves out the errno line entirely.
void itlDocMapRaiseErrno(char const* origin, unsigned line,
                         ItlEnReasonCode reason, char const* name,
                         int messageId, int error) {
  ItlClException e(origin, line, reason);
  e.resetContext(name);
  if (messageId != 0) e.context(messageId) << ": " << error;
  e.raise();
}

long long itlDocMapFileSizeChecked(char const* origin, unsigned line, int fd,
                                   char const* name) {
  long long const size = itlDocMapFileSize(fd);
  // itlDocMapFileSize signals failure with a negative size. errno is read as an argument here,
  // before any other call can change it, so a failed fstat is reported rather than mistaken for a
  // short file.
  if (size < 0)
    itlDocMapRaiseErrno(origin, line, ItlEnReasonCode_Io_read_error, name,
                        ITL_MSG_FILE_READ_FAILED, errno);
  return size;
}

void itlDocMapRaiseCorrupted(char const* origin, unsigned line,
                             char const* name) {
  ItlClException e(origin, line, ItlEnReasonCode_Docmap_corrupted);
  // With a null name the exception carries no context line. loadBlock and readDataBlock raise it
  // that way when no block layout is set.
  if (name != nullptr) e.context(ITL_MSG_FILE_NAME) << ": " << name;
  e.raise();
}

void itlDocMapRaiseNumber(char const* origin, unsigned line,
                          ItlEnReasonCode reason, uint64_t number) {
  ItlClException e(origin, line, reason);
  e.context(ITL_MSG_DOCUMENT_NUMBER) << ": " << number;
  e.raise();
}

// ---- control records --------------------------------------------------

void itlEncodeDataCtl(ItlStDataCtlRecord const& r, uint8_t* b) {
  // Data record layout: highest number in bytes 0–7, block count in 8–11, eyecatcher from byte 12,
  // maximum name length in 42–43, all little-endian. Callers here pass a buffer of
  // ITL_DOCMAP_CTL_SIZE bytes.
  itlPutLE64(b, r.ulHighestDocNumber);
  itlPutLE32(b + 8, r.uiBlockCount);
  std::memcpy(b + 12, r.acEyecatcher, ITL_DOCMAP_EYECATCH_SIZE);
  itlPutLE16(b + 42, r.usMaxDocIdLength);
}

// Mirrors itlEncodeDataCtl offset for offset, so a change to one offset must be made in both.
void itlDecodeDataCtl(uint8_t const* b, ItlStDataCtlRecord& r) {
  r.ulHighestDocNumber = itlGetLE64(b);
  r.uiBlockCount = itlGetLE32(b + 8);
  std::memcpy(r.acEyecatcher, b + 12, ITL_DOCMAP_EYECATCH_SIZE);
  r.usMaxDocIdLength = itlGetLE16(b + 42);
}

// The index record puts its 32-bit entry count first at 0 and the 64-bit document count at 4. The
// eyecatcher and length sit at the same offsets as in the data record.
void itlEncodeIndexCtl(ItlStIndexCtlRecord const& r, uint8_t* b) {
  itlPutLE32(b, r.uiEntryCount);
  itlPutLE64(b + 4, r.ulDocumentCount);
  std::memcpy(b + 12, r.acEyecatcher, ITL_DOCMAP_EYECATCH_SIZE);
  itlPutLE16(b + 42, r.usMaxDocIdLength);
}

// Mirrors itlEncodeIndexCtl offset for offset.
void itlDecodeIndexCtl(uint8_t const* b, ItlStIndexCtlRecord& r) {
  r.uiEntryCount = itlGetLE32(b);
  r.ulDocumentCount = itlGetLE64(b + 4);
  std::memcpy(r.acEyecatcher, b + 12, ITL_DOCMAP_EYECATCH_SIZE);
  r.usMaxDocIdLength = itlGetLE16(b + 42);
}

// ---- ItlClFileAccess --------------------------------------------------

namespace {

// Open flags of an fopen-style mode; -1 for an illegal one.
int openFlags(char const* mode) {
  // mode[1] is read only when mode[0] is not the terminator, so an empty mode is not read past its
  // end. Only a '+' in second place counts: "r+b" gives O_RDWR, while "rb" gives O_RDONLY.
  bool plus = mode[0] != '\0' && mode[1] == '+';
  switch (mode[0]) {
    case 'r': return plus ? O_RDWR : O_RDONLY;
    case 'w': return (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC;
    case 'a': return (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND;
    // Any other first letter, including that of an empty mode, is illegal and is raised by
    // openDescriptor.
    default: return -1;
  }
}

// The open itself; -1 with errno on failure, after the tolerance rules.
int openDescriptor(char const* name, char const* mode, bool tolerateMissing) {
  // A null mode is handled like an illegal one and raised with an empty mode text.
  int flags = mode == nullptr ? -1 : openFlags(mode);
  if (flags < 0) {
    ItlClException e(ITL_SOURCE(ITL_FILES_ORIGIN),
                     ItlEnReasonCode_Io_open_error);
    e.resetContext(name);
    e.context(ITL_MSG_FILE_OPEN_FAILED)
        << ": illegal open mode " << (mode == nullptr ? "" : mode);
    e.raise();
  }
  // Owner and group may read and write, as far as the umask lets the group
  // write: 0600 | ((077 - umask) & 060). The kernel applies the umask to
  // 0660 with exactly that result, so the umask is never touched. Opened
  // without waiting: a FIFO at a map's name would hold the open, or its
  // reads, for good (EINVAL instead).
  // A file opened to be written from the start is made anew
  // (voz_openAnew): never written through another name of its inode. One
  // written in place is opened without following a link and judged first
  // (cosOpenToWrite). Either, made for another user's index, is given to
  // its owner (cos_file_maker.hpp).
  bool const inPlace =
      (flags & O_TRUNC) == 0 && (flags & O_ACCMODE) != O_RDONLY;
  // Four routes, tried in this order. A creating open refused by itlWorkFileOpRefused gives -1
  // without opening. A truncating 'w' open goes through voz_openAnew. A writable open without
  // truncation ('r+', 'a') goes through cosOpenToWrite. A read-only open goes through
  // cosOpenNoWait. For example, "r+b" gives O_RDWR without O_TRUNC, so it is in place and uses
  // cosOpenToWrite.
  int fd = (flags & O_CREAT) != 0 && itlWorkFileOpRefused("open", name)
               ? -1
           : (flags & O_TRUNC) != 0
               ? voz_openAnew(name, flags | O_LARGEFILE | O_NONBLOCK, 0660)
           : inPlace ? cosOpenToWrite(name, flags | O_LARGEFILE, 0660)
                     : cosOpenNoWait(name, flags | O_LARGEFILE, 0660);
  if (fd >= 0) return fd;
  // errno is saved at once, because itlLook and the raise helpers below may change it.
  int error = errno;
  // Only in-place opens are checked this way. When the error means the file is not the index's,
  // that raise takes the place of the generic open error.
  if (inPlace && itlIsNotTheIndexsError(error))
    itlRaiseNotTheIndexs(ITL_SOURCE(ITL_FILES_ORIGIN), name, error);
  if (tolerateMissing) {
    struct stat st;
    // Missing, or an empty regular file: no content. A directory or any
    // other thing in the file's place is an error, and so is a look that
    // fails otherwise than with "no such file".
    ItlEnLook const found = itlLook(name, true, &st);
    // Example: "r+b" on a working copy that does not exist finds it Absent and returns -1, and
    // access4Update then creates it with "w+b". A zero-byte regular file returns -1 the same way,
    // so it counts as missing.
    if (found == ItlEnLook_Absent ||
        (found == ItlEnLook_There && S_ISREG(st.st_mode) && st.st_size <= 0))
      return -1;
    // When the look itself fails, its errno is reported instead of the open's. A directory or
    // other object found in the file's place keeps the open's error.
    if (found == ItlEnLook_Failed) error = errno;  // what is to be told
  }
  // Every failure not tolerated above ends here, so the function never returns a negative
  // descriptor without tolerateMissing.
  itlDocMapRaiseErrno(ITL_SOURCE(ITL_FILES_ORIGIN),
                      ItlEnReasonCode_Io_open_error, name,
                      ITL_MSG_FILE_OPEN_FAILED, error);
}

}  // namespace

// The slot is set to -1 before the attempt, so a raise from openDescriptor leaves it marked as not
// open.
void ItlClFileAccess::itlOpenFile(char const* name, char const* mode,
                                  bool tolerateMissing, int& descriptor) {
  descriptor = -1;
  descriptor = openDescriptor(name, mode, tolerateMissing);
}

void ItlClFileAccess::itlOpenFile(char const* name, char const* mode,
                                  bool tolerateMissing, FILE*& stream) {
  // The stream is cleared first for the same reason. A tolerated missing file returns with it
  // still null.
  stream = nullptr;
  int fd = openDescriptor(name, mode, tolerateMissing);
  if (fd < 0) return;
  // The same mode string given to openDescriptor is passed to fdopen, so the stream's mode matches
  // the descriptor's flags.
  stream = fdopen(fd, mode);
  if (stream == nullptr) {
    int error = errno;
    // errno is saved before close, and the descriptor is closed so it is not leaked when no stream
    // owns it.
    close(fd);
    itlDocMapRaiseErrno(ITL_SOURCE(ITL_FILES_ORIGIN),
                        ItlEnReasonCode_Io_open_error, name,
                        ITL_MSG_FILE_OPEN_FAILED, error);
  }
}

// ---- ItlClDocNameMappingFiles -----------------------------------------

namespace {

// The whole field is zeroed and at most size-1 characters are copied, so the eyecatcher always
// ends in NUL and a longer text is cut.
void initEyecatcher(char* field, char const* text) {
  std::memset(field, 0, ITL_DOCMAP_EYECATCH_SIZE);
  std::strncpy(field, text, ITL_DOCMAP_EYECATCH_SIZE - 1);
}

}  // namespace

// All four descriptors start at -1, which closeDescriptor, access4Read and readIndexControl take
// as not open. No block object exists until setNameLayout, so block reads before it raise
// Docmap_corrupted.
ItlClDocNameMappingFiles::ItlClDocNameMappingFiles(
    ItlClIndexLocation const& location, char const* dataExtension,
    char const* dataWorkingExtension, char const* indexExtension,
    char const* indexWorkingExtension, char const* dataEyecatcher,
    char const* indexEyecatcher)
    : iv_rclLocation(location),
      iv_pszDataExt(dataExtension),
      iv_pszDataWorkExt(dataWorkingExtension),
      iv_pszIndexExt(indexExtension),
      iv_pszIndexWorkExt(indexWorkingExtension),
      iv_iDataFd(-1),
      iv_iDataWorkFd(-1),
      iv_iIndexFd(-1),
      iv_iIndexWorkFd(-1),
      iv_bReadSlotsShared(false),
      iv_uiCurrentBlock(0),
      iv_pclSeqBlock(nullptr),
      iv_pclFixBlock(nullptr),
      iv_usMaxNameSize(0),
      iv_usSeqEntrySize(0),
      iv_uiSeqEntriesPerBlock(0) {
  // The records are zeroed before the eyecatchers are set, so any byte not assigned stays zero.
  std::memset(&iv_stDataCtl, 0, sizeof iv_stDataCtl);
  std::memset(&iv_stIndexCtl, 0, sizeof iv_stIndexCtl);
  initEyecatcher(iv_stDataCtl.acEyecatcher, dataEyecatcher);
  initEyecatcher(iv_stIndexCtl.acEyecatcher, indexEyecatcher);
  refreshNames();
}

ItlClDocNameMappingFiles::~ItlClDocNameMappingFiles() {
  try {
    // closeAll raises when a close fails. The exception is swallowed here, and closeDescriptor has
    // already marked that slot -1.
    closeAll();
  } catch (ItlClException const&) {
    // A destructor never throws; the descriptors are released anyway.
  }
  // The blocks are deleted only after closeAll, because closeAll unmaps the current block through
  // getBlock.
  delete iv_pclFixBlock;
  delete iv_pclSeqBlock;
}

// Read names use the index directory and index name; working names use the working directory and
// getWorkBaseName. Calling this again rebuilds all four names, which undoes any path given to
// setWorkingDirectory.
void ItlClDocNameMappingFiles::refreshNames() {
  CosClLocation const& dir = iv_rclLocation.getIndexDirectory();
  CosClLocation const& work = iv_rclLocation.getWorkingDirectory();
  char const* index = iv_rclLocation.getIndexName();
  iv_clDataName = CosClFilename(dir, index, iv_pszDataExt);
  // Kept as a named string so that its c_str stays valid for both working names.
  std::string const workBase = iv_rclLocation.getWorkBaseName();
  iv_clDataWorkName = CosClFilename(work, workBase.c_str(), iv_pszDataWorkExt);
  iv_clIndexName = CosClFilename(dir, index, iv_pszIndexExt);
  iv_clIndexWorkName =
      CosClFilename(work, workBase.c_str(), iv_pszIndexWorkExt);
}

void ItlClDocNameMappingFiles::setWorkingDirectory(char const* directory) {
  // Only the two working names move; the read names keep the index directory.
  iv_clDataWorkName.setNewPath(directory);
  iv_clIndexWorkName.setNewPath(directory);
}

// Afterwards exactly one block object exists, of the kind chosen by fixed. iv_uiCurrentBlock is
// reset because the new block holds nothing, so readDataBlock loads even a block number it had
// before.
void ItlClDocNameMappingFiles::setNameLayout(uint16_t maxNameSize,
                                             bool fixed) {
  delete iv_pclFixBlock;
  iv_pclFixBlock = nullptr;
  delete iv_pclSeqBlock;
  iv_pclSeqBlock = nullptr;
  iv_uiCurrentBlock = 0;
  // As a function-local static this string is built once, and __LINE__ here is this line's own
  // number.
  static char const kFunction[] = ITL_FILES_ORIGIN ":" COS_STRINGIFY(__LINE__);
  if (fixed) {
    iv_pclFixBlock = new ItlClDocMapBlockFix(maxNameSize);
    itlTraceU16(kFunction, "ItlClDocMapBlockFix used, name size  ",
                maxNameSize);
  } else {
    iv_pclSeqBlock = new ItlClDocMapBlockSeq();
    itlTraceU16(kFunction, "ItlClDocMapBlockSeq used, name size ",
                maxNameSize);
  }
  iv_usMaxNameSize = maxNameSize;
  // The size is stored in both records, so records written later carry it and readIndexControl
  // compares stored records against it.
  iv_stDataCtl.usMaxDocIdLength = maxNameSize;
  iv_stIndexCtl.usMaxDocIdLength = maxNameSize;
  // Each sequential entry takes the name size plus 10 bytes. Example: maxNameSize 100 gives
  // entries of 110 bytes and ITL_DOCMAP_BLOCK_SIZE / 110 entries per block.
  iv_usSeqEntrySize = static_cast<uint16_t>(maxNameSize + 10);
  iv_uiSeqEntriesPerBlock = ITL_DOCMAP_BLOCK_SIZE / (maxNameSize + 10u);
}

void ItlClDocNameMappingFiles::closeDescriptor(int& descriptor,
                                               CosClFilename const& name) {
  // A slot already below 0 is left alone, so closing twice is harmless.
  if (descriptor < 0) return;
  int fd = descriptor;
  // The slot is cleared before close, so even a failed close leaves it at -1 and the descriptor is
  // never closed a second time.
  descriptor = -1;
  if (close(fd) != 0)
    itlDocMapRaiseErrno(ITL_SOURCE(ITL_FILES_ORIGIN),
                        ItlEnReasonCode_Io_close_error, name,
                        ITL_MSG_FILE_CLOSE_FAILED, errno);
}

void ItlClDocNameMappingFiles::dropSharedReadSlots() {
  // While the slots are shared, the read slots hold the working descriptors. They are cleared
  // without closing, so each descriptor is closed once, through its working slot.
  if (!iv_bReadSlotsShared) return;
  iv_iDataFd = -1;
  iv_iIndexFd = -1;
  iv_bReadSlotsShared = false;
  // The loaded block came from the working file, so it no longer counts as current.
  iv_uiCurrentBlock = 0;
}

void ItlClDocNameMappingFiles::closeAll() {
  // This must come first; otherwise closing iv_iDataFd would close a working descriptor that is
  // closed again just below.
  dropSharedReadSlots();
  iv_uiCurrentBlock = 0;
  // The block is unmapped before any descriptor it may have been read through is closed.
  if (ItlClDocMapBlockBase* block = getBlock()) block->unmapBlock();
  closeDescriptor(iv_iDataFd, iv_clDataName);
  closeDescriptor(iv_iDataWorkFd, iv_clDataWorkName);
  closeDescriptor(iv_iIndexFd, iv_clIndexName);
  closeDescriptor(iv_iIndexWorkFd, iv_clIndexWorkName);
}

void ItlClDocNameMappingFiles::access4Update() {
  dropSharedReadSlots();
  iv_uiCurrentBlock = 0;
  if (ItlClDocMapBlockBase* block = getBlock()) block->unmapBlock();
  // An update works only through the working copies, so the read descriptors are closed.
  closeDescriptor(iv_iDataFd, iv_clDataName);
  closeDescriptor(iv_iIndexFd, iv_clIndexName);

  // Data working copy: open and read its record, or create it.
  closeDescriptor(iv_iDataWorkFd, iv_clDataWorkName);
  // tolerateMissing is true: a missing or empty working copy gives -1 and is created further down.
  itlOpenFile(iv_clDataWorkName, "r+b", true, iv_iDataWorkFd);
  bool dataHasContent = false;
  if (iv_iDataWorkFd >= 0) {
    uint8_t bytes[ITL_DOCMAP_CTL_SIZE];
    long long n = itlDocMapReadAt(iv_iDataWorkFd, bytes, sizeof bytes, 0);
    int error = errno;
    if (n == ITL_DOCMAP_CTL_SIZE) {
      // The configured name length is kept over the one stored in the file. Only the index
      // record's length is compared, in readIndexControl.
      uint16_t size = iv_stDataCtl.usMaxDocIdLength;
      itlDecodeDataCtl(bytes, iv_stDataCtl);
      iv_stDataCtl.usMaxDocIdLength = size;
      dataHasContent = true;
    } else if (n != 0) {
      ItlClException e(ITL_SOURCE(ITL_FILES_ORIGIN),
                       ItlEnReasonCode_Docmap_corrupted);
      e.context(ITL_MSG_FILE_READ_FAILED) << ": " << (n < 0 ? error : 0);
      e.context(ITL_MSG_FILE_READ_FAILED)
          << ": uiBytesRead " << (n < 0 ? 0 : n);
      e.context(ITL_MSG_FILE_READ_FAILED)
          << ": sizeof(ItlStDataCtlRecord) " << ITL_DOCMAP_CTL_SIZE;
      e.raise();
    }
  }

  // Index working copy.
  bool indexHasContent =
      readIndexControl("r+b", true, true) == 1 && iv_iIndexWorkFd >= 0;
  // Example: the data working copy has a record but the index working copy is missing. Then
  // closeAll runs and the raise names the index working file. An index working descriptor still
  // open from earlier counts as content without its record being read again.
  if (dataHasContent != indexHasContent) {
    // One file of the pair without the other: a map cut in half.
    closeAll();
    itlDocMapRaiseCorrupted(ITL_SOURCE(ITL_FILES_ORIGIN),
                   dataHasContent ? iv_clIndexWorkName : iv_clDataWorkName);
  }
  // Both files without content make a fresh pair with zero counts and the eyecatchers and length
  // held in memory. "w+b" is opened without tolerance, so any open failure raises.
  if (!dataHasContent) {
    iv_stDataCtl.ulHighestDocNumber = 0;
    iv_stDataCtl.uiBlockCount = 0;
    closeDescriptor(iv_iDataWorkFd, iv_clDataWorkName);
    itlOpenFile(iv_clDataWorkName, "w+b", false, iv_iDataWorkFd);
    uint8_t bytes[ITL_DOCMAP_CTL_SIZE];
    itlEncodeDataCtl(iv_stDataCtl, bytes);
    if (!itlDocMapWriteAt(iv_iDataWorkFd, bytes, sizeof bytes, 0))
      itlDocMapRaiseErrno(ITL_SOURCE(ITL_FILES_ORIGIN),
                          ItlEnReasonCode_Io_write_error, iv_clDataWorkName,
                          ITL_MSG_FILE_WRITE_FAILED, errno);
  }
  if (!indexHasContent) {
    iv_stIndexCtl.uiEntryCount = 0;
    iv_stIndexCtl.ulDocumentCount = 0;
    closeDescriptor(iv_iIndexWorkFd, iv_clIndexWorkName);
    itlOpenFile(iv_clIndexWorkName, "w+b", false, iv_iIndexWorkFd);
    uint8_t bytes[ITL_DOCMAP_CTL_SIZE];
    itlEncodeIndexCtl(iv_stIndexCtl, bytes);
    if (!itlDocMapWriteAt(iv_iIndexWorkFd, bytes, sizeof bytes, 0))
      itlDocMapRaiseErrno(ITL_SOURCE(ITL_FILES_ORIGIN),
                          ItlEnReasonCode_Io_write_error, iv_clIndexWorkName,
                          ITL_MSG_FILE_WRITE_FAILED, errno);
  }
}

// exists turns false only when the data file has no content, and both read slots are closed in
// that case.
void ItlClDocNameMappingFiles::access4Read(bool& exists) {
  exists = true;
  // An open working data descriptor means an update is running. The read slots then point at the
  // working copies and are flagged as shared so they are never closed through the read slots.
  if (iv_iDataWorkFd >= 0) {
    // An update is running: read through the working copies.
    if (!iv_bReadSlotsShared) {
      closeDescriptor(iv_iDataFd, iv_clDataName);
      closeDescriptor(iv_iIndexFd, iv_clIndexName);
      iv_iDataFd = iv_iDataWorkFd;
      iv_iIndexFd = iv_iIndexWorkFd;
      iv_bReadSlotsShared = true;
      iv_uiCurrentBlock = 0;
    }
    return;
  }
  dropSharedReadSlots();
  // A data descriptor that is already open counts as content without its record being read again.
  bool dataHasContent = iv_iDataFd >= 0;
  if (iv_iDataFd < 0) {
    iv_uiCurrentBlock = 0;
    itlOpenFile(iv_clDataName, "rb", true, iv_iDataFd);
    if (iv_iDataFd >= 0) {
      uint8_t bytes[ITL_DOCMAP_CTL_SIZE];
      long long n = itlDocMapReadAt(iv_iDataFd, bytes, sizeof bytes, 0);
      int error = errno;
      if (n == ITL_DOCMAP_CTL_SIZE) {
        uint16_t size = iv_stDataCtl.usMaxDocIdLength;
        itlDecodeDataCtl(bytes, iv_stDataCtl);
        iv_stDataCtl.usMaxDocIdLength = size;
        dataHasContent = true;
      } else if (n == 0) {
        closeDescriptor(iv_iDataFd, iv_clDataName);
      } else {
        closeDescriptor(iv_iDataFd, iv_clDataName);
        ItlClException e(ITL_SOURCE(ITL_FILES_ORIGIN),
                         ItlEnReasonCode_Docmap_corrupted);
        e.context(ITL_MSG_FILE_READ_FAILED) << ": " << (n < 0 ? error : 0);
        e.context(ITL_MSG_FILE_READ_FAILED) << ": " << iv_clDataName;
        e.raise();
      }
    }
  }
  // useWorkingCopy is false and the mode is "rb", so this opens the read copy without the in-place
  // checks of openDescriptor.
  bool indexHasContent = readIndexControl("rb", false, true) == 1;
  if (indexHasContent && iv_iIndexFd < 0) indexHasContent = false;
  // Example: data present but index missing closes both slots and raises naming the index file.
  if (dataHasContent != indexHasContent) {
    CosClFilename const& missing =
        dataHasContent ? iv_clIndexName : iv_clDataName;
    closeDescriptor(iv_iDataFd, iv_clDataName);
    closeDescriptor(iv_iIndexFd, iv_clIndexName);
    itlDocMapRaiseCorrupted(ITL_SOURCE(ITL_FILES_ORIGIN), missing);
  }
  if (!dataHasContent) {
    closeDescriptor(iv_iIndexFd, iv_clIndexName);
    exists = false;
  }
}

// Returns 1 when the record is held in iv_stIndexCtl with the descriptor left open for later
// reads, and 0 for a missing or empty file when tolerated.
uint32_t ItlClDocNameMappingFiles::readIndexControl(char const* mode,
                                                    bool useWorkingCopy,
                                                    bool tolerateMissing) {
  int& fd = useWorkingCopy ? iv_iIndexWorkFd : iv_iIndexFd;
  CosClFilename const& name =
      useWorkingCopy ? iv_clIndexWorkName : iv_clIndexName;
  // An open descriptor is taken to mean the record in iv_stIndexCtl is current, so it is not read
  // again.
  if (fd >= 0) return 1;
  // A missing or empty file is told apart from one that cannot be opened:
  // the first is 0 or 374, the second 16.
  itlOpenFile(name, mode, true, fd);
  if (fd < 0) {
    if (tolerateMissing) return 0;
    ItlClException(ITL_SOURCE(ITL_FILES_ORIGIN), ItlEnReasonCode_Empty_index)
        .raise();
  }
  uint8_t bytes[ITL_DOCMAP_CTL_SIZE];
  long long n = itlDocMapReadAt(fd, bytes, sizeof bytes, 0);
  int error = n < 0 ? errno : 0;
  uint32_t records = n == ITL_DOCMAP_CTL_SIZE ? 1 : 0;
  if (records == 0) {
    // An empty file is a map without content when tolerated; a record cut
    // short is never taken for one.
    if (tolerateMissing && n == 0) return 0;
    // The descriptor is closed before the raise, so the slot is -1 afterwards.
    closeDescriptor(fd, name);
    ItlClException e(ITL_SOURCE(ITL_FILES_ORIGIN),
                     ItlEnReasonCode_Docmap_corrupted);
    e.context(ITL_MSG_FILE_READ_FAILED) << ": " << error;
    e.context(ITL_MSG_FILE_READ_FAILED) << ": uiUnitsRead " << records;
    e.context(ITL_MSG_FILE_READ_FAILED)
        << ": sizeof(ItlStIndexCtlRecord) " << ITL_DOCMAP_CTL_SIZE;
    e.raise();
  }
  ItlStIndexCtlRecord record;
  itlDecodeIndexCtl(bytes, record);
  // A stored length of 0 is accepted for any size. Example: a stored 64 with a configured 128
  // raises Docmap_corrupted with the config-conflict lines.
  if (record.usMaxDocIdLength != 0 &&
      record.usMaxDocIdLength != iv_usMaxNameSize) {
    closeDescriptor(fd, name);
    ItlClException e(ITL_SOURCE(ITL_FILES_ORIGIN),
                     ItlEnReasonCode_Docmap_corrupted);
    e.context(ITL_MSG_CONFIG_CONFLICT);
    e.context(ITL_MSG_FILE_NAME) << ": " << iv_clIndexName;
    e.context(ITL_MSG_OPTION) << ": MaxDocumentIDLength";
    e.raise();
  }
  // The record takes the configured length, so a stored 0 is written back as that value.
  record.usMaxDocIdLength = iv_usMaxNameSize;
  iv_stIndexCtl = record;
  return 1;
}

// The index record is written and its working file closed first, then the data record. The same
// data bytes also go to extraDescriptor at offset 0; that descriptor is not closed here.
void ItlClDocNameMappingFiles::writeControlRecord(int extraDescriptor) {
  // Written whatever the document count: a map whose last document went
  // keeps its highest number, so numbers are never used twice.
  uint8_t bytes[ITL_DOCMAP_CTL_SIZE];
  // The read slots are dropped before the working descriptors are closed, so they never keep a
  // closed number.
  dropSharedReadSlots();
  if (ItlClDocMapBlockBase* block = getBlock()) block->unmapBlock();
  if (iv_iIndexWorkFd >= 0) {
    itlEncodeIndexCtl(iv_stIndexCtl, bytes);
    if (!itlDocMapWriteAt(iv_iIndexWorkFd, bytes, sizeof bytes, 0))
      itlDocMapRaiseErrno(ITL_SOURCE(ITL_FILES_ORIGIN),
                          ItlEnReasonCode_Io_write_error, iv_clIndexWorkName,
                          ITL_MSG_FILE_WRITE_FAILED, errno);
    closeDescriptor(iv_iIndexWorkFd, iv_clIndexWorkName);
  }
  // The bytes are encoded outside the check, so extraDescriptor gets the data record even when no
  // working data file is open.
  itlEncodeDataCtl(iv_stDataCtl, bytes);
  if (iv_iDataWorkFd >= 0) {
    if (!itlDocMapWriteAt(iv_iDataWorkFd, bytes, sizeof bytes, 0))
      itlDocMapRaiseErrno(ITL_SOURCE(ITL_FILES_ORIGIN),
                          ItlEnReasonCode_Io_write_error, iv_clDataWorkName,
                          ITL_MSG_FILE_WRITE_FAILED, errno);
    closeDescriptor(iv_iDataWorkFd, iv_clDataWorkName);
  }
  if (extraDescriptor >= 0 &&
      !itlDocMapWriteAt(extraDescriptor, bytes, sizeof bytes, 0))
    itlDocMapRaiseErrno(ITL_SOURCE(ITL_FILES_ORIGIN),
                        ItlEnReasonCode_Io_write_error, nullptr,
                        ITL_MSG_FILE_WRITE_FAILED, errno);
}

void ItlClDocNameMappingFiles::loadBlock(int fd, char const* name,
                                         uint32_t block, uint32_t blocks) {
  ItlClDocMapBlockBase* reader = getBlock();
  if (reader == nullptr) itlDocMapRaiseCorrupted(ITL_SOURCE(ITL_FILES_ORIGIN), nullptr);
  // The block is cleared and nothing counts as current before any check, so a raise leaves no
  // half-loaded block taken as current.
  reader->clear();
  iv_uiCurrentBlock = 0;
  if (fd < 0)
    ItlClException(ITL_SOURCE(ITL_FILES_ORIGIN), ItlEnReasonCode_Empty_index)
        .raise();
  // Never read a block that the record or the file does not hold whole.
  long long size =
      itlDocMapFileSizeChecked(ITL_SOURCE(ITL_FILES_ORIGIN), fd, name);
  // For block 0 the subtraction wraps, but the next test rejects block 0 before the offset is
  // used.
  int64_t offset =
      ITL_DOCMAP_CTL_SIZE + int64_t{block - 1} * ITL_DOCMAP_BLOCK_SIZE;
  // Example: with blocks 5, a request for block 6 raises. So does block 5 in a file that ends
  // inside it.
  if (block == 0 || block > blocks || offset + ITL_DOCMAP_BLOCK_SIZE > size)
    itlDocMapRaiseCorrupted(ITL_SOURCE(ITL_FILES_ORIGIN), name);
  long long n = itlDocMapReadAt(fd, reader->getData(), ITL_DOCMAP_BLOCK_SIZE,
                                offset);
  if (n != ITL_DOCMAP_BLOCK_SIZE) {
    // errno is reported only for a failed read; a short read reports 0.
    int error = n < 0 ? errno : 0;
    reader->clear();
    itlDocMapRaiseErrno(ITL_SOURCE(ITL_FILES_ORIGIN),
                        ItlEnReasonCode_Io_read_error, name,
                        ITL_MSG_FILE_READ_FAILED, error);
  }
  // The block is analysed only after a complete read.
  reader->analyse();
}

void ItlClDocNameMappingFiles::readDataBlock(uint32_t blockNumber) {
  ItlClDocMapBlockBase* block = getBlock();
  if (block == nullptr) itlDocMapRaiseCorrupted(ITL_SOURCE(ITL_FILES_ORIGIN), nullptr);
  // The same block number again only resets the cursors, without rereading. 0 never matches,
  // because it means no block is loaded.
  if (blockNumber != 0 && blockNumber == iv_uiCurrentBlock) {
    block->resetCursors();
    return;
  }
  // The name follows the shared flag, so an error names the file actually read. iv_uiCurrentBlock
  // is set only after loadBlock succeeds.
  loadBlock(iv_iDataFd, iv_bReadSlotsShared ? iv_clDataWorkName : iv_clDataName,
            blockNumber, iv_stDataCtl.uiBlockCount);
  iv_uiCurrentBlock = blockNumber;
}
