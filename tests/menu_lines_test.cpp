// The menu as lines: a whole dialogue written and typed line by line, the
// same batch files as the screen writes for the same choices, the ways out
// and their exit codes, and what starts it.
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "menu/lines/lines.h"
#include "menu/submit/answer_history.h"
#include "support/data_builder.h"
#include "support/menu_fixture.h"

using namespace talvern;
using namespace test_keys;

namespace {

// Runs the whole program with its menu as lines on the simulated machine: typed lines are queued,
// run_talvern plays the dialogue, and the console text, the exit code and the batch files are
// compared. LinesTest compiles SOURCE before each test, and tests about the form of texts write a
// data file of their own instead. A test that runs the program more than once calls
// reset_menu_program in between and sets its variables again. The last test calls
// read_line_request directly on a menu built by hand.
const char SOURCE[] =
    "CURSOR_TXT = \"Arrows move the bar.\"\n"
    "THE_TITLE = \"LINES TEST\"\n"
    "VERSION = \"V %\"\n"
    "MENU_TITLE = \"Main Menu\"\n"
    "\"Tools\"\n"
    "\"Tools for the files here.\"\n"
    "{\n"
    "  \"List\"\n"
    "  \"Lists the files.\"\n"
    "  **\n"
    "  ls -l\n"
    "  **\n"
    "  \"Find\"\n"
    "  \"\"\n"
    "  **\n"
    "  find . -name $1\"Name? \"\n"
    "  **\n"
    "}\n"
    "\"Greeting\"\n"
    "\"Says hello to the one named, twice over.\"\n"
    "**\n"
    "echo Hello $1\"Your name? \" and $1\n"
    "**\n"
    "\"Grep\"\n"
    "\"Looks for x.\"\n"
    "**\n"
    "grep x\n"
    "**\n";

const char MAIN_HELP[] =
    "Type a number or the start of a title and Enter; ?number describes an entry; q leaves.\n";
// Differs from the main menu's help by "0 goes back", because there is nothing to go back to from
// level 1.
const char SUB_HELP[] =
    "Type a number or the start of a title and Enter; ?number describes an entry; 0 goes back; "
    "q leaves.\n";
const std::string MAIN_MENU = std::string("Main Menu\n 1 Tools\n 2 Greeting\n 3 Grep\n") + MAIN_HELP;
const std::string TOOLS_MENU = std::string("Tools\n 1 List\n 2 Find\n") + SUB_HELP;

class LinesTest : public MenuTest {
 protected:
  void SetUp() override {
    MenuTest::SetUp();
    std::string output;
    ASSERT_EQ(compile_menu_source(SOURCE, &output), 0) << output;
  }
  // The menu as lines with the lines typed; its exit code.
  int run_lines(const std::vector<std::string>& typed, const std::vector<std::string>& words = {"--lines"}) {
    // All lines are queued before the program starts. The words replace the default instead of
    // adding to it, so a caller with words of its own has to pass --lines as well.
    for (const std::string& line : typed) mem_push_line(mem, line.c_str());
    return run_talvern(words);
  }
};

TEST_F(LinesTest, AWholeDialogueLineByLine) {
  // "echo Hello ", " and " and the answer twice make 16 + 2 * 32 = 80 characters, one more than
  // the 79 allowed; with 31 they make 78 and fit.
  std::string long_name(32, 'n');
  std::string name(31, 'n');
  // The empty line in the submenu goes back and prints the main menu again, while the "0" after
  // it, already at the main menu, only repeats the help.
  EXPECT_EQ(run_lines({"?2", "?", "gr", "zz", "7", "1", "?2", "", "0", "GREE", long_name, name}), 0);
  const std::string want =
      "LINES TEST\n" + MAIN_MENU +
      // ?2 and ? describe the second entry, as one paragraph.
      "Says hello to the one named, twice over.\n"
      "Says hello to the one named, twice over.\n"
      "More than one title begins with gr; type more of it, or its number.\n"
      "No title begins with zz.\n"
      "There is no entry 7.\n" +
      TOOLS_MENU + "Entry 2 has no description.\n" + MAIN_MENU + MAIN_HELP +
      // Greeting: the answer is used twice in a line of at most 79 characters.
      "Your name?\n"
      "That answer cannot be used here: it is too long for its command line or holds a character "
      "that cannot be typed. Type another, or Escape to give the question up.\n"
      "Your name?\n";
  EXPECT_EQ(mem_console(mem), want);
  EXPECT_EQ(read_file("MENUSUB1.BAT"), batch_with("echo Hello " + name + " and " + name));
  // The refused answer used up a line of its own, and nothing typed was left unread.
  EXPECT_EQ(mem_lines_left(mem), 0);
}

TEST_F(LinesTest, NoEscapeSequenceAndEveryLineEnded) {
  // Passes through a description, a submenu, a question given up with Escape and the leaving by q,
  // so that the checks cover the output of each. The exit code is 1 because nothing was chosen.
  EXPECT_EQ(run_lines({"?1", "1", "?1", "2", "\x1b", "q"}), 1);
  std::string out = mem_console(mem);
  EXPECT_EQ(out.find('\x1b'), std::string::npos);
  ASSERT_FALSE(out.empty());
  EXPECT_EQ(out.back(), '\n');
  // Nothing on the screen: the cells are as the machine started.
  for (int row = 0; row < 25; ++row) EXPECT_EQ(mem_row_bytes(mem, row), std::string(80, ' '));
}

// The same choices on the screen and as lines give the same batch file.
struct same_batch_case {
  const char* name;
  std::vector<std::string> words;  // the command line
  std::vector<std::string> lines;  // typed as lines
  std::vector<bios_key> keys;      // typed on the screen
  const char* file;
  const char* safe;  // TALVERN_SAFE_ANSWERS, or null
};
void PrintTo(const same_batch_case& c, std::ostream* out) { *out << c.name; }

class LinesBatchTest : public LinesTest, public ::testing::WithParamInterface<same_batch_case> {};

// Runs the same command line twice, first with keys on the screen and then with --lines, and
// compares the two batch files byte for byte. The expected text is thus whatever the screen
// writes.
TEST_P(LinesBatchTest, IsTheOneTheScreenWrites) {
  const same_batch_case& c = GetParam();
  if (c.safe) mem_set_env(mem, "TALVERN_SAFE_ANSWERS", c.safe);
  mem_add_batch(mem, c.keys);
  EXPECT_EQ(run_talvern(c.words), 0);
  std::string screen_batch = read_file(c.file);
  // Without this, a second run that wrote nothing would be compared with the first run's file and
  // pass.
  std::filesystem::remove(c.file);

  reset_menu_program();
  if (c.safe) mem_set_env(mem, "TALVERN_SAFE_ANSWERS", c.safe);
  std::vector<std::string> words = c.words;
  words.push_back("--lines");
  EXPECT_EQ(run_lines(c.lines, words), 0);
  EXPECT_EQ(read_file(c.file), screen_batch);
}

// In the key column "GG" moves to Greeting and then to Grep, the third entry, which the lines
// choose as "3". In the submenu case Enter opens Tools and \x18 moves on to Find, the "2" of the
// lines. With the start number 1 the menu opens in Tools, so a single Enter or "1" chooses List.
INSTANTIATE_TEST_SUITE_P(
    Choices, LinesBatchTest,
    ::testing::Values(
        same_batch_case{"MainMenuCommand", {}, {"3"}, mem_keys_of("GG\r"), "MENUSUB1.BAT", nullptr},
        same_batch_case{"Answer", {}, {"2", "it's me"}, mem_keys_of("G\rit's me\r"), "MENUSUB1.BAT",
                        nullptr},
        same_batch_case{"SafeAnswer", {}, {"2", "it's me"}, mem_keys_of("G\rit's me\r"),
                        "MENUSUB1.BAT", "1"},
        same_batch_case{"SubmenuWithSecondFile", {"-2", "-x"}, {"1", "2", "*.txt"},
                        mem_keys_of("\r\x18\r*.txt\r"), "MENUSUB2.BAT", nullptr},
        same_batch_case{"StartNumber", {"1"}, {"1"}, mem_keys_of("\r"), "MENUSUB1.BAT", nullptr}),
    [](const ::testing::TestParamInfo<same_batch_case>& info) { return info.param.name; });

// The three ways out share exit code 1 and leave no batch file. The note tells them apart: q and
// Escape, even with blanks around it, create the file named by the variable, and input that simply
// ends does not.
TEST_F(LinesTest, QAndEscapeLeaveWithTheEscapeNoteAndTheEndOfInputWithout) {
  struct way_out {
    std::vector<std::string> typed;
    bool noted;
  };
  for (const way_out& way : {way_out{{"q"}, true}, way_out{{"1", " \x1b "}, true},
                             way_out{{"1"}, false}}) {
    reset_menu_program();
    mem_set_env(mem, "TALVERN_ESCAPE_NOTE", "escaped");
    // Removes the note of the previous round, so that its existence shows what this run did.
    std::filesystem::remove("escaped");
    EXPECT_EQ(run_lines(way.typed), 1);
    EXPECT_EQ(std::filesystem::exists("escaped"), way.noted) << way.typed.back();
    EXPECT_FALSE(std::filesystem::exists("MENUSUB1.BAT"));
  }
}

// After Escape only the help line is printed, not the whole menu, and the next choice works as
// usual: "3" has no question and ends the run with 0.
TEST_F(LinesTest, EscapeAtAQuestionWritesNothingAndTheMenuGoesOn) {
  EXPECT_EQ(run_lines({"2", "\x1b", "3"}), 0);
  EXPECT_EQ(mem_console(mem), "LINES TEST\n" + MAIN_MENU + "Your name?\n" + MAIN_HELP);
  EXPECT_EQ(read_file("MENUSUB1.BAT"), batch_with("grep x"));
}

// The batch ends by starting the program again with -1 in place of -2, so the next choice goes to
// MENUSUB1.BAT. The last line runs that file only if the program ended with a code below 1.
TEST_F(LinesTest, AStartNumberOpensItsSubmenuAsTheRestartLineAsks) {
  EXPECT_EQ(run_lines({"1"}, {"01", "-s", "-2", "--lines"}), 0);
  EXPECT_EQ(mem_console(mem), "LINES TEST\n" + MAIN_MENU + TOOLS_MENU);
  EXPECT_EQ(read_file("MENUSUB2.BAT"),
            "Echo off\r\nls -l\r\ntalvern 01 -s -1\r\nIF NOT ERRORLEVEL 1 MENUSUB1\r\n");
}

// Only the value "1" asks for lines; "yes" counts as unset. Unset, lines are used just when no
// screen is possible, "0" keeps the screen even then, and --lines wins over "0".
TEST_F(LinesTest, WhatStartsThem) {
  struct start_case {
    const char* variable;  // TALVERN_LINES
    bool screen_possible;
    const char* word;  // on the command line, or null
    bool lines;
  };
  for (const start_case& c : {start_case{nullptr, true, nullptr, false},
                              start_case{"1", true, nullptr, true},
                              start_case{"yes", true, nullptr, false},
                              start_case{nullptr, true, "--lines", true},
                              start_case{nullptr, false, nullptr, true},
                              start_case{"0", false, nullptr, false},
                              start_case{"0", true, "--lines", true}}) {
    reset_menu_program();
    if (c.variable) mem_set_env(mem, LINES_VARIABLE, c.variable);
    mem_set_screen_possible(mem, c.screen_possible);
    mem_push_line(mem, "q");
    std::vector<std::string> words;
    if (c.word) words.push_back(c.word);
    run_talvern(words);
    bool drawn = mem_row_bytes(mem, 1).find("LINES TEST") != std::string::npos;
    // The title has to open the console text, since a run on the screen may still write something
    // there.
    bool listed = mem_console(mem).find("LINES TEST\n") == 0;
    EXPECT_EQ(listed, c.lines) << (c.variable ? c.variable : "-") << c.screen_possible;
    EXPECT_EQ(drawn, !c.lines) << (c.variable ? c.variable : "-") << c.screen_possible;
  }
}

TEST_F(LinesTest, TextsOfTheFileWithoutEscapesAndWithTheirControlsVisible) {
  built_data data = simple_menu(1);
  // An ESC and the character after it disappear, and a control character is shown as ^ and the
  // letter 64 above it: 7 becomes ^G.
  data.screen_title = "Title\x1b[ bell\x07";
  data.main_title = "Main ";
  // The literal is split because a hex escape takes in every hex digit that follows: "\x1b2" would
  // be one escape, not ESC and a '2'.
  data.entries[0].name = "One\x1b" "2\x01" "2J";
  // Packed text: a run of three blanks, an ESC pair of no width, two lines.
  data.entries[0].description = std::string("A\x83" "b\x1b" "xc\nsecond line  ");
  write_data_file(data);
  EXPECT_EQ(run_lines({"?1", "q"}), 1);
  EXPECT_EQ(mem_console(mem), std::string("Title bell^G\nMain\n 1 One^A2J\n") + MAIN_HELP +
                               "A bc second line\n");
}

// A description is read aloud as one paragraph: its lines joined by a
// blank, every run of blanks (packed, justifying, at a line's start or end,
// empty lines) as one blank.
struct paragraph_case {
  const char* name;
  std::string description;  // as the data file holds it
  const char* shown;        // the line written for ?1
};
void PrintTo(const paragraph_case& c, std::ostream* os) { *os << c.name; }

class LinesParagraphTest : public LinesTest, public ::testing::WithParamInterface<paragraph_case> {};

TEST_P(LinesParagraphTest, ADescriptionIsOneParagraph) {
  const paragraph_case& c = GetParam();
  built_data data = simple_menu(1);
  data.main_title = "Main";
  data.entries[0].name = "One";
  data.entries[0].description = c.description;
  write_data_file(data);
  EXPECT_EQ(run_lines({"?1", "q"}), 1);
  std::string out = mem_console(mem);
  std::string help = std::string(MAIN_HELP);
  // The help ends the first print of the menu, so all that follows is the answer to ?1. Leaving
  // with q adds nothing, which makes an exact comparison possible.
  size_t at = out.find(help);
  ASSERT_NE(at, std::string::npos) << out;
  EXPECT_EQ(out.substr(at + help.size()), std::string(c.shown) + "\n");
}

// A description of nothing but blanks collapses to nothing and gets the same message as an empty
// one.
INSTANTIATE_TEST_SUITE_P(
    Descriptions, LinesParagraphTest,
    ::testing::Values(
        paragraph_case{"justified lines", "Says  hello to the one\nnamed,  twice  over.",
                       "Says hello to the one named, twice over."},
        paragraph_case{"packed runs of blanks", std::string("Lists\x84the\x82" "files\nhere."),
                       "Lists the files here."},
        paragraph_case{"blanks at the ends of lines and an empty line",
                       "  First line.   \n\n  Second line.  \n\n", "First line. Second line."},
        paragraph_case{"an ESC pair of no width between words", std::string("A \x1bxB\nC"), "A B C"},
        paragraph_case{"one line", "Only this.", "Only this."},
        paragraph_case{"blanks only", "   \n  ", "Entry 1 has no description."}),
    [](const ::testing::TestParamInfo<paragraph_case>& info) {
      // Test names may hold only letters, digits and underscores, so the rest is dropped: "one
      // line" becomes "oneline". The names must still differ after that.
      std::string name;
      for (const char* p = info.param.name; *p; ++p)
        if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
      return name;
    });

// Up at a question (with Enter, as a line brings it) gives the last answer
// to the same question, as on the screen; without one the question is
// asked again.
TEST_F(LinesTest, UpAtAQuestionBringsBackTheLastAnswer) {
  // The history is a file, which is how the answer reaches the second run; both runs have to name
  // the same one.
  std::string history = directory + "/history";
  mem_set_env(mem, ANSWER_HISTORY_VARIABLE, history.c_str());
  // The first Up finds no history, so the question is asked again and "Ann" answers it.
  EXPECT_EQ(run_lines({"2", "\x1b[A", "Ann"}), 0);
  EXPECT_EQ(read_file("MENUSUB1.BAT"), batch_with("echo Hello Ann and Ann"));
  std::string first = mem_console(mem);
  EXPECT_NE(first.find("Your name?\nThere is no earlier answer to this question to bring back; "
                       "type one.\nYour name?\n"),
            std::string::npos)
      << first;

  reset_menu_program();
  // Removed so that the check after the second run cannot read the first run's batch.
  std::remove("MENUSUB1.BAT");
  mem_set_env(mem, ANSWER_HISTORY_VARIABLE, history.c_str());
  // The key as the terminal sends it in either cursor-key mode.
  EXPECT_EQ(run_lines({"2", "\x1bOA"}), 0);
  EXPECT_EQ(read_file("MENUSUB1.BAT"), batch_with("echo Hello Ann and Ann"));
  std::string second = mem_console(mem);
  // The answer brought back is written out as a line, so the user learns what was used.
  EXPECT_NE(second.find("Your name?\nAnn\n"), std::string::npos) << second;
  EXPECT_EQ(second.find('\x1b'), std::string::npos);
}

// ---- Reading a typed line ------------------------------------------------

struct request_case {
  const char* typed;
  int level;
  line_request_kind kind;
  int index;
};

// The index counts from 0 for choose and describe, so " 03 " gives 2, but for no_such it is the
// number as typed, 4 or 9. A title needs an unambiguous start in either case of letters: "FIN" is
// Find, while "fi" also fits Files. A lone Escape leaves, but the Up sequence is merely text that
// matches no title.
TEST(LineRequestTest, EachTypedLineAsksForOneThing) {
  entry_record entries[3] = {};
  char first[] = "Files", second[] = "Find", third[] = "Greeting";
  entries[0].name = first;
  entries[1].name = second;
  entries[2].name = third;
  // The menu's count is 3, so the null pointers lie beyond its end and "4" must be refused without
  // touching them.
  entry_record* references[6] = {&entries[0], &entries[1], &entries[2], nullptr, nullptr, nullptr};
  menu_record menu = {};
  menu.count = 3;
  menu.entries = references;
  using k = line_request_kind;
  for (const request_case& c : {
           request_case{"2", 1, k::choose, 1},
           request_case{" 03 ", 1, k::choose, 2},
           request_case{"4", 1, k::no_such, 4},
           request_case{"0", 1, k::none, 0},
           request_case{"", 1, k::none, 0},
           request_case{"0", 2, k::back, 0},
           request_case{"  ", 2, k::back, 0},
           request_case{"q", 2, k::leave, 0},
           request_case{"Q", 1, k::leave, 0},
           request_case{"\x1b", 1, k::leave, 0},
           request_case{"\x1b[A", 1, k::no_match, 0},
           request_case{"g", 1, k::choose, 2},
           request_case{"FIN", 1, k::choose, 1},
           request_case{"fi", 1, k::several, 0},
           request_case{"x", 1, k::no_match, 0},
           request_case{"?", 1, k::describe, 1},
           request_case{"?3", 1, k::describe, 2},
           request_case{"? fil", 1, k::describe, 0},
           request_case{"?9", 1, k::no_such, 9},
       }) {
    // The third argument is the current entry, here index 1, which is the one a bare "?"
    // describes.
    line_request request = read_line_request(&menu, c.level, 1, c.typed);
    EXPECT_EQ(request.kind, c.kind) << c.typed;
    EXPECT_EQ(request.index, c.index) << c.typed;
  }
}

}  // namespace
