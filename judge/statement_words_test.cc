// What the judge reads in a statement: the outermost query's ORDER BY, and the words that make a
// reply differ between runs.

#include "judge/statement_words.h"

#include <gtest/gtest.h>

namespace judge {

namespace {

// One statement with the answer each of the two functions must give for it; nondeterminism is ""
// when no reason is expected.
struct WordsCase {
  const char* sql;
  bool ordered;
  const char* nondeterminism;
};

// Many rows are near misses: `order_by` and `now_ms` are one word each because '_' belongs to a
// word, and a subquery's LIMIT sits at depth 1. `NOW ( )` still counts as a call, and is reported
// in lower case without the spaces.
TEST(StatementWordsTest, Table) {
  const WordsCase cases[] = {
      {"select id from test order by value;", true, ""},
      {"SELECT id FROM test ORDER\n  BY value", true, ""},
      {"select id from test", false, ""},
      {"select id from (select id from test order by value) t", false, ""},
      {"select row_number() over (order by v) from t", false, ""},
      {"select string_agg(x, ',' order by x) from t", false, ""},
      {"select 'order by' from t", false, ""},
      {"select id from t -- order by id\n", false, ""},
      {"select id from t /* order by id */", false, ""},
      {"select order_by from t", false, ""},
      {"select id, value from test limit 1", false, "LIMIT without ORDER BY"},
      {"select id from test offset 1", false, "OFFSET without ORDER BY"},
      {"select id from test order by id limit 1", true, ""},
      {"select id from (select id from t limit 1) s", false, ""},
      {"select now()", false, "now()"},
      {"select NOW ( )", false, "now()"},
      {"select random() as r", false, "random()"},
      {"select nextval('s')", false, "nextval("},
      {"insert into t values (nextval('s')) ", false, "nextval("},
      {"select 'now()' as text", false, ""},
      {"select now_ms from t", false, ""},
      {"select id from t order by random()", true, "random()"},
  };
  for (const WordsCase& c : cases) {
    // The two answers are checked apart, since one does not follow from the other: the last row is
    // ordered and yet gives random().
    EXPECT_EQ(has_outer_order_by(c.sql), c.ordered) << c.sql;
    EXPECT_EQ(nondeterminism_of(c.sql), c.nondeterminism) << c.sql;
  }
}

}  // namespace

}  // namespace judge
