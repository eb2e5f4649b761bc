// itl_index_config.cpp: ItlClIndexConfig: settings, index-file events and
// the reader of the ".ini" file. The writer is itl_index_config_write.cpp,
// the first-release reader itl_config_r1.cpp.
#include "itl_index_config.hpp"

#include <strings.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include "cos_inifile.hpp"
#include "files/voz_records.hpp"
#include "itl_error.hpp"
#include "itl_file_look.hpp"
#include "itl_file_util.hpp"
#include "itl_index_files.h"
#include "itl_index_location.hpp"
#include "itl_index_reading.hpp"
#include "itl_message_labels.hpp"
#include "itl_trace.hpp"

// Origin of a raise on the line where it stands.
#define ITL_CONFIG_POS ITL_SOURCE("source/itl_index/itl_index_config")
// Function text of the trace records written on the line where it stands.
#define ITL_CONFIG_TRACE \
  "source/itl_index/itl_index_config:" COS_STRINGIFY(__LINE__)

namespace {

// A rename, copy or move to `target` is done when the source is the target
// or when the source is gone and the target is in place.
bool alreadyDone(CosClFilename const& source, CosClFilename const& target) {
  if (std::strcmp(source.getAsCString(), target.getAsCString()) == 0)
    return true;
  return !itlIsThere(ITL_CONFIG_POS, source.getAsCString()) &&
         itlIsThere(ITL_CONFIG_POS, target.getAsCString());
}

constexpr char kVersion[] = "4.6";
constexpr char kEnUs[] = "en_us";
constexpr char kReadingKey[] = "CharacterReading";

// Whether the ini line [p, end) names a section: '[' in its first column
// and a ']' after it, as the ini reader takes it; then *name is the name.
bool sectionOf(char const* p, char const* end, std::string* name) {
  if (p == end || *p != '[') return false;
  char const* close = static_cast<char const*>(std::memchr(p, ']', end - p));
  if (close == nullptr) return false;
  name->assign(p + 1, close);
  return true;
}

// Whether the ini line [p, end) sets the option `key` (its name is what
// stands before '=' less the blanks, any letter case).
bool setsOption(char const* p, char const* end, char const* key) {
  if (p == end || *p == ' ' || *p == '\t') return false;  // a continuation
  char const* eq = static_cast<char const*>(std::memchr(p, '=', end - p));
  if (eq == nullptr) return false;
  std::string name;
  for (char const* q = p; q < eq; ++q)
    if (*q != ' ' && *q != '\t' && *q != '\r') name += *q;
  return strcasecmp(name.c_str(), key) == 0;
}

}  // namespace

std::string itlWithReadingRecorded(std::string const& text, uint8_t reading,
                                   bool atCreate) {
  std::string out;
  out.reserve(text.size() + 96);
  bool inIndexId = false;
  for (size_t at = 0; at < text.size();) {
    size_t nl = text.find('\n', at);
    size_t const next = nl == std::string::npos ? text.size() : nl + 1;
    char const* p = text.data() + at;
    char const* end = text.data() + (nl == std::string::npos ? text.size() : nl);
    std::string name;
    if (sectionOf(p, end, &name)) {
      inIndexId = strcasecmp(name.c_str(), "IndexId") == 0;
      out.append(text, at, next - at);
      if (inIndexId) {
        bool const crlf = end > p && end[-1] == '\r';
        char const* eol = crlf ? "\r\n" : "\n";
        if (nl == std::string::npos) out += eol;
        out += "; How this index reads spaces, apostrophes and hyphens,";
        out += eol;
        if (atCreate) {
          out += "; recorded when it was made.";
        } else {
          out += "; as the release that made it read them (told by what it";
          out += eol;
          out += "; holds, recorded later).";
        }
        out += eol;
        out += std::string(kReadingKey) + " = " + std::to_string(reading) + eol;
      }
    } else if (!(inIndexId && setsOption(p, end, kReadingKey))) {
      out.append(text, at, next - at);
    }
    at = next;
  }
  return out;
}

uint8_t itlReadingRecordIn(std::string const& text) {
  bool inIndexId = false;
  for (size_t at = 0; at < text.size();) {
    size_t nl = text.find('\n', at);
    size_t const next = nl == std::string::npos ? text.size() : nl + 1;
    char const* p = text.data() + at;
    char const* end = text.data() + (nl == std::string::npos ? text.size() : nl);
    std::string name;
    if (sectionOf(p, end, &name)) {
      inIndexId = strcasecmp(name.c_str(), "IndexId") == 0;
    } else if (inIndexId && setsOption(p, end, kReadingKey)) {
      std::string value(static_cast<char const*>(std::memchr(p, '=', end - p)) + 1,
                        end);
      size_t const first = value.find_first_not_of(" \t\r");
      size_t const last = value.find_last_not_of(" \t\r");
      if (first == std::string::npos) return ITL_READING_RECORD_INVALID;
      value = value.substr(first, last - first + 1);
      if (value.size() > 3 ||
          value.find_first_not_of("0123456789") != std::string::npos)
        return ITL_READING_RECORD_INVALID;
      unsigned long const number = std::stoul(value);
      return number > VOZ_READING_NEWEST ? ITL_READING_RECORD_INVALID
                                         : static_cast<uint8_t>(number);
    }
    at = next;
  }
  return 0;
}

namespace {

// The template's text with the reading of an index made now recorded as
// the first option of its [IndexId] section, and any such option the
// template holds left out: the reading is the library's record of how the
// index was made, never a setting a template passes on. A template without
// the section is copied as it is (reading it fails, 110).
std::string withReadingRecorded(std::string const& text) {
  return itlWithReadingRecorded(text, VOZ_READING_NEWEST, true);
}

// The texts a boolean option reads as false (any case); the true ones are
// the ini reader's.
bool isFalseToken(char const* value) {
  for (char const* text : {"OFF", "FALSE", "NO", "0"})
    if (strcasecmp(value, text) == 0) return true;
  return false;
}

// The label "<key><what>" of a trace record about one option; built only
// while the trace is on.
class ItlClOptionLabel {
 public:
  ItlClOptionLabel(char const* key, char const* what) {
    std::snprintf(iv_szText, sizeof iv_szText, "%s%s", key, what);
  }
  char const* get() const { return iv_szText; }

 private:
  char iv_szText[128];
};

// The reader's number syntax: blanks, sign, digits; no digits reads 0.
// False when the number does not fit 32 bits.
bool parseInt32(char const* text, int32_t& value) {
  char const* p = text;
  while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  int64_t v = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    v = v * 10 + (*p - '0');
    if (v > int64_t{INT32_MAX} + 1) return false;
  }
  if (negative) v = -v;
  if (v > INT32_MAX || v < INT32_MIN) return false;
  value = static_cast<int32_t>(v);
  return true;
}

}  // namespace

ItlClIndexConfig::ItlClIndexConfig(ItlClIndexLocation const& location,
                                   ItlClErrorInfo& errorInfo)
    : ItlClIndexFileBase(location),
      iv_rclErrorInfo(errorInfo),
      iv_clFileName(location.getIndexDirectory(), location.getIndexName(),
                    ITL_INDEX_CONFIG_SUFFIX),
      iv_pszLastSection(nullptr),
      iv_bRespectCase(true),
      iv_bDocumentIdMapping(true),
      iv_usMaxDocIdLength(0),
      iv_bDocIdSizeIsFix(false),
      iv_iMaskResolutionLimit(0),
      iv_bUmlautNormalization(false),
      iv_bAccentRemoval(false),
      iv_enUnicodeNormalization(ItlEnUnicodeNormalization_None),
      iv_bSeparateParagraphs(true),
      iv_ucCharacterReading(VOZ_READING_NEWEST),
      iv_ucDecidedReading(0),
      iv_clResourceLocation(location.getIndexDirectory()),
      iv_iFallbackFormat(0),
      iv_auiPools{0, 0, 0, 0},
      iv_bDeleteStopwords(false),
      iv_clStopwordLanguage(static_cast<char const*>(nullptr)),
      iv_bUseAltTerritories(false),
      iv_bSeparateSentences(false),
      iv_bNumbersAsWords(false),
      iv_acAlphanum{},
      iv_uiAlphanumCount(0),
      iv_iBlockThreshold(0),
      iv_iBlockSize(0),
      iv_uiPoolSize(0),
      iv_uiPoolSizeDelta(0) {
  iv_szFormatConverterLocation[0] = '\0';
  iv_szStopwordLanguageText[0] = '\0';
}

ItlClIndexConfig::~ItlClIndexConfig() = default;

void ItlClIndexConfig::setTemplateName(char const* name) {
  iv_clTemplateName = CosClFilename(name != nullptr ? name : "");
}

bool ItlClIndexConfig::isExistent() const {
  return itlIsThere(ITL_CONFIG_POS, iv_clFileName.getAsCString());
}

bool ItlClIndexConfig::isStopwordLanguageKnown() const {
  CosClLanguage::CosEnLanguage language = iv_clStopwordLanguage.getLanguage();
  return language != CosClLanguage::CosEnLanguageInvalid &&
         language != CosClLanguage::CosEnLanguageUnspecified &&
         iv_clStopwordLanguage.getTerritory() !=
             CosClLanguage::CosEnTerritoryInvalid;
}

bool ItlClIndexConfig::setStopwordLanguage(char const* text) {
  iv_clStopwordLanguage = CosClLanguage(static_cast<char const*>(nullptr));
  iv_szStopwordLanguageText[0] = '\0';
  if (text == nullptr) return false;
  std::strncpy(iv_szStopwordLanguageText, text,
               sizeof iv_szStopwordLanguageText - 1);
  iv_szStopwordLanguageText[sizeof iv_szStopwordLanguageText - 1] = '\0';
  iv_clStopwordLanguage.init(text);
  return isStopwordLanguageKnown();
}

void ItlClIndexConfig::setResourceLocation(char const* directory) {
  iv_clResourceLocation = directory != nullptr ? directory : "";
}

void ItlClIndexConfig::setFormatConverterLocation(char const* text) {
  iv_szFormatConverterLocation[0] = '\0';
  if (text != nullptr && std::strlen(text) < FORMAT_CONVERTER_LOCATION_MAX + 1)
    std::strcpy(iv_szFormatConverterLocation, text);
}

void ItlClIndexConfig::setAdditionalAlphanumCharacters(char const* bytes,
                                                       uint32_t length) {
  iv_uiAlphanumCount = length < ALPHANUM_MAX ? length : ALPHANUM_MAX;
  if (iv_uiAlphanumCount != 0)
    std::memcpy(iv_acAlphanum, bytes, iv_uiAlphanumCount);
}

// ---------------------------------------------------------------------------
// Index-file events. Each is idempotent (see the header).

void ItlClIndexConfig::onIndexFileCreate() {
  static char const kFunction[] = ITL_CONFIG_TRACE;
  itlTraceText(kFunction, "Trying to copy ini file from ",
               iv_clTemplateName.getAsCString());
  itlTraceText(kFunction, " to ", iv_clFileName.getAsCString());
  if (iv_clTemplateName.getAsCString()[0] == '\0' ||
      !itlIsThere(ITL_CONFIG_POS, iv_clTemplateName.getAsCString()))
    itlRaise(ITL_CONFIG_POS,
             ItlEnReasonCode_Io_open_error, ITL_MSG_FILE_OPEN_FAILED,
             iv_clTemplateName.getAsCString());
  // A copy that reaches the disk, then read-only (0440). An existing
  // read-only file from an interrupted create is replaced.
  // A template that cannot be read (a FIFO or a device at its name, read
  // without waiting: EINVAL) is named.
  char const* const target = iv_clFileName.getAsCString();
  char const* failed = nullptr;
  // The copy records the reading of an index made now.
  bool copied = itlCopyFileSynced(iv_clTemplateName, target, 0440, &failed,
                                  withReadingRecorded);
  if (!copied && failed == target) {
    CosClFile(iv_clFileName).remove();
    copied = itlCopyFileSynced(iv_clTemplateName, target, 0440, &failed,
                               withReadingRecorded);
  }
  if (!copied)
    itlRaiseFileFailure(ITL_CONFIG_POS,
                        failed == target ? ItlEnReasonCode_Io_write_error
                                         : ItlEnReasonCode_Io_open_error,
                        failed, errno);
  // The copy's name made durable: a create answers 0 only for a
  // configuration a power cut keeps.
  if (!itlSyncParentDirectory(iv_clFileName))
    itlRaiseFileFailure(ITL_CONFIG_POS, ItlEnReasonCode_Io_write_error,
                        getIndexLocation().getIndexDirectory().getAsCString(),
                        errno);
}

void ItlClIndexConfig::onIndexFileDestroy() {
  onIndexFileDropPrepared();
  CosClFile file(iv_clFileName);
  if (!itlIsThere(ITL_CONFIG_POS, iv_clFileName.getAsCString()))
    return;  // already gone
  if (itlFileOpRefused("unlink", iv_clFileName) || !file.remove())
    itlRaise(ITL_CONFIG_POS,
             ItlEnReasonCode_Io_access_denied, ITL_MSG_FILE_NAME,
             iv_clFileName.getAsCString());
  if (!itlSyncParentDirectory(iv_clFileName))
    itlRaiseFileFailure(ITL_CONFIG_POS, ItlEnReasonCode_Io_write_error,
                        getIndexLocation().getIndexDirectory().getAsCString(),
                        errno);
}

void ItlClIndexConfig::onIndexFileRename(char const* newIndexName) {
  CosClFilename target(getIndexLocation().getIndexDirectory(), newIndexName,
                       ITL_INDEX_CONFIG_SUFFIX);
  if (!alreadyDone(iv_clFileName, target))
    indexFileRename(iv_clFileName, target);
  iv_clFileName = target;
}

// ---------------------------------------------------------------------------
// Reading.

void ItlClIndexConfig::raiseOption(char const* origin, unsigned line,
                                   ItlEnReasonCode reason,
                                   char const* key) const {
  ItlClException e(origin, line, reason);
  e.context(ITL_MSG_OPTION) << ": " << key;
  e.raise();
}

void ItlClIndexConfig::warnOption(char const* key) const {
  iv_rclErrorInfo.resetContext(nullptr);
  iv_rclErrorInfo.context(ITL_MSG_OPTION) << ": " << key;
  iv_rclErrorInfo.setError(
      "source/itl_index/itl_index_config:" COS_STRINGIFY(__LINE__),
      ItlEnReasonCode_Index_ini_file_invalid_option_data,
      ItlEnReturnCode_Warning, ItlEnErrorAction_Inform);
}

void ItlClIndexConfig::selectSection(CosClIniFile& ini,
                                     char const* section) const {
  if (!ini.getSection(section))
    itlRaise(ITL_CONFIG_POS,
             ItlEnReasonCode_Index_ini_file_missing_section, ITL_MSG_SECTION,
             section);
  iv_pszLastSection = section;
}

bool ItlClIndexConfig::getOptionBool(CosClIniFile& ini, char const* key,
                                     bool defaultValue, bool optional) const {
  static char const kFunction[] = ITL_CONFIG_TRACE;
  char const* value = nullptr;
  if (!ini.getOption(key, value)) {
    if (!optional)
      raiseOption(ITL_CONFIG_POS, ItlEnReasonCode_Index_ini_file_missing_option, key);
    if (itlTraceOn())
      itlTraceBool(kFunction,
                   ItlClOptionLabel(key, " not found, assuming default value of ")
                       .get(),
                   defaultValue);
    return defaultValue;
  }
  bool result = CosClIniFile::isTrueToken(value);
  if (!result && !isFalseToken(value))
    raiseOption(ITL_CONFIG_POS,
                ItlEnReasonCode_Index_ini_file_invalid_option_data, key);
  if (itlTraceOn())
    itlTraceBool(kFunction, ItlClOptionLabel(key, " set to ").get(), result);
  return result;
}

int32_t ItlClIndexConfig::getOptionInt(CosClIniFile& ini, char const* key,
                                       int32_t defaultValue, int32_t minimum,
                                       int32_t maximum, bool optional) const {
  char const* text = nullptr;
  if (!ini.getOption(key, text)) {
    if (!optional)
      raiseOption(ITL_CONFIG_POS, ItlEnReasonCode_Index_ini_file_missing_option, key);
    if (itlTraceOn())
      itlTraceI32(ITL_CONFIG_TRACE,
                  ItlClOptionLabel(key, " not found, assuming default value of ")
                      .get(),
                  defaultValue);
    return defaultValue;
  }
  int32_t value = 0;
  if (!parseInt32(text, value) || value < minimum || value > maximum)
    raiseOption(ITL_CONFIG_POS, ItlEnReasonCode_Index_ini_file_invalid_option_data, key);
  return value;
}

int32_t ItlClIndexConfig::obtainOptionBlockSize(CosClIniFile const& ini) const {
  char const* text = nullptr;
  if (!ini.getOption("BlockSize", text))
    raiseOption(ITL_CONFIG_POS, ItlEnReasonCode_Index_ini_file_missing_option, "BlockSize");
  if (strcasecmp(text, "SMALL") == 0) return 4;
  if (strcasecmp(text, "MEDIUM") == 0) return 8;
  if (strcasecmp(text, "LARGE") == 0) return 16;
  raiseOption(ITL_CONFIG_POS, ItlEnReasonCode_Index_ini_file_invalid_option_data, "BlockSize");
}

void ItlClIndexConfig::onIndexFileInit() {
  // Until the read succeeds no file is this object's: a failed read (a
  // file half written by hand, an I/O error) is tried again by the next
  // look, never taken for the settings of a file.
  iv_clFileVersion.forget();
  iv_bFileIdentityKnown = true;
  iv_bUnwritten = false;
  // The bytes parsed and the identity of the very file they came from
  // (its fstat): a file replaced meanwhile is the next look's to see.
  ItlStFileRead read;
  CosClIniFile ini(iv_clFileName);
  iv_pszLastSection = nullptr;
  bool const whole =
      ItlClFileVersion::read(iv_clFileName.getAsCString(), read);
  // A failure that names its cause (an I/O error, a FIFO at the name: no
  // file to read) says it: "File name: <file> (<errno>)".
  if (!whole && errno != 0 && errno != ENOENT)
    itlRaiseFileFailure(ITL_CONFIG_POS, ItlEnReasonCode_Io_open_error,
                        iv_clFileName.getAsCString(), errno);
  if (!whole ||
      !ini.loadFromBuffer(read.content.data(),
                          static_cast<unsigned>(read.content.size()), '\n',
                          true, true))
    itlRaise(ITL_CONFIG_POS,
             ItlEnReasonCode_Io_open_error, ITL_MSG_FILE_OPEN_FAILED,
             iv_clFileName.getAsCString());
  try {
    readIni(ini);
  } catch (ItlClException& e) {
    if (iv_pszLastSection != nullptr)
      e.context(ITL_MSG_SECTION) << ": " << iv_pszLastSection;
    throw;
  }
  iv_clFileVersion.note(read);
  iv_usFileMaxDocIdLength = iv_usMaxDocIdLength;
  iv_bFileDocIdSizeIsFix = iv_bDocIdSizeIsFix;
}

void ItlClIndexConfig::readIni(CosClIniFile& ini) {
  static char const kFunction[] = ITL_CONFIG_TRACE;
  static char const kPools[4][28] = {
      "MemoryPoolUpdateInitialSize", "MemoryPoolUpdateGrowthSize",
      "MemoryPoolSearchInitialSize", "MemoryPoolSearchGrowthSize"};
  selectSection(ini, "IndexId");
  char const* version = nullptr;
  if (!ini.getOption("Version", version))
    raiseOption(ITL_CONFIG_POS, ItlEnReasonCode_Index_ini_file_missing_option, "Version");
  if (std::strcmp(version, kVersion) != 0)
    raiseOption(ITL_CONFIG_POS, ItlEnReasonCode_Index_ini_file_invalid_version, version);
  // No key (or 0, which a release that did not tell the earlier readings
  // apart wrote back for such an index): no record; the index object
  // tells the reading by what the index holds. A value the library never
  // writes is refused before anything is read with it.
  iv_ucCharacterReading = readReadingRecord(ini);

  selectSection(ini, "Index");
  iv_bRespectCase = getOptionBool(ini, "RespectCase", true, false);
  iv_bDocumentIdMapping = getOptionBool(ini, "DocumentIDMapping", true, true);
  iv_usMaxDocIdLength = static_cast<unsigned short>(
      getOptionInt(ini, "MaxDocumentIDLength", 256, 1, 4096, true));
  iv_bDocIdSizeIsFix = getOptionBool(ini, "DocumentIDSizeIsFix", false, true);
  iv_iMaskResolutionLimit =
      getOptionInt(ini, "MaskResolutionLimit", 1000, 2, 10000, true);
  iv_bUmlautNormalization =
      getOptionBool(ini, "UmlautNormalization", false, true);
  iv_bAccentRemoval = getOptionBool(ini, "AccentRemoval", false, true);
  char const* text = nullptr;
  // A file read again (another process created the index again or wrote
  // it) answers as a fresh read: a key it leaves out, or a value no one
  // knows, is the default, never what the file read before said.
  iv_enUnicodeNormalization = ItlEnUnicodeNormalization_None;
  if (ini.getOption("UnicodeNormalization", text)) {
    if (strcasecmp(text, "NFKC") == 0)
      iv_enUnicodeNormalization = ItlEnUnicodeNormalization_NFKC;
    else if (strcasecmp(text, "NFC") == 0)
      iv_enUnicodeNormalization = ItlEnUnicodeNormalization_NFC;
    else if (strcasecmp(text, "NONE") == 0)
      iv_enUnicodeNormalization = ItlEnUnicodeNormalization_None;
    else
      warnOption("UnicodeNormalization");
  }
  itlTraceI32(kFunction, "UnicodeNormalization set to ",
              static_cast<int32_t>(iv_enUnicodeNormalization));
  iv_bSeparateParagraphs =
      getOptionBool(ini, "SeparateParagraphs", false, true);
  // An empty value counts as missing: the writer leaves empty texts out.
  if (ini.getOption("ResourceLocation", text) && *text != '\0')
    setResourceLocation(text);
  else
    iv_clResourceLocation = getIndexLocation().getIndexDirectory();
  iv_szFormatConverterLocation[0] = '\0';
  if (ini.getOption("FormatConverterLocation", text))
    setFormatConverterLocation(text);
  iv_iFallbackFormat =
      getOptionInt(ini, "FormatConverterFallbackFormat", 4004, 1000, 5015, true);
  for (unsigned i = 0; i < 4; ++i)
    iv_auiPools[i] =
        static_cast<uint32_t>(getOptionInt(ini, kPools[i], 1024, 64, 262144,
                                           true)) * 1024u;

  selectSection(ini, "IndexV4");
  iv_bDeleteStopwords = getOptionBool(ini, "DeleteStopwords", false, true);
  if (ini.getOption("StopwordLanguage", text) && *text != '\0') {
    bool known = setStopwordLanguage(text);
    itlTraceText(kFunction, "StopwordLanguage read, assigned value ", text);
    if (!known) {
      static char const kLabel[] =
          "Warning issued: stopword language parameter in ini file is invalid";
      itlTraceText(kFunction, kLabel, text);
      warnOption("StopwordLanguage");
    }
  } else if (iv_bDeleteStopwords) {
    raiseOption(ITL_CONFIG_POS, ItlEnReasonCode_Index_ini_file_missing_option, "StopwordLanguage");
  } else {
    setStopwordLanguage(kEnUs);
    itlTraceText(kFunction,
                 "StopwordLanguage not found, assumed default value ", kEnUs);
  }
  iv_bUseAltTerritories = getOptionBool(
      ini, "UseAlternateTerritoriesForStopwordFiles", true, true);
  iv_bSeparateSentences = getOptionBool(ini, "SeparateSentences", false, true);
  iv_bNumbersAsWords = getOptionBool(ini, "TreatNumbersAsWords", false, true);
  if (ini.getOption("AdditionalAlphanumCharacters", text))
    setAdditionalAlphanumCharacters(text,
                                    static_cast<uint32_t>(std::strlen(text)));
  else
    iv_uiAlphanumCount = 0;

  if (!ini.getOption("BlockMode", text))
    raiseOption(ITL_CONFIG_POS, ItlEnReasonCode_Index_ini_file_missing_option, "BlockMode");
  if (strcasecmp(text, "OFF") == 0) {
    iv_iBlockThreshold = 0;
    iv_iBlockSize = 0;
  } else if (strcasecmp(text, "DYNAMIC") == 0) {
    iv_iBlockThreshold = getOptionInt(ini, "BlockThreshold", 0, 2, 500, false);
    iv_iBlockSize = obtainOptionBlockSize(ini);
  } else if (strcasecmp(text, "ON") == 0) {
    iv_iBlockThreshold = 1;
    iv_iBlockSize = obtainOptionBlockSize(ini);
  } else {
    raiseOption(ITL_CONFIG_POS, ItlEnReasonCode_Index_ini_file_invalid_option_data, "BlockMode");
  }
  itlTraceI32(kFunction, "BlockSize: ", iv_iBlockSize);
  itlTraceI32(kFunction, " BlockThreshold: ", iv_iBlockThreshold);
  iv_uiPoolSize =
      static_cast<uint32_t>(getOptionInt(ini, "PoolSize", 8096, 8, 131072,
                                         true)) * 1024u;
  iv_uiPoolSizeDelta =
      static_cast<uint32_t>(getOptionInt(ini, "PoolSizeDelta", 1024, 8, 131072,
                                         true)) * 1024u;
}

bool ItlClIndexConfig::normalisesEveryCodePage() const {
  return vozReadingTypesEveryPage(getCharacterReading());
}

uint8_t ItlClIndexConfig::readReadingRecord(CosClIniFile& ini) const {
  char const* text = nullptr;
  if (!ini.getOption(kReadingKey, text)) return VOZ_READING_EARLIER;
  // Digits alone, with blanks around them (as the writer writes them):
  // an empty value or text was not written by the library.
  std::string value = text != nullptr ? text : "";
  size_t const first = value.find_first_not_of(" \t\r");
  size_t const last = value.find_last_not_of(" \t\r");
  std::string const digits =
      first == std::string::npos ? "" : value.substr(first, last - first + 1);
  char const* why = nullptr;
  if (digits.empty())
    why = "the value is empty";
  else if (digits.find_first_not_of("0123456789") != std::string::npos)
    why = "the value is not a number";
  if (why != nullptr) {
    // The advice names the value that loads at once: the one the index's
    // key files or what it holds tell (a line taken out would be refused
    // beside key files that record one).
    char const* whence = "";
    uint8_t const toSet = itlReadingToSet(getIndexLocation(), &whence);
    itlRaiseReadingRecord(
        iv_clFileName.getAsCString(), digits,
        std::string(why) +
            "; the library records the number of the reading the index is "
            "read in: " +
            (toSet != 0 ? "set CharacterReading = " + std::to_string(toSet) +
                              " (" + whence + ")"
                        : std::string("put back the line it wrote (from a "
                                      "backup or a copy of the index)")));
  }
  unsigned long const number =
      digits.size() > 3 ? 1000 : std::stoul(digits);
  if (number > VOZ_READING_NEWEST)
    itlRaiseReadingRecord(
        iv_clFileName.getAsCString(), digits,
        "the index was made by a later release, which reads characters in a "
        "way this release does not know (it knows the readings 0 to " +
            std::to_string(VOZ_READING_NEWEST) +
            "): use that release, or a later one");
  return static_cast<uint8_t>(number);
}

void itlRaiseReadingRecord(char const* file, std::string const& value,
                           std::string const& context) {
  ItlClException e(ITL_CONFIG_POS,
                   ItlEnReasonCode_Index_ini_file_invalid_option_data);
  e.context(ITL_MSG_OPTION) << ": " << kReadingKey;
  e.context(ITL_MSG_VALUE) << ": " << value;
  e.context(ITL_MSG_FILE_NAME) << ": " << file;
  e.context(ITL_MSG_CONTEXT) << ": " << context;
  e.raise();
}

void ItlClIndexConfig::onIndexFilePrepareCommit(
    bool /*merge*/, std::vector<ItlStIndexFileStep>& steps) {
  iv_bRecordPrepared = false;
  if (!needsReadingRecord()) return;
  writePreparedRecord();
  iv_bRecordPrepared = true;
  steps.push_back({PREPARED_SUFFIX, ITL_INDEX_CONFIG_SUFFIX});
}

void ItlClIndexConfig::onIndexFileCommitTransaction() { noteRecorded(); }

void ItlClIndexConfig::onIndexFileCommitMergeTransaction() { noteRecorded(); }

void ItlClIndexConfig::onIndexFileRollbackTransaction() {
  iv_bRecordPrepared = false;
}

void ItlClIndexConfig::onIndexFileRollbackMergeTransaction() {
  iv_bRecordPrepared = false;
}

void ItlClIndexConfig::noteRecorded() {
  if (!iv_bRecordPrepared) return;
  iv_bRecordPrepared = false;
  // The file now is the one prepared: its record is the decided reading
  // (the other settings are as read).
  noteFileCurrent();
}
