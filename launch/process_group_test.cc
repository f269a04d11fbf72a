#include "launch/process_group.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <vector>

#include "testsupport/process_state.h"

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

// Two groups stopped together: one whose leader ends at SIGTERM but leaves a member that ignores
// it, and one that ends at once. The first leader's end does not end the wait for its member,
// which is sent SIGKILL when the grace time is over; both leaders keep their statuses.
TEST(ProcessGroupTest, AMemberThatOutlivesItsLeaderIsKilledAfterTheGrace) {
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  std::vector<ProcessGroup> groups(2);
  groups[0].leader = fork();
  if (groups[0].leader == 0) {
    setpgid(0, 0);
    if (fork() == 0) {
      signal(SIGTERM, SIG_IGN);
      pid_t self = getpid();
      (void)!write(ready[1], &self, sizeof self);
      for (;;) pause();
    }
    pause();
    _exit(0);
  }
  ASSERT_GT(groups[0].leader, 0);
  setpgid(groups[0].leader, groups[0].leader);
  pid_t member = -1;
  ASSERT_EQ(read(ready[0], &member, sizeof member), static_cast<ssize_t>(sizeof member));
  close(ready[0]);
  close(ready[1]);
  groups[1].leader = start_leader(UNTIL_A_SIGNAL);
  ASSERT_GT(groups[1].leader, 0);
  adopt_orphaned_descendants();
  auto started = std::chrono::steady_clock::now();
  end_process_groups(groups, 200);
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(200))
      << "the member was waited for until the grace was over";
  for (const ProcessGroup& group : groups) {
    EXPECT_TRUE(group.reaped);
    EXPECT_EQ(describe_wait_status(group.status).rfind("killed by signal 15", 0), 0u)
        << describe_wait_status(group.status);
  }
  // SIGKILL is sent, not waited for: the member is gone soon after.
  for (int waited_ms = 0; !test_support::process_is_gone(member) && waited_ms < 10000;
       ++waited_ms) {
    usleep(1000);
  }
  EXPECT_TRUE(test_support::process_is_gone(member));
  waitpid(member, nullptr, 0);
}

}  // namespace
}  // namespace launch
