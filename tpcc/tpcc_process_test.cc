// The tpcc program end to end: --help, --version and a bad command line; then load, run (with
// --json, --report and --check) and check against refserver on SQLite and, on a private
// PostgreSQL cluster, refserver --postgres, with a small population of two warehouses.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <iostream>
#include <regex>

#include "testserver/stand_in_server.h"
#include "testsupport/child_process.h"
#include "testsupport/file_text.h"
#include "testsupport/temp_dir.h"
#include "tpcc/testing/test_population.h"
#ifdef REFSERVER_WITH_POSTGRES
#include "refserver/testing/pg_test_cluster.h"
#endif

namespace tpcc {
namespace {

using test_support::ChildProcess;
using test_support::TempDir;

using Finished = test_support::ProgramRun;

Finished run_tpcc(const std::vector<std::string>& args) {
  std::vector<std::string> argv{TPCC_PATH};
  argv.insert(argv.end(), args.begin(), args.end());
  return test_support::run_program(argv);
}

TEST(TpccProgram, HelpVersionAndABadCommandLine) {
  Finished help = run_tpcc({"--help"});
  EXPECT_EQ(help.status, 0);
  // rfind with position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(help.out.rfind("Usage: tpcc load", 0), 0u) << help.out;
  EXPECT_NE(help.out.find("-s PATH, --socket PATH"), std::string::npos);
  Finished version = run_tpcc({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, std::string("tpcc ") + TPCC_VERSION + "\n");
  // A bad command line must give 2, while the unreachable socket below is a correct command line
  // whose work fails and must give 1. In both cases the one message on standard error is compared
  // whole.
  Finished bad = run_tpcc({"run", "--mix", "1,2"});
  EXPECT_EQ(bad.status, 2);
  EXPECT_EQ(bad.err, "tpcc: --mix takes five whole percentages adding up to 100, not '1,2'\n");
  Finished unreachable = run_tpcc({"check", "-s", "/nonexistent/tpcc.sock"});
  EXPECT_EQ(unreachable.status, 1);
  EXPECT_EQ(unreachable.err,
            "tpcc: cannot connect to /nonexistent/tpcc.sock: No such file or directory\n");
}

// A run fails with status 1 and one line: at once on a server without the tables; at the end,
// with the count, when transactions failed after their retries (a stand-in that holds the
// warehouse table but answers every other query with no row).
TEST(TpccProgram, RunFailsOnAServerWithoutTablesAndOnFailedTransactions) {
  TempDir dir;
  std::string socket = dir.file("rs.sock");
  ChildProcess server;
  ASSERT_TRUE(server.start({REFSERVER_PATH, "-s", socket}));
  ASSERT_EQ(server.read_stdout_line().rfind("refserver: listening on " + socket, 0), 0u);
  Finished empty = run_tpcc({"run", "-s", socket, "--duration", "60"});
  EXPECT_EQ(empty.status, 1);
  EXPECT_EQ(
      empty.err.rfind("tpcc: run: the server has no TPC-C tables (load them with tpcc "
                      "load): select w_id from warehouse where w_id > 0 and w_id < 1001: ERROR",
                      0),
      0u)
      << empty.err;
  EXPECT_EQ(std::count(empty.err.begin(), empty.err.end(), '\n'), 1) << empty.err;
  EXPECT_EQ(empty.out, "");
  server.send_signal(SIGTERM);
  EXPECT_EQ(server.wait(), 0);

  testserver::ServerScript script;
  script.replies["select w_id from warehouse where w_id > 0 and w_id < 1001"] = "w_id\n1\n";
  testserver::TestServer stand_in;
  ASSERT_TRUE(stand_in.start_unix(testserver::unique_socket_path("tpccproc"), script).ok());
  Finished failing =
      run_tpcc({"run", "-s", stand_in.unix_path(), "--duration", "2.5", "--terminals", "2"});
  EXPECT_EQ(failing.status, 1);
  EXPECT_TRUE(std::regex_search(
      failing.err, std::regex("^tpcc: run: [0-9]+ transactions? failed after 10 retries; the "
                              "first, [A-Za-z-]+: no row: .*\n$")))
      << failing.err;
  EXPECT_NE(failing.out.find("New-Orders per minute 0.00 (no keying and think times: no tpmC)"),
            std::string::npos)
      << failing.out;
}

// Without --warehouses a run and a check cover all the warehouses the server holds; when it holds
// none (the tables made by --schema-only, empty) the scale cannot be told, and both refuse with
// one line and status 1, before any transaction or condition is run. With --warehouses the run
// still refuses: the server holds fewer than given.
TEST(TpccProgram, RunAndCheckRefuseWhenTheScaleCannotBeTold) {
  TempDir dir;
  std::string socket = dir.file("rs.sock");
  ChildProcess server;
  ASSERT_TRUE(server.start({REFSERVER_PATH, "-s", socket}));
  ASSERT_EQ(server.read_stdout_line().rfind("refserver: listening on " + socket, 0), 0u);
  Finished schema = run_tpcc({"load", "-s", socket, "--schema-only"});
  ASSERT_EQ(schema.status, 0) << schema.err;
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const Case CASES[] = {
      {{"run", "-s", socket, "--duration", "60"},
       "tpcc: run: table warehouse holds no warehouse (load it with tpcc load)\n"},
      {{"check", "-s", socket},
       "tpcc: check: table warehouse holds no warehouse (load it with tpcc load)\n"},
      {{"run", "-s", socket, "--duration", "60", "--warehouses", "2"},
       "tpcc: run: table warehouse holds no warehouse (load it with tpcc load)\n"},
  };
  for (const Case& c : CASES) {
    Finished refused = run_tpcc(c.args);
    EXPECT_EQ(refused.status, 1) << c.args[0];
    EXPECT_EQ(refused.err, c.err) << c.args[0];
    EXPECT_EQ(refused.out, "") << c.args[0];
  }
  server.send_signal(SIGTERM);
  EXPECT_EQ(server.wait(), 0);
}

// The value of "key": NUMBER after the first occurrence of after in the JSON text.
std::string json_number(const std::string& json, const std::string& after, const std::string& key) {
  // Skipping to after first picks the right object when a key such as "count" or "p95" occurs once
  // per transaction. With "{" the search covers the whole text. A missing key gives a bracketed
  // placeholder instead of ending the test.
  size_t from = json.find(after);
  if (from == std::string::npos) return "(no " + after + ")";
  std::smatch match;
  // Needs a name of its own: the match holds iterators into this string, so it must live until
  // match[1] has been copied out.
  std::string rest = json.substr(from);
  if (!std::regex_search(rest, match, std::regex("\"" + key + "\": ([0-9.]+)"))) return "(none)";
  return match[1];
}

// Loads two warehouses into the server at socket, runs four terminals for two seconds with the
// check, and compares the report's figures with the JSON's. With may_fail_conflicts (refserver on
// SQLite, which fails a conflicting writer at once instead of letting it wait, so that a
// transaction can lose all eleven of its attempts) the run may end with status 1, but then only
// for transactions failed after their retries.
void load_run_and_check(const TempDir& dir, const std::string& socket, bool may_fail_conflicts) {
  std::string data = dir.file("data");
  mkdir(data.c_str(), 0700);
  common::Status written = write_population(data, PopulationShape{2, 1000, 100, 2900});
  ASSERT_TRUE(written.ok()) << written.message();
  Finished load = run_tpcc({"load", "-s", socket, "--data", data, "-j", "3"});
  ASSERT_EQ(load.status, 0) << load.err;
  EXPECT_EQ(load.err, "");
  EXPECT_NE(load.out.find("loaded order_line      20000 rows, done "), std::string::npos)
      << load.out;
  EXPECT_NE(load.out.find("loaded 31022 rows in"), std::string::npos) << load.out;

  std::string json_path = dir.file("run.json");
  std::string report_path = dir.file("run.html");
  Finished run = run_tpcc({"run", "-s", socket, "--terminals", "4", "--duration", "2", "--json",
                           json_path, "--report", report_path, "--check"});
  if (may_fail_conflicts && run.status == 1) {
    EXPECT_TRUE(
        std::regex_match(run.err, std::regex("tpcc: run: [0-9]+ transactions? failed after 10 "
                                             "retries; the first, [A-Za-z-]+: ABORTED: .*\n")))
        << run.err;
  } else {
    ASSERT_EQ(run.status, 0) << run.out << run.err;
  }
  if (getenv("TPCC_SHOW")) std::cerr << run.out;
  EXPECT_NE(run.out.find("tpcc run: 2 warehouses, 4 terminals, standard SQL"), std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("condition 4 (sum(O_OL_CNT) = count of ORDER_LINE): PASSED"),
            std::string::npos)
      << run.out;
  EXPECT_EQ(run.out.find("FAILED"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("report: " + report_path), std::string::npos);

  std::string json = test_support::read_file(json_path);
  for (const char* key :
       {"\"tpmC\": ",
        "\"tpmTotal\": ",
        "\"warehouses\": 2",
        "\"terminals\": 4",
        "\"duration_s\": ",
        "\"new_order\": {\"count\": ",
        "\"payment\": {",
        "\"order_status\": {",
        "\"delivery\": {",
        "\"stock_level\": {",
        "\"rollbacks\": ",
        "\"retries\": ",
        "\"aborts\": ",
        "\"latency_ms\": {\"avg\": ",
        "\"p50\": ",
        "\"p90\": ",
        "\"p95\": ",
        "\"p99\": ",
        "\"max\": ",
        "\"committed\": ",
        "\"config\": {\"seed\": 1, \"warehouses\": 2, \"terminals\": 4, \"duration_s\": 2.00, "
        "\"warmup_s\": 0.00, \"think_times\": false, \"sql\": \"standard\", \"server\": ",
        "\"version\": \"" TPCC_VERSION "\", \"started_at\": \"20",
        "\"new_orders_per_minute\": ",
        "\"mix\": {\"new_order\": {\"percent\": ",
        "\"minimum\": 43.00",
        "\"mix_met\": ",
        "\"p90_limits\": {\"new_order\": {\"p90_ms\": ",
        "\"limit_ms\": 20000.00",
        "\"intervals\": [\n  {\"from_s\": 0.00, \"to_s\": 1.00, \"counts\": ["}) {
    EXPECT_NE(json.find(key), std::string::npos) << key << " in " << json;
  }
  EXPECT_NE(json_number(json, "\"new_order\"", "count"), "0");
  std::string html = test_support::read_file(report_path);
  EXPECT_NE(html.find("<span id=\"tpmC\">" + json_number(json, "{", "tpmC") + "</span>"),
            std::string::npos);
  EXPECT_NE(html.find("<span id=\"tpmTotal\">" + json_number(json, "{", "tpmTotal") + "</span>"),
            std::string::npos);
  EXPECT_NE(html.find("<tr id=\"new_order\"><td>New-Order</td><td>" +
                      json_number(json, "\"new_order\"", "count") + "</td>"),
            std::string::npos);
  EXPECT_NE(html.find("<td>" + json_number(json, "\"payment\"", "p95") + "</td>"),
            std::string::npos);
  EXPECT_NE(html.find("<svg"), std::string::npos);
  EXPECT_EQ(html.find("<script"), std::string::npos);
  EXPECT_EQ(html.find("http://www.w3.org/2000/svg\""), html.find("http"));  // no other URL

  Finished check = run_tpcc({"check", "-s", socket, "--sql", "basic"});
  EXPECT_EQ(check.status, 0) << check.out << check.err;
  EXPECT_EQ(std::count(check.out.begin(), check.out.end(), '\n'), 14) << check.out;
}

TEST(TpccProgram, LoadRunAndCheckOnRefserver) {
  TempDir dir;
  std::string socket = dir.file("rs.sock");
  ChildProcess server;
  ASSERT_TRUE(server.start({REFSERVER_PATH, "-s", socket}));
  ASSERT_EQ(server.read_stdout_line().rfind("refserver: listening on " + socket, 0), 0u);
  load_run_and_check(dir, socket, true);
  server.send_signal(SIGTERM);
  EXPECT_EQ(server.wait(), 0);
}

#ifdef REFSERVER_WITH_POSTGRES
TEST(TpccProgram, LoadRunAndCheckOnRefserverPostgres) {
  test_support::PgTestCluster cluster;
  if (cluster.binaries_missing()) GTEST_SKIP() << cluster.problem();
  ASSERT_TRUE(cluster.started()) << cluster.problem();
  TempDir dir;
  std::string socket = dir.file("rs.sock");
  ChildProcess server;
  ASSERT_TRUE(server.start({REFSERVER_PATH, "-s", socket, "--postgres", cluster.conninfo()}));
  ASSERT_EQ(server.read_stdout_line(), "refserver: listening on " + socket + " (PostgreSQL)");
  load_run_and_check(dir, socket, false);
  server.send_signal(SIGTERM);
  EXPECT_EQ(server.wait(), 0);
}

// Under read committed (PostgreSQL's default) 16 terminals on one warehouse of 1,000 items meet
// on the same stock rows, customers and new orders all the time: a quantity computed from a read
// that another New-Order overwrites, or a Delivery that credits an order another one delivered,
// shows in the check's stock and deliveries checks. Both SQL modes, one after the other on the
// same load (the check holds the changes since the load).
TEST(TpccProgram, ReadCommittedLosesNoUpdateOnPostgres) {
  test_support::PgTestCluster cluster;
  if (cluster.binaries_missing()) GTEST_SKIP() << cluster.problem();
  ASSERT_TRUE(cluster.started()) << cluster.problem();
  TempDir dir;
  std::string socket = dir.file("rs.sock");
  ChildProcess server;
  ASSERT_TRUE(server.start({REFSERVER_PATH, "-s", socket, "--postgres", cluster.conninfo()}));
  ASSERT_EQ(server.read_stdout_line(), "refserver: listening on " + socket + " (PostgreSQL)");
  std::string data = dir.file("data");
  mkdir(data.c_str(), 0700);
  ASSERT_TRUE(write_population(data, PopulationShape{1, 1000, 100, 2900}).ok());
  Finished load = run_tpcc({"load", "-s", socket, "--data", data});
  ASSERT_EQ(load.status, 0) << load.err;
  for (const char* mode : {"standard", "basic"}) {
    Finished run = run_tpcc({"run", "-s", socket, "--sql", mode, "--terminals", "16", "--duration",
                             "5", "--mix", "40,30,4,22,4", "--check"});
    EXPECT_EQ(run.status, 0) << mode << ":\n" << run.out << run.err;
    EXPECT_NE(run.out.find("stock check (S_YTD, S_ORDER_CNT and S_QUANTITY follow the new "
                           "ORDER_LINE): PASSED"),
              std::string::npos)
        << mode << ":\n"
        << run.out;
    EXPECT_NE(run.out.find("deliveries check (C_DELIVERY_CNT increase = the customer's delivered "
                           "orders): PASSED"),
              std::string::npos)
        << mode << ":\n"
        << run.out;
    if (getenv("TPCC_SHOW")) std::cerr << run.out;
  }
  server.send_signal(SIGTERM);
  EXPECT_EQ(server.wait(), 0);
}
#endif

}  // namespace
}  // namespace tpcc
