// refserver --postgres as a user runs it: the start-up line, and a clean stop on SIGTERM while a
// client's statement waits on a lock and another client holds a transaction open.
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <signal.h>

#include <string>

#include "refserver/pg_test_cluster.h"
#include "refserver/raw_client.h"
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

}  // namespace
}  // namespace refserver
