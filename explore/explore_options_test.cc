// conctest-explore's command line: the defaults, every option's value in its forms, the {job}
// placeholder. (Bad command lines are checked on the program, explore_e2e_test.cc.)

#include "explore/explore_options.h"

#include <gtest/gtest.h>

namespace explore {

namespace {

// outcome starts as HELP, so the check for RUN holds only if the parser set it. The checks are
// EXPECT, since the ASSERT forms cannot be used in a function that returns a value.
ExploreOptions parsed(const std::vector<std::string>& args) {
  ExploreOptions options;
  common::CommandLineRequest outcome = common::CommandLineRequest::HELP;
  common::Status status = parse_explore_options(args, options, outcome);
  EXPECT_TRUE(status.ok()) << status.message();
  EXPECT_EQ(outcome, common::CommandLineRequest::RUN);
  return options;
}

// With no arguments nothing is overwritten, so these are the initial values in ExploreOptions and,
// for shape, in CaseShape.
TEST(ExploreOptions, TheDefaults) {
  ExploreOptions options = parsed({});
  EXPECT_EQ(options.host, "127.0.0.1");
  EXPECT_EQ(options.port, 8765);
  EXPECT_EQ(options.wait_ms, 200);
  EXPECT_EQ(options.shape.sessions, 2);
  EXPECT_EQ(options.shape.steps, 4);
  EXPECT_EQ(options.shape.rows, 3);
  EXPECT_EQ(options.shape.begin_statement, "begin");
  EXPECT_FALSE(options.seed_given);
  EXPECT_EQ(options.runs, 1000);
  EXPECT_EQ(options.time_limit_s, -1);
  EXPECT_EQ(options.jobs, 1);
  EXPECT_EQ(options.out_dir, "explore-found");
  EXPECT_TRUE(options.error_prefixes.empty());
}

// Mixes the accepted spellings: a separate value, one joined with =, and one stuck to a short
// option. Several values sit on a limit, so a limit narrowed by mistake fails here.
TEST(ExploreOptions, EveryOptionInItsForms) {
  ExploreOptions options = parsed({"--server=srv -s {socket} --db d{job}",
                                   "-w50",
                                   "--begin",
                                   "begin isolation level serializable",
                                   "--error-prefix",
                                   "ERR",
                                   "--error-prefix=FATAL",
                                   "--sessions",
                                   "6",
                                   "--steps=20",
                                   "--rows",
                                   "0",
                                   "--seed",
                                   "18446744073709551615",
                                   "--runs",
                                   "5",
                                   "--time",
                                   "30",
                                   "-j",
                                   "8",
                                   "--out",
                                   "d",
                                   "--final",
                                   "select * from explore_t order by id",
                                   "--final=select count(*) from explore_t"});
  // The -s and --db inside the value stay part of it, and {socket} and {job} are kept, since
  // parsing replaces no placeholder.
  EXPECT_EQ(options.server_command, "srv -s {socket} --db d{job}");
  EXPECT_EQ(options.final_sqls, (std::vector<std::string>{"select * from explore_t order by id",
                                                          "select count(*) from explore_t"}));
  EXPECT_EQ(options.wait_ms, 50);
  EXPECT_EQ(options.shape.begin_statement, "begin isolation level serializable");
  // Repeats gather in the order typed, whichever form each one used.
  EXPECT_EQ(options.error_prefixes, (std::vector<std::string>{"ERR", "FATAL"}));
  EXPECT_EQ(options.shape.sessions, 6);
  EXPECT_EQ(options.shape.steps, 20);
  EXPECT_EQ(options.shape.rows, 0);
  EXPECT_TRUE(options.seed_given);
  // 2^64 - 1, the largest seed, which a signed 64-bit number could not hold.
  EXPECT_EQ(options.seed, UINT64_MAX);
  EXPECT_EQ(options.runs, 5);
  EXPECT_EQ(options.time_limit_s, 30);
  EXPECT_EQ(options.jobs, 8);
  EXPECT_EQ(options.out_dir, "d");
  // A separate command line, since -h and -p cannot stand beside the --server used above.
  ExploreOptions tcp = parsed({"-h", "db.local", "--port=5000"});
  EXPECT_EQ(tcp.host, "db.local");
  EXPECT_EQ(tcp.port, 5000);
  EXPECT_EQ(parsed({"--socket", "/tmp/s"}).socket_path, "/tmp/s");
  // The word postgres selects a ready-made pair, so session_id is filled although --session-id was
  // not given.
  ExploreOptions probed = parsed({"--blocked", "postgres"});
  EXPECT_EQ(probed.probe.session_id, conctest::postgres_blocked_probe().session_id);
  EXPECT_EQ(probed.probe.blocked, conctest::postgres_blocked_probe().blocked);
  ExploreOptions own = parsed({"--blocked=blocked {id}", "--session-id", "which"});
  EXPECT_EQ(own.probe.blocked, "blocked {id}");
  EXPECT_EQ(own.probe.session_id, "which");
  EXPECT_TRUE(parsed({}).probe.blocked.empty());
}

// The limit on runs depends on whether --runs was typed: alone, --time raises it from 1000 to
// MAX_EXPLORE_RUNS. Both orders of the pair are tried because the result must not depend on which
// came first.
TEST(ExploreOptions, TimeAloneLimitsNothingButTheTime) {
  ExploreOptions timed = parsed({"--time", "60"});
  EXPECT_EQ(timed.time_limit_s, 60);
  EXPECT_EQ(timed.runs, MAX_EXPLORE_RUNS);
  EXPECT_EQ(parsed({"--time", "60", "--runs", "10"}).runs, 10);
  EXPECT_EQ(parsed({"--runs", "10", "--time", "60"}).runs, 10);
}

// outcome starts as RUN, the reverse of parsed(), so a parser that left it untouched would fail
// here.
TEST(ExploreOptions, HelpAndVersionWinOverTheRest) {
  ExploreOptions options;
  common::CommandLineRequest outcome = common::CommandLineRequest::RUN;
  EXPECT_TRUE(parse_explore_options({"--runs", "3", "--help"}, options, outcome).ok());
  EXPECT_EQ(outcome, common::CommandLineRequest::HELP);
  EXPECT_TRUE(parse_explore_options({"--version"}, options, outcome).ok());
  EXPECT_EQ(outcome, common::CommandLineRequest::VERSION);
  // 2^64, one above the largest seed, must be refused and not wrap round to 0.
  EXPECT_EQ(parse_explore_options({"--seed", "18446744073709551616"}, options, outcome).message(),
            "bad --seed '18446744073709551616' (0 to 18446744073709551615)");
}

// Both occurrences become 3, even the one behind the #, since the command is treated as plain
// text; {socket} is left alone.
TEST(ExploreOptions, EveryJobPlaceholderIsReplaced) {
  EXPECT_EQ(command_for_job("srv -s {socket} --postgres 'dbname=e{job}' # {job}", 3),
            "srv -s {socket} --postgres 'dbname=e3' # 3");
  EXPECT_EQ(command_for_job("srv -s {socket}", 12), "srv -s {socket}");
}

}  // namespace

}  // namespace explore
