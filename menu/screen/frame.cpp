/*
 * Draws the fixed frame from a table of line records and can put single cells of it back from the
 * same table. draw_frame clears the screen, steps along each record, then writes the title row and
 * fills the areas between the lines. redraw_frame_cells works the other way round: for a given
 * cell it finds the area colour, then looks for a record that passes through it. The area bounds
 * stand as numbers in both functions, so a change to one has to be made in the other too.
 */
#include "menu/screen/frame.h"

#include "common/data_format.h"
#include "menu/screen/video.h"

namespace talvern {

using namespace datafile;

namespace {
// A code page byte as the signed byte the table holds.
constexpr int8_t glyph(int byte) { return static_cast<int8_t>(byte > 127 ? byte - 256 : byte); }
constexpr uint8_t SPACE = ' ';
constexpr int SCREEN_TITLE_LAST = SCREEN_TITLE_COLUMN + SCREEN_TITLE_LIMIT - 1;  // 54
constexpr int VERSION_LAST = SCREEN_COLUMNS;  // the screen's edge
}  // namespace

// The end character lies fill_count + 1 steps from the start: the top border runs from column 1
// over 78 fills to column 80. Order matters where lines meet, because the later record wins: the
// pane divider comes after the title separator so that its tee stays at (3, 54).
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
  clear_screen(screen);
  screen->current_attribute = attribute_set[BORDER];
  for (const frame_segment* line = frame_segments; line->start_character != 0; ++line) {
    int row = line->row, column = line->column;
    set_cursor(screen, row, column);
    put_char(screen, line->start_character);
    for (int i = 0; i < line->fill_count; ++i) {
      row += line->row_step;
      column += line->column_step;
      // put_char moves the cursor right, which is wrong for a vertical line, so each cell is
      // addressed explicitly.
      set_cursor(screen, row, column);
      put_char(screen, line->fill_character);
    }
    row += line->row_step;
    column += line->column_step;
    set_cursor(screen, row, column);
    put_char(screen, line->end_character);
  }

  screen->current_attribute = attribute_set[TITLE];
  // The blanks go down before the texts, which they would otherwise erase. Columns 2 to 79 leave
  // the side borders alone.
  fill_cells(screen, TITLE_ROW, 2, SPACE, attribute_set[TITLE], 78);
  // The screen title: at most 30 characters, up to column 54.
  set_cursor(screen, TITLE_ROW, SCREEN_TITLE_COLUMN);
  if (settings->screen_title)
    for (int i = 0; i < SCREEN_TITLE_LIMIT && settings->screen_title[i]; ++i)
      put_text_char(screen, static_cast<uint8_t>(settings->screen_title[i]), SCREEN_TITLE_LAST);
  // The version header: at most 22 characters, each "%" shown as the
  // version, up to the screen's edge.
  set_cursor(screen, TITLE_ROW, VERSION_COLUMN);
  // Written after the screen title on purpose of order: a title of 30 characters reaches columns
  // 53 and 54, and the version header starts at 53 and covers them. The limit counts bytes of the
  // setting, so a "%" counts once however long the version is.
  if (settings->version_text)
    for (int i = 0; i < VERSION_TEXT_LIMIT && settings->version_text[i]; ++i) {
      uint8_t byte = static_cast<uint8_t>(settings->version_text[i]);
      if (byte == '%')
        for (const char* v = PROGRAM_VERSION; *v; ++v) put_text_char(screen, *v, VERSION_LAST);
      else
        put_text_char(screen, byte, VERSION_LAST);
    }

  // The fills stop short of the lines already drawn: columns 2 to 53 and 55 to 79 spare the
  // divider at 54, and row 20 is left out for the separator.
  for (int row = 4; row <= 19; ++row)
    fill_cells(screen, row, 2, SPACE, attribute_set[BACKGROUND], 52);
  for (int row = 4; row <= 23; ++row) fill_cells(screen, row, 55, SPACE, attribute_set[HELP], 25);
  for (int row = 21; row <= 23; ++row) fill_cells(screen, row, 2, SPACE, attribute_set[HELP], 52);
}

void redraw_frame_cells(screen_context* screen, int row, int first_column, int last_column) {
  const uint8_t* attribute_set = screen->settings->attribute_set;
  for (int column = first_column; column <= last_column; ++column) {
    // The areas, as draw_frame colours them.
    uint8_t character = SPACE;
    // Cells in no area and on no line, such as those of row 25, keep what clear_screen gives them:
    // a blank in attribute 7.
    uint8_t attribute = 7;
    if (row == TITLE_ROW && column >= 2 && column <= 79) attribute = attribute_set[TITLE];
    if (row >= 4 && row <= 19 && column >= 2 && column <= 53) attribute = attribute_set[BACKGROUND];
    if (row >= 4 && row <= 23 && column >= 55 && column <= 79) attribute = attribute_set[HELP];
    if (row >= 21 && row <= 23 && column >= 2 && column <= 53) attribute = attribute_set[HELP];
    // The lines over them, the later record over the earlier.
    for (const frame_segment* line = frame_segments; line->start_character != 0; ++line) {
      int steps = line->fill_count + 1;
      // The distance from the record's start, taken along its direction. For cell (20, 54) and the
      // line from (20, 1) with 52 fills it is 53, equal to steps, so the end character is chosen.
      // Cell (10, 54) gives 53 as well, but the row test below rejects it.
      int along = line->column_step ? column - line->column : row - line->row;
      bool on_line = along >= 0 && along <= steps && row == line->row + line->row_step * along &&
                     column == line->column + line->column_step * along;
      if (!on_line) continue;
      int8_t glyph = along == 0       ? line->start_character
                     : along == steps ? line->end_character
                                      : line->fill_character;
      // Back from the signed table value to the code page byte: -55 becomes 0xC9.
      character = static_cast<uint8_t>(glyph);
      attribute = attribute_set[BORDER];
    }
    fill_cells(screen, row, column, character, attribute, 1);
  }
}

}  // namespace talvern
