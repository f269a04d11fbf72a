#pragma once
// The seed of a run that was given none: drawn from the system's random device and the clock,
// and below 10^12, so that the start line shows it short enough to type back as --seed.

#include <chrono>
#include <cstdint>
#include <random>

namespace common {

inline uint64_t drawn_seed() {
  std::random_device device;
  uint64_t high = device(), low = device();
  auto now = std::chrono::steady_clock::now().time_since_epoch().count();
  return ((high << 32) ^ low ^ static_cast<uint64_t>(now)) % 1'000'000'000'000ULL;
}

}  // namespace common
