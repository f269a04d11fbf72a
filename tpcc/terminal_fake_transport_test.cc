// A terminal of the run (run_terminal, the loop the run ships) with its transactions on a session
// over the fake transport, on tpcc's fake run clock: a server that answers well (a small model of a
// loaded database in memory), one that answers an error reply, one whose reply never comes (the
// reply time-out passes on the transport's fake clock) and one that closes the connection.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "client/testing/fake_transport.h"
#include "tpcc/terminal_loop.h"
#include "tpcc/testing/fake_run_clock.h"

namespace tpcc {
namespace {

// A loaded database as far as the five transactions see it: every select is answered in
// refserver's form with one row of as many fields as its select list names (each a value its
// column may hold), but for an item beyond the items, which has no row; every other statement is
// answered "OK". It keeps the district's next order number and counts what it was sent.
// refuse_updates: how many updates it answers with an error reply before it takes them (-1: all).
class ModelServer {
 public:
  static constexpr int ITEMS = 10;

  explicit ModelServer(int refuse_updates = 0) : refuse_updates_(refuse_updates) {}

  std::string answer(const std::string& sql) {
    ++sent_[sql.substr(0, sql.find(' '))];
    if (sql.rfind("update ", 0) == 0 && refuse_updates_ != 0) {
      if (refuse_updates_ > 0) --refuse_updates_;
      return "ERROR: deadlock detected\n";
    }
    if (sql.rfind("update district set d_next_o_id = d_next_o_id + 1", 0) == 0) ++next_o_id_;
    if (sql.rfind("select ", 0) != 0) return "OK\n";
    std::vector<std::string> columns = select_list(sql);
    std::string header;
    std::string row;
    for (const std::string& column : columns) {
      if (!header.empty()) {
        header += '|';
        row += '|';
      }
      header += column;
      row += value_of(column);
    }
    size_t item = sql.find(" from item where i_id = ");
    bool no_row = item != std::string::npos && std::stoi(sql.substr(item + 24)) > ITEMS;
    return header + "\n" + (no_row ? "" : row + "\n");
  }

  // How many statements starting with word ("commit", "rollback", "begin", ...) it was sent.
  int sent(const std::string& word) const {
    auto found = sent_.find(word);
    return found == sent_.end() ? 0 : found->second;
  }

 private:
  // The columns of "select A, B, C from ...", as written.
  static std::vector<std::string> select_list(const std::string& sql) {
    std::string list = sql.substr(7, sql.find(" from ") - 7);
    std::vector<std::string> columns;
    for (size_t start = 0;;) {
      size_t comma = list.find(", ", start);
      columns.push_back(list.substr(start, comma - start));
      if (comma == std::string::npos) return columns;
      start = comma + 2;
    }
  }

  std::string value_of(const std::string& column) const {
    static const std::map<std::string, std::string> VALUES = {
        {"c_credit", "GC"},       {"c_last", "BARBARABLE"},    {"c_first", "Ann"},
        {"i_price", "2.50"},      {"sum(ol_amount)", "12.34"}, {"o_c_id", "7"},
        {"min(no_o_id)", "2101"}, {"no_o_id", "2101"},         {"s_quantity", "40"},
    };
    if (column == "d_next_o_id") return std::to_string(next_o_id_);
    auto found = VALUES.find(column);
    return found == VALUES.end() ? "1" : found->second;
  }

  int refuse_updates_;
  int next_o_id_ = 3001;
  std::map<std::string, int> sent_;
};

constexpr int ALL_TYPES[TX_TYPES] = {20, 20, 20, 20, 20};
constexpr int NEW_ORDERS_ONLY[TX_TYPES] = {100, 0, 0, 0, 0};
constexpr int64_t REPLY_TIMEOUT_MS = 5000;

// One terminal of warehouse 1, district 1 on a session over a fake transport with script.
struct FakeTerminal {
  explicit FakeTerminal(dbclient::FakeScript script, SqlMode mode = SqlMode::STANDARD)
      : transport(std::move(script)), tx(session, mode, hints) {
    rules.reply_timeout_ms = REPLY_TIMEOUT_MS;
    opened = session.open(dbclient::ServerAddress{});
  }
  // Runs the terminal with mix until it fails, or until count transactions have finished.
  common::Status run(const int (&mix)[TX_TYPES], size_t count) {
    TerminalSinks sinks{[&](const Completion& done) {
                          finished.push_back(done);
                          if (finished.size() == count) clock.stop();
                        },
                        [&](const char* title, const std::string& reply) {
                          failed.push_back(std::string(title) + ": " + reply);
                        }};
    return run_terminal(tx, inputs, backoff, TerminalPlan{1, 1, MixDeck(mix), false, 1e18}, clock,
                        sinks);
  }
  int count(Ending ending) const {
    int n = 0;
    for (const Completion& done : finished) n += done.ending == ending ? 1 : 0;
    return n;
  }

  dbclient::FakeTransport transport;
  ReplyRules rules;
  std::unique_ptr<ReplyReader> reader = make_refserver_reader();
  Session session{rules, *reader, transport};
  common::Status opened;
  DeliveryHints hints;
  Transactions tx;
  InputGenerator inputs{Scale{1, ModelServer::ITEMS, 10}, 3};
  TpccRandom backoff{4};
  FakeRunClock clock;
  std::vector<Completion> finished;
  std::vector<std::string> failed;
};

dbclient::FakeScript answered_by(ModelServer& model) {
  dbclient::FakeScript script;
  script.answer = [&model](const std::string& sql) { return model.answer(sql); };
  return script;
}

// A server that answers well: in both SQL modes every transaction of the five kinds commits (or,
// a New-Order of the unused item, rolls back as intended), each ending counted once, each commit
// and rollback the server took one of the terminal's.
TEST(TerminalOnFakeTransport, AServerThatAnswersWellCommitsEveryTransaction) {
  for (SqlMode mode : {SqlMode::STANDARD, SqlMode::BASIC}) {
    SCOPED_TRACE(mode == SqlMode::BASIC ? "basic" : "standard");
    ModelServer model;
    FakeTerminal terminal(answered_by(model), mode);
    ASSERT_TRUE(terminal.opened.ok()) << terminal.opened.message();
    common::Status ran = terminal.run(ALL_TYPES, 60);
    ASSERT_TRUE(ran.ok()) << ran.message();
    ASSERT_EQ(terminal.finished.size(), 60u);
    EXPECT_TRUE(terminal.failed.empty()) << terminal.failed.front();
    int types[TX_TYPES] = {};
    for (const Completion& done : terminal.finished) {
      EXPECT_TRUE(done.aborts.empty()) << tx_title(done.type) << ": " << done.aborts.front();
      EXPECT_EQ(done.skipped, 0) << tx_title(done.type);  // every district has a new order
      ++types[static_cast<int>(done.type)];
    }
    for (int t = 0; t < TX_TYPES; ++t) EXPECT_GT(types[t], 0) << tx_title(TxType(t));
    EXPECT_EQ(terminal.count(Ending::COMMITTED) + terminal.count(Ending::ROLLED_BACK), 60);
    EXPECT_EQ(model.sent("commit"), terminal.count(Ending::COMMITTED));
    EXPECT_EQ(model.sent("rollback"), terminal.count(Ending::ROLLED_BACK));
    EXPECT_EQ(model.sent("begin"), 60);
    EXPECT_TRUE(terminal.clock.sleeps().empty());  // no retry waited
  }
}

// An error reply is rolled back and retried after a wait: the transaction commits once the server
// takes it; a server that refuses every attempt fails it after MAX_RETRIES retries, with its reply.
TEST(TerminalOnFakeTransport, AnErrorReplyIsRetriedThenTheTransactionFails) {
  {
    ModelServer model(2);
    FakeTerminal terminal(answered_by(model));
    ASSERT_TRUE(terminal.opened.ok()) << terminal.opened.message();
    ASSERT_TRUE(terminal.run(NEW_ORDERS_ONLY, 1).ok());
    ASSERT_EQ(terminal.finished.size(), 1u);
    EXPECT_EQ(terminal.finished[0].ending, Ending::COMMITTED);
    EXPECT_EQ(terminal.finished[0].aborts,
              (std::vector<std::string>{"ERROR: deadlock detected", "ERROR: deadlock detected"}));
    EXPECT_EQ(terminal.clock.sleeps().size(), 2u);
    EXPECT_EQ(model.sent("rollback"), 2);
    EXPECT_EQ(model.sent("commit"), 1);
  }
  ModelServer model(-1);
  FakeTerminal terminal(answered_by(model));
  ASSERT_TRUE(terminal.opened.ok()) << terminal.opened.message();
  ASSERT_TRUE(terminal.run(NEW_ORDERS_ONLY, 1).ok());
  ASSERT_EQ(terminal.finished.size(), 1u);
  const Completion& done = terminal.finished[0];
  EXPECT_EQ(done.type, TxType::NEW_ORDER);
  EXPECT_EQ(done.ending, Ending::FAILED);
  EXPECT_EQ(done.aborts, std::vector<std::string>(MAX_RETRIES + 1, "ERROR: deadlock detected"));
  EXPECT_EQ(terminal.failed, std::vector<std::string>{"New-Order: ERROR: deadlock detected"});
  EXPECT_EQ(terminal.clock.sleeps().size(), static_cast<size_t>(MAX_RETRIES + 1));
  EXPECT_EQ(model.sent("begin"), MAX_RETRIES + 1);
  EXPECT_EQ(model.sent("rollback"), MAX_RETRIES + 1);
  EXPECT_EQ(model.sent("commit"), 0);
}

// A reply that never comes: the session gives up after the reply time-out, which passes on the
// transport's fake clock, and the terminal fails with the reason, neither rolling back nor
// retrying.
TEST(TerminalOnFakeTransport, AReplyThatNeverComesFailsTheTerminalAfterTheReplyTimeout) {
  ModelServer model;
  dbclient::FakeScript script = answered_by(model);
  script.silent.insert("begin");
  FakeTerminal terminal(std::move(script));
  ASSERT_TRUE(terminal.opened.ok()) << terminal.opened.message();
  const int64_t start_us = terminal.transport.clock().now_us();
  common::Status ran = terminal.run(ALL_TYPES, 1);
  EXPECT_FALSE(ran.ok());
  EXPECT_EQ(ran.message(), "no reply within 5000 ms to 'begin'");
  EXPECT_EQ(terminal.transport.clock().now_us() - start_us, REPLY_TIMEOUT_MS * 1000);
  EXPECT_EQ(terminal.transport.statements(1), std::vector<std::string>{"begin"});
  EXPECT_TRUE(terminal.finished.empty());
  EXPECT_TRUE(terminal.failed.empty());
}

// A server that closes the connection (here at the first commit): the terminal fails with "the
// server closed the connection" and sends nothing more.
TEST(TerminalOnFakeTransport, AClosedConnectionFailsTheTerminal) {
  ModelServer model;
  dbclient::FakeScript script = answered_by(model);
  script.closes.insert("commit");
  FakeTerminal terminal(std::move(script));
  ASSERT_TRUE(terminal.opened.ok()) << terminal.opened.message();
  common::Status ran = terminal.run(ALL_TYPES, 5);
  EXPECT_FALSE(ran.ok());
  EXPECT_EQ(ran.message(), "the server closed the connection");
  std::vector<std::string> sent = terminal.transport.statements(1);
  ASSERT_GE(sent.size(), 3u);
  EXPECT_EQ(sent.front(), "begin");
  EXPECT_EQ(sent.back(), "commit");
  EXPECT_EQ(model.sent("begin"), 1);
  EXPECT_EQ(model.sent("rollback"), 0);
  EXPECT_TRUE(terminal.finished.empty());
  EXPECT_TRUE(terminal.failed.empty());
}

}  // namespace
}  // namespace tpcc
