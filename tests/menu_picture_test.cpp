// Pictures of the screen made from its cells: the text form and the SVG.
#include <gtest/gtest.h>

#include <string>

#include "platform/picture.h"

namespace {

struct blank_screen {
  screen_cells cells;
  blank_screen() {
    for (auto& row : cells)
      for (auto& cell : row) cell = {' ', 0x07};
  }
  void put(int row, int column, const char* text, uint8_t attribute) {
    for (int i = 0; text[i] != '\0'; ++i)
      cells[row][column + i] = {static_cast<uint8_t>(text[i]), attribute};
  }
};

std::string text_of(const screen_cells& cells) {
  std::string out(picture_text(cells, nullptr, 0), '\0');
  picture_text(cells, out.data(), out.size());
  return out;
}

std::string svg_of(const screen_cells& cells) {
  std::string out(picture_svg(cells, nullptr, 0), '\0');
  picture_svg(cells, out.data(), out.size());
  return out;
}

std::string line_of(const std::string& text, int row) {
  size_t start = 0;
  for (int i = 0; i < row; ++i) start = text.find('\n', start) + 1;
  return text.substr(start, text.find('\n', start) - start);
}

TEST(PictureText, EveryCellAsItsGlyphInTwentyFiveEndedLines) {
  blank_screen screen;
  screen.put(0, 0, "\xC9\xCD\xBB", 0x1F);  // a double box corner, line, corner
  screen.put(1, 78, "\xB3\x00", 0x07);      // a line and byte 0 at the row's end
  screen.put(24, 0, "<&>", 0x07);
  std::string text = text_of(screen.cells);
  int lines = 0;
  for (char c : text) lines += c == '\n';
  EXPECT_EQ(lines, 25);
  EXPECT_EQ(text.back(), '\n');
  EXPECT_EQ(line_of(text, 0), "\u2554\u2550\u2557" + std::string(77, ' '));
  EXPECT_EQ(line_of(text, 1), std::string(78, ' ') + "\u2502 ");
  EXPECT_EQ(line_of(text, 24), "<&>" + std::string(77, ' '));
}

TEST(PictureText, SizeIsCountedWhenTheRoomIsShortAndNothingWrittenBeyondIt) {
  blank_screen screen;
  screen.put(0, 0, "\xC4\xC4", 0x07);
  size_t whole = picture_text(screen.cells, nullptr, 0);
  EXPECT_EQ(whole, 25u * 81u + 2u * 2u);  // two three-byte glyphs
  std::string room(10, '#');
  room += "guard";
  EXPECT_EQ(picture_text(screen.cells, room.data(), 10), whole);
  EXPECT_EQ(room.substr(10), "guard");
  EXPECT_EQ(room.substr(0, 6), "\u2500\u2500");
}

TEST(PictureSvg, BackgroundRunsAndForegroundRunsInThePcPalette) {
  blank_screen screen;
  for (auto& cell : screen.cells[3]) cell = {' ', 0x1F};  // white on blue
  screen.put(3, 10, "Go", 0x1E);                         // yellow on blue
  screen.put(5, 0, "X", 0xCF);                           // bright red background
  std::string svg = svg_of(screen.cells);
  EXPECT_EQ(svg.rfind("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"720\" height=\"400\"", 0), 0u);
  EXPECT_NE(svg.find("<rect x=\"0\" y=\"48\" width=\"720\" height=\"16\" fill=\"#0000aa\"/>"),
            std::string::npos);
  EXPECT_NE(svg.find("<rect x=\"0\" y=\"80\" width=\"9\" height=\"16\" fill=\"#ff5555\"/>"),
            std::string::npos);
  EXPECT_NE(svg.find("<rect x=\"9\" y=\"80\" width=\"711\" height=\"16\" fill=\"#000000\"/>"),
            std::string::npos);
  EXPECT_NE(svg.find("<text y=\"60\" fill=\"#ffff55\" x=\"90 99\">Go</text>"), std::string::npos);
  EXPECT_NE(svg.find("<text y=\"92\" fill=\"#ffffff\" x=\"0\">X</text>"), std::string::npos);
  EXPECT_EQ(svg.substr(svg.size() - 12), "</g>\n</svg>\n");
}

TEST(PictureSvg, ReservedCharactersAreEscapedAndGlyphsAreUtf8) {
  blank_screen screen;
  screen.put(0, 0, "a<b&c>\xDB", 0x07);
  std::string svg = svg_of(screen.cells);
  EXPECT_NE(svg.find(">a&lt;b&amp;c&gt;\u2588</text>"), std::string::npos);
  EXPECT_EQ(svg.find("a<b"), std::string::npos);
}

TEST(PictureSvg, PaletteHasTheSixteenPcColours) {
  EXPECT_STREQ(picture_colour(0), "#000000");
  EXPECT_STREQ(picture_colour(6), "#aa5500");  // brown, not dark yellow
  EXPECT_STREQ(picture_colour(7), "#aaaaaa");
  EXPECT_STREQ(picture_colour(8), "#555555");
  EXPECT_STREQ(picture_colour(14), "#ffff55");
  EXPECT_STREQ(picture_colour(15), "#ffffff");
}

}  // namespace
