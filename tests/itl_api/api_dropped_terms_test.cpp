// A search term that holds nothing the index keeps (soft hyphens, blanks,
// tabs, controls, in any mix) gets one answer whatever that nothing is:
// the search succeeds and the term finds no document, alone and in AND,
// OR and AND NOT with a word, and its estimate succeeds. Such terms
// failed with the engine's codes (reason 25, kernel error 1416), while the
// invisible characters the index keeps (a zero-width joiner or space, a
// variation selector, a combining mark, a byte-order mark) answered as
// words do.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "itl_api.h"
#include "reading_fixture.hpp"
#include "ti_test_util.hpp"
#include "update_fixture.hpp"

namespace {

using Names = std::set<std::string>;

// One answer of a query: the return code of its processing (or of the
// first call that failed, with what it was) and the names found.
struct Answer {
  std::string failed;
  int rc = 0;
  Names names;
  bool operator==(Answer const& o) const {
    return failed == o.failed && rc == o.rc && names == o.names;
  }
};

std::string show(Answer const& a) {
  std::string out = a.failed + " rc " + std::to_string(a.rc) + " {";
  for (std::string const& n : a.names) out += " " + n;
  return out + " }";
}

enum class Form { Alone, And, Or, AndNot };

class Searcher {
 public:
  explicit Searcher(upfix::ApiIndex& ix) : m_ix(ix) {
    EXPECT_LE(itlHandleNewIndexSearch(ix.index, &m_search), 4) << ix.reason();
    EXPECT_EQ(itlHandleNewDocumentID(ix.index, &m_id), 0);
  }
  ~Searcher() {
    for (ItlTySearchTermHandle& t : m_terms) itlHandleDeleteSearchTerm(&t);
    for (ItlTySearchStringHandle& s : m_strings) itlHandleDeleteSearchString(&s);
    itlHandleDeleteDocumentID(&m_id);
    itlHandleDeleteIndexSearch(&m_search);
  }
  Searcher(Searcher const&) = delete;
  Searcher& operator=(Searcher const&) = delete;

  // `word` alone, or joined with "golf" (golf first).
  Answer search(std::string const& word, Form form) {
    Answer a;
    ItlTyQueryHandle query = nullptr;
    ItlTyQueryResultHandle result = nullptr;
    ItlTyListHandle list = nullptr;
    a.rc = itlHandleNewQuery(m_search, "en_US", 1208, &query);
    if (a.rc < 8 && form != Form::Alone) a.rc = add(query, "golf", a);
    if (a.rc < 8) a.rc = add(query, word, a);
    ItlEnOperator const op = form == Form::And ? ItlEnOperator_And
                             : form == Form::Or ? ItlEnOperator_Or
                                                : ItlEnOperator_AndNot;
    if (a.rc < 8 && form != Form::Alone)
      a.rc = itlQueryAddBooleanOperator(query, op, ItlEnOperatorMode_Strict);
    if (a.rc < 8) a.rc = itlHandleNewQueryResult(&result, m_ix.ctx);
    if (a.rc < 8) {
      a.rc = itlQueryProcess(query, result, &list);
      if (a.rc >= 8) a.failed = "process: reason " + std::to_string(m_ix.reason()) + " " + m_ix.context();
    }
    if (list != nullptr) {
      ItlTyIteratorHandle it = nullptr;
      if (itlHandleNewIterator(list, &it) < 8) {
        for (bool ok = itlListIteratorIsValid(it); ok; ok = itlListIteratorSetToNext(it, 1)) {
          char const* name = nullptr;
          uint32_t length = 0;
          if (itlQueryResultElementObtainData(it, m_id, nullptr, nullptr, nullptr) < 8 &&
              itlDocumentIDObtainName(m_id, &name, &length) < 8)
            a.names.insert(std::string(name, length));
        }
        itlHandleDeleteIterator(&it);
      }
      itlHandleDeleteList(&list);
    }
    if (result != nullptr) itlHandleDeleteQueryResult(&result);
    if (query != nullptr) itlHandleDeleteQuery(&query);
    return a;
  }

  // The estimate of `word` alone: "rc <rc> <selected>".
  std::string estimate(std::string const& word) {
    ItlTyQueryEstimateHandle estimate = nullptr;
    Answer a;
    int rc = itlHandleNewQueryEstimate(m_search, "en_US", 1208, &estimate);
    if (rc < 8) rc = add(estimate, word, a);
    ItlTyDocumentCount selected = 99, second = 0;
    if (rc < 8) rc = itlQueryEstimateProcess(estimate, 0, &selected, &second);
    if (estimate != nullptr) itlHandleDeleteQueryEstimate(&estimate);
    return a.failed + "rc " + std::to_string(rc) + " " + std::to_string(selected);
  }

 private:
  int add(ItlTyQueryHandle query, std::string const& word, Answer& a) {
    ItlTySearchStringHandle string = nullptr;
    ItlTySearchTermHandle term = nullptr;
    int rc = itlHandleNewSearchString(word.data(), static_cast<uint32_t>(word.size()), &string,
                                      m_ix.ctx);
    if (string != nullptr) m_strings.push_back(string);
    if (rc < 8) rc = itlHandleNewSearchTerm(string, &term, m_ix.ctx);
    if (term != nullptr) m_terms.push_back(term);
    if (rc < 8) rc = itlQueryAddSearchTerm(query, term);
    if (rc >= 8) a.failed = "term: reason " + std::to_string(m_ix.reason()) + " " + m_ix.context();
    return rc;
  }

  upfix::ApiIndex& m_ix;
  ItlTyIndexSearchHandle m_search = nullptr;
  ItlTyDocumentIDHandle m_id = nullptr;
  std::vector<ItlTySearchStringHandle> m_strings;
  std::vector<ItlTySearchTermHandle> m_terms;
};

TEST(ApiDroppedTerms, ATermOfDroppedCharactersFindsNoDocumentWhateverItHolds) {
  upfix::ApiIndex ix;
  std::string const shy = "\xC2\xAD";
  // A document holds each of them between words.
  rfix::add(ix, {{"golf", ItlEnDocumentFormat_Text, "golf hotel"},
                 {"marks", ItlEnDocumentFormat_Text,
                  "india " + shy + " \t \x01 \xE2\x80\x8D \xEF\xB8\x8F \xCC\x81 \xE2\x80\x8B "
                  "\xEF\xBB\xBF juliet"}});
  struct Term {
    char const* what;
    std::string word;
  } const dropped[] = {
      {"soft hyphen", shy},
      {"soft hyphens", shy + shy + shy},
      {"blank", " "},
      {"blanks", "   "},
      {"tab", "\t"},
      {"control", "\x01"},
      {"blank between soft hyphens", shy + " " + shy},
      {"soft hyphen, tab, control", shy + "\t\x01 "},
  };
  struct Expect {
    Form form;
    Names names;
  } const forms[] = {
      {Form::Alone, {}}, {Form::And, {}}, {Form::Or, {"golf"}}, {Form::AndNot, {"golf"}}};
  Searcher s(ix);
  for (Expect const& f : forms) {
    Answer want;
    want.names = f.names;
    for (Term const& t : dropped)
      EXPECT_EQ(show(s.search(t.word, f.form)), show(want))
          << t.what << " (" << hexOf(t.word) << "), form " << static_cast<int>(f.form);
  }
  // The estimate succeeds, as that of one short word, which the engine
  // does not narrow: every document of the index.
  std::string const estimate = s.estimate("\xE2\x80\x8D");
  EXPECT_EQ(estimate, "rc 0 2");
  for (Term const& t : dropped) EXPECT_EQ(s.estimate(t.word), estimate) << t.what;
  // The invisible characters the index keeps are words as any other: found
  // where a document holds them alone.
  Answer marks;
  marks.names = {"marks"};
  for (char const* kept : {"\xE2\x80\x8D", "\xEF\xB8\x8F", "\xCC\x81", "\xE2\x80\x8B", "\xEF\xBB\xBF"})
    EXPECT_EQ(show(s.search(kept, Form::Alone)), show(marks)) << hexOf(kept);
  // A soft hyphen inside a word is still part of it; a term of nothing at
  // all is refused when it is made, as before.
  EXPECT_EQ(s.search("go" + shy + "lf", Form::Alone).names, Names({"golf"}));
  Answer empty = s.search("", Form::Alone);
  EXPECT_GE(empty.rc, 8);
  EXPECT_EQ(empty.failed.rfind("term: ", 0), 0u) << show(empty);
}

}  // namespace
