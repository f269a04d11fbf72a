#pragma once
// The population cut into blocks of rows that can be produced independently and in any order:
// each block positions the calling thread's sequence where a sequential run reaches it.

#include <vector>

#include "generator/draw_plan.h"
#include "generator/output.h"
#include "generator/population.h"

namespace generator {

// Rows of one table: for the district-by-district tables, districts first..last of warehouse
// w_id; for item and stock, items first..last (of warehouse w_id for stock); for district, the ten
// rows of warehouse w_id; for warehouse, warehouses first..last. The rows are those of a run of
// `warehouses` warehouses.
struct Block {
  Table table;
  int w_id;
  int first;
  int last;
  int warehouses = WAREHOUSES;
};

constexpr int ITEMS_PER_BLOCK = 10000;

// All blocks of one table that population writes, in file order: none for the item table when
// population leaves it out.
std::vector<Block> blocks_of(Table table, const Population& population = Population());

// Positions this thread's sequence at the block and writes its rows to out.
void write_block(const Block& block, LineBuffer& out);

}  // namespace generator
