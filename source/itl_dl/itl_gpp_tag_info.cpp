// itl_gpp_tag_info.cpp: the field and attribute items of one start string,
// and the check that both wait for the same end string.
#include <unicode/ustring.h>

#include "cos_memmgr.hpp"
#include "itl_dl_text.hpp"
#include "itl_error.hpp"
#include "itl_gpp_tag_finder.hpp"
#include "itl_gppmodel.hpp"
#include "itl_message_labels.hpp"

// Converts a NUL-terminated UTF-16 string to UTF-8 in two ICU passes. The first pass has a null
// buffer and zero capacity, so it only measures the length into n. The second pass fills a string
// of exactly that size. Invalid units become U+FFFD.
std::string itlUtf16ToUtf8(unsigned short const* s) {
  if (s == nullptr) return std::string();
  UChar const* u = reinterpret_cast<UChar const*>(s);
  UErrorCode st = U_ZERO_ERROR;
  int32_t n = 0;
  u_strToUTF8WithSub(nullptr, 0, &n, u, -1, 0xFFFD, nullptr, &st);
  std::string out(static_cast<size_t>(n), '\0');
  // The measuring pass leaves a buffer-overflow status, and ICU functions return at once on a
  // failing status, so it must be reset before the second call.
  st = U_ZERO_ERROR;
  u_strToUTF8WithSub(&out[0], n, &n, u, -1, 0xFFFD, nullptr, &st);
  return out;
}

namespace {

// Both end strings absent, or both present and equal unit for unit.
bool sameEnd(unsigned short const* a, unsigned short const* b) {
  // Two absent end strings count as equal; one absent and one present never do.
  if (a == nullptr || b == nullptr) return a == b;
  return u_strcmp(reinterpret_cast<UChar const*>(a),
                  reinterpret_cast<UChar const*>(b)) == 0;
}

// Reason 652: the end strings of the new and the other item differ.
[[noreturn]] void raiseEndConflict(char const* origin, unsigned line,
                                   ItlClGppModelItem const& item,
                                   ItlClGppModelItem const& other) {
  ItlClException e(origin, line, ItlEnReasonCode_Gpp_end_tags_conflict);
  unsigned short const* mine = item.getEndString();
  unsigned short const* theirs = other.getEndString();
  std::ostream& os = e.context(ITL_MSG_TAG);
  // When both end strings are present, the context shows both; otherwise it shows only the one
  // that exists.
  if (mine != nullptr && theirs != nullptr)
    os << ": " << itlUtf16ToUtf8(mine) << ": " << itlUtf16ToUtf8(theirs);
  else
    os << ": " << itlUtf16ToUtf8(mine ? mine : theirs);
  e.raise();
}

}  // namespace

void* ItlClGppTagInfo::operator new(size_t size) {
  return CosClMemoryManager::allocate(static_cast<unsigned int>(size));
}

void ItlClGppTagInfo::operator delete(void* p) { CosClMemoryManager::free(p); }

// Stores the item by address, so the item must outlive this info. A conflicting end string raises
// before the store, which leaves the earlier field item in place.
void ItlClGppTagInfo::setFieldItem(ItlClGppModelItem const& item) {
  if (iv_pclAttributeItem != nullptr &&
      !sameEnd(item.getEndString(), iv_pclAttributeItem->getEndString()))
    raiseEndConflict("source/itl_dl/itl_gpp_tag_info:106", 106, item,
                     *iv_pclAttributeItem);
  iv_pclFieldItem = &item;
}

// Mirrors setFieldItem: an attribute item may share a start string with a field item only when
// their end strings match.
void ItlClGppTagInfo::setAttributeItem(ItlClGppModelItem const& item) {
  if (iv_pclFieldItem != nullptr &&
      !sameEnd(item.getEndString(), iv_pclFieldItem->getEndString()))
    raiseEndConflict("source/itl_dl/itl_gpp_tag_info:163", 163, item,
                     *iv_pclFieldItem);
  iv_pclAttributeItem = &item;
}
