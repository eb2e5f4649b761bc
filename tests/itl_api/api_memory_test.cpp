// Tests of itlMemoryHandlerRegisterCallback, and of setters refused for
// want of memory. The memory callbacks are process-wide, so each test runs
// in a forked child and reports through its exit status (the failing
// check's number).
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <type_traits>

#include "cos_memmgr.hpp"
#include "itl_api.h"
#include "itl_query.hpp"
#include "itl_search_term.hpp"
#include "ti_test_util.hpp"

namespace {

// Only successful allocations through countingAllocate raise g_allocs, and every countingFree call
// raises g_frees. After fork each child changes its own copies, so one test's counts never reach
// another's.
int g_allocs = 0;
int g_frees = 0;
bool g_failAllocations = false;

void* countingAllocate(unsigned int size) {
  // A refused allocation returns null before counting, so the balance check of allocations against
  // frees sees only blocks that were really handed out.
  if (g_failAllocations) return nullptr;
  ++g_allocs;
  return std::malloc(size);
}
void countingFree(void* block) {
  ++g_frees;
  std::free(block);
}
// The count and the failure flag are not applied here. This callback is registered only where its
// address is compared afterwards.
void* countingReallocate(void* block, unsigned int size) {
  return std::realloc(block, size);
}

// Runs `body` in a child; the child's exit status is body's result.
int inChild(std::function<int()> const& body) {
  // The child runs the body and leaves through _exit, so it never returns into the test
  // framework's code; only the low 8 bits of body's result reach the parent, which is why every
  // check number is kept small.
  pid_t child = fork();
  if (child == 0) _exit(body());
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child) return -1;
  // A fork or wait that fails gives -1, and a child killed by a signal gives 100 plus the signal
  // number. For example, a crash on signal 11 reports 111, which no check number from 1 to 18 can
  // be mistaken for.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

TEST(ApiMemory, NullReallocateIsAcceptedAndEveryHandleGoesThroughIt) {
  EXPECT_EQ(inChild([] {
              ItlTyErrorInfoHandle setup = nullptr;
              if (itlHandleNewErrorInfo(&setup) != 0) return 1;
              // The error info passed here was made before any callback existed, so it falls
              // outside the counts taken from `before` on.
              if (itlMemoryHandlerRegisterCallback(countingAllocate, nullptr,
                                                   countingFree, setup) != 0)
                return 2;
              if (!CosClMemoryManager::hasUserDefinedMgr()) return 3;
              ItlTyErrorInfoHandle ei = nullptr;
              ItlTyContextHandle ctx = nullptr;
              // The baseline is taken after registration, so only the two handles and the test
              // block below add to the difference.
              int before = g_allocs;
              if (itlHandleNewErrorInfo(&ei) != 0) return 4;
              if (itlHandleNewContext(&ctx, ei) != 0) return 5;
              // Each handle must have come through countingAllocate at least once; more
              // allocations per handle are allowed.
              if (g_allocs < before + 2) return 6;
              // Blocks grow without a caller's reallocate: contents kept.
              char* block = static_cast<char*>(CosClMemoryManager::allocate(8));
              // With no reallocate callback, realloc still has to keep the contents: growing from
              // 8 to 4096 keeps all 8 bytes, and shrinking to 4 keeps "abcd".
              std::memcpy(block, "abcdefgh", 8);
              block = static_cast<char*>(CosClMemoryManager::realloc(block, 4096));
              if (std::memcmp(block, "abcdefgh", 8) != 0) return 7;
              block = static_cast<char*>(CosClMemoryManager::realloc(block, 4));
              if (std::memcmp(block, "abcd", 4) != 0) return 8;
              CosClMemoryManager::free(block);
              // A successful delete also sets the caller's handle to null, which this line checks
              // as well.
              if (itlHandleDeleteContext(&ctx) != 0 || ctx != nullptr) return 9;
              if (itlHandleDeleteErrorInfo(&ei) != 0 || ei != nullptr) return 10;
              // Every block allocated since the baseline (both handles and the realloc'd block)
              // must have been freed by now.
              if (g_allocs - before != g_frees) return 11;
              return 0;
            }),
            0);
}

TEST(ApiMemory, NullAllocateOrFreeIsRefusedAndOldCallbacksStay) {
  EXPECT_EQ(inChild([] {
              ItlTyErrorInfoHandle ei = nullptr;
              if (itlHandleNewErrorInfo(&ei) != 0) return 1;
              if (itlMemoryHandlerRegisterCallback(countingAllocate,
                                                   countingReallocate,
                                                   countingFree, ei) != 0)
                return 2;
              // A null allocate is refused with return code 8 and reason code 25.
              if (itlMemoryHandlerRegisterCallback(nullptr, countingReallocate,
                                                   countingFree, ei) != 8)
                return 3;
              if (itlErrorInfoGetReasonCode(ei) != 25) return 4;
              // A null reallocate alone is accepted (see the first test), so this refusal comes
              // from the null free.
              if (itlMemoryHandlerRegisterCallback(countingAllocate, nullptr,
                                                   nullptr, ei) != 8)
                return 5;
              // The statics still hold the first, accepted triple, so a refused registration
              // replaces none of the three callbacks.
              if (CosClMemoryManager::cv_pfuAllocatorCallback != &countingAllocate ||
                  CosClMemoryManager::cv_pfuReallocatorCallback != &countingReallocate ||
                  CosClMemoryManager::cv_pfuDeallocatorCallback != &countingFree)
                return 6;
              return 0;
            }),
            0);
}

TEST(ApiMemory, FailingAllocatorGivesOutOfMemoryAndNullHandles) {
  EXPECT_EQ(inChild([] {
              ItlTyErrorInfoHandle ei = nullptr;
              if (itlHandleNewErrorInfo(&ei) != 0) return 1;
              if (itlMemoryHandlerRegisterCallback(countingAllocate, nullptr,
                                                   countingFree, ei) != 0)
                return 2;
              g_failAllocations = true;
              // The output handle starts out non-null, so the `ctx != nullptr` check proves the
              // failing call clears it rather than leaving it untouched.
              ItlTyContextHandle ctx = reinterpret_cast<ItlTyContextHandle>(&ei);
              if (itlHandleNewContext(&ctx, ei) != 8 || ctx != nullptr) return 3;
              if (itlErrorInfoGetReasonCode(ei) != 2) return 4;
              // The handle starts as a copy of ei, so a null afterwards shows the call wrote it;
              // ei itself stays usable for the reason check above.
              ItlTyErrorInfoHandle other = ei;
              if (itlHandleNewErrorInfo(&other) != 8 || other != nullptr) return 5;
              return 0;
            }),
            0);
}

// The entries of a term's field list joined by ",", each "name" or, with
// weights, "name:weight"; "-" for no list.
template <class List>
std::string listText(List const* list) {
  // For example, names {title, body} give "title,body" and weights {title 5} give "title:5".
  if (list == nullptr) return "-";
  std::string text;
  for (uint32_t i = 0; i < list->getCount(); ++i) {
    if (i > 0) text += ",";
    text += list->at(i).getName();
    // Only the weight list's entries have getWeight; for the name list this branch is discarded at
    // compile time.
    if constexpr (std::is_same_v<List, ItlClFieldList<ItlClFieldWeight>>)
      text += ":" + std::to_string(list->at(i).getWeight());
  }
  return text;
}

// It ranks every document 0; only its registration before itlQueryDoRank matters.
unsigned int rankNothing(unsigned int, void*) { return 0; }

// A setter refused for want of memory leaves its object as it was: the
// field lists of a search term and the ranking of a query.
TEST(ApiMemory, RefusedAllocationLeavesTermsAndQueriesAsTheyWere) {
  // The directory is made in the parent, and the child's lambda captures `directory` by reference,
  // so both use the same path.
  TempDir dir("api_memory", fastTempParent());
  std::string const directory = dir.path();
  EXPECT_EQ(inChild([&] {
              ItlTyErrorInfoHandle ei = nullptr;
              ItlTyContextHandle ctx = nullptr;
              if (itlHandleNewErrorInfo(&ei) != 0) return 1;
              if (itlHandleNewContext(&ctx, ei) != 0) return 2;
              // Error info and context were made before the counting callbacks; the string, term
              // and later handles are made after them.
              if (itlMemoryHandlerRegisterCallback(countingAllocate, nullptr,
                                                   countingFree, ei) != 0)
                return 3;
              ItlTySearchStringHandle ss = nullptr;
              ItlTySearchTermHandle t = nullptr;
              if (itlHandleNewSearchString("word", 4, &ss, ctx) != 0) return 4;
              if (itlHandleNewSearchTerm(ss, &t, ctx) != 0) return 5;
              // This is the state that must survive the refused calls below: names title and body,
              // and weight title:5.
              if (itlSearchTermSetField(t, "title") != 0 ||
                  itlSearchTermAddField(t, "body") != 0 ||
                  itlSearchTermSetFieldWeight(t, "title", 5) != 0)
                return 6;
              auto& term = *reinterpret_cast<ItlClAlSearchTerm*>(t);
              // The name is longer than every name already in the lists.
              char const* longName = "a name longer than any before";
              // The flag is cleared straight after the four calls, so the checks and the index
              // setup below can allocate again.
              g_failAllocations = true;
              int refused[] = {
                  itlSearchTermAddField(t, "chapter"),
                  itlSearchTermSetField(t, longName),
                  itlSearchTermAddFieldWeight(t, "para", 9),
                  itlSearchTermSetFieldWeight(t, longName, 7),
              };
              g_failAllocations = false;
              for (int rc : refused)
                if (rc != 8) return 7;
              if (itlErrorInfoGetReasonCode(ei) != 2) return 8;
              // The refused add of "chapter" and set of longName leave the names as "title,body";
              // the refused "para" and longName weights leave "title:5".
              if (listText(term.getFieldNames()) != "title,body") return 9;
              if (listText(term.getFieldWeights()) != "title:5") return 10;

              // The ranking of a query on an empty index.
              std::string templ = directory + "/m.ini.t";
              // This template is what itlIndexCreate builds the index from, in the test's
              // temporary directory.
              FILE* f = std::fopen(templ.c_str(), "w");
              if (f == nullptr) return 11;
              std::fputs("[IndexId]\nVersion = 4.6\n[Index]\nRespectCase = OFF\n"
                         "[IndexV4]\nBlockMode = OFF\n", f);
              std::fclose(f);
              ItlTyIndexHandle index = nullptr;
              ItlTyIndexSearchHandle search = nullptr;
              ItlTyQueryHandle q = nullptr;
              if (itlHandleNewIndex(ctx, "m", directory.c_str(), &index) != 0 ||
                  itlIndexSetWorkingDirectory(index, directory.c_str()) != 0 ||
                  itlIndexCreate(index, templ.c_str()) != 0)
                return 12;
              // Codes up to 4 (success or warning) are accepted; only a code above 4 fails this
              // check.
              if (itlHandleNewIndexSearch(index, &search) > 4) return 13;
              if (itlHandleNewQuery(search, "en_US", 1208, &q) != 0) return 14;
              if (itlContextRegisterRankingCallback(
                      ctx, rankNothing, ItlEnSortOrder_Descending, nullptr) != 0)
                return 15;
              auto& query = *reinterpret_cast<ItlClAlQuery*>(q);
              // Ranking is turned on with allocations refused. The call must return 8 with reason
              // 2 and leave doRank false, weight_option 0 and pRankFuncInfo null.
              g_failAllocations = true;
              int rc = itlQueryDoRank(q, true, ItlEnRankFormula_2);
              g_failAllocations = false;
              if (rc != 8 || itlErrorInfoGetReasonCode(ei) != 2) return 16;
              if (query.getDoRank() || query.getRank().weight_option != 0 ||
                  query.getRank().pRankFuncInfo != nullptr)
                return 17;
              // The same call with memory available succeeds, so the refused attempt left nothing
              // that blocks a retry.
              if (itlQueryDoRank(q, true, ItlEnRankFormula_2) != 0 ||
                  !query.getDoRank() || query.getRank().pRankFuncInfo == nullptr)
                return 18;
              return 0;
            }),
            0);
}

}  // namespace
