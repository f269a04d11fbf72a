#pragma once
// The tax rate of a warehouse or district: 0.125 or 0.3125, by one draw.

#include "generator/random.h"

namespace generator {

inline float draw_tax() {
  return RandomGenerator::generate_random_int(1, 2) == 1 ? 0.125f : 0.3125f;
}

}  // namespace generator
