// Test support: documents added one by one through itlIndexUpdateDocument
// in one transaction, with what each call wrote back and recorded.
//
//   upfix::ApiIndex ix;
//   std::vector<rfix::Added> got = rfix::add(ix, {
//       {"d1", ItlEnDocumentFormat_Html, "<meta charset=utf-8>...", 0}});
//   got[0].ccsid     // the CCSID written back (the one given, or guessed)
//   got[0].warnings  // "reason context|..." of every warning and error
//   got[0].held      // "reason context" the error info holds after the
//                    // call ("" when it returned 0)
//   got[0].rc        // the call's return code
//
// The transaction is processed and committed when no call returned 8 or
// more, else rolled back. `found` gives the names of the documents a
// search for one word finds.
#ifndef TESTS_ITL_API_READING_FIXTURE_HPP
#define TESTS_ITL_API_READING_FIXTURE_HPP

#include <set>
#include <string>
#include <vector>

#include "itl_api.h"
#include "search_probe.hpp"
#include "update_fixture.hpp"

namespace rfix {

struct Added {
  ItlTyCCSID ccsid = 0;
  std::string warnings, held;
  int rc = 0;
};

// "reason context" of what the error info holds now.
inline std::string errorText(ItlTyErrorInfoHandle ei) {
  std::string out = std::to_string(itlErrorInfoGetReasonCode(ei));
  char const* context = itlErrorInfoGetContext(ei);
  if (context != nullptr && context[0] != 0) out += std::string(" ") + context;
  return out;
}

inline void collectError(void* errorInfo, void* user) {
  auto* out = static_cast<std::string*>(user);
  if (!out->empty()) *out += "|";
  *out += errorText(static_cast<ItlTyErrorInfoHandle>(errorInfo));
}

inline std::vector<Added> add(upfix::ApiIndex& ix,
                              std::vector<upfix::Document> const& docs) {
  std::vector<Added> out;
  ItlTyIndexUpdateHandle update = nullptr;
  ItlTyDocumentIDHandle id = nullptr;
  EXPECT_EQ(itlHandleNewIndexUpdate(ix.index, &update), 0) << ix.reason();
  EXPECT_EQ(itlHandleNewDocumentID(ix.index, &id), 0) << ix.reason();
  ItlTyErrorInfoHandle ei = upfix::errorInfoOf(ix.index);
  bool failed = false;
  for (upfix::Document const& d : docs) {
    Added a;
    a.ccsid = d.ccsid;
    itlDocumentIDSetName(id, d.name.data(),
                         static_cast<uint32_t>(d.name.size()));
    itlErrorInfoRegisterCallback(ei, collectError, &a.warnings);
    a.rc = itlIndexUpdateDocument(update, id, d.format, nullptr,
                                  d.bytes.empty() ? "" : d.bytes.data(),
                                  static_cast<uint32_t>(d.bytes.size()),
                                  &a.ccsid, "en_US");
    itlErrorInfoRegisterCallback(ei, nullptr, nullptr);
    if (a.rc != 0) a.held = errorText(ei);
    failed = failed || a.rc >= 8;
    out.push_back(a);
  }
  if (!failed) {
    EXPECT_EQ(itlIndexUpdateProcess(update), 0) << ix.reason();
    EXPECT_EQ(itlIndexUpdateCommit(update), 0) << ix.reason();
  } else {
    itlIndexUpdateRollback(update);
  }
  itlHandleDeleteDocumentID(&id);
  itlHandleDeleteIndexUpdate(&update);
  return out;
}

// The names of the documents that hold `word` (UTF-8).
inline std::set<std::string> found(upfix::ApiIndex& ix,
                                   std::string const& word) {
  sprobe::Names names;
  EXPECT_EQ(sprobe::searchNames(ix.index, nullptr, ix.ctx, ix.ei, word, names),
            "")
      << word;
  return names;
}

}  // namespace rfix

#endif  // TESTS_ITL_API_READING_FIXTURE_HPP
