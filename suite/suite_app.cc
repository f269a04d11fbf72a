#include "suite/suite_app.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/error_text.h"
#include "common/standard_descriptors.h"
#include "common/whole_file.h"
#include "launch/interrupt_watch.h"
#include "suite/case_discovery.h"
#include "suite/conctest_case_runner.h"
#include "suite/junit_report.h"
#include "suite/suite_report.h"

namespace suite {

namespace {

constexpr int EXIT_BAD_COMMAND_LINE = 2;

// Colour only for a terminal that is not marked dumb, and not when NO_COLOR is set.
bool wants_colour(std::FILE* out) {
  const char* term = std::getenv("TERM");
  return isatty(fileno(out)) && std::getenv("NO_COLOR") == nullptr &&
         !(term != nullptr && std::strcmp(term, "dumb") == 0);
}

void print_error(std::FILE* err, const std::string& message) {
  std::fprintf(err, "conctest-suite: %s\n", message.c_str());
}

// Writes text to out and flushes it; keeps the errno of the first failure in failed_errno.
void put(std::FILE* out, const std::string& text, int& failed_errno) {
  errno = 0;
  if ((std::fputs(text.c_str(), out) < 0 || std::fflush(out) != 0) && failed_errno == 0) {
    failed_errno = errno != 0 ? errno : EIO;
  }
}

}  // namespace

SuiteSettings settings_from_options(const SuiteOptions& options) {
  SuiteSettings settings;
  // A judged case leases its servers itself: one per permutation's run and per replay.
  if (!options.judge) settings.server_command = options.server_command;
  settings.record = options.record;
  settings.jobs = options.jobs;
  return settings;
}

int run_suite_program(const SuiteOptions& options, const SuiteSettings& settings,
                      const CaseRunner& run_case, launch::ServerRegistry& registry, std::FILE* out,
                      std::FILE* err) {
  std::vector<SuiteCase> cases;
  common::Status discovered = discover_cases(options.paths, cases);
  if (!discovered.ok()) {
    print_error(err, discovered.message());
    return EXIT_BAD_COMMAND_LINE;
  }
  if (cases.empty()) {
    print_error(err, "no .case or .spec files in the paths given");
    return EXIT_BAD_COMMAND_LINE;
  }
  bool colour = wants_colour(out);
  auto start = std::chrono::steady_clock::now();
  // A report that cannot be written (a full device) does not stop the run: every case still runs
  // and is recorded when asked, and the failure is told once at the end.
  int report_errno = 0;
  std::vector<CaseOutcome> outcomes = run_suite(
      cases, settings, run_case, registry,
      [&](const CaseOutcome& outcome) { put(out, format_outcome(outcome, colour), report_errno); });
  int64_t elapsed_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::steady_clock::now() - start)
                           .count();
  put(out, format_summary(outcomes, settings.record, elapsed_ms), report_errno);
  int status = suite_exit_status(outcomes);
  if (report_errno != 0) {
    print_error(err,
                common::system_error("cannot write the report to standard output", report_errno));
    status = 1;
  }
  if (!options.junit_path.empty()) {
    common::Status written =
        common::write_whole_file(options.junit_path, junit_xml(outcomes, elapsed_ms));
    if (!written.ok()) {
      print_error(err, written.message());
      status = 1;
    }
  }
  return status;
}

int conctest_suite_main(int argc, char* argv[]) {
  const bool stdout_closed = fcntl(STDOUT_FILENO, F_GETFD) == -1 && errno == EBADF;
  // A closed descriptor 1 would otherwise become a case's server connection and take the report.
  common::ensure_standard_descriptors();
  // The run goes on (it may record expected files), but its report and its exit status's reasons
  // are nowhere to be seen: say so.
  if (stdout_closed) print_error(stderr, "standard output is closed: the report is not shown");
  SuiteOptions options;
  OptionsOutcome outcome = OptionsOutcome::RUN;
  std::vector<std::string> args(argv + 1, argv + argc);
  common::Status parsed = parse_suite_options(args, options, outcome);
  if (!parsed.ok()) {
    print_error(stderr, parsed.message() + " (see conctest-suite --help)");
    return EXIT_BAD_COMMAND_LINE;
  }
  switch (outcome) {
    case OptionsOutcome::HELP:
      std::fputs(suite_usage().c_str(), stdout);
      return 0;
    case OptionsOutcome::VERSION:
      std::fputs(suite_version_line().c_str(), stdout);
      return 0;
    case OptionsOutcome::RUN:
      break;
  }
  // A report cut short by a closed pipe must not end the run with its servers still up, nor a file
  // over the size limit: both are told as failed writes.
  signal(SIGPIPE, SIG_IGN);
  signal(SIGXFSZ, SIG_IGN);
  SuiteSettings settings = settings_from_options(options);
  launch::ServerRegistry registry;
  launch::InterruptWatch watch(registry, settings.stop_grace_ms);
  return run_suite_program(options, settings, conctest_case_runner(options, registry), registry,
                           stdout, stderr);
}

}  // namespace suite
