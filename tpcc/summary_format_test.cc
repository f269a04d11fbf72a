// The summary's verdicts: the mix against TPC-C's minima, each p90 against its limit, and the
// figure named tpmC only when keying and think times ran.
#include "tpcc/summary_format.h"

#include <gtest/gtest.h>

#include "tpcc/tpcc_limits.h"

namespace tpcc {
namespace {

Summary with_counts(const long long (&counts)[TX_TYPES], double stock_level_p90_ms) {
  Summary s;
  for (int t = 0; t < TX_TYPES; ++t) {
    s.tx[t].count = counts[t];
    s.tx[t].latency_ms.p90 = 10;
  }
  s.tx[4].latency_ms.p90 = stock_level_p90_ms;
  s.tpmC = 600;
  return s;
}

TEST(SummaryVerdicts, TheMixAgainstTheMinimaAndTheP90AgainstTheLimits) {
  RunInfo info;
  info.warehouses = 2;
  // Payment at 42.5% is below its 43%; Stock-Level's p90 of 21 s is over its 20 s.
  Summary below = with_counts({455, 425, 40, 40, 40}, 21000);
  EXPECT_FALSE(mix_share(below, TxType::PAYMENT).met);
  EXPECT_TRUE(mix_share(below, TxType::ORDER_STATUS).met);
  EXPECT_FALSE(mix_met(below));
  EXPECT_FALSE(all_p90_met(below));
  std::string text = summary_text(below, info);
  EXPECT_NE(text.find("Payment 42.50% (at least 43%)"), std::string::npos) << text;
  EXPECT_NE(text.find(": BELOW TPC-C's MINIMA\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Stock-Level 21000.00 ms (20 s): OVER A LIMIT\n"), std::string::npos) << text;
  EXPECT_NE(text.find("New-Orders per minute 600.00 (no keying and think times: no tpmC)"),
            std::string::npos)
      << text;
  EXPECT_NE(summary_json(below, info).find("\"mix_met\": false"), std::string::npos);

  Summary held = with_counts({435, 435, 43, 43, 44}, 19000);
  EXPECT_TRUE(mix_met(held));
  EXPECT_TRUE(all_p90_met(held));
  info.wait = true;
  text = summary_text(held, info);
  EXPECT_NE(text.find("tpmC 600.00 (300.00 per warehouse, TPC-C's ceiling 12.86)"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find(": met\np90 against"), std::string::npos) << text;
  std::string json = summary_json(held, info);
  EXPECT_NE(json.find("\"tpmC\": 600.00"), std::string::npos) << json;
  EXPECT_NE(json.find("\"tpmC_per_warehouse\": 300.00, \"tpmC_ceiling_per_warehouse\": 12.86"),
            std::string::npos)
      << json;
  EXPECT_EQ(json.find("new_orders_per_minute"), std::string::npos) << json;
}

}  // namespace
}  // namespace tpcc
