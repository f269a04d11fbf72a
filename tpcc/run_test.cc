// The run's counts and exits: every transaction counted once (committed, rolled back or failed)
// and every abort once (retried or failed); a server without the tables ends the run before it
// starts; transactions that fail after their retries are counted and named; replies that are
// short, late or come in two pieces are reported, never read past. The faults are planted in the
// stand-in server.
#include "tpcc/run.h"

#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <thread>

#include "testserver/stand_in_server.h"
#include "tpcc/tpcc_random.h"

namespace tpcc {
namespace {

TEST(RunStats, EachTransactionAndEachAbortCountsOnce) {
  RunStats stats(10);
  auto done = [&](double end_s, Ending ending, int aborts) {
    stats.finished({end_s, 5, TxType::NEW_ORDER, ending,
                    std::vector<std::string>(static_cast<size_t>(aborts), "ERROR: x"), 0});
  };
  done(1, Ending::COMMITTED, 0);
  done(2, Ending::COMMITTED, 3);    // committed at its fourth attempt
  done(3, Ending::ROLLED_BACK, 1);  // the intended rollback, after one abort
  done(4, Ending::FAILED, 11);      // every attempt aborted
  done(-1, Ending::FAILED, 11);     // in the warm-up: not in the figures, but in the run
  done(11, Ending::COMMITTED, 2);   // after the measured period
  Summary s = stats.summary(10, 1);
  const TxFigures& f = s.tx[0];
  EXPECT_EQ(f.committed, 2);
  EXPECT_EQ(f.rollbacks, 1);
  EXPECT_EQ(f.failed, 1);
  EXPECT_EQ(f.count, f.committed + f.rollbacks);
  EXPECT_EQ(f.aborts, 3 + 1 + 11);
  EXPECT_EQ(f.retries, 3 + 1 + 10);
  EXPECT_EQ(f.aborts, f.retries + f.failed);
  EXPECT_EQ(s.aborts_by_reply.at("ERROR: x"), f.aborts);
  EXPECT_EQ(stats.failed_in_run(), 2);
}

TEST(RunStats, IntervalsHoldWhatEndedInThemWarmUpIncluded) {
  RunStats stats(2);
  stats.finished({-0.5, 4, TxType::PAYMENT, Ending::COMMITTED, {"ERROR: x"}, 0});
  stats.finished({0.5, 10, TxType::NEW_ORDER, Ending::COMMITTED, {}, 0});
  stats.finished({0.7, 30, TxType::NEW_ORDER, Ending::FAILED, {"E", "E"}, 0});
  stats.finished({1.5, 20, TxType::DELIVERY, Ending::COMMITTED, {}, 0});
  IntervalFigures warmup = stats.interval(-1, 0);
  EXPECT_TRUE(warmup.warmup);
  EXPECT_EQ(warmup.counts[1], 1);
  EXPECT_EQ(warmup.aborts, 1);
  Summary s = stats.summary(2, 1);
  ASSERT_EQ(s.intervals.size(), 2u);
  EXPECT_FALSE(s.intervals[0].warmup);
  EXPECT_EQ(s.intervals[0].counts[0], 1);  // the failed one is no completion
  EXPECT_EQ(s.intervals[0].aborts, 2);
  EXPECT_EQ(s.intervals[0].latency_ms.p90, 10);
  EXPECT_EQ(s.intervals[1].counts[3], 1);
  EXPECT_EQ(s.intervals[1].type_latency[3].p99, 20);
  EXPECT_EQ(s.tx[1].count, 0);  // the warm-up's Payment is not in the figures
}

// A stand-in that holds one warehouse of a small population: the scale queries are answered,
// every other statement is echoed, so that each query finds no row.
testserver::ServerScript one_warehouse() {
  testserver::ServerScript script;
  script.replies["select w_id from warehouse where w_id > 0 and w_id < 1001"] = "w_id\n1\n";
  script.replies["select items, customers from tpcc_scale"] = "items|customers\n10|10\n";
  return script;
}

struct StandIn {
  explicit StandIn(const testserver::ServerScript& script) {
    started = server.start_unix(testserver::unique_socket_path("tpccrun"), script);
    options.address.unix_socket_path = server.unix_path();
    options.terminals = 1;
    options.duration_s = 0.5;
  }
  common::Status run() {
    return run_benchmark(options, warehouses, rules, *reader, nullptr, summary, scale);
  }
  testserver::TestServer server;
  common::Status started;
  RunOptions options;
  int warehouses = WAREHOUSES_NOT_GIVEN;
  ReplyRules rules;
  std::unique_ptr<ReplyReader> reader = make_refserver_reader();
  Summary summary;
  Scale scale;
};

// The terminals of the parts of one run never share a number, so never a stream, whatever the
// terminals each part runs; a whole run's terminal t has number t; and each part's terminals are
// at home in its own warehouses only.
TEST(Run, TerminalsOfThePartsOfARunShareNoStream) {
  const int WAREHOUSES = 7;
  for (int parts : {0, 1, 2, 3, 7}) {
    std::set<uint64_t> numbers;
    std::set<uint64_t> seeds;
    size_t terminals = 0;
    std::set<int> homes;
    for (int part = parts == 0 ? 0 : 1; part <= parts; ++part) {
      RunOptions options;
      options.part = part;
      options.parts = parts;
      HomeWarehouses home = home_warehouses(options, WAREHOUSES);
      ASSERT_GT(home.count, 0) << part << "/" << parts;
      int count = MAX_TERMINALS - 37 * part;  // more than MAX_TERMINALS in all, and unequal
      for (int t = 0; t < count; ++t) {
        uint64_t number = home.terminal_number(t);
        if (parts == 0) {
          EXPECT_EQ(number, static_cast<uint64_t>(t));
        }
        numbers.insert(number);
        seeds.insert(stream_seed(1, 2 * number));
        seeds.insert(stream_seed(1, 2 * number + 1));
        ++terminals;
      }
      for (int w = home.first; w < home.first + home.count; ++w) {
        EXPECT_TRUE(homes.insert(w).second) << "warehouse " << w << " in two parts";
      }
    }
    EXPECT_EQ(numbers.size(), terminals) << parts;
    EXPECT_EQ(seeds.size(), 2 * terminals) << parts;
    EXPECT_EQ(homes.size(), static_cast<size_t>(WAREHOUSES)) << parts;
  }
  RunOptions too_many;
  too_many.part = 1;
  too_many.parts = 8;
  EXPECT_EQ(home_warehouses(too_many, WAREHOUSES).count, 0);
}

TEST(Run, WithoutTheTablesFailsAtOnce) {
  testserver::ServerScript script;
  script.replies["select w_id from warehouse where w_id > 0 and w_id < 1001"] =
      "ERROR: no such table: warehouse\n";
  StandIn stand_in(script);
  ASSERT_TRUE(stand_in.started.ok()) << stand_in.started.message();
  stand_in.options.duration_s = 30;
  auto start = std::chrono::steady_clock::now();
  common::Status ran = stand_in.run();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_EQ(ran.message(),
            "the server has no TPC-C tables (load them with tpcc load): select w_id from "
            "warehouse where w_id > 0 and w_id < 1001: ERROR: no such table: warehouse");
  EXPECT_EQ(stand_in.server.connections_accepted(), 1);
}

// Ten terminals per warehouse over more than 100 warehouses are more than a driver runs.
TEST(Run, MoreDefaultTerminalsThanADriverRunsFailAtOnce) {
  testserver::ServerScript script = one_warehouse();
  script.replies["select w_id from warehouse where w_id > 0 and w_id < 1001"] = "w_id\n101\n";
  StandIn stand_in(script);
  ASSERT_TRUE(stand_in.started.ok()) << stand_in.started.message();
  stand_in.options.terminals = 0;
  EXPECT_EQ(stand_in.run().message(),
            "10 terminals per warehouse of 101 are more than the 1000 a driver runs: give "
            "--terminals, or run in parts (--part K/N) on several drivers");
  EXPECT_EQ(stand_in.server.connections_accepted(), 1);
}

// A part's default is 10 per warehouse of the part: 1/2 of 300 warehouses has 150.
TEST(Run, APartsDefaultTerminalsAreTenPerWarehouseOfThePart) {
  testserver::ServerScript script = one_warehouse();
  script.replies["select w_id from warehouse where w_id > 0 and w_id < 1001"] = "w_id\n300\n";
  StandIn stand_in(script);
  ASSERT_TRUE(stand_in.started.ok()) << stand_in.started.message();
  stand_in.options.terminals = 0;
  stand_in.options.parts = 2;
  stand_in.options.part = 1;
  EXPECT_EQ(stand_in.run().message(),
            "10 terminals per warehouse of 150 are more than the 1000 a driver runs: give "
            "--terminals, or run in parts (--part K/N) on several drivers");
}

TEST(Run, MoreWarehousesThanTheServerHoldsFailsAtOnce) {
  StandIn stand_in(one_warehouse());
  ASSERT_TRUE(stand_in.started.ok()) << stand_in.started.message();
  stand_in.warehouses = 3;
  EXPECT_EQ(stand_in.run().message(), "--warehouses 3, but the server holds warehouses 1 to 1");
}

TEST(Run, TransactionsThatFailAfterTheirRetriesAreCountedAndNamed) {
  StandIn stand_in(one_warehouse());
  ASSERT_TRUE(stand_in.started.ok()) << stand_in.started.message();
  // Eleven attempts and their waits take at most 2.05 s: the first transaction fails in the run.
  stand_in.options.duration_s = 2.5;
  common::Status ran = stand_in.run();
  ASSERT_TRUE(ran.ok()) << ran.message();
  const Summary& s = stand_in.summary;
  EXPECT_GT(s.failed_in_run, 0);
  long long failed = 0;
  for (const TxFigures& f : s.tx) {
    EXPECT_EQ(f.count, 0);
    EXPECT_EQ(f.aborts, f.retries + f.failed);
    EXPECT_EQ(f.retries, MAX_RETRIES * f.failed);
    failed += f.failed;
  }
  EXPECT_LE(failed, s.failed_in_run);
  EXPECT_NE(s.first_failure.find(": no row: select "), std::string::npos) << s.first_failure;
}

// A session on a stand-in with the given script.
struct Link {
  explicit Link(const testserver::ServerScript& script, int64_t reply_timeout_ms = 30000) {
    started = server.start_unix(testserver::unique_socket_path("tpccses"), script);
    rules.reply_timeout_ms = reply_timeout_ms;
    dbclient::ServerAddress address;
    address.unix_socket_path = server.unix_path();
    if (started.ok()) started = session.open(address);
  }
  testserver::TestServer server;
  common::Status started;
  ReplyRules rules;
  std::unique_ptr<ReplyReader> reader = make_refserver_reader();
  Session session{rules, *reader};
};

TEST(Session, ARowOfTheWrongWidthIsAnAbortNeverReadPast) {
  testserver::ServerScript script;
  script.replies["select w_tax from warehouse where w_id = 1"] = "w_tax\n0.1\n";
  // The district's row without d_next_o_id: the transaction reads the second field.
  script.replies["select d_tax, d_next_o_id from district where d_w_id = 1 and d_id = 4"] =
      "d_tax\n0.1\n";
  Link link(script);
  ASSERT_TRUE(link.started.ok()) << link.started.message();
  DeliveryHints hints;
  Transactions tx(link.session, SqlMode::STANDARD, hints);
  NewOrderInput in{1, 4, 7, {{5, 1, 3}}, false, "2026-03-04 05:06:07"};
  TxResult result = tx.new_order(in);
  EXPECT_EQ(result.kind, TxResult::ERROR_REPLY);
  EXPECT_EQ(result.failure,
            "a reply of 1 field where 2 were asked for to 'select d_tax, d_next_o_id from "
            "district where d_w_id = 1 and...': 'd_tax\\n0.1\\n'");
  common::Result<std::vector<Row>> rows = link.session.query("select a, b, c from t");  // the echo
  ASSERT_TRUE(rows.ok()) << rows.status().message();
  EXPECT_TRUE(rows->empty());
}

TEST(Transactions, BeginIsTheStatementGiven) {
  Link link(testserver::ServerScript{});
  ASSERT_TRUE(link.started.ok()) << link.started.message();
  DeliveryHints hints;
  Transactions tx(link.session, SqlMode::STANDARD, hints);
  tx.set_begin("begin isolation level serializable");
  EXPECT_EQ(tx.stock_level({1, 2, 15}).kind, TxResult::ERROR_REPLY);  // the echo has no rows
  ASSERT_TRUE(link.server.wait_for_statements(3));
  EXPECT_EQ(link.server.statements(1),
            (std::vector<std::string>{"begin isolation level serializable",
                                      "select d_next_o_id from district where d_w_id = 1 and "
                                      "d_id = 2",
                                      "rollback"}));
}

TEST(Session, ReplyWidthsAreTheSelectLists) {
  EXPECT_EQ(select_width("select a from t"), 1u);
  EXPECT_EQ(select_width("select a, count(distinct b), max(c, d) from t where x = 1"), 3u);
  EXPECT_EQ(select_width("select * from t"), 0u);
  EXPECT_EQ(select_width("update t set a = 1"), 0u);
}

TEST(Session, ASilentServerIsGivenUpAfterTheReplyTimeout) {
  testserver::ServerScript script;
  script.silent.insert("begin");
  Link link(script, 200);
  ASSERT_TRUE(link.started.ok()) << link.started.message();
  auto start = std::chrono::steady_clock::now();
  common::Status begun = link.session.execute("begin");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
  EXPECT_TRUE(begun.is_timed_out()) << common::kind_name(begun.kind());
  EXPECT_EQ(begun.message(), "no reply within 200 ms to 'begin'");
}

TEST(Session, TheRestOfAReplyInTwoPiecesIsReported) {
  testserver::ServerScript script;
  script.replies["select w_tax from warehouse where w_id = 1"] = "w_tax\n0.1\n";
  script.split_at = 6;
  script.split_pause_ms = 20;
  Link link(script);
  ASSERT_TRUE(link.started.ok()) << link.started.message();
  (void)link.session.query("select w_tax from warehouse where w_id = 1");
  ASSERT_TRUE(link.server.wait_for_statements(1));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  common::Status committed = link.session.execute("commit");
  EXPECT_TRUE(committed.is_failed()) << common::kind_name(committed.kind());
  EXPECT_EQ(committed.message(),
            "unexpected bytes from the server after 'select w_tax from warehouse where w_id = 1': "
            "'0.1\\n'");
}

TEST(Run, AServerThatStopsAnsweringEndsTheRun) {
  testserver::ServerScript script = one_warehouse();
  script.silent.insert("begin");
  StandIn stand_in(script);
  ASSERT_TRUE(stand_in.started.ok()) << stand_in.started.message();
  stand_in.rules.reply_timeout_ms = 300;
  stand_in.options.duration_s = 30;
  auto start = std::chrono::steady_clock::now();
  common::Status ran = stand_in.run();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_EQ(ran.message(), "terminal 1: no reply within 300 ms to 'begin'");
}

}  // namespace
}  // namespace tpcc

namespace tpcc {
namespace {

// The scale resolved in one place: --warehouses when the server holds that many, all it holds
// when not given, and a clear refusal when it holds fewer; the load's default set by the parse.
TEST(Scale, WarehousesResolvedOnce) {
  struct Case {
    int given, held;
    int warehouses;     // when resolved
    const char* error;  // else
  };
  const Case CASES[] = {
      {0, 7, 7, ""},
      {3, 7, 3, ""},
      {7, 7, 7, ""},
      {8, 7, 0, "--warehouses 8, but the server holds warehouses 1 to 7"},
  };
  for (const Case& c : CASES) {
    int warehouses = -1;
    common::Status resolved = resolve_warehouses(c.given, c.held, warehouses);
    EXPECT_EQ(resolved.message(), c.error) << c.given << " of " << c.held;
    if (resolved.ok()) {
      EXPECT_EQ(warehouses, c.warehouses) << c.given << " of " << c.held;
    }
  }
}

}  // namespace
}  // namespace tpcc
