/*
 * Polls, ends and describes child processes that each lead a process group. Ending sends SIGTERM
 * to every group, polls until all are empty or the grace time is over, then sends SIGKILL to what
 * remains and reaps the leaders. The reaped flag carries over between polling and ending, so a
 * collected leader is not waited for again.
 */
#include "suite/process_group.h"

#include <signal.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

namespace {

// How often a stopping group is looked at; stopping servers take milliseconds to seconds.
constexpr int STOP_POLL_MS = 5;

// Signal 0 only probes; any error but ESRCH counts as a group that still has members.
bool group_is_empty(pid_t group) { return kill(-group, 0) != 0 && errno == ESRCH; }

}  // namespace

bool poll_leader(ProcessGroup& group) {
  if (group.reaped) return true;
  int status = 0;
  pid_t done = waitpid(group.leader, &status, WNOHANG);
  if (done == group.leader) {
    group.reaped = true;
    group.status = status;
  } else if (done < 0 && errno == ECHILD) {
    group.reaped = true;
  }
  return group.reaped;
}

void end_process_groups(std::vector<ProcessGroup>& groups, int grace_ms) {
  for (const ProcessGroup& group : groups) kill(-group.leader, SIGTERM);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(grace_ms);
  for (;;) {
    bool all_done = true;
    for (ProcessGroup& group : groups) {
      // poll_leader stands first so that no leader goes unpolled: an unreaped zombie keeps its
      // group from being empty.
      all_done = poll_leader(group) && group_is_empty(group.leader) && all_done;
    }
    if (all_done || std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(STOP_POLL_MS));
  }
  for (ProcessGroup& group : groups) {
    if (!group_is_empty(group.leader)) kill(-group.leader, SIGKILL);
    if (group.reaped) continue;
    int status = 0;
    pid_t done = waitpid(group.leader, &status, 0);
    group.reaped = true;
    if (done == group.leader) group.status = status;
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
