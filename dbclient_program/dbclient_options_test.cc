// The dbclient program's command line: what it takes, and the one line for what it refuses.
#include "dbclient_program/dbclient_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace dbclient_program {
namespace {

// Mixes the spellings in one command line: a separate value (-s, --record), an attached one
// (-w250) and one after an equals sign (--expected=).
TEST(DbclientOptionsTest, ReadsEveryOptionAndTheScriptsInOrder) {
  DbclientOptions options;
  // Starts as HELP so that the check for RUN below shows the parser has set it.
  DbclientParse outcome = DbclientParse::HELP;
  common::Status parsed =
      parse_dbclient_options({"a.sql", "-s", "/tmp/x.sock", "-w250", "--expected=a.expected",
                              "--record", "a.out", "b.sql", "--", "-c.sql"},
                             options, outcome);
  ASSERT_TRUE(parsed.ok()) << parsed.message();
  EXPECT_EQ(outcome, DbclientParse::RUN);
  EXPECT_EQ(options.socket_path, "/tmp/x.sock");
  EXPECT_EQ(options.wait_ms, 250);
  EXPECT_EQ(options.expected_path, "a.expected");
  EXPECT_EQ(options.record_path, "a.out");
  // Operands before, between and after the options keep their order, and "-c.sql" is a script
  // because it follows "--".
  EXPECT_EQ(options.scripts, (std::vector<std::string>{"a.sql", "b.sql", "-c.sql"}));
}

TEST(DbclientOptionsTest, DefaultsToTcpWithoutLimit) {
  DbclientOptions options;
  DbclientParse outcome;
  // -h and -p may be given together; it is -s that excludes them.
  ASSERT_TRUE(
      parse_dbclient_options({"-h", "localhost", "-p", "9000", "a.sql"}, options, outcome).ok());
  EXPECT_EQ(options.socket_path, "");
  EXPECT_EQ(options.host, "localhost");
  EXPECT_EQ(options.port, 9000);
  // Without -w the wait stays at -1, without limit.
  EXPECT_EQ(options.wait_ms, -1);
}

TEST(DbclientOptionsTest, HelpAndVersionWinOverMissingScripts) {
  DbclientOptions options;
  DbclientParse outcome;
  ASSERT_TRUE(parse_dbclient_options({"--help"}, options, outcome).ok());
  EXPECT_EQ(outcome, DbclientParse::HELP);
  // A second object, because the parser requires options to be default-constructed.
  DbclientOptions other;
  ASSERT_TRUE(parse_dbclient_options({"--version"}, other, outcome).ok());
  EXPECT_EQ(outcome, DbclientParse::VERSION);
}

// One refused command line. The name becomes part of the test's name, so it must be unique and
// made of letters, digits and underscores.
struct RefusedCase {
  const char* name;
  std::vector<std::string> args;
  std::string message;
};

class DbclientOptionsRefusedTest : public testing::TestWithParam<RefusedCase> {};

// Compares the whole message, so a changed wording in the parser or in the common readers it calls
// shows up here.
TEST_P(DbclientOptionsRefusedTest, RefusesWithOneLine) {
  DbclientOptions options;
  DbclientParse outcome;
  common::Status parsed = parse_dbclient_options(GetParam().args, options, outcome);
  EXPECT_EQ(parsed.message(), GetParam().message);
}

// Apart from no_script, the cases name a script, so that the missing-script check cannot be the
// one that refuses them.
INSTANTIATE_TEST_SUITE_P(
    Cases, DbclientOptionsRefusedTest,
    testing::Values(
        RefusedCase{"no_script", {"-s", "x.sock"}, "no script to play"},
        RefusedCase{"unknown_option", {"-x", "a.sql"}, "unknown option '-x'"},
        RefusedCase{"missing_value", {"a.sql", "--expected"}, "option '--expected' needs a value"},
        RefusedCase{
            "bad_wait", {"-w", "soon", "a.sql"}, "bad wait 'soon' (milliseconds, 0 to 3600000)"},
        RefusedCase{"bad_port", {"-p", "0", "a.sql"}, "bad port '0' (1 to 65535)"},
        RefusedCase{"socket_and_host",
                    {"-s", "x.sock", "-h", "db", "a.sql"},
                    "-s and -h/-p exclude one another"},
        RefusedCase{"empty_socket", {"-s", "", "a.sql"}, "empty socket path"},
        RefusedCase{"empty_record", {"--record=", "a.sql"}, "empty --record path"}),
    [](const testing::TestParamInfo<RefusedCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace dbclient_program
