// itl_hitlist.cpp: hit records, hit lists and their cursor.
#include "itl_hitlist.hpp"

#include <cassert>
#include <new>

#include "cos_memmgr.hpp"

ItlClHitinfo::~ItlClHitinfo() = default;

// Allocates a pointer table and a raw record block, each sized to capacity. A capacity of zero
// leaves both null, so every add then returns false.
ItlClHitlist::ItlClHitlist(unsigned int capacity)
    : iv_ppclHits(nullptr),
      iv_pclRecords(nullptr),
      iv_uiCount(0),
      iv_uiCapacity(capacity) {
  if (capacity != 0) {
    iv_ppclHits = static_cast<ItlClHitinfo**>(
        CosClMemoryManager::allocateArray(capacity, sizeof(ItlClHitinfo*)));
    try {
      iv_pclRecords = static_cast<ItlClHitinfo*>(
          CosClMemoryManager::allocateArray(capacity, sizeof(ItlClHitinfo)));
    } catch (...) {
      // If allocating the record block throws, the pointer table is freed before rethrowing.
      CosClMemoryManager::free(iv_ppclHits);
      throw;
    }
    for (unsigned int i = 0; i < capacity; ++i) iv_ppclHits[i] = nullptr;
  }
}

ItlClHitlist::~ItlClHitlist() {
  // Only the first iv_uiCount slots hold constructed records, so only those are destroyed before
  // both blocks are freed.
  for (uint32_t i = 0; i < iv_uiCount; ++i) iv_ppclHits[i]->~ItlClHitinfo();
  CosClMemoryManager::free(iv_pclRecords);
  CosClMemoryManager::free(iv_ppclHits);
}

bool ItlClHitlist::add(ItlEnDocPartType type, unsigned int offset,
                       unsigned int length) {
  // When full, the hit is refused. Otherwise it is built in place in the next record slot, and its
  // pointer is stored in the matching table entry.
  if (iv_uiCount >= iv_uiCapacity) return false;
  iv_ppclHits[iv_uiCount] =
      new (iv_pclRecords + iv_uiCount) ItlClHitinfo(type, offset, length);
  ++iv_uiCount;
  return true;
}

ItlClHitinfo const& ItlClHitlist::get(uint32_t index) const {
  assert(index < iv_uiCount);
  return *iv_ppclHits[index];
}

ItlClHitlistIterator::~ItlClHitlistIterator() = default;
