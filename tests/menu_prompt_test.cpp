// Parameter prompts: the prompt in the bottom pane, the cursor, and the line
// editor's keys, seen on the in-memory screen and in the written batch file.
#include <cstdio>
#include <string>
#include <vector>

#include "menu/navigation/idle.h"
#include "menu/screen/keyboard.h"
#include "support/data_builder.h"
#include "support/menu_fixture.h"

using namespace datafile;
using namespace talvern;

namespace {

constexpr uint8_t HELP_COLOUR = 0x4E;  // distinct from every other colour of the set

std::vector<bios_key> keys_of(const std::string& text) { return mem_keys_of(text.c_str()); }
using test_keys::operator+;
using test_keys::batch_with;
using test_keys::ENTER;
using test_keys::UP;
using test_keys::LEFT;
using test_keys::RIGHT;
using test_keys::DOWN;

class PromptTest : public MenuTest {
 protected:
  // A menu whose first entry runs "run " and the answer to the prompt.
  void make_menu(const std::string& prompt) {
    built_data data = simple_menu(2);
    data.attributes[HELP] = HELP_COLOUR;
    // The literal is split after \xFC because a hex escape takes in every hex digit that follows,
    // so the 1 would become part of it. The text between \xFC1 and \x80 is the question.
    data.entries[0].submit = "run \xFC" "1" + prompt + "\x80";
    write_data_file(data);
  }
  // Chooses the entry and types the keys.
  int choose_and_type(const std::vector<bios_key>& keys, const std::vector<std::string>& arguments = {}) {
    // The run returns 0 when a final Enter finishes the question, and MEM_RUN_STOPPED when the
    // keys run out first; the prompt is then still open and its screen and cursor can be checked.
    mem_add_batch(mem, ENTER + keys);
    return run_talvern(arguments);
  }
  // The answer row (row 22), 0-based.
  static constexpr int ANSWER_ROW = 21;
};

// Counted from 0, the five characters of the prompt fill columns 1 to 5, column 6 is blank and the
// answer starts at column 7. The two typed characters take 7 and 8, so the cursor stands on 9.
TEST_F(PromptTest, ThePromptStandsOnTheSecondRowOfTheBottomPaneWithTheCursorAfterIt) {
  make_menu("Name?");
  EXPECT_EQ(choose_and_type(keys_of("ab")), MEM_RUN_STOPPED);
  EXPECT_EQ(mem_row_bytes(mem, 20, 1, 50), std::string(50, ' '))
      << "the first row of the prompt is empty";
  EXPECT_EQ(mem_row_bytes(mem, ANSWER_ROW, 1, 9), "Name? ab ");
  int row = 0, column = 0;
  mem_cursor(mem, &row, &column);
  EXPECT_EQ(row, ANSWER_ROW);
  EXPECT_EQ(column, 2 + 5 + 2) << "typed text starts at column 3 + L";
  for (int c = 7; c < 9; ++c)
    EXPECT_EQ(mem_cell_at(mem, ANSWER_ROW, c).attribute, HELP_COLOUR) << c;
  EXPECT_EQ(mem_bell_count(mem), 0);
}

// The room for an answer is 47 less the length of the prompt, here 47 - 40 = 7. The 8 is refused
// with a beep, and the Enter after it still submits the seven characters before it.
TEST_F(PromptTest, AFortyCharacterPromptAllowsSevenCharacters) {
  std::string prompt(40, 'P');
  make_menu(prompt);
  EXPECT_EQ(choose_and_type(keys_of("12345678") + ENTER), 0);
  EXPECT_EQ(mem_bell_count(mem), 1) << "the eighth character beeps";
  EXPECT_EQ(read_file("MENUSUB1.BAT"), batch_with("run 1234567"));
}

// The answer fills columns 42 to 48 counted from 0, which are 43 to 49 counted from 1. The
// cursor's 49 is counted from 0, hence one past the last character.
TEST_F(PromptTest, TheSeventhCharacterEndsAtColumn49) {
  make_menu(std::string(40, 'P'));
  EXPECT_EQ(choose_and_type(keys_of("12345678")), MEM_RUN_STOPPED);
  EXPECT_EQ(mem_row_bytes(mem, ANSWER_ROW, 42, 8), "1234567 ");
  int row = 0, column = 0;
  mem_cursor(mem, &row, &column);
  EXPECT_EQ(column, 49) << "one past column 49";
}

struct editing_case {
  const char* name;
  std::vector<bios_key> keys;  // typed before Enter
  std::string answer;
  int bells;
};

class EditingKeyTest : public PromptTest, public ::testing::WithParamInterface<editing_case> {};

TEST_P(EditingKeyTest, GivesTheAnswerAndTheBeeps) {
  const editing_case& c = GetParam();
  make_menu("Name?");
  EXPECT_EQ(choose_and_type(c.keys + ENTER), 0);
  EXPECT_EQ(read_file("MENUSUB1.BAT"), batch_with("run " + c.answer));
  EXPECT_EQ(mem_bell_count(mem), c.bells);
}

// Literals are split where the next letter is a hex digit, as \x18d would be read as one escape. A
// bios_key has its scan code first and its character second: {0, 0xE9} has a character beyond
// ASCII and beeps, while {0x3B, 0} has none and is dropped in silence.
INSTANTIATE_TEST_SUITE_P(
    Keys, EditingKeyTest,
    ::testing::Values(
        editing_case{"Plain", keys_of("a.txt"), "a.txt", 0},
        editing_case{"EnterOnAnEmptyLine", {}, "", 0},
        editing_case{"BackspaceDropsTheLastCharacter", keys_of("abc\b"), "ab", 0},
        editing_case{"BackspaceOnAnEmptyLineIsSilent", keys_of("\b\bx"), "x", 0},
        editing_case{"DeleteCodeActsAsBackspace", keys_of("ab\x7f"), "a", 0},
        editing_case{"LeftArrowActsAsBackspace", keys_of("ab") + LEFT + keys_of("c"), "ac", 0},
        editing_case{"RightUpAndDownBeep", keys_of("a") + RIGHT + UP + DOWN + keys_of("b"), "ab", 3},
        editing_case{"CtrlXErasesTheLine", keys_of("abc\x18" "d"), "d", 0},
        editing_case{"CtrlXOnAnEmptyLineDoesNothing", keys_of("\x18" "z"), "z", 0},
        editing_case{"ControlCodesBeep", keys_of("a\x01\t\x1f" "b"), "ab", 3},
        editing_case{"CodesAbove127BeepAndAreNotStored",
                     keys_of("a") + std::vector<bios_key>{{0, 0xE9}, {0, 0x80}} + keys_of("b"), "ab", 2},
        editing_case{"KeysWithoutACharacterAreDropped",
                     keys_of("a") + std::vector<bios_key>{{0x3B, 0}, {0x47, 0}} + keys_of("b"), "ab", 0},
        editing_case{"EveryPrintableCharacter", keys_of(" ~!#"), " ~!#", 0}),
    [](const ::testing::TestParamInfo<editing_case>& info) { return info.param.name; });

// The c stood on column 9; the backspace blanks that cell, which keeps the HELP colour, and the
// cursor moves back from 10 to 9.
TEST_F(PromptTest, BackspaceBlanksTheCellAndLeavesTheCursorOnIt) {
  make_menu("Name?");
  EXPECT_EQ(choose_and_type(keys_of("abc\b")), MEM_RUN_STOPPED);
  EXPECT_EQ(mem_row_bytes(mem, ANSWER_ROW, 7, 3), "ab ");
  EXPECT_EQ(mem_cell_at(mem, ANSWER_ROW, 9).attribute, HELP_COLOUR);
  int row = 0, column = 0;
  mem_cursor(mem, &row, &column);
  EXPECT_EQ(column, 9);
}

TEST_F(PromptTest, CtrlXBlanksEveryCharacterAndGoesBackToTheFirstColumn) {
  make_menu("Name?");
  EXPECT_EQ(choose_and_type(keys_of("abcd\x18")), MEM_RUN_STOPPED);
  EXPECT_EQ(mem_row_bytes(mem, ANSWER_ROW, 1, 12), "Name?       ");
  int row = 0, column = 0;
  mem_cursor(mem, &row, &column);
  EXPECT_EQ(row, ANSWER_ROW);
  EXPECT_EQ(column, 7);
}

// With room for two, a and b fill the line and c beeps. The backspace then frees the place of the
// b and d takes it, giving ad with one beep.
TEST_F(PromptTest, AFullLineStillTakesItsEditingKeys) {
  make_menu(std::string(45, 'P'));  // room for 2
  EXPECT_EQ(choose_and_type(keys_of("abc\bd") + ENTER), 0);
  EXPECT_EQ(read_file("MENUSUB1.BAT"), batch_with("run ad"));
  EXPECT_EQ(mem_bell_count(mem), 1);
}

// A prompt of 50 characters leaves no room, so a and b each beep and Enter submits an empty
// answer.
TEST_F(PromptTest, APromptOfMoreThan46CharactersTakesOnlyEnterOrEscape) {
  make_menu(std::string(50, 'P'));
  EXPECT_EQ(choose_and_type(keys_of("ab") + ENTER), 0);
  EXPECT_EQ(read_file("MENUSUB1.BAT"), batch_with("run "));
  EXPECT_EQ(mem_bell_count(mem), 2);
  // Escape abandons it: the menu stays, nothing is written.
  reset_menu_program();
  // The first half of the test left a batch file behind. It has to go, or the check below that
  // nothing was written would read the old one.
  std::remove("MENUSUB1.BAT");
  make_menu(std::string(50, 'P'));
  EXPECT_EQ(choose_and_type(keys_of("ab") + std::vector<bios_key>{{0x01, 27}}), MEM_RUN_STOPPED);
  EXPECT_EQ(mem_bell_count(mem), 2);
  EXPECT_EQ(read_file("MENUSUB1.BAT"), "");
  // Bit 0x2000 lies in the start-line byte of the BIOS cursor shape and turns the cursor off.
  EXPECT_EQ(mem_cursor_shape(mem) & 0x2000, 0x2000) << "the cursor is hidden again";
}

TEST_F(PromptTest, APromptLongerThanItsBufferIsShownCut) {
  std::string prompt = std::string(78, 'P') + "QQQQ";
  make_menu(prompt);
  EXPECT_EQ(choose_and_type({}), MEM_RUN_STOPPED);
  EXPECT_EQ(mem_row_bytes(mem, ANSWER_ROW, 1, 78), std::string(78, 'P'));
  EXPECT_EQ(mem_row_bytes(mem, ANSWER_ROW).find('Q'), std::string::npos);
}

TEST_F(PromptTest, TheCursorTakesTheShapeFoundAtStartOnAColourDisplay) {
  make_menu("Name?");
  bios_set_cursor_shape(mem, 0x0C0D);
  EXPECT_EQ(choose_and_type(keys_of("a")), MEM_RUN_STOPPED);
  EXPECT_EQ(mem_cursor_shape(mem), 0x0C0D);
}

TEST_F(PromptTest, TheLineCursorOnAMonochromeDisplay) {
  make_menu("Name?");
  bios_set_cursor_shape(mem, 0x0C0D);
  mem_set_display(mem, display_kind::monochrome);
  EXPECT_EQ(choose_and_type(keys_of("a")), MEM_RUN_STOPPED);
  EXPECT_EQ(mem_cursor_shape(mem), 0x0B0C);
}

// The switch changes two things here: the cursor is 0x0607 instead of the shape found at start,
// and the answer has the built-in colour instead of HELP_COLOUR from the data file.
TEST_F(PromptTest, TheLineCursorWithSwitchBOnAColourDisplay) {
  make_menu("Name?");
  bios_set_cursor_shape(mem, 0x0C0D);
  EXPECT_EQ(choose_and_type(keys_of("a"), {"-b"}), MEM_RUN_STOPPED);
  EXPECT_EQ(mem_cursor_shape(mem), 0x0607);
  // Monochrome colours: the answer in the HELP byte of the built-in set.
  EXPECT_EQ(mem_cell_at(mem, ANSWER_ROW, 7).attribute, 0x0F);
}

// The \r answers the first question and the run stops in the second. The first question with its
// answer reaches column 19 (15 characters, a blank, xyz), so comparing columns 1 to 20 shows that
// nothing of it is left behind the shorter second one.
TEST_F(PromptTest, ASecondPromptReplacesTheFirst) {
  built_data data = simple_menu(1);
  data.attributes[HELP] = HELP_COLOUR;
  data.entries[0].submit = "a \xFC" "1First question?\x80\nb \xFC" "2Second?\x80";
  write_data_file(data);
  mem_add_batch(mem, ENTER + keys_of("xyz\r"));
  EXPECT_EQ(run_talvern(), MEM_RUN_STOPPED);
  EXPECT_EQ(mem_row_bytes(mem, ANSWER_ROW, 1, 20), "Second?             ");
  int row = 0, column = 0;
  mem_cursor(mem, &row, &column);
  EXPECT_EQ(column, 2 + 7);
}

// Separate batches make the program wait between the keys. The last wait brings the final Enter
// and so belongs to the prompt; its timeout of -1 means no time limit.
TEST_F(PromptTest, KeysAreReadWithoutBusyWaiting) {
  make_menu("Name?");
  mem_add_batch(mem, ENTER);
  mem_add_batch(mem, keys_of("a"));
  mem_add_batch(mem, keys_of("b"));
  mem_add_batch(mem, ENTER);
  EXPECT_EQ(run_talvern(), 0);
  EXPECT_EQ(read_file("MENUSUB1.BAT"), batch_with("run ab"));
  EXPECT_EQ(mem_last_wait_timeout(mem), -1) << "the prompt waits for input only";
}

// The hook is called once the Enter is used up, so the prompt is already open. Its first call
// moves the clock to 10:30 and types an a; the second ends the run. The top row must still show
// 9:05.
TEST_F(PromptTest, TheClockStandsStillWhileTheUserTypes) {
  make_menu("Name?");
  mem_add_batch(mem, ENTER);
  int waits = 0;
  mem_set_wait_hook(mem, [&](int) {
    if (++waits > 1) return false;
    mem_set_time(mem, 10, 30);
    mem_push_text(mem, "a");
    return true;
  });
  EXPECT_EQ(run_talvern(), MEM_RUN_STOPPED);
  EXPECT_EQ(mem_row_bytes(mem, ANSWER_ROW, 7, 1), "a")
      << "the key after the clock change was taken";
  EXPECT_NE(mem_row_bytes(mem, 1).find(" 9:05"), std::string::npos) << mem_row_bytes(mem, 1);
  EXPECT_EQ(mem_row_bytes(mem, 1).find("10:30"), std::string::npos) << mem_row_bytes(mem, 1);
}

}  // namespace
