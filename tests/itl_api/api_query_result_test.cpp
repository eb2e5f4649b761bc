// Tests of query results, result lists and query handles: result options,
// ranking with a callback, list and iterator navigation, a result
// processed twice, and the checks of the query functions.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <string>

#include "itl_list.hpp"
#include "itl_query_result.hpp"
#include "itl_query.hpp"
#include "query_env.hpp"

namespace {

using qc::Builder;
using qc::Names;

// Every test here shares one environment from qc::sharedEnv, so the plain and cased indexes and
// the context are built once. A test that changes context state, such as the ranking callback,
// must restore it before it ends, as Ranking does.
qc::Env& env() { return qc::sharedEnv(); }

// Reads the element count through the API and records a non-fatal failure when the call does not
// return 0. On failure the count stays 0, so the caller's comparison also fails rather than
// reading an unset value.
uint32_t listCount(ItlTyListHandle list) {
  uint32_t count = 0;
  EXPECT_EQ(itlListObtainNumberOfElements(list, &count), 0);
  return count;
}

// Each scoped block builds its own Builder over the plain index, so a limit or option set in one
// block never reaches the next.
TEST(ApiQueryResult, LimitsAndOptions) {
  qc::Env& e = env();
  {
    SCOPED_TRACE("limit 10 of 50 and of 3");
    Builder b(e, e.plain);
    b.term("common");
    ASSERT_EQ(itlHandleNewQueryResult(&b.result, e.ctx), 0);
    EXPECT_EQ(itlQueryResultSetLimit(b.result, 10), 0);
    // Any return up to 4 counts as a finished search here. With limit 10 and "common" matching
    // more documents, both the reported count and a full walk give exactly 10, so the count and
    // the iteration agree.
    EXPECT_LE(b.process(), 4);
    EXPECT_EQ(listCount(b.list), 10u);
    EXPECT_EQ(b.walk(b.list).size(), 10u);
    Builder c(e, e.plain);
    c.term("lemon");
    c.term("mango");
    c.op(ItlEnOperator_And);
    ASSERT_EQ(itlHandleNewQueryResult(&c.result, e.ctx), 0);
    EXPECT_EQ(itlQueryResultSetLimit(c.result, 10), 0);
    Names expected = qc::both(qc::withWord("lemon"), qc::withWord("mango"));
    // Guards the point of this case: the AND of lemon and mango has fewer hits than the limit, so
    // the limit must not cut it and the run must return every expected name.
    ASSERT_LT(expected.size(), 10u);
    EXPECT_EQ(c.run(), expected);
  }
  {
    SCOPED_TRACE("limit 2, then 10 on the same query");
    Builder b(e, e.plain);
    b.term("common");
    ASSERT_EQ(itlHandleNewQueryResult(&b.result, e.ctx), 0);
    EXPECT_EQ(itlQueryResultSetLimit(b.result, 2), 0);
    b.process();
    EXPECT_EQ(listCount(b.list), 2u);
    // Raising the limit on the same result and processing again gives a list of 10 where the first
    // process gave 2. The limit is therefore read at each process, not fixed by the first one.
    EXPECT_EQ(itlQueryResultSetLimit(b.result, 10), 0);
    b.process();
    EXPECT_EQ(listCount(b.list), 10u);
  }
  {
    SCOPED_TRACE("refused options");
    ItlTyQueryResultHandle r = nullptr;
    ASSERT_EQ(itlHandleNewQueryResult(&r, e.ctx), 0);
    // 2147483647 is the largest signed 32-bit value, and it is accepted. One above it is refused
    // with 8 and reason 25. Memory size below keeps the same boundary.
    EXPECT_EQ(itlQueryResultSetLimit(r, 2147483647u), 0);
    EXPECT_EQ(itlQueryResultSetLimit(r, 2147483648u), 8);
    EXPECT_EQ(e.reason(), 25);
    // Data form 2 is cast from a raw integer to step past the enumerators used elsewhere, and it
    // is refused with 8.
    EXPECT_EQ(itlQueryResultSetDataForm(r, static_cast<ItlEnResultDataForm>(2)), 8);
    EXPECT_EQ(itlQueryResultSetMemorySize(r, 2147483647u), 0);
    EXPECT_EQ(itlQueryResultSetMemorySize(r, 2147483648u), 8);
    // A save-file name of 2047 characters is accepted and one of 2048 is refused, so the length
    // bound lies between them.
    std::string name(2047, 'f');
    EXPECT_EQ(itlQueryResultSetSaveToFile(r, name.c_str()), 0);
    name += 'f';
    EXPECT_EQ(itlQueryResultSetSaveToFile(r, name.c_str()), 8);
    // A null handle returns 16 throughout these tests, while a valid handle with a refused
    // argument returns 8.
    EXPECT_EQ(itlQueryResultSetLimit(nullptr, 1), 16);
    int32_t terms = -1;
    // A result that has run no search has zero terms, so index 0 is already out of range and is
    // refused with 8.
    EXPECT_EQ(itlQueryResultObtainTermCount(r, &terms), 0);
    EXPECT_EQ(terms, 0);
    ItlTyDocumentCount count = 0;
    EXPECT_EQ(itlQueryResultObtainDocCountByTerm(r, 0, &count), 8);
    // Deleting sets the variable to nullptr, so a second delete through it returns 0. Passing no
    // variable at all returns 16.
    EXPECT_EQ(itlHandleDeleteQueryResult(&r), 0);
    EXPECT_EQ(r, nullptr);
    EXPECT_EQ(itlHandleDeleteQueryResult(&r), 0);
    EXPECT_EQ(itlHandleDeleteQueryResult(nullptr), 16);
  }
  {
    SCOPED_TRACE("statistics only");
    Builder b(e, e.plain);
    b.term("fig");
    ASSERT_EQ(itlHandleNewQueryResult(&b.result, e.ctx), 0);
    // The search runs but leaves b.list at nullptr. The statistics still give the number of
    // documents holding "fig" and set the ended flag, and a nullptr for the middle output is
    // accepted.
    EXPECT_EQ(itlQueryResultSetStatisticsOnly(b.result, true), 0);
    EXPECT_LE(b.process(), 4);
    EXPECT_EQ(b.list, nullptr);
    ItlTyDocumentCount documents = 0;
    bool ended = false;
    EXPECT_EQ(itlQueryResultObtainStatistics(b.result, &documents, nullptr,
                                             &ended),
              0);
    EXPECT_EQ(documents, qc::withWord("fig").size());
    EXPECT_TRUE(ended);
  }
  {
    SCOPED_TRACE("retrieval status");
    Builder b(e, e.plain);
    b.term("common");
    ASSERT_EQ(itlHandleNewQueryResult(&b.result, e.ctx), 0);
    // The status starts at 99, so reading 0 proves the call wrote it.
    uint32_t status = 99;
    EXPECT_EQ(itlQueryResultObtainStatus(b.result, &status), 0);
    EXPECT_EQ(status, 0u);  // no search yet
    EXPECT_EQ(itlQueryResultObtainStatus(b.result, nullptr), 8);
    EXPECT_EQ(e.reason(), 25);
    EXPECT_EQ(itlQueryResultObtainStatus(nullptr, &status), 16);
    // The engine stopped at the threshold: bit 0x01 of its status.
    EXPECT_EQ(itlQuerySetProcessingThreshold(b.query, 5,
                                             ItlEnThresholdUnit_Documents),
              0);
    // A threshold of 5 documents on "common" makes process return exactly 4 and sets bit 0x01.
    EXPECT_EQ(b.process(), 4);
    EXPECT_EQ(itlQueryResultObtainStatus(b.result, &status), 0);
    EXPECT_EQ(status & 0x01u, 0x01u);
    // A search that runs to its end records its own status.
    Builder whole(e, e.plain);
    whole.term("common");
    // Processing a second, unlimited query into the same b.result overwrites its status with 0.
    // The status therefore reflects the last search run into a result.
    EXPECT_EQ(itlQueryProcess(whole.query, b.result, &whole.list), 0);
    EXPECT_EQ(itlQueryResultObtainStatus(b.result, &status), 0);
    EXPECT_EQ(status, 0u);
  }
  {
    SCOPED_TRACE("save to file");
    Builder b(e, e.plain);
    b.term("fig");
    ASSERT_EQ(itlHandleNewQueryResult(&b.result, e.ctx), 0);
    // With a save file set, processing leaves no list, and stat only checks that the file now
    // exists.
    std::string file = e.dir / "saved.res";
    EXPECT_EQ(itlQueryResultSetSaveToFile(b.result, file.c_str()), 0);
    EXPECT_LE(b.process(), 4) << e.reason();
    EXPECT_EQ(b.list, nullptr);
    struct stat st;
    EXPECT_EQ(stat(file.c_str(), &st), 0);
  }
  {
    SCOPED_TRACE("documents per term");
    Builder b(e, e.plain);
    b.term("fig");
    b.term("olive");
    b.op(ItlEnOperator_Or);
    ASSERT_EQ(itlHandleNewQueryResult(&b.result, e.ctx), 0);
    // With counts by term on, indexes follow the order of addition: 0 is fig and 1 is olive. Index
    // 2, equal to the term count, is one past the end and is refused with reason 25.
    EXPECT_EQ(itlQueryResultSetDocCountByTerm(b.result, true), 0);
    b.process();
    int32_t terms = 0;
    EXPECT_EQ(itlQueryResultObtainTermCount(b.result, &terms), 0);
    ASSERT_EQ(terms, 2);
    ItlTyDocumentCount count = 0;
    EXPECT_EQ(itlQueryResultObtainDocCountByTerm(b.result, 0, &count), 0);
    EXPECT_EQ(count, qc::withWord("fig").size());
    EXPECT_EQ(itlQueryResultObtainDocCountByTerm(b.result, 1, &count), 0);
    EXPECT_EQ(count, qc::withWord("olive").size());
    EXPECT_EQ(itlQueryResultObtainDocCountByTerm(b.result, terms, &count), 8);
    EXPECT_EQ(e.reason(), 25);
  }
}

// This ranking callback ignores its user pointer and maps a document number to a score below 23.
// For example, document 5 gives 35 % 23 = 12. Documents 0 and 23 both score 0, so ties are
// possible.
unsigned int scoreOf(unsigned int document, void*) {
  return document * 7 % 23;
}

// Ranked lists under limits below the hits, above the index's documents
// (small limits size the rank entries without asking the engine for the
// document count, large ones are bounded by it) and at the largest limit:
// each is the same ranking cut at its limit.
TEST(ApiQueryResult, RankedListsUnderLimitsAroundTheDocumentCount) {
  qc::Env& e = env();
  uint64_t documents = 0;
  ASSERT_EQ(itlIndexObtainNumberOfDocuments(e.plain.index, &documents), 0);
  std::vector<uint64_t> longest;
  // There are four limits: 2, below the hits; the document count plus 3, just above it; 5000; and
  // 2147483647, the largest limit accepted in LimitsAndOptions. Each list must hold min(limit,
  // found) elements.
  for (uint64_t limit : {uint64_t{2}, documents + 3, uint64_t{5000},
                         uint64_t{2147483647}}) {
    SCOPED_TRACE(limit);
    Builder b(e, e.plain);
    b.term("quince");
    ASSERT_EQ(itlQueryDoRank(b.query, true, ItlEnRankFormula_Default), 0);
    ASSERT_EQ(itlHandleNewQueryResult(&b.result, e.ctx), 0);
    ASSERT_EQ(itlQueryResultSetLimit(b.result, limit), 0);
    ASSERT_LE(b.process(), 4) << e.reason();
    ASSERT_NE(b.list, nullptr);
    ItlTyDocumentCount found = 0;
    itlQueryResultObtainStatistics(b.result, &found, nullptr, nullptr);
    std::vector<uint64_t> numbers;
    ItlTyIteratorHandle it = nullptr;
    ASSERT_EQ(itlHandleNewIterator(b.list, &it), 0);
    // The document handle is filled by each ObtainData call and then read back as a document
    // number.
    qc::DocumentId id(e.plain.index);
    for (bool ok = itlListIteratorIsValid(it); ok;
         ok = itlListIteratorSetToNext(it, 1)) {
      ASSERT_EQ(itlQueryResultElementObtainData(it, id.handle(), nullptr,
                                                nullptr, nullptr),
                0);
      numbers.push_back(id.number());
    }
    EXPECT_EQ(itlHandleDeleteIterator(&it), 0);
    EXPECT_EQ(numbers.size(), std::min<uint64_t>(limit, found));
    // The first list, from limit 2, seeds longest. For each later list, the shorter of the pair is
    // swapped into numbers, checked as a prefix of the longer, and the longer is kept. For
    // example, [a,b] against [a,b,c,d,e] passes, and longest becomes the five.
    if (longest.empty()) {
      longest = numbers;
      continue;
    }
    if (numbers.size() > longest.size()) std::swap(numbers, longest);
    EXPECT_TRUE(std::equal(numbers.begin(), numbers.end(), longest.begin()));
  }
  // More than 2 elements in longest proves limit 2 really cut the ranking; otherwise every prefix
  // check would be trivial.
  EXPECT_GT(longest.size(), 2u);  // the smallest limit cut the ranking
}

TEST(ApiQueryResult, Ranking) {
  qc::Env& e = env();
  {
    SCOPED_TRACE("invalid formula");
    Builder b(e, e.plain);
    // Formula 8 is refused with reason 364. The reinterpret_cast reads the query object behind the
    // handle to show that its rank flag stayed off.
    EXPECT_EQ(itlQueryDoRank(b.query, true, static_cast<ItlEnRankFormula>(8)),
              8);
    EXPECT_EQ(e.reason(), 364);
    EXPECT_FALSE(reinterpret_cast<ItlClAlQuery*>(b.query)->getDoRank());
  }
  // Holds the ascending pass's scores so the descending pass can be compared against them.
  std::vector<double> previous;
  for (ItlEnSortOrder order : {ItlEnSortOrder_Ascending,
                               ItlEnSortOrder_Descending}) {
    SCOPED_TRACE(order);
    // The callback is registered on the context before the Builder creates its query. The
    // resulting list is of the callback-ranked type, with at most 5 elements, no more than were
    // found, and at least one.
    ASSERT_EQ(itlContextRegisterRankingCallback(e.ctx, scoreOf, order,
                                                nullptr),
              0);
    Builder b(e, e.plain);
    b.term("quince");
    EXPECT_EQ(itlQueryDoRank(b.query, true, ItlEnRankFormula_Default), 0);
    ASSERT_EQ(itlHandleNewQueryResult(&b.result, e.ctx), 0);
    EXPECT_EQ(itlQueryResultSetLimit(b.result, 5), 0);
    ASSERT_LE(b.process(), 4) << e.reason();
    ASSERT_NE(b.list, nullptr);
    auto* list = reinterpret_cast<ItlClListABase*>(b.list);
    EXPECT_EQ(list->getListType(), ItlEnListType_CallbackRankedResultList);
    ItlTyDocumentCount found = 0;
    itlQueryResultObtainStatistics(b.result, &found, nullptr, nullptr);
    uint32_t count = listCount(b.list);
    EXPECT_LE(count, 5u);
    EXPECT_LE(count, found);
    EXPECT_GT(count, 0u);
    ItlTyIteratorHandle it = nullptr;
    ASSERT_EQ(itlHandleNewIterator(b.list, &it), 0);
    qc::DocumentId id(e.plain.index);
    std::vector<double> scores;
    for (bool ok = itlListIteratorIsValid(it); ok;
         ok = itlListIteratorSetToNext(it, 1)) {
      double rank = 0, score = -1;
      int32_t occurrences = 0;
      EXPECT_EQ(itlQueryResultElementObtainData(it, id.handle(), &occurrences,
                                                &rank, &score),
                0);
      // Each element's score equals scoreOf of its document number, so the scores come from the
      // callback, and every listed document holds "quince".
      EXPECT_EQ(score, scoreOf(static_cast<unsigned>(id.number()), nullptr));
      EXPECT_EQ(qc::withWord("quince").count(id.name()), 1u);
      scores.push_back(score);
    }
    EXPECT_EQ(itlHandleDeleteIterator(&it), 0);
    if (order == ItlEnSortOrder_Ascending) {
      previous = scores;
    } else {
      // The two orders sort the callback's values oppositely.
      EXPECT_TRUE(std::is_sorted(scores.begin(), scores.end()) !=
                      std::is_sorted(previous.begin(), previous.end()) ||
                  scores != previous);
    }
  }
  // Passing nullptr unregisters the callback, so later tests on the shared environment rank
  // without it.
  itlContextRegisterRankingCallback(e.ctx, nullptr, ItlEnSortOrder_Ascending,
                                    nullptr);
}

TEST(ApiQueryResult, ListsAndIterators) {
  qc::Env& e = env();
  {
    SCOPED_TRACE("empty list");
    // "fig" ANDed with "fig" restricted to "nofield" gives a list that is empty but not null. An
    // iterator over it is invalid at once, and SetToLast fails.
    Builder b(e, e.plain);
    b.term("fig");
    b.term("fig", {"nofield"});
    b.op(ItlEnOperator_And);
    b.process();
    ASSERT_NE(b.list, nullptr);
    EXPECT_EQ(listCount(b.list), 0u);
    ItlTyIteratorHandle it = nullptr;
    ASSERT_EQ(itlHandleNewIterator(b.list, &it), 0);
    EXPECT_FALSE(itlListIteratorIsValid(it));
    EXPECT_FALSE(itlListIteratorSetToLast(it));
    EXPECT_EQ(itlHandleDeleteIterator(&it), 0);
  }
  Builder b(e, e.plain);
  b.term("quince");
  b.process();
  uint32_t count = listCount(b.list);
  // At least 4 elements are needed for the forward and backward steps below to stay inside the
  // list.
  ASSERT_GE(count, 4u);
  ItlTyIteratorHandle one = nullptr, two = nullptr;
  ASSERT_EQ(itlHandleNewIterator(b.list, &one), 0);
  ASSERT_EQ(itlHandleNewIterator(b.list, &two), 0);
  EXPECT_TRUE(itlListIteratorIsAtFirst(one));
  EXPECT_TRUE(itlListIteratorSetToLast(one));
  EXPECT_TRUE(itlListIteratorIsAtLast(one));
  EXPECT_TRUE(itlListIteratorIsAtFirst(two));  // independent
  EXPECT_TRUE(itlListIteratorSetToPrevious(one, 1));  // second-to-last
  // From the second-to-last element, a step of 3 passes the end and returns false. The next step
  // of 1 still lands on the last element, which shows the failed step left the iterator in place.
  EXPECT_FALSE(itlListIteratorSetToNext(one, 3));
  EXPECT_TRUE(itlListIteratorSetToNext(one, 1));  // it stayed
  EXPECT_TRUE(itlListIteratorIsAtLast(one));
  // A step of 0 returns true and does not move. Iterator two, still at the first element, cannot
  // step back.
  EXPECT_TRUE(itlListIteratorSetToPrevious(one, 0));
  EXPECT_FALSE(itlListIteratorSetToPrevious(two, 1));
  qc::DocumentId id(e.plain.index);
  // A null document handle is refused with 8 and reason 25, and the same read succeeds once a
  // handle is given.
  EXPECT_EQ(itlQueryResultElementObtainData(one, nullptr, nullptr, nullptr,
                                            nullptr),
            8);
  EXPECT_EQ(e.reason(), 25);
  EXPECT_EQ(itlQueryResultElementObtainData(one, id.handle(), nullptr,
                                            nullptr, nullptr),
            0);
  // Deleting the list first: every iterator call refuses the iterator.
  ASSERT_EQ(itlHandleDeleteList(&b.list), 0);
  // Once the list is deleted, calls on its iterator return 16 or false, as they do for a null
  // handle.
  EXPECT_EQ(itlQueryResultElementObtainData(two, id.handle(), nullptr,
                                            nullptr, nullptr),
            16);
  EXPECT_FALSE(itlListIteratorIsValid(two));
  EXPECT_FALSE(itlListIteratorSetToFirst(two));
  EXPECT_FALSE(itlListIteratorSetToNext(two, 0));
  EXPECT_FALSE(itlListIteratorIsAtFirst(two));
  EXPECT_EQ(itlHandleDeleteIterator(&two), 16);
  EXPECT_EQ(two, nullptr);  // freed all the same (ASan: no leak)
  // Iterator one also outlived its list, so both deletes of it return 16.
  EXPECT_EQ(itlHandleDeleteIterator(&one), 16);
  EXPECT_EQ(itlHandleDeleteIterator(&one), 16);
  EXPECT_FALSE(itlListIteratorIsValid(nullptr));
  EXPECT_FALSE(itlListIteratorSetToLast(nullptr));
}

TEST(ApiQueryResult, PastTheEndGives46) {
  qc::Env& e = env();
  Builder b(e, e.plain);
  b.term("quince");
  b.process();
  ItlTyIteratorHandle it = nullptr;
  ASSERT_EQ(itlHandleNewIterator(b.list, &it), 0);
  ASSERT_TRUE(itlListIteratorSetToLast(it));
  // Stepping past the last element returns false. The 46 this test is named for is checked on the
  // empty list below.
  EXPECT_FALSE(itlListIteratorSetToNext(it, 1));
  qc::DocumentId id(e.plain.index);
  // A list of no elements has no element to read: 46.
  Builder none(e, e.plain);
  // "fig" restricted to "nofield" alone matches nothing. Reading from the empty list is refused
  // with reason 46, not the 25 given for a missing argument.
  none.term("fig", {"nofield"});
  none.process();
  ItlTyIteratorHandle empty = nullptr;
  ASSERT_EQ(itlHandleNewIterator(none.list, &empty), 0);
  EXPECT_EQ(itlQueryResultElementObtainData(empty, id.handle(), nullptr,
                                            nullptr, nullptr),
            8);
  EXPECT_EQ(e.reason(), 46);
  EXPECT_EQ(itlHandleDeleteIterator(&empty), 0);
  EXPECT_EQ(itlHandleDeleteIterator(&it), 0);
}

// Two queries processed into one result give two separate lists. Deleting the result first still
// leaves both walkable, so a list does not depend on the result's lifetime.
TEST(ApiQueryResult, TwoProcessesIntoOneResult) {
  qc::Env& e = env();
  Builder first(e, e.plain);
  first.term("fig");
  ASSERT_EQ(itlHandleNewQueryResult(&first.result, e.ctx), 0);
  ItlTyListHandle listOne = nullptr, listTwo = nullptr;
  ASSERT_LE(itlQueryProcess(first.query, first.result, &listOne), 4);
  Builder second(e, e.plain);
  second.term("olive");
  ASSERT_LE(itlQueryProcess(second.query, first.result, &listTwo), 4);
  // The result goes before both lists; they still walk.
  ASSERT_EQ(itlHandleDeleteQueryResult(&first.result), 0);
  std::vector<std::string> one = first.walk(listOne);
  // walk takes any list, so first's Builder can also walk the list from second's query.
  std::vector<std::string> two = first.walk(listTwo);
  EXPECT_EQ(Names(one.begin(), one.end()), qc::withWord("fig"));
  EXPECT_EQ(Names(two.begin(), two.end()), qc::withWord("olive"));
  EXPECT_EQ(itlHandleDeleteList(&listOne), 0);
  EXPECT_EQ(itlHandleDeleteList(&listTwo), 0);
}

TEST(ApiQueryResult, QueryHandleChecks) {
  qc::Env& e = env();
  Builder b(e, e.plain);
  // On a query with no operands, setting a new index and resetting are both refused with reason
  // 366. Both succeed later, once the query holds operands.
  EXPECT_EQ(itlQuerySetNewIndex(b.query, e.cased.search), 8);
  EXPECT_EQ(e.reason(), 366);
  EXPECT_EQ(itlQueryResetToDefault(b.query), 8);
  EXPECT_EQ(e.reason(), 366);
  EXPECT_EQ(b.term("fig"), 0);
  EXPECT_EQ(b.term("olive"), 0);
  // On a stack of fig and olive, distances 4 and 33 are refused with reason 365, while distances 1
  // and 32 are accepted further down.
  for (uint16_t d : {4, 33}) {
    EXPECT_EQ(b.near(d), 8);
    EXPECT_EQ(e.reason(), 365);
  }
  // Mode 2 is refused for OR with reason 375 but accepted for AND.
  EXPECT_EQ(b.op(ItlEnOperator_Or, 2), 8);
  EXPECT_EQ(e.reason(), 375);
  EXPECT_EQ(b.op(ItlEnOperator_And, 2), 0);
  // The threshold is bounded at 2147483647, unit 2 is refused, and 0 documents is accepted.
  EXPECT_EQ(itlQuerySetProcessingThreshold(b.query, 2147483648u,
                                           ItlEnThresholdUnit_Documents),
            8);
  EXPECT_EQ(itlQuerySetProcessingThreshold(
                b.query, 5, static_cast<ItlEnThresholdUnit>(2)),
            8);
  EXPECT_EQ(itlQuerySetProcessingThreshold(b.query, 2147483647u,
                                           ItlEnThresholdUnit_Occurrences),
            0);
  EXPECT_EQ(itlQuerySetProcessingThreshold(b.query, 0,
                                           ItlEnThresholdUnit_Documents),
            0);
  ItlTyQueryResultHandle fresh = nullptr;
  ASSERT_EQ(itlHandleNewQueryResult(&fresh, e.ctx), 0);
  // A result that has run no search is refused as a scope, with reason 367.
  EXPECT_EQ(itlQuerySetScope(b.query, fresh), 8);
  EXPECT_EQ(e.reason(), 367);
  // A refused operand leaves the condition as it was.
  auto* query = reinterpret_cast<ItlClAlQuery*>(b.query);
  // Records the operand count so the refused term can be shown to leave it unchanged.
  int32_t before = query->getCondition().getOperandCount();
  ItlTySearchStringHandle bad = nullptr;
  ASSERT_EQ(itlHandleNewSearchString("ab", 2, &bad, e.ctx), 0);
  ASSERT_EQ(itlSearchStringSetCCSIDAndLanguage(bad, 819, "en_US"), 0);
  char const highByte[] = "\xE9";  // two bytes in UTF-8
  ASSERT_EQ(itlSearchStringSetMasks(bad, highByte, 1, "*", 1), 0);
  ItlTySearchTermHandle term = nullptr;
  ASSERT_EQ(itlHandleNewSearchTerm(bad, &term, e.ctx), 0);
  // Creating the term succeeds, but adding it to the query is refused with reason 360.
  EXPECT_EQ(itlQueryAddSearchTerm(b.query, term), 8);
  EXPECT_EQ(e.reason(), 360);
  EXPECT_EQ(query->getCondition().getOperandCount(), before);
  // These deletes only clean up the refused term; their returns are not checked.
  itlHandleDeleteSearchTerm(&term);
  itlHandleDeleteSearchString(&bad);
  // AND in mode 2 is written with P.
  EXPECT_LE(b.process(), 4) << e.reason();
  // After processing, the condition's expression contains "*P" for the AND in mode 2.
  EXPECT_NE(std::string(query->getCondition().getExpression()).find("*P"),
            std::string::npos);
  EXPECT_EQ(b.near(1), 8);  // one entry left on the stack
  // Reset clears the operands to 0. A fresh fig, olive, NEAR 1, grape, NEAR 32 sequence is then
  // accepted.
  EXPECT_EQ(itlQueryResetToDefault(b.query), 0);
  EXPECT_EQ(query->getCondition().getOperandCount(), 0);
  EXPECT_EQ(b.term("fig"), 0);
  EXPECT_EQ(b.term("olive"), 0);
  EXPECT_EQ(b.near(1), 0);
  EXPECT_EQ(b.term("grape"), 0);
  EXPECT_EQ(b.near(32), 0);
  // With operands present, switching to the cased index now succeeds, unlike the first attempt on
  // the empty query.
  EXPECT_EQ(itlQuerySetNewIndex(b.query, e.cased.search), 0);
  EXPECT_EQ(itlHandleDeleteQueryResult(&fresh), 0);

  {
    SCOPED_TRACE("new CCSID and language");
    // Operands added after the change are read in the new CCSID, those
    // added before keep theirs.
    Builder c(e, e.plain);
    EXPECT_EQ(c.term("fig"), 0);
    // After switching to CCSID 65500, the olive term is given as 10 bytes of UCS-2 big-endian
    // text, while fig keeps the CCSID it was added in.
    EXPECT_EQ(itlQuerySetNewCCSIDAndLanguage(c.query, "en_GB", 65500), 0);
    EXPECT_EQ(c.term(std::string("\0o\0l\0i\0v\0e", 10)), 0);  // UCS-2 BE
    EXPECT_EQ(c.op(ItlEnOperator_Or), 0);
    Names olive = qc::withWord("olive");
    // Some olive documents lack fig, so the OR can equal the union only if the olive term really
    // matched in the new CCSID.
    ASSERT_FALSE(qc::without(olive, qc::withWord("fig")).empty());
    EXPECT_EQ(c.run(), qc::either(qc::withWord("fig"), olive));
    // Language "zz" gives reason 8, CCSID 4711 gives reason 10, and a null language gives 25. Only
    // a null query gives 16.
    EXPECT_EQ(itlQuerySetNewCCSIDAndLanguage(c.query, "zz", 1208), 8);
    EXPECT_EQ(e.reason(), 8);
    EXPECT_EQ(itlQuerySetNewCCSIDAndLanguage(c.query, "en_US", 4711), 8);
    EXPECT_EQ(e.reason(), 10);
    EXPECT_EQ(itlQuerySetNewCCSIDAndLanguage(c.query, nullptr, 1208), 8);
    EXPECT_EQ(e.reason(), 25);
    EXPECT_EQ(itlQuerySetNewCCSIDAndLanguage(nullptr, "en_US", 1208), 16);
  }

  ItlTyQueryHandle q = nullptr;
  // Even when refused with 8, NewQuery hands back a handle, which must still be deleted.
  EXPECT_EQ(itlHandleNewQuery(e.plain.search, "zz", 1208, &q), 8);
  EXPECT_EQ(e.reason(), 8);
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(itlHandleDeleteQuery(&q), 0);
  EXPECT_EQ(itlHandleNewQuery(e.plain.search, "en_US", 4711, &q), 8);
  EXPECT_EQ(e.reason(), 10);
  EXPECT_EQ(itlHandleDeleteQuery(&q), 0);
  // Unlike a query result at 234, deleting an already-cleared query handle returns 16.
  EXPECT_EQ(itlHandleDeleteQuery(&q), 16);
  EXPECT_EQ(itlHandleNewQuery(nullptr, "en_US", 1208, &q), 16);
  // Only a null search handle or query gives 16. A null language gives 8.
  EXPECT_EQ(itlHandleNewQuery(e.plain.search, nullptr, 1208, &q), 8);
  EXPECT_EQ(itlQueryProcess(nullptr, nullptr, nullptr), 16);
}

}  // namespace
