/*
 * Runs an exploration from command line to exit status. The options become one server source per
 * job, the sources and judge options become the judge, and the loop calls that judge while two
 * callbacks report finds and progress. Both callbacks print through one Screen, whose mutex keeps
 * their output from mixing. The order of the start matters: the interrupt watch exists before the
 * table check and the loop, and the table check comes before any case can drop a table.
 */
#include "explore/explore_app.h"

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "common/drawn_seed.h"
#include "explore/explore_case.h"
#include "explore/explore_options.h"
#include "explore/explore_report.h"
#include "explore/found_case.h"
#include "explore/judge_adapter.h"
#include "isolation/own_table.h"
#include "launch/interrupt_watch.h"
#include "launch/server_registry.h"

namespace explore {

namespace {

// Between progress lines: rewritten in place on a terminal, plain lines otherwise.
constexpr int64_t TERMINAL_PROGRESS_MS = 250;
constexpr int64_t PLAIN_PROGRESS_MS = 10000;
// One grace period serves both ways a server is stopped: by the interrupt watch and by its own
// source.
constexpr int STOP_GRACE_MS = 5000;

void print_error(const std::string& message) {
  std::fprintf(stderr, "conctest-explore: %s\n", message.c_str());
}

// Standard output, shared by the progress (the calling thread) and the cases found (the loop's
// threads); on a terminal the progress line is cleared before anything else is printed.
class Screen {
 public:
  explicit Screen(bool terminal) : terminal_(terminal) {}

  // On a terminal the carriage return goes back to the line's start and the escape sequence erases
  // what a longer earlier line left behind. No line feed is written there, so the flush is what
  // makes the line appear.
  void progress(const std::string& line) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (terminal_) {
      std::printf("\r%s\x1b[K", line.c_str());
      progress_shown_ = true;
    } else {
      std::printf("%s\n", line.c_str());
    }
    std::fflush(stdout);
  }

  // Erases the progress line only when one is showing, so plain output gets no escape sequences.
  // An empty text just clears that line.
  void print(const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (progress_shown_) std::fputs("\r\x1b[K", stdout);
    progress_shown_ = false;
    std::fputs(text.c_str(), stdout);
    std::fflush(stdout);
  }

 private:
  std::mutex mutex_;
  bool terminal_;
  bool progress_shown_ = false;
};

std::string start_line(const ExploreOptions& options, uint64_t seed) {
  std::string line = "conctest-explore: seed " + std::to_string(seed) + ", " +
                     std::to_string(options.shape.sessions) + " sessions of up to " +
                     std::to_string(options.shape.steps) + " steps, " +
                     std::to_string(options.shape.rows) + " rows, -w " +
                     std::to_string(options.wait_ms);
  std::string runs = "up to " + std::to_string(options.runs) + " runs";
  std::string time = std::to_string(options.time_limit_s) + " s";
  // Names only the limits that apply. A negative time limit means none, so just the runs are
  // given; runs at MAX_EXPLORE_RUNS count as unlimited, so just the time is; otherwise both, such
  // as "up to 500 runs or 60 s".
  if (options.time_limit_s < 0) {
    line += ", " + runs;
  } else if (options.runs == MAX_EXPLORE_RUNS) {
    line += ", for " + time;
  } else {
    line += ", " + runs + " or " + time;
  }
  if (options.jobs > 1) line += ", " + std::to_string(options.jobs) + " at once";
  return line + "\n";
}

// One server source per job: a fresh server for each from --server, else the one address.
std::vector<judge::ServerSource> job_servers(const ExploreOptions& options,
                                             launch::ServerRegistry& registry) {
  std::vector<judge::ServerSource> servers;
  // Jobs count from 1, so the source of job 1 is at index 0. Without a server command, every job
  // gets a source for the same address.
  for (int job = 1; job <= options.jobs; ++job) {
    if (!options.server_command.empty()) {
      servers.push_back(judge::ServerSource::from_command(
          command_for_job(options.server_command, job), registry, "conctest-explore"));
    } else {
      dbclient::ServerAddress address;
      address.unix_socket_path = options.socket_path;
      address.host = options.host;
      address.port = options.port;
      servers.push_back(judge::ServerSource::fixed(address));
    }
    servers.back().stop_grace_ms = STOP_GRACE_MS;
  }
  return servers;
}

}  // namespace

int conctest_explore_main(int argc, char* argv[]) {
  ExploreOptions options;
  std::vector<std::string> args(argv + 1, argv + argc);
  common::CommandLineRequest outcome = common::CommandLineRequest::RUN;
  common::Status parsed = parse_explore_options(args, options, outcome);
  if (!parsed.ok()) {
    print_error(parsed.message() + " (see conctest-explore --help)");
    return EXPLORE_BAD_COMMAND_LINE;
  }
  // Help and version return here, before a signal is changed or a server source is made.
  switch (outcome) {
    case common::CommandLineRequest::HELP:
      std::fputs(explore_usage().c_str(), stdout);
      return 0;
    case common::CommandLineRequest::VERSION:
      std::fputs(explore_version_line().c_str(), stdout);
      return 0;
    case common::CommandLineRequest::RUN:
      break;
  }
  // The seed is settled once, since the start line, the loop, the found files and the summary must
  // all name the same one for a run to be repeatable.
  uint64_t seed = options.seed_given ? options.seed : common::drawn_seed();
  // Output cut short by a closed pipe must not end the run with its servers still up.
  signal(SIGPIPE, SIG_IGN);
  launch::ServerRegistry registry;
  // Declared after the registry, so it is destroyed first and never outlives the registry it was
  // given.
  launch::InterruptWatch watch(registry, STOP_GRACE_MS, "conctest-explore");
  std::vector<judge::ServerSource> servers = job_servers(options, registry);
  judge::JudgeOptions judge_options;
  // An empty list leaves the judge's default prefixes in place.
  if (!options.error_prefixes.empty()) judge_options.error_prefixes = options.error_prefixes;
  // Each case's setup drops the table, so every source is checked first; the first one refused
  // ends the program before any case has run. With reuse_tables set the check is skipped.
  if (!options.reuse_tables) {
    for (const judge::ServerSource& source : servers) {
      common::Status own = isolation::check_own_table(
          source, EXPLORE_TABLE, conctest::give_up_limit_ms(options.wait_ms),
          judge_options.error_prefixes, "conctest-explore");
      if (!own.ok()) {
        print_error(own.message());
        return EXPLORE_FAILED;
      }
    }
  }
  judge_options.final_sqls = options.final_sqls;
  CaseJudge judge = server_case_judge(servers, options.wait_ms, options.probe, judge_options);

  LoopSettings settings;
  settings.seed = seed;
  settings.shape = options.shape;
  settings.runs = options.runs;
  // Seconds become milliseconds, 30 giving 30000, while every negative limit becomes -1.
  settings.time_limit_ms = options.time_limit_s < 0 ? -1 : options.time_limit_s * 1000;
  settings.jobs = options.jobs;
  bool terminal = isatty(fileno(stdout)) != 0;
  settings.progress_interval_ms = terminal ? TERMINAL_PROGRESS_MS : PLAIN_PROGRESS_MS;

  Screen screen(terminal);
  screen.print(start_line(options, seed));
  std::vector<FoundListing> listings;
  bool write_failed = false;
  LoopTotals totals = run_exploration(
      settings, judge,
      [&](const FoundCase& found) {
        // The path starts empty and is filled in by write_found_case. The listing is kept only
        // after a successful write, so the summary lists no case whose file could not be written.
        // A failed write does not stop the loop; it is remembered for the exit status.
        FoundListing listing{found.run, "", anomaly_class(found)};
        common::Status written = write_found_case(found, options.out_dir, seed, listing.path);
        if (!written.ok()) {
          write_failed = true;
          screen.print("");  // clears a progress line before the error goes to the terminal
          print_error("run " + std::to_string(found.run) + " NOT serializable, but " +
                      written.message());
          return;
        }
        listings.push_back(listing);
        screen.print(found_line(found, listing));
      },
      [&](const LoopTotals& so_far) { screen.progress(progress_line(so_far)); });
  // The loop has returned by now, so this also clears the last progress line from a terminal
  // before the summary.
  screen.print(summary_text(totals, listings, seed));
  if (!totals.first_error.empty()) print_error(totals.first_error);
  return explore_exit_status(totals, write_failed);
}

}  // namespace explore
