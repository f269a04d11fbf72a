// datagen at other sizes than 50 warehouses and in parts: the program's files checked against the
// run of the table writers one after another, in one thread, with the size in place of 50 (the
// reference); and parts, their data lines joined in order, against the whole.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "generator/parallel_run.h"
#include "generator/random.h"
#include "generator/table_catalog.h"
#include "generator/testing/table_summary.h"
#include "testsupport/child_process.h"
#include "testsupport/file_text.h"
#include "testsupport/temp_dir.h"

namespace generator {

namespace {

using test_support::ChildOptions;
using test_support::ChildProcess;
using test_support::read_file;
using test_support::TempDir;

using Summaries = std::array<TableSummary, TABLE_COUNT>;

// The column of each table's warehouse number and of its date-time stamp (-1: none).
struct Columns {
  int warehouse;
  int stamp;
};
constexpr Columns COLUMNS[TABLE_COUNT] = {{0, -1}, {1, -1}, {2, 12},  {4, 5}, {2, -1},
                                          {2, 4},  {2, 6},  {-1, -1}, {1, -1}};

TableSummarizer summarizer_of(Table table) {
  const Columns& c = COLUMNS[static_cast<int>(table)];
  return TableSummarizer(c.warehouse, c.stamp);
}

// Feeds the summarizer of one table the lines its writers make.
class SummarizingSink : public ByteSink {
 public:
  explicit SummarizingSink(TableSummarizer& summarizer) : summarizer_(summarizer) {}
  void write(const char* data, size_t size) override { summarizer_.add(data, size); }

 private:
  TableSummarizer& summarizer_;
};

// The reference: the nine tables of `warehouses` warehouses as the writers make them one after
// another from one sequence, summarized.
Summaries sequential_run(int warehouses) {
  RandomGenerator::init();
  Summaries summaries;
  for (const TableInfo& info : TABLES) {
    TableSummarizer summarizer = summarizer_of(info.table);
    std::string header = std::string(info.header) + "\n";
    summarizer.add(header.data(), header.size());
    SummarizingSink sink(summarizer);
    {
      LineBuffer out(sink);
      for (int w_id = 1; w_id <= warehouses; ++w_id) {
        switch (info.table) {
          case Table::WAREHOUSE:
            if (w_id == 1) Warehouse().write_rows(out, 1, warehouses);
            break;
          case Table::DISTRICT:
            District().write_rows(out, w_id);
            break;
          case Table::CUSTOMER:
            Customer().write_rows(out, w_id);
            break;
          case Table::HISTORY:
            History().write_rows(out, w_id);
            break;
          case Table::NEW_ORDERS:
            NewOrders().write_rows(out, w_id);
            break;
          case Table::ORDERS:
            Orders().write_rows(out, w_id);
            break;
          case Table::ORDER_LINE:
            OrderLine().write_rows(out, w_id);
            break;
          case Table::ITEM:
            if (w_id == 1) Item().write_rows(out);
            break;
          case Table::STOCK:
            Stock().write_rows(out, w_id);
            break;
        }
      }
    }
    summaries[static_cast<int>(info.table)] = summarizer.finish();
  }
  return summaries;
}

// sequential_run(warehouses), made once per size in this process.
const Summaries& reference(int warehouses) {
  static std::map<int, Summaries> made;
  auto found = made.find(warehouses);
  if (found == made.end()) found = made.emplace(warehouses, sequential_run(warehouses)).first;
  return found->second;
}

// Runs datagen with arguments; returns its exit status, standard error into err.
int datagen(const TempDir& dir, const std::vector<std::string>& arguments, std::string& err) {
  std::vector<std::string> argv = {DATAGEN_PATH};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  ChildOptions options;
  options.stdout_path = dir.file("stdout");
  options.stderr_path = dir.file("stderr");
  ChildProcess child;
  int status = child.start(argv, options) ? child.wait() : -1;
  err = read_file(dir.file("stdout")) + read_file(dir.file("stderr"));
  return status;
}

// Adds the file at path to summarizer, without its first line when skip_header (which must then
// be the table's header). False when the file cannot be read or its header is another.
bool add_file(TableSummarizer& summarizer, const std::string& path, const char* header,
              bool skip_header) {
  std::ifstream in(path, std::ios::binary);
  std::string first;
  if (!std::getline(in, first) || first != header) return false;
  if (!skip_header) {
    first += '\n';
    summarizer.add(first.data(), first.size());
  }
  std::vector<char> buffer(1 << 20);
  while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) || in.gcount() > 0) {
    summarizer.add(buffer.data(), static_cast<size_t>(in.gcount()));
  }
  return true;
}

// Data lines a table holds at this many warehouses.
uint64_t data_lines(Table table, int warehouses) {
  const uint64_t w = static_cast<uint64_t>(warehouses);
  switch (table) {
    case Table::WAREHOUSE:
      return w;
    case Table::DISTRICT:
      return 10 * w;
    case Table::NEW_ORDERS:
      return 9000 * w;
    case Table::ORDER_LINE:
      return 300000 * w;
    case Table::ITEM:
      return 100000;
    case Table::STOCK:
      return 100000 * w;
    default:
      return 30000 * w;
  }
}

TEST(DatagenScale, EachSizeIsTheSequentialRunOfThatSize) {
  for (int warehouses : {1, 2, 3}) {
    SCOPED_TRACE(warehouses);
    TempDir dir;
    const std::string out = dir.file("new/tables");  // made with its parent
    std::string err;
    ASSERT_EQ(datagen(dir, {"--warehouses", std::to_string(warehouses), "--out", out}, err), 0);
    EXPECT_EQ(err, "");
    const Summaries& expected = reference(warehouses);
    for (const TableInfo& info : TABLES) {
      SCOPED_TRACE(info.file_name);
      TableSummarizer summarizer = summarizer_of(info.table);
      ASSERT_TRUE(add_file(summarizer, out + "/" + info.file_name, info.header, false));
      TableSummary made = summarizer.finish();
      EXPECT_EQ(made.lines, 1 + data_lines(info.table, warehouses));
      EXPECT_TRUE(made == expected[static_cast<int>(info.table)]);
      EXPECT_TRUE(made.warehouses_in_order);
    }
  }
}

// The parts of 3 warehouses in 3 parts (one each) and in 2 (one and two), each run on its own:
// every file starts with its header, item.csv is in part 1 only, and each table's data lines,
// joined in the parts' order, are the whole run's.
TEST(DatagenScale, PartsJoinIntoTheWhole) {
  const Summaries& whole = reference(3);
  for (int parts : {3, 2}) {
    SCOPED_TRACE(parts);
    TempDir dir;
    for (int k = 1; k <= parts; ++k) {
      std::string err;
      std::string part = std::to_string(k) + "/" + std::to_string(parts);
      ASSERT_EQ(datagen(dir,
                        {"--warehouses", "3", "--part", part, "--out", dir.file(std::to_string(k)),
                         "-j", "3"},
                        err),
                0);
      EXPECT_EQ(err, "");
      EXPECT_EQ(std::filesystem::exists(dir.file(std::to_string(k) + "/item.csv")), k == 1);
    }
    for (const TableInfo& info : TABLES) {
      SCOPED_TRACE(info.file_name);
      TableSummarizer summarizer = summarizer_of(info.table);
      std::string header = std::string(info.header) + "\n";
      summarizer.add(header.data(), header.size());
      int files = info.table == Table::ITEM ? 1 : parts;
      for (int k = 1; k <= files; ++k) {
        std::string path = dir.file(std::to_string(k) + "/" + info.file_name);
        EXPECT_TRUE(add_file(summarizer, path, info.header, true)) << path;
      }
      EXPECT_TRUE(summarizer.finish() == whole[static_cast<int>(info.table)]);
    }
    // The last part's warehouse file holds the last warehouse only, or the last two.
    std::string last = read_file(dir.file(std::to_string(parts) + "/warehouse.csv"));
    EXPECT_EQ(std::count(last.begin(), last.end(), '\n'), parts == 3 ? 2 : 3);
    EXPECT_EQ(last.substr(last.find('\n') + 1, 2), parts == 3 ? "3," : "2,");
  }
}

// The run scheduled one warehouse at a time (a window is 100 warehouses in the program): the
// windows' rows follow one another in every file.
TEST(DatagenScale, WindowsOfWarehousesFollowOneAnother) {
  TempDir dir;
  ASSERT_EQ(generate_tables_parallel(dir.path() + "/", 4, part_of(3, 1, 1), 1), 0);
  const Summaries& whole = reference(3);
  for (const TableInfo& info : TABLES) {
    SCOPED_TRACE(info.file_name);
    TableSummarizer summarizer = summarizer_of(info.table);
    ASSERT_TRUE(add_file(summarizer, dir.file(info.file_name), info.header, false));
    EXPECT_TRUE(summarizer.finish() == whole[static_cast<int>(info.table)]);
  }
}

}  // namespace

}  // namespace generator
