#pragma once
// InterruptWatch: while it lives, SIGINT, SIGTERM and SIGHUP (a closed terminal) to the suite stop
// every server of the run, remove their temporary directories and end the process with status
// 128 + the signal number.
// The signals are taken by a thread of its own (sigwait), so the cleanup is ordinary code rather
// than a signal handler.

#include <pthread.h>

#include <atomic>
#include <thread>

#include "suite/server_registry.h"

class InterruptWatch {
 public:
  // Blocks SIGINT, SIGTERM and SIGHUP in the calling thread and starts the watching thread.
  // Construct it before any other thread starts, so that every thread inherits the blocked mask and
  // the signals go to the watcher. registry must outlive this object; stop_grace_ms is the wait
  // between SIGTERM and SIGKILL for the servers' groups.
  InterruptWatch(ServerRegistry& registry, int stop_grace_ms);
  // Stops the watcher and restores the signal mask it found.
  ~InterruptWatch();
  InterruptWatch(const InterruptWatch&) = delete;
  InterruptWatch& operator=(const InterruptWatch&) = delete;

 private:
  void watch();

  ServerRegistry& registry_;
  int stop_grace_ms_;
  sigset_t previous_mask_;
  std::atomic<bool> finishing_{false};
  std::thread thread_;
};
