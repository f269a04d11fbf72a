// Merging runs: the histogram's buckets and precision, a run's JSON read back, runs merged exactly
// (counts summed, latencies those of one histogram of all, intervals aligned by wall-clock time),
// refusals; and a run in two parts against refserver, merged.
#include "tpcc/run_merge.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <random>

#include "testsupport/file_text.h"
#include "testsupport/temp_dir.h"
#include "tpcc/json_value.h"
#include "tpcc/latency_histogram.h"
#include "tpcc/merge_command.h"
#include "tpcc/run.h"
#include "tpcc/testing/loaded_server.h"

namespace tpcc {
namespace {

// Values up to 255 have a bucket each; from there every power of two is split into 128 buckets.
// 1003 lies between 512 and 1024, where buckets are 4 wide, so its bucket begins at 1000. A width
// of at most 1/128 of the lowest value keeps the error under 1%.
TEST(LatencyHistogram, BucketsAreExactLowAndUnderOnePercentWideAbove) {
  const struct {
    uint64_t value, lowest, width;
  } CASES[] = {{0, 0, 1},           {255, 255, 1},
               {256, 256, 2},       {257, 256, 2},
               {511, 510, 2},       {512, 512, 4},
               {1000, 1000, 4},     {1003, 1000, 4},
               {65535, 65280, 256}, {1u << 30, 1u << 30, 1u << 23}};
  for (const auto& c : CASES) {
    EXPECT_EQ(LatencyHistogram::bucket_lowest(c.value), c.lowest) << c.value;
    EXPECT_EQ(LatencyHistogram::bucket_width(c.value), c.width) << c.value;
  }
  // Every percentile lies within 1% of the exact nearest-rank one, over seven decades.
  std::mt19937_64 random(7);
  std::vector<double> values;
  LatencyHistogram histogram;
  for (int i = 0; i < 20000; ++i) {
    // A uniform exponent spreads the values evenly over the decades from 0.001 ms to 10,000 ms, so
    // narrow and wide buckets are both exercised.
    double ms = std::pow(10.0, std::uniform_real_distribution<double>(-3, 4)(random));
    values.push_back(ms);
    histogram.record(ms);
  }
  std::sort(values.begin(), values.end());
  for (double percent : {1.0, 50.0, 90.0, 99.0, 99.9, 100.0}) {
    // The nearest rank counts from 1, hence the minus one: 50% of 20,000 values is rank 10,000,
    // index 9,999.
    double exact = values[static_cast<size_t>(std::ceil(percent / 100 * values.size())) - 1];
    double tolerance = std::max(exact / 100, 0.001);  // a microsecond at the bottom
    EXPECT_NEAR(histogram.percentile_ms(percent), exact, tolerance) << percent;
  }
}

// Completions spread over a run of duration_s, latencies drawn from seed.
Summary synthetic_run(uint64_t seed, double duration_s, double start_unix_s) {
  // The fixed seed makes each call repeatable, so a test can build the same run again and runs of
  // different seeds differ.
  std::mt19937_64 random(seed);
  RunStats stats(duration_s);
  for (int i = 0; i < 3000; ++i) {
    TxType type = static_cast<TxType>(random() % TX_TYPES);
    double end = std::uniform_real_distribution<double>(0, duration_s)(random);
    double ms = std::exponential_distribution<double>(0.2)(random);
    Completion done{end, ms, type, Ending::COMMITTED, {}, 0};
    if (random() % 50 == 0) done.ending = Ending::ROLLED_BACK;
    // An abort on a transaction that does not fail stands for one retry. A failed one gets a last
    // "ERROR: c" with no retry after it, which is what makes aborts equal retries plus failures in
    // the merge test.
    if (random() % 10 == 0) done.aborts.push_back(random() % 2 ? "ERROR: a" : "ERROR: b");
    if (random() % 100 == 0) {
      done.ending = Ending::FAILED;
      done.aborts.push_back("ERROR: c");
    }
    if (type == TxType::DELIVERY && random() % 5 == 0) done.skipped = 1;
    stats.finished(done);
  }
  // For the 20 s used by the tests, series_interval gives a tenth of the run: ten intervals of 2
  // s.
  Summary summary = stats.summary(duration_s, series_interval(duration_s));
  // The start is set by hand so that tests choose how far apart two runs lie.
  summary.start_unix_s = start_unix_s;
  summary.failed_in_run = stats.failed_in_run();
  return summary;
}

// Each interval's counts per type.
std::vector<std::vector<long long>> interval_counts(const Summary& summary) {
  std::vector<std::vector<long long>> counts;
  for (const IntervalFigures& f : summary.intervals)
    counts.emplace_back(f.counts, f.counts + TX_TYPES);
  return counts;
}

// Gives every run the same warehouses, seed and version, so that runs merge unless a test changes
// one of them.
RunInfo info_of(int terminals, int part) {
  RunInfo info;
  info.warehouses = 4;
  info.terminals = terminals;
  info.duration_s = 20;
  info.sql = "standard";
  info.seed = 5;
  info.version = "1.0.0";
  info.part = part;
  info.parts = 2;
  return info;
}

// Passes the run through its JSON text, so the merge tests work on what a file would hold. The
// check is an EXPECT because an ASSERT cannot be used in a function that returns a value.
RunResult read_back(const Summary& summary, const RunInfo& info) {
  RunResult run;
  common::Status read = read_run_json(summary_json(summary, info), run);
  EXPECT_TRUE(read.ok()) << read.message();
  return run;
}

// Compares with strict equality throughout, doubles included: a loss of digits in writing or
// reading would show here before it blurred a merge.
TEST(RunMerge, AJsonReadBackHoldsTheRun) {
  Summary summary = synthetic_run(1, 20, 1.7e9);
  RunResult run = read_back(summary, info_of(3, 1));
  EXPECT_EQ(run.info.warehouses, 4);
  EXPECT_EQ(run.info.seed, 5u);
  EXPECT_EQ(run.info.part, 1);
  EXPECT_EQ(run.info.parts, 2);
  EXPECT_EQ(run.summary.start_unix_s, 1.7e9);
  EXPECT_EQ(interval_counts(run.summary), interval_counts(summary));
  ASSERT_EQ(run.summary.intervals.size(), summary.intervals.size());
  for (size_t i = 0; i < summary.intervals.size(); ++i) {
    const IntervalFigures& back = run.summary.intervals[i];
    EXPECT_EQ(back.aborts, summary.intervals[i].aborts) << i;
    EXPECT_EQ(back.to_s, summary.intervals[i].to_s) << i;
    for (int t = 0; t < TX_TYPES; ++t) {
      // Histograms are compared whole, not by their percentiles, as two different sets of buckets
      // can give the same percentile.
      EXPECT_TRUE(back.histograms[t] == summary.intervals[i].histograms[t]) << i;
    }
  }
  EXPECT_EQ(run.summary.failed_in_run, summary.failed_in_run);
  for (int t = 0; t < TX_TYPES; ++t) {
    EXPECT_EQ(run.summary.tx[t].count, summary.tx[t].count);
    EXPECT_EQ(run.summary.tx[t].aborts, summary.tx[t].aborts);
    EXPECT_EQ(run.summary.tx[t].committed, summary.tx[t].committed);
    EXPECT_EQ(run.summary.tx[t].skipped, summary.tx[t].skipped);
    EXPECT_TRUE(run.summary.histograms[t] == summary.histograms[t]);
    // Sum and maximum are not derivable from the buckets, so they are checked on their own.
    EXPECT_EQ(run.summary.histograms[t].sum_ms(), summary.histograms[t].sum_ms());
    EXPECT_EQ(run.summary.histograms[t].max_ms(), summary.histograms[t].max_ms());
  }
  EXPECT_EQ(run.summary.aborts_by_reply, summary.aborts_by_reply);
}

TEST(RunMerge, CountsAddAndLatenciesAreThoseOfOneHistogramOfAll) {
  // The second run started 4 s (two intervals of 2 s) after the first.
  Summary a = synthetic_run(1, 20, 1.7e9);
  // The extra 0.1 ms checks that alignment rounds to the nearest interval and does not ask for an
  // exact multiple.
  Summary b = synthetic_run(2, 20, 1.7e9 + 4.0001);
  RunResult merged;
  ASSERT_TRUE(
      merge_runs({read_back(a, info_of(3, 1)), read_back(b, info_of(2, 2))}, {"a", "b"}, merged)
          .ok());
  EXPECT_EQ(merged.info.terminals, 5);
  EXPECT_EQ(merged.info.merged_runs, 2);
  // The JSON holds tpmC as figure prints it, so the expected sum is built from the printed values,
  // not from the full doubles.
  EXPECT_NEAR(merged.summary.tpmC, std::stod(figure(a.tpmC)) + std::stod(figure(b.tpmC)), 1e-9);
  for (int t = 0; t < TX_TYPES; ++t) {
    // The expected latencies come from the histograms in memory, which never went through JSON, so
    // this covers reading back and merging at once.
    LatencyHistogram all = a.histograms[t];
    all.add(b.histograms[t]);
    const TxFigures& f = merged.summary.tx[t];
    EXPECT_EQ(f.count, a.tx[t].count + b.tx[t].count);
    EXPECT_EQ(f.rollbacks, a.tx[t].rollbacks + b.tx[t].rollbacks);
    EXPECT_EQ(f.aborts, a.tx[t].aborts + b.tx[t].aborts);
    EXPECT_EQ(f.committed, a.tx[t].committed + b.tx[t].committed);
    EXPECT_EQ(f.failed, a.tx[t].failed + b.tx[t].failed);
    EXPECT_EQ(f.retries, a.tx[t].retries + b.tx[t].retries);
    EXPECT_EQ(f.skipped, a.tx[t].skipped + b.tx[t].skipped);
    // Every abort is followed by either another attempt or giving up, and summing must keep that
    // balance.
    EXPECT_EQ(f.aborts, f.retries + f.failed);
    EXPECT_EQ(f.latency_ms.p50, all.percentile_ms(50));
    EXPECT_EQ(f.latency_ms.p99, all.percentile_ms(99));
    EXPECT_EQ(f.latency_ms.max, std::max(a.tx[t].latency_ms.max, b.tx[t].latency_ms.max));
    EXPECT_NEAR(f.latency_ms.avg, all.sum_ms() / all.count(), 1e-9);
  }
  // Intervals 0..9 of a, 2..11 of b.
  // Failures of the whole runs and skipped deliveries add up too.
  EXPECT_EQ(merged.summary.failed_in_run, a.failed_in_run + b.failed_in_run);
  // Without failures and skipped deliveries in the data, the sums above would agree as 0 = 0 and
  // prove nothing.
  EXPECT_GT(merged.summary.failed_in_run, 0);
  EXPECT_GT(merged.summary.tx[static_cast<int>(TxType::DELIVERY)].skipped, 0);
  // Intervals 0..9 of a, 2..11 of b.
  std::vector<std::vector<long long>> counts = interval_counts(merged.summary);
  // The second run is shifted by two intervals, so the series ends at 2 + 10 = 12. The first
  // interval then holds only a and the last only b.
  ASSERT_EQ(counts.size(), 12u);
  EXPECT_EQ(counts[0], interval_counts(a)[0]);
  EXPECT_EQ(counts[11], interval_counts(b)[9]);
  // Merged interval 5 is a's own interval 5 and b's interval 5 - 2 = 3.
  EXPECT_EQ(counts[5][0], interval_counts(a)[5][0] + interval_counts(b)[3][0]);
  EXPECT_EQ(merged.summary.intervals[5].aborts, a.intervals[5].aborts + b.intervals[3].aborts);
  // Interval 11 of 2 s begins at 22 s on the merged time line.
  EXPECT_EQ(merged.summary.intervals[11].from_s, 22);
  LatencyHistogram fifth = a.intervals[5].histograms[0];
  fifth.add(b.intervals[3].histograms[0]);
  EXPECT_EQ(merged.summary.intervals[5].type_latency[0].p90, fifth.percentile_ms(90));
  LatencyHistogram all_of_fifth;
  for (int t = 0; t < TX_TYPES; ++t) {
    all_of_fifth.add(a.intervals[5].histograms[t]);
    all_of_fifth.add(b.intervals[3].histograms[t]);
  }
  EXPECT_EQ(merged.summary.intervals[5].latency_ms.p99, all_of_fifth.percentile_ms(99));
}

// Each case changes one field of the second run and expects the full message, which names the
// refused run and both values.
TEST(RunMerge, RefusesRunsOfOtherWarehousesSeedsOrVersions) {
  Summary a = synthetic_run(1, 20, 1.7e9);
  const struct {
    void (*change)(RunInfo&);
    const char* error;
  } CASES[] = {
      {[](RunInfo& i) { i.warehouses = 5; }, "b: 5 warehouses, not 4 as in a"},
      {[](RunInfo& i) { i.seed = 6; }, "b: seed 6, not 5 as in a"},
      {[](RunInfo& i) { i.version = "1.0.1"; }, "b: version 1.0.1, not 1.0.0 as in a"},
  };
  for (const auto& c : CASES) {
    RunInfo other = info_of(2, 2);
    c.change(other);
    RunResult merged;
    // Both runs carry the same figures, so the changed field is the only possible ground for
    // refusal.
    common::Status status =
        merge_runs({read_back(a, info_of(3, 1)), read_back(a, other)}, {"a", "b"}, merged);
    EXPECT_EQ(status.message(), c.error);
  }
  test_support::TempDir dir;
  std::string err_path = dir.file("err");
  // Three wrong command lines: no output given, an unknown option, and no run to read. Each must
  // end with status 2, for wrong usage.
  for (const auto& args : std::vector<std::vector<std::string>>{
           {dir.file("a.json")}, {"--bogus", "a.json", "--json", "o"}, {"--json", "o"}}) {
    std::FILE* err = std::fopen(err_path.c_str(), "w");
    EXPECT_EQ(merge_command(args, err, err), 2) << args[0];
    std::fclose(err);
    EXPECT_EQ(test_support::read_file(err_path).rfind("tpcc: ", 0), 0u);
  }
  std::FILE* err = std::fopen(err_path.c_str(), "w");
  // Here the command line is valid and the input file does not exist, which gives status 1 and not
  // 2.
  EXPECT_EQ(merge_command({dir.file("none.json"), "--json", dir.file("o")}, err, err), 1);
  std::fclose(err);
  EXPECT_EQ(test_support::read_file(err_path), "tpcc: merge: " + dir.file("none.json") +
                                                   ": cannot read " + dir.file("none.json") +
                                                   ": No such file or directory\n");
  RunResult run;
  // tpmC is present and read first, so tpmTotal is the first member found missing although many
  // others are absent too.
  EXPECT_EQ(read_run_json("{\"tpmC\": 1}", run).message(), "no valid \"tpmTotal\"");
  // Bytes are counted from 0: the closing brace after the comma is byte 11.
  EXPECT_EQ(read_run_json("{\"tpmC\": 1,}", run).message(), "at byte 11: a member name expected");
}

// Two drivers of one server, each on its own warehouse, merged by the program's command.
TEST(RunMerge, ARunInTwoPartsMerges) {
  // Two warehouses for two parts leave each part exactly one home warehouse.
  LoadedServer server(PopulationShape{2, 1000, 100, 2900});
  ASSERT_TRUE(server.ok()) << server.error();
  test_support::TempDir dir;
  Summary parts[2];
  // The parts run one after the other, not together, so the state of the server between them can
  // be looked at.
  for (int part = 1; part <= 2; ++part) {
    RunOptions options;
    options.address = server.address();
    options.terminals = 2;
    options.duration_s = 1;
    options.part = part;
    options.parts = 2;
    Scale scale;
    // With no warehouse count given, each part covers all the server holds, and both report the
    // same scale, as merging requires.
    common::Status ran = run_benchmark(options, WAREHOUSES_NOT_GIVEN, server.rules(),
                                       server.reader(), nullptr, parts[part - 1], scale);
    ASSERT_TRUE(ran.ok()) << ran.message();
    RunInfo info;
    info.warehouses = scale.warehouses;
    info.terminals = parts[part - 1].terminals;
    info.duration_s = 1;
    info.sql = "standard";
    info.version = "1.0.0";
    info.part = part;
    info.parts = 2;
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the merge command reads it.
    std::ofstream(dir.file("p" + std::to_string(part) + ".json"))
        << summary_json(parts[part - 1], info);
    if (part == 1) {
      // Part 1's terminals are at home in warehouse 1 only: warehouse 2's Payments and
      // New-Orders have not begun.
      EXPECT_EQ(server.value("select w_ytd from warehouse where w_id = 2"), "3000.5");
      // Remote warehouses do not disturb this check: a New-Order takes its order number from the
      // home district and touches other warehouses only through their stock.
      EXPECT_EQ(server.value("select max(d_next_o_id) from district where d_w_id = 2"), "3001");
      EXPECT_NE(server.value("select max(d_next_o_id) from district where d_w_id = 1"), "3001");
    }
  }
  std::FILE* quiet = std::fopen("/dev/null", "w");
  int status = merge_command({dir.file("p1.json"), dir.file("p2.json"), "--json",
                              dir.file("all.json"), "--report", dir.file("all.html")},
                             quiet, quiet);
  std::fclose(quiet);
  ASSERT_EQ(status, 0);
  RunResult merged;
  // A merged file has the same form as that of a single run, so the same reader takes it and it
  // could be merged again.
  ASSERT_TRUE(read_run_json(test_support::read_file(dir.file("all.json")), merged).ok());
  EXPECT_EQ(merged.info.terminals, 4);
  for (int t = 0; t < TX_TYPES; ++t) {
    LatencyHistogram all = parts[0].histograms[t];
    all.add(parts[1].histograms[t]);
    EXPECT_EQ(merged.summary.tx[t].count, parts[0].tx[t].count + parts[1].tx[t].count);
    // Equality with the histograms of both parts shows that nothing was lost between the terminals
    // and the merged file.
    EXPECT_TRUE(merged.summary.histograms[t] == all);
    EXPECT_EQ(merged.summary.tx[t].latency_ms.p95, all.percentile_ms(95));
  }
  EXPECT_GT(merged.summary.tx[0].count, 0);
  // An svg element in the page shows that the report was written with a chart.
  EXPECT_NE(test_support::read_file(dir.file("all.html")).find("<svg"), std::string::npos);
}

}  // namespace
}  // namespace tpcc
