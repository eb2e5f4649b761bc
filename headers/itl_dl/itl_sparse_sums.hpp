// itl_sparse_sums.hpp: running sums over the characters of a text, kept
// at every 64th character (ItlClSparseSums), for the highlighter and the
// offset mappers.
//
// sum(k), k = 0..count: what the characters before character k add up to
// (their bytes, their normalised widths). A table of every sum took 4
// bytes a character; this one keeps 12 bytes per 64 characters and steps
// a block of 64 again when a sum inside it is asked for, the last few
// blocks asked for kept at hand: the nearby looks of one hit, and of the
// hits after it, cost about one step a character.
//
// `Walk` steps the text one character at a time; it is a small value the
// sums keep a copy of:
//   uint32_t end() const            where the text ends (in its units)
//   uint32_t next(uint32_t at) const  where the character at `at` ends
//   uint32_t add(uint32_t before, uint32_t at) const
//       what the character at `at` adds; `before` is where the character
//       before it starts (`at` itself for the first), for a width that
//       depends on it.
// Arrays come from CosClMemoryManager and are kept, grown, from text to
// text; out of memory throws its exception.
#ifndef ITL_SPARSE_SUMS_HPP
#define ITL_SPARSE_SUMS_HPP

#include <cstdint>

#include "cos_memmgr.hpp"

template <class Walk>
class ItlClSparseSums {
 public:
  ItlClSparseSums() {
    for (Block& block : iv_aclBlocks) block.number = UINT32_MAX;
  }
  ~ItlClSparseSums() {
    CosClMemoryManager::free(iv_puiMarks);
  }
  ItlClSparseSums(ItlClSparseSums const&) = delete;
  ItlClSparseSums& operator=(ItlClSparseSums const&) = delete;

  // Walks `walk`'s text once, keeping every 64th sum.
  void build(Walk const& walk) {
    iv_clWalk = walk;
    for (Block& block : iv_aclBlocks) block.number = UINT32_MAX;
    uint32_t end = walk.end();
    uint64_t marks = (static_cast<uint64_t>(end) >> kShift) + 2;
    if (marks > iv_uiCapacity) {
      if (marks > UINT32_MAX / (3 * sizeof(uint32_t)))
        CosClMemoryManager::outOfMemory(COS_MEMMGR_HEADER_POSITION,
                                        COS_MEMMGR_HEADER_LINE, UINT32_MAX);
      iv_puiMarks = static_cast<uint32_t*>(CosClMemoryManager::realloc(
          iv_puiMarks,
          static_cast<unsigned int>(marks * 3 * sizeof(uint32_t))));
      iv_uiCapacity = static_cast<uint32_t>(marks);
    }
    uint32_t k = 0, sum = 0, before = 0;
    for (uint32_t at = 0; at < end; ++k) {
      if ((k & kMask) == 0) mark(k >> kShift, sum, at, before);
      sum += walk.add(before, at);
      before = at;
      at = walk.next(at);
    }
    if ((k & kMask) == 0) mark(k >> kShift, sum, end, before);
    iv_uiCount = k;
    iv_uiTotal = sum;
  }

  uint32_t getCount() const { return iv_uiCount; }
  uint32_t getTotal() const { return iv_uiTotal; }

  // REQUIRES: k <= getCount().
  uint32_t sumAt(uint32_t k) {
    uint32_t number = k >> kShift;
    if ((k & kMask) == 0) return iv_puiMarks[3 * number];
    Block& block = iv_aclBlocks[number % kKept];
    if (block.number != number) {
      uint32_t const* m = iv_puiMarks + 3 * number;
      uint32_t first = number << kShift;
      uint32_t last =
          iv_uiCount - first < kMask ? iv_uiCount - first : kMask;
      uint32_t at = m[1], before = m[2];
      block.sum[0] = m[0];
      for (uint32_t i = 0; i < last; ++i) {
        block.sum[i + 1] = block.sum[i] + iv_clWalk.add(before, at);
        before = at;
        at = iv_clWalk.next(at);
      }
      block.number = number;
    }
    return block.sum[k & kMask];
  }

  // The smallest k with sumAt(k) >= y; getCount() + 1 when there is none.
  // REQUIRES: the sums never fall.
  uint32_t firstAtLeast(uint64_t y) {
    // The first kept sum that reaches y, then the block before it.
    uint32_t lo = 0, hi = (iv_uiCount >> kShift) + 1;
    while (lo < hi) {
      uint32_t mid = lo + (hi - lo) / 2;
      if (iv_puiMarks[3 * mid] >= y)
        hi = mid;
      else
        lo = mid + 1;
    }
    if (lo == 0) return 0;
    uint32_t k = ((lo - 1) << kShift) + 1;
    uint32_t last =
        lo <= (iv_uiCount >> kShift) ? lo << kShift : iv_uiCount;
    for (; k <= last; ++k)
      if (sumAt(k) >= y) return k;
    return iv_uiCount + 1;
  }

 private:
  static constexpr uint32_t kShift = 6;
  static constexpr uint32_t kMask = (1u << kShift) - 1;
  static constexpr uint32_t kKept = 4;
  struct Block {
    uint32_t number;  // UINT32_MAX: none
    uint32_t sum[kMask + 1];
  };

  void mark(uint32_t j, uint32_t sum, uint32_t at, uint32_t before) {
    iv_puiMarks[3 * j] = sum;
    iv_puiMarks[3 * j + 1] = at;
    iv_puiMarks[3 * j + 2] = before;
  }

  Walk iv_clWalk{};
  // Per kept character 64j: its sum, where it starts, where the character
  // before it starts (owned, grown).
  uint32_t* iv_puiMarks = nullptr;
  uint32_t iv_uiCapacity = 0;  // kept characters there is room for
  uint32_t iv_uiCount = 0;
  uint32_t iv_uiTotal = 0;
  Block iv_aclBlocks[kKept];
};

#endif  // ITL_SPARSE_SUMS_HPP
