#pragma once
// The clock behind the date-time columns: local wall-clock stamps "YYYY-MM-DD hh:mm:ss".
// The lowerCamel names (getDateTimestamp, getMicroseconds, makeInt) are the specified ones.

#include <cstdint>

namespace generator {

constexpr int DATETIME_SIZE = 19;  // characters of a stamp, not counting its NUL

class Clock {
 public:
  virtual ~Clock() = default;
  // Writes the current local date-time stamp and a NUL into now (DATETIME_SIZE + 1 bytes).
  virtual void getDateTimestamp(char* now) = 0;
  // The current wall-clock time in microseconds since the Unix epoch.
  virtual int64_t getMicroseconds() = 0;
};

// Clock over the operating system's wall clock. Stateless; safe to use from several threads.
class SystemClock : public Clock {
 public:
  void getDateTimestamp(char* now) override;
  int64_t getMicroseconds() override;
};

// Writes exactly count decimal digits of value (>= 0) at destination, zero-filled on the left, no
// NUL, and returns destination + count. Aborts if value has more than count digits. A helper of
// the clock module, declared here so that it can be tested.
char* makeInt(char* destination, int32_t value, int count);

}  // namespace generator
