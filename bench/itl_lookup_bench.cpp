// The cost of one name lookup through the exported functions, on an index
// of 1,000 documents that no writer changes meanwhile (the usual case: the
// maps are open and the index directory unchanged since they were read).
//   BM_IdToNumber      itlDocMapIdToNumber through a kept search handle
//   BM_NumberToId      itlDocMapNumberToId through the same handle
//   BM_RetrieveByName  itlDocumentIDRetrieveByName through a kept id
//   BM_Count           itlIndexObtainNumberOfDocuments through the kept
//                      index handle, whose maps the lookups opened
// Each answers the last commit of the index; the counters are lookups (or
// counts) a second.
//   build/bench/itl_lookup_bench
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "itl_api.h"

namespace {

constexpr int kDocuments = 1000;

std::string nameOf(int i) {
  char name[16];
  std::snprintf(name, sizeof name, "doc%05d", i);
  return name;
}

// An index of kDocuments one-word documents in a folder of its own, and a
// kept index handle, search handle and document id on it.
struct LookupIndex {
  std::string dir;
  ItlTyErrorInfoHandle ei = nullptr;
  ItlTyContextHandle ctx = nullptr;
  ItlTyIndexHandle index = nullptr;
  ItlTyIndexSearchHandle search = nullptr;
  ItlTyDocumentIDHandle id = nullptr;

  LookupIndex() {
    char pattern[] = "/tmp/itl_lookup_bench.XXXXXX";
    dir = mkdtemp(pattern) != nullptr ? pattern : "";
    std::ofstream(dir + "/template.ini")
        << "[IndexId]\nVersion = 4.6\n[Index]\nRespectCase = ON\n"
           "[IndexV4]\nBlockMode = OFF\n";
    itlHandleNewErrorInfo(&ei);
    itlHandleNewContext(&ctx, ei);
    itlHandleNewIndex(ctx, "ix", dir.c_str(), &index);
    itlIndexSetWorkingDirectory(index, dir.c_str());
    itlIndexCreate(index, (dir + "/template.ini").c_str());
    ItlTyIndexUpdateHandle update = nullptr;
    itlHandleNewIndexUpdate(index, &update);
    itlHandleNewDocumentID(index, &id);
    ItlTyCCSID utf8 = 1208;
    for (int i = 0; i < kDocuments; ++i) {
      std::string name = nameOf(i);
      itlDocumentIDSetName(id, name.data(), static_cast<uint32_t>(name.size()));
      itlIndexUpdateDocument(update, id, ItlEnDocumentFormat_Text, nullptr,
                             "some words", 10, &utf8, "en_US");
    }
    itlIndexUpdateProcess(update);
    itlIndexUpdateCommit(update);
    itlHandleDeleteIndexUpdate(&update);
    itlHandleNewIndexSearch(index, &search);
  }
  ~LookupIndex() {
    itlHandleDeleteDocumentID(&id);
    itlHandleDeleteIndexSearch(&search);
    itlIndexDestroy(index);
    itlHandleDeleteIndex(&index);
    itlHandleDeleteContext(&ctx);
    itlHandleDeleteErrorInfo(&ei);
    std::remove((dir + "/template.ini").c_str());
    rmdir(dir.c_str());
  }
};

LookupIndex& lookupIndex() {
  static LookupIndex index;
  return index;
}

void BM_IdToNumber(benchmark::State& state) {
  LookupIndex& ix = lookupIndex();
  int i = 0;
  for (auto _ : state) {
    std::string name = nameOf(i++ % kDocuments);
    ItlStDocumentId id{name.data(), static_cast<uint16_t>(name.size())};
    ItlTyDocumentNumber number = 0;
    if (itlDocMapIdToNumber(ix.search, &id, &number) >= 8 || number == 0)
      state.SkipWithError("itlDocMapIdToNumber failed");
  }
  state.counters["lookups/s"] =
      benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_IdToNumber);

void BM_NumberToId(benchmark::State& state) {
  LookupIndex& ix = lookupIndex();
  int i = 0;
  for (auto _ : state) {
    ItlStDocumentId back{nullptr, 0};
    if (itlDocMapNumberToId(ix.search, 1 + i++ % kDocuments, &back) >= 8)
      state.SkipWithError("itlDocMapNumberToId failed");
  }
  state.counters["lookups/s"] =
      benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_NumberToId);

void BM_RetrieveByName(benchmark::State& state) {
  LookupIndex& ix = lookupIndex();
  int i = 0;
  for (auto _ : state) {
    std::string name = nameOf(i++ % kDocuments);
    if (itlDocumentIDRetrieveByName(ix.id, name.data(),
                                    static_cast<uint32_t>(name.size())) >= 8)
      state.SkipWithError("itlDocumentIDRetrieveByName failed");
  }
  state.counters["lookups/s"] =
      benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RetrieveByName);

void BM_Count(benchmark::State& state) {
  LookupIndex& ix = lookupIndex();
  // The maps open, as a service's handle has them after its lookups.
  ItlStDocumentId back{nullptr, 0};
  itlDocMapNumberToId(ix.search, 1, &back);
  for (auto _ : state) {
    uint64_t count = 0;
    if (itlIndexObtainNumberOfDocuments(ix.index, &count) >= 8 ||
        count != kDocuments)
      state.SkipWithError("itlIndexObtainNumberOfDocuments failed");
  }
  state.counters["counts/s"] =
      benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Count);

}  // namespace

BENCHMARK_MAIN();
