// The navigation loop: moves, the first-character search, opening and
// closing a submenu, choosing entries and leaving, driven by keys that
// arrive after start-up, and the entry that the start number names.
#include <cstring>
#include <string>
#include <vector>

#include "common/data_format.h"
#include "menu/data/data_file.h"
#include "menu/core/startup.h"
#include "menu/navigation/navigation.h"
#include "menu/navigation/text_panes.h"
#include "menu/navigation/idle.h"
#include "menu/screen/keyboard.h"
#include "support/data_builder.h"
#include "support/menu_fixture.h"
#include "support/menu_helpers.h"

using namespace datafile;
using namespace talvern;

namespace {

// Drives the full-screen menu with simulated keys and checks where it then stands, on the screen
// and in prog.menus. A test fills built_data, writes it as the data file, queues key batches and
// runs the program until it waits with nothing left to type; then it reads cells, attributes, the
// bar and the state. Where a key must change nothing, or undo something, one run gives the
// reference screen and a second run, after reset_menu_program, must match it. The last group
// starts the program with an entry number on the command line instead of moving there by keys.
constexpr uint8_t COLOURS[ATTRIBUTE_COUNT] = {0x11, 0x12, 0x2F, 0x1F, 0x20, 0x10, 0x4E, 0x01, 0x3E};
// These repeat entries of COLOURS. The nine values there differ from one another, so a cell drawn
// with the wrong attribute shows up, and the bar can be found by its colour alone. They are below
// 0x80, so they compare equal whether a byte is taken as signed or unsigned.
constexpr char C_M1_TITLE = 0x2F, C_M1_TEXT = 0x20, C_M2_TEXT = 0x10, C_HIGHLIGHT = 0x4E,
               C_BACKGROUND = 0x01;

// A scan code and a character. The cursor keys carry character 0, and that tells them from the
// same keypad keys typed as digits with Num Lock on.
const bios_key UP{SCAN_UP, 0};
const bios_key DOWN{SCAN_DOWN, 0};
const bios_key LEFT{SCAN_LEFT, 0};
const bios_key RIGHT{SCAN_RIGHT, 0};
const bios_key ENTER{0x1C, 13};
const bios_key ESCAPE{0x01, 27};
const bios_key BACKSPACE{0x0E, 8};

// Rows 2 to 25 (the clock row left out) as bytes and attributes.
std::string whole_screen() {
  std::string all;
  // The attributes are put in beside the bytes so that two screens with equal text but different
  // colours do not compare equal.
  for (int row = 1; row < SCREEN_ROWS; ++row)
    all += mem_row_bytes(mem, row) + mem_row_attributes(mem, row);
  return all;
}

// The description is built from the name, so a test can tell from the pane which entry the menu
// believes is highlighted. An empty submit text makes a command that cannot be submitted.
built_entry command(const std::string& name, const std::string& submit = "echo") {
  built_entry entry;
  entry.name = name;
  entry.description = "About " + name;
  entry.submit = submit;
  return entry;
}

// With an empty list the entry is still of the submenu kind, but no block is written for it.
built_entry with_submenu(const std::string& name, std::vector<built_entry> entries) {
  built_entry entry;
  entry.name = name;
  entry.kind = KIND_SUBMENU;
  entry.description = "About " + name;
  entry.submenu = std::move(entries);
  return entry;
}

class NavigationTest : public MenuTest {
 protected:
  built_data data;
  // Filled in when the data file is written: the positions of fields in it, which tests use to
  // patch bytes that the builder would not write.
  built_layout layout;

  void SetUp() override {
    MenuTest::SetUp();
    // The base SetUp has to come first; the colours are then put into the data before a test
    // writes the file.
    std::memcpy(data.attributes, COLOURS, sizeof COLOURS);
  }
  void names(const std::vector<std::string>& list) {
    // Replaces the entries left from an earlier call, so the indexes in a test count from its own
    // list.
    data.entries.clear();
    for (const std::string& name : list) data.entries.push_back(command(name));
  }
  // Writes the data file, types each batch after start-up, runs the menu
  // until it waits with nothing left to type.
  int run(const std::vector<std::vector<bios_key>>& batches, const std::vector<std::string>& arguments = {}) {
    write_data_file(data, "TALVERN.DAT", &layout);
    // The keys of one inner list arrive together, and a later list arrives as a batch of its own.
    // A test that wants the menu to settle before the next key therefore uses two lists.
    for (const auto& batch : batches) mem_add_batch(mem, batch);
    return run_talvern(arguments);
  }
  // Start-up and its idle work done, the keys typed, their effect drawn:
  // returns the number of cells written below the clock row meanwhile.
  int cells_written_by(const std::vector<bios_key>& keys) {
    write_data_file(data, "TALVERN.DAT", &layout);
    bool typed = false;
    // The hook is called when the program waits for a key. The first wait means that start-up is
    // over: the record of changes is cleared, the keys are pushed and true lets the run go on. At
    // the second wait the keys have been dealt with, and false stops the run, which then returns
    // MEM_RUN_STOPPED.
    mem_set_wait_hook(mem, [&](int) {
      if (typed) return false;
      typed = true;
      mem_clear_changes(mem);
      for (const bios_key& k : keys) mem_push_key(mem, k.scan, k.character);
      return true;
    });
    EXPECT_EQ(run_talvern(), MEM_RUN_STOPPED);
    EXPECT_TRUE(typed);
    // The record is a flag for each cell, so a cell written twice counts once. A blank written
    // over a blank does count, which is why a short description adds the full 22 cells of its
    // line.
    int written = 0;
    for (int row = 3; row <= SCREEN_ROWS; ++row)
      for (int column = 1; column <= SCREEN_COLUMNS; ++column)
        if (mem_changed(mem, row - 1, column - 1)) ++written;
    return written;
  }
  // The highlighted entry of the box at `column`: its index, or -1; -2 when
  // more than one row shows the bar.
  static int bar(int column) {
    // column is the left edge of the box, 3 for the main menu and 29 for a submenu. The bar begins
    // one cell further right, and entry i stands on row 7 + i, so one cell in each row is enough
    // to find it.
    int found = -1;
    for (int i = 0; i < MAX_ENTRIES; ++i) {
      if (attributes(7 + i, column + 1, 1)[0] != C_HIGHLIGHT) continue;
      if (found != -1) return -2;
      found = i;
    }
    return found;
  }
};

// ---- The first-character search ----

struct search_case {
  const char* name;
  std::string keys;
  int bar;  // where the bar ends
};

class SearchTest : public NavigationTest, public ::testing::WithParamInterface<search_case> {};

// The search starts behind the highlighted entry, wraps at the end and ignores case. From Bravo at
// 0, b goes to Beta at 2, a second b to bingo at 4 and a third back to Bravo; Z fits no name and
// leaves the bar alone.
TEST_P(SearchTest, TheBarGoesToTheNextEntryWithThatInitial) {
  const search_case& c = GetParam();
  names({"Bravo", "alpha", "Beta", "Delta", "bingo"});
  std::vector<bios_key> keys;
  for (char k : c.keys) keys.push_back(key(k));
  ASSERT_EQ(run({keys}), MEM_RUN_STOPPED);
  ASSERT_EQ(bar(3), c.bar);
  // The screen and the navigation state are checked against the same number, because a bar drawn
  // on one entry while the state names another would submit the wrong command.
  EXPECT_EQ(prog.menus.current_index, c.bar);
  // The whole bar: 21 cells from column 4 in HIGHLIGHT, the name after a blank.
  EXPECT_EQ(attributes(7 + c.bar, 4, 21), same(21, C_HIGHLIGHT));
  // The box is 23 cells wide and the bar 21, so the cells at columns 3 and 25 keep the colour of
  // the menu text.
  EXPECT_EQ(attributes(7 + c.bar, 3, 1), std::string(1, C_M1_TEXT));
  EXPECT_EQ(attributes(7 + c.bar, 25, 1), std::string(1, C_M1_TEXT));
  // Its description stands in the pane.
  std::string about = "About " + std::string(prog.menus.main_menu->entries[c.bar]->name);
  EXPECT_EQ(cells(5, 56, static_cast<int>(about.size())), about);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, SearchTest,
    ::testing::Values(search_case{"FirstB", "b", 2}, search_case{"SecondB", "bb", 4},
                      search_case{"ThirdBWrapsToTheFirstEntry", "bbb", 0},
                      search_case{"ThenUpperCaseA", "bbbA", 1},
                      search_case{"ThenZDoesNothing", "bbbAZ", 1},
                      search_case{"UpperCaseBToo", "B", 2}, search_case{"DFromEntryZero", "d", 3},
                      search_case{"LowerCaseNameMatchesUpperCaseKey", "A", 1},
                      search_case{"NoOtherEntryWithThatInitial", "dd", 3}),
    [](const ::testing::TestParamInfo<search_case>& info) { return std::string(info.param.name); });

TEST_F(NavigationTest, TheHighlightedEntrysOwnInitialAloneDoesNothing) {
  names({"Alpha", "Beta", "Gamma"});
  // The search comes round to the highlighted entry itself and must stop there without drawing it
  // again, hence 0 cells and not the 21 of a redrawn bar.
  EXPECT_EQ(cells_written_by({key('a'), key('A'), key('z')}), 0);
  EXPECT_EQ(bar(3), 0);
  EXPECT_EQ(mem_bell_count(mem), 0);
}

TEST_F(NavigationTest, KeysThatMeanNothingWriteNothing) {
  names({"Alpha", "Beta"});
  // Up has nowhere to go from the first entry, Left, Backspace and Ctrl-S (19) have no submenu to
  // close, and no name begins with q or a blank.
  EXPECT_EQ(cells_written_by({UP, LEFT, BACKSPACE, key(19), key('q'), key(' ')}), 0);
  reset_menu_program();
  EXPECT_EQ(cells_written_by({DOWN}), 2 * 21 + 22);  // two bars, the one-line description
  reset_menu_program();
  EXPECT_EQ(cells_written_by({DOWN, DOWN}), 2 * 21 + 22);  // the second Down does nothing
}

TEST_F(NavigationTest, WithNumLockTheKeypadTwoSearchesForTheDigit) {
  names({"Alpha", "Beta", "2nd copy"});
  // The key has the scan code of Down but brings a character, and the character decides. Taken as
  // a move it would put the bar on entry 1; as a search for 2 it reaches 2nd copy at index 2.
  ASSERT_EQ(run({{bios_key{SCAN_DOWN, '2'}}}), MEM_RUN_STOPPED);
  EXPECT_EQ(bar(3), 2);
}

// ---- Moves ----

struct move_case {
  const char* name;
  std::vector<bios_key> keys;
  int bar;
};

class MoveTest : public NavigationTest, public ::testing::WithParamInterface<move_case> {};

// Four times Down among three entries ends on index 2, not on 1 as it would with wrapping. The
// control keys stand in for the cursor keys: Ctrl-X (24) and Ctrl-J (10) go down, Ctrl-E (5) and
// Ctrl-K (11) go up.
TEST_P(MoveTest, MovesGoOneEntryWithoutWrapping) {
  names({"One", "Two", "Three"});
  ASSERT_EQ(run({GetParam().keys}), MEM_RUN_STOPPED);
  EXPECT_EQ(bar(3), GetParam().bar);
  // The entries keep their names.
  EXPECT_EQ(cells(7, 3, 6), "  One ");
  EXPECT_EQ(cells(9, 3, 8), "  Three ");
}

INSTANTIATE_TEST_SUITE_P(
    Keys, MoveTest,
    ::testing::Values(move_case{"UpOnTheFirstEntry", {UP}, 0}, move_case{"Down", {DOWN}, 1},
                      move_case{"DownTwice", {DOWN, DOWN}, 2},
                      move_case{"DownOnTheLastEntry", {DOWN, DOWN, DOWN, DOWN}, 2},
                      move_case{"DownThenUp", {DOWN, DOWN, UP}, 1},
                      move_case{"CtrlXAndCtrlE", {key(24), key(24), key(5)}, 1},
                      move_case{"CtrlJAndCtrlK", {key(10), key(11)}, 0}),
    [](const ::testing::TestParamInfo<move_case>& info) { return std::string(info.param.name); });

TEST_F(NavigationTest, AMoveRedrawsOnlyTheTwoEntriesOfTheMenu) {
  names({"One", "Two", "Three", "Four"});
  data.entries[1].description = "Two\nlines";
  // Start-up and its idle work done, then watch what the move changes.
  write_data_file(data, "TALVERN.DAT", &layout);
  bool watching = false;
  // Written out here instead of using cells_written_by, because the test needs to know which cells
  // changed and not just how many.
  mem_set_wait_hook(mem, [&](int) {
    if (watching) return false;
    watching = true;
    mem_clear_changes(mem);
    mem_push_key(mem, DOWN.scan, DOWN.character);
    return true;
  });
  ASSERT_EQ(run_talvern(), MEM_RUN_STOPPED);
  ASSERT_TRUE(watching);
  EXPECT_EQ(bar(3), 1);
  for (int row = 4; row <= 19; ++row)
    for (int column = 2; column <= 53; ++column) {
      bool changed = mem_changed(mem, row - 1, column - 1);
      // The old bar is on row 7 and the new one on row 8, columns 4 to 24. Elsewhere in the area
      // around the boxes a write, even of the same cell content, fails the test.
      bool expected = (row == 7 || row == 8) && column >= 4 && column <= 24;
      EXPECT_EQ(changed, expected) << row << "," << column;
    }
  // The new text is followed by blanks to the full 22 cells, which wipes out what is left of the
  // longer About One.
  EXPECT_EQ(cells(5, 56, 22), "Two" + std::string(19, ' '));
  EXPECT_EQ(cells(6, 56, 22), "lines" + std::string(17, ' '));
}

TEST_F(NavigationTest, HeldCursorKeysMoveTheBarWithoutDrawingDescriptionsInBetween) {
  names({"One", "Two", "Three", "Four", "Five"});
  for (built_entry& e : data.entries) e.description = "About " + e.name + "\nsecond line";
  write_data_file(data, "TALVERN.DAT", &layout);
  bool typed = false;
  bool pane_drawn_between_keys = false;
  bool box_redrawn = false;
  // The four keys are pushed at once, as a held key would pile them up, so that the program finds
  // more input whenever it looks during the moves.
  mem_set_wait_hook(mem, [&](int) {
    if (typed) return false;
    typed = true;
    mem_clear_changes(mem);
    for (int i = 0; i < 4; ++i) mem_push_key(mem, DOWN.scan, DOWN.character);
    return true;
  });
  // Looks at the screen while keys are still pending, that is, in the queue or in the program's
  // type_ahead. During that time the first column of the pane must stay untouched, and in the box
  // nothing outside the entry rows 7 to 11 may be written. Once the last key is taken the checks
  // stop, because the final description has to be drawn then.
  mem_set_poll_hook(mem, [&](long) {
    if (!typed || (mem_keys_waiting(mem) == 0 && prog.screen.type_ahead[0] == 0)) return;
    for (int row = 5; row <= 22; ++row)
      if (mem_changed(mem, row - 1, 55)) pane_drawn_between_keys = true;
    for (int row = 4; row <= 19; ++row)
      if (row < 7 || row > 11)
        for (int column = 2; column <= 53; ++column)
          if (mem_changed(mem, row - 1, column - 1)) box_redrawn = true;
  });
  ASSERT_EQ(run_talvern(), MEM_RUN_STOPPED);
  EXPECT_FALSE(pane_drawn_between_keys);
  EXPECT_FALSE(box_redrawn);
  EXPECT_EQ(bar(3), 4);
  EXPECT_EQ(cells(5, 56, 22), "About Five" + std::string(12, ' '));
  EXPECT_EQ(cells(6, 56, 11), "second line");
}

TEST_F(NavigationTest, CloseKeysInTheMainMenuDoNothing) {
  names({"One", "Two"});
  ASSERT_EQ(run({{DOWN}}), MEM_RUN_STOPPED);
  std::string before = whole_screen();
  reset_menu_program();
  // The close keys come as a second batch, after the Down, and the screen has to equal the one of
  // the run without them.
  ASSERT_EQ(run({{DOWN}, {LEFT, BACKSPACE, key(19)}}), MEM_RUN_STOPPED);
  EXPECT_EQ(whole_screen(), before);
  EXPECT_EQ(mem_bell_count(mem), 0);
}

// ---- Submenus ----

class SubmenuTest : public NavigationTest {
 protected:
  // Utilities is entry 1 and so number 02 in a restart line. Its two names share the initial D,
  // which the search inside the submenu needs.
  void SetUp() override {
    NavigationTest::SetUp();
    data.entries = {command("Letters"),
                    with_submenu("Utilities", {command("Directory", "dir"), command("Disk check", "chk")}),
                    command("Ledger")};
  }
};

struct select_case {
  const char* name;
  bios_key select;
};

class SelectKeyTest : public SubmenuTest, public ::testing::WithParamInterface<select_case> {};

// On opening, the place in the main menu moves to saved_main_index and current_index starts again
// at 0 for the submenu. The title is centred in the 23 cells: Utilities has 9, which leaves 7 on
// either side.
TEST_P(SelectKeyTest, OpensTheSubmenuWithItsFirstEntryHighlighted) {
  ASSERT_EQ(run({{DOWN, GetParam().select}}), MEM_RUN_STOPPED);
  EXPECT_EQ(prog.menus.current_level, 2);
  EXPECT_EQ(prog.menus.saved_main_index, 1);
  EXPECT_EQ(prog.menus.current_index, 0);
  // The submenu box: title = the chosen entry's name, its entries.
  EXPECT_EQ(cells(5, 29, 23), std::string(7, ' ') + "Utilities" + std::string(7, ' '));
  EXPECT_EQ(attributes(5, 29, 23), same(23, C_M1_TITLE));
  EXPECT_EQ(cells(7, 29, 23), "  Directory" + std::string(12, ' '));
  EXPECT_EQ(cells(8, 29, 23), "  Disk check" + std::string(11, ' '));
  EXPECT_EQ(bar(29), 0);
  EXPECT_EQ(attributes(8, 29, 23), same(23, C_M1_TEXT));
  // The main menu inactive, without a bar, its chosen entry gone.
  EXPECT_EQ(bar(3), -1);
  EXPECT_EQ(attributes(7, 3, 23), same(23, C_M2_TEXT));
  // The chosen entry has become the title of the submenu, so its 21 bar cells are blanked in the
  // background colour, while the border cell at column 25 takes the colour of the inactive menu.
  EXPECT_EQ(cells(8, 4, 21), std::string(21, ' '));
  EXPECT_EQ(attributes(8, 4, 21), same(21, C_BACKGROUND));
  EXPECT_EQ(attributes(8, 25, 1), std::string(1, C_M2_TEXT));
  EXPECT_EQ(cells(5, 56, 15), "About Directory");
}

INSTANTIATE_TEST_SUITE_P(Keys, SelectKeyTest,
                         ::testing::Values(select_case{"Right", RIGHT}, select_case{"Enter", ENTER},
                                           select_case{"CtrlD", key(4)}, select_case{"CtrlL", key(12)},
                                           select_case{"CtrlM", key(13)}),
                         [](const ::testing::TestParamInfo<select_case>& info) {
                           return std::string(info.param.name);
                         });

struct close_case {
  const char* name;
  bios_key close;
};

class CloseKeyTest : public SubmenuTest, public ::testing::WithParamInterface<close_case> {};

// The first run stops with the bar on Utilities and gives the reference. The second opens the
// submenu, moves inside it and closes it; the equal screen shows that the box, the bar, the
// main-menu entry and the description are all restored. saved_main_index goes back to 0 once no
// submenu is open.
TEST_P(CloseKeyTest, ClosesTheSubmenuAndPutsTheBarBackOnItsEntry) {
  ASSERT_EQ(run({{DOWN}}), MEM_RUN_STOPPED);
  std::string before = whole_screen();
  reset_menu_program();
  ASSERT_EQ(run({{DOWN, RIGHT, DOWN}, {GetParam().close}}), MEM_RUN_STOPPED);
  EXPECT_EQ(prog.menus.current_level, 1);
  EXPECT_EQ(prog.menus.current_index, 1);
  EXPECT_EQ(prog.menus.saved_main_index, 0);
  // The screen is the one before the submenu opened.
  EXPECT_EQ(whole_screen(), before);
}

INSTANTIATE_TEST_SUITE_P(Keys, CloseKeyTest,
                         ::testing::Values(close_case{"Left", LEFT}, close_case{"Backspace", BACKSPACE},
                                           close_case{"CtrlS", key(19)}, close_case{"CtrlH", key(8)}),
                         [](const ::testing::TestParamInfo<close_case>& info) {
                           return std::string(info.param.name);
                         });

// The count of live allocations with the submenu open is the reference. Opening, closing and
// opening again has to reach the same number: a higher one would mean that closing had kept the
// first set of texts.
TEST_F(SubmenuTest, ClosingReleasesTheSubmenuTextsAndReopeningLoadsThemAgain) {
  ASSERT_EQ(run({{DOWN, RIGHT}}), MEM_RUN_STOPPED);
  long open_allocations = mem_live_allocations(mem);
  reset_menu_program();
  ASSERT_EQ(run({{DOWN, RIGHT}, {LEFT}, {RIGHT}}), MEM_RUN_STOPPED);
  EXPECT_EQ(prog.menus.current_level, 2);
  EXPECT_EQ(mem_live_allocations(mem), open_allocations);
  EXPECT_EQ(cells(8, 29, 12), "  Disk check");
}

TEST_F(SubmenuTest, MovesAndSearchWorkInsideTheSubmenu) {
  ASSERT_EQ(run({{DOWN, RIGHT, DOWN}}), MEM_RUN_STOPPED);
  EXPECT_EQ(bar(29), 1);
  EXPECT_EQ(cells(5, 56, 16), "About Disk check");
  reset_menu_program();
  // The second Down stays on Disk check, the last entry. The search for d then wraps to Directory
  // and must look through the submenu's names, not those of the main menu.
  ASSERT_EQ(run({{DOWN, RIGHT, DOWN, DOWN, key('d')}}), MEM_RUN_STOPPED);
  EXPECT_EQ(bar(29), 0);
  EXPECT_EQ(attributes(8, 30, 21), same(21, C_M1_TEXT));
}

TEST_F(SubmenuTest, EscapeInTheSubmenuLeavesAtOnceWithACleanScreen) {
  // Escape does not merely close the submenu as Left does, it ends the program with exit code 1.
  // The screen is left blank in attribute 7, the usual grey on black.
  EXPECT_EQ(run({{DOWN, RIGHT}, {ESCAPE}}), 1);
  for (int row = 0; row < SCREEN_ROWS; ++row) {
    EXPECT_EQ(mem_row_bytes(mem, row), std::string(80, ' ')) << row;
    EXPECT_EQ(mem_row_attributes(mem, row), same(80, 7)) << row;
  }
}

TEST_F(SubmenuTest, ChoosingACommandInTheSubmenuSubmitsItWithTheSubmenuNumber) {
  // 02 counts from 1 and names Utilities in the main menu, so the restarted menu opens there
  // again. -2 makes that run write MENUSUB2.BAT, the file the last line goes on with. IF
  // ERRORLEVEL 1 holds for exit codes of 1 and more, so leaving with Escape ends the chain.
  EXPECT_EQ(run({{DOWN, RIGHT, DOWN, ENTER}}), 0);
  EXPECT_EQ(read_file("MENUSUB1.BAT"),
            "Echo off\r\nchk\r\ntalvern 02 -s -2\r\nIF NOT ERRORLEVEL 1 MENUSUB2\r\n");
}

TEST_F(NavigationTest, EscapeInTheMainMenuEndsWithExitCodeOne) {
  names({"One"});
  EXPECT_EQ(run({{ESCAPE}}), 1);
  EXPECT_EQ(mem_row_bytes(mem, 6), std::string(80, ' '));
}

// ---- Abandoned submissions ----

TEST_F(NavigationTest, ACommandWithoutSubmitTextLeavesTheMenuAsItWas) {
  data.entries = {command("One"), command("Empty", "")};
  ASSERT_EQ(run({{DOWN}}), MEM_RUN_STOPPED);
  std::string before = whole_screen();
  reset_menu_program();
  // The run stops at a wait for keys instead of returning 0: the choice was dropped and the menu
  // goes on.
  ASSERT_EQ(run({{DOWN, ENTER}}), MEM_RUN_STOPPED);
  EXPECT_EQ(whole_screen(), before);
  EXPECT_FALSE(file_exists("MENUSUB1.BAT"));
}

TEST_F(NavigationTest, EscapeAtAPromptBringsBackTheHelpTextAndHidesTheCursor) {
  data.cursor_text = "Arrows move\nRETURN chooses\nESC leaves";
  // The literal is split after \xFC because the 1 is a hex digit and would otherwise be read as
  // part of the escape.
  data.entries = {command("One"), command("Ask", "copy \xFC" "1Which file?\x80")};
  ASSERT_EQ(run({{DOWN}}), MEM_RUN_STOPPED);
  std::string before = whole_screen();
  uint16_t shape = mem_cursor_shape(mem);
  reset_menu_program();
  // The x is typed first, so the question is given up with part of an answer on the screen, and
  // that has to disappear too.
  ASSERT_EQ(run({{DOWN, ENTER}, {key('x'), ESCAPE}}), MEM_RUN_STOPPED);
  EXPECT_EQ(whole_screen(), before);
  EXPECT_EQ(mem_cursor_shape(mem), shape);
  // Bit 0x2000 of the cursor shape hides the cursor in the BIOS. It is tested on its own because
  // equal shapes alone would also pass if the cursor were visible in both runs.
  EXPECT_EQ(mem_cursor_shape(mem) & 0x2000, 0x2000);
  EXPECT_EQ(cells(22, 2, 14), "RETURN chooses");
  EXPECT_EQ(bar(3), 1);
}

// ---- Menus the compiler does not write ----

TEST_F(NavigationTest, AnEmptyMainMenuShowsAnEmptyBoxAndOnlyEscapeActs) {
  data.entries.clear();
  // With no entries, current_index stays 0 although no entry 0 exists, so the keys that move,
  // search or choose must look at the count before they use the index.
  ASSERT_EQ(run({{DOWN, UP, key('a'), ENTER, RIGHT, LEFT}}), MEM_RUN_STOPPED);
  EXPECT_EQ(bar(3), -1);
  for (int row = 7; row <= 17; ++row) EXPECT_EQ(cells(row, 3, 23), std::string(23, ' ')) << row;
  EXPECT_EQ(prog.menus.current_level, 1);
  EXPECT_EQ(prog.menus.current_index, 0);
  EXPECT_EQ(cells(5, 56, 22), std::string(22, ' '));
  reset_menu_program();
  EXPECT_EQ(run({{ENTER, ESCAPE}}), 1);
}

TEST_F(NavigationTest, ASubmenuEntryWithoutASubmenuOpensNothing) {
  data.entries = {command("One"), with_submenu("Nothing", {})};  // written with position 0
  ASSERT_EQ(run({{DOWN}}), MEM_RUN_STOPPED);
  std::string before = whole_screen();
  reset_menu_program();
  ASSERT_EQ(run({{DOWN, RIGHT}}), MEM_RUN_STOPPED);
  EXPECT_EQ(prog.menus.current_level, 1);
  EXPECT_EQ(whole_screen(), before);
}

// Opening a submenu from level 2 would overwrite the saved place in the main menu, so such an
// entry has to be ignored. The entry is pointed at its own submenu, a block that could be loaded,
// so a refusal cannot come from a bad position.
TEST_F(NavigationTest, ASubmenuEntryInsideASubmenuOpensNothing) {
  data.entries = {with_submenu("Outer", {command("Plain"), command("Inner")})};
  write_data_file(data, "TALVERN.DAT", &layout);
  // Make the submenu's second entry a submenu entry pointing at the submenu itself.
  std::string bytes = read_file("TALVERN.DAT");
  patch_byte(bytes, layout.entries[0].submenu[1].kind_field, KIND_SUBMENU);
  patch_le32(bytes, layout.entries[0].submenu[1].target_field, layout.entries[0].target);
  write_file("TALVERN.DAT", bytes);
  // run_talvern is called directly here, because run would write the data file again and undo the
  // patch. The batches therefore have to be queued by hand, once more after the reset.
  mem_add_batch(mem, {RIGHT, DOWN});
  ASSERT_EQ(run_talvern(), MEM_RUN_STOPPED);
  std::string before = whole_screen();
  reset_menu_program();
  mem_add_batch(mem, {RIGHT, DOWN});
  mem_add_batch(mem, {ENTER, RIGHT, key(4)});
  ASSERT_EQ(run_talvern(), MEM_RUN_STOPPED);
  EXPECT_EQ(prog.menus.current_level, 2);
  EXPECT_EQ(prog.menus.current_index, 1);
  EXPECT_EQ(whole_screen(), before);
}

TEST_F(NavigationTest, ASubmenuBlockWithoutEntriesOpensAnEmptyBoxThatCloses) {
  data.entries = {command("One"), with_submenu("Hollow", {command("Gone")})};
  write_data_file(data, "TALVERN.DAT", &layout);
  std::string bytes = read_file("TALVERN.DAT");
  // The first byte at the target is the number of entries; with 0 the block exists and opens, but
  // what follows it is not shown. Unlike an entry without a block this does reach level 2, and the
  // close keys must still lead back.
  patch_byte(bytes, layout.entries[1].target, 0);  // the submenu's count
  write_file("TALVERN.DAT", bytes);
  mem_add_batch(mem, {DOWN, RIGHT});
  mem_add_batch(mem, {DOWN, UP, key('g'), ENTER});
  ASSERT_EQ(run_talvern(), MEM_RUN_STOPPED);
  EXPECT_EQ(prog.menus.current_level, 2);
  EXPECT_EQ(bar(29), -1);
  EXPECT_EQ(cells(7, 29, 23), std::string(23, ' '));
  EXPECT_EQ(cells(5, 56, 22), std::string(22, ' '));
  reset_menu_program();
  mem_add_batch(mem, {DOWN, RIGHT});
  mem_add_batch(mem, {LEFT});
  ASSERT_EQ(run_talvern(), MEM_RUN_STOPPED);
  EXPECT_EQ(prog.menus.current_level, 1);
  EXPECT_EQ(bar(3), 1);
}

}  // namespace

// The start number on the command line names a main-menu entry that opens
// nothing: the menu goes on with exactly one bar, on the entry that the
// navigation state names, and with that entry's description.
namespace {

// Takes rows and columns counted from 1, as the positions in the checks are written, and turns
// them into the 0-based ones of the simulated screen.
std::string screen_cells(int row, int column, int count) {
  return mem_row_bytes(mem, row - 1, column - 1, count);
}

// The rows of the main menu box that show the bar.
std::vector<int> bar_rows() {
  // Collects the rows instead of stopping at the first, so that a failure shows where a second bar
  // was left. The cell looked at is 0-based column 3, the first of the bar.
  std::vector<int> rows;
  for (int i = 0; i < MAX_ENTRIES; ++i)
    if (mem_cell_at(mem, 6 + i, 3).attribute == C_HIGHLIGHT) rows.push_back(i);
  return rows;
}

// A submenu entry gets neither a submit text nor a submenu, so it opens nothing when it is chosen.
built_entry entry(const std::string& name, uint8_t kind) {
  built_entry e;
  e.name = name;
  e.kind = kind;
  e.description = "About " + name;
  if (kind == KIND_COMMAND) e.submit = "echo " + name;
  return e;
}

class StartEntryTest : public MenuTest {
 protected:
  built_data data;
  void SetUp() override {
    MenuTest::SetUp();
    std::memcpy(data.attributes, COLOURS, sizeof COLOURS);
    // Entry 2 opens a submenu whose block was never written (position 0).
    data.entries = {entry("Alpha", KIND_COMMAND), entry("Bravo", KIND_SUBMENU),
                    entry("Charlie", KIND_COMMAND)};
    // The file is written once here, after the colours and entries are set, so the tests have
    // nothing to do but start the program.
    write_data_file(data);
  }
};

TEST_F(StartEntryTest, ASubmenuEntryThatOpensNothingGetsTheOneBar) {
  // The start number counts from 1, so 2 means index 1. The submenu cannot be opened, yet the bar
  // has to leave entry 0, where the menu otherwise starts, and must not remain there as a second
  // one.
  ASSERT_EQ(run_talvern({"2"}), MEM_RUN_STOPPED);
  EXPECT_EQ(prog.menus.current_level, 1);
  EXPECT_EQ(prog.menus.current_index, 1);
  EXPECT_EQ(bar_rows(), std::vector<int>{1});
  EXPECT_EQ(screen_cells(5, 56, 11), "About Bravo");
}

TEST_F(StartEntryTest, TheMenuGoesOnFromThatEntry) {
  // One Down from the start entry has to reach index 2. If the bar had been drawn on Bravo but the
  // state were still at 0, the move would end on index 1 instead.
  mem_add_batch(mem, {bios_key{SCAN_DOWN, 0}});
  ASSERT_EQ(run_talvern({"2"}), MEM_RUN_STOPPED);
  EXPECT_EQ(prog.menus.current_index, 2);
  EXPECT_EQ(bar_rows(), std::vector<int>{2});
  EXPECT_EQ(screen_cells(5, 56, 13), "About Charlie");
}

}  // namespace
