#pragma once
// ChildProcess: a program run as a child process for end-to-end tests, with its standard output
// and standard error captured in files.

#include <sys/types.h>

#include <string>
#include <vector>

class ChildProcess {
 public:
  // Starts program with args (not including argv[0]); standard output and standard error go to
  // the files capture_prefix + ".stdout" and capture_prefix + ".stderr". Check started().
  ChildProcess(const std::string& program, const std::vector<std::string>& args,
               const std::string& capture_prefix);
  // Kills and reaps the child if it still runs.
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool started() const { return pid_ > 0; }

  // Waits up to timeout_ms for the child to end. Returns its exit status, 128 + the signal
  // number if a signal ended it, or -1 if it still runs (it is then left running).
  int wait(int timeout_ms = 20000);
  // Ends the child with SIGKILL and reaps it.
  void kill();

  std::string standard_output() const;
  std::string standard_error() const;

 private:
  pid_t pid_ = -1;
  std::string capture_prefix_;
};

// The whole content of the file at path; "" if it cannot be read.
std::string read_file(const std::string& path);
