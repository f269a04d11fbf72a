/*
 * Cuts the warehouses at i * warehouses / n rounded down: 10 in 3 parts gives 1..3, 4..6, 7..10.
 */
#include "generator/population.h"

#include <cstdint>

namespace generator {

Population part_of(int warehouses, int k, int n) {
  // Multiplies in 64 bits, as 100000 * 100000 overflows an int.
  auto range_end = [&](int i) {
    return static_cast<int>(static_cast<int64_t>(i) * warehouses / n);
  };
  return {warehouses, range_end(k - 1) + 1, range_end(k), k == 1};
}

}  // namespace generator
