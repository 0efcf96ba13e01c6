// A menu author's usual mistakes in the editors' form of the messages
// (--diagnostics=gnu): the error where the compiler noticed it, a note where
// the string, block or brace that was never closed began, and the culprit
// named (the word read, the line that is missing, the text kept). The plain
// run's messages stay as they are: each case gives both.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "support/compiler_fixture.h"
#include "support/compiler_helpers.h"

namespace {

// A keyword header of four lines: the menu section starts on line 5.
const std::string HEADER =
    "CURSOR_TXT = \"Keys\"\nTHE_TITLE = \"Title\"\nVERSION = \"V1\"\nMENU_TITLE = \"Main\"\n";

// The tests run the whole compiler on sources written to the test's own folder and compare the
// complete output text. A changed word, column or note order in a message therefore has to be
// changed here as well.
class GnuMistakesTest : public CompilerTest {
 protected:
  GnuMistakesTest() : CompilerTest("/tmp/prep_mistakes_XXXXXX", record_start::by_the_runs) {}
};

// The output without the final size line.
std::string without_size_line(const std::string& output) {
  // Splits the output and puts it together again, so each kept line ends with a line break, even a
  // last line that had none. An empty output stays empty, which is why a case without messages
  // expects "".
  std::istringstream in(output);
  std::string line, lines;
  while (std::getline(in, line)) {
    // Searching backwards from position 0 can only match at the start of the line, so a message
    // that merely contains these words further on is kept.
    if (line.rfind("Final file size", 0) == 0) continue;
    lines += line + "\n";
  }
  return lines;
}

// One source and what both runs say about it. The two texts are compared whole, so they also prove
// that nothing else is printed.
struct MistakeCase {
  const char* name;
  std::string source;
  std::string plain;  // the quiet plain run's messages, without the size line
  std::string gnu;    // the editors' form
  // 1 when the compiler gives up, 0 when it gets to the end, even with counted errors on the way:
  // the case with too many menu entries reports an error and still ends with 0.
  int exit_code;      // of both runs
};

// Used for the same error reported again and again at one place, and for a run of equal entries.
// Zero times gives an empty string.
std::string repeated(const std::string& line, int times) {
  std::string lines;
  for (int i = 0; i < times; ++i) lines += line;
  return lines;
}

TEST_F(GnuMistakesTest, EachMistakeWhereItIsWithItsNote) {
  const std::string entry = "\"E\" \"e\" ** x **\n";
  // The editors' form of the stop that follows the fifth counted error. These two messages carry
  // the file name but no line and column.
  const std::string five_strings =
      "M.TXT: error: Too many fatal errors!\nM.TXT: note: TALVERN.DAT file unchanged.\n";
  // Positions are line:column, both counted from 1, and ^J shows a line break inside a quoted
  // piece of source. In the case of the string too long, the quote stands in column 13 and 1023
  // characters are kept, so the error is at column 13 + 1024 = 1037, the first character that does
  // not fit.
  const MistakeCase cases[] = {
      {"a block closed by a single star",
       HEADER + "\"A\" \"a\"\n**\necho a\n*\n\"B\" \"b\"\n**\necho b\n**\n",
       repeated("Expected a string at line 11\n", 5) + "Too many fatal errors!\nTALVERN.DAT file unchanged.\n",
       "M.TXT:11:1: error: Expected a string\nM.TXT:6:1: note: the block began here\n" +
           repeated("M.TXT:11:1: error: Expected a string\n", 4) + five_strings,
       1},
      {"a description without its closing quote",
       HEADER + "\"A\" \"the text\n** echo a **\n\"B\" \"b\" ** echo b **\n",
       "Expected '**' submit lines, line 7\n\" \"b\" ** echo b **\n\n" +
           repeated("Expected a string at line 7\n", 4) + "Too many fatal errors!\nTALVERN.DAT file unchanged.\n",
       "M.TXT:7:2: error: Expected '**' submit lines\nM.TXT:5:5: note: the string began here\n"
       "M.TXT:7:2: note: passed over: \" \"b\" ** echo b **^J\n" +
           repeated("M.TXT:7:2: error: Expected a string\n", 4) + five_strings,
       1},
      {"a description that the end of the file closes",
       HEADER + "\"A\" \"the text\n** echo a **\n",
       "Expected '**' submit lines, line 7\n\n",
       "M.TXT:6:13: error: Expected '**' submit lines\nM.TXT:5:5: note: the string began here\n", 0},
      {"a title without its closing quote", HEADER + "\"A\n\"a\" ** x **\n" + entry,
       "Expected a description at line 6\nExpected '**' submit lines, line 6\n\" ** x **\n\"E\" \"e\" ** x "
       "**\n\n" + repeated("Expected a string at line 6\n", 3) +
           "Too many fatal errors!\nTALVERN.DAT file unchanged.\n",
       "M.TXT:6:2: error: Expected a description\nM.TXT:5:1: note: the string began here\n"
       "M.TXT:6:2: error: Expected '**' submit lines\n"
       "M.TXT:6:2: note: passed over: \" ** x **^J\"E\" \"e\" ** x **^J\n" +
           repeated("M.TXT:6:2: error: Expected a string\n", 3) + five_strings,
       1},
      {"a description over two lines that is closed has no note",
       HEADER + "\"A\" \"the text\n  goes on\"\n7\n** x **\n",
       "Expected '**' submit lines, line 7\n** x **\n\n",
       "M.TXT:7:1: error: Expected '**' submit lines\nM.TXT:7:1: note: passed over: ** x **^J\n", 0},
      {"a header text without its closing quote",
       "CURSOR_TXT = \"Keys\nTHE_TITLE = \"Title\"\nVERSION = \"V1\"\nMENU_TITLE = \"Main\"\n" + entry,
       "error: label invalid at line 3\n",
       "M.TXT:2:14: error: label invalid\nM.TXT:2:14: note: the name read is TITLE\"VERSION, which is "
       "no keyword\nM.TXT:1:14: note: the string began here\n",
       1},
      {"a string too long", "THE_TITLE = \"" + std::string(1100, 'x') + "\"\n" + HEADER + entry,
       "String too long at line 1\nmenu title too long at line 1\n",
       "M.TXT:1:1037: error: String too long\nM.TXT:1:13: note: the string began here\n"
       "M.TXT:1:13: warning: menu title too long\nM.TXT:1:13: note: the text kept: \"" +
           std::string(29, 'x') + "\" (29 of 1023 characters)\n",
       0},
      {"a submit block that the end of the file closes", HEADER + "\"A\" \"a\" **\necho a\n", "",
       "M.TXT:6:7: warning: The file ends inside a submit block\nM.TXT:5:9: note: the block began here\n",
       0},
      {"a submenu whose '}' is missing takes in too many entries",
       HEADER + "\"S\" \"s\" {\n" + repeated(entry, 11) + "\"L\"\n", "Too many menu entries at line 17\n",
       "M.TXT:17:1: error: Too many menu entries\nM.TXT:5:9: note: the block began here\n", 0},
      {"a keyword misspelt", "CURSOR_TEXT = \"Keys\"\n" + HEADER + entry, "error: label invalid at line 1\n",
       "M.TXT:1:1: error: label invalid\n"
       "M.TXT:1:1: note: the name read is CURSOR_TEXT; the keyword nearest to it is CURSOR_TXT\n",
       1},
      {"a line that is no keyword line at all", HEADER + "= 3\n" + entry, "error: label invalid at line 5\n",
       "M.TXT:5:1: error: label invalid\nM.TXT:5:1: note: the line has no keyword name\n", 1},
      {"THE_TITLE left out beside MENU_TITLE",
       "CURSOR_TXT = \"Keys\"\nVERSION = \"V1\"\nMENU_TITLE = \"Main\"\n" + entry,
       "error: missing menu title from header\n",
       "M.TXT:4:1: error: missing menu title from header\n"
       "M.TXT:4:1: note: the header has no THE_TITLE line (the title on the screen's top row; "
       "MENU_TITLE is the main menu's)\n",
       1},
      {"colours by name", HEADER + "BORDER (cyan, blue)\n" + entry,
       "Expected Foreground attribute in Line #-5\n",
       "M.TXT:5:9: error: Expected Foreground attribute\n"
       "M.TXT:5:9: note: read \"cyan\" where the foreground belongs; cyan is the number 3\n"
       "M.TXT:5:9: note: a colour line is BORDER (foreground, background), each a number from 0 to "
       "15\n",
       1},
      {"a background by name", HEADER + "HELP (14, Light-Blue)\n" + entry,
       "Expected Background attribute in Line 5\n",
       "M.TXT:5:11: error: Expected Background attribute\n"
       "M.TXT:5:11: note: read \"Light-Blue\" where the background belongs; Light-Blue is the number "
       "9\n"
       "M.TXT:5:11: note: a colour line is HELP (foreground, background), each a number from 0 to "
       "15\n",
       1},
      {"a colour line with '='", HEADER + "TITLE = (3, 0)\n" + entry, "Expected opening  '(' in Line 5\n",
       "M.TXT:5:7: error: Expected opening  '('\nM.TXT:5:7: note: read '=' where '(' belongs\n"
       "M.TXT:5:7: note: a colour line is TITLE (foreground, background), each a number from 0 to "
       "15\n",
       1},
      {"a colour line never closed", HEADER + "M1-TEXT (3, 0\n" + entry,
       "Missing closing ')' in Line 6\n",
       "M.TXT:6:1: error: Missing closing ')'\nM.TXT:6:1: note: read '\"' where ')' belongs\n"
       "M.TXT:5:9: note: the '(' was opened here\n"
       "M.TXT:6:1: note: a colour line is M1-TEXT (foreground, background), each a number from 0 to "
       "15\n",
       1},
      {"a screen title too long",
       "CURSOR_TXT = \"Keys\"\nTHE_TITLE = \"A title of thirty-four characters!\"\nVERSION = "
       "\"V1\"\nMENU_TITLE = \"Main\"\n" + entry,
       "menu title too long at line 2\n",
       "M.TXT:2:13: warning: menu title too long\n"
       "M.TXT:2:13: note: the text kept: \"A title of thirty-four charac\" (29 of 34 characters)\n",
       0},
  };
  for (const MistakeCase& c : cases) {
    // The checks below do not end the test when they fail, so the case's name is added to each
    // failure and the remaining cases still run.
    SCOPED_TRACE(c.name);
    write_file("M.TXT", c.source);
    std::string plain;
    // --quiet keeps the progress lines out, so that only messages and the size line are left to
    // compare.
    EXPECT_EQ(run_compiler({"M.TXT", "--quiet"}, plain), c.exit_code);
    EXPECT_EQ(without_size_line(plain), c.plain);
    std::string gnu;
    // No --quiet here, yet the output is compared whole: apart from the size line, the editors'
    // form must print nothing but diagnostics. The exit code must equal the plain run's, since the
    // form of the messages must not change the result.
    EXPECT_EQ(run_compiler({"M.TXT", "--diagnostics=gnu"}, gnu), c.exit_code);
    EXPECT_EQ(without_size_line(gnu), c.gnu);
  }
}

// The extra warnings of a submit block: an answer code that no question
// before it gives, once for each answer, and a question that leaves no room
// for its answer. A plain run says nothing of them.
TEST_F(GnuMistakesTest, AnswersNeverAskedAndQuestionsWithoutRoom) {
  struct Case {
    const char* name;
    std::string block;
    std::string gnu;
  };
  // The two sides of the limit: 46 characters must pass in silence and 47 must give the warning.
  const std::string q46(46, 'q');
  const std::string q47(47, 'q');
  // The first case uses $5 twice but expects a single warning for it, at its first place. Order
  // within the block decides: a question on a later line does not excuse an answer used before it.
  const Case cases[] = {
      {"awk's fields", "awk '{print $5, $6, $5}' f",
       "M.TXT:5:24: warning: Answer 5 is used before any question gives it (write $ 5 or ${5} for "
       "the command's own $5)\n"
       "M.TXT:5:28: warning: Answer 6 is used before any question gives it (write $ 6 or ${6} for "
       "the command's own $6)\n"},
      {"the ways around it", "awk '{print $ 5, ${6}}' f", ""},
      {"an answer after its question", "cp $1\"From? \" $2\"To? \"\necho $1 $2", ""},
      {"an answer before its question", "echo $1\ncp $1\"From? \" x",
       "M.TXT:5:17: warning: Answer 1 is used before any question gives it (write $ 1 or ${1} for "
       "the command's own $1)\n"},
      {"the question without a digit gives answer 0", "cp $\"From? \" x\necho $0", ""},
      {"a question of 46 characters", "echo $1\"" + q46 + "\"", ""},
      {"a question of 47 characters", "echo $1\"" + q47 + "\"",
       "M.TXT:5:17: warning: A question of 47 characters leaves no room for its answer (46 at "
       "most)\n"},
      {"a long question on a later line", "echo\necho $\"" + q47 + q47 + "\"",
       "M.TXT:6:6: warning: A question of 94 characters leaves no room for its answer (46 at "
       "most)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_file("M.TXT", HEADER + "\"A\" \"a\" ** " + c.block + " **\n");
    std::string plain;
    EXPECT_EQ(run_compiler({"M.TXT", "--quiet"}, plain), 0);
    // Nothing but the size line, which proves that the plain run keeps the extra warnings to
    // itself. The line is compared whole here, not filtered out.
    EXPECT_EQ(plain, "Final file size, 1k\n");
    std::string gnu;
    // The extra warnings leave the exit code at 0.
    EXPECT_EQ(run_compiler({"M.TXT", "--diagnostics=gnu"}, gnu), 0);
    EXPECT_EQ(without_size_line(gnu), c.gnu);
  }
}

// An unknown long option is named with the nearest known one, the usage text
// follows with the long options; a lone "--" is still the unknown switch "-".
TEST_F(GnuMistakesTest, AnUnknownLongOption) {
  // Follows the usage text directly, so it brings its own two line breaks to set it off.
  const std::string LONG_OPTIONS =
      "\n\nLong options: --quiet, --check, --diagnostics=gnu, --extra-warnings, --decompile DATA,"
      " --help, --version";
  struct Case {
    std::string word;
    std::string message;
  };
  // The nearest option is offered only when the word is close to one: "--frobnicate" gets no
  // suggestion. The escape character of the last case must be printed as ^[ and never sent raw to
  // the terminal.
  const Case cases[] = {
      {"--chek", "unknown option --chek; did you mean --check?"},
      {"--diagnostics=gcc", "unknown option --diagnostics=gcc; did you mean --diagnostics=gnu?"},
      {"--QUIET", "unknown option --QUIET; did you mean --quiet?"},
      {"--frobnicate", "unknown option --frobnicate"},
      {"--\x1b", "unknown option --^["},
  };
  // A correct source under the name that is read by default. Without it, a missing TALVERN.DAT
  // would not show that the unknown option stopped the run before any compiling.
  write_file("TALVERN.TXT", HEADER + "\"A\" \"a\" ** x **\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    std::string output;
    EXPECT_EQ(run_compiler({c.word}, output), 1);
    // The plain form prints the banner first and has no line break at the end; the editors' form
    // below has no banner, a program name before the message and a line break at the end.
    EXPECT_EQ(output, std::string(dreskal::BANNER) + "\n" + c.message + DRESKAL_USAGE + LONG_OPTIONS);
    EXPECT_EQ(run_compiler({"--diagnostics=gnu", c.word}, output), 1);
    // The message line ends with its own line break here, so the first character of the usage text
    // is left out.
    EXPECT_EQ(output, "dreskal: error: " + c.message + "\n" + DRESKAL_USAGE.substr(1) + LONG_OPTIONS + "\n");
    EXPECT_FALSE(file_exists("TALVERN.DAT"));
  }
  std::string output;
  EXPECT_EQ(run_compiler({"--"}, output), 1);
  // The second dash of the message is the switch character itself. The list of long options is not
  // added in this case.
  EXPECT_EQ(output, std::string(dreskal::BANNER) + "\nUnknown switch --" + DRESKAL_USAGE);
}

// --check and the exit codes: 2 for counted errors that a build would pass
// by, 1 for a stop, 0 for warnings alone; the build itself keeps 0 and 1.
TEST_F(GnuMistakesTest, CheckExitCodes) {
  // A source with two results: the exit code of a normal build and that of --check, which tells
  // counted errors apart from a clean run.
  struct Case {
    const char* name;
    std::string source;
    int build_code;
    int check_code;
  };
  // Each 7 in place of a title is one counted error. Four of them let the build finish with 0
  // while --check gives 2; the fifth stops both with 1.
  const Case cases[] = {
      {"a clean source", HEADER + "\"A\" \"a\" ** x **\n", 0, 0},
      {"a warning", HEADER + "\"A\", 99 \"a\" ** x **\n", 0, 0},
      {"an extra warning", HEADER + "\"A\" \"a\" ** echo $5 **\n", 0, 0},
      {"one counted error", HEADER + "\"A\" ** x **\n", 0, 2},
      {"an extra brace, a warning", HEADER + "\"A\" \"a\" ** x **\n} ; ; ; ;\n", 0, 0},
      {"four counted errors in the menu", HEADER + "7 7 7 7 \"A\" \"a\" ** x **\n", 0, 2},
      {"the fifth counted error", HEADER + "7 7 7 7 7\n", 1, 1},
      {"a fatal error", "CURSOR_TEXT = \"Keys\"\n", 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_file("TALVERN.TXT", c.source);
    std::string output;
    EXPECT_EQ(run_compiler({}, output), c.build_code);
    // A build that succeeded has left a data file. It is removed so that the check after the two
    // --check runs proves that neither of them wrote one.
    std::remove("TALVERN.DAT");
    EXPECT_EQ(run_compiler({"--check"}, output), c.check_code);
    EXPECT_EQ(run_compiler({"--check", "--diagnostics=gnu"}, output), c.check_code);
    EXPECT_FALSE(file_exists("TALVERN.DAT"));
  }
}

// A menu source given to --decompile is named as such.
TEST_F(GnuMistakesTest, DecompilingASource) {
  write_file("TALVERN.TXT", HEADER + "\"A\" \"a\" ** x **\n");
  std::string program = DRESKAL_BINARY;
  // Started through the shell because standard output and standard error have to be caught in
  // separate files.
  EXPECT_NE(std::system((program + " --decompile TALVERN.TXT > OUT.TXT 2> ERR.TXT").c_str()), 0);
  // The refusal must leave standard output empty, or a redirected result would hold an error text
  // instead of a menu source.
  EXPECT_EQ(read_file("OUT.TXT"), "");
  std::string err = read_file("ERR.TXT");
  // Takes off one line end at most, the line feed before the carriage return, so that "\n" and
  // "\r\n" compare alike.
  if (!err.empty() && err.back() == '\n') err.pop_back();
  if (!err.empty() && err.back() == '\r') err.pop_back();
  EXPECT_EQ(err,
            "dreskal: error: TALVERN.TXT is a menu source, not a data file (dreskal TALVERN.TXT "
            "compiles it)");
}

}  // namespace
