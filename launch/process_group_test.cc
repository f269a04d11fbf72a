#include "launch/process_group.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

namespace launch {
namespace {

constexpr int UNTIL_A_SIGNAL = -1;

// A child of this process leading a group of its own, that ends with status 4 after sleep_us
// (UNTIL_A_SIGNAL: that waits for a signal).
pid_t start_leader(int sleep_us) {
  pid_t pid = fork();
  if (pid == 0) {
    setpgid(0, 0);
    if (sleep_us == UNTIL_A_SIGNAL) pause();
    if (sleep_us > 0) usleep(static_cast<useconds_t>(sleep_us));
    _exit(4);
  }
  if (pid > 0) setpgid(pid, pid);  // also here, so the group exists whoever runs first
  return pid;
}

TEST(ProcessGroupTest, ALeaderThatHasEndedIsReapedWithItsStatus) {
  ProcessGroup group;
  group.leader = start_leader(0);
  ASSERT_GT(group.leader, 0);
  siginfo_t info{};
  ASSERT_EQ(waitid(P_PID, group.leader, &info, WEXITED | WNOWAIT), 0);  // ended, not reaped
  EXPECT_TRUE(poll_leader(group));
  EXPECT_EQ(describe_wait_status(group.status), "exit status 4");
}

// The leader ends while it is being polled: whichever wait collects it, its status is kept.
TEST(ProcessGroupTest, ALeaderThatEndsWhilePolledKeepsItsStatus) {
  for (int round = 0; round < 50; ++round) {
    ProcessGroup group;
    group.leader = start_leader(200);
    ASSERT_GT(group.leader, 0);
    while (!poll_leader(group)) {
    }
    EXPECT_EQ(describe_wait_status(group.status), "exit status 4") << "round " << round;
  }
}

TEST(ProcessGroupTest, EndingAGroupReapsItsLeader) {
  std::vector<ProcessGroup> groups(1);
  groups[0].leader = start_leader(UNTIL_A_SIGNAL);
  ASSERT_GT(groups[0].leader, 0);
  end_process_groups(groups, 5000);
  EXPECT_TRUE(groups[0].reaped);
  EXPECT_EQ(describe_wait_status(groups[0].status).rfind("killed by signal 15", 0), 0u)
      << describe_wait_status(groups[0].status);
}

}  // namespace
}  // namespace launch
