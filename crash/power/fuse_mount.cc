// The --power-loss file system: libfuse3's high-level interface on DurabilityModel, served by a
// thread of this process. Every request runs under one mutex, which the power cut also takes.
#define FUSE_USE_VERSION 31

#include <fcntl.h>
#include <fuse.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <mutex>
#include <random>
#include <thread>

#include "common/error_text.h"
#include "crash/power/durability_model.h"
#include "crash/power/power_loss_mount.h"

namespace crash {

namespace {

// A file handle holds the inode and whether its descriptor writes synchronously (O_SYNC or
// O_DSYNC), since FUSE gives a write the handle but not the open flags.
uint64_t handle_of(DurabilityModel::Ino ino, int flags) {
  // The lowest bit is the synchronous flag and the rest the inode: inode 5 gives 11 when opened
  // with O_SYNC and 10 without. As ROOT is 1, the smallest handle is 2, which leaves 0 free to
  // mean "no handle" in target().
  return ino << 1 | ((flags & (O_SYNC | O_DSYNC)) != 0 ? 1 : 0);
}
DurabilityModel::Ino ino_of(uint64_t handle) { return handle >> 1; }
bool synchronous(uint64_t handle) { return (handle & 1) != 0; }

// Unmounts path at once (lazily: what still uses it keeps it until done): as root with umount2,
// else with fusermount3 from the fuse3 package. False when neither could.
bool detach(const std::string& path) {
  if (umount2(path.c_str(), MNT_DETACH) == 0) return true;
  // Only a lack of privilege is worth a second try through the helper program; any other error,
  // such as a path that is no mount point, ends here.
  if (errno != EPERM) return false;
  std::string program = "fusermount3";
  std::string flags = "-uz";
  std::string where = path;
  // posix_spawnp takes pointers to writable characters, hence the local strings above, which must
  // live until the call returns.
  char* argv[] = {program.data(), flags.data(), where.data(), nullptr};
  pid_t pid = -1;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv, environ) != 0) return false;
  int status = 0;
  // A signal may interrupt the wait. Trying again reaps the child and gets its real exit status.
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return false;
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Joins the libfuse callbacks, which are plain functions and so need the model and its mutex
// public, to the PowerLossMount interface that the rest of the tool calls from other threads. The
// destructor unmounts first, so the loop thread has ended before the members it uses go away.
class FuseMount final : public PowerLossMount {
 public:
  FuseMount(bool torn, uint64_t seed) : torn_(torn), random_(seed) {}
  ~FuseMount() override { unmount(); }

  common::Status mount(const std::string& path);
  void unmount() override;
  common::Status write_files(const std::string& path) override;
  void cut() override;
  void make_all_durable() override;

  // The model and its mutex, for the operations below.
  static FuseMount& self() { return *static_cast<FuseMount*>(fuse_get_context()->private_data); }
  // Guards model, and random_ during a torn cut. Every use of the model by a request or by the
  // methods below must hold it.
  std::mutex mutex;
  DurabilityModel model;
  // Reported as all three timestamps of every node, since the model keeps no times.
  time_t mounted_at = time(nullptr);

 private:
  bool torn_;
  std::mt19937_64 random_;
  // Guards the teardown and is kept apart from mutex: unmount() waits for the loop thread, and a
  // request in that thread may itself be waiting for mutex, so holding mutex there could block
  // both for good.
  std::mutex mount_mutex_;
  // Null before a successful mount and after unmount(), which is how a repeated unmount() knows
  // that nothing is left to do.
  struct fuse* fuse_ = nullptr;
  std::string path_;  // the mount point
  std::thread loop_;
};

// The inode of an operation: its handle's when it has one, else its path's.
int target(const char* path, struct fuse_file_info* fi, DurabilityModel::Ino& ino) {
  if (fi != nullptr && fi->fh != 0) {
    ino = ino_of(fi->fh);
    // A handle can outlive its node, for example when a power cut drops a file that was still
    // open. The caller then gets an error instead of a null node.
    return FuseMount::self().model.node(ino) != nullptr ? 0 : -ENOENT;
  }
  // With nullpath_ok set, libfuse may pass no path, and without a handle either there is nothing
  // to look up.
  if (path == nullptr) return -EBADF;
  return FuseMount::self().model.resolve(path, ino);
}

void* on_init(struct fuse_conn_info*, struct fuse_config* cfg) {
  // Makes libfuse report the st_ino that on_getattr fills in, instead of numbers of its own.
  cfg->use_ino = 1;
  // Lets libfuse leave out the path for operations on an open file, which is why they go through
  // target() and not straight to resolve().
  cfg->nullpath_ok = 1;
  // Without this libfuse turns the unlink of an open file into a rename to a hidden name. The
  // model would then record a rename the program never made, and the hidden file could survive a
  // cut.
  cfg->hard_remove = 1;
  // Nothing cached in the kernel past a request: after a power cut the next open and lookup
  // see what is left.
  cfg->entry_timeout = 0;
  cfg->negative_timeout = 0;
  cfg->attr_timeout = 0;
  cfg->kernel_cache = 0;
  cfg->auto_cache = 0;
  // What init returns becomes the new private_data, so the same pointer has to be handed back or
  // self() would break.
  return fuse_get_context()->private_data;
}

int on_getattr(const char* path, struct stat* st, struct fuse_file_info* fi) {
  FuseMount& fs = FuseMount::self();
  std::lock_guard<std::mutex> lock(fs.mutex);
  DurabilityModel::Ino ino;
  int found = target(path, fi, ino);
  if (found != 0) return found;
  const DurabilityModel::Node* node = fs.model.node(ino);
  std::memset(st, 0, sizeof *st);
  st->st_ino = ino;
  // The type bits come from the node's kind and only the permission bits from the stored mode, so
  // a mode that carries type bits cannot contradict it.
  st->st_mode = (node->directory ? S_IFDIR : S_IFREG) | (node->mode & 07777);
  st->st_nlink = node->directory ? 2 : 1;
  st->st_uid = getuid();
  st->st_gid = getgid();
  st->st_size = static_cast<off_t>(node->data.size());
  st->st_blksize = DurabilityModel::PAGE;
  // Counted in units of 512 bytes and rounded up: a file of 1 byte reports 1 block, one of 513
  // bytes reports 2.
  st->st_blocks = (st->st_size + 511) / 512;
  st->st_atime = st->st_mtime = st->st_ctime = fs.mounted_at;
  return 0;
}

int on_opendir(const char* path, struct fuse_file_info* fi) {
  FuseMount& fs = FuseMount::self();
  std::lock_guard<std::mutex> lock(fs.mutex);
  DurabilityModel::Ino ino;
  int found = fs.model.resolve(path, ino);
  if (found != 0) return found;
  if (!fs.model.node(ino)->directory) return -ENOTDIR;
  // Directories have no synchronous writes, so the flag bit stays 0. The handle lets readdir and
  // fsyncdir find the inode without a path.
  fi->fh = handle_of(ino, 0);
  return 0;
}

int on_readdir(const char* path, void* buffer, fuse_fill_dir_t fill, off_t,
               struct fuse_file_info* fi, enum fuse_readdir_flags) {
  FuseMount& fs = FuseMount::self();
  std::lock_guard<std::mutex> lock(fs.mutex);
  DurabilityModel::Ino ino;
  int found = target(path, fi, ino);
  if (found != 0) return found;
  fill(buffer, ".", nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
  fill(buffer, "..", nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
  // The offset passed to fill is 0 for every name, which tells libfuse that the whole listing
  // comes in one call; the incoming offset can therefore be ignored.
  for (const std::string& name : fs.model.list(ino)) {
    fill(buffer, name.c_str(), nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
  }
  return 0;
}

int on_mkdir(const char* path, mode_t mode) {
  FuseMount& fs = FuseMount::self();
  std::lock_guard<std::mutex> lock(fs.mutex);
  DurabilityModel::Ino ino;
  return fs.model.create(path, mode, true, ino);
}

int on_unlink(const char* path) {
  FuseMount& fs = FuseMount::self();
  std::lock_guard<std::mutex> lock(fs.mutex);
  return fs.model.remove(path, false);
}

int on_rmdir(const char* path) {
  FuseMount& fs = FuseMount::self();
  std::lock_guard<std::mutex> lock(fs.mutex);
  return fs.model.remove(path, true);
}

int on_rename(const char* from, const char* to, unsigned int flags) {
  FuseMount& fs = FuseMount::self();
  std::lock_guard<std::mutex> lock(fs.mutex);
  // RENAME_NOREPLACE is the one flag supported. Others, such as RENAME_EXCHANGE, are refused
  // rather than carried out as a plain rename.
  if ((flags & ~static_cast<unsigned>(RENAME_NOREPLACE)) != 0) return -EINVAL;
  DurabilityModel::Ino existing;
  // The check and the rename happen under the same lock, so no other request can create the target
  // in between.
  if ((flags & RENAME_NOREPLACE) != 0 && fs.model.resolve(to, existing) == 0) return -EEXIST;
  return fs.model.rename(from, to);
}

int on_chmod(const char* path, mode_t mode, struct fuse_file_info* fi) {
  FuseMount& fs = FuseMount::self();
  std::lock_guard<std::mutex> lock(fs.mutex);
  DurabilityModel::Ino ino;
  int found = target(path, fi, ino);
  return found != 0 ? found : fs.model.set_mode(ino, mode);
}

// Ownership and times are not modelled. Reporting success lets programs that set them carry on,
// while getattr keeps showing this process's user and the mount time.
int on_chown(const char*, uid_t, gid_t, struct fuse_file_info*) { return 0; }
int on_utimens(const char*, const struct timespec[2], struct fuse_file_info*) { return 0; }

int on_truncate(const char* path, off_t size, struct fuse_file_info* fi) {
  FuseMount& fs = FuseMount::self();
  std::lock_guard<std::mutex> lock(fs.mutex);
  DurabilityModel::Ino ino;
  int found = target(path, fi, ino);
  return found != 0 ? found : fs.model.truncate(ino, size);
}

int on_open(const char* path, struct fuse_file_info* fi) {
  FuseMount& fs = FuseMount::self();
  std::lock_guard<std::mutex> lock(fs.mutex);
  DurabilityModel::Ino ino;
  int found = fs.model.resolve(path, ino);
  if (found != 0) return found;
  if (fs.model.node(ino)->directory) return -EISDIR;
  fi->fh = handle_of(ino, fi->flags);
  return 0;
}

int on_create(const char* path, mode_t mode, struct fuse_file_info* fi) {
  FuseMount& fs = FuseMount::self();
  std::lock_guard<std::mutex> lock(fs.mutex);
  DurabilityModel::Ino ino;
  int made = fs.model.create(path, mode, false, ino);
  if (made != 0) return made;
  // The flags of the creating open count too: a file created with O_SYNC has synchronous writes
  // from its first byte.
  fi->fh = handle_of(ino, fi->flags);
  return 0;
}

int on_read(const char* path, char* buffer, size_t size, off_t offset, struct fuse_file_info* fi) {
  FuseMount& fs = FuseMount::self();
  std::lock_guard<std::mutex> lock(fs.mutex);
  DurabilityModel::Ino ino;
  int found = target(path, fi, ino);
  if (found != 0) return found;
  std::string bytes;
  int read = fs.model.read(ino, offset, size, bytes);
  // The model returns at most size bytes, so the copy fits the buffer. At the end of the file read
  // is 0 and nothing is copied; a negative errno goes back unchanged.
  if (read > 0) std::memcpy(buffer, bytes.data(), bytes.size());
  return read;
}

int on_write(const char* path, const char* bytes, size_t size, off_t offset,
             struct fuse_file_info* fi) {
  FuseMount& fs = FuseMount::self();
  std::lock_guard<std::mutex> lock(fs.mutex);
  DurabilityModel::Ino ino;
  int found = target(path, fi, ino);
  if (found != 0) return found;
  // Without a handle the open flags are unknown, and the write is treated as an ordinary one that
  // is not yet durable.
  bool sync = fi != nullptr && fi->fh != 0 && synchronous(fi->fh);
  return fs.model.write(ino, offset, bytes, size, sync);
}

// The unnamed argument tells fdatasync from fsync. It is ignored because the model makes contents
// and size durable for both.
int on_fsync(const char* path, int, struct fuse_file_info* fi) {
  FuseMount& fs = FuseMount::self();
  std::lock_guard<std::mutex> lock(fs.mutex);
  DurabilityModel::Ino ino;
  int found = target(path, fi, ino);
  return found != 0 ? found : fs.model.sync(ino);
}

int on_fsyncdir(const char* path, int, struct fuse_file_info* fi) {
  FuseMount& fs = FuseMount::self();
  std::lock_guard<std::mutex> lock(fs.mutex);
  DurabilityModel::Ino ino;
  int found = target(path, fi, ino);
  return found != 0 ? found : fs.model.sync(ino);
}

int on_fallocate(const char* path, int mode, off_t offset, off_t length,
                 struct fuse_file_info* fi) {
  // Only plain allocation is offered; modes such as punching a hole or keeping the size are
  // refused.
  if (mode != 0) return -EOPNOTSUPP;
  FuseMount& fs = FuseMount::self();
  std::lock_guard<std::mutex> lock(fs.mutex);
  DurabilityModel::Ino ino;
  int found = target(path, fi, ino);
  if (found != 0) return found;
  // Allocation never shrinks a file: a range ending at 8192 leaves a file of 10000 bytes alone but
  // extends one of 4096 bytes to 8192.
  if (static_cast<size_t>(offset + length) <= fs.model.node(ino)->data.size()) return 0;
  return fs.model.truncate(ino, offset + length);
}

int on_statfs(const char*, struct statvfs* st) {
  std::memset(st, 0, sizeof *st);
  st->f_bsize = st->f_frsize = DurabilityModel::PAGE;
  // Fixed figures: 1048576 blocks of 4096 bytes, 4 GiB in all, reported as free however much has
  // been written.
  st->f_blocks = st->f_bfree = st->f_bavail = 1 << 20;
  st->f_files = st->f_ffree = 1 << 20;
  st->f_namemax = 255;
  return 0;
}

struct fuse_operations operations() {
  struct fuse_operations ops;
  // Operations left null are not offered by this file system. Neither flush nor release is set
  // below, so closing a file makes nothing durable.
  std::memset(&ops, 0, sizeof ops);
  ops.init = on_init;
  ops.getattr = on_getattr;
  ops.opendir = on_opendir;
  ops.readdir = on_readdir;
  ops.mkdir = on_mkdir;
  ops.unlink = on_unlink;
  ops.rmdir = on_rmdir;
  ops.rename = on_rename;
  ops.chmod = on_chmod;
  ops.chown = on_chown;
  ops.utimens = on_utimens;
  ops.truncate = on_truncate;
  ops.open = on_open;
  ops.create = on_create;
  ops.read = on_read;
  ops.write = on_write;
  ops.fsync = on_fsync;
  ops.fsyncdir = on_fsyncdir;
  ops.fallocate = on_fallocate;
  ops.statfs = on_statfs;
  return ops;
}

common::Status FuseMount::mount(const std::string& path) {
  // Tested before anything is built, so that a machine without a usable FUSE device gets a message
  // of its own.
  if (access("/dev/fuse", R_OK | W_OK) != 0) {
    return common::Status::failure(
        common::system_error("--power-loss needs FUSE, but /dev/fuse cannot be opened"));
  }
  static const struct fuse_operations OPERATIONS = operations();
  char program[] = "conctest-crash";
  char* argv[] = {program, nullptr};
  struct fuse_args args = FUSE_ARGS_INIT(1, argv);
  // Passing this as private data ties the callbacks to the object, which must therefore stay at
  // its address until unmount() is done.
  fuse_ = fuse_new(&args, &OPERATIONS, sizeof OPERATIONS, this);
  fuse_opt_free_args(&args);
  if (fuse_ == nullptr) {
    return common::Status::failure("--power-loss: the FUSE file system could not be made");
  }
  if (fuse_mount(fuse_, path.c_str()) != 0) {
    fuse_destroy(fuse_);
    // Back to null, so that the destructor does not try to unmount or destroy it a second time.
    fuse_ = nullptr;
    return common::Status::failure("--power-loss: cannot mount the FUSE file system on " + path +
                                   " (mounting needs root or fusermount3 from the fuse3 package)");
  }
  path_ = path;
  // The thread gets its own copy of the pointer and so never reads the fuse_ member, which
  // unmount() changes.
  struct fuse* served = fuse_;
  loop_ = std::thread([served] { fuse_loop(served); });
  return common::Status();
}

void FuseMount::unmount() {
  // Held through the whole teardown: a second caller waits here until the first is done and then
  // finds fuse_ null.
  std::lock_guard<std::mutex> lock(mount_mutex_);
  if (fuse_ == nullptr) return;
  // The kernel ends the connection when the file system is unmounted, and the loop then ends
  // on its own; only after that is its descriptor closed (by fuse_unmount), which the loop would
  // otherwise be reading.
  if (detach(path_)) {
    if (loop_.joinable()) loop_.join();
    fuse_unmount(fuse_);
  } else {
    fuse_exit(fuse_);
    fuse_unmount(fuse_);
    if (loop_.joinable()) loop_.join();
  }
  fuse_destroy(fuse_);
  fuse_ = nullptr;
}

// Writes the directory ino of model into path, which exists.
common::Status write_tree(const DurabilityModel& model, DurabilityModel::Ino ino,
                          const std::string& path) {
  // Walks the current entries depth first and stops at the first failure, leaving in place what
  // was already written.
  for (const auto& [name, child] : model.node(ino)->entries) {
    const DurabilityModel::Node* node = model.node(child);
    const std::string where = path + "/" + name;
    if (node->directory) {
      // A directory that already exists is accepted and filled; every other error ends the copy.
      if (mkdir(where.c_str(), node->mode & 07777) != 0 && errno != EEXIST) {
        return common::Status::failure(common::system_error("cannot make " + where));
      }
      common::Status written = write_tree(model, child, where);
      if (!written.ok()) return written;
      continue;
    }
    int fd = open(where.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, node->mode & 07777);
    bool ok = fd >= 0 && write(fd, node->data.data(), node->data.size()) ==
                             static_cast<ssize_t>(node->data.size());
    if (fd >= 0 && close(fd) != 0) ok = false;
    if (!ok) return common::Status::failure(common::system_error("cannot write " + where));
  }
  return common::Status();
}

common::Status FuseMount::write_files(const std::string& path) {
  // Held for the whole copy. Were path still served by this mount, each mkdir or open below would
  // become a request waiting for this same mutex, so unmount() has to come first.
  std::lock_guard<std::mutex> lock(mutex);
  return write_tree(model, DurabilityModel::ROOT, path);
}

// Runs between two requests, never in the middle of one, since each holds the same mutex. The
// mount stays up, and later requests see what the cut left.
void FuseMount::cut() {
  std::lock_guard<std::mutex> lock(mutex);
  if (!torn_) {
    model.power_cut();
    return;
  }
  // One even draw for each differing page. The generator is seeded once and carries on from cut to
  // cut, so a run with the same seed and the same sequence of questions gets the same answers.
  model.power_cut([this] { return std::uniform_int_distribution<int>(0, 1)(random_) == 1; });
}

void FuseMount::make_all_durable() {
  std::lock_guard<std::mutex> lock(mutex);
  model.sync_all();
}

}  // namespace

common::Status mount_power_loss(const std::string& path, bool torn, uint64_t seed,
                                std::unique_ptr<PowerLossMount>& mount) {
  auto made = std::make_unique<FuseMount>(torn, seed);
  common::Status mounted = made->mount(path);
  // On failure mount is left untouched, and made is destroyed with fuse_ null, so its destructor
  // has nothing to unmount.
  if (!mounted.ok()) return mounted;
  mount = std::move(made);
  return common::Status();
}

}  // namespace crash
