// dreskal --check: every message and the exit code of a normal run, and no
// file written: no data file, no scratch file, no temporary file.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "support/compiler_fixture.h"
#include "support/compiler_helpers.h"

namespace {

// Four header texts and a date format. The fatal header error case stops after the first text
// instead of using this.
const std::string HEADER = "\"Keys\"\n\"Title\"\n\"V1\"\n\"Main\"\n\":/mdy\"\n";
const std::string ENTRY = "\"Run\"\n\"Runs it.\"\n**\necho hi\n**\n";
const std::string OLD_DATA = "OLD DATA FILE";

class CheckTest : public CompilerTest {
 protected:
  CheckTest() : CompilerTest("/tmp/prep_check_XXXXXX", record_start::by_the_runs) {}
};

// The names in the current directory.
std::set<std::string> names_here() {
  // A set is sorted, so two listings compare equal whatever order the directory iterator yields.
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator("."))
    names.insert(entry.path().filename().string());
  return names;
}

struct CheckCase {
  const char* name;
  std::string source;
  std::vector<std::string> words;
  int exit_code;  // of the normal run
  // Of the --check run: 2 where a build wrote its data file in spite of
  // counted errors, otherwise that of the normal run.
  int check_exit_code;
};

TEST_F(CheckTest, TheMessagesAndExitCodeOfARunAndNoFile) {
  std::string big;
  for (int i = 0; i < 11; ++i) big += "\"E\" \"e\" ** " + std::string(1000, 'x') + " **\n";
  std::string sub_big;
  for (int m = 0; m < 4; ++m) sub_big += "\"S\" \"s\" {\n" + big + "}\n";
  const CheckCase cases[] = {
      {"a clean build", HEADER + ENTRY, {}, 0, 0},
      {"warnings and switches", HEADER + "\"A title that is far too long\" , 40 \"d\" ** x **\n",
       {"-x", "-j", "-x"}, 0, 0},
      {"two counted errors", HEADER + "\"A\" ** x ** ** y **\n\"B\" \"b\" ** $1\"q **\n", {}, 0, 2},
      {"the fifth counted error", HEADER + "7 7 7 7 7 7\n", {}, 1, 1},
      {"a fatal header error", "\"Keys\"\n", {}, 1, 1},
      {"a data file over its limit", HEADER + sub_big, {}, 1, 1},
      {"the object named", HEADER + ENTRY, {"-O", "OTHER.DAT"}, 0, 0},
      {"no source", HEADER, {"NOSUCH.TXT"}, 1, 1},
      {"the usage text", HEADER, {"-?"}, 1, 1},
  };
  for (const CheckCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> words = c.words;
    if (words.empty() || words[0][0] == '-') words.insert(words.begin(), "TALVERN.TXT");
    if (std::string(c.name) == "no source") words = c.words;

    // The normal run.
    std::filesystem::remove_all("normal");
    std::filesystem::create_directory("normal");
    std::filesystem::current_path("normal");
    write_file("TALVERN.TXT", c.source);
    std::string normal;
    int normal_code = run_compiler(words, normal);
    std::filesystem::current_path("..");

    // The same with --check, beside an old data file.
    std::filesystem::remove_all("checked");
    std::filesystem::create_directory("checked");
    std::filesystem::current_path("checked");
    write_file("TALVERN.TXT", c.source);
    write_file("TALVERN.DAT", OLD_DATA);
    write_file("OTHER.DAT", OLD_DATA);
    std::set<std::string> before = names_here();
    std::vector<std::string> checked_words = words;
    checked_words.insert(checked_words.begin(), "--check");
    std::string checked;
    int checked_code = run_compiler(checked_words, checked);
    EXPECT_EQ(names_here(), before);
    EXPECT_EQ(read_file("TALVERN.DAT"), OLD_DATA);
    EXPECT_EQ(read_file("OTHER.DAT"), OLD_DATA);
    std::filesystem::current_path("..");

    EXPECT_EQ(checked_code, c.check_exit_code);
    EXPECT_EQ(normal_code, c.exit_code);
    EXPECT_EQ(checked, normal);
  }
}

// The word counts wherever it stands, and goes with --quiet.
TEST_F(CheckTest, TheWordAnywhere) {
  write_file("TALVERN.TXT", HEADER + ENTRY);
  std::string output;
  // No source is named, so TALVERN.TXT is read by default.
  EXPECT_EQ(run_compiler({"-x", "--check", "--quiet"}, output), 0);
  EXPECT_EQ(output, "Final file size, 1k\n");
  EXPECT_FALSE(file_exists("TALVERN.DAT"));
}

}  // namespace
