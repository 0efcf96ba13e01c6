/*
 * Turns 1-based positions and characters into BIOS-style calls on the context's machine, whose own
 * cursor is the drawing position. The single-character writers read that cursor back, write one
 * cell and set it one column on, so successive calls chain without a position kept here. Strings
 * and padding build on put_char. reset_screen_context must run first, since the other functions
 * reach the machine through the context.
 */
#include "menu/screen/video.h"

#include <cstring>

#include "platform/platform.h"

namespace talvern {

namespace {
constexpr int LAST_ROW = 24;
}  // namespace

void reset_screen_context(screen_context* screen, const menu_settings* settings, machine* m) {
  std::memset(screen, 0, sizeof *screen);
  screen->machine = m;
  screen->settings = settings;
  // Counts the terminator's place too: queue_place in the keyboard code refuses at 1 free, which
  // leaves 28 usable places.
  screen->type_ahead_free = TYPE_AHEAD_SIZE;
}

void set_cursor(const screen_context* screen, int row, int column) {
  // Only the lower edge is held: row 25 becomes 24 and reaches the BIOS call as 23, while a row
  // below 1 or a wide column passes through unchanged.
  if (row > LAST_ROW) row = LAST_ROW;
  bios_set_cursor(machine_of(screen), row - 1, column - 1);
}

void get_cursor(const screen_context* screen, int* row, int* column) {
  int r = 0, c = 0;
  bios_get_cursor(machine_of(screen), &r, &c);
  *row = r + 1;
  *column = c + 1;
}

void put_char(const screen_context* screen, int character) {
  put_char(screen, character, screen->current_attribute);
}

void put_char(const screen_context* screen, int character, uint8_t attribute) {
  uint8_t byte = static_cast<uint8_t>(character & 0xFF);
  int row, column;
  get_cursor(screen, &row, &column);
  if (byte == 13) {
    set_cursor(screen, row, 1);
    return;
  }
  // The column stays, so a new line needs a 13 as well; on row 24 set_cursor holds the row and
  // nothing scrolls.
  if (byte == 10) {
    set_cursor(screen, row + 1, column);
    return;
  }
  bios_write_chars(machine_of(screen), byte, attribute, 1);
  // The cursor is set explicitly from the position read before the write, as the BIOS character
  // write does not advance it.
  set_cursor(screen, row, column + 1);
}

void put_text_char(const screen_context* screen, int character, int last_column) {
  put_text_char(screen, character, last_column, screen->current_attribute);
}

void put_text_char(const screen_context* screen, int character, int last_column,
                   uint8_t attribute) {
  int row, column;
  get_cursor(screen, &row, &column);
  if (column <= last_column)
    bios_write_chars(machine_of(screen), static_cast<uint8_t>(character & 0xFF), attribute, 1);
  // Moves on even when the cell was left out, so that what follows keeps its column.
  set_cursor(screen, row, column + 1);
}

void fill_cells(const screen_context* screen, int row, int column, uint8_t character,
                uint8_t attribute, int count) {
  set_cursor(screen, row, column);
  // A count of 0 writes nothing and leaves the cursor at the start column.
  if (count > 0) bios_write_chars(machine_of(screen), character, attribute, count);
  set_cursor(screen, row, column + count);
}

void clear_screen(const screen_context* screen) {
  bios_scroll_up(machine_of(screen), 0, 0x07, 0, 0, SCREEN_ROWS, SCREEN_COLUMNS);
  set_cursor(screen, 1, 1);
}

void set_cursor_shape(screen_context* screen, cursor_step step) {
  switch (step) {
    case cursor_step::record:
      screen->saved_cursor_shape = bios_get_cursor_shape(machine_of(screen));
      screen->shape_recorded = true;
      break;
    case cursor_step::hide: bios_set_cursor_shape(machine_of(screen), 0xFF00); break;
    case cursor_step::line:
      bios_set_cursor_shape(machine_of(screen),
                            platform_monochrome(machine_of(screen)) ? 0x0B0C : 0x0607);
      break;
    case cursor_step::restore:
      // Without a recorded shape the saved value is still the 0 from the reset, which must not be
      // set as a shape.
      if (screen->shape_recorded)
        bios_set_cursor_shape(machine_of(screen), screen->saved_cursor_shape);
      break;
  }
}

void show_text_cursor(screen_context* screen, bool monochrome) {
  set_cursor_shape(screen, monochrome ? cursor_step::line : cursor_step::restore);
}

void put_string(const screen_context* screen, const char* text) {
  if (!text) return;
  for (const char* p = text; *p; ++p) put_char(screen, static_cast<uint8_t>(*p));
}

void put_padded(const screen_context* screen, const char* text, int width) {
  // The length is counted in bytes: "abc" at width 5 gets two blanks, null gets five, and a longer
  // text is written whole with none.
  int length = 0;
  if (text)
    for (const char* p = text; *p; ++p) ++length;
  put_string(screen, text);
  for (int i = length; i < width; ++i) put_char(screen, ' ');
}

void restore_screen(screen_context* screen) {
  dos_set_break(machine_of(screen), screen->settings->break_state);
  dos_flush_keyboard(machine_of(screen));
  clear_screen(screen);
  screen->current_attribute = 7;
  show_text_cursor(screen, screen->settings->monochrome);
  set_cursor(screen, 1, 1);
}

}  // namespace talvern
