// process_is_gone on a child of the test while it runs, once it has ended but is not reaped, and
// once it has been reaped.
#include "testsupport/process_state.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace test_support {
namespace {

TEST(ProcessStateTest, ARunningProcessIsThereAnEndedOneIsGoneReapedOrNot) {
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    char byte;
    close(ready[1]);
    (void)read(ready[0], &byte, 1);  // ends when the test closes the write end
    _exit(0);
  }
  close(ready[0]);
  EXPECT_FALSE(process_is_gone(pid));

  close(ready[1]);
  siginfo_t info{};
  ASSERT_EQ(waitid(P_PID, pid, &info, WEXITED | WNOWAIT), 0);  // ended, still a zombie
  EXPECT_TRUE(process_is_gone(pid));

  ASSERT_EQ(waitpid(pid, nullptr, 0), pid);
  EXPECT_TRUE(process_is_gone(pid));
}

}  // namespace
}  // namespace test_support
