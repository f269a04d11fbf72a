#pragma once
// The block runner: produces blocks of rows on worker threads and hands each block's bytes to the
// sink of its table, at the block's place among the table's rows. What a sink does with the bytes
// (a file in the parallel run, memory in tests) is its own affair.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "generator/block_plan.h"

namespace generator {

// Where the rows of one table go.
class TableSink {
 public:
  virtual ~TableSink() = default;
  // False once the sink takes nothing more; the table's remaining blocks are then skipped. Called
  // from any worker, also while another one writes.
  virtual bool ok() const = 0;
  // Takes size bytes that belong row_offset bytes from the start of the table's rows. A table's
  // writes come one after another, in file order, without gaps: each starts where the one before
  // it ended, the first at 0; they may come from different workers.
  virtual void write_at(const char* data, size_t size, int64_t row_offset) = 0;
};

// The sink of every table, indexed by Table. Each must outlive the run.
using TableSinks = std::array<TableSink*, TABLE_COUNT>;

// All blocks of all tables that population writes, interleaved so that every table advances at
// the same pace: the files then grow side by side and their writes do not queue behind one another.
std::vector<Block> interleaved_blocks(const Population& population = Population());

// Produces every block of schedule on `threads` worker threads (at least one), taking them in
// schedule order, and returns when all are written. The blocks of one table must appear in file
// order and cover the table's rows from the first one on without a gap: a table's rows are the
// concatenation of its blocks in schedule order. sinks must hold the sink of every table named.
void run_blocks(const std::vector<Block>& schedule, int threads, const TableSinks& sinks);

}  // namespace generator
