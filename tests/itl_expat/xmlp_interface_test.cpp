// Tests of the Expat seam: the error-code table, the callback guard and
// Expat's memory.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "../cos/memmgr_counting.hpp"
#include "itl_xmlp_interface.hpp"

namespace {

// Each of the 19 listed Expat error codes maps to its own reason value, and code 0 maps to 0.
// Codes outside the table, whether gaps such as 18, 19 and 21 or large values such as 1000, all
// fall back to 622.
TEST(XmlPInterface, ReasonTable) {
  struct Row {
    int code;
    int reason;
  } const rows[] = {{0, 0},    {1, 2},    {2, 617},  {3, 611},  {4, 608},
                    {5, 620},  {6, 615},  {7, 618},  {8, 605},  {9, 609},
                    {10, 614}, {11, 621}, {12, 616}, {13, 600}, {14, 602},
                    {15, 603}, {16, 607}, {17, 610}, {20, 619}};
  // The row count must equal kPairCount, so a pair added to the table without a matching row here
  // fails the test.
  ASSERT_EQ(sizeof rows / sizeof rows[0], ItlClXmlPInterface::kPairCount);
  for (Row const& r : rows) {
    EXPECT_EQ(ItlClXmlPInterface::getItlReasonCodeForXmlPRc(
                  static_cast<XML_Error>(r.code)),
              r.reason)
        << "code " << r.code;
  }
  for (int code : {18, 19, 21, 22, 35, 40, 1000})
    EXPECT_EQ(ItlClXmlPInterface::getItlReasonCodeForXmlPRc(
                  static_cast<XML_Error>(code)),
              622)
        << "code " << code;
}

TEST(XmlPInterface, ReturnCodeAndAction) {
  // Only XML_ERROR_NONE gives return code 0. Every code from 1 to 44 gives 4, and the action is
  // 100002 for all of them, the no-error case included.
  EXPECT_EQ(ItlClXmlPInterface::getItlReturnCodeForXmlP(XML_ERROR_NONE), 0);
  for (int code = 1; code < 45; ++code) {
    XML_Error e = static_cast<XML_Error>(code);
    EXPECT_EQ(ItlClXmlPInterface::getItlReturnCodeForXmlP(e), 4);
    EXPECT_EQ(ItlClXmlPInterface::getItlActionForXmlP(e), 100002);
  }
  EXPECT_EQ(ItlClXmlPInterface::getItlActionForXmlP(XML_ERROR_NONE), 100002);
}

// Passed to Expat as user data, so the handler can reach the guard and count the start tags it was
// called for.
struct Seen {
  ItlClExpatGuard* guard;
  int starts = 0;
};

void XMLCALL onStart(void* user, char const* name, char const**) {
  Seen* s = static_cast<Seen*>(user);
  // The handler body runs inside the guard, so the exception thrown for an element named bad is
  // caught there rather than passing through Expat's C frames.
  s->guard->run([&] {
    ++s->starts;
    if (std::string(name) == "bad") throw std::runtime_error("refused");
  });
}

TEST(ExpatGuard, ExceptionLeavesAfterParseAndStopsIt) {
  XML_Parser p = itlExpatCreateParser("UTF-8");
  ASSERT_NE(p, nullptr);
  ItlClExpatGuard guard(p);
  Seen seen{&guard};
  XML_SetUserData(p, &seen);
  XML_SetElementHandler(p, &onStart, nullptr);
  char const text[] = "<r>\n<a/>\n<bad/>\n<c/><d/></r>";
  XML_Status st = XML_Parse(p, text, sizeof text - 1, 1);
  // The guard halts the parse at bad, so XML_Parse reports an error and the handler is never
  // called for c and d.
  EXPECT_EQ(st, XML_STATUS_ERROR);
  EXPECT_TRUE(guard.failed());
  EXPECT_EQ(seen.starts, 3);  // nothing after the failing element
  EXPECT_EQ(XML_GetCurrentLineNumber(p), 3u);
  // The held exception is rethrown once. The second call finds nothing held and returns quietly.
  EXPECT_THROW(guard.rethrowIfFailed(), std::runtime_error);
  EXPECT_NO_THROW(guard.rethrowIfFailed());
  XML_ParserFree(p);
}

// Allocation n of a parser's life fails, n = 1, 2, ... until it runs
// clean: nothing is thrown through Expat, which reports the failure (no
// parser, or XML_ERROR_NO_MEMORY), and freeing the parser frees every
// block.
TEST(ExpatMemory, FailedAllocationIsExpatsNoMemoryAndLeaksNothing) {
  std::string text = "<r a='1'>";
  for (int i = 0; i < 40; ++i)
    text += "<e" + std::to_string(i) + " x='" + std::string(i, 'v') + "'/>";
  text += "</r>";
  unsigned n = 1;
  // A fresh counting manager is used each round. Failing allocation n walks the failure point
  // forward until one round parses clean.
  for (;; ++n) {
    CountingMemoryManager mm;
    CountingMemoryManager::failAt = n;
    bool failed = false;
    EXPECT_NO_THROW({
      XML_Parser p = itlExpatCreateParser("UTF-8");
      failed = p == nullptr ||
               XML_Parse(p, text.data(), static_cast<int>(text.size()), 1) !=
                   XML_STATUS_OK;
      if (failed) {
        EXPECT_TRUE(itlExpatOutOfMemory(p)) << "allocation " << n;
      }
      if (p != nullptr) XML_ParserFree(p);
    });
    // Every block must be back by the end of each round, whether creation failed, parsing failed
    // or nothing failed.
    EXPECT_EQ(CountingMemoryManager::alive, 0) << "allocation " << n;
    // Stopping at the first recorded failure keeps one fault from being reported again for each
    // later n.
    if (!failed || ::testing::Test::HasFailure()) break;
  }
  // The clean run came only after n passed 3, so several different allocations were made to fail.
  EXPECT_GT(n, 3u);
  try {
    // The raise call must throw a CosClException of class OUT_OF_MEMORY. Reaching ADD_FAILURE
    // means it returned instead.
    itlExpatRaiseOutOfMemory("here:1", 1);
    ADD_FAILURE() << "nothing thrown";
  } catch (CosClException const& e) {
    EXPECT_EQ(e.getErrorClass(), CosEnErrorClass::OUT_OF_MEMORY);
  }
}

}  // namespace
