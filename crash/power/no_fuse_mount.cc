// The --power-loss mount of a build without libfuse3: it can only say so.
#include "crash/power/power_loss_mount.h"

namespace crash {

common::Status mount_power_loss(const std::string&, bool, uint64_t,
                                std::unique_ptr<PowerLossMount>&) {
  return common::Status::failure(
      "--power-loss needs FUSE, and this build has none (libfuse3-dev was not found)");
}

}  // namespace crash
