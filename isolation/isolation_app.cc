/*
 * Carries one run of the program from its arguments to its exit status. It parses the options,
 * settles the catalogue directory and the source of servers, checks the table unless told to reuse
 * it, then runs the catalogue's tests one by one and prints each result. The collected outcomes
 * give the verdict, the optional JSON file and the status. Failures on the way return through
 * fail, which prints one line and hands back the status.
 */
#include "isolation/isolation_app.h"

#include <memory>
#include <optional>
#include <set>

#include "common/whole_file.h"
#include "isolation/anomaly_catalogue.h"
#include "isolation/anomaly_outcome.h"
#include "isolation/anomaly_run.h"
#include "isolation/isolation_levels.h"
#include "isolation/isolation_options.h"
#include "isolation/own_table.h"
#include "launch/interrupt_watch.h"
#include "launch/server_registry.h"

namespace isolation {

namespace {

constexpr const char* PROGRAM = "conctest-isolation";

int fail(std::FILE* err, const std::string& message, int status) {
  std::fprintf(err, "%s: %s\n", PROGRAM, message.c_str());
  return status;
}

// Writes text to out at once, so that each line shows as its test is judged.
void show(std::FILE* out, const std::string& text) {
  std::fputs(text.c_str(), out);
  // Without the flush, output to a pipe or file could stay in the buffer until the program ends.
  std::fflush(out);
}

}  // namespace

int run_isolation(const std::vector<std::string>& args, std::FILE* out, std::FILE* err,
                  const std::string& source_catalogue) {
  IsolationOptions options;
  IsolationParse outcome = IsolationParse::RUN;
  common::Status parsed = parse_isolation_options(args, options, outcome);
  if (!parsed.ok()) return fail(err, parsed.message() + " (see " + PROGRAM + " --help)", 2);
  switch (outcome) {
    case IsolationParse::HELP:
      show(out, isolation_usage());
      return 0;
    case IsolationParse::VERSION:
      show(out, std::string(PROGRAM) + " " + ISOLATION_VERSION + "\n");
      return 0;
    case IsolationParse::RUN:
      break;
  }
  std::string catalogue = options.catalogue;
  // A directory given in the options is taken as it is; the search for a default runs only when
  // there is none.
  if (catalogue.empty()) {
    std::optional<std::string> found = default_catalogue_directory(source_catalogue);
    if (!found) {
      return fail(err,
                  "cannot find the anomaly catalogue (share/conctest/anomalies beside the "
                  "program's bin directory); give it with --catalogue DIR",
                  1);
    }
    catalogue = *found;
  }
  if (options.verbose) show(out, "catalogue: " + catalogue + "\n");

  // Locals are destroyed in reverse order, so registry outlives both watch and servers, which are
  // built with it. Keep it declared first.
  launch::ServerRegistry registry;
  std::unique_ptr<launch::InterruptWatch> watch;
  std::optional<judge::ServerSource> servers;
  // The interrupt watch exists only when this program starts the servers itself; with a fixed
  // address there is no launched process to look after.
  if (!options.server_command.empty()) {
    watch = std::make_unique<launch::InterruptWatch>(registry, 5000, PROGRAM);
    servers = judge::ServerSource::from_command(options.server_command, registry, PROGRAM);
  } else {
    dbclient::ServerAddress address;
    address.unix_socket_path = options.socket_path;
    address.host = options.host;
    address.port = options.port;
    servers = judge::ServerSource::fixed(address);
  }
  AnomalyRunOptions run;
  // Points into the optional above, so servers must not be reassigned or reset while tests run.
  run.servers = &*servers;
  run.wait_ms = options.wait_ms;
  run.begin = options.begin;
  run.error_prefixes = options.error_prefixes;
  run.final_sqls = options.final_sqls;
  run.probe = options.probe;

  // Done before the first test, so a refusal here ends the program with no test run.
  if (!options.reuse_tables) {
    // An empty option stands for the judge's default prefixes. They are filled in here for the
    // table check, while run keeps the empty list and leaves the default to the judge.
    const std::vector<std::string> errors = options.error_prefixes.empty()
                                                ? judge::JudgeOptions().error_prefixes
                                                : options.error_prefixes;
    common::Status own = check_own_table(
        *servers, CATALOGUE_TABLE, conctest::give_up_limit_ms(options.wait_ms), errors, PROGRAM);
    if (!own.ok()) return fail(err, own.message(), 1);
  }

  std::vector<AnomalyOutcome> outcomes;
  for (const std::string& name : anomaly_names()) {
    AnomalyOutcome outcome;
    common::Status ran = run_anomaly_test(name, anomaly_case_path(catalogue, name), run, outcome);
    // The first test that cannot be run ends everything: lines already shown remain, but no
    // verdict is printed and no JSON written.
    if (!ran.ok()) return fail(err, name + ": " + ran.message(), 1);
    if (options.verbose) show(out, "== " + name + "\n" + outcome.transcript + "\n");
    show(out, outcome_line(outcome) + "\n");
    // The move comes last because the transcript and the result line are both read from outcome
    // before it.
    outcomes.push_back(std::move(outcome));
  }
  std::vector<std::string> allowed = names_with(outcomes, AnomalyResult::ALLOWED);
  std::vector<std::string> undecided = names_with(outcomes, AnomalyResult::UNDECIDED);
  const std::string verdict =
      isolation_verdict(std::set<std::string>(allowed.begin(), allowed.end()),
                        std::set<std::string>(undecided.begin(), undecided.end()));
  show(out, "verdict: " + verdict + "\n");
  if (!options.json_path.empty()) {
    std::string json = outcomes_json(outcomes, options.begin, options.wait_ms, verdict);
    common::Status written = common::write_whole_file(options.json_path, json);
    // A failed write returns 1 even when some test was undecided, and the verdict has been shown
    // by then.
    if (!written.ok()) return fail(err, written.message(), 1);
  }
  // Allowed anomalies do not affect the status: three ALLOWED and none undecided give 0, a single
  // undecided one gives 3.
  return undecided.empty() ? 0 : 3;
}

}  // namespace isolation
