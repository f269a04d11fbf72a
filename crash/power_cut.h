#pragma once
// PowerCut: what a power cut does to the data directory between a kill and the restart; the FUSE
// file system of --power-loss is one, and plain kills have none.

namespace crash {

class PowerCut {
 public:
  virtual ~PowerCut() = default;
  // Drops everything written to the directory that was not made durable, as a power cut would.
  virtual void cut() = 0;
  // Makes everything written so far durable, as the system's write-back eventually would.
  virtual void make_all_durable() = 0;
};

}  // namespace crash
