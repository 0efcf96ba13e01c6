// The 80 x 25 cell buffer behind every backend, with the cursor and its
// shape: what the video service's write and scroll functions do to the
// cells, with a callback for every cell they change (the terminal backend
// marks its row for drawing, the console one its rectangle, the in-memory
// one the cell). The video service over it is written once, in
// platform.cpp, for every machine (platform.h).
#pragma once

#include <cstdint>

constexpr int SCREEN_ROWS = 25;
constexpr int SCREEN_COLUMNS = 80;

struct screen_cell {
  uint8_t character;
  uint8_t attribute;
};

// The screen as the video service keeps it: the cells, the cursor (0-based,
// kept as set even off the screen) and the cursor shape.
struct cell_screen {
  screen_cell cells[SCREEN_ROWS][SCREEN_COLUMNS];
  int cursor_row, cursor_column;
  uint16_t shape;
};

// Every cell blank (spaces in attribute 7), the cursor at (0, 0) and the
// shape given.
void cell_screen_reset(cell_screen* screen, uint16_t shape);

using cell_changed = void (*)(void* context, int row, int column);

// Writes `count` copies of the cell from (row, column) on, along the row and
// into the next rows as the video memory does, stopping at the end of the
// screen. A start outside the screen writes nothing.
void cell_screen_write(screen_cell (&cells)[SCREEN_ROWS][SCREEN_COLUMNS], int row, int column,
                       screen_cell cell, int count, cell_changed changed, void* context);

// Scrolls the window (top, left)-(bottom, right) up by `lines` (0: blanks it
// whole); the rows that come free get blanks in `attribute`. Corners beyond
// the screen are limited to it.
void cell_screen_scroll(screen_cell (&cells)[SCREEN_ROWS][SCREEN_COLUMNS], int lines,
                        uint8_t attribute, int top, int left, int bottom, int right,
                        cell_changed changed, void* context);
