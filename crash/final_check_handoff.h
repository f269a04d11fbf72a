#pragma once
// FinalCheckHandoff: how an interrupt gets the final check made before the server is stopped.
// The interrupt watcher's thread asks and waits; the run's own thread, which alone talks to the
// server, answers between two cycles (the cycle under way is finished first) by making and
// printing the final check, and then leaves the process to the watcher.

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace crash {

class FinalCheckHandoff {
 public:
  // Watcher: asks for the final check and waits until it is answered, the cycles end, or limit
  // passes; returns at once when no cycles are running.
  void ask_and_wait(std::chrono::milliseconds limit);
  // Run: the cycles run from now on (true), or have ended (false).
  void set_running(bool running);
  // Run: true once the watcher asked.
  bool asked();
  // Run: the final check is printed.
  void answer();

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool running_ = false;
  bool asked_ = false;
  bool answered_ = false;
};

}  // namespace crash
