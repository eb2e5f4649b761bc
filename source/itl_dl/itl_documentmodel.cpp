// itl_documentmodel.cpp: the document-model base (items, the parse of a
// definition text with Expat, error context) and the model item.
#include "itl_documentmodel.hpp"

#include <strings.h>

#include <climits>
#include <cstring>

#include "cos_converter.hpp"
#include "cos_memmgr.hpp"
#include "itl_cos_interface.hpp"
#include "itl_error.hpp"
#include "itl_xmlp_interface.hpp"
#include "itl_message_labels.hpp"

namespace {

// A row that ties a type word to its attribute type; setTypeFromChars walks these rows and
// compares without regard to case, so "date" also matches "DATE".
struct AttributeTypeRow {
  char const* name;
  ItlEnAttributeType type;
};

// Searched in this order.
AttributeTypeRow const gs_attributeTypeMap[] = {
    {"DATE", ItlEnAttributeType_Date},
    {"NUMBER", ItlEnAttributeType_Number},
    {"STRING", ItlEnAttributeType_String},
};

// The encoding handed to itlExpatCreateParser, so that Expat reads every definition text as UTF-8.
char const ITL_UTF8STR_UTF8[] = "UTF-8";
// readYesOrNo compares parameter values with these words without regard to case, so "yes", "Yes"
// and "YES" are all accepted.
char const ITL_UTF8STR_PARAVALUE_UC_YES[] = "YES";
char const ITL_UTF8STR_PARAVALUE_UC_NO[] = "NO";

// A copy of `text` from the memory manager.
char* copyString(char const* text) {
  // One extra byte is allocated for the terminator, and memcpy copies that terminator too: "abc"
  // takes 4 bytes. The text must not be null.
  size_t n = std::strlen(text);
  char* copy = static_cast<char*>(
      CosClMemoryManager::allocate(static_cast<unsigned int>(n + 1)));
  std::memcpy(copy, text, n + 1);
  return copy;
}

// Item array growth: first 31 entries, then 16 more each time.
constexpr unsigned kFirstCapacity = 31;
// Capacities therefore run 31, 47, 63 and so on, until enlargeArray refuses to pass kMaxItems.
constexpr unsigned kGrowth = 16;

}  // namespace

// ---------------------------------------------------------------------------
// ItlClDocumentModelItem

ItlClDocumentModelItem::ItlClDocumentModelItem()
    : iv_pszName(nullptr), iv_enType(ITL_MODEL_ITEM_FIELD), iv_bExclude(false) {}

// Items come from the memory manager, which pairs with the operator delete below; freeArray relies
// on this when it deletes each item it owns.
void* ItlClDocumentModelItem::operator new(size_t size) {
  return CosClMemoryManager::allocate(static_cast<unsigned int>(size));
}

void ItlClDocumentModelItem::operator delete(void* p) {
  CosClMemoryManager::free(p);
}

// This frees the name that setName copied; a name that was never set is null.
ItlClDocumentModelItem::~ItlClDocumentModelItem() {
  CosClMemoryManager::free(iv_pszName);
}

// On a null or unknown word this returns false and leaves the type as it was; the first row that
// matches wins.
bool ItlClDocumentModelItem::setTypeFromChars(char const* text) {
  if (text == nullptr) return false;
  for (AttributeTypeRow const& row : gs_attributeTypeMap) {
    if (strcasecmp(text, row.name) == 0) {
      iv_enType = row.type;
      return true;
    }
  }
  return false;
}

// The new copy is made before the old name is freed, so passing the item's own current name still
// reads intact text.
void ItlClDocumentModelItem::setName(char const* name) {
  char* copy = copyString(name);
  CosClMemoryManager::free(iv_pszName);
  iv_pszName = copy;
}

// This returns a UTF-16 buffer from the memory manager, which the caller must free. The extra 2
// bytes leave room for a two-byte terminator after the longest possible output.
unsigned short* itlModelConvertToUTF16(char const* text) {
  unsigned int bytes = static_cast<unsigned int>(std::strlen(text));
  CosClCodePage2UnicodeConverter converter{
      CosClCCSID(CosClCCSID::CCSID_UTF8)};
  unsigned int size = converter.getMaximumSizeForSize(bytes) + 2;
  char* buffer =
      static_cast<char*>(CosClMemoryManager::allocate(size));
  unsigned int written = converter.convertBytes(buffer, size, text, bytes);
  if (converter.getError().isError()) {
    CosClMemoryManager::free(buffer);
    ItlClCosInterface::handleCosError("./headers/itl_dl/itl_documentmodel:444",
                                      444, converter.getError());
  }
  // The byte count is rounded down to even so that a half code unit is dropped: 7 written bytes
  // become 6, and bytes 6 and 7 become the terminator.
  written &= ~1u;
  buffer[written] = 0;
  buffer[written + 1] = 0;
  return reinterpret_cast<unsigned short*>(buffer);
}

// ---------------------------------------------------------------------------
// ItlClDocumentModelABase

ItlClDocumentModelABase::ItlClDocumentModelABase(ItlClErrorInfo& errorInfo,
                                                 ItlEnDocumentFormat format)
    : iv_bRootSeen(false),
      iv_usTablePosition(0),
      iv_rclErrorInfo(errorInfo),
      iv_enFormat(format),
      iv_pszName(nullptr),
      iv_ppclItems(nullptr),
      iv_pXmlParser(nullptr),
      iv_pclGuard(nullptr),
      iv_usItemArrayCapacity(0),
      iv_usItemCount(0),
      iv_bLoaded(false) {}

// The parser is freed first, then every listed item is deleted, then the model's own name.
ItlClDocumentModelABase::~ItlClDocumentModelABase() {
  freeParser();
  freeArray();
  CosClMemoryManager::free(iv_pszName);
}

void ItlClDocumentModelABase::setName(char const* name) {
  char* copy = copyString(name);
  CosClMemoryManager::free(iv_pszName);
  iv_pszName = copy;
}

// The pointer is reset to null, so later calls, and the call from the destructor, free the parser
// only once.
void ItlClDocumentModelABase::freeParser() {
  if (iv_pXmlParser != nullptr) {
    XML_ParserFree(iv_pXmlParser);
    iv_pXmlParser = nullptr;
  }
}

// Every start tag reaches loadItem through itlModelParserStartElement. Both flags are reset, so a
// model whose parse failed stays unloaded, and compileItems runs only after the whole text has
// parsed.
void ItlClDocumentModelABase::loadFromBuffer(char const* text,
                                             unsigned int length) {
  freeParser();  // the parser of an earlier failed parse
  iv_pXmlParser = itlExpatCreateParser(ITL_UTF8STR_UTF8);
  if (iv_pXmlParser == nullptr)
    itlExpatRaiseNoParser(ITL_SOURCE("source/itl_dl/itl_documentmodel"),
                          ItlEnErrorAction_Inform);

  // iv_pclGuard points at this stack guard only while XML_Parse runs; the callback depends on it
  // being set during that time.
  ItlClExpatGuard guard(iv_pXmlParser);
  XML_SetUserData(iv_pXmlParser, this);
  XML_SetElementHandler(iv_pXmlParser, &itlModelParserStartElement, nullptr);
  iv_bRootSeen = false;
  iv_bLoaded = false;

  // One final call, in slices when the text passes Expat's int length.
  iv_pclGuard = &guard;
  XML_Status status = XML_STATUS_OK;
  do {
    // Each slice is at most INT_MAX/2 bytes, and only the last one is marked final. A length of 0
    // makes one final call with 0 bytes. A length of 3000000000 is parsed as 1073741823,
    // 1073741823 and 852516354 bytes.
    unsigned int slice = length > INT_MAX / 2 ? INT_MAX / 2 : length;
    status = XML_Parse(iv_pXmlParser, text, static_cast<int>(slice),
                       slice == length);
    text += slice;
    length -= slice;
  } while (status == XML_STATUS_OK && length != 0);
  iv_pclGuard = nullptr;

  // A failure of loadItem first: Expat would only report "aborted".
  guard.rethrowIfFailed();
  // Running out of memory is reported as such, rather than as the XML error code that Expat would
  // give for it.
  if (status != XML_STATUS_OK && itlExpatOutOfMemory(iv_pXmlParser)) {
    freeParser();  // no position to report
    itlExpatRaiseOutOfMemory(ITL_SOURCE("source/itl_dl/itl_documentmodel"));
  }
  // The parser is still alive at this raise, so addParsingContext can report the failing line and
  // column.
  if (status != XML_STATUS_OK)
    itlRaise(ITL_SOURCE("source/itl_dl/itl_documentmodel"),
             ItlClXmlPInterface::getItlReasonCodeForXmlPRc(
                 XML_GetErrorCode(iv_pXmlParser)));

  // The parser is freed before compileItems runs, so a failure inside compileItems carries no
  // position.
  freeParser();
  iv_bLoaded = true;
  compileItems();
}

void ItlClDocumentModelABase::startElement(char const* element,
                                           char const** attributes) {
  loadItem(element, attributes);
}

// userData is the model that XML_SetUserData registered. run keeps any failure until XML_Parse
// returns, and rethrowIfFailed then raises it.
void itlModelParserStartElement(void* userData, char const* element,
                                char const** attributes) {
  ItlClDocumentModelABase* model =
      static_cast<ItlClDocumentModelABase*>(userData);
  model->iv_pclGuard->run(
      [&] { model->startElement(element, attributes); });
}

// The array takes ownership of the item, and freeArray deletes it later.
void ItlClDocumentModelABase::addItem(ItlClDocumentModelItem const* item) {
  if (iv_usItemCount >= iv_usItemArrayCapacity) enlargeArray();
  iv_ppclItems[iv_usItemCount++] = const_cast<ItlClDocumentModelItem*>(item);
}

// The index is not checked; it must be below the item count.
ItlClDocumentModelItem* ItlClDocumentModelABase::getItem(
    unsigned short index) const {
  return iv_ppclItems[index];
}

void ItlClDocumentModelABase::enlargeArray() {
  if (iv_usItemArrayCapacity == 0) {
    iv_ppclItems = static_cast<ItlClDocumentModelItem**>(
        CosClMemoryManager::allocate(kFirstCapacity * sizeof(void*)));
    iv_usItemArrayCapacity = kFirstCapacity;
    return;
  }
  // On overflow, all items are deleted and freed before the raise, so the model is left empty.
  if (iv_usItemArrayCapacity > kMaxItems - kGrowth) {
    freeArray();
    itlRaise(ITL_SOURCE("source/itl_dl/itl_documentmodel"),
             ItlEnReasonCode_Docmodel_item_overflow);
  }
  unsigned capacity = iv_usItemArrayCapacity + kGrowth;
  iv_ppclItems = static_cast<ItlClDocumentModelItem**>(
      CosClMemoryManager::realloc(iv_ppclItems, capacity * sizeof(void*)));
  iv_usItemArrayCapacity = static_cast<unsigned short>(capacity);
}

// The counts are reset, so the next enlargeArray starts again at a capacity of 31.
void ItlClDocumentModelABase::freeArray() {
  for (unsigned i = 0; i < iv_usItemCount; ++i) delete iv_ppclItems[i];
  CosClMemoryManager::free(iv_ppclItems);
  iv_ppclItems = nullptr;
  iv_usItemCount = 0;
  iv_usItemArrayCapacity = 0;
}

void ItlClDocumentModelABase::addParsingContext(ItlClException& e) const {
  // When no name has been set, "***" stands in its place.
  e.context(ITL_MSG_DOCUMENT_MODEL) << ": " << (iv_pszName ? iv_pszName : "***");
  if (iv_pXmlParser != nullptr) {
    e.context(ITL_MSG_SYNTAX_ERROR_AT) << ": ("
                  << static_cast<long>(XML_GetCurrentLineNumber(iv_pXmlParser))
                  << ","
                  << static_cast<long>(
                         XML_GetCurrentColumnNumber(iv_pXmlParser))
                  << ")";
  }
}

// When the text is null or neither word, this returns false and leaves flag unchanged.
bool ItlClDocumentModelABase::readYesOrNo(char const* text, bool& flag) {
  if (text == nullptr) return false;
  if (strcasecmp(text, ITL_UTF8STR_PARAVALUE_UC_YES) == 0) {
    flag = true;
    return true;
  }
  if (strcasecmp(text, ITL_UTF8STR_PARAVALUE_UC_NO) == 0) {
    flag = false;
    return true;
  }
  return false;
}
