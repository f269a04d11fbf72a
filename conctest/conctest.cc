#include "conctest/conctest.h"

#include <getopt.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "client/dbclient.h"
#include "conctest/reply_log.h"
#include "conctest/test_case_analyzer.h"

namespace {

// The settings every connection of the run uses, and the two operand paths.
struct RunSettings {
  const char* unix_socket_path = nullptr;
  std::string server_host = "127.0.0.1";
  int server_port = 8765;
  std::string test_case_path;
  std::string output_path;
};

// The run's one model. It is never destroyed; keeping it here keeps it reachable until exit.
TestCaseAnalyzer* analyzer = nullptr;

int open_connection(const RunSettings& settings) {
  return connect_database(settings.unix_socket_path, settings.server_host.c_str(),
                          settings.server_port);
}

}  // namespace

int conctest_main(int argc, char* argv[]) {
  // 1. Options and operands. Unknown options and missing arguments are reported by getopt and
  // otherwise ignored; a repeated option keeps its last value.
  RunSettings settings;
  int option;
  while ((option = getopt(argc, argv, "s:h:p:")) != -1) {
    switch (option) {
      case 's':
        settings.unix_socket_path = optarg;
        break;
      case 'h':
        settings.server_host = optarg;
        break;
      case 'p':
        settings.server_port = static_cast<int>(std::strtol(optarg, nullptr, 10));
        break;
      default:
        break;
    }
  }
  if (argc - optind < 2) {
    std::fprintf(stderr, "Test_case and outfile_path needed.\n");
    return 1;
  }
  settings.test_case_path = argv[optind];
  settings.output_path = argv[optind + 1];

  // 2. The model.
  analyzer = new TestCaseAnalyzer();

  // 3. The reply log, truncated before the test case is read.
  std::ofstream output(settings.output_path, std::ios::out | std::ios::trunc | std::ios::binary);
  if (!output.is_open()) {
    std::fprintf(stderr, "conctest: cannot open %s: %s\n", settings.output_path.c_str(),
                 std::strerror(errno));
    return 1;
  }

  // 4. The test case; a case that cannot be read or parsed ends the process here.
  analyzer->test_case_path = settings.test_case_path;
  analyzer->analyze_test_case();

  // 5. Setup over a connection of its own, stopping where the server stops answering.
  int setup_fd = open_connection(settings);
  for (const std::string& sql : analyzer->setup_sqls) {
    if (send_sql(setup_fd, sql) <= 0) break;
  }
  disconnect(setup_fd);

  // 6. One connection per transaction, all open at once.
  for (Transaction* transaction : analyzer->transactions) {
    transaction->connection_fd = open_connection(settings);
  }

  // 7. The operations in permutation order, each on its transaction's connection. A failed or
  // closed receive adds nothing to the log and the run goes on.
  char response[RESPONSE_BUFFER_SIZE];
  for (Operation* operation : analyzer->permutation->operations) {
    Transaction* transaction = analyzer->transactions[operation->transaction_index];
    int count = send_recv_sql(transaction->connection_fd, operation->sql, response);
    append_reply(output, response, count, sizeof response);
  }

  // 8. to 10.
  output.close();
  for (Transaction* transaction : analyzer->transactions) disconnect(transaction->connection_fd);
  return 0;
}
