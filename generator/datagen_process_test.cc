// The datagen program run as a user runs it, without writing the whole population: its two
// information options, a file size limit, and closed standard descriptors.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "generator/datagen_main.h"
#include "generator/random.h"
#include "generator/table_catalog.h"
#include "generator/testing/generator_test_support.h"
#include "testsupport/child_process.h"
#include "testsupport/file_text.h"
#include "testsupport/temp_dir.h"

namespace generator {

namespace {

using test_support::ChildOptions;
using test_support::ChildProcess;
using test_support::read_file;
using test_support::TempDir;

const std::string DATA_DIR = "src/test/performance_test/table_data/";

// A scratch tree: <root>/run is the working directory, <root>/src/... the table data directory.
class DatagenProcess : public testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(dir_.file("run"));
    std::filesystem::create_directories(dir_.file(DATA_DIR));
  }

  // The program run in <root>/run, its standard output and error going to files of the tree.
  ChildOptions in_run_directory() const {
    ChildOptions options;
    options.directory = dir_.file("run");
    options.stdout_path = dir_.file("stdout");
    options.stderr_path = dir_.file("stderr");
    return options;
  }
  // Runs datagen with arguments to its end and returns its exit status.
  int datagen(const std::vector<std::string>& arguments, const ChildOptions& options) {
    std::vector<std::string> argv = {DATAGEN_PATH};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    ChildProcess child;
    if (!child.start(argv, options)) return -1;
    return child.wait();
  }
  std::string out() const { return read_file(dir_.file("stdout")); }
  std::string err() const { return read_file(dir_.file("stderr")); }
  std::string table(const char* file) const { return read_file(dir_.file(DATA_DIR + file)); }
  bool data_dir_is_empty() const { return std::filesystem::is_empty(dir_.file(DATA_DIR)); }

  TempDir dir_;
};

TEST_F(DatagenProcess, HelpAndVersionPrintAndWriteNothing) {
  const std::string version = "datagen " DATAGEN_VERSION "\n";
  const struct {
    std::vector<std::string> arguments;
    std::string out;
  } cases[] = {
      {{"--help"}, DATAGEN_USAGE},
      {{"--version"}, version},
      {{"--version", "--help"}, version},  // the first of the two wins
      {{"--help", "-x"}, DATAGEN_USAGE},   // what follows is not read
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments.back());
    EXPECT_EQ(datagen(c.arguments, in_run_directory()), 0);
    EXPECT_EQ(out(), c.out);
    EXPECT_EQ(err(), "");
    EXPECT_TRUE(data_dir_is_empty());
  }
  EXPECT_EQ(std::string(DATAGEN_USAGE).rfind("Usage: datagen [", 0), 0u);
}

TEST_F(DatagenProcess, ABadCommandLineIsOneLineAndExitStatus2) {
  const struct {
    std::vector<std::string> arguments;
    std::string err;
  } cases[] = {
      {{"ignored"}, "unexpected operand 'ignored'"},
      {{"-x", "--help"}, "unknown option '-x'"},
      {{"--warehouses"}, "option '--warehouses' needs a value"},
      {{"--warehouses", "0"}, "--warehouses takes a number from 1 to 100000, not '0'"},
      {{"--warehouses=100001"}, "--warehouses takes a number from 1 to 100000, not '100001'"},
      {{"--part", "3/2"}, "--part takes K/N with 1 <= K <= N, not '3/2'"},
      {{"--part", "0/2"}, "--part takes K/N with 1 <= K <= N, not '0/2'"},
      {{"--part", "2"}, "--part takes K/N with 1 <= K <= N, not '2'"},
      {{"--warehouses", "2", "--part", "1/3"}, "--part 1/3 has more parts than the 2 warehouses"},
      {{"--out", ""}, "empty --out directory"},
      {{"-j", "0"}, "--jobs takes a number from 1 to 1024, not '0'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.err);
    EXPECT_EQ(datagen(c.arguments, in_run_directory()), 2);
    EXPECT_EQ(out(), "");
    EXPECT_EQ(err(), "datagen: " + c.err + " (see datagen --help)\n");
    EXPECT_TRUE(data_dir_is_empty());
  }
}

TEST_F(DatagenProcess, HelpThatCannotBeWrittenIsAnError) {
  ChildOptions options = in_run_directory();
  options.stdout_path = "/dev/full";
  EXPECT_EQ(datagen({"--help"}, options), 1);
  EXPECT_EQ(err(), "datagen: cannot write standard output: No space left on device\n");
}

// The first two tables as a complete run writes them; they hold no date-time column.
std::string expected_warehouse_and_district(std::string& district) {
  RandomGenerator::init();
  std::string warehouse = std::string(Warehouse::HEADER) + "\n" +
                          rows([](LineBuffer& out) { Warehouse().write_rows(out); });
  district = std::string(District::HEADER) + "\n";
  District writer;
  for (int w_id = 1; w_id <= WAREHOUSES; ++w_id) {
    district += rows([&](LineBuffer& out) { writer.write_rows(out, w_id); });
  }
  return warehouse;
}

// Under a file size limit of 1 MiB, every table larger than that fails with EFBIG (SIGXFSZ is
// ignored, so the process is not killed); the two small tables are written in full, on any number
// of threads, and closed standard descriptors change nothing but where the messages go.
TEST_F(DatagenProcess, AFileSizeLimitIsAWriteFailureLikeAnyOther) {
  std::string district;
  const std::string warehouse = expected_warehouse_and_district(district);
  std::string messages;
  for (const TableInfo& info : TABLES) {
    if (info.table == Table::WAREHOUSE || info.table == Table::DISTRICT) continue;
    messages += "datagen: cannot write ../" + DATA_DIR + info.file_name + ": File too large\n";
  }
  const struct {
    std::vector<std::string> arguments;
    std::string closed;
  } cases[] = {{{}, ""}, {{"-j", "2"}, "01"}, {{}, "2"}, {{}, "012"}};
  for (const auto& c : cases) {
    SCOPED_TRACE("closed: {" + c.closed + "}");
    ChildOptions options = in_run_directory();
    options.file_size_limit = 1 << 20;
    options.closed = c.closed;
    EXPECT_EQ(datagen(c.arguments, options), 1);
    if (c.closed.find('1') == std::string::npos) {
      EXPECT_EQ(out(), "");
    }
    if (c.closed.find('2') == std::string::npos) {
      EXPECT_EQ(err(), messages);
    }
    EXPECT_EQ(table("warehouse.csv"), warehouse);
    EXPECT_EQ(table("district.csv"), district);
    EXPECT_EQ(table("item.csv").size(), 1u << 20);
  }
}

}  // namespace

}  // namespace generator
