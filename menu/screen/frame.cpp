#include "menu/screen/frame.h"

#include "common/data_format.h"
#include "menu/screen/video.h"

namespace talvern {

using namespace datafile;

namespace {
// A code page byte as the signed byte the table holds.
constexpr int8_t glyph(int byte) { return static_cast<int8_t>(byte > 127 ? byte - 256 : byte); }
constexpr uint8_t SPACE = ' ';
}  // namespace

const frame_segment frame_segments[FRAME_SEGMENT_COUNT] = {
    {glyph(0xC9), glyph(0xCD), glyph(0xBB), 1, 1, 1, 0, 78},   // top border
    {glyph(0xC9), glyph(0xBA), glyph(0xC8), 1, 1, 0, 1, 22},   // left border
    {glyph(0xC8), glyph(0xCD), glyph(0xBC), 24, 1, 1, 0, 78},  // bottom border
    {glyph(0xBB), glyph(0xBA), glyph(0xBC), 1, 80, 0, 1, 22},  // right border
    {glyph(0xC7), glyph(0xC4), glyph(0xB6), 3, 1, 1, 0, 78},   // under the title row
    {glyph(0xC2), glyph(0xB3), glyph(0xCF), 3, 54, 0, 1, 20},  // menu area | description pane
    {glyph(0xC7), glyph(0xC4), glyph(0xB4), 20, 1, 1, 0, 52},  // above the bottom help pane
    {0, 0, 0, 0, 0, 0, 0, 0},
};

void draw_frame(screen_context* screen) {
  const menu_settings* settings = screen->settings;
  const uint8_t* attribute_set = settings->attribute_set;
  clear_screen();
  screen->current_attribute = attribute_set[BORDER];
  for (const frame_segment* line = frame_segments; line->start_character != 0; ++line) {
    int row = line->row, column = line->column;
    set_cursor(row, column);
    put_char(screen, line->start_character);
    for (int i = 0; i < line->fill_count; ++i) {
      row += line->row_step;
      column += line->column_step;
      set_cursor(row, column);
      put_char(screen, line->fill_character);
    }
    row += line->row_step;
    column += line->column_step;
    set_cursor(row, column);
    put_char(screen, line->end_character);
  }

  screen->current_attribute = attribute_set[TITLE];
  fill_cells(TITLE_ROW, 2, SPACE, attribute_set[TITLE], 78);
  set_cursor(TITLE_ROW, SCREEN_TITLE_COLUMN);
  put_string(screen, settings->screen_title);
  set_cursor(TITLE_ROW, VERSION_COLUMN);
  if (settings->version_text)
    for (const char* p = settings->version_text; *p; ++p) {
      if (*p == '%')
        put_string(screen, PROGRAM_VERSION);
      else
        put_char(screen, static_cast<uint8_t>(*p));
    }

  for (int row = 4; row <= 19; ++row) fill_cells(row, 2, SPACE, attribute_set[BACKGROUND], 52);
  for (int row = 4; row <= 23; ++row) fill_cells(row, 55, SPACE, attribute_set[HELP], 25);
  for (int row = 21; row <= 23; ++row) fill_cells(row, 2, SPACE, attribute_set[HELP], 52);
}

}  // namespace talvern
