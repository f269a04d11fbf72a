// How a tpcc session says a statement ended, on the fake transport: by the kind of its Status an
// error reply (REFUSED: the connection still serves) is told apart from every way the connection
// breaks, and each keeps the line the run prints.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "client/dbclient.h"
#include "client/testing/fake_transport.h"
#include "tpcc/session.h"
#include "tpcc/transactions.h"

namespace tpcc {
namespace {

struct Case {
  const char* name;
  std::string sql;
  dbclient::FakeScript script;
  common::StatusKind kind;
  std::string text;  // the failure's line; for success, the rows, one line each, fields by '|'
};

dbclient::FakeScript replying(const std::string& sql, const std::string& reply) {
  dbclient::FakeScript script;
  script.replies[sql] = reply;
  return script;
}

dbclient::FakeScript with(std::set<std::string> dbclient::FakeScript::*set,
                          const std::string& sql) {
  dbclient::FakeScript script;
  (script.*set).insert(sql);
  return script;
}

std::string lines_of(const std::vector<Row>& rows) {
  std::string text;
  for (const Row& row : rows) {
    for (size_t i = 0; i < row.size(); ++i) text += (i ? "|" : "") + row[i];
    text += "\n";
  }
  return text;
}

TEST(SessionKinds, AnErrorReplyIsRefusedAndEveryBreakIsAnotherKind) {
  const std::string SELECT = "select a, b from t";
  const std::string UPDATE = "update t set a = 1";
  const std::vector<Case> cases = {
      {"rows", SELECT, replying(SELECT, "a|b\n1|x\n2|y\n"), common::StatusKind::OK, "1|x\n2|y\n"},
      {"an error reply", UPDATE, replying(UPDATE, "ERROR: no such table: t\nLINE 1\n"),
       common::StatusKind::REFUSED, "ERROR: no such table: t"},
      {"an abort", UPDATE, replying(UPDATE, "ABORTED: deadlock\n"), common::StatusKind::REFUSED,
       "ABORTED: deadlock"},
      {"a row of another width", SELECT, replying(SELECT, "a|b\n1\n"), common::StatusKind::REFUSED,
       "a reply of 1 field where 2 were asked for to 'select a, b from t': 'a|b\\n1\\n'"},
      {"a cut result", SELECT, replying(SELECT, "a|b\n1|x\n(result cut: 8191 bytes)\n"),
       common::StatusKind::FAILED, "the result was cut: (result cut: 8191 bytes)"},
      {"a reply that fills the buffer", SELECT,
       replying(SELECT, std::string(RESPONSE_BUFFER_SIZE, 'x')), common::StatusKind::FAILED,
       "a reply of more than the protocol's 8,191 bytes"},
      {"no reply", UPDATE, with(&dbclient::FakeScript::silent, UPDATE),
       common::StatusKind::TIMED_OUT, "no reply within 700 ms to 'update t set a = 1'"},
      {"a close", UPDATE, with(&dbclient::FakeScript::closes, UPDATE),
       common::StatusKind::CLOSED_BY_PEER, "the server closed the connection"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dbclient::FakeTransport transport(c.script);
    ReplyRules rules;
    rules.reply_timeout_ms = 700;
    std::unique_ptr<ReplyReader> reader = make_refserver_reader();
    Session session(rules, *reader, transport);
    ASSERT_TRUE(session.open(dbclient::ServerAddress{}).ok());
    common::Result<std::vector<Row>> rows = session.query(c.sql);
    EXPECT_STREQ(common::kind_name(rows.status().kind()), common::kind_name(c.kind));
    EXPECT_EQ(rows.ok() ? lines_of(*rows) : rows.status().message(), c.text);
    if (!rows.ok()) {
      // A transaction it cuts short: rolled back and retried when refused, else broken.
      EXPECT_EQ(ending_of(rows.status()),
                c.kind == common::StatusKind::REFUSED ? TxResult::ERROR_REPLY : TxResult::BROKEN);
    }
    // execute() ends the same but for what only a query reads (the rows and their width).
    if (c.sql == UPDATE) {
      dbclient::FakeTransport again(c.script);
      Session other(rules, *reader, again);
      ASSERT_TRUE(other.open(dbclient::ServerAddress{}).ok());
      common::Status done = other.execute(c.sql);
      EXPECT_STREQ(common::kind_name(done.kind()), common::kind_name(c.kind));
      EXPECT_EQ(done.message(), c.text);
    }
  }
}

TEST(SessionKinds, AStatementBeforeOpenFails) {
  dbclient::FakeTransport transport(dbclient::FakeScript{});
  ReplyRules rules;
  std::unique_ptr<ReplyReader> reader = make_refserver_reader();
  Session session(rules, *reader, transport);
  common::Status done = session.execute("begin");
  EXPECT_TRUE(done.is_failed());
  EXPECT_EQ(done.message(), "not connected");
  EXPECT_EQ(transport.connections_opened(), 0);
}

}  // namespace
}  // namespace tpcc
