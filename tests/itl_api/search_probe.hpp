// Test support: one search for a word through the exported functions, as a
// reader process makes it, with the names of its hits.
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
// more (warnings are accepted). `occurrences` gives a word's hits as a
// result file of occurrences holds them, and `marked` the byte ranges the
// highlighter marks for hits in a document.
#ifndef TESTS_ITL_API_SEARCH_PROBE_HPP
#define TESTS_ITL_API_SEARCH_PROBE_HPP

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "itl_api.h"
#include "update_fixture.hpp"

namespace sprobe {

using Names = std::set<std::string>;

inline std::string searchNames(ItlTyIndexHandle index,
                               ItlTyIndexSearchHandle search,
                               ItlTyContextHandle ctx, ItlTyErrorInfoHandle ei,
                               std::string const& word, Names& names,
                               std::map<std::string, uint64_t>* hits = nullptr,
                               char const* field = nullptr) {
  auto reason = [&](char const* what, int rc) {
    return upfix::describe(ei, what, rc);
  };
  ItlTyIndexSearchHandle made = nullptr;
  ItlTyQueryHandle query = nullptr;
  ItlTyQueryResultHandle result = nullptr;
  ItlTyListHandle list = nullptr;
  ItlTyDocumentIDHandle id = nullptr;
  ItlTySearchStringHandle string = nullptr;
  ItlTySearchTermHandle term = nullptr;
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
  if (failure.empty()) {
    rc = itlHandleNewSearchString(word.data(),
                                  static_cast<uint32_t>(word.size()), &string,
                                  ctx);
    if (rc < 8) rc = itlHandleNewSearchTerm(string, &term, ctx);
    if (rc < 8 && field != nullptr) rc = itlSearchTermSetField(term, field);
    if (rc < 8) rc = itlQueryAddSearchTerm(query, term);
    if (rc >= 8) failure = reason("search term", rc);
  }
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
  if (term != nullptr) itlHandleDeleteSearchTerm(&term);
  if (string != nullptr) itlHandleDeleteSearchString(&string);
  if (query != nullptr) itlHandleDeleteQuery(&query);
  if (made != nullptr) itlHandleDeleteIndexSearch(&made);
  return failure;
}

// A failure of searchNames that is a plain refusal: no such index (100)
// or busy (15). The handles' deletion resets the error info, so the reason
// is read from the failure's text.
inline bool refusedPlainly(std::string const& failure) {
  return failure.find("reason=100 ") != std::string::npos ||
         failure.find("reason=15 ") != std::string::npos;
}

// The hits of `word` ("*" a mask when `masks`): the query processed
// unranked into a result file of occurrences, whose records are read back
// (a 128-byte header, then 16 bytes per occurrence).
inline std::vector<ItlStOccurrence> occurrences(upfix::ApiIndex& ix,
                                                std::string const& word,
                                                bool masks = false) {
  ItlTyIndexSearchHandle search = nullptr;
  ItlTyQueryHandle query = nullptr;
  ItlTySearchStringHandle string = nullptr;
  ItlTySearchTermHandle term = nullptr;
  ItlTyQueryResultHandle result = nullptr;
  ItlTyListHandle list = nullptr;
  std::string file = ix.dir / "hits.res";
  EXPECT_LE(itlHandleNewIndexSearch(ix.index, &search), 4) << ix.reason();
  EXPECT_EQ(itlHandleNewQuery(search, "en_US", 1208, &query), 0);
  EXPECT_EQ(itlHandleNewSearchString(word.data(),
                                     static_cast<uint32_t>(word.size()),
                                     &string, ix.ctx),
            0);
  if (masks) {
    EXPECT_EQ(itlSearchStringSetMasks(string, "?", 1, "*", 1), 0);
  }
  EXPECT_EQ(itlHandleNewSearchTerm(string, &term, ix.ctx), 0);
  if (masks) {
    EXPECT_EQ(itlSearchTermPreferMasks(term, true), 0);
  }
  EXPECT_EQ(itlQueryAddSearchTerm(query, term), 0);
  EXPECT_EQ(itlHandleNewQueryResult(&result, ix.ctx), 0);
  EXPECT_EQ(itlQueryResultSetDataForm(result, ItlEnResultDataForm_Occurrences),
            0);
  EXPECT_EQ(itlQueryResultSetSaveToFile(result, file.c_str()), 0);
  EXPECT_LE(itlQueryProcess(query, result, &list), 4) << ix.reason();
  std::ifstream in(file, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)),
                    std::istreambuf_iterator<char>());
  std::vector<ItlStOccurrence> out;
  for (size_t at = 128; at + 16 <= bytes.size(); at += 16) {
    ItlStOccurrence o;
    std::memcpy(&o, bytes.data() + at, sizeof o);
    out.push_back(o);
  }
  if (list != nullptr) itlHandleDeleteList(&list);
  itlHandleDeleteQueryResult(&result);
  itlHandleDeleteSearchTerm(&term);
  itlHandleDeleteSearchString(&string);
  itlHandleDeleteQuery(&query);
  itlHandleDeleteIndexSearch(&search);
  return out;
}


// The byte ranges [start, end) the highlighter marks for `occs` (hits of
// a result file) in `doc` (UTF-8, `format`, no model). The hits are made
// ready as the guide says: weight 0, the index's word rule 1. Empty after
// a failure, which is recorded.
inline std::vector<std::pair<uint32_t, uint32_t>> marked(
    upfix::ApiIndex& ix, std::string const& doc, ItlEnDocumentFormat format,
    std::vector<ItlStOccurrence> occs) {
  for (ItlStOccurrence& o : occs) {
    o.ucWeight = 0;
    o.ucWordRule = 1;
  }
  std::vector<std::pair<uint32_t, uint32_t>> out;
  ItlTyHighlighterHandle h = nullptr;
  EXPECT_EQ(itlHandleNewHighlighter(ix.index, 0, 0, &h), 0) << ix.reason();
  if (h == nullptr) return out;
  ItlTyListHandle list = nullptr;
  EXPECT_EQ(itlHighlighterProcessDocument(
                h, doc.data(), static_cast<uint32_t>(doc.size()), format, 1208,
                nullptr, occs.data(), static_cast<uint32_t>(occs.size()),
                &list),
            0)
      << ix.reason();
  if (list != nullptr) {
    ItlTyIteratorHandle it = nullptr;
    EXPECT_EQ(itlHandleNewIterator(list, &it), 0);
    for (bool ok = itlListIteratorSetToFirst(it); ok;
         ok = itlListIteratorSetToNext(it, 1)) {
      uint32_t part = 0, start = 0, end = 0, contextStart = 0, contextEnd = 0;
      EXPECT_EQ(itlHighlightElementObtainData(it, nullptr, &part, &start, &end,
                                              &contextStart, &contextEnd),
                0);
      out.emplace_back(start, end);
    }
    itlHandleDeleteIterator(&it);
    itlHandleDeleteList(&list);
  }
  itlHandleDeleteHighlighter(&h);
  return out;
}

}  // namespace sprobe

#endif  // TESTS_ITL_API_SEARCH_PROBE_HPP
