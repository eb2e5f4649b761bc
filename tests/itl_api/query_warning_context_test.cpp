// The warnings that a query's processing records on its own (380, the
// search stopped at its threshold; 381, it met stop words) carry no
// context: a text that an earlier record left in the error info is not
// theirs, and a caller who prints the context with the reason (as the
// examples do) would show it under the wrong warning.
#include <gtest/gtest.h>

#include <string>

#include "itl_error.hpp"
#include "itl_query.hpp"
#include "itl_query_result.hpp"
#include "query_env.hpp"

TEST(QueryWarningContext, ThresholdWarningCarriesNoOlderText) {
  qc::Env& e = qc::sharedEnv();
  qc::Builder b(e, e.plain);
  b.term("common");
  ASSERT_EQ(itlQuerySetProcessingThreshold(b.query, 5,
                                           ItlEnThresholdUnit_Documents),
            0);
  ASSERT_EQ(itlHandleNewQueryResult(&b.result, e.ctx), 0);
  // The processing itself, behind the exported call that empties the
  // context on entry: what an earlier record of the same call wrote stays.
  ItlClErrorInfo& errorInfo = *reinterpret_cast<ItlClErrorInfo*>(e.ei);
  errorInfo.resetContext("Option: an older line");
  ASSERT_NO_THROW(reinterpret_cast<ItlClAlQuery*>(b.query)->process(
      *reinterpret_cast<ItlClQueryResult*>(b.result)));
  EXPECT_EQ(errorInfo.getReturnCode(), ItlEnReturnCode_Warning);
  EXPECT_EQ(errorInfo.getReasonCode(), ItlEnReasonCode_Search_threshold_met);
  EXPECT_STREQ(errorInfo.getContext(), "");
}
