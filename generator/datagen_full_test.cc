// The full population: made once in this process and summarized as it is made (nothing stored),
// the sequential writers checked on slices of it, and the datagen program run on it: a run that
// writes nothing (every table on /dev/null), and a run on one core over old files with one table
// that cannot be written and the two largest on /dev/null, whose other files are read back.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "generator/block_plan.h"
#include "generator/block_runner.h"
#include "generator/customer.h"
#include "generator/district.h"
#include "generator/history.h"
#include "generator/item.h"
#include "generator/new_orders.h"
#include "generator/order_line.h"
#include "generator/orders.h"
#include "generator/parallel_run.h"
#include "generator/random.h"
#include "generator/stock.h"
#include "generator/table_catalog.h"
#include "generator/testing/table_summary.h"
#include "generator/warehouse.h"
#include "testsupport/child_process.h"
#include "testsupport/file_text.h"
#include "testsupport/temp_dir.h"

namespace generator {

namespace {

using test_support::ChildOptions;
using test_support::ChildProcess;
using test_support::read_file;
using test_support::TempDir;

// A complete run makes 3.2 GB; on a slow or busy machine that takes minutes.
constexpr int FULL_RUN_WAIT_MS = 3'600'000;

const std::string DATA_DIR = "src/test/performance_test/table_data/";

struct Expected {
  Table table;
  int warehouse_column;  // -1: none
  int stamp_column;      // -1: none
  uint64_t lines;
  uint64_t bytes;     // 0 where the size is not checked
  const char* first;  // a prefix of the first data line
  const char* last;   // a prefix of the last line
  // Of the content with stamps masked (TableSummarizer), as this generator has always made it:
  // a change of a single byte anywhere changes it.
  uint64_t digest;
};

const Expected EXPECTED_TABLES[TABLE_COUNT] = {
    {Table::WAREHOUSE, 0, -1, 51, 5231,
     "1,b4cEPjQqdH,IEtK1Byitrmqzwfkv6BQ,fkUFyuyMkZd0oVKpgGXZ,7JN6D2o77xXkf0zcuwyc,ac,5v6jBbIJs,0."
     "3125,3000.5",
     "50,XeR471UluB,eqeE7N0yl9hEVeao1d6G,SdtthyuAknLMdzbkKZh3,iOIB2sz2V5Ivi9oO8hYq,rC,oll7KSA1p,0."
     "125,3000.5",
     0x3bfdcead9b8bac13ull},

    {Table::DISTRICT, 1, -1, 501, 55279,
     "1,1,ApIArmD8hu,HUIN9oDbdOeP9NWSofRd,5bSOlK8xQnrhH75OtGzW,ebtmxOCl3dO6EoUy8avW,mE,rH2kVzE8Z,"
     "0.3125,3000.5,3001",
     "10,50,0sf6Z0kKVe,HqC5ygB5W7Tuh0uDClhN,1iDfmndU786MzIPxzb1T,gSNNSFZdyE0zuEefzI94,EQ,WqJTRIu7k,"
     "0.3125,3000.5,3001",
     0xbb22be2148ff25c3ull},

    {Table::CUSTOMER, 2, 12, 1500001, 352726598,
     "1,1,1,SAUznSCmQ602lxIt,OE,BARRBARRBARR,1h7P2bDL3ebvjLBAUd7H,4J3UQ1U9wn2xU7LWjYqk,"
     "BRfslo2DQ8UURWwrVQzS,1N,9iCqF0YQP,3404530100646098,T,GC,50000,0.3125,10.5,10.5,1,0,"
     "gb3nJDbYD9wbLDjJW3hvrZl9LRwX6AtllxW288ZKFVvYicpCfW",
     "3000,10,50,h9uFD2TGUQXakQNt,OE,EINGPRIIATIO,mLveJpr03gxuVe1PrERK,Suj0UTOpK2s6NlkfaZfc,"
     "DaUiCV53jXMBR59tWXhq,Zu,LeatBDVMo,3202369467910578,T,BC,50000,0.3125,10.5,10.5,1,0,"
     "7dQQF0KQCnkylowDtyPWKiXjCQcA0Li6y8WD7obJaLFL7BY18v",
     0xb42921838be248acull},

    {Table::HISTORY, 4, 5, 1500001, 96706562, "1,1,1,1,1,T,10.5,XQd48oTkyT6eZ4n4Gssr9SDO",
     "3000,10,50,10,50,T,10.5,BYPBmCrL9muqzkn202J8DrAC", 0x0000b36f9f141275ull},

    {Table::NEW_ORDERS, 2, -1, 450001, 4464024, "2101,1,1", "3000,10,50", 0x3858546dc3681efeull},

    {Table::ORDERS, 2, 4, 1500001, 61878342, "1,1,1,1759,T,6,10,1", "3000,10,50,1513,T,0,10,1",
     0xc237735c313860b1ull},

    {Table::ORDER_LINE, 2, 6, 15000001, 1070400197,
     "1,1,1,1,66734,1,T,5,0.5,baM9WA4uN4zNKIj17sibTutc",
     "3000,10,50,10,89171,50,T,5,0.5,Tr8KzsQZV8sbigilYb0wVBDl", 0x69a8c94031c80d7eull},

    {Table::ITEM, -1, -1, 100001, 9418216,
     "1,8498,2BHFCjg1r0yiPYDXQnD5Vyd4,559.625,X8jIrjT6ydpecfcbL19YXXJkcmhDqcjMiQea96g7hUjI9LrULy",
     "100000,1667,Hw0RvfsSUeWoG5ZMDp1RJurL,584.25,", 0xac7b64628720ec8cull},

    {Table::STOCK, 1, -1, 5000001, 1603599965, "1,1,63,OfYqeSDQgNyKICOYPs60eYsB,",
     "100000,50,63,Tqn5LsKKfJsLg3fUv6jkVVS8,", 0xa77928a2eae3a47aull},
};

const Expected& expected_of(Table table) { return EXPECTED_TABLES[static_cast<int>(table)]; }

TableSummarizer summarizer_of(Table table) {
  return TableSummarizer(expected_of(table).warehouse_column, expected_of(table).stamp_column);
}

// The warehouses whose rows the sequential writers are checked on: the first and the last (0
// for the tables written whole, warehouse and item).
bool is_slice_warehouse(int w_id) { return w_id == 0 || w_id == 1 || w_id == WAREHOUSES; }

// One table's rows as the block runner hands them over: summarized as they come (the header
// first), and the rows of the slice warehouses kept. Every block comes in one write
// (block_runner.cc), so the n-th write is the n-th block of blocks_of(table).
class SummarySink : public TableSink {
 public:
  explicit SummarySink(Table table) : blocks_(blocks_of(table)), summarizer_(summarizer_of(table)) {
    std::string header = std::string(info_of(table).header) + "\n";
    summarizer_.add(header.data(), header.size());
  }

  bool ok() const override { return true; }
  void write_at(const char* data, size_t size, int64_t row_offset) override {
    if (row_offset != written_ || writes_ >= blocks_.size()) in_order_ = false;
    written_ += static_cast<int64_t>(size);
    summarizer_.add(data, size);
    if (writes_ < blocks_.size() && is_slice_warehouse(blocks_[writes_].w_id)) {
      slices_[blocks_[writes_].w_id].append(data, size);
    }
    ++writes_;
  }

  // True when the writes came in file order, one a block.
  bool in_order() const { return in_order_ && writes_ == blocks_.size(); }
  TableSummary summary() { return summarizer_.finish(); }
  // The rows of warehouse w_id (a slice warehouse).
  const std::string& slice(int w_id) { return slices_[w_id]; }

 private:
  std::vector<Block> blocks_;
  TableSummarizer summarizer_;
  int64_t written_ = 0;
  size_t writes_ = 0;
  bool in_order_ = true;
  std::map<int, std::string> slices_;
};

// The sequential run's unit of work for the rows of warehouse w_id of table (for warehouse and
// item, w_id 0: the whole table): the file at path opened for appending, the rows written and the
// file closed. Returns whether the file was written.
template <typename Writer>
bool write_unit(const std::string& path, int w_id) {
  auto writer = std::make_unique<Writer>();
  if constexpr (std::is_same_v<Writer, Warehouse> || std::is_same_v<Writer, Item>) {
    (void)w_id;
    writer->write_data_into_file(path);
  } else {
    writer->write_data_into_file(path, w_id);
  }
  return writer->output_file.ok();
}

bool write_sequential_unit(Table table, const std::string& path, int w_id) {
  switch (table) {
    case Table::WAREHOUSE:
      return write_unit<Warehouse>(path, w_id);
    case Table::DISTRICT:
      return write_unit<District>(path, w_id);
    case Table::CUSTOMER:
      return write_unit<Customer>(path, w_id);
    case Table::HISTORY:
      return write_unit<History>(path, w_id);
    case Table::NEW_ORDERS:
      return write_unit<NewOrders>(path, w_id);
    case Table::ORDERS:
      return write_unit<Orders>(path, w_id);
    case Table::ORDER_LINE:
      return write_unit<OrderLine>(path, w_id);
    case Table::ITEM:
      return write_unit<Item>(path, w_id);
    case Table::STOCK:
      return write_unit<Stock>(path, w_id);
  }
  return false;
}

// The same file, stamps aside.
void expect_same(const TableSummary& actual, const TableSummary& expected) {
  EXPECT_EQ(actual.lines, expected.lines);
  EXPECT_EQ(actual.bytes, expected.bytes);
  EXPECT_EQ(actual.header, expected.header);
  EXPECT_EQ(actual.first, expected.first);
  EXPECT_EQ(actual.last, expected.last);
  EXPECT_EQ(actual.digest, expected.digest);
}

struct RunResult {
  int status = -1;
  std::string out, err;
};

class DatagenRun : public ::testing::Test {
 protected:
  // A scratch tree: <root>/run is the working directory, <root>/src/... the table data directory.
  static std::unique_ptr<TempDir> make_root(bool with_data_dir) {
    auto root = std::make_unique<TempDir>();
    std::filesystem::create_directories(root->file("run"));
    if (with_data_dir) std::filesystem::create_directories(root->file(DATA_DIR));
    return root;
  }
  // Runs the program in root/run, behind launcher (such as taskset) when one is given.
  static RunResult run(const TempDir& root, const std::vector<std::string>& arguments = {},
                       const std::vector<std::string>& launcher = {}) {
    std::vector<std::string> argv = launcher;
    argv.push_back(DATAGEN_PATH);
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    ChildOptions options;
    options.directory = root.file("run");
    options.stdout_path = root.file("out");
    options.stderr_path = root.file("err");
    ChildProcess child;
    RunResult result;
    if (child.start(argv, options)) result.status = child.wait(FULL_RUN_WAIT_MS);
    result.out = read_file(root.file("out"));
    result.err = read_file(root.file("err"));
    return result;
  }
  static std::string data_file(const TempDir& root, Table table) {
    return root.file(DATA_DIR + info_of(table).file_name);
  }
  // Every table's file in root but `except`, read back and summarized, a thread a table.
  static std::map<Table, TableSummary> summarize_files(const TempDir& root,
                                                       const std::set<Table>& except) {
    std::map<Table, TableSummary> summaries;
    for (const TableInfo& info : TABLES) {
      if (!except.contains(info.table)) summaries[info.table];
    }
    std::vector<std::thread> readers;
    for (auto& [table, summary] : summaries) {
      readers.emplace_back([&root, table = table, &summary = summary] {
        summary = summarize_file(data_file(root, table), expected_of(table).warehouse_column,
                                 expected_of(table).stamp_column);
      });
    }
    for (std::thread& reader : readers) reader.join();
    return summaries;
  }

  static bool enough_space() {
    TempDir probe;  // on the file system the scratch trees go to
    struct statvfs info;
    return statvfs(probe.path().c_str(), &info) == 0 &&
           static_cast<uint64_t>(info.f_bavail) * info.f_frsize > SPACE_NEEDED;
  }
  void SetUp() override {
    if (!space_) GTEST_SKIP() << "less than 4 GiB free for a full run in the temporary directory";
  }

  static void SetUpTestSuite() {
    space_ = enough_space();
    if (!space_) return;
    // The population, made by the block runner on every core into summarizing sinks.
    std::vector<std::unique_ptr<SummarySink>> sinks;
    TableSinks table_sinks;
    for (const TableInfo& info : TABLES) {
      sinks.push_back(std::make_unique<SummarySink>(info.table));
      table_sinks[static_cast<int>(info.table)] = sinks.back().get();
    }
    run_blocks(interleaved_blocks(), available_cores(), table_sinks);
    for (const TableInfo& info : TABLES) {
      SummarySink& sink = *sinks[static_cast<int>(info.table)];
      made_[info.table] = sink.summary();
      in_order_[info.table] = sink.in_order();
    }
    check_sequential_slices(sinks);

    // The program with every table on /dev/null: the whole run, nothing written.
    std::unique_ptr<TempDir> root = make_root(true);
    for (const TableInfo& info : TABLES) {
      std::filesystem::create_symlink("/dev/null", data_file(*root, info.table));
    }
    null_run_ = run(*root);

    // The program on one core, over old files (longer and shorter than the new ones), item.csv
    // on a full device. The two largest tables, 2.6 GB of the 3.2, go to /dev/null: what the run
    // makes of them is the block runner's output checked above, and the six files left hold
    // both kinds of old file.
    root = make_root(true);
    for (const TableInfo& info : TABLES) {
      if (info.table == Table::ITEM) {
        std::filesystem::create_symlink("/dev/full", data_file(*root, info.table));
      } else if (UNWRITTEN_ON_ONE_CORE.contains(info.table)) {
        std::filesystem::create_symlink("/dev/null", data_file(*root, info.table));
      } else {
        std::ofstream(data_file(*root, info.table)) << std::string(100'000, 'x') << '\n';
      }
    }
    one_core_run_ = run(*root, {}, {"taskset", "-c", "0"});
    std::set<Table> not_read = UNWRITTEN_ON_ONE_CORE;
    not_read.insert(Table::ITEM);
    one_core_files_ = summarize_files(*root, not_read);
  }

  // For every table and slice warehouse: the sequence positioned where the sequential run is when
  // it starts that warehouse, the sequential writer's unit of work writes what the block runner
  // made, and leaves the sequence where the plan says the next unit starts.
  static void check_sequential_slices(std::vector<std::unique_ptr<SummarySink>>& sinks) {
    TempDir dir;
    for (const TableInfo& info : TABLES) {
      std::set<int> warehouses = {1, WAREHOUSES};
      if (info.table == Table::WAREHOUSE || info.table == Table::ITEM) warehouses = {0};
      for (int w_id : warehouses) {
        std::string name = std::string(info.file_name) + "." + std::to_string(w_id);
        RandomGenerator::init();
        position_sequence(info.table, w_id, 1);
        bool written = write_sequential_unit(info.table, dir.file(name), w_id);
        uint64_t end = RandomGenerator::sequence().position();
        uint64_t expected_end = w_id == 0 || w_id == WAREHOUSES
                                    ? table_start(info.table) + table_draws(info.table)
                                    : block_start(info.table, w_id + 1, 1);
        // An empty line first, in the header's place, so that the first row's stamp is masked.
        TableSummarizer sequential = summarizer_of(info.table);
        sequential.add("\n", 1);
        std::string rows = read_file(dir.file(name));
        sequential.add(rows.data(), rows.size());
        TableSummarizer made = summarizer_of(info.table);
        made.add("\n", 1);
        const std::string& slice = sinks[static_cast<int>(info.table)]->slice(w_id);
        made.add(slice.data(), slice.size());
        slices_.push_back({name, written, end == expected_end, sequential.finish() == made.finish(),
                           !slice.empty()});
        std::filesystem::remove(dir.file(name));
      }
    }
  }

  struct SliceCheck {
    std::string name;
    bool written, ends_where_planned, same_rows, not_empty;
  };

  static constexpr uint64_t SPACE_NEEDED = 4ull << 30;  // one population, with room to spare
  static inline const std::set<Table> UNWRITTEN_ON_ONE_CORE = {Table::STOCK, Table::ORDER_LINE};
  static bool space_;
  static std::map<Table, TableSummary> made_, one_core_files_;
  static std::map<Table, bool> in_order_;
  static std::vector<SliceCheck> slices_;
  static RunResult null_run_, one_core_run_;
};
bool DatagenRun::space_;
std::map<Table, TableSummary> DatagenRun::made_, DatagenRun::one_core_files_;
std::map<Table, bool> DatagenRun::in_order_;
std::vector<DatagenRun::SliceCheck> DatagenRun::slices_;
RunResult DatagenRun::null_run_, DatagenRun::one_core_run_;

TEST_F(DatagenRun, MakesEveryTableExactly) {
  for (const Expected& table : EXPECTED_TABLES) {
    const TableInfo& info = info_of(table.table);
    SCOPED_TRACE(info.file_name);
    const TableSummary& summary = made_[table.table];
    EXPECT_TRUE(in_order_[table.table]);
    EXPECT_EQ(summary.header, info.header);
    EXPECT_EQ(summary.lines, table.lines);
    EXPECT_EQ(summary.bytes, table.bytes);
    EXPECT_EQ(static_cast<int64_t>(summary.bytes), info.file_size);
    EXPECT_EQ(summary.first.substr(0, std::string(table.first).size()), table.first);
    EXPECT_EQ(summary.last.substr(0, std::string(table.last).size()), table.last);
    EXPECT_TRUE(summary.warehouses_in_order);
    EXPECT_EQ(summary.digest, table.digest);
  }
  EXPECT_EQ(made_[Table::ITEM].last.size(), 44u + 50);
  uint64_t total = 0;
  for (const auto& [table, summary] : made_) total += summary.bytes;
  EXPECT_EQ(total, 3'199'254'414u);
}

TEST_F(DatagenRun, TheSequentialWritersMakeTheSameRows) {
  ASSERT_EQ(slices_.size(), 16u);
  for (const SliceCheck& slice : slices_) {
    SCOPED_TRACE(slice.name);
    EXPECT_TRUE(slice.written);
    EXPECT_TRUE(slice.not_empty);
    EXPECT_TRUE(slice.same_rows);
    EXPECT_TRUE(slice.ends_where_planned);
  }
}

TEST_F(DatagenRun, AWholeRunSucceedsQuietly) {
  EXPECT_EQ(null_run_.status, 0);
  EXPECT_EQ(null_run_.out, "");
  EXPECT_EQ(null_run_.err, "");
}

// On one core, over files of an earlier run: every file read back is replaced by exactly what was
// made, and the one that cannot be written is reported.
TEST_F(DatagenRun, OneCoreReplacesOldFilesAndReportsAFullTable) {
  EXPECT_EQ(one_core_run_.status, 1);
  EXPECT_EQ(one_core_run_.out, "");
  EXPECT_EQ(one_core_run_.err,
            "datagen: cannot write ../" + DATA_DIR + "item.csv: No space left on device\n");
  for (const auto& [table, summary] : one_core_files_) {
    SCOPED_TRACE(info_of(table).file_name);
    expect_same(summary, made_[table]);
  }
  EXPECT_EQ(one_core_files_.size(), 6u);
}

TEST_F(DatagenRun, AMissingDirectoryIsReportedForEveryTable) {
  std::unique_ptr<TempDir> root = make_root(false);
  RunResult result = run(*root);
  EXPECT_EQ(result.status, 1);
  std::string expected;
  for (const TableInfo& info : TABLES) {
    expected +=
        "datagen: cannot write ../" + DATA_DIR + info.file_name + ": No such file or directory\n";
  }
  EXPECT_EQ(result.err, expected);
  struct stat info;
  EXPECT_NE(stat(root->file("src").c_str(), &info), 0) << "nothing is created";
}

}  // namespace

}  // namespace generator
