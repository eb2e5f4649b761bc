// Tests of the exported functions that build query operands: search
// strings, search terms, string and numeric attribute conditions. Each
// checks codes through the error-info getters and the objects behind the
// handles.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <utility>

#include "itl_api.h"
#include "itl_api_frame.hpp"
#include "itl_search_attribute.hpp"
#include "itl_search_string.hpp"
#include "itl_search_term.hpp"

namespace {

// Calls `f` with a bool argument whose byte is 2, as a C caller may pass:
// through the same function taking the byte (same calling convention).
template <class H>
ItlEnReturnCode callWithByte(ItlEnReturnCode (*f)(H, bool), H handle,
                             unsigned char byte) {
  // Going through a generic function pointer type lets the caller pass a byte that a bool
  // parameter could not otherwise carry, so the callee sees a bool whose byte is neither 0 nor 1.
  auto raw = reinterpret_cast<ItlEnReturnCode (*)(H, unsigned char)>(
      reinterpret_cast<void (*)()>(f));
  return raw(handle, byte);
}

// Each test starts with an error info, a context made from it and the search string "alpha" of
// length 5 in `ss`. A test that deletes `ss` itself leaves it null, so TearDown skips it; a test
// that makes a new one into `ss` has it deleted here.
class SearchOperands : public ::testing::Test {
 protected:
  void SetUp() override {
    // The context is made from this error info, so every later call that takes `ctx` or a handle
    // made from it reports its codes where codes() reads them.
    ASSERT_EQ(itlHandleNewErrorInfo(&ei), 0);
    ASSERT_EQ(itlHandleNewContext(&ctx, ei), 0);
    ASSERT_EQ(itlHandleNewSearchString("alpha", 5, &ss, ctx), 0);
  }
  void TearDown() override {
    // Deleting does not reset the error info: it returns what is stored.
    if (ss != nullptr) {
      // Only 16 is ruled out, because the delete answers with whatever code an earlier call of the
      // test stored, 0 or 8.
      EXPECT_NE(itlHandleDeleteSearchString(&ss), 16);
      EXPECT_EQ(ss, nullptr);
    }
    // The context is deleted before the error info it was made from, the reverse of SetUp's order.
    EXPECT_EQ(itlHandleDeleteContext(&ctx), 0);
    EXPECT_EQ(itlHandleDeleteErrorInfo(&ei), 0);
  }
  // "rc/reason" as the getters report them.
  std::string codes() {
    std::ostringstream s;
    // Both getters read the same error info, so the string shows the pair the last refusing call
    // left, for example "8/25".
    s << itlErrorInfoGetReturnCode(ei) << "/" << itlErrorInfoGetReasonCode(ei);
    return s.str();
  }
  ItlClAlSearchString& str() {
    // Treats the opaque handle as the object behind it so tests can check stored fields directly;
    // it is valid only while `ss` is not null.
    return *reinterpret_cast<ItlClAlSearchString*>(ss);
  }
  // Copies exactly getValueLength() bytes from the stored value, so no terminator is needed in the
  // buffer.
  std::string value() { return std::string(str().getValue(), str().getValueLength()); }

  ItlTyErrorInfoHandle ei = nullptr;
  ItlTyContextHandle ctx = nullptr;
  ItlTySearchStringHandle ss = nullptr;
};

// ---- search strings -----------------------------------------------------------

TEST_F(SearchOperands, NewSearchStringChecksInOrder) {
  // Seeded with a non-null value, so the later checks show that a refused creation writes null
  // into the output rather than leaving it as it was.
  ItlTySearchStringHandle h = reinterpret_cast<ItlTySearchStringHandle>(&h);
  // A null context is answered with 16 even though every other argument is valid.
  EXPECT_EQ(itlHandleNewSearchString("x", 1, &h, nullptr), 16);
  EXPECT_EQ(itlHandleNewSearchString("x", 1, nullptr, ctx), 8);
  EXPECT_EQ(codes(), "8/25");
  EXPECT_EQ(itlHandleNewSearchString(nullptr, 1, &h, ctx), 8);
  EXPECT_EQ(h, nullptr);
  // With the lengths below, 0 and 129 are refused and 128 is accepted, so the accepted range is 1
  // to 128.
  std::string v128(128, 'q');
  EXPECT_EQ(itlHandleNewSearchString(v128.data(), 0, &h, ctx), 8);
  EXPECT_EQ(itlHandleNewSearchString(v128.data(), 129, &h, ctx), 8);
  EXPECT_EQ(h, nullptr);
  ASSERT_EQ(itlHandleNewSearchString(v128.data(), 128, &h, ctx), 0);
  ItlClAlSearchString& s = *reinterpret_cast<ItlClAlSearchString*>(h);
  EXPECT_EQ(s.getValueLength(), 128u);
  // These are a new search string's defaults: CCSID 0, invalid language and territory, and a
  // respect-case value of -1 until RespectCase is called.
  EXPECT_EQ(s.getCCSID().getCCSID(), 0u);
  EXPECT_EQ(s.getLanguage().getLanguage(), CosClLanguage::CosEnLanguageInvalid);
  EXPECT_EQ(s.getLanguage().getTerritory(), CosClLanguage::CosEnTerritoryInvalid);
  EXPECT_EQ(s.getRespectCase(), -1);
  EXPECT_EQ(itlHandleDeleteSearchString(&h), 0);
  EXPECT_EQ(h, nullptr);
  // The first delete nulled `h`, so a second delete through it gives 16, as does a null pointer to
  // the handle.
  EXPECT_EQ(itlHandleDeleteSearchString(&h), 16);
  EXPECT_EQ(itlHandleDeleteSearchString(nullptr), 16);
}

TEST_F(SearchOperands, NewValueKeepsOldOnRefusalAndDoesNotReset) {
  std::string v129(129, 'z');
  EXPECT_EQ(itlSearchStringSetNewValue(ss, v129.data(), 129), 8);
  EXPECT_EQ(codes(), "8/25");
  // The refused value of 129 bytes left the stored "alpha" unchanged.
  EXPECT_EQ(value(), "alpha");
  EXPECT_EQ(itlSearchStringSetNewValue(ss, "b", 0), 8);
  EXPECT_EQ(itlSearchStringSetNewValue(ss, nullptr, 3), 8);
  EXPECT_EQ(value(), "alpha");
  // A setter does not reset the error info: success returns the old 8.
  EXPECT_EQ(itlSearchStringSetNewValue(ss, "be", 2), 8);
  EXPECT_EQ(value(), "be");
  // The capacity follows the new length of 2, not the 5 of "alpha".
  EXPECT_EQ(str().getCapacity(), 2u);
  std::string v128(128, 'w');
  // 128 bytes, the upper limit, is accepted; the answer is still the 8 a refused call stored.
  EXPECT_EQ(itlSearchStringSetNewValue(ss, v128.data(), 128), 8);
  EXPECT_EQ(value(), v128);
  EXPECT_EQ(itlSearchStringSetNewValue(nullptr, "a", 1), 16);
}

TEST_F(SearchOperands, RespectCaseAcceptsOnlyZeroAndOne) {
  EXPECT_EQ(itlSearchStringRespectCase(ss, true), 0);
  EXPECT_EQ(str().getRespectCase(), 1);
  // A bool whose byte is 2 is refused with 8/25 and the stored 1 stays, so only true and false are
  // accepted here.
  EXPECT_EQ(callWithByte(itlSearchStringRespectCase, ss, 2), 8);
  EXPECT_EQ(codes(), "8/25");
  EXPECT_EQ(str().getRespectCase(), 1);
  EXPECT_EQ(itlSearchStringRespectCase(ss, false), 0);
  EXPECT_EQ(str().getRespectCase(), 0);
}

TEST_F(SearchOperands, MasksAreCheckedAndStored) {
  // Six characters in each mask set is the most accepted, as the seven-character rows below show.
  EXPECT_EQ(itlSearchStringSetMasks(ss, "?!#$%&", 6, "*+~^@=", 6), 0);
  EXPECT_EQ(std::string(str().getSingleMasks(), str().getSingleMaskLength()), "?!#$%&");
  EXPECT_EQ(std::string(str().getMultiMasks(), str().getMultiMaskLength()), "*+~^@=");
  // Refused calls (a count outside 1..6, a null pointer) change nothing:
  // the masks stored before stay.
  struct Refusal {
    char const* single;
    unsigned singleCount;
    char const* multi;
    unsigned multiCount;
    // The expected pair tells which set was at fault: reason 360 for a refused single mask set,
    // 361 for a refused multi mask set.
    char const* codes;
  } const refusals[] = {
      {"1234567", 7, "*", 1, "8/360"}, {"?", 1, "*", 0, "8/361"},
      {"?", 0, "*", 1, "8/360"},       {nullptr, 1, "*", 1, "8/360"},
      {"?", 1, nullptr, 1, "8/361"},   {"?", 1, "1234567", 7, "8/361"},
  };
  for (Refusal const& r : refusals) {
    SCOPED_TRACE(r.codes);
    EXPECT_EQ(itlSearchStringSetMasks(ss, r.single, r.singleCount, r.multi,
                                      r.multiCount),
              8);
    EXPECT_EQ(codes(), r.codes);
    EXPECT_EQ(std::string(str().getSingleMasks(), str().getSingleMaskLength()),
              "?!#$%&");
    EXPECT_EQ(std::string(str().getMultiMasks(), str().getMultiMaskLength()),
              "*+~^@=");
  }
  // On a search string without masks, a refusal does not mark any given.
  ASSERT_EQ(itlSearchStringResetToDefault(ss), 0);
  // The single masks are valid here; only the multi count of 0 is refused.
  EXPECT_EQ(itlSearchStringSetMasks(ss, "?", 1, "*", 0), 8);
  EXPECT_FALSE(str().getMasksGiven());
  // A null handle gives 16.
  EXPECT_EQ(itlSearchStringSetMasks(nullptr, "?", 1, "*", 1), 16);
}

TEST_F(SearchOperands, CCSIDAndLanguageAreStoredOnlyWhenAccepted) {
  // Each row after an accepted one: a refusal keeps what that one stored.
  struct Case {
    unsigned ccsid;
    char const* language;
    char const* codes;
  } const cases[] = {
      {1208, "en", "0/0"},
      {819, "de-CH", "0/0"},
      {1208, "zz", "8/8"},
      {1208, "en-QQ", "8/8"},
      {0, "en", "8/10"},
      {4711, "fr", "8/10"},
      {819, "xx_XX", "8/8"},
  };
  // These start values are never compared, because the first row is accepted and overwrites them
  // before the first check.
  unsigned storedCCSID = 0;
  char const* storedLanguage = nullptr;
  for (Case const& c : cases) {
    SCOPED_TRACE(c.language);
    ItlEnReturnCode rc = itlSearchStringSetCCSIDAndLanguage(
        ss, static_cast<ItlTyCCSID>(c.ccsid), c.language);
    // An accepted row is taken as "0/0" without reading the getters, because success does not
    // reset the stored codes and they would still show the last refusal. Reason 8 comes with a
    // refused language, 10 with a refused CCSID, 0 and 4711 among them.
    EXPECT_EQ(rc == 0 ? std::string("0/0") : codes(), c.codes);
    if (rc == 0) {
      storedCCSID = c.ccsid;
      storedLanguage = c.language;
    }
    EXPECT_EQ(str().getCCSID().getCCSID(), storedCCSID);
    EXPECT_EQ(str().getLanguage().asNumber(),
              CosClLanguage(storedLanguage).asNumber());
  }
  // A null language is refused with reason 25.
  EXPECT_EQ(itlSearchStringSetCCSIDAndLanguage(ss, 1208, nullptr), 8);
  EXPECT_EQ(codes(), "8/25");
}

TEST_F(SearchOperands, ResetFreesValueAndKeepsCaseRuleAndTerritory) {
  ASSERT_EQ(itlSearchStringSetCCSIDAndLanguage(ss, 1208, "de-CH"), 0);
  ASSERT_EQ(itlSearchStringRespectCase(ss, true), 0);
  ASSERT_EQ(itlSearchStringSetMasks(ss, "?", 1, "*", 1), 0);
  // 200 is beyond the limit of 128, so this is refused on purpose and leaves 8 stored for the
  // reset to clear.
  ASSERT_EQ(itlSearchStringSetNewValue(ss, "x", 200), 8);
  EXPECT_EQ(itlSearchStringResetToDefault(ss), 0);
  // Unlike the setters, reset leaves 0 in the error info.
  EXPECT_EQ(itlErrorInfoGetReturnCode(ei), 0);
  EXPECT_EQ(str().getValue(), nullptr);
  EXPECT_EQ(str().getValueLength(), 0u);
  EXPECT_EQ(str().getCapacity(), 0u);
  EXPECT_EQ(str().getCCSID().getCCSID(), 0u);
  // Reset clears the language but keeps the territory of "de-CH".
  EXPECT_EQ(str().getLanguage().getLanguage(), CosClLanguage::CosEnLanguageInvalid);
  EXPECT_EQ(str().getLanguage().getTerritory(), CosClLanguage("de-CH").getTerritory());
  EXPECT_FALSE(str().getMasksGiven());
  EXPECT_EQ(str().getSingleMaskLength(), 0u);
  // The respect-case value set before the reset survives it.
  EXPECT_EQ(str().getRespectCase(), 1);
  // This answers 0 because the reset cleared the stored 8.
  EXPECT_EQ(itlSearchStringSetNewValue(ss, "new", 3), 0);
  EXPECT_EQ(value(), "new");
}

// ---- search terms ---------------------------------------------------------------

class SearchTerms : public SearchOperands {
 protected:
  void SetUp() override {
    SearchOperands::SetUp();
    // Every SearchTerms test gets a term made from the fixture's "alpha" search string.
    ASSERT_EQ(itlHandleNewSearchTerm(ss, &term, ctx), 0);
  }
  void TearDown() override {
    // As with the search string, the delete answers with the stored code, so only 16 is ruled out.
    EXPECT_NE(itlHandleDeleteSearchTerm(&term), 16);
    EXPECT_EQ(term, nullptr);
    // The base TearDown runs after the term is gone and deletes `ss` and the rest.
    SearchOperands::TearDown();
  }
  ItlClAlSearchTerm& t() { return *reinterpret_cast<ItlClAlSearchTerm*>(term); }
  std::string fieldNames() {
    std::string out;
    // A null list gives "", and each name is followed by a comma, so a list holding only "f0"
    // gives "f0,".
    auto const* list = t().getFieldNames();
    for (uint32_t i = 0; list != nullptr && i < list->getCount(); ++i)
      out += std::string(list->at(i).getName()) + ",";
    return out;
  }
  ItlTySearchTermHandle term = nullptr;
};

TEST_F(SearchTerms, NewTermChecksAndDefaults) {
  ItlTySearchTermHandle h = nullptr;
  EXPECT_EQ(itlHandleNewSearchTerm(ss, &h, nullptr), 16);
  // A null search string gives 8 here, whereas making a string attribute from a null search string
  // gives 16.
  EXPECT_EQ(itlHandleNewSearchTerm(nullptr, &h, ctx), 8);
  EXPECT_EQ(codes(), "8/25");
  EXPECT_EQ(itlHandleNewSearchTerm(ss, nullptr, ctx), 8);
  // The fixture's term shows the defaults: type 0x57, precision 100, weight 0, case rule -1 and no
  // field list at all.
  EXPECT_EQ(t().getWord().type, 0x57);
  EXPECT_EQ(t().getWord().precision, 100);
  EXPECT_EQ(t().getWord().weight, 0);
  EXPECT_EQ(t().getCaseRule(), -1);
  EXPECT_EQ(t().getFieldNames(), nullptr);
  // None of the refused calls filled `h`, so it is still null and its delete gives 16.
  EXPECT_EQ(itlHandleDeleteSearchTerm(&h), 16);
}

TEST_F(SearchTerms, PrecisionAndWeightBounds) {
  EXPECT_EQ(itlSearchTermSetPrecision(term, 1), 0);
  EXPECT_EQ(t().getWord().precision, 1);
  EXPECT_EQ(itlSearchTermSetPrecision(term, 100), 0);
  // The accepted precision range is 1 to 100, and a refusal leaves the stored 100.
  EXPECT_EQ(itlSearchTermSetPrecision(term, 0), 8);
  EXPECT_EQ(codes(), "8/25");
  EXPECT_EQ(itlSearchTermSetPrecision(term, 101), 8);
  EXPECT_EQ(t().getWord().precision, 100);
  EXPECT_EQ(itlSearchTermSetWeight(term, 0), 0);
  EXPECT_EQ(itlSearchTermSetWeight(term, 7), 0);
  // A weight of 0 or more is accepted; -1 is refused and the 7 stored before stays.
  EXPECT_EQ(itlSearchTermSetWeight(term, -1), 8);
  EXPECT_EQ(codes(), "8/25");
  EXPECT_EQ(t().getWord().weight, 7);
  EXPECT_EQ(itlSearchTermSetPrecision(nullptr, 5), 16);
}

TEST_F(SearchTerms, OptionsAreOnOnlyForOne) {
  EXPECT_EQ(itlSearchTermRespectKoreanWordBoundary(term, true), 0);
  // The stored value for "on" is 0x53; "off" stores 0.
  EXPECT_EQ(t().getWord().start_option, 0x53);
  // Unlike the search string's RespectCase, a byte of 2 is not refused here: the call answers 0
  // and turns the option off.
  EXPECT_EQ(callWithByte(itlSearchTermRespectKoreanWordBoundary, term, 2), 0);
  EXPECT_EQ(t().getWord().start_option, 0);
  EXPECT_EQ(itlSearchTermCompareStemForms(term, true), 0);
  EXPECT_EQ(t().getWord().stemming, 1);
  EXPECT_EQ(itlSearchTermPreferMasks(term, true), 0);
  EXPECT_EQ(t().getWord().search_flag, 1);
  EXPECT_EQ(callWithByte(itlSearchTermPreferMasks, term, 2), 0);
  EXPECT_EQ(t().getWord().search_flag, 0);
}

TEST_F(SearchTerms, FieldListsStartWithSetAndGrow) {
  // Adding before any SetField is refused with 8/368, and the context text names the field.
  EXPECT_EQ(itlSearchTermAddField(term, "body"), 8);
  EXPECT_EQ(codes(), "8/368");
  EXPECT_NE(std::string(itlErrorInfoGetContext(ei)).find("body"), std::string::npos);
  EXPECT_EQ(t().getFieldNames(), nullptr);
  EXPECT_EQ(itlSearchTermAddFieldWeight(term, "body", 3), 8);
  EXPECT_EQ(codes(), "8/368");
  EXPECT_EQ(itlSearchTermSetField(term, nullptr), 8);
  EXPECT_EQ(codes(), "8/25");

  // SetField starts the list that the Add calls extend.
  EXPECT_EQ(itlSearchTermSetField(term, "f0"), 0);
  std::string expected = "f0,";
  for (int i = 1; i <= 11; ++i) {
    std::string name = "field-" + std::to_string(i);
    // The Add calls return the stored code: still 8 from above.
    EXPECT_EQ(itlSearchTermAddField(term, name.c_str()), 8);
    expected += name + ",";
  }
  EXPECT_EQ(fieldNames(), expected);
  // Twelve names in all, "f0" and eleven more, leave a capacity of 20.
  EXPECT_EQ(t().getFieldNames()->getCapacity(), 20u);
  // SetField replaces the whole list with its one name.
  EXPECT_EQ(itlSearchTermSetField(term, "only"), 0);
  EXPECT_EQ(fieldNames(), "only,");

  EXPECT_EQ(itlSearchTermSetFieldWeight(term, "title", 300), 0);
  // A later name longer than the first entry is stored whole; the weights list is kept apart from
  // the names list.
  EXPECT_EQ(itlSearchTermAddFieldWeight(term, "a-much-longer-name", 5), 8);
  auto const* weights = t().getFieldWeights();
  ASSERT_EQ(weights->getCount(), 2u);
  EXPECT_STREQ(weights->at(0).getName(), "title");
  EXPECT_EQ(weights->at(0).getWeight(), 300);
  EXPECT_STREQ(weights->at(1).getName(), "a-much-longer-name");
  EXPECT_EQ(weights->at(1).getWeight(), 5);
}

TEST_F(SearchTerms, ResetRestoresDefaultsAndKeepsWord) {
  ASSERT_EQ(itlSearchTermSetPrecision(term, 50), 0);
  ASSERT_EQ(itlSearchTermSetWeight(term, 9), 0);
  ASSERT_EQ(itlSearchTermCompareStemForms(term, true), 0);
  ASSERT_EQ(itlSearchTermSetField(term, "f"), 0);
  ASSERT_EQ(itlSearchTermSetFieldWeight(term, "g", 1), 0);
  ASSERT_EQ(itlSearchStringRespectCase(ss, true), 0);
  // The term takes its case rule from the search string it is given: 1 here, because `ss` respects
  // case.
  ASSERT_EQ(itlSearchTermSetNewSearchString(term, ss), 0);
  EXPECT_EQ(t().getCaseRule(), 1);
  // This is refused on purpose, so the stored 8 shows the reset writing 0.
  ASSERT_EQ(itlSearchTermSetPrecision(term, 0), 8);
  EXPECT_EQ(itlSearchTermResetToDefault(term), 0);
  EXPECT_EQ(itlErrorInfoGetReturnCode(ei), 0);
  EXPECT_EQ(t().getWord().type, 0x57);
  EXPECT_EQ(t().getWord().precision, 100);
  EXPECT_EQ(t().getWord().weight, 0);
  EXPECT_EQ(t().getWord().stemming, 0);
  // After a reset the lists exist but are empty, whereas a new term has no field list at all.
  EXPECT_EQ(t().getFieldNames()->getCount(), 0u);
  EXPECT_EQ(t().getFieldWeights()->getCount(), 0u);
  EXPECT_EQ(t().getCaseRule(), -1);
  // Reset keeps the term's search string, whose value is still "alpha".
  EXPECT_EQ(std::string(t().getSearchString().getValue(),
                        t().getSearchString().getValueLength()),
            "alpha");
}

TEST_F(SearchTerms, TermOutlivesItsSearchString) {
  ASSERT_EQ(itlSearchStringSetMasks(ss, "?", 1, "*", 1), 0);
  ASSERT_EQ(itlSearchStringSetCCSIDAndLanguage(ss, 1208, "en"), 0);
  ItlTySearchTermHandle second = nullptr;
  ASSERT_EQ(itlHandleNewSearchTerm(ss, &second, ctx), 0);
  // The search string is deleted before its second term is read.
  ASSERT_EQ(itlHandleDeleteSearchString(&ss), 0);
  ItlClAlSearchString const& copy =
      reinterpret_cast<ItlClAlSearchTerm*>(second)->getSearchString();
  // The term still holds the value, CCSID and masks after the search string is deleted, so it
  // keeps its own copy.
  EXPECT_EQ(std::string(copy.getValue(), copy.getValueLength()), "alpha");
  EXPECT_EQ(copy.getCCSID().getCCSID(), 1208u);
  EXPECT_EQ(std::string(copy.getMultiMasks(), copy.getMultiMaskLength()), "*");
  EXPECT_EQ(itlHandleDeleteSearchTerm(&second), 0);
  // A new search string of a longer value replaces the copy's buffer.
  ASSERT_EQ(itlHandleNewSearchString("a longer value", 14, &ss, ctx), 0);
  EXPECT_EQ(itlSearchTermSetNewSearchString(term, ss), 0);
  EXPECT_EQ(std::string(t().getSearchString().getValue(),
                        t().getSearchString().getValueLength()),
            "a longer value");
  // A null search string gives 16 here.
  EXPECT_EQ(itlSearchTermSetNewSearchString(term, nullptr), 16);
}

// ---- string attribute conditions ---------------------------------------------

TEST_F(SearchOperands, StringAttributeChecksAndNames) {
  ItlTyStringAttributeHandle h = nullptr;
  // A null context and a null search string both give 16.
  EXPECT_EQ(itlHandleNewStringAttribute(ss, "a", &h, nullptr), 16);
  EXPECT_EQ(itlHandleNewStringAttribute(nullptr, "a", &h, ctx), 16);
  // A null name gives 8/25, as does a null output pointer.
  EXPECT_EQ(itlHandleNewStringAttribute(ss, nullptr, &h, ctx), 8);
  EXPECT_EQ(codes(), "8/25");
  EXPECT_EQ(itlHandleNewStringAttribute(ss, "a", nullptr, ctx), 8);
  // 65535 characters are refused and 65534 accepted. The buffer is then 65535 bytes, the length
  // plus one for the terminator.
  std::string tooLong(65535, 'n');
  EXPECT_EQ(itlHandleNewStringAttribute(ss, tooLong.c_str(), &h, ctx), 8);
  EXPECT_EQ(codes(), "8/25");
  EXPECT_EQ(h, nullptr);
  std::string longest(65534, 'm');
  ASSERT_EQ(itlHandleNewStringAttribute(ss, longest.c_str(), &h, ctx), 0);
  auto& a = *reinterpret_cast<ItlClAlStringAttribute*>(h);
  EXPECT_EQ(a.getName(), longest);
  EXPECT_EQ(a.getNameBufferSize(), 65535u);
  // A refused name leaves the stored 65534-character name as it was.
  EXPECT_EQ(itlStringAttributeSetName(h, tooLong.c_str()), 8);
  EXPECT_EQ(a.getName(), longest);
  EXPECT_EQ(itlStringAttributeSetName(h, "abc"), 0);
  EXPECT_STREQ(a.getName(), "abc");
  ASSERT_EQ(itlHandleDeleteStringAttribute(&h), 8);  // the stored 8
  EXPECT_EQ(h, nullptr);
  EXPECT_EQ(itlHandleDeleteStringAttribute(&h), 16);

  // Same length, then one longer: each whole and terminated.
  ASSERT_EQ(itlHandleNewStringAttribute(ss, "abc", &h, ctx), 0);
  auto& b = *reinterpret_cast<ItlClAlStringAttribute*>(h);
  EXPECT_EQ(itlStringAttributeSetName(h, "xyz"), 0);
  EXPECT_STREQ(b.getName(), "xyz");
  // A name one longer grows the buffer to 5, four characters plus the terminator; "xyz" fitted the
  // 4 bytes "abc" had.
  EXPECT_EQ(itlStringAttributeSetName(h, "wxyz"), 0);
  EXPECT_STREQ(b.getName(), "wxyz");
  EXPECT_EQ(b.getNameBufferSize(), 5u);
  // A null name gives 8 and a null search string gives 16.
  EXPECT_EQ(itlStringAttributeSetName(h, nullptr), 8);
  EXPECT_EQ(itlStringAttributeSetSearchString(h, nullptr), 16);
  // "beta" is accepted, yet the call answers with the 8 the null name stored.
  ASSERT_EQ(itlSearchStringSetNewValue(ss, "beta", 4), 8);
  EXPECT_EQ(itlStringAttributeSetSearchString(h, ss), 0);
  // Reset keeps the value and empties the name.
  EXPECT_EQ(itlStringAttributeReset(h), 0);
  EXPECT_STREQ(b.getName(), "");
  EXPECT_EQ(std::string(b.getSearchString().getValue(),
                        b.getSearchString().getValueLength()),
            "beta");
  ASSERT_EQ(itlHandleDeleteSearchString(&ss), 0);
  // The attribute still holds 4 bytes after the search string is deleted, so it keeps its own
  // copy.
  EXPECT_EQ(b.getSearchString().getValueLength(), 4u);
  EXPECT_EQ(itlHandleDeleteStringAttribute(&h), 0);
  EXPECT_EQ(h, nullptr);
}

// ---- numeric attribute conditions ----------------------------------------------

TEST_F(SearchOperands, NumericConditionChecksAndComparisons) {
  using C = ItlEnAttributeComparison;
  // Seeded with a non-null value, so the checks below show that refused creations write null into
  // it.
  ItlTyNumericAttributeConditionHandle h =
      reinterpret_cast<ItlTyNumericAttributeConditionHandle>(&h);
  // Only the two values and the two comparisons vary; the name "price" and the Number type are
  // fixed.
  auto make = [&](char const* low, unsigned lowLength, C lc, char const* high,
                  unsigned highLength, C hc) {
    return itlHandleNewNumericAttributeCondition(
        "price", ItlEnAttributeType_Number, low, lowLength, lc, high,
        highLength, hc, &h, ctx);
  };
  C const gt = ItlEnAttributeComparison_GreaterThan;
  C const le = ItlEnAttributeComparison_LessOrEqual;
  EXPECT_EQ(itlHandleNewNumericAttributeCondition("p", ItlEnAttributeType_Number,
                                                  "1", 1, gt, "2", 1, le, &h,
                                                  nullptr),
            16);
  // A low length of 0 is refused with 8/25, like a null low value and a high length of 0.
  EXPECT_EQ(make("1", 0, gt, "2", 1, le), 8);
  EXPECT_EQ(codes(), "8/25");
  EXPECT_EQ(h, nullptr);
  EXPECT_EQ(make(nullptr, 1, gt, "2", 1, le), 8);
  EXPECT_EQ(make("1", 1, gt, "2", 0, le), 8);
  // A low comparison of 5 is refused with 8/372, and the context text holds the low value.
  EXPECT_EQ(make("1", 1, static_cast<C>(5), "2", 1, le), 8);
  EXPECT_EQ(codes(), "8/372");
  EXPECT_NE(std::string(itlErrorInfoGetContext(ei)).find("1"), std::string::npos);
  EXPECT_EQ(h, nullptr);
  // A high comparison of 0 is refused with 8/373, and the context text holds the high value "29".
  EXPECT_EQ(make("1", 1, gt, "29", 2, static_cast<C>(0)), 8);
  EXPECT_EQ(codes(), "8/373");
  EXPECT_NE(std::string(itlErrorInfoGetContext(ei)).find("29"), std::string::npos);
  EXPECT_EQ(h, nullptr);

  ASSERT_EQ(make("10", 2, gt, "20", 2, le), 0);
  auto& n = *reinterpret_cast<ItlClAlNumericAttributeCondition*>(h);
  // Together with the later checks, this pins the stored markers: GreaterThan and LessThan store
  // 'X', GreaterOrEqual and LessOrEqual store 'I'.
  EXPECT_EQ(n.getItem().item_type, 'N');
  EXPECT_EQ(n.getItem().num_min_equal, 'X');
  EXPECT_EQ(n.getItem().num_max_equal, 'I');
  EXPECT_EQ(std::string(n.getLowValue(), n.getLowLength()), "10");
  // One call replaces the name, type, both values and both comparisons.
  EXPECT_EQ(itlNumericAttributeConditionSetValues(
                h, "when", ItlEnAttributeType_Date, "2001-01-01", 10,
                ItlEnAttributeComparison_GreaterOrEqual, "2002-01-01", 10,
                ItlEnAttributeComparison_LessThan),
            0);
  EXPECT_STREQ(n.getName(), "when");
  EXPECT_EQ(n.getType(), ItlEnAttributeType_Date);
  EXPECT_EQ(n.getItem().num_min_equal, 'I');
  EXPECT_EQ(n.getItem().num_max_equal, 'X');
  // A null name is refused with 8.
  EXPECT_EQ(itlNumericAttributeConditionSetValues(h, nullptr, ItlEnAttributeType_Date,
                                                  "1", 1, gt, "2", 1, le),
            8);
  // A refused comparison leaves name, type, values and comparisons.
  for (auto comparisons : {std::make_pair(static_cast<C>(5), le),
                           std::make_pair(gt, static_cast<C>(0))}) {
    EXPECT_EQ(itlNumericAttributeConditionSetValues(
                  h, "price", ItlEnAttributeType_Number, "1", 1,
                  comparisons.first, "9", 1, comparisons.second),
              8);
    EXPECT_STREQ(n.getName(), "when");
    EXPECT_EQ(n.getType(), ItlEnAttributeType_Date);
    EXPECT_EQ(std::string(n.getLowValue(), n.getLowLength()), "2001-01-01");
    EXPECT_EQ(std::string(n.getHighValue(), n.getHighLength()), "2002-01-01");
    // The stored item type stays 'N' after the type was set to Date.
    EXPECT_EQ(n.getItem().item_type, 'N');
    EXPECT_EQ(n.getItem().num_min_equal, 'I');
    EXPECT_EQ(n.getItem().num_max_equal, 'X');
  }

  // A refused CCSID and language store neither.
  EXPECT_EQ(itlNumericAttributeConditionSetCCSIDAndLanguage(h, 1208, "zz"), 8);
  EXPECT_EQ(codes(), "8/8");
  EXPECT_EQ(n.getCCSID().getCCSID(), 0u);
  EXPECT_EQ(itlNumericAttributeConditionSetCCSIDAndLanguage(h, 1208, "de-CH"), 0);
  // The CCSID 4711 is refused with reason 10, and the 1208 and "de-CH" stored before stay.
  EXPECT_EQ(itlNumericAttributeConditionSetCCSIDAndLanguage(h, 4711, "fr"), 8);
  EXPECT_EQ(codes(), "8/10");
  EXPECT_EQ(n.getCCSID().getCCSID(), 1208u);
  EXPECT_EQ(n.getLanguage().asNumber(), CosClLanguage("de-CH").asNumber());
  // Reset clears the CCSID and language but keeps the territory, the name and the values.
  EXPECT_EQ(itlNumericAttributeConditionReset(h), 0);
  EXPECT_EQ(n.getCCSID().getCCSID(), 0u);
  EXPECT_EQ(n.getLanguage().getLanguage(), CosClLanguage::CosEnLanguageInvalid);
  EXPECT_EQ(n.getLanguage().getTerritory(), CosClLanguage("de-CH").getTerritory());
  EXPECT_STREQ(n.getName(), "when");
  EXPECT_EQ(std::string(n.getHighValue(), n.getHighLength()), "2002-01-01");
  EXPECT_EQ(itlHandleDeleteNumericAttributeCondition(&h), 0);
  EXPECT_EQ(h, nullptr);
  // The first delete nulled `h`, so a second one gives 16.
  EXPECT_EQ(itlHandleDeleteNumericAttributeCondition(&h), 16);
}

// No fixture is used here, so no error info or context exists, and each call with a null handle
// answers 16.
TEST(SearchOperandsNullHandles, EveryFunctionGives16) {
  ItlTySearchStringHandle s = nullptr;
  ItlTySearchTermHandle t = nullptr;
  ItlTyStringAttributeHandle a = nullptr;
  ItlTyNumericAttributeConditionHandle n = nullptr;
  EXPECT_EQ(itlSearchStringSetCCSIDAndLanguage(s, 1208, "en"), 16);
  EXPECT_EQ(itlSearchStringRespectCase(s, true), 16);
  EXPECT_EQ(itlSearchStringResetToDefault(s), 16);
  // Both the term and the search string are null here.
  EXPECT_EQ(itlSearchTermSetNewSearchString(t, s), 16);
  EXPECT_EQ(itlSearchTermRespectKoreanWordBoundary(t, true), 16);
  EXPECT_EQ(itlSearchTermCompareStemForms(t, true), 16);
  EXPECT_EQ(itlSearchTermPreferMasks(t, true), 16);
  EXPECT_EQ(itlSearchTermSetWeight(t, 1), 16);
  EXPECT_EQ(itlSearchTermSetField(t, "f"), 16);
  EXPECT_EQ(itlSearchTermSetFieldWeight(t, "f", 1), 16);
  EXPECT_EQ(itlSearchTermAddField(t, "f"), 16);
  EXPECT_EQ(itlSearchTermAddFieldWeight(t, "f", 1), 16);
  EXPECT_EQ(itlSearchTermResetToDefault(t), 16);
  EXPECT_EQ(itlHandleDeleteSearchTerm(nullptr), 16);
  EXPECT_EQ(itlStringAttributeReset(a), 16);
  EXPECT_EQ(itlStringAttributeSetName(a, "x"), 16);
  EXPECT_EQ(itlHandleDeleteStringAttribute(nullptr), 16);
  EXPECT_EQ(itlNumericAttributeConditionReset(n), 16);
  EXPECT_EQ(itlNumericAttributeConditionSetCCSIDAndLanguage(n, 0, "en"), 16);
  EXPECT_EQ(itlNumericAttributeConditionSetValues(n, "a", ItlEnAttributeType_Number,
                                                  "1", 1,
                                                  ItlEnAttributeComparison_GreaterThan,
                                                  "2", 1,
                                                  ItlEnAttributeComparison_LessThan),
            16);
  EXPECT_EQ(itlHandleDeleteNumericAttributeCondition(nullptr), 16);
}

}  // namespace
