// The compiler's driver: banner, command line, settings lines, usage text,
// exit codes and the files a run leaves behind.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "prep/driver/driver.h"
#include "support/compiler_fixture.h"
#include "support/compiler_helpers.h"

namespace fs = std::filesystem;

namespace {

const std::string BANNER_TEXT = "TALVERN Preprocessor Version 6.31 12-04-86 ";
const std::string& USAGE = DRESKAL_USAGE;

// A complete source: a fixed-line header of five lines and no menu entry.
const std::string MINIMAL_SOURCE = "\"Keys\"\n\"Title\"\n\"V1\"\n\"Main\"\n\":/mdy\"\n";

// What a run that reads `source` and writes `object` from MINIMAL_SOURCE prints.
std::string minimal_run_output(const std::string& source, const std::string& object,
                               bool expert, bool justify) {
  return "\nReading from " + source + "; writing to " + object +
         "\nExpert  mode: " + (expert ? "ON" : "OFF") +
         "\nJustify mode: " + (justify ? "ON" : "OFF") +
         "\nPass 1:\nReading " + source + "\n[1]....." +
         "\nPass 2:\nBuilding " + object + "\n[2]" +
         "\nFinal file size, 1k";
}

class DriverTest : public CompilerTest {
 protected:
  DriverTest() : CompilerTest("/tmp/prep_driver_XXXXXX", record_start::by_the_runs) {}

  // Every run of a test in the same record, as runs follow each other in one process.
  int run(const std::vector<std::string>& words) { return run_compiler(record_, words, output_); }

  // Names of the files in the current directory, sorted.
  std::vector<std::string> files() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_.dir)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }
};

struct CommandCase {
  const char* name;
  std::vector<std::string> words;
  std::string expected_output;  // after the banner
  int exit_code;
  std::vector<std::string> files_left;  // besides the sources (and a stale data file)
};

class DriverCommandTest : public DriverTest, public ::testing::WithParamInterface<CommandCase> {};

// Every case starts with TALVERN.TXT and MY.TXT (both complete sources) and
// an old TALVERN.DAT. (A stale TALVERN.$$$ is left alone by every run:
// prep_scratch_file_test.cpp.)
TEST_P(DriverCommandTest, OutputExitCodeAndFiles) {
  const CommandCase& c = GetParam();
  write_file("TALVERN.TXT", MINIMAL_SOURCE);
  write_file("MY.TXT", MINIMAL_SOURCE);
  write_file("TALVERN.DAT", "old data");
  EXPECT_EQ(run(c.words), c.exit_code);
  EXPECT_EQ(output_, BANNER_TEXT + c.expected_output);
  std::vector<std::string> expected = c.files_left;
  for (const char* always : {"MY.TXT", "TALVERN.TXT"}) expected.push_back(always);
  if (std::find(expected.begin(), expected.end(), "TALVERN.DAT") == expected.end()) {
    expected.push_back("TALVERN.DAT");
    EXPECT_EQ(read_file("TALVERN.DAT"), "old data");
  }
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(files(), expected);
}

const CommandCase COMMAND_CASES[] = {
    {"NoArguments", {}, minimal_run_output("TALVERN.TXT", "TALVERN.DAT", false, true), 0,
     {"TALVERN.DAT"}},
    {"AllSettings", {"MY.TXT", "-O", "MY.DAT", "-X", "-J"},
     minimal_run_output("MY.TXT", "MY.DAT", true, false), 0, {"MY.DAT"}},
    {"LowerCaseSwitches", {"MY.TXT", "-o", "MY.DAT", "-x", "-j"},
     minimal_run_output("MY.TXT", "MY.DAT", true, false), 0, {"MY.DAT"}},
    {"SwitchesBetweenOAndName", {"-O", "-x", "-j", "MY.DAT", "MY.TXT"},
     minimal_run_output("MY.TXT", "MY.DAT", true, false), 0, {"MY.DAT"}},
    {"OnlySecondCharacterCounts", {"-xj"}, minimal_run_output("TALVERN.TXT", "TALVERN.DAT", true, true),
     0, {"TALVERN.DAT"}},
    {"ExpertTwice", {"-x", "-X"},
     "\nExpert mode set twice" + minimal_run_output("TALVERN.TXT", "TALVERN.DAT", true, true), 0,
     {"TALVERN.DAT"}},
    {"JustifyTwice", {"-j", "-Jx"},
     "\nNo justify mode already set" + minimal_run_output("TALVERN.TXT", "TALVERN.DAT", false, false),
     0, {"TALVERN.DAT"}},
    {"ObjectNameGluedToSwitch", {"-OMY.DAT"}, "\nMissing object file name" + USAGE, 1, {}},
    {"MissingObjectName", {"MY.TXT", "-O"}, "\nMissing object file name" + USAGE, 1, {}},
    {"SecondObject", {"-O", "MY.DAT", "-O", "OTHER.DAT"}, "\nOnly one -O allowed" + USAGE, 1, {}},
    {"TwoOSwitches", {"-O", "-O"}, "\nOnly one -O allowed" + USAGE, 1, {}},
    {"TwoSources", {"A.TXT", "B.TXT"}, "\nOnly one input file allowed" + USAGE, 1, {}},
    {"UnknownSwitch", {"-q"}, "\nUnknown switch -q" + USAGE, 1, {}},
    {"LoneDash", {"-"}, std::string("\nUnknown switch -\0", 18) + USAGE, 1, {}},
    {"UsageOnly", {"-?"}, USAGE, 1, {}},
    {"UsageAfterOtherSwitches", {"-x", "-?", "-q"}, USAGE, 1, {}},
    {"NoSourceFile", {"NOFILE.TXT"}, "\nNo source file - NOFILE.TXT", 1, {}},
    {"NoSourceFileKeepsObjectName", {"NOFILE.TXT", "-O", "MY.DAT"}, "\nNo source file - NOFILE.TXT", 1,
     {}},
};

INSTANTIATE_TEST_SUITE_P(CommandLines, DriverCommandTest, ::testing::ValuesIn(COMMAND_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DriverTest, ExpertModeIsStoredInTheFlagsByte) {
  write_file("TALVERN.TXT", MINIMAL_SOURCE);
  ASSERT_EQ(run({"-x"}), 0);
  std::string plain_expert = read_file("TALVERN.DAT");
  ASSERT_EQ(run({}), 0);
  std::string plain = read_file("TALVERN.DAT");
  ASSERT_EQ(plain.size(), plain_expert.size());
  // Six texts: two fixed ones and Keys, Title, V1, Main.
  size_t flags = 52 + 41 + 5 + 6 + 3 + 5;
  EXPECT_EQ(static_cast<unsigned char>(plain[flags]), 0x00);
  EXPECT_EQ(static_cast<unsigned char>(plain_expert[flags]), 0x80);
  plain_expert[flags] = 0;
  EXPECT_EQ(plain, plain_expert);
}

TEST_F(DriverTest, LongPathsAreAccepted) {
  fs::path deep = dir_.dir;
  for (int i = 0; i < 6; ++i) deep /= std::string(40, static_cast<char>('a' + i));
  fs::create_directories(deep);
  std::string source = (deep / "MENU_SOURCE_WITH_A_LONG_NAME.TXT").string();
  std::string object = (deep / "MENU_DATA_WITH_A_LONG_NAME.DAT").string();
  write_file(source, MINIMAL_SOURCE);
  EXPECT_EQ(run({source, "-O", object}), 0);
  EXPECT_EQ(output_, BANNER_TEXT + minimal_run_output(source, object, false, true));
  EXPECT_TRUE(fs::exists(object));
  EXPECT_FALSE(fs::exists("TALVERN.$$$"));
}

// While it lives the current directory takes no new file: it is read-only,
// and a process of root runs as another user meanwhile.
class ReadOnlyDirectory {
 public:
  ReadOnlyDirectory() {
    chmod(".", 0555);
    if (geteuid() == 0) {
      const passwd* nobody = getpwnam("nobody");
      switched_ = seteuid(nobody != nullptr ? nobody->pw_uid : 65534) == 0;
    }
  }
  ~ReadOnlyDirectory() {
    if (switched_ && seteuid(0) != 0) ADD_FAILURE() << "root's rights did not come back";
    chmod(".", 0700);
  }

 private:
  bool switched_ = false;
};

TEST_F(DriverTest, ScratchFileCannotBeCreated) {
  write_file("TALVERN.TXT", MINIMAL_SOURCE);
  fs::create_directory("TALVERN.$$$");
  int code;
  {
    ReadOnlyDirectory no_new_file;
    code = run({});
  }
  EXPECT_EQ(code, 1);
  EXPECT_EQ(output_, BANNER_TEXT + "\nCan't create temporary file");
  EXPECT_TRUE(fs::is_directory("TALVERN.$$$"));
  EXPECT_FALSE(fs::exists("TALVERN.DAT"));
}

TEST_F(DriverTest, RunsAreIndependent) {
  write_file("TALVERN.TXT", MINIMAL_SOURCE);
  EXPECT_EQ(run({"-x", "-j", "-O", "A.DAT"}), 0);
  EXPECT_EQ(run({"-q"}), 1);
  // Nothing of the earlier runs is left: defaults and no error count.
  EXPECT_EQ(run({}), 0);
  EXPECT_EQ(output_, BANNER_TEXT + minimal_run_output("TALVERN.TXT", "TALVERN.DAT", false, true));
  EXPECT_EQ(record_.run.error_count, 0);
}

TEST_F(DriverTest, FatalHeaderErrorLeavesNoScratchFile) {
  write_file("TALVERN.TXT", "\"Keys\"\n12\n");
  write_file("TALVERN.DAT", "old data");
  EXPECT_EQ(run({}), 1);
  EXPECT_EQ(output_.rfind(BANNER_TEXT + "\nReading from", 0), 0u);
  EXPECT_EQ(output_.find("file unchanged"), std::string::npos);
  EXPECT_FALSE(fs::exists("TALVERN.$$$"));
  EXPECT_EQ(read_file("TALVERN.DAT"), "old data");
}

TEST_F(DriverTest, ObjectNamingTheSourceIsRefused) {
  write_file("TALVERN.TXT", MINIMAL_SOURCE);
  EXPECT_EQ(run({"-O", "TALVERN.TXT"}), 1);
  EXPECT_NE(output_.find("\nData file TALVERN.TXT is the source file\nTALVERN.TXT file unchanged."),
            std::string::npos);
  EXPECT_EQ(read_file("TALVERN.TXT"), MINIMAL_SOURCE);
  EXPECT_FALSE(fs::exists("TALVERN.$$$"));
}

// Writes fail once a file would grow past a small size limit.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &old_);
    rlimit limit = old_;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &old_);
    std::signal(SIGXFSZ, old_handler_);
  }

 private:
  rlimit old_;
  void (*old_handler_)(int);
};

TEST_F(DriverTest, FailedWritesLeaveTheOldDataFile) {
  std::string words;
  for (int i = 0; i < 60; ++i) words += "abcd ";
  std::string source = MINIMAL_SOURCE;
  for (int i = 0; i < 3; ++i) source += "\"Entry\"\n\"" + words + "\"\n** dir **\n";
  write_file("TALVERN.TXT", source);
  ASSERT_EQ(run({}), 0);
  const size_t data_size = read_file("TALVERN.DAT").size();
  // The data file holds the scratch file's texts plus 17 header bytes, two
  // counts, three ends and 10 bytes per entry.
  const size_t scratch_size = data_size - 17 - 2 - 3 - 3 * 10;
  write_file("TALVERN.DAT", "old data");
  for (rlim_t limit : {rlim_t{10}, rlim_t{scratch_size - 5}, rlim_t{data_size - 5}}) {
    int code;
    {
      FileSizeLimit small(limit);
      code = run({});
    }
    EXPECT_EQ(code, 1) << limit;
    EXPECT_NE(output_.find("\nTALVERN.DAT file unchanged."), std::string::npos) << output_;
    EXPECT_EQ(output_.find("Final file size"), std::string::npos) << output_;
    EXPECT_EQ(read_file("TALVERN.DAT"), "old data") << limit;
    EXPECT_EQ(files(), (std::vector<std::string>{"TALVERN.DAT", "TALVERN.TXT"})) << limit;
  }
  {
    FileSizeLimit exact(data_size);
    EXPECT_EQ(run({}), 0);
  }
  EXPECT_EQ(read_file("TALVERN.DAT").size(), data_size);
}

}  // namespace
