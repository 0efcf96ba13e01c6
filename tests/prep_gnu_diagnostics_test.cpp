// dreskal --diagnostics=gnu: every warning and error as
// FILE:LINE:COLUMN: warning: TEXT (error:, note:) with the line and column
// of the token that caused it, and a note where a block that was never
// closed began.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "support/compiler_fixture.h"
#include "support/compiler_helpers.h"

namespace {

// A keyword header of four lines: the menu section starts on line 5.
const std::string HEADER =
    "CURSOR_TXT = \"Keys\"\nTHE_TITLE = \"Title\"\nVERSION = \"V1\"\nMENU_TITLE = \"Main\"\n";

// The tests here do without the run() wrapper that the driver tests define: they call the
// run_compiler overload that takes only the words and an output string, and keep that string local
// instead of using output_.
class GnuDiagnosticsTest : public CompilerTest {
 protected:
  GnuDiagnosticsTest() : CompilerTest("/tmp/prep_gnu_XXXXXX", record_start::by_the_runs) {}
};

// The lines of the editors' form in the output, without the final size line.
std::string diagnostic_lines(const std::string& output) {
  // getline strips each line break and the loop puts one back, so a last line without a break
  // still comes out with one. Output that holds only the size line gives an empty string, which is
  // what the clean build expects.
  std::istringstream in(output);
  std::string line, lines;
  while (std::getline(in, line)) {
    // rfind with position 0 matches only at the start of the line, so a message that merely
    // contains these words further on is kept. Every other line passes through, and a stray
    // progress line therefore fails the comparison.
    if (line.rfind("Final file size", 0) == 0) continue;
    lines += line + "\n";
  }
  return lines;
}

struct GnuCase {
  const char* name;
  std::string source;
  // The exact text, in order, with line breaks. Lines and columns count from 1, and a tab moves on
  // to the next multiple of eight plus one: in "A",<tab>99 the tab stands at column 5, so 99 is at
  // column 9.
  std::string diagnostics;
  // An error: line alone does not make this 1. A missing description still ends with 0, while a
  // header error or the fifth "Expected a string" ends with 1.
  int exit_code;
};

TEST_F(GnuDiagnosticsTest, LineColumnAndKindOfEveryMessage) {
  const GnuCase cases[] = {
      {"a clean build", HEADER + "\"A\" \"a\" ** x **\n", "", 0},
      {"a title too long", HEADER + "  \"A title longer than twenty\" \"a\" ** x **\n",
       "M.TXT:5:3: warning: menu title too long\n"
       "M.TXT:5:3: note: the text kept: \"A title longer than\" (19 of 26 characters)\n",
       0},
      {"a user number too big", HEADER + "\"A\",\t99 \"a\" ** x **\n",
       "M.TXT:5:9: warning: User number too big\n", 0},
      {"a user number missing", HEADER + "\"A\", \"a\" \"b\" ** x **\n",
       "M.TXT:5:6: warning: User number expected\n", 0},
      {"a description missing", HEADER + "\"A\"\n   ** x **\n",
       "M.TXT:6:4: error: Expected a description\n", 0},
      {"a stray character", HEADER + "\"A\" \"a\" ** x **\n  ;\n",
       "M.TXT:6:3: error: Expected a string\nM.TXT:6:3: error: Expected a string\n"
       "M.TXT:6:3: error: Expected a string\nM.TXT:6:3: error: Expected a string\n"
       "M.TXT:6:3: error: Expected a string\nM.TXT: error: Too many fatal errors!\n"
       "M.TXT: note: TALVERN.DAT file unchanged.\n",
       1},
      {"a word too long", HEADER + "\"A\" \"abcdefghijklmnopqrstuvwxyz\" ** x **\n",
       "M.TXT:5:5: warning: Word too long\n", 0},
      {"an extra brace", HEADER + "\"A\" \"a\" ** x **\n}\n", "M.TXT:6:1: warning: Extra '}'\n", 0},
      {"a submenu never closed", HEADER + "\"A\" \"a\"\n  {\n\"B\" \"b\" ** x **\n",
       "M.TXT:7:16: warning: Missing '}'\nM.TXT:6:3: note: the block began here\n", 0},
      {"a third level", HEADER + "\"A\" \"a\" {\n\"B\" \"b\" { }\n}\n",
       "M.TXT:6:9: error: Missing closing '}'\nM.TXT:5:9: note: the block began here\n", 0},
      {"a question never closed", HEADER + "\"A\" \"a\" **\necho\n  copy $1\"From? x\nend\n**\n",
       "M.TXT:9:1: error: $\" line not ended with a \"\n"
       "M.TXT:7:8: note: the block began here\n",
       0},
      {"a submit block that ran on", HEADER + "\"A\" \"a\" **\necho a\n\"B\" \"b\" **\necho b\n**\n",
       "M.TXT:8:1: error: Expected a string\nM.TXT:5:9: note: the block began here\n"
       "M.TXT:8:1: error: Expected a string\nM.TXT:8:1: error: Expected a string\n"
       "M.TXT:8:1: error: Expected a string\nM.TXT:8:1: error: Expected a string\n"
       "M.TXT: error: Too many fatal errors!\nM.TXT: note: TALVERN.DAT file unchanged.\n",
       1},
      {"a colour out of range", "BORDER (16, 0)\n" + HEADER,
       "M.TXT:1:9: error: color attribute invalid\n"
       "M.TXT:1:9: note: a colour line is BORDER (foreground, background), each a number from 0 "
       "to 15\n",
       1},
      {"a colour without its comma", HEADER + "HELP (1 2)\n",
       "M.TXT:5:9: error: Attributes must be delimited by a comma; error\n"
       "M.TXT:5:9: note: read 2 where ',' belongs\n"
       "M.TXT:5:9: note: a colour line is HELP (foreground, background), each a number from 0 to "
       "15\n",
       1},
      {"an unknown keyword", HEADER + "  FOO = 1\n",
       "M.TXT:5:3: error: label invalid\nM.TXT:5:3: note: the name read is FOO, which is no keyword\n",
       1},
      {"a missing header text", "CURSOR_TXT = \"Keys\"\n\"A\" \"a\" ** x **\n",
       "M.TXT:2:1: error: missing menu title from header\n"
       "M.TXT:2:1: note: the header has no THE_TITLE line (the title on the screen's top row; "
       "MENU_TITLE is the main menu's)\n"
       "M.TXT:2:1: error: missing menu version from header\n"
       "M.TXT:2:1: note: the header has no VERSION line\n"
       "M.TXT:2:1: error: missing main menu title from header\n"
       "M.TXT:2:1: note: the header has no MENU_TITLE line\n",
       1},
      {"a fixed header line", "\"Keys\"\n7\n",
       "M.TXT:2:1: error: The second line in the .TXT file must be a menu screen title\n"
       "M.TXT:2:1: note: Check the instructions and try again\n",
       1},
      {"a tab before the token", HEADER + "\"A\" \"a\" ** x **\n\t\"B\"\t, 20 \"b\" ** y **\n",
       "M.TXT:6:19: warning: User number too big\n", 0},
      {"a control byte shown", HEADER + "\"A\" \"a\" ,\x02 more\n",
       "M.TXT:5:9: error: Expected '**' submit lines\nM.TXT:5:9: note: passed over: ^B more^J\n", 0},
  };
  for (const GnuCase& c : cases) {
    // Puts the case's name into the failure text of both expectations below, which do not stop the
    // loop, so the later cases still run.
    SCOPED_TRACE(c.name);
    write_file("M.TXT", c.source);
    std::string output;
    EXPECT_EQ(run_compiler({"M.TXT", "--diagnostics=gnu"}, output), c.exit_code);
    // The unfiltered output is printed on a failure, since the comparison itself no longer shows
    // the size line.
    EXPECT_EQ(diagnostic_lines(output), c.diagnostics) << output;
  }
}

// The command line's messages name the program; the progress is left out.
TEST_F(GnuDiagnosticsTest, TheCommandLineAndTheProgress) {
  write_file("TALVERN.TXT", HEADER + "\"A\" \"a\" ** x **\n");
  std::string output;
  // Both -x words come before --diagnostics=gnu, yet the warning about them must already have the
  // editors' form.
  EXPECT_EQ(run_compiler({"-x", "-x", "--diagnostics=gnu"}, output), 0);
  // Compared whole, without diagnostic_lines, so that a banner or progress line would fail here.
  EXPECT_EQ(output, "dreskal: warning: Expert mode set twice\nFinal file size, 1k\n");
  // The same string is used again, so the check below also needs each run to replace the earlier
  // text, not add to it.
  EXPECT_EQ(run_compiler({"--diagnostics=gnu", "NOSUCH.TXT"}, output), 1);
  EXPECT_EQ(output, "dreskal: error: No source file - NOSUCH.TXT\n");
}

}  // namespace
