// The server on PostgreSQL, over real sockets and a private cluster: the reply format, a
// statement waiting on a row lock, connections that cannot be opened, clients that leave.
#include <gtest/gtest.h>
#include <malloc.h>
#include <poll.h>
#include <signal.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "refserver/loop/client_connection.h"
#include "refserver/loop/reply_format.h"
#include "refserver/postgres/pg_engine.h"
#include "refserver/testing/pg_test_cluster.h"
#include "refserver/testing/server_thread.h"
#include "serverio/listen_socket.h"
#include "testsupport/temp_dir.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// The sanitizers' allocator, which takes over malloc, tells its own count (declared here: GCC
// installs no header for it).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace refserver {
namespace {

using test_support::PgTestCluster;
using test_support::RawClient;
using test_support::ServerThread;

constexpr auto CONDITION_WAIT = std::chrono::seconds(20);

// The bytes the process has allocated and not freed (the server runs on a thread of it).
std::size_t allocated_bytes() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  return __sanitizer_get_current_allocated_bytes();
#else
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
#endif
}

// True when `client` has a reply waiting to be read right now.
bool has_reply(const RawClient& client) {
  pollfd ready{client.fd(), POLLIN, 0};
  return poll(&ready, 1, 0) == 1;
}

class PgServerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { cluster_ = new PgTestCluster(); }
  static void TearDownTestSuite() {
    delete cluster_;
    cluster_ = nullptr;
  }

  void SetUp() override {
    if (cluster_->binaries_missing()) GTEST_SKIP() << cluster_->problem();
    ASSERT_TRUE(cluster_->started()) << cluster_->problem();
    server_ = std::make_unique<ServerThread>(pg_session_factory(cluster_->conninfo()));
  }

  // Asks `observer` until `sql` answers `expected` (a condition of the cluster, such as a
  // backend waiting on a lock); false when it never does.
  static bool await_reply(RawClient& observer, const std::string& sql,
                          const std::string& expected) {
    const auto deadline = std::chrono::steady_clock::now() + CONDITION_WAIT;
    while (std::chrono::steady_clock::now() < deadline) {
      if (observer.exchange(sql) == expected) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));  // polling a condition
    }
    return false;
  }

  static constexpr const char* LOCK_WAITERS =
      "select count(*) as waiting from pg_stat_activity where wait_event_type = 'Lock'";

  static PgTestCluster* cluster_;
  std::unique_ptr<ServerThread> server_;
};

PgTestCluster* PgServerTest::cluster_ = nullptr;

struct ReplyCase {
  const char* name;
  std::string sql;
  std::string reply;
};

TEST_F(PgServerTest, RepliesInTheProtocolsFormat) {
  auto client = server_->connect();
  ASSERT_EQ(client->exchange("create table format_t (k int, v text)"), "OK\n");
  ASSERT_EQ(client->exchange("create table format_log (k int)"), "OK\n");
  const std::vector<ReplyCase> cases = {
      {"insert", "insert into format_t values (1, 'one'), (2, null)", "OK\n"},
      {"rows_and_null", "select * from format_t order by k", "k|v\n1|one\n2|NULL\n"},
      {"no_rows", "select k from format_t where k > 9", "k\n"},
      {"types", "select true as b, 1.50::numeric as n, 2.5::float8 as f, 7::bigint as i",
       "b|n|f|i\nt|1.50|2.5|7\n"},
      {"unnamed_column", "select 1", "?column?\n1\n"},
      {"bytea_as_blob", "select '\\x00ff0a'::bytea as b", "b\nX'00FF0A'\n"},
      {"escapes", "select E'a|b\\\\c\\nd\\re\\tf' as \"x|y\"", "x\\|y\na\\|b\\\\c\\nd\\re\\tf\n"},
      {"control_byte", "select chr(1) || chr(127) as c", "c\n\\x01\\x7f\n"},
      {"utf8_kept", "select 'caf\xc3\xa9' as w", "w\ncaf\xc3\xa9\n"},
      {"no_columns", "select", "OK\n"},
      {"returning", "update format_t set v = 'uno' where k = 1 returning v", "v\nuno\n"},
      {"empty_text", "", "OK\n"},
      {"only_comment", "-- nothing", "OK\n"},
      {"semicolon_inside_string", "select 'a;b' as s", "s\na;b\n"},
      {"empty_statement_first", ";select 1 as one", "one\n1\n"},
      {"comment_and_empty_statement_first", "-- note\n;select 1 as one", "one\n1\n"},
      {"rule_of_two_actions",
       "create rule format_r as on insert to format_t do also (insert into format_log values "
       "(new.k); insert into format_log values (-new.k))",
       "OK\n"},
      {"sql_error", "select * from nowhere", "ERROR: relation \"nowhere\" does not exist\n"},
      {"runtime_error", "select 1 / 0", "ERROR: division by zero\n"},
      {"several_statements", "select 1; select 2",
       "ERROR: more than one statement in one request; nothing was run\n"},
      {"copy_refused", "copy format_t to stdout",
       "ERROR: COPY from or to the client is not supported by this server\n"},
      {"copy_in_refused", "copy format_t from stdin",
       "ERROR: COPY from or to the client is not supported by this server\n"},
      {"long_error_cut", "do $$ begin raise exception '%', repeat('e', 10000); end $$",
       "ERROR: " + std::string(MAX_REPLY_BYTES - 11, 'e') + "...\n"},
      {"still_served", "select count(*) as n from format_t", "n\n2\n"},
      {"rule_ran_both_actions", "insert into format_t values (3, 'three')", "OK\n"},
      {"rule_results", "select k from format_log order by k", "k\n-3\n3\n"},
  };
  for (const ReplyCase& c : cases) EXPECT_EQ(client->exchange(c.sql), c.reply) << c.name;
}

TEST_F(PgServerTest, OversizedResultIsOneCutReply) {
  auto client = server_->connect();
  const std::string reply =
      client->exchange("select lpad(i::text, 8, '0') as i from generate_series(1, 3000) i");
  ASSERT_LE(reply.size(), MAX_REPLY_BYTES);
  EXPECT_EQ(reply.rfind("i\n00000001\n", 0), 0u);
  // 9 bytes a row after the 2-byte header, then the marker line; no room left for another row.
  const std::size_t marker = reply.rfind('\n', reply.size() - 2) + 1;
  const std::size_t shown = (marker - 2) / 9;
  EXPECT_EQ(reply.substr(marker),
            "(result cut: " + std::to_string(shown) + " of 3000 rows shown)\n");
  EXPECT_GT(marker + 9, MAX_REPLY_BYTES - (reply.size() - marker));
  EXPECT_EQ(client->exchange("select 2 as two"), "two\n2\n");
}

TEST_F(PgServerTest, HeaderTooLongForAReplyIsCutWithAMarker) {
  // PostgreSQL's names are at most 63 bytes: 200 columns of them make a header of 12,799.
  std::string columns;
  std::string header;
  for (int i = 0; i < 200; ++i) {
    std::string name = std::to_string(1000 + i);
    name.insert(0, 1, 'c');
    name.append(58, 'n');
    if (i > 0) {
      columns += ", ";
      header += '|';
    }
    columns += std::to_string(i);
    columns += " as ";
    columns += name;
    header += name;
  }
  auto client = server_->connect();
  for (const char* rows : {"", " where false"}) {
    const std::string reply = client->exchange("select " + columns + rows);
    const std::string marker =
        std::string("(result cut: 0 of ") + (*rows == '\0' ? "1" : "0") + " rows shown)\n";
    const std::size_t kept = MAX_REPLY_BYTES - marker.size() - 4;  // "...\n" after the header
    EXPECT_TRUE(reply == header.substr(0, kept) + "...\n" + marker)
        << rows << ": " << reply.size() << " bytes, starting " << reply.substr(0, 40);
  }
}

TEST_F(PgServerTest, OversizedStatementIsRefused) {
  auto client = server_->connect();
  const std::string huge = "select '" + std::string(MAX_STATEMENT_BYTES + 10, 'x') + "'";
  EXPECT_EQ(client->exchange(huge), "ERROR: statement longer than " +
                                        std::to_string(MAX_STATEMENT_BYTES) +
                                        " bytes; it was not run\n");
  EXPECT_EQ(client->exchange("select 3 as three"), "three\n3\n");
}

TEST_F(PgServerTest, SeveralStatementsLeaveTheTransactionAsItWas) {
  auto client = server_->connect();
  ASSERT_EQ(client->exchange("create table several_t (x int)"), "OK\n");
  ASSERT_EQ(client->exchange("begin"), "OK\n");
  ASSERT_EQ(client->exchange("insert into several_t values (1)"), "OK\n");
  EXPECT_EQ(client->exchange("insert into several_t values (2); insert into several_t values (3)"),
            "ERROR: more than one statement in one request; nothing was run\n");
  EXPECT_EQ(client->exchange("commit"), "OK\n");
  EXPECT_EQ(client->exchange("select x from several_t"), "x\n1\n");
}

TEST_F(PgServerTest, ErrorInATransactionLeavesItAbortedUntilItEnds) {
  auto client = server_->connect();
  ASSERT_EQ(client->exchange("begin"), "OK\n");
  ASSERT_EQ(client->exchange("select 1 / 0"), "ERROR: division by zero\n");
  EXPECT_EQ(client->exchange("select 1"),
            "ERROR: current transaction is aborted, commands ignored until end of transaction "
            "block\n");
  EXPECT_EQ(client->exchange("rollback"), "OK\n");
  EXPECT_EQ(client->exchange("select 1 as after"), "after\n1\n");
  // Its commit tells that nothing was committed, as on SQLite.
  ASSERT_EQ(client->exchange("create table aborted_t (x int)"), "OK\n");
  ASSERT_EQ(client->exchange("begin"), "OK\n");
  ASSERT_EQ(client->exchange("insert into aborted_t values (1)"), "OK\n");
  ASSERT_EQ(client->exchange("insert into aborted_t values ('one')"),
            "ERROR: invalid input syntax for type integer: \"one\"\n");
  EXPECT_EQ(client->exchange("commit"), ABORTED_TRANSACTION_COMMIT);
  EXPECT_EQ(client->exchange("select count(*) as n from aborted_t"), "n\n0\n");
  EXPECT_EQ(client->exchange("commit"), "OK\n") << "outside a transaction: a warning only";
}

TEST_F(PgServerTest, EveryEndingOfAnAbortedTransactionButARollbackSaysNothingWasCommitted) {
  struct EndingCase {
    const char* sql;
    std::string reply;
    bool chains;  // a new transaction is open after it
  };
  const std::vector<EndingCase> cases = {
      {"commit", std::string(ABORTED_TRANSACTION_COMMIT), false},
      {"end", std::string(ABORTED_TRANSACTION_COMMIT), false},
      {"/* c */ COMMIT TRANSACTION;", std::string(ABORTED_TRANSACTION_COMMIT), false},
      {"commit and chain", std::string(ABORTED_TRANSACTION_COMMIT), true},
      {"end and chain", std::string(ABORTED_TRANSACTION_COMMIT), true},
      {"prepare transaction 'ending_p'", std::string(ABORTED_TRANSACTION_COMMIT), false},
      {"rollback", "OK\n", false},
      {"abort", "OK\n", false},
      {"rollback and chain", "OK\n", true},
  };
  auto client = server_->connect();
  ASSERT_EQ(client->exchange("create table ending_t (x int)"), "OK\n");
  for (const EndingCase& c : cases) {
    ASSERT_EQ(client->exchange("begin"), "OK\n") << c.sql;
    ASSERT_EQ(client->exchange("insert into ending_t values (1)"), "OK\n") << c.sql;
    ASSERT_EQ(client->exchange("select 1 / 0"), "ERROR: division by zero\n") << c.sql;
    EXPECT_EQ(client->exchange(c.sql), c.reply) << c.sql;
    if (c.chains) {
      EXPECT_EQ(client->exchange("rollback"), "OK\n") << c.sql;
    }
    EXPECT_EQ(client->exchange("select count(*) as n from ending_t"), "n\n0\n") << c.sql;
  }
  // A savepoint rolled back to answers OK, and a commit after it commits.
  ASSERT_EQ(client->exchange("begin"), "OK\n");
  ASSERT_EQ(client->exchange("savepoint sp"), "OK\n");
  ASSERT_EQ(client->exchange("select 1 / 0"), "ERROR: division by zero\n");
  EXPECT_EQ(client->exchange("rollback to savepoint sp"), "OK\n");
  ASSERT_EQ(client->exchange("insert into ending_t values (2)"), "OK\n");
  EXPECT_EQ(client->exchange("commit"), "OK\n");
  EXPECT_EQ(client->exchange("select x from ending_t"), "x\n2\n");
}

TEST_F(PgServerTest, StatementWaitingOnARowLockHoldsUpOnlyItsClient) {
  auto setup = server_->connect();
  ASSERT_EQ(setup->exchange("create table lock_t (k int primary key, v int)"), "OK\n");
  ASSERT_EQ(setup->exchange("insert into lock_t values (1, 0)"), "OK\n");
  auto first = server_->connect();
  auto second = server_->connect();
  auto observer = server_->connect();
  ASSERT_EQ(first->exchange("begin"), "OK\n");
  ASSERT_EQ(first->exchange("update lock_t set v = 1 where k = 1"), "OK\n");
  // The second writer of the row waits; statements it sends meanwhile queue behind it.
  ASSERT_TRUE(second->send_statement("update lock_t set v = v + 10 where k = 1"));
  ASSERT_TRUE(second->send_statement("select v from lock_t"));
  ASSERT_TRUE(await_reply(*observer, LOCK_WAITERS, "waiting\n1\n"));
  EXPECT_FALSE(has_reply(*second)) << "a waiting statement answered";
  // Everyone else is served meanwhile, the lock holder included.
  EXPECT_EQ(observer->exchange("select v from lock_t"), "v\n0\n");
  EXPECT_EQ(first->exchange("select v from lock_t"), "v\n1\n");
  EXPECT_EQ(first->exchange("commit"), "OK\n");
  EXPECT_EQ(second->receive_lines(3), "OK\nv\n11\n");
}

TEST_F(PgServerTest, ClientLeavingRollsBackAndCancelsItsWaitingStatement) {
  auto setup = server_->connect();
  ASSERT_EQ(setup->exchange("create table leave_t (k int primary key, v int)"), "OK\n");
  ASSERT_EQ(setup->exchange("insert into leave_t values (1, 0)"), "OK\n");
  auto holder = server_->connect();
  ASSERT_EQ(holder->exchange("begin"), "OK\n");
  ASSERT_EQ(holder->exchange("update leave_t set v = 1 where k = 1"), "OK\n");
  ASSERT_EQ(holder->exchange("insert into leave_t values (2, 2)"), "OK\n");
  {
    auto waiter = server_->connect();
    ASSERT_TRUE(waiter->send_statement("update leave_t set v = 5 where k = 1"));
    ASSERT_TRUE(await_reply(*setup, LOCK_WAITERS, "waiting\n1\n"));
  }  // the waiter leaves: its statement is cancelled, not left to run after the holder
  ASSERT_TRUE(await_reply(*setup, LOCK_WAITERS, "waiting\n0\n"));
  holder->close_now();  // leaves mid-transaction: PostgreSQL rolls it back
  // This update waits until the holder's transaction is gone, then finds the row unchanged.
  EXPECT_EQ(setup->exchange("update leave_t set v = v + 100 where k = 1"), "OK\n");
  EXPECT_EQ(setup->exchange("select k, v from leave_t order by k"), "k|v\n1|100\n");
}

// Stops a process with SIGSTOP until resume() or destruction, which continue it.
class StoppedProcess {
 public:
  explicit StoppedProcess(int pid) : pid_(pid) { stopped_ = pid_ > 0 && kill(pid_, SIGSTOP) == 0; }
  ~StoppedProcess() { resume(); }
  StoppedProcess(const StoppedProcess&) = delete;
  StoppedProcess& operator=(const StoppedProcess&) = delete;
  bool stopped() const { return stopped_; }
  void resume() {
    if (stopped_) kill(pid_, SIGCONT);
    stopped_ = false;
  }

 private:
  int pid_;
  bool stopped_ = false;
};

TEST_F(PgServerTest, ClientLeavingWhilePostgresDoesNotAnswerHoldsUpNoOne) {
  static constexpr const char* SLEEPERS =
      "select count(*) as sleeping from pg_stat_activity where wait_event = 'PgSleep'";
  auto other = server_->connect();
  ASSERT_EQ(other->exchange("select 1 as ready"), "ready\n1\n");  // its connection is made
  auto sleeper = server_->connect();
  ASSERT_TRUE(sleeper->send_statement("select pg_sleep(60)"));
  ASSERT_TRUE(await_reply(*other, SLEEPERS, "sleeping\n1\n"));
  // The postmaster, which takes cancel requests, stops answering; the backends go on.
  StoppedProcess postmaster(cluster_->postmaster_pid());
  ASSERT_TRUE(postmaster.stopped());
  sleeper->close_now();  // leaves mid-statement: its statement is to be cancelled
  // Twice, so that the leaving has been handled before the second, whatever the order.
  EXPECT_EQ(other->exchange("select 2 as served"), "served\n2\n");
  EXPECT_EQ(other->exchange("select 3 as served"), "served\n3\n");
  postmaster.resume();
  // The cancel request then goes through, and the sleeping statement ends.
  EXPECT_TRUE(await_reply(*other, SLEEPERS, "sleeping\n0\n"));
}

TEST_F(PgServerTest, ConnectionThatCannotBeOpenedAnswersEveryStatementWithItsError) {
  struct FailureCase {
    const char* name;
    std::string conninfo;
    std::string reply_start;
  };
  const std::vector<FailureCase> cases = {
      {"no_server_there", "host=" + cluster_->socket_dir() + "/nowhere dbname=postgres",
       "ERROR: connection to server on socket \"" + cluster_->socket_dir() +
           "/nowhere/.s.PGSQL.5432\" failed: No such file or directory Is the server"},
      {"no_such_database", cluster_->conninfo() + " dbname=no_such_db",
       "ERROR: connection to server on socket \"" + cluster_->socket_dir() +
           "/.s.PGSQL.5432\" failed: FATAL:  database \"no_such_db\" does not exist"},
  };
  for (const FailureCase& c : cases) {
    ServerThread server(pg_session_factory(c.conninfo));
    auto client = server.connect();
    for (const char* sql : {"select 1", "begin"}) {
      const std::string reply = client->exchange(sql);
      EXPECT_EQ(reply.rfind(c.reply_start, 0), 0u) << c.name << ": " << reply;
      EXPECT_EQ(reply.find('\n'), reply.size() - 1) << c.name << ": one line: " << reply;
    }
    // The server goes on: a new client gets its own attempt, and the same answer.
    auto next = server.connect();
    EXPECT_EQ(next->exchange("select 2").rfind(c.reply_start, 0), 0u) << c.name;
  }
}

// A PostgreSQL server that takes connections and never answers: a listening socket nobody
// accepts from, where libpq looks for the server's socket in `dir`.
TEST(PgConnectTimeoutTest, ServerThatNeverAnswersEndsTheConnectionAtItsConnectTimeout) {
  test_support::TempDir dir;
  const common::Result<serverio::UniqueFd> silent =
      serverio::listen_unix(dir.file(".s.PGSQL.5432"), {});
  ASSERT_TRUE(silent.ok()) << silent.status().message();
  ServerThread server(pg_session_factory("host=" + dir.path() + " dbname=x connect_timeout=1"));
  auto client = server.connect();
  const auto start = std::chrono::steady_clock::now();
  // The statement waits for the connection, then answers why there is none.
  EXPECT_EQ(client->exchange("select 1"),
            "ERROR: no connection to the PostgreSQL server within 1 s (connect_timeout)\n");
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(900));
  EXPECT_EQ(client->exchange("select 2"),
            "ERROR: no connection to the PostgreSQL server within 1 s (connect_timeout)\n");
}

TEST_F(PgServerTest, NotificationsOfAListeningClientAreNotKept) {
  auto listener = server_->connect();
  auto notifier = server_->connect();
  ASSERT_EQ(listener->exchange("listen notes"), "OK\n");
  // 2,000 notifications of 7 KB (each its own: PostgreSQL folds equal ones), 14 MB together.
  ASSERT_EQ(notifier->exchange("do $$ begin for i in 1..2000 loop perform pg_notify('notes', "
                               "repeat('x', 7000) || i); end loop; end $$"),
            "OK\n");
  const std::size_t before = allocated_bytes();
  // PostgreSQL sends them all to the listener's connection before it reads the next statement.
  EXPECT_EQ(listener->exchange("select 1 as after"), "after\n1\n");
  EXPECT_EQ(listener->exchange("select 2 as after"), "after\n2\n");
  const std::size_t after = allocated_bytes();
  EXPECT_LT(after > before ? after - before : 0, std::size_t{4} << 20)
      << "bytes still held after the notifications came in";
}

TEST_F(PgServerTest, PipelinedStatementsAnswerInOrder) {
  auto client = server_->connect();
  std::string batch;
  std::string expected;
  for (int i = 0; i < 50; ++i) {
    batch += "select " + std::to_string(i) + " as i";
    batch.push_back('\0');
    expected += "i\n" + std::to_string(i) + "\n";
  }
  ASSERT_TRUE(client->send_raw(batch));
  EXPECT_EQ(client->receive_lines(100), expected);
}

}  // namespace
}  // namespace refserver
