// itl_insoparser.cpp: documents through the document-filter libraries.
//
// The filter reads the document through the redirected-input record, whose
// callbacks reach this parser through the record's owner; positions are
// computed as offsets and clamped to the document, so no pointer outside
// it is ever formed. A content element's data size comes from the filter
// and is capped at the content buffer. Whatever leaves the read loop
// (a filter status or an exception of the text document) closes the
// content and the document in the filter first.
#include "itl_insoparser.hpp"

#include <cstring>
#include <string>

#include "cos_memmgr.hpp"
#include "itl_document_input_scanner.hpp"
#include "itl_documentmodels.hpp"
#include "itl_error.hpp"
#include "itl_insomodel.hpp"
#include "itl_message_labels.hpp"
#include "itl_tl_index_port.hpp"
#include "itl_tldocument.hpp"

// INSO_AT names this source for the exceptions raised here; INSO_ORIGIN also appends the line as a
// string, for setError calls that take a text origin.
#define INSO_AT ITL_SOURCE("source/itl_dl/itl_insoparser")
#define INSO_ORIGIN "source/itl_dl/itl_insoparser:" COS_STRINGIFY(__LINE__)

namespace {

// Slots in the tag index built in init: a row numbered 100 or more never enters it, and
// actionOnTag ignores any tag at or above this size.
constexpr unsigned kTagIndexSize = 100;
// Document property ids above 62 collapse to 63; tags of other property subtypes are numbered from
// 63 upward (see actionOnTag).
constexpr uint32_t kLastDocumentProperty = 62;
constexpr uint32_t kUnknownProperty = 63;

struct StatusName {
  int32_t status;
  char const* name;
};

// Searched front to back by mapInsoError; a status missing here gets the generic text.
StatusName const gs_statusNames[] = {
    {0, "DAERR_OK"},           {2, "DAERR_FILTERLOADFAILED"},
    {4, "DAERR_FILTERNOTAVAIL"}, {7, "DAERR_FILEOPENFAILED"},
    {9, "DAERR_BADFILE"},      {10, "DAERR_EMPTYFILE"},
    {11, "DAERR_PROTECTEDFILE"}, {12, "DAERR_SUPFILEOPENFAILS"},
    {15, "DAERR_BADPARAM"},    {18, "DAERR_UNKNOWN"},
    {30, "DAERR_MEMORY"},      {31, "DAERR_EOF"},
    {32, "DAERR_ABORT"},       {33, "DAERR_CHARMAPFAILED"},
    {34, "DAERR_FILECREATE"},  {35, "DAERR_MORE"},
};

// Example: directory "/opt/lib" and "libsc_ca" give "/opt/lib/libsc_ca", and "/opt/lib/" gives the
// same single slash; a null or empty directory gives the bare name, so the loader searches by that
// alone. The empty test comes first because back() needs a character.
std::string libraryName(char const* directory, char const* bare) {
  if (directory == nullptr || *directory == '\0') return bare;
  std::string name = directory;
  if (name.back() != '/') name += '/';
  return name + bare;
}

// The record is the iv_stRedirectedIO the constructor filled, whose pOwner is the parser: this is
// how each C callback reaches the parser's read range. A null record gives a null owner, which
// every callback but Write turns into BADPARAM.
ItlClParserINSO* ownerOf(void* record) {
  if (record == nullptr) return nullptr;
  return static_cast<ItlClParserINSO*>(
      static_cast<ItlStINSORedirectedIO*>(record)->pOwner);
}

}  // namespace

// ---------------------------------------------------------------------------
// ItlClActiveINSOTagStack

ItlClActiveINSOTagStack::Entry& ItlClActiveINSOTagStack::push(
    _ItlStINSOTagInfo const* row, uint16_t depth) {
  // Ties the "512" in the raised context to kMaxEntries; changing one without the other stops the
  // build.
  static_assert(kMaxEntries == 512, "the context line names the depth");
  // Overflow raises rather than writing past iv_astEntries.
  if (iv_usCount >= kMaxEntries)
    itlRaise(INSO_AT, ItlEnReasonCode_Stackoverflow, ITL_MSG_CONTEXT,
             "nested deeper than 512 levels");
  Entry& e = iv_astEntries[iv_usCount++];
  e.row = row;
  e.depth = depth;
  // Both flags start clear so a reused slot carries nothing over; the caller sets the ones it
  // actually started, and the end in actionOnTag closes only those.
  e.fieldStarted = 0;
  e.attributeStarted = 0;
  return e;
}

// ---------------------------------------------------------------------------
// The redirected-input callbacks

extern "C" int32_t itlINSOIORead(void* record, uint8_t* buffer, uint32_t size,
                                 uint32_t* count) {
  // Copies the smaller of size and the bytes left and advances the position. Example: 10 bytes
  // left and size 4096 copy 10 and set count 10; the next call returns EOF with count 0.
  ItlClParserINSO* p = ownerOf(record);
  if (p == nullptr || buffer == nullptr || count == nullptr)
    return ITL_INSO_IOERR_BADPARAM;
  *count = 0;
  // A null position, as after Close or outside processDocument, reads as end of input.
  if (p->iv_pucReadPosition == nullptr ||
      p->iv_pucReadPosition >= p->iv_pucEnd)
    return ITL_INSO_IOERR_EOF;
  size_t left = static_cast<size_t>(p->iv_pucEnd - p->iv_pucReadPosition);
  size_t n = size < left ? size : left;
  std::memcpy(buffer, p->iv_pucReadPosition, n);
  p->iv_pucReadPosition += n;
  *count = static_cast<uint32_t>(n);
  return ITL_INSO_IOERR_OK;
}

// Output is accepted and dropped without setting the count: the document is only read.
extern "C" int32_t itlINSOIOWrite(void*, uint8_t*, uint32_t, uint32_t*) {
  return ITL_INSO_IOERR_OK;
}

// Origin 0 is the start, 1 the current position, 2 the end; the target is clamped to [0, size] and
// still reports OK. Example: size 100 at 40, origin 1 with offset -60 gives -20, clamped to 0;
// origin 2 with offset 5 gives 105, clamped to 100.
extern "C" int32_t itlINSOIOSeek(void* record, uint16_t origin,
                                 int32_t offset) {
  ItlClParserINSO* p = ownerOf(record);
  if (p == nullptr || origin > 2) return ITL_INSO_IOERR_BADPARAM;
  // With no start both size and position are 0, and the position is left untouched below.
  int64_t size = p->iv_pucStart ? p->iv_pucEnd - p->iv_pucStart : 0;
  int64_t here = p->iv_pucStart ? p->iv_pucReadPosition - p->iv_pucStart : 0;
  int64_t base = origin == 0 ? 0 : origin == 1 ? here : size;
  int64_t target = base + offset;
  if (target < 0) target = 0;
  if (target > size) target = size;
  if (p->iv_pucStart != nullptr) p->iv_pucReadPosition = p->iv_pucStart + target;
  return ITL_INSO_IOERR_OK;
}

// Reports the offset from the start of the document, or 0 when no document is set.
extern "C" int32_t itlINSOIOTell(void* record, uint32_t* offset) {
  ItlClParserINSO* p = ownerOf(record);
  if (p == nullptr || offset == nullptr) return ITL_INSO_IOERR_BADPARAM;
  *offset = p->iv_pucStart
                ? static_cast<uint32_t>(p->iv_pucReadPosition - p->iv_pucStart)
                : 0;
  return ITL_INSO_IOERR_OK;
}

// No information id is answered: the listed ids give BADPARAM, id 4 gives UNKNOWNINFO and every
// other id BADINFOID; the output pointer is never written.
extern "C" int32_t itlINSOIOGetInfo(void* record, uint32_t id, void*) {
  if (ownerOf(record) == nullptr) return ITL_INSO_IOERR_BADPARAM;
  switch (id) {
    case 3: case 6: case 14: case 15: case 19:
      return ITL_INSO_IOERR_BADPARAM;
    case 4:
      return ITL_INSO_IOERR_UNKNOWNINFO;
    default:
      return ITL_INSO_IOERR_BADINFOID;
  }
}

// Forgets the document range so any later read returns EOF; the bytes themselves are not freed
// here.
extern "C" int32_t itlINSOIOClose(void* record) {
  if (record == nullptr) return ITL_INSO_IOERR_BADPARAM;
  if (ItlClParserINSO* p = ownerOf(record)) {
    p->iv_pucReadPosition = nullptr;
    p->iv_pucStart = nullptr;
    p->iv_pucEnd = nullptr;
  }
  return ITL_INSO_IOERR_OK;
}

// ---------------------------------------------------------------------------
// ItlClParserINSO

ItlClParserINSO::ItlClParserINSO(ItlClErrorInfo& errorInfo,
                                 char const* directory,
                                 ItlClDocumentModels const& models)
    : ItlClParserABase(errorInfo, models),
      iv_pucReadPosition(nullptr),
      iv_pucStart(nullptr),
      iv_pucEnd(nullptr),
      iv_pclModel(nullptr),
      iv_clContentAccess(
          CosClFilename(libraryName(directory, "libsc_ca").c_str())),
      iv_clDataAccess(CosClFilename(libraryName(directory, "libsc_da").c_str())),
      iv_pfnCAOpenContent(nullptr),
      iv_pfnCACloseContent(nullptr),
      iv_pfnCAReadFirst(nullptr),
      iv_pfnCAReadNext(nullptr),
      iv_pfnDAInit(nullptr),
      iv_pfnDADeInit(nullptr),
      iv_pfnDAOpenDocument(nullptr),
      iv_pfnDACloseDocument(nullptr),
      iv_pfnDASetOption(nullptr),
      iv_uiDocumentHandle(0),
      iv_uiContentHandle(0),
      iv_uiSpecType(ITL_INSO_SPEC_REDIRECTED_IO),
      iv_uiOpenFlags(0),
      iv_ppstTagIndex(nullptr),
      iv_iNestingDepth(0),
      iv_bInitialised(false) {
  // Zeroes the fields of the record that are not set below; the callbacks and pOwner must all be
  // in place before processDocument hands the record to DAOpenDocument. The record holds this
  // parser's address, so the callbacks always reach this object.
  std::memset(&iv_stRedirectedIO, 0, sizeof iv_stRedirectedIO);
  iv_stRedirectedIO.pfnClose = itlINSOIOClose;
  iv_stRedirectedIO.pfnRead = itlINSOIORead;
  iv_stRedirectedIO.pfnWrite = itlINSOIOWrite;
  iv_stRedirectedIO.pfnSeek = itlINSOIOSeek;
  iv_stRedirectedIO.pfnTell = itlINSOIOTell;
  iv_stRedirectedIO.pfnGetInfo = itlINSOIOGetInfo;
  iv_stRedirectedIO.pOwner = this;
}

ItlClParserINSO::~ItlClParserINSO() {
  // iv_bInitialised is set only after DAInit succeeded, so DADeInit is paired with a successful
  // DAInit; a failing status is reported as a warning with its status name.
  if (iv_bInitialised && iv_pfnDADeInit != nullptr) {
    int32_t st = iv_pfnDADeInit();
    if (st != 0) {
      try {
        iv_rclErrorInfo.resetContext(mapInsoError(st));
        iv_rclErrorInfo.setError(INSO_ORIGIN, ItlEnReasonCode_INSO_error,
                                 ItlEnReturnCode_Warning,
                                 ItlEnErrorAction_Inform);
      } catch (...) {
        // The warning threshold may throw; a destructor does not.
      }
    }
  }
  // Releases the tag index that init allocated.
  CosClMemoryManager::free(iv_ppstTagIndex);
}

// Linear search; the returned text is a string literal, so the caller owns nothing.
char const* ItlClParserINSO::mapInsoError(int32_t status) {
  for (StatusName const& s : gs_statusNames)
    if (s.status == status) return s.name;
  return "unknown INSO error";
}

// Ignores the data and its length: this parser always reports 1208.
void ItlClParserINSO::scanHeaderInformationCCSID(char const*, unsigned int,
                                                 unsigned short& ccsid) {
  ccsid = 1208;
}

void ItlClParserINSO::raiseInsoError(char const* origin, unsigned line,
                                     int32_t status) const {
  // The status name becomes the exception context, so the caller sees which filter status failed.
  ItlClException e(origin, line, ItlEnReasonCode_INSO_error);
  e.resetContext(mapInsoError(status));
  e.raise();
}

// Steps run in this order: both libraries loaded, every procedure resolved, DAInit called, then
// the tag index built; any failure raises and stops the rest.
void ItlClParserINSO::init() {
  // Only what the loader found counts: no separate test of the file.
  if (!iv_clContentAccess.isLoaded()) {
    ItlClException e(INSO_AT, ItlEnReasonCode_Unable_to_load_INSO_library);
    e.resetContext("libsc_ca");
    e.raise();
  }
  if (!iv_clDataAccess.isLoaded()) {
    ItlClException e(INSO_AT, ItlEnReasonCode_Unable_to_load_INSO_library);
    e.resetContext("libsc_da");
    e.raise();
  }
  // Each procedure name is paired with the member pointer it fills; names starting with 'C'
  // resolve from libsc_ca and all others from libsc_da, so a new entry must follow that prefix.
  struct Procedure {
    char const* name;
    void** slot;
  } const procedures[] = {
      {"CAOpenContent", reinterpret_cast<void**>(&iv_pfnCAOpenContent)},
      {"CACloseContent", reinterpret_cast<void**>(&iv_pfnCACloseContent)},
      {"CAReadFirst", reinterpret_cast<void**>(&iv_pfnCAReadFirst)},
      {"CAReadNext", reinterpret_cast<void**>(&iv_pfnCAReadNext)},
      {"DAInit", reinterpret_cast<void**>(&iv_pfnDAInit)},
      {"DADeInit", reinterpret_cast<void**>(&iv_pfnDADeInit)},
      {"DAOpenDocument", reinterpret_cast<void**>(&iv_pfnDAOpenDocument)},
      {"DACloseDocument", reinterpret_cast<void**>(&iv_pfnDACloseDocument)},
      {"DASetOption", reinterpret_cast<void**>(&iv_pfnDASetOption)},
  };
  for (Procedure const& p : procedures) {
    CosClDllProcLoaderFile const& lib =
        p.name[0] == 'C' ? iv_clContentAccess : iv_clDataAccess;
    *p.slot = lib.getProcedure(p.name);
    if (*p.slot == nullptr) {
      ItlClException e(INSO_AT, ItlEnReasonCode_Unable_to_load_procedure);
      // The context names both the missing procedure and the library file it was looked for in.
      std::string text = std::string(p.name) + "\n" +
                         gs_aszMessageStringTable[ITL_MSG_FILE_NAME] + ": " +
                         lib.getAsCString();
      e.resetContext(text.c_str());
      e.raise();
    }
  }
  int32_t st = iv_pfnDAInit();
  // The memory status maps to the out-of-memory reason; any other nonzero status raises as a
  // filter error.
  if (st == ITL_INSO_DAERR_MEMORY)
    ItlClException(INSO_AT, ItlEnReasonCode_Out_of_memory).raise();
  if (st != 0) raiseInsoError(INSO_AT, st);
  iv_bInitialised = true;

  // Built once per parser, so a second init keeps the first index. Row numbers are direct slots: a
  // duplicate number lets the later row win.
  if (iv_ppstTagIndex == nullptr) {
    iv_ppstTagIndex = static_cast<_ItlStINSOTagInfo const**>(
        CosClMemoryManager::allocate(kTagIndexSize * sizeof(void*)));
    // Slots with no row stay null, which actionOnTag treats as a tag to ignore.
    std::memset(iv_ppstTagIndex, 0, kTagIndexSize * sizeof(void*));
    _ItlStINSOTagInfo const* rows = ItlClInsoTagTable::getRows();
    for (unsigned i = 0; i < ItlClInsoTagTable::kRowCount; ++i)
      if (rows[i].number < kTagIndexSize)
        iv_ppstTagIndex[rows[i].number] = &rows[i];
  }
}

void ItlClParserINSO::startDocument(ItlEnParserModus modus,
                                    ItlClTlDocument* document,
                                    ItlClTextCollector* collector,
                                    ItlClDocumentOffsetMapper* mapper,
                                    char const* modelName) {
  // The tag stack and depth are reset here and again in processDocument, so nothing from an
  // earlier document leaks into the next.
  iv_clTagStack.clear();
  iv_iNestingDepth = 0;
  ItlClParserABase::startDocument(modus, document, collector, mapper,
                                  modelName);
  // The model is looked up by name for the Inso format; if this yields null, actionOnTag falls
  // back to the rows' defaultField flags.
  iv_pclModel = static_cast<ItlClInsoModel const*>(
      iv_rclDocumentModels.getDocumentModel(modelName,
                                            ItlEnDocumentFormat_Inso));
}

void ItlClParserINSO::processDocument(ItlClDocumentInputScanner& scanner) {
  // Only index modus has a consumer for what the filter delivers.
  if (iv_enModus != ItlEnParserModus_Index || iv_pclTlDocument == nullptr)
    return;
  // The range is set before DAOpenDocument because the filter reads through the callbacks during
  // the open and every later read.
  unsigned int size = 0;
  uint8_t const* bytes = static_cast<uint8_t const*>(scanner.getInputBuffer(size));
  iv_pucStart = bytes;
  iv_pucReadPosition = bytes;
  iv_pucEnd = bytes != nullptr ? bytes + size : nullptr;
  iv_clTagStack.clear();
  iv_iNestingDepth = 0;

  // A failing open raises before the try block, so DACloseDocument is never called for a handle
  // that did not open.
  int32_t st = iv_pfnDAOpenDocument(&iv_uiDocumentHandle, iv_uiSpecType,
                                    &iv_stRedirectedIO, iv_uiOpenFlags);
  if (st != 0) raiseInsoError(INSO_AT, st);

  // Tells the catch block whether the content must be closed too; it is cleared before the normal
  // CACloseContent so a raise on the final status cannot close the content twice.
  bool contentOpen = false;
  try {
    // Both options are passed as 4-byte unsigned values.
    uint32_t value = ITL_INSO_OPTION_FILTER_SETTINGS_VALUE;
    st = iv_pfnDASetOption(iv_uiDocumentHandle, ITL_INSO_OPTION_FILTER_SETTINGS,
                           &value, 4);
    if (st != 0) raiseInsoError(INSO_AT, st);
    value = static_cast<uint32_t>(
        iv_pclTlDocument->getPort().getFormatConverterFallbackFormat());
    st = iv_pfnDASetOption(iv_uiDocumentHandle, ITL_INSO_OPTION_FALLBACK_FORMAT,
                           &value, 4);
    if (st != 0) raiseInsoError(INSO_AT, st);
    st = iv_pfnCAOpenContent(iv_uiDocumentHandle, &iv_uiContentHandle);
    if (st != 0) raiseInsoError(INSO_AT, st);
    contentOpen = true;

    // One element is set up and reused for every read: the filter writes into iv_ausContentBuffer
    // each time, so handleElement must consume the data before the next CAReadNext overwrites it.
    ItlStINSOContentElement element;
    std::memset(&element, 0, sizeof element);
    element.uiSize = sizeof element;
    element.uiBufferSize = ITL_INSO_CONTENT_BUFFER_SIZE;
    element.pData = iv_ausContentBuffer;
    st = iv_pfnCAReadFirst(iv_uiContentHandle, &element);
    // Reads until a nonzero status; EOF is the normal end, and any other status raises once the
    // content is closed.
    while (st == 0) {
      handleElement(element);
      st = iv_pfnCAReadNext(iv_uiContentHandle, &element);
    }
    contentOpen = false;
    iv_pfnCACloseContent(iv_uiContentHandle);
    if (st != ITL_INSO_DAERR_EOF) raiseInsoError(INSO_AT, st);
  } catch (...) {
    if (contentOpen) iv_pfnCACloseContent(iv_uiContentHandle);
    iv_pfnDACloseDocument(iv_uiDocumentHandle);
    iv_pucStart = iv_pucReadPosition = iv_pucEnd = nullptr;
    throw;
  }
  // On the normal path the range is cleared before the document is closed, and a failing close
  // still raises.
  iv_pucStart = iv_pucReadPosition = iv_pucEnd = nullptr;
  st = iv_pfnDACloseDocument(iv_uiDocumentHandle);
  if (st != 0) raiseInsoError(INSO_AT, st);
}

void ItlClParserINSO::handleElement(ItlStINSOContentElement const& element) {
  // Only text and property begin/end elements are handled; every other element type is skipped.
  switch (element.uiType) {
    case ITL_INSO_ELEMENT_TEXT: {
      // The filter's size is untrusted: never past the buffer, whole units.
      uint32_t bytes = element.uiDataSize;
      if (bytes > ITL_INSO_CONTENT_BUFFER_SIZE) bytes = ITL_INSO_CONTENT_BUFFER_SIZE;
      // An odd trailing byte is dropped and trailing zero units trimmed. Example: 10 bytes whose
      // last two units are zero leave 3 units.
      unsigned int units = bytes / 2;
      while (units > 0 && iv_ausContentBuffer[units - 1] == 0) --units;
      // Characters add the trimmed units; a break adds a delimiter, preceded by a new segment when
      // its first unit is line feed, form feed or carriage return. Any other text subtype adds
      // nothing.
      if (element.uiSubtype == ITL_INSO_TEXT_CHARACTERS) {
        iv_pclTlDocument->addText(iv_ausContentBuffer, units);
      } else if (element.uiSubtype == ITL_INSO_TEXT_BREAK) {
        // The first unit is read only when the filter delivered at least one whole unit; otherwise
        // it counts as 0 and only the delimiter is added.
        unsigned short first = bytes >= 2 ? iv_ausContentBuffer[0] : 0;
        if (first == 0x000A || first == 0x000C || first == 0x000D)
          iv_pclTlDocument->nextSegment(1);
        iv_pclTlDocument->addDelimiter();
      }
      break;
    }
    case ITL_INSO_ELEMENT_PROPERTY_BEGIN:
      actionOnTag(element, true);
      break;
    case ITL_INSO_ELEMENT_PROPERTY_END:
      actionOnTag(element, false);
      break;
    default:
      break;
  }
}

void ItlClParserINSO::actionOnTag(ItlStINSOContentElement const& element,
                                  bool begin) {
  uint32_t tag;
  // Example: a document property with id 10 gives tag 10, id 70 gives 63; another subtype of
  // 0x00020000 gives 2 + 63 = 65.
  if (element.uiSubtype == ITL_INSO_PROPERTY_DOCUMENT)
    tag = element.uiPropertyId > kLastDocumentProperty ? kUnknownProperty
                                                        : element.uiPropertyId;
  else
    tag = (element.uiSubtype >> 16) + kUnknownProperty;

  // An end first lowers the depth, never below 0, then pops only an entry whose recorded depth
  // equals the new depth, so only the end that matches the pushing begin pops it. The field ends
  // before the attribute, the reverse of their start order.
  if (!begin) {
    if (iv_iNestingDepth > 0) --iv_iNestingDepth;
    if (!iv_clTagStack.isEmpty() &&
        iv_clTagStack.top().depth == iv_iNestingDepth) {
      ItlClActiveINSOTagStack::Entry& e = iv_clTagStack.top();
      if (e.fieldStarted) iv_pclTlDocument->endField();
      if (e.attributeStarted) iv_pclTlDocument->endAttribute();
      iv_clTagStack.pop();
    }
    return;
  }
  // Every begin raises the depth, even for ignored tags, so its matching end restores it. The
  // entry records the depth before the raise: at depth 2 a begin pushes depth 2 and leaves 3, and
  // its end brings 2 back and pops it.
  int32_t depthBefore = iv_iNestingDepth++;
  if (tag >= kTagIndexSize || iv_ppstTagIndex == nullptr ||
      iv_ppstTagIndex[tag] == nullptr)
    return;
  _ItlStINSOTagInfo const* row = iv_ppstTagIndex[tag];
  uint16_t depth = static_cast<uint16_t>(depthBefore);
  // Without a model, the row alone decides: only rows with defaultField open a field, named by the
  // row and never excluded.
  if (iv_pclModel == nullptr) {
    if (!row->defaultField) return;
    ItlClActiveINSOTagStack::Entry& e = iv_clTagStack.push(row, depth);
    e.fieldStarted = 1;
    iv_pclTlDocument->startField(row->name, false);
    return;
  }
  // The attribute (false) and the field (true) are looked up separately and can both open on one
  // entry; the attribute starts first.
  ItlClInsoModelItem const* attribute = iv_pclModel->getMatchingItem(tag, false);
  ItlClInsoModelItem const* field = iv_pclModel->getMatchingItem(tag, true);
  if (attribute == nullptr && field == nullptr) return;
  ItlClActiveINSOTagStack::Entry& e = iv_clTagStack.push(row, depth);
  if (attribute != nullptr) {
    iv_pclTlDocument->startAttribute(attribute->getName(), attribute->getType(),
                                     false);
    e.attributeStarted = 1;
  }
  if (field != nullptr) {
    e.fieldStarted = 1;
    iv_pclTlDocument->startField(field->getName(), field->isExcluded());
  }
}
