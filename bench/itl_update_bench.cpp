// Throughput of documents through the update handles: MB/s of TEXT (the
// text sources of python3.11-doc) and of HTML (its pages) through
// itlIndexUpdateDocument, process and commit, in transactions of 1, 100
// and all documents; and the time of a one-document commit on an index
// that already holds many documents. Skips what is absent.
//   BM_Xml/0, BM_Xml/1  the per-type XML files of shared-mime-info
//                       (/usr/share/mime/*/*.xml, some 850 small documents
//                       with one comment, many siblings of one name and
//                       attributes; its 2.4 MB source package left out)
//                       as shipped and minified (the blanks between tags
//                       removed), without a model, all in one transaction;
//                       "refused" counts the documents the update refused.
//   build/bench/itl_update_bench --benchmark_filter=Html
//   ITL_BENCH_BIG=100000 build/bench/itl_update_bench --benchmark_filter=One
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "update_fixture.hpp"

namespace {

namespace fs = std::filesystem;

struct Corpus {
  std::vector<std::string> names, texts;
  size_t bytes = 0;
};

enum Kind { TEXT, HTML, XML, XML_MINIFIED };

// Removes the blanks and line ends between tags.
std::string minified(std::string const& xml) {
  static std::regex const between(">[ \t\r\n]+<");
  return std::regex_replace(xml, between, "><");
}

Corpus const& corpus(Kind kind) {
  static Corpus pages[4];
  static bool loaded[4] = {};
  Corpus& c = pages[kind];
  if (loaded[kind]) return c;
  loaded[kind] = true;
  bool const xml = kind >= XML;
  std::string root = kind == HTML ? "/usr/share/doc/python3.11/html"
                     : xml        ? "/usr/share/mime"
                                  : "/usr/share/doc/python3.11/html/_sources";
  char const* want = kind == HTML ? ".html" : xml ? ".xml" : ".txt";
  if (!fs::is_directory(root)) return c;
  std::vector<std::string> files;
  for (auto const& e : fs::recursive_directory_iterator(root)) {
    std::string ext = e.path().extension().string();
    if (!e.is_regular_file()) continue;
    if (ext == want) files.push_back(e.path().string());
  }
  std::sort(files.begin(), files.end());
  for (auto const& f : files) {
    if (kind == TEXT && f.find("/_sources/") == std::string::npos) continue;
    if (xml && f.find("/packages/") != std::string::npos) continue;
    std::ifstream in(f, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    c.names.push_back(fs::relative(f, root).string().substr(0, 250));
    c.texts.push_back(kind == XML_MINIFIED ? minified(s.str()) : s.str());
    c.bytes += c.texts.back().size();
  }
  return c;
}

// Adds every document of `c` in transactions of `batch` (0: all); returns
// the number of documents the update refused.
size_t addAll(upfix::ApiIndex& ix, Corpus const& c, size_t batch,
              ItlEnDocumentFormat format) {
  size_t refused = 0;
  ItlTyIndexUpdateHandle update = nullptr;
  ItlTyDocumentIDHandle id = nullptr;
  itlHandleNewIndexUpdate(ix.index, &update);
  itlHandleNewDocumentID(ix.index, &id);
  for (size_t i = 0; i < c.texts.size(); ++i) {
    itlDocumentIDSetName(id, c.names[i].data(),
                         static_cast<uint32_t>(c.names[i].size()));
    ItlTyCCSID ccsid = 1208;
    if (itlIndexUpdateDocument(update, id, format, nullptr, c.texts[i].data(),
                               static_cast<uint32_t>(c.texts[i].size()),
                               &ccsid, "en_US") >= 8)
      ++refused;
    if (batch != 0 && (i + 1) % batch == 0) {
      itlIndexUpdateProcess(update);
      itlIndexUpdateCommit(update);
    }
  }
  itlIndexUpdateProcess(update);
  itlIndexUpdateCommit(update);
  itlHandleDeleteDocumentID(&id);
  itlHandleDeleteIndexUpdate(&update);
  return refused;
}

void run(benchmark::State& state, Kind kind, size_t batch) {
  Corpus const& c = corpus(kind);
  if (c.texts.empty()) {
    state.SkipWithError(kind >= XML ? "shared-mime-info absent"
                            : "python3.11-doc absent");
    return;
  }
  ItlEnDocumentFormat const format = kind == TEXT   ? ItlEnDocumentFormat_Text
                                     : kind == HTML ? ItlEnDocumentFormat_Html
                                                    : ItlEnDocumentFormat_Xml;
  size_t refused = 0;
  for (auto _ : state) {
    state.PauseTiming();
    upfix::ApiIndex ix;
    state.ResumeTiming();
    refused = addAll(ix, c, batch, format);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(c.bytes));
  state.counters["refused"] = static_cast<double>(refused);
}

void BM_Text(benchmark::State& state) {
  run(state, TEXT, static_cast<size_t>(state.range(0)));
}
void BM_Html(benchmark::State& state) {
  run(state, HTML, static_cast<size_t>(state.range(0)));
}
void BM_Xml(benchmark::State& state) {
  run(state, static_cast<Kind>(XML + state.range(0)), 0);
}
BENCHMARK(BM_Text)->Arg(1)->Arg(100)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Html)->Arg(1)->Arg(100)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Xml)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// One document committed on an index of ITL_BENCH_BIG (default 10,000)
// small documents.
void BM_OneDocumentCommit(benchmark::State& state) {
  char const* env = std::getenv("ITL_BENCH_BIG");
  size_t big = env != nullptr ? std::strtoul(env, nullptr, 10) : 10000;
  Corpus c;
  for (size_t i = 0; i < big; ++i) {
    c.names.push_back("d" + std::to_string(i));
    c.texts.push_back("word" + std::to_string(i % 997) + " shared text");
  }
  upfix::ApiIndex ix;
  addAll(ix, c, 0, ItlEnDocumentFormat_Text);
  size_t n = 0;
  for (auto _ : state) {
    std::string name = "extra" + std::to_string(n++);
    upfix::addDocuments(ix.index,
                        {upfix::Document(name, ItlEnDocumentFormat_Text,
                                         "one more document")});
  }
  state.counters["documents"] = static_cast<double>(big);
}
BENCHMARK(BM_OneDocumentCommit)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
