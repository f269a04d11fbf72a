#include "apps/conctest/conctest.h"

#include <getopt.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "apps/conctest/case_run_command.h"
#include "apps/conctest/slow_reply_notice.h"
#include "common/option_reader.h"
#include "common/status.h"
#include "conctest/case_reader.h"
#include "conctest/case_run.h"
#include "conctest/dbclient_transport.h"
#include "conctest/run_output.h"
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
  CaseFile file;
  if (common::Status read = read_case_file(settings.test_case_path, file); !read.ok()) {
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
  RunResult run = run_case(file, options, RunReportForm::REPLY_LOG, output);
  if (run.outcome == RUN_FAILED) {
    std::fprintf(stderr, "%s\n", run.status.message().c_str());
    return 1;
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

// What the command line says, as getopt_long read it; checked by check_options.
struct CommandLine {
  RunSettings settings;
  CaseRunCommand waiting;  // -w and -t
  bool waiting_run = false, help = false, version = false;
  const char* bad_wait = nullptr;
  std::string bad_port;  // why -p's value is refused; empty when it is not
  const char* session_id = nullptr;
  const char* blocked = nullptr;
  bool address_given = false, judge = false, ordered = false, wait_given = false, strict = false;
  std::vector<std::string> error_prefixes, final_sqls;
  const char* server_command = nullptr;
  const char* begin = nullptr;
};

// Takes one option getopt_long returned into line. Returns -1, or the exit status after one line
// for an option without its value or an unknown option.
int take_option(int option, char* argv[], CommandLine& line) {
  switch (option) {
    case 's':
      line.settings.unix_socket_path = optarg;
      line.address_given = true;
      break;
    case 'h':
      line.settings.server_host = optarg;
      line.address_given = true;
      break;
    case 'p':
      line.bad_port = common::read_port(optarg, line.settings.server_port).message();
      line.address_given = true;
      break;
    case 'w':
      line.bad_wait = read_wait_ms(optarg, line.waiting.run.wait_ms).ok() ? nullptr : optarg;
      line.waiting_run = line.wait_given = true;
      break;
    case 't':
      line.waiting.transcript = true;
      line.waiting_run = true;
      break;
    case SERVER_OPTION:
      line.server_command = optarg;
      break;
    case JUDGE_OPTION:
      line.judge = true;
      break;
    case ERROR_PREFIX_OPTION:
      line.error_prefixes.push_back(optarg);
      break;
    case ORDERED_OPTION:
      line.ordered = true;
      break;
    case BEGIN_OPTION:
      line.begin = optarg;
      break;
    case FINAL_OPTION:
      line.final_sqls.push_back(optarg);
      break;
    case STRICT_OPTION:
      line.strict = true;
      break;
    case SESSION_ID_OPTION:
      line.session_id = optarg;
      break;
    case BLOCKED_OPTION:
      line.blocked = optarg;
      break;
    case HELP_OPTION:
      line.help = true;
      break;
    case VERSION_OPTION:
      line.version = true;
      break;
    case ':':
      return bad_command_line("option '" + option_word(argv) + "' needs a value");
    default:
      return bad_command_line("unknown option '" + option_word(argv) + "'");
  }
  return -1;
}

// The options of the judged run and of --begin and --server, checked and put into line.waiting.
// Returns -1, or the exit status after one line when they do not go together or are empty.
int check_judge_and_server(CommandLine& line) {
  if (line.judge && !(line.wait_given && line.waiting.transcript)) {
    return bad_command_line(
        "--judge needs -w MS and -t: it judges the waiting run, in its "
        "transcript");
  }
  for (const std::string& prefix : line.error_prefixes) {
    if (prefix.empty()) return bad_command_line("--error-prefix takes a text that is not empty");
  }
  if (!line.judge && (line.ordered || !line.error_prefixes.empty())) {
    return bad_command_line("--error-prefix and --ordered go with --judge only");
  }
  if (!line.judge && !line.final_sqls.empty())
    return bad_command_line("--final goes with --judge only");
  if (!line.judge && line.strict) return bad_command_line("--strict goes with --judge only");
  for (const std::string& sql : line.final_sqls) {
    if (sql.find_first_not_of(" \t\r\n") == std::string::npos) {
      return bad_command_line("--final takes a statement, not an empty text");
    }
  }
  if (line.begin != nullptr) {
    if (!line.waiting_run) return bad_command_line("--begin needs the waiting run: -w MS or -t");
    if (std::string(line.begin).find_first_not_of(" \t\r\n") == std::string::npos) {
      return bad_command_line("--begin takes a statement, not an empty text");
    }
    line.waiting.begin = line.begin;
  }
  if (line.server_command != nullptr) {
    if (!line.waiting_run) return bad_command_line("--server needs the waiting run: -w MS or -t");
    if (line.address_given)
      return bad_command_line("--server and -s, -h or -p exclude one another");
    if (std::strstr(line.server_command, launch::SOCKET_PLACEHOLDER) == nullptr) {
      return bad_command_line("the --server command must hold {socket}");
    }
    line.waiting.server_command = line.server_command;
  }
  if (line.judge) {
    judge::JudgeOptions options;
    if (!line.error_prefixes.empty()) options.error_prefixes = line.error_prefixes;
    options.ordered = line.ordered;
    options.final_sqls = line.final_sqls;
    options.strict = line.strict;
    line.waiting.judge = options;
  }
  return -1;
}

// The values read (-p, -w, the probe) and the options' combinations, checked in this order after
// --help and --version. Returns -1, or the exit status after one line.
int check_options(CommandLine& line) {
  if (!line.bad_port.empty()) return bad_command_line(line.bad_port);
  if (line.bad_wait != nullptr) {
    std::fprintf(stderr, "conctest: -w takes a whole number of milliseconds up to %lld, not '%s'\n",
                 static_cast<long long>(MAX_WAIT_MS), line.bad_wait);
    return EXIT_BAD_COMMAND_LINE;
  }
  if (line.session_id != nullptr || line.blocked != nullptr) {
    common::Status usable = probe_statements(line.session_id, line.blocked,
                                             line.waiting.run.wait_ms, line.waiting.run.probe);
    if (!usable.ok()) {
      std::fprintf(stderr, "conctest: %s\n", usable.message().c_str());
      return EXIT_BAD_COMMAND_LINE;
    }
  }
  return check_judge_and_server(line);
}

}  // namespace

int conctest_main(int argc, char* argv[]) {
  // 1. Options and operands. An unknown option or a missing argument ends the parse with one
  // line; a repeated option keeps its last value.
  opterr = 0;
  CommandLine line;
  int option;
  while ((option = getopt_long(argc, argv, ":s:h:p:w:t", LONG_OPTIONS, nullptr)) != -1) {
    if (int status = take_option(option, argv, line); status >= 0) return status;
  }
  if (line.help) return print_to_standard_output(CONCTEST_USAGE) ? 0 : 1;
  if (line.version) return print_to_standard_output(conctest_version_line()) ? 0 : 1;
  if (int status = check_options(line); status >= 0) return status;
  if (argc - optind < 2) {
    // The wording, capital and underscores included, is the one callers expect.
    std::fprintf(stderr, "Test_case and outfile_path needed.\n");
    return 1;
  }
  if (argc - optind > 2) {
    return bad_command_line(std::string("unexpected operand '") + argv[optind + 2] + "'");
  }
  line.settings.test_case_path = argv[optind];
  line.settings.output_path = argv[optind + 1];
  if (line.waiting_run) return run_waiting(line.settings, line.waiting);
  return run_default(line.settings);
}

}  // namespace conctest
