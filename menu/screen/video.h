// The video primitives: every character the menu program puts on the screen
// goes through these. Positions are 1-based (row 1 is the top line); the
// cursor is the drawing position and moves on after each write.
#pragma once

#include <cstdint>

#include "menu/screen/screen.h"

namespace talvern {

// Single characters go out in current_attribute, the pen that the callers
// set for what follows; what draws in a colour of its own passes the
// attribute with the call instead (the overloads below), and the pen is then
// neither used nor changed, so nothing has to put it back.

// Moves the cursor; a row above 24 is taken as 24, columns are not limited.
void set_cursor(const screen_context* screen, int row, int column);
// The cursor, 1-based.
void get_cursor(const screen_context* screen, int* row, int* column);
// 13 goes to column 1, 10 one row down (nothing written); any other byte is
// written with current_attribute and the cursor moves one column right.
void put_char(const screen_context* screen, int character);
void put_char(const screen_context* screen, int character, uint8_t attribute);
// A byte of a text of the data file, written as put_char does but kept on
// its row inside the text's field: a carriage return or a line feed is a
// character here (its glyph), not a move, and a cell right of last_column
// is not written (the cursor moves on all the same).
void put_text_char(const screen_context* screen, int character, int last_column);
void put_text_char(const screen_context* screen, int character, int last_column, uint8_t attribute);
// count copies of the character in the attribute from (row, column) in one
// write; the cursor ends at (row, column + count). current_attribute untouched.
void fill_cells(const screen_context* screen, int row, int column, uint8_t character,
                uint8_t attribute, int count);
// The whole screen blank in attribute 7, cursor at (1, 1).
void clear_screen(const screen_context* screen);
// What set_cursor_shape does with the cursor's shape: records the one it
// has, hides the cursor, gives it the line shape (by the display), or gives
// it back the recorded one.
enum class cursor_step : uint8_t { record, hide, line, restore };
void set_cursor_shape(screen_context* screen, cursor_step step);
// The cursor shown where the user types or outside the menu: the line shape
// when monochrome, else the shape recorded at the start.
void show_text_cursor(screen_context* screen, bool monochrome);
// put_char for each byte up to the zero byte (null writes nothing).
void put_string(const screen_context* screen, const char* text);
// put_string, then blanks up to the width.
void put_padded(const screen_context* screen, const char* text, int width);
// Gives the screen, cursor, keyboard buffer and Ctrl-Break state back for
// the command interpreter; the caller ends the program right after.
void restore_screen(screen_context* screen);

}  // namespace talvern
