/*
 * Prepares every table's file, passes them all to the block runner as sinks, then closes them and
 * folds their outcomes into one exit status.
 */
#include "generator/parallel_run.h"

#include <sched.h>

#include <algorithm>

#include "generator/block_runner.h"
#include "generator/table_catalog.h"
#include "generator/table_file.h"

namespace generator {

namespace {

// A table's file as the block runner's sink: the runner's offsets count from the first row, which
// is where TableFile::write_at counts from too.
class FileTableSink : public TableSink {
 public:
  explicit FileTableSink(TableFile& file) : file_(file) {}
  bool ok() const override { return file_.ok(); }
  void write_at(const char* data, size_t size, int64_t row_offset) override {
    file_.write_at(data, size, row_offset);
  }

 private:
  TableFile& file_;
};

}  // namespace

int available_cores() {
  cpu_set_t set;
  // When the affinity query fails, set holds nothing usable, so one core is assumed.
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  return std::max(1, CPU_COUNT(&set));
}

int generate_all_tables_parallel(const std::string& directory, int threads) {
  TableFile files[TABLE_COUNT];
  std::vector<FileTableSink> file_sinks;
  // sinks keeps pointers to these elements; without the reservation, growth would move them and
  // leave earlier pointers dangling.
  file_sinks.reserve(TABLE_COUNT);
  TableSinks sinks;
  for (const TableInfo& info : TABLES) {
    TableFile& file = files[static_cast<int>(info.table)];
    file.create(directory + info.file_name, info.header);
    file.reserve(info.file_size);
    sinks[static_cast<int>(info.table)] = &file_sinks.emplace_back(file);
  }

  run_blocks(interleaved_blocks(), threads, sinks);

  bool ok = true;
  for (TableFile& file : files) {
    file.close();
    // &= evaluates report() even when ok is already false, so one failed table does not silence
    // the next.
    ok &= file.report();
  }
  return ok ? 0 : 1;
}

}  // namespace generator
