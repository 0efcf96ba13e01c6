// The submit batch files: what a chosen command entry writes, byte for byte,
// the restart and chain lines, abandoned submissions and failing files.
#include <filesystem>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>

#include <string>
#include <vector>

#include "menu/navigation/idle.h"
#include "menu/screen/keyboard.h"
#include "menu/submit/submit.h"
#include "support/data_builder.h"
#include "support/menu_fixture.h"

using namespace datafile;
using namespace talvern;

namespace {

// These are strings, not char arrays, so that typed keys can be joined with +, as in ENTER +
// "memo" + ENTER.
const std::string ENTER = "\r";
const std::string ESCAPE = "\x1b";
const char SUBMIT_ONE[] = "MENUSUB1.BAT";
const char SUBMIT_TWO[] = "MENUSUB2.BAT";

// Builds the expected file. The restart line brings the menu back, told to write the other batch
// file, and the chain line goes on to that file only when the menu ended with code 0. So an
// Escape, which ends with 1, breaks the chain. Each line ends with a carriage return and a line
// feed, the last one too.
std::string batch(const std::vector<std::string>& commands, const std::string& restart,
                  const std::string& chain) {
  std::string text = "Echo off\r\n";
  for (const std::string& line : commands) text += line + "\r\n";
  return text + restart + "\r\n" + chain + "\r\n";
}

// A main menu whose first entry is a command with the submit text, and a
// second entry opening a submenu of one command.
built_data menu_with_command(const std::string& submit) {
  built_data data = simple_menu(1);
  data.entries[0].submit = submit;
  built_entry tools;
  tools.name = "Tools";
  tools.kind = KIND_SUBMENU;
  tools.description = "Disk tools";
  built_entry directory;
  directory.name = "Directory";
  directory.description = "Lists files";
  directory.submit = "dir";
  // push_back stores a copy, so the command must be complete before it goes into the submenu, and
  // the submenu before it goes into the menu.
  tools.submenu.push_back(directory);
  data.entries.push_back(tools);
  return data;
}

// n main-menu entries, each opening a submenu of one command "run n".
built_data menu_of_submenus(int n) {
  built_data data;
  // Counting from 1 makes the number in each name and command equal to the entry's place in the
  // main menu, which is what the restart line reports.
  for (int i = 1; i <= n; ++i) {
    built_entry entry;
    entry.name = "Menu " + std::to_string(i);
    entry.kind = KIND_SUBMENU;
    entry.description = "Submenu " + std::to_string(i);
    built_entry command;
    command.name = "Run " + std::to_string(i);
    command.description = "Runs it";
    command.submit = "run " + std::to_string(i);
    entry.submenu.push_back(command);
    data.entries.push_back(entry);
  }
  return data;
}

// From its making to its end, every write that would make a file longer
// fails (the process's file size limit is 0 and the signal of going past it
// is ignored), as on a full disk. A batch file is never written through a
// link, so a link to a device that is always full cannot stand in for one.
struct failing_writes {
  rlimit old_limit{};
  void (*old_handler)(int) = SIG_DFL;
  // True only once the limit is really in force. A test must check it and skip itself otherwise,
  // since its writes would then succeed.
  bool on = false;
  failing_writes() {
    if (getrlimit(RLIMIT_FSIZE, &old_limit) != 0) return;
    // The signal must be ignored before the limit drops, because its default action ends the
    // process. Ignored, it leaves a plain write error for the program to handle.
    old_handler = signal(SIGXFSZ, SIG_IGN);
    rlimit none = old_limit;
    // Only the soft limit is lowered. The hard limit stays, so the process may raise the soft one
    // again afterwards.
    none.rlim_cur = 0;
    on = setrlimit(RLIMIT_FSIZE, &none) == 0;
  }
  ~failing_writes() {
    // Undone in reverse order: the limit is lifted before the signal gets its old handler back, so
    // the two never meet.
    if (on) setrlimit(RLIMIT_FSIZE, &old_limit);
    signal(SIGXFSZ, old_handler);
  }
  // A copy would put the limit and the handler back a second time, at the end of its own life.
  failing_writes(const failing_writes&) = delete;
  failing_writes& operator=(const failing_writes&) = delete;
};

class SubmitTest : public MenuTest {
 protected:
  // Runs the menu with the keys typed once the first screen stands.
  int run_with_keys(const std::string& typed, const std::vector<std::string>& arguments = {}) {
    // The keys are queued before the run but typed only when the menu waits for them. Going
    // through a C string means a zero character cannot be sent this way.
    mem_add_batch(mem, mem_keys_of(typed.c_str()));
    return run_talvern(arguments);
  }
};

// ---- The file writer -------------------------------------------------------

TEST_F(SubmitTest, WriterKeepsBytesUntilTheBufferIsFullThenWritesThem) {
  ASSERT_NE(create_submit_file(&prog.submit, SUBMIT_ONE), nullptr);
  // The bytes go to the new file beside the name until it is complete.
  const std::string writing = prog.submit.file.output.temporary;
  // One byte short of a full buffer, so nothing may have reached the file yet. The next byte fills
  // it and brings the write of all 512.
  for (int i = 0; i < SUBMIT_BUFFER_SIZE - 1; ++i) put_file_byte(&prog.submit, 'a');
  EXPECT_EQ(read_file(writing).size(), 0u);
  put_file_byte(&prog.submit, 'b');
  EXPECT_EQ(read_file(writing).size(), 512u);
  put_file_byte(&prog.submit, 'c');
  EXPECT_EQ(read_file(writing).size(), 512u);
  EXPECT_FALSE(std::filesystem::exists(SUBMIT_ONE)) << "in place before it is complete";
  EXPECT_TRUE(close_submit_file(&prog.submit));
  std::string all = read_file(SUBMIT_ONE);
  ASSERT_EQ(all.size(), 513u);
  // The file holds 511 times a, then b, then c. Offset 510 is therefore the last a, and the check
  // covers the join between the first write and the one made on closing.
  EXPECT_EQ(all.substr(510), "abc");
}

TEST_F(SubmitTest, WriteLineDropsByteFFAndEndsWithCarriageReturnLineFeed) {
  ASSERT_NE(create_submit_file(&prog.submit, SUBMIT_TWO), nullptr);
  write_line(&prog.submit, "co\xFFpy a\xFF b");
  // An empty text still gives a line end here. Leaving out blank command lines is not done at this
  // level.
  write_line(&prog.submit, "");
  EXPECT_TRUE(close_submit_file(&prog.submit));
  EXPECT_EQ(read_file(SUBMIT_TWO), "copy a b\r\n\r\n");
}

TEST_F(SubmitTest, CreatingEmptiesAnExistingFile) {
  write_file(SUBMIT_ONE, "old contents that must go\r\n");
  ASSERT_NE(create_submit_file(&prog.submit, SUBMIT_ONE), nullptr);
  write_line(&prog.submit, "new");
  EXPECT_TRUE(close_submit_file(&prog.submit));
  EXPECT_EQ(read_file(SUBMIT_ONE), "new\r\n");
}

TEST_F(SubmitTest, CreatingFailsWhereNoFileCanBe) {
  // A directory with the file's name stands in the way, so the file cannot be made.
  ASSERT_EQ(mkdir(SUBMIT_ONE, 0700), 0);
  EXPECT_EQ(create_submit_file(&prog.submit, SUBMIT_ONE), nullptr);
  // Closing after a failed create must be harmless and must report failure as well.
  EXPECT_FALSE(close_submit_file(&prog.submit));
}

TEST_F(SubmitTest, CloseReportsAFailedWrite) {
  failing_writes full;
  if (!full.on) GTEST_SKIP() << "the file size limit cannot be set here";
  // Creating still succeeds, because a new empty file does not grow past the limit. The short text
  // then stays in the buffer, so the error can only show at the close.
  ASSERT_NE(create_submit_file(&prog.submit, SUBMIT_ONE), nullptr);
  write_line(&prog.submit, "anything");
  EXPECT_FALSE(close_submit_file(&prog.submit));
}

// ---- Room for answers --------------------------------------------------------

struct room_case {
  // Becomes part of the test's name, so it may hold only letters, digits and underscores.
  const char* name;
  std::string rest;   // the submit text after the prompt's end byte
  int slot;
  int line_length;    // the line built before the answer
  int room;
};

class AnswerRoomTest : public SubmitTest, public ::testing::WithParamInterface<room_case> {};

TEST_P(AnswerRoomTest, LimitsTheAnswerSoThatEveryLineTakingItFits) {
  const room_case& c = GetParam();
  // A line may hold 79 characters. For each line that takes the answer, the room is 79 less the
  // fixed text, divided by the number of times the answer appears, and the smallest result counts.
  EXPECT_EQ(answer_room(&prog.submit, reinterpret_cast<const uint8_t*>(c.rest.c_str()), c.slot, c.line_length),
            c.room);
}

// In the texts 0xF4 and a digit insert the answer of that slot, and 0xFC, a digit, a text and 0x80
// ask for it. The literals are split so that the digit does not become part of the hex escape.
// LaterLineUsesItTwice has nine letters and a blank: 79 - 10 = 69, shared by two, gives 34.
// AskedAgainBeforeItsUse keeps 79, since a new answer replaces this one before the long line.
// LeadingBlanksOfALaterLineDoNotCount gives 79 - 60 = 19, as the six blanks are dropped.
INSTANTIATE_TEST_SUITE_P(
    Lines, AnswerRoomTest,
    ::testing::Values(
        room_case{"EmptyRest", "", 1, 0, 79},
        room_case{"LineSoFar", "", 1, 70, 9},
        room_case{"FixedTextAfterOnTheLine", std::string(20, 'x'), 1, 10, 49},
        room_case{"FullLine", "", 1, 79, 0},
        room_case{"LaterLineUsesItTwice",
                  "\n" + std::string(9, 'y') + "\xF4" "1 \xF4" "1", 1, 0, 34},
        room_case{"SameLineUsesItAgain", " \xF4" "1", 1, 0, 39},
        room_case{"AnotherSlotDoesNotCount", "\n" + std::string(70, 'z') + "\xF4" "2", 1, 0, 79},
        room_case{"AskedAgainBeforeItsUse",
                  "\n\xFC" "1Again\x80\n" + std::string(78, 'w') + "\xF4" "1", 1, 0, 79},
        room_case{"LeadingBlanksOfALaterLineDoNotCount",
                  "\n      " + std::string(60, 'v') + "\xF4" "1", 1, 0, 19},
        room_case{"NoSlot", " \xF4" "1", -1, 40, 38}),
    [](const ::testing::TestParamInfo<room_case>& info) { return info.param.name; });

// ---- Written batch files -------------------------------------------------------

struct batch_case {
  const char* name;
  std::string submit;                  // converted submit text of entry 1
  std::string typed;                   // keys after the first screen
  std::vector<std::string> arguments;  // of the menu program
  // The one file that must be written. The test also checks that the other one does not exist.
  const char* file;
  std::string contents;
};

class BatchFileTest : public SubmitTest, public ::testing::WithParamInterface<batch_case> {};

TEST_P(BatchFileTest, WritesTheCommandsTheRestartAndTheChainLine) {
  const batch_case& c = GetParam();
  write_data_file(menu_with_command(c.submit));
  // Code 0 is what lets the chain line of the running batch file go on to the new one.
  EXPECT_EQ(run_with_keys(c.typed, c.arguments), 0);
  EXPECT_EQ(read_file(c.file), c.contents);
  // The names are compared as strings, because == on two char pointers would compare addresses.
  const char* other = std::string(c.file) == SUBMIT_ONE ? SUBMIT_TWO : SUBMIT_ONE;
  EXPECT_FALSE(file_exists(other));
}

// The cases fix how submit text becomes lines. Blanks and control characters at the start of a
// line are dropped and trailing blanks kept, so "  dir /w  " becomes "dir /w  ", but blanks at the
// start of an answer stay. A line that ends up empty is not written, even when an empty answer
// made it so. A slot asked for twice holds the later answer, so "c" gets yy. The restart line
// names -x or -s outright, so the mode lasts into the next run.
INSTANTIATE_TEST_SUITE_P(
    Examples, BatchFileTest,
    ::testing::Values(
        batch_case{"MainMenuWithoutSwitches", "cd LETTERS\nwp \xFC" "1Name of the letter: \x80\n",
                   ENTER + "memo" + ENTER, {}, SUBMIT_ONE,
                   batch({"cd LETTERS", "wp memo"}, "talvern -s -2", "IF NOT ERRORLEVEL 1 MENUSUB2")},
        batch_case{"SwitchTwoWritesTheSecondFile", "dir", ENTER, {"-2"}, SUBMIT_TWO,
                   batch({"dir"}, "talvern -s -1", "IF NOT ERRORLEVEL 1 MENUSUB1")},
        batch_case{"ExpertMode", "dir", ENTER, {"-x"}, SUBMIT_ONE,
                   batch({"dir"}, "talvern -x -2", "IF NOT ERRORLEVEL 1 MENUSUB2")},
        batch_case{"LastLineWithoutLineFeed", "first\nsecond", ENTER, {}, SUBMIT_ONE,
                   batch({"first", "second"}, "talvern -s -2", "IF NOT ERRORLEVEL 1 MENUSUB2")},
        batch_case{"BlankAndEmptyLinesAreLeftOut", "  dir /w  \n\n    \n\t\x01 copy a b\n\n",
                   ENTER, {}, SUBMIT_ONE,
                   batch({"dir /w  ", "copy a b"}, "talvern -s -2", "IF NOT ERRORLEVEL 1 MENUSUB2")},
        batch_case{"ByteFFIsLeftOut", "\xFF" "ab\xFF" "cd\xFF", ENTER, {}, SUBMIT_ONE,
                   batch({"abcd"}, "talvern -s -2", "IF NOT ERRORLEVEL 1 MENUSUB2")},
        batch_case{"AnswerMarkWithoutAnswerInsertsNothing", "echo [\xF4" "3] done", ENTER, {},
                   SUBMIT_ONE,
                   batch({"echo [] done"}, "talvern -s -2", "IF NOT ERRORLEVEL 1 MENUSUB2")},
        batch_case{"AnswerMarkRepeatsAnAnswer",
                   "copy \xFC" "2From? \x80 b:\n  del \xF4" "2\nren \xF4" "2x y", ENTER + "a.txt" + ENTER,
                   {}, SUBMIT_ONE,
                   batch({"copy a.txt b:", "del a.txt", "ren a.txtx y"}, "talvern -s -2",
                         "IF NOT ERRORLEVEL 1 MENUSUB2")},
        batch_case{"TwoPromptsForOneSlot",
                   "a \xFC" "1First?\x80\nb \xFC" "1Second?\x80\nc \xF4" "1",
                   ENTER + "x" + ENTER + "yy" + ENTER, {}, SUBMIT_ONE,
                   batch({"a x", "b yy", "c yy"}, "talvern -s -2", "IF NOT ERRORLEVEL 1 MENUSUB2")},
        batch_case{"EmptyAnswer", "format \xFC" "0Drive?\x80 /s", ENTER + ENTER, {}, SUBMIT_ONE,
                   batch({"format  /s"}, "talvern -s -2", "IF NOT ERRORLEVEL 1 MENUSUB2")},
        batch_case{"PromptAloneOnALineWithEmptyAnswerWritesNoLine",
                   "one\n\xFC" "5Anything?\x80\ntwo", ENTER + ENTER, {}, SUBMIT_ONE,
                   batch({"one", "two"}, "talvern -s -2", "IF NOT ERRORLEVEL 1 MENUSUB2")},
        batch_case{"AnswerKeepsItsLeadingBlanks", "\xFC" "1Name?\x80" "x", ENTER + "  a" + ENTER,
                   {}, SUBMIT_ONE,
                   batch({"  ax"}, "talvern -s -2", "IF NOT ERRORLEVEL 1 MENUSUB2")},
        batch_case{"LineOf79CharactersFits", std::string(79, 'q'), ENTER, {}, SUBMIT_ONE,
                   batch({std::string(79, 'q')}, "talvern -s -2", "IF NOT ERRORLEVEL 1 MENUSUB2")}),
    [](const ::testing::TestParamInfo<batch_case>& info) { return info.param.name; });

TEST_F(SubmitTest, TheFileFlagGivesExpertModeAndSwitchSWinsOverIt) {
  built_data data = menu_with_command("dir");
  data.flags = EXPERT_FLAG;
  write_data_file(data);
  EXPECT_EQ(run_with_keys(ENTER), 0);
  EXPECT_EQ(read_file(SUBMIT_ONE), batch({"dir"}, "talvern -x -2", "IF NOT ERRORLEVEL 1 MENUSUB2"));

  // The data file from above still stands with its expert flag, so only the new switches can
  // change the restart line. -s comes first here, to show that a later -x does not undo it.
  reset_menu_program();
  EXPECT_EQ(run_with_keys(ENTER, {"-s", "-x"}), 0);
  EXPECT_EQ(read_file(SUBMIT_ONE), batch({"dir"}, "talvern -s -2", "IF NOT ERRORLEVEL 1 MENUSUB2"));
}

// One row per submenu to open, with the switches to start with and the lines expected from them.
struct restart_case {
  int entries;       // main-menu entries, each with a submenu
  const char* start; // the start number that opens the submenu
  std::vector<std::string> switches;
  const char* file;
  std::string restart;
  std::string chain;
};

class RestartLineTest : public SubmitTest, public ::testing::WithParamInterface<restart_case> {};

TEST_P(RestartLineTest, ASubmenuGivesItsMainMenuEntryNumberInTwoDigits) {
  const restart_case& c = GetParam();
  write_data_file(menu_of_submenus(c.entries));
  // The start number must come first, because start-up takes a number only from the first
  // argument.
  std::vector<std::string> arguments = {c.start};
  arguments.insert(arguments.end(), c.switches.begin(), c.switches.end());
  // One Enter is enough: the start number has already opened the submenu, and its only command is
  // chosen.
  EXPECT_EQ(run_with_keys(ENTER, arguments), 0);
  // Read as a decimal number, "04" is 4, which matches the command "run 4" without the leading
  // zero.
  int number = std::stoi(c.start);
  EXPECT_EQ(read_file(c.file), batch({"run " + std::to_string(number)}, c.restart, c.chain));
}

// Numbers below ten get a leading zero, so 1 is written as 01. In the last row -2 selects the
// second file, and the restart line therefore switches back to -1.
INSTANTIATE_TEST_SUITE_P(
    Submenus, RestartLineTest,
    ::testing::Values(
        restart_case{3, "1", {}, SUBMIT_ONE, "talvern 01 -s -2", "IF NOT ERRORLEVEL 1 MENUSUB2"},
        restart_case{11, "11", {}, SUBMIT_ONE, "talvern 11 -s -2", "IF NOT ERRORLEVEL 1 MENUSUB2"},
        restart_case{5, "04", {"-x", "-2"}, SUBMIT_TWO, "talvern 04 -x -1",
                     "IF NOT ERRORLEVEL 1 MENUSUB1"}));

TEST_F(SubmitTest, ASubmenuOpenedWithTheKeysGivesItsNumberToo) {
  write_data_file(menu_with_command("dir"));
  // Down to "Tools", open it, choose "Directory".
  std::vector<bios_key> keys = {{SCAN_DOWN, 0}, {0, '\r'}, {0, '\r'}};
  // The arrow key has a scan code but the character 0, which a C string cannot carry, so these
  // keys are listed one by one.
  mem_add_batch(mem, keys);
  EXPECT_EQ(run_talvern(), 0);
  EXPECT_EQ(read_file(SUBMIT_ONE), batch({"dir"}, "talvern 02 -s -2", "IF NOT ERRORLEVEL 1 MENUSUB2"));
}

TEST_F(SubmitTest, TheRestartLineNeverTakesCharactersOfALongLastLine) {
  // The fixed text is 5 + 70 = 75 characters, which leaves 79 - 75 = 4 for the answer. It is the
  // last line and has no line feed, so the writer itself must end it before the restart line.
  std::string last = "echo " + std::string(70, 'k') + "\xFC" "1?\x80";
  write_data_file(menu_with_command(last));
  // The answer has room for 4 characters: the rest beep.
  EXPECT_EQ(run_with_keys(ENTER + "abcdefgh" + ENTER), 0);
  EXPECT_EQ(read_file(SUBMIT_ONE), batch({"echo " + std::string(70, 'k') + "abcd"}, "talvern -s -2",
                                         "IF NOT ERRORLEVEL 1 MENUSUB2"));
  // Eight keys were typed and four fitted, so each of the other four gave a beep.
  EXPECT_EQ(mem_bell_count(mem), 4);
}

TEST_F(SubmitTest, AnAnswerUsedTwiceOnALaterLineIsLimitedToFit) {
  // Line 2 holds 59 characters and the answer twice: 10 characters each.
  std::string submit = "set \xFC" "1Name?\x80\n" + std::string(59, 'n') + "\xF4" "1\xF4" "1";
  // The first line alone would allow 79 - 4 = 75 characters, but the second allows only (79 - 59)
  // / 2 = 10, and the smaller number holds while the answer is typed.
  write_data_file(menu_with_command(submit));
  EXPECT_EQ(run_with_keys(ENTER + "0123456789ABC" + ENTER), 0);
  EXPECT_EQ(read_file(SUBMIT_ONE),
            batch({"set 0123456789", std::string(59, 'n') + "01234567890123456789"}, "talvern -s -2",
                  "IF NOT ERRORLEVEL 1 MENUSUB2"));
  // Thirteen keys less the ten that fit.
  EXPECT_EQ(mem_bell_count(mem), 3);
}

TEST_F(SubmitTest, ExitCodeZeroComesWithTheScreenPutBack) {
  write_data_file(menu_with_command("dir"));
  // The checks below look at the machine after the program has ended, so they see what the user is
  // left with: an empty screen, the cursor in the top left corner and its old shape.
  EXPECT_EQ(run_with_keys(ENTER), 0);
  int row = -1, column = -1;
  mem_cursor(mem, &row, &column);
  EXPECT_EQ(row, 0);
  EXPECT_EQ(column, 0);
  for (int r = 0; r < SCREEN_ROWS; ++r) EXPECT_EQ(mem_row_bytes(mem, r), std::string(80, ' ')) << r;
  EXPECT_EQ(mem_cell_at(mem, 10, 10).attribute, 7);
  EXPECT_EQ(mem_cursor_shape(mem), 0x0607) << "the shape found at start-up";
}

// ---- Submissions that write nothing to run --------------------------------------

TEST_F(SubmitTest, AnEmptySubmitTextWritesNoFileAndStaysInTheMenu) {
  write_data_file(menu_with_command(""));
  // Enter was taken, but the run ended waiting for keys and not with an exit code: the menu is
  // still running.
  EXPECT_EQ(run_with_keys(ENTER), MEM_RUN_STOPPED);
  EXPECT_FALSE(file_exists(SUBMIT_ONE));
  EXPECT_FALSE(file_exists(SUBMIT_TWO));
  EXPECT_NE(mem_row_bytes(mem, 20, 1, 18).find("Use the arrow keys"), std::string::npos);
}

TEST_F(SubmitTest, EscapeAtAPromptLeavesTheMenuAsItWas) {
  // The prompt is on the second line, so a complete first line has already been built when Escape
  // comes.
  write_data_file(menu_with_command("cd x\nwp \xFC" "1Name of the letter: \x80"));
  // The menu standing before the choice.
  EXPECT_EQ(run_talvern(), MEM_RUN_STOPPED);
  // Text and colours are kept apart, so a failure tells which of the two was not put back.
  std::vector<std::string> before_rows, before_colours;
  for (int r = 0; r < SCREEN_ROWS; ++r) {
    before_rows.push_back(mem_row_bytes(mem, r));
    before_colours.push_back(mem_row_attributes(mem, r));
  }
  uint16_t before_shape = mem_cursor_shape(mem);

  // The second run uses the same data file but types an answer and gives up, so a difference from
  // the first run comes from the abandoned prompt.
  reset_menu_program();
  mem_add_batch(mem, mem_keys_of((ENTER + "abc" + ESCAPE).c_str()));
  EXPECT_EQ(run_talvern(), MEM_RUN_STOPPED);
  // The clock row may differ; everything else is as before.
  for (int r = 1; r < SCREEN_ROWS; ++r) {
    EXPECT_EQ(mem_row_bytes(mem, r), before_rows[r]) << "row " << r + 1;
    EXPECT_EQ(mem_row_attributes(mem, r), before_colours[r]) << "row " << r + 1;
  }
  EXPECT_EQ(mem_cursor_shape(mem), before_shape);
  EXPECT_EQ(mem_cursor_shape(mem) & 0x2000, 0x2000) << "the cursor is hidden";
  // The program has not ended: Escape at a prompt only leaves the prompt, while in the main menu
  // it ends the run with code 1.
  EXPECT_EQ(mem_exit_code(mem), -1);
  // The chosen batch file stays as far as it was written out: empty here.
  EXPECT_EQ(read_file(SUBMIT_ONE), "");
  EXPECT_FALSE(file_exists(SUBMIT_TWO));
}

TEST_F(SubmitTest, ALaterSubmissionAfterEscapeWritesTheFileAfresh) {
  write_data_file(menu_with_command("wp \xFC" "1Name? \x80"));
  // Escape drops "first" and returns to the same entry, so the next Enter asks again. The file may
  // hold nothing of the abandoned try.
  mem_add_batch(mem, mem_keys_of((ENTER + "first" + ESCAPE + ENTER + "second" + ENTER).c_str()));
  EXPECT_EQ(run_talvern(), 0);
  EXPECT_EQ(read_file(SUBMIT_ONE), batch({"wp second"}, "talvern -s -2", "IF NOT ERRORLEVEL 1 MENUSUB2"));
}

TEST_F(SubmitTest, ACommandLineTooLongForTheBatchFileIsRefusedNotCut) {
  // 80 characters are one more than a line may hold. The good line before it must not be written
  // either, since half a submission could do harm when run.
  write_data_file(menu_with_command("ok\n" + std::string(80, 'L')));
  // The menu standing before the choice (the clock row left out).
  EXPECT_EQ(run_talvern(), MEM_RUN_STOPPED);
  std::string before;
  for (int r = 1; r < SCREEN_ROWS; ++r)
    before += mem_row_bytes(mem, r) + mem_row_attributes(mem, r);

  // This run stops while the message is showing, so the screen can be read at that point.
  reset_menu_program();
  mem_add_batch(mem, mem_keys_of(ENTER.c_str()));
  EXPECT_EQ(run_talvern(), MEM_RUN_STOPPED);
  EXPECT_FALSE(file_exists(SUBMIT_ONE));
  EXPECT_EQ(mem_bell_count(mem), 1);
  EXPECT_NE(mem_row_bytes(mem, 21).find("too long"), std::string::npos) << mem_row_bytes(mem, 21);

  // A key gives the menu back as it was, and nothing was written.
  reset_menu_program();
  mem_add_batch(mem, mem_keys_of(ENTER.c_str()));
  // The space goes in a batch of its own, apart from the Enter that chooses the entry, because it
  // is meant to answer the message.
  mem_add_batch(mem, mem_keys_of(" "));
  EXPECT_EQ(run_talvern(), MEM_RUN_STOPPED);
  EXPECT_FALSE(file_exists(SUBMIT_ONE));
  EXPECT_NE(mem_row_bytes(mem, 20, 1, 18).find("Use the arrow keys"), std::string::npos);
  EXPECT_EQ(mem_cursor_shape(mem) & 0x2000, 0x2000);
  std::string after;
  for (int r = 1; r < SCREEN_ROWS; ++r) after += mem_row_bytes(mem, r) + mem_row_attributes(mem, r);
  // One long string of text and colours covers all the compared rows at once.
  EXPECT_EQ(after, before);
}

// ---- Files that cannot be made or written ---------------------------------------------

TEST_F(SubmitTest, ABatchFileThatCannotBeCreatedEndsWithAMessageAndCodeOne) {
  write_data_file(menu_with_command("dir"));
  // A directory with the batch file's name makes creating it fail, while the data file can still
  // be read.
  ASSERT_EQ(mkdir(SUBMIT_ONE, 0700), 0);
  // Code 1 also keeps the chain line of a running batch file from going on to a file that was not
  // made.
  EXPECT_EQ(run_with_keys(ENTER), 1);
  EXPECT_NE(mem_console(mem).find("Can't create MENUSUB1.BAT"), std::string::npos)
      << mem_console(mem);
  EXPECT_EQ(mem_row_bytes(mem, 0), std::string(80, ' ')) << "the screen is put back first";
}

TEST_F(SubmitTest, ABatchFileThatCannotBeWrittenEndsWithAMessageAndCodeOne) {
  write_data_file(menu_with_command("dir"));
  // The data file has to be written before this, because the limit holds for the whole process and
  // would stop that write too. It is lifted when the test ends, also after a skip.
  failing_writes full;
  if (!full.on) GTEST_SKIP() << "the file size limit cannot be set here";
  // The whole batch is far shorter than the 512-byte buffer, so the failure shows only when the
  // file is closed. With -2 the message must name the second file.
  EXPECT_EQ(run_with_keys(ENTER, {"-2"}), 1);
  EXPECT_NE(mem_console(mem).find("Can't write MENUSUB2.BAT"), std::string::npos)
      << mem_console(mem);
}

}  // namespace
