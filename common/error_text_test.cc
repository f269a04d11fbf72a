/*
 * Compares the error texts with those of strerror, first in one thread and then in eight at once,
 * and checks what a Status holds on success and on failure.
 */
#include "common/error_text.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "common/status.h"

namespace {

TEST(ErrorText, MatchesTheSystemText) {
  EXPECT_EQ(common::error_text(ENOENT), std::string(std::strerror(ENOENT)));
  EXPECT_EQ(common::system_error("cannot read a", EACCES),
            std::string("cannot read a: ") + std::strerror(EACCES));
  errno = ENOSPC;
  EXPECT_EQ(common::system_error("cannot write b"),
            std::string("cannot write b: ") + std::strerror(ENOSPC));
  // An unknown number still gives a text with the number in it, not an empty line.
  EXPECT_NE(common::error_text(99999).find("99999"), std::string::npos);
}

TEST(ErrorText, GivesEachThreadItsOwnText) {
  // Both texts are copied before any thread starts, because strerror may reuse its buffer.
  const std::string enoent = std::strerror(ENOENT);
  const std::string eacces = std::strerror(EACCES);
  std::vector<std::thread> threads;
  std::vector<bool> right(8, true);
  for (size_t t = 0; t < right.size(); ++t) {
    // t is captured by value, since the loop goes on changing it while the threads run.
    threads.emplace_back([&, t] {
      for (int i = 0; i < 2000; ++i) {
        // Neighbouring threads ask for different errors at the same i: at i = 0 thread 0 takes
        // EACCES and thread 1 ENOENT, so a shared buffer would show up as a wrong text.
        const bool odd = (t + i) % 2 == 1;
        if (common::error_text(odd ? ENOENT : EACCES) != (odd ? enoent : eacces)) right[t] = false;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (size_t t = 0; t < right.size(); ++t) EXPECT_TRUE(right[t]) << "thread " << t;
}

TEST(Status, OkOrOneLine) {
  const common::Status ok;
  EXPECT_TRUE(ok.ok());
  EXPECT_EQ(ok.message(), "");
  const common::Status failed = common::Status::failure("cannot read x: No such file");
  EXPECT_FALSE(failed.ok());
  EXPECT_EQ(failed.message(), "cannot read x: No such file");
  // A failure always has a line to print.
  EXPECT_FALSE(common::Status::failure("").ok());
  EXPECT_EQ(common::Status::failure("").message(), "unknown error");
}

}  // namespace
