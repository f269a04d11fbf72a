#pragma once
// RunClock: the time a run's terminals and its progress lines go by, injected so that the
// terminal loop runs on a fake clock in tests: the time now, and a sleep that the end of the run
// cuts short.

namespace tpcc {

class RunClock {
 public:
  virtual ~RunClock() = default;
  // Seconds since the start of the measured period: negative during the warm-up.
  virtual double now_s() = 0;
  // Sleeps for seconds, or until the run is stopped; false when it was stopped (before or during
  // the sleep).
  virtual bool sleep(double seconds) = 0;
  // True once the run is stopped.
  virtual bool stopped() = 0;
};

}  // namespace tpcc
