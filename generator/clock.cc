// The checks in this file guard the clock and must hold in every build type.
#undef NDEBUG
#include "generator/clock.h"

#include <sys/time.h>

#include <cassert>
#include <cstring>
#include <ctime>

namespace generator {

namespace {

// The stamp of the last second this thread converted. Every call still reads the clock; only the
// conversion to local time, which takes a process-wide lock, is done once per second and thread.
struct StampCache {
  time_t second = -1;
  char text[DATETIME_SIZE + 1] = {};
};
thread_local StampCache stamp_cache;

}  // namespace

char* makeInt(char* destination, int32_t value, int count) {
  char* end = destination + count;
  char* position = end;
  for (int i = 0; i < count; ++i) {
    *--position = static_cast<char>('0' + value % 10);
    value /= 10;
  }
  assert(value == 0);
  return end;
}

void SystemClock::getDateTimestamp(char* now) {
  time_t seconds_since_epoch = time(nullptr);
  assert(seconds_since_epoch != -1);
  if (seconds_since_epoch == stamp_cache.second) {
    std::memcpy(now, stamp_cache.text, DATETIME_SIZE + 1);
    return;
  }
  struct tm local_calendar;
  struct tm* result = localtime_r(&seconds_since_epoch, &local_calendar);
  assert(result == &local_calendar);
  char* next = now;
  next = makeInt(next, local_calendar.tm_year + 1900, 4);
  *next++ = '-';
  next = makeInt(next, local_calendar.tm_mon + 1, 2);
  *next++ = '-';
  next = makeInt(next, local_calendar.tm_mday, 2);
  *next++ = ' ';
  next = makeInt(next, local_calendar.tm_hour, 2);
  *next++ = ':';
  next = makeInt(next, local_calendar.tm_min, 2);
  *next++ = ':';
  next = makeInt(next, local_calendar.tm_sec, 2);
  *next = '\0';
  assert(next == now + DATETIME_SIZE);
  std::memcpy(stamp_cache.text, now, DATETIME_SIZE + 1);
  stamp_cache.second = seconds_since_epoch;
}

int64_t SystemClock::getMicroseconds() {
  struct timeval time_value;
  int error = gettimeofday(&time_value, nullptr);
  assert(error == 0);
  return static_cast<int64_t>(time_value.tv_sec) * 1000000 + time_value.tv_usec;
}

}  // namespace generator
