// Every transaction's statements and effects on refserver (SQLite) with a small population, in
// both SQL modes; the intended rollback; the retry on an error reply against the stand-in server;
// and the same database after the same run in both modes.
#include "tpcc/transactions.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>

#include "testserver/stand_in_server.h"
#include "tpcc/run.h"
#include "tpcc/testing/fake_run_clock.h"
#include "tpcc/testing/loaded_server.h"

namespace tpcc {
namespace {

// The last test indexes this array, so dumps[0] there is the standard run and dumps[1] the basic
// one; the other users only loop over it.
const SqlMode MODES[] = {SqlMode::STANDARD, SqlMode::BASIC};
const char* mode_name(SqlMode mode) { return mode == SqlMode::BASIC ? "basic" : "standard"; }

// What basic mode must never send.
void expect_basic_sql(const std::vector<std::string>& log) {
  // These are plain, case-sensitive substrings, in lower case like the statements they are matched
  // against. The spaces around the short words keep " or " and " in (" from matching inside a
  // longer name, and "stock, " and "order_line, " catch a join written as a comma list of tables.
  const char* const FORBIDDEN[] = {"order by", "limit",    "min(",   "max(",    "count(",
                                   "sum(",     "distinct", ">=",     "<=",      " or ",
                                   " case ",   " in (",    " join ", "stock, ", "order_line, "};
  for (const std::string& sql : log) {
    for (const char* word : FORBIDDEN) {
      EXPECT_EQ(sql.find(word), std::string::npos) << "basic mode sent " << word << ": " << sql;
    }
  }
}

// One transaction runner on its own freshly loaded server, so each test starts from the same
// population. Members are built in declaration order, and that order matters: session needs
// server, and tx binds to *session and hints, which must outlive it. log is declared last but
// exists by the time the constructor body hands its address to the session.
struct Fixture {
  explicit Fixture(SqlMode mode) : session(server.connect()), tx(*session, mode, hints) {
    session->set_log(&log);
  }
  LoadedServer server;
  std::unique_ptr<Session> session;
  DeliveryHints hints;
  Transactions tx;
  std::vector<std::string> log;
};

// A New-Order for customer 7 of district 4 in warehouse 1, with five lines that are all supplied
// by that warehouse. Item 5 appears in two lines on purpose, so that a test can see both stock
// updates add up.
NewOrderInput an_order(bool rollback) {
  NewOrderInput in{1,        4,
                   7,        {{5, 1, 3}, {9, 1, 2}, {5, 1, 1}, {700, 1, 10}, {2, 1, 4}},
                   rollback, "2026-03-04 05:06:07"};
  // The population's items are numbered up to 1000, so 1001 is not found. It replaces the last
  // line's item, which means the four lines before it refer to items that exist.
  if (rollback) in.lines.back().i_id = 1001;
  return in;
}

// The district's next order number is 3001 in the population, so the new order takes 3001 and
// leaves 3002 behind. Each mode gets its own fixture, which is why the same numbers hold for both.
TEST(Transactions, NewOrderInsertsTheOrderAndUpdatesStock) {
  for (SqlMode mode : MODES) {
    Fixture f(mode);
    ASSERT_TRUE(f.server.ok()) << f.server.error();
    std::string ytd_before =
        f.server.value("select s_ytd from stock where s_w_id = 1 and s_i_id = 5");
    TxResult result = f.tx.new_order(an_order(false));
    ASSERT_EQ(result.kind, TxResult::COMMITTED) << result.failure;
    EXPECT_EQ(f.server.value("select d_next_o_id from district where d_w_id = 1 and d_id = 4"),
              "3002");
    // The carrier is 0 because the order is not delivered yet, the line count is 5, and the last 1
    // says that all lines are supplied by the home warehouse.
    EXPECT_EQ(f.server.rows("select o_c_id, o_entry_d, o_carrier_id, o_ol_cnt, o_all_local from "
                            "orders where o_w_id = 1 and o_d_id = 4 and o_id = 3001"),
              "7|2026-03-04 05:06:07|0|5|1\n");
    EXPECT_EQ(
        f.server.value("select count(*) from new_orders where no_d_id = 4 and no_o_id = 3001"),
        "1");
    EXPECT_EQ(
        f.server.value("select count(*) from order_line where ol_d_id = 4 and ol_o_id = 3001"),
        "5");
    // Item 5 is ordered twice: 3 + 1 more of it in s_ytd, two more orders.
    EXPECT_EQ(std::stod(f.server.value("select s_ytd from stock where s_w_id = 1 and s_i_id = 5")),
              std::stod(ytd_before) + 4);
    EXPECT_EQ(f.server.value("select s_order_cnt from stock where s_w_id = 1 and s_i_id = 5"), "2");
    EXPECT_EQ(f.log.front(), "begin");
    EXPECT_EQ(f.log.back(), "commit");
    // Per line: the item, the stock's update and read (basic: its lock-taking update, the
    // quantity's read and its write, then the read), the order line.
    EXPECT_EQ(f.log.size(), 2u + 6u + (mode == SqlMode::BASIC ? 6u : 4u) * 5u) << mode_name(mode);
    if (mode == SqlMode::BASIC) expect_basic_sql(f.log);
  }
}

TEST(Transactions, TheUnusedItemRollsTheOrderBack) {
  Fixture f(SqlMode::STANDARD);
  ASSERT_TRUE(f.server.ok()) << f.server.error();
  TxResult result = f.tx.new_order(an_order(true));
  EXPECT_EQ(result.kind, TxResult::ROLLED_BACK) << result.failure;
  EXPECT_EQ(f.log.back(), "rollback");
  // The statement just before the rollback is the lookup of the unused item, so nothing else is
  // sent once that lookup finds no row.
  EXPECT_EQ(f.log[f.log.size() - 2], "select i_price, i_name, i_data from item where i_id = 1001");
  EXPECT_EQ(f.server.value("select d_next_o_id from district where d_w_id = 1 and d_id = 4"),
            "3001");
  // These are the population's own counts: ten districts with 100 orders each, and ten lines per
  // order. Together with the unchanged next order number and the zero stock counts they show that
  // the rollback left no trace.
  EXPECT_EQ(f.server.value("select count(*) from orders"), "1000");
  EXPECT_EQ(f.server.value("select count(*) from order_line"), "10000");
  EXPECT_EQ(f.server.value("select sum(s_order_cnt) from stock"), "0");
}

// The amount of 123.45 moves each total by a known step: the warehouse and district go from
// 3000.50 to 3123.95, the customer's balance from 10.50 to -112.95, and the customer's paid total
// from 10.50 to 133.95. Choosing the customer by number or by name must lead to the same row.
TEST(Transactions, PaymentMovesTheAmount) {
  for (SqlMode mode : MODES) {
    for (bool by_name : {false, true}) {
      Fixture f(mode);
      ASSERT_TRUE(f.server.ok()) << f.server.error();
      // Customer 12's last name is name number 11.
      PaymentInput in{};
      in.w_id = 1;
      in.d_id = 2;
      in.c_w_id = 1;
      // The customer's district differs from the paying district 2, so swapping the two would show
      // in the district total, the customer row or the history row.
      in.c_d_id = 3;
      in.customer.by_name = by_name;
      in.customer.c_id = 12;
      in.customer.c_last = last_name(11);
      in.amount_cents = 12345;
      in.date = "2026-03-04 05:06:07";
      TxResult result = f.tx.payment(in);
      ASSERT_EQ(result.kind, TxResult::COMMITTED) << result.failure;
      EXPECT_EQ(f.server.value("select w_ytd from warehouse where w_id = 1"), "3123.95");
      EXPECT_EQ(f.server.value("select d_ytd from district where d_w_id = 1 and d_id = 2"),
                "3123.95");
      EXPECT_EQ(f.server.rows("select c_balance, c_ytd_payment, c_payment_cnt from customer "
                              "where c_w_id = 1 and c_d_id = 3 and c_id = 12"),
                "-112.95|133.95|2\n");
      // The filter on the amount picks out the row this payment wrote, as the loaded history rows
      // have smaller amounts.
      EXPECT_EQ(f.server.rows("select h_c_id, h_c_d_id, h_d_id, h_date, h_amount from history "
                              "where h_amount > 100"),
                "12|3|2|2026-03-04 05:06:07|123.45\n");
      if (mode == SqlMode::BASIC) expect_basic_sql(f.log);
      bool sorted = std::any_of(f.log.begin(), f.log.end(), [](const std::string& sql) {
        return sql.find("order by c_first") != std::string::npos;
      });
      // The sort by first name may be sent only when standard mode looks a customer up by name.
      // Basic mode has to order the names itself, and a lookup by number needs no order.
      EXPECT_EQ(sorted, by_name && mode == SqlMode::STANDARD);
    }
  }
}

TEST(Transactions, OrderStatusDeliveryAndStockLevel) {
  for (SqlMode mode : MODES) {
    Fixture f(mode);
    ASSERT_TRUE(f.server.ok()) << f.server.error();
    // A customer with an order in the population: the customer of order 2950 in district 5.
    int c_id = std::stoi(f.server.value(
        "select o_c_id from orders where o_w_id = 1 and o_d_id = 5 and o_c_id < 101 limit 1"));
    // The customer was picked from the orders table, with a number below 101 because the
    // population keeps only customers 1 to 100. Having an order guarantees that the transaction
    // gets as far as reading order lines, which the next check looks for.
    TxResult status = f.tx.order_status({1, 5, {false, c_id, ""}});
    ASSERT_EQ(status.kind, TxResult::COMMITTED) << status.failure;
    EXPECT_NE(std::find_if(f.log.begin(), f.log.end(),
                           [](const std::string& sql) {
                             // Calling rfind with position 0 can match only at the start, so this
                             // is a prefix test.
                             return sql.rfind("select ol_i_id, ol_supply_w_id", 0) == 0;
                           }),
              f.log.end())
        << mode_name(mode);

    // Order 2901 is the oldest undelivered one in district 3, so its customer is the one the
    // delivery below will credit. The balance has to be read before the delivery runs.
    int customer = std::stoi(f.server.value(
        "select o_c_id from orders where o_w_id = 1 and o_d_id = 3 and o_id = 2901"));
    std::string balance = f.server.value(
        "select c_balance from customer where c_w_id = 1 and "
        "c_d_id = 3 and c_id = " +
        std::to_string(customer));
    TxResult delivery = f.tx.delivery({1, 7, "2026-03-04 05:06:07"});
    ASSERT_EQ(delivery.kind, TxResult::COMMITTED) << delivery.failure;
    // The delivery takes one order from each of the ten districts, so 1000 new orders become 990
    // and the oldest in district 3 moves from 2901 to 2902. Ten orders of ten lines give the 100
    // stamped lines checked further down.
    EXPECT_EQ(f.server.value("select count(*) from new_orders"), "990");
    EXPECT_EQ(f.server.value("select min(no_o_id) from new_orders where no_d_id = 3"), "2902");
    EXPECT_EQ(f.server.rows("select o_carrier_id from orders where o_d_id = 3 and o_id = 2901"),
              "7\n");
    EXPECT_EQ(f.server.value("select count(*) from order_line where ol_delivery_d = "
                             "'2026-03-04 05:06:07'"),
              "100");
    if (customer <= 100) {  // the subset keeps customers 1 to 100 only
      EXPECT_EQ(std::stod(f.server.value("select c_balance from customer where c_w_id = 1 and "
                                         "c_d_id = 3 and c_id = " +
                                         std::to_string(customer))),
                std::stod(balance) + 5.0);  // ten lines of 0.5
    }
    TxResult stock = f.tx.stock_level({1, 5, 15});
    ASSERT_EQ(stock.kind, TxResult::COMMITTED) << stock.failure;
    if (mode == SqlMode::BASIC) {
      expect_basic_sql(f.log);
    } else {
      // The last statement in the log is the commit, so the one before it is the query that does
      // the counting.
      EXPECT_NE(f.log[f.log.size() - 2].find("count(distinct s_i_id)"), std::string::npos);
    }
  }
}

TEST(Retries, AnErrorReplyIsRolledBackAndRetriedWithTheSameInputs) {
  testserver::TestServer server;
  testserver::ServerScript script;
  // The reply is keyed by the whole statement text and is given each time that statement arrives,
  // so every attempt fails at the same point, right after begin.
  script.replies["select w_tax from warehouse where w_id = 1"] =
      "ABORTED: transaction rolled back: a test conflict\n";
  ASSERT_TRUE(server.start_unix(testserver::unique_socket_path("tpcc"), script).ok())
      << server.error();
  ReplyRules rules;
  std::unique_ptr<ReplyReader> reader = make_refserver_reader();
  Session session(rules, *reader);
  dbclient::ServerAddress address;
  address.unix_socket_path = server.unix_path();
  common::Status opened = session.open(address);
  ASSERT_TRUE(opened.ok()) << opened.message();
  DeliveryHints hints;
  Transactions tx(session, SqlMode::STANDARD, hints);
  NewOrderInput in = an_order(false);
  std::vector<std::string> aborts;
  // The lambda captures the input by reference and never changes it, so each attempt runs the same
  // order.
  Attempts attempts = run_with_retries([&] { return tx.new_order(in); }, MAX_RETRIES,
                                       [&](const TxResult& r) {
                                         aborts.push_back(r.failure);
                                         return true;
                                       });
  EXPECT_EQ(attempts.result.kind, TxResult::ERROR_REPLY);
  EXPECT_EQ(attempts.retries, 10);
  // The callback sees each failed attempt, including the one after which no retry is left: one
  // first try and 10 retries make 11. Each attempt sends begin, the select and rollback, hence the
  // 33 statements below.
  ASSERT_EQ(aborts.size(), 11u);
  EXPECT_EQ(first_words(aborts[0]), "ABORTED: transaction rolled back: a test conflict");
  ASSERT_TRUE(server.wait_for_statements(33));
  std::vector<std::string> sent = server.statements(1);
  ASSERT_EQ(sent.size(), 33u);
  for (size_t i = 0; i < sent.size(); i += 3) {
    EXPECT_EQ(sent[i], "begin");
    EXPECT_EQ(sent[i + 1], "select w_tax from warehouse where w_id = 1");
    EXPECT_EQ(sent[i + 2], "rollback");
  }
}

// The first two calls fail with an error reply and the third ends with the kind under test. So
// there are three calls and two retries, and the callback runs twice: it is not told about the
// final result, not even a BROKEN one.
TEST(Retries, StopAtTheFirstSuccessOrIntendedRollback) {
  for (TxResult::Kind last : {TxResult::COMMITTED, TxResult::ROLLED_BACK, TxResult::BROKEN}) {
    int calls = 0;
    int aborts = 0;
    Attempts attempts = run_with_retries(
        [&] {
          ++calls;
          return calls <= 2 ? TxResult{TxResult::ERROR_REPLY, "ERROR: x"} : TxResult{last, ""};
        },
        MAX_RETRIES, [&](const TxResult&) { return ++aborts > 0; });
    EXPECT_EQ(attempts.result.kind, last);
    EXPECT_EQ(attempts.retries, 2);
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(aborts, 2);
  }
}

// Every table's rows in key order, read straight from the database file.
std::string dump(const std::string& database) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    // SQLite can hand back a handle even when opening fails, and it has to be closed; closing a
    // null handle does nothing. The short message returned here cannot pass the caller's size
    // check as a real dump.
    sqlite3_close(db);
    return "cannot open " + database;
  }
  std::string text;
  for (const char* table : {"warehouse", "district", "customer", "history", "new_orders", "orders",
                            "order_line", "item", "stock"}) {
    sqlite3_stmt* statement = nullptr;
    // The numbers are column positions. Sorting keeps the text from depending on the order in
    // which the tables happen to be stored; tables keyed by their first column need only that one.
    std::string sql = std::string("select * from ") + table + " order by 1, 2, 3, 4, 5";
    if (std::string(table) == "warehouse" || std::string(table) == "item") {
      sql = std::string("select * from ") + table + " order by 1";
    }
    // This table has just three columns, and SQLite rejects a sort position beyond the last
    // column.
    if (std::string(table) == "new_orders") sql = "select * from new_orders order by 1, 2, 3";
    sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr);
    text += std::string("== ") + table + "\n";
    while (sqlite3_step(statement) == SQLITE_ROW) {
      for (int i = 0; i < sqlite3_column_count(statement); ++i) {
        // The pointer is null for an SQL NULL and otherwise stays valid only until the statement
        // moves on, so the text is copied into a string at once.
        const unsigned char* bytes = sqlite3_column_text(statement, i);
        std::string value = bytes ? reinterpret_cast<const char*>(bytes) : "NULL";
        // The load's own stamps are the time datagen's writers ran, which differs between the
        // two populations; the run's are fixed.
        bool stamp = value.size() == 19 && value[4] == '-' && value[13] == ':';
        // Only the load's stamps are masked. The run's fixed stamp stays in the text, so a date
        // that one mode failed to write still shows up as a difference.
        if (stamp && value != "2026-03-04 05:06:07") value = "T";
        if (i > 0) text += '|';
        text += value;
      }
      text += "\n";
    }
    sqlite3_finalize(statement);
  }
  sqlite3_close(db);
  return text;
}

// Each mode runs on its own freshly loaded server with the same generator seed and a fixed clock,
// so both receive the same inputs in the same order. Any difference between the dumps then comes
// from the SQL mode.
TEST(SqlModes, StandardAndBasicLeaveTheSameDatabase) {
  std::string dumps[2];
  for (int m = 0; m < 2; ++m) {
    LoadedServer server;
    ASSERT_TRUE(server.ok()) << server.error();
    std::unique_ptr<Session> session = server.connect();
    std::unique_ptr<Session> reader = server.connect();
    Scale scale;
    ASSERT_TRUE(read_scale(*reader, scale).ok());
    ASSERT_EQ(scale.items, 1000);
    ASSERT_EQ(scale.customers, 100);
    ASSERT_EQ(scale.warehouses, 1);
    DeliveryHints hints;
    Transactions tx(*session, MODES[m], hints);
    // One generator, seeded with 5, serves all three runs below, so each run continues its
    // sequence instead of repeating the first one's inputs.
    InputGenerator inputs(scale, 5, [] { return std::string("2026-03-04 05:06:07"); });
    const int MIX[TX_TYPES] = {30, 30, 10, 20, 10};  // more deliveries than usual
    for (int d = 1; d <= 3; ++d) {
      common::Status ran = run_transactions(tx, inputs, MixDeck(MIX), 1, d, 50);
      ASSERT_TRUE(ran.ok()) << ran.message();
    }
    // The dump is taken inside the loop because the server, which owns the database path, is
    // destroyed at the end of each pass.
    dumps[m] = dump(server.database_path());
  }
  // Two empty dumps or two error messages could also be equal. The size and the search for the
  // run's stamp make sure that the tables were read and that the run wrote to them.
  EXPECT_GT(dumps[0].size(), 1000000u);
  EXPECT_NE(dumps[0].find("2026-03-04 05:06:07"), std::string::npos);
  // Comparing inside EXPECT_TRUE keeps a failure from printing both dumps, each over a million
  // characters long.
  EXPECT_TRUE(dumps[0] == dumps[1]) << "standard and basic runs left different databases";
}

}  // namespace
}  // namespace tpcc
