// The video primitives on the in-memory screen: 1-based positions, the row
// limit, the cursor after each write, no wrapping, cursor shapes and the
// screen given back at the end.
#include <string>

#include "menu/core/startup.h"
#include "menu/screen/video.h"
#include "support/menu_fixture.h"

using namespace talvern;

namespace {

class VideoTest : public MenuTest {
 protected:
  // Reads the position through the program's own get_cursor, so it is 1-based; mem_cursor and the
  // mem_ cell functions count from 0, so the cell at row 5, column 10 is read back as 4, 9.
  static void expect_cursor(int row, int column) {
    int r, c;
    get_cursor(&prog.screen, &r, &c);
    EXPECT_EQ(r, row);
    EXPECT_EQ(c, column);
  }
};

TEST_F(VideoTest, PositionsAreOneBasedAndRowsStopAt24) {
  set_cursor(&prog.screen, 1, 1);
  int r, c;
  mem_cursor(mem, &r, &c);
  EXPECT_EQ(r, 0);
  EXPECT_EQ(c, 0);
  // Row 30 is cut to 24, which the in-memory screen holds as 23; column 10 passes through as 9.
  set_cursor(&prog.screen, 30, 10);
  mem_cursor(mem, &r, &c);
  EXPECT_EQ(r, 23);
  EXPECT_EQ(c, 9);
  expect_cursor(24, 10);
  set_cursor(&prog.screen, 25, 95);  // columns are not limited
  expect_cursor(24, 95);
}

TEST_F(VideoTest, PutCharWritesInTheCurrentAttributeAndMovesRight) {
  prog.screen.current_attribute = 0x1E;
  set_cursor(&prog.screen, 5, 10);
  for (int byte : {int('A'), 0, 7, 200, 0x1A5}) put_char(&prog.screen, byte);  // 0x1A5: only the low byte counts
  // The bytes 0 and 7 are stored as characters like the letters: 0 does not end the output and 7
  // takes up a cell. Five cells from column 10 leave the cursor at 15.
  const uint8_t expected[] = {'A', 0, 7, 200, 0xA5};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(mem_cell_at(mem, 4, 9 + i).character, expected[i]) << i;
    EXPECT_EQ(mem_cell_at(mem, 4, 9 + i).attribute, 0x1E) << i;
  }
  expect_cursor(5, 15);
  EXPECT_EQ(mem_changed_count(mem), 5);
}

TEST_F(VideoTest, AnAttributeGivenWithTheCallIsWrittenAndThePenStays) {
  prog.screen.current_attribute = 0x1E;
  set_cursor(&prog.screen, 5, 10);
  put_char(&prog.screen, 'A', 0x4F);
  // The third argument is the last column that may be written: 'B' lands in column 11 itself, and
  // 'C', coming after it, is past the limit.
  put_text_char(&prog.screen, 'B', 11, 0x2A);
  put_text_char(&prog.screen, 'C', 11, 0x2A);  // right of the field: not written
  put_char(&prog.screen, 13, 0x4F);           // a move, as without the attribute
  put_char(&prog.screen, 'D');
  EXPECT_EQ(mem_row_bytes(mem, 4, 9, 3), "AB ");
  // The third cell still has attribute 7, so the refused 'C' changed neither the character nor the
  // colour.
  EXPECT_EQ(mem_row_attributes(mem, 4, 9, 3), "\x4F\x2A\x07");
  EXPECT_EQ(mem_cell_at(mem, 4, 0).character, 'D');
  EXPECT_EQ(mem_cell_at(mem, 4, 0).attribute, 0x1E) << "the pen was neither used nor changed";
  EXPECT_EQ(prog.screen.current_attribute, 0x1E);
  expect_cursor(5, 2);
}

TEST_F(VideoTest, CarriageReturnAndLineFeedOnlyMoveTheCursor) {
  set_cursor(&prog.screen, 5, 10);
  mem_clear_changes(mem);
  put_char(&prog.screen, 13);
  expect_cursor(5, 1);
  put_char(&prog.screen, 10);
  expect_cursor(6, 1);
  // Row 24 is the lowest the cursor can reach, so a line feed there neither moves it nor scrolls
  // the screen, and the column stays 7.
  set_cursor(&prog.screen, 24, 7);
  put_char(&prog.screen, 10);
  expect_cursor(24, 7);
  EXPECT_EQ(mem_changed_count(mem), 0);
}

TEST_F(VideoTest, NoWrappingAtTheRightEdge) {
  set_cursor(&prog.screen, 5, 80);
  // The cursor now stands at column 81. 'y' and 'z' change no cell but still move it on, which
  // gives 83 at the end and a single changed cell.
  put_char(&prog.screen, 'x');
  put_char(&prog.screen, 'y');
  put_char(&prog.screen, 'z');
  EXPECT_EQ(mem_cell_at(mem, 4, 79).character, 'x');
  EXPECT_EQ(mem_cell_at(mem, 5, 0).character, ' ');
  EXPECT_EQ(mem_changed_count(mem), 1);
  expect_cursor(5, 83);
}

TEST_F(VideoTest, FillCellsWritesARunInOneWrite) {
  prog.screen.current_attribute = 0x42;
  mem_clear_changes(mem);
  // The call brings its own position and attribute, so no set_cursor comes first and the pen stays
  // 0x42. 24 cells from column 29 end at 52, which leaves the cursor at 53.
  fill_cells(&prog.screen, 7, 29, '-', 0x1F, 24);
  expect_cursor(7, 53);
  EXPECT_EQ(mem_video_calls(mem), 1);
  EXPECT_EQ(mem_row_bytes(mem, 6, 28, 24), std::string(24, '-'));
  EXPECT_EQ(mem_row_attributes(mem, 6, 28, 24), std::string(24, '\x1F'));
  EXPECT_EQ(mem_changed_count(mem), 24);
  EXPECT_EQ(prog.screen.current_attribute, 0x42);
}

TEST_F(VideoTest, ClearScreenBlanksEverythingInAttribute7) {
  // The count of 2000 cells takes in row 25, which set_cursor cannot reach, so the loop below also
  // checks that clear_screen blanks that row.
  fill_cells(&prog.screen, 1, 1, 'x', 0x4F, 80 * 25);
  set_cursor(&prog.screen, 10, 10);
  clear_screen(&prog.screen);
  for (int row = 0; row < 25; ++row) {
    EXPECT_EQ(mem_row_bytes(mem, row), std::string(80, ' ')) << row;
    EXPECT_EQ(mem_row_attributes(mem, row), std::string(80, '\x07')) << row;
  }
  expect_cursor(1, 1);
}

TEST_F(VideoTest, PutStringAndPutPadded) {
  prog.screen.current_attribute = 0x30;
  set_cursor(&prog.screen, 3, 5);
  mem_clear_changes(mem);
  // Three letters and two blanks make the five changes and move the cursor from column 5 to 10.
  put_padded(&prog.screen, "abc", 5);
  EXPECT_EQ(mem_changed_count(mem), 5);
  EXPECT_EQ(mem_row_bytes(mem, 2, 4, 6), "abc   ");
  expect_cursor(3, 10);
  mem_clear_changes(mem);
  set_cursor(&prog.screen, 4, 5);
  // The width is a minimum: a text longer than it is written whole, not cut to 3.
  put_padded(&prog.screen, "abcdef", 3);
  EXPECT_EQ(mem_changed_count(mem), 6);
  EXPECT_EQ(mem_row_bytes(mem, 3, 4, 6), "abcdef");
  mem_clear_changes(mem);
  put_string(&prog.screen, nullptr);
  put_string(&prog.screen, "");
  EXPECT_EQ(mem_changed_count(mem), 0);
  // A null text is padded like an empty one, so two blanks are written, whereas put_string writes
  // nothing for it.
  put_padded(&prog.screen, nullptr, 2);
  EXPECT_EQ(mem_changed_count(mem), 2);
}

TEST_F(VideoTest, CursorShapes) {
  // The line shape follows the display found; the monochrome switch makes no difference to it
  // here.
  struct row {
    display_kind display;
    bool mono_switch;
    uint16_t line;
  } rows[] = {{display_kind::colour, false, 0x0607},
              {display_kind::colour, true, 0x0607},
              {display_kind::monochrome, false, 0x0B0C},
              {display_kind::monochrome, true, 0x0B0C}};
  for (const row& r : rows) {
    reset_menu_program();
    mem_set_display(mem, r.display);
    prog.settings.monochrome = r.mono_switch;
    // This shape differs from both line shapes, so the last check can tell a restored cursor from
    // a line cursor.
    bios_set_cursor_shape(mem, 0x0D0E);
    // Recording only stores the current shape. It has to come before hide, or restore would bring
    // back the hidden shape.
    set_cursor_shape(&prog.screen, cursor_step::record);
    EXPECT_EQ(prog.screen.saved_cursor_shape, 0x0D0E);
    EXPECT_EQ(mem_cursor_shape(mem), 0x0D0E);
    set_cursor_shape(&prog.screen, cursor_step::hide);
    EXPECT_EQ(mem_cursor_shape(mem), 0xFF00);
    set_cursor_shape(&prog.screen, cursor_step::line);
    EXPECT_EQ(mem_cursor_shape(mem), r.line) << int(r.display) << r.mono_switch;
    set_cursor_shape(&prog.screen, cursor_step::restore);
    EXPECT_EQ(mem_cursor_shape(mem), 0x0D0E);
  }
}

TEST_F(VideoTest, RestoreScreenGivesEverythingBack) {
  for (bool mono : {false, true}) {
    reset_menu_program();
    prog.settings.monochrome = mono;
    // The setting holds 1 while DOS is set to 0, so the check for 1 shows that restore_screen
    // writes the kept state back.
    prog.settings.break_state = 1;
    dos_set_break(mem, 0);
    bios_set_cursor_shape(mem, 0x0D0E);
    set_cursor_shape(&prog.screen, cursor_step::record);
    set_cursor_shape(&prog.screen, cursor_step::hide);
    // From column 5, 76 cells fill row 5 and the other 24 run on into row 6, hence the checks of
    // rows 4 and 5 counted from 0.
    fill_cells(&prog.screen, 5, 5, 'x', 0x4F, 100);
    prog.screen.current_attribute = 0x4F;
    mem_push_text(mem, "abc");
    set_cursor(&prog.screen, 12, 40);
    restore_screen(&prog.screen);
    EXPECT_EQ(mem_break_state(mem), 1);
    EXPECT_EQ(mem_flush_count(mem), 1);
    EXPECT_EQ(mem_keys_waiting(mem), 0);
    EXPECT_EQ(mem_row_bytes(mem, 4), std::string(80, ' '));
    EXPECT_EQ(mem_row_attributes(mem, 5), std::string(80, '\x07'));
    EXPECT_EQ(prog.screen.current_attribute, 7);
    // With the monochrome switch on, the cursor ends as 0x0607 even though 0x0D0E was recorded.
    EXPECT_EQ(mem_cursor_shape(mem), mono ? 0x0607 : 0x0D0E) << mono;
    expect_cursor(1, 1);
  }
}

// Before a shape has been recorded (an exit during start-up) the cursor
// shape of the command interpreter is left as it is.
TEST_F(VideoTest, RestoreBeforeAnythingWasSavedKeepsTheShape) {
  bios_set_cursor_shape(mem, 0x0D0E);
  // Zero means that no shape has been recorded; restore_screen must not set it as if it were one.
  EXPECT_EQ(prog.screen.saved_cursor_shape, 0);
  restore_screen(&prog.screen);
  EXPECT_EQ(mem_cursor_shape(mem), 0x0D0E);
}

}  // namespace
