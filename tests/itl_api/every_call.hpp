// every_call.hpp: every writer of an index, one after another, and
// searches whose answers spill, each through an index handle of its own
// with the same working directory: the run that shows a working
// directory, a name or a place takes every call (api_work_folder_planted
// _test.cpp, api_long_names_test.cpp).
#ifndef TESTS_ITL_API_EVERY_CALL_HPP
#define TESTS_ITL_API_EVERY_CALL_HPP

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "api_shared_folder.hpp"
#include "itl_api.h"
#include "update_fixture.hpp"

namespace evcall {

// Where the calls run: the index `name` in `index`, copied and moved to
// `away` and back, renamed to `renamed` and back, made from `templ`; the
// handles' working directory `work` ("": the temporary folder).
struct Setting {
  std::string index, away, templ, work;
  std::string name = "ix", renamed = "iy";
};

// A search for "common" whose answer spills (a result of 4096 bytes):
// "<count> found", or the failure; `whileHeld` runs while the answer
// (and its spill) is held.
inline std::string spillingSearch(
    upfix::IndexHandle& h, std::function<void()> const& whileHeld = nullptr) {
  ItlTyIndexSearchHandle search = nullptr;
  ItlTyQueryHandle query = nullptr;
  ItlTySearchStringHandle word = nullptr;
  ItlTySearchTermHandle term = nullptr;
  ItlTyQueryResultHandle result = nullptr;
  ItlTyListHandle list = nullptr;
  int rc = itlHandleNewIndexSearch(h.index, &search);
  if (rc < 8) rc = itlHandleNewQuery(search, "en_US", 1208, &query);
  if (rc < 8) rc = itlHandleNewSearchString("common", 6, &word, h.ctx);
  if (rc < 8) rc = itlHandleNewSearchTerm(word, &term, h.ctx);
  if (rc < 8) rc = itlQueryAddSearchTerm(query, term);
  if (rc < 8) rc = itlHandleNewQueryResult(&result, h.ctx);
  if (rc < 8) rc = itlQueryResultSetMemorySize(result, 4096);
  if (rc < 8) rc = itlQueryProcess(query, result, &list);
  std::string out = shfold::rcText(h.index, "search", rc);
  if (rc < 8) {
    uint32_t count = 0;
    itlListObtainNumberOfElements(list, &count);
    out = std::to_string(count) + " found";
    if (whileHeld) whileHeld();
  }
  if (list != nullptr) itlHandleDeleteList(&list);
  if (result != nullptr) itlHandleDeleteQueryResult(&result);
  if (term != nullptr) itlHandleDeleteSearchTerm(&term);
  if (word != nullptr) itlHandleDeleteSearchString(&word);
  if (query != nullptr) itlHandleDeleteQuery(&query);
  if (search != nullptr) itlHandleDeleteIndexSearch(&search);
  return out;
}

inline std::vector<upfix::Document> docs(char const* prefix, int count) {
  std::vector<upfix::Document> all;
  for (int i = 0; i < count; ++i)
    all.push_back(shfold::doc(prefix + std::to_string(i)));
  return all;
}

// Creates the index, then every writer (update, merge, model addition,
// the name-map tools, the document-map migration, copy, rename and back,
// clear, move and back, destroy) with spilling searches between them:
// "" or the first failure. The copy in `away` is destroyed again.
inline std::string everyCall(Setting const& s) {
  char const* const name = s.name.c_str();
  auto handle = [&](std::string const& dir, char const* as = nullptr) {
    return std::make_unique<upfix::IndexHandle>(dir, as != nullptr ? as : name,
                                                s.work.c_str());
  };
  auto call = [&](char const* what, std::string const& dir,
                  std::function<int(upfix::IndexHandle&)> const& run) {
    auto h = handle(dir);
    return shfold::rcText(h->index, what, run(*h));
  };
  auto expect = [](std::string const& got, std::string const& wanted) {
    return got == wanted ? std::string() : "found " + got + ", not " + wanted;
  };
  std::string const& d = s.index;
  std::vector<std::function<std::string()>> const steps = {
      [&] {
        return call("create", d, [&](upfix::IndexHandle& h) {
          return itlIndexCreate(h.index, s.templ.c_str());
        });
      },
      [&] { return upfix::addDocuments(handle(d)->index, docs("n", 300)); },
      [&] { return expect(spillingSearch(*handle(d)), "300 found"); },
      [&] { return upfix::mergeIndex(*handle(d)); },
      [&] {
        return call("model", d, [](upfix::IndexHandle& h) {
          return itlIndexAddDocumentModel(h.index, "m", "<GPPModel/>", 11);
        });
      },
      [&] { return migenv::nameMap(handle(d)->index, {"f0"}, true); },
      [&] { return shfold::migrate(handle(d)->index); },
      [&] {
        return call("copy", d, [&](upfix::IndexHandle& h) {
          return itlIndexCopy(h.index, s.away.c_str());
        });
      },
      [&] {
        return call("rename", d, [&](upfix::IndexHandle& h) {
          return itlIndexRename(h.index, s.renamed.c_str());
        });
      },
      [&] {
        auto h = handle(d, s.renamed.c_str());
        return shfold::rcText(h->index, "rename back",
                              itlIndexRename(h->index, name));
      },
      [&] {
        return call("clear", d, [](upfix::IndexHandle& h) {
          return itlIndexClear(h.index);
        });
      },
      [&] { return upfix::addDocuments(handle(d)->index, docs("m", 300)); },
      [&] { return expect(spillingSearch(*handle(d)), "300 found"); },
      [&] {
        return call("destroy of the copy", s.away, [](upfix::IndexHandle& h) {
          return itlIndexDestroy(h.index);
        });
      },
      [&] {
        return call("move", d, [&](upfix::IndexHandle& h) {
          return itlIndexMove(h.index, s.away.c_str());
        });
      },
      [&] {
        return call("move back", s.away, [&](upfix::IndexHandle& h) {
          return itlIndexMove(h.index, d.c_str());
        });
      },
      [&] { return expect(spillingSearch(*handle(d)), "300 found"); },
      [&] {
        return call("destroy", d, [](upfix::IndexHandle& h) {
          return itlIndexDestroy(h.index);
        });
      },
  };
  for (size_t i = 0; i < steps.size(); ++i) {
    std::string const failure = steps[i]();
    if (!failure.empty()) return "step " + std::to_string(i) + ": " + failure;
  }
  return "";
}

}  // namespace evcall

#endif  // TESTS_ITL_API_EVERY_CALL_HPP
