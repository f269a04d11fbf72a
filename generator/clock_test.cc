#include "generator/clock.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <regex>
#include <string>

namespace generator {

namespace {

TEST(MakeInt, WritesFixedWidthZeroFilledDigits) {
  const struct {
    int value;
    int count;
    const char* expected;
  } cases[] = {{7, 2, "07"}, {2021, 4, "2021"}, {0, 2, "00"}, {59, 2, "59"}};
  for (const auto& c : cases) {
    char buffer[8];
    std::memset(buffer, 'x', sizeof buffer);
    char* end = makeInt(buffer, c.value, c.count);
    EXPECT_EQ(end, buffer + c.count);
    EXPECT_EQ(std::string(buffer, end), c.expected);
    EXPECT_EQ(buffer[c.count], 'x') << "no NUL is written";
  }
}

// Holds in every build type: the checks are not compiled out with NDEBUG.
TEST(MakeIntDeathTest, AbortsWhenTheValueHasTooManyDigits) {
  char buffer[4];
  EXPECT_DEATH(makeInt(buffer, 123, 2), "clock.cc.*makeInt.*Assertion `value == 0' failed");
}

std::string local_stamp(time_t seconds) {
  struct tm calendar;
  localtime_r(&seconds, &calendar);
  char text[32];
  strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &calendar);
  return text;
}

TEST(SystemClock, StampIsTheLocalTimeOfTheCurrentSecond) {
  SystemClock clock;
  for (int attempt = 0; attempt < 5; ++attempt) {
    time_t before = time(nullptr);
    char now[DATETIME_SIZE + 2];
    std::memset(now, 'x', sizeof now);
    clock.getDateTimestamp(now);
    time_t after = time(nullptr);
    if (before != after) continue;  // the second turned during the call
    EXPECT_EQ(now[DATETIME_SIZE], '\0');
    EXPECT_EQ(now[DATETIME_SIZE + 1], 'x');
    EXPECT_EQ(std::string(now), local_stamp(before));
    EXPECT_TRUE(std::regex_match(now, std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)")));
    return;
  }
  FAIL() << "the clock kept turning its second";
}

TEST(SystemClock, StampFollowsTheTimeZone) {
  SystemClock clock;
  const char* saved = getenv("TZ");
  std::string saved_tz = saved ? saved : "";
  char utc[DATETIME_SIZE + 1], plus_ten[DATETIME_SIZE + 1];
  for (int attempt = 0; attempt < 5; ++attempt) {
    time_t before = time(nullptr);
    setenv("TZ", "UTC0", 1);
    tzset();
    clock.getDateTimestamp(utc);
    setenv("TZ", "XYZ-10", 1);
    tzset();
    // Wait for the next second, which the clock converts afresh.
    while (time(nullptr) == before) {
    }
    time_t second = time(nullptr);
    clock.getDateTimestamp(plus_ten);
    if (time(nullptr) != second) continue;
    EXPECT_EQ(std::string(plus_ten), local_stamp(second));
    EXPECT_NE(std::string(utc).substr(11, 2), std::string(plus_ten).substr(11, 2));
    break;
  }
  if (saved) {
    setenv("TZ", saved_tz.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
}

// Microseconds of the wall clock (CLOCK_REALTIME), read the way the test reads it.
int64_t wall_clock_microseconds() {
  timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

// The reading lies between two readings of the same clock taken around it. time() is no yardstick
// here: it reads a coarse copy of that clock, which can lag a tick behind near a second's turn.
TEST(SystemClock, MicrosecondsFollowTheWallClock) {
  SystemClock clock;
  for (int i = 0; i < 1000; ++i) {
    int64_t before = wall_clock_microseconds();
    int64_t micros = clock.getMicroseconds();
    int64_t after = wall_clock_microseconds();
    ASSERT_LE(before, micros);
    ASSERT_LE(micros, after);
  }
}

}  // namespace

}  // namespace generator
