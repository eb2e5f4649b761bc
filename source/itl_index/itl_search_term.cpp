// itl_search_term.cpp: ItlClFieldName, ItlClFieldWeight, ItlClFieldList and
// ItlClAlSearchTerm (itl_search_term.hpp).
#include "itl_search_term.hpp"

#include <cstring>
#include <memory>
#include <new>

#include "cos_memmgr.hpp"
#include "itl_error.hpp"
#include "itl_thai_break.h"

namespace {

// The term's header, where the refusal of an add before a set is raised.
constexpr char kOriginAddField[] = "./headers/itl_index/itl_search_term:155";
// Origins of the two refusals; the line numbers passed with them are 155 and 189.
constexpr char kOriginAddWeight[] = "./headers/itl_index/itl_search_term:189";

// Both refusals raise the reason for an invalid call to add a field name, with the offered name as
// context; the function never returns.
[[noreturn]] void raiseAddBeforeSet(char const* origin, unsigned line,
                                    char const* name) {
  ItlClException e(origin, line, ItlEnReasonCode_Invalid_call_to_add_field_name);
  e.resetContext(name);
  e.raise();
}

}  // namespace

// No name buffer exists until reserve or setName.
ItlClFieldName::ItlClFieldName() : iv_pcName(nullptr), iv_uiSize(0) {}

ItlClFieldName::~ItlClFieldName() { CosClMemoryManager::free(iv_pcName); }

void ItlClFieldName::reset2Default() {
  // Zeroing keeps the buffer, so a list entry can be reused without allocating again.
  if (iv_pcName != nullptr) std::memset(iv_pcName, 0, iv_uiSize);
}

// The buffer only grows: a request no larger than the current size returns at once.
void ItlClFieldName::reserve(size_t size) {
  if (iv_pcName != nullptr && size <= iv_uiSize) return;
  // The size is stored in 32 bits, so a larger request is reported as out of memory instead of
  // being truncated.
  if (size > 0xFFFFFFFFu)
    CosClMemoryManager::outOfMemory(COS_MEMMGR_HEADER_POSITION,
                                    COS_MEMMGR_HEADER_LINE, 0xFFFFFFFFu);
  char* buffer = static_cast<char*>(
      CosClMemoryManager::allocate(static_cast<unsigned>(size)));
  // The new buffer is zero-filled before the old name is copied in, so growing from 3 to 5 bytes
  // leaves bytes 3 and 4 as zeros.
  std::memset(buffer, 0, size);
  if (iv_pcName != nullptr) std::memcpy(buffer, iv_pcName, iv_uiSize);
  CosClMemoryManager::free(iv_pcName);
  iv_pcName = buffer;
  iv_uiSize = static_cast<uint32_t>(size);
}

void ItlClFieldName::setName(char const* name) {
  size_t length = std::strlen(name);
  // Reserving one byte more than the length keeps room for the terminator.
  reserve(length + 1);
  // Clearing the whole buffer first removes the tail of a longer earlier name: setting "id" after
  // "weight" leaves "id" followed only by zeros.
  std::memset(iv_pcName, 0, iv_uiSize);
  std::memcpy(iv_pcName, name, length);
}

void ItlClFieldWeight::reset2Default() {
  ItlClFieldName::reset2Default();
  iv_sWeight = DEFAULT_WEIGHT;
}

// The list starts with GROWTH null slots; entries are made lazily by next and restart.
template <class T>
ItlClFieldList<T>::ItlClFieldList()
    : iv_ppEntries(nullptr), iv_uiCapacity(0), iv_uiCount(0) {
  iv_ppEntries = static_cast<T**>(
      CosClMemoryManager::allocate(GROWTH * sizeof(T*)));
  std::memset(iv_ppEntries, 0, GROWTH * sizeof(T*));
  iv_uiCapacity = GROWTH;
}

template <class T>
ItlClFieldList<T>::~ItlClFieldList() {
  // Every slot up to the capacity is deleted, including entries past the count that were kept for
  // reuse.
  for (uint32_t i = 0; i < iv_uiCapacity; ++i) delete iv_ppEntries[i];
  CosClMemoryManager::free(iv_ppEntries);
}

template <class T>
void ItlClFieldList<T>::reset() {
  // Entries are emptied, not deleted, so later adds reuse their buffers.
  for (uint32_t i = 0; i < iv_uiCapacity; ++i)
    if (iv_ppEntries[i] != nullptr) iv_ppEntries[i]->reset2Default();
  iv_uiCount = 0;
}

template <class T>
T& ItlClFieldList<T>::next() {
  // A full list grows by GROWTH slots: with capacity GROWTH and count GROWTH, the new array has
  // 2*GROWTH slots, the old pointers copied and the rest null.
  if (iv_uiCount == iv_uiCapacity) {
    uint32_t capacity = iv_uiCapacity + GROWTH;
    T** entries = static_cast<T**>(
        CosClMemoryManager::allocate(capacity * sizeof(T*)));
    std::memset(entries, 0, capacity * sizeof(T*));
    std::memcpy(entries, iv_ppEntries, iv_uiCapacity * sizeof(T*));
    CosClMemoryManager::free(iv_ppEntries);
    iv_ppEntries = entries;
    iv_uiCapacity = capacity;
  }
  // The count is not changed here, so calling next twice without counting returns the same entry.
  if (iv_ppEntries[iv_uiCount] == nullptr) iv_ppEntries[iv_uiCount] = new T();
  return *iv_ppEntries[iv_uiCount];
}

template <class T>
T& ItlClFieldList<T>::restart(char const* name) {
  // A missing first entry means an empty list: making it changes nothing
  // a reader sees, and neither does the room made for the name.
  T*& first = iv_ppEntries[0];
  if (first == nullptr) first = new T();
  // Room is made before reset, so a failing allocation leaves the old entries untouched and
  // setName below needs no further allocation.
  first->reserve(std::strlen(name) + 1);
  reset();
  first->setName(name);
  // After a restart only the named first entry counts.
  iv_uiCount = 1;
  return *first;
}

// Explicit instantiations for the two entry types the term uses.
template class ItlClFieldList<ItlClFieldName>;
template class ItlClFieldList<ItlClFieldWeight>;

ItlClAlSearchTerm::ItlClAlSearchTerm(ItlClErrorInfo& errorInfo,
                                     ItlClAlSearchString const& searchString)
    : iv_pclFieldNames(nullptr),
      iv_pclFieldWeights(nullptr),
      iv_clString(errorInfo),
      iv_iCaseRule(searchString.getRespectCase()),
      iv_pvThaiBreakIterator(nullptr),
      iv_stWord(),
      iv_rclErrorInfo(errorInfo) {
  // The term keeps its own copy of the search string; the case rule comes from the string's
  // respect-case value.
  iv_clString.assign(searchString);
  iv_stWord.type = TERM_TYPE_WORD;
  iv_stWord.precision = DEFAULT_PRECISION;
}

ItlClAlSearchTerm::~ItlClAlSearchTerm() {
  delete iv_pclFieldNames;
  delete iv_pclFieldWeights;
  // Word buffers are freed before the break iterator is destroyed; both may be unset on a term
  // never searched.
  freeWordBuffers();
  itlThaiDestroyBreakIterator(iv_pvThaiBreakIterator);
}

void ItlClAlSearchTerm::setSearchString(ItlClAlSearchString const& searchString) {
  iv_clString.assign(searchString);
  iv_iCaseRule = searchString.getRespectCase();
}

// The four field setters change the term only once nothing can fail any
// more: a new list is kept only when its entry was made, and an added
// entry is counted only once it holds its name.
void ItlClAlSearchTerm::setField(char const* name) {
  restartList(iv_pclFieldNames, name);
}

void ItlClAlSearchTerm::addField(char const* name) {
  // An add before any set has no list to extend and raises instead of creating one.
  if (iv_pclFieldNames == nullptr) raiseAddBeforeSet(kOriginAddField, 155, name);
  iv_pclFieldNames->next().setName(name);
  iv_pclFieldNames->take();
}

void ItlClAlSearchTerm::setFieldWeight(char const* name, ItlTyRankWeight weight) {
  restartList(iv_pclFieldWeights, name).setWeight(weight);
}

void ItlClAlSearchTerm::addFieldWeight(char const* name, ItlTyRankWeight weight) {
  if (iv_pclFieldWeights == nullptr)
    raiseAddBeforeSet(kOriginAddWeight, 189, name);
  ItlClFieldWeight& entry = iv_pclFieldWeights->next();
  entry.setName(name);
  entry.setWeight(weight);
  iv_pclFieldWeights->take();
}

template <class T>
T& ItlClAlSearchTerm::restartList(ItlClFieldList<T>*& list, char const* name) {
  std::unique_ptr<ItlClFieldList<T>> made;
  if (list == nullptr) made.reset(new ItlClFieldList<T>());
  T& entry = (made != nullptr ? *made : *list).restart(name);
  if (made != nullptr) list = made.release();
  return entry;
}

void ItlClAlSearchTerm::freeWordBuffers() {
  // The pointers are nulled after freeing so a later resetToDefault or the destructor does not
  // free them again.
  CosClMemoryManager::free(iv_stWord.wordp);
  CosClMemoryManager::free(iv_stWord.pFieldRange);
  CosClMemoryManager::free(iv_stWord.pFieldWeight);
  iv_stWord.wordp = nullptr;
  iv_stWord.pFieldRange = nullptr;
  iv_stWord.pFieldWeight = nullptr;
}

void ItlClAlSearchTerm::resetToDefault() {
  if (iv_pclFieldNames != nullptr) iv_pclFieldNames->reset();
  if (iv_pclFieldWeights != nullptr) iv_pclFieldWeights->reset();
  iv_iCaseRule = -1;
  // The buffers must be freed before the record is value-initialized, since that nulls the
  // pointers and would lose them.
  freeWordBuffers();
  iv_stWord = RTRVWORD();
  iv_sTermWeight = 0;
  // Type and precision are set again to the same values the constructor gives.
  iv_stWord.type = TERM_TYPE_WORD;
  iv_stWord.precision = DEFAULT_PRECISION;
}
