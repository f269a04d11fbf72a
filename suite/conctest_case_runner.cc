#include "suite/conctest_case_runner.h"

#include "conctest/case_file.h"
#include "conctest/case_reader.h"
#include "conctest/case_run.h"

CaseRunner conctest_case_runner(const SuiteOptions& options) {
  CaseRunOptions shared;
  shared.server.unix_socket_path = options.socket_path;
  shared.server.host = options.host;
  shared.server.port = options.port;
  shared.wait_ms = options.wait_ms;
  shared.probe = options.probe;
  shared.diagnostics = nullptr;
  return [shared](const std::string& case_path, const std::string& own_server_socket) {
    CaseRunResult result;
    CaseFile file;
    if (std::optional<std::string> error = read_case_file(case_path, file)) {
      result.status = 1;
      result.error = *error;
      return result;
    }
    CaseRunOptions run_options = shared;
    if (!own_server_socket.empty()) run_options.server.unix_socket_path = own_server_socket;
    result.status = run_case_transcript(file, run_options, result.transcript, result.error);
    return result;
  };
}
