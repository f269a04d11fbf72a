#pragma once
// The monotonic clock that the run's deadlines and time-outs are measured on, and RunClock, the
// seam through which the run engine reads it (a test gives the engine a fake one).

#include <chrono>
#include <cstdint>

namespace dbclient {

// Microseconds on the steady clock, from an arbitrary fixed start.
inline int64_t now_us() {
  using namespace std::chrono;
  return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

// A monotonic clock in microseconds. The engine measures every deadline on the clock of its
// transport (client/session_transport.h), so that the clock and the waits that pass time agree.
class RunClock {
 public:
  virtual ~RunClock() = default;
  virtual int64_t now_us() const = 0;
};

// The steady clock as a RunClock; one shared object, safe in several threads at once.
class SteadyClock : public RunClock {
 public:
  int64_t now_us() const override { return dbclient::now_us(); }
  static const SteadyClock& instance() {
    static const SteadyClock clock;
    return clock;
  }
};

}  // namespace dbclient
