/*
 * Turns an interrupt into an orderly stop of the servers. The constructor blocks the signals and
 * starts a thread that sleeps in sigwait; the destructor wakes and joins it, then puts the old
 * mask back. On a real interrupt the thread runs the cleanup and ends the process itself, so
 * watch() returns only when the destructor asks.
 */
#include "launch/interrupt_watch.h"

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <utility>

namespace launch {

namespace {

// SIGUSR1 only wakes the watcher when the watch ends; it is blocked like the others.
sigset_t watched_signals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGHUP);
  sigaddset(&set, SIGUSR1);
  return set;
}

}  // namespace

InterruptWatch::InterruptWatch(ServerRegistry& registry, int stop_grace_ms, std::string program,
                               std::function<void()> before_exit, std::function<void()> before_stop)
    : registry_(registry),
      stop_grace_ms_(stop_grace_ms),
      program_(std::move(program)),
      before_exit_(std::move(before_exit)),
      before_stop_(std::move(before_stop)) {
  sigset_t set = watched_signals();
  // Blocked before the thread starts, which inherits the mask: sigwait needs its signals blocked.
  pthread_sigmask(SIG_BLOCK, &set, &previous_mask_);
  thread_ = std::thread([this] { watch(); });
}

InterruptWatch::~InterruptWatch() {
  // Set before the signal is sent; otherwise the watcher could wake, see false and wait again, and
  // the join would hang.
  finishing_ = true;
  pthread_kill(thread_.native_handle(), SIGUSR1);
  thread_.join();
  pthread_sigmask(SIG_SETMASK, &previous_mask_, nullptr);
}

void InterruptWatch::watch() {
  sigset_t set = watched_signals();
  int signal_number = 0;
  for (;;) {
    if (sigwait(&set, &signal_number) != 0) continue;
    if (signal_number != SIGUSR1) break;
    if (finishing_) return;  // else a stray SIGUSR1 from outside: keep watching
  }
  if (before_stop_) before_stop_();
  int stopped = registry_.stop_all(stop_grace_ms_);
  if (before_exit_) before_exit_();
  std::fflush(stdout);
  std::string message = program_ + ": interrupted; " + std::to_string(stopped) +
                        (stopped == 1 ? " server" : " servers") + " stopped\n";
  std::fputs(message.c_str(), stderr);
  std::fflush(stderr);
  // SIGINT (2) gives 130. _exit flushes no stdio buffers, hence the flushes above.
  _exit(128 + signal_number);
}

}  // namespace launch
