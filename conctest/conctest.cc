#include "conctest/conctest.h"

#include <getopt.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/status.h"
#include "conctest/case_model.h"
#include "conctest/case_run.h"
#include "conctest/case_run_command.h"
#include "conctest/dbclient_transport.h"
#include "conctest/run_output.h"
#include "conctest/slow_reply_notice.h"
#include "launch/server_process.h"

namespace conctest {

namespace {

// The settings every connection of the run uses, and the two operand paths.
struct RunSettings {
  const char* unix_socket_path = nullptr;
  std::string server_host = "127.0.0.1";
  int server_port = 8765;
  std::string test_case_path;
  std::string output_path;
};

// The run's one model, and the case of the permutation it shows as the engine runs it. Neither is
// ever destroyed: the client library may end the process in the middle of a permutation, and they
// stay reachable until exit.
TestCaseAnalyzer* analyzer = nullptr;
CaseFile* shown = nullptr;

// The permutation the model shows, as a case of one permutation: the setup, one session per
// transaction with its own setup and teardown, one step of one statement per operation in
// permutation order, and the teardown.
void show_as_case(const TestCaseAnalyzer& model, CaseFile& out) {
  out = {};
  out.setup_sqls = model.setup_sqls;
  out.teardown_sqls = model.teardown_sqls;
  for (const Transaction* transaction : model.transactions) {
    out.sessions.push_back(
        {transaction->name, 0, transaction->setup_sqls, transaction->teardown_sqls});
  }
  CasePermutation permutation;
  for (const Operation* operation : model.permutation->operations) {
    permutation.entries.push_back({out.steps.size(), {}});
    out.steps.push_back(
        {*operation->name, 0, static_cast<size_t>(operation->transaction_index), {operation->sql}});
  }
  out.permutations.push_back(std::move(permutation));
}

// The default run: each permutation of the case, in file order, through the run engine on the
// client library's connections (dbclient_transport.h), every reply to an operation appended to the
// reply log as it comes. Per permutation: the setup over a connection of its own (stopping at the
// first statement not answered); one connection per transaction, all open at once; each one's own
// setup, replies thrown away; the operations; each one's teardown; the connections closed; the
// teardown over a connection of its own when there is one. A closed or failed receive adds nothing
// to the log and the run goes on. A session's statement without a reply after
// slow_reply_notice_ms() gets one line on standard error (slow_reply_notice.h), once per run.
// Returns the exit status: 0, or 1 after one line on standard error when the log cannot be opened
// or written or the case cannot be read.
int run_default(const RunSettings& settings) {
  // The reply log, truncated before the test case is read.
  FileOutput output;
  if (common::Status opened = output.open(settings.output_path); !opened.ok()) {
    std::fprintf(stderr, "%s\n", opened.message().c_str());
    return 1;
  }

  // The test case; one that cannot be read or parsed is reported and nothing is sent.
  analyzer = new TestCaseAnalyzer();
  analyzer->test_case_path = settings.test_case_path;
  common::Status read = analyzer->analyze_test_case();
  if (!read.ok()) {
    std::fprintf(stderr, "%s\n", read.message().c_str());
    return 1;
  }

  DbclientTransport transport(settings.unix_socket_path, settings.server_host,
                              settings.server_port);
  CaseRunOptions options;
  options.transport = &transport;
  options.lost_reply = LostReply::READS_EMPTY;
  options.diagnostics = nullptr;  // the client library tells what went wrong
  // One line on standard error when a step's reply is long in coming: it may wait on a lock.
  SlowReplyNotice notice(slow_reply_notice_ms(), stderr);
  options.observer = &notice;
  shown = new CaseFile();
  for (size_t index = 0; index < analyzer->permutation_count(); ++index) {
    analyzer->show_permutation(index);
    show_as_case(*analyzer, *shown);
    RunResult run = run_case(*shown, options, RunReportForm::REPLY_LOG, output);
    if (run.outcome == RUN_FAILED) {
      std::fprintf(stderr, "%s\n", run.status.message().c_str());
      return 1;
    }
  }

  // The log complete on disk.
  if (common::Status closed = output.close(); !closed.ok()) {
    std::fprintf(stderr, "%s\n", closed.message().c_str());
    return 1;
  }
  return 0;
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
constexpr int BEGIN_OPTION = 264;
constexpr int FINAL_OPTION = 265;
constexpr int STRICT_OPTION = 266;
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
                               {"begin", required_argument, nullptr, BEGIN_OPTION},
                               {"final", required_argument, nullptr, FINAL_OPTION},
                               {"strict", no_argument, nullptr, STRICT_OPTION},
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
  bool address_given = false, judge = false, ordered = false, wait_given = false, strict = false;
  std::vector<std::string> error_prefixes, final_sqls;
  const char* server_command = nullptr;
  const char* begin = nullptr;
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
      case BEGIN_OPTION:
        begin = optarg;
        break;
      case FINAL_OPTION:
        final_sqls.push_back(optarg);
        break;
      case STRICT_OPTION:
        strict = true;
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
    common::Status usable =
        probe_statements(session_id, blocked, waiting.run.wait_ms, waiting.run.probe);
    if (!usable.ok()) {
      std::fprintf(stderr, "conctest: %s\n", usable.message().c_str());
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
  if (!judge && !final_sqls.empty()) return bad_command_line("--final goes with --judge only");
  if (!judge && strict) return bad_command_line("--strict goes with --judge only");
  for (const std::string& sql : final_sqls) {
    if (sql.find_first_not_of(" \t\r\n") == std::string::npos) {
      return bad_command_line("--final takes a statement, not an empty text");
    }
  }
  if (begin != nullptr) {
    if (!waiting_run) return bad_command_line("--begin needs the waiting run: -w MS or -t");
    if (std::string(begin).find_first_not_of(" \t\r\n") == std::string::npos) {
      return bad_command_line("--begin takes a statement, not an empty text");
    }
    waiting.begin = begin;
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
    options.final_sqls = final_sqls;
    options.strict = strict;
    waiting.judge = options;
  }
  if (argc - optind < 2) {
    // The wording, capital and underscores included, is the one callers expect.
    std::fprintf(stderr, "Test_case and outfile_path needed.\n");
    return 1;
  }
  if (argc - optind > 2) {
    return bad_command_line(std::string("unexpected operand '") + argv[optind + 2] + "'");
  }
  settings.test_case_path = argv[optind];
  settings.output_path = argv[optind + 1];
  if (waiting_run) return run_waiting(settings, waiting);
  return run_default(settings);
}

}  // namespace conctest
