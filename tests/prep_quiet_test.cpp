// The quiet console (--quiet: warnings, errors and the final size line, its
// last line ended) and the warning of a question without text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "prep/driver/driver.h"
#include "support/compiler_fixture.h"
#include "support/compiler_helpers.h"

namespace {

// A fixed-line header of five lines and no menu entry.
const std::string HEADER = "\"Keys\"\n\"Title\"\n\"V1\"\n\"Main\"\n\":/mdy\"\n";

// HEADER and one command entry whose submit block (lines 9 on) is `block`.
std::string with_block(const std::string& block) {
  return HEADER + "\"Run\"\n\"Runs it.\"\n**\n" + block + "**\n";
}

// Quiet output drops the line feed that opens the first message and ends
// the last line.
const std::string USAGE_TEXT = DRESKAL_USAGE.substr(1) + "\n";

class QuietTest : public CompilerTest {
 protected:
  QuietTest() : CompilerTest("/tmp/prep_quiet_XXXXXX", record_start::by_the_runs) {}
  int run(const std::vector<std::string>& words) { return run_compiler(record_, words, output_); }
};

struct QuietCase {
  const char* name;
  std::string source;
  std::vector<std::string> words;
  std::string output;
  int exit_code;
};

TEST_F(QuietTest, OnlyWarningsErrorsAndTheVerdict) {
  const QuietCase cases[] = {
      {"clean build", HEADER, {"--quiet"}, "Final file size, 1k\n", 0},
      {"the word anywhere", HEADER, {"-x", "--quiet", "TALVERN.TXT"}, "Final file size, 1k\n", 0},
      {"a warning of the command line", HEADER, {"-x", "-x", "--quiet"},
       "Expert mode set twice\nFinal file size, 1k\n", 0},
      {"a counted error", with_block("echo \"a: $1\"\n"), {"--quiet", "--extra-warnings"},
       "A question without text, line 9\nLine 10, $\" line not ended with a \"\nFinal file size, 1k\n", 0},
      {"no source", HEADER, {"--quiet", "nosuch.txt"}, "No source file - nosuch.txt\n", 1},
      {"the usage text", HEADER, {"--quiet", "-?"}, USAGE_TEXT, 1},
      {"an unknown switch", HEADER, {"--quiet", "-q"}, "Unknown switch -q\n" + USAGE_TEXT, 1},
      {"a fatal header error", "\"Keys\"\n", {"--quiet"},
       "The second line in the .TXT file must be a\nmenu screen title\n"
       "Check the instructions and try again\n",
       1},
  };
  for (const QuietCase& c : cases) {
    write_file("TALVERN.TXT", c.source);
    EXPECT_EQ(run(c.words), c.exit_code) << c.name;
    EXPECT_EQ(output_, c.output) << c.name;
  }
}

// Without the word the run prints what it always printed.
TEST_F(QuietTest, TheDefaultOutputKeepsItsProgress) {
  write_file("TALVERN.TXT", HEADER);
  ASSERT_EQ(run({}), 0);
  EXPECT_EQ(output_.rfind(dreskal::BANNER, 0), 0u);
  EXPECT_NE(output_.find("\nPass 2:\nBuilding TALVERN.DAT\n[2]"), std::string::npos);
  EXPECT_EQ(output_.substr(output_.size() - 20), "\nFinal file size, 1k");
}

struct QuestionCase {
  const char* name;
  std::string block;  // lines 9 on
  std::string messages;
  int errors;
};

// Questions whose text shows nothing are named with their line (with the
// extra warnings); a warning, not a counted error.
TEST_F(QuietTest, AQuestionWithoutTextIsWarnedOf) {
  const QuestionCase cases[] = {
      {"a text", "wp $\"Name: \" $2\"Which?\"\n", "", 0},
      // Answer codes that no question gives have a warning of their own.
      {"answers only", "copy $1 $2\n",
       "Answer 1 is used before any question gives it (write $ 1 or ${1} for the command's own"
       " $1), line 9\n"
       "Answer 2 is used before any question gives it (write $ 2 or ${2} for the command's own"
       " $2), line 9\n",
       0},
      {"no text", "dir $\"\"\n", "A question without text, line 9\n", 0},
      {"blanks only", "dir\nformat $2\"  \t\"\n", "A question without text, line 10\n", 0},
      {"two of them", "a $1\"\"\nb\nc $3\" \"\n",
       "A question without text, line 9\nA question without text, line 11\n", 0},
      // The first question holds the blank between the words, the second
      // runs to the line's end (the counted error of an open question).
      {"double quotes meant for the shell", "echo \"a: $1\" \"b: $2\"\nls\n",
       "A question without text, line 9\nA question without text, line 9\n"
       "Line 11, $\" line not ended with a \"\n",
       1},
  };
  for (const QuestionCase& c : cases) {
    write_file("TALVERN.TXT", with_block(c.block));
    EXPECT_EQ(run({"--quiet", "--extra-warnings"}), 0) << c.name;
    EXPECT_EQ(output_, c.messages + "Final file size, 1k\n") << c.name;
    EXPECT_EQ(record_.run.error_count, c.errors) << c.name;
  }
}

}  // namespace
