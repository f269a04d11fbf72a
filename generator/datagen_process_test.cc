// The datagen program run as a user runs it, without writing the whole population: its two
// information options, a file size limit, and closed standard descriptors.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "common/child_run.h"
#include "generator/datagen_main.h"
#include "generator/random.h"
#include "generator/table_catalog.h"
#include "generator/test_support.h"

namespace {

const std::string DATA_DIR = "src/test/performance_test/table_data/";

// A scratch tree: <root>/run is the working directory, <root>/src/... the table data directory.
class DatagenProcess : public testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/datagen-process-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    std::filesystem::create_directories(root_ + "/run");
    std::filesystem::create_directories(root_ + "/" + DATA_DIR);
  }
  void TearDown() override { std::filesystem::remove_all(root_); }

  ChildRun datagen(std::vector<std::string> arguments) {
    ChildRun run;
    run.argv = {DATAGEN_PATH};
    run.argv.insert(run.argv.end(), arguments.begin(), arguments.end());
    run.directory = root_ + "/run";
    run.stdout_path = root_ + "/stdout";
    run.stderr_path = root_ + "/stderr";
    return run;
  }
  std::string table(const char* file) { return file_content(root_ + "/" + DATA_DIR + file); }
  bool data_dir_is_empty() { return std::filesystem::is_empty(root_ + "/" + DATA_DIR); }

  std::string root_;
};

TEST_F(DatagenProcess, HelpAndVersionPrintAndWriteNothing) {
  const std::string version = "datagen " DATAGEN_VERSION "\n";
  const struct {
    std::vector<std::string> arguments;
    std::string out;
  } cases[] = {
      {{"--help"}, DATAGEN_USAGE},
      {{"--version"}, version},
      {{"ignored", "--version", "--help"}, version},  // the first of the two wins
      {{"-x", "--help"}, DATAGEN_USAGE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments.back());
    ChildRun run = datagen(c.arguments);
    EXPECT_EQ(run_child(run), 0);
    EXPECT_EQ(file_content(run.stdout_path), c.out);
    EXPECT_EQ(file_content(run.stderr_path), "");
    EXPECT_TRUE(data_dir_is_empty());
  }
  EXPECT_EQ(std::string(DATAGEN_USAGE).rfind("Usage: datagen\n", 0), 0u);
}

TEST_F(DatagenProcess, HelpThatCannotBeWrittenIsAnError) {
  ChildRun run = datagen({"--help"});
  run.stdout_path = "/dev/full";
  EXPECT_EQ(run_child(run), 1);
  EXPECT_EQ(file_content(run.stderr_path),
            "datagen: cannot write standard output: No space left on device\n");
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

// Under a file size limit of 1 MiB, every table larger than that fails with EFBIG instead of the
// process being killed by SIGXFSZ; the two small tables are written in full. Other arguments
// are ignored, and closed standard descriptors change nothing but where the messages go.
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
  } cases[] = {{{}, ""}, {{"-h", "--versions"}, "01"}, {{}, "2"}, {{}, "012"}};
  for (const auto& c : cases) {
    SCOPED_TRACE("closed: {" + c.closed + "}");
    ChildRun run = datagen(c.arguments);
    run.file_size_limit = 1 << 20;
    run.closed = c.closed;
    EXPECT_EQ(run_child(run), 1);
    if (c.closed.find('1') == std::string::npos) {
      EXPECT_EQ(file_content(run.stdout_path), "");
    }
    if (c.closed.find('2') == std::string::npos) {
      EXPECT_EQ(file_content(run.stderr_path), messages);
    }
    EXPECT_EQ(table("warehouse.csv"), warehouse);
    EXPECT_EQ(table("district.csv"), district);
    EXPECT_EQ(table("item.csv").size(), 1u << 20);
  }
}

}  // namespace
