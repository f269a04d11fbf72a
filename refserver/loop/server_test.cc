// The server over real sockets: replies, interleaved connections and misbehaving clients.
#include "refserver/loop/server.h"

#include <gtest/gtest.h>
#include <sys/socket.h>

#include <memory>
#include <string>
#include <vector>

#include "refserver/loop/client_connection.h"
#include "refserver/loop/reply_format.h"
#include "refserver/sqlite/database_file.h"
#include "refserver/sqlite/sqlite_engine.h"
#include "refserver/testing/server_thread.h"
#include "testsupport/temp_dir.h"

namespace refserver {
namespace {

using namespace std::string_literals;
using test_support::RawClient;
using test_support::ServerThread;

// The reply when a write meets another transaction's lock. The prefix tells the client that its
// own transaction is gone, and the text in brackets is SQLite's.
const std::string LOCK_ABORT =
    "ABORTED: transaction rolled back: another transaction holds a lock this statement needs "
    "(database is locked)\n";

TEST(RefserverSocketTest, AnswersEachStatementWithOneReply) {
  ServerThread server;
  auto client = server.connect();
  EXPECT_EQ(client->exchange("create table t (k int, v text)"), "OK\n");
  EXPECT_EQ(client->exchange("insert into t values (1, 'one'), (2, null)"), "OK\n");
  EXPECT_EQ(client->exchange("select * from t order by k"), "k|v\n1|one\n2|NULL\n");
  EXPECT_EQ(client->exchange("select * from nowhere"), "ERROR: no such table: nowhere\n");
  EXPECT_EQ(client->exchange(""), "OK\n") << "the empty statement is one NUL byte";
  // \xc3 must be followed by a continuation byte and \x28 is a plain "(", so only the first of the
  // two is escaped.
  EXPECT_EQ(client->exchange("select '\xc3\x28' as bad"), "bad\n\\xc3(\n");
}

// SQLite allows one writer at a time. The first update makes t1 that writer until its commit, so
// t2 can still read the old balance but cannot write.
TEST(RefserverSocketTest, InterleavedTransactionsOnTwoConnections) {
  ServerThread server;
  auto setup = server.connect();
  ASSERT_EQ(setup->exchange("create table account (id int, balance int)"), "OK\n");
  ASSERT_EQ(setup->exchange("insert into account values (1, 100)"), "OK\n");
  setup->close_now();

  auto t1 = server.connect();
  auto t2 = server.connect();
  EXPECT_EQ(t1->exchange("begin"), "OK\n");
  EXPECT_EQ(t2->exchange("begin"), "OK\n");
  EXPECT_EQ(t1->exchange("update account set balance = 90 where id = 1"), "OK\n");
  EXPECT_EQ(t2->exchange("select balance from account"), "balance\n100\n") << "no dirty read";
  EXPECT_EQ(t2->exchange("update account set balance = 80 where id = 1"), LOCK_ABORT);
  EXPECT_EQ(t2->exchange("select balance from account"),
            "ERROR: current transaction is aborted; statements are ignored until it ends\n");
  // The failure of t2 must not touch t1, whose commit still goes through.
  EXPECT_EQ(t1->exchange("commit"), "OK\n");
  // t2 stays in the aborted state until it ends its transaction itself. Only after that does its
  // next select run, and it sees the 90 that t1 committed.
  EXPECT_EQ(t2->exchange("rollback"), "OK\n");
  EXPECT_EQ(t2->exchange("select balance from account"), "balance\n90\n");
}

TEST(RefserverSocketTest, ManyConnectionsAtOnce) {
  // Clients and server share this process: about four descriptors a client, past the usual
  // soft limit of 1024.
  raise_descriptor_limit();
  ServerThread server;
  ASSERT_EQ(server.connect()->exchange("create table hits (client int)"), "OK\n");
  constexpr int CLIENTS = 300;
  std::vector<std::unique_ptr<RawClient>> clients;
  for (int i = 0; i < CLIENTS; ++i) clients.push_back(server.connect());
  // Every client sends before any reads, so the server has them all pending at once.
  for (int i = 0; i < CLIENTS; ++i) {
    // Nothing is read here; each short reply waits in its client's socket until the loop below
    // collects it.
    ASSERT_TRUE(clients[i]->send_statement("insert into hits values (" + std::to_string(i) + ")"));
  }
  for (int i = 0; i < CLIENTS; ++i) ASSERT_EQ(clients[i]->receive_reply(), "OK\n") << i;
  // Each client inserted its own number, so 300 distinct values show that no insert was lost or
  // run in another's place.
  EXPECT_EQ(clients[7]->exchange("select count(distinct client) from hits"),
            "count(distinct client)\n300\n");
}

// Each block ends by destroying its client, which drops the connection at a different moment:
// inside a transaction with half a statement sent, before a reply was read, and after a
// half-close.
TEST(RefserverSocketTest, ClientLeavingEarlyRollsBackAndLeavesOthersServed) {
  ServerThread server;
  auto other = server.connect();
  ASSERT_EQ(other->exchange("create table t (x int)"), "OK\n");
  {
    auto leaver = server.connect();
    ASSERT_EQ(leaver->exchange("begin"), "OK\n");
    ASSERT_EQ(leaver->exchange("insert into t values (1)"), "OK\n");
    // No NUL follows, so the server never has a complete statement to run.
    ASSERT_TRUE(leaver->send_raw("insert into t values (2"));  // mid-statement
  }
  {
    auto leaver = server.connect();
    ASSERT_TRUE(leaver->send_statement("select * from t"));  // leaves before its reply
  }
  {
    auto leaver = server.connect();
    ASSERT_TRUE(leaver->send_statement("select 1"));
    // The server sees the end of input but can still write, so it must answer what it has received
    // before it closes.
    shutdown(leaver->fd(), SHUT_WR);  // half-closed: the reply still arrives
    EXPECT_EQ(leaver->receive_reply(), "1\n1\n");
  }
  // The first leaver's write lock is gone with it, so this write does not meet it.
  EXPECT_EQ(other->exchange("insert into t values (3)"), "OK\n");
  // Only 3 may appear: the row 1 was rolled back with its transaction, and the statement that
  // would have inserted 2 was never finished.
  EXPECT_EQ(other->exchange("select * from t"), "x\n3\n");
}

TEST(RefserverSocketTest, OversizedResultIsOneCutReply) {
  ServerThread server;
  auto client = server.connect();
  const std::string reply = client->exchange(
      "with recursive n(i) as (select 1 union all select i + 1 from n where i < 3000) "
      "select printf('%08d', i) as i from n");
  ASSERT_LE(reply.size(), MAX_REPLY_BYTES);
  EXPECT_EQ(reply.find('\0'), std::string::npos);
  // rfind() from position 0 can match only at the start, so this checks how the reply begins.
  EXPECT_EQ(reply.rfind("i\n00000001\n", 0), 0u);
  // 9 bytes a row after the 2-byte header, then the marker line.
  const std::size_t marker = reply.rfind('\n', reply.size() - 2) + 1;
  // Here 905 rows remain: 2 + 905 * 9 + 37 bytes of marker make 8184, and a further 9-byte row
  // would pass 8191.
  const std::size_t shown = (marker - 2) / 9;
  EXPECT_EQ(reply.substr(marker),
            "(result cut: " + std::to_string(shown) + " of 3000 rows shown)\n");
  EXPECT_EQ(client->exchange("select 2"), "2\n2\n") << "nothing of the cut reply is left over";
}

TEST(RefserverSocketTest, OversizedStatementAnswersAnErrorAndTheConnectionGoesOn) {
  ServerThread server;
  auto client = server.connect();
  // The quoted text alone is past the limit, so the whole statement is 19 bytes too long.
  const std::string huge = "select '" + std::string(MAX_STATEMENT_BYTES + 10, 'x') + "'";
  EXPECT_EQ(client->exchange(huge), "ERROR: statement longer than " +
                                        std::to_string(MAX_STATEMENT_BYTES) +
                                        " bytes; it was not run\n");
  // Had the rest of the long statement been taken for a new one, its reply would arrive here in
  // place of this one.
  EXPECT_EQ(client->exchange("select 3"), "3\n3\n");
  // The longest statement allowed still runs.
  const std::string longest =
      "select length('" + std::string(MAX_STATEMENT_BYTES - 22, 'y') + "') as n";
  // The text around the y's takes 22 bytes: 15 before them and 7 after. This check fails if the
  // query is reworded without changing that number.
  ASSERT_EQ(longest.size(), MAX_STATEMENT_BYTES);
  EXPECT_EQ(client->exchange(longest), "n\n" + std::to_string(MAX_STATEMENT_BYTES - 22) + "\n");
}

TEST(RefserverSocketTest, ClientNotReadingHoldsUpNobodyAndGetsAllRepliesInOrder) {
  ServerThread server;
  auto slow = server.connect();
  // About 1.6 MB of replies, far more than the server queues or the socket buffers hold.
  constexpr int STATEMENTS = 200;
  std::string batch;
  std::string expected;
  const std::string zeros(8000, '0');
  for (int i = 0; i < STATEMENTS; ++i) {
    // The s suffix keeps the NUL that ends each statement; as a plain C string the literal would
    // stop before it. hex() of 4000 zero bytes gives 8000 digits, so each reply stays just under
    // the limit and is not cut.
    batch += "select " + std::to_string(i) + " as i, hex(zeroblob(4000)) as v\0"s;
    expected += "i|v\n" + std::to_string(i) + "|" + zeros + "\n";
  }
  // Sends everything before reading anything, so replies pile up on this connection while the
  // other one is served.
  ASSERT_TRUE(slow->send_raw(batch));
  auto other = server.connect();
  EXPECT_EQ(other->exchange("select 'served' as meanwhile"), "meanwhile\nserved\n");
  // Each reply has two lines, a header and one row, so 400 lines cover all 200 statements.
  EXPECT_EQ(slow->receive_lines(2 * STATEMENTS), expected);
}

// The slow query has no end of its own: the recursion never stops, and each step builds about a
// megabyte of hex digits. Using x in the blob's size ties that work to the row, so it is done
// again at each step.
TEST(RefserverSocketTest, ConnectionsTakeTurnsOneStatementEach) {
  ServerThread server;
  auto greedy = server.connect();
  ASSERT_EQ(greedy->exchange("create table done (i int)"), "OK\n");  // accepted first
  auto other = server.connect();
  // Waiting for a reply makes sure that this client is already accepted, and so placed after the
  // greedy one, before the batch goes out.
  ASSERT_EQ(other->exchange("select 0"), "0\n0\n");
  // A statement of few but slow steps, stopped by the clock, then many quick ones, all at once.
  std::string batch =
      "with recursive c(x) as (select 1 union all select x + 1 from c) select count(*) from c "
      "where instr(hex(zeroblob(500000 + x % 2)), 'x') = 0\0"s;
  std::string expected =
      "ERROR: statement stopped: it ran longer than the server allows "
      "(interrupted)\n";
  constexpr int QUICK = 20;
  for (int i = 1; i <= QUICK; ++i) {
    batch += "insert into done values (" + std::to_string(i) + ")\0"s;
    expected += "OK\n";
  }
  ASSERT_TRUE(greedy->send_raw(batch));
  // Sent while the slow statement runs (or just before it starts): answered in the next turn,
  // after at most one more of the greedy client's statements.
  const std::string reply = other->exchange("select count(*) as n from done");
  // The count is 0 when this statement was ready in the same turn as the slow one, and 1 when it
  // arrived later and the first insert ran ahead of it. Draining the whole batch first would give
  // 20.
  EXPECT_TRUE(reply == "n\n0\n" || reply == "n\n1\n") << reply;
  // The stopped statement gives one line and each insert another, and the time-out must not
  // discard the statements queued behind it.
  EXPECT_EQ(greedy->receive_lines(QUICK + 1), expected);
}

TEST(RefserverSocketTest, ListensOnTcpToo) {
  test_support::TempDir dir;
  const std::string database = dir.file("tcp.db");
  const common::Status prepared = prepare_database(database);
  ASSERT_TRUE(prepared.ok()) << prepared.message();
  Listener listener;
  const common::Status opened = listener.open("", "127.0.0.1", 0);  // any free port
  ASSERT_TRUE(opened.ok()) << opened.message();
  const std::string address = listener.address();
  ASSERT_EQ(address.rfind("127.0.0.1:", 0), 0u) << address;
  EXPECT_TRUE(listener.local_only());
  const int port = std::stoi(address.substr(10));
  ASSERT_GT(port, 0);

  int stop[2];
  ASSERT_EQ(pipe(stop), 0);
  // The server keeps a reference to the listener, which is declared earlier and so destroyed
  // later.
  Server server(listener, sqlite_session_factory(database), database);
  // run() blocks until the stop pipe is readable, so it needs a thread of its own while the client
  // talks to it.
  std::thread thread([&] { EXPECT_TRUE(server.run(stop[0]).ok()); });
  {
    RawClient client;
    ASSERT_TRUE(client.connect_tcp("127.0.0.1", port));
    EXPECT_EQ(client.exchange("select 'tcp' as via"), "via\ntcp\n");
  }
  // One byte makes the read end readable, which ends run(). The join must come before the pipe is
  // closed and the server destroyed, because the thread uses both until then.
  ASSERT_EQ(write(stop[1], "x", 1), 1);
  thread.join();
  close(stop[0]);
  close(stop[1]);
}

// The second listener fails because the first still holds the path. The third path is 125 bytes
// long, more than the 108 that a Unix socket address can hold on Linux.
TEST(RefserverListenerTest, RefusesTakenOrTooLongSocketPaths) {
  test_support::TempDir dir;
  const std::string taken = dir.file("taken.sock");
  Listener first;
  const common::Status opened = first.open(taken, "", 0);
  ASSERT_TRUE(opened.ok()) << opened.message();
  Listener second;
  EXPECT_EQ(second.open(taken, "", 0).message(),
            "cannot listen on unix socket " + taken + ": Address already in use");
  const std::string too_long = "/tmp/" + std::string(120, 'n');
  Listener third;
  EXPECT_EQ(third.open(too_long, "", 0).message(),
            "cannot listen on unix socket " + too_long + ": File name too long");
}

}  // namespace
}  // namespace refserver
