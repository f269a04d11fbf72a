/*
 * Models a file tree in memory that can lose what was not synced. Each node has a current and a
 * durable version: operations change the current one, sync, sync_all and synchronous writes carry
 * it over to the durable one, and power_cut puts the durable one back. Names belong to the
 * directory and bytes to the file, so each must be synced for both to survive. Nodes are found by
 * number, and paths are turned into numbers by resolve and parent_of. Failures are returned as
 * negative errno values.
 */
#include "crash/power/durability_model.h"

#include <cerrno>
#include <set>

namespace crash {

// The root must exist from the start: resolve begins every walk there and looks it up with at(),
// which throws for an unknown number.
DurabilityModel::DurabilityModel() {
  Node root;
  root.directory = true;
  root.mode = 0755;
  nodes_[ROOT] = root;
}

const DurabilityModel::Node* DurabilityModel::node(Ino ino) const {
  auto found = nodes_.find(ino);
  return found == nodes_.end() ? nullptr : &found->second;
}

// An unknown number gives an empty list, the same as an empty directory.
std::vector<std::string> DurabilityModel::list(Ino ino) const {
  std::vector<std::string> names;
  const Node* directory = node(ino);
  if (directory == nullptr) return names;
  for (const auto& [name, child] : directory->entries) names.push_back(name);
  return names;
}

// Runs of slashes count as one and a trailing one is ignored, so "/a//b/" leads to the same node
// as "/a/b", and "" or "/" to the root. On failure ino is left at the last node reached.
int DurabilityModel::resolve(const std::string& path, Ino& ino) const {
  ino = ROOT;
  size_t at = 0;
  while (at < path.size()) {
    while (at < path.size() && path[at] == '/') ++at;
    if (at == path.size()) break;
    size_t end = path.find('/', at);
    if (end == std::string::npos) end = path.size();
    const Node& current = nodes_.at(ino);
    if (!current.directory) return -ENOTDIR;
    auto found = current.entries.find(path.substr(at, end - at));
    if (found == current.entries.end()) return -ENOENT;
    ino = found->second;
    at = end;
  }
  return 0;
}

int DurabilityModel::parent_of(const std::string& path, Ino& parent, std::string& name) const {
  size_t end = path.find_last_not_of('/');
  if (end == std::string::npos) return -EINVAL;  // the root has no parent
  size_t slash = path.rfind('/', end);
  // For "/a/b/", end is 3 and slash is 2, which gives the name "b" and the parent "/a/". Without a
  // slash, npos + 1 wraps to 0 and the length to end + 1, so the whole name is taken.
  name = path.substr(slash + 1, end - slash);
  int found = resolve(slash == std::string::npos ? "/" : path.substr(0, slash + 1), parent);
  if (found != 0) return found;
  return nodes_.at(parent).directory ? 0 : -ENOTDIR;
}

int DurabilityModel::create(const std::string& path, mode_t mode, bool directory, Ino& ino) {
  Ino parent;
  std::string name;
  int found = parent_of(path, parent, name);
  if (found != 0) return found;
  Node& dir = nodes_.at(parent);
  if (dir.entries.count(name)) return -EEXIST;
  ino = next_ino_++;
  Node made;
  made.directory = directory;
  made.mode = mode;
  nodes_[ino] = made;
  // Enters only the current version. If power is cut before the parent is synced, the name is
  // gone; if the parent was synced but the file was not, an empty file remains.
  nodes_.at(parent).entries[name] = ino;
  return 0;
}

int DurabilityModel::remove(const std::string& path, bool directory) {
  Ino parent, ino;
  std::string name;
  int found = parent_of(path, parent, name);
  if (found == 0) found = resolve(path, ino);
  if (found != 0) return found;
  const Node& target = nodes_.at(ino);
  if (directory && !target.directory) return -ENOTDIR;
  if (!directory && target.directory) return -EISDIR;
  if (directory && !target.entries.empty()) return -ENOTEMPTY;
  // Only the name goes. The node stays, so its number can still be read and written, and a power
  // cut before the parent is synced can bring the name back.
  nodes_.at(parent).entries.erase(name);
  return 0;
}

int DurabilityModel::rename(const std::string& from, const std::string& to) {
  Ino from_parent, to_parent, ino;
  std::string from_name, to_name;
  int found = parent_of(from, from_parent, from_name);
  if (found == 0) found = resolve(from, ino);
  if (found == 0) found = parent_of(to, to_parent, to_name);
  if (found != 0) return found;
  Node& destination = nodes_.at(to_parent);
  auto replaced = destination.entries.find(to_name);
  if (replaced != destination.entries.end()) {
    // Without this, renaming a directory with entries onto itself would fail with -ENOTEMPTY
    // below.
    if (replaced->second == ino) return 0;
    const Node& old = nodes_.at(replaced->second);
    if (old.directory && !nodes_.at(ino).directory) return -EISDIR;
    if (!old.directory && nodes_.at(ino).directory) return -ENOTDIR;
    if (old.directory && !old.entries.empty()) return -ENOTEMPTY;
  }
  // Each parent becomes durable on its own. After a move between two directories, a cut with only
  // the new parent synced leaves both names, and with only the old one synced leaves neither.
  nodes_.at(from_parent).entries.erase(from_name);
  nodes_.at(to_parent).entries[to_name] = ino;
  return 0;
}

int DurabilityModel::write(Ino ino, off_t offset, const char* bytes, size_t size,
                           bool synchronous) {
  auto found = nodes_.find(ino);
  if (found == nodes_.end()) return -ENOENT;
  Node& file = found->second;
  if (file.directory) return -EISDIR;
  if (offset < 0) return -EINVAL;
  size_t at = static_cast<size_t>(offset);
  // A write past the end fills the gap with zeros: 2 bytes at offset 5 of a 3-byte file make it 7
  // bytes long.
  if (file.data.size() < at + size) file.data.resize(at + size, '\0');
  file.data.replace(at, size, bytes, size);
  // Only the range just written becomes durable; earlier unsynced writes to the same file can
  // still be lost.
  if (synchronous) {
    if (file.durable_data.size() < at + size) file.durable_data.resize(at + size, '\0');
    file.durable_data.replace(at, size, bytes, size);
  }
  return static_cast<int>(size);
}

int DurabilityModel::read(Ino ino, off_t offset, size_t size, std::string& bytes) const {
  const Node* file = node(ino);
  if (file == nullptr) return -ENOENT;
  if (file->directory) return -EISDIR;
  bytes.clear();
  if (offset < 0) return -EINVAL;
  // A read at or past the end returns 0 with bytes empty, and one that crosses it is cut short: 4
  // bytes from offset 8 of a 10-byte file give 2.
  if (static_cast<size_t>(offset) < file->data.size()) {
    bytes = file->data.substr(static_cast<size_t>(offset), size);
  }
  return static_cast<int>(bytes.size());
}

int DurabilityModel::truncate(Ino ino, off_t size) {
  auto found = nodes_.find(ino);
  if (found == nodes_.end()) return -ENOENT;
  if (found->second.directory) return -EISDIR;
  if (size < 0) return -EINVAL;
  // The durable bytes keep their old length, so a cut before the next sync brings the removed tail
  // back.
  found->second.data.resize(static_cast<size_t>(size), '\0');
  return 0;
}

int DurabilityModel::set_mode(Ino ino, mode_t mode) {
  auto found = nodes_.find(ino);
  if (found == nodes_.end()) return -ENOENT;
  // The mode has a single version, so a change survives a power cut without a sync.
  found->second.mode = mode;
  return 0;
}

int DurabilityModel::sync(Ino ino) {
  auto found = nodes_.find(ino);
  if (found == nodes_.end()) return -ENOENT;
  Node& target = found->second;
  if (target.directory) {
    // Syncing a directory saves its names, not the contents of the files they lead to.
    target.durable_entries = target.entries;
  } else {
    target.durable_data = target.data;
  }
  return 0;
}

void DurabilityModel::sync_all() {
  for (auto& [ino, target] : nodes_) {
    // Copies both kinds without asking which the node is: a file has no entries and a directory no
    // data.
    target.durable_entries = target.entries;
    target.durable_data = target.data;
  }
}

void DurabilityModel::power_cut(const std::function<bool()>& torn) {
  for (auto& [ino, target] : nodes_) {
    if (target.directory) {
      target.entries = target.durable_entries;
      continue;
    }
    // With an empty torn, every unsynced byte is lost. Otherwise torn is asked once for each page
    // that differs, and true keeps that page's new contents.
    if (torn && target.data != target.durable_data) {
      // Starts from the durable bytes and lays the kept pages over them, so a file that was
      // shortened without a sync keeps its old tail.
      std::string kept = target.durable_data;
      const std::string& current = target.data;
      for (size_t page = 0; page * PAGE < current.size(); ++page) {
        size_t start = page * PAGE;
        size_t length = std::min(PAGE, current.size() - start);
        // The length test must come first: compare throws when start lies beyond the end of kept.
        bool differs = start + length > kept.size() ||
                       kept.compare(start, length, current, start, length) != 0;
        if (!differs || !torn()) continue;
        // If an earlier page was dropped and this one is kept, the hole between them reads as
        // zeros.
        if (kept.size() < start + length) kept.resize(start + length, '\0');
        kept.replace(start, length, current, start, length);
      }
      target.durable_data = kept;
    }
    target.data = target.durable_data;
  }
  // Must wait until all directories are back to their durable entries; before that, a file whose
  // removal was not synced would look unreachable and be erased.
  collect_unreachable();
}

void DurabilityModel::collect_unreachable() {
  std::set<Ino> reached = {ROOT};
  std::vector<Ino> pending = {ROOT};
  while (!pending.empty()) {
    Ino ino = pending.back();
    pending.pop_back();
    for (const auto& [name, child] : nodes_.at(ino).entries) {
      // insert tells whether the child is new, so a directory that two names lead to is walked
      // only once.
      if (nodes_.count(child) && reached.insert(child).second && nodes_.at(child).directory) {
        pending.push_back(child);
      }
    }
  }
  for (auto it = nodes_.begin(); it != nodes_.end();) {
    it = reached.count(it->first) ? std::next(it) : nodes_.erase(it);
  }
}

}  // namespace crash
