// itl_search_string.cpp: ItlClAlSearchString (itl_search_string.hpp).
#include "itl_search_string.hpp"

#include <cstring>

#include "cos_memmgr.hpp"

namespace {

// The language of a new search string: language and territory unknown.
CosClLanguage unknownLanguage() {
  // The language code goes in the upper 16 bits and the territory code in the lower 16, both set
  // to their invalid values, so a new search string has neither until setCCSIDAndLanguage
  // succeeds.
  return CosClLanguage(
      (static_cast<unsigned>(CosClLanguage::CosEnLanguageInvalid) << 16) |
      static_cast<unsigned>(CosClLanguage::CosEnTerritoryInvalid));
}

}  // namespace

// Builds the same packed value as the unknown language but keeps the caller's territory; the mask
// holds the territory to the lower 16 bits so it cannot spill into the language half.
CosClLanguage itlUnknownLanguageKeeping(CosClLanguage const& language) {
  return CosClLanguage(
      (static_cast<unsigned>(CosClLanguage::CosEnLanguageInvalid) << 16) |
      (static_cast<unsigned>(language.getTerritory()) & 0xFFFFu));
}

// No value buffer exists until setValue; the respect-case value -1 is what assign copies and what
// a search term takes as its case rule.
ItlClAlSearchString::ItlClAlSearchString(ItlClErrorInfo& errorInfo)
    : iv_clLanguage(unknownLanguage()),
      iv_pcValue(nullptr),
      iv_uiLength(0),
      iv_uiCapacity(0),
      iv_clCCSID(0u),
      iv_iRespectCase(-1),
      iv_bMasksGiven(false),
      iv_uiSingleLength(0),
      iv_acSingle(),
      iv_uiMultiLength(0),
      iv_acMulti(),
      iv_rclErrorInfo(errorInfo) {}

// Delegating first leaves the buffer null, so setValue always allocates here.
ItlClAlSearchString::ItlClAlSearchString(ItlClErrorInfo& errorInfo,
                                         char const* value, uint32_t length)
    : ItlClAlSearchString(errorInfo) {
  setValue(value, length);
}

ItlClAlSearchString::~ItlClAlSearchString() {
  CosClMemoryManager::free(iv_pcValue);
}

void ItlClAlSearchString::setValue(char const* value, uint32_t length) {
  // A new buffer is taken when the value is longer than the recorded capacity or none exists;
  // otherwise the current one is reused, and the capacity is then recorded as the new length.
  if (length > iv_uiCapacity || iv_pcValue == nullptr) {
    char* buffer = static_cast<char*>(CosClMemoryManager::allocate(length));
    CosClMemoryManager::free(iv_pcValue);
    iv_pcValue = buffer;
  }
  iv_uiCapacity = length;
  iv_uiLength = length;
  // Exactly length bytes are copied and no terminator is added, so readers must use iv_uiLength.
  std::memcpy(iv_pcValue, value, length);
}

// An empty source only sets the length to zero and keeps this buffer; a source that fits is copied
// in place with the capacity unchanged; a longer one, or a missing buffer, goes through setValue.
void ItlClAlSearchString::assign(ItlClAlSearchString const& other) {
  if (other.iv_uiLength == 0) {
    iv_uiLength = 0;
  } else if (other.iv_uiLength > iv_uiCapacity || iv_pcValue == nullptr) {
    setValue(other.iv_pcValue, other.iv_uiLength);
  } else {
    std::memcpy(iv_pcValue, other.iv_pcValue, other.iv_uiLength);
    iv_uiLength = other.iv_uiLength;
  }
  iv_clLanguage = other.iv_clLanguage;
  iv_clCCSID = other.iv_clCCSID;
  iv_iRespectCase = other.iv_iRespectCase;
  iv_bMasksGiven = other.iv_bMasksGiven;
  // The mask arrays are copied whole only when the source has masks; otherwise just the lengths
  // are zeroed and the old bytes stay unread.
  if (other.iv_bMasksGiven) {
    iv_uiSingleLength = other.iv_uiSingleLength;
    iv_uiMultiLength = other.iv_uiMultiLength;
    std::memcpy(iv_acSingle, other.iv_acSingle, MAX_MASKS);
    std::memcpy(iv_acMulti, other.iv_acMulti, MAX_MASKS);
  } else {
    iv_uiSingleLength = 0;
    iv_uiMultiLength = 0;
  }
}

// Both values are parsed into locals and written out only when both are valid, so a failure leaves
// the caller's CCSID and language as they were; the language is checked first, so when both are
// bad the language reason is returned.
ItlEnReasonCode itlSetCCSIDAndLanguage(CosClCCSID& ccsidOut,
                                       CosClLanguage& languageOut,
                                       uint16_t ccsid, char const* language) {
  CosClCCSID parsedCCSID(ccsid);
  CosClLanguage parsedLanguage(language);
  if (parsedLanguage.getLanguage() == CosClLanguage::CosEnLanguageInvalid ||
      parsedLanguage.getTerritory() == CosClLanguage::CosEnTerritoryInvalid)
    return ItlEnReasonCode_Invalid_language;
  if (!parsedCCSID.isValid()) return ItlEnReasonCode_Invalid_ccsid;
  ccsidOut = parsedCCSID;
  languageOut = parsedLanguage;
  return ItlEnReasonCode_Success;
}

ItlEnReasonCode ItlClAlSearchString::setCCSIDAndLanguage(
    uint16_t ccsid, char const* language) {
  return itlSetCCSIDAndLanguage(iv_clCCSID, iv_clLanguage, ccsid, language);
}

// Each count must lie in 1..MAX_MASKS with a non-null array; the single mask is checked first, so
// a singleCount of 0 returns the single-mask reason and nothing is changed.
ItlEnReasonCode ItlClAlSearchString::setMasks(char const* single,
                                              uint32_t singleCount,
                                              char const* multi,
                                              uint32_t multiCount) {
  if (singleCount < 1 || singleCount > MAX_MASKS || single == nullptr)
    return ItlEnReasonCode_Invalid_single_character_mask;
  if (multiCount < 1 || multiCount > MAX_MASKS || multi == nullptr)
    return ItlEnReasonCode_Invalid_multiple_character_mask;
  iv_bMasksGiven = true;
  iv_uiSingleLength = singleCount;
  std::memcpy(iv_acSingle, single, singleCount);
  iv_uiMultiLength = multiCount;
  std::memcpy(iv_acMulti, multi, multiCount);
  return ItlEnReasonCode_Success;
}

void ItlClAlSearchString::resetToDefault() {
  // Freeing the buffer and zeroing the capacity makes the next setValue allocate afresh; the
  // language loses its language code but keeps its territory.
  CosClMemoryManager::free(iv_pcValue);
  iv_pcValue = nullptr;
  iv_uiLength = 0;
  iv_uiCapacity = 0;
  iv_clLanguage = itlUnknownLanguageKeeping(iv_clLanguage);
  iv_clCCSID = CosClCCSID(0u);
  iv_bMasksGiven = false;
  iv_uiSingleLength = 0;
  iv_uiMultiLength = 0;
}
