// The command line of conctest-suite: accepted forms with what they set, and every bad form.

#include "suite/suite_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace suite {

namespace {

// A command line that must be accepted, with the options it should give. The name becomes part of
// the test's name, so it must be unique in the table and hold only letters, digits and
// underscores.
struct GoodLine {
  const char* name;
  std::vector<std::string> args;
  SuiteOptions expected;
};

// Builds the expected options from the defaults plus one change, so a row states only what its
// arguments alter and every other compared member must keep its default. The parameter is a plain
// function pointer, so the lambdas passed in cannot capture anything.
SuiteOptions with(void (*change)(SuiteOptions&)) {
  SuiteOptions options;
  change(options);
  return options;
}

class GoodLineTest : public testing::TestWithParam<GoodLine> {};

TEST_P(GoodLineTest, SetsTheOptions) {
  const GoodLine& line = GetParam();
  SuiteOptions options;
  // Starts as HELP so that the check for RUN below shows that the parser really sets it.
  OptionsOutcome outcome = OptionsOutcome::HELP;
  common::Status parsed = parse_suite_options(line.args, options, outcome);
  // Stops the test on a refused line, since half-filled options would only add misleading
  // mismatches.
  ASSERT_TRUE(parsed.ok()) << parsed.message();
  ASSERT_EQ(outcome, OptionsOutcome::RUN);
  const SuiteOptions& expected = line.expected;
  // Members are compared one by one, so a new member of SuiteOptions stays untested until it gets
  // a line here. The raw session_id and blocked texts are not compared, only the probe made from
  // them, which is why the rows below do not set them.
  EXPECT_EQ(options.socket_path, expected.socket_path);
  EXPECT_EQ(options.host, expected.host);
  EXPECT_EQ(options.port, expected.port);
  EXPECT_EQ(options.server_command, expected.server_command);
  EXPECT_EQ(options.wait_ms, expected.wait_ms);
  EXPECT_EQ(options.record, expected.record);
  EXPECT_EQ(options.jobs, expected.jobs);
  EXPECT_EQ(options.junit_path, expected.junit_path);
  EXPECT_EQ(options.judge, expected.judge);
  EXPECT_EQ(options.error_prefixes, expected.error_prefixes);
  EXPECT_EQ(options.ordered, expected.ordered);
  EXPECT_EQ(options.final_sqls, expected.final_sqls);
  EXPECT_EQ(options.paths, expected.paths);
  EXPECT_EQ(options.probe.session_id, expected.probe.session_id);
  EXPECT_EQ(options.probe.blocked, expected.probe.blocked);
}

// Each row runs as its own test, named by the lambda at the end, for example
// Table/GoodLineTest.SetsTheOptions/defaults.
INSTANTIATE_TEST_SUITE_P(
    Table, GoodLineTest,
    testing::Values(
        GoodLine{"defaults", {"cases"}, with([](SuiteOptions& o) { o.paths = {"cases"}; })},
        GoodLine{"socket", {"-s", "/tmp/x.sock", "a.case", "b"}, with([](SuiteOptions& o) {
                   o.socket_path = "/tmp/x.sock";
                   // Operands are kept in the order in which they were given.
                   o.paths = {"a.case", "b"};
                 })},
        GoodLine{"tcp_attached_values", {"-hdb.example", "-p5432", "d"}, with([](SuiteOptions& o) {
                   // A value may be attached to its letter: "-hdb.example" is -h with
                   // "db.example". The letter h means host, and help has only its long form.
                   o.host = "db.example";
                   o.port = 5432;
                   o.paths = {"d"};
                 })},
        GoodLine{"server_and_all_the_rest",
                 {"--server", "srv -s {socket}", "-w", "200", "--record", "-j", "4", "--junit",
                  "out.xml", "d1", "d2"},
                 with([](SuiteOptions& o) {
                   o.server_command = "srv -s {socket}";
                   o.wait_ms = 200;
                   o.record = true;
                   o.jobs = 4;
                   o.junit_path = "out.xml";
                   o.paths = {"d1", "d2"};
                 })},
        GoodLine{"long_forms_with_equals",
                 {"--server=srv {socket}", "--wait=0", "--jobs=2", "--junit=j.xml", "d"},
                 with([](SuiteOptions& o) {
                   o.server_command = "srv {socket}";
                   // A wait of 0 is a real limit and must stay distinct from the default -1, which
                   // awaits every reply.
                   o.wait_ms = 0;
                   o.jobs = 2;
                   o.junit_path = "j.xml";
                   o.paths = {"d"};
                 })},
        GoodLine{"judge_with_its_options",
                 {"--judge", "-w", "100", "--error-prefix", "E:", "--error-prefix=FAIL",
                  "--ordered", "--final", "select 1", "--final=select 2", "d"},
                 with([](SuiteOptions& o) {
                   o.judge = true;
                   o.wait_ms = 100;
                   // Repeated options append in command-line order, whether the value follows as
                   // its own argument or after "=".
                   o.error_prefixes = {"E:", "FAIL"};
                   o.ordered = true;
                   o.final_sqls = {"select 1", "select 2"};
                   o.paths = {"d"};
                 })},
        GoodLine{"blocked_preset",
                 {"-w", "250", "--blocked", "postgres", "d"},
                 with([](SuiteOptions& o) {
                   o.wait_ms = 250;
                   // The word "postgres" selects a ready pair of statements, so no --session-id is
                   // needed beside it.
                   o.probe = conctest::postgres_blocked_probe();
                   o.paths = {"d"};
                 })},
        GoodLine{"blocked_statements",
                 {"--blocked=is {id}", "--session-id", "me", "-w", "5", "d"},
                 with([](SuiteOptions& o) {
                   o.wait_ms = 5;
                   // The session id statement comes first in the braces, then the blocked
                   // statement, although the arguments give them the other way round. Here -w also
                   // stands last, which works because the probe is made after all options are
                   // read.
                   o.probe = {"me", "is {id}"};
                   o.paths = {"d"};
                 })},
        GoodLine{"operands_first_and_after_double_dash",
                 {"d", "-j", "3", "--", "-odd.case"},
                 with([](SuiteOptions& o) {
                   o.jobs = 3;
                   // After "--" an argument that starts with a dash is a path. The row also puts
                   // -j between operands to show that the two may be mixed.
                   o.paths = {"d", "-odd.case"};
                 })}),
    [](const testing::TestParamInfo<GoodLine>& info) { return std::string(info.param.name); });

// A command line that must be refused. error_part is only a piece of the message, so the wording
// around it can change without breaking the row.
struct BadLine {
  const char* name;
  std::vector<std::string> args;
  const char* error_part;
};

class BadLineTest : public testing::TestWithParam<BadLine> {};

TEST_P(BadLineTest, IsRefusedWithAReason) {
  const BadLine& line = GetParam();
  SuiteOptions options;
  OptionsOutcome outcome = OptionsOutcome::RUN;
  common::Status parsed = parse_suite_options(line.args, options, outcome);
  EXPECT_FALSE(parsed.ok());
  // Checks the reason as well as the refusal, because a line could otherwise be refused by the
  // wrong rule and still pass.
  EXPECT_NE(parsed.message().find(line.error_part), std::string::npos) << parsed.message();
}

// Only the first failure is reported, so a row must satisfy the checks that run before the one it
// aims at: "empty_junit" needs no more than the path, while "blocked_without_session_id" also
// brings -w. "missing_value" ends in -j with nothing after it, "empty_final" passes a single
// blank, and the rows giving a flag "=yes" show that this is refused as an unknown option.
INSTANTIATE_TEST_SUITE_P(
    Table, BadLineTest,
    testing::Values(
        BadLine{"no_path", {}, "no case file or directory"},
        BadLine{"only_options", {"-j", "2"}, "no case file or directory"},
        BadLine{"server_without_placeholder", {"--server", "srv -s x", "d"}, "must hold {socket}"},
        BadLine{
            "server_and_socket", {"--server", "s {socket}", "-s", "x", "d"}, "exclude one another"},
        BadLine{"socket_and_port", {"-s", "x", "-p", "1", "d"}, "exclude one another"},
        BadLine{"unknown_option", {"-x", "d"}, "unknown option '-x'"},
        BadLine{"blocked_without_wait", {"--blocked", "postgres", "d"}, "--blocked needs -w MS"},
        BadLine{"blocked_without_session_id",
                {"-w", "9", "--blocked", "is {id}", "d"},
                "needs --session-id"},
        BadLine{"unknown_long_option", {"--verbose", "d"}, "unknown option"},
        BadLine{"missing_value", {"d", "-j"}, "needs a value"},
        BadLine{"port_not_a_number", {"-p", "12ab", "d"}, "bad port"},
        BadLine{"port_zero", {"-p", "0", "d"}, "bad port"},
        BadLine{"negative_wait", {"-w", "-5", "d"}, "bad wait"},
        BadLine{"no_jobs", {"-j", "0", "d"}, "bad job count"},
        BadLine{"empty_junit", {"--junit=", "d"}, "empty --junit"},
        BadLine{"record_with_value", {"--record=yes", "d"}, "unknown option"},
        BadLine{"judge_without_wait", {"--judge", "d"}, "--judge needs -w MS"},
        BadLine{"ordered_without_judge", {"-w", "1", "--ordered", "d"}, "go with --judge only"},
        BadLine{"error_prefix_without_judge",
                {"-w", "1", "--error-prefix", "E", "d"},
                "go with --judge only"},
        BadLine{"empty_error_prefix", {"--judge", "-w", "1", "--error-prefix=", "d"}, "not empty"},
        BadLine{"final_without_judge",
                {"-w", "1", "--final", "select 1", "d"},
                "--final goes with --judge only"},
        BadLine{"empty_final", {"--judge", "-w", "1", "--final= ", "d"}, "not an empty text"},
        BadLine{"judge_with_value", {"--judge=yes", "-w", "1", "d"}, "unknown option"}),
    [](const testing::TestParamInfo<BadLine>& info) { return std::string(info.param.name); });

// Arguments are read from left to right, so whichever comes first decides: a bad option before
// --help fails the line, and one after it is never looked at.
TEST(SuiteOptionsTest, HelpEndsTheReadingWhereItStands) {
  SuiteOptions options;
  OptionsOutcome outcome = OptionsOutcome::RUN;
  EXPECT_EQ(parse_suite_options({"-x", "--help"}, options, outcome).message(),
            "unknown option '-x'");
  // The parser expects default-constructed options, so the second call gets a new object.
  SuiteOptions again;
  EXPECT_TRUE(parse_suite_options({"--help", "-x"}, again, outcome).ok());
  EXPECT_EQ(outcome, OptionsOutcome::HELP);
  // Guards two parts of the usage text, the server option and the exit statuses, against being
  // dropped.
  EXPECT_NE(suite_usage().find("--server 'COMMAND'"), std::string::npos);
  EXPECT_NE(suite_usage().find("Exit status"), std::string::npos);
}

}  // namespace

}  // namespace suite
