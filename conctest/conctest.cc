#include "conctest/conctest.h"

#include <getopt.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "client/dbclient.h"
#include "conctest/case_model.h"
#include "conctest/case_run_command.h"
#include "conctest/reply_log.h"
#include "launch/server_process.h"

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

// Reports that the reply log could not be written, for the reason error (EIO when unknown).
int cannot_write(const RunSettings& settings, int error) {
  std::fprintf(stderr, "conctest: cannot write %s: %s\n", settings.output_path.c_str(),
               std::strerror(error != 0 ? error : EIO));
  return 1;
}

// Sends sqls in order over a connection of their own, stopping at the first the server does not
// answer, and closes it. The connection is opened even when there is nothing to send.
void run_on_own_connection(const RunSettings& settings, const std::vector<std::string>& sqls) {
  int fd = open_connection(settings);
  for (const std::string& sql : sqls) {
    if (send_sql(fd, sql) <= 0) break;
  }
  disconnect(fd);
}

// Sends sqls in order on fd, replies thrown away; an unanswered one does not stop the others.
void send_all(int fd, const std::vector<std::string>& sqls) {
  for (const std::string& sql : sqls) send_sql(fd, sql);
}

// Runs the permutation the model shows: setup, the sessions' connections, their setups, the
// operations with their replies appended to output, the sessions' teardowns and the closing of
// their connections, then the teardown. Returns false, with errno set, when the log could not be
// written; the run stops there.
bool run_permutation(const RunSettings& settings, const TestCaseAnalyzer& model,
                     std::ofstream& output) {
  run_on_own_connection(settings, model.setup_sqls);

  // One connection per transaction, all open at once, then each one's own setup.
  for (Transaction* transaction : model.transactions) {
    transaction->connection_fd = open_connection(settings);
  }
  for (Transaction* transaction : model.transactions) {
    send_all(transaction->connection_fd, transaction->setup_sqls);
  }

  // The operations in permutation order, each on its transaction's connection. A failed or
  // closed receive adds nothing to the log and the run goes on.
  char response[RESPONSE_BUFFER_SIZE];
  for (Operation* operation : model.permutation->operations) {
    Transaction* transaction = model.transactions[operation->transaction_index];
    int count = send_recv_sql(transaction->connection_fd, operation->sql, response);
    errno = 0;
    if (!append_reply(output, response, count, sizeof response)) return false;
  }

  for (Transaction* transaction : model.transactions) {
    send_all(transaction->connection_fd, transaction->teardown_sqls);
  }
  for (Transaction* transaction : model.transactions) disconnect(transaction->connection_fd);
  if (!model.teardown_sqls.empty()) run_on_own_connection(settings, model.teardown_sqls);
  return true;
}

// The long options; --help and --version have no short form.
constexpr int HELP_OPTION = 256;
constexpr int VERSION_OPTION = 257;
constexpr int SESSION_ID_OPTION = 258;
constexpr int BLOCKED_OPTION = 259;
constexpr int SERVER_OPTION = 260;
constexpr int JUDGE_OPTION = 261;
constexpr int ERROR_PREFIX_OPTION = 262;
constexpr int ORDERED_OPTION = 263;
const option LONG_OPTIONS[] = {{"socket", required_argument, nullptr, 's'},
                               {"host", required_argument, nullptr, 'h'},
                               {"port", required_argument, nullptr, 'p'},
                               {"wait", required_argument, nullptr, 'w'},
                               {"transcript", no_argument, nullptr, 't'},
                               {"session-id", required_argument, nullptr, SESSION_ID_OPTION},
                               {"blocked", required_argument, nullptr, BLOCKED_OPTION},
                               {"server", required_argument, nullptr, SERVER_OPTION},
                               {"judge", no_argument, nullptr, JUDGE_OPTION},
                               {"error-prefix", required_argument, nullptr, ERROR_PREFIX_OPTION},
                               {"ordered", no_argument, nullptr, ORDERED_OPTION},
                               {"help", no_argument, nullptr, HELP_OPTION},
                               {"version", no_argument, nullptr, VERSION_OPTION},
                               {nullptr, 0, nullptr, 0}};

// Reports a bad command line as one line and returns its exit status.
int bad_command_line(const std::string& message) {
  std::fprintf(stderr, "conctest: %s (see conctest --help)\n", message.c_str());
  return EXIT_BAD_COMMAND_LINE;
}

// The option getopt_long stopped at: "--name" for a long one, "-x" for a short one.
std::string option_word(char* argv[]) {
  std::string word = optind > 0 ? argv[optind - 1] : "";
  if (word.rfind("--", 0) == 0) return word.substr(0, word.find('='));
  return std::string("-") + static_cast<char>(optopt);
}

// The -w and -t run of the command line's settings; see case_run_command.h.
int run_waiting(const RunSettings& settings, CaseRunCommand& command) {
  if (settings.unix_socket_path != nullptr)
    command.run.server.unix_socket_path = settings.unix_socket_path;
  command.run.server.host = settings.server_host;
  command.run.server.port = settings.server_port;
  command.case_path = settings.test_case_path;
  command.output_path = settings.output_path;
  return run_case_command(command);
}

}  // namespace

int conctest_main(int argc, char* argv[]) {
  // 1. Options and operands. An unknown option or a missing argument ends the parse with one
  // line; a repeated option keeps its last value.
  opterr = 0;
  RunSettings settings;
  CaseRunCommand waiting;  // -w and -t
  bool waiting_run = false, help = false, version = false;
  const char* bad_wait = nullptr;
  const char* session_id = nullptr;
  const char* blocked = nullptr;
  bool address_given = false, judge = false, ordered = false, wait_given = false;
  std::vector<std::string> error_prefixes;
  const char* server_command = nullptr;
  int option;
  while ((option = getopt_long(argc, argv, ":s:h:p:w:t", LONG_OPTIONS, nullptr)) != -1) {
    switch (option) {
      case 's':
        settings.unix_socket_path = optarg;
        address_given = true;
        break;
      case 'h':
        settings.server_host = optarg;
        address_given = true;
        break;
      case 'p':
        settings.server_port = static_cast<int>(std::strtol(optarg, nullptr, 10));
        address_given = true;
        break;
      case 'w':
        if (!parse_wait_ms(optarg, waiting.run.wait_ms)) bad_wait = optarg;
        waiting_run = wait_given = true;
        break;
      case SERVER_OPTION:
        server_command = optarg;
        break;
      case JUDGE_OPTION:
        judge = true;
        break;
      case ERROR_PREFIX_OPTION:
        error_prefixes.push_back(optarg);
        break;
      case ORDERED_OPTION:
        ordered = true;
        break;
      case 't':
        waiting.transcript = true;
        waiting_run = true;
        break;
      case SESSION_ID_OPTION:
        session_id = optarg;
        break;
      case BLOCKED_OPTION:
        blocked = optarg;
        break;
      case HELP_OPTION:
        help = true;
        break;
      case VERSION_OPTION:
        version = true;
        break;
      case ':':
        return bad_command_line("option '" + option_word(argv) + "' needs a value");
      default:
        return bad_command_line("unknown option '" + option_word(argv) + "'");
    }
  }
  if (help) return print_to_standard_output(CONCTEST_USAGE) ? 0 : 1;
  if (version) return print_to_standard_output(conctest_version_line()) ? 0 : 1;
  if (bad_wait != nullptr) {
    std::fprintf(stderr, "conctest: -w takes a whole number of milliseconds up to %lld, not '%s'\n",
                 static_cast<long long>(MAX_WAIT_MS), bad_wait);
    return EXIT_BAD_COMMAND_LINE;
  }
  if (session_id != nullptr || blocked != nullptr) {
    std::string why = probe_statements(session_id, blocked, waiting.run.wait_ms, waiting.run.probe);
    if (!why.empty()) {
      std::fprintf(stderr, "conctest: %s\n", why.c_str());
      return EXIT_BAD_COMMAND_LINE;
    }
  }
  if (judge && !(wait_given && waiting.transcript)) {
    return bad_command_line(
        "--judge needs -w MS and -t: it judges the waiting run, in its "
        "transcript");
  }
  for (const std::string& prefix : error_prefixes) {
    if (prefix.empty()) return bad_command_line("--error-prefix takes a text that is not empty");
  }
  if (!judge && (ordered || !error_prefixes.empty())) {
    return bad_command_line("--error-prefix and --ordered go with --judge only");
  }
  if (server_command != nullptr) {
    if (!waiting_run) return bad_command_line("--server needs the waiting run: -w MS or -t");
    if (address_given) return bad_command_line("--server and -s, -h or -p exclude one another");
    if (std::strstr(server_command, launch::SOCKET_PLACEHOLDER) == nullptr) {
      return bad_command_line("the --server command must hold {socket}");
    }
    waiting.server_command = server_command;
  }
  if (judge) {
    judge::JudgeOptions options;
    if (!error_prefixes.empty()) options.error_prefixes = error_prefixes;
    options.ordered = ordered;
    waiting.judge = options;
  }
  if (argc - optind < 2) {
    // The wording, capital and underscores included, is the one callers expect: keep it.
    std::fprintf(stderr, "Test_case and outfile_path needed.\n");
    return 1;
  }
  if (argc - optind > 2) {
    return bad_command_line(std::string("unexpected operand '") + argv[optind + 2] + "'");
  }
  settings.test_case_path = argv[optind];
  settings.output_path = argv[optind + 1];
  if (waiting_run) return run_waiting(settings, waiting);

  // 2. The model.
  analyzer = new TestCaseAnalyzer();

  // 3. The reply log, truncated before the test case is read.
  std::ofstream output(settings.output_path, std::ios::out | std::ios::trunc | std::ios::binary);
  if (!output.is_open()) {
    std::fprintf(stderr, "conctest: cannot open %s: %s\n", settings.output_path.c_str(),
                 std::strerror(errno));
    return 1;
  }

  // 4. The test case; one that cannot be read or parsed is reported and nothing is sent.
  analyzer->test_case_path = settings.test_case_path;
  std::optional<std::string> report = analyzer->analyze_test_case();
  if (report) {
    std::fprintf(stderr, "%s\n", report->c_str());
    return 1;
  }

  // 5. Each permutation in file order.
  for (size_t index = 0; index < analyzer->permutation_count(); ++index) {
    analyzer->show_permutation(index);
    if (!run_permutation(settings, *analyzer, output)) return cannot_write(settings, errno);
  }

  // 6. The log complete on disk.
  errno = 0;
  output.close();
  if (output.fail()) return cannot_write(settings, errno);
  return 0;
}
