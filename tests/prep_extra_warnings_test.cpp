// The warnings beyond a plain run's: a question without text and an answer
// that cannot be quoted safely are printed only with --extra-warnings (or
// --diagnostics=gnu), for the interpreter it names; a plain run of the same
// source prints the progress and the messages of the compiler alone, the
// same on every host.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "prep/driver/driver.h"
#include "support/compiler_fixture.h"
#include "support/compiler_helpers.h"

namespace {

// A fixed-line header of five lines; the entry's title is line 6, its
// submit block starts on line 8.
const std::string HEADER = "\"Keys\"\n\"Title\"\n\"V1\"\n\"Main\"\n\":/mdy\"\n";

std::string with_block(const std::string& block) {
  return HEADER + "\"Run\"\n\"Runs it.\"\n**\n" + block + "**\n";
}

class ExtraWarningsTest : public CompilerTest {
 protected:
  ExtraWarningsTest() : CompilerTest("/tmp/prep_extra_XXXXXX", record_start::by_the_runs) {}
  int run(const std::vector<std::string>& words) { return run_compiler(record_, words, output_); }
};

// The whole output of a plain run of a source of `lines` lines with one
// entry and no message: the progress, a dot a line read and three for the
// entry written, the size.
std::string plain_output(int lines) {
  return std::string(dreskal::BANNER) +
         "\nReading from TALVERN.TXT; writing to TALVERN.DAT\nExpert  mode: OFF\nJustify mode: ON"
         "\nPass 1:\nReading TALVERN.TXT\n[1]" +
         std::string(static_cast<size_t>(lines), '.') + "\nPass 2:\nBuilding TALVERN.DAT\n[2]..." +
         "\nFinal file size, 1k";
}

struct ExtraCase {
  const char* name;
  std::string block;   // the submit block, lines 9 on
  std::string posix;   // the extra warnings with the POSIX shell's quoting (quiet form)
  std::string cmd;     // and with cmd.exe's
};

// Answer codes that no question of the block gives.
const std::string NEVER_ASKED =
    "Answer 1 is used before any question gives it (write $ 1 or ${1} for the command's own $1),"
    " line 9\n"
    "Answer 2 is used before any question gives it (write $ 2 or ${2} for the command's own $2),"
    " line 9\n";

const ExtraCase CASES[] = {
    {"answers that were never asked", "echo $1 to $2 done, $12 and $$1\n", NEVER_ASKED,
     NEVER_ASKED},
    {"a question after a bare dollar", "echo $$1\"Name? \"\n",
     "An answer cannot be quoted safely, line 9\n", ""},
    {"a quoted here-document before an answer", "cat <<'E'\n$1\"Name? \"\nE\n",
     "An answer cannot be quoted safely, line 10\n", ""},
    {"a question without text", "dir $\"\"\n", "A question without text, line 9\n",
     "A question without text, line 9\n"},
    {"a percent before an answer", "echo 100%x $1\"Name? \"\n", "",
     "An answer cannot be quoted safely, line 9\n"},
};

// The line count of with_block(block): five header lines, title,
// description, the opening stars, the block and the closing stars.
int lines_of(const std::string& block) {
  int lines = 9;
  for (char c : block) lines += c == '\n';
  return lines;
}

TEST_F(ExtraWarningsTest, APlainRunPrintsNoneOfThem) {
  for (const ExtraCase& c : CASES) {
    write_file("TALVERN.TXT", with_block(c.block));
    EXPECT_EQ(run({}), 0) << c.name;
    EXPECT_EQ(output_, plain_output(lines_of(c.block))) << c.name;
    EXPECT_EQ(run({"--quiet"}), 0) << c.name;
    EXPECT_EQ(output_, "Final file size, 1k\n") << c.name;
  }
}

TEST_F(ExtraWarningsTest, TheSwitchPrintsThemForTheInterpreterItNames) {
  const std::string host_word =
      quoting::HOST_DIALECT == quoting::shell_dialect::windows_cmd ? "--extra-warnings=cmd"
                                                                   : "--extra-warnings=posix";
  for (const ExtraCase& c : CASES) {
    write_file("TALVERN.TXT", with_block(c.block));
    const std::string size = "Final file size, 1k\n";
    EXPECT_EQ(run({"--quiet", "--extra-warnings=posix"}), 0) << c.name;
    EXPECT_EQ(output_, c.posix + size) << c.name;
    EXPECT_EQ(run({"--extra-warnings=cmd", "--quiet"}), 0) << c.name;
    EXPECT_EQ(output_, c.cmd + size) << c.name;
    // Alone it checks the host's interpreter.
    std::string host;
    EXPECT_EQ(run({"--quiet", host_word}), 0) << c.name;
    host = output_;
    EXPECT_EQ(run({"--quiet", "--extra-warnings"}), 0) << c.name;
    EXPECT_EQ(output_, host) << c.name;
    // In the plain run's form, the warning opens its own line after the dots.
    EXPECT_EQ(run({"--extra-warnings=posix"}), 0) << c.name;
    EXPECT_NE(output_.find(c.posix.empty() ? "[1]" : "\n" + c.posix.substr(0, c.posix.size() - 1)),
              std::string::npos)
        << c.name << output_;
  }
}

// The editors' form carries them without the switch.
TEST_F(ExtraWarningsTest, GnuDiagnosticsImplyTheSwitch) {
  write_file("TALVERN.TXT", with_block("dir $\"\"\n"));
  EXPECT_EQ(run({"--diagnostics=gnu"}), 0);
  EXPECT_NE(output_.find("TALVERN.TXT:9:5: warning: A question without text"), std::string::npos)
      << output_;
  write_file("TALVERN.TXT", with_block("cat <<'E'\n$1\"Name? \"\nE\n"));
  EXPECT_EQ(run({"--diagnostics=gnu", "--extra-warnings=posix"}), 0);
  EXPECT_NE(output_.find("TALVERN.TXT:10:1: warning: An answer cannot be quoted safely"),
            std::string::npos)
      << output_;
}

// A value the switch does not know is an unknown option, as any other, named
// with the switch it is nearest to.
TEST_F(ExtraWarningsTest, AnUnknownInterpreterIsAnUnknownOption) {
  write_file("TALVERN.TXT", HEADER);
  EXPECT_EQ(run({"--quiet", "--extra-warnings=csh"}), 1);
  EXPECT_EQ(output_.rfind("unknown option --extra-warnings=csh; did you mean --extra-warnings?\n", 0),
            0u)
      << output_;
}

}  // namespace
