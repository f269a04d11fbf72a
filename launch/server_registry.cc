/*
 * Keeps a mutex-guarded list of running servers and their directories. A start holds the gate
 * shared while it makes a server and adds its entry; stop_all takes the gate exclusively, so it
 * sees completed starts, then closes the registry. Both take the gate before mutex_.
 */
#include "launch/server_registry.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "launch/process_group.h"

namespace launch {

bool ServerRegistry::register_start(const std::function<bool(Entry&)>& start) {
  std::shared_lock<std::shared_mutex> gate(start_gate_);
  {
    // mutex_ is released before start runs, so slow starts do not block each other; the shared
    // gate keeps closed_ from changing meanwhile.
    std::lock_guard<std::mutex> lock(mutex_);
    if (closed_) return false;
  }
  Entry entry;
  bool started = start(entry);
  std::lock_guard<std::mutex> lock(mutex_);
  // A failed start is registered too if it left a process or directory.
  if (entry.leader > 0 || !entry.directory.empty()) entries_.push_back(entry);
  return started;
}

void ServerRegistry::unregister(pid_t leader) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (Entry& entry : entries_) {
    if (entry.leader == leader) entry.leader = -1;
  }
  std::erase_if(entries_,
                [](const Entry& entry) { return entry.directory.empty() && entry.leader <= 0; });
}

void ServerRegistry::unregister_directory(const std::string& directory) {
  std::lock_guard<std::mutex> lock(mutex_);
  std::erase_if(entries_, [&](const Entry& entry) { return entry.directory == directory; });
}

int ServerRegistry::stop_all(int grace_ms) {
  std::unique_lock<std::shared_mutex> gate(start_gate_);
  std::lock_guard<std::mutex> lock(mutex_);
  closed_ = true;
  std::vector<ProcessGroup> groups;
  for (const Entry& entry : entries_) {
    if (entry.leader > 0) groups.push_back({entry.leader, false, 0});
  }
  end_process_groups(groups, grace_ms);
  for (const Entry& entry : entries_) {
    if (!entry.directory.empty()) remove_tree(entry.directory);
  }
  entries_.clear();
  // Entries with a directory but no process are not counted.
  return static_cast<int>(groups.size());
}

void remove_tree(const std::string& path) {
  std::error_code ignored;
  std::filesystem::remove_all(path, ignored);
}

}  // namespace launch
