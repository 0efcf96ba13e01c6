// The scratch file belongs to its run alone: it has no name another process
// could open, plant or share, a file named TALVERN.$$$ (stale, planted, a
// link, a directory) is never created, emptied, followed or deleted, and two
// runs in one directory read only their own texts.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "prep/driver/driver.h"
#include "prep/header/header.h"
#include "prep/parse/menu_parser.h"
#include "support/compiler_helpers.h"

namespace fs = std::filesystem;

namespace {

const std::string HEADER = "\"Keys\"\n\"Title\"\n\"V1\"\n\"Main\"\n\":/mdy\"\n";

// A source with `entries` command entries, each text naming `tag`, each
// command `padding` characters longer.
std::string menu_source(const std::string& tag, int entries, size_t padding = 0) {
  std::string source = HEADER;
  for (int i = 0; i < entries; ++i) {
    std::string n = std::to_string(i);
    source += "\"" + tag + " entry " + n + "\"\n\"The " + tag + " description " + n + ".\"\n** echo " +
              tag + " " + n + " " + std::string(padding, tag[0]) + " **\n";
  }
  return source;
}

class ScratchTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(enter_test_dir("/tmp/prep_scratch_file_XXXXXX", dir_)); }
  void TearDown() override { leave_test_dir(dir_); }

  std::vector<std::string> files() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_.dir)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }

  // The data file that `source` gives when compiled alone, in a directory of its own.
  std::string compiled_alone(const std::string& source) {
    fs::path alone = dir_.dir / "alone";
    fs::create_directory(alone);
    fs::current_path(alone);
    write_file("TALVERN.TXT", source);
    std::string output;
    EXPECT_EQ(run_compiler({}, output), 0) << output;
    std::string bytes = read_file("TALVERN.DAT");
    fs::current_path(dir_.dir);
    fs::remove_all(alone);
    return bytes;
  }

  test_dir dir_;
  std::string output_;
};

struct StaleCase {
  const char* name;
  std::string source;
  std::vector<std::string> words;
  int exit_code;
};

class StaleScratchTest : public ScratchTest, public ::testing::WithParamInterface<StaleCase> {};

// A TALVERN.$$$ left by an older compiler (or planted by someone else) keeps
// its inode, its bytes and its mode through every kind of run.
TEST_P(StaleScratchTest, IsLeftAsItWas) {
  const StaleCase& c = GetParam();
  write_file("TALVERN.TXT", c.source);
  write_file("TALVERN.$$$", "stale scratch bytes");
  chmod("TALVERN.$$$", 0666);
  struct stat before;
  ASSERT_EQ(lstat("TALVERN.$$$", &before), 0);
  EXPECT_EQ(run_compiler(c.words, output_), c.exit_code) << output_;
  struct stat after;
  ASSERT_EQ(lstat("TALVERN.$$$", &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_mode, before.st_mode);
  EXPECT_EQ(read_file("TALVERN.$$$"), "stale scratch bytes");
}

std::string five_errors() {
  std::string source = HEADER;
  for (int i = 0; i < 6; ++i) source += "\"" + std::string(1100, 'x') + "\"\n";
  return source;
}

INSTANTIATE_TEST_SUITE_P(
    Runs, StaleScratchTest,
    ::testing::Values(StaleCase{"Built", menu_source("A", 2), {}, 0},
                      StaleCase{"UsageStop", menu_source("A", 2), {"-?"}, 1},
                      StaleCase{"NoSource", menu_source("A", 2), {"NOFILE.TXT"}, 1},
                      StaleCase{"HeaderFatal", "\"Keys\"\n12\n", {}, 1},
                      StaleCase{"FifthCountedError", five_errors(), {}, 1},
                      StaleCase{"PassTwoFails", menu_source("A", 2), {"-O", "."}, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// A link named TALVERN.$$$ is never written through, by a build that
// succeeds or one that fails.
TEST_F(ScratchTest, PlantedLinkIsNotFollowed) {
  write_file("victim", "the victim's own file");
  fs::create_symlink("victim", "TALVERN.$$$");
  for (const std::string& source : {menu_source("A", 2), std::string("\"Keys\"\n12\n")}) {
    write_file("TALVERN.TXT", source);
    run_compiler({}, output_);
    EXPECT_TRUE(fs::is_symlink("TALVERN.$$$"));
    EXPECT_EQ(read_file("victim"), "the victim's own file");
  }
}

// Neither a directory nor a file of that name stands in the way of a build.
TEST_F(ScratchTest, DirectoryOfTheNameDoesNotStopTheBuild) {
  write_file("TALVERN.TXT", menu_source("A", 1));
  fs::create_directory("TALVERN.$$$");
  EXPECT_EQ(run_compiler({}, output_), 0) << output_;
  EXPECT_NE(output_.find("\nFinal file size, 1k"), std::string::npos);
  EXPECT_TRUE(fs::is_directory("TALVERN.$$$"));
}

// Once the command line is read, the run's scratch file is open for reading
// and writing but has no name anywhere, and nothing new is in the directory.
TEST_F(ScratchTest, ScratchFileHasNoName) {
  write_file("TALVERN.TXT", menu_source("A", 1));
  dreskal::compile_run record;
  start_module_test(record, output_);
  int code = dreskal::run_guarded(record.run, [&] { dreskal::parse_command_line(record.run, 0, nullptr); });
  EXPECT_EQ(code, -1) << output_;
  ASSERT_NE(record.run.scratch_file, nullptr);
  struct stat info;
  ASSERT_EQ(fstat(fileno(record.run.scratch_file), &info), 0);
  EXPECT_TRUE(S_ISREG(info.st_mode));
  EXPECT_EQ(info.st_nlink, 0u);
  EXPECT_EQ(info.st_mode & 0077, 0u);
  EXPECT_EQ(files(), std::vector<std::string>{"TALVERN.TXT"});
  EXPECT_EQ(dreskal::put_scratch_text(record.run, "first"), 0u);
  EXPECT_EQ(dreskal::put_scratch_text(record.run, "second"), 6u);
  EXPECT_FALSE(dreskal::scratch_write_failed(record.run));
  end_module_test(record);
  EXPECT_EQ(files(), std::vector<std::string>{"TALVERN.TXT"});
}

// A second run that starts and ends in the same directory between the two
// passes of a first one changes nothing of what the first one writes. (Both
// have more scratch texts than one buffer of the scratch file holds, so
// that part of them is in the file while the other run is there.)
TEST_F(ScratchTest, RunBetweenThePassesOfAnotherDoesNotDisturbIt) {
  const std::string source_a = menu_source("A", 11, 700);
  const std::string source_b = menu_source("Bee", 10, 900);
  const std::string expected_a = compiled_alone(source_a);
  const std::string expected_b = compiled_alone(source_b);
  ASSERT_FALSE(expected_a.empty());
  write_file("A.TXT", source_a);
  write_file("B.TXT", source_b);

  std::vector<std::string> words = {"A.TXT", "-O", "A.DAT"};
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  dreskal::compile_run first;
  start_module_test(first, output_);
  int code = dreskal::run_guarded(first.run, [&] {
    dreskal::parse_command_line(first.run, static_cast<int>(argv.size()), argv.data());
    dreskal::read_header(first.lex, first.header);
    first.tree.menu_root =
        dreskal::parse_menu_block(first.lex, first.tree, dreskal::menu_block::main);
  });
  ASSERT_EQ(code, -1) << output_;

  std::string second_output;
  EXPECT_EQ(run_compiler({"B.TXT", "-O", "B.DAT"}, second_output), 0) << second_output;

  code = dreskal::run_guarded(first.run, [&] {
    dreskal::build_data_file(first.build, first.header, first.tree.menu_root);
  });
  EXPECT_EQ(code, -1) << output_;
  EXPECT_EQ(output_.find("Bizarre"), std::string::npos) << output_;
  end_module_test(first);
  EXPECT_EQ(read_file("A.DAT"), expected_a);
  EXPECT_EQ(read_file("B.DAT"), expected_b);
  EXPECT_EQ(files(), (std::vector<std::string>{"A.DAT", "A.TXT", "B.DAT", "B.TXT"}));
}

}  // namespace
