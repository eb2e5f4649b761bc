// itl_highlight_list.cpp: highlight elements, the highlight list and its
// iterator.
#include "itl_highlight_list.hpp"

#include <cassert>
#include <new>

#include "cos_memmgr.hpp"
#include "itl_error.hpp"

ItlClHighlightElement::~ItlClHighlightElement() = default;

ItlClHighlightList::ItlClHighlightList(ItlClErrorInfo& errorInfo,
                                       unsigned int capacity)
    : ItlClListABase(ItlEnListType_HighlightList, errorInfo),
      iv_ppclElements(nullptr),
      iv_pclStore(nullptr),
      iv_uiCount(0),
      iv_uiCapacity(capacity) {
  // With capacity zero both arrays stay null, and newElement then returns null on every call
  // because the count is never below the capacity.
  if (capacity != 0) {
    iv_ppclElements = static_cast<ItlClHighlightElement**>(
        CosClMemoryManager::allocateArray(capacity,
                                          sizeof(ItlClHighlightElement*)));
    // If the element store cannot be allocated, the pointer array is freed before the exception is
    // passed on, so a failed constructor leaves nothing allocated.
    try {
      iv_pclStore = static_cast<ItlClHighlightElement*>(
          CosClMemoryManager::allocateArray(capacity,
                                            sizeof(ItlClHighlightElement)));
    } catch (...) {
      CosClMemoryManager::free(iv_ppclElements);
      throw;
    }
    for (unsigned int i = 0; i < capacity; ++i) iv_ppclElements[i] = nullptr;
  }
}

ItlClHighlightList::~ItlClHighlightList() {
  // Only the first iv_uiCount slots hold constructed elements, so only those are destroyed; the
  // store is then freed as raw memory.
  for (uint32_t i = 0; i < iv_uiCount; ++i)
    iv_ppclElements[i]->~ItlClHighlightElement();
  CosClMemoryManager::free(iv_pclStore);
  CosClMemoryManager::free(iv_ppclElements);
}

// Element i is built in place at store entry i, and slot i points at it; once the capacity is
// reached, null is returned and the list never grows.
ItlClHighlightElement* ItlClHighlightList::newElement() {
  if (iv_uiCount >= iv_uiCapacity) return nullptr;
  ItlClHighlightElement* element =
      new (iv_pclStore + iv_uiCount) ItlClHighlightElement();
  iv_ppclElements[iv_uiCount++] = element;
  return element;
}

// The iterator is placed in memory from the memory manager, not from plain new.
ItlClListABase::Iterator* ItlClHighlightList::getNewIterator() const {
  void* memory = CosClMemoryManager::allocate(sizeof(Iterator));
  return new (memory) Iterator(*this);
}

ItlClHighlightElement const& ItlClHighlightList::getElement(
    uint32_t index) const {
  // Precondition: the index is below the element count, which only the assert checks.
  assert(index < iv_uiCount);
  return *iv_ppclElements[index];
}

ItlClHighlightElement& ItlClHighlightList::getElement(uint32_t index) {
  assert(index < iv_uiCount);
  return *iv_ppclElements[index];
}

ItlClHighlightList::Iterator::Iterator(ItlClHighlightList const& list)
    : ItlClListABase::Iterator(list), iv_rclList(list), iv_uiIndex(0) {}

ItlClHighlightList::Iterator::~Iterator() = default;

// isValid, isAtLastElement, setToLast and setToNext call this first, and setToFirst calls it
// through isValid.
void ItlClHighlightList::Iterator::checkList() const {
  if (!isListValid())
    ItlClException(ITL_SOURCE("source/itl_dl/itl_highlight_list"),
                   ItlEnReasonCode_Iterator_invalid)
        .raise();
}

bool ItlClHighlightList::Iterator::isValid() const {
  checkList();
  return iv_uiIndex < iv_rclList.iv_uiCount;
}

bool ItlClHighlightList::Iterator::isAtLastElement() const {
  checkList();
  // The count is tested first because count - 1 would wrap on an empty list.
  return iv_rclList.iv_uiCount != 0 && iv_uiIndex == iv_rclList.iv_uiCount - 1;
}

bool ItlClHighlightList::Iterator::setToFirst() {
  iv_uiIndex = 0;
  return isValid();
}

bool ItlClHighlightList::Iterator::setToLast() {
  checkList();
  // An empty list puts the index at 0 and returns false, so isValid is then false.
  if (iv_rclList.iv_uiCount == 0) {
    iv_uiIndex = 0;
    return false;
  }
  iv_uiIndex = iv_rclList.iv_uiCount - 1;
  return true;
}

bool ItlClHighlightList::Iterator::setToNext(unsigned int steps) {
  checkList();
  // 64-bit sum: a huge step count never wraps back into the list.
  uint64_t target = static_cast<uint64_t>(iv_uiIndex) + steps;
  // With index 3, 2 steps and a count of 5, the target is 5, which is past the end, so the index
  // stays at 3 and false is returned.
  if (target >= iv_rclList.iv_uiCount) return false;
  iv_uiIndex = static_cast<uint32_t>(target);
  return true;
}

bool ItlClHighlightList::Iterator::setToPrevious(unsigned int steps) {
  // Moving back past the first element is refused and leaves the index unchanged; for example,
  // index 1 with 2 steps returns false.
  if (steps > iv_uiIndex) return false;
  iv_uiIndex -= steps;
  return true;
}
