/*
 * Table-driven checks of the two statement recognisers; a mismatch prints the SQL text concerned.
 * The first table wants a whole ending statement and the second looks at the first word alone, so
 * a rollback to a savepoint is NONE in one and true in the other.
 */
#include "refserver/loop/transaction_end.h"

#include <gtest/gtest.h>

#include <utility>

namespace refserver {
namespace {

TEST(TransactionEndTest, RecognisesOnlyWholeEndingStatements) {
  struct Case {
    const char* sql;
    TransactionEnd end;
  };
  // `committed` and `select 'commit'` guard against matching a prefix or a substring, while `--
  // commit` yields no word at all because the comment runs to the end of the text.
  const Case cases[] = {
      {"commit", TransactionEnd::COMMIT},
      {"  COMMIT ; ", TransactionEnd::COMMIT},
      {"end transaction", TransactionEnd::COMMIT},
      {"commit transaction t1;", TransactionEnd::COMMIT},
      {"/* done */ commit -- now\n", TransactionEnd::COMMIT},
      {"rollback", TransactionEnd::ROLLBACK},
      {"Abort;", TransactionEnd::ROLLBACK},
      {"rollback transaction", TransactionEnd::ROLLBACK},
      {"rollback to sp", TransactionEnd::NONE},
      {"rollback transaction to savepoint sp", TransactionEnd::NONE},
      {"commit; select 1", TransactionEnd::NONE},
      {"commit;;", TransactionEnd::NONE},
      {"committed", TransactionEnd::NONE},
      {"select 'commit'", TransactionEnd::NONE},
      {"begin", TransactionEnd::NONE},
      {"release sp", TransactionEnd::NONE},
      {"", TransactionEnd::NONE},
      {"-- commit", TransactionEnd::NONE},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(transaction_end_of(c.sql), c.end) << c.sql;
  }
}

TEST(TransactionEndTest, AsksForRollbackByItsFirstWord) {
  // `Rollback and chain` is true here although transaction_end_of would give NONE for it, since
  // the words after the first are not read.
  const std::pair<const char*, bool> cases[] = {
      {"rollback", true},
      {"ABORT transaction", true},
      {"/* undo */ rollback to savepoint sp", true},
      {"-- undo\n  Rollback and chain", true},
      {"commit", false},
      {"commit and chain", false},
      {"end", false},
      {"prepare transaction 'p'", false},
      {"select 'rollback'", false},
      {"rollbacks", false},
      {"", false},
  };
  for (const auto& [sql, asks] : cases) EXPECT_EQ(asks_for_rollback(sql), asks) << sql;
}

}  // namespace
}  // namespace refserver
