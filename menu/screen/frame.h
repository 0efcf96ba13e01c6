// The fixed screen frame: the double-line border, the separators of the
// title row, menu area, description pane and bottom help pane, their
// backgrounds, the screen title and the version header.
#pragma once

#include <cstdint>

#include "menu/screen/screen.h"

namespace talvern {

// One line of the frame: the start character, fill_count fill characters
// and the end character, stepping from (row, column).
struct frame_segment {
  int8_t start_character;
  int8_t fill_character;
  int8_t end_character;
  int8_t row;
  int8_t column;
  int8_t column_step;
  int8_t row_step;
  int8_t fill_count;
};

// Seven lines, then a record whose first byte is 0.
constexpr int FRAME_SEGMENT_COUNT = 8;
extern const frame_segment frame_segments[FRAME_SEGMENT_COUNT];

// Screen map.
constexpr int TITLE_ROW = 2;
constexpr int SCREEN_TITLE_COLUMN = 25;
constexpr int VERSION_COLUMN = 53;

// Paints the frame, the titles and the backgrounds; leaves current_attribute
// at the TITLE attribute.
void draw_frame(screen_context* screen);

// Puts back what draw_frame puts on the cells of a row from first_column to
// last_column: the frame's line or the area's blank in its colour (the
// titles aside: the title row's cells come back blank). For the cells that a
// text drawn across its area's edge has covered.
void redraw_frame_cells(screen_context* screen, int row, int first_column, int last_column);

}  // namespace talvern
