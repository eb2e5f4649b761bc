// itl_documentmodels.cpp: the document-model store (see the header).
#include "itl_documentmodels.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "cos_file.hpp"
#include "cos_file_maker.hpp"
#include "cos_memmgr.hpp"
#include "files/voz_file.hpp"
#include "itl_documentmodel.hpp"
#include "itl_error.hpp"
#include "itl_file_look.hpp"
#include "itl_file_util.hpp"
#include "itl_gppmodel.hpp"
#include "itl_htmlmodel.hpp"
#include "itl_index_files.h"
#include "itl_index_location.hpp"
#include "itl_insomodel.hpp"
#include "itl_message_labels.hpp"
#include "itl_xmlmodel.hpp"
#include "itl_model_raise.hpp"
#include "itl_model_trace.hpp"
#include "itl_voz_interface.hpp"
#include "itl_xmlp_interface.hpp"

namespace {

char const ITL_MODEL_FILE_EXTENSION[] = ITL_INDEX_MODELS_SUFFIX;
char const ITL_MODEL_DIRECTORY_FILE_EXTENSION[] =
    ITL_INDEX_MODEL_DIRECTORY_SUFFIX;
// The directory is written here first, then renamed over the directory.
char const ITL_MODEL_DIRECTORY_TEMP_EXTENSION[] =
    ITL_INDEX_MODEL_DIRECTORY_TEMP_SUFFIX;
// The model file's copy while it is given a name of its own.
char const ITL_MODEL_OWN_FILE_EXTENSION[] = ITL_INDEX_MODELS_OWN_SUFFIX;
char const ITL_UTF8STR_UTF8[] = "UTF-8";
char const ITL_UTF8STR_MODEL_DIRECTORY_TAG[] = "ModelDirectory";
char const ITL_UTF8STR_MODEL_ENTRY_TAG[] = "ModelEntry";
char const ITL_UTF8STR_PARAMETER_NAME[] = "name";
char const ITL_UTF8STR_PARAMETER_TYPE[] = "type";
char const ITL_UTF8STR_PARAMETER_OFFSET[] = "offset";
char const ITL_UTF8STR_PARAMETER_ISDEFAULT[] = "isdefault";
char const ITL_UTF8STR_GPP_MODEL_TAG[] = "GPPModel";
char const ITL_UTF8STR_HTML_MODEL_TAG[] = "HTMLModel";
char const ITL_UTF8STR_XML_MODEL_TAG[] = "XMLModel";
char const ITL_UTF8STR_INSO_MODEL_TAG[] = "INSOModel";

constexpr unsigned kDetectWindow = 1024;
constexpr unsigned kDirReadBlock = 4096;

#define ITL_DMS_SOURCE ITL_SOURCE("source/itl_dl/itl_documentmodels")

// An exception whose context starts with `first` (a file or a text), then
// "ERRNO variable: <error>" unless `error` is 0: a failed call on a file
// names what the system said (28 for a full disk, ...).
[[noreturn]] void raiseWithFirstLine(char const* origin, unsigned line,
                                     ItlEnReasonCode reason, char const* first,
                                     int error = 0) {
  ItlClException e(origin, line, reason);
  e.resetContext(first);
  if (error != 0) e.context(ITL_MSG_ERRNO) << ": " << error;
  e.raise();
}

// The file-operation test hook, asked ("copy", the copy's path) before a
// model file of two names is given a name of its own.
int askOwnName(char const* operation, char const* path) {
  return itlFileOpRefused(operation, path) ? 1 : 0;
}

// The type word of a format in the directory.
char const* typeWord(ItlEnDocumentFormat format) {
  switch (format) {
    case ItlEnDocumentFormat_Structured: return "GPP";
    case ItlEnDocumentFormat_Html: return "HTML";
    case ItlEnDocumentFormat_Xml: return "XML";
    case ItlEnDocumentFormat_Inso: return "INSO";
    default: return "";
  }
}

// Whether `name` is valid UTF-8 without control characters.
bool isWritableName(char const* name) {
  auto const* p = reinterpret_cast<unsigned char const*>(name);
  while (*p != 0) {
    unsigned c = *p;
    if (c < 0x20 || c == 0x7F) return false;
    if (c < 0x80) {
      ++p;
      continue;
    }
    unsigned n;
    uint32_t cp;
    if (c >= 0xC2 && c <= 0xDF) {
      n = 1;
      cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      n = 2;
      cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      n = 3;
      cp = c & 0x07;
    } else {
      return false;
    }
    for (unsigned i = 1; i <= n; ++i) {
      if ((p[i] & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (p[i] & 0x3F);
    }
    if ((n == 2 && cp < 0x800) || (n == 3 && (cp < 0x10000 || cp > 0x10FFFF)) ||
        (cp >= 0xD800 && cp <= 0xDFFF) || (cp >= 0x80 && cp <= 0x9F))
      return false;
    p += n + 1;
  }
  return true;
}

// Appends `name` as the value of a double-quoted attribute that an XML
// reader gives back unchanged: '"', '&' and '<' as entities, and tab, line
// feed and carriage return (which a reader turns into blanks when they
// stand as they are) as character references. A directory entry may carry
// such a name through a character reference; an add refuses it.
void appendEscaped(std::string& out, char const* name) {
  for (char const* p = name; *p != 0; ++p) {
    switch (*p) {
      case '"': out += "&quot;"; break;
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '\t': out += "&#9;"; break;
      case '\n': out += "&#10;"; break;
      case '\r': out += "&#13;"; break;
      default: out += *p;
    }
  }
}

// An offset value of the directory: a decimal number (leading blanks
// skipped, read up to the first non-digit) from 0 to 0xFFFFFFFF.
bool readOffset(char const* value, uint32_t& offset) {
  errno = 0;
  long read = std::strtol(value, nullptr, 10);
  if (read < 0 || errno == ERANGE || read > 0xFFFFFFFFL) return false;
  offset = static_cast<uint32_t>(read);
  return true;
}

// Writes all of `data` to `fd`; false on failure.
bool writeAll(int fd, char const* data, size_t size) {
  while (size != 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

extern "C" void itlModelDirParserStartElement(void* userData,
                                              char const* element,
                                              char const** attributes) {
  // Nothing may unwind through Expat: startElement records a bad entry,
  // and the guard keeps a memory failure until Expat has returned.
  ItlClDocumentModels* models = static_cast<ItlClDocumentModels*>(userData);
  models->iv_pclDirGuard->run(
      [&] { models->startElement(element, attributes); });
}

ItlClDocumentModels::ItlClDocumentModels(ItlClIndexLocation const& location,
                                         ItlClErrorInfo& errorInfo)
    : ItlClIndexFileBase(location),
      iv_rclErrorInfo(errorInfo),
      iv_pstModels(nullptr),
      iv_usModelArrayCapacity(0),
      iv_usModelCount(0),
      iv_pclDefaultGpp(nullptr),
      iv_pclDefaultHtml(nullptr),
      iv_pclDefaultXml(nullptr),
      iv_pclDefaultInso(nullptr),
      iv_uiModelFileSize(0),
      iv_uiModelFileLength(0),
      iv_pModelFile(nullptr),
      iv_pclDirGuard(nullptr),
      iv_bDirFailed(false),
      iv_bDirRootSeen(false) {}

ItlClDocumentModels::~ItlClDocumentModels() {
  closeStream();
  freeArray();
  for (ItlClDocumentModelABase* model : iv_apclRetired) delete model;
}

CosClFilename ItlClDocumentModels::getModelFileName() const {
  return CosClFilename(iv_rclLocation.getIndexDirectory(),
                       iv_rclLocation.getIndexName(), ITL_MODEL_FILE_EXTENSION);
}

CosClFilename ItlClDocumentModels::getModelDirFileName() const {
  return CosClFilename(iv_rclLocation.getIndexDirectory(),
                       iv_rclLocation.getIndexName(),
                       ITL_MODEL_DIRECTORY_FILE_EXTENSION);
}

CosClFilename ItlClDocumentModels::getDirTempFileName() const {
  return CosClFilename(iv_rclLocation.getIndexDirectory(),
                       iv_rclLocation.getIndexName(),
                       ITL_MODEL_DIRECTORY_TEMP_EXTENSION);
}

ItlClDocumentModelABase* ItlClDocumentModels::getModelAt(
    unsigned short position) const {
  return iv_pstModels[position].model;
}

uint32_t ItlClDocumentModels::getModelOffset(unsigned short position) const {
  return iv_pstModels[position].offset;
}

char const* ItlClDocumentModels::getFormatAsString(ItlEnDocumentFormat format) {
  switch (format) {
    case ItlEnDocumentFormat_Text: return "TEXT";
    case ItlEnDocumentFormat_Html: return "HTML";
    case ItlEnDocumentFormat_Xml: return "XML";
    case ItlEnDocumentFormat_Structured: return "STRUCTURED";
    case ItlEnDocumentFormat_Inso: return "INSO";
    default: return "";
  }
}

// ---------------------------------------------------------------------------
// The table.

void ItlClDocumentModels::enlargeArray() {
  if (iv_usModelArrayCapacity > 65519)
    itlRaise(ITL_DMS_SOURCE, ItlEnReasonCode_Docmodel_models_overflow);
  unsigned capacity =
      iv_usModelArrayCapacity == 0 ? 31 : iv_usModelArrayCapacity + 16u;
  itlModelTraceUInt("ItlClDocumentModels::enlargeArray",
                    "iv_usModelArrayCapacity (old)", iv_usModelArrayCapacity);
  iv_pstModels = static_cast<Entry*>(CosClMemoryManager::realloc(
      iv_pstModels, static_cast<unsigned>(capacity * sizeof(Entry))));
  iv_usModelArrayCapacity = static_cast<unsigned short>(capacity);
  itlModelTraceUInt("ItlClDocumentModels::enlargeArray",
                    "iv_usModelArrayCapacity (new)", iv_usModelArrayCapacity);
}

void ItlClDocumentModels::freeArray() {
  for (unsigned i = 0; i < iv_usModelCount; ++i) delete iv_pstModels[i].model;
  if (iv_pstModels != nullptr) CosClMemoryManager::free(iv_pstModels);
  iv_pstModels = nullptr;
  iv_usModelArrayCapacity = 0;
  iv_usModelCount = 0;
  iv_pclDefaultGpp = iv_pclDefaultHtml = iv_pclDefaultXml =
      iv_pclDefaultInso = nullptr;
}

bool ItlClDocumentModels::findModelIdx(char const* name,
                                       ItlEnDocumentFormat format,
                                       unsigned short& position) const {
  for (unsigned short i = 0; i < iv_usModelCount; ++i) {
    ItlClDocumentModelABase const* m = iv_pstModels[i].model;
    if (m->getFormat() == format && std::strcmp(m->getName(), name) == 0) {
      position = i;
      return true;
    }
  }
  return false;
}

ItlClDocumentModelABase* ItlClDocumentModels::createModel(
    ItlEnDocumentFormat format, char const* name) const {
  ItlClDocumentModelABase* model = nullptr;
  switch (format) {
    case ItlEnDocumentFormat_Structured:
      model = new ItlClGppModel(iv_rclErrorInfo);
      break;
    case ItlEnDocumentFormat_Html:
      model = new ItlClHtmlModel(iv_rclErrorInfo);
      break;
    case ItlEnDocumentFormat_Inso:
      model = new ItlClInsoModel(iv_rclErrorInfo);
      break;
    case ItlEnDocumentFormat_Xml:
      model = new ItlClXmlModel(iv_rclErrorInfo);
      break;
    default: {
      ItlClException e(ITL_DMS_SOURCE,
                       ItlEnReasonCode_Document_format_not_supported);
      e.context(ITL_MSG_DOCUMENT_FORMAT) << ": " << getFormatAsString(format);
      e.raise();
    }
  }
  try {
    model->setName(name);
  } catch (...) {
    delete model;
    throw;
  }
  itlModelTraceText("ItlClDocumentModels::createModel",
                    "model name after setName", model->getName());
  return model;
}

ItlClDocumentModelABase* const* ItlClDocumentModels::defaultSlot(
    ItlEnDocumentFormat format) const {
  switch (format) {
    case ItlEnDocumentFormat_Structured: return &iv_pclDefaultGpp;
    case ItlEnDocumentFormat_Html: return &iv_pclDefaultHtml;
    case ItlEnDocumentFormat_Inso: return &iv_pclDefaultInso;
    default: return &iv_pclDefaultXml;
  }
}

void ItlClDocumentModels::setDefaultModelLocal(ItlClDocumentModelABase* model,
                                               ItlEnDocumentFormat format) {
  switch (format) {
    case ItlEnDocumentFormat_Structured: iv_pclDefaultGpp = model; break;
    case ItlEnDocumentFormat_Html: iv_pclDefaultHtml = model; break;
    case ItlEnDocumentFormat_Xml: iv_pclDefaultXml = model; break;
    case ItlEnDocumentFormat_Inso: iv_pclDefaultInso = model; break;
    default: break;
  }
}

// ---------------------------------------------------------------------------
// Format detection and adding.

void ItlClDocumentModels::detectFormat(char const* text, unsigned int length,
                                       ItlEnDocumentFormat& format) const {
  unsigned window = length < kDetectWindow ? length : kDetectWindow;
  if (text == nullptr || window == 0)
    raiseWithFirstLine(ITL_DMS_SOURCE, ItlEnReasonCode_Docmodel_syntax_error,
                       "");
  std::string shown(text, window);
  auto const* lt = static_cast<char const*>(std::memchr(text, '<', window));
  while (lt != nullptr) {
    size_t at = static_cast<size_t>(lt - text);
    if (at + 1 < window && (lt[1] == '?' || lt[1] == '!')) {
      size_t from = at + 2;
      lt = from < window ? static_cast<char const*>(
                               std::memchr(text + from, '<', window - from))
                         : nullptr;
      continue;
    }
    break;
  }
  if (lt == nullptr)
    raiseWithFirstLine(ITL_DMS_SOURCE, ItlEnReasonCode_Docmodel_syntax_error,
                       shown.c_str());
  size_t at = static_cast<size_t>(lt - text) + 1;
  auto starts = [&](char const* root) {
    return window - at >= 3 && std::memcmp(text + at, root, 3) == 0;
  };
  if (starts(ITL_UTF8STR_GPP_MODEL_TAG)) {
    format = ItlEnDocumentFormat_Structured;
  } else if (starts(ITL_UTF8STR_HTML_MODEL_TAG)) {
    format = ItlEnDocumentFormat_Html;
  } else if (starts(ITL_UTF8STR_XML_MODEL_TAG)) {
    format = ItlEnDocumentFormat_Xml;
  } else if (starts(ITL_UTF8STR_INSO_MODEL_TAG)) {
    format = ItlEnDocumentFormat_Inso;
  } else {
    raiseWithFirstLine(ITL_DMS_SOURCE, ItlEnReasonCode_Docmodel_syntax_error,
                       shown.c_str() + (at - 1));
  }
  itlModelTraceText("ItlClDocumentModels::detectFormat", "Model for format",
                    getFormatAsString(format));
}

void ItlClDocumentModels::refuseIfDirNotWhole() const {
  if (iv_bDirFailed)
    itlModelRaise(ITL_DMS_SOURCE, ItlEnReasonCode_Docmodel_mdx_file_corrupted,
                  ITL_MSG_FILE_NAME, getModelDirFileName());
}

void ItlClDocumentModels::add(char const* name, char const* text,
                              unsigned int length) {
  refresh();
  refuseIfDirNotWhole();
  if (!isWritableName(name))
    itlModelRaise(ITL_DMS_SOURCE, ItlEnReasonCode_Docmodel_invalid_name, 10,
                  "***");
  if (static_cast<uint64_t>(iv_uiModelFileSize) + length >= kMaxModelFileSize)
    itlRaise(ITL_DMS_SOURCE, ItlEnReasonCode_Docmodel_models_overflow);
  ItlEnDocumentFormat format;
  detectFormat(text, length, format);
  if (iv_usModelArrayCapacity <= iv_usModelCount) enlargeArray();
  unsigned short existing;
  if (findModelIdx(name, format, existing))
    itlRaise(ITL_DMS_SOURCE, ItlEnReasonCode_Docmodel_model_already_exists);

  ItlClDocumentModelABase* model = createModel(format, name);
  try {
    model->loadFromBuffer(text, length);
  } catch (ItlClException& e) {
    model->addParsingContext(e);
    delete model;
    throw;
  } catch (...) {
    delete model;
    throw;
  }

  // List the model first, at the size accounted for, then write its bytes
  // there: a failure or kill in between leaves the earlier models whole.
  uint32_t offset = iv_uiModelFileSize;
  iv_pstModels[iv_usModelCount].model = model;
  iv_pstModels[iv_usModelCount].offset = offset;
  iv_pstModels[iv_usModelCount].unreadOffset = kNoUnreadOffset;
  model->setTablePosition(iv_usModelCount);
  try {
    saveModelDir(iv_usModelCount + 1u);
  } catch (...) {
    delete model;
    throw;
  }
  try {
    writeDefinition(text, length);
  } catch (...) {
    delete model;
    // Unlist it again; the model file was cut back to its old size.
    try {
      saveModelDir(iv_usModelCount);
    } catch (...) {
      // The entry points at the end of the model file: the next read of
      // the directory drops it.
    }
    throw;
  }
  ++iv_usModelCount;
  iv_uiModelFileSize = iv_uiModelFileLength = offset + length;
  // Held again (see readListing). Should it fail, the next catch-up
  // reads the store again: the add itself is done.
  (void)openStream();
  itlModelTraceUInt("ItlClDocumentModels::add", "iv_uiModelFileSize",
                    iv_uiModelFileSize);
}

void ItlClDocumentModels::writeDefinition(char const* text,
                                          unsigned int length) {
  CosClFilename file = getModelFileName();
  closeStream();
  // Appended in place: a model file of more than one name (a snapshot
  // made with "cp -al") gets a name of its own first, so the other name
  // keeps every byte; where it cannot, nothing is written.
  CosClFilename const own(iv_rclLocation.getIndexDirectory(),
                          iv_rclLocation.getIndexName(),
                          ITL_MODEL_OWN_FILE_EXTENSION);
  if (cosGiveOwnName(file, own, askOwnName) < 0) {
    int const error = errno;
    // A look at the file that failed before any copy was begun (16, as a
    // failed look is): only a file that does have another name is said to
    // have one.
    if (itlFileOfSecondName(file.getAsCString()).empty())
      itlRaiseFileFailure(ITL_DMS_SOURCE, ItlEnReasonCode_Io_open_error, file,
                          error);
    ItlClException e(ITL_DMS_SOURCE, ItlEnReasonCode_Io_write_error);
    e.context(ITL_MSG_FILE_NAME) << ": " << file.getAsCString() << " ("
                                 << error << ")";
    itlAddSecondNameContext(e, file.getAsCString());
    e.raise();
  }
  // Opened without following a link and judged before anything is
  // written; a missing one is made anew and, made for another user's
  // index, given to its owner (cos_file_maker.hpp).
  int fd = -1;
  bool ok = !itlFileOpRefused("write", file) &&
            (fd = cosOpenToWrite(file, O_RDWR | O_CREAT, 0660)) >= 0;
  if (!ok && itlIsNotTheIndexsError(errno))
    itlRaiseNotTheIndexs(ITL_DMS_SOURCE, file, errno);
  if (!ok)
    itlRaiseFileFailure(ITL_DMS_SOURCE, ItlEnReasonCode_Io_write_error, file,
                        errno);
  off_t start = static_cast<off_t>(iv_uiModelFileSize);
  ok = ::lseek(fd, start, SEEK_SET) == start && writeAll(fd, text, length) &&
       ::ftruncate(fd, start + static_cast<off_t>(length)) == 0 &&
       !itlFileOpRefused("fsync", file) && ::fsync(fd) == 0;
  if (!ok) {
    int const error = errno;
    // Cut back what was written, so that the accounted size holds.
    if (::ftruncate(fd, start) == 0) (void)::fsync(fd);
    ::close(fd);
    raiseWithFirstLine(ITL_DMS_SOURCE, ItlEnReasonCode_Io_write_error, file,
                       error);
  }
  ::close(fd);
}

// ---------------------------------------------------------------------------
// Defaults and look-up.

void ItlClDocumentModels::setDefaultModel(char const* name,
                                          ItlEnDocumentFormat format) {
  refresh();
  refuseIfDirNotWhole();
  unsigned short position;
  if (!findModelIdx(name, format, position))
    raiseWithFirstLine(ITL_DMS_SOURCE, ItlEnReasonCode_Docmodel_model_unknown,
                       name);
  ensureModelLoaded(position);
  ItlClDocumentModelABase* old = *defaultSlot(format);
  setDefaultModelLocal(iv_pstModels[position].model, format);
  try {
    saveModelDir(iv_usModelCount);
  } catch (...) {
    setDefaultModelLocal(old, format);
    throw;
  }
}

void ItlClDocumentModels::resetDefaultModel(ItlEnDocumentFormat format) {
  refresh();
  refuseIfDirNotWhole();
  if (format != ItlEnDocumentFormat_Structured &&
      format != ItlEnDocumentFormat_Html && format != ItlEnDocumentFormat_Xml &&
      format != ItlEnDocumentFormat_Inso) {
    ItlClException e(ITL_DMS_SOURCE, ItlEnReasonCode_Invalid_argument);
    e.context(ITL_MSG_DOCUMENT_FORMAT) << ": " << static_cast<int32_t>(format);
    e.raise();
  }
  ItlClDocumentModelABase* old = *defaultSlot(format);
  setDefaultModelLocal(nullptr, format);
  try {
    saveModelDir(iv_usModelCount);
  } catch (...) {
    setDefaultModelLocal(old, format);
    throw;
  }
}

ItlClDocumentModelABase* ItlClDocumentModels::getDocumentModel(
    char const* name, ItlEnDocumentFormat format) const {
  if (name == nullptr) return *defaultSlot(format);
  unsigned short position;
  if (!findModelIdx(name, format, position))
    raiseWithFirstLine(ITL_DMS_SOURCE, ItlEnReasonCode_Docmodel_model_unknown,
                       name);
  ensureModelLoaded(position);
  return iv_pstModels[position].model;
}

// ---------------------------------------------------------------------------
// The model file.

void ItlClDocumentModels::closeStream() const {
  if (iv_pModelFile != nullptr) std::fclose(iv_pModelFile);
  iv_pModelFile = nullptr;
  iv_stModelFileHeld = ItlStFileIdentity();
}

bool ItlClDocumentModels::openStream(struct stat* sb) const {
  if (iv_pModelFile != nullptr) return true;
  // Without waiting: a FIFO or device at the name is no model file, a
  // folder neither.
  struct stat own;
  struct stat& st = sb != nullptr ? *sb : own;
  int fd = cosOpenNoWait(getModelFileName(), O_RDONLY, 0, &st);
  if (fd >= 0 && !S_ISREG(st.st_mode)) {
    ::close(fd);
    fd = -1;
    errno = EISDIR;
  }
  iv_pModelFile = fd < 0 ? nullptr : fdopen(fd, "rb");
  if (iv_pModelFile == nullptr) {
    int const error = errno;
    if (fd >= 0) ::close(fd);
    errno = error;
    return false;
  }
  iv_stModelFileHeld = itlFileIdentityOf(st);
  return true;
}

void ItlClDocumentModels::openStreamForReading() const {
  if (!openStream())
    itlRaiseFileFailure(ITL_DMS_SOURCE, ItlEnReasonCode_Io_read_error,
                        getModelFileName(), errno);
}

bool ItlClDocumentModels::holdsModelFile(struct stat const& st) const {
  return iv_pModelFile != nullptr &&
         static_cast<uint64_t>(st.st_dev) == iv_stModelFileHeld.device &&
         static_cast<uint64_t>(st.st_ino) == iv_stModelFileHeld.inode;
}

void ItlClDocumentModels::ensureModelLoaded(unsigned short position) const {
  ItlClDocumentModelABase* model = iv_pstModels[position].model;
  if (model->isLoaded()) return;
  uint32_t offset = iv_pstModels[position].offset;
  // The last listed definition ends where an unread entry's begins, if
  // the directory did not load whole.
  uint32_t end = position + 1u < iv_usModelCount
                     ? iv_pstModels[position + 1].offset
                     : std::min(iv_uiModelFileSize,
                                iv_pstModels[position].unreadOffset);
  uint32_t length = end > offset ? end - offset : 0;
  itlModelTraceUInt("ItlClDocumentModels::ensureModelLoaded", "model index",
                    position);
  itlModelTraceUInt("ItlClDocumentModels::ensureModelLoaded",
                    "uiFilePos (model offset)", offset);
  itlModelTraceUInt("ItlClDocumentModels::ensureModelLoaded",
                    "uiModelDescriptionLength", length);
  openStreamForReading();
  if (std::fseek(iv_pModelFile, static_cast<long>(offset), SEEK_SET) != 0) {
    int const error = errno;
    closeStream();
    raiseWithFirstLine(ITL_DMS_SOURCE, ItlEnReasonCode_Io_read_error,
                       getModelFileName(), error);
  }
  auto* buffer = static_cast<char*>(CosClMemoryManager::allocate(length + 1));
  try {
    if (std::fread(buffer, 1, length, iv_pModelFile) != length) {
      // A file shorter than its directory says sets no errno.
      int const error = std::ferror(iv_pModelFile) != 0 ? errno : 0;
      closeStream();
      raiseWithFirstLine(ITL_DMS_SOURCE, ItlEnReasonCode_Io_read_error,
                         getModelFileName(), error);
    }
    buffer[length] = 0;
    model->loadFromBuffer(buffer, length);
  } catch (ItlClException& e) {
    CosClMemoryManager::free(buffer);
    if (e.getReasonCode() != ItlEnReasonCode_Io_read_error)
      model->addParsingContext(e);
    throw;
  } catch (...) {
    CosClMemoryManager::free(buffer);
    throw;
  }
  CosClMemoryManager::free(buffer);
}

// ---------------------------------------------------------------------------
// The directory.

void ItlClDocumentModels::saveModelDir(unsigned count) {
  std::string text = "<?xml version=\"1.0\"?> <";
  text += ITL_UTF8STR_MODEL_DIRECTORY_TAG;
  text += ">\n";
  for (unsigned i = 0; i < count; ++i) {
    ItlClDocumentModelABase const* m = iv_pstModels[i].model;
    ItlEnDocumentFormat format = m->getFormat();
    text += "<";
    text += ITL_UTF8STR_MODEL_ENTRY_TAG;
    text += " ";
    text += ITL_UTF8STR_PARAMETER_NAME;
    text += "=\"";
    appendEscaped(text, m->getName());
    text += "\" ";
    text += ITL_UTF8STR_PARAMETER_TYPE;
    text += "=\"";
    text += typeWord(format);
    text += "\" ";
    text += ITL_UTF8STR_PARAMETER_OFFSET;
    text += "=\"";
    text += std::to_string(iv_pstModels[i].offset);
    text += "\"";
    if (*defaultSlot(format) == m) {
      text += " ";
      text += ITL_UTF8STR_PARAMETER_ISDEFAULT;
      text += "=\"1\"";
    }
    text += "/>\n";
  }
  text += "</";
  text += ITL_UTF8STR_MODEL_DIRECTORY_TAG;
  text += ">\n";

  // Temporary file, fsync, rename over the directory, directory fsync.
  CosClFilename temp = getDirTempFileName();
  CosClFilename dir = getModelDirFileName();
  int fd = -1;
  if (itlFileOpRefused("write", temp) ||
      (fd = voz_openAnew(temp, O_WRONLY, 0660)) < 0)
    raiseWithFirstLine(ITL_DMS_SOURCE, ItlEnReasonCode_Io_open_error, dir,
                       errno);
  bool ok = writeAll(fd, text.data(), text.size()) &&
            !itlFileOpRefused("fsync", temp) && ::fsync(fd) == 0;
  int error = ok ? 0 : errno;
  bool closed = ::close(fd) == 0;
  if (ok && !closed) error = errno;
  if (!ok || !closed) {
    ::unlink(temp);
    raiseWithFirstLine(ITL_DMS_SOURCE,
                       ok ? ItlEnReasonCode_Io_close_error
                          : ItlEnReasonCode_Io_write_error,
                       dir, error);
  }
  if (itlFileOpRefused("rename", dir) || std::rename(temp, dir) != 0) {
    error = errno;
    ::unlink(temp);
    raiseWithFirstLine(ITL_DMS_SOURCE, ItlEnReasonCode_Io_write_error, dir,
                       error);
  }
  iv_clDirVersion.noteWritten(dir, text);
  if (!itlSyncParentDirectory(dir))
    raiseWithFirstLine(ITL_DMS_SOURCE, ItlEnReasonCode_Io_write_error, dir,
                       errno);
}

void ItlClDocumentModels::parseModelDir(std::string const& bytes) {
  XML_Parser parser = itlExpatCreateParser(ITL_UTF8STR_UTF8);
  if (parser == nullptr)
    itlExpatRaiseNoParser(ITL_DMS_SOURCE, ItlEnErrorAction_Inform);
  ItlClExpatGuard guard(parser);
  XML_SetUserData(parser, this);
  XML_SetElementHandler(parser, &itlModelDirParserStartElement, nullptr);
  iv_bDirRootSeen = false;
  iv_bDirFailed = false;
  iv_pclDirGuard = &guard;

  bool parsed = true;
  for (size_t at = 0; parsed && at < bytes.size(); at += kDirReadBlock) {
    size_t const got = std::min<size_t>(kDirReadBlock, bytes.size() - at);
    parsed = XML_Parse(parser, bytes.data() + at, static_cast<int>(got),
                       XML_FALSE) == XML_STATUS_OK;
  }
  if (parsed) parsed = XML_Parse(parser, nullptr, 0, XML_TRUE) == XML_STATUS_OK;
  iv_pclDirGuard = nullptr;
  if (guard.failed()) {  // memory, or the warning threshold, in the handler
    XML_ParserFree(parser);
    guard.rethrowIfFailed();
  }
  if (!parsed) {
    bool outOfMemory = itlExpatOutOfMemory(parser);
    ItlEnReasonCode reason =
        ItlClXmlPInterface::getItlReasonCodeForXmlPRc(XML_GetErrorCode(parser));
    XML_ParserFree(parser);
    if (outOfMemory) itlExpatRaiseOutOfMemory(ITL_DMS_SOURCE);
    itlRaise(ITL_DMS_SOURCE, reason);
  }
  XML_ParserFree(parser);
}

void ItlClDocumentModels::startElement(char const* element,
                                       char const** attributes) {
  if (iv_bDirFailed) {
    noteUnreadEntry(element, attributes);
    return;
  }
  try {
    if (!iv_bDirRootSeen) {
      if (std::strcmp(element, ITL_UTF8STR_MODEL_DIRECTORY_TAG) != 0)
        itlRaise(ITL_DMS_SOURCE, ItlEnReasonCode_Docmodel_mdx_file_corrupted);
      iv_bDirRootSeen = true;
      return;
    }
    if (std::strcmp(element, ITL_UTF8STR_MODEL_ENTRY_TAG) != 0)
      itlRaise(ITL_DMS_SOURCE, ItlEnReasonCode_Docmodel_mdx_file_corrupted);
    readEntry(attributes);
  } catch (ItlClException const& e) {
    iv_bDirFailed = true;
    noteUnreadEntry(element, attributes);
    warnDirNotWhole(e.getSourceFile(), e.getReasonCode());
  } catch (CosClException const&) {
    // Memory ran out: no bad entry, so the load fails (the guard keeps the
    // exception until Expat has returned) instead of going on with a
    // table that misses this entry and those after it.
    iv_bDirFailed = true;
    throw;
  } catch (...) {
    iv_bDirFailed = true;
    noteUnreadEntry(element, attributes);
    warnDirNotWhole(
        "source/itl_dl/itl_documentmodels:" COS_STRINGIFY(__LINE__),
        ItlEnReasonCode_Docmodel_mdx_file_corrupted);
  }
}

void ItlClDocumentModels::warnDirNotWhole(char const* origin,
                                          ItlEnReasonCode reason) {
  // A warning: the index loads with the models before the bad entry. The
  // recording throws only when the warning threshold is reached; the
  // guard then carries that out of Expat and the load fails.
  iv_rclErrorInfo.resetContext(nullptr);
  iv_rclErrorInfo.context(ITL_MSG_FILE_NAME)
      << ": " << getModelDirFileName().getAsCString();
  iv_rclErrorInfo.setError(origin, reason, ItlEnReturnCode_Warning,
                           ItlEnErrorAction_Inform);
}

void ItlClDocumentModels::noteUnreadEntry(char const* element,
                                          char const** attributes) noexcept {
  if (std::strcmp(element, ITL_UTF8STR_MODEL_ENTRY_TAG) != 0) return;
  for (char const** a = attributes; a[0] != nullptr; a += 2) {
    uint32_t at;
    if (std::strcmp(a[0], ITL_UTF8STR_PARAMETER_OFFSET) != 0 ||
        !readOffset(a[1], at))
      continue;
    // The listed entry just below: the last one with a lower offset (the
    // offsets rise). Not only the last listed entry: the load drops those
    // past the end of the model file, and the one before them is then the
    // last and ends at this offset.
    unsigned low = 0, high = iv_usModelCount;
    while (low < high) {
      unsigned mid = low + (high - low) / 2;
      if (iv_pstModels[mid].offset < at) low = mid + 1;
      else high = mid;
    }
    if (low == 0) continue;
    uint32_t& unread = iv_pstModels[low - 1].unreadOffset;
    unread = std::min(unread, at);
  }
}

void ItlClDocumentModels::readEntry(char const** attributes) {
  char const* name = nullptr;
  bool haveType = false;
  bool haveOffset = false;
  bool isDefault = false;
  ItlEnDocumentFormat format = ItlEnDocumentFormat_Text;
  uint32_t offset = 0;
  for (char const** a = attributes; a[0] != nullptr; a += 2) {
    char const* key = a[0];
    char const* value = a[1];
    if (std::strcmp(key, ITL_UTF8STR_PARAMETER_NAME) == 0) {
      name = value;
    } else if (std::strcmp(key, ITL_UTF8STR_PARAMETER_TYPE) == 0) {
      switch (value[0]) {
        case 'G': format = ItlEnDocumentFormat_Structured; break;
        case 'H': format = ItlEnDocumentFormat_Html; break;
        case 'X': format = ItlEnDocumentFormat_Xml; break;
        case 'I': format = ItlEnDocumentFormat_Inso; break;
        default:
          itlRaise(ITL_DMS_SOURCE, ItlEnReasonCode_Docmodel_mdx_file_corrupted);
      }
      haveType = true;
    } else if (std::strcmp(key, ITL_UTF8STR_PARAMETER_OFFSET) == 0) {
      if (!readOffset(value, offset))
        itlRaise(ITL_DMS_SOURCE, ItlEnReasonCode_Docmodel_mdx_file_corrupted);
      haveOffset = true;
    } else if (std::strcmp(key, ITL_UTF8STR_PARAMETER_ISDEFAULT) == 0) {
      if (value[0] != '1')
        itlRaise(ITL_DMS_SOURCE, ItlEnReasonCode_Docmodel_mdx_file_corrupted);
      isDefault = true;
    } else {
      itlRaise(ITL_DMS_SOURCE, ItlEnReasonCode_Docmodel_mdx_file_corrupted);
    }
  }
  if (name == nullptr || !haveType || !haveOffset)
    itlRaise(ITL_DMS_SOURCE, ItlEnReasonCode_Docmodel_mdx_file_corrupted);
  // Offsets rise strictly; anything else cannot come from the writer.
  if (iv_usModelCount != 0 &&
      offset <= iv_pstModels[iv_usModelCount - 1].offset)
    itlRaise(ITL_DMS_SOURCE, ItlEnReasonCode_Docmodel_mdx_file_corrupted);
  if (iv_usModelArrayCapacity <= iv_usModelCount) enlargeArray();
  ItlClDocumentModelABase* model = createModel(format, name);
  iv_pstModels[iv_usModelCount].model = model;
  iv_pstModels[iv_usModelCount].offset = offset;
  iv_pstModels[iv_usModelCount].unreadOffset = kNoUnreadOffset;
  model->setTablePosition(iv_usModelCount);
  ++iv_usModelCount;
  if (isDefault) setDefaultModelLocal(model, format);
}

// ---------------------------------------------------------------------------
// Events.

void ItlClDocumentModels::init() {
  readListing();
  loadDefaults();
}

void ItlClDocumentModels::refresh() {
  if (catchUp()) loadDefaults();
}

void ItlClDocumentModels::loadDefaults() {
  // No model listed (no directory, or an empty one): nothing to read.
  if (iv_usModelCount == 0) return;
  // Held since the table was read (readListing), unless a failed read
  // closed it.
  openStreamForReading();
  static char const* const kLabels[] = {
      "load default GPP model", "load default HTML model",
      "load default XML model", "load default INSO model"};
  ItlClDocumentModelABase* defaults[] = {iv_pclDefaultGpp, iv_pclDefaultHtml,
                                         iv_pclDefaultXml, iv_pclDefaultInso};
  for (unsigned i = 0; i < 4; ++i) {
    if (defaults[i] == nullptr) continue;
    itlModelTraceText("ItlClDocumentModels::init", kLabels[i],
                      defaults[i]->getName());
    ensureModelLoaded(defaults[i]->getTablePosition());
  }
}

void ItlClDocumentModels::dropLastEntry() {
  Entry& last = iv_pstModels[--iv_usModelCount];
  ItlClDocumentModelABase* const* slot = defaultSlot(last.model->getFormat());
  if (*slot == last.model) setDefaultModelLocal(nullptr, last.model->getFormat());
  delete last.model;
  last.model = nullptr;
}

bool ItlClDocumentModels::holdsZeroByte(uint32_t from, uint32_t to) const {
  int const fd = fileno(iv_pModelFile);
  CosClFilename const file = getModelFileName();
  char block[kDirReadBlock];
  bool zero = false;
  while (!zero && from < to) {
    size_t want = std::min<size_t>(sizeof block, to - from);
    ssize_t got = ::pread(fd, block, want, static_cast<off_t>(from));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      // A file shorter than its size a moment ago sets no errno.
      int const error = got < 0 ? errno : 0;
      raiseWithFirstLine(ITL_DMS_SOURCE, ItlEnReasonCode_Io_read_error, file,
                         error);
    }
    zero = std::memchr(block, 0, static_cast<size_t>(got)) != nullptr;
    from += static_cast<uint32_t>(got);
  }
  return zero;
}

void ItlClDocumentModels::readListing() {
  closeStream();
  freeArray();
  iv_uiModelFileSize = iv_uiModelFileLength = 0;
  iv_bDirFailed = false;
  CosClFilename dir = getModelDirFileName();
  // The bytes of one read, parsed, and the identity of the file they came
  // from. A directory that may be there is not taken for an empty store;
  // a FIFO or device at its name is no directory (EINVAL).
  ItlStFileRead read;
  if (!ItlClFileVersion::read(dir, read)) {
    int const error = errno;
    if (error != ENOENT && error != ENOTDIR)
      raiseWithFirstLine(ITL_DMS_SOURCE, ItlEnReasonCode_Io_read_error, dir,
                         error);
    iv_clDirVersion.noteMissing();
    return;
  }
  // Until the read is whole no directory is this store's.
  iv_clDirVersion.forget();
  parseModelDir(read.content);
  iv_clDirVersion.note(read);
  // The model file opened once and held from here on (openStream): what
  // is read of it is the file looked at, and a catch-up tells it by the
  // descriptor's inode, which no other file can take.
  CosClFilename file = getModelFileName();
  struct stat st;
  if (!openStream(&st))
    raiseWithFirstLine(ITL_DMS_SOURCE, ItlEnReasonCode_Io_read_error, file,
                       errno);
  if (st.st_size >= static_cast<off_t>(kMaxModelFileSize))
    raiseWithFirstLine(ITL_DMS_SOURCE,
                       ItlEnReasonCode_Docmodel_mox_file_corrupted, file);
  iv_uiModelFileSize = iv_uiModelFileLength = static_cast<uint32_t>(st.st_size);
  // Entries at or past the end were listed by an add that did not finish.
  while (iv_usModelCount != 0 &&
         iv_pstModels[iv_usModelCount - 1].offset >= iv_uiModelFileSize)
    dropLastEntry();
  // So was the last one when its definition holds a zero byte, which no
  // definition holds: a power cut before the add's fsync can leave the
  // model file at its new size holding zeros (a file system that writes
  // sizes before data: ext4 data=writeback, XFS). The add had not
  // returned, so the model is not there; the next add writes over the
  // zeros and cuts the file at its own end. (Only the last add can be
  // unfinished: each add syncs the file before it returns.)
  if (!iv_bDirFailed && iv_usModelCount != 0) {
    uint32_t const offset = iv_pstModels[iv_usModelCount - 1].offset;
    if (holdsZeroByte(offset, iv_uiModelFileSize)) {
      dropLastEntry();
      iv_uiModelFileSize = offset;
    }
  }
  // Without a model nothing tells one file from another: not held.
  if (iv_usModelCount == 0) closeStream();
  itlModelTraceUInt("ItlClDocumentModels::init", "iv_uiModelFileSize",
                    iv_uiModelFileSize);
}

bool ItlClDocumentModels::catchUp() {
  // A look that fails is no "unchanged" (nor "gone"): it raises.
  struct stat st;
  // The model file is the one the table was read from: the file held open
  // (whose inode no other file can take), at the size accounted for. The
  // directory is the version read or written last (ItlClFileVersion: its
  // identity, and its bytes while that is not settled).
  bool const modelsSeen =
      itlIsThere(ITL_DMS_SOURCE, getModelFileName(), true, &st)
          ? static_cast<uint64_t>(st.st_size) == iv_uiModelFileLength &&
                (iv_usModelCount == 0 || holdsModelFile(st))
          : iv_uiModelFileLength == 0;
  CosClFilename const dir = getModelDirFileName();
  int error = 0;
  if (modelsSeen &&
      iv_clDirVersion.isCurrent(
          dir, itlFileIdentityChecked(ITL_DMS_SOURCE, dir), &error))
    return false;
  if (error != 0)
    raiseWithFirstLine(ITL_DMS_SOURCE, ItlEnReasonCode_Io_read_error, dir,
                       error);
  ItlClDocumentModels fresh(iv_rclLocation, iv_rclErrorInfo);
  fresh.readListing();
  // Everything that may fail before anything here changes.
  iv_apclRetired.reserve(iv_apclRetired.size() + iv_usModelCount);
  // The entries both tables begin with keep this store's objects (a
  // loaded model stays loaded) while the model file is the one they were
  // read from, which adds only ever grow; a model file made again (the
  // index destroyed and created) may hold other definitions at the same
  // offsets. The rest of this table is retired.
  bool const sameModelFile =
      iv_pModelFile != nullptr && fresh.iv_pModelFile != nullptr &&
      fresh.iv_stModelFileHeld.device == iv_stModelFileHeld.device &&
      fresh.iv_stModelFileHeld.inode == iv_stModelFileHeld.inode;
  unsigned same = 0;
  while (sameModelFile && same < iv_usModelCount &&
         same < fresh.iv_usModelCount) {
    Entry const& mine = iv_pstModels[same];
    Entry const& theirs = fresh.iv_pstModels[same];
    if (mine.offset != theirs.offset ||
        mine.model->getFormat() != theirs.model->getFormat() ||
        std::strcmp(mine.model->getName(), theirs.model->getName()) != 0)
      break;
    ++same;
  }
  ItlClDocumentModelABase* defaults[4];
  for (unsigned f = 0; f < 4; ++f) {
    static ItlEnDocumentFormat const kFormats[] = {
        ItlEnDocumentFormat_Structured, ItlEnDocumentFormat_Html,
        ItlEnDocumentFormat_Xml, ItlEnDocumentFormat_Inso};
    defaults[f] = *fresh.defaultSlot(kFormats[f]);
    if (defaults[f] == nullptr) continue;
    unsigned short const at = defaults[f]->getTablePosition();
    if (at < same) defaults[f] = iv_pstModels[at].model;
  }
  for (unsigned i = 0; i < same; ++i) {
    delete fresh.iv_pstModels[i].model;
    fresh.iv_pstModels[i].model = iv_pstModels[i].model;
  }
  for (unsigned i = same; i < iv_usModelCount; ++i)
    iv_apclRetired.push_back(iv_pstModels[i].model);
  closeStream();
  if (iv_pstModels != nullptr) CosClMemoryManager::free(iv_pstModels);
  iv_pstModels = fresh.iv_pstModels;
  iv_usModelArrayCapacity = fresh.iv_usModelArrayCapacity;
  iv_usModelCount = fresh.iv_usModelCount;
  iv_pclDefaultGpp = defaults[0];
  iv_pclDefaultHtml = defaults[1];
  iv_pclDefaultXml = defaults[2];
  iv_pclDefaultInso = defaults[3];
  iv_uiModelFileSize = fresh.iv_uiModelFileSize;
  iv_uiModelFileLength = fresh.iv_uiModelFileLength;
  iv_bDirFailed = fresh.iv_bDirFailed;
  iv_clDirVersion = fresh.iv_clDirVersion;
  // The model file the fresh table was read from is held from here on.
  iv_pModelFile = fresh.iv_pModelFile;
  iv_stModelFileHeld = fresh.iv_stModelFileHeld;
  fresh.iv_pModelFile = nullptr;
  fresh.iv_pstModels = nullptr;
  fresh.iv_usModelArrayCapacity = fresh.iv_usModelCount = 0;
  fresh.iv_pclDefaultGpp = fresh.iv_pclDefaultHtml = fresh.iv_pclDefaultXml =
      fresh.iv_pclDefaultInso = nullptr;
  return true;
}

void ItlClDocumentModels::create() {
  closeStream();
  CosClFilename file = getModelFileName();
  int fd = -1;
  if (itlFileOpRefused("write", file) ||
      (fd = voz_openAnew(file, O_WRONLY, 0660)) < 0)
    raiseWithFirstLine(ITL_DMS_SOURCE, ItlEnReasonCode_Io_write_error, file,
                       errno);
  if (::close(fd) != 0)
    raiseWithFirstLine(ITL_DMS_SOURCE, ItlEnReasonCode_Io_write_error, file,
                       errno);
  freeArray();
  iv_uiModelFileSize = iv_uiModelFileLength = 0;
  iv_bDirFailed = false;
  saveModelDir(0);
}

void ItlClDocumentModels::onIndexFileCreate() { create(); }

void ItlClDocumentModels::onIndexFileInit() { init(); }

void ItlClDocumentModels::onIndexFileDestroy() {
  closeStream();
  freeArray();
  iv_uiModelFileSize = iv_uiModelFileLength = 0;
  iv_bDirFailed = false;
  iv_clDirVersion.noteMissing();
  // A file that may be there is not taken for gone.
  for (CosClFilename const& name :
       {getDirTempFileName(), getModelFileName(), getModelDirFileName()})
    if (itlIsThere(ITL_DMS_SOURCE, name)) indexFileDelete(name);
}

void ItlClDocumentModels::onIndexFileRename(char const* newIndexName) {
  closeStream();
  CosClLocation const& d = iv_rclLocation.getIndexDirectory();
  indexFileRename(getModelFileName(),
                  CosClFilename(d, newIndexName, ITL_MODEL_FILE_EXTENSION));
  indexFileRename(getModelDirFileName(),
                  CosClFilename(d, newIndexName,
                                ITL_MODEL_DIRECTORY_FILE_EXTENSION));
}

