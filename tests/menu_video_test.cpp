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
  static void expect_cursor(int row, int column) {
    int r, c;
    get_cursor(&r, &c);
    EXPECT_EQ(r, row);
    EXPECT_EQ(c, column);
  }
};

TEST_F(VideoTest, PositionsAreOneBasedAndRowsStopAt24) {
  set_cursor(1, 1);
  int r, c;
  mem_cursor(&r, &c);
  EXPECT_EQ(r, 0);
  EXPECT_EQ(c, 0);
  set_cursor(30, 10);
  mem_cursor(&r, &c);
  EXPECT_EQ(r, 23);
  EXPECT_EQ(c, 9);
  expect_cursor(24, 10);
  set_cursor(25, 95);  // columns are not limited
  expect_cursor(24, 95);
}

TEST_F(VideoTest, PutCharWritesInTheCurrentAttributeAndMovesRight) {
  prog.screen.current_attribute = 0x1E;
  set_cursor(5, 10);
  for (int byte : {int('A'), 0, 7, 200, 0x1A5}) put_char(&prog.screen, byte);  // 0x1A5: only the low byte counts
  const uint8_t expected[] = {'A', 0, 7, 200, 0xA5};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(mem_cell_at(4, 9 + i).character, expected[i]) << i;
    EXPECT_EQ(mem_cell_at(4, 9 + i).attribute, 0x1E) << i;
  }
  expect_cursor(5, 15);
  EXPECT_EQ(mem_changed_count(), 5);
}

TEST_F(VideoTest, AnAttributeGivenWithTheCallIsWrittenAndThePenStays) {
  prog.screen.current_attribute = 0x1E;
  set_cursor(5, 10);
  put_char(&prog.screen, 'A', 0x4F);
  put_text_char(&prog.screen, 'B', 11, 0x2A);
  put_text_char(&prog.screen, 'C', 11, 0x2A);  // right of the field: not written
  put_char(&prog.screen, 13, 0x4F);           // a move, as without the attribute
  put_char(&prog.screen, 'D');
  EXPECT_EQ(mem_row_bytes(4, 9, 3), "AB ");
  EXPECT_EQ(mem_row_attributes(4, 9, 3), "\x4F\x2A\x07");
  EXPECT_EQ(mem_cell_at(4, 0).character, 'D');
  EXPECT_EQ(mem_cell_at(4, 0).attribute, 0x1E) << "the pen was neither used nor changed";
  EXPECT_EQ(prog.screen.current_attribute, 0x1E);
  expect_cursor(5, 2);
}

TEST_F(VideoTest, CarriageReturnAndLineFeedOnlyMoveTheCursor) {
  set_cursor(5, 10);
  mem_clear_changes();
  put_char(&prog.screen, 13);
  expect_cursor(5, 1);
  put_char(&prog.screen, 10);
  expect_cursor(6, 1);
  set_cursor(24, 7);
  put_char(&prog.screen, 10);
  expect_cursor(24, 7);
  EXPECT_EQ(mem_changed_count(), 0);
}

TEST_F(VideoTest, NoWrappingAtTheRightEdge) {
  set_cursor(5, 80);
  put_char(&prog.screen, 'x');
  put_char(&prog.screen, 'y');
  put_char(&prog.screen, 'z');
  EXPECT_EQ(mem_cell_at(4, 79).character, 'x');
  EXPECT_EQ(mem_cell_at(5, 0).character, ' ');
  EXPECT_EQ(mem_changed_count(), 1);
  expect_cursor(5, 83);
}

TEST_F(VideoTest, FillCellsWritesARunInOneWrite) {
  prog.screen.current_attribute = 0x42;
  mem_clear_changes();
  fill_cells(7, 29, '-', 0x1F, 24);
  expect_cursor(7, 53);
  EXPECT_EQ(mem_video_calls(), 1);
  EXPECT_EQ(mem_row_bytes(6, 28, 24), std::string(24, '-'));
  EXPECT_EQ(mem_row_attributes(6, 28, 24), std::string(24, '\x1F'));
  EXPECT_EQ(mem_changed_count(), 24);
  EXPECT_EQ(prog.screen.current_attribute, 0x42);
}

TEST_F(VideoTest, ClearScreenBlanksEverythingInAttribute7) {
  fill_cells(1, 1, 'x', 0x4F, 80 * 25);
  set_cursor(10, 10);
  clear_screen();
  for (int row = 0; row < 25; ++row) {
    EXPECT_EQ(mem_row_bytes(row), std::string(80, ' ')) << row;
    EXPECT_EQ(mem_row_attributes(row), std::string(80, '\x07')) << row;
  }
  expect_cursor(1, 1);
}

TEST_F(VideoTest, PutStringAndPutPadded) {
  prog.screen.current_attribute = 0x30;
  set_cursor(3, 5);
  mem_clear_changes();
  put_padded(&prog.screen, "abc", 5);
  EXPECT_EQ(mem_changed_count(), 5);
  EXPECT_EQ(mem_row_bytes(2, 4, 6), "abc   ");
  expect_cursor(3, 10);
  mem_clear_changes();
  set_cursor(4, 5);
  put_padded(&prog.screen, "abcdef", 3);
  EXPECT_EQ(mem_changed_count(), 6);
  EXPECT_EQ(mem_row_bytes(3, 4, 6), "abcdef");
  mem_clear_changes();
  put_string(&prog.screen, nullptr);
  put_string(&prog.screen, "");
  EXPECT_EQ(mem_changed_count(), 0);
  put_padded(&prog.screen, nullptr, 2);
  EXPECT_EQ(mem_changed_count(), 2);
}

TEST_F(VideoTest, CursorShapes) {
  struct row {
    uint8_t mode;
    bool mono_switch;
    uint16_t line;
  } rows[] = {{VIDEO_MODE_COLOUR, false, 0x0607},
              {VIDEO_MODE_COLOUR, true, 0x0607},
              {VIDEO_MODE_MONOCHROME, false, 0x0B0C},
              {VIDEO_MODE_MONOCHROME, true, 0x0B0C}};
  for (const row& r : rows) {
    reset_menu_program();
    mem_set_video_mode(r.mode);
    prog.settings.monochrome = r.mono_switch;
    bios_set_cursor_shape(0x0D0E);
    set_cursor_shape(&prog.screen, 's');
    EXPECT_EQ(prog.screen.saved_cursor_shape, 0x0D0E);
    EXPECT_EQ(mem_cursor_shape(), 0x0D0E);
    set_cursor_shape(&prog.screen, 'h');
    EXPECT_EQ(mem_cursor_shape(), 0xFF00);
    set_cursor_shape(&prog.screen, 'l');
    EXPECT_EQ(mem_cursor_shape(), r.line) << int(r.mode) << r.mono_switch;
    set_cursor_shape(&prog.screen, 'r');
    EXPECT_EQ(mem_cursor_shape(), 0x0D0E);
  }
}

TEST_F(VideoTest, RestoreScreenGivesEverythingBack) {
  for (bool mono : {false, true}) {
    reset_menu_program();
    prog.settings.monochrome = mono;
    prog.settings.break_state = 1;
    dos_set_break(0);
    bios_set_cursor_shape(0x0D0E);
    set_cursor_shape(&prog.screen, 's');
    set_cursor_shape(&prog.screen, 'h');
    fill_cells(5, 5, 'x', 0x4F, 100);
    prog.screen.current_attribute = 0x4F;
    mem_push_text("abc");
    set_cursor(12, 40);
    restore_screen(&prog.screen);
    EXPECT_EQ(mem_break_state(), 1);
    EXPECT_EQ(mem_flush_count(), 1);
    EXPECT_EQ(mem_keys_waiting(), 0);
    EXPECT_EQ(mem_row_bytes(4), std::string(80, ' '));
    EXPECT_EQ(mem_row_attributes(5), std::string(80, '\x07'));
    EXPECT_EQ(prog.screen.current_attribute, 7);
    EXPECT_EQ(mem_cursor_shape(), mono ? 0x0607 : 0x0D0E) << mono;
    expect_cursor(1, 1);
  }
}

// Before a shape has been recorded (an exit during start-up) the cursor
// shape of the command interpreter is left as it is.
TEST_F(VideoTest, RestoreBeforeAnythingWasSavedKeepsTheShape) {
  bios_set_cursor_shape(0x0D0E);
  EXPECT_EQ(prog.screen.saved_cursor_shape, 0);
  restore_screen(&prog.screen);
  EXPECT_EQ(mem_cursor_shape(), 0x0D0E);
}

}  // namespace
