// itl_search_attribute.cpp: ItlClAlStringAttribute and
// ItlClAlNumericAttributeCondition (itl_search_attribute.hpp).
#include "itl_search_attribute.hpp"

#include <cstring>
#include <string>

#include "cos_memmgr.hpp"
#include "itl_context.hpp"
#include "itl_error.hpp"

namespace {

// A copy of `length` bytes in a new buffer (plus a terminator).
char* copyBytes(char const* bytes, size_t length) {
  // The allocator takes an unsigned size, so a length whose copy plus terminator would not fit in
  // 32 bits goes to outOfMemory before the narrowing cast below.
  if (length + 1 > 0xFFFFFFFFu)
    CosClMemoryManager::outOfMemory(COS_MEMMGR_HEADER_POSITION,
                                    COS_MEMMGR_HEADER_LINE, 0xFFFFFFFFu);
  char* buffer = static_cast<char*>(
      CosClMemoryManager::allocate(static_cast<unsigned>(length + 1)));
  std::memcpy(buffer, bytes, length);
  // The terminator lets the name copy be read as a C string, as finalize does when it passes
  // iv_pcName to the attribute name map; the value copies keep their lengths beside them instead.
  buffer[length] = '\0';
  return buffer;
}

// Raises `reason` with the value text as context.
[[noreturn]] void raiseComparison(char const* origin, unsigned line,
                                  ItlEnReasonCode reason, char const* value,
                                  uint32_t length) {
  ItlClException e(origin, line, reason);
  e.resetContext(std::string(value, length).c_str());
  e.raise();
}

// The engine's letter for a bound: 'X' when `comparison` is `excluded`,
// 'I' when it is `included`; any other comparison raises `reason` with the
// bound's value as context.
char boundLetter(ItlEnAttributeComparison comparison,
                 ItlEnAttributeComparison excluded,
                 ItlEnAttributeComparison included, ItlEnReasonCode reason,
                 char const* value, uint32_t length) {
  // For the low bound, GreaterThan gives 'X' and GreaterOrEqual gives 'I'; for the high bound,
  // LessThan gives 'X' and LessOrEqual gives 'I'.
  if (comparison == excluded) return 'X';
  if (comparison == included) return 'I';
  // Any other comparison, such as LessThan passed for the low bound, ends here with the bound's
  // text as the exception context.
  raiseComparison(ITL_SOURCE("source/itl_index/itl_search_attribute"), reason,
                  value, length);
}

}  // namespace

// ---- string attribute condition --------------------------------------------

ItlClAlStringAttribute::ItlClAlStringAttribute(
    ItlClContext& context, ItlClAlSearchString const& searchString,
    char const* name)
    : iv_clString(context.getErrorInfo()),
      iv_stItem(),
      iv_pcName(nullptr),
      iv_usNameSize(0),
      iv_rclErrorInfo(context.getErrorInfo()),
      iv_rclContext(context) {
  iv_clString.assign(searchString);
  setName(name);
}

ItlClAlStringAttribute::~ItlClAlStringAttribute() {
  CosClMemoryManager::free(iv_pcName);
  CosClMemoryManager::free(iv_stItem.char_ptr);
}

// The name buffer is kept, zeroed, so a later setName can reuse it. The item is value-initialised,
// so its char_ptr no longer points at the freed value and the destructor cannot free that buffer
// again.
void ItlClAlStringAttribute::reset() {
  if (iv_pcName != nullptr) std::memset(iv_pcName, 0, iv_usNameSize);
  CosClMemoryManager::free(iv_stItem.char_ptr);
  iv_stItem = SEARCHITEM();
}

// The buffer is reused when the name and its terminator fit: with a 12-byte buffer, a 5-character
// name is written into it, while a 12-character name needs 13 bytes and gets a new buffer. The new
// buffer is allocated before the old one is freed, so a failed allocation keeps the old name.
void ItlClAlStringAttribute::setName(char const* name) {
  size_t length = std::strlen(name);
  if (iv_pcName == nullptr || length + 1 > iv_usNameSize) {
    char* buffer = static_cast<char*>(
        CosClMemoryManager::allocate(static_cast<unsigned>(length + 1)));
    CosClMemoryManager::free(iv_pcName);
    iv_pcName = buffer;
    iv_usNameSize = static_cast<uint16_t>(length + 1);
  }
  // Zeroing the whole buffer first clears the tail of a longer earlier name and leaves a
  // terminator after the copied bytes.
  std::memset(iv_pcName, 0, iv_usNameSize);
  std::memcpy(iv_pcName, name, length);
}

// ---- numeric and date condition ---------------------------------------------

ItlClAlNumericAttributeCondition::ItlClAlNumericAttributeCondition(
    char const* name, ItlEnAttributeType type, char const* lowValue,
    uint32_t lowLength, ItlEnAttributeComparison lowComparison,
    char const* highValue, uint32_t highLength,
    ItlEnAttributeComparison highComparison, ItlClContext& context)
    : iv_pcName(nullptr),
      iv_enType(type),
      iv_pcLow(nullptr),
      iv_uiLowLength(0),
      iv_pcHigh(nullptr),
      iv_uiHighLength(0),
      iv_clCCSID(0u),
      iv_clLanguage(nullptr),
      iv_stItem(),
      iv_rclErrorInfo(context.getErrorInfo()),
      iv_rclContext(context) {
  // A refused comparison throws after the copies were stored; no
  // destructor runs for a constructor that throws, so they are freed here.
  try {
    setNewValues(name, type, lowValue, lowLength, lowComparison, highValue,
                 highLength, highComparison);
  } catch (...) {
    CosClMemoryManager::free(iv_pcName);
    CosClMemoryManager::free(iv_pcLow);
    CosClMemoryManager::free(iv_pcHigh);
    throw;
  }
}

ItlClAlNumericAttributeCondition::~ItlClAlNumericAttributeCondition() {
  CosClMemoryManager::free(iv_pcName);
  CosClMemoryManager::free(iv_pcLow);
  CosClMemoryManager::free(iv_pcHigh);
}

void ItlClAlNumericAttributeCondition::setNewValues(
    char const* name, ItlEnAttributeType type, char const* lowValue,
    uint32_t lowLength, ItlEnAttributeComparison lowComparison,
    char const* highValue, uint32_t highLength,
    ItlEnAttributeComparison highComparison) {
  // Both comparisons are checked and all three copies made before
  // anything is replaced, so a refusal or a failed allocation leaves the
  // condition as it was.
  char minEqual = boundLetter(lowComparison,
                              ItlEnAttributeComparison_GreaterThan,
                              ItlEnAttributeComparison_GreaterOrEqual,
                              ItlEnReasonCode_Invalid_min_comparison,
                              lowValue, lowLength);
  char maxEqual = boundLetter(highComparison, ItlEnAttributeComparison_LessThan,
                              ItlEnAttributeComparison_LessOrEqual,
                              ItlEnReasonCode_Invalid_max_comparison,
                              highValue, highLength);
  // Only the name has been allocated at this point, so a failure here needs no cleanup.
  char* newName = copyBytes(name, std::strlen(name));
  char* newLow = nullptr;
  char* newHigh = nullptr;
  try {
    newLow = copyBytes(lowValue, lowLength);
    newHigh = copyBytes(highValue, highLength);
  } catch (...) {
    // newHigh is set only once its copy has succeeded, so it never needs freeing here; newLow is
    // still null when the first copy failed.
    CosClMemoryManager::free(newName);
    CosClMemoryManager::free(newLow);
    throw;
  }
  CosClMemoryManager::free(iv_pcName);
  CosClMemoryManager::free(iv_pcLow);
  CosClMemoryManager::free(iv_pcHigh);
  iv_pcName = newName;
  iv_pcLow = newLow;
  iv_uiLowLength = lowLength;
  iv_pcHigh = newHigh;
  iv_uiHighLength = highLength;
  iv_enType = type;
  // The item keeps only its type and the two comparison letters; finalize copies it and fills in
  // the attribute number and the parsed bounds.
  iv_stItem = SEARCHITEM();
  iv_stItem.item_type = 'N';
  iv_stItem.num_min_equal = minEqual;
  iv_stItem.num_max_equal = maxEqual;
}

// Only the operand's own CCSID and language are reset; the values, the comparisons and the item
// stay, so the condition can be finalized again.
void ItlClAlNumericAttributeCondition::reset() {
  iv_clLanguage = itlUnknownLanguageKeeping(iv_clLanguage);
  iv_clCCSID = CosClCCSID(0u);
}
