// The consistency check: it passes on a loaded database and after a run of several terminals in
// either SQL mode; and each of its fourteen conditions fails, naming the place and the first
// offending row, on a database broken the way that condition catches (after a run, so that
// there are deliveries, payments and the run's own orders to break).
#include <gtest/gtest.h>

#include <set>

#include "tpcc/consistency_check.h"
#include "tpcc/run.h"
#include "tpcc/testing/fake_run_clock.h"
#include "tpcc/testing/loaded_server.h"

namespace tpcc {
namespace {

CheckResult check(LoadedServer& server, SqlMode mode) {
  std::unique_ptr<Session> session = server.connect();
  CheckResult result;
  common::Status checked = run_check(*session, mode, 1, result);
  EXPECT_TRUE(checked.ok()) << checked.message();
  return result;
}

std::set<int> failing(const CheckResult& result) {
  std::set<int> numbers;
  for (const ConditionResult& c : result.conditions) {
    if (!c.failing.empty()) numbers.insert(c.number);
  }
  return numbers;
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
    common::Status ran = run_benchmark(options, WAREHOUSES_NOT_GIVEN, server.rules(),
                                       server.reader(), nullptr, summary, scale);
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
    std::string report = result.report();
    EXPECT_EQ(std::count(report.begin(), report.end(), '\n'), 14);
    EXPECT_NE(report.find(
                  "condition 12 (C_BALANCE + C_YTD_PAYMENT change = delivered OL_AMOUNT): PASSED\n"
                  "stock check (S_YTD, S_ORDER_CNT and S_QUANTITY follow the new ORDER_LINE): "
                  "PASSED\n"),
              std::string::npos)
        << report;
  }
}

// The check sends nothing a basic server refuses, in either mode.
TEST(Check, SendsOnlyPlainSelects) {
  LoadedServer server;
  ASSERT_TRUE(server.ok()) << server.error();
  std::unique_ptr<Session> session = server.connect();
  std::vector<std::string> log;
  session->set_log(&log);
  CheckResult result;
  ASSERT_TRUE(run_check(*session, SqlMode::BASIC, 1, result).ok());
  EXPECT_TRUE(result.passed()) << result.report();
  EXPECT_GT(log.size(), 100u);
  const char* const FORBIDDEN[] = {"order by", "limit",  "min(",     "max(", "count(", "sum(",
                                   "distinct", ">=",     "<=",       " or ", " in (",  " join ",
                                   "group by", " case ", "select *", ", "};
  for (const std::string& sql : log) {
    EXPECT_EQ(sql.rfind("select ", 0), 0u) << sql;
    std::string from = sql.substr(sql.find(" from "));
    for (const char* word : FORBIDDEN) {
      std::string text = std::string(word) == ", " ? from : sql;  // a comma only in the list
      EXPECT_EQ(text.find(word), std::string::npos) << word << ": " << sql;
    }
  }
}

// A run of one terminal with many deliveries, the same every time.
void run_some(LoadedServer& server) {
  std::unique_ptr<Session> session = server.connect();
  Scale scale;
  ASSERT_TRUE(read_scale(*session, scale).ok());
  DeliveryHints hints;
  Transactions tx(*session, SqlMode::STANDARD, hints);
  InputGenerator inputs(scale, 5, [] { return std::string("2026-03-04 05:06:07"); });
  const int MIX[TX_TYPES] = {40, 30, 5, 20, 5};
  for (int d = 1; d <= 3; ++d) {
    common::Status ran = run_transactions(tx, inputs, MixDeck(MIX), 1, d, 60);
    ASSERT_TRUE(ran.ok()) << ran.message();
  }
}

// A delivered order of the population whose customer is loaded, as "D|O".
std::string delivered_order(LoadedServer& server) {
  return server.rows(
      "select o_d_id, o_id from orders where o_carrier_id > 0 and o_id > 2900 and o_c_id < 101 "
      "order by o_d_id, o_id limit 1");
}

struct Breakage {
  const char* name;
  // The statements that break the database; "{D}" and "{O}" stand for the district and number of
  // a delivered order (delivered_order).
  std::vector<std::string> sql;
  std::set<int> failing;  // the conditions that must fail, and no other
  const char* first;      // a part of the first one's "first:" text
};

std::string expand(std::string sql, const std::string& d, const std::string& o) {
  for (auto [mark, value] : {std::pair<std::string, std::string>{"{D}", d}, {"{O}", o}}) {
    for (size_t at = sql.find(mark); at != std::string::npos; at = sql.find(mark)) {
      sql.replace(at, mark.size(), value);
    }
  }
  return sql;
}

TEST(Check, EachConditionCatchesItsBreakage) {
  const Breakage CASES[] = {
      {"a district's d_ytd moved",
       {"update district set d_ytd = d_ytd + 0.5 where d_w_id = 1 and d_id = 2"},
       {1, 9},
       "warehouse 1: w_ytd up "},
      {"a district deleted, w_ytd adjusted to match",
       {"update warehouse set w_ytd = w_ytd - (select d_ytd - 3000.5 from district where d_w_id "
        "= 1 and d_id = 7) where w_id = 1",
        "delete from district where d_w_id = 1 and d_id = 7"},
       {2, 8, STOCK_CHECK},  // the district's order lines are not read: its stock looks lost
       "district 1/7: no district row"},
      {"d_next_o_id moved",
       {"update district set d_next_o_id = d_next_o_id + 1 where d_w_id = 1 and d_id = 6"},
       {2},
       "district 1/6: d_next_o_id "},
      {"a new order of the middle deleted",
       {"delete from new_orders where no_w_id = 1 and no_d_id = 4 and no_o_id = 2990"},
       {3, 5, 11},
       "district 1/4: new orders "},
      {"an order line added",
       {"insert into order_line values (2999, 9, 1, 11, 5, 1, NULL, 1, 1.5, 'x')"},
       {4, 6},
       "district 1/9: sum(o_ol_cnt) "},
      {"a carrier set on an undelivered order",
       {"update orders set o_carrier_id = 3 where o_w_id = 1 and o_d_id = 8 and o_id = 3000"},
       {5, 11},
       "order 1/8/3000: o_carrier_id 3 and a new_orders row"},
      {"a stray new order, above every window",
       {"insert into new_orders values (99999, 5, 1)"},
       {2, 3, 5, 11},
       ", max(no_o_id) 99999"},
      {"o_ol_cnt moved between two orders",
       {"update orders set o_ol_cnt = o_ol_cnt + 1 where o_w_id = 1 and o_d_id = 3 and o_id = 2950",
        "update orders set o_ol_cnt = o_ol_cnt - 1 where o_w_id = 1 and o_d_id = 3 and o_id = "
        "2951"},
       {6},
       "order 1/3/2950: o_ol_cnt 11, 10 order lines"},
      {"a delivered line made undelivered",
       {"update order_line set ol_delivery_d = NULL where ol_w_id = 1 and ol_d_id = {D} and "
        "ol_o_id = {O} and ol_number = 1"},
       {7, 12},
       " lines without ol_delivery_d"},
      {"a duplicated history row",
       {"insert into history select * from history where h_c_id = 5 and h_c_d_id = 2 limit 1"},
       {8, 9, 10},
       "warehouse 1: w_ytd up "},
      {"a customer's balance + 100",
       {"update customer set c_balance = c_balance + 100 where c_w_id = 1 and c_d_id = 2 and "
        "c_id = 9"},
       {10, 12},
       "customer 1/2/9: c_balance changed by "},
      {"a delivery that did not credit its customer",
       {"update customer set c_balance = c_balance - (select sum(ol_amount) from order_line where "
        "ol_w_id = 1 and ol_d_id = {D} and ol_o_id = {O}), c_delivery_cnt = c_delivery_cnt - 1 "
        "where c_w_id = 1 and c_d_id = {D} and c_id = (select o_c_id from orders where o_w_id = 1 "
        "and o_d_id = {D} and o_id = {O})"},
       {10, 12, DELIVERIES_CHECK},
       "c_balance changed by "},
      {"an order's delivery undone but for its carrier",
       {"insert into new_orders values ({O}, {D}, 1)"},
       {3, 5, 11},
       "new orders "},
      {"a stock quantity off by one",
       {"update stock set s_quantity = s_quantity - 1 where s_w_id = 1 and s_i_id = 5"},
       {STOCK_CHECK},
       "stock 1/5: "},
      {"a stock row's order count lost",
       {"update stock set s_order_cnt = s_order_cnt - 1 where s_w_id = 1 and s_order_cnt > 0 and "
        "s_i_id = (select min(s_i_id) from stock where s_w_id = 1 and s_order_cnt > 0)"},
       {STOCK_CHECK},
       "s_order_cnt up "},
      {"a delivery counted twice",
       {"update customer set c_delivery_cnt = c_delivery_cnt + 1 where c_w_id = 1 and c_d_id = 1 "
        "and c_id = 3"},
       {DELIVERIES_CHECK},
       "customer 1/1/3: c_delivery_cnt up 1, 0 orders delivered"},
  };
  // One run; each breakage is made inside a transaction that the check's own session sees, and
  // rolled back after it.
  LoadedServer server;
  ASSERT_TRUE(server.ok()) << server.error();
  run_some(server);
  ASSERT_TRUE(check(server, SqlMode::STANDARD).passed())
      << check(server, SqlMode::STANDARD).report();
  std::string order = delivered_order(server);
  ASSERT_NE(order.find('|'), std::string::npos) << order;
  std::string d = order.substr(0, order.find('|'));
  std::string o = order.substr(order.find('|') + 1);
  o.pop_back();  // the line end
  std::unique_ptr<Session> session = server.connect();
  for (const Breakage& c : CASES) {
    common::Status begun = session->execute("begin");
    ASSERT_TRUE(begun.ok()) << begun.message();
    for (const std::string& sql : c.sql) {
      common::Status broken = session->execute(expand(sql, d, o));
      ASSERT_TRUE(broken.ok()) << c.name << ": " << broken.message();
    }
    for (SqlMode mode : {SqlMode::STANDARD, SqlMode::BASIC}) {
      CheckResult result;
      common::Status checked = run_check(*session, mode, 1, result);
      ASSERT_TRUE(checked.ok()) << checked.message();
      EXPECT_EQ(failing(result), c.failing) << c.name << ":\n" << result.report();
      ConditionResult& first = result.condition(*c.failing.begin());
      EXPECT_NE(first.first.find(c.first), std::string::npos) << c.name << ": " << first.first;
    }
    common::Status rolled_back = session->execute("rollback");
    ASSERT_TRUE(rolled_back.ok()) << rolled_back.message();
  }
  EXPECT_TRUE(check(server, SqlMode::BASIC).passed()) << check(server, SqlMode::BASIC).report();
}

TEST(Check, ReportNamesTheFailingDistrictsAndTheFirstRow) {
  CheckResult result;
  for (int n = 1; n <= DELIVERIES_CHECK; ++n) result.conditions.push_back({n, {}, "", true});
  result.condition(2).failing = {"1/3", "2/7"};
  result.condition(2).first = "district 1/3: d_next_o_id 3005, max(o_id) 3000, max(no_o_id) 3000";
  result.condition(STOCK_CHECK).checked = false;
  EXPECT_FALSE(result.passed());
  EXPECT_NE(result.report().find(
                "condition 2 (D_NEXT_O_ID - 1 = max(O_ID) = max(NO_O_ID)): FAILED in district "
                "1/3, 2/7; first: district 1/3: d_next_o_id 3005, max(o_id) 3000, max(no_o_id) "
                "3000\n"),
            std::string::npos)
      << result.report();
  EXPECT_NE(result.report().find("stock check (S_YTD, S_ORDER_CNT and S_QUANTITY follow the new "
                                 "ORDER_LINE): NOT CHECKED (the load recorded no start state)\n"),
            std::string::npos)
      << result.report();
}

}  // namespace
}  // namespace tpcc
