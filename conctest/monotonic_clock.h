#pragma once
// The monotonic clock that the run's deadlines and time-outs are measured on.

#include <chrono>
#include <cstdint>

// Milliseconds and microseconds on the steady clock, from an arbitrary fixed start.
inline int64_t now_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}
inline int64_t now_us() {
  using namespace std::chrono;
  return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}
