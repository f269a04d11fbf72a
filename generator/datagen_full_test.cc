// Full runs of the datagen program: every file, its known lines and sizes, a second run, and runs
// where a table cannot be written. Each run writes about 3.2 GB into a scratch directory.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "generator/generate_data_file.h"
#include "generator/generator_test_support.h"
#include "testsupport/child_process.h"
#include "testsupport/file_text.h"
#include "testsupport/temp_dir.h"

namespace {

using test_support::ChildOptions;
using test_support::ChildProcess;
using test_support::read_file;
using test_support::TempDir;

// A complete run writes 3.2 GB; on a slow or busy machine that takes minutes.
constexpr int FULL_RUN_WAIT_MS = 3'600'000;

const std::string DATA_DIR = "src/test/performance_test/table_data/";

struct Summary {
  uint64_t bytes = 0;
  uint64_t lines = 0;
  std::string header, first, last;
  uint64_t digest = 1469598103934665603ull;  // of the content with every stamp masked
  bool warehouses_in_order = true;
};

std::string field(const std::string& line, int column) {
  std::istringstream in(line);
  std::string value;
  for (int i = 0; i <= column; ++i) std::getline(in, value, ',');
  return value;
}

// Reads a whole table; warehouse_column is the column holding the warehouse number, or -1.
Summary summarize(const std::string& path, int warehouse_column) {
  Summary summary;
  std::ifstream in(path, std::ios::binary);
  int last_warehouse = 1;
  for (std::string line; std::getline(in, line);) {
    summary.bytes += line.size() + 1;
    std::string masked_line = mask_stamps(line);
    for (unsigned char c : masked_line + '\n')
      summary.digest = (summary.digest ^ c) * 1099511628211ull;
    if (summary.lines == 0) {
      summary.header = line;
    } else {
      if (summary.lines == 1) summary.first = masked_line;
      summary.last = masked_line;
      if (warehouse_column >= 0 && summary.lines % 997 == 1) {
        int warehouse = std::stoi(field(line, warehouse_column));
        if (warehouse < last_warehouse || warehouse > 50) summary.warehouses_in_order = false;
        last_warehouse = warehouse;
      }
    }
    ++summary.lines;
  }
  return summary;
}

struct Expected {
  const char* file;
  int warehouse_column;
  uint64_t lines;
  uint64_t bytes;  // 0 where the size is not checked
  const char* header;
  const char* first;  // a prefix of the first data line
  const char* last;   // a prefix of the last line
};

const Expected EXPECTED_TABLES[] = {
    {"warehouse.csv", 0, 51, 5231,
     "w_id,w_name,w_street_1,w_street_2,w_city,w_state,w_zip,w_tax,w_ytd",
     "1,b4cEPjQqdH,IEtK1Byitrmqzwfkv6BQ,fkUFyuyMkZd0oVKpgGXZ,7JN6D2o77xXkf0zcuwyc,ac,5v6jBbIJs,0."
     "3125,"
     "3000.5",
     "50,XeR471UluB,eqeE7N0yl9hEVeao1d6G,SdtthyuAknLMdzbkKZh3,iOIB2sz2V5Ivi9oO8hYq,rC,oll7KSA1p,0."
     "125,"
     "3000.5"},
    {"district.csv", 1, 501, 55279,
     "d_id,d_w_id,d_name,d_street_1,d_street_2,d_city,d_state,d_zip,d_tax,d_ytd,d_next_o_id",
     "1,1,ApIArmD8hu,HUIN9oDbdOeP9NWSofRd,5bSOlK8xQnrhH75OtGzW,ebtmxOCl3dO6EoUy8avW,mE,rH2kVzE8Z,"
     "0.3125,3000.5,3001",
     "10,50,0sf6Z0kKVe,HqC5ygB5W7Tuh0uDClhN,1iDfmndU786MzIPxzb1T,gSNNSFZdyE0zuEefzI94,EQ,WqJTRIu7k,"
     "0.3125,3000.5,3001"},
    {"customer.csv", 2, 1500001, 0,
     "c_id,c_d_id,c_w_id,c_first,c_middle,c_last,c_street_1,c_street_2,c_city,c_state,c_zip,c_"
     "phone,"
     "c_since,c_credit,c_credit_lim,c_discount,c_balance,c_ytd_payment,c_payment_cnt,c_delivery_"
     "cnt,"
     "c_data",
     "1,1,1,SAUznSCmQ602lxIt,OE,BARRBARRBARR,1h7P2bDL3ebvjLBAUd7H,4J3UQ1U9wn2xU7LWjYqk,"
     "BRfslo2DQ8UURWwrVQzS,1N,9iCqF0YQP,3404530100646098,T,GC,50000,0.3125,10.5,10.5,1,0,"
     "gb3nJDbYD9wbLDjJW3hvrZl9LRwX6AtllxW288ZKFVvYicpCfW",
     "3000,10,50,h9uFD2TGUQXakQNt,OE,EINGPRIIATIO,mLveJpr03gxuVe1PrERK,Suj0UTOpK2s6NlkfaZfc,"
     "DaUiCV53jXMBR59tWXhq,Zu,LeatBDVMo,3202369467910578,T,BC,50000,0.3125,10.5,10.5,1,0,"
     "7dQQF0KQCnkylowDtyPWKiXjCQcA0Li6y8WD7obJaLFL7BY18v"},
    {"history.csv", 4, 1500001, 0, "h_c_id,h_c_d_id,h_c_w_id,h_d_id,h_w_id,h_date,h_amount,h_data",
     "1,1,1,1,1,T,10.5,XQd48oTkyT6eZ4n4Gssr9SDO",
     "3000,10,50,10,50,T,10.5,BYPBmCrL9muqzkn202J8DrAC"},
    {"new_orders.csv", 2, 450001, 0, "no_o_id,no_d_id,no_w_id", "2101,1,1", "3000,10,50"},
    {"orders.csv", 2, 1500001, 0,
     "o_id,o_d_id,o_w_id,o_c_id,o_entry_d,o_carrier_id,o_ol_cnt,o_all_local", "1,1,1,1759,T,6,10,1",
     "3000,10,50,1513,T,0,10,1"},
    {"order_line.csv", 2, 15000001, 0,
     "ol_o_id,ol_d_id,ol_w_id,ol_number,ol_i_id,ol_supply_w_id,ol_delivery_d,ol_quantity,ol_amount,"
     "ol_dist_info",
     "1,1,1,1,66734,1,T,5,0.5,baM9WA4uN4zNKIj17sibTutc",
     "3000,10,50,10,89171,50,T,5,0.5,Tr8KzsQZV8sbigilYb0wVBDl"},
    {"item.csv", -1, 100001, 9418216, "i_id,i_im_id,i_name,i_price,i_data",
     "1,8498,2BHFCjg1r0yiPYDXQnD5Vyd4,559.625,X8jIrjT6ydpecfcbL19YXXJkcmhDqcjMiQea96g7hUjI9LrULy",
     "100000,1667,Hw0RvfsSUeWoG5ZMDp1RJurL,584.25,"},
    {"stock.csv", 1, 5000001, 1603599965,
     "s_i_id,s_w_id,s_quantity,s_dist_01,s_dist_02,s_dist_03,s_dist_04,s_dist_05,s_dist_06,s_dist_"
     "07,"
     "s_dist_08,s_dist_09,s_dist_10,s_ytd,s_order_cnt,s_remote_cnt,s_data",
     "1,1,63,OfYqeSDQgNyKICOYPs60eYsB,", "100000,50,63,Tqn5LsKKfJsLg3fUv6jkVVS8,"},
};

struct RunResult {
  int status = -1;
  std::string out, err;
};

// A scratch tree: <root>/run is the working directory, <root>/src/... the table data directory.
class DatagenRun : public ::testing::Test {
 protected:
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
  static std::map<std::string, Summary> summarize_all(const TempDir& root) {
    std::map<std::string, Summary> summaries;
    for (const Expected& table : EXPECTED_TABLES) {
      summaries[table.file] = summarize(root.file(DATA_DIR + table.file), table.warehouse_column);
    }
    return summaries;
  }

  // The summaries of one complete run, shared by the tests.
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
    std::unique_ptr<TempDir> root = make_root(true);
    first_run_ = run(*root);
    complete_ = summarize_all(*root);
    second_run_ = run(*root, {"--ignored", "arguments"});
    again_ = summarize_all(*root);
    one_core_run_ = run(*root, {}, {"taskset", "-c", "0"});
    one_core_ = summarize_all(*root);

    root = make_root(true);  // the first tree is removed here
    sequential_status_ = generate_all_tables(root->file(DATA_DIR));
    sequential_ = summarize_all(*root);
  }

  static constexpr uint64_t SPACE_NEEDED = 4ull << 30;  // one population, with room to spare
  static bool space_;
  static RunResult first_run_, second_run_, one_core_run_;
  static int sequential_status_;
  static std::map<std::string, Summary> complete_, again_, one_core_, sequential_;
};
bool DatagenRun::space_;
RunResult DatagenRun::first_run_, DatagenRun::second_run_, DatagenRun::one_core_run_;
int DatagenRun::sequential_status_;
std::map<std::string, Summary> DatagenRun::complete_, DatagenRun::again_, DatagenRun::one_core_,
    DatagenRun::sequential_;

// Stamps aside, every file is the same however many threads wrote it.
void expect_same_files(const std::map<std::string, Summary>& actual,
                       const std::map<std::string, Summary>& expected) {
  for (const Expected& table : EXPECTED_TABLES) {
    SCOPED_TRACE(table.file);
    EXPECT_EQ(actual.at(table.file).lines, expected.at(table.file).lines);
    EXPECT_EQ(actual.at(table.file).bytes, expected.at(table.file).bytes);
    EXPECT_EQ(actual.at(table.file).digest, expected.at(table.file).digest);
  }
}

TEST_F(DatagenRun, WritesEveryTableExactly) {
  EXPECT_EQ(first_run_.status, 0);
  EXPECT_EQ(first_run_.out, "");
  EXPECT_EQ(first_run_.err, "");
  for (const Expected& table : EXPECTED_TABLES) {
    SCOPED_TRACE(table.file);
    const Summary& summary = complete_[table.file];
    EXPECT_EQ(summary.header, table.header);
    EXPECT_EQ(summary.lines, table.lines);
    if (table.bytes != 0) {
      EXPECT_EQ(summary.bytes, table.bytes);
    }
    EXPECT_EQ(summary.first.substr(0, std::string(table.first).size()), table.first);
    EXPECT_EQ(summary.last.substr(0, std::string(table.last).size()), table.last);
    EXPECT_TRUE(summary.warehouses_in_order);
  }
  EXPECT_EQ(complete_["item.csv"].last.size(), 44u + 50);
}

TEST_F(DatagenRun, ASecondRunReplacesEveryFileWithTheSameContent) {
  EXPECT_EQ(second_run_.status, 0);
  EXPECT_EQ(second_run_.err, "");
  expect_same_files(again_, complete_);
}

TEST_F(DatagenRun, TheParallelRunEqualsTheSequentialRun) {
  EXPECT_EQ(sequential_status_, 0);
  expect_same_files(complete_, sequential_);
}

TEST_F(DatagenRun, OneCoreWritesTheSameFiles) {
  EXPECT_EQ(one_core_run_.status, 0);
  EXPECT_EQ(one_core_run_.err, "");
  expect_same_files(one_core_, complete_);
}

TEST_F(DatagenRun, AFullTableIsReportedAndTheOthersAreStillExact) {
  std::unique_ptr<TempDir> root = make_root(true);
  ASSERT_EQ(symlink("/dev/full", root->file(DATA_DIR + "item.csv").c_str()), 0);
  RunResult result = run(*root);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err,
            "datagen: cannot write ../" + DATA_DIR + "item.csv: No space left on device\n");
  for (const Expected& table : EXPECTED_TABLES) {
    if (std::string(table.file) == "item.csv") continue;
    SCOPED_TRACE(table.file);
    Summary summary = summarize(root->file(DATA_DIR + table.file), -1);
    EXPECT_EQ(summary.lines, complete_[table.file].lines);
    EXPECT_EQ(summary.digest, complete_[table.file].digest);
  }
}

TEST_F(DatagenRun, AMissingDirectoryIsReportedForEveryTable) {
  std::unique_ptr<TempDir> root = make_root(false);
  RunResult result = run(*root);
  EXPECT_EQ(result.status, 1);
  std::string expected;
  for (const Expected& table : EXPECTED_TABLES) {
    expected +=
        "datagen: cannot write ../" + DATA_DIR + table.file + ": No such file or directory\n";
  }
  EXPECT_EQ(result.err, expected);
  struct stat info;
  EXPECT_NE(stat(root->file("src").c_str(), &info), 0) << "nothing is created";
}

}  // namespace
