// What telling and checking an index's character reading costs
// (itl_index_reading.hpp), on an index the caller names (READING_INDEX:
// "<folder>/<name>", for example the index simpleindex made of
// /usr/share/doc, build/docindex/index):
//   BM_Load         a new index handle loaded (itlIndexLoad) and deleted:
//                   the open of every program; for an index without the
//                   record its first load in a process pays BM_ScanKeys,
//                   later ones (this loop) find the scan kept
//   BM_KeyReadings  the key files' readings (vozIndexKeyReadings, their
//                   identities unknown): what every load looks at, and a
//                   kept handle when another process committed
//   BM_ScanKeys     the scan of every key (vozIndexHoldsEarlierUnits): what
//                   the first load of an index without the record pays
// bench/README.md ("Telling an index's reading") has the figures and the
// commands that make the index with and without its record.
//   READING_INDEX=build/docindex/index build/bench/itl_reading_bench
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "calls/voz_gtrreading.hpp"
#include "itl_api.h"

namespace {

struct Named {
  std::string dir, name;
  Named() {
    char const* path = std::getenv("READING_INDEX");
    std::string const p = path != nullptr ? path : "";
    size_t const slash = p.rfind('/');
    if (slash != std::string::npos) {
      dir = p.substr(0, slash + 1);
      name = p.substr(slash + 1);
    }
  }
};

Named const& index() {
  static Named const named;
  return named;
}

void BM_Load(benchmark::State& state) {
  ItlTyErrorInfoHandle ei = nullptr;
  ItlTyContextHandle ctx = nullptr;
  itlHandleNewErrorInfo(&ei);
  itlHandleNewContext(&ctx, ei);
  for (auto _ : state) {
    ItlTyIndexHandle h = nullptr;
    itlHandleNewIndex(ctx, index().name.c_str(), index().dir.c_str(), &h);
    if (itlIndexLoad(h) != 0) state.SkipWithError("itlIndexLoad failed");
    itlHandleDeleteIndex(&h);
  }
  itlHandleDeleteContext(&ctx);
  itlHandleDeleteErrorInfo(&ei);
}

void BM_KeyReadings(benchmark::State& state) {
  for (auto _ : state) {
    VOZKEYREADING files[VOZ_READING_FILES] = {};
    GTRSTATUS st{};
    if (vozIndexKeyReadings(index().name.c_str(), index().dir.c_str(), files, &st) != 0)
      state.SkipWithError("vozIndexKeyReadings failed");
    benchmark::DoNotOptimize(files);
  }
}

void BM_ScanKeys(benchmark::State& state) {
  int holds = 0;
  for (auto _ : state) {
    GTRSTATUS st{};
    holds = vozIndexHoldsEarlierUnits(index().name.c_str(), index().dir.c_str(), &st);
    if (holds < 0) state.SkipWithError("vozIndexHoldsEarlierUnits failed");
  }
  state.counters["holds"] = holds;
}

BENCHMARK(BM_Load)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_KeyReadings)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScanKeys)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
