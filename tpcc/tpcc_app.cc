#include "tpcc/tpcc_app.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

#include "tpcc/consistency_check.h"
#include "tpcc/html_report.h"
#include "tpcc/summary_format.h"
#include "tpcc/tpcc_options.h"

namespace tpcc {

namespace {

int fail(const std::string& text) {
  std::fprintf(stderr, "tpcc: %s\n", text.c_str());
  return 1;
}

bool print(const std::string& text) {
  if (std::fputs(text.c_str(), stdout) < 0 || std::fflush(stdout) != 0) {
    std::fprintf(stderr, "tpcc: cannot write standard output: %s\n", std::strerror(errno));
    return false;
  }
  return true;
}

bool write_file(const std::string& path, const std::string& text, std::string& error) {
  std::FILE* file = std::fopen(path.c_str(), "w");
  if (file == nullptr) {
    error = "cannot write " + path + ": " + std::strerror(errno);
    return false;
  }
  bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  int saved = errno;
  if (std::fclose(file) != 0 && written) {
    saved = errno;
    written = false;
  }
  if (!written) error = "cannot write " + path + ": " + std::strerror(saved);
  return written;
}

// Runs the check; prints its lines. Returns 0 when every condition passed, else 1.
int check(const TpccOptions& options, const ReplyReader& reader, int warehouses,
          std::string* report) {
  Session session(options.rules, reader);
  std::string error;
  if (!session.open(options.address, error)) return fail(error);
  if (warehouses == 0) warehouses = read_scale(session).warehouses;
  CheckResult result;
  if (!run_check(session, options.mode, warehouses, result, error)) return fail("check: " + error);
  std::string text = result.report();
  if (report != nullptr) *report = text;
  if (!print(text)) return 1;
  return result.passed() ? 0 : 1;
}

}  // namespace

int tpcc_main(int argc, char** argv) {
  TpccOptions options;
  std::string error;
  if (!parse_tpcc_options(argc, argv, options, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 2;
  }
  if (options.command == Command::HELP) return print(TPCC_USAGE) ? 0 : 1;
  if (options.command == Command::VERSION) {
    return print(std::string("tpcc ") + TPCC_VERSION + "\n") ? 0 : 1;
  }
  std::unique_ptr<ReplyReader> reader =
      options.plain_replies ? make_plain_reader(options.separator) : make_refserver_reader();
  if (options.command == Command::LOAD) {
    LoadOptions load;
    load.address = options.address;
    load.data_dir = options.data_dir;
    load.schema_file = options.schema_file;
    load.load_statement = options.load_statement;
    load.batch_rows = options.batch_rows;
    load.max_statement_bytes = options.max_statement_bytes;
    load.jobs = options.jobs;
    load.warehouses = options.warehouses > 0 ? options.warehouses : MAX_WAREHOUSES;
    load.progress_bar = isatty(STDOUT_FILENO) == 1;
    if (!run_load(load, options.rules, stdout, error)) return fail("load: " + error);
    return 0;
  }
  if (options.command == Command::CHECK)
    return check(options, *reader, options.warehouses, nullptr);

  Summary summary;
  Scale scale;
  if (!run_benchmark(options.run, options.rules, *reader, stdout, summary, scale, error)) {
    return fail("run: " + error);
  }
  RunInfo info{scale.warehouses,
               options.run.terminals,
               options.run.duration_s,
               options.run.warmup_s,
               options.mode == SqlMode::BASIC ? "basic" : "standard",
               options.run.wait};
  if (!print(summary_text(summary, info))) return 1;
  if (!options.json_file.empty() &&
      !write_file(options.json_file, summary_json(summary, info), error)) {
    return fail(error);
  }
  int status = 0;
  std::string check_report;
  if (options.check_after_run) {
    status = check(options, *reader, scale.warehouses, &check_report);
  }
  if (!options.report_file.empty()) {
    if (!write_file(options.report_file, html_report(summary, info, check_report), error)) {
      return fail(error);
    }
    if (!print("report: " + options.report_file + "\n")) return 1;
  }
  return status;
}

}  // namespace tpcc
