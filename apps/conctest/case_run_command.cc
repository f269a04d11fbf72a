/*
 * Turns a parsed command into one run and one exit status. The order is fixed: signal handling,
 * output file, case file, `begin` replacement, server source, then either the judged run or the
 * plain one, then closing the output. Each stage that fails before the run prints its own line and
 * returns at once; from the run on, failures are gathered in `status` and `error` and reported
 * once, after the close. The signal handler and the run share only `stop_signal`, which the run
 * engine receives by pointer. The usage, version and printing helpers serve the program's main
 * function.
 */
#include "apps/conctest/case_run_command.h"

#include <signal.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <optional>

#include "apps/conctest/slow_reply_notice.h"
#include "common/error_text.h"
#include "conctest/begin_statement.h"
#include "conctest/case_reader.h"
#include "judge/server_source.h"

namespace conctest {

// The `extern` declaration in the header gives this constant external linkage; a namespace-scope
// const would otherwise be private to its source file. The exit statuses listed in the text are a
// contract with callers, so a change to a returned status must be made here too.
const char* const CONCTEST_USAGE =
    "Usage: conctest [-s SOCKET_PATH] [-h HOST] [-p PORT] [-w MS [--blocked STATEMENT\n"
    "                [--session-id STATEMENT]]] [-t] [--begin STATEMENT]\n"
    "                TEST_CASE OUTPUT_FILE\n"
    "       conctest -w MS -t --judge [--error-prefix TEXT]... [--ordered]\n"
    "                [--final STATEMENT]... [--strict] [--begin STATEMENT]\n"
    "                [-s SOCKET_PATH | -h HOST -p PORT | --server 'COMMAND']\n"
    "                TEST_CASE OUTPUT_FILE\n"
    "       conctest --help | --version\n"
    "Runs every permutation of the concurrency test case TEST_CASE against the server, each step\n"
    "on its session's connection, and writes the replies to OUTPUT_FILE (created or truncated).\n"
    "\n"
    "  -s SOCKET_PATH, --socket SOCKET_PATH\n"
    "                        connect to this Unix-domain socket; -h and -p are then unused\n"
    "  -h HOST, --host HOST  TCP host name or dotted IPv4 address (default 127.0.0.1)\n"
    "  -p PORT, --port PORT  TCP port (default 8765)\n"
    "  -w MS, --wait MS      wait at most MS milliseconds for a step's reply; a step still\n"
    "                        without it is waiting and the run goes on with the next step; when\n"
    "                        the run cannot go on and no reply comes for the larger of\n"
    "                        20 x MS and 2 seconds, the waiting steps are given up. Replies are\n"
    "                        logged in report order\n"
    "                        (without -w, a step that waits on a lock blocks the run; give -w MS)\n"
    "  -t, --transcript      write a transcript instead of the raw reply log: every statement\n"
    "                        sent with its reply, waiting steps marked where they wait and\n"
    "                        complete\n"
    "  --blocked STATEMENT, --session-id STATEMENT\n"
    "                        with -w: ask the server which step waits for a lock instead of\n"
    "                        guessing by time; each session sends --session-id's statement\n"
    "                        first (the last line of its reply is its id), and STATEMENT, with\n"
    "                        {id} replaced by a session's id and {ids} by every id joined by\n"
    "                        commas, answers t, true, 1 or yes when that session is blocked.\n"
    "                        --blocked postgres is PostgreSQL's pair of statements\n"
    "  --server 'COMMAND'    (with -w or -t) run each permutation, and each replay of the\n"
    "                        judge, on a fresh server: sh -c COMMAND with {socket} replaced by\n"
    "                        a socket path in a private temporary directory; stopped after use\n"
    "  --judge               (with -w and -t) judge each permutation: replay serial orders of\n"
    "                        its committed transactions, each session's in its own order, and\n"
    "                        say after it whether one gives every reply seen (lines\n"
    "                        \"judge: ...\", also on standard error); with -s or -h/-p the case\n"
    "                        needs a teardown block that undoes its setup\n"
    "  --error-prefix TEXT   (with --judge, repeatable) a reply starting with TEXT is an error\n"
    "                        (default: ERROR and ABORTED)\n"
    "  --ordered             (with --judge) compare replies byte for byte, not as sets of lines\n"
    "                        (a reply to a query with an outer ORDER BY is compared in order\n"
    "                        without it)\n"
    "  --final STATEMENT     (with --judge, repeatable) read the database with STATEMENT after\n"
    "                        the run's last step and after every complete serial replay, on a\n"
    "                        connection of its own, and compare its reply like any other (after\n"
    "                        the case's own '# judge: final STATEMENT' lines)\n"
    "  --strict              (with --judge) accept only serial orders that keep the run's\n"
    "                        real time: a transaction that committed before another began\n"
    "                        comes first (\"strictly serializable\")\n"
    "  --begin STATEMENT     (with -w or -t) send STATEMENT in place of every session's plain\n"
    "                        `begin` (e.g. 'begin isolation level repeatable read')\n"
    "  --help                print this text and exit\n"
    "  --version             print the version and exit\n"
    "\n"
    "TEST_CASE is the case file to run; OUTPUT_FILE receives the raw reply log (the replies to\n"
    "the steps, with nothing between them) or, with -t, the transcript.\n"
    "\n"
    "Exit status: 0 when every step completed; 1 for missing operands, a test case that cannot\n"
    "be read or is malformed, a connection that cannot be opened or an output file that cannot\n"
    "be written, or a server that cannot be started; 2 for a bad command line (an unknown\n"
    "option, an option without its value, a bad -p, -w, --blocked or --session-id, options that\n"
    "do not go together, a third operand); 3 (with -w or -t) when a step was given up, not run,\n"
    "skipped or ended by the server, or (with --judge) a permutation is undecided because its\n"
    "setup, a session's setup, a begin or a final read was refused, no transaction committed, or\n"
    "a replayed statement got no reply; 4 (with --judge, when nothing gave 1 or 3) when a\n"
    "permutation is not serializable.\n";

// Ends in its own newline because print_to_standard_output writes the text with fputs, which adds
// none.
std::string conctest_version_line() { return std::string("conctest ") + CONCTEST_VERSION + "\n"; }

// The flush belongs to the check: fputs may only fill stdio's buffer, so a full device could
// otherwise go unnoticed until exit, after success was already reported. conctest_main turns false
// into exit status 1.
bool print_to_standard_output(const std::string& text) {
  if (std::fputs(text.c_str(), stdout) < 0 || std::fflush(stdout) != 0) {
    std::fprintf(stderr, "conctest: cannot write standard output: %s\n",
                 common::error_text(errno).c_str());
    return false;
  }
  return true;
}

namespace {

// The signal that asked the run to stop; 0 while none has.
volatile std::sig_atomic_t stop_signal = 0;

// Does nothing but store to a volatile sig_atomic_t, which a handler may do at any moment. A later
// signal overwrites an earlier one: SIGINT followed by SIGTERM leaves SIGTERM's number for the
// exit status.
void request_stop(int signal_number) { stop_signal = signal_number; }

// While it lives, SIGINT, SIGTERM and SIGHUP ask the run to stop (interrupting the call that
// waits) instead of ending the process, so that what was received is written and the output
// closed.
class StopSignals {
 public:
  StopSignals() {
    struct sigaction action {};
    action.sa_handler = request_stop;
    // No further signals are held back while the handler runs; the one being handled is blocked by
    // default.
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: a waiting call returns with EINTR
    // previous_[i] holds the action replaced for SIGNALS[i], and the destructor relies on that
    // pairing. The count 3 stands in both loops and both array sizes, so a signal added to the
    // list needs all four changed.
    for (int i = 0; i < 3; ++i) sigaction(SIGNALS[i], &action, &previous_[i]);
    // Over the file size limit a write fails and is told, instead of ending the process.
    previous_size_ = signal(SIGXFSZ, SIG_IGN);
  }
  // Puts back whatever was in force before, be it a default, an ignored signal or another handler,
  // instead of assuming the default.
  ~StopSignals() {
    for (int i = 0; i < 3; ++i) sigaction(SIGNALS[i], &previous_[i], nullptr);
    signal(SIGXFSZ, previous_size_);
  }
  // A copy would restore the saved actions a second time, possibly over handlers installed since.
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

 private:
  static constexpr int SIGNALS[3] = {SIGINT, SIGTERM, SIGHUP};
  struct sigaction previous_[3];
  void (*previous_size_)(int) = SIG_DFL;
};

}  // namespace

int run_case_command(const CaseRunCommand& command) {
  // Declared first so that it is destroyed last: the output, the server registry and the server
  // source are cleaned up while a signal still only sets the flag.
  StopSignals stop_signals;
  // As in the default run, the output is truncated before the case is read; a transcript is
  // written beside it and renamed into place at the end.
  FileOutput output;
  if (common::Status opened = output.open(command.output_path, command.transcript); !opened.ok()) {
    std::fprintf(stderr, "%s\n", opened.message().c_str());
    return RUN_FAILED;
  }
  CaseFile file;
  common::Status read = read_case_file(command.case_path, file);
  if (!read.ok()) {
    (void)output.close();  // an empty output, as the default run leaves
    std::fprintf(stderr, "%s\n", read.message().c_str());
    return RUN_FAILED;
  }
  // Done before the case is checked or run, so the judge's check, the judged run and the plain run
  // all see the same replaced statements.
  if (!command.begin.empty()) replace_begin_statements(file, command.begin);
  std::string error;
  // Declared ahead of `servers`, which is built with it, so it is still alive when `servers` is
  // destroyed.
  launch::ServerRegistry registry;
  judge::ServerSource servers =
      command.server_command.empty()
          ? judge::ServerSource::fixed(command.run.server)
          : judge::ServerSource::from_command(command.server_command, registry);
  int status;
  if (command.judge) {
    // Asked before run_and_judge_case, so a case that cannot be judged on this kind of server is
    // refused without being run.
    if (common::Status refusal = judge::judge_refusal(file, servers); !refusal.ok()) {
      (void)output.close();
      std::fprintf(stderr, "conctest: %s: %s\n", command.case_path.c_str(),
                   refusal.message().c_str());
      return RUN_FAILED;
    }
    judge::JudgedRunOptions options;
    // The judged run takes its server from here; `command.run.server` reaches it only through the
    // fixed source built above.
    options.servers = &servers;
    options.run.wait_ms = command.run.wait_ms;
    options.run.probe = command.run.probe;
    options.judge = *command.judge;
    options.run.diagnostics = command.run.diagnostics;
    options.run.stop = &stop_signal;
    std::vector<judge::PermutationJudgement> judgements;
    RunResult run = judge::run_and_judge_case(file, options, output, judgements);
    status = run.outcome;
    error = run.status.message();
  } else {
    // A copy, since the command is const and the pointers set below refer to locals of this block.
    CaseRunOptions options = command.run;
    options.stop = &stop_signal;
    // Built even for a fixed server, but attached only for fresh ones. It stands outside the `if`
    // so that it outlives the run_case call that uses the pointer.
    judge::PermutationServers fresh(servers);
    if (servers.fresh()) options.observer = &fresh;
    // Without -w every reply is awaited without limit: a step long without one gets a line.
    std::optional<SlowReplyNotice> notice;
    if (options.wait_ms < 0) {
      // The observer chosen so far is handed to the notice, because the next line replaces the
      // only pointer run_case gets. With -t and --server but no -w, both are therefore in play.
      notice.emplace(slow_reply_notice_ms(), stderr, options.observer);
      options.observer = &*notice;
    }
    RunReportForm form = command.transcript ? RunReportForm::TRANSCRIPT : RunReportForm::REPLY_LOG;
    RunResult run = run_case(file, options, form, output);
    status = run.outcome;
    error = run.status.message();
  }
  common::Status closed = output.close();
  // A failed close turns any other result, even a complete run, into RUN_FAILED, as the output
  // cannot be relied on. If the run had already failed, its message is kept, being the earlier
  // cause.
  if (!closed.ok() && status != RUN_FAILED) {
    error = closed.message();
    status = RUN_FAILED;
  }
  if (status == RUN_FAILED) std::fprintf(stderr, "%s\n", error.c_str());
  // A failure outranks the signal: its line is already printed, and the message below would
  // wrongly say that the output was written.
  if (stop_signal != 0 && status != RUN_FAILED) {
    std::fprintf(stderr, "conctest: interrupted by signal %d; what was received is written\n",
                 static_cast<int>(stop_signal));
    // Follows the shell's convention for a process ended by a signal: SIGINT (2) gives 130,
    // SIGTERM (15) gives 143. It replaces the run's own status, such as RUN_INCOMPLETE.
    return 128 + stop_signal;
  }
  return status;
}

}  // namespace conctest
