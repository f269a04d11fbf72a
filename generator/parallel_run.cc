#include "generator/parallel_run.h"

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <memory>
#include <thread>
#include <vector>

#include "generator/block_plan.h"
#include "generator/table_catalog.h"
#include "generator/table_file.h"

namespace {

// One output file, shared by the workers that write its blocks.
struct TableOutput {
  std::string path;
  int fd = -1;
  int64_t header_size = 0;
  std::atomic<int> error{0};

  void fail(int errno_value) {
    int none = 0;
    error.compare_exchange_strong(none, errno_value);
  }
  bool ok() const { return error.load() == 0; }
};

// A block in the schedule, with where it ends in its file once that is known.
struct ScheduledBlock {
  Block block;
  int predecessor;  // schedule index of the block before it in the same file, or -1
  std::atomic<int64_t> end{-1};
};

// Writes a block's bytes at its place in the file; the place is known once the block before it
// in the file has been produced.
class BlockSink : public ByteSink {
 public:
  BlockSink(TableOutput& table, const std::atomic<int64_t>* predecessor_end)
      : table_(table), predecessor_end_(predecessor_end) {}

  void write(const char* data, size_t size) override {
    int64_t position = offset();
    offset_ = position + static_cast<int64_t>(size);
    if (!table_.ok()) return;
    if (int error = write_fully(table_.fd, data, size, position)) table_.fail(error);
  }

  // Where the next byte of the block goes.
  int64_t offset() {
    if (offset_ < 0) {
      if (predecessor_end_ == nullptr) {
        offset_ = table_.header_size;
      } else {
        predecessor_end_->wait(-1);
        offset_ = predecessor_end_->load();
      }
    }
    return offset_;
  }

 private:
  TableOutput& table_;
  const std::atomic<int64_t>* predecessor_end_;
  int64_t offset_ = -1;
};

// Truncates the file and writes its header; a failure is recorded in the table.
void open_table(TableOutput& table, const TableInfo& info, const std::string& directory) {
  table.path = directory + info.file_name;
  table.fd = open(table.path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (table.fd < 0) {
    table.fail(errno);
    return;
  }
  std::string header = std::string(info.header) + '\n';
  table.header_size = static_cast<int64_t>(header.size());
  if (int error = write_fully(table.fd, header.data(), header.size())) table.fail(error);
}

// All blocks of all tables, interleaved so that every table advances at the same pace: the
// files then grow side by side and their writes do not queue behind one another.
std::vector<Block> interleaved_blocks() {
  struct Keyed {
    double progress;
    int table;
    Block block;
  };
  std::vector<Keyed> keyed;
  for (const TableInfo& info : TABLES) {
    std::vector<Block> blocks = blocks_of(info.table);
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

// The largest block (a tenth of one warehouse's stock) fits whole, so a block is written in one go.
constexpr size_t BLOCK_BUFFER = 4 << 20;

void run_worker(std::vector<ScheduledBlock>& schedule, std::atomic<size_t>& next,
                TableOutput* tables) {
  std::unique_ptr<char[]> memory(new char[BLOCK_BUFFER]);
  for (size_t i; (i = next.fetch_add(1)) < schedule.size();) {
    ScheduledBlock& scheduled = schedule[i];
    TableOutput& table = tables[static_cast<int>(scheduled.block.table)];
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

int available_cores() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  return std::max(1, CPU_COUNT(&set));
}

int generate_all_tables_parallel(const std::string& directory, int threads) {
  std::unique_ptr<TableOutput[]> tables(new TableOutput[TABLE_COUNT]);
  for (const TableInfo& info : TABLES) {
    open_table(tables[static_cast<int>(info.table)], info, directory);
  }

  std::vector<Block> blocks = interleaved_blocks();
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
    workers.emplace_back(run_worker, std::ref(schedule), std::ref(next), tables.get());
  }
  for (std::thread& worker : workers) worker.join();

  bool ok = true;
  for (const TableInfo& info : TABLES) {
    TableOutput& table = tables[static_cast<int>(info.table)];
    if (table.fd >= 0 && close(table.fd) != 0) table.fail(errno);
    if (table.ok()) continue;
    ok = false;
    report_write_failure(table.path, table.error.load());
  }
  return ok ? 0 : 1;
}
