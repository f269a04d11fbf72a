#include "generator/parallel_run.h"

#include <sched.h>

#include <algorithm>

#include "generator/block_runner.h"
#include "generator/table_catalog.h"
#include "generator/table_file.h"

namespace generator {

namespace {

// A table's file as the block runner's sink, for one window of warehouses: the runner's offsets
// count from the window's first row, which lies `base` bytes past the file's first row (where
// TableFile::write_at counts from).
class FileTableSink : public TableSink {
 public:
  explicit FileTableSink(TableFile& file) : file_(file) {}
  bool ok() const override { return file_.ok(); }
  void write_at(const char* data, size_t size, int64_t row_offset) override {
    end_ = std::max(end_, row_offset + static_cast<int64_t>(size));
    file_.write_at(data, size, base_ + row_offset);
  }
  // Moves on to the next window, which starts where this one's rows ended. Called between runs.
  void next_window() {
    base_ += end_;
    end_ = 0;
  }

 private:
  TableFile& file_;
  int64_t base_ = 0;
  int64_t end_ = 0;  // of the rows of this window, as the runner's writes (in file order) reach it
};

// Size of a table's file, header included: exact for the population of 50, else an estimate from
// the rows' sizes there (rows with longer warehouse numbers run a little past it), which is only
// a hint for reserving room.
int64_t expected_file_size(const TableInfo& info, const Population& population) {
  const Population whole;
  if (population.first_w == whole.first_w && population.last_w == whole.last_w &&
      population.warehouses == whole.warehouses) {
    return info.file_size;
  }
  if (info.table == Table::ITEM) return info.file_size;
  int64_t per_warehouse = info.file_size / WAREHOUSES;
  return per_warehouse * (population.last_w - population.first_w + 1);
}

}  // namespace

int available_cores() {
  cpu_set_t set;
  // When the affinity query fails, set holds nothing usable, so one core is assumed.
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  return std::max(1, CPU_COUNT(&set));
}

int generate_tables_parallel(const std::string& directory, int threads,
                             const Population& population, int window_warehouses) {
  TableFile files[TABLE_COUNT];
  std::vector<FileTableSink> file_sinks;
  file_sinks.reserve(TABLE_COUNT);
  TableSinks sinks;
  for (const TableInfo& info : TABLES) {
    TableFile& file = files[static_cast<int>(info.table)];
    sinks[static_cast<int>(info.table)] = &file_sinks.emplace_back(file);
    if (info.table == Table::ITEM && !population.items) continue;
    file.create(directory + info.file_name, info.header);
    file.reserve(expected_file_size(info, population));
  }

  for (int first = population.first_w; first <= population.last_w; first += window_warehouses) {
    Population window = population;
    window.first_w = first;
    window.last_w = std::min(population.last_w, first + window_warehouses - 1);
    window.items = population.items && first == population.first_w;
    run_blocks(interleaved_blocks(window), threads, sinks);
    for (FileTableSink& sink : file_sinks) sink.next_window();
  }

  bool ok = true;
  for (TableFile& file : files) {
    file.close();
    ok &= file.report();
  }
  return ok ? 0 : 1;
}

}  // namespace generator
