/*
 * Tests the command line reader by direct calls, with no server and no child process. The helper
 * parsed folds Status and outcome into one string, so a single comparison covers an accepted line
 * as well as the exact text of an error. Every parse gets a fresh IsolationOptions, since the
 * parser appends to its lists and leaves unmentioned fields as they were.
 */
#include "isolation/isolation_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace isolation {

namespace {

// "RUN", "HELP" or "VERSION" for a line parse_isolation_options takes, else its error.
std::string parsed(const std::vector<std::string>& args, IsolationOptions& options) {
  IsolationParse outcome = IsolationParse::RUN;
  common::Status status = parse_isolation_options(args, options, outcome);
  // The Status goes first: after a failure outcome still says RUN, and the error would be lost.
  if (!status.ok()) return status.message();
  if (outcome == IsolationParse::RUN) return "RUN";
  return outcome == IsolationParse::HELP ? "HELP" : "VERSION";
}

TEST(IsolationOptionsTest, EveryOptionInItsShortAndLongForms) {
  IsolationOptions options;
  // ASSERT, because the field checks below mean nothing when the line was refused. Both repeatable
  // options come once as "--long VALUE" and once as "--long=VALUE", and must keep their order.
  ASSERT_EQ(
      parsed({"-s", "/tmp/x.sock", "-w", "250", "--begin", "begin isolation level serializable",
              "--error-prefix", "ERR", "--error-prefix=FAIL", "--catalogue", "cat",
              "--json=out.json", "-v", "--final", "select 1", "--final=select 2"},
             options),
      "RUN");
  EXPECT_EQ(options.socket_path, "/tmp/x.sock");
  EXPECT_EQ(options.wait_ms, 250);
  EXPECT_EQ(options.begin, "begin isolation level serializable");
  EXPECT_EQ(options.error_prefixes, (std::vector<std::string>{"ERR", "FAIL"}));
  EXPECT_EQ(options.final_sqls, (std::vector<std::string>{"select 1", "select 2"}));
  EXPECT_EQ(options.catalogue, "cat");
  EXPECT_EQ(options.json_path, "out.json");
  EXPECT_TRUE(options.verbose);

  // "-p9000" covers a short option with its value attached, and "--wait=0" the lowest wait
  // allowed.
  IsolationOptions tcp;
  ASSERT_EQ(parsed({"--host", "db", "-p9000", "--wait=0", "--verbose"}, tcp), "RUN");
  EXPECT_EQ(tcp.host, "db");
  EXPECT_EQ(tcp.port, 9000);
  EXPECT_EQ(tcp.wait_ms, 0);
  EXPECT_TRUE(tcp.verbose);

  IsolationOptions defaults;
  ASSERT_EQ(parsed({"--server", "srv -s {socket}"}, defaults), "RUN");
  EXPECT_EQ(defaults.server_command, "srv -s {socket}");
  EXPECT_EQ(defaults.wait_ms, DEFAULT_ISOLATION_WAIT_MS);
  EXPECT_EQ(defaults.begin, "begin");
  EXPECT_TRUE(defaults.error_prefixes.empty());
  EXPECT_FALSE(defaults.verbose);
}

TEST(IsolationOptionsTest, TheBlockedProbeAsConctestTakesIt) {
  IsolationOptions preset;
  ASSERT_EQ(parsed({"--blocked", "postgres"}, preset), "RUN");
  // Compared with the preset itself, not with a copy of its text, so a reworded statement does not
  // break the test.
  EXPECT_EQ(preset.probe.session_id, conctest::postgres_blocked_probe().session_id);
  EXPECT_EQ(preset.probe.blocked, conctest::postgres_blocked_probe().blocked);

  // --session-id comes before the --blocked it depends on, which works because the pair is checked
  // after the last option.
  IsolationOptions own;
  ASSERT_EQ(parsed({"--session-id=who", "--blocked", "is {id} blocked"}, own), "RUN");
  EXPECT_EQ(own.probe.session_id, "who");
  EXPECT_EQ(own.probe.blocked, "is {id} blocked");

  IsolationOptions without;
  EXPECT_EQ(parsed({"--session-id", "who"}, without), "--session-id is used with --blocked only");
}

TEST(IsolationOptionsTest, HelpAndVersion) {
  IsolationOptions options;
  // An option read before --help does not stop it from deciding the outcome.
  EXPECT_EQ(parsed({"-w", "5", "--help"}, options), "HELP");
  IsolationOptions other;
  EXPECT_EQ(parsed({"--version"}, other), "VERSION");
  EXPECT_NE(isolation_usage().find("--catalogue DIR"), std::string::npos);
}

TEST(IsolationOptionsTest, BadCommandLines) {
  struct Case {
    std::vector<std::string> args;
    const char* error;
  };
  // Errors are compared whole, so rewording a message means changing its row. The numbers sit just
  // outside their ranges: 3600001 is one above the longest wait, port 0 one below the first.
  const Case cases[] = {
      {{"-s", "a", "--server", "x {socket}"}, "-s, -h/-p and --server exclude one another"},
      {{"-s", "a", "-p", "1"}, "-s, -h/-p and --server exclude one another"},
      {{"--server", "refserver"}, "the --server command must hold {socket}"},
      {{"-w", "ten"}, "bad wait 'ten' (milliseconds, 0 to 3600000)"},
      {{"-w", "3600001"}, "bad wait '3600001' (milliseconds, 0 to 3600000)"},
      {{"-p", "0"}, "bad port '0' (1 to 65535)"},
      {{"--begin", " ; "}, "empty --begin statement"},
      {{"--error-prefix="}, "empty --error-prefix"},
      {{"--final", " ; "}, "empty --final statement"},
      {{"--json"}, "option '--json' needs a value"},
      {{"--frob"}, "unknown option '--frob'"},
      {{"-x"}, "unknown option '-x'"},
      {{"catalogue"}, "unexpected operand 'catalogue'"},
  };
  for (const Case& c : cases) {
    // Declared inside the loop: a socket path kept from the first row would clash with --server in
    // a later one.
    IsolationOptions options;
    EXPECT_EQ(parsed(c.args, options), c.error);
  }
}

}  // namespace

}  // namespace isolation
