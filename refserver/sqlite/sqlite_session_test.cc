/*
 * Runs SQL text through SqliteSession::execute and compares the reply text, which is a header with
 * rows, OK, ERROR or ABORTED. The fixture gives each of its tests a new database holding two
 * accounts and two sessions on it, so that one session can hold a lock or commit a change while
 * the other shows the effect. A session keeps its transaction state between calls, so the order of
 * statements within a test matters. Tests of the run limits open a further session on the same
 * database with a smaller budget. The abort rewriting is also tested alone, as a plain function on
 * strings.
 */
#include "refserver/sqlite/sqlite_session.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "refserver/loop/reply_format.h"
#include "refserver/sqlite/database_file.h"
#include "testsupport/file_text.h"
#include "testsupport/temp_dir.h"

namespace refserver {
namespace {

using namespace std::string_literals;

class SqliteSessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The database is prepared before any session opens it. A failed ASSERT in SetUp also keeps
    // the test body from running, so the tests can use both sessions without checking them again.
    const common::Status prepared = prepare_database(path_);
    ASSERT_TRUE(prepared.ok()) << prepared.message();
    first_ = open_session();
    second_ = open_session();
    ASSERT_TRUE(first_ && second_);
    ASSERT_EQ(first_->execute("create table account (id int, balance int)"), "OK\n");
    ASSERT_EQ(first_->execute("insert into account values (1, 100), (2, 50)"), "OK\n");
  }

  // Failure is reported with EXPECT because ASSERT needs a function returning void. The caller
  // therefore still gets a pointer after a failed open and must check it before use.
  std::unique_ptr<SqliteSession> open_session(
      std::uint64_t max_instructions = MAX_STATEMENT_INSTRUCTIONS,
      std::chrono::milliseconds max_duration = MAX_STATEMENT_DURATION) {
    std::unique_ptr<SqliteSession> session;
    const common::Status opened =
        SqliteSession::open(path_, session, max_instructions, max_duration);
    EXPECT_TRUE(opened.ok()) << opened.message();
    return session;
  }

  // Declared first because the initializer of path_ calls it, and because members are destroyed in
  // reverse order: both sessions are gone before the directory is.
  test_support::TempDir dir_;
  std::string path_ = dir_.file("session.db");
  std::unique_ptr<SqliteSession> first_;
  std::unique_ptr<SqliteSession> second_;
};

// The wide select covers the escaping rules: a bar becomes \| in names and values alike, a line
// feed \n and a NUL \0, so one row stays on one line. Valid UTF-8 passes unchanged, a blob is
// written as a hex literal, and a column without an alias is named by its own text, here 2.0.
TEST_F(SqliteSessionTest, QueryAnswersHeaderAndOneLinePerRow) {
  EXPECT_EQ(first_->execute("select id, balance from account order by id;"),
            "id|balance\n1|100\n2|50\n");
  EXPECT_EQ(first_->execute("select * from account where id = 3"), "id|balance\n");
  // Every kind of value, and names and values that need escaping.
  EXPECT_EQ(first_->execute("select null as n, 1.5 as r, 2.0, 'a|b\nc' as \"t|x\", x'00ff' as b, "
                            "'caf\xc3\xa9' as u, cast('q' || char(0) || 'r' as text) as z"),
            "n|r|2.0|t\\|x|b|u|z\n"
            "NULL|1.5|2.0|a\\|b\\nc|X'00FF'|caf\xc3\xa9|q\\0r\n");
}

TEST_F(SqliteSessionTest, StatementsWithoutRowsAnswerOk) {
  // The order counts: commit gets OK only because begin ran just before it. The update matches no
  // row, and the texts without any statement are answered like successful ones.
  for (const char* sql : {"update account set balance = 0 where id = 9", "begin", "commit;", "",
                          "   \n", "-- only a comment", "create index i on account (id);"}) {
    EXPECT_EQ(first_->execute(sql), "OK\n") << sql;
  }
}

TEST_F(SqliteSessionTest, ErrorsAnswerTheEnginesMessage) {
  EXPECT_EQ(first_->execute("select * from missing"), "ERROR: no such table: missing\n");
  EXPECT_EQ(first_->execute("selec 1"), "ERROR: near \"selec\": syntax error\n");
  EXPECT_EQ(first_->execute("commit"), "ERROR: cannot commit - no transaction is active\n");
  // Bytes that are not valid UTF-8 come back as \xff and \xfe, spelled out in ASCII, even inside
  // the engine's message.
  EXPECT_EQ(first_->execute("select '\xff\xfe"), "ERROR: unrecognized token: \"'\\xff\\xfe\"\n");
  EXPECT_EQ(first_->execute("select 1"), "1\n1\n") << "a session goes on after an error";
}

TEST_F(SqliteSessionTest, SeveralStatementsInOneTextRunNone) {
  const std::string refused = "ERROR: more than one statement in one request; nothing was run\n";
  EXPECT_EQ(first_->execute("delete from account; select 1"), refused);
  // The second part is not even valid SQL, yet the reply is the same refusal and not a syntax
  // error. The count of 2 that follows shows that the leading delete did not run in either case.
  EXPECT_EQ(first_->execute("delete from account; garbage"), refused);
  EXPECT_EQ(first_->execute("select count(*) from account"), "count(*)\n2\n");
  // A comment after the semicolon does not count as a second statement.
  EXPECT_EQ(first_->execute("select 1; -- trailing comment\n"), "1\n1\n");
}

TEST_F(SqliteSessionTest, AbortIsRollback) {
  for (const char* abort : {"abort", "ABORT;", "  Abort ;  "}) {
    ASSERT_EQ(first_->execute("begin"), "OK\n");
    ASSERT_EQ(first_->execute("delete from account"), "OK\n");
    EXPECT_EQ(first_->execute(abort), "OK\n") << abort;
    EXPECT_FALSE(first_->in_transaction());
    EXPECT_EQ(first_->execute("select count(*) from account"), "count(*)\n2\n");
  }
  // The message speaks of rollback because the engine is given the rewritten text, never the word
  // abort.
  EXPECT_EQ(first_->execute("abort"), "ERROR: cannot rollback - no transaction is active\n");
}

// The keyword is matched in any case and after leading white space, and the rest of the text is
// kept as it is. A letter or underscore directly after it makes it a longer word, which is left
// alone.
TEST(RewriteAbortSynonymTest, OnlyTheLeadingKeyword) {
  EXPECT_EQ(rewrite_abort_synonym("abort"), "rollback");
  EXPECT_EQ(rewrite_abort_synonym(" \nAbOrT;"), " \nrollback;");
  EXPECT_EQ(rewrite_abort_synonym("abort transaction"), "rollback transaction");
  EXPECT_EQ(rewrite_abort_synonym("aborted"), "aborted");
  EXPECT_EQ(rewrite_abort_synonym("abort_x"), "abort_x");
  EXPECT_EQ(rewrite_abort_synonym("select 'abort'"), "select 'abort'");
  EXPECT_EQ(rewrite_abort_synonym("abor"), "abor");
}

TEST_F(SqliteSessionTest, WriteAgainstAnotherWritersLockAbortsTheTransaction) {
  ASSERT_EQ(first_->execute("begin"), "OK\n");
  ASSERT_EQ(first_->execute("update account set balance = 90 where id = 1"), "OK\n");
  // A plain begin takes no lock yet, so it succeeds while the first session is writing. The
  // conflict appears at the update, although that touches another row: SQLite locks the database
  // for writing, not single rows.
  ASSERT_EQ(second_->execute("begin"), "OK\n");
  ASSERT_EQ(second_->execute("update account set balance = 80 where id = 2"),
            "ABORTED: transaction rolled back: another transaction holds a lock this statement "
            "needs (database is locked)\n");
  EXPECT_FALSE(second_->in_transaction());
  EXPECT_TRUE(second_->transaction_aborted());
  // The commit cannot save anything, but it does end the aborted state, as the next check shows.
  // The final balances, 90 and 50, contain the first session's update and nothing of the second's.
  EXPECT_EQ(second_->execute("commit"), ABORTED_TRANSACTION_COMMIT);
  EXPECT_FALSE(second_->transaction_aborted());
  EXPECT_EQ(first_->execute("commit"), "OK\n");
  EXPECT_EQ(second_->execute("select balance from account order by id"), "balance\n90\n50\n");
}

TEST_F(SqliteSessionTest, ClientBusyTimeoutDoesNotMakeAStatementWait) {
  ASSERT_EQ(second_->execute("pragma busy_timeout = 2147483647"), "timeout\n2147483647\n");
  ASSERT_EQ(second_->execute("pragma busy_timeout"), "timeout\n0\n");
  ASSERT_EQ(second_->execute("pragma busy_timeout = 2147483647"), "timeout\n2147483647\n");
  ASSERT_EQ(first_->execute("begin immediate"), "OK\n");
  // Searching backwards from position 0 can match only at the start, so a result of 0 means that
  // the reply has this prefix.
  EXPECT_EQ(second_->execute("delete from account").rfind("ABORTED: ", 0), 0u);
}

TEST_F(SqliteSessionTest, AutocommitWriteAgainstALockIsAbortedToo) {
  // The immediate form takes the write lock at once, without needing a write first.
  ASSERT_EQ(first_->execute("begin immediate"), "OK\n");
  EXPECT_EQ(second_->execute("delete from account").rfind("ABORTED: transaction rolled back: ", 0),
            0u);
  EXPECT_FALSE(second_->transaction_aborted()) << "an autocommit statement leaves nothing open";
  // The open write transaction blocks other writers, not readers, so this select is answered while
  // the lock is still held.
  EXPECT_EQ(second_->execute("select count(*) from account"), "count(*)\n2\n");
  EXPECT_EQ(first_->execute("rollback"), "OK\n");
  EXPECT_EQ(second_->execute("delete from account where id = 2"), "OK\n");
  EXPECT_EQ(second_->execute("select count(*) from account"), "count(*)\n1\n");
}

TEST_F(SqliteSessionTest, WriteAfterAStaleSnapshotAbortsTheTransaction) {
  ASSERT_EQ(first_->execute("begin"), "OK\n");
  // It is this read, not the begin, that takes the snapshot. Without it the later update would
  // start from the second session's commit and succeed.
  ASSERT_EQ(first_->execute("select balance from account where id = 1"), "balance\n100\n");
  ASSERT_EQ(second_->execute("update account set balance = 70 where id = 1"), "OK\n");
  // The open snapshot still reads the old value: no change becomes visible mid-transaction.
  EXPECT_EQ(first_->execute("select balance from account where id = 1"), "balance\n100\n");
  // From its snapshot this session would compute 100 - 10 = 90 and overwrite the committed 70.
  // Refusing the write prevents that lost update.
  EXPECT_EQ(first_->execute("update account set balance = balance - 10 where id = 1"),
            "ABORTED: transaction rolled back: another transaction committed a change after this "
            "transaction's snapshot was taken, so this one cannot write (database is locked)\n");
  EXPECT_FALSE(first_->in_transaction());
  // The transaction is already gone, but the client has not ended it yet, so its rollback is
  // answered with OK instead of the engine's complaint that none is active.
  EXPECT_EQ(first_->execute("rollback"), "OK\n");
  EXPECT_EQ(first_->execute("select balance from account where id = 1"), "balance\n70\n");
}

TEST_F(SqliteSessionTest, AbortedTransactionIgnoresStatementsUntilItEnds) {
  ASSERT_EQ(first_->execute("create table log (note text)"), "OK\n");
  struct Case {
    const char* ending;
    std::string reply;
  };
  // Each way of ending an aborted transaction is tried. Those that ask for a commit get a reply of
  // their own, since nothing was committed, while those that ask for a rollback get what they
  // asked for.
  const Case cases[] = {
      {"commit", std::string(ABORTED_TRANSACTION_COMMIT)},
      {"end transaction;", std::string(ABORTED_TRANSACTION_COMMIT)},
      {"rollback", "OK\n"},
      {"ABORT", "OK\n"},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(first_->execute("begin"), "OK\n");
    ASSERT_EQ(first_->execute("select balance from account where id = 1"), "balance\n100\n");
    // Changing row 2 is enough to make the snapshot stale for a write to row 1. Row 1 itself stays
    // at 100, which lets every round expect the same balance.
    ASSERT_EQ(second_->execute("update account set balance = balance + 1 where id = 2"), "OK\n");
    ASSERT_EQ(first_->execute("update account set balance = 0 where id = 1").rfind("ABORTED: ", 0),
              0u);
    // Nothing runs, not even a statement that would open a transaction or end a savepoint.
    for (const char* ignored : {"insert into log values ('after the abort')", "select 1", "begin",
                                "savepoint s", "rollback to s", "commit; select 1"}) {
      // The last text begins with a commit but holds two statements, so it does not end the
      // transaction either.
      EXPECT_EQ(first_->execute(ignored), ABORTED_TRANSACTION_IGNORED) << ignored;
    }
    EXPECT_EQ(first_->execute(c.ending), c.reply) << c.ending;
    EXPECT_FALSE(first_->transaction_aborted());
    EXPECT_EQ(first_->execute("select count(*) from log"), "count(*)\n0\n")
        << "the insert after the abort was not committed (" << c.ending << ")";
    EXPECT_EQ(first_->execute("select balance from account where id = 1"), "balance\n100\n");
  }
  EXPECT_EQ(first_->execute("commit"), "ERROR: cannot commit - no transaction is active\n")
      << "once ended, the session is back in autocommit";
}

TEST_F(SqliteSessionTest, SharedSetUpCannotBeChanged) {
  second_.reset();  // alone on the database, a session could otherwise leave WAL mode
  const std::string attached = dir_.file("attached.db");
  const std::string copy = dir_.file("copy.db");
  struct Case {
    std::string sql;
    std::string refusal;
  };
  // The names are recognised in any case and behind a schema prefix, and the refusal gives them in
  // lower case. Setting journal_mode to wal is refused too, although that is the mode already in
  // use: what counts is the attempt to set it, not the value.
  const Case cases[] = {
      {"pragma journal_mode=delete",
       "pragma journal_mode would change the set-up every client shares"},
      {"PRAGMA main.Journal_Mode = wal",
       "pragma journal_mode would change the set-up every client shares"},
      {"pragma locking_mode = exclusive",
       "pragma locking_mode would change the set-up every client shares"},
      {"pragma wal_autocheckpoint = 0",
       "pragma wal_autocheckpoint would change the set-up every client shares"},
      {"pragma wal_checkpoint(truncate)",
       "pragma wal_checkpoint would change the set-up every client shares"},
      {"pragma writable_schema = 1",
       "pragma writable_schema would change the set-up every client shares"},
      {"attach '" + attached + "' as other", "attach would open or create a file on the server"},
      {"attach '' as scratch", "attach would open or create a file on the server"},
      {"detach main", "detach would change the set-up every client shares"},
      {"vacuum into '" + copy + "'", "vacuum into would create a file on the server"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(first_->execute(c.sql), "ERROR: not allowed on this server: " + c.refusal + "\n")
        << c.sql;
  }
  EXPECT_EQ(first_->execute("pragma journal_mode"), "journal_mode\nwal\n") << "still WAL";
  second_ = open_session();
  EXPECT_EQ(second_->execute("pragma journal_mode"), "journal_mode\nwal\n");
  // Starts as true so that the first check can pass only if read_file clears it.
  bool exists = true;
  test_support::read_file(attached, &exists);
  EXPECT_FALSE(exists) << "attach created " << attached;
  test_support::read_file(copy, &exists);
  EXPECT_FALSE(exists) << "vacuum into created " << copy;
  // Reading the shared settings and changing this connection's own ones stay allowed.
  EXPECT_EQ(first_->execute("pragma locking_mode"), "locking_mode\nnormal\n");
  EXPECT_EQ(first_->execute("pragma foreign_keys = on"), "OK\n");
  EXPECT_EQ(first_->execute("pragma cache_size = 500"), "OK\n");
  EXPECT_EQ(first_->execute("pragma table_info(account)").rfind("cid|name|type", 0), 0u);
  // Plain vacuum is allowed; only the form with into names a new file.
  EXPECT_EQ(first_->execute("vacuum"), "OK\n");
}

TEST_F(SqliteSessionTest, UncommittedChangesStayInvisibleToOthers) {
  ASSERT_EQ(first_->execute("begin"), "OK\n");
  ASSERT_EQ(first_->execute("update account set balance = 0 where id = 1"), "OK\n");
  EXPECT_EQ(second_->execute("select balance from account where id = 1"), "balance\n100\n");
  ASSERT_EQ(first_->execute("commit"), "OK\n");
  EXPECT_EQ(second_->execute("select balance from account where id = 1"), "balance\n0\n");
}

TEST_F(SqliteSessionTest, ClosingASessionRollsItsTransactionBack) {
  ASSERT_EQ(first_->execute("begin"), "OK\n");
  ASSERT_EQ(first_->execute("delete from account"), "OK\n");
  // Destroying the session with its transaction open stands for a client that goes away without a
  // commit. Both the restored rows and the released lock are checked from the other session.
  first_.reset();
  EXPECT_EQ(second_->execute("select count(*) from account"), "count(*)\n2\n");
  EXPECT_EQ(second_->execute("delete from account where id = 2"), "OK\n") << "lock released";
}

TEST_F(SqliteSessionTest, OversizedResultIsCutWithMarker) {
  // Uncut, the reply would take 23,895 bytes: 2 for the header and 23,893 for the numbers 1 to
  // 5000 with their line feeds.
  const std::string reply = first_->execute(
      "with recursive n(i) as (select 1 union all select i + 1 from n where i < 5000) "
      "select i from n");
  ASSERT_LE(reply.size(), MAX_REPLY_BYTES);
  EXPECT_EQ(reply.rfind("i\n1\n2\n3\n", 0), 0u);
  // The search starts before the final line feed and so finds the one that ends the line before
  // the last. For "a\nb\n" it starts at 2, finds 1 and gives 2, the start of "b".
  const std::size_t marker = reply.rfind('\n', reply.size() - 2) + 1;
  EXPECT_EQ(reply.substr(marker, 13), "(result cut: ");
  // The marker gives the full count, so rows are still counted after the reply is full.
  EXPECT_NE(reply.find(" of 5000 rows shown)\n", marker), std::string::npos);
}

TEST_F(SqliteSessionTest, HeaderTooLongForAReplyIsCutWithAMarker) {
  // The column name alone is as long as a whole reply, so the header cannot fit together with its
  // line feed.
  const std::string name(MAX_REPLY_BYTES, 'n');
  for (const char* from : {"from account", "from account where id > 9"}) {
    const std::string reply = first_->execute("select 1 as " + name + " " + from);
    // The query containing > matches no account, so its total is 0; the other one matches both.
    const std::string marker = std::string("(result cut: 0 of ") +
                               (std::string(from).find('>') == std::string::npos ? "2" : "0") +
                               " rows shown)\n";
    const std::size_t kept = MAX_REPLY_BYTES - marker.size() - 4;  // "...\n" after the name
    // Name, dots and marker must fill the reply to exactly MAX_REPLY_BYTES. Comparing inside
    // EXPECT_TRUE keeps a failure from printing both long strings.
    EXPECT_TRUE(reply == name.substr(0, kept) + "...\n" + marker)
        << from << ": " << reply.size() << " bytes, starting " << reply.substr(0, 40);
  }
}

TEST_F(SqliteSessionTest, ValuesPastTheLimitAreRefused) {
  const std::string limit = std::to_string(MAX_VALUE_BYTES);
  // A value of exactly the limit is accepted, and the next statement asks for one byte more.
  EXPECT_EQ(first_->execute("select length(zeroblob(" + limit + ")) as n"), "n\n" + limit + "\n");
  EXPECT_EQ(first_->execute("select randomblob(" + limit + " + 1)"),
            "ERROR: string or blob too big\n");
  // hex writes two digits per byte, so half the limit plus one byte gives at least limit + 1
  // digits. The limit thus holds for values inside an expression too, not just for those returned.
  EXPECT_EQ(first_->execute("select length(hex(zeroblob(" + limit + " / 2 + 1)))"),
            "ERROR: string or blob too big\n");
  // A row wider than a reply is counted, not shown.
  EXPECT_EQ(first_->execute("select zeroblob(" + limit + ") as a, zeroblob(" + limit + ") as b"),
            "a|b\n(result cut: 0 of 1 rows shown)\n");
}

TEST_F(SqliteSessionTest, RunawayStatementIsStopped) {
  auto limited = open_session(1'000'000);
  ASSERT_TRUE(limited);
  ASSERT_EQ(limited->execute("begin"), "OK\n");
  ASSERT_EQ(limited->execute("insert into account values (3, 3)"), "OK\n");
  // The recursion has no end condition, so only the instruction budget can stop it. As a read, it
  // leaves the transaction open: the count of 3 afterwards still includes the uncommitted row.
  EXPECT_EQ(limited->execute("with recursive n(i) as (select 1 union all select i + 1 from n) "
                             "select count(*) from n"),
            "ERROR: statement stopped: it ran longer than the server allows (interrupted)\n");
  // The budget is per statement: the next one runs.
  EXPECT_EQ(limited->execute("select count(*) from account"), "count(*)\n3\n");
  EXPECT_EQ(limited->execute("rollback"), "OK\n");
}

TEST_F(SqliteSessionTest, StoppedWriteAbortsItsTransaction) {
  // The engine rolls the whole transaction back when it stops a write; the transaction is then
  // aborted like one that met a lock, so the next insert does not commit by itself.
  auto limited = open_session(1'000'000);
  ASSERT_TRUE(limited);
  ASSERT_EQ(limited->execute("begin"), "OK\n");
  ASSERT_EQ(limited->execute("insert into account values (3, 3)"), "OK\n");
  EXPECT_EQ(limited->execute("insert into account with recursive n(i) as (select 1 union all "
                             "select i + 1 from n) select i, i from n"),
            "ERROR: statement stopped: it ran longer than the server allows (interrupted) "
            "(transaction rolled back)\n");
  EXPECT_TRUE(limited->transaction_aborted());
  EXPECT_EQ(limited->execute("insert into account values (4, 4)"), ABORTED_TRANSACTION_IGNORED);
  EXPECT_EQ(limited->execute("commit"), ABORTED_TRANSACTION_COMMIT);
  // Both inserted rows are missing: (3, 3) went with the rollback and (4, 4) was ignored.
  EXPECT_EQ(limited->execute("select count(*) from account"), "count(*)\n2\n");
}

TEST_F(SqliteSessionTest, StatementOfFewSlowStepsIsStoppedByTheClock) {
  // About a millisecond a row and a few dozen instructions: the instruction budget alone would
  // let this run for hours.
  auto limited = open_session(MAX_STATEMENT_INSTRUCTIONS, std::chrono::milliseconds(200));
  ASSERT_TRUE(limited);
  // The hex text holds a million digits and never an x, so instr has to search all of it for every
  // row. Adding x % 2 makes the expression depend on the row, which keeps it from being computed
  // just once.
  EXPECT_EQ(limited->execute("with recursive c(x) as (select 1 union all select x + 1 from c) "
                             "select count(*) from c "
                             "where instr(hex(zeroblob(500000 + x % 2)), 'x') = 0"),
            "ERROR: statement stopped: it ran longer than the server allows (interrupted)\n");
  EXPECT_EQ(limited->execute("select 1"), "1\n1\n") << "the clock restarts with each statement";
}

}  // namespace
}  // namespace refserver
