#include "generator/block_runner.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>

#include "generator/output.h"

namespace generator {

namespace {

// A block in the schedule, with where it ends among its table's rows once that is known.
struct ScheduledBlock {
  Block block;
  int predecessor = -1;  // schedule index of the block before it in the same table, or -1
  std::atomic<int64_t> end{-1};
};

// Hands a block's bytes to its table's sink at their place; the place is known once the block
// before it in the table has been produced.
class BlockSink : public ByteSink {
 public:
  BlockSink(TableSink& table, const std::atomic<int64_t>* predecessor_end)
      : table_(table), predecessor_end_(predecessor_end) {}

  void write(const char* data, size_t size) override {
    int64_t position = offset();
    offset_ = position + static_cast<int64_t>(size);
    if (table_.ok()) table_.write_at(data, size, position);
  }

  // Where the next byte of the block goes.
  int64_t offset() {
    if (offset_ < 0) {
      if (predecessor_end_ == nullptr) {
        offset_ = 0;
      } else {
        predecessor_end_->wait(-1);
        offset_ = predecessor_end_->load();
      }
    }
    return offset_;
  }

 private:
  TableSink& table_;
  const std::atomic<int64_t>* predecessor_end_;
  int64_t offset_ = -1;
};

// The largest block (a tenth of one warehouse's stock) fits whole, so a block is written in one go.
constexpr size_t BLOCK_BUFFER = 4 << 20;

void run_worker(std::vector<ScheduledBlock>& schedule, std::atomic<size_t>& next,
                const TableSinks& sinks) {
  std::unique_ptr<char[]> memory(new char[BLOCK_BUFFER]);
  for (size_t i; (i = next.fetch_add(1)) < schedule.size();) {
    ScheduledBlock& scheduled = schedule[i];
    TableSink& table = *sinks[static_cast<int>(scheduled.block.table)];
    const std::atomic<int64_t>* predecessor_end =
        scheduled.predecessor < 0 ? nullptr : &schedule[scheduled.predecessor].end;
    BlockSink sink(table, predecessor_end);
    if (table.ok()) {
      LineBuffer out(sink, memory.get(), BLOCK_BUFFER);
      write_block(scheduled.block, out);
    }
    scheduled.end.store(sink.offset());
    scheduled.end.notify_all();
  }
}

}  // namespace

std::vector<Block> interleaved_blocks(const Population& population) {
  struct Keyed {
    double progress;
    int table;
    Block block;
  };
  std::vector<Keyed> keyed;
  for (const TableInfo& info : TABLES) {
    std::vector<Block> blocks = blocks_of(info.table, population);
    for (size_t i = 0; i < blocks.size(); ++i) {
      keyed.push_back({(static_cast<double>(i) + 0.5) / static_cast<double>(blocks.size()),
                       static_cast<int>(info.table), blocks[i]});
    }
  }
  std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
    return a.progress != b.progress ? a.progress < b.progress : a.table < b.table;
  });
  std::vector<Block> schedule;
  for (const Keyed& k : keyed) schedule.push_back(k.block);
  return schedule;
}

void run_blocks(const std::vector<Block>& blocks, int threads, const TableSinks& sinks) {
  std::vector<ScheduledBlock> schedule(blocks.size());
  int last_of_table[TABLE_COUNT];
  std::fill(std::begin(last_of_table), std::end(last_of_table), -1);
  for (size_t i = 0; i < blocks.size(); ++i) {
    int table = static_cast<int>(blocks[i].table);
    schedule[i].block = blocks[i];
    schedule[i].predecessor = last_of_table[table];
    last_of_table[table] = static_cast<int>(i);
  }

  std::atomic<size_t> next{0};
  std::vector<std::thread> workers;
  for (int t = 0; t < std::max(1, threads); ++t) {
    workers.emplace_back(run_worker, std::ref(schedule), std::ref(next), std::cref(sinks));
  }
  for (std::thread& worker : workers) worker.join();
}

}  // namespace generator
