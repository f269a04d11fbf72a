#pragma once
// InterruptWatch: while it lives, SIGINT, SIGTERM and SIGHUP (a closed terminal) to the process
// stop every server of the run, remove their temporary directories and end the process with
// status 128 + the signal number.
// The signals are taken by a thread of its own (sigwait), so the cleanup is ordinary code rather
// than a signal handler.

#include <pthread.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>

#include "launch/server_registry.h"

namespace launch {

class InterruptWatch {
 public:
  // Blocks SIGINT, SIGTERM and SIGHUP in the calling thread and starts the watching thread.
  // Construct it before any other thread starts, so that every thread inherits the blocked mask and
  // the signals go to the watcher. registry must outlive this object; stop_grace_ms is the wait
  // between SIGTERM and SIGKILL for the servers' groups; program names the process in the one
  // line it prints ("PROGRAM: interrupted; N servers stopped").
  // before_exit, when set, runs on the watcher thread after the servers are stopped and before
  // the line is printed (a program's own cleanup: a file system to unmount, say).
  // before_stop, when set, runs on the watcher thread before the servers are stopped (a last
  // read from a server that is still up); it must return within a bounded time.
  InterruptWatch(ServerRegistry& registry, int stop_grace_ms,
                 std::string program = "conctest-suite", std::function<void()> before_exit = {},
                 std::function<void()> before_stop = {});
  // Stops the watcher and restores the signal mask it found.
  ~InterruptWatch();
  InterruptWatch(const InterruptWatch&) = delete;
  InterruptWatch& operator=(const InterruptWatch&) = delete;

 private:
  void watch();

  ServerRegistry& registry_;
  int stop_grace_ms_;
  std::string program_;
  std::function<void()> before_exit_;
  std::function<void()> before_stop_;
  sigset_t previous_mask_;
  std::atomic<bool> finishing_{false};
  std::thread thread_;
};

}  // namespace launch
