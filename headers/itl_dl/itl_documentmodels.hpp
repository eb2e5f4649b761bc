// itl_documentmodels.hpp: the document-model store of one index.
//
// ItlClDocumentModels keeps every document model ever added to an index in
// two files of the index directory:
//   - "<index>.mox": the definitions, byte for byte as given, one after the
//     other (no header, no separator);
//   - "<index>.mdx": the directory, an XML list of {name, type, offset,
//     isdefault} in the order the models were added.
// A model is identified by (name, format). Models listed in the directory
// are parsed from the model file when first asked for; the defaults are
// parsed when the index is loaded (the init event).
//
// Durability: the directory is replaced as a whole (temporary file, fsync,
// rename, directory fsync). `add` first lists the new model at the size
// the store accounts for, then writes its bytes at that offset and cuts the
// model file there, so a failure or a kill at any moment spoils no model
// added before. Entries that point at or past the end of the model file
// (a kill between the two steps) are dropped when the directory is read.
// The store takes no part in update transactions: a rollback undoes no
// `add` and no default choice.
//
// One commit: the two files change together as one commit of the model
// directory. The index calls add, setDefaultModel and resetDefaultModel
// under its writer lock and the exclusive lock of its directory, and reads
// the files (the init event, a copy) under the shared one, so a load and a
// copy see them whole before or after each change, never between. A store
// whose files another writer changed since it read them (a long-lived
// index handle) first reads the directory again (catchUp) and changes what
// that writer left: its additions are listed and kept, never written over.
// A change shows in the model file, held open while models are listed (no
// other file can take its inode: an add grows it, a store made again is
// another file), or in the directory's version (ItlClFileVersion: its
// identity, and its bytes while that identity is within the clock's
// granularity). Parsed models are kept across a catch-up only while the
// model file is the held one. Model objects the store gave out stay valid
// until it goes, also those of entries a catch-up found gone (the files
// were replaced as a whole). Both files are read without waiting: a FIFO
// or a device at either name is refused (17, errno EINVAL).
//
// Names are written so that they read back the same: '"', '&' and '<' as
// entities, tab, line feed and carriage return (which an entry may carry
// through character references) as character references. An add refuses a
// name holding a control character or bad UTF-8 (reason 200).
//
// Errors: ItlClException (return code 8, action Inform). A bad directory
// entry is recorded in the error info as a warning (return code 4, reason
// 213, context line the directory's path): the entries before it are
// listed (the last one's definition ends at the lowest offset above its
// own among the entries not read, entries past the end of the model file
// set aside) and the rest ignored. Such a directory did not load
// whole, so it is never rewritten from the table: add, setDefaultModel
// and resetDefaultModel are refused with reason 213 (return code 8) until
// the index is loaded again from a sound directory, and no model after
// the bad entry is lost. A parser that cannot be made is reason 604.
// Memory running out while the directory is read fails the load with the
// memory manager's out-of-memory failure, raised after Expat has returned
// and the parser and the file are freed: no exception unwinds through
// Expat.
#ifndef ITL_DOCUMENTMODELS_HPP
#define ITL_DOCUMENTMODELS_HPP

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "cos_filename.hpp"
#include "itl_codes.hpp"
#include "itl_document_format.hpp"
#include "itl_file_version.hpp"
#include "itl_index_file.hpp"

class ItlClDocumentModelABase;
class ItlClErrorInfo;
class ItlClExpatGuard;
class ItlClIndexLocation;
struct stat;

// The start-element handler of the directory parse: `userData` is the
// store.
extern "C" void itlModelDirParserStartElement(void* userData,
                                              char const* element,
                                              char const** attributes);

class ItlClDocumentModels : public ItlClIndexFileBase {
 public:
  static constexpr unsigned kMaxModels = 65535;
  static constexpr uint32_t kMaxModelFileSize = 0x7FFFFFFF;

  // Nothing is read until the init event. Models are built with
  // `errorInfo`, where bad directory entries are recorded too.
  ItlClDocumentModels(ItlClIndexLocation const& location,
                      ItlClErrorInfo& errorInfo);
  ~ItlClDocumentModels() override;

  // Adds a model of `length` bytes of definition text under `name`.
  // Reasons: 213 the directory did not load whole, 200 bad name, 204 store full, 209 format not found, 203
  // (name, format) exists, what the model's parse raises, 18/21 writing.
  void add(char const* name, char const* text, unsigned int length);
  // Reasons: 213 the directory did not load whole, 202 (name, format)
  // unknown; what a lazy load raises.
  void setDefaultModel(char const* name, ItlEnDocumentFormat format);
  // Reasons: 213 the directory did not load whole, 25 for TEXT or a value
  // that is no format.
  void resetDefaultModel(ItlEnDocumentFormat format);
  // Null name: the default of the format (null when none; every format
  // but STRUCTURED, HTML and INSO asks for the XML default). A name: the
  // model (name, format), loaded; reason 202 when unknown.
  ItlClDocumentModelABase* getDocumentModel(char const* name,
                                            ItlEnDocumentFormat format) const;
  // The format of a definition text from its root element name (first
  // three characters, within the first 1024 bytes); reason 209 otherwise.
  void detectFormat(char const* text, unsigned int length,
                    ItlEnDocumentFormat& format) const;
  // "TEXT", "HTML", "XML", "STRUCTURED", "INSO"; "" for other values.
  static char const* getFormatAsString(ItlEnDocumentFormat format);

  unsigned short getModelCount() const { return iv_usModelCount; }
  // REQUIRES: position < getModelCount(). Listed or loaded.
  ItlClDocumentModelABase* getModelAt(unsigned short position) const;
  uint32_t getModelOffset(unsigned short position) const;
  uint32_t getModelFileSize() const { return iv_uiModelFileSize; }

  CosClFilename getModelFileName() const;
  CosClFilename getModelDirFileName() const;

  // For a kept index handle: the directory read again when another
  // writer changed the files since this store read or wrote them (as
  // catchUp does), and the defaults then loaded as the init event loads
  // them; so documents take the models and defaults as they now are.
  // REQUIRES: no writer changes the files meanwhile (the caller holds the
  // index's writer lock, or its directory's commit lock).
  void refresh();

  // Index-file events.
  void onIndexFileCreate() override;
  void onIndexFileDestroy() override;
  void onIndexFileRename(char const* newIndexName) override;
  void onIndexFileInit() override;

 private:
  friend void itlModelDirParserStartElement(void*, char const*, char const**);
  static constexpr uint32_t kNoUnreadOffset = UINT32_MAX;
  struct Entry {
    ItlClDocumentModelABase* model;  // owned
    uint32_t offset;
    // When the directory did not load whole: the lowest offset of an entry
    // not listed that lies above this entry's offset and not above the
    // next listed entry's; kNoUnreadOffset when none. It ends the
    // definition of the entry that is last once entries past the end of
    // the model file are dropped.
    uint32_t unreadOffset;
  };

  void init();
  // The defaults parsed (the init event's last step).
  void loadDefaults();
  // The directory read and the model file opened as the stream (held
  // while models are listed) and its size taken, entries past its end
  // dropped, and the last one when its definition holds a zero byte (an
  // add cut by a power cut); no definition parsed.
  void readListing();
  // Drops the last entry of the table (and its default).
  void dropLastEntry();
  // Whether bytes [from, to) of the model file (the stream) hold a zero
  // byte; raises 17 naming errno when they cannot be read.
  bool holdsZeroByte(uint32_t from, uint32_t to) const;
  // Reads the directory again when the files are not those this store read
  // or wrote last (another writer changed them): entries it knows keep
  // their model objects, new ones are listed, the defaults are the
  // directory's. True when it read them again. REQUIRES: no other writer
  // of the files (the index's writer lock, or the commit lock of its
  // directory).
  bool catchUp();
  void create();
  // The directory's entries from its bytes.
  void parseModelDir(std::string const& bytes);
  // Replaces the directory by the table (with the first `count` entries).
  void saveModelDir(unsigned count);
  void ensureModelLoaded(unsigned short position) const;
  ItlClDocumentModelABase* createModel(ItlEnDocumentFormat format,
                                       char const* name) const;
  bool findModelIdx(char const* name, ItlEnDocumentFormat format,
                    unsigned short& position) const;
  void setDefaultModelLocal(ItlClDocumentModelABase* model,
                            ItlEnDocumentFormat format);
  ItlClDocumentModelABase* const* defaultSlot(ItlEnDocumentFormat format) const;
  void startElement(char const* element, char const** attributes);
  void readEntry(char const** attributes);
  // Records a rejected directory element as warning `reason`.
  void warnDirNotWhole(char const* origin, ItlEnReasonCode reason);
  // Notes the readable offset of an entry not listed with the listed entry
  // just below it (Entry::unreadOffset).
  void noteUnreadEntry(char const* element, char const** attributes) noexcept;
  // Reason 213 when the directory did not load whole.
  void refuseIfDirNotWhole() const;
  void enlargeArray();
  void freeArray();
  void closeStream() const;
  // Opens the model file as the stream when it is closed, without waiting
  // (a FIFO or device is refused, EINVAL; a folder, EISDIR), and puts what
  // fstat gave of it into *sb when given; false with errno when it cannot.
  bool openStream(struct stat* sb = nullptr) const;
  // openStream; a failure raises 17 naming the file and errno.
  void openStreamForReading() const;
  // Whether `st` (a look at the model file's name) is the file open as
  // the stream.
  bool holdsModelFile(struct stat const& st) const;
  // Appends `length` bytes at iv_uiModelFileSize and cuts the file there.
  void writeDefinition(char const* text, unsigned int length);
  CosClFilename getDirTempFileName() const;

  ItlClErrorInfo& iv_rclErrorInfo;
  Entry* iv_pstModels;  // memory manager, capacity entries
  unsigned short iv_usModelArrayCapacity;
  unsigned short iv_usModelCount;
  ItlClDocumentModelABase* iv_pclDefaultGpp;
  ItlClDocumentModelABase* iv_pclDefaultHtml;
  ItlClDocumentModelABase* iv_pclDefaultXml;
  ItlClDocumentModelABase* iv_pclDefaultInso;
  uint32_t iv_uiModelFileSize;
  // The model file's size as last read or written: beyond
  // iv_uiModelFileSize when an unfinished add left a tail (readListing).
  uint32_t iv_uiModelFileLength;
  mutable FILE* iv_pModelFile;  // null while closed
  // The identity of the file open as iv_pModelFile (zero while closed):
  // held open, its inode is no other file's.
  mutable ItlStFileIdentity iv_stModelFileHeld;
  ItlClExpatGuard* iv_pclDirGuard;  // while the directory is parsed, else null
  bool iv_bDirFailed;  // a bad entry met: the rest of the directory unread
  bool iv_bDirRootSeen;
  // The directory file as this store last read or wrote it.
  ItlClFileVersion iv_clDirVersion;
  // Model objects of entries a catch-up found gone: kept until the store
  // goes, since a parser may still hold one.
  std::vector<ItlClDocumentModelABase*> iv_apclRetired;
};

#endif  // ITL_DOCUMENTMODELS_HPP
