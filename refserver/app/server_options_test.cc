/*
 * Checks the command-line parser without starting a server: a helper builds an argv from a list of
 * strings, runs the parser and hands back its options and error text. The tests cover defaults,
 * short and long spellings, the options that end the parse early, and the exact wording of errors.
 * They run many parses in one process, which relies on the parser resetting getopt's global state
 * on each call.
 */
#include "refserver/app/server_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace refserver {
namespace {

// Runs the parser for `program` on `args` (without the program name); `error` gets the
// failure's line.
bool parse(std::vector<std::string> args, ServerOptions& options, std::string& error,
           const ServerProgram& program = REFSERVER_PROGRAM) {
  // getopt starts reading at argv[1], so slot 0 must be filled or the first real argument would be
  // skipped.
  args.insert(args.begin(), program.name);
  std::vector<char*> argv;
  // The pointers are taken after the insert above, which may move the strings. `args` is a copy
  // owned by this function, so the parser gets writable text and may reorder the pointers.
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  const common::Status parsed =
      parse_server_options(static_cast<int>(args.size()), argv.data(), options, program);
  error = parsed.message();
  if (!parsed.ok()) {
    // Checked here so that each rejected command line in the tests below also proves its kind, not
    // just its text.
    EXPECT_TRUE(parsed.is_bad_input()) << "a bad command line: " << error;
  }
  return parsed.ok();
}

TEST(RefserverOptionsTest, DefaultsAreLocalTcp8765AndScratchDatabase) {
  ServerOptions options;
  std::string error;
  ASSERT_TRUE(parse({}, options, error)) << error;
  EXPECT_EQ(options.socket_path, "");
  EXPECT_EQ(options.host, "127.0.0.1");
  EXPECT_EQ(options.port, 8765);
  EXPECT_EQ(options.database_path, "");
}

TEST(RefserverOptionsTest, TakesEveryOption) {
  ServerOptions options;
  std::string error;
  // "-p" appears twice on purpose: 0 is stored first and then overwritten by 9000.
  ASSERT_TRUE(
      parse({"-s", "/tmp/x.sock", "-h", "localhost", "-p", "0", "-d", "db.sqlite", "-p", "9000"},
            options, error))
      << error;
  EXPECT_EQ(options.socket_path, "/tmp/x.sock");
  EXPECT_EQ(options.host, "localhost");
  EXPECT_EQ(options.port, 9000);  // the last one counts
  EXPECT_EQ(options.database_path, "db.sqlite");
  // A new object, because the parser writes just the fields whose options appear; reusing the
  // first one would let its values hide a long option that stored nothing.
  ServerOptions long_forms;
  ASSERT_TRUE(parse({"--socket", "/tmp/y.sock", "--host=::1", "--port", "7"}, long_forms, error))
      << error;
  EXPECT_EQ(long_forms.socket_path, "/tmp/y.sock");
  EXPECT_EQ(long_forms.host, "::1");
  EXPECT_EQ(long_forms.port, 7);
}

TEST(RefserverOptionsTest, PostgresTakesAConnectionString) {
  ServerOptions options;
  std::string error;
  ASSERT_TRUE(
      parse({"-s", "/tmp/x.sock", "--postgres", "host=/tmp/pg dbname=postgres"}, options, error))
      << error;
  EXPECT_TRUE(options.postgres);
  EXPECT_EQ(options.postgres_conninfo, "host=/tmp/pg dbname=postgres");
  EXPECT_FALSE(options.fresh_database);
  ServerOptions fresh;
  // The dependent option comes first here. It passes because the parser compares the two after
  // reading everything, not when it meets --fresh-database.
  ASSERT_TRUE(parse({"--fresh-database", "--postgres", "dbname=x"}, fresh, error)) << error;
  EXPECT_TRUE(fresh.fresh_database);
  EXPECT_EQ(options.socket_path, "/tmp/x.sock");
  ServerOptions empty;
  // The '=' with nothing after it counts as a value, so this is not the "needs a value" error. The
  // flag is what tells it from the last case, where the connection string is empty too.
  ASSERT_TRUE(parse({"--postgres="}, empty, error)) << error;
  EXPECT_TRUE(empty.postgres) << "an empty string is libpq's defaults";
  EXPECT_EQ(empty.postgres_conninfo, "");
  ServerOptions none;
  ASSERT_TRUE(parse({"-s", "x"}, none, error)) << error;
  EXPECT_FALSE(none.postgres);
}

TEST(RefserverOptionsTest, VersionEndsTheParse) {
  ServerOptions options;
  std::string error;
  // "-x" would be an unknown option, but the parser returns at --version and does not reach it.
  ASSERT_TRUE(parse({"-s", "x", "--version", "-x"}, options, error)) << error;
  EXPECT_TRUE(options.show_version);
  EXPECT_FALSE(options.show_help);
}

TEST(RefserverOptionsTest, HelpEndsTheParse) {
  // The second line holds both an unknown option and an operand after --help; neither is reported,
  // since the operand check is also skipped by the early return.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--help"}, {"-s", "/tmp/x.sock", "--help", "-x", "extra"}}) {
    ServerOptions options;
    std::string error;
    ASSERT_TRUE(parse(args, options, error)) << error;
    EXPECT_TRUE(options.show_help);
  }
  ServerOptions options;
  std::string error;
  // "-d" requires a value, so getopt takes the next word whatever it looks like.
  ASSERT_TRUE(parse({"-d", "--help"}, options, error)) << error;
  EXPECT_FALSE(options.show_help);
  EXPECT_EQ(options.database_path, "--help") << "an option's argument is not an option";
}

TEST(RefserverOptionsTest, RejectsBadCommandLines) {
  // The port rows sit on the edges of the check: 65536 is one past the top, and "-1" is read as
  // the value of "-p", parsed as a number and refused by the range test. Port errors carry no
  // hint, unlike the others. In the row with "-p", "x" and "--help", the bad port wins because
  // arguments are handled from left to right.
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"-p", "80x"}, "invalid port '80x' (expected 0 to 65535)"},
      {{"-p", "65536"}, "invalid port '65536' (expected 0 to 65535)"},
      {{"-p", "-1"}, "invalid port '-1' (expected 0 to 65535)"},
      {{"-p"}, std::string("option '-p' needs a value") + HELP_HINT},
      {{"--port"}, std::string("option '--port' needs a value") + HELP_HINT},
      {{"-x"}, std::string("unknown option '-x'") + HELP_HINT},
      {{"--helpme"}, std::string("unknown option '--helpme'") + HELP_HINT},
      {{"--database=a.db"}, std::string("unknown option '--database'") + HELP_HINT},
      {{"-p", "x", "--help"}, "invalid port 'x' (expected 0 to 65535)"},
      {{"--port=x"}, "invalid port 'x' (expected 0 to 65535)"},
      {{"extra"}, std::string("unexpected operand 'extra'") + HELP_HINT},
      {{"--postgres"}, std::string("option '--postgres' needs a value") + HELP_HINT},
      {{"--postgress", "x"}, std::string("unknown option '--postgress'") + HELP_HINT},
      {{"--fresh-database"}, std::string("--fresh-database needs --postgres") + HELP_HINT},
      {{"-d", "a.db", "--postgres", "dbname=x"},
       std::string("-d and --postgres exclude each other") + HELP_HINT},
  };
  // Each case starts from default options, so a flag such as `postgres` set by one row cannot
  // cause an error in the next.
  for (const auto& [args, message] : cases) {
    ServerOptions options;
    std::string error;
    EXPECT_FALSE(parse(args, options, error)) << message;
    EXPECT_EQ(error, message);
  }
}

// A program without PostgreSQL (noisolation-server) takes the same options but those two, and
// its errors end in its own hint.
TEST(RefserverOptionsTest, AProgramWithoutPostgresNamesItselfInTheHint) {
  const ServerProgram program{"noisolation-server", false};
  // Spelled out because HELP_HINT names refserver, while the parser builds its hint from
  // `program.name`.
  const std::string hint = " (see noisolation-server --help)";
  ServerOptions options;
  std::string error;
  ASSERT_TRUE(parse({"-s", "/tmp/n.sock", "-d", "n.db"}, options, error, program)) << error;
  EXPECT_EQ(options.socket_path, "/tmp/n.sock");
  EXPECT_EQ(options.database_path, "n.db");
  // In the first row "dbname=x" would be a stray operand once --postgres is unknown, yet the
  // option is reported, as operands are looked at after the loop.
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"--postgres", "dbname=x"}, "unknown option '--postgres'" + hint},
      {{"--fresh-database"}, "unknown option '--fresh-database'" + hint},
      {{"--frobnicate"}, "unknown option '--frobnicate'" + hint},
      {{"-s"}, "option '-s' needs a value" + hint},
      {{"extra"}, "unexpected operand 'extra'" + hint},
  };
  for (const auto& [args, message] : cases) {
    ServerOptions bad;
    EXPECT_FALSE(parse(args, bad, error, program)) << message;
    EXPECT_EQ(error, message);
  }
}

}  // namespace
}  // namespace refserver
