#pragma once
// The data directory of --power-loss: the tool's own FUSE file system mounted on it, served by a
// thread of this process from memory, with the durability model of durability_model.h deciding
// what a power cut keeps.

#include <cstdint>
#include <memory>
#include <string>

#include "common/status.h"
#include "crash/power_cut.h"

namespace crash {

class PowerLossMount : public PowerCut {
 public:
  // Unmounts when still mounted.
  ~PowerLossMount() override = default;
  // Unmounts the file system and ends its thread; idempotent, and safe from a signal watcher's
  // thread while the run goes on.
  virtual void unmount() = 0;
  // After unmount(): writes the files and directories the server left (the current view) into
  // the directory path, so that --keep keeps them. Fails with the path that could not be written.
  virtual common::Status write_files(const std::string& path) = 0;
};

// Mounts the file system on the empty directory path, with torn writes surviving in whole pages
// when torn (drawn from seed). Fails with a clear line when /dev/fuse is missing or the mount is
// refused, or when this build has no FUSE.
common::Status mount_power_loss(const std::string& path, bool torn, uint64_t seed,
                                std::unique_ptr<PowerLossMount>& mount);

}  // namespace crash
