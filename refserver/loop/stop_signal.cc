/*
 * A signal reaches the rest of the process through two globals: the handler sets the flag that
 * stop_requested() reads, then writes to the pipe whose read end wakes a poll.
 */
#include "refserver/loop/stop_signal.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>

namespace refserver {
namespace {

int stop_write_fd = -1;

// Set from the signal handler, so it must be lock-free to be safe there.
std::atomic<bool> stop_flag{false};
static_assert(std::atomic<bool>::is_always_lock_free);

void on_stop_signal(int) {
  stop_flag.store(true, std::memory_order_relaxed);
  // write() may change errno, which the interrupted code may be about to read.
  const int saved_errno = errno;
  const char byte = 1;
  [[maybe_unused]] const ssize_t written = write(stop_write_fd, &byte, 1);
  errno = saved_errno;
}

}  // namespace

common::Status StopSignal::install() {
  const common::Status failed =
      common::Status::failure("cannot install the SIGINT, SIGTERM and SIGHUP handlers");
  int fds[2];
  // Non-blocking, so that the handler cannot hang on a full pipe; one unread byte already keeps
  // the read end readable.
  if (pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0) return failed;
  read_fd_ = fds[0];
  stop_write_fd = fds[1];
  struct sigaction action {};
  action.sa_handler = on_stop_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  if (sigaction(SIGINT, &action, nullptr) != 0 || sigaction(SIGTERM, &action, nullptr) != 0 ||
      sigaction(SIGHUP, &action, nullptr) != 0) {
    return failed;
  }
  std::signal(SIGPIPE, SIG_IGN);
  return common::Status();
}

bool stop_requested() { return stop_flag.load(std::memory_order_relaxed); }

}  // namespace refserver
