// tpcc's command line as a table: what each option sets, and every refusal with its message.
#include "tpcc/tpcc_options.h"

#include <gtest/gtest.h>

#include <functional>

namespace tpcc {
namespace {

// Puts the program's name in front as argv[0], so a case starts with its command word and an empty
// case gives argc 1. args is a copy, which leaves the caller's table as it was. No null pointer
// ends the array; the parser goes by argc.
common::Status parse(std::vector<const char*> args, TpccOptions& options) {
  args.insert(args.begin(), "tpcc");
  return parse_tpcc_options(static_cast<int>(args.size()), args.data(), options);
}

// Each case pairs a command line with a predicate on the parsed options. The cases with a bare
// command check the defaults, so a changed default shows up here too.
TEST(TpccOptions, WhatEachOptionSets) {
  struct Case {
    std::vector<const char*> args;
    std::function<bool(const TpccOptions&)> holds;
  };
  const Case CASES[] = {
      {{"--version"}, [](const TpccOptions& o) { return o.command == Command::VERSION; }},
      {{"run", "--help"}, [](const TpccOptions& o) { return o.command == Command::HELP; }},
      {{"load", "-s", "/tmp/x.sock", "-j", "4", "--batch", "50"},
       [](const TpccOptions& o) {
         // Short names with the value in the next argument; the case after this one sets the
         // socket and the jobs by their long names and must reach the same fields.
         return o.command == Command::LOAD && o.address.unix_socket_path == "/tmp/x.sock" &&
                o.jobs == 4 && o.batch_rows == 50;
       }},
      {{"load", "--socket", "/s", "--jobs", "2", "--warehouses", "3", "--data", "/d"},
       [](const TpccOptions& o) {
         return o.address.unix_socket_path == "/s" && o.jobs == 2 && o.warehouses == 3 &&
                o.data_dir == "/d";
       }},
      {{"check", "-h", "db", "-p", "9000", "--sql", "basic"},
       [](const TpccOptions& o) {
         // Here -h takes a value and means the host, not help.
         return o.command == Command::CHECK && o.address.host == "db" && o.address.port == 9000 &&
                o.mode == SqlMode::BASIC;
       }},
      {{"run", "--terminals", "4", "--duration", "2.5", "--warmup", "1", "--mix", "20,20,20,20,20",
        "--think", "--seed", "9", "--json", "r.json", "--report", "r.html", "--check", "--progress",
        "2"},
       [](const TpccOptions& o) {
         // The first and the last percentage are checked to show that the list was read to its
         // end. 2.5 has an exact binary form, so comparing with == is sound. --think shows in
         // run.wait.
         return o.run.terminals == 4 && o.run.duration_s == 2.5 && o.run.warmup_s == 1 &&
                o.run.mix[0] == 20 && o.run.mix[4] == 20 && o.run.wait && o.run.seed == 9 &&
                o.json_file == "r.json" && o.report_file == "r.html" && o.check_after_run &&
                o.run.progress_s == 2;
       }},
      {{"run", "--error-prefix", "E:", "--error-prefix", "FAIL", "--reply-format", "plain",
        "--separator", ","},
       [](const TpccOptions& o) {
         // The two prefixes stand alone and in the order given: the first one cleared ERROR and
         // ABORTED.
         return o.rules.error_prefixes == std::vector<std::string>{"E:", "FAIL"} &&
                o.plain_replies && o.separator == ",";
       }},
      {{"run"},
       [](const TpccOptions& o) {
         // The default mix is the deck of 23 cards, not percentages. Terminals and warehouses stay
         // 0 when not given, and the reply time-out stays at 30000 ms because finish raises it for
         // the load only.
         return o.rules.error_prefixes == std::vector<std::string>{"ERROR", "ABORTED"} &&
                o.run.mix[0] == 10 && o.run.mix[1] == 10 && o.run.mix[2] == 1 &&
                o.run.terminals == 0 && o.warehouses == 0 && !o.run.wait &&
                o.rules.reply_timeout_ms == 30000;
       }},
      {{"load", "--warehouses", "1000", "--part", "3/4"},
       [](const TpccOptions& o) { return o.warehouses == 1000 && o.part == 3 && o.parts == 4; }},
      {{"load", "--schema-only"}, [](const TpccOptions& o) { return o.schema_only; }},
      {{"run", "--part", "2/2"}, [](const TpccOptions& o) { return o.part == 2 && o.parts == 2; }},
      {{"check", "--reply-timeout", "2.5"},
       [](const TpccOptions& o) { return o.rules.reply_timeout_ms == 2500; }},
      {{"load", "--reply-timeout", "0"},
       [](const TpccOptions& o) { return o.rules.reply_timeout_ms == -1; }},
      {{"load"}, [](const TpccOptions& o) { return o.rules.reply_timeout_ms == 600000; }},
      {{"run", "--begin", "begin isolation level serializable"},
       [](const TpccOptions& o) { return o.run.begin == "begin isolation level serializable"; }},
      {{"run"}, [](const TpccOptions& o) { return o.run.begin == "begin"; }},
      {{"load", "--load-statement", "copy {table} from '{path}'"},
       [](const TpccOptions& o) { return o.load_statement == "copy {table} from '{path}'"; }},
  };
  // A load without --reply-timeout expects 600000 ms, while an explicit 0 expects -1, which finish
  // must leave alone.
  for (const Case& c : CASES) {
    // A new object for each case, because the parser does not reset what it is given and a flag or
    // prefix would carry over.
    TpccOptions options;
    common::Status parsed = parse(c.args, options);
    // ASSERT ends the test at the first case that does not parse, since its predicate would judge
    // half-filled options. The EXPECT below lets the other cases go on.
    ASSERT_TRUE(parsed.ok()) << c.args[0] << ": " << parsed.message();
    // Some cases consist of the command alone, so the second argument is printed only where there
    // is one.
    EXPECT_TRUE(c.holds(options)) << c.args[0] << " " << (c.args.size() > 1 ? c.args[1] : "");
  }
}

// The forms every program of the tree takes: a value in the same argument ("--long=VALUE",
// "-xVALUE"); a refusal names the option as spelled, without the value.
TEST(TpccOptions, ValuesInTheSameArgument) {
  // The first half joins values to their options in both styles, -j4 and --batch=50, and expects
  // the fields that separate arguments would set.
  TpccOptions options;
  ASSERT_TRUE(
      parse({"load", "-j4", "--batch=50", "-s/tmp/x.sock", "--warehouses=2"}, options).ok());
  EXPECT_EQ(options.jobs, 4);
  EXPECT_EQ(options.batch_rows, 50);
  EXPECT_EQ(options.address.unix_socket_path, "/tmp/x.sock");
  EXPECT_EQ(options.warehouses, 2);
  TpccOptions run;
  ASSERT_TRUE(parse({"run", "--mix=20,20,20,20,20", "-hdb", "-p9000", "--part=1/2"}, run).ok());
  EXPECT_EQ(run.run.mix[0], 20);
  EXPECT_EQ(run.address.host, "db");
  // Read through run.run on purpose: this also proves that finish copied the address and, on the
  // next line, the parts into the run's options.
  EXPECT_EQ(run.run.address.port, 9000);
  EXPECT_EQ(run.run.parts, 2);
  struct Case {
    std::vector<const char*> args;
    const char* error;
  };
  // Two kinds of refusal meet here. A bad value names the option with the value cut off: -j0 is
  // reported as -j with '0'. An argument the reader does not know is quoted whole, as '--think=1'
  // is, because a flag takes no value. In the last case --bogus comes before --help, so the
  // refusal wins.
  const Case CASES[] = {
      {{"load", "-j0"}, "tpcc: -j takes a number from 1 to 256, not '0'"},
      {{"run", "--terminals=x"}, "tpcc: --terminals takes a number from 1 to 1000, not 'x'"},
      {{"run", "--think=1"}, "tpcc: unknown option '--think=1' for tpcc run (see tpcc --help)"},
      {{"run", "-wx"}, "tpcc: unknown option '-wx' for tpcc run (see tpcc --help)"},
      {{"load", "--terminals=3"},
       "tpcc: unknown option '--terminals=3' for tpcc load (see tpcc --help)"},
      {{"run", "-"}, "tpcc: unknown option '-' for tpcc run (see tpcc --help)"},
      {{"run", "--"}, "tpcc: unknown option '--' for tpcc run (see tpcc --help)"},
      {{"check", "--warehouses"}, "tpcc: --warehouses needs a value"},
      {{"run", "--bogus", "--help"},
       "tpcc: unknown option '--bogus' for tpcc run (see tpcc --help)"},
  };
  for (const Case& c : CASES) {
    TpccOptions refused;
    // Every case has at least two arguments, so args[1] exists.
    EXPECT_EQ(parse(c.args, refused).message(), c.error) << c.args[1];
  }
}

// --warehouses: the load's default is resolved by the parse; a run's and a check's stay "not
// given", to be all the server holds.
TEST(TpccOptions, TheLoadsWarehousesAreKnownAfterTheParse) {
  // GIVEN covers the other side: a number on the command line must come through unchanged.
  const std::vector<const char*> LOAD = {"load"}, RUN = {"run"}, CHECK = {"check"},
                                 GIVEN = {"run", "--warehouses", "4"};
  // Only the load's number is filled in by finish; run and check keep the marker, which leaves the
  // choice to resolve_warehouses.
  const std::pair<std::vector<const char*>, int> CASES[] = {{LOAD, DEFAULT_WAREHOUSES},
                                                            {RUN, WAREHOUSES_NOT_GIVEN},
                                                            {CHECK, WAREHOUSES_NOT_GIVEN},
                                                            {GIVEN, 4}};
  for (const auto& [args, warehouses] : CASES) {
    TpccOptions options;
    ASSERT_TRUE(parse(args, options).ok()) << args[0];
    EXPECT_EQ(options.warehouses, warehouses) << args[0];
  }
}

// The messages are compared in full, so rewording bad, store_option, reader_refusal or finish
// means changing this table as well.
TEST(TpccOptions, RefusalsSayWhat) {
  struct Case {
    std::vector<const char*> args;
    const char* error;
  };
  // Some cases sit right at a limit: 100001 and 0 lie just outside the warehouses' range, 1/51 has
  // one part more than the load's default of 50 warehouses, and 45,43,4,4,5 adds up to 101.
  // "45,43,4,4" fails on its count of numbers instead. The options that belong to another command,
  // such as --batch for run, are refused as unknown rather than ignored.
  const Case CASES[] = {
      {{}, "tpcc: a command is needed: load, run, check or merge (see tpcc --help)"},
      {{"go"}, "tpcc: unknown command 'go': load, run, check or merge (see tpcc --help)"},
      {{"load", "--terminals", "3"},
       "tpcc: unknown option '--terminals' for tpcc load (see tpcc --help)"},
      {{"run", "--batch", "3"}, "tpcc: unknown option '--batch' for tpcc run (see tpcc --help)"},
      {{"check", "--think"}, "tpcc: unknown option '--think' for tpcc check (see tpcc --help)"},
      {{"run", "-w"},
       "tpcc: -w is no option of tpcc: keying and think times are --think (see tpcc --help)"},
      {{"run", "--wait"},
       "tpcc: --wait is no option of tpcc: keying and think times are --think (see tpcc --help)"},
      {{"run", "5"},
       "tpcc: unexpected operand '5' for tpcc run: it takes options only (see tpcc "
       "--help)"},
      {{"run", "--reply-timeout", "-1"},
       "tpcc: --reply-timeout takes a number of seconds, not '-1'"},
      {{"run", "-p"}, "tpcc: -p needs a value"},
      {{"run", "--warehouses", "100001"},
       "tpcc: --warehouses takes a number from 1 to 100000, not '100001'"},
      {{"run", "--warehouses", "0"}, "tpcc: --warehouses takes a number from 1 to 100000, not '0'"},
      {{"load", "--part", "3/2"}, "tpcc: --part takes K/N with 1 <= K <= N, not '3/2'"},
      {{"run", "--part", "1"}, "tpcc: --part takes K/N with 1 <= K <= N, not '1'"},
      {{"check", "--part", "1/2"},
       "tpcc: unknown option '--part' for tpcc check (see tpcc --help)"},
      {{"run", "--schema-only"},
       "tpcc: unknown option '--schema-only' for tpcc run (see tpcc --help)"},
      {{"load", "--schema-only", "--part", "1/2"},
       "tpcc: --schema-only and --part exclude one another"},
      {{"load", "--part", "1/51"}, "tpcc: --part 1/51 has more parts than the 50 warehouses"},
      {{"check", "--begin", "begin"},
       "tpcc: unknown option '--begin' for tpcc check (see tpcc --help)"},
      {{"run", "--sql", "full"}, "tpcc: --sql takes standard or basic, not 'full'"},
      {{"run", "--mix", "45,43,4,4"},
       "tpcc: --mix takes five whole percentages adding up to 100, not '45,43,4,4'"},
      {{"run", "--mix", "45,43,4,4,5"},
       "tpcc: --mix takes five whole percentages adding up to 100, not '45,43,4,4,5'"},
      {{"run", "--duration", "0"},
       "tpcc: --duration takes a number of seconds of at least 0.1, not '0'"},
      {{"run", "--terminals", "x"}, "tpcc: --terminals takes a number from 1 to 1000, not 'x'"},
      {{"load", "-j", "0"}, "tpcc: -j takes a number from 1 to 256, not '0'"},
      {{"load", "--load-statement", "copy"},
       "tpcc: --load-statement takes a statement with {table} or {path}, not 'copy'"},
      {{"run", "--reply-format", "csv"},
       "tpcc: --reply-format takes refserver or plain, not 'csv'"},
  };
  for (const Case& c : CASES) {
    TpccOptions options;
    // No label from args here: the first case is empty, and args[0] would read beyond its end. The
    // expected message tells which case failed.
    EXPECT_EQ(parse(c.args, options).message(), c.error);
  }
}

}  // namespace
}  // namespace tpcc
