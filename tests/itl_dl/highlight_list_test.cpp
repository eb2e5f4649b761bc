// Hit lists and highlight lists: capacity limits, ownership, and the
// highlight list's iterator walked against a plain index model, also after
// the list is gone.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "cos_memmgr.hpp"
#include "dl_test_util.hpp"
#include "itl_error.hpp"
#include "itl_highlight_list.hpp"
#include "itl_hitlist.hpp"
#include "ti_test_util.hpp"

namespace {

// The iterator comes from getNewIterator and is released by running its destructor in place and
// handing the storage to CosClMemoryManager::free, not by delete.
struct IterDeleter {
  void operator()(ItlClListABase::Iterator* it) const {
    it->~Iterator();
    CosClMemoryManager::free(it);
  }
};
using IterPtr = std::unique_ptr<ItlClListABase::Iterator, IterDeleter>;

// The static_cast does no check, so this is only valid for iterators a highlight list made; it
// reaches getIndex, which the base iterator lacks.
ItlClHighlightList::Iterator& asHl(IterPtr const& p) {
  return static_cast<ItlClHighlightList::Iterator&>(*p);
}

// With capacity 3, the fourth add returns false and leaves the count at 3. The offset 0xFFFFFFFF
// is kept whole, and the iterator walks the hits in the order they were added.
TEST(HitList, KeepsHitsInOrderAndRefusesBeyondCapacity) {
  ItlClHitlist list(3);
  EXPECT_EQ(list.getCount(), 0u);
  EXPECT_TRUE(list.add(ItlEnDocPartType_None, 4, 2));
  EXPECT_TRUE(list.add(ItlEnDocPartType_Comment, 9, 1));
  EXPECT_TRUE(list.add(ItlEnDocPartType_Text, 0xFFFFFFFFu, 7));
  EXPECT_FALSE(list.add(ItlEnDocPartType_Text, 20, 1));
  ASSERT_EQ(list.getCount(), 3u);
  EXPECT_EQ(list.get(1).getPartType(), ItlEnDocPartType_Comment);
  EXPECT_EQ(list.get(1).getOffset(), 9u);
  EXPECT_EQ(list.get(2).getOffset(), 0xFFFFFFFFu);
  EXPECT_EQ(list.get(2).getLength(), 7u);

  ItlClHitlistIterator it(list);
  std::vector<uint32_t> offsets;
  for (; !it.isAtEnd(); it.next()) offsets.push_back(it.current().getOffset());
  EXPECT_EQ(offsets, (std::vector<uint32_t>{4, 9, 0xFFFFFFFFu}));
}

// A capacity of zero refuses even the first add, and a new iterator starts at its end.
TEST(HitList, EmptyListHasNoRoom) {
  ItlClHitlist list(0);
  EXPECT_FALSE(list.add(ItlEnDocPartType_Text, 0, 1));
  ItlClHitlistIterator it(list);
  EXPECT_TRUE(it.isAtEnd());
}

// A list has an array of pointers and a block of records, each as long as
// its capacity; a highlight may hold a hit per occurrence the caller gives.
// Bytes beyond 32 bits fail as exhausted memory: they were cut to a short
// block that the list then wrote past.
TEST(HitList, CapacitiesBeyond32BitsOfBytesFail) {
  // Each capacity is the smallest count whose byte size passes UINT32_MAX. With 8-byte pointers,
  // 4294967295 / 8 = 536870911, plus one gives 536870912, and times 8 that is 2^32 bytes, one more
  // than 32 bits hold.
  uint32_t const pointers = UINT32_MAX / sizeof(void*) + 1;
  uint32_t const hits = UINT32_MAX / sizeof(ItlClHitinfo) + 1;
  uint32_t const elements = UINT32_MAX / sizeof(ItlClHighlightElement) + 1;
  ItlClErrorInfo info;
  for (uint32_t capacity : {pointers, hits, UINT32_MAX}) {
    EXPECT_THROW(ItlClHitlist list(capacity), CosClExceptionFatal) << capacity;
  }
  for (uint32_t capacity : {pointers, elements, UINT32_MAX}) {
    EXPECT_THROW(ItlClHighlightList list(info, capacity), CosClExceptionFatal)
        << capacity;
  }
}

// At capacity 2, the third newElement returns nullptr. A fresh element has part type None and four
// zero positions. matchesType accepts only the highlight list type, rejecting both an unknown
// value and the array-based type.
TEST(HighlightList, TypeElementsAndCapacity) {
  ItlClErrorInfo info;
  ItlClHighlightList list(info, 2);
  list.init();
  EXPECT_TRUE(list.isEmpty());
  EXPECT_TRUE(list.matchesType(ItlEnListType_HighlightList));
  EXPECT_FALSE(list.matchesType(static_cast<ItlEnListType>(100001)));
  EXPECT_FALSE(list.matchesType(ItlEnListType_ArrayBasedList));
  EXPECT_EQ(list.getListType(), ItlEnListType_HighlightList);
  ItlClHighlightElement* e = list.newElement();
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->iv_enPartType, ItlEnDocPartType_None);
  EXPECT_EQ(e->iv_uiHitStart + e->iv_uiHitEnd + e->iv_uiContextStart +
                e->iv_uiContextEnd,
            0u);
  e->iv_uiHitStart = 6;
  ASSERT_NE(list.newElement(), nullptr);
  EXPECT_EQ(list.newElement(), nullptr);
  EXPECT_EQ(list.getNumberOfElements(), 2u);
  EXPECT_EQ(list.getElement(0).iv_uiHitStart, 6u);
}

// On an empty list every positioning call fails, the index stays 0 and there is no current
// element.
TEST(HighlightList, IteratorEdges) {
  ItlClErrorInfo info;
  ItlClHighlightList empty(info, 1);
  empty.init();
  IterPtr e(empty.getNewIterator());
  EXPECT_FALSE(asHl(e).setToLast());
  EXPECT_EQ(asHl(e).getIndex(), 0u);
  EXPECT_FALSE(e->setToFirst());
  EXPECT_FALSE(e->isAtLastElement());
  EXPECT_FALSE(e->setToNext(0));
  EXPECT_EQ(e->getCurrent(), nullptr);

  ItlClHighlightList list(info, 3);
  list.init();
  for (int i = 0; i < 3; ++i) list.newElement();
  IterPtr it(list.getNewIterator());
  EXPECT_TRUE(it->setToLast());
  EXPECT_FALSE(it->setToNext(1));  // on the last element: stays
  EXPECT_TRUE(it->isAtLastElement());
  // 0xFFFFFFFF steps from index 2 would wrap a 32-bit sum back into range; the call still fails
  // and the index stays at 2.
  EXPECT_FALSE(it->setToNext(0xFFFFFFFFu));  // never wraps
  EXPECT_EQ(asHl(it).getIndex(), 2u);
  EXPECT_TRUE(it->setToPrevious(1));
  // From index 1, two steps back would go below 0, so the call fails and the index does not move.
  EXPECT_FALSE(it->setToPrevious(2));  // at index 1: stays
  EXPECT_EQ(asHl(it).getIndex(), 1u);
  EXPECT_TRUE(it->setToPrevious(1));
  EXPECT_TRUE(it->isAtFirstElement());
}

// Random moves against an index model; then the list goes and the
// iterator's checked operations throw 46 while the unchecked ones answer.
TEST(HighlightList, IteratorAgreesWithModelAndOutlivesList) {
  std::mt19937 rng(testSeed());
  ItlClErrorInfo info;
  for (int round = 0; round < 50; ++round) {
    // Counts run from 0 to 5, so empty lists are walked as well.
    uint32_t count = rng() % 6;
    auto* list = new ItlClHighlightList(info, count);
    list->init();
    for (uint32_t i = 0; i < count; ++i) list->newElement();
    IterPtr it(list->getNewIterator());
    // The expected index. A move that would leave the range fails and keeps it, and setToFirst or
    // setToLast on an empty list report false but still set it to 0.
    uint32_t model = 0;
    for (int step = 0; step < 40; ++step) {
      unsigned n = rng() % 4;
      switch (rng() % 5) {
        case 0: {
          // For example, with count 4 and model 2: n 1 reaches 3 < 4 and succeeds, while n 2
          // reaches 4 and fails. With count 0 even n 0 fails.
          bool ok = model + n < count;
          EXPECT_EQ(it->setToNext(n), ok);
          if (ok) model += n;
          break;
        }
        case 1: {
          // Zero steps back always succeeds, even on an empty list.
          bool ok = n <= model;
          EXPECT_EQ(it->setToPrevious(n), ok);
          if (ok) model -= n;
          break;
        }
        case 2:
          EXPECT_EQ(it->setToFirst(), count > 0);
          model = 0;
          break;
        case 3:
          EXPECT_EQ(it->setToLast(), count > 0);
          model = count ? count - 1 : 0;
          break;
        default:
          break;
      }
      ASSERT_EQ(asHl(it).getIndex(), model);
      EXPECT_EQ(it->isValid(), model < count);
      EXPECT_EQ(it->isAtFirstElement(), model == 0);
      EXPECT_EQ(it->isAtLastElement(), count > 0 && model == count - 1);
    }
    // Once the list is deleted, isAtFirstElement still answers from the kept index. The checked
    // calls throw reason 46 with return code 8, and a move back past index 0 simply returns false.
    delete list;
    EXPECT_FALSE(it->isListValid());
    EXPECT_EQ(it->isAtFirstElement(), model == 0);
    EXPECT_EQ(catchItl([&] { it->isValid(); }).reason, 46);
    EXPECT_EQ(catchItl([&] { it->isAtLastElement(); }).reason, 46);
    EXPECT_EQ(catchItl([&] { it->setToLast(); }).reason, 46);
    EXPECT_EQ(catchItl([&] { it->setToNext(1); }).reason, 46);
    Caught c = catchItl([&] { it->setToFirst(); });
    EXPECT_EQ(c.reason, 46);
    EXPECT_EQ(c.rc, 8);
    EXPECT_EQ(it->setToPrevious(model + 1), false);
  }
}

}  // namespace
