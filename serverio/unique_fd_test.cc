#include "serverio/unique_fd.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <utility>

namespace serverio {
namespace {

// Only EBADF counts as closed; errno is looked at only when fcntl has failed, so a stale value
// does no harm.
bool is_open(int fd) { return fcntl(fd, F_GETFD) != -1 || errno != EBADF; }

// A fresh descriptor of the test's own, to hand to a UniqueFd.
int open_null() { return open("/dev/null", O_RDONLY | O_CLOEXEC); }

TEST(UniqueFdTest, ClosesItsDescriptorAtTheEndOfItsScope) {
  int raw = open_null();
  ASSERT_GE(raw, 0);
  {
    UniqueFd fd(raw);
    EXPECT_TRUE(fd.valid());
    EXPECT_EQ(fd.get(), raw);
    EXPECT_TRUE(is_open(raw));
  }
  EXPECT_FALSE(is_open(raw));
}

TEST(UniqueFdTest, NegativeValuesHoldNothing) {
  UniqueFd empty;
  EXPECT_FALSE(empty.valid());
  EXPECT_EQ(empty.get(), -1);
  UniqueFd failed(-5);  // what a failed system call hands over
  EXPECT_FALSE(failed.valid());
  EXPECT_EQ(failed.get(), -1);
}

TEST(UniqueFdTest, MovingHandsOverOwnershipAndClosesWhatWasHeld) {
  int first = open_null();
  // Opened while first is still open, so the two numbers differ and is_open can tell which one was
  // closed.
  int second = open_null();
  ASSERT_GE(first, 0);
  ASSERT_GE(second, 0);
  UniqueFd a(first);
  UniqueFd b(std::move(a));
  EXPECT_FALSE(a.valid());
  EXPECT_EQ(b.get(), first);
  UniqueFd c(second);
  c = std::move(b);  // second is closed, first now belongs to c
  EXPECT_FALSE(is_open(second));
  EXPECT_FALSE(b.valid());
  EXPECT_EQ(c.get(), first);
  EXPECT_TRUE(is_open(first));
  c = std::move(c);  // self-move keeps the descriptor
  EXPECT_EQ(c.get(), first);
  EXPECT_TRUE(is_open(first));
}

TEST(UniqueFdTest, ReleaseKeepsTheDescriptorOpenAndResetClosesIt) {
  int raw = open_null();
  ASSERT_GE(raw, 0);
  UniqueFd fd(raw);
  EXPECT_EQ(fd.release(), raw);
  EXPECT_FALSE(fd.valid());
  EXPECT_TRUE(is_open(raw));
  // After release nobody owns raw; handing it back lets the next reset close it.
  fd.reset(raw);
  EXPECT_EQ(fd.get(), raw);
  fd.reset();
  EXPECT_FALSE(fd.valid());
  EXPECT_FALSE(is_open(raw));
}

TEST(UniqueFdTest, MakePipeGivesTwoCloseOnExecEndsWithTheFlagsAsked) {
  common::Result<Pipe> pipe = make_pipe(O_NONBLOCK);
  ASSERT_TRUE(pipe.ok()) << pipe.status().message();
  UniqueFd read_end = std::move(pipe->read_end);
  UniqueFd write_end = std::move(pipe->write_end);
  for (int fd : {read_end.get(), write_end.get()}) {
    EXPECT_NE(fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
    EXPECT_NE(fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
  }
  char byte = 'x';
  ASSERT_EQ(write(write_end.get(), &byte, 1), 1);
  char got = 0;
  EXPECT_EQ(read(read_end.get(), &got, 1), 1);
  EXPECT_EQ(got, 'x');
  EXPECT_EQ(read(read_end.get(), &got, 1), -1);  // empty and non-blocking
  EXPECT_EQ(errno, EAGAIN);
}

// In a child of a death test: makes a pipe with only descriptors 0 to 2 allowed, prints the
// failure's line and whether its error number is EMFILE, and exits 0 when the pipe failed.
void make_pipe_without_descriptors_left() {
  rlimit only_three{};
  only_three.rlim_cur = only_three.rlim_max = 3;
  if (setrlimit(RLIMIT_NOFILE, &only_three) != 0) _exit(2);
  common::Result<Pipe> pipe = make_pipe();
  std::fprintf(stderr, "%s, EMFILE %s\n", pipe.status().message().c_str(),
               pipe.status().error_number() == EMFILE ? "yes" : "no");
  _exit(pipe.ok() ? 1 : 0);
}

// With no descriptor left, the pipe's failure says so and carries the system's error number.
TEST(UniqueFdDeathTest, MakePipeFailsWithTheSystemsReasonWhenNoDescriptorIsLeft) {
  EXPECT_EXIT(make_pipe_without_descriptors_left(), ::testing::ExitedWithCode(0),
              "cannot make a pipe: Too many open files, EMFILE yes");
}

}  // namespace
}  // namespace serverio
