// The screen frame cell for cell: the segment table, junctions, the screen
// map's colours, the titles and the version substitution.
#include <cstring>
#include <string>

#include "menu/core/startup.h"
#include "menu/screen/frame.h"
#include "menu/screen/video.h"
#include "support/menu_fixture.h"
#include "support/menu_helpers.h"

using namespace datafile;
using namespace talvern;

namespace {

// Draws the frame into the screen memory of an emulated machine and reads it back cell by cell,
// comparing characters and attributes with expectations worked out here rather than with the
// drawing code's own table. The fixture first installs colours that all differ, so an area painted
// with another area's colour is noticed, and empties both titles. A test then changes the titles
// or the attribute set if it needs to, and only after that calls draw_frame. Rows and columns
// count from 1 in cell() and in the loops, but from 0 in the mem_ readers.
const uint8_t COLOURS[ATTRIBUTE_COUNT] = {0x13, 0x2E, 0x2F, 0x1F, 0x20, 0x10, 0x4E, 0x50, 0x6B};

class FrameTest : public MenuTest {
 protected:
  void SetUp() override {
    MenuTest::SetUp();
    use_colours(COLOURS);
    set_titles("", "");
  }
  // Frees the strings held in the settings before storing new ones, so it can be called
  // repeatedly, as the title table does. The arguments are copied because the next call hands the
  // stored pointers to dos_free, which must not get a string literal.
  void set_titles(const char* title, const char* version) {
    dos_free(mem, prog.settings.screen_title);
    dos_free(mem, prog.settings.version_text);
    prog.settings.screen_title = dup(title);
    prog.settings.version_text = dup(version);
  }
  static char* dup(const char* text) {
    char* copy = static_cast<char*>(dos_alloc(mem, std::strlen(text) + 1));
    std::strcpy(copy, text);
    return copy;
  }
  // 1-based cell.
  static mem_cell cell(int row, int column) { return mem_cell_at(mem, row - 1, column - 1); }
};

TEST_F(FrameTest, TheSegmentTable) {
  // The last number of a row leaves out both end characters: 78 plus two corners fills 80 columns,
  // and 20 plus two junctions covers rows 3 to 24 at column 54.
  const int expected[8][8] = {
      {0xC9, 0xCD, 0xBB, 1, 1, 1, 0, 78},  {0xC9, 0xBA, 0xC8, 1, 1, 0, 1, 22},
      {0xC8, 0xCD, 0xBC, 24, 1, 1, 0, 78}, {0xBB, 0xBA, 0xBC, 1, 80, 0, 1, 22},
      {0xC7, 0xC4, 0xB6, 3, 1, 1, 0, 78},  {0xC2, 0xB3, 0xCF, 3, 54, 0, 1, 20},
      {0xC7, 0xC4, 0xB4, 20, 1, 1, 0, 52}, {0, 0, 0, 0, 0, 0, 0, 0}};
  for (int i = 0; i < FRAME_SEGMENT_COUNT; ++i) {
    // Walks the eight one-byte fields as an array from the first one; the size assertion below
    // keeps that valid by ruling out padding and wider fields.
    const int8_t* fields = &frame_segments[i].start_character;
    static_assert(sizeof(frame_segment) == 8);
    for (int f = 0; f < 8; ++f)
      EXPECT_EQ(static_cast<uint8_t>(fields[f]), expected[i][f]) << i << " " << f;
  }
}

TEST_F(FrameTest, TheLinesAndTheirJunctions) {
  draw_frame(&prog.screen);
  // The glyph of every frame cell; ' ' where the frame leaves the cell.
  auto frame_glyph = [](int row, int column) -> int {
    if (row == 1) return column == 1 ? 0xC9 : column == 80 ? 0xBB : 0xCD;
    if (row == 24) return column == 1 ? 0xC8 : column == 80 ? 0xBC : column == 54 ? 0xCF : 0xCD;
    if (row == 3) return column == 1 ? 0xC7 : column == 80 ? 0xB6 : column == 54 ? 0xC2 : 0xC4;
    // The line in row 20 stops at the divider. Column 80 of that row therefore falls through to
    // the plain vertical 0xBA.
    if (row == 20 && column <= 54) return column == 1 ? 0xC7 : column == 54 ? 0xB4 : 0xC4;
    if (column == 1 || column == 80) return 0xBA;
    if (column == 54 && row > 3 && row < 24) return 0xB3;
    return ' ';
  };
  for (int row = 1; row <= 24; ++row)
    for (int column = 1; column <= 80; ++column) {
      int glyph = frame_glyph(row, column);
      // Cells inside the frame are left to TheAreasHaveTheirColours, which expects blanks there.
      if (glyph == ' ') continue;
      EXPECT_EQ(cell(row, column).character, glyph) << row << "," << column;
      EXPECT_EQ(cell(row, column).attribute, COLOURS[BORDER]) << row << "," << column;
    }
  EXPECT_EQ(mem_row_utf8(mem, 23, 0, 1), "╚");
  EXPECT_EQ(mem_row_utf8(mem, 23, 53, 1), "╧");
  EXPECT_EQ(
      mem_row_utf8(mem, 2, 0, 80), "╟" + [] {
        std::string s;
        for (int i = 0; i < 52; ++i) s += "─";
        s += "┬";
        for (int i = 0; i < 25; ++i) s += "─";
        return s + "╢";
      }());
}

TEST_F(FrameTest, TheAreasHaveTheirColours) {
  draw_frame(&prog.screen);
  for (int row = 1; row <= 25; ++row)
    for (int column = 1; column <= 80; ++column) {
      bool border = row == 1 || row == 3 || row == 24 || column == 1 || column == 80 ||
                    (column == 54 && row >= 3) || (row == 20 && column <= 54);
      uint8_t expected;
      // Row 25 must be decided before the border, whose condition also holds there at columns 1,
      // 54 and 80.
      if (row == 25) expected = 7;
      else if (border) expected = COLOURS[BORDER];
      else if (row == 2) expected = COLOURS[TITLE];
      else if (column >= 55) expected = COLOURS[HELP];
      else if (row >= 21) expected = COLOURS[HELP];
      else expected = COLOURS[BACKGROUND];
      ASSERT_EQ(cell(row, column).attribute, expected) << row << "," << column;
      if (!border && row != 25) {
        ASSERT_EQ(cell(row, column).character, ' ') << row << "," << column;
      }
    }
  EXPECT_EQ(prog.screen.current_attribute, COLOURS[TITLE]);
}

TEST_F(FrameTest, TitleAndVersion) {
  // Index 0 of a band is column 2, so a title at index 23 starts in column 25 and a version at
  // index 51 in column 53. Each % becomes 6.31, so "%%" gives "6.316.31". In the overlap row the
  // one-character version replaces the 2 in column 53 and leaves the 3 in column 54.
  struct row {
    const char* title;
    const char* version;
    std::string band;  // row 2, columns 2 to 79
  } rows[] = {
      {"My Menu", "Version %", std::string(23, ' ') + "My Menu" + std::string(21, ' ') +
                                    "Version 6.31" + std::string(15, ' ')},
      {"", "%%", std::string(51, ' ') + "6.316.31" + std::string(19, ' ')},
      {"", "plain", std::string(51, ' ') + "plain" + std::string(22, ' ')},
      {"", "", std::string(78, ' ')},
      // 30 characters end at column 54; the version from 53 covers the last two.
      {"abcdefghijklmnopqrstuvwxyz0123", "V",
       std::string(23, ' ') + "abcdefghijklmnopqrstuvwxyz01V3" + std::string(25, ' ')},
  };
  for (const row& r : rows) {
    set_titles(r.title, r.version);
    draw_frame(&prog.screen);
    EXPECT_EQ(mem_row_bytes(mem, 1, 1, 78), r.band) << r.title << "|" << r.version;
    EXPECT_EQ(mem_row_attributes(mem, 1, 1, 78),
              std::string(78, static_cast<char>(COLOURS[TITLE])));
  }
}

TEST_F(FrameTest, VersionAtTheEdgeIsNotWrapped) {
  set_titles("", "%%%%%%%%");  // 32 characters from column 53
  draw_frame(&prog.screen);
  // From column 53 to column 80 there are 28 cells, so seven of the eight copies fit and the text
  // also covers the right border.
  EXPECT_EQ(mem_row_bytes(mem, 1, 52, 28),
            std::string("6.316.316.316.316.316.316.31").substr(0, 28));
  EXPECT_EQ(mem_row_bytes(mem, 2, 0, 1), "\xC7");  // row 3 untouched by the overflow
}

TEST_F(FrameTest, MonochromeMenuAreaIsBlackOnBlack) {
  prog.settings.attribute_set = mono_attributes;
  draw_frame(&prog.screen);
  for (int row = 4; row <= 19; ++row)
    EXPECT_EQ(mem_row_attributes(mem, row - 1, 1, 52), std::string(52, '\0')) << row;
  // Border and help area stay visible, so only the menu area is dark.
  EXPECT_EQ(cell(1, 1).attribute, 0x0F);
  EXPECT_EQ(cell(22, 60).attribute, 0x0F);
}

}  // namespace
