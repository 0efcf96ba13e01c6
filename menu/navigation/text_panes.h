// The two areas of running text: the bottom help pane (rows 21 to 23, three
// lines of up to 50 characters from column 2) and the description pane
// (rows 5 to 22, up to 18 lines of up to 22 characters from column 56), both
// in the HELP colour. The bottom pane is drawn at once; the description pane
// is only scheduled here, line by line, and drawn by the idle step between
// keyboard polls.
#pragma once

#include <cstdint>

struct menu_record;

// One text area or text holder. Fields in this order.
struct text_pane {
  int8_t row;         // row of the first line (1-based)
  int8_t column;      // column where lines start (1-based)
  uint8_t width;      // characters per line, as created
  uint8_t height;     // set at creation, not consulted when drawing
  int8_t line_count;  // one more than the line feeds of the text; 0 before any text
  char* text;         // the pane's own copy of its text (dos_alloc'd), or null
};

// The five panes, made at start-up by make_text_pane.
extern text_pane cursor_text_pane;    // the cursor movement line of the data file
extern text_pane bottom_pane;         // what the bottom help pane shows
extern text_pane prompt_pane;         // the text of a parameter prompt
extern text_pane description_source;  // the description of the highlighted entry
extern text_pane description_pane;    // what the description pane shows or is about to show

// The description pane's draw schedule: slot i is drawn on row 5 + i from
// column 56 by the idle step, which marks a slot empty (null) once drawn.
constexpr int LINE_SLOT_COUNT = 18;
constexpr int DESCRIPTION_ROW = 5;
constexpr int DESCRIPTION_COLUMN = 56;
constexpr int BOTTOM_ROW = 21;
constexpr int BOTTOM_COLUMN = 2;
constexpr int BOTTOM_WIDTH = 50;
constexpr int BOTTOM_LINES = 3;
// Each slot is null (empty) or the start of a pending line: inside the text
// of description_pane, or blank_line.
extern const char* line_slots[LINE_SLOT_COUNT];
// 22 spaces and a terminator.
extern char blank_line[23];
// The slot that the idle step looks at first, 0 to 17.
extern int next_slot;

// Sets up a pane with no text and line_count 0 (frees a text it held).
void make_text_pane(text_pane* pane, int row, int column, int width, int height);
// The pane frees its old copy, takes a copy of the text (null counts as an
// empty text) and counts its lines.
void set_pane_text(text_pane* pane, const char* text);
// Draws the source pane's text (cursor_text_pane or prompt_pane) into the
// bottom help pane at once and records it in bottom_pane.
void show_bottom_text(text_pane* source);
// Loads the entry's description if needed, puts it into description_source
// and schedules it into the description pane.
void show_description(menu_record* menu, int index);
// Fills the line slots so that the idle step draws the new description and
// blanks the rows the old one used beyond the new one's end.
void schedule_description(text_pane* source);
// Draws one line of packed text (up to a zero byte or a line feed) at the
// cursor in the HELP colour and pads it with blanks to the width.
void put_packed_line(const char* text, int width);

// Frees the panes' texts and empties the schedule.
void reset_text_pane_state();
