// itl_index_config.hpp: the configuration of one index (ItlClIndexConfig).
//
// The configuration lives in the index directory as "<index name>.ini" and
// is one of the index's files: the index's create event copies it from a
// template, init reads it, rename, copy, move and destroy follow the index.
// Its existence is what makes an index exist. writeAsR3File writes the
// settings back in the current layout; loadR1 reads a first-release
// "<index name>.ipa" instead (itl_config_r1.cpp).
//
// The .ini layout (sections, "key<TAB>= value", quoting) is that of the
// services library's ini reader and writer. Sizes of memory pools are KB in
// the file and bytes in memory. Reading sets every setting: a key the file
// leaves out (or a value no one knows, a warning) takes its default, so a
// file read again answers as a fresh read; a failure leaves what was read
// before it. The file is read without waiting: a FIFO or device at its
// name is no configuration file (16).
//
// Failures are ItlClException (return code 8, action Inform): 16 file
// missing or unreadable, 110 section missing, 111 option missing, 112
// invalid option data (a CharacterReading this release does not know: an
// index made by a later one), 113 version not "4.6", 18 a failed write; reading
// adds the context line "Section: <last selected section>". An unknown
// UnicodeNormalization or StopwordLanguage is a warning (4/112) recorded in
// the error info given at construction.
//
// The hooks are idempotent, so that an interrupted administration can be
// run again: destroying a missing file, or a rename, copy or move whose
// target is already in place and whose source is gone, counts as done.
#ifndef ITL_INDEX_CONFIG_HPP
#define ITL_INDEX_CONFIG_HPP

#include <sys/types.h>

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "cos_filename.hpp"
#include "cos_language.hpp"
#include "cos_location.hpp"
#include "itl_codes.hpp"
#include "itl_file_version.hpp"
#include "itl_index_file.hpp"
#include "itl_index_files.h"

class CosClIniFile;
class CosClIniFileSave;
class ItlClErrorInfo;
class ItlClIndexLocation;

class ItlClIndexConfig : public ItlClIndexFileBase {
 public:
  // Longest FormatConverterLocation kept (characters).
  static constexpr unsigned FORMAT_CONVERTER_LOCATION_MAX = 4095;
  // Bytes of AdditionalAlphanumCharacters kept.
  static constexpr unsigned ALPHANUM_MAX = 16;

  // The settings' initial values; the location and the error info must
  // outlive the object.
  ItlClIndexConfig(ItlClIndexLocation const& location,
                   ItlClErrorInfo& errorInfo);
  ~ItlClIndexConfig() override;

  // The template the create event copies.
  void setTemplateName(char const* name);
  // The configuration file exists. A look that fails otherwise than with
  // "no such file" raises 16 naming the file: an index whose configuration
  // cannot be looked at is not taken for missing.
  bool isExistent() const;
  void init() {}

  // Index-file events.
  void onIndexFileCreate() override;
  void onIndexFileDestroy() override;
  void onIndexFileRename(char const* newIndexName) override;
  // Reads the configuration file.
  void onIndexFileInit() override;
  // An update's or merge's commit records the decided reading of an index
  // whose file records none (needsReadingRecord): the file with the record
  // prepared as "<index name>.#in" and renamed over it by the commit's
  // mark, with the engine's key files, which take the same reading. The
  // commit event takes the record in; a rollback forgets it.
  void onIndexFilePrepareCommit(bool merge,
                                std::vector<ItlStIndexFileStep>& steps) override;
  void onIndexFileCommitTransaction() override;
  void onIndexFileCommitMergeTransaction() override;
  void onIndexFileRollbackTransaction() override;
  void onIndexFileRollbackMergeTransaction() override;
  // A commit of a prepared record (by one of the events above, or by a
  // caller that committed writePreparedRecord's file itself) is done:
  // the record is the decided reading, the file the one now there.
  void noteRecorded();

  // Replaces the configuration file by the settings in the current layout:
  // a temporary file in the index directory, fsync, rename over the old
  // one, fsync of the directory; the old file's mode is kept. A crash
  // leaves the old or the new file. A line the reader would refuse (more
  // than 1023 characters) gives 112 and the old file stays. The caller
  // holds the index's writer lock (itl_index_writer_lock.hpp), so one
  // write runs at a time. A file replaced since this object read or wrote
  // it (another writer's configuration write, or a document-map migration
  // that changed the name layout) is not overwritten with settings read
  // before: 345 (ItlEnReasonCode_Version_conflict_detected) with the
  // context lines "Context: the configuration file was changed by another
  // writer since this index handle read it" and "File name: <file>", and
  // nothing changes; a new index handle reads the new file.
  void writeAsR3File() const;
  // The configuration file as it is now is the one these settings match
  // (after a commit of this process replaced it).
  void noteFileCurrent() const;
  // Another writer replaced the configuration file since these settings
  // were read from it or written to it (a configuration write, a name-map
  // migration, the index destroyed and created again); false when not
  // known (first-release settings, never read). One stat while the
  // identity (device, inode, size, modification time) was settled when it
  // was taken; before that a file created within the same tick of the
  // file system's clock may carry it (a create again within one second on
  // a file system of whole seconds, on the freed inode, from a template
  // of the same size), so the bytes are read and compared as well, until
  // they are found the same under a settled stamp.
  bool isFileReplaced() const;
  // Settings were changed in memory (setMaxDocIDLength,
  // setDocNamesHaveFixSize) and not yet read or written since: a kept
  // handle does not read the file again over them (its write then refuses
  // with 345).
  bool hasUnwrittenSettings() const { return iv_bUnwritten; }
  // The settings in the current layout into "<index name>.#in" in the
  // index directory (mode of the configuration file, fsynced), for a
  // commit whose mark renames it over the configuration file together with
  // other files (the document-map migration). The configuration file is
  // not touched. Failures as writeAsR3File (nothing left behind).
  void writePrepared() const;
  // The prepared file's suffix and path.
  static constexpr char PREPARED_SUFFIX[] = ITL_INDEX_CONFIG_PREPARED_SUFFIX;
  std::string preparedPath() const;
  // Removes a prepared file of a commit that never reached its mark.
  void onIndexFileDropPrepared() override;
  // Reads "<index name>.ipa" of the first release (itl_config_r1.cpp).
  void loadR1();

  // The name layout of the configuration file these settings were read
  // from or last written to: the layout of the document names the index
  // stores. Changed in memory (the setters below, before a write) when it
  // differs from these settings'; a new object (nothing read) has none.
  bool isNameLayoutChanged() const {
    return iv_bFileIdentityKnown &&
           (iv_usFileMaxDocIdLength != iv_usMaxDocIdLength ||
            iv_bFileDocIdSizeIsFix != iv_bDocIdSizeIsFix);
  }
  unsigned short getFileMaxDocIDLength() const {
    return iv_usFileMaxDocIdLength;
  }
  bool getFileDocNamesHaveFixSize() const { return iv_bFileDocIdSizeIsFix; }
  // The name layout of the file back in memory (a write refused the
  // change); no setting is left unwritten then.
  void revertNameLayout() {
    iv_usMaxDocIdLength = iv_usFileMaxDocIdLength;
    iv_bDocIdSizeIsFix = iv_bFileDocIdSizeIsFix;
    iv_bUnwritten = false;
  }

  // In memory only; writeAsR3File takes them to the file.
  void setMaxDocIDLength(unsigned short length) {
    iv_usMaxDocIdLength = length;
    iv_bUnwritten = true;
  }
  void setDocNamesHaveFixSize(bool fix) {
    iv_bDocIdSizeIsFix = fix;
    iv_bUnwritten = true;
  }

  // Settings.
  bool getRespectCase() const { return iv_bRespectCase; }
  bool getDocumentIdMapping() const { return iv_bDocumentIdMapping; }
  unsigned short getMaxDocIDLength() const { return iv_usMaxDocIdLength; }
  bool getDocNamesHaveFixSize() const { return iv_bDocIdSizeIsFix; }
  int32_t getMaskResolutionLimit() const { return iv_iMaskResolutionLimit; }
  bool getUmlautNormalization() const { return iv_bUmlautNormalization; }
  bool getAccentRemoval() const { return iv_bAccentRemoval; }
  ItlEnUnicodeNormalization getUnicodeNormalization() const {
    return iv_enUnicodeNormalization;
  }
  bool getSeparateParagraphs() const { return iv_bSeparateParagraphs; }
  // The character reading the index is read in (a VOZ_READING_* value of
  // the engine): which characters are read as blanks, apostrophes and
  // hyphens, in its documents, queries, highlights and merges alike, and
  // whether Unicode normalisation applies to documents and queries of
  // every code page or of the Unicode ones only. The record of the file
  // ([IndexId] CharacterReading) when it has one; else the reading the
  // index object decided by what the index holds (setDecidedReading; 0
  // until then). The create event records the newest.
  uint8_t getCharacterReading() const {
    return iv_ucCharacterReading != 0 ? iv_ucCharacterReading
                                      : iv_ucDecidedReading;
  }
  // The record of the file: 0 when it has none (no key, or the 0 that a
  // release before this one wrote back for an index without a record).
  // Reading refuses (112, naming CharacterReading, the value, the file and
  // what to do) an empty value, one that is not a number and one above the
  // newest reading (an index of a later release).
  uint8_t getRecordedReading() const { return iv_ucCharacterReading; }
  // The reading of an index whose file records none, as the index object
  // decided it (ItlClIndexReading); kept across reads of the file. Not
  // `certain` (a key file could not be read): read in, never recorded.
  void setDecidedReading(uint8_t reading, bool certain = true) {
    iv_ucDecidedReading = reading;
    iv_bDecidedCertain = certain;
  }
  // The file records no reading and one was decided for certain: the next
  // writer records it (onIndexFilePrepareCommit, writeRecorded;
  // writeAsR3File and writePrepared write it with the other settings).
  bool needsReadingRecord() const {
    return iv_ucCharacterReading == 0 && iv_ucDecidedReading != 0 &&
           iv_bDecidedCertain;
  }
  // The record a writer of the whole file writes: the file's, else the
  // reading decided for certain, else 0 (none).
  uint8_t getReadingToRecord() const {
    return iv_ucCharacterReading != 0 ? iv_ucCharacterReading
           : iv_bDecidedCertain       ? iv_ucDecidedReading
                                      : 0;
  }
  // The configuration file as it is, with the decided reading recorded as
  // the first option of [IndexId] (a 0 the file held left out), replacing
  // it as writeAsR3File does (temporary file, fsync, rename, directory
  // fsync; its mode kept); nothing when needsReadingRecord() is false. A
  // file changed since it was read is refused with 345, as
  // writeAsR3File refuses it. REQUIRES: the writer lock held.
  void writeRecorded();
  // The same text into "<index name>.#in" (fsynced), for a commit whose
  // mark renames it over the configuration file.
  void writePreparedRecord() const;
  // Whether Unicode normalisation applies to text of every code page.
  bool normalisesEveryCodePage() const;
  CosClLocation const& getResourceLocation() const {
    return iv_clResourceLocation;
  }
  // "" when none.
  char const* getFormatConverterLocation() const {
    return iv_szFormatConverterLocation;
  }
  int32_t getFormatConverterFallbackFormat() const {
    return iv_iFallbackFormat;
  }
  // Bytes.
  uint32_t getMemoryPoolUpdateInitialSize() const { return iv_auiPools[0]; }
  uint32_t getMemoryPoolUpdateGrowthSize() const { return iv_auiPools[1]; }
  uint32_t getMemoryPoolSearchInitialSize() const { return iv_auiPools[2]; }
  uint32_t getMemoryPoolSearchGrowthSize() const { return iv_auiPools[3]; }
  bool getDeleteStopwords() const { return iv_bDeleteStopwords; }
  // The stop-word language; both parts invalid while it is unset or the
  // text read was unknown (getStopwordLanguageText then holds that text).
  CosClLanguage const& getStopwordLanguage() const {
    return iv_clStopwordLanguage;
  }
  bool isStopwordLanguageKnown() const;
  char const* getStopwordLanguageText() const {
    return iv_szStopwordLanguageText;
  }
  bool getUseAlternateTerritories() const { return iv_bUseAltTerritories; }
  bool getSeparateSentences() const { return iv_bSeparateSentences; }
  bool getTreatNumbersAsWords() const { return iv_bNumbersAsWords; }
  // Not terminated; getAlphanumCount() bytes.
  char const* getAdditionalAlphanumCharacters() const { return iv_acAlphanum; }
  uint32_t getAlphanumCount() const { return iv_uiAlphanumCount; }
  // 0 OFF, 1 ON, 2..500 DYNAMIC with that threshold.
  int32_t getBlockThreshold() const { return iv_iBlockThreshold; }
  // 4, 8 or 16; 0 while block mode is OFF.
  int32_t getBlockSize() const { return iv_iBlockSize; }
  uint32_t getPoolSize() const { return iv_uiPoolSize; }
  uint32_t getPoolSizeDelta() const { return iv_uiPoolSizeDelta; }
  CosClFilename const& getFileName() const { return iv_clFileName; }
  ItlClErrorInfo& getErrorInfo() const { return iv_rclErrorInfo; }

  // Setters of every setting, for writers of configurations (tests, tools)
  // and the first-release reader.
  void setRespectCase(bool v) { iv_bRespectCase = v; }
  void setDocumentIdMapping(bool v) { iv_bDocumentIdMapping = v; }
  void setMaskResolutionLimit(int32_t v) { iv_iMaskResolutionLimit = v; }
  void setUmlautNormalization(bool v) { iv_bUmlautNormalization = v; }
  void setAccentRemoval(bool v) { iv_bAccentRemoval = v; }
  void setUnicodeNormalization(ItlEnUnicodeNormalization v) {
    iv_enUnicodeNormalization = v;
  }
  void setSeparateParagraphs(bool v) { iv_bSeparateParagraphs = v; }
  void setResourceLocation(char const* directory);
  // A text of FORMAT_CONVERTER_LOCATION_MAX characters or more leaves it
  // empty.
  void setFormatConverterLocation(char const* text);
  void setFormatConverterFallbackFormat(int32_t v) { iv_iFallbackFormat = v; }
  // Bytes; index 0..3 as the getters above.
  void setMemoryPool(unsigned index, uint32_t bytes) {
    iv_auiPools[index] = bytes;
  }
  void setDeleteStopwords(bool v) { iv_bDeleteStopwords = v; }
  // A language text; null unsets it. Returns whether the table knows it
  // (an unknown text is kept for writing).
  bool setStopwordLanguage(char const* text);
  void setUseAlternateTerritories(bool v) { iv_bUseAltTerritories = v; }
  void setSeparateSentences(bool v) { iv_bSeparateSentences = v; }
  void setTreatNumbersAsWords(bool v) { iv_bNumbersAsWords = v; }
  // The first ALPHANUM_MAX bytes of `length`.
  void setAdditionalAlphanumCharacters(char const* bytes, uint32_t length);
  void setBlock(int32_t threshold, int32_t size) {
    iv_iBlockThreshold = threshold;
    iv_iBlockSize = size;
  }
  void setPoolSize(uint32_t bytes) { iv_uiPoolSize = bytes; }
  void setPoolSizeDelta(uint32_t bytes) { iv_uiPoolSizeDelta = bytes; }

  // Reader and writer steps (public for the first-release reader).
  // Makes `section` current; missing: 110 Section / name. Remembers it
  // for the context line of a later failure.
  void selectSection(CosClIniFile& ini, char const* section) const;
  // The whole value ignoring case: ON TRUE YES 1 OK true, OFF FALSE NO 0
  // false; anything else 112 Option / key. Missing: the default when
  // optional, else 111.
  bool getOptionBool(CosClIniFile& ini, char const* key, bool defaultValue,
                     bool optional) const;
  // The value as a decimal integer (blanks, sign, digits, as atoi; text
  // without digits is 0); outside minimum..maximum or beyond 32 bits: 112
  // Option / key. Missing: the default when optional, else 111.
  int32_t getOptionInt(CosClIniFile& ini, char const* key,
                       int32_t defaultValue, int32_t minimum, int32_t maximum,
                       bool optional) const;
  // Required BlockSize: SMALL 4, MEDIUM 8, LARGE 16 (any case), else 112.
  int32_t obtainOptionBlockSize(CosClIniFile const& ini) const;
  // Writer helpers: one option line into `out` through `save`'s formats.
  void saveOptionBool(CosClIniFileSave& save, std::ostream& out,
                      char const* key, bool value) const;
  void saveOptionLong(CosClIniFileSave& save, std::ostream& out,
                      char const* key, int32_t value) const;
  // ON and DYNAMIC sizes as SMALL, MEDIUM, LARGE; any other: 112.
  void saveOptionBlockSize(CosClIniFileSave& save, std::ostream& out,
                           int32_t size) const;

  // The whole configuration file as writeAsR3File writes it.
  void formatAsR3(std::ostream& out) const;

 private:
  // Reads the .ini sections; onIndexFileInit adds the section context.
  void readIni(CosClIniFile& ini);
  // The CharacterReading record of [IndexId] (0 none); refuses what the
  // library never writes (see getRecordedReading).
  uint8_t readReadingRecord(CosClIniFile& ini) const;
  // The file's bytes with the decided reading recorded; raises 16 when
  // it cannot be read, 345 when it changed since this object read it.
  std::string recordedText() const;
  // writeAsR3File's steps for `content`.
  void replaceFile(std::string const& content) const;
  // Raises `reason` with the context line Option / key.
  [[noreturn]] void raiseOption(char const* origin, unsigned line,
                                ItlEnReasonCode reason, char const* key) const;
  // Records the warning 4/112 Option / key in the error info.
  void warnOption(char const* key) const;
  // Mode bits of the configuration file (0660 when it is missing): those
  // of the file that replaces it, less the writer's umask.
  mode_t fileMode() const;

  ItlClErrorInfo& iv_rclErrorInfo;
  CosClFilename iv_clFileName;      // <index directory><index name>.ini
  // The file these settings were read from or last written to (known:
  // read by the init event or written here; unknown after loadR1): its
  // identity, and its bytes until its stamp is settled.
  mutable ItlClFileVersion iv_clFileVersion;
  mutable bool iv_bFileIdentityKnown = false;
  mutable bool iv_bUnwritten = false;  // hasUnwrittenSettings
  // The name layout of that file (isNameLayoutChanged).
  mutable unsigned short iv_usFileMaxDocIdLength = 0;
  mutable bool iv_bFileDocIdSizeIsFix = false;
  CosClFilename iv_clTemplateName;  // empty until setTemplateName
  mutable char const* iv_pszLastSection;  // for the context of a failure

  bool iv_bRespectCase;
  bool iv_bDocumentIdMapping;
  unsigned short iv_usMaxDocIdLength;
  bool iv_bDocIdSizeIsFix;
  int32_t iv_iMaskResolutionLimit;
  bool iv_bUmlautNormalization;
  bool iv_bAccentRemoval;
  ItlEnUnicodeNormalization iv_enUnicodeNormalization;
  bool iv_bSeparateParagraphs;
  // The file's record, VOZ_READING_*; 0 none. A write records the reading
  // the index is read in (noteFileCurrent).
  mutable uint8_t iv_ucCharacterReading;
  uint8_t iv_ucDecidedReading;    // decided by the index object; 0 not yet
  bool iv_bDecidedCertain = true;  // and no key file was left unread
  bool iv_bRecordPrepared = false;  // onIndexFilePrepareCommit wrote one
  CosClLocation iv_clResourceLocation;
  char iv_szFormatConverterLocation[FORMAT_CONVERTER_LOCATION_MAX + 1];
  int32_t iv_iFallbackFormat;
  uint32_t iv_auiPools[4];  // bytes: update initial, growth, search ...
  bool iv_bDeleteStopwords;
  CosClLanguage iv_clStopwordLanguage;
  char iv_szStopwordLanguageText[1024];  // as read; "" when unset
  bool iv_bUseAltTerritories;
  bool iv_bSeparateSentences;
  bool iv_bNumbersAsWords;
  char iv_acAlphanum[ALPHANUM_MAX];
  uint32_t iv_uiAlphanumCount;
  int32_t iv_iBlockThreshold;
  int32_t iv_iBlockSize;
  uint32_t iv_uiPoolSize;       // bytes
  uint32_t iv_uiPoolSizeDelta;  // bytes
};

// `text` (an index's configuration) with `reading` recorded as the first
// option of its [IndexId] section under a comment ("recorded when it was
// made" with `atCreate`, else that a later release recorded the reading
// it was made with), any CharacterReading option of that section left
// out; a text without the section stays as it is. Line ends as the
// section's line has them.
std::string itlWithReadingRecorded(std::string const& text, uint8_t reading,
                                   bool atCreate);

// The record of the character reading in the configuration text `text`
// (its [IndexId] CharacterReading): 0 none (no key, or 0),
// ITL_READING_RECORD_INVALID a value the reader refuses (an administration
// that copies or renames the file then leaves it as it is, and the next
// load refuses it).
constexpr uint8_t ITL_READING_RECORD_INVALID = 0xFF;
uint8_t itlReadingRecordIn(std::string const& text);

// Replaces the configuration file `path` by its text with `reading`
// recorded (itlWithReadingRecorded, not at a create), as writeAsR3File
// replaces it: "<path>.tmp" written, fsynced, renamed over it (its mode
// kept), the directory fsynced; a kill leaves the old file or the new
// one. Failures raise 16 (read) or 18 (write) naming the file and errno.
// REQUIRES: the caller holds the index's writer lock.
void itlRecordReadingInFile(char const* path, uint8_t reading);

// Raises 112 for a record of the character reading the library did not
// write or cannot read in: "Option: CharacterReading", "Value: <value>",
// "File name: <file>", "Context: <context>" (what is wrong and what to
// do).
[[noreturn]] void itlRaiseReadingRecord(char const* file,
                                        std::string const& value,
                                        std::string const& context);

#endif  // ITL_INDEX_CONFIG_HPP
