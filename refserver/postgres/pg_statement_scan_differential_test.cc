// The scan for several statements against PostgreSQL's own parser: random texts built from
// statements and the tokens that decide where a statement ends, each prepared on a private
// cluster, where PostgreSQL refuses a text of several statements with its own error.
#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <cstddef>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "refserver/postgres/pg_statement_scan.h"
#include "refserver/testing/pg_test_cluster.h"

namespace refserver {
namespace {

using test_support::PgTestCluster;

// Single statements that PostgreSQL parses, each with something that must not end it.
const std::vector<std::string> STATEMENTS = {
    "select 1",
    "select 'a;b'",
    "select E'\\';x'",
    "select $$;$$",
    "select $t$ ; $$ $t$",
    "select 1 as \"q;\"",
    "select (1)",
    "select 1 /* ; */",
    "select 1 -- ;\n",
    "values (1), (2)",
    "select case when true then 1 end",
    "do $$ begin perform 1; end $$",
    "begin",
    "end",
    "create rule r as on insert to a do also (insert into b values (new.x); insert into c values "
    "(new.x))",
    "create rule r as on update to a do instead (notify a; notify b;)",
    "create function f() returns int language sql begin atomic select 1; select 2; end",
    "create procedure p() language sql begin atomic select case when true then 1 end; end",
};

// What may stand between statements and around them.
const std::vector<std::string> SEPARATORS = {
    ";", ";", ";", " ", "\n", "-- x;\n", "/* ; */", "/* /* nested ; */ */", "\t",
};

// Tokens for texts that are mostly not valid SQL; those PostgreSQL parses still count.
const std::vector<std::string> TOKENS = {
    "select",      "1",
    "(",           ")",
    ";",           "'x;'",
    "$$;$$",       "\"i;\"",
    "begin",       "atomic",
    "end",         "case",
    "when",        "true",
    "then",        "create",
    "function",    "f()",
    "returns int", "language sql",
    "rule",        "r as on insert to a do",
    "also",        "notify a",
    "-- c\n",      "/* ; */",
    ",",           "values",
    "E'\\;'",      "$1",
    "as",
};

std::string pick(std::mt19937& random, const std::vector<std::string>& from) {
  return from[std::uniform_int_distribution<std::size_t>(0, from.size() - 1)(random)];
}

std::string separators(std::mt19937& random, int most) {
  std::string text;
  const int count = std::uniform_int_distribution<int>(0, most)(random);
  for (int i = 0; i < count; ++i) text += pick(random, SEPARATORS) + " ";
  return text;
}

// Up to three statements with separators around and between them.
std::string statement_text(std::mt19937& random) {
  std::string text = separators(random, 3);
  const int count = std::uniform_int_distribution<int>(0, 3)(random);
  for (int i = 0; i < count; ++i) {
    if (i > 0) text += separators(random, 3);
    text += pick(random, STATEMENTS) + " ";
  }
  return text + separators(random, 3);
}

std::string token_text(std::mt19937& random) {
  std::string text;
  const int count = std::uniform_int_distribution<int>(1, 10)(random);
  for (int i = 0; i < count; ++i) text += pick(random, TOKENS) + " ";
  return text;
}

// PostgreSQL's verdict on `sql`: true for several statements, false for at most one, nothing
// when it cannot parse the text at all (a syntax error says nothing of how many there were).
std::optional<bool> postgres_says_several(PGconn* conn, const std::string& sql) {
  PGresult* result = PQprepare(conn, "", sql.c_str(), 0, nullptr);
  std::optional<bool> several = false;
  if (PQresultStatus(result) != PGRES_COMMAND_OK) {
    const char* state = PQresultErrorField(result, PG_DIAG_SQLSTATE);
    const char* primary = PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY);
    if (state != nullptr && std::string_view(state) == "42601") {
      several = primary != nullptr && std::string_view(primary) ==
                                          "cannot insert multiple commands into a prepared "
                                          "statement";
      if (!*several) several.reset();
    }
  }
  PQclear(result);
  return several;
}

TEST(PgStatementScanDifferentialTest, AgreesWithPostgresOnRandomTexts) {
  PgTestCluster cluster;
  if (cluster.binaries_missing()) GTEST_SKIP() << cluster.problem();
  ASSERT_TRUE(cluster.started()) << cluster.problem();
  PGconn* conn = PQconnectdb(cluster.conninfo().c_str());
  ASSERT_EQ(PQstatus(conn), CONNECTION_OK) << PQerrorMessage(conn);
  std::mt19937 random(17);  // fixed, so that a failure repeats
  int judged = 0;
  int several = 0;
  for (int i = 0; i < 2000; ++i) {
    const std::string sql = i % 2 == 0 ? statement_text(random) : token_text(random);
    const std::optional<bool> expected = postgres_says_several(conn, sql);
    if (!expected) continue;
    ++judged;
    if (*expected) ++several;
    EXPECT_EQ(has_several_pg_statements(sql), *expected) << "text: " << sql;
  }
  PQfinish(conn);
  // The texts must have given PostgreSQL enough of both kinds to judge.
  EXPECT_GT(judged - several, 100) << judged;
  EXPECT_GT(several, 100) << judged;
}

}  // namespace
}  // namespace refserver
