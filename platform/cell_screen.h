// The 80 x 25 cell buffer behind both backends: what the video service's
// write and scroll functions do to the cells, with a callback for every cell
// they change (the terminal backend draws it, the in-memory one marks it).
#pragma once

#include <cstdint>

#include "platform/platform.h"

struct screen_cell {
  uint8_t character;
  uint8_t attribute;
};

using cell_changed = void (*)(int row, int column);

// Writes `count` copies of the cell from (row, column) on, along the row and
// into the next rows as the video memory does, stopping at the end of the
// screen. A start outside the screen writes nothing.
void cell_screen_write(screen_cell (&cells)[SCREEN_ROWS][SCREEN_COLUMNS], int row, int column,
                       screen_cell cell, int count, cell_changed changed);

// Scrolls the window (top, left)-(bottom, right) up by `lines` (0: blanks it
// whole); the rows that come free get blanks in `attribute`. Corners beyond
// the screen are limited to it.
void cell_screen_scroll(screen_cell (&cells)[SCREEN_ROWS][SCREEN_COLUMNS], int lines,
                        uint8_t attribute, int top, int left, int bottom, int right,
                        cell_changed changed);
