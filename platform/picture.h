// Pictures of the 80 x 25 screen, made from its cells without a terminal:
// as text (each cell's code page glyph in UTF-8, so the boxes come out as
// box drawing characters; 25 lines of 80 characters, each ended) and as an
// SVG picture with the cells' colours in the PC's palette of 16 (foreground
// in the low four bits of the attribute, background in the high four, its
// top bit the bright background a 16-colour terminal shows).
//
// Both write at most `room` bytes into `out` and return how many the whole
// picture takes, so a caller can size its buffer with a first call of room 0.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/cell_screen.h"

using cell_grid = screen_cell[SCREEN_ROWS][SCREEN_COLUMNS];

size_t picture_text(const cell_grid& cells, char* out, size_t room);
size_t picture_svg(const cell_grid& cells, char* out, size_t room);

// The colour of a PC colour number (0 to 15) as "#rrggbb".
const char* picture_colour(int pc_colour);
