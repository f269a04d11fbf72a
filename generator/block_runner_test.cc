// The block runner on many threads against one thread: small blocks of every table, interleaved,
// into memory sinks.
#include "generator/block_runner.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <string>
#include <vector>

#include "generator/random.h"
#include "generator/testing/generator_test_support.h"

namespace generator {

namespace {

// Keeps a table's rows in memory. It takes no lock: the runner promises one write at a time per
// table, in order, so a data race here (ThreadSanitizer watches) would be the runner's fault.
class MemoryTableSink : public TableSink {
 public:
  // A sink that stops taking bytes once it holds at least stop_after bytes (-1: never).
  explicit MemoryTableSink(int64_t stop_after = -1) : stop_after_(stop_after) {}

  bool ok() const override { return !stopped_.load(); }
  void write_at(const char* data, size_t size, int64_t row_offset) override {
    if (row_offset != static_cast<int64_t>(bytes.size())) in_order = false;
    bytes.append(data, size);
    ++writes;
    if (stop_after_ >= 0 && static_cast<int64_t>(bytes.size()) >= stop_after_) stopped_ = true;
  }

  std::string bytes;
  bool in_order = true;
  int writes = 0;

 private:
  int64_t stop_after_;
  std::atomic<bool> stopped_{false};
};

// 39 small blocks of all nine tables, the tables interleaved as the real schedule does.
std::vector<Block> small_schedule() {
  std::vector<std::vector<Block>> per_table(TABLE_COUNT);
  auto add = [&](Block block) { per_table[static_cast<int>(block.table)].push_back(block); };
  add({Table::WAREHOUSE, 0, 1, WAREHOUSES});
  for (int w_id = 1; w_id <= 6; ++w_id) add({Table::DISTRICT, w_id, 1, 1});
  for (int d_id = 1; d_id <= 2; ++d_id) add({Table::CUSTOMER, 1, d_id, d_id});  // NURand's start
  for (int d_id = 1; d_id <= 2; ++d_id) add({Table::HISTORY, 3, d_id, d_id});
  for (int d_id = 1; d_id <= 3; ++d_id) add({Table::NEW_ORDERS, 2, d_id, d_id});
  for (int d_id = 9; d_id <= 10; ++d_id) add({Table::ORDERS, 50, d_id, d_id});
  add({Table::ORDER_LINE, 7, 4, 4});
  for (int first = 1; first <= 1200; first += 100) add({Table::ITEM, 0, first, first + 99});
  for (int first = 501; first <= 1500; first += 100) add({Table::STOCK, 4, first, first + 99});
  std::vector<Block> schedule;
  for (size_t round = 0; schedule.size() < 39; ++round) {
    for (const std::vector<Block>& blocks : per_table) {
      if (round < blocks.size()) schedule.push_back(blocks[round]);
    }
  }
  return schedule;
}

// Every table's rows with the blocks made one after another on this thread.
std::map<Table, std::string> made_in_turn(const std::vector<Block>& schedule) {
  std::map<Table, std::string> tables;
  for (const Block& block : schedule) {
    tables[block.table] += rows([&](LineBuffer& out) { write_block(block, out); });
  }
  return tables;
}

TEST(BlockRunner, ManyThreadsWriteWhatOneThreadWrites) {
  const std::vector<Block> schedule = small_schedule();
  ASSERT_EQ(schedule.size(), 39u);
  const std::map<Table, std::string> expected = made_in_turn(schedule);
  ASSERT_EQ(expected.size(), static_cast<size_t>(TABLE_COUNT));
  for (int threads : {1, 8, 0}) {
    SCOPED_TRACE(std::to_string(threads) + " threads");
    MemoryTableSink memory[TABLE_COUNT];
    TableSinks sinks;
    for (int t = 0; t < TABLE_COUNT; ++t) sinks[t] = &memory[t];
    run_blocks(schedule, threads, sinks);
    for (const auto& [table, rows] : expected) {
      SCOPED_TRACE(info_of(table).file_name);
      const MemoryTableSink& sink = memory[static_cast<int>(table)];
      EXPECT_TRUE(sink.in_order);
      EXPECT_EQ(sink.bytes.size(), rows.size());
      EXPECT_TRUE(mask_stamps(sink.bytes) == mask_stamps(rows)) << "rows differ";
    }
  }
  // The blocks of a table follow one another: item's twelve are items 1 to 1200 of a run.
  position_sequence(Table::ITEM, 0, 1);
  EXPECT_TRUE(rows([](LineBuffer& out) { Item().write_rows(out, 1, 1200); }) ==
              expected.at(Table::ITEM));
}

TEST(BlockRunner, ATableWhoseSinkStopsGetsNothingMoreAndTheOthersAreWhole) {
  const std::vector<Block> schedule = small_schedule();
  const std::map<Table, std::string> expected = made_in_turn(schedule);
  const std::string first_items = rows([&](LineBuffer& out) {
    write_block({Table::ITEM, 0, 1, 100}, out);
  });
  MemoryTableSink memory[TABLE_COUNT];
  MemoryTableSink stopping(1);  // stops after the first write
  TableSinks sinks;
  for (int t = 0; t < TABLE_COUNT; ++t) sinks[t] = &memory[t];
  sinks[static_cast<int>(Table::ITEM)] = &stopping;
  run_blocks(schedule, 8, sinks);
  EXPECT_EQ(stopping.writes, 1);
  EXPECT_TRUE(stopping.bytes == first_items);
  for (const auto& [table, rows] : expected) {
    if (table == Table::ITEM) continue;
    SCOPED_TRACE(info_of(table).file_name);
    EXPECT_TRUE(mask_stamps(memory[static_cast<int>(table)].bytes) == mask_stamps(rows));
  }
}

TEST(BlockRunner, TheRunsScheduleHoldsEveryBlockOnceWithEachTableInFileOrder) {
  std::vector<Block> schedule = interleaved_blocks();
  std::map<Table, std::vector<Block>> per_table;
  for (const Block& block : schedule) per_table[block.table].push_back(block);
  size_t total = 0;
  for (const TableInfo& info : TABLES) {
    SCOPED_TRACE(info.file_name);
    std::vector<Block> expected = blocks_of(info.table);
    const std::vector<Block>& got = per_table[info.table];
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].w_id, expected[i].w_id);
      EXPECT_EQ(got[i].first, expected[i].first);
      EXPECT_EQ(got[i].last, expected[i].last);
    }
    total += got.size();
  }
  EXPECT_EQ(total, schedule.size());
  // Interleaved: when half the schedule is through, so is about half of every table.
  std::map<Table, int> first_half;
  for (size_t i = 0; i < schedule.size() / 2; ++i) ++first_half[schedule[i].table];
  for (const TableInfo& info : TABLES) {
    double share = static_cast<double>(first_half[info.table]) / per_table[info.table].size();
    if (per_table[info.table].size() >= 10) {
      EXPECT_NEAR(share, 0.5, 0.1) << info.file_name;
    }
  }
}

}  // namespace

}  // namespace generator
