/*
 * Turns a parsed command line into one of two jobs that end in the same report. One reads a
 * recorded history from a file; the other optionally starts a server, drives the workload against
 * it and keeps the history in memory. Both pass the history to check_and_report, which runs the
 * checker, prints the anomalies and summary, writes the requested case and JSON files and picks
 * the exit status. Failures go to stderr through print_error and become STRESS_COULD_NOT_RUN, even
 * where anomalies were also found.
 */
#include "stress/stress_app.h"

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "common/drawn_seed.h"
#include "common/whole_file.h"
#include "launch/interrupt_watch.h"
#include "launch/server_process.h"
#include "launch/server_registry.h"
#include "stress/case_out.h"
#include "stress/checker.h"
#include "stress/history_file.h"
#include "stress/stress_options.h"
#include "stress/stress_report.h"

namespace stress {

namespace {

constexpr int STOP_GRACE_MS = 5000;
// Between progress lines: rewritten in place on a terminal, plain lines otherwise.
constexpr int64_t TERMINAL_PROGRESS_MS = 250;
constexpr int64_t PLAIN_PROGRESS_MS = 10000;
constexpr int SERVER_READY_MS = 10000;
// Anomalies printed in full with their statements; the rest are counted (and all are in --json).
constexpr size_t MAX_SHOWN = 20;

void print_error(const std::string& message) {
  std::fprintf(stderr, "conctest-stress: %s\n", message.c_str());
}

std::string start_line(const StressOptions& options) {
  const DriverSettings& d = options.driver;
  std::string line = "conctest-stress: seed " + std::to_string(d.seed) + ", " +
                     std::to_string(d.sessions) + " sessions, " + std::to_string(d.keys) +
                     " keys, " + std::to_string(d.ops_min) + "-" + std::to_string(d.ops_max) +
                     " ops, " + workload_name(d.workload) + " workload";
  if (d.transactions > 0) line += ", " + with_thousands(d.transactions) + " transactions";
  // A negative time limit means none, and whole seconds are printed: 90500 ms with no transaction
  // count adds ", for 90 s", with a count " or 90 s".
  if (d.time_limit_ms >= 0) {
    line += std::string(d.transactions > 0 ? " or " : ", for ") +
            std::to_string(d.time_limit_ms / 1000) + " s";
  }
  return line + "\n";
}

// Checks history and reports: the anomalies, the summary, the files asked for. Returns the exit
// status.
int check_and_report(const History& history, const StressOptions& options, RunFigures figures,
                     double read_seconds, const std::string& case_name, const std::string& origin) {
  auto started = std::chrono::steady_clock::now();
  CheckOptions check_options;
  check_options.strict = options.strict;
  CheckResult result = check_history(history, check_options);
  if (!result.status.ok()) {
    print_error(result.status.message());
    return STRESS_COULD_NOT_RUN;
  }
  // Zero seconds means that no workload was timed, as when a file is checked; the time to read and
  // check the history stands in for it. A live run brings its own figure.
  if (figures.seconds == 0) {
    figures.seconds =
        read_seconds +
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  }
  std::string text;
  for (size_t i = 0; i < result.anomalies.size() && i < MAX_SHOWN; ++i) {
    text += anomaly_text(history, result.anomalies[i]);
  }
  // With 25 anomalies, 20 are printed in full and this line counts the other 5.
  if (result.anomalies.size() > MAX_SHOWN) {
    text += "... and " + with_thousands(result.anomalies.size() - MAX_SHOWN) + " more anomalies\n";
  }
  text += summary_line(figures, result.anomalies.size()) + "\n" + counts_line(result) + "\n";
  std::string undecided = undecided_line(result, figures);
  if (!undecided.empty()) text += undecided + "\n";
  // A found anomaly outranks undecided parts of the history, so the undecided status is returned
  // only when nothing was found.
  int status = !result.anomalies.empty() ? STRESS_FOUND
               : !undecided.empty()      ? STRESS_UNDECIDED
                                         : STRESS_NONE_FOUND;
  if (!options.out_dir.empty()) {
    size_t written = 0;
    common::Status wrote =
        write_anomaly_cases(history, result, options.out_dir, case_name, origin, written);
    // The count is looked at apart from the status, so cases counted before a failure are still
    // listed. With case_name "stress-7" and 3 written, the line ends in "stress-7-1.spec to
    // -3.spec".
    if (written > 0) {
      text += "case files: " + options.out_dir + "/" + case_name + "-1.spec to -" +
              std::to_string(written) + ".spec\n";
    }
    // The comma makes both the message and the new status depend on the if. The failure replaces
    // STRESS_FOUND too, but the anomalies are still printed below.
    if (!wrote.ok()) print_error(wrote.message()), status = STRESS_COULD_NOT_RUN;
  }
  // Printed before the JSON file is tried, so a failed write there does not cost the reader the
  // report.
  std::fputs(text.c_str(), stdout);
  if (!options.json_file.empty()) {
    common::Status wrote =
        common::write_whole_file(options.json_file, json_report(history, result, figures));
    if (!wrote.ok()) print_error(wrote.message()), status = STRESS_COULD_NOT_RUN;
  }
  return status;
}

int check_file(const StressOptions& options) {
  auto started = std::chrono::steady_clock::now();
  History history;
  common::Status read = read_history(options.check_file, history);
  if (!read.ok()) {
    print_error(read.message());
    return STRESS_COULD_NOT_RUN;
  }
  double read_seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  RunFigures figures;
  // The seconds are left alone here, so that check_and_report fills them in from read_seconds and
  // its own time.
  figures.transactions = history.transactions.size();
  return check_and_report(history, options, figures, read_seconds, "stress",
                          "history " + options.check_file);
}

int run(StressOptions& options) {
  // The watch and the server are both given the registry, so it has to be declared first: locals
  // are destroyed in reverse order, and it must outlast them.
  launch::ServerRegistry registry;
  launch::InterruptWatch watch(registry, STOP_GRACE_MS, "conctest-stress");
  launch::ServerProcess server(registry, "conctest-stress");
  if (!options.server_command.empty()) {
    common::Status started = server.start(options.server_command);
    // Waits only for a server that did start; either failure then leaves through the same branch,
    // which stops the server and shows the end of its output.
    if (started.ok()) started = server.wait_until_ready(SERVER_READY_MS);
    if (!started.ok()) {
      server.stop(STOP_GRACE_MS);
      print_error("cannot start the server: " + started.message());
      std::fputs(server.output_tail(10, false).c_str(), stderr);
      return STRESS_COULD_NOT_RUN;
    }
    // The driver is pointed at the started server's socket; without a server command it uses the
    // address from the options.
    options.driver.address.unix_socket_path = server.socket_path();
  }
  std::fputs(start_line(options).c_str(), stdout);
  // Stdout is buffered when it goes to a file or pipe, so without the flush the seed would not
  // show until later output.
  std::fflush(stdout);
  const bool terminal = isatty(fileno(stdout)) != 0;
  options.driver.progress_interval_ms = terminal ? TERMINAL_PROGRESS_MS : PLAIN_PROGRESS_MS;
  options.driver.progress = [terminal](uint64_t ended, double seconds) {
    RunFigures so_far;
    so_far.transactions = ended;
    so_far.seconds = seconds;
    std::string line = progress_line(so_far);
    // On a terminal, the carriage return goes back to the start of the line and the escape
    // sequence erases what a longer earlier line left behind.
    std::printf(terminal ? "\r%s\x1b[K" : "%s\n", line.c_str());
    std::fflush(stdout);
  };
  DriverResult run = run_stress(options.driver, nullptr);
  // Wipes the last progress line, which has no newline, so that the report does not start on top
  // of it.
  if (terminal) std::fputs("\r\x1b[K", stdout);
  // Comes before the status test so that the server is stopped after a failed run too; the check
  // needs just the history in memory.
  if (!options.server_command.empty()) server.stop(STOP_GRACE_MS);
  if (!run.status.ok()) {
    print_error(run.status.message());
    return STRESS_COULD_NOT_RUN;
  }
  int status = STRESS_NONE_FOUND;
  // The history is written before it is checked, so it is on disk even when the checker cannot
  // finish. A failed write is remembered while the check goes on.
  if (!options.history_file.empty()) {
    common::Status wrote = write_history(options.history_file, run.history);
    if (!wrote.ok()) print_error(wrote.message()), status = STRESS_COULD_NOT_RUN;
  }
  RunFigures figures;
  figures.transactions = run.history.transactions.size();
  figures.seconds = run.seconds;
  figures.reconnects = run.reconnects;
  figures.unknown_reads = run.unknown_reads;
  const std::string seed = std::to_string(options.driver.seed);
  int checked =
      check_and_report(run.history, options, figures, 0, "stress-" + seed, "seed " + seed);
  std::printf("seed %s: repeat with --seed %s and the same options\n", seed.c_str(), seed.c_str());
  // A history file that could not be written outranks the check's own result.
  return status == STRESS_NONE_FOUND ? checked : status;
}

}  // namespace

int conctest_stress_main(int argc, char* argv[]) {
  StressOptions options;
  std::vector<std::string> args(argv + 1, argv + argc);
  common::CommandLineRequest outcome = common::CommandLineRequest::RUN;
  common::Status parsed = parse_stress_options(args, options, outcome);
  if (!parsed.ok()) {
    print_error(parsed.message() + " (see conctest-stress --help)");
    return STRESS_BAD_COMMAND_LINE;
  }
  if (outcome == common::CommandLineRequest::HELP)
    return std::fputs(stress_usage().c_str(), stdout), 0;
  if (outcome == common::CommandLineRequest::VERSION) {
    return std::fputs(stress_version_line().c_str(), stdout), 0;
  }
  // Writing to a socket or pipe whose other end has closed would otherwise kill the process;
  // ignored, the signal gives way to an error from the write.
  signal(SIGPIPE, SIG_IGN);
  if (!options.check_file.empty()) return check_file(options);
  // A drawn seed is stored in the options, so the start line and the closing hint print the number
  // that was used.
  if (!options.seed_given) options.driver.seed = common::drawn_seed();
  return run(options);
}

}  // namespace stress
