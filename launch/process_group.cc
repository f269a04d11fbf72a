#include "launch/process_group.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

namespace launch {

namespace {

// How often a stopping group is looked at; stopping servers take a millisecond to seconds, and a
// look costs a few system calls.
constexpr auto STOP_POLL = std::chrono::milliseconds(1);

// Reaps every ended member of the group that is a child of this process (as this process is a
// subreaper, the members orphaned by the leader's end), and the leader if it has ended (with
// wait_for_leader: once it has ended). The leader is a member of its own group, so whichever
// waitpid collects it keeps its status: a leader that ends between two calls is never reaped
// without its status being recorded.
void reap_group(ProcessGroup& group, bool wait_for_leader) {
  auto reap_members = [&group] {
    int status = 0;
    pid_t done;
    while ((done = waitpid(-group.leader, &status, WNOHANG)) > 0) {
      if (done == group.leader && !group.reaped) {
        group.reaped = true;
        group.status = status;
      }
    }
  };
  reap_members();
  if (!group.reaped) {
    int status = 0;
    pid_t done;
    do {
      done = waitpid(group.leader, &status, wait_for_leader ? 0 : WNOHANG);
    } while (done < 0 && errno == EINTR);
    if (done == group.leader) {
      group.reaped = true;
      group.status = status;
      reap_members();
    } else if (done < 0 && errno == ECHILD) {
      group.reaped = true;  // reaped elsewhere
    }
  }
}

// True when the group has no process left (zombies of ours are reaped first).
bool group_is_empty(ProcessGroup& group) {
  reap_group(group, false);
  return kill(-group.leader, 0) != 0 && errno == ESRCH;
}

}  // namespace

void adopt_orphaned_descendants() { prctl(PR_SET_CHILD_SUBREAPER, 1); }

bool poll_leader(ProcessGroup& group) {
  if (!group.reaped) reap_group(group, false);
  return group.reaped;
}

void end_process_groups(std::vector<ProcessGroup>& groups, int grace_ms) {
  for (const ProcessGroup& group : groups) {
    kill(-group.leader, SIGTERM);
    if (!group.reaped) kill(group.leader, SIGTERM);  // also a leader that left its group
  }
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(grace_ms);
  for (;;) {
    bool all_done = true;
    for (ProcessGroup& group : groups) {
      all_done = group_is_empty(group) && group.reaped && all_done;
    }
    if (all_done || std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(STOP_POLL);
  }
  for (ProcessGroup& group : groups) {
    if (!group_is_empty(group)) kill(-group.leader, SIGKILL);
    if (!group.reaped) kill(group.leader, SIGKILL);  // also a leader that left its group
    reap_group(group, true);
  }
}

std::string describe_wait_status(int status) {
  if (WIFEXITED(status)) return "exit status " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) {
    int signal_number = WTERMSIG(status);
    const char* name = sigabbrev_np(signal_number);
    return "killed by signal " + std::to_string(signal_number) +
           (name != nullptr ? std::string(" (SIG") + name + ")" : std::string());
  }
  return "wait status " + std::to_string(status);
}

}  // namespace launch
