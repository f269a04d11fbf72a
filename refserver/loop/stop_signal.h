// Turns SIGINT, SIGTERM and SIGHUP (a closed terminal: a stop like any other, with the same
// cleanup) into a readable descriptor, so the event loop can stop cleanly, and
// into a flag that a running statement checks, so that the loop gets back to that descriptor
// at once.
#pragma once

#include "common/status.h"

namespace refserver {

// Installs handlers for SIGINT, SIGTERM and SIGHUP that write one byte into a pipe; fd() is its
// read end. Also ignores SIGPIPE. One instance per process; the handlers stay installed.
class StopSignal {
 public:
  // Fails with "cannot install the SIGINT, SIGTERM and SIGHUP handlers" when the pipe or a handler
  // cannot be set up.
  common::Status install();
  int fd() const { return read_fd_; }

 private:
  int read_fd_ = -1;
};

// True once SIGINT, SIGTERM or SIGHUP has arrived in a process that installed a StopSignal; stays
// true. Cheap enough to be asked every few thousand engine instructions.
bool stop_requested();

}  // namespace refserver
