/*
 * Changes the cell grid in place and calls the callback after each cell of a write or scroll is
 * stored, so the callback can already read the new value. A reset reports nothing, and writing and
 * scrolling leave the cursor alone.
 */
#include "platform/cell_screen.h"

void cell_screen_reset(cell_screen* screen, uint16_t shape) {
  for (auto& row : screen->cells)
    for (screen_cell& cell : row) cell = {' ', 0x07};
  screen->cursor_row = screen->cursor_column = 0;
  screen->shape = shape;
}

void cell_screen_write(screen_cell (&cells)[SCREEN_ROWS][SCREEN_COLUMNS], int row, int column,
                       screen_cell cell, int count, cell_changed changed, void* context) {
  if (row < 0 || row >= SCREEN_ROWS || column < 0 || column >= SCREEN_COLUMNS) return;
  int offset = row * SCREEN_COLUMNS + column;
  // From row 24, column 78, a count of 5 stores two cells and stops at offset 2000; a count of
  // zero or less stores none.
  for (int i = 0; i < count && offset < SCREEN_ROWS * SCREEN_COLUMNS; ++i, ++offset) {
    int r = offset / SCREEN_COLUMNS, c = offset % SCREEN_COLUMNS;
    cells[r][c] = cell;
    changed(context, r, c);
  }
}

void cell_screen_scroll(screen_cell (&cells)[SCREEN_ROWS][SCREEN_COLUMNS], int lines,
                        uint8_t attribute, int top, int left, int bottom, int right,
                        cell_changed changed, void* context) {
  if (top < 0) top = 0;
  if (left < 0) left = 0;
  if (bottom >= SCREEN_ROWS) bottom = SCREEN_ROWS - 1;
  if (right >= SCREEN_COLUMNS) right = SCREEN_COLUMNS - 1;
  if (top > bottom || left > right) return;
  int height = bottom - top + 1;
  if (lines <= 0 || lines > height) lines = height;
  // Rows go from the top down because each is copied from a lower row that must still hold its old
  // cells. With rows 5 to 9 and 2 lines, rows 5 to 7 take 7 to 9, and 8 and 9 become blank.
  for (int r = top; r <= bottom; ++r) {
    for (int c = left; c <= right; ++c) {
      int from = r + lines;
      cells[r][c] = from <= bottom ? cells[from][c] : screen_cell{' ', attribute};
      changed(context, r, c);
    }
  }
}
