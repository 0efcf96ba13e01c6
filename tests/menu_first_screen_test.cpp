// The first screen and the hand-over to the navigation loop, and the whole
// menu program on data files built by the menu compiler: screens compared
// cell for cell.
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/data_format.h"
#include "menu/data/data_file.h"
#include "menu/core/startup.h"
#include "menu/navigation/navigation.h"
#include "menu/navigation/text_panes.h"
#include "menu/navigation/idle.h"
#include "menu/screen/keyboard.h"
#include "menu/screen/video.h"
#include "support/data_builder.h"
#include "support/menu_fixture.h"
#include "support/menu_helpers.h"

using namespace datafile;
using namespace talvern;

namespace {

// Each key is a BIOS pair of scan code and character. The arrows carry character 0, so the scan
// code alone tells them apart, while ENTER carries 13 as well.
const bios_key DOWN{0x50, 0};
const bios_key LEFT{0x4B, 0};
const bios_key RIGHT{0x4D, 0};
const bios_key ENTER{0x1C, 13};

// A description that the compiler's formatter puts one word per line: words
// of 15 letters, two of which never fit 22 columns.
std::string one_word_lines(int lines, char first) {
  std::string text;
  // Each word is one letter repeated, and the letter moves on by one per word, so a row of the
  // pane shows which line it holds. With 10 and 'a' the words run from fifteen a's to fifteen j's;
  // two words and a blank need 31 columns, more than the 22 there are.
  for (int i = 0; i < lines; ++i) {
    if (i) text += ' ';
    text += same(15, static_cast<char>(first + i));
  }
  return text;
}

// ---- Screen expectations: 25 rows of 80 bytes ----

struct screen_picture {
  // Stored from 0, but put() and the tests count rows and columns from 1, as the attributes() and
  // cells() checks do.
  std::vector<std::string> rows = std::vector<std::string>(25, blanks(80));
  // Overwrites in place and checks no bounds: the row must be 1 to 25, and text running past
  // column 80 would lengthen the row and make its comparison fail.
  void put(int row, int column, const std::string& text) {
    rows[row - 1].replace(static_cast<size_t>(column - 1), text.size(), text);
  }
};

// The fixed frame with the title row's texts.
screen_picture frame(const std::string& clock, const std::string& title, const std::string& version) {
  // Order matters here: later puts overwrite earlier ones. The plain verticals go down first, then
  // the rules of rows 3 and 20, whose first and last characters are the junctions.
  screen_picture p;
  p.put(1, 1, "\xC9" + same(78, '\xCD') + "\xBB");
  for (int row = 2; row <= 23; ++row) {
    p.put(row, 1, "\xBA");
    p.put(row, 80, "\xBA");
  }
  p.put(3, 1, "\xC7" + same(78, '\xC4') + "\xB6");
  p.put(3, 54, "\xC2");
  // Must come before the rule of row 20. That rule is 1 + 52 + 1 = 54 characters long, so its last
  // one replaces the vertical drawn here at column 54 with a junction.
  for (int row = 4; row <= 23; ++row) p.put(row, 54, "\xB3");
  p.put(20, 1, "\xC7" + same(52, '\xC4') + "\xB4");
  p.put(24, 1, "\xC8" + same(78, '\xCD') + "\xBC");
  p.put(24, 54, "\xCF");
  p.put(2, 5, clock);
  p.put(2, 25, title);
  p.put(2, 53, version);
  return p;
}

// A menu box at `column`: the title band, the entries, blank rows.
void put_box(screen_picture& p, int column, const std::string& title, const std::vector<std::string>& names) {
  int n = static_cast<int>(title.size());
  // Centres the title in a band 23 columns wide. "Ten bytes!" has 10 letters: pad is 14 / 2 - 1 =
  // 6, giving 7 blanks, the title and 22 - 10 - 6 = 6 blanks. An odd length works too: "Utilities"
  // gets 7 blanks on both sides.
  int pad = std::max(0, (24 - n) / 2 - 1);
  p.put(5, column, blanks(1 + pad) + title + blanks(std::max(0, 22 - n - pad)));
  // A box has eleven entry rows, 7 to 17, whatever the number of names. Rows past the last name,
  // and rows with an empty name, come out as 23 blanks.
  for (int i = 0; i < 11; ++i) {
    std::string name = i < static_cast<int>(names.size()) ? names[i] : "";
    p.put(7 + i, column, "  " + name + blanks(std::max(0, 21 - static_cast<int>(name.size()))));
  }
}

// Compares characters only, so colours need their own attributes() checks. The frame, the panes
// and the empty area are all covered, and a stray character anywhere on the 25 rows fails.
// mem_row_bytes counts rows from 0.
void expect_screen(const screen_picture& p) {
  for (int row = 1; row <= 25; ++row)
    EXPECT_EQ(mem_row_bytes(mem, row - 1), p.rows[row - 1]) << "row " << row;
}

// ---- Sources ----

std::string header(const std::string& main_title = "Ten bytes!", const std::string& extra = "") {
  // The settings every compiled source here starts with; the expected screens depend on them. The
  // % of VERSION shows up as 6.31 in the title row, and the hour flag and date format give the
  // text of CLOCK. `extra` goes in after the settings and before the first entry.
  return "CURSOR_TXT = \"Arrows move, RETURN chooses\"\n"
         "THE_TITLE = \"OFFICE MENU\"\n"
         "VERSION = \"Version %\"\n"
         "MENU_TITLE = \"" + main_title + "\"\n"
         "HOUR_FLAG = 24\n"
         "DATE_FORMAT = \":/mdy\"\n" + extra;
}

// The body is either a command block from commands() or nested entries in braces, which make the
// entry a submenu.
std::string entry(const std::string& name, const std::string& description, const std::string& body) {
  return "\"" + name + "\"\n\"" + description + "\"\n" + body + "\n";
}
std::string commands(const std::string& text) { return "**\n" + text + "\n**"; }

// The three-entry menu of the first screen.
std::string three_entry_source(const std::string& extra = "") {
  // The two long descriptions use separate letters, a to j and k to m, so that a line left over
  // from one can't pass for a line of the other.
  return header("Ten bytes!", extra) + entry("Letters", "Writes letters.", commands("echo letters")) +
         entry("Utilities", one_word_lines(10, 'a'),
               "{\n" + entry("Directory", "Lists the directory.", commands("dir")) +
                   entry("Disk check", "Checks the disk.", commands("chkdsk")) + "}") +
         entry("Ledger", one_word_lines(3, 'k'), commands("echo ledger"));
}

class CompiledMenuTest : public MenuTest {
 protected:
  void SetUp() override {
    MenuTest::SetUp();
  }
  // A failed ASSERT leaves only this helper, not the test that called it, so the test would go on
  // to run without a fresh data file. The data file outlives reset_menu_program(), which is why
  // tests compile once and run several times.
  void compile(const std::string& source, const std::vector<std::string>& switches = {}) {
    std::string output;
    ASSERT_EQ(compile_menu_source(source, &output, switches), 0) << output;
    ASSERT_TRUE(file_exists("TALVERN.DAT"));
  }
  int run(const std::vector<std::vector<bios_key>>& batches, const std::vector<std::string>& arguments = {}) {
    // The batches are queued before the program starts. Once they are used up the next wait for a
    // key ends the run with MEM_RUN_STOPPED, so with no batches the run ends at the first wait,
    // with the first screen up.
    for (const auto& batch : batches) mem_add_batch(mem, batch);
    return run_talvern(arguments);
  }
  // Idle steps until the description pane has nothing pending.
  static int idle_steps_to_draw() {
    // Makes at least one step, because the phase is only tested afterwards. The cap of 100 keeps a
    // pane that never finishes from hanging the test. Three lines still to be drawn take four
    // steps, and the result is 3.
    int steps = 0;
    do {
      idle_step(&prog.menus);
      ++steps;
    } while (prog.menus.idle_phase == PHASE_DRAWING && steps < 100);
    return steps - 1;  // the last step found nothing left to draw
  }
};

// Fifteen characters, the width whose colour is checked from column 5 of row 2. The hour is padded
// with a blank to two places, and the date is followed by two blanks.
const std::string CLOCK = " 9:05  7/3/86  ";  // 24-hour form, 1986-07-03 09:05

// Shared by the tests in which nothing may have been chosen: a plain start, a start number that
// names no entry, and keys typed too early.
screen_picture three_entry_first_screen() {
  screen_picture p = frame(CLOCK, "OFFICE MENU", "Version 6.31");
  put_box(p, 3, "Ten bytes!", {"Letters", "Utilities", "Ledger"});
  p.put(5, 56, "Writes letters.");
  p.put(21, 2, "Arrows move, RETURN chooses");
  return p;
}

TEST_F(CompiledMenuTest, TheFirstScreenOfAThreeEntryMenuCellForCell) {
  compile(three_entry_source());
  ASSERT_EQ(run({}), MEM_RUN_STOPPED);
  expect_screen(three_entry_first_screen());

  // Colours: the box (title in M1-TITLE, entries in M1-TEXT), the bar on
  // entry 0 from column 4 to 24, the panes in HELP, the area in BACKGROUND.
  const uint8_t* c = DEFAULT_ATTRIBUTES;
  // A box is 23 columns wide, 3 to 25, but the bar covers only 21 of them: the columns at both
  // edges keep the text colour.
  EXPECT_EQ(attributes(5, 3, 23), same(23, c[M1_TITLE]));
  EXPECT_EQ(attributes(7, 3, 1), same(1, c[M1_TEXT]));
  EXPECT_EQ(attributes(7, 4, 21), same(21, c[HIGHLIGHT]));
  EXPECT_EQ(attributes(7, 25, 1), same(1, c[M1_TEXT]));
  for (int row = 8; row <= 18; ++row) EXPECT_EQ(attributes(row, 3, 23), same(23, c[M1_TEXT])) << row;
  EXPECT_EQ(attributes(10, 26, 28), same(28, c[BACKGROUND]));
  EXPECT_EQ(attributes(5, 56, 22), same(22, c[HELP]));
  EXPECT_EQ(attributes(21, 2, 50), same(50, c[HELP]));
  EXPECT_EQ(attributes(2, 5, 15), same(15, c[TITLE]));
  // The cursor hidden, the shape found at start kept for the exit.
  EXPECT_EQ(mem_cursor_shape(mem), 0xFF00);
  EXPECT_EQ(prog.screen.saved_cursor_shape, 0x0607);
  // Level 1 is the main menu and level 2 an open submenu; the index counts entries from 0.
  EXPECT_EQ(prog.menus.current_level, 1);
  EXPECT_EQ(prog.menus.current_index, 0);
}

TEST_F(CompiledMenuTest, OpeningTheSubmenuOfEntryZeroAndClosingItCellForCell) {
  compile(header() +
          entry("Tools", "The tools.",
                "{\n" + entry("Directory", "Lists the directory.", commands("dir")) + "}") +
          entry("Ledger", "The accounts.", commands("echo ledger")));
  // RIGHT opens the submenu under the bar, which stands on entry 0 at the start.
  ASSERT_EQ(run({{RIGHT}}), MEM_RUN_STOPPED);
  screen_picture p = frame(CLOCK, "OFFICE MENU", "Version 6.31");
  put_box(p, 3, "Ten bytes!", {"", "Ledger"});
  p.put(7, 3, blanks(23));  // the chosen entry is missing from the main menu
  // The submenu box stands at column 29 and takes the chosen entry's name as its title. The
  // description pane already shows its first entry.
  put_box(p, 29, "Tools", {"Directory"});
  p.put(5, 56, "Lists the directory.");
  p.put(21, 2, "Arrows move, RETURN chooses");
  expect_screen(p);
  const uint8_t* c = DEFAULT_ATTRIBUTES;
  // The menu left behind changes to the M2 colours. On the chosen entry's row only the 21 bar
  // columns become background; columns 3 and 25 keep the text colour.
  EXPECT_EQ(attributes(7, 3, 1), same(1, c[M2_TEXT]));
  EXPECT_EQ(attributes(7, 4, 21), same(21, c[BACKGROUND]));
  EXPECT_EQ(attributes(7, 25, 1), same(1, c[M2_TEXT]));
  EXPECT_EQ(attributes(5, 3, 23), same(23, c[M2_TITLE]));
  EXPECT_EQ(attributes(8, 3, 23), same(23, c[M2_TEXT]));
  EXPECT_EQ(attributes(5, 29, 23), same(23, c[M1_TITLE]));
  EXPECT_EQ(attributes(7, 30, 21), same(21, c[HIGHLIGHT]));
  EXPECT_EQ(attributes(8, 29, 23), same(23, c[M1_TEXT]));
  // The pause comes from the arrows drawn while the submenu opens. The bounds ask that they take
  // some time, but no more than a quarter of a second.
  EXPECT_GT(mem_paused_ms(mem), 0);
  EXPECT_LE(mem_paused_ms(mem), 250);

  // Closed again: the first screen as it was.
  reset_menu_program();
  // A stopped run is not resumed. The program starts afresh and the opening key is played again
  // before LEFT closes the submenu.
  ASSERT_EQ(run({{RIGHT}, {LEFT}}), MEM_RUN_STOPPED);
  screen_picture first = frame(CLOCK, "OFFICE MENU", "Version 6.31");
  put_box(first, 3, "Ten bytes!", {"Tools", "Ledger"});
  first.put(5, 56, "The tools.");
  first.put(21, 2, "Arrows move, RETURN chooses");
  expect_screen(first);
  EXPECT_EQ(attributes(7, 4, 21), same(21, c[HIGHLIGHT]));
}

std::string eleven_entries_last_with_submenu() {
  std::string source = header();
  // Ten plain entries and the one below make eleven, which fills the box to its last row: index 10
  // stands on row 7 + 10 = 17.
  for (int i = 1; i <= 10; ++i)
    source += entry("Entry " + std::to_string(i), "Number " + std::to_string(i), commands("echo"));
  source += entry("Last", "The last one.",
                  "{\n" + entry("Inner one", "First inside.", commands("a")) +
                      entry("Inner two", "Second inside.", commands("b")) + "}");
  return source;
}

TEST_F(CompiledMenuTest, ClosingTheSubmenuOfEntryTenPutsTheBarBackOnRow17) {
  compile(eleven_entries_last_with_submenu());
  std::vector<bios_key> down_to_last(10, DOWN);
  ASSERT_EQ(run({down_to_last, {RIGHT}}), MEM_RUN_STOPPED);
  EXPECT_EQ(cells(7, 29, 23), "  Inner one" + blanks(12));
  // Kept as a baseline. The pause count starts again with the reset, and the second run opens the
  // submenu once more, so its total less this figure is the time spent closing.
  long paused_open = mem_paused_ms(mem);
  reset_menu_program();
  // DOWN first moves the bar inside the submenu to its second entry. After LEFT the index must be
  // 10, the entry that was opened, and not the position left in the submenu.
  ASSERT_EQ(run({down_to_last, {RIGHT}, {DOWN, LEFT}}), MEM_RUN_STOPPED);
  long paused_close = mem_paused_ms(mem) - paused_open;
  EXPECT_GT(paused_close, 0);
  EXPECT_LE(paused_close, 250);
  std::vector<std::string> names;
  for (int i = 1; i <= 10; ++i) names.push_back("Entry " + std::to_string(i));
  names.push_back("Last");
  screen_picture p = frame(CLOCK, "OFFICE MENU", "Version 6.31");
  put_box(p, 3, "Ten bytes!", names);
  p.put(5, 56, "The last one.");
  p.put(21, 2, "Arrows move, RETURN chooses");
  expect_screen(p);
  EXPECT_EQ(attributes(17, 4, 21), same(21, DEFAULT_ATTRIBUTES[HIGHLIGHT]));
  EXPECT_EQ(attributes(17, 26, 28), same(28, DEFAULT_ATTRIBUTES[BACKGROUND]));
  EXPECT_EQ(prog.menus.current_index, 10);
}

TEST_F(CompiledMenuTest, InExpertModeTheSubmenuClosesWithoutArrows) {
  // The compiler switch -x puts expert mode into the data file, so the run itself needs no
  // argument for it.
  compile(eleven_entries_last_with_submenu(), {"-x"});
  std::vector<bios_key> down_to_last(10, DOWN);
  ASSERT_EQ(run({down_to_last, {RIGHT}}), MEM_RUN_STOPPED);
  EXPECT_TRUE(prog.settings.expert_mode);
  long paused_open = mem_paused_ms(mem);
  EXPECT_GT(paused_open, 0);  // opening keeps its arrows
  reset_menu_program();
  ASSERT_EQ(run({down_to_last, {RIGHT}, {LEFT}}), MEM_RUN_STOPPED);
  // Equal totals mean that closing added no pause at all, since this run repeats the same opening.
  EXPECT_EQ(mem_paused_ms(mem), paused_open);
  // One column and one row more than the box on the far sides, so that remains of its edge would
  // show too.
  for (int row = 4; row <= 18; ++row) EXPECT_EQ(cells(row, 29, 24), blanks(24)) << row;
  EXPECT_EQ(attributes(5, 29, 23), same(23, DEFAULT_ATTRIBUTES[BACKGROUND]));
  EXPECT_EQ(attributes(17, 4, 21), same(21, DEFAULT_ATTRIBUTES[HIGHLIGHT]));
  // The switch -s turns the file's expert mode off: the arrows again.
  reset_menu_program();
  ASSERT_EQ(run({down_to_last, {RIGHT}, {LEFT}}, {"-s"}), MEM_RUN_STOPPED);
  EXPECT_GT(mem_paused_ms(mem), paused_open);
}

TEST_F(CompiledMenuTest, MonochromeBoxesHaveHalfBlocksAndTheBuiltInColours) {
  compile(three_entry_source());
  mem_set_display(mem, display_kind::monochrome);
  // DOWN and RIGHT open entry 1, so the main menu is the inactive box at column 3 and the submenu
  // the active one at column 29.
  ASSERT_EQ(run({{DOWN, RIGHT}}), MEM_RUN_STOPPED);
  EXPECT_TRUE(prog.settings.monochrome);
  EXPECT_EQ(cells(4, 3, 23), same(23, '\xDC'));
  EXPECT_EQ(cells(4, 29, 23), same(23, '\xDC'));
  // The attribute values are written out here instead of being taken from DEFAULT_ATTRIBUTES: 7 is
  // normal text, 0x70 reverse and 0x0F bright.
  EXPECT_EQ(attributes(4, 3, 23), same(23, 7));
  EXPECT_EQ(attributes(5, 29, 23), same(23, 0x70));
  EXPECT_EQ(attributes(7, 30, 21), same(21, 0x0F));
  EXPECT_EQ(attributes(8, 29, 23), same(23, 0x70));
  // Closing takes the half blocks above the submenu away, not the main menu's.
  reset_menu_program();
  mem_set_display(mem, display_kind::monochrome);
  ASSERT_EQ(run({{DOWN, RIGHT}, {LEFT}}), MEM_RUN_STOPPED);
  EXPECT_EQ(cells(4, 3, 23), same(23, '\xDC'));
  EXPECT_EQ(cells(4, 29, 24), blanks(24));
  EXPECT_EQ(attributes(4, 29, 24), same(24, 0x00));
  EXPECT_EQ(attributes(8, 4, 21), same(21, 0x0F));
}

TEST_F(CompiledMenuTest, TheSearchSequenceBABDB) {
  compile(header() + entry("Bravo", "Entry B one.", commands("a")) +
          entry("alpha", "Entry A.", commands("b")) + entry("Beta", "Entry B two.", commands("c")) +
          entry("Delta", "Entry D.", commands("d")) + entry("bingo", "Entry B three.", commands("e")));
  struct step {
    char key;
    int bar;
  };
  // The search starts after the current entry, wraps round and ignores case. From Bravo at 0, b
  // finds Beta at 2, then bingo at 4, then Bravo again; A finds alpha, and Z matches nothing, so
  // the bar stays.
  const step steps[] = {{'b', 2}, {'b', 4}, {'b', 0}, {'A', 1}, {'Z', 1}};
  std::vector<std::vector<bios_key>> batches;
  for (const step& s : steps) {
    // The list grows by one key per round and the whole sequence is replayed from a fresh start,
    // so the screen can be checked after every single key.
    batches.push_back({key(s.key)});
    reset_menu_program();
    ASSERT_EQ(run(batches), MEM_RUN_STOPPED);
    // Exactly one row may carry the bar. Column 4 must have the highlight colour and also differ
    // from column 3, which the bar never covers; without that second test a highlight equal to the
    // text colour would pass on every row.
    for (int i = 0; i < 5; ++i)
      EXPECT_EQ(attributes(7 + i, 4, 1)[0] == static_cast<char>(DEFAULT_ATTRIBUTES[HIGHLIGHT]) &&
                    attributes(7 + i, 4, 1) != attributes(7 + i, 3, 1),
                i == s.bar)
          << "after " << batches.size() << " keys, entry " << i;
    EXPECT_EQ(prog.menus.current_index, s.bar);
  }
  EXPECT_EQ(cells(5, 56, 8), "Entry A.");
}

TEST_F(CompiledMenuTest, ThreeLinesAfterTenAndTenAfterThreeCountedInIdleSteps) {
  compile(three_entry_source());
  ASSERT_EQ(run({}), MEM_RUN_STOPPED);
  // Entry 1 has ten lines, entry 2 three (one word per line).
  show_description(&prog.menus, prog.menus.main_menu, 1);
  ASSERT_EQ(prog.menus.description_source.line_count, 10);
  idle_steps_to_draw();
  EXPECT_EQ(cells(14, 56, 22), same(15, 'j') + blanks(7));

  show_description(&prog.menus, prog.menus.main_menu, 2);
  ASSERT_EQ(prog.menus.description_source.line_count, 3);
  // Forgets earlier writes, so that the check below sees only what the next idle step touched.
  mem_clear_changes(mem);
  idle_step(&prog.menus);  // rows 8 to 14 blanked at once
  // Ten lines followed by three leave 10 - 3 = 7 rows over, 8 to 14. Rows 5 to 7 must be untouched
  // in this step, as the new lines will overwrite them. mem_changed counts from 0, so 55 is column
  // 56.
  for (int row = 5; row <= 14; ++row) EXPECT_EQ(mem_changed(mem, row - 1, 55), row >= 8) << row;
  EXPECT_EQ(idle_steps_to_draw(), 3);
  EXPECT_EQ(cells(5, 56, 22), same(15, 'k') + blanks(7));
  EXPECT_EQ(cells(7, 56, 22), same(15, 'm') + blanks(7));
  for (int row = 8; row <= 14; ++row) EXPECT_EQ(cells(row, 56, 22), blanks(22)) << row;

  // Ten after three: no row blanked; one step finds the first line, then
  // one line per step.
  show_description(&prog.menus, prog.menus.main_menu, 1);
  // One step to find the first line and ten to draw make 11; the helper leaves out the twelfth,
  // which finds nothing to do.
  EXPECT_EQ(idle_steps_to_draw(), 11);
  EXPECT_EQ(cells(5, 56, 22), same(15, 'a') + blanks(7));
  EXPECT_EQ(cells(14, 56, 22), same(15, 'j') + blanks(7));
}

// ---- The start number ----

struct start_case {
  // Becomes part of the test's name, where googletest takes only letters and digits. That is why
  // the numbers are spelled out.
  const char* name;
  std::string argument;
  bool submits;  // entry 3 (a command) is submitted at once
};

class StartNumberTest : public CompiledMenuTest, public ::testing::WithParamInterface<start_case> {};

TEST_P(StartNumberTest, OnlyANumberNamingAnEntryChoosesIt) {
  compile(three_entry_source());
  // No keys are queued, so whatever is chosen comes from the argument alone. A submitted command
  // ends the program with code 0; an ignored number leaves it waiting at the menu.
  int code = run({}, {GetParam().argument});
  if (GetParam().submits) {
    EXPECT_EQ(code, 0);
    EXPECT_EQ(read_file("MENUSUB1.BAT"),
              "Echo off\r\necho ledger\r\ntalvern -s -2\r\nIF NOT ERRORLEVEL 1 MENUSUB2\r\n");
  } else {
    EXPECT_EQ(code, MEM_RUN_STOPPED);
    EXPECT_FALSE(file_exists("MENUSUB1.BAT"));
    EXPECT_EQ(prog.menus.current_level, 1);
    EXPECT_EQ(prog.menus.saved_main_index, 0);
    expect_screen(three_entry_first_screen());
  }
}

// The menu has three entries and numbers count from 1. 03 is read as 3; 4 is just past the end and
// 0 just before the start; 13 must not be taken for 1 or 3.
INSTANTIATE_TEST_SUITE_P(Numbers, StartNumberTest,
                         ::testing::Values(start_case{"Three", "3", true}, start_case{"ZeroThree", "03", true},
                                           start_case{"Four", "4", false}, start_case{"Thirteen", "13", false},
                                           start_case{"Zero", "0", false}),
                         [](const ::testing::TestParamInfo<start_case>& info) {
                           return std::string(info.param.name);
                         });

// 3 is valid in the three-entry menu above, so the limit has to be the number of entries in the
// loaded menu and not a fixed value.
TEST_F(CompiledMenuTest, AStartNumberOnATwoEntryMenuIsIgnoredWhenItIsThree) {
  compile(header() + entry("One", "First.", commands("a")) + entry("Two", "Second.", commands("b")));
  EXPECT_EQ(run({}, {"3"}), MEM_RUN_STOPPED);
  EXPECT_FALSE(file_exists("MENUSUB1.BAT"));
  EXPECT_EQ(prog.menus.saved_main_index, 0);
  EXPECT_EQ(prog.menus.current_level, 1);
  EXPECT_EQ(prog.menus.current_index, 0);
  EXPECT_EQ(attributes(7, 4, 21), same(21, DEFAULT_ATTRIBUTES[HIGHLIGHT]));
  EXPECT_EQ(attributes(8, 4, 21), same(21, DEFAULT_ATTRIBUTES[M1_TEXT]));
}

TEST_F(CompiledMenuTest, AStartNumberNamingASubmenuEntryOpensItBeforeAnyKey) {
  compile(three_entry_source());
  ASSERT_EQ(run({}, {"2"}), MEM_RUN_STOPPED);
  EXPECT_EQ(mem_wait_count(mem), 1);  // the only wait is the one that ended the run
  EXPECT_EQ(prog.menus.current_level, 2);
  // With a submenu open the main-menu position is kept in saved_main_index, while current_index
  // counts inside the submenu. Number 2 is index 1.
  EXPECT_EQ(prog.menus.saved_main_index, 1);
  EXPECT_EQ(prog.menus.current_index, 0);
  EXPECT_GT(mem_paused_ms(mem), 0);
  EXPECT_EQ(cells(5, 29, 23), blanks(7) + "Utilities" + blanks(7));
  EXPECT_EQ(cells(7, 29, 23), "  Directory" + blanks(12));
  // The main menu lost its bar when it was redrawn inactive; the chosen
  // entry's row is background.
  EXPECT_EQ(attributes(7, 4, 21), same(21, DEFAULT_ATTRIBUTES[M2_TEXT]));
  EXPECT_EQ(attributes(8, 4, 21), same(21, DEFAULT_ATTRIBUTES[BACKGROUND]));
  // Closing goes back to entry 1 of the main menu.
  reset_menu_program();
  ASSERT_EQ(run({{LEFT}}, {"2"}), MEM_RUN_STOPPED);
  EXPECT_EQ(prog.menus.current_level, 1);
  EXPECT_EQ(prog.menus.current_index, 1);
  EXPECT_EQ(attributes(8, 4, 21), same(21, DEFAULT_ATTRIBUTES[HIGHLIGHT]));
}

TEST_F(CompiledMenuTest, AStartNumberCommandAbandonedAtItsPromptLeavesOneBarOnThatEntry) {
  compile(header() + entry("One", "First.", commands("a")) +
          entry("Two", "Second.", commands("copy $1\"Which file?\"")) + entry("Three", "Third.", commands("c")));
  // The start number leads straight to the question of entry 2, and the only key, Escape, gives it
  // up.
  ASSERT_EQ(run({{bios_key{0x01, 27}}}, {"2"}), MEM_RUN_STOPPED);
  // Either no batch file or an empty one will do; what may not exist is a batch file with commands
  // in it.
  EXPECT_FALSE(file_exists("MENUSUB1.BAT") && read_file("MENUSUB1.BAT") != "");
  EXPECT_EQ(prog.menus.current_index, 1);
  EXPECT_EQ(attributes(7, 4, 21), same(21, DEFAULT_ATTRIBUTES[M1_TEXT]));
  EXPECT_EQ(attributes(8, 4, 21), same(21, DEFAULT_ATTRIBUTES[HIGHLIGHT]));
  EXPECT_EQ(attributes(9, 4, 21), same(21, DEFAULT_ATTRIBUTES[M1_TEXT]));
  EXPECT_EQ(cells(5, 56, 7), "Second.");
  // The question used the same rows as the help text, which has to be back once the question is
  // given up.
  EXPECT_EQ(cells(21, 2, 27), "Arrows move, RETURN chooses");
  // The menu goes on from there.
  reset_menu_program();
  ASSERT_EQ(run({{bios_key{0x01, 27}}, {DOWN}}, {"2"}), MEM_RUN_STOPPED);
  EXPECT_EQ(prog.menus.current_index, 2);
  for (int row = 7; row <= 8; ++row)
    EXPECT_EQ(attributes(row, 4, 21), same(21, DEFAULT_ATTRIBUTES[M1_TEXT])) << row;
  EXPECT_EQ(attributes(9, 4, 21), same(21, DEFAULT_ATTRIBUTES[HIGHLIGHT]));
}

TEST_F(CompiledMenuTest, KeysTypedDuringStartUpAreThrownAway) {
  compile(three_entry_source());
  // These keys are pushed before the program starts, unlike batches, which are handed out at its
  // waits. If they were kept, DOWN and ENTER would open the Utilities submenu.
  mem_push_key(mem, DOWN.scan, DOWN.character);
  mem_push_key(mem, ENTER.scan, ENTER.character);
  mem_push_text(mem, "l");
  ASSERT_EQ(run({}), MEM_RUN_STOPPED);
  EXPECT_EQ(mem_keys_waiting(mem), 0);
  EXPECT_FALSE(file_exists("MENUSUB1.BAT"));
  expect_screen(three_entry_first_screen());
  EXPECT_EQ(prog.menus.current_index, 0);
  // Keys typed after start-up act.
  reset_menu_program();
  ASSERT_EQ(run({{key('l')}}), MEM_RUN_STOPPED);
  // Both Letters and Ledger start with l. The search begins after the bar on Letters, so it lands
  // on index 2.
  EXPECT_EQ(prog.menus.current_index, 2);
}

// ---- Without the compiler: menus it does not write ----

class FirstScreenTest : public MenuTest {};

TEST_F(FirstScreenTest, AnEmptyMainMenuHasNoBarAndNoDescription) {
  built_data data;
  write_data_file(data);
  // The argument 1 checks the lower limit as well: with no entries even the first number names
  // nothing and must be ignored.
  ASSERT_EQ(run_talvern({"1"}), MEM_RUN_STOPPED);
  EXPECT_EQ(prog.menus.main_menu->count, 0);
  EXPECT_EQ(prog.menus.saved_main_index, 0);
  for (int row = 7; row <= 17; ++row) {
    EXPECT_EQ(cells(row, 3, 23), blanks(23)) << row;
    // All eleven rows keep the plain text colour, so no bar is drawn where there is no entry for
    // it.
    EXPECT_EQ(attributes(row, 3, 23), same(23, DEFAULT_ATTRIBUTES[M1_TEXT])) << row;
  }
  for (int row = 5; row <= 22; ++row) EXPECT_EQ(cells(row, 56, 22), blanks(22)) << row;
}

TEST_F(FirstScreenTest, TheFivePanesAreMadeAndTheHelpTextShown) {
  built_data data = simple_menu(1);
  data.cursor_text = "Line one\nLine two";
  write_data_file(data);
  ASSERT_EQ(run_talvern(), MEM_RUN_STOPPED);
  struct expected_pane {
    const text_pane* pane;
    int row, column, width, height;
  };
  // Five panes share two areas of the screen: three lie over each other at the bottom left, and
  // two over each other at the right. Giving one of them another place would break the overlap.
  const expected_pane panes[] = {{&prog.menus.cursor_text_pane, 21, 2, 50, 3}, {&prog.menus.bottom_pane, 21, 2, 50, 3},
                                 {&prog.menus.prompt_pane, 21, 2, 50, 3},      {&prog.menus.description_pane, 5, 56, 22, 17},
                                 {&prog.menus.description_source, 5, 56, 22, 17}};
  for (const expected_pane& e : panes) {
    EXPECT_EQ(e.pane->row, e.row);
    EXPECT_EQ(e.pane->column, e.column);
    EXPECT_EQ(e.pane->width, e.width);
    EXPECT_EQ(e.pane->height, e.height);
  }
  EXPECT_STREQ(prog.menus.cursor_text_pane.text, "Line one\nLine two");
  EXPECT_EQ(prog.menus.cursor_text_pane.line_count, 2);
  // At the first screen the bottom pane has the two lines of the help text, while the prompt pane
  // is empty because no question has been asked.
  EXPECT_EQ(prog.menus.bottom_pane.line_count, 2);
  EXPECT_EQ(prog.menus.prompt_pane.line_count, 0);
  EXPECT_EQ(cells(22, 2, 8), "Line two");
  EXPECT_EQ(cells(5, 56, 13), "Description 1");
}

TEST_F(FirstScreenTest, OutOfMemoryWhileTheMenuLoadsEndsWithItsMessage) {
  built_data data = simple_menu(3);
  write_data_file(data);
  // Enough for start-up's own texts and the image, not for the menu.
  bool limited = false;
  // The budget is cut at the first poll and not before the run, so that start-up gets its memory.
  // The flag makes this happen once; it is captured by reference and so has to outlive the run.
  mem_set_poll_hook(mem, [&](long) {
    if (!limited) {
      limited = true;
      mem_set_alloc_budget(mem, 0);
    }
  });
  // Running out of memory must be an orderly end, with exit code 1 and a message on the console,
  // and not a crash or a menu with entries left out.
  EXPECT_EQ(run_talvern(), 1);
  EXPECT_NE(mem_console(mem).find("Out of memory"), std::string::npos);
}

}  // namespace
