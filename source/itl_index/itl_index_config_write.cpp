// itl_index_config_write.cpp: ItlClIndexConfig::writeAsR3File, the writer
// of the ".ini" file in the current layout, as a commit.
//
// The file is formatted in memory first (formatAsR3) through the services
// library's ini writer, so that every line can be checked against the
// reader's limit (1023 characters) before anything reaches the disk. Then:
//   1. "<name>.ini.tmp" in the index directory is removed when left over,
//      created exclusively, written, given the old file's mode (0660 when
//      there is none) and fsynced;
//   2. it is renamed over "<name>.ini";
//   3. the index directory is fsynced.
// A crash before step 2 leaves the old file (and a temporary that the next
// write removes); after it, the new one. writePrepared does step 1 alone
// into "<name>.#in", for a commit whose mark renames it with other files. Every step asks the file-operation
// test hook first (itl_file_util.hpp).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>

#include "cos_file_maker.hpp"
#include "cos_inifile.hpp"
#include "cos_inifilesave.hpp"
#include "itl_error.hpp"
#include "itl_file_identity.hpp"
#include "itl_file_look.hpp"
#include "itl_file_util.hpp"
#include "itl_index_config.hpp"
#include "itl_index_files.h"
#include "itl_index_location.hpp"
#include "itl_message_labels.hpp"
#include "itl_voz_interface.hpp"

#define ITL_CONFIG_WRITE_POS \
  ITL_SOURCE("source/itl_index/itl_index_config_write")

namespace {

[[noreturn]] void raiseWrite(char const* origin, unsigned line,
                             char const* file, char const* key) {
  ItlClException e(origin, line, ItlEnReasonCode_Io_write_error);
  e.context(ITL_MSG_FILE_NAME) << ": " << file;
  if (key != nullptr) e.context(ITL_MSG_OPTION) << ": " << key;
  e.raise();
}

// Writes all of `data`; false with errno on failure (a write that takes
// nothing is a full disk, ENOSPC).
bool writeAll(int fd, char const* data, size_t size) {
  while (size > 0) {
    ssize_t done = write(fd, data, size);
    if (done < 0 && errno == EINTR) continue;
    if (done == 0) errno = ENOSPC;
    if (done <= 0) return false;
    data += done;
    size -= static_cast<size_t>(done);
  }
  return true;
}

}  // namespace

void ItlClIndexConfig::saveOptionBool(CosClIniFileSave& save,
                                      std::ostream& out, char const* key,
                                      bool value) const {
  if (!save.saveOptionBool(out, key, value))
    raiseWrite(ITL_CONFIG_WRITE_POS, iv_clFileName, key);
}

void ItlClIndexConfig::saveOptionLong(CosClIniFileSave& save,
                                      std::ostream& out, char const* key,
                                      int32_t value) const {
  if (!save.saveOption(out, key, static_cast<int>(value)))
    raiseWrite(ITL_CONFIG_WRITE_POS, iv_clFileName, key);
}

void ItlClIndexConfig::saveOptionBlockSize(CosClIniFileSave& save,
                                           std::ostream& out,
                                           int32_t size) const {
  char const* text = size == 4    ? "SMALL"
                     : size == 8  ? "MEDIUM"
                     : size == 16 ? "LARGE"
                                  : nullptr;
  if (text == nullptr) {
    ItlClException e(ITL_CONFIG_WRITE_POS,
                     ItlEnReasonCode_Index_ini_file_invalid_option_data);
    e.context(ITL_MSG_OPTION) << ": BlockSize";
    e.raise();
  }
  save.saveOption(out, "BlockSize", text);
}

void ItlClIndexConfig::formatAsR3(std::ostream& out) const {
  static char const kPools[4][28] = {
      "MemoryPoolUpdateInitialSize", "MemoryPoolUpdateGrowthSize",
      "MemoryPoolSearchInitialSize", "MemoryPoolSearchGrowthSize"};
  CosClIniFileSave save(iv_clFileName);  // formats only; writes into `out`
  auto text = [&](char const* key, char const* value) {
    if (value != nullptr && *value != '\0') save.saveOption(out, key, value);
  };
  save.saveSection(out, "IndexId");
  save.saveOption(out, "Version", "4.6");
  // The reading the index is read in: a file without a record gets the
  // decided one (0 only where none was decided: a record of none).
  saveOptionLong(save, out, "CharacterReading", getReadingToRecord());

  save.saveSection(out, "Index");
  saveOptionBool(save, out, "RespectCase", iv_bRespectCase);
  saveOptionBool(save, out, "DocumentIDMapping", iv_bDocumentIdMapping);
  saveOptionLong(save, out, "MaxDocumentIDLength", iv_usMaxDocIdLength);
  saveOptionLong(save, out, "DocumentIDSizeIsFix", iv_bDocIdSizeIsFix ? 1 : 0);
  saveOptionLong(save, out, "MaskResolutionLimit", iv_iMaskResolutionLimit);
  saveOptionBool(save, out, "UmlautNormalization", iv_bUmlautNormalization);
  saveOptionBool(save, out, "AccentRemoval", iv_bAccentRemoval);
  switch (iv_enUnicodeNormalization) {
    case ItlEnUnicodeNormalization_None: text("UnicodeNormalization", "NONE"); break;
    case ItlEnUnicodeNormalization_NFC: text("UnicodeNormalization", "NFC"); break;
    case ItlEnUnicodeNormalization_NFKC: text("UnicodeNormalization", "NFKC"); break;
  }
  saveOptionBool(save, out, "SeparateParagraphs", iv_bSeparateParagraphs);
  text("ResourceLocation", iv_clResourceLocation.getAsCString());
  text("FormatConverterLocation", iv_szFormatConverterLocation);
  // 0 (never set, as after loadR1) writes no line, so 4004 applies.
  if (iv_iFallbackFormat >= 1000 && iv_iFallbackFormat <= 5015)
    saveOptionLong(save, out, "FormatConverterFallbackFormat",
                   iv_iFallbackFormat);
  for (unsigned i = 0; i < 4; ++i)
    saveOptionLong(save, out, kPools[i],
                   static_cast<int32_t>(iv_auiPools[i] / 1024u));

  save.saveSection(out, "IndexV4");
  saveOptionBool(save, out, "DeleteStopwords", iv_bDeleteStopwords);
  saveOptionBool(save, out, "UseAlternateTerritoriesForStopwordFiles",
                 iv_bUseAltTerritories);
  if (isStopwordLanguageKnown()) {
    char code[CosClLanguage::EXTRACT_BUFFER_SIZE];
    text("StopwordLanguage", iv_clStopwordLanguage.extractShortCode(code));
  } else {
    text("StopwordLanguage", iv_szStopwordLanguageText);  // as read
  }
  saveOptionBool(save, out, "SeparateSentences", iv_bSeparateSentences);
  saveOptionBool(save, out, "TreatNumbersAsWords", iv_bNumbersAsWords);
  std::string alphanum(iv_acAlphanum, iv_uiAlphanumCount);
  text("AdditionalAlphanumCharacters", alphanum.c_str());
  if (iv_iBlockThreshold == 0) {
    save.saveOption(out, "BlockMode", "OFF");
    save.saveOption(out, "BlockThreshold", 0,
                    "special value: never use block pos. index");
    save.saveOption(out, "BlockSize", static_cast<int>(iv_iBlockSize),
                    "ignored since block mode is off");
  } else {
    save.saveOption(out, "BlockMode", iv_iBlockThreshold == 1 ? "ON" : "DYNAMIC");
    if (iv_iBlockThreshold == 1)
      save.saveOption(out, "BlockThreshold", 1,
                      "special value: always use block pos. index");
    else
      saveOptionLong(save, out, "BlockThreshold", iv_iBlockThreshold);
    saveOptionBlockSize(save, out, iv_iBlockSize);
  }
  saveOptionLong(save, out, "PoolSize",
                 static_cast<int32_t>(iv_uiPoolSize / 1024u));
  saveOptionLong(save, out, "PoolSizeDelta",
                 static_cast<int32_t>(iv_uiPoolSizeDelta / 1024u));
  out.flush();
}

namespace {

// The settings as writeAsR3File writes them; 112 for a line the reader
// would refuse (more than COS_INIFILE_LINE_MAX characters).
std::string formatChecked(ItlClIndexConfig const& config) {
  std::ostringstream formatted;
  config.formatAsR3(formatted);
  std::string content = formatted.str();
  size_t start = 0;
  while (start < content.size()) {
    size_t end = content.find('\n', start);
    if (end == std::string::npos) end = content.size();
    if (end - start > COS_INIFILE_LINE_MAX) {
      std::string line = content.substr(start, end - start);
      std::string key = line.substr(0, line.find('\t'));
      ItlClException e(ITL_CONFIG_WRITE_POS,
                       ItlEnReasonCode_Index_ini_file_invalid_option_data);
      e.context(ITL_MSG_OPTION) << ": " << key;
      e.raise();
    }
    start = end + 1;
  }
  return content;
}

// Writes `content` to `path` (created exclusively with `mode` less the
// umask: the caller removed a leftover) and fsyncs it. False on failure, with errno
// the one of the call that failed and nothing left at `path`.
bool writeSynced(std::string const& content, std::string const& path,
                 mode_t mode) {
  if (itlFileOpRefused("write", path.c_str())) return false;
  // Made for another user's index: given to its owner (cos_file_maker.hpp).
  int fd = cosOpenMade(path.c_str(), O_WRONLY, mode);
  // Removed just before: what stands there now another put there.
  if (fd < 0 && (errno == EEXIST || errno == ELOOP))
    itlRaiseNotTheIndexs(ITL_CONFIG_WRITE_POS, path.c_str(), errno);
  if (fd < 0) return false;
  bool ok = writeAll(fd, content.data(), content.size()) &&
            !itlFileOpRefused("fsync", path.c_str()) && fsync(fd) == 0;
  int error = ok ? 0 : errno;
  if (close(fd) != 0 && ok) {
    ok = false;
    error = errno;
  }
  if (!ok) {
    unlink(path.c_str());
    errno = error;
  }
  return ok;
}

}  // namespace

mode_t ItlClIndexConfig::fileMode() const {
  // The mode of the file there; a look that fails raises 16.
  struct stat old;
  if (itlIsThere(ITL_CONFIG_WRITE_POS, iv_clFileName.getAsCString(), true,
                 &old))
    return old.st_mode & 07777;
  return 0660;
}

void ItlClIndexConfig::noteFileCurrent() const {
  ItlStFileRead read;
  // Nothing known of a file that cannot be read: the next look finds it
  // changed and reads it again, and that read says what is wrong.
  if (ItlClFileVersion::read(iv_clFileName.getAsCString(), read))
    iv_clFileVersion.note(read);
  else
    iv_clFileVersion.forget();
  iv_bFileIdentityKnown = true;
  iv_bUnwritten = false;
  // Every writer of the file writes the reading the index is read in.
  iv_ucCharacterReading = getReadingToRecord();
  iv_usFileMaxDocIdLength = iv_usMaxDocIdLength;
  iv_bFileDocIdSizeIsFix = iv_bDocIdSizeIsFix;
}

bool ItlClIndexConfig::isFileReplaced() const {
  // One stat while the identity is settled; within the clock's
  // granularity (a create again, or a configuration write, within the
  // same second on a file system of whole seconds, with the inode used
  // again and the same size) the bytes decide. A read that fails reads
  // the file again, which then says what is wrong.
  char const* name = iv_clFileName.getAsCString();
  return iv_bFileIdentityKnown &&
         !iv_clFileVersion.isCurrent(name, itlFileIdentity(name));
}

void ItlClIndexConfig::writeAsR3File() const {
  replaceFile(formatChecked(*this));
}

namespace {

// The configuration `name` is no longer the file the handle read: 16 when
// the look failed (`error`), else the version conflict.
[[noreturn]] void raiseChangedConfig(char const* name, int error) {
  if (error != 0)
    itlRaiseFileFailure(ITL_CONFIG_WRITE_POS, ItlEnReasonCode_Io_open_error,
                        name, error);
  ItlClException e(ITL_CONFIG_WRITE_POS,
                   ItlEnReasonCode_Version_conflict_detected);
  e.context(ITL_MSG_CONTEXT) << ": the configuration file was changed by "
                              "another writer since this index handle read it";
  e.context(ITL_MSG_FILE_NAME) << ": " << name;
  e.raise();
}

}  // namespace

std::string ItlClIndexConfig::recordedText() const {
  char const* name = iv_clFileName.getAsCString();
  ItlStFileRead read;
  if (!ItlClFileVersion::read(name, read))
    itlRaiseFileFailure(ITL_CONFIG_WRITE_POS, ItlEnReasonCode_Io_open_error,
                        name, errno != 0 ? errno : EAGAIN);
  int error = 0;
  if (iv_bFileIdentityKnown &&
      !iv_clFileVersion.isCurrent(name, read.identity, &error)) {
    raiseChangedConfig(name, error);
  }
  return itlWithReadingRecorded(read.content, iv_ucDecidedReading, false);
}

void itlRecordReadingInFile(char const* path, uint8_t reading) {
  ItlStFileRead read;
  if (!ItlClFileVersion::read(path, read))
    itlRaiseFileFailure(ITL_CONFIG_WRITE_POS, ItlEnReasonCode_Io_open_error,
                        path, errno != 0 ? errno : EAGAIN);
  std::string const content = itlWithReadingRecorded(read.content, reading, false);
  std::string const temporary = std::string(path) + ".tmp";
  if (!itlFileOpRefused("unlink", temporary.c_str()))
    unlink(temporary.c_str());  // a leftover of an interrupted write
  struct stat old;
  mode_t const mode = stat(path, &old) == 0 ? (old.st_mode & 07777) : 0660;
  if (!writeSynced(content, temporary, mode))
    itlRaiseFileFailure(ITL_CONFIG_WRITE_POS, ItlEnReasonCode_Io_write_error,
                        path, errno);
  if (itlFileOpRefused("rename", path) ||
      std::rename(temporary.c_str(), path) != 0) {
    int const error = errno;
    unlink(temporary.c_str());
    itlRaiseFileFailure(ITL_CONFIG_WRITE_POS, ItlEnReasonCode_Io_write_error,
                        path, error);
  }
  if (!itlSyncParentDirectory(path))
    itlRaiseFileFailure(ITL_CONFIG_WRITE_POS, ItlEnReasonCode_Io_write_error,
                        path, errno);
}

void ItlClIndexConfig::writeRecorded() {
  if (!needsReadingRecord()) return;
  replaceFile(recordedText());
}

void ItlClIndexConfig::writePreparedRecord() const {
  std::string const content = recordedText();
  std::string path = preparedPath();
  unlink(path.c_str());  // a leftover of a commit that never happened
  if (!writeSynced(content, path, fileMode()))
    itlRaiseFileFailure(ITL_CONFIG_WRITE_POS, ItlEnReasonCode_Io_write_error,
                        path.c_str(), errno);
}

void ItlClIndexConfig::replaceFile(std::string const& content) const {
  char const* name = iv_clFileName.getAsCString();
  // A look that fails raises 16, rather than passing for a file another
  // writer replaced; an identity taken within the clock's granularity is
  // checked by the bytes (isFileReplaced).
  int error = 0;
  if (iv_bFileIdentityKnown &&
      !iv_clFileVersion.isCurrent(
          name, itlFileIdentityChecked(ITL_CONFIG_WRITE_POS, name), &error)) {
    raiseChangedConfig(name, error);
  }
  std::string const temporary =
      CosClFilename(getIndexLocation().getIndexDirectory(),
                    getIndexLocation().getIndexName(),
                    ITL_INDEX_CONFIG_TEMP_SUFFIX)
          .getAsCString();
  if (!itlFileOpRefused("unlink", temporary.c_str()))
    unlink(temporary.c_str());  // a leftover of an interrupted write
  // Each failure names the errno of the call that failed (28 for a full
  // disk): "File name: <name>.ini (<errno>)".
  if (!writeSynced(content, temporary, fileMode()))
    itlRaiseFileFailure(ITL_CONFIG_WRITE_POS, ItlEnReasonCode_Io_write_error,
                        name, errno);
  if (itlFileOpRefused("rename", name) ||
      std::rename(temporary.c_str(), name) != 0) {
    int const error = errno;
    unlink(temporary.c_str());
    itlRaiseFileFailure(ITL_CONFIG_WRITE_POS, ItlEnReasonCode_Io_write_error,
                        name, error);
  }
  noteFileCurrent();
  if (!itlSyncParentDirectory(name))
    itlRaiseFileFailure(ITL_CONFIG_WRITE_POS, ItlEnReasonCode_Io_write_error,
                        name, errno);
}

std::string ItlClIndexConfig::preparedPath() const {
  return CosClFilename(getIndexLocation().getIndexDirectory(),
                       getIndexLocation().getIndexName(), PREPARED_SUFFIX)
      .getAsCString();
}

void ItlClIndexConfig::writePrepared() const {
  std::string content = formatChecked(*this);
  std::string path = preparedPath();
  unlink(path.c_str());  // a leftover of a commit that never happened
  if (!writeSynced(content, path, fileMode()))
    itlRaiseFileFailure(ITL_CONFIG_WRITE_POS, ItlEnReasonCode_Io_write_error,
                        path.c_str(), errno);
}

void ItlClIndexConfig::onIndexFileDropPrepared() {
  unlink(preparedPath().c_str());
}
