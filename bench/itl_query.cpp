// itl_query.cpp -- one class of itl_bench's query mix through the library's
// exported functions, or through the engine calls alone, many times on kept
// handles, so that the library's own cost of a search can be profiled
// (callgrind, strace) without the peers and the tables.
//
//   itl_query [--corpus <dir>] [--index <dir>] [--class <name>]
//             [--times <n>] [--engine] [--per-class <n>] [--seed <n>]
//
// The index is itl_bench's: the HTML pages below <corpus> (default
// python3.11-doc's) through the library, in <index> (default a temporary
// directory, removed at the end). An index that <index> already holds is
// searched as it is, so that a profile need not index again. The queries
// are itl_bench's (its classes, seed and count a class). Each query of the
// class (every class without --class) runs <n> times (default 100):
// built, processed and its first 10 elements walked (numbers and names)
// through the exported functions, or with --engine the condition the
// library compiled for it through GTRsearchIndex and the result calls on
// one kept handle. Prints, per class, the mean microseconds of a query and
// the documents found.
//
// The timed loops are the function searchTimes alone; under callgrind:
//   valgrind --tool=callgrind --collect-atstart=no
//       '--toggle-collect=*searchTimes*' build/bench/itl_query --index <dir> ...
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "itl_bench_library.hpp"

using namespace itlbench;

namespace {

struct Options {
  std::string corpus = "/usr/share/doc/python3.11/html";
  std::string index, cls;
  int times = 100;
  int perClass = 20;
  uint32_t seed = 1;
  bool engine = false;
};

bool parse(int argc, char** argv, Options* o) {
  for (int i = 1; i < argc; ++i) {
    std::string const a = argv[i];
    if (a == "--engine") {
      o->engine = true;
      continue;
    }
    if (i + 1 >= argc) return false;
    char const* v = argv[++i];
    if (a == "--corpus") o->corpus = v;
    else if (a == "--index") o->index = v;
    else if (a == "--class") o->cls = v;
    else if (a == "--times") o->times = std::atoi(v);
    else if (a == "--per-class") o->perClass = std::atoi(v);
    else if (a == "--seed") o->seed = static_cast<uint32_t>(std::atol(v));
    else return false;
  }
  return o->times > 0 && o->perClass > 0;
}

// Runs `query` `times` times; false at the first failure or answer that
// differs from the first.
__attribute__((noinline)) bool searchTimes(LibraryIndex& ix, LibraryQuery& lq,
                                           LibraryQuery& prep, void** handle,
                                           Query const& query, int times,
                                           bool engine, Answer* answer) {
  bool const ranked = query.cls == "top10";
  GTRSEARCH_COND cond{};
  if (engine) {
    prep.prepare(ix.ctx, query);
    cond = itlApiQuery(prep.q)->getCondition().getCondition();
  }
  ItlClIndex& index = *itlApiIndex(ix.index);
  Answer a;
  for (int i = 0; i < times; ++i) {
    bool const ok = engine ? engineQuery(index, handle, cond, lq.engineDataForm(),
                                       ranked, kWalk, &a)
                           : lq.run(ix.ctx, query, kWalk, &a);
    if (!ok || (i > 0 && (a.numbers != answer->numbers || a.found != answer->found)))
      return false;
    if (i == 0) *answer = a;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (!parse(argc, argv, &o)) {
    std::fprintf(stderr,
                 "usage: %s [--corpus <dir>] [--index <dir>] [--class <name>] "
                 "[--times <n>] [--engine] [--per-class <n>] [--seed <n>]\n",
                 argv[0]);
    return 2;
  }
  if (!fs::is_directory(o.corpus)) {
    std::printf("itl_query: skipped: no %s (Debian package python3.11-doc)\n",
                o.corpus.c_str());
    return 0;
  }
  std::vector<Doc> pages = readPages(o.corpus);
  std::vector<Doc> texts;
  for (Doc const& p : pages) texts.push_back({p.name, withoutTags(p.text)});
  std::vector<Query> qs = ebench::makeQueries(texts, o.perClass, o.seed);
  bool const ownIndex = o.index.empty();
  if (ownIndex)
    o.index = (fs::temp_directory_path() / ("itl_query." + std::to_string(getpid())))
                  .string();
  bool present = false;
  {
    LibraryIndex probe;
    present = probe.open(o.index);
  }
  if (!present) {
    LibraryIndex fresh;
    std::string failure;
    BuildFigures b;
    if (fresh.create(o.index, &failure)) b = fresh.build(pages, ItlEnDocumentFormat_Html);
    if (!b.ok) {
      std::fprintf(stderr, "build: %s%s\n", failure.c_str(), b.error.c_str());
      return 1;
    }
  }
  int rc = 0;
  {
    LibraryIndex ix;
    if (!ix.open(o.index)) {
      std::fprintf(stderr, "no index in %s\n", o.index.c_str());
      return 1;
    }
    std::map<std::string, std::pair<double, double>> perClass;  // us, docs
    std::map<std::string, int> counts;
    {
      LibraryQuery lq(ix), prep(ix);
      void* handle = nullptr;
      for (Query const& q : qs) {
        if (!o.cls.empty() && q.cls != o.cls) continue;
        Answer a;
        Clock::time_point const t0 = Clock::now();
        if (!searchTimes(ix, lq, prep, &handle, q, o.times, o.engine, &a)) {
          std::fprintf(stderr, "%s %s: failed or differs\n", q.cls.c_str(),
                       q.words[0].c_str());
          rc = 1;
          break;
        }
        perClass[q.cls].first += secondsSince(t0) * 1e6 / o.times;
        perClass[q.cls].second += static_cast<double>(a.found);
        ++counts[q.cls];
      }
      GTRSTATUS st{};
      GTRsearchIndex_Release(&handle, &st);
    }
    for (auto const& [cls, v] : perClass)
      std::printf("%-10s %8.1f us  %8.1f docs\n", cls.c_str(),
                  v.first / counts[cls], v.second / counts[cls]);
  }
  if (ownIndex) fs::remove_all(o.index);
  return rc;
}
