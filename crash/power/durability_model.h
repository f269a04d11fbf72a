#pragma once
// DurabilityModel: a file system in memory that keeps two views of every file and directory:
// what a program reads (current) and what a power cut would leave (durable). Writes change the
// current view; only the calls that promise durability move a part of it into the durable view:
//   - fsync and fdatasync of a file: its contents and size (not its name in the directory);
//   - a write on a descriptor opened with O_SYNC or O_DSYNC: the bytes it wrote;
//   - fsync of a directory: its entries (names created, removed or renamed in it).
// power_cut() replaces the current view by the durable one; with a torn-page chooser, each
// 4096-byte page that differs may instead keep its current bytes. Pure: no FUSE and no system
// call, so that the rules are tested as a table (docs/conctest-crash.md gives their sources).

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace crash {

class DurabilityModel {
 public:
  using Ino = uint64_t;
  static constexpr Ino ROOT = 1;
  // The unit in which a torn write survives.
  static constexpr size_t PAGE = 4096;

  struct Node {
    bool directory = false;
    mode_t mode = 0;
    std::string data;                            // files: the current contents
    std::string durable_data;                    // files: what survives a power cut
    std::map<std::string, Ino> entries;          // directories: the current names
    std::map<std::string, Ino> durable_entries;  // directories: the names that survive
  };

  DurabilityModel();

  // Each returns 0 or a negative errno value, as a FUSE operation does.
  // The inode of the current path ("/", "/a/b"), or -ENOENT / -ENOTDIR.
  int resolve(const std::string& path, Ino& ino) const;
  // Makes a file (or directory) at path; -EEXIST when the name is taken.
  int create(const std::string& path, mode_t mode, bool directory, Ino& ino);
  // Removes the name of a file (unlink) or of an empty directory (rmdir, -ENOTEMPTY otherwise).
  int remove(const std::string& path, bool directory);
  // Renames from to to, replacing a file at to (not a directory: -EISDIR / -ENOTDIR).
  int rename(const std::string& from, const std::string& to);
  // Writes size bytes at offset into ino (zeros fill a gap); synchronous: O_SYNC or O_DSYNC.
  int write(Ino ino, off_t offset, const char* bytes, size_t size, bool synchronous);
  // The current bytes of ino from offset, at most size.
  int read(Ino ino, off_t offset, size_t size, std::string& bytes) const;
  int truncate(Ino ino, off_t size);
  int set_mode(Ino ino, mode_t mode);
  // fsync / fdatasync of a file: its contents and size become durable. Of a directory: its
  // entries.
  int sync(Ino ino);
  // Everything becomes durable, as the system's write-back would make it in time.
  void sync_all();
  // The power cut: the durable view becomes the current one; torn, when set, is asked for each
  // page of a file whose current bytes differ from its durable ones, and a true keeps that
  // page's current bytes (the file then as long as the pages kept reach, within its current
  // size). Nodes no durable name reaches are dropped.
  void power_cut(const std::function<bool()>& torn = {});

  // The node of ino, or null.
  const Node* node(Ino ino) const;
  // The current names in the directory ino, sorted.
  std::vector<std::string> list(Ino ino) const;

 private:
  int parent_of(const std::string& path, Ino& parent, std::string& name) const;
  void collect_unreachable();

  std::map<Ino, Node> nodes_;
  Ino next_ino_ = ROOT + 1;
};

}  // namespace crash
