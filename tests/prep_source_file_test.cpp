// A source that is not a regular file (a directory, or a link to one) is
// refused before anything is read, and the old data file stays as it was.
// A FIFO and a device as the source, which a run without the check waits on
// or reads for ever, are run under a time limit in
// tests/e2e/compiler_odd_sources.sh.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "prep/driver/driver.h"
#include "support/compiler_helpers.h"

namespace fs = std::filesystem;

namespace {

const std::string BANNER_TEXT = "TALVERN Preprocessor Version 6.31 12-04-86 ";
const std::string OLD_DATA = "old data";

struct SourceCase {
  const char* name;
  void (*make)();  // makes TALVERN.TXT
};

class SourceTest : public ::testing::TestWithParam<SourceCase> {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(enter_test_dir("/tmp/prep_source_file_XXXXXX", dir_));
  }
  void TearDown() override { leave_test_dir(dir_); }
  test_dir dir_;
};

TEST_P(SourceTest, IsRefusedAndTheDataFileStays) {
  write_file("TALVERN.DAT", OLD_DATA);
  GetParam().make();
  std::string output;
  EXPECT_EQ(run_compiler({}, output), 1);
  EXPECT_EQ(output, BANNER_TEXT + "\nSource file TALVERN.TXT is not a regular file");
  EXPECT_EQ(read_file("TALVERN.DAT"), OLD_DATA);
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir_.dir))
    names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"TALVERN.DAT", "TALVERN.TXT", "dir"}));
}

INSTANTIATE_TEST_SUITE_P(NotRegularSources, SourceTest,
                         ::testing::Values(SourceCase{"Directory",
                                                      [] {
                                                        fs::create_directory("dir");
                                                        fs::create_directory("TALVERN.TXT");
                                                      }},
                                           SourceCase{"LinkToDirectory",
                                                      [] {
                                                        fs::create_directory("dir");
                                                        fs::create_directory_symlink("dir",
                                                                                     "TALVERN.TXT");
                                                      }},
                                           SourceCase{
                                               "LinkToLinkToDirectory",
                                               [] {
                                                 fs::create_directory("dir");
                                                 fs::create_directory_symlink(".", "dir/hop");
                                                 fs::create_symlink("dir/hop", "TALVERN.TXT");
                                               }}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
