/*
 * Runs the tpcc command line: picks the command, carries it out and turns its result into the exit
 * status. merge is split off before the options are parsed, while load, check and run share one
 * TpccOptions. A run goes through the benchmark, the printed summary, the JSON file, the optional
 * check and the HTML report, in that order because the report includes the check's text. Status 1
 * stands for a failure in the work or its output, 2 for options that do not parse.
 */
#include "tpcc/tpcc_app.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "common/error_text.h"
#include "tpcc/consistency_check.h"
#include "tpcc/html_report.h"
#include "tpcc/merge_command.h"
#include "tpcc/summary_format.h"
#include "tpcc/tpcc_options.h"

namespace tpcc {

namespace {

// Returns the exit status 1, so that callers can report and leave in one statement.
int fail(const std::string& text) {
  std::fprintf(stderr, "tpcc: %s\n", text.c_str());
  return 1;
}

// The flush brings out write errors that buffering would hide until exit, so a command whose
// output was lost does not end with status 0.
bool print(const std::string& text) {
  if (std::fputs(text.c_str(), stdout) < 0 || std::fflush(stdout) != 0) {
    std::fprintf(stderr, "tpcc: %s\n",
                 common::system_error("cannot write standard output").c_str());
    return false;
  }
  return true;
}

// Writes text to the file at path as it is (a device or a pipe too, such as /dev/stdout).
common::Status write_file(const std::string& path, const std::string& text) {
  std::FILE* file = std::fopen(path.c_str(), "w");
  if (file == nullptr) return common::Status::failure(common::system_error("cannot write " + path));
  bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  // fclose may change errno, so the reason of a failed fwrite is kept first. fclose runs in either
  // case, and its own error counts only when the write had succeeded.
  int saved = errno;
  if (std::fclose(file) != 0 && written) {
    saved = errno;
    written = false;
  }
  if (!written) return common::Status::failure(common::system_error("cannot write " + path, saved));
  return common::Status();
}

// Runs the check on warehouses 1..warehouses (--warehouses; WAREHOUSES_NOT_GIVEN: all the server
// holds, read first); prints its lines. Returns 0 when every condition passed, else 1.
int check(const TpccOptions& options, const ReplyReader& reader, int warehouses,
          std::string* report) {
  Session session(options.rules, reader);
  common::Status opened = session.open(options.address);
  if (!opened.ok()) return fail(opened.message());
  // Only a count that was not given is looked up on the server; resolve_warehouses then replaces
  // warehouses with the number to check.
  if (warehouses == WAREHOUSES_NOT_GIVEN) {
    Scale scale;
    common::Status read = read_scale(session, scale);
    if (!read.ok()) return fail("check: " + read.message());
    common::Status resolved =
        resolve_warehouses(WAREHOUSES_NOT_GIVEN, scale.warehouses, warehouses);
    if (!resolved.ok()) return fail("check: " + resolved.message());
  }
  CheckResult result;
  common::Status checked = run_check(session, options.mode, warehouses, result);
  if (!checked.ok()) return fail("check: " + checked.message());
  std::string text = result.report();
  // Handed over before printing and whatever the verdict, so the HTML report can show failed
  // conditions as well. When the check cannot run at all, the caller's string stays as it was.
  if (report != nullptr) *report = text;
  if (!print(text)) return 1;
  return result.passed() ? 0 : 1;
}

// tpcc load: returns the exit status.
int load_command(const TpccOptions& options) {
  LoadOptions load;
  load.address = options.address;
  load.data_dir = options.data_dir;
  load.schema_file = options.schema_file;
  load.load_statement = options.load_statement;
  load.batch_rows = options.batch_rows;
  load.max_statement_bytes = options.max_statement_bytes;
  load.jobs = options.jobs;
  load.warehouses = options.warehouses;  // the parse gave the load its default
  load.part = options.part;
  load.parts = options.parts;
  load.schema_only = options.schema_only;
  // A bar only on a terminal; output sent to a file or pipe gets none.
  load.progress_bar = isatty(STDOUT_FILENO) == 1;
  common::Status loaded = run_load(load, options.rules, stdout);
  if (!loaded.ok()) return fail("load: " + loaded.message());
  return 0;
}

// tpcc run (and its check with --check): returns the exit status.
int run_command(const TpccOptions& options, const ReplyReader& reader) {
  Summary summary;
  Scale scale;
  // Taken before the benchmark, so that it is the start and not the end of the run.
  std::string started_at = utc_now();
  common::Status ran = run_benchmark(options.run, options.warehouses, options.rules, reader, stdout,
                                     summary, scale);
  if (!ran.ok()) return fail("run: " + ran.message());
  // The values are matched to RunInfo's fields by position, so a field added or moved there needs
  // the same change here. Warehouses and terminals are those the run reported, not the options'
  // values. The server is named by its socket path if there is one, else as host and port, such as
  // "localhost:5000".
  RunInfo info{scale.warehouses,
               summary.terminals,
               options.run.duration_s,
               options.run.warmup_s,
               options.mode == SqlMode::BASIC ? "basic" : "standard",
               options.run.wait,
               options.run.seed,
               options.address.unix_socket_path.empty()
                   ? options.address.host + ":" + std::to_string(options.address.port)
                   : options.address.unix_socket_path,
               TPCC_VERSION,
               started_at,
               {},
               options.run.part,
               options.run.parts};
  for (int t = 0; t < TX_TYPES; ++t) info.mix[t] = options.run.mix[t];
  if (!print(summary_text(summary, info))) return 1;
  if (!options.json_file.empty()) {
    common::Status written = write_file(options.json_file, summary_json(summary, info));
    if (!written.ok()) return fail(written.message());
  }
  int status = 0;
  std::string check_report;
  if (options.check_after_run) {
    // A failed check does not return at once: its status is kept until the report is written. The
    // warehouse count is the one the run found.
    status = check(options, reader, scale.warehouses, &check_report);
  }
  if (!options.report_file.empty()) {
    common::Status written =
        write_file(options.report_file, html_report(summary, info, check_report));
    if (!written.ok()) return fail(written.message());
    if (!print("report: " + options.report_file + "\n")) return 1;
  }
  // Judged last, so that the summary, JSON and report are already out when failed transactions
  // turn the exit status to 1. One failure reads "1 transaction failed", two read "2 transactions
  // failed".
  if (summary.failed_in_run > 0) {
    return fail("run: " + std::to_string(summary.failed_in_run) + " transaction" +
                (summary.failed_in_run == 1 ? "" : "s") + " failed after " +
                std::to_string(MAX_RETRIES) + " retries; the first, " + summary.first_failure);
  }
  return status;
}

}  // namespace

int tpcc_main(int argc, char** argv) {
  if (argc >= 2 && std::strcmp(argv[1], "merge") == 0) {
    // The arguments after the word merge; for a plain "tpcc merge" both ends of the range are
    // equal and the list is empty.
    return merge_command(std::vector<std::string>(argv + 2, argv + argc), stdout, stderr);
  }
  TpccOptions options;
  common::Status parsed = parse_tpcc_options(argc, argv, options);
  if (!parsed.ok()) {
    std::fprintf(stderr, "%s\n", parsed.message().c_str());
    return 2;
  }
  if (options.command == Command::HELP) return print(TPCC_USAGE) ? 0 : 1;
  if (options.command == Command::VERSION) {
    return print(std::string("tpcc ") + TPCC_VERSION + "\n") ? 0 : 1;
  }
  // Sessions are given this reader by reference, so it is owned here until the command returns.
  std::unique_ptr<ReplyReader> reader =
      options.plain_replies ? make_plain_reader(options.separator) : make_refserver_reader();
  if (options.command == Command::LOAD) return load_command(options);
  if (options.command == Command::CHECK)
    return check(options, *reader, options.warehouses, nullptr);
  // Whatever command was not handled above lands here, so a new one needs its own branch before
  // this line.
  return run_command(options, *reader);
}

}  // namespace tpcc
