#pragma once
// The keys in use, shared by every session: a fixed number of slots, each holding one key; a key
// takes at most a given number of appends, then retires and a fresh key takes its slot, so that
// reads return lists of bounded length however long the run.

#include <cstdint>
#include <mutex>
#include <vector>

namespace stress {

class KeyPool {
 public:
  // Keys 1 to slots are in use at first (their rows made by the run's setup).
  KeyPool(int slots, int appends_per_key);

  int slots() const { return static_cast<int>(slots_.size()); }

  // The key in slot.
  int64_t key(int slot);

  // Claims an append to the key in slot: its key, or -1 when that key is retiring (a read is to be
  // made instead). The claim that takes the last append sets retire, and its caller is to call
  // replace(slot) after its transaction.
  int64_t claim_append(int slot, bool& retire);

  // A fresh key for a slot whose key retired; the caller makes its row, then calls install.
  int64_t fresh_key();
  void install(int slot, int64_t key);

 private:
  struct Slot {
    int64_t key;
    int appends;
    bool retiring;
  };
  std::mutex mutex_;
  std::vector<Slot> slots_;
  int appends_per_key_;
  int64_t next_key_;
};

}  // namespace stress
