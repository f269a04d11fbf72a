#include "launch/process_group.h"

#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

namespace launch {

namespace {

// How often a stopping group is looked at once its leader has ended (or when the leader cannot
// be watched); stopping servers take a millisecond to seconds, and a look costs a few system
// calls.
constexpr auto STOP_POLL = std::chrono::milliseconds(1);
// The longest wait for a watched leader's end between two looks at the groups: a bound on what a
// watch that never fires could cost (a leader reaped elsewhere and its pid taken by another).
constexpr int WATCH_LIMIT_MS = 10;

// A descriptor that becomes readable once pid has ended, or -1 where the kernel offers none.
int watch_end_of(pid_t pid) {
#ifdef SYS_pidfd_open
  return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
#else
  (void)pid;
  return -1;
#endif
}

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
  // The leaders still running are watched, so that the usual stop, a server that ends on
  // SIGTERM with nothing of its own left, is seen the moment it ends rather than at a next look.
  // watches[i] is groups[i]'s leader's, or -1: not watched, or seen ended.
  std::vector<int> watches;
  for (const ProcessGroup& group : groups) {
    watches.push_back(group.reaped ? -1 : watch_end_of(group.leader));
  }
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(grace_ms);
  for (;;) {
    bool all_done = true;
    bool unwatched_left = false;  // a group not done whose end no watch will show
    std::vector<pollfd> running;
    for (size_t i = 0; i < groups.size(); ++i) {
      bool done = group_is_empty(groups[i]) && groups[i].reaped;
      all_done = done && all_done;
      if (done) continue;
      if (watches[i] >= 0) {
        running.push_back({watches[i], POLLIN, 0});
      } else {
        unwatched_left = true;
      }
    }
    auto now = std::chrono::steady_clock::now();
    if (all_done || now >= deadline) break;
    if (running.empty()) {
      std::this_thread::sleep_for(STOP_POLL);
      continue;
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count() + 1;
    int limit = unwatched_left ? static_cast<int>(STOP_POLL.count()) : WATCH_LIMIT_MS;
    int timeout = static_cast<int>(std::min<long long>(left, limit));
    if (poll(running.data(), running.size(), timeout) > 0) {
      // A leader seen ended is not watched again: its group's other members, if any, are looked
      // at every STOP_POLL from now on.
      for (const pollfd& watch : running) {
        if (watch.revents == 0) continue;
        for (int& fd : watches) {
          if (fd == watch.fd) {
            close(fd);
            fd = -1;
          }
        }
      }
    }
  }
  for (int fd : watches) {
    if (fd >= 0) close(fd);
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
