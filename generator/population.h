#pragma once
// Which rows a generation run writes: the population of some number of warehouses, or the part of
// it that one of several machines writes. A part's rows are those of the whole run, so the parts'
// files, joined in order, hold the whole's rows.

#include "generator/scale.h"

namespace generator {

// The most warehouses a run makes: the sequence's position stays far within 64 bits and every
// w_id within a 32-bit integer.
constexpr int MAX_WAREHOUSES = 100000;

struct Population {
  int warehouses = WAREHOUSES;  // the size of the run: w_id runs 1..warehouses
  int first_w = 1;              // the warehouses whose rows are written: first_w..last_w
  int last_w = WAREHOUSES;
  bool items = true;  // whether the item table (which no warehouse owns) is written
};

// Part k (1..n) of n of the population of warehouses: the k-th of n ranges of warehouses that
// differ in size by at most one, in order, with the item table in part 1. Requires
// 1 <= k <= n <= warehouses.
Population part_of(int warehouses, int k, int n);

}  // namespace generator
