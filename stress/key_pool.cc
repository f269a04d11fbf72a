/*
 * Hands out and replaces the keys under one mutex, so sessions on different threads see a slot
 * change as a whole.
 */
#include "stress/key_pool.h"

namespace stress {

KeyPool::KeyPool(int slots, int appends_per_key)
    : appends_per_key_(appends_per_key), next_key_(slots + 1) {
  for (int i = 0; i < slots; ++i) slots_.push_back({i + 1, 0, false});
}

int64_t KeyPool::key(int slot) {
  std::lock_guard<std::mutex> lock(mutex_);
  return slots_[static_cast<size_t>(slot)].key;
}

int64_t KeyPool::claim_append(int slot, bool& retire) {
  std::lock_guard<std::mutex> lock(mutex_);
  Slot& s = slots_[static_cast<size_t>(slot)];
  retire = false;
  if (s.retiring) return -1;
  // Claims are counted, whether or not they commit: with appends_per_key 3, the third claim gets
  // the key and retire, the fourth -1.
  if (++s.appends >= appends_per_key_) s.retiring = retire = true;
  return s.key;
}

int64_t KeyPool::fresh_key() {
  std::lock_guard<std::mutex> lock(mutex_);
  return next_key_++;
}

void KeyPool::install(int slot, int64_t key) {
  std::lock_guard<std::mutex> lock(mutex_);
  slots_[static_cast<size_t>(slot)] = {key, 0, false};
}

}  // namespace stress
