// Test support: one search for a word through the exported functions, as a
// reader process makes it, with the names of its hits. Free of any test
// framework, so that benchmarks use it too; search_probe.hpp adds the
// readers of occurrences and highlights.
//
//   sprobe::Names names;
//   std::string failure = sprobe::searchNames(index, nullptr, ctx, ei,
//                                             "common", names);
//
// `search` is a search handle of `index` that the caller keeps across
// searches, or null for one made and deleted for this search alone. Every
// hit's name comes from itlDocumentIDObtainName (and, with `hits`, its
// number with it). With a `field`, the word is searched in that field
// only. Gives "" or a description of the first call that returned 8 or
// more (warnings are accepted). `queryNames` does the same for a query
// whose operands a caller's function adds (attribute conditions, say):
//
//   std::string failure = sprobe::queryNames(index, nullptr, ctx, ei,
//       [&](ItlTyQueryHandle query) { return addMyCondition(query); },
//       names);
//
// where the function gives "" or the description of its failure.
#ifndef TESTS_ITL_API_SEARCH_NAMES_HPP
#define TESTS_ITL_API_SEARCH_NAMES_HPP

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>

#include "itl_api.h"
#include "update_fixture.hpp"

namespace sprobe {

using Names = std::set<std::string>;

// The operands of a query: adds them to `query`; "" or the failure.
using AddOperands = std::function<std::string(ItlTyQueryHandle query)>;

inline std::string queryNames(ItlTyIndexHandle index,
                              ItlTyIndexSearchHandle search,
                              ItlTyContextHandle ctx, ItlTyErrorInfoHandle ei,
                              AddOperands const& addOperands, Names& names,
                              std::map<std::string, uint64_t>* hits = nullptr) {
  auto reason = [&](char const* what, int rc) {
    return upfix::describe(ei, what, rc);
  };
  ItlTyIndexSearchHandle made = nullptr;
  ItlTyQueryHandle query = nullptr;
  ItlTyQueryResultHandle result = nullptr;
  ItlTyListHandle list = nullptr;
  ItlTyDocumentIDHandle id = nullptr;
  std::string failure;
  int rc = 0;
  if (search == nullptr) {
    rc = itlHandleNewIndexSearch(index, &made);
    if (rc >= 8) failure = reason("itlHandleNewIndexSearch", rc);
    search = made;
  }
  if (failure.empty()) {
    rc = itlHandleNewQuery(search, "en_US", 1208, &query);
    if (rc >= 8) failure = reason("itlHandleNewQuery", rc);
  }
  if (failure.empty()) failure = addOperands(query);
  if (failure.empty()) {
    rc = itlHandleNewQueryResult(&result, ctx);
    if (rc < 8) rc = itlQueryProcess(query, result, &list);
    if (rc >= 8) failure = reason("itlQueryProcess", rc);
  }
  if (failure.empty() && list != nullptr) {
    rc = itlHandleNewDocumentID(index, &id);
    if (rc >= 8) failure = reason("itlHandleNewDocumentID", rc);
    ItlTyIteratorHandle it = nullptr;
    if (failure.empty() && itlHandleNewIterator(list, &it) < 8) {
      for (bool ok = itlListIteratorIsValid(it); ok && failure.empty();
           ok = itlListIteratorSetToNext(it, 1)) {
        rc = itlQueryResultElementObtainData(it, id, nullptr, nullptr,
                                             nullptr);
        char const* name = nullptr;
        uint32_t length = 0;
        ItlTyDocumentNumber number = 0;
        if (rc < 8) rc = itlDocumentIDObtainName(id, &name, &length);
        if (rc < 8 && hits != nullptr)
          rc = itlDocumentIDObtainNumber(id, &number);
        if (rc >= 8) {
          failure = reason("a hit without its name", rc);
        } else {
          names.insert(std::string(name, length));
          if (hits != nullptr) (*hits)[std::string(name, length)] = number;
        }
      }
      itlHandleDeleteIterator(&it);
    }
  }
  if (id != nullptr) itlHandleDeleteDocumentID(&id);
  if (list != nullptr) itlHandleDeleteList(&list);
  if (result != nullptr) itlHandleDeleteQueryResult(&result);
  if (query != nullptr) itlHandleDeleteQuery(&query);
  if (made != nullptr) itlHandleDeleteIndexSearch(&made);
  return failure;
}

inline std::string searchNames(ItlTyIndexHandle index,
                               ItlTyIndexSearchHandle search,
                               ItlTyContextHandle ctx, ItlTyErrorInfoHandle ei,
                               std::string const& word, Names& names,
                               std::map<std::string, uint64_t>* hits = nullptr,
                               char const* field = nullptr) {
  ItlTySearchStringHandle string = nullptr;
  ItlTySearchTermHandle term = nullptr;
  auto addTerm = [&](ItlTyQueryHandle query) {
    int rc = itlHandleNewSearchString(
        word.data(), static_cast<uint32_t>(word.size()), &string, ctx);
    if (rc < 8) rc = itlHandleNewSearchTerm(string, &term, ctx);
    if (rc < 8 && field != nullptr) rc = itlSearchTermSetField(term, field);
    if (rc < 8) rc = itlQueryAddSearchTerm(query, term);
    return rc >= 8 ? upfix::describe(ei, "search term", rc) : std::string();
  };
  std::string const failure =
      queryNames(index, search, ctx, ei, addTerm, names, hits);
  if (term != nullptr) itlHandleDeleteSearchTerm(&term);
  if (string != nullptr) itlHandleDeleteSearchString(&string);
  return failure;
}

// A failure of searchNames that is a plain refusal: no such index (100)
// or busy (15). The handles' deletion resets the error info, so the reason
// is read from the failure's text.
inline bool refusedPlainly(std::string const& failure) {
  return failure.find("reason=100 ") != std::string::npos ||
         failure.find("reason=15 ") != std::string::npos;
}

}  // namespace sprobe

#endif  // TESTS_ITL_API_SEARCH_NAMES_HPP
