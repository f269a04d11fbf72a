/*
 * Merges the JSON results of several runs: reads and parses each input, hands them to merge_runs,
 * writes the merged JSON and, when asked, an HTML report, then prints the summary. Each step
 * yields a Status and the first failure ends the command, so no output file is touched until every
 * input has been read and merged. Exit status 2 is for a bad command line, 1 for a failure after
 * that.
 */
#include "tpcc/merge_command.h"

#include <cerrno>
#include <fstream>
#include <sstream>

#include "common/error_text.h"
#include "common/option_reader.h"
#include "tpcc/html_report.h"
#include "tpcc/run_merge.h"
#include "tpcc/tpcc_options.h"

namespace tpcc {

namespace {

constexpr common::OptionSpec OPTIONS[] = {
    {0, "json", true}, {0, "report", true}, {0, "help", false}};

common::Status read_text(const std::string& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return common::Status::failure(common::system_error("cannot read " + path));
  std::stringstream content;
  content << in.rdbuf();
  text = content.str();
  return common::Status();
}

common::Status write_text(const std::string& path, const std::string& text) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  if (!file) return common::Status::failure(common::system_error("cannot write " + path));
  file << text;
  // Closing writes out what is still buffered, so a full disk may show only here; hence the second
  // test of the stream.
  file.close();
  if (!file) return common::Status::failure(common::system_error("cannot write " + path));
  return common::Status();
}

int fail(std::FILE* err, const std::string& line, int status) {
  std::fprintf(err, "tpcc: %s\n", line.c_str());
  return status;
}

}  // namespace

int merge_command(const std::vector<std::string>& args, std::FILE* out, std::FILE* err) {
  common::OptionReader reader(args, OPTIONS, true);
  common::ReadOption read;
  std::vector<std::string> inputs;
  std::string json_path, report_path;
  while (reader.next(read)) {
    if (read.kind == common::ReadOption::OPERAND) {
      inputs.push_back(read.value);
    } else if (read.name == "help") {
      std::fputs(TPCC_USAGE, out);
      return std::fflush(out) == 0 ? 0 : 1;
    } else {
      (read.name == "json" ? json_path : report_path) = read.value;
    }
  }
  // The loop above also ends on a bad option, so the reader's status is examined before the inputs
  // are.
  if (!reader.status().ok()) {
    return fail(err, reader.status().message() + " for tpcc merge (see tpcc --help)", 2);
  }
  if (inputs.empty() || json_path.empty()) {
    return fail(err, "merge needs the runs' JSON files and --json FILE (see tpcc --help)", 2);
  }
  // runs[i] comes from inputs[i]; merge_runs gets both lists and relies on the shared index.
  std::vector<RunResult> runs(inputs.size());
  for (size_t i = 0; i < inputs.size(); ++i) {
    std::string text;
    common::Status step = read_text(inputs[i], text);
    if (step.ok()) step = read_run_json(text, runs[i]);
    if (!step.ok()) return fail(err, "merge: " + inputs[i] + ": " + step.message(), 1);
  }
  RunResult merged;
  common::Status step = merge_runs(runs, inputs, merged);
  if (!step.ok()) return fail(err, "merge: " + step.message(), 1);
  // The JSON goes first: if it fails no report is tried, and if the report fails the JSON stays.
  step = write_text(json_path, summary_json(merged.summary, merged.info));
  if (step.ok() && !report_path.empty()) {
    step = write_text(report_path, html_report(merged.summary, merged.info, ""));
  }
  if (!step.ok()) return fail(err, "merge: " + step.message(), 1);
  std::fputs(summary_text(merged.summary, merged.info).c_str(), out);
  std::fflush(out);
  return 0;
}

}  // namespace tpcc
