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
//   BM_OneDocumentLayout/<layout>/<MB>
//                       one document of 1, 2, 4 or 8 MB indexed by itself
//                       (update, process, commit on a new index), made of
//                       elements of one short paragraph each: layout 0
//                       XML <p>, 1 XML <div>, 2 HTML <p>, 3 HTML <div>,
//                       4 TEXT (the same words, one line each), 5 XML of
//                       8 elements (the same lines inside them). The CPU
//                       time per MB ("s/MB") stays flat as the document
//                       grows when indexing time is proportional to its
//                       size (the commit's fixed cost weighs on 1 MB);
//                       "elements" counts the elements, "words" the
//                       distinct words a search for the first and last
//                       paragraph's word found (2 when nothing was lost).
//   BM_OneDocumentUnclosed/<kind>/<KB>
//                       one HTML document of a paragraph and then "<a "
//                       (kind 0) or "<a b=\"" (1) repeated to 1x, 2x and 4x
//                       ITL_BENCH_UNCLOSED_KB (default 1024) KB, no ">"
//                       after them, indexed as above: "s/MB" stays flat
//                       when reading markup is linear whatever its bytes.
//   BM_HighlightLayout/<layout>/<MB>
//                       the same XML <p> (0) or TEXT (4) document, or the
//                       same paragraphs one a line in 8 XML elements (5),
//                       or TEXT lines with letters beyond ASCII (6) or
//                       with Korean words apart by blanks the update
//                       drops (7), highlighted (itlHighlighterProcessDocument)
//                       at every hit of its word "x", one per paragraph;
//                       "s/MB" as above, "marked" the hits marked.
//   build/bench/itl_update_bench --benchmark_filter=Html
//   ITL_BENCH_BIG=100000 build/bench/itl_update_bench --benchmark_filter=OneDocumentCommit
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "search_probe.hpp"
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
// small documents: a writer starts each time (its working folder chosen,
// its record written, its dead work looked for). Arg 0: the working
// directory beside the index (a folder only its writers write in:
// "TMP_ix" there); 1: none set, the temporary folder (TMP, else /tmp),
// where others write too: a folder of the writer's own made and removed
// each time.
void BM_OneDocumentCommit(benchmark::State& state) {
  char const* env = std::getenv("ITL_BENCH_BIG");
  size_t big = env != nullptr ? std::strtoul(env, nullptr, 10) : 10000;
  Corpus c;
  for (size_t i = 0; i < big; ++i) {
    c.names.push_back("d" + std::to_string(i));
    c.texts.push_back("word" + std::to_string(i % 997) + " shared text");
  }
  upfix::ApiIndex ix("", state.range(0) == 0);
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
BENCHMARK(BM_OneDocumentCommit)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// One document of about `megabytes` MB in `layout` (see the file comment):
// paragraphs "w<n> x" with n counting from 1; layout 5 puts them, one a
// line, into 8 XML elements.
std::string layoutDocument(int layout, int megabytes, size_t& elements) {
  size_t const target = static_cast<size_t>(megabytes) << 20;
  if (layout >= 6) {
    // TEXT lines with letters beyond ASCII (accented Latin, Greek, CJK,
    // punctuation), or Korean words apart by blanks that the update drops.
    static char const* const lines[] = {
        " \xC3\xA9t\xC3\xA9 \xCE\xB1\xCE\xB2 \xE4\xB8\xAD\xE6\x96\x87\xE3\x80\x82 x\n",
        " \xEA\xB0\x80\xEB\x82\x98 \xEB\x8B\xA4\xE3\x80\x80\xEB\x9D\xBC x\n"};
    std::string doc;
    for (elements = 0; doc.size() < target;)
      doc += "w" + std::to_string(++elements) + lines[layout - 6];
    return doc;
  }
  static char const* const open[] = {"<p>", "<div>", "<p>", "<div>", "", ""};
  static char const* const close[] = {"</p>", "</div>", "</p>", "</div>",
                                      "\n", "\n"};
  std::string doc = layout < 2 || layout == 5 ? "<doc>"
                    : layout < 4              ? "<html><body>"
                                              : "";
  size_t next = 0;
  elements = 0;
  while (doc.size() < target) {
    if (layout == 5 && doc.size() >= next) {
      doc += next == 0 ? "<p>" : "</p><p>";
      next += target / 8;
    }
    doc += open[layout];
    doc += "w" + std::to_string(++elements) + " x";
    doc += close[layout];
  }
  doc += layout < 2 ? "</doc>" : layout < 4 ? "</body></html>" : "";
  doc += layout == 5 ? "</p></doc>" : "";
  return doc;
}

// Indexes `doc` as the one document "one" of a new index per iteration
// (update, process, commit) and reports its CPU seconds per MB; "words"
// counts the words of `words` a search then finds in it.
void indexOneDocument(benchmark::State& state, std::string const& doc,
                      ItlEnDocumentFormat format,
                      std::vector<std::string> const& words) {
  Corpus c;
  c.names.push_back("one");
  c.texts.push_back(doc);
  c.bytes = doc.size();
  size_t refused = 0;
  double found = 0;
  for (auto _ : state) {
    state.PauseTiming();
    upfix::ApiIndex ix;
    state.ResumeTiming();
    refused = addAll(ix, c, 0, format);
    state.PauseTiming();
    found = 0;
    for (std::string const& w : words) {
      sprobe::Names names;
      if (sprobe::searchNames(ix.index, nullptr, ix.ctx, ix.ei, w, names) ==
          "")
        found += static_cast<double>(names.count("one"));
    }
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(c.bytes));
  state.counters["s/MB"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * static_cast<double>(c.bytes) /
          1048576.0,
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["refused"] = static_cast<double>(refused);
  state.counters["words"] = found;
}

void BM_OneDocumentLayout(benchmark::State& state) {
  int const layout = static_cast<int>(state.range(0));
  int const megabytes = static_cast<int>(state.range(1));
  size_t elements = 0;
  std::string const doc = layoutDocument(layout, megabytes, elements);
  ItlEnDocumentFormat const format =
      layout < 2 || layout == 5 ? ItlEnDocumentFormat_Xml
      : layout < 4              ? ItlEnDocumentFormat_Html
                                : ItlEnDocumentFormat_Text;
  indexOneDocument(state, doc, format,
                   {"w1", "w" + std::to_string(elements)});
  state.counters["elements"] = static_cast<double>(elements);
}
BENCHMARK(BM_OneDocumentLayout)
    ->ArgsProduct({{0, 1, 2, 3, 4, 5}, {1, 2, 4, 8}})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

// One HTML document of a paragraph "w1 x" and then `kind` 0 "<a " or 1
// "<a b=\"" repeated to `kilobytes` KB, no ">" after them: a "<" whose tag
// never ends, as in a page cut off in transfer or text full of "<" signs.
void BM_OneDocumentUnclosed(benchmark::State& state) {
  static char const* const unit[] = {"<a ", "<a b=\""};
  int const kind = static_cast<int>(state.range(0));
  size_t const target = static_cast<size_t>(state.range(1)) << 10;
  std::string doc = "<html><body><p>w1 x</p>";
  while (doc.size() < target) doc += unit[kind];
  indexOneDocument(state, doc, ItlEnDocumentFormat_Html, {"w1"});
}
// ITL_BENCH_UNCLOSED_KB (default 1024) sets the 1x length; 2x and 4x follow.
void unclosedSizes(benchmark::internal::Benchmark* b) {
  char const* env = std::getenv("ITL_BENCH_UNCLOSED_KB");
  long const base = env != nullptr ? std::strtol(env, nullptr, 10) : 1024;
  for (int kind : {0, 1})
    for (long times : {1, 2, 4}) b->Args({kind, base * times});
}
BENCHMARK(BM_OneDocumentUnclosed)
    ->Apply(unclosedSizes)
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

void BM_HighlightLayout(benchmark::State& state) {
  int const layout = static_cast<int>(state.range(0));
  size_t elements = 0;
  std::string const doc =
      layoutDocument(layout, static_cast<int>(state.range(1)), elements);
  ItlEnDocumentFormat const format =
      layout == 4 || layout >= 6 ? ItlEnDocumentFormat_Text
                                 : ItlEnDocumentFormat_Xml;
  upfix::ApiIndex ix;
  Corpus c;
  c.names.push_back("one");
  c.texts.push_back(doc);
  addAll(ix, c, 0, format);
  std::vector<ItlStOccurrence> const hits = sprobe::occurrences(ix, "x");
  size_t marked = 0;
  for (auto _ : state)
    marked = sprobe::marked(ix, doc, format, hits).size();
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(doc.size()));
  state.counters["s/MB"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * static_cast<double>(doc.size()) /
          1048576.0,
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["marked"] = static_cast<double>(marked);
}
BENCHMARK(BM_HighlightLayout)
    ->ArgsProduct({{0, 4, 5, 6, 7}, {1, 2, 4, 8}})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
