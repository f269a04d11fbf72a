// The reply built from libpq results, with results made in memory (no server): rows in
// single-row pieces, bytea, NULL, errors that win over rows, the cut.
#include "refserver/postgres/pg_result_reply.h"

#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <string>
#include <vector>

namespace refserver {
namespace {

// Feeds hand-built libpq results through PgResultReply and compares the finished text with the
// exact reply a client would get. make_result builds each result without a connection, and
// reply_of passes a list of them through one reply, freeing them on the way. The second test also
// drives the reply directly, because fail and fail_with_reply take no result.
constexpr Oid TEXT_TYPE = 25;
constexpr Oid BYTEA_TYPE = 17;

struct Column {
  const char* name;
  Oid type;
};

// A result of `status` with `columns` and `rows` (nullptr for NULL); freed by the caller.
PGresult* make_result(ExecStatusType status, const std::vector<Column>& columns,
                      const std::vector<std::vector<const char*>>& rows) {
  PGresult* result = PQmakeEmptyPGresult(nullptr, status);
  std::vector<PGresAttDesc> descs;
  for (const Column& column : columns) {
    PGresAttDesc desc{};
    desc.name = const_cast<char*>(column.name);
    desc.typid = column.type;
    desc.typlen = -1;
    desc.atttypmod = -1;
    descs.push_back(desc);
  }
  // Columns must be set before any value, since PQsetvalue checks the column number against them.
  // Without columns the result has no fields, and add_rows then leaves the reply at OK.
  if (!descs.empty()) PQsetResultAttrs(result, static_cast<int>(descs.size()), descs.data());
  for (std::size_t r = 0; r < rows.size(); ++r) {
    for (std::size_t c = 0; c < rows[r].size(); ++c) {
      const char* value = rows[r][c];
      // PQsetvalue appends a row when the row number equals the current row count, so rows must be
      // filled in ascending order. A length of -1 stores NULL.
      PQsetvalue(result, static_cast<int>(r), static_cast<int>(c), const_cast<char*>(value),
                 value == nullptr ? -1 : static_cast<int>(std::string(value).size()));
    }
  }
  return result;
}

// Feeds `results` in order into one reply and returns it.
std::string reply_of(const std::vector<PGresult*>& results) {
  PgResultReply reply;
  for (PGresult* result : results) {
    reply.add(result);
    // Frees the result before finish(), so the reply must hold copies of whatever it shows. A
    // result passed in here cannot be used again.
    PQclear(result);
  }
  return reply.finish();
}

TEST(PgResultReplyTest, SingleRowPiecesMakeOneReply) {
  const std::vector<Column> columns = {{"name", TEXT_TYPE}, {"data", BYTEA_TYPE}};
  // The header is set once, by the first piece. In the third row, z is no hex digit, so
  // bytea_field falls back to escape_field, which doubles the backslash.
  EXPECT_EQ(reply_of({make_result(PGRES_SINGLE_TUPLE, columns, {{"a|b", "\\x00ff"}}),
                      make_result(PGRES_SINGLE_TUPLE, columns, {{nullptr, nullptr}}),
                      make_result(PGRES_SINGLE_TUPLE, columns, {{"x\ny", "\\xzz"}}),
                      make_result(PGRES_TUPLES_OK, columns, {})}),
            "name|data\na\\|b|X'00FF'\nNULL|NULL\nx\\ny|\\\\xzz\n")
      << "a bytea that is not \\x and hex pairs stays text";
  EXPECT_EQ(reply_of({make_result(PGRES_TUPLES_OK, columns, {})}), "name|data\n")
      << "no rows: the header alone";
  EXPECT_EQ(reply_of({make_result(PGRES_TUPLES_OK, {}, {})}), "OK\n") << "no columns";
  EXPECT_EQ(reply_of({make_result(PGRES_COMMAND_OK, {}, {})}), "OK\n");
  EXPECT_EQ(reply_of({make_result(PGRES_EMPTY_QUERY, {}, {})}), "OK\n");
}

TEST(PgResultReplyTest, ErrorsWinOverRowsAndTheFirstErrorCounts) {
  const std::vector<Column> columns = {{"n", TEXT_TYPE}};
  PgResultReply reply;
  PGresult* row = make_result(PGRES_SINGLE_TUPLE, columns, {{"1"}});
  reply.add(row);
  PQclear(row);
  reply.fail("first");
  reply.fail("second");
  EXPECT_EQ(reply.finish(), "ERROR: first\n");

  PgResultReply replaced;
  replaced.fail("an error");
  // This text skips format_error, so it carries its own ERROR prefix and line end.
  replaced.fail_with_reply("ERROR: a whole reply\n");
  EXPECT_EQ(replaced.finish(), "ERROR: a whole reply\n");

  EXPECT_EQ(reply_of({make_result(PGRES_COPY_OUT, {}, {})}),
            "ERROR: COPY from or to the client is not supported by this server\n");
}

TEST(PgResultReplyTest, LargeResultIsCutAndCounted) {
  const std::vector<Column> columns = {{"v", TEXT_TYPE}};
  const std::string wide(1000, 'w');
  std::vector<PGresult*> results;
  for (int i = 0; i < 20; ++i) {
    results.push_back(make_result(PGRES_SINGLE_TUPLE, columns, {{wide.c_str()}}));
  }
  results.push_back(make_result(PGRES_TUPLES_OK, columns, {}));
  const std::string reply = reply_of(results);
  ASSERT_LE(reply.size(), MAX_REPLY_BYTES);
  // 2 bytes of header, 1,001 a row: 8 rows and the marker fit in 8,191 bytes.
  std::string expected = "v\n";
  // Eight rows take 2 + 8 * 1,001 = 8,010 bytes; a ninth would make 9,011, over the limit.
  for (int i = 0; i < 8; ++i) expected += wide + "\n";
  expected += "(result cut: 8 of 20 rows shown)\n";
  EXPECT_EQ(reply, expected);
}

}  // namespace
}  // namespace refserver
