// The two areas of running text: the bottom help pane (rows 21 to 23, three
// lines of up to 50 characters from column 2) and the description pane
// (rows 5 to 22, up to 18 lines of up to 22 characters from column 56), both
// in the HELP colour. The bottom pane is drawn at once; the description pane
// is only scheduled here, line by line, and drawn by the idle step between
// keyboard polls.
#pragma once

#include <cstdint>

#include "menu/navigation/menu_state.h"

namespace talvern {

constexpr int DESCRIPTION_ROW = 5;
constexpr int DESCRIPTION_COLUMN = 56;
constexpr int BOTTOM_ROW = 21;
constexpr int BOTTOM_COLUMN = 2;
constexpr int BOTTOM_WIDTH = 50;
constexpr int BOTTOM_LINES = 3;
// The last columns the lines of the panes may reach: their ESC pairs take
// cells beyond the width, up to the pane's edge and never onto the frame.
constexpr int BOTTOM_LAST_COLUMN = 53;
constexpr int DESCRIPTION_LAST_COLUMN = 79;
// A prompt holds 78 columns: from column 2 up to the border, across the
// divider and the description pane's row (both are drawn again when the
// prompt goes).
constexpr int PROMPT_WIDTH = 78;
constexpr int PROMPT_LAST_COLUMN = 79;

// Sets up a pane with no text and line_count 0 (frees a text it held).
void make_text_pane(const menu_state* menus, text_pane* pane, int row, int column, int width,
                    int height);
// The pane frees its old copy, takes a copy of the text (null counts as an
// empty text) and counts its lines.
void set_pane_text(menu_state* menus, text_pane* pane, const char* text);
// Draws the source pane's text (cursor_text_pane or prompt_pane) into the
// bottom help pane at once and records it in bottom_pane.
void show_bottom_text(menu_state* menus, text_pane* source);
// Loads the entry's description if needed, puts it into description_source
// and schedules it into the description pane.
void show_description(menu_state* menus, menu_record* menu, int index);
// Fills the line slots so that the idle step draws the new description and
// blanks the rows the old one used beyond the new one's end.
void schedule_description(menu_state* menus, text_pane* source);
// Draws one line of packed text (up to a zero byte or a line feed) at the
// cursor in the HELP colour and pads it with blanks to the width; a longer
// line is written whole.
void put_packed_line(screen_context* screen, const char* text, int width);
// The same for a line of a pane, kept to its field: padded to `width`,
// what passes `cut` columns left out (ESC pairs, which have no width, are
// still drawn), no cell right of last_column written. Returns the column
// after the line.
int put_packed_field(screen_context* screen, const char* text, int width, int cut, int last_column);
// release_text_panes (menu_state.h) frees the panes' texts.

}  // namespace talvern
