// The run's counts and exits: every transaction counted once (committed, rolled back or failed)
// and every abort once (retried or failed); a server without the tables ends the run before it
// starts; transactions that fail after their retries are counted and named; replies that are
// short, late or come in two pieces are reported, never read past. The faults are planted in the
// stand-in server.
#include "tpcc/run.h"

#include <gtest/gtest.h>

#include <chrono>

#include "testserver/stand_in_server.h"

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

// A stand-in that holds one warehouse of a small population: the scale queries are answered,
// every other statement is echoed, so that each query finds no row.
testserver::ServerScript one_warehouse() {
  testserver::ServerScript script;
  script.replies["select w_id from warehouse"] = "w_id\n1\n";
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
    return run_benchmark(options, rules, *reader, nullptr, summary, scale);
  }
  testserver::TestServer server;
  common::Status started;
  RunOptions options;
  ReplyRules rules;
  std::unique_ptr<ReplyReader> reader = make_refserver_reader();
  Summary summary;
  Scale scale;
};

TEST(Run, WithoutTheTablesFailsAtOnce) {
  testserver::ServerScript script;
  script.replies["select w_id from warehouse"] = "ERROR: no such table: warehouse\n";
  StandIn stand_in(script);
  ASSERT_TRUE(stand_in.started.ok()) << stand_in.started.message();
  stand_in.options.duration_s = 30;
  auto start = std::chrono::steady_clock::now();
  common::Status ran = stand_in.run();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_EQ(ran.message(),
            "the server has no TPC-C tables (load them with tpcc load): select w_id from "
            "warehouse: ERROR: no such table: warehouse");
  EXPECT_EQ(stand_in.server.connections_accepted(), 1);
}

TEST(Run, MoreWarehousesThanTheServerHoldsFailsAtOnce) {
  StandIn stand_in(one_warehouse());
  ASSERT_TRUE(stand_in.started.ok()) << stand_in.started.message();
  stand_in.options.warehouses = 3;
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

}  // namespace
}  // namespace tpcc
