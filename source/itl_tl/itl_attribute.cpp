// itl_attribute.cpp: the value buffer of an open attribute, the loop of
// DATE and NUMBER values and the numeric items.
//
// The value lives in a buffer of VALUE_UNITS + 1 units lent by the text
// document; iv_uiLength never passes VALUE_UNITS, so the terminator always
// fits. Items are engine records (REGISTITEM) taken from the kernel
// interface's pool, whose chunks are aligned for doubles and pointers.
#include "itl_attribute.hpp"

#include <unicode/ustring.h>

#include <cstring>
#include <new>

#include "cos_language.hpp"
#include "cos_memmgr.hpp"
#include "cos_trace.hpp"
#include "files/voz_records_create.hpp"
#include "itl_context.hpp"
#include "itl_error.hpp"
#include "itl_tl_index_port.hpp"
#include "itl_message_labels.hpp"

namespace {

// Trace settings used by parseNumericValues.
constexpr uint16_t kTraceComponent = 3;
constexpr CosEnTraceDetail kTraceDetail = CosEnTraceDetail::HIGH;

// Origin reported with the truncation warning from addText.
char const kOriginTruncated[] = "source/itl_tl/itl_attribute:137";
// Returned for an empty value so callers always get a terminated string.
unsigned short const kEmpty[1] = {0};

}  // namespace

// No buffer is held until startAttribute lends one.
ItlClAttributeParserABase::ItlClAttributeParserABase(ItlClTlIndexPort& port,
                                                     CosClLanguage& language,
                                                     bool doNotTextIndex)
    : iv_rclPort(port),
      iv_bDoNotTextIndex(doNotTextIndex),
      iv_pszName(nullptr),
      iv_usNumber(0),
      iv_rclLanguage(language),
      iv_pusBuffer(nullptr),
      iv_uiLength(0),
      iv_bTruncated(false) {}

ItlClAttributeParserABase::~ItlClAttributeParserABase() = default;

// Must come before addText: it resets the length and truncation flag for the new attribute and
// takes the caller's buffer.
void ItlClAttributeParserABase::startAttribute(char const* name,
                                               unsigned short number,
                                               CosClLanguage const& language,
                                               bool doNotTextIndex,
                                               unsigned short* buffer) {
  iv_bDoNotTextIndex = doNotTextIndex;
  iv_pszName = name;
  iv_usNumber = number;
  iv_pusBuffer = buffer;
  iv_uiLength = 0;
  iv_bTruncated = false;
  iv_rclLanguage = language;
}

void ItlClAttributeParserABase::addText(unsigned short const* text,
                                        unsigned int length) {
  // After the first truncation all later text is dropped, so the warning is recorded once per
  // attribute.
  if (iv_bTruncated || length == 0) return;
  unsigned int take = length;
  // Only what still fits is taken: with iv_uiLength at VALUE_UNITS - 2 and 5 units offered, 2 are
  // copied and the value is marked truncated.
  if (take > VALUE_UNITS - iv_uiLength) {
    take = VALUE_UNITS - iv_uiLength;
    iv_bTruncated = true;
  }
  std::memcpy(iv_pusBuffer + iv_uiLength, text, take * sizeof *text);
  iv_uiLength += take;
  if (!iv_bTruncated) return;
  // The warning shows the value that is kept, in UTF-8.
  char value[VALUE_UNITS * 3 + 1];
  int32_t bytes = 0;
  UErrorCode status = U_ZERO_ERROR;
  // The capacity passed is one byte short of the array, keeping room for the terminator; unpaired
  // surrogates become U+FFFD.
  u_strToUTF8WithSub(value, static_cast<int32_t>(sizeof value) - 1, &bytes,
                     reinterpret_cast<UChar const*>(iv_pusBuffer),
                     static_cast<int32_t>(iv_uiLength), 0xFFFD, nullptr,
                     &status);
  // On a conversion failure the warning shows an empty value.
  if (U_FAILURE(status)) bytes = 0;
  value[bytes] = '\0';
  recordTruncated(kOriginTruncated, value);
}

void ItlClAttributeParserABase::recordTruncated(char const* origin,
                                                char const* kept) {
  ItlClErrorInfo& errorInfo = iv_rclPort.getContext().getErrorInfo();
  // The context is cleared so the name and value lines are the only ones reported with this
  // warning.
  errorInfo.resetContext(nullptr);
  errorInfo.context(ITL_MSG_ATTRIBUTE_NAME) << ": " << (iv_pszName != nullptr ? iv_pszName : "");
  errorInfo.context(ITL_MSG_VALUE) << ": " << kept;
  errorInfo.setError(origin, ItlEnReasonCode_Attribute_truncated,
                     ItlEnReturnCode_Warning, ItlEnErrorAction_Inform);
}

void ItlClAttributeParserABase::endAttribute() {
  // An empty value is neither terminated nor parsed; otherwise the terminator lands at most at
  // index VALUE_UNITS, inside the lent buffer.
  if (iv_uiLength == 0) return;
  iv_pusBuffer[iv_uiLength] = 0;
  parseAttributeAndAdd();
}

unsigned short const* ItlClAttributeParserABase::getAttributeTextBuffer()
    const {
  if (iv_uiLength == 0) return kEmpty;
  return iv_pusBuffer;
}

char const* ItlClAttributeParserABase::languageCode() const {
  return CosClLanguage::getLanguageCode(iv_rclLanguage.getLanguage());
}

char const* ItlClAttributeParserABase::territoryCode() const {
  return CosClLanguage::getTerritoryCodeShort(iv_rclLanguage.getTerritory());
}

void ItlClAttributeParserABase::parseNumericValues(
    Recogniser const& recogniser, char const* origin, int reason) {
  CosClTrace trace(kTraceDetail, kTraceComponent, origin);
  // The dump size is in bytes, two per UTF-16 unit.
  trace.dump(CosEnTraceDataType::UNICODE, "Attribute text", iv_pusBuffer,
             iv_uiLength * 2);
  unsigned int at = 0;
  while (at < iv_uiLength) {
    unsigned int rest = iv_uiLength - at;
    double value = 0;
    bool valid = false;
    unsigned int consumed = 0;
    // A failing recogniser records a warning with the caller's reason and stops the loop; items
    // added before it stay.
    if (!recogniser.recognise(iv_pusBuffer + at, rest, value, valid,
                              consumed)) {
      ItlClErrorInfo& errorInfo = iv_rclPort.getContext().getErrorInfo();
      errorInfo.resetContext(nullptr);
      errorInfo.context(ITL_MSG_CALLBACK_FAILED);
      errorInfo.setError(origin, static_cast<ItlEnReasonCode>(reason),
                         ItlEnReturnCode_Warning, ItlEnErrorAction_Inform);
      return;
    }
    uint32_t traced = consumed;
    trace.dump(CosEnTraceDataType::UINT32, "Returned uParsedLength", &traced,
               sizeof traced);
    // Text judged invalid adds no item, but its consumed length still moves the position on.
    if (valid) addNumericItem(value);
    // A recogniser that used nothing, or claims more than was left, ends
    // the value: the next call would find the same text or read past it.
    if (consumed == 0 || consumed > rest) return;
    at += consumed;
  }
}

void ItlClAttributeParserABase::addNumericItem(double value) {
  unsigned int block = 0;
  // Records come from the port's pool; a null result is reported as out of memory.
  void* memory = iv_rclPort.getMemoryPool().allocate(sizeof(REGISTITEM), block);
  if (memory == nullptr)
    CosClMemoryManager::outOfMemory(
        "source/itl_tl/itl_attribute", __LINE__,
        static_cast<unsigned int>(sizeof(REGISTITEM)));
  // Placement new value-initializes the record before its item number, type and value are set.
  REGISTITEM* item = new (memory) REGISTITEM();
  item->item_number = static_cast<int16_t>(iv_usNumber);
  item->item_type = 'N';
  item->num_value = value;
  iv_rclPort.addItemAtFront(*item);
}
