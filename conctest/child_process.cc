/*
 * Spawns a program with its output sent to two files, then polls for its end or kills it. The
 * methods share pid_, which is positive only while there is a child to reap. Whichever call reaps
 * it sets pid_ back to -1, so that a later one cannot signal or wait for a reused process id. The
 * captured text is read afresh from the files at each call.
 */
#include "conctest/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& args,
                           const std::string& capture_prefix)
    : capture_prefix_(capture_prefix) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);

  std::string out_path = capture_prefix + ".stdout";
  std::string err_path = capture_prefix + ".stderr";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out_path.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err_path.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid;
  // On failure pid_ stays -1, which is how started() tells.
  if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) == 0) pid_ = pid;
  posix_spawn_file_actions_destroy(&actions);
}

ChildProcess::~ChildProcess() { kill(); }

int ChildProcess::wait(int timeout_ms) {
  if (pid_ <= 0) return -1;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    int status = 0;
    pid_t done = waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
      pid_ = -1;
      if (WIFEXITED(status)) return WEXITSTATUS(status);
      // SIGKILL, number 9, gives 137.
      return 128 + WTERMSIG(status);
    }
    // Checked after waitpid, so a timeout of 0 still polls once; a waitpid error also gives -1.
    if (done < 0 || std::chrono::steady_clock::now() > deadline) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

void ChildProcess::kill() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGKILL);
  // Blocks until the child is gone, so no zombie is left.
  waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

std::string ChildProcess::standard_output() const { return read_file(capture_prefix_ + ".stdout"); }

std::string ChildProcess::standard_error() const { return read_file(capture_prefix_ + ".stderr"); }

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}
