// refserver --postgres as a user runs it: the start-up line, a clean stop on SIGTERM while a
// client's statement waits on a lock and another client holds a transaction open, and
// --fresh-database: a database per server, dropped when it stops.
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <signal.h>

#include <algorithm>
#include <regex>
#include <string>

#include "refserver/testing/pg_test_cluster.h"
#include "refserver/testing/raw_client.h"
#include "testsupport/child_process.h"
#include "testsupport/temp_dir.h"

namespace refserver {
namespace {

using test_support::ChildProcess;
using test_support::PgTestCluster;
using test_support::RawClient;
using test_support::TempDir;

// Runs `sql` on a connection of its own and returns the first field of its first row, or the
// error message.
std::string query_value(const std::string& conninfo, const std::string& sql) {
  PGconn* conn = PQconnectdb(conninfo.c_str());
  std::string value;
  if (PQstatus(conn) != CONNECTION_OK) {
    value = PQerrorMessage(conn);
  } else {
    PGresult* result = PQexec(conn, sql.c_str());
    value = PQresultStatus(result) == PGRES_TUPLES_OK && PQntuples(result) > 0
                ? PQgetvalue(result, 0, 0)
                : PQresultErrorMessage(result);
    PQclear(result);
  }
  PQfinish(conn);
  return value;
}

TEST(RefserverPgProcessTest, StopsCleanlyWithAStatementWaitingOnALock) {
  PgTestCluster cluster;
  if (cluster.binaries_missing()) GTEST_SKIP() << cluster.problem();
  ASSERT_TRUE(cluster.started()) << cluster.problem();
  TempDir dir;
  const std::string socket = dir.file("rs.sock");
  ChildProcess server;
  ASSERT_TRUE(server.start({REFSERVER_PATH, "-s", socket, "--postgres", cluster.conninfo()}));
  ASSERT_EQ(server.read_stdout_line(), "refserver: listening on " + socket + " (PostgreSQL)");

  RawClient holder;
  RawClient waiter;
  ASSERT_TRUE(holder.connect_unix(socket));
  ASSERT_TRUE(waiter.connect_unix(socket));
  ASSERT_EQ(holder.exchange("create table stop_t (k int primary key, v int)"), "OK\n");
  ASSERT_EQ(holder.exchange("insert into stop_t values (1, 0)"), "OK\n");
  ASSERT_EQ(holder.exchange("begin"), "OK\n");
  ASSERT_EQ(holder.exchange("update stop_t set v = 1 where k = 1"), "OK\n");
  ASSERT_TRUE(waiter.send_statement("update stop_t set v = 2 where k = 1"));
  // Asks until the waiter's backend waits on the holder's lock (a condition, not a delay).
  const std::string waiting =
      "select count(*) from pg_stat_activity where wait_event_type = 'Lock'";
  for (int i = 0; i < 2000 && query_value(cluster.conninfo(), waiting) != "1"; ++i) usleep(5000);
  ASSERT_EQ(query_value(cluster.conninfo(), waiting), "1");

  server.send_signal(SIGTERM);
  EXPECT_EQ(server.wait(), 0);
  EXPECT_EQ(server.standard_error(), "");
  EXPECT_EQ(waiter.receive_reply(), "") << "the waiting client's connection is closed";
  EXPECT_EQ(holder.receive_reply(), "");
  // Neither the held transaction nor the cancelled statement left anything behind. PostgreSQL
  // ends the backends on its own time, so this update may wait for them briefly.
  EXPECT_EQ(query_value(cluster.conninfo(), "update stop_t set v = v + 10 where k = 1 returning v"),
            "10");
}

// A started refserver --fresh-database and the name of its database (from its start-up line).
struct FreshServer {
  std::string socket;
  ChildProcess process;
  std::string database;

  bool start(const std::string& socket_path, const std::string& conninfo) {
    socket = socket_path;
    if (!process.start(
            {REFSERVER_PATH, "--socket", socket, "--postgres", conninfo, "--fresh-database"})) {
      return false;
    }
    std::string line = process.read_stdout_line();
    std::smatch match;
    std::regex ready(
        "refserver: listening on (\\S+) \\(PostgreSQL, database (refserver_[0-9]+_"
        "[0-9a-f]{16})\\)");
    if (!std::regex_match(line, match, ready) || match[1] != socket) {
      ADD_FAILURE() << "start-up line: '" << line << "'" << process.standard_error();
      return false;
    }
    database = match[2];
    return true;
  }
};

// How many of the databases named exist on the cluster.
std::string databases_present(const PgTestCluster& cluster, const std::string& a,
                              const std::string& b) {
  return query_value(cluster.conninfo(), "select count(*) from pg_database where datname in ('" +
                                             a + "', '" + b + "')");
}

TEST(RefserverPgProcessTest, FreshDatabasesKeepServersApartAndAreDroppedOnExit) {
  PgTestCluster cluster;
  if (cluster.binaries_missing()) GTEST_SKIP() << cluster.problem();
  ASSERT_TRUE(cluster.started()) << cluster.problem();
  TempDir dir;
  FreshServer first, second;
  ASSERT_TRUE(first.start(dir.file("a.sock"), cluster.conninfo()));
  // The same cluster named as a URI: its options are kept, its database is replaced.
  ASSERT_TRUE(
      second.start(dir.file("b.sock"), "postgresql:///postgres?host=" + cluster.socket_dir() +
                                           "&user=postgres&application_name=fresh_test"));
  EXPECT_NE(first.database, second.database);
  EXPECT_EQ(databases_present(cluster, first.database, second.database), "2");

  // Both make the same table, each in its own database: no collision.
  RawClient a, b;
  ASSERT_TRUE(a.connect_unix(first.socket));
  ASSERT_TRUE(b.connect_unix(second.socket));
  EXPECT_EQ(a.exchange("create table item (id int)"), "OK\n");
  EXPECT_EQ(b.exchange("create table item (id int)"), "OK\n");
  EXPECT_EQ(a.exchange("insert into item values (1)"), "OK\n");
  EXPECT_EQ(a.exchange("select current_database(), count(*) from item"),
            "current_database|count\n" + first.database + "|1\n");
  EXPECT_EQ(b.exchange("select current_database(), count(*) from item"),
            "current_database|count\n" + second.database + "|0\n");
  EXPECT_EQ(b.exchange("select current_setting('application_name')"),
            "current_setting\nfresh_test\n");
  EXPECT_EQ(
      query_value(cluster.conninfo(), "select count(*) from pg_tables where tablename = 'item'"),
      "0")
      << "nothing lands in the database of the connection string";

  // A client still connected (b, mid-transaction) does not keep its database from being dropped.
  EXPECT_EQ(b.exchange("begin"), "OK\n");
  first.process.send_signal(SIGTERM);
  second.process.send_signal(SIGINT);
  EXPECT_EQ(first.process.wait(), 0);
  EXPECT_EQ(second.process.wait(), 0);
  EXPECT_EQ(first.process.standard_error(), "");
  EXPECT_EQ(second.process.standard_error(), "");
  EXPECT_EQ(databases_present(cluster, first.database, second.database), "0");
}

TEST(RefserverPgProcessTest, AFreshDatabaseThatCannotBeCreatedIsOneLine) {
  TempDir dir;
  ChildProcess server;
  ASSERT_TRUE(server.start({REFSERVER_PATH, "-s", dir.file("rs.sock"), "--postgres",
                            "host=" + dir.path() + " dbname=postgres", "--fresh-database"}));
  EXPECT_EQ(server.wait(), 1);
  std::string error = server.standard_error();
  EXPECT_EQ(error.rfind("refserver: cannot create a fresh database: connection to server on "
                        "socket \"" +
                            dir.path(),
                        0),
            0u)
      << error;
  EXPECT_EQ(std::count(error.begin(), error.end(), '\n'), 1) << error;
  EXPECT_EQ(server.read_stdout_line(), "");
}

}  // namespace
}  // namespace refserver
