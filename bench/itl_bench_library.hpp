// itl_bench_library.hpp -- the library's side of itl_bench, shared with
// itl_query: an index made and kept through the exported functions, the
// query loop on kept handles (build, process, walk the first elements'
// numbers and names), and the engine calls alone with the condition the
// library built.
#ifndef ITL_BENCH_LIBRARY_HPP
#define ITL_BENCH_LIBRARY_HPP

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "calls/voz_gtrresult.hpp"
#include "calls/voz_gtrsearch.hpp"
#include "engine_bench.hpp"
#include "itl_api.h"
#include "itl_api_index.hpp"
#include "itl_api_query.hpp"
#include "itl_api_search_handle.hpp"
#include "itl_kernel_interface.hpp"
#include "itl_query_result.hpp"

namespace itlbench {

namespace fs = std::filesystem;
using ebench::BuildFigures;
using ebench::Clock;
using ebench::Doc;
using ebench::Query;
using ebench::secondsSince;

// Elements walked per query (top10: the ranking limit).
constexpr size_t kWalk = 10;

// The text of an HTML page without its tags.
inline std::string withoutTags(std::string const& html) {
  std::string out;
  out.reserve(html.size());
  bool inTag = false;
  for (char c : html) {
    if (c == '<') inTag = true;
    if (!inTag) out += c;
    if (c == '>') {
      inTag = false;
      out += ' ';
    }
  }
  return out;
}

inline std::vector<Doc> readPages(std::string const& root) {
  std::vector<std::string> files;
  for (auto const& e : fs::recursive_directory_iterator(root))
    if (e.is_regular_file() && e.path().extension() == ".html")
      files.push_back(e.path().string());
  std::sort(files.begin(), files.end());
  std::vector<Doc> pages;
  for (std::string const& f : files) {
    std::ifstream in(f, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    if (!s.str().empty())
      pages.push_back({f.substr(root.size() + 1), s.str()});
  }
  return pages;
}

// An index made and kept through the exported functions.
struct LibraryIndex {
  ItlTyErrorInfoHandle ei = nullptr;
  ItlTyContextHandle ctx = nullptr;
  ItlTyIndexHandle index = nullptr;

  std::string error(char const* what, int rc) const {
    char const* c = itlErrorInfoGetContext(ei);
    return std::string(what) + " rc=" + std::to_string(rc) + " reason=" +
           std::to_string(itlErrorInfoGetReasonCode(ei)) + " " +
           (c != nullptr ? c : "");
  }

  // Creates the index "ix" in `dir` (case respected, one block mode off,
  // as the library's tests make theirs).
  bool create(std::string const& dir, std::string* failure) {
    fs::create_directories(dir);
    itlHandleNewErrorInfo(&ei);
    itlHandleNewContext(&ctx, ei);
    std::string const ini = dir + "/template.ini";
    std::ofstream(ini) << "[IndexId]\nVersion = 4.6\n[Index]\nRespectCase = ON\n"
                          "[IndexV4]\nBlockMode = OFF\n";
    int rc = itlHandleNewIndex(ctx, "ix", dir.c_str(), &index);
    if (rc <= 4) rc = itlIndexSetWorkingDirectory(index, dir.c_str());
    if (rc <= 4) rc = itlIndexCreate(index, ini.c_str());
    if (rc > 4) *failure = error("create", rc);
    return rc <= 4;
  }
  // Opens the index "ix" that `dir` holds; false when there is none.
  bool open(std::string const& dir) {
    itlHandleNewErrorInfo(&ei);
    itlHandleNewContext(&ctx, ei);
    int rc = itlHandleNewIndex(ctx, "ix", dir.c_str(), &index);
    if (rc <= 4) rc = itlIndexSetWorkingDirectory(index, dir.c_str());
    return rc <= 4 && itlIndexIsExistent(index);
  }
  ~LibraryIndex() {
    if (index != nullptr) itlHandleDeleteIndex(&index);
    if (ctx != nullptr) itlHandleDeleteContext(&ctx);
    if (ei != nullptr) itlHandleDeleteErrorInfo(&ei);
  }

  // One transaction of every document; feed, then process and commit.
  BuildFigures build(std::vector<Doc> const& docs, ItlEnDocumentFormat format) {
    BuildFigures f;
    ItlTyIndexUpdateHandle update = nullptr;
    ItlTyDocumentIDHandle id = nullptr;
    int rc = itlHandleNewIndexUpdate(index, &update);
    if (rc <= 4) rc = itlHandleNewDocumentID(index, &id);
    Clock::time_point t0 = Clock::now();
    for (size_t i = 0; i < docs.size() && rc <= 4; ++i) {
      Doc const& d = docs[i];
      rc = itlDocumentIDSetName(id, d.name.data(),
                                static_cast<uint32_t>(d.name.size()));
      ItlTyCCSID ccsid = 1208;
      if (rc <= 4)
        rc = itlIndexUpdateDocument(update, id, format, nullptr, d.text.data(),
                                    static_cast<uint32_t>(d.text.size()), &ccsid,
                                    "en_US");
      if (rc > 4) f.error = error(d.name.c_str(), rc);
    }
    f.feedSec = secondsSince(t0);
    Clock::time_point t1 = Clock::now();
    if (rc <= 4) rc = itlIndexUpdateProcess(update);
    if (rc <= 4) rc = itlIndexUpdateCommit(update);
    f.finishSec = secondsSince(t1);
    if (rc > 4 && f.error.empty()) f.error = error("process/commit", rc);
    if (rc > 4) itlIndexUpdateRollback(update);
    itlHandleDeleteDocumentID(&id);
    itlHandleDeleteIndexUpdate(&update);
    f.ok = rc <= 4;
    return f;
  }
};

// One query built through the exported functions on a reused query
// handle; false when an operand is refused.
inline bool buildQuery(ItlTyContextHandle ctx, ItlTyQueryHandle q, Query const& query) {
  auto term = [&](std::string const& text, bool masks, int precision) {
    ItlTySearchStringHandle string = nullptr;
    ItlTySearchTermHandle t = nullptr;
    bool ok = itlHandleNewSearchString(text.data(),
                                       static_cast<uint32_t>(text.size()),
                                       &string, ctx) <= 4;
    if (ok && masks) ok = itlSearchStringSetMasks(string, "?", 1, "*", 1) <= 4;
    if (ok) ok = itlHandleNewSearchTerm(string, &t, ctx) <= 4;
    if (ok && masks) ok = itlSearchTermPreferMasks(t, true) <= 4;
    if (ok && precision != 0)
      ok = itlSearchTermSetPrecision(t, static_cast<ItlTyPrecision>(precision)) <= 4;
    if (ok) ok = itlQueryAddSearchTerm(q, t) <= 4;
    itlHandleDeleteSearchTerm(&t);
    itlHandleDeleteSearchString(&string);
    return ok;
  };
  std::vector<std::string> const& w = query.words;
  std::string const& cls = query.cls;
  if (cls == "prefix") return term(w[0] + "*", true, 0);
  if (cls == "suffix") return term("*" + w[0], true, 0);
  if (cls == "fuzzy") return term(w[0], false, 80);
  for (size_t i = 0; i < w.size(); ++i) {
    if (!term(w[i], false, 0)) return false;
    if (i == 0) continue;
    int rc = 0;
    if (cls == "dist5" || cls == "sent")
      rc = itlQueryAddProximityOperator(q, cls == "sent" ? 0 : 5,
                                        ItlEnOperatorMode_Strict);
    else
      rc = itlQueryAddBooleanOperator(
          q,
          cls == "or" || cls == "top10"
              ? ItlEnOperator_Or
              : cls == "not" ? ItlEnOperator_AndNot : ItlEnOperator_And,
          ItlEnOperatorMode_Strict);
    if (rc > 4) return false;
  }
  return true;
}

struct Answer {
  std::vector<int32_t> numbers;  // the walked documents, in list order
  uint64_t found = 0;
};

// The library's handles of the query loop.
struct LibraryQuery {
  ItlTyIndexSearchHandle search = nullptr;
  ItlTyQueryHandle q = nullptr;
  ItlTyQueryResultHandle result = nullptr;
  ItlTyDocumentIDHandle id = nullptr;

  explicit LibraryQuery(LibraryIndex& ix) {
    itlHandleNewIndexSearch(ix.index, &search);
    itlHandleNewQuery(search, "en_US", 1208, &q);
    itlHandleNewQueryResult(&result, ix.ctx);
    itlHandleNewDocumentID(ix.index, &id);
  }
  ~LibraryQuery() {
    itlHandleDeleteDocumentID(&id);
    itlHandleDeleteQueryResult(&result);
    itlHandleDeleteQuery(&q);
    itlHandleDeleteIndexSearch(&search);
  }

  // The answer form the library's result asks of the engine (its data
  // form 0, occurrences, gives 1; the default 1, documents, gives 2).
  uint8_t engineDataForm() const {
    return reinterpret_cast<ItlClQueryResult const*>(result)->getDataForm() == 0
               ? 1
               : 2;
  }

  // Builds `query` and compiles its condition, without a search.
  // A new query handle each time: a query not processed cannot be reset.
  void prepare(ItlTyContextHandle ctx, Query const& query) {
    itlHandleDeleteQuery(&q);
    itlHandleNewQuery(search, "en_US", 1208, &q);
    itlQueryDoRank(q, query.cls == "top10", ItlEnRankFormula_Default);
    if (buildQuery(ctx, q, query))
      itlApiQuery(q)->getCondition().finalize(
          &itlApiIndexSearch(search)->getContext());
  }

  // Builds, processes and walks the first `walk` elements (numbers and
  // names).
  bool run(ItlTyContextHandle ctx, Query const& query, size_t walk,
           Answer* answer) {
    answer->numbers.clear();
    bool const ranked = query.cls == "top10";
    itlQueryResetToDefault(q);
    itlQueryDoRank(q, ranked, ItlEnRankFormula_Default);
    itlQueryResultSetLimit(result, ranked ? kWalk : 0);
    if (!buildQuery(ctx, q, query)) return false;
    ItlTyListHandle list = nullptr;
    if (itlQueryProcess(q, result, &list) > 4) return false;
    itlQueryResultObtainStatistics(result, &answer->found, nullptr, nullptr);
    if (list == nullptr) return true;
    ItlTyIteratorHandle it = nullptr;
    itlHandleNewIterator(list, &it);
    for (bool ok = itlListIteratorIsValid(it); ok && answer->numbers.size() < walk;
         ok = itlListIteratorSetToNext(it, 1)) {
      if (itlQueryResultElementObtainData(it, id, nullptr, nullptr, nullptr) > 4)
        break;
      uint64_t number = 0;
      char const* name = nullptr;
      uint32_t length = 0;
      itlDocumentIDObtainNumber(id, &number);
      itlDocumentIDObtainName(id, &name, &length);
      answer->numbers.push_back(static_cast<int32_t>(number));
    }
    itlHandleDeleteIterator(&it);
    itlHandleDeleteList(&list);
    return true;
  }
};

// The engine calls alone with the condition the library built, the answer
// form it asks (`dataForm`, LibraryQuery::engineDataForm) and, for top10,
// the same ranking request, on a kept search handle.
inline bool engineQuery(ItlClIndex& index, void** handle,
                        GTRSEARCH_COND const& cond, uint8_t dataForm,
                        bool ranked, size_t walk, Answer* answer) {
  answer->numbers.clear();
  GTRSEARCH_RES r;
  std::memset(&r, 0, sizeof r);
  r.res_type = GTR_RES_HANDLE;
  r.res_dataform = dataForm;
  r.res_handle_memory = ItlClQueryResult::MEMORY_SIZE_DEFAULT;
  RTRVRANK rank;
  std::memset(&rank, 0, sizeof rank);
  GTRRANKDOC best[kWalk];
  std::memset(best, 0, sizeof best);
  if (ranked) {
    rank.rankcount = static_cast<int32_t>(kWalk);
    rank.rankdoc = best;
    rank.weight_option = ItlClAlQuery::rankFormulaCode(ItlEnRankFormula_Default);
  }
  GTRSTATUS st{};
  GTRsearchIndex(handle, index.getName(), index.getDirectory(),
                 index.getWorkingDirectory(), cond, ranked ? &rank : nullptr,
                 nullptr, nullptr, &r, &st);
  if (st.retcode != 0) return false;
  answer->found = static_cast<uint64_t>(r.result_docnum);
  if (ranked) {
    int32_t n = std::min<int32_t>(r.result_docnum, static_cast<int32_t>(kWalk));
    for (int32_t i = 0; i < n; ++i) answer->numbers.push_back(best[i].docno);
  } else if (r.res_handle != nullptr) {
    GTRsearchIndex_OpenResult(r.res_handle, nullptr, &st);
    int32_t n = static_cast<int32_t>(
        std::min<uint64_t>(static_cast<uint64_t>(r.result_docnum), walk));
    for (int32_t i = 0; i < n && st.retcode == 0; ++i) {
      OCC* occ = nullptr;
      int32_t count = 0;
      float score = 0;
      GTRsearchIndex_LookResult_Doc(r.res_handle, i, &occ, &count, &score,
                                    nullptr, &st);
      if (st.retcode == 0 && occ != nullptr) answer->numbers.push_back(occ->docno);
    }
    GTRSTATUS closed{};
    GTRsearchIndex_CloseResult(r.res_handle, nullptr, &closed);
  }
  if (r.res_handle != nullptr) {
    GTRSTATUS released{};
    GTRsearchIndex_ReleaseResult(r.res_handle, &released);
  }
  return st.retcode == 0;
}

}  // namespace itlbench

#endif  // ITL_BENCH_LIBRARY_HPP
