/*
 * Checks which statements count as a plain begin, and that a replacement reaches the sessions'
 * setup and the steps but neither the top-level blocks nor a session's teardown. The second test
 * builds its CaseFile values by hand, so no case text is parsed.
 */
#include "conctest/begin_statement.h"

#include <gtest/gtest.h>

#include <string>

namespace conctest {

namespace {

TEST(BeginStatementTest, PlainBeginIsTheWordAloneWithOptionalSemicolon) {
  struct Case {
    const char* sql;
    bool plain;
  };
  const Case cases[] = {
      {"begin", true},
      {"begin;", true},
      {"  BEGIN ;\n", true},
      {"Begin", true},
      {"begin transaction;", false},
      {"begin isolation level serializable;", false},
      {"select 'begin';", false},
      {"beginx", false},
      {"", false},
      {";", false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_plain_begin(c.sql), c.plain) << c.sql;
}

TEST(BeginStatementTest, EverySessionsBeginIsReplacedAndNothingElse) {
  CaseFile file;
  file.setup_sqls = {"begin;", "create table t (a int);"};
  file.teardown_sqls = {"begin;"};
  file.sessions = {{"s1", 1, {"begin;"}, {"commit;"}}, {"s2", 2, {}, {}}};
  file.steps = {{"s2_begin", 3, 1, {"BEGIN"}}, {"s2_read", 4, 1, {"select 1;", "begin;"}}};
  // The three are the setup of s1, the only statement of s2_begin and the second of s2_read. The
  // original `BEGIN` has no `;`, so its replacement has none either.
  EXPECT_EQ(replace_begin_statements(file, "begin isolation level repeatable read"), 3);
  EXPECT_EQ(file.sessions[0].setup_sqls[0], "begin isolation level repeatable read;");
  EXPECT_EQ(file.steps[0].sqls[0], "begin isolation level repeatable read");
  EXPECT_EQ(file.steps[1].sqls[0], "select 1;");
  EXPECT_EQ(file.steps[1].sqls[1], "begin isolation level repeatable read;");
  EXPECT_EQ(file.sessions[0].teardown_sqls[0], "commit;");
  EXPECT_EQ(file.setup_sqls[0], "begin;") << "the setup block is not a session's";
  EXPECT_EQ(file.teardown_sqls[0], "begin;");

  // A statement that ends in its own `;` gets none added.
  EXPECT_EQ(replace_begin_statements(file, "start transaction;"), 0);
  // A fresh file is needed because the first replacement left no plain begin in the other one,
  // except in blocks that are not touched.
  CaseFile again;
  again.sessions = {{"s1", 1, {"begin;"}, {}}};
  EXPECT_EQ(replace_begin_statements(again, " start transaction; "), 1);
  EXPECT_EQ(again.sessions[0].setup_sqls[0], "start transaction;");
}

}  // namespace

}  // namespace conctest
