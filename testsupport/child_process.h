#pragma once
// ChildProcess: one of our programs (or any other) run as a child process by a test, with its
// standard output and standard error captured, and what else a process-level test varies: some
// of descriptors 0 to 2 closed, a file size or descriptor limit, another working directory.
//
//   test_support::ChildProcess server;
//   ASSERT_TRUE(server.start({REFSERVER_PATH, "-s", socket}));
//   std::string line = server.read_stdout_line();
//   server.send_signal(SIGTERM);
//   EXPECT_EQ(server.wait(), 0);
//   EXPECT_EQ(server.standard_error(), "");

#include <sys/types.h>

#include <string>
#include <vector>

namespace test_support {

// How a child starts. By default its standard input is /dev/null and the test reads its standard
// output and standard error through pipes.
struct ChildOptions {
  std::string directory;           // working directory; "" keeps the test's
  std::string closed;              // which of descriptors 0, 1, 2 start closed, e.g. "01"
  std::string stdout_path;         // a file that takes standard output ("": a pipe)
  std::string stderr_path;         // a file that takes standard error ("": a pipe)
  long file_size_limit = -1;       // RLIMIT_FSIZE in bytes; -1 for none
  int soft_descriptor_limit = -1;  // RLIMIT_NOFILE; -1 for none
  int hard_descriptor_limit = -1;  // -1: the same as the soft limit, so the child cannot raise it
};

// How long wait() waits by default: long enough for a slow sanitizer build on a busy machine.
constexpr int CHILD_WAIT_MS = 60'000;

class ChildProcess {
 public:
  ChildProcess() = default;
  // Kills and reaps a child that still runs.
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Starts argv[0] (a path, or a name looked up in $PATH) with the arguments argv, once per
  // ChildProcess. False when it cannot be started; a program that cannot be executed shows as
  // exit status 127, a setting that cannot be applied in the child as 126.
  bool start(const std::vector<std::string>& argv, const ChildOptions& options = {});

  // The child's process id while it runs (and has not been reaped), else -1.
  pid_t pid() const { return pid_; }

  void send_signal(int signal_number);

  // Waits up to timeout_ms for the child to end, reading its pipes meanwhile so that a child with
  // much to say cannot block on them. Returns its exit status, 128 + the number of the signal
  // that ended it, or -1 when it still runs (it is left running) or never started. Once the
  // child has ended, every call returns the same status.
  int wait(int timeout_ms = CHILD_WAIT_MS);

  // Ends the child with SIGKILL and reaps it.
  void kill();

  // The next line of standard output without its LF, waiting at most timeout_ms for it; "" when
  // the output ended (or the wait ran out) before a whole line came. Only with the pipe.
  std::string read_stdout_line(int timeout_ms = 10'000);

  // What the child wrote on standard output (less the lines read_stdout_line took) or standard
  // error: so far while it runs, all of it once it has ended; from the pipe, or from the file
  // the options named.
  std::string standard_output();
  std::string standard_error();

 private:
  // Output read from one pipe of the child.
  struct Capture {
    int fd = -1;       // the read end, -1 once the pipe has ended (or when there is no pipe)
    std::string path;  // the file that takes this output instead, if any
    std::string text;
  };

  // Reads what the pipes hold, waiting up to timeout_ms for the first bytes; false when there
  // is no open pipe left.
  bool read_pipes(int timeout_ms);
  // standard_output() or standard_error() of one capture.
  std::string captured(Capture& capture);
  // Notes a status waitpid gave for the child.
  void ended(int status);

  pid_t pid_ = -1;
  bool started_ = false;
  int status_ = -1;  // once the child has been reaped
  Capture out_;
  Capture err_;
};

// What a program run to its end gave.
struct ProgramRun {
  int status = -1;  // as ChildProcess::wait says: -1 when it could not start or still ran
  std::string out;  // its standard output
  std::string err;  // its standard error
};

// Runs argv (as ChildProcess::start does) to its end, waiting up to timeout_ms for it; a child
// still running then is killed.
ProgramRun run_program(const std::vector<std::string>& argv, int timeout_ms = CHILD_WAIT_MS);

}  // namespace test_support
