// Finding the cases of a suite in files and directories.

#include "suite/case_discovery.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "testsupport/temp_dir.h"

namespace suite {

namespace {

// Gives each test its own temporary directory holding case files, names that must be passed over
// and a subdirectory with one more case. The tests compare what discover_cases makes of that tree,
// mostly through found, which flattens each case into one string for easy comparison.
class CaseDiscoveryTest : public testing::Test {
 protected:
  void SetUp() override {
    for (const char* name :
         {"b.case", "a.spec", "A.case", "notes.txt", "b.expected", ".case", "sub/c.case"}) {
      // An ofstream creates no directories, so the parent comes first: "sub" for "sub/c.case", and
      // the temporary directory itself for the plain names.
      std::filesystem::create_directories(std::filesystem::path(dir_ + "/" + name).parent_path());
      std::ofstream(dir_ + "/" + name) << "x";
    }
    std::filesystem::create_directory(dir_ + "/d.case");  // a directory, not a case
  }

  // The (path, name, expected_path) triples found for paths.
  std::vector<std::string> found(const std::vector<std::string>& paths) {
    std::vector<SuiteCase> cases;
    common::Status discovered = discover_cases(paths, cases);
    // EXPECT and not ASSERT, since gtest's fatal assertions work only in functions that return
    // void.
    EXPECT_TRUE(discovered.ok()) << discovered.message();
    std::vector<std::string> shown;
    for (const SuiteCase& c : cases) shown.push_back(c.path + " " + c.name + " " + c.expected_path);
    return shown;
  }

  // Must stay declared before dir_, which is initialised from it: members are initialised in the
  // order of their declaration.
  test_support::TempDir scratch_;
  const std::string dir_ = scratch_.path();
};

TEST_F(CaseDiscoveryTest, DirectoryGivesItsOwnCaseFilesInByteOrder) {
  const std::string& d = dir_;
  std::vector<std::string> expected = {d + "/A.case A " + d + "/A.expected",
                                       d + "/a.spec a " + d + "/a.expected",
                                       d + "/b.case b " + d + "/b.expected"};
  EXPECT_EQ(found({d}), expected);
  // The trailing slash is dropped before the file names are joined on, so the paths come out the
  // same.
  EXPECT_EQ(found({d + "/"}), expected);
}

TEST_F(CaseDiscoveryTest, FileKeepsItsPathAsGivenInItsName) {
  // The order given holds, without sorting: "sub/c" stays ahead of "a". The names keep the
  // directory because the files themselves were named.
  EXPECT_EQ(
      found({dir_ + "/sub/c.case", dir_ + "/a.spec"}),
      (std::vector<std::string>{dir_ + "/sub/c.case " + dir_ + "/sub/c " + dir_ + "/sub/c.expected",
                                dir_ + "/a.spec " + dir_ + "/a " + dir_ + "/a.expected"}));
}

TEST_F(CaseDiscoveryTest, EveryPathInTheOrderGiven) {
  std::vector<std::string> shown = found({dir_ + "/sub", dir_ + "/b.case"});
  ASSERT_EQ(shown.size(), 2u);
  // The same kind of file is named in two ways: "c" when found through its directory, the whole
  // path without extension when given directly.
  EXPECT_EQ(shown[0], dir_ + "/sub/c.case c " + dir_ + "/sub/c.expected");
  EXPECT_EQ(shown[1], dir_ + "/b.case " + dir_ + "/b " + dir_ + "/b.expected");
}

TEST_F(CaseDiscoveryTest, MissingPathAndOtherFilesAreRefused) {
  // The first path fails in stat; the other two exist but do not have the name of a case file.
  for (const std::string& path : {dir_ + "/nothing", dir_ + "/notes.txt", dir_ + "/.case"}) {
    std::vector<SuiteCase> cases;
    // dir_ is accepted first, so the failure shows that later paths are examined too.
    common::Status discovered = discover_cases({dir_, path}, cases);
    EXPECT_FALSE(discovered.ok()) << path;
    EXPECT_NE(discovered.message().find(path), std::string::npos) << discovered.message();
  }
}

TEST_F(CaseDiscoveryTest, TwoCasesSharingAnExpectedFileAreRefused) {
  // c.spec now lies beside c.case, and both map to "sub/c.expected". The second list reaches the
  // same clash by giving one case twice.
  std::ofstream(dir_ + "/sub/c.spec") << "x";
  for (const std::vector<std::string>& paths :
       {std::vector<std::string>{dir_ + "/sub"}, {dir_ + "/b.case", dir_ + "/b.case"}}) {
    std::vector<SuiteCase> cases;
    common::Status discovered = discover_cases(paths, cases);
    EXPECT_FALSE(discovered.ok());
    EXPECT_NE(discovered.message().find("would share"), std::string::npos) << discovered.message();
  }
}

// The length is judged on the last path component alone: "dir/.spec" is refused although the whole
// string is longer than its extension.
TEST(CaseFileNameTest, NeedsANameBeforeTheExtension) {
  EXPECT_TRUE(is_case_file_name("x.case"));
  EXPECT_TRUE(is_case_file_name("dir/x.spec"));
  EXPECT_FALSE(is_case_file_name(".case"));
  EXPECT_FALSE(is_case_file_name("dir/.spec"));
  EXPECT_FALSE(is_case_file_name("x.cases"));
  EXPECT_FALSE(is_case_file_name("x.expected"));
}

}  // namespace

}  // namespace suite
