/*
 * Lets one thread ask another for a piece of work and wait a limited time for it, with three flags
 * under one mutex; the asked thread polls asked(), so asking notifies nobody.
 */
#include "crash/final_check_handoff.h"

namespace crash {

void FinalCheckHandoff::ask_and_wait(std::chrono::milliseconds limit) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (!running_) return;
  asked_ = true;
  // The mutex is released while waiting, so the other thread can set its flags.
  changed_.wait_for(lock, limit, [this] { return answered_ || !running_; });
}

void FinalCheckHandoff::set_running(bool running) {
  std::lock_guard<std::mutex> lock(mutex_);
  running_ = running;
  changed_.notify_all();
}

bool FinalCheckHandoff::asked() {
  std::lock_guard<std::mutex> lock(mutex_);
  return asked_;
}

void FinalCheckHandoff::answer() {
  std::lock_guard<std::mutex> lock(mutex_);
  answered_ = true;
  changed_.notify_all();
}

}  // namespace crash
