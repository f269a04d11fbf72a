// conctest-crash's command line: what it takes, and the one-line refusals of a bad one.
#include "crash/crash_options.h"

#include <gtest/gtest.h>

namespace crash {
namespace {

// Holds both kinds of placeholder the parser asks for, so a refusal in a test that uses it comes
// from the other arguments.
const std::string SERVER = "refserver -s {socket} -d {dir}/db";

TEST(CrashOptions, DefaultsAndValues) {
  CrashOptions options;
  common::CommandLineRequest outcome;
  ASSERT_TRUE(parse_crash_options({"--server", SERVER}, options, outcome).ok());
  EXPECT_EQ(outcome, common::CommandLineRequest::RUN);
  EXPECT_EQ(options.kills, 100);
  EXPECT_EQ(options.clients, 4);
  EXPECT_EQ(options.min_ms, 50);
  EXPECT_EQ(options.max_ms, 500);
  EXPECT_EQ(options.recovery_timeout_s, 30);
  EXPECT_FALSE(options.seed_given);
  CrashOptions given;
  // Mixes the --name=value and --name value forms, and gives numbers that differ from the
  // defaults, so a value that was not stored would show.
  ASSERT_TRUE(
      parse_crash_options({"--server=" + SERVER, "--kills", "7", "--clients=2", "--min-ms", "5",
                           "--max-ms", "9", "--seed", "3", "--recovery-timeout", "4", "--sql",
                           "basic", "--keep", "--power-loss", "--torn", "--json", "out.json"},
                          given, outcome)
          .ok());
  EXPECT_EQ(given.kills, 7);
  EXPECT_EQ(given.clients, 2);
  EXPECT_EQ(given.min_ms, 5);
  EXPECT_EQ(given.max_ms, 9);
  EXPECT_TRUE(given.seed_given);
  EXPECT_EQ(given.seed, 3u);
  EXPECT_EQ(given.recovery_timeout_s, 4);
  EXPECT_TRUE(given.basic_sql && given.keep && given.power_loss && given.torn);
  EXPECT_EQ(given.json_path, "out.json");
}

// Neither call passes --server, which shows that these two requests return before the required
// options are checked.
TEST(CrashOptions, HelpAndVersion) {
  CrashOptions options;
  common::CommandLineRequest outcome;
  ASSERT_TRUE(parse_crash_options({"--help"}, options, outcome).ok());
  EXPECT_EQ(outcome, common::CommandLineRequest::HELP);
  ASSERT_TRUE(parse_crash_options({"--version"}, options, outcome).ok());
  EXPECT_EQ(outcome, common::CommandLineRequest::VERSION);
  // With position 0, rfind can match only at the very start of the text.
  EXPECT_EQ(crash_usage().rfind("Usage: conctest-crash ", 0), 0u);
}

struct Refusal {
  std::vector<std::string> args;
  std::string message;
};

// Each row breaks one rule and the whole message is compared, so rewording a refusal means
// changing its row. The numbers 0 and 65 lie just outside their ranges.
TEST(CrashOptions, Refusals) {
  const std::vector<Refusal> refusals = {
      {{}, "--server 'COMMAND' is required"},
      {{"--server", "refserver -d {dir}/db"}, "the --server command must hold {socket} or {port}"},
      {{"--server", "refserver -s {socket}"},
       "the --server command must hold {dir}, the data directory kept across restarts"},
      {{"--server", SERVER, "--kills", "0"}, "bad --kills '0' (1 to 1000000)"},
      {{"--server", SERVER, "--clients", "65"}, "bad --clients '65' (1 to 64)"},
      {{"--server", SERVER, "--min-ms", "9", "--max-ms", "8"}, "--min-ms 9 is above --max-ms 8"},
      {{"--server", SERVER, "--torn"}, "--torn needs --power-loss"},
      {{"--server", SERVER, "--sql", "fancy"}, "bad --sql 'fancy' (standard or basic)"},
      {{"--server", SERVER, "extra"},
       "unexpected argument 'extra'; conctest-crash takes options only"},
      {{"--server", SERVER, "--bogus"}, "unknown option '--bogus'"},
  };
  // Options are made anew for each row because the parser expects default values; a torn or min_ms
  // left from an earlier row could cause the wrong refusal.
  for (const Refusal& refusal : refusals) {
    CrashOptions options;
    common::CommandLineRequest outcome;
    common::Status status = parse_crash_options(refusal.args, options, outcome);
    EXPECT_EQ(status.message(), refusal.message);
  }
}

// Two placeholders with text before, between and after them cover the repeated search and the copy
// of the tail.
TEST(CrashOptions, SubstituteDir) {
  EXPECT_EQ(substitute_dir("x -d {dir}/db -l {dir}/log", "/tmp/d"), "x -d /tmp/d/db -l /tmp/d/log");
}

}  // namespace
}  // namespace crash
