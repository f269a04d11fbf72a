#pragma once
// Ending process groups: the servers that conctest and conctest-suite start each lead a group of
// their own, so that a shell command's children are stopped with it.

#include <sys/types.h>

#include <string>
#include <vector>

namespace launch {

// A group to end: its leader (a child of this process, pid == group id) and what became of it.
struct ProcessGroup {
  pid_t leader = -1;
  bool reaped = false;  // the leader's status has been collected (here or elsewhere)
  int status = 0;       // the leader's wait status, when it was collected here
};

// Sends SIGTERM to every group, waits up to grace_ms until each leader is reaped and each group
// has no process left, then sends SIGKILL to the groups still there and reaps their leaders.
// A leader already reaped by another thread (waitpid fails with ECHILD) counts as reaped.
// Ended members that are children of this process are reaped on the way.
void end_process_groups(std::vector<ProcessGroup>& groups, int grace_ms);

// Makes this process the reaper of its orphaned descendants (Linux's child subreaper), so that a
// server's children that outlive it can be reaped here and their group be seen empty, even where
// process 1 does not reap. Call before starting servers; idempotent.
void adopt_orphaned_descendants();

// Collects the leader's status if it has ended, without waiting; true when it is reaped.
bool poll_leader(ProcessGroup& group);

// "exit status N" or "killed by signal N (SIGNAME)", for a wait status.
std::string describe_wait_status(int status);

}  // namespace launch
