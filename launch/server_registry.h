#pragma once
// ServerRegistry: the servers of a suite run that are alive right now, so that an interrupted run
// can stop them all and remove their temporary directories before the process ends.

#include <sys/types.h>

#include <functional>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <vector>

namespace launch {

class ServerRegistry {
 public:
  // What start made: the group leader's pid and the server's private directory (either may be
  // unset, -1 or "", when start failed half-way).
  struct Entry {
    pid_t leader = -1;
    std::string directory;
  };

  // Runs start and then registers what it filled in, so that stop_all finds every directory and
  // process that start made: stop_all waits for the starts under way, and none begins after it.
  // Starts from several threads run at the same time. Returns start's result; returns false
  // without calling start once stop_all has run.
  bool register_start(const std::function<bool(Entry&)>& start);
  // Forgets the process of the server led by leader (after its owner has stopped it); its
  // directory stays registered until unregister_directory, so that an interrupt in between still
  // removes it.
  void unregister(pid_t leader);
  // Forgets a directory (after its owner has removed it), with its process if that is still
  // registered.
  void unregister_directory(const std::string& directory);

  // Ends every registered server's process group (SIGTERM, grace_ms, SIGKILL) and removes every
  // registered directory; no server can be registered afterwards. Returns how many servers were
  // stopped. Safe to call from any thread while others use their servers.
  int stop_all(int grace_ms);

 private:
  std::shared_mutex start_gate_;  // held shared by each start, exclusively by stop_all
  std::mutex mutex_;              // guards closed_ and entries_
  bool closed_ = false;
  std::vector<Entry> entries_;
};

// Removes path and everything under it; errors are ignored (the caller has nothing left to do).
void remove_tree(const std::string& path);

}  // namespace launch
