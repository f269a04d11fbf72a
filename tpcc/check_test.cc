// The consistency check: it passes on a loaded database and after a run of several terminals in
// either SQL mode, and fails, naming the warehouse or district, on a database a test has broken.
#include <gtest/gtest.h>

#include "tpcc/consistency_check.h"
#include "tpcc/loaded_server.h"
#include "tpcc/run.h"

namespace tpcc {
namespace {

CheckResult check(LoadedServer& server, SqlMode mode) {
  std::unique_ptr<Session> session = server.connect();
  CheckResult result;
  common::Status checked = run_check(*session, mode, 1, result);
  EXPECT_TRUE(checked.ok()) << checked.message();
  return result;
}

TEST(Check, PassesAfterARunInBothModes) {
  for (SqlMode mode : {SqlMode::STANDARD, SqlMode::BASIC}) {
    LoadedServer server;
    ASSERT_TRUE(server.ok()) << server.error();
    EXPECT_TRUE(check(server, mode).passed()) << check(server, mode).report();
    RunOptions options;
    options.address = server.address();
    // Two terminals and many Deliveries, long enough that some commit on a loaded machine too:
    // a Delivery writes ten districts at once and is the first to lose a write conflict.
    options.terminals = 2;
    options.duration_s = 3;
    options.mode = mode;
    options.mix[0] = 35;
    options.mix[1] = 25;
    options.mix[2] = 5;
    options.mix[3] = 30;
    options.mix[4] = 5;
    Summary summary;
    Scale scale;
    common::Status ran =
        run_benchmark(options, server.rules(), server.reader(), nullptr, summary, scale);
    ASSERT_TRUE(ran.ok()) << ran.message();
    EXPECT_EQ(scale.warehouses, 1);
    EXPECT_GT(summary.tx[0].count, 0);
    EXPECT_GT(summary.tx[3].count, 0);
    EXPECT_GT(summary.tpmC, 0);
    // The run changed the database, and the changes are consistent.
    EXPECT_NE(server.value("select sum(d_next_o_id) from district"), "30010");
    EXPECT_NE(server.value("select count(*) from new_orders"), "1000");
    CheckResult result = check(server, mode);
    EXPECT_TRUE(result.passed()) << result.report();
    EXPECT_EQ(result.report(),
              "condition 1 (W_YTD increase = sum of D_YTD increases): PASSED\n"
              "condition 2 (D_NEXT_O_ID - 1 = max(O_ID) = max(NO_O_ID)): PASSED\n"
              "condition 3 (max(NO_O_ID) - min(NO_O_ID) + 1 = count of NEW_ORDERS): PASSED\n"
              "condition 4 (sum(O_OL_CNT) = count of ORDER_LINE): PASSED\n");
  }
}

TEST(Check, FailsOnABrokenDatabase) {
  struct Breakage {
    const char* sql;
    int condition;
    const char* failing;
  };
  const Breakage CASES[] = {
      {"update warehouse set w_ytd = w_ytd + 1 where w_id = 1", 1, "1"},
      {"update district set d_ytd = d_ytd + 0.5 where d_w_id = 1 and d_id = 2", 1, "1"},
      {"update district set d_next_o_id = 3005 where d_w_id = 1 and d_id = 6", 2, "1/6"},
      {"delete from new_orders where no_w_id = 1 and no_d_id = 4 and no_o_id = 2950", 3, "1/4"},
      {"insert into order_line values (2999, 9, 1, 11, 5, 1, NULL, 1, 1.5, 'x')", 4, "1/9"},
  };
  for (const Breakage& c : CASES) {
    LoadedServer server;
    ASSERT_TRUE(server.ok()) << server.error();
    std::unique_ptr<Session> session = server.connect();
    ASSERT_EQ(session->execute(c.sql), Outcome::DONE) << session->failure();
    for (SqlMode mode : {SqlMode::STANDARD, SqlMode::BASIC}) {
      CheckResult result = check(server, mode);
      EXPECT_FALSE(result.passed()) << c.sql;
      for (const ConditionResult& condition : result.conditions) {
        if (condition.number == c.condition) {
          EXPECT_EQ(condition.failing, std::vector<std::string>{c.failing}) << c.sql;
        } else {
          EXPECT_TRUE(condition.failing.empty()) << c.sql << ": " << result.report();
        }
      }
    }
  }
}

TEST(Check, ReportNamesTheFailingDistricts) {
  CheckResult result;
  result.conditions = {{1, {}}, {2, {"1/3", "2/7"}}, {3, {}}, {4, {}}};
  EXPECT_FALSE(result.passed());
  EXPECT_NE(result.report().find(
                "condition 2 (D_NEXT_O_ID - 1 = max(O_ID) = max(NO_O_ID)): FAILED in district "
                "1/3, 2/7\n"),
            std::string::npos)
      << result.report();
}

}  // namespace
}  // namespace tpcc
