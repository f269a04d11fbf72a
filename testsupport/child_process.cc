/*
 * Forks and executes a program, then collects its output and exit status under time limits.
 * Everything that allocates is prepared before the fork; the child then applies its limits and
 * descriptors and calls execv, while the parent keeps the read ends of the pipes. Waiting, line
 * reading and the output getters all draw on read_pipes, which appends to two text buffers, so
 * bytes read during one call are there for the next. A positive pid_ means a child not yet reaped,
 * and reaping it stores the status for later calls.
 */
#include "testsupport/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "testsupport/file_text.h"

namespace test_support {
namespace {

// How long standard_output() and standard_error() read on after the child ended: a process the
// child left behind may hold the pipe open.
constexpr int DRAIN_AFTER_END_MS = 10'000;
// How long wait() sleeps between looks at the child when there is no pipe to read.
constexpr int WAIT_STEP_MS = 5;

// The path execv is given: argv[0] itself when it holds a slash, else the first executable of
// that name in $PATH (looked up before fork, where the search may allocate).
std::string program_path(const std::string& name) {
  if (name.find('/') != std::string::npos) return name;
  const char* path = std::getenv("PATH");
  std::string directories = path != nullptr && *path != '\0' ? path : "/usr/bin:/bin";
  // An empty entry means the current directory, as is usual for PATH: "/a::/b" and name "x" try
  // /a/x, ./x and /b/x. The <= lets an empty entry after a final colon be tried too.
  for (std::size_t start = 0; start <= directories.size();) {
    std::size_t end = directories.find(':', start);
    if (end == std::string::npos) end = directories.size();
    std::string candidate = directories.substr(start, end - start);
    candidate = (candidate.empty() ? "." : candidate) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return name;
}

// In the child, after fork (async-signal-safe calls only): closes fd, or puts on it the pipe's
// write end, or else the file at path opened with flags.
void place_descriptor(int fd, bool closed, int pipe_end, const char* path, int flags) {
  if (closed) {
    close(fd);
    return;
  }
  if (pipe_end >= 0) {
    // The pipe can already sit on fd when the test itself runs with that descriptor closed. dup2
    // onto the same number would change nothing and leave close-on-exec set, so the flag is
    // cleared by hand.
    if (pipe_end == fd) {
      fcntl(fd, F_SETFD, 0);  // keep it across exec
    } else if (dup2(pipe_end, fd) < 0) {
      _exit(126);
    }
    return;
  }
  const int opened = open(path, flags, 0666);
  if (opened < 0) _exit(126);
  // open returns the lowest free number, which may be fd itself; closing it then would undo the
  // work.
  if (opened != fd) {
    if (dup2(opened, fd) < 0) _exit(126);
    close(opened);
  }
}

void close_pair(int (&fds)[2]) {
  for (int& fd : fds) {
    if (fd >= 0) close(fd);
    fd = -1;
  }
}

int milliseconds_until(std::chrono::steady_clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline - std::chrono::steady_clock::now());
  // Never negative, since poll would take a negative timeout as no limit. Part milliseconds are
  // dropped, so 0.9 ms left counts as 0.
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

}  // namespace

ChildProcess::~ChildProcess() {
  kill();
  for (Capture* capture : {&out_, &err_}) {
    if (capture->fd >= 0) close(capture->fd);
    capture->fd = -1;
  }
}

bool ChildProcess::start(const std::vector<std::string>& argv, const ChildOptions& options) {
  if (started_ || argv.empty()) return false;
  // Set before anything can fail, so a failed start uses up the object as well.
  started_ = true;
  const std::string program = program_path(argv[0]);
  std::vector<char*> args;
  // The pointers refer to the caller's strings, which stay alive through the fork; execv does not
  // modify them.
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);

  const bool closed[3] = {options.closed.find('0') != std::string::npos,
                          options.closed.find('1') != std::string::npos,
                          options.closed.find('2') != std::string::npos};
  out_.path = options.stdout_path;
  err_.path = options.stderr_path;
  int out_pipe[2] = {-1, -1};
  int err_pipe[2] = {-1, -1};
  // A pipe is made for a stream that is neither closed nor sent to a file. Close-on-exec keeps the
  // spare ends out of executed programs, where a stray write end would hold back end of file.
  if ((!closed[1] && out_.path.empty() && pipe2(out_pipe, O_CLOEXEC) != 0) ||
      (!closed[2] && err_.path.empty() && pipe2(err_pipe, O_CLOEXEC) != 0)) {
    close_pair(out_pipe);
    close_pair(err_pipe);
    return false;
  }
  const int WRITE_FLAGS = O_WRONLY | O_CREAT | O_TRUNC;
  const char* out_file = out_.path.empty() ? "/dev/null" : out_.path.c_str();
  const char* err_file = err_.path.empty() ? "/dev/null" : err_.path.c_str();
  const rlim_t soft = static_cast<rlim_t>(options.soft_descriptor_limit);
  const rlim_t hard =
      options.hard_descriptor_limit < 0 ? soft : static_cast<rlim_t>(options.hard_descriptor_limit);

  // Between fork and execv the child keeps to async-signal-safe calls, because another thread may
  // have held the allocator's lock at the fork. It leaves through _exit so that the parent's exit
  // handlers and buffered output are not run a second time.
  const pid_t pid = fork();
  if (pid == 0) {
    if (!options.directory.empty() && chdir(options.directory.c_str()) != 0) _exit(126);
    if (options.file_size_limit >= 0) {
      const rlimit limit{static_cast<rlim_t>(options.file_size_limit),
                         static_cast<rlim_t>(options.file_size_limit)};
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(126);
    }
    if (options.soft_descriptor_limit >= 0) {
      const rlimit limit{soft, hard};
      if (setrlimit(RLIMIT_NOFILE, &limit) != 0) _exit(126);
    }
    place_descriptor(0, closed[0], -1, "/dev/null", O_RDONLY);
    place_descriptor(1, closed[1], out_pipe[1], out_file, WRITE_FLAGS);
    place_descriptor(2, closed[2], err_pipe[1], err_file, WRITE_FLAGS);
    execv(program.c_str(), args.data());
    // Reached when execv has failed, as a successful call does not return.
    _exit(127);
  }
  // The parent must drop its copies of the write ends, or its reads would never see end of file
  // after the child exits.
  for (int* write_end : {&out_pipe[1], &err_pipe[1]}) {
    if (*write_end >= 0) close(*write_end);
  }
  if (pid < 0) {
    if (out_pipe[0] >= 0) close(out_pipe[0]);
    if (err_pipe[0] >= 0) close(err_pipe[0]);
    return false;
  }
  pid_ = pid;
  out_.fd = out_pipe[0];
  err_.fd = err_pipe[0];
  return true;
}

void ChildProcess::send_signal(int signal_number) {
  // The guard matters: kill with -1 would signal every process the user may signal, and 0 the
  // test's own process group.
  if (pid_ > 0) ::kill(pid_, signal_number);
}

void ChildProcess::ended(int status) {
  // Once reaped, the number may be given to another process, so it must not be signalled again. An
  // exit with 3 gives status 3; death by SIGKILL, signal 9, gives 128 + 9 = 137.
  pid_ = -1;
  status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

int ChildProcess::wait(int timeout_ms) {
  if (pid_ <= 0) return status_;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    int status = 0;
    // Checked before the deadline, so a timeout of 0 still notices a child that has already ended.
    const pid_t done = waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
      ended(status);
      return status_;
    }
    if (done < 0 && errno != EINTR) return -1;
    const int left = milliseconds_until(deadline);
    if (left == 0) return -1;
    // Short steps let the loop notice an exit even when a quiet pipe stays open. read_pipes
    // returns at once when no pipe is left, hence the sleep, without which the loop would spin.
    const int step = left < WAIT_STEP_MS ? left : WAIT_STEP_MS;
    if (!read_pipes(step)) std::this_thread::sleep_for(std::chrono::milliseconds(step));
  }
}

void ChildProcess::kill() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGKILL);
  int status = 0;
  // Waiting without a time limit is acceptable here because SIGKILL cannot be caught or ignored.
  while (waitpid(pid_, &status, 0) < 0) {
    if (errno != EINTR) {
      pid_ = -1;
      return;
    }
  }
  ended(status);
}

bool ChildProcess::read_pipes(int timeout_ms) {
  pollfd fds[2];
  Capture* owners[2];
  nfds_t count = 0;
  for (Capture* capture : {&out_, &err_}) {
    if (capture->fd < 0) continue;
    fds[count] = pollfd{capture->fd, POLLIN, 0};
    owners[count++] = capture;
  }
  if (count == 0) return false;
  // A timeout or an interrupted poll still returns true, since the pipes are open; callers keep
  // their own deadlines.
  if (poll(fds, count, timeout_ms) <= 0) return true;
  for (nfds_t i = 0; i < count; ++i) {
    // Tests for any event, not just POLLIN: a hang-up may arrive alone, and the read that follows
    // then returns 0 and closes the pipe.
    if (fds[i].revents == 0) continue;
    char buffer[65536];
    const ssize_t got = read(fds[i].fd, buffer, sizeof(buffer));
    if (got > 0) {
      owners[i]->text.append(buffer, static_cast<std::size_t>(got));
    } else if (got == 0 || errno != EINTR) {
      close(owners[i]->fd);
      owners[i]->fd = -1;
    }
  }
  return true;
}

std::string ChildProcess::read_stdout_line(int timeout_ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    // Looks in the buffer before reading, since one read may bring several lines: "a\nb\n" returns
    // "a" now and leaves "b\n" for the next call. An unfinished line stays in the buffer.
    const std::size_t end = out_.text.find('\n');
    if (end != std::string::npos) {
      std::string line = out_.text.substr(0, end);
      out_.text.erase(0, end + 1);
      return line;
    }
    const int left = milliseconds_until(deadline);
    if (out_.fd < 0 || left == 0) return "";
    read_pipes(left);
  }
}

std::string ChildProcess::captured(Capture& capture) {
  if (!capture.path.empty()) return read_file(capture.path);
  if (pid_ > 0) {
    while (capture.fd >= 0) {  // what is there now, without waiting
      const std::size_t before = capture.text.size();
      read_pipes(0);
      // No growth means that nothing was waiting for this stream, or that it has just ended.
      if (capture.text.size() == before) break;
    }
  } else {
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(DRAIN_AFTER_END_MS);
    for (int left = DRAIN_AFTER_END_MS; capture.fd >= 0 && left > 0;
         left = milliseconds_until(deadline)) {
      read_pipes(left);
    }
  }
  return capture.text;
}

std::string ChildProcess::standard_output() { return captured(out_); }

std::string ChildProcess::standard_error() { return captured(err_); }

ProgramRun run_program(const std::vector<std::string>& argv, int timeout_ms) {
  ChildProcess child;
  ProgramRun run;
  if (!child.start(argv)) return run;
  // After a timeout the status stays -1 and the getters return what has arrived so far; the
  // destructor then kills the child.
  run.status = child.wait(timeout_ms);
  run.out = child.standard_output();
  run.err = child.standard_error();
  return run;
}

}  // namespace test_support
