// itl_docid.cpp: a caller's document id on one index.
#include "itl_docid.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "cos_memmgr.hpp"
#include "itl_docname_mapping.hpp"
#include "itl_error.hpp"
#include "itl_index.hpp"
#include "itl_index_commit.hpp"
#include "itl_index_config.hpp"

namespace {

#define ITL_DOCID_ORIGIN "source/itl_index/itl_docid"

// Room for the decimal text of MAX_NUMBER and its NUL.
constexpr uint32_t kNumberTextSize = 11;

}  // namespace

ItlClDocumentID::ItlClDocumentID(ItlClIndex& index)
    : iv_rclIndex(index),
      iv_pcName(nullptr),
      iv_uiCapacity(0),
      iv_usLength(0),
      iv_ui64Number(0),
      iv_bHasNumber(false),
      iv_bIsNew(false),
      iv_bDoMap(true) {}

ItlClDocumentID::~ItlClDocumentID() { CosClMemoryManager::free(iv_pcName); }

void ItlClDocumentID::init() {
  iv_rclIndex.load();
  // Room for the longest name any configuration allows: another process
  // may create the index again with longer names, and a lookup writes a
  // name of the layout it then reads.
  uint32_t const capacity = MAX_NAME_SIZE + 1u;
  iv_pcName = static_cast<char*>(CosClMemoryManager::allocate(capacity));
  iv_uiCapacity = capacity;
  clear();
}

uint16_t ItlClDocumentID::getMaxNameLength() const {
  return iv_rclIndex.getConfig().getMaxDocIDLength();
}

bool ItlClDocumentID::usesNameMapping() const {
  return iv_bDoMapChosen ? iv_bDoMap
                         : iv_rclIndex.getConfig().getDocumentIdMapping();
}

void ItlClDocumentID::clear() {
  iv_usLength = 0;
  if (iv_pcName != nullptr) iv_pcName[0] = '\0';
  iv_ui64Number = 0;
  iv_bHasNumber = false;
  iv_bIsNew = false;
}

void ItlClDocumentID::storeName(char const* name, uint32_t length) {
  // The callers checked the length against MaxDocumentIDLength.
  if (length >= iv_uiCapacity) length = iv_uiCapacity - 1;
  std::memcpy(iv_pcName, name, length);
  iv_pcName[length] = '\0';
  iv_usLength = static_cast<uint16_t>(length);
}

void ItlClDocumentID::setName(char const* name, uint32_t length) {
  uint64_t number = 0;
  bool const doMap = usesNameMapping();
  if (!doMap) {
    // The name is the number's decimal text: digits only (no blank, no
    // sign), never above MAX_NUMBER; a longer text is refused before it
    // could overflow. It is checked before anything is stored, so a
    // refused name leaves the id as it was.
    bool valid = length > 0;
    for (uint32_t i = 0; valid && i < length; ++i) {
      char c = name[i];
      if (c < '0' || c > '9') {
        valid = false;
        break;
      }
      number = number * 10 + static_cast<uint64_t>(c - '0');
      if (number > MAX_NUMBER) valid = false;
    }
    if (!valid)
      ItlClException(ITL_SOURCE(ITL_DOCID_ORIGIN),
                     ItlEnReasonCode_Docmap_invalid_docid)
          .raise();
  }
  storeName(name, length);
  iv_ui64Number = number;
  iv_bHasNumber = !doMap;
  iv_bIsNew = false;
}

void ItlClDocumentID::setNumber(uint64_t number) {
  if (number > MAX_NUMBER)
    ItlClException(ITL_SOURCE(ITL_DOCID_ORIGIN), ItlEnReasonCode_Invalid_docid)
        .raise();
  if (usesNameMapping()) {
    iv_usLength = 0;
    iv_pcName[0] = '\0';
  } else {
    char text[kNumberTextSize + 8];
    int n = std::snprintf(text, sizeof text, "%llu",
                          static_cast<unsigned long long>(number));
    storeName(text, static_cast<uint32_t>(n));
  }
  iv_ui64Number = number;
  iv_bHasNumber = true;
  iv_bIsNew = false;
}

void ItlClDocumentID::obtainName(char const*& name, uint32_t& length) {
  if (iv_usLength == 0) {
    if (!iv_bHasNumber)
      ItlClException(ITL_SOURCE(ITL_DOCID_ORIGIN),
                     ItlEnReasonCode_Docmap_invalid_docid)
          .raise();
    _ItlStDocumentId id{iv_pcName, 0};
    // Only a document of the index has a name: a removed one's number
    // (304) would name, and let a removal hit, the document that took its
    // name again.
    iv_rclIndex.getDocumentNameMapping().mapNumberToDocumentName(
        iv_ui64Number, &id, true);
    uint16_t got = id.usDocIdLength;
    if (got == 0 || got >= iv_uiCapacity) {
      // A fixed-size layout leaves the length alone: the name fills the
      // configured size.
      got = static_cast<uint16_t>(
          strnlen(iv_pcName, std::min<uint32_t>(getMaxNameLength(),
                                                iv_uiCapacity - 1)));
    }
    iv_pcName[got] = '\0';
    iv_usLength = got;
  }
  name = iv_pcName;
  length = iv_usLength;
}

uint64_t ItlClDocumentID::obtainNumber() {
  if (!iv_bHasNumber) getDocumentNumber();
  return iv_ui64Number;
}

uint64_t ItlClDocumentID::getDocumentNumber() const {
  if (iv_bHasNumber) return iv_ui64Number;
  if (iv_usLength == 0)
    ItlClException("./headers/itl_common/itl_docid:199", 199,
                   ItlEnReasonCode_Docmap_invalid_docid)
        .raise();
  _ItlStDocumentId id{iv_pcName, iv_usLength};
  uint64_t number = 0;
  bool isNew = false;
  iv_rclIndex.getDocumentNameMapping().assignDocumentNameToNumber(
      &id, &number, isNew);
  iv_ui64Number = number;
  iv_bIsNew = isNew;
  iv_bHasNumber = true;
  return number;
}

uint64_t ItlClDocumentID::assignForUpdate() {
  if (usesNameMapping() && iv_usLength > 0) iv_bHasNumber = false;
  return getDocumentNumber();
}

char const* ItlClDocumentID::getDocumentName(uint16_t& length) const {
  length = iv_usLength;
  return iv_usLength == 0 ? nullptr : iv_pcName;
}

void ItlClDocumentID::retrieveByName(char const* name, uint32_t length) {
  storeName(name, length);
  iv_ui64Number = 0;
  iv_bHasNumber = false;
  iv_bIsNew = false;
  if (usesNameMapping()) {
    ItlClDocumentNameMapping& map = iv_rclIndex.getDocumentNameMapping();
    // A lookup never opens the map for update: outside a transaction it
    // reads the set of the last commit, opened again under the commit
    // lock when a commit replaced it (as the search handle's lookups do).
    ItlClIndexCommit::refreshDocumentNames(iv_rclIndex.getLocation(), map);
    _ItlStDocumentId id{iv_pcName, iv_usLength};
    uint64_t number = 0;
    map.getDex().obtainDocNumber(&id, &number, map.getDeletedDocs());
    if (number != 0) {
      iv_ui64Number = number;
      iv_bHasNumber = true;
      return;
    }
  }
  clear();
  ItlClException(ITL_SOURCE(ITL_DOCID_ORIGIN),
                 ItlEnReasonCode_Docmap_docid_not_found)
      .raise();
}
