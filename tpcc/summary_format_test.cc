// The summary's verdicts: the mix against TPC-C's minima, each p90 against its limit, and the
// figure named tpmC only when keying and think times ran; the HTML report shows the same.
#include "tpcc/summary_format.h"

#include <gtest/gtest.h>

#include "tpcc/html_report.h"
#include "tpcc/tpcc_limits.h"

namespace tpcc {
namespace {

// A summary that can miss only what a test means it to: every p90 is 10 ms except Stock-Level's,
// which is index 4 and set after the loop. The counts decide the mix; the tests pass five that add
// up to 1000, so a count of 425 is 42.5%.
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
  // wait is false by default, so the first half checks the wording of a run without keying and
  // think times; the second half sets it.
  RunInfo info;
  info.warehouses = 2;
  // Payment at 42.5% is below its 43%; Stock-Level's p90 of 21 s is over its 20 s.
  Summary below = with_counts({455, 425, 40, 40, 40}, 21000);
  EXPECT_FALSE(mix_share(below, TxType::PAYMENT).met);
  // 40 of 1000 is exactly 4%, and a share equal to its minimum counts as met.
  EXPECT_TRUE(mix_share(below, TxType::ORDER_STATUS).met);
  EXPECT_FALSE(mix_met(below));
  EXPECT_FALSE(all_p90_met(below));
  std::string text = summary_text(below, info);
  EXPECT_NE(text.find("Payment 42.50% (at least 43%)"), std::string::npos) << text;
  EXPECT_NE(text.find(": BELOW TPC-C's MINIMA\n"), std::string::npos) << text;
  // Stock-Level is the last type, so the verdict follows its limit directly and one search covers
  // both.
  EXPECT_NE(text.find("Stock-Level 21000.00 ms (20 s): OVER A LIMIT\n"), std::string::npos) << text;
  EXPECT_NE(text.find("New-Orders per minute 600.00 (no keying and think times: no tpmC)"),
            std::string::npos)
      << text;
  EXPECT_NE(summary_json(below, info).find("\"mix_met\": false"), std::string::npos);

  // Payment at 43.5% and the three small types at 4.3% and 4.4% all clear their minima, and 19 s
  // is within the 20 s.
  Summary held = with_counts({435, 435, 43, 43, 44}, 19000);
  EXPECT_TRUE(mix_met(held));
  EXPECT_TRUE(all_p90_met(held));
  info.wait = true;
  text = summary_text(held, info);
  // 600 over 2 warehouses gives 300. That is far above the ceiling of 12.86, which is only printed
  // beside it and has no verdict.
  EXPECT_NE(text.find("tpmC 600.00 (300.00 per warehouse, TPC-C's ceiling 12.86)"),
            std::string::npos)
      << text;
  // A bare ": met" could also match the end of the p90 line; with the start of the next line
  // included, it can only be the mix's verdict.
  EXPECT_NE(text.find(": met\np90 against"), std::string::npos) << text;
  std::string json = summary_json(held, info);
  EXPECT_NE(json.find("\"tpmC\": 600.00"), std::string::npos) << json;
  EXPECT_NE(json.find("\"tpmC_per_warehouse\": 300.00, \"tpmC_ceiling_per_warehouse\": 12.86"),
            std::string::npos)
      << json;
  EXPECT_EQ(json.find("new_orders_per_minute"), std::string::npos) << json;
}

// The HTML report a benchmarker publishes: the configuration, the yardsticks with what misses
// them marked, a latency chart per type on its own axes, the aborts per interval, and the figure
// named as the text names it.
TEST(HtmlReport, ShowsTheConfigurationTheYardsticksAndAChartPerType) {
  RunInfo info;
  info.warehouses = 2;
  info.terminals = 20;
  info.sql = "basic";
  info.seed = 42;
  info.server = "/tmp/rs.sock";
  info.version = "9.9.9";
  info.started_at = "2027-01-03T08:40:00Z";
  Summary below = with_counts({455, 425, 40, 40, 40}, 21000);
  below.interval_s = 5;
  // Three intervals of 5 s, from 0 to 15, with 0, 1 and 2 aborts. Each type gets its own values,
  // such as a p90 of 100 ms for New-Order and 500 ms for Stock-Level.
  for (int i = 0; i < 3; ++i) {
    IntervalFigures f;
    f.from_s = 5.0 * i;
    f.to_s = 5.0 * (i + 1);
    f.aborts = i;
    for (int t = 0; t < TX_TYPES; ++t) {
      f.counts[t] = 10 + t;
      f.type_latency[t].p90 = 100.0 * (t + 1);
      f.type_latency[t].p99 = 200.0 * (t + 1);
    }
    below.intervals.push_back(f);
  }
  std::string html = html_report(below, info, "");
  for (const char* row :
       {"<tr><td>seed</td><td>42</td></tr>", "<tr><td>warehouses</td><td>2</td>",
        "<tr><td>terminals</td><td>20</td>", "<tr><td>sql</td><td>basic</td>",
        "<tr><td>server</td><td>/tmp/rs.sock</td>", "<tr><td>version</td><td>9.9.9</td>",
        "<tr><td>started_at</td><td>2027-01-03T08:40:00Z</td>",
        "<tr><td>think_times</td><td>false</td>"}) {
    EXPECT_NE(html.find(row), std::string::npos) << row;
  }
  // The mark stands in the cell of the measured value, with the yardstick in the next cell; the
  // p90 row below has the same form, in milliseconds.
  EXPECT_NE(html.find("<td>Payment</td><td>42.50 (below)</td><td>43.00</td>"), std::string::npos)
      << html;
  EXPECT_NE(html.find("<td>21000.00 (over)</td><td>20000.00</td>"), std::string::npos) << html;
  EXPECT_NE(html.find("<b>New-Orders per minute <span id=\"tpmC\">600.00</span>"),
            std::string::npos);
  for (const char* type : {"New-Order", "Payment", "Order-Status", "Delivery", "Stock-Level"}) {
    std::string heading = std::string("<h2>") + type + " latency</h2>\n";
    size_t at = html.find(heading);
    ASSERT_NE(at, std::string::npos) << heading;
    // The first chart after the heading must start right where the heading ends. If a type had no
    // chart, the search would find a later one, or none, and the positions would differ.
    EXPECT_EQ(html.find("<svg", at), at + heading.size()) << type << ": a chart of its own";
  }
  EXPECT_NE(html.find("<h2>Aborts</h2>\n<svg"), std::string::npos);

  info.wait = true;
  // The same RunInfo with a summary that holds every limit: the label becomes tpmC around the same
  // span, and neither mark may appear anywhere in the page.
  html = html_report(with_counts({435, 435, 43, 43, 44}, 19000), info, "");
  EXPECT_NE(html.find("<b>tpmC <span id=\"tpmC\">600.00</span>"), std::string::npos);
  EXPECT_NE(html.find("per warehouse 300.00 (TPC-C's ceiling 12.86)"), std::string::npos);
  EXPECT_EQ(html.find("(below)"), std::string::npos);
  EXPECT_EQ(html.find("(over)"), std::string::npos);
}

}  // namespace
}  // namespace tpcc
