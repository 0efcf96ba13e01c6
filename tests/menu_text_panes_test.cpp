// The text panes: packed lines, the bottom help pane, the description
// pane's schedule as the idle step draws it line by line, and the idle
// preloading of the data file's blocks.
#include <cstring>
#include <string>

#include "common/data_format.h"
#include "menu/data/data_file.h"
#include "menu/core/startup.h"
#include "menu/navigation/text_panes.h"
#include "menu/screen/clock.h"
#include "menu/navigation/idle.h"
#include "menu/screen/keyboard.h"
#include "menu/screen/video.h"
#include "support/data_builder.h"
#include "support/menu_fixture.h"
#include "support/menu_helpers.h"

using namespace datafile;
using namespace talvern;

namespace {

// Distinct colours, so that every cell shows which one it was drawn in.
constexpr uint8_t COLOURS[ATTRIBUTE_COUNT] = {0x11, 0x12, 0x2F, 0x1F, 0x20, 0x10, 0x4E, 0x01, 0x3E};
constexpr uint8_t HELP_COLOUR = 0x3E;
// Not one of COLOURS, so a pane function that draws with the pen instead of the help attribute, or
// that leaves the pen changed, shows up in the checks.
constexpr uint8_t OTHER_COLOUR = 0x5A;

std::string repeated(int count, uint8_t byte) { return std::string(static_cast<size_t>(count), static_cast<char>(byte)); }

// A description of n lines "Line 1" .. "Line n".
std::string numbered_lines(int n) {
  // Line feeds stand only between lines, with none after the last, so the text has exactly n
  // lines: a trailing one would add an empty line to the pane's count.
  std::string text;
  for (int i = 1; i <= n; ++i) {
    if (i > 1) text += '\n';
    text += "Line " + std::to_string(i);
  }
  return text;
}

// Builds the panes by hand on the empty screen, without a data file or a running menu. A test puts
// a text into a pane, calls one function or one idle step, and reads the cells, the attributes and
// the cells written.
class TextPaneTest : public MenuTest {
 protected:
  void SetUp() override {
    MenuTest::SetUp();
    use_colours(COLOURS);
    prog.screen.current_attribute = OTHER_COLOUR;
    // The arguments are row, column, width and the number of rows. The three bottom panes cover
    // the same rectangle, rows 21 to 23 and columns 2 to 51, so whichever text is shown last
    // stands over the one before.
    make_text_pane(&prog.menus, &prog.menus.cursor_text_pane, 21, 2, 50, 3);
    make_text_pane(&prog.menus, &prog.menus.bottom_pane, 21, 2, 50, 3);
    make_text_pane(&prog.menus, &prog.menus.prompt_pane, 21, 2, 50, 3);
    // The source pane holds the text asked for, and description_pane holds the copy that the line
    // slots point into. Both start at row 5, column 56, so slot i is drawn in row 5 + i.
    make_text_pane(&prog.menus, &prog.menus.description_source, 5, 56, 22, 17);
    make_text_pane(&prog.menus, &prog.menus.description_pane, 5, 56, 22, 17);
  }

  // Schedules a description as show_description does, from a plain text.
  void schedule(const std::string& text) {
    // The source must hold the new text before it is scheduled, because the slots are filled from
    // it. Nothing is drawn here; that is left to the idle steps.
    set_pane_text(&prog.menus, &prog.menus.description_source, text.c_str());
    schedule_description(&prog.menus, &prog.menus.description_source);
  }
  // Idle steps until the schedule is drawn (and the phase turns to
  // preloading); returns how many it took.
  int steps_to_draw() {
    int steps = 0;
    // Checks slot 0 as well as the phase, so a text that has been scheduled counts as pending
    // whatever the phase says.
    while (prog.menus.idle_phase == PHASE_DRAWING || prog.menus.line_slots[0]) {
      idle_step(&prog.menus);
      // Ends the loop if the phase never leaves drawing, so a schedule that does not finish makes
      // the checks fail instead of hanging the test run.
      if (++steps > 100) break;
    }
    return steps - 1;  // the last step only found nothing pending
  }
  // Leaves the text on the screen with no slot pending, which gives the next schedule old rows to
  // blank.
  void draw_fully(const std::string& text) {
    schedule(text);
    steps_to_draw();
  }
  // The rows of the description pane that changed in one idle step.
  std::string rows_changed_by_a_step() {
    // Clearing the record first limits the result to this one step. A cell counts as changed when
    // it is written, even with the character it already held, so redrawn blanks are seen too.
    mem_clear_changes(mem);
    idle_step(&prog.menus);
    std::string rows;
    // The in-memory screen counts from 0, so column 55 is the pane's first column, 56. That one
    // cell stands for its row, because each line is written from there. Every row number is
    // followed by a space, as in "8 9 ".
    for (int row = 5; row <= 22; ++row)
      if (mem_changed(mem, row - 1, 55)) rows += std::to_string(row) + " ";
    return rows;
  }
};

// ---- put_packed_line ----

struct packed_case {
  const char* name;
  std::string text;
  // Counts the characters that take up width, not the cells written: an ESC and the byte after it
  // are written but not counted, and a longer text is not cut to the width.
  int width;
  std::string cells;  // what is written from the cursor
};

class PackedLineTest : public TextPaneTest, public ::testing::WithParamInterface<packed_case> {};

// The line is drawn in the help colour although the pen holds another, and the pen is the same
// afterwards. The cursor must stop right after the padding, at column 5 plus the cells written.
TEST_P(PackedLineTest, WritesTheLineExpandedAndPadded) {
  const packed_case& c = GetParam();
  set_cursor(&prog.screen, 10, 5);
  put_packed_line(&prog.screen, c.text.c_str(), c.width);
  EXPECT_EQ(cells(10, 5, static_cast<int>(c.cells.size())), c.cells);
  EXPECT_EQ(attributes(10, 5, static_cast<int>(c.cells.size())), repeated(static_cast<int>(c.cells.size()), HELP_COLOUR));
  // Nothing after the line's cells.
  EXPECT_EQ(attributes(10, 5 + static_cast<int>(c.cells.size()), 1), std::string(1, '\x07'));
  int row, column;
  get_cursor(&prog.screen, &row, &column);
  EXPECT_EQ(column, 5 + static_cast<int>(c.cells.size()));
  EXPECT_EQ(prog.screen.current_attribute, OTHER_COLOUR);
}

// A byte from 0x80 up stands for a run of blanks, its low bits giving the length: 0x85 is five, so
// "ab", five blanks and "cd" make nine and one blank pads them to ten. 0x80 is a run of none. The
// literals are split after a hex escape because a following letter such as c or A would be read as
// another hex digit.
INSTANTIATE_TEST_SUITE_P(
    Cases, PackedLineTest,
    ::testing::Values(
        packed_case{"RunOfFive", "ab\x85" "cd", 10, "ab     cd "},
        packed_case{"RunOfNothing", "\x80\x80" "abc", 5, "abc  "},
        packed_case{"StopsAtLineFeed", "abc\ndef", 4, "abc "},
        packed_case{"LongerThanWidthIsNotCut", "abcdefgh", 5, "abcdefgh"},
        packed_case{"EscPairHasNoWidth", "\x1b" "Aab", 4, "\x1b" "Aab  "},
        packed_case{"EscAtTheEndIsWrittenAlone", "ab\x1b", 3, "ab\x1b "},
        packed_case{"EscBeforeLineFeedEndsTheLine", "ab\x1b\nzz", 3, "ab\x1b "},
        packed_case{"EmptyTextIsAllBlanks", "", 3, "   "}),
    [](const ::testing::TestParamInfo<packed_case>& info) { return std::string(info.param.name); });

TEST_F(TextPaneTest, AnEscPairLineOfTwentyCharactersTakesTwentyFourCells) {
  // Twenty-two bytes, of which the ESC pair counts for nothing: the twenty letters are padded by
  // two blanks to width 22, so 22 + 2 = 24 cells are written, columns 56 to 79.
  std::string line = "\x1b" "B" + std::string("abcdefghijklmnopqrst");
  set_cursor(&prog.screen, 5, 56);
  put_packed_line(&prog.screen, line.c_str(), 22);
  EXPECT_EQ(cells(5, 56, 24), line + "  ");
  EXPECT_EQ(cells(5, 80, 1), std::string(" "));  // the cell after them untouched (blank screen)
  EXPECT_EQ(attributes(5, 80, 1), std::string(1, '\x07'));
}

// ---- set_pane_text ----

TEST_F(TextPaneTest, SetPaneTextCountsLinesAndKeepsItsOwnCopy) {
  // A writable array, so that the source can be altered after the call to show that the pane does
  // not point into it.
  char text[] = "one\ntwo\nthree";
  set_pane_text(&prog.menus, &prog.menus.prompt_pane, text);
  EXPECT_EQ(prog.menus.prompt_pane.line_count, 3);
  text[0] = 'X';
  EXPECT_STREQ(prog.menus.prompt_pane.text, "one\ntwo\nthree");
  // The pane already holds one text here, so replacing it must leave the number of live blocks the
  // same.
  long live = mem_live_allocations(mem);
  set_pane_text(&prog.menus, &prog.menus.prompt_pane, "single");
  EXPECT_EQ(prog.menus.prompt_pane.line_count, 1);
  EXPECT_STREQ(prog.menus.prompt_pane.text, "single");
  EXPECT_EQ(mem_live_allocations(mem), live);  // the old copy was freed
  // The new copy has to be made before the old one is freed; in the other order the text would be
  // read from freed memory.
  set_pane_text(&prog.menus, &prog.menus.prompt_pane, prog.menus.prompt_pane.text);  // its own text
  EXPECT_STREQ(prog.menus.prompt_pane.text, "single");
  // A null text is stored as an empty string, so readers of the pane need no null check. It still
  // counts as one line, since the count is one more than the line feeds.
  set_pane_text(&prog.menus, &prog.menus.prompt_pane, nullptr);
  EXPECT_STREQ(prog.menus.prompt_pane.text, "");
  EXPECT_EQ(prog.menus.prompt_pane.line_count, 1);
}

// ---- show_bottom_text ----

TEST_F(TextPaneTest, APromptAfterAThreeLineCursorTextBlanksRow23InTheHelpColour) {
  // The run byte 0x82 becomes two blanks, so the first line takes 5 + 2 + 4 = 11 cells and 39
  // blanks fill the row to 50.
  set_pane_text(&prog.menus, &prog.menus.cursor_text_pane, "First\x82line\nsecond\nthird");
  show_bottom_text(&prog.menus, &prog.menus.cursor_text_pane);
  EXPECT_EQ(cells(21, 2, 50), "First  line" + std::string(39, ' '));
  EXPECT_EQ(cells(23, 2, 50), "third" + std::string(45, ' '));
  EXPECT_EQ(prog.menus.bottom_pane.line_count, 3);

  prog.screen.current_attribute = prog.settings.attribute_set[HIGHLIGHT];  // as after Escape at a prompt
  // The leading line feed makes two lines, the first one empty: row 21 is drawn blank and the
  // question stands in row 22. Row 23 still shows "third" from the text before and has to be
  // blanked.
  set_pane_text(&prog.menus, &prog.menus.prompt_pane, "\nDrive?");
  show_bottom_text(&prog.menus, &prog.menus.prompt_pane);
  EXPECT_EQ(cells(21, 2, 50), std::string(50, ' '));
  EXPECT_EQ(cells(22, 2, 50), "Drive?" + std::string(44, ' '));
  EXPECT_EQ(cells(23, 2, 50), std::string(50, ' '));
  for (int row = 21; row <= 23; ++row) EXPECT_EQ(attributes(row, 2, 50), repeated(50, HELP_COLOUR)) << row;
  EXPECT_EQ(cells(23, 52, 1), std::string(" "));
  EXPECT_EQ(attributes(23, 52, 1), std::string(1, '\x07'));  // nothing beyond the 50 columns
  // The bottom pane remembers how many lines are on the screen. The next call compares its own
  // lines with this number to find the rows left to blank.
  EXPECT_EQ(prog.menus.bottom_pane.line_count, 2);
  EXPECT_STREQ(prog.menus.bottom_pane.text, "\nDrive?");
  EXPECT_EQ(prog.screen.current_attribute, prog.settings.attribute_set[HIGHLIGHT]);

  // The cursor movement line again: all three rows drawn, nothing blanked
  // beyond them.
  mem_clear_changes(mem);
  show_bottom_text(&prog.menus, &prog.menus.cursor_text_pane);
  EXPECT_EQ(cells(21, 2, 11), "First  line");
  EXPECT_EQ(cells(22, 2, 6), "second");
  EXPECT_EQ(cells(23, 2, 5), "third");
  // Three rows of 50 cells, counting the blanks written over blanks. A larger number would mean
  // that rows were blanked as well as drawn.
  EXPECT_EQ(mem_changed_count(mem), 150);
}

TEST_F(TextPaneTest, ABottomTextOfMoreThanThreeLinesShowsItsFirstThree) {
  // Five lines for a pane of three rows: the last two must not run down into rows 24 and 25.
  set_pane_text(&prog.menus, &prog.menus.cursor_text_pane, "a\nb\nc\nd\ne");
  mem_clear_changes(mem);
  show_bottom_text(&prog.menus, &prog.menus.cursor_text_pane);
  EXPECT_EQ(cells(21, 2, 2), "a ");
  EXPECT_EQ(cells(22, 2, 2), "b ");
  EXPECT_EQ(cells(23, 2, 2), "c ");
  // Goes over the whole screen, so a stray write anywhere is found, not only one next to the pane.
  // The last column allowed is 2 + 50 - 1 = 51.
  for (int row = 1; row <= 25; ++row)
    for (int column = 1; column <= 80; ++column)
      if (mem_changed(mem, row - 1, column - 1)) {
        ASSERT_GE(row, 21);
        ASSERT_LE(row, 23);
        ASSERT_GE(column, 2);
        ASSERT_LE(column, 51);
      }
  // The count is that of the lines shown, not the five of the text. With five kept here, the next
  // shorter text would blank two rows below the pane.
  EXPECT_EQ(prog.menus.bottom_pane.line_count, 3);
  // A shorter text afterwards blanks exactly the rows that were shown.
  set_pane_text(&prog.menus, &prog.menus.prompt_pane, "x");
  mem_clear_changes(mem);
  show_bottom_text(&prog.menus, &prog.menus.prompt_pane);
  EXPECT_EQ(cells(21, 2, 2), "x ");
  EXPECT_EQ(cells(22, 2, 50), std::string(50, ' '));
  EXPECT_EQ(cells(23, 2, 50), std::string(50, ' '));
  EXPECT_EQ(cells(24, 2, 1), " ");
  for (int row = 1; row <= 25; ++row)
    for (int column = 1; column <= 80; ++column)
      if (mem_changed(mem, row - 1, column - 1)) {
        ASSERT_GE(row, 21) << column;
        ASSERT_LE(row, 23) << column;
        ASSERT_GE(column, 2) << row;
        ASSERT_LE(column, 51) << row;
      }
  for (int row = 22; row <= 23; ++row) EXPECT_EQ(attributes(row, 2, 50), repeated(50, HELP_COLOUR)) << row;
}

// ---- The description schedule ----

TEST_F(TextPaneTest, ThreeLinesAfterTenBlankRows8To14InOneStepThenDrawOneLinePerStep) {
  draw_fully(numbered_lines(10));
  EXPECT_EQ(cells(14, 56, 22), "Line 10" + std::string(15, ' '));
  schedule("Abc\nDef\nGhi");
  // The steps begin at the first slot after the new text. Slots 3 to 9 hold the blank line for the
  // seven rows left over from the ten lines, so old text disappears before new text is drawn.
  EXPECT_EQ(prog.menus.next_slot, 3);
  EXPECT_EQ(rows_changed_by_a_step(), "8 9 10 11 12 13 14 ");
  for (int row = 8; row <= 14; ++row) EXPECT_EQ(cells(row, 56, 22), std::string(22, ' ')) << row;
  EXPECT_EQ(rows_changed_by_a_step(), "5 ");
  EXPECT_EQ(rows_changed_by_a_step(), "6 ");
  EXPECT_EQ(rows_changed_by_a_step(), "7 ");
  // With no slot pending, the step writes nothing and turns the phase to preloading.
  EXPECT_EQ(rows_changed_by_a_step(), "");
  EXPECT_EQ(prog.menus.idle_phase, PHASE_PRELOADING);
  EXPECT_EQ(cells(5, 56, 22), "Abc" + std::string(19, ' '));
  EXPECT_EQ(cells(7, 56, 22), "Ghi" + std::string(19, ' '));
  EXPECT_EQ(attributes(6, 56, 22), repeated(22, HELP_COLOUR));
}

TEST_F(TextPaneTest, TenLinesAfterThreeBlankNothingAndTakeTenDrawingSteps) {
  draw_fully("Abc\nDef\nGhi");
  schedule(numbered_lines(10));
  // Slot 10 lies just past the new text and is empty, because the three old lines are all covered
  // by new ones.
  EXPECT_EQ(prog.menus.next_slot, 10);
  // The first step only finds where the new lines begin.
  EXPECT_EQ(rows_changed_by_a_step(), "");
  for (int row = 5; row <= 14; ++row) EXPECT_EQ(rows_changed_by_a_step(), std::to_string(row) + " ");
  EXPECT_EQ(rows_changed_by_a_step(), "");
  EXPECT_EQ(cells(14, 56, 22), "Line 10" + std::string(15, ' '));
  EXPECT_EQ(cells(15, 56, 22), std::string(22, ' '));
}

TEST_F(TextPaneTest, ALineStartingWithASpaceIsDrawnWithTheLineAfterIt) {
  draw_fully(numbered_lines(2));
  // The second line begins with a space, so the step that draws it goes on to the third: slots 1
  // and 2 come out together in rows 6 and 7.
  schedule("Abc\n def\nGhi\n\x82jkl");
  idle_step(&prog.menus);  // slot 4 is empty: finds slot 0
  EXPECT_EQ(rows_changed_by_a_step(), "5 ");
  EXPECT_EQ(rows_changed_by_a_step(), "6 7 ");
  // A line that starts with a run byte counts as starting with a non-space.
  EXPECT_EQ(rows_changed_by_a_step(), "8 ");
  EXPECT_EQ(cells(8, 56, 6), "  jkl ");
}

TEST_F(TextPaneTest, ANewScheduleReplacesAnUnfinishedOneWithoutLeavingFreedLines) {
  schedule(numbered_lines(10));
  idle_step(&prog.menus);
  idle_step(&prog.menus);
  idle_step(&prog.menus);  // lines 1 and 2 drawn, 8 still pending
  // This replaces the copy that the eight pending slots point into. They must all be set again or
  // cleared, or the next idle steps would read freed memory.
  schedule(numbered_lines(4));
  // Every slot points into the new copy or at the blank line.
  for (int i = 0; i < LINE_SLOT_COUNT; ++i) {
    if (!prog.menus.line_slots[i]) continue;
    // The end of the range is included because an empty last line points at the terminating zero.
    bool in_text = prog.menus.line_slots[i] >= prog.menus.description_pane.text &&
                   prog.menus.line_slots[i] <= prog.menus.description_pane.text + std::strlen(prog.menus.description_pane.text);
    EXPECT_TRUE(in_text || prog.menus.line_slots[i] == prog.menus.blank_line) << i;
  }
  steps_to_draw();
  EXPECT_EQ(cells(8, 56, 22), "Line 4" + std::string(16, ' '));
  // Lines 5 to 10 of the first text (drawn or not) are blank.
  for (int row = 9; row <= 14; ++row) EXPECT_EQ(cells(row, 56, 22), std::string(22, ' ')) << row;
}

TEST_F(TextPaneTest, ADescriptionOfMoreThanEighteenLinesShowsEighteenInsideThePane) {
  schedule(numbered_lines(25));
  EXPECT_EQ(prog.menus.description_pane.line_count, 18);
  EXPECT_EQ(prog.menus.next_slot, 17);
  mem_clear_changes(mem);
  steps_to_draw();
  for (int line = 1; line <= 18; ++line) {
    std::string text = "Line " + std::to_string(line);
    EXPECT_EQ(cells(4 + line, 56, 22), text + std::string(22 - text.size(), ' ')) << line;
  }
  for (int row = 1; row <= 25; ++row)
    for (int column = 1; column <= 80; ++column)
      if (mem_changed(mem, row - 1, column - 1)) {
        ASSERT_GE(row, 5);
        ASSERT_LE(row, 22);
        ASSERT_GE(column, 56);
        ASSERT_LE(column, 77);
      }
  // And a short one after it blanks all the other rows.
  draw_fully("Short");
  for (int row = 6; row <= 22; ++row) EXPECT_EQ(cells(row, 56, 22), std::string(22, ' ')) << row;
}

TEST_F(TextPaneTest, SeventeenLinesStartTheStepsAtTheirLastLine) {
  schedule(numbered_lines(17));
  // Seventeen lines fill slots 0 to 16. The steps start on a filled slot here, so the first one
  // draws row 5 + 16 = 21 instead of only looking for the beginning.
  EXPECT_EQ(prog.menus.next_slot, 16);
  EXPECT_EQ(rows_changed_by_a_step(), "21 ");
}

TEST_F(TextPaneTest, AnEmptyDescriptionBlanksThePreviousLines) {
  draw_fully(numbered_lines(5));
  // An empty text is still one line, so row 5 is drawn as padding and the four rows below it are
  // blanked as left over.
  schedule("");
  steps_to_draw();
  for (int row = 5; row <= 9; ++row) EXPECT_EQ(cells(row, 56, 22), std::string(22, ' ')) << row;
}

TEST_F(TextPaneTest, ShowDescriptionLoadsOnceAndThenTakesTheTextFromMemory) {
  built_data data = simple_menu(2);
  data.entries[0].description = "First\nof two lines";
  built_layout layout;
  write_data_file(data, "TALVERN.DAT", &layout);
  prog.data.file = open_data_file(&prog.data, "TALVERN.DAT");
  ASSERT_NE(prog.data.file, nullptr);
  // The header is not read in this test, so its end is set by hand. The file must then stand at
  // the main block, since load_menu is given no position of its own.
  prog.data.file->header_end = layout.main_block;
  seek_data(prog.data.file, layout.main_block);
  prog.menus.main_menu = new_menu_record(&prog.data, 3);
  load_menu(&prog.data, &prog.menus.main_menu);
  ASSERT_EQ(prog.menus.main_menu->count, 2);

  show_description(&prog.menus, prog.menus.main_menu, 0);
  ASSERT_NE(prog.menus.main_menu->entries[0]->description, nullptr);
  EXPECT_STREQ(prog.menus.main_menu->entries[0]->description, "First\nof two lines");
  EXPECT_STREQ(prog.menus.description_source.text, "First\nof two lines");
  EXPECT_EQ(prog.menus.description_source.line_count, 2);
  steps_to_draw();
  EXPECT_EQ(cells(6, 56, 12), "of two lines");

  // Pointing the entry elsewhere in the file changes nothing: the loaded
  // copy is used.
  const char* loaded = prog.menus.main_menu->entries[0]->description;
  prog.menus.main_menu->entries[0]->description_position = layout.entries[1].description;
  // Showing the other entry first puts a different text into the source pane, so the check after
  // the second call cannot pass on what was left there.
  show_description(&prog.menus, prog.menus.main_menu, 1);
  show_description(&prog.menus, prog.menus.main_menu, 0);
  EXPECT_EQ(prog.menus.main_menu->entries[0]->description, loaded);
  EXPECT_STREQ(prog.menus.description_source.text, "First\nof two lines");
}

TEST_F(TextPaneTest, ShowDescriptionOfAMissingEntryBlanksThePane) {
  draw_fully(numbered_lines(3));
  prog.menus.main_menu = new_menu_record(&prog.data, 3);  // no entries
  show_description(&prog.menus, prog.menus.main_menu, 0);
  steps_to_draw();
  for (int row = 5; row <= 7; ++row) EXPECT_EQ(cells(row, 56, 22), std::string(22, ' ')) << row;
  // A null menu is treated like a missing entry: the source text becomes empty and no entry is
  // looked up.
  show_description(&prog.menus, nullptr, 4);
  EXPECT_STREQ(prog.menus.description_source.text, "");
}

TEST_F(TextPaneTest, ResetFreesEveryPaneText) {
  long before = mem_live_allocations(mem);
  set_pane_text(&prog.menus, &prog.menus.cursor_text_pane, "a");
  show_bottom_text(&prog.menus, &prog.menus.cursor_text_pane);
  set_pane_text(&prog.menus, &prog.menus.prompt_pane, "b");
  schedule("c\nd");
  EXPECT_GT(mem_live_allocations(mem), before);
  release_text_panes(&prog.menus);
  EXPECT_EQ(mem_live_allocations(mem), before);
  // The slots pointed into the description text just freed, so they have to be cleared with it; an
  // idle step after the release would otherwise follow them.
  for (const char* slot : prog.menus.line_slots) EXPECT_EQ(slot, nullptr);
  EXPECT_EQ(prog.menus.next_slot, 0);
  EXPECT_EQ(prog.menus.description_pane.line_count, 0);
}

}  // namespace

// The idle preloading walks the menu data file from its first byte in
// 128-byte steps: each step brings in the block that holds its position and
// no other, so the blocks come into memory in file order.
namespace {

class IdlePreloadOrderTest : public MenuTest {
 protected:
  void SetUp() override {
    MenuTest::SetUp();
    use_colours(DEFAULT_ATTRIBUTES);
  }
};

TEST_F(IdlePreloadOrderTest, EachStepLoadsOnlyTheBlockOfItsPosition) {
  built_data data = simple_menu(3);
  // The last submit text stands at the end and makes the file five blocks.
  data.entries[2].submit = std::string(2200, 'c');
  built_layout layout;
  write_data_file(data, "TALVERN.DAT", &layout);
  prog.data.file = open_data_file(&prog.data, "TALVERN.DAT");
  ASSERT_NE(prog.data.file, nullptr);
  // Comes before load_menu, and also provides the settings that the walk uses, such as file_units.
  read_data_file_header(&prog.settings, &prog.data);
  prog.menus.main_menu = new_menu_record(&prog.data, 3);
  load_menu(&prog.data, &prog.menus.main_menu);
  // This record has no entries, so it adds no step between the main menu's descriptions and the
  // walk through the file.
  prog.menus.submenu = new_menu_record(&prog.data, 29);
  ASSERT_GT(prog.data.file->header_end, 128u) << "the header covers the first steps";
  // Uses the offset of the last byte, not the size, so a file that ends exactly on a block
  // boundary does not count one block too many.
  const int last_block = static_cast<int>((layout.size - 1) / DATA_BLOCK_SIZE);
  ASSERT_GE(last_block, 4);

  // Nothing to draw: the descriptions of the main menu first.
  prog.menus.idle_phase = PHASE_PRELOADING;
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(idle_step(&prog.menus));
  for (int i = 0; i < 3; ++i) ASSERT_NE(prog.menus.main_menu->entries[i]->description, nullptr) << i;
  // Reading the header, the menu and the descriptions has already brought in some blocks. They are
  // noted here so that the loop can tell them from those the walk loads.
  bool loaded_before[DATA_BLOCK_COUNT];
  for (int k = 0; k < DATA_BLOCK_COUNT; ++k) loaded_before[k] = prog.data.file->blocks[k];
  ASSERT_FALSE(loaded_before[last_block]) << "the long submit text has not been touched yet";

  for (int step = 0; step < prog.settings.file_units; ++step) {
    ASSERT_TRUE(idle_step(&prog.menus));
    // The division rounds down to the block that holds the step's first byte: step 5 stands at
    // byte 640. Several steps can fall in one block, and the later ones then load nothing new.
    int walked_to = step * FILE_UNIT / DATA_BLOCK_SIZE;
    for (int k = 0; k <= last_block; ++k) {
      bool expected = loaded_before[k] || k <= walked_to;
      // Compares both ways, so a block that comes in too early fails as surely as one that is
      // missing.
      EXPECT_EQ(prog.data.file->blocks[k] != nullptr, expected)
          << "block " << k << " after step " << step;
    }
  }
  for (int k = 0; k <= last_block; ++k) EXPECT_NE(prog.data.file->blocks[k], nullptr) << k;
  // Once the last unit has been walked, the step reports that no idle work is left.
  EXPECT_FALSE(idle_step(&prog.menus));
}

}  // namespace
