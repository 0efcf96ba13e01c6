// Pictures of the screen made from its cells: the text form and the SVG.
#include <gtest/gtest.h>

#include <string>

#ifndef _WIN32
#include <unistd.h>
#endif

#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "menu/core/startup.h"
#include "platform/picture.h"
#include "platform/picture_machine.h"
#include "support/menu_fixture.h"

namespace {

// Every cell starts as a blank in attribute 0x07, so what a test expects of the rest of the screen
// follows from its put calls alone.
struct blank_screen {
  cell_grid cells;
  blank_screen() {
    for (auto& row : cells)
      for (auto& cell : row) cell = {' ', 0x07};
  }
  // Stops at the first zero byte and does not check the row's end, so column plus the length of
  // the text must stay within 80. The cast keeps bytes such as 0xC9 above 127 where char is
  // signed.
  void put(int row, int column, const char* text, uint8_t attribute) {
    for (int i = 0; text[i] != '\0'; ++i)
      cells[row][column + i] = {static_cast<uint8_t>(text[i]), attribute};
  }
};

// Calls picture_text twice: with no room it only returns the size, then it fills a string of just
// that size. The size has no terminating zero in it, which is why a test can expect a newline as
// the last character.
std::string text_of(const cell_grid& cells) {
  std::string out(picture_text(cells, nullptr, 0), '\0');
  picture_text(cells, out.data(), out.size());
  return out;
}

std::string svg_of(const cell_grid& cells) {
  std::string out(picture_svg(cells, nullptr, 0), '\0');
  picture_svg(cells, out.data(), out.size());
  return out;
}

// Skips one newline for each row before the wanted one and returns that line without its newline.
// The row must exist: a failed find gives npos, and adding 1 wraps the start round to 0, the first
// line again.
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
  // Three glyphs and 77 blanks make the 80 cells of the row. The comparison is of UTF-8 bytes, so
  // the glyphs count for more than three in the string's length.
  EXPECT_EQ(line_of(text, 0), "\u2554\u2550\u2557" + std::string(77, ' '));
  EXPECT_EQ(line_of(text, 1), std::string(78, ' ') + "\u2502 ");
  EXPECT_EQ(line_of(text, 24), "<&>" + std::string(77, ' '));
}

TEST(PictureText, SizeIsCountedWhenTheRoomIsShortAndNothingWrittenBeyondIt) {
  blank_screen screen;
  screen.put(0, 0, "\xC4\xC4", 0x07);
  size_t whole = picture_text(screen.cells, nullptr, 0);
  // A blank row is 80 one-byte characters and a newline, 81 bytes, so 25 rows take 2025. Each of
  // the two line glyphs needs two bytes more than the blank it replaces, which gives 2029.
  EXPECT_EQ(whole, 25u * 81u + 2u * 2u);  // two three-byte glyphs
  std::string room(10, '#');
  // The guard lies right behind the ten bytes the call is told of, so a write past them would
  // change it. The return value must still be the whole size, since callers use it to learn how
  // much room they need.
  room += "guard";
  EXPECT_EQ(picture_text(screen.cells, room.data(), 10), whole);
  EXPECT_EQ(room.substr(10), "guard");
  EXPECT_EQ(room.substr(0, 6), "\u2500\u2500");
}

TEST(PictureSvg, BackgroundRunsAndForegroundRunsInThePcPalette) {
  blank_screen screen;
  for (auto& cell : screen.cells[3]) cell = {' ', 0x1F};  // white on blue
  // Only the foreground half of the attribute differs from the rest of the row. The blue
  // background must therefore stay one rectangle over all 80 cells, while the two letters get a
  // text element of their own.
  screen.put(3, 10, "Go", 0x1E);                         // yellow on blue
  screen.put(5, 0, "X", 0xCF);                           // bright red background
  std::string svg = svg_of(screen.cells);
  // Searching backwards from position 0 can match only at the very start, so this checks what the
  // picture begins with.
  EXPECT_EQ(svg.rfind("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"720\" height=\"400\"", 0), 0u);
  // A cell is 9 wide and 16 high: row 3 starts at y 48, and 80 cells are 720 wide.
  EXPECT_NE(svg.find("<rect x=\"0\" y=\"48\" width=\"720\" height=\"16\" fill=\"#0000aa\"/>"),
            std::string::npos);
  // The high half of 0xCF is 12, bright red, so the top bit of the attribute is taken as a bright
  // background and not as blinking. The other 79 cells of the row follow as one black run, 711
  // wide from x 9.
  EXPECT_NE(svg.find("<rect x=\"0\" y=\"80\" width=\"9\" height=\"16\" fill=\"#ff5555\"/>"),
            std::string::npos);
  EXPECT_NE(svg.find("<rect x=\"9\" y=\"80\" width=\"711\" height=\"16\" fill=\"#000000\"/>"),
            std::string::npos);
  // The baseline is 12 below the top of the row, 48 + 12 = 60. Each character has its own x, 10 *
  // 9 = 90 and then 99, so the columns do not depend on the width of the viewer's font.
  EXPECT_NE(svg.find("<text y=\"60\" fill=\"#ffff55\" x=\"90 99\">Go</text>"), std::string::npos);
  EXPECT_NE(svg.find("<text y=\"92\" fill=\"#ffffff\" x=\"0\">X</text>"), std::string::npos);
  EXPECT_EQ(svg.substr(svg.size() - 12), "</g>\n</svg>\n");
}

TEST(PictureSvg, ReservedCharactersAreEscapedAndGlyphsAreUtf8) {
  blank_screen screen;
  screen.put(0, 0, "a<b&c>\xDB", 0x07);
  std::string svg = svg_of(screen.cells);
  // The blanks after the block have the same attribute, yet the closing tag follows the block at
  // once: blanks at the end of a run are not written.
  EXPECT_NE(svg.find(">a&lt;b&amp;c&gt;\u2588</text>"), std::string::npos);
  EXPECT_EQ(svg.find("a<b"), std::string::npos);
}

TEST(PictureSvg, PaletteHasTheSixteenPcColours) {
  // Brown, not dark yellow, at 6; the bright eight at a third and full.
  const char* const PC[16] = {"#000000", "#0000aa", "#00aa00", "#00aaaa", "#aa0000", "#aa00aa",
                              "#aa5500", "#aaaaaa", "#555555", "#5555ff", "#55ff55", "#55ffff",
                              "#ff5555", "#ff55ff", "#ffff55", "#ffffff"};
  for (int colour = 0; colour < 16; ++colour) EXPECT_STREQ(picture_colour(colour), PC[colour]) << colour;
}

TEST(PictureForm, SvgByTheNamesEndInAnyCaseTextOtherwise) {
  EXPECT_EQ(picture_form_of("menu.svg"), picture_form::SVG);
  EXPECT_EQ(picture_form_of("dir/MENU.SVG"), picture_form::SVG);
  // The dot is part of the ending that is looked for: a bare ".svg" counts, "svg" without it does
  // not, and in "menu.svg.txt" only the last ending matters.
  EXPECT_EQ(picture_form_of(".svg"), picture_form::SVG);
  EXPECT_EQ(picture_form_of("menu.txt"), picture_form::TEXT);
  EXPECT_EQ(picture_form_of("svg"), picture_form::TEXT);
  EXPECT_EQ(picture_form_of("menu.svg.txt"), picture_form::TEXT);
}

// The picture machine over the test's in-memory machine: the menu drawn on
// it gives the same cells as on the in-memory machine itself, for the same
// command line.
class PictureMachineTest : public MenuTest {
 protected:
  void SetUp() override {
    MenuTest::SetUp();
    // A failed assertion in SetUp keeps the test body from running, so no test goes on without the
    // compiled example menu.
    ASSERT_EQ(compile_menu_source(read_file(std::string(EXAMPLES_DIR) + "/TALVERN.TXT")), 0);
  }

  // Runs the menu on a picture machine over `mem`; its exit code.
  int run_picture(const char* path, std::vector<std::string> words) {
    machine* picture = new_picture_machine(mem, path, picture_form_of(path));
    // The name goes in before the pointers are taken, because argv points into these strings and
    // any later change to the vector could leave it dangling. The closing null is not counted in
    // argc, which is words.size().
    words.insert(words.begin(), "talvern");
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    // The fixture's run record on the picture machine, so that what the run
    // held is freed (through the picture machine) before it goes.
    talvern::reset_program(&prog);
    talvern::init_program(&prog, picture);
    int code = mem_run(mem, [&] { talvern::run_program(&prog, static_cast<int>(words.size()), argv.data()); });
    talvern::reset_program(&prog);
    // The record goes back to the in-memory machine before the picture machine is freed, so that
    // it never points to a machine that is gone.
    talvern::init_program(&prog, &mem);
    free_picture_machine(picture);
    return code;
  }

};

TEST_F(PictureMachineTest, ThePictureHoldsTheCellsTheScreenShowsForTheSameStart) {
  for (const std::vector<std::string>& words :
       {std::vector<std::string>{}, std::vector<std::string>{"2"}, std::vector<std::string>{"4", "-b"}}) {
    SCOPED_TRACE(words.empty() ? std::string("no number") : words[0]);
    reset_menu_program();
    ASSERT_EQ(run_talvern(words), MEM_RUN_STOPPED);
    cell_grid shown;
    // The cells are copied before the reset, because the picture runs below use the same in-memory
    // machine and its screen is expected to be blank after them.
    std::memcpy(shown, mem.screen.cells, sizeof shown);
    std::string text(picture_text(shown, nullptr, 0), '\0');
    picture_text(shown, text.data(), text.size());
    std::string svg(picture_svg(shown, nullptr, 0), '\0');
    picture_svg(shown, svg.data(), svg.size());

    reset_menu_program();
    // A picture run ends by itself with exit code 0, where the run on the in-memory machine stops
    // at its wait for a key.
    EXPECT_EQ(run_picture("menu.txt", words), 0);
    EXPECT_EQ(read_file("menu.txt"), text);
    EXPECT_EQ(run_picture("menu.svg", words), 0);
    EXPECT_EQ(read_file("menu.svg"), svg);
    // Nothing was drawn on the host's screen, nothing written to its console.
    EXPECT_EQ(mem_row_utf8(mem, 0), std::string(80, ' '));
    EXPECT_EQ(mem_console(mem), "");
  }
}

// A start number naming a command entry runs nothing on a picture: without
// a question the picture shows the menu with the bar on that entry, as the
// arrows would have put it there; with one it shows the question, as the
// screen does. No batch file is made, changed or removed.
TEST_F(PictureMachineTest, ACommandEntryAsStartNumberWritesNoBatchFile) {
  struct start_case {
    std::vector<std::string> words;
    int downs;  // -1: the screen of the same start; else the arrow presses that bring the bar there
  };
  const start_case CASES[] = {
      {{"5"}, 4},         // a command entry
      {{"5", "-2"}, 4},   // the same, for the second batch file
      {{"3"}, -1},        // an entry with a question
      {{"4", "-2"}, -1},  // an entry with a question, the second batch file
  };
  for (const start_case& c : CASES) {
    SCOPED_TRACE(c.words[0] + (c.words.size() > 1 ? " " + c.words[1] : std::string()));
    reset_menu_program();
    if (c.downs < 0) {
      ASSERT_EQ(run_talvern(c.words), MEM_RUN_STOPPED);
    } else {
      std::vector<bios_key> downs;
      for (int i = 0; i < c.downs; ++i) downs.push_back({SCAN_DOWN, 0});
      mem_add_batch(mem, downs);
      ASSERT_EQ(run_talvern(), MEM_RUN_STOPPED);
      ASSERT_EQ(prog.menus.current_index, c.downs);
    }
    cell_grid shown;
    std::memcpy(shown, mem.screen.cells, sizeof shown);
    std::string text(picture_text(shown, nullptr, 0), '\0');
    picture_text(shown, text.data(), text.size());
    // The screen's run made the file that waits for the answers; it is
    // closed with the run.
    reset_menu_program();
    std::filesystem::remove("MENUSUB1.BAT");
    std::filesystem::remove("MENUSUB2.BAT");

    // No batch file before: none after.
    EXPECT_EQ(run_picture("menu.txt", c.words), 0);
    EXPECT_TRUE(read_file("menu.txt") == text) << "the picture differs from the screen";
    EXPECT_FALSE(file_exists("MENUSUB1.BAT"));
    EXPECT_FALSE(file_exists("MENUSUB2.BAT"));
    EXPECT_EQ(mem_console(mem), "");

    // Batch files there before keep their bytes.
    write_file("MENUSUB1.BAT", "echo first\r\n");
    write_file("MENUSUB2.BAT", "echo second\r\n");
    reset_menu_program();
    EXPECT_EQ(run_picture("menu.txt", c.words), 0);
    EXPECT_TRUE(read_file("menu.txt") == text) << "the picture differs from the screen";
    EXPECT_EQ(read_file("MENUSUB1.BAT"), "echo first\r\n");
    EXPECT_EQ(read_file("MENUSUB2.BAT"), "echo second\r\n");
    std::filesystem::remove("MENUSUB1.BAT");
    std::filesystem::remove("MENUSUB2.BAT");
  }
}

TEST_F(PictureMachineTest, AskingForTheMenuAsLinesStillGivesThePictureOfTheScreen) {
  ASSERT_EQ(run_talvern({}), MEM_RUN_STOPPED);
  std::string shown = mem_row_utf8(mem, 0);
  reset_menu_program();
  mem_set_env(mem, "TALVERN_LINES", "1");
  // Lines are asked for both ways at once, by the variable and by the switch, and the picture must
  // win over both.
  EXPECT_EQ(run_picture("menu.txt", {"--lines"}), 0);
  EXPECT_EQ(read_file("menu.txt").substr(0, shown.size()), shown);
  EXPECT_EQ(mem_console(mem), "");
}

TEST_F(PictureMachineTest, AFileThatCannotBeMadeEndsWithExitCodeOneAndItsNameShownVisibly) {
  testing::internal::CaptureStderr();
  // The escape character comes out as ^[ and the bracket after it is printed as it is, hence the
  // two brackets in the expected message. A terminal showing the message would otherwise obey the
  // sequence.
  EXPECT_EQ(run_picture("no-such-directory/\x1b[2Jmenu.svg", {}), 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "talvern: cannot write the picture no-such-directory/^[[2Jmenu.svg\n");
}

#ifndef _WIN32
TEST_F(PictureMachineTest, ALinkUnderTheNameIsReplacedNotWrittenThrough) {
  { std::ofstream("victim") << "kept"; }
  ASSERT_EQ(symlink("victim", "menu.txt"), 0);
  EXPECT_EQ(run_picture("menu.txt", {}), 0);
  // Reading menu.txt alone could not tell the two cases apart, as it would show the picture
  // through the link too. The old content of the link's target proves that the link itself was
  // replaced.
  EXPECT_EQ(read_file("victim"), "kept");
  EXPECT_NE(read_file("menu.txt").find("\u2554"), std::string::npos);
}
#endif

}  // namespace
