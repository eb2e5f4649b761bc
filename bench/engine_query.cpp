// engine_query.cpp -- one class of engine_bench's query mix, searched many
// times on a kept handle, so that the cost of a search can be profiled
// (callgrind, perf, strace) without the peers and the timing tables.
//
//   engine_query --corpus <dir> --queries <file> [--class <name>]
//                [--times <n>] [--short <bytes>] [--cold] [--work <dir>]
//
// Builds the corpus's index under engine_bench's settings (bench/
// engine_bench_engine.cpp: the same documents, numbers and field), reads
// the query file that engine_bench wrote (or draws it as engine_bench
// does), then runs every query of the class (all classes without
// --class) <n> times (default 100) on one kept handle, or from a new
// handle each time with --cold. Prints, per class, the mean microseconds
// of a search and the documents found per query.
//
// Only the searches are of interest to a profile; under callgrind:
//   valgrind --tool=callgrind --collect-atstart=no
//       --toggle-collect=GTRsearchIndex build/bench/engine_query ...
// counts the instructions of the searches alone.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "engine_bench.hpp"

using namespace ebench;

namespace {

struct Options {
    std::string corpus, queries, cls, work;
    int times = 100;
    size_t shortBytes = 0;
    bool cold = false;
};

bool parse(int argc, char** argv, Options* o) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--cold") {
            o->cold = true;
            continue;
        }
        if (i + 1 >= argc) return false;
        const char* v = argv[++i];
        if (a == "--corpus") o->corpus = v;
        else if (a == "--queries") o->queries = v;
        else if (a == "--class") o->cls = v;
        else if (a == "--work") o->work = v;
        else if (a == "--times") o->times = atoi(v);
        else if (a == "--short") o->shortBytes = static_cast<size_t>(atol(v));
        else return false;
    }
    return !o->corpus.empty() && !o->queries.empty() && o->times > 0;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    if (!parse(argc, argv, &o)) {
        fprintf(stderr,
                "usage: %s --corpus <dir> --queries <file> [--class <name>] "
                "[--times <n>] [--short <bytes>] [--cold] [--work <dir>]\n",
                argv[0]);
        return 2;
    }
    namespace fs = std::filesystem;
    std::vector<Doc> docs = readCorpus(o.corpus);
    if (o.shortBytes > 0) docs = cutShort(docs, o.shortBytes);
    std::vector<Query> qs;
    if (!readQueries(o.queries, &qs)) {
        qs = makeQueries(docs, 20, 1);
        if (qs.empty() || !writeQueries(o.queries, qs)) return 1;
    }
    bool ownWork = o.work.empty();
    if (ownWork) o.work = fs::temp_directory_path() / ("engine_query." +
                                                       std::to_string(getpid()));
    fs::create_directories(o.work);
    std::unique_ptr<System> engine = makeEngine();
    BuildFigures b = engine->build(docs, o.work);
    if (!b.ok) {
        fprintf(stderr, "build: %s\n", b.error.c_str());
        return 1;
    }
    std::map<std::string, std::pair<double, double>> perClass;  // us, docs
    std::map<std::string, int> counts;
    std::vector<int32_t> found;
    std::string error;
    for (const Query& q : qs) {
        if (!o.cls.empty() && q.cls != o.cls) continue;
        const auto t0 = Clock::now();
        for (int i = 0; i < o.times; ++i) {
            if (!engine->run(q, o.cold, &found, &error)) {
                fprintf(stderr, "%s: %s\n", q.cls.c_str(), error.c_str());
                return 1;
            }
        }
        perClass[q.cls].first += secondsSince(t0) * 1e6 / o.times;
        perClass[q.cls].second += static_cast<double>(found.size());
        ++counts[q.cls];
    }
    for (const auto& [cls, v] : perClass)
        printf("%-10s %8.1f us  %8.1f docs\n", cls.c_str(), v.first / counts[cls],
               v.second / counts[cls]);
    engine.reset();
    if (ownWork) fs::remove_all(o.work);
    return 0;
}
