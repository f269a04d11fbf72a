// conctest-isolation as a user runs it: the catalogue against refserver (SQLite) on one shared
// server, against the no-isolation server with a fresh server per run and replay, and the command
// line, the JSON file, -v and the failures.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>
#include <vector>

#include "refserver/testing/raw_client.h"
#include "testsupport/child_process.h"
#include "testsupport/file_text.h"
#include "testsupport/temp_dir.h"

namespace isolation {

namespace {

using test_support::ChildProcess;
using test_support::TempDir;

struct ProgramRun {
  int status = -1;
  std::string output;
  std::string error;
};

ProgramRun run_isolation(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {ISOLATION_PATH};
  argv.insert(argv.end(), args.begin(), args.end());
  ChildProcess program;
  ProgramRun run;
  EXPECT_TRUE(program.start(argv));
  run.status = program.wait();
  run.output = program.standard_output();
  run.error = program.standard_error();
  return run;
}

// A server (refserver, or the no-isolation server) on a socket in a directory of its own, for the
// length of a test.
class SharedServer {
 public:
  SharedServer(const std::string& program, const std::string& name) {
    EXPECT_TRUE(server_.start({program, "-s", socket_}));
    EXPECT_EQ(server_.read_stdout_line().rfind(name + ": listening on " + socket_, 0), 0u);
  }
  ~SharedServer() {
    server_.send_signal(SIGTERM);
    EXPECT_EQ(server_.wait(), 0);
  }
  const std::string& socket() const { return socket_; }

 private:
  TempDir dir_;
  std::string socket_ = dir_.file("refserver.sock");
  ChildProcess server_;
};

// SQLite's single writer with snapshot reads: every conflicting writer is aborted at once, no
// step ever waits, and every run is serializable.
constexpr const char* SQLITE_TABLE =
    "G0 prevented (a transaction was aborted)\n"
    "G1a prevented (the reads were consistent)\n"
    "G1b prevented (the reads were consistent)\n"
    "G1c prevented (a transaction was aborted)\n"
    "OTV prevented (a transaction was aborted)\n"
    "PMP prevented (the reads were consistent)\n"
    "PMP-write prevented (a transaction was aborted)\n"
    "P4 prevented (a transaction was aborted)\n"
    "G-single prevented (the reads were consistent)\n"
    "G-single-predicate prevented (the reads were consistent)\n"
    "G-single-write prevented (a transaction was aborted)\n"
    "G2-item prevented (a transaction was aborted)\n"
    "G2 prevented (a transaction was aborted)\n"
    "read-only prevented (a transaction was aborted)\n"
    "verdict: serializable\n";

TEST(IsolationProcessTest, RefserverOnSqlitePreventsEveryAnomaly) {
  SharedServer server(REFSERVER_PATH, "refserver");
  TempDir dir;
  const std::string json = dir.file("table.json");
  ProgramRun run = run_isolation({"-s", server.socket(), "--json", json});
  EXPECT_EQ(run.status, 0) << run.error;
  EXPECT_EQ(run.output, SQLITE_TABLE);
  EXPECT_EQ(run.error, "");
  const std::string written = test_support::read_file(json);
  EXPECT_EQ(written.rfind("{\n  \"begin\": \"begin\",\n  \"wait_ms\": 500,\n", 0), 0u) << written;
  EXPECT_NE(written.find("{\"name\": \"G0\", \"result\": \"prevented\", \"how\": \"a transaction "
                         "was aborted\""),
            std::string::npos)
      << written;
  EXPECT_NE(written.find("\"verdict\": \"serializable\",\n  \"allowed\": [],\n  \"undecided\": "
                         "[]\n}\n"),
            std::string::npos)
      << written;
}

// SQLite refuses `begin isolation level serializable`: no test ran as meant, every one is
// undecided with the refusal, and the verdict claims no level.
TEST(IsolationProcessTest, ABeginThatTheServerRefusesDecidesNothing) {
  SharedServer server(REFSERVER_PATH, "refserver");
  ProgramRun run =
      run_isolation({"-s", server.socket(), "--begin", "begin isolation level serializable"});
  EXPECT_EQ(run.status, 3) << run.error;
  EXPECT_EQ(run.output.rfind("G0 undecided (the begin of ", 0), 0u) << run.output;
  EXPECT_NE(run.output.find(" was refused: ERROR: "), std::string::npos) << run.output;
  EXPECT_EQ(run.output.find(" prevented ("), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("\nverdict: below read uncommitted"), std::string::npos) << run.output;
}

// --final reaches the judge: a final read that the server refuses decides nothing.
TEST(IsolationProcessTest, AFinalReadThatTheServerRefusesDecidesNothing) {
  SharedServer server(REFSERVER_PATH, "refserver");
  ProgramRun run = run_isolation({"-s", server.socket(), "--final", "select v from nowhere"});
  EXPECT_EQ(run.status, 3) << run.error;
  EXPECT_EQ(run.output.rfind("G0 undecided (the final read was refused: ERROR: no such table: "
                             "nowhere (select v from nowhere))\n",
                             0),
            0u)
      << run.output;
}

// Everything at once and no rollback: below read uncommitted; only PMP-write, whose two
// transactions are one statement each, stays serializable.
constexpr const char* NO_ISOLATION_TABLE =
    "G0 ALLOWED\n"
    "G1a ALLOWED\n"
    "G1b ALLOWED\n"
    "G1c ALLOWED\n"
    "OTV ALLOWED\n"
    "PMP ALLOWED\n"
    "PMP-write prevented (the reads were consistent)\n"
    "P4 ALLOWED\n"
    "G-single ALLOWED\n"
    "G-single-predicate ALLOWED\n"
    "G-single-write ALLOWED\n"
    "G2-item ALLOWED\n"
    "G2 ALLOWED\n"
    "read-only ALLOWED\n"
    "verdict: below read uncommitted (prevents PMP-write but allows G0)\n";

TEST(IsolationProcessTest, NoIsolationIsBelowReadUncommitted) {
  SharedServer server(NO_ISOLATION_SERVER_PATH, "noisolation-server");
  ProgramRun run = run_isolation({"-s", server.socket(), "-w", "200"});
  EXPECT_EQ(run.status, 0) << run.error;
  EXPECT_EQ(run.output, NO_ISOLATION_TABLE);
  EXPECT_EQ(run.error, "");
}

// The judge tells aborted transactions by their error replies: with a prefix that matches none of
// refserver's, every aborted writer counts as committed, and its writes are missing from the
// final state: G0's run is not serializable, but not by G0's own write cycle (the final state
// holds t1's two values), while P4's run shows its lost update (both commits "succeed").
TEST(IsolationProcessTest, ErrorPrefixesDecideWhichTransactionsWereAborted) {
  SharedServer server(REFSERVER_PATH, "refserver");
  ProgramRun run = run_isolation({"-s", server.socket(), "--error-prefix", "NOT REFSERVER'S"});
  EXPECT_EQ(run.status, 0) << run.error;
  EXPECT_EQ(run.output.rfind("G0 prevented (the run was not serializable in another way: no "
                             "serial order of t1, t2, check gives the replies seen)\n"
                             "G1a prevented (the reads were consistent)\n",
                             0),
            0u)
      << run.output;
  EXPECT_NE(run.output.find("\nP4 ALLOWED\n"), std::string::npos) << run.output;
}

// The catalogue's table is its own: a user's table `test` is left as it is, and a table of the
// catalogue's name that exists already stops the program before it drops anything, unless
// --reuse-tables says it may.
TEST(IsolationProcessTest, LeavesTheUsersTablesAlone) {
  SharedServer server(REFSERVER_PATH, "refserver");
  test_support::RawClient client;
  ASSERT_TRUE(client.connect_unix(server.socket()));
  ASSERT_EQ(client.exchange("create table test (id int primary key, value int)"), "OK\n");
  ASSERT_EQ(client.exchange("insert into test values (7, 70)"), "OK\n");
  ProgramRun run = run_isolation({"-s", server.socket()});
  EXPECT_EQ(run.status, 0) << run.error;
  EXPECT_EQ(run.output, SQLITE_TABLE);
  EXPECT_EQ(client.exchange("select id, value from test"), "id|value\n7|70\n");

  ASSERT_EQ(client.exchange("create table conctest_test (id int, value int)"), "OK\n");
  ASSERT_EQ(client.exchange("insert into conctest_test values (1, 1)"), "OK\n");
  run = run_isolation({"-s", server.socket()});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.output, "");
  EXPECT_EQ(run.error,
            "conctest-isolation: the table conctest_test exists already (the server answered "
            "'ERROR: table conctest_test already exists'); conctest-isolation drops and makes it "
            "in every run: give --reuse-tables to let it\n");
  EXPECT_EQ(client.exchange("select id, value from conctest_test"), "id|value\n1|1\n");
  run = run_isolation({"-s", server.socket(), "--reuse-tables"});
  EXPECT_EQ(run.status, 0) << run.error;
  EXPECT_EQ(run.output, SQLITE_TABLE);
  EXPECT_EQ(client.exchange("select id, value from test"), "id|value\n7|70\n");
}

// With a fresh refserver for every run and every replay.
TEST(IsolationProcessTest, VerboseShowsTheCatalogueEachTranscriptAndTheJudge) {
  ProgramRun run = run_isolation(
      {"--server", std::string(REFSERVER_PATH) + " -s {socket}", "-v", "--begin", "BEGIN"});
  EXPECT_EQ(run.status, 0) << run.error;
  EXPECT_EQ(run.output.rfind(std::string("catalogue: ") + CATALOGUE_DIR + "\n== G0\n", 0), 0u)
      << run.output.substr(0, 200);
  // The --begin statement in place of every session's begin, and the judge's lines.
  EXPECT_NE(run.output.find("session t1 setup: BEGIN;\n"), std::string::npos);
  EXPECT_EQ(run.output.find("session t1 setup: begin;\n"), std::string::npos);
  EXPECT_NE(run.output.find("judge: serializable, as "), std::string::npos);
  EXPECT_NE(run.output.find("\nG0 prevented (a transaction was aborted)\n"), std::string::npos);
  EXPECT_NE(run.output.find("\nverdict: serializable\n"), std::string::npos);
}

TEST(IsolationProcessTest, HelpVersionAndBadCommandLines) {
  ProgramRun help = run_isolation({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.output.rfind("Usage: conctest-isolation [-s SOCKET_PATH | -h HOST -p PORT | "
                              "--server 'COMMAND']\n",
                              0),
            0u)
      << help.output;
  ProgramRun version = run_isolation({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.output, std::string("conctest-isolation ") + ISOLATION_VERSION + "\n");

  ProgramRun bad = run_isolation({"-w", "soon"});
  EXPECT_EQ(bad.status, 2);
  EXPECT_EQ(bad.output, "");
  EXPECT_EQ(bad.error,
            "conctest-isolation: bad wait 'soon' (milliseconds, 0 to 3600000) (see "
            "conctest-isolation --help)\n");
}

TEST(IsolationProcessTest, AServerThatCannotBeReachedOrACatalogueThatIsMissing) {
  TempDir dir;
  ProgramRun unreachable = run_isolation({"-s", dir.file("missing.sock")});
  EXPECT_EQ(unreachable.status, 1);
  EXPECT_EQ(unreachable.output, "");
  EXPECT_EQ(
      unreachable.error.rfind(
          "conctest-isolation: G0: conctest: cannot connect to " + dir.file("missing.sock"), 0),
      0u)
      << unreachable.error;

  ProgramRun no_catalogue =
      run_isolation({"-s", dir.file("missing.sock"), "--catalogue", dir.path()});
  EXPECT_EQ(no_catalogue.status, 1);
  EXPECT_EQ(no_catalogue.error, "conctest-isolation: G0: conctest: cannot read " +
                                    dir.file("G0.spec") + ": No such file or directory\n");

  ProgramRun server_fails = run_isolation({"--server", "exit 3 {socket}"});
  EXPECT_EQ(server_fails.status, 1);
  EXPECT_EQ(server_fails.error.rfind("conctest-isolation: G0: ", 0), 0u) << server_fails.error;
}

}  // namespace

}  // namespace isolation
