// Test support: a word's hits through the exported functions.
// `occurrences` gives a word's hits as a result file of occurrences holds
// them, and `marked` the byte ranges the highlighter marks for hits in a
// document; `searchNames` (search_names.hpp) the names of the documents a
// search finds.
#ifndef TESTS_ITL_API_SEARCH_PROBE_HPP
#define TESTS_ITL_API_SEARCH_PROBE_HPP

#include <gtest/gtest.h>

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
#include "search_names.hpp"
#include "update_fixture.hpp"

namespace sprobe {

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
