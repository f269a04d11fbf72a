/*
 * Checks the statement recogniser by table, then drives two sessions on one temporary database
 * file to show that nothing isolates them. The fixture prepares the file, opens both sessions and
 * fills a table through the first, so its tests start from the rows (1, 10) and (2, 20). Replies
 * are compared as whole text, including the header line and the `|` between columns.
 */
#include "refserver/noisolation/no_isolation_session.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "refserver/sqlite/database_file.h"
#include "testsupport/temp_dir.h"

namespace refserver {
namespace {

TEST(NoIsolationSessionTest, TransactionControlIsRecognisedByItsWords) {
  struct Case {
    const char* sql;
    bool control;
  };
  // `start` alone and `set x = 1` show that these two need `transaction` as their second word, and
  // `beginning` that whole words are compared.
  const Case cases[] = {
      {"begin", true},
      {"BEGIN ISOLATION LEVEL SERIALIZABLE", true},
      {"  /* c */ -- line\n begin transaction;", true},
      {"start transaction isolation level repeatable read", true},
      {"set transaction isolation level serializable", true},
      {"commit", true},
      {"end", true},
      {"Rollback", true},
      {"rollback to savepoint a", true},
      {"abort", true},
      {"savepoint a", true},
      {"release a", true},
      {"select 1", false},
      {"update test set value = 1", false},
      {"start", false},
      {"set x = 1", false},
      {"beginning", false},
      {"-- begin\nselect 1", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_transaction_control(c.sql), c.control) << c.sql;
}

class NoIsolationTest : public ::testing::Test {
 protected:
  // A failed ASSERT ends SetUp, and GoogleTest then skips the test body, so the tests can use both
  // sessions without a null check.
  void SetUp() override {
    const common::Status prepared = prepare_database(path_);
    ASSERT_TRUE(prepared.ok()) << prepared.message();
    const common::Status first = NoIsolationSession::open(path_, first_);
    ASSERT_TRUE(first.ok()) << first.message();
    const common::Status second = NoIsolationSession::open(path_, second_);
    ASSERT_TRUE(second.ok()) << second.message();
    ASSERT_EQ(first_->execute("create table test (id int primary key, value int)"), "OK\n");
    ASSERT_EQ(first_->execute("insert into test values (1, 10), (2, 20)"), "OK\n");
  }

  test_support::TempDir dir_;
  // Initialised from dir_, so it must stay declared after it. The sessions come later still and
  // are therefore destroyed before the directory object.
  std::string path_ = dir_.file("no_isolation.db");
  std::unique_ptr<NoIsolationSession> first_;
  std::unique_ptr<NoIsolationSession> second_;
};

// The value of row 1 goes 10, 11, 12: second_ reads 11 before first_ has ended its transaction,
// then overwrites it, and neither `rollback` nor `abort` brings an earlier value back.
TEST_F(NoIsolationTest, AnUncommittedWriteIsSeenAtOnceAndARollbackUndoesNothing) {
  EXPECT_EQ(first_->execute("begin"), "OK\n");
  EXPECT_EQ(second_->execute("begin isolation level serializable"), "OK\n");
  EXPECT_EQ(first_->execute("update test set value = 11 where id = 1"), "OK\n");
  EXPECT_EQ(second_->execute("select value from test where id = 1"), "value\n11\n");
  // Both write the same row without either waiting or failing.
  EXPECT_EQ(second_->execute("update test set value = 12 where id = 1"), "OK\n");
  EXPECT_EQ(first_->execute("rollback"), "OK\n");
  EXPECT_EQ(second_->execute("abort"), "OK\n");
  EXPECT_EQ(first_->execute("select id, value from test order by id"), "id|value\n1|12\n2|20\n");
}

TEST_F(NoIsolationTest, OtherStatementsAnswerAsRefserversEngine) {
  EXPECT_EQ(first_->execute("select missing from test"), "ERROR: no such column: missing\n");
  EXPECT_EQ(first_->execute("commit"), "OK\n");  // SQLite itself would refuse it: no transaction
  EXPECT_EQ(first_->execute("select count(*) as n from test"), "n\n2\n");
}

}  // namespace
}  // namespace refserver
