#include "platform/picture.h"

#include <cstdio>
#include <cstring>

#include "platform/cp437.h"

namespace {

// A writer that counts every byte and keeps those that fit.
struct picture_out {
  char* data;
  size_t room;
  size_t size;
};

void put(picture_out& out, const char* bytes, size_t count) {
  for (size_t i = 0; i < count; ++i, ++out.size)
    if (out.size < out.room) out.data[out.size] = bytes[i];
}

void put(picture_out& out, const char* text) { put(out, text, strlen(text)); }

void put_number(picture_out& out, long value) {
  char digits[24];
  int length = snprintf(digits, sizeof digits, "%ld", value);
  put(out, digits, static_cast<size_t>(length));
}

void put_glyph(picture_out& out, uint8_t byte) {
  char glyph[4];
  put(out, glyph, static_cast<size_t>(utf8_encode(cp437_glyph(byte), glyph)));
}

// The glyph as SVG character data: the three characters XML reserves are
// written as references; every glyph of the code page is a character XML
// allows.
void put_svg_glyph(picture_out& out, uint8_t byte) {
  char32_t glyph = cp437_glyph(byte);
  if (glyph == '<')
    put(out, "&lt;");
  else if (glyph == '>')
    put(out, "&gt;");
  else if (glyph == '&')
    put(out, "&amp;");
  else
    put_glyph(out, byte);
}

// The size of a cell in the picture, in pixels: the proportions of the PC's
// 9 x 16 character box.
constexpr int CELL_WIDTH = 9;
constexpr int CELL_HEIGHT = 16;
constexpr int FONT_SIZE = 15;
constexpr int BASELINE = 12;  // from the top of the cell

int foreground_of(uint8_t attribute) { return attribute & 0x0F; }
int background_of(uint8_t attribute) { return (attribute >> 4) & 0x0F; }

}  // namespace

const char* picture_colour(int pc_colour) {
  static const char* const PALETTE[16] = {
      "#000000", "#0000aa", "#00aa00", "#00aaaa", "#aa0000", "#aa00aa", "#aa5500", "#aaaaaa",
      "#555555", "#5555ff", "#55ff55", "#55ffff", "#ff5555", "#ff55ff", "#ffff55", "#ffffff",
  };
  return PALETTE[pc_colour & 0x0F];
}

size_t picture_text(const cell_grid& cells, char* data, size_t room) {
  picture_out out{data, room, 0};
  for (int row = 0; row < SCREEN_ROWS; ++row) {
    for (int column = 0; column < SCREEN_COLUMNS; ++column) put_glyph(out, cells[row][column].character);
    put(out, "\n");
  }
  return out.size;
}

size_t picture_svg(const cell_grid& cells, char* data, size_t room) {
  picture_out out{data, room, 0};
  const int width = SCREEN_COLUMNS * CELL_WIDTH;
  const int height = SCREEN_ROWS * CELL_HEIGHT;
  put(out, "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"");
  put_number(out, width);
  put(out, "\" height=\"");
  put_number(out, height);
  put(out, "\" viewBox=\"0 0 ");
  put_number(out, width);
  put(out, " ");
  put_number(out, height);
  put(out, "\">\n");
  // The backgrounds: one rectangle for each run of cells of one colour.
  for (int row = 0; row < SCREEN_ROWS; ++row) {
    int column = 0;
    while (column < SCREEN_COLUMNS) {
      int colour = background_of(cells[row][column].attribute);
      int end = column + 1;
      while (end < SCREEN_COLUMNS && background_of(cells[row][end].attribute) == colour) ++end;
      put(out, "<rect x=\"");
      put_number(out, column * CELL_WIDTH);
      put(out, "\" y=\"");
      put_number(out, row * CELL_HEIGHT);
      put(out, "\" width=\"");
      put_number(out, (end - column) * CELL_WIDTH);
      put(out, "\" height=\"");
      put_number(out, CELL_HEIGHT);
      put(out, "\" fill=\"");
      put(out, picture_colour(colour));
      put(out, "\"/>\n");
      column = end;
    }
  }
  // The characters: one text for each run of one foreground colour, every
  // glyph placed at its cell so that the columns stay in line whatever the
  // font's widths. Blanks are left out.
  put(out, "<g font-family=\"DejaVu Sans Mono, Consolas, monospace\" font-size=\"");
  put_number(out, FONT_SIZE);
  put(out, "\" xml:space=\"preserve\">\n");
  for (int row = 0; row < SCREEN_ROWS; ++row) {
    int column = 0;
    while (column < SCREEN_COLUMNS) {
      const screen_cell& first = cells[row][column];
      if (cp437_glyph(first.character) == ' ') {
        ++column;
        continue;
      }
      int colour = foreground_of(first.attribute);
      int end = column + 1;
      while (end < SCREEN_COLUMNS && cp437_glyph(cells[row][end].character) != ' ' &&
             foreground_of(cells[row][end].attribute) == colour)
        ++end;
      put(out, "<text y=\"");
      put_number(out, row * CELL_HEIGHT + BASELINE);
      put(out, "\" fill=\"");
      put(out, picture_colour(colour));
      put(out, "\" x=\"");
      for (int i = column; i < end; ++i) {
        if (i > column) put(out, " ");
        put_number(out, i * CELL_WIDTH);
      }
      put(out, "\">");
      for (int i = column; i < end; ++i) put_svg_glyph(out, cells[row][i].character);
      put(out, "</text>\n");
      column = end;
    }
  }
  put(out, "</g>\n</svg>\n");
  return out.size;
}
