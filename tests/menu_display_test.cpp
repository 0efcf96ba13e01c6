// The menu boxes: whole menus in both styles, single entries for the bar,
// the arrow animations between a main-menu entry and its submenu, and the
// release of a closed submenu's texts.
#include <string>

#include "common/data_format.h"
#include "menu/data/data_file.h"
#include "menu/core/startup.h"
#include "menu/navigation/menu_display.h"
#include "menu/navigation/navigation.h"
#include "menu/navigation/idle.h"
#include "menu/screen/keyboard.h"
#include "menu/screen/video.h"
#include "support/data_builder.h"
#include "support/menu_fixture.h"
#include "support/menu_helpers.h"

using namespace datafile;
using namespace talvern;

namespace {

// The listed values all differ from one another, from the screen's 0x07 and from the 0x5A set in
// SetUp, so a cell drawn from the wrong slot shows up as a mismatch.
constexpr uint8_t COLOURS[ATTRIBUTE_COUNT] = {0x11, 0x12, 0x2F, 0x1F, 0x20, 0x10, 0x4E, 0x01, 0x3E};
// Slots 2 to 7 of COLOURS by name, repeated by hand: a change above has to be made here too.
constexpr char C_M1_TITLE = 0x2F, C_M2_TITLE = 0x1F, C_M1_TEXT = 0x20, C_M2_TEXT = 0x10,
               C_HIGHLIGHT = 0x4E, C_BACKGROUND = 0x01;
constexpr char SCREEN_BLANK = 0x07;  // the attribute of the untouched screen


// Draws straight into prog without running the menu loop. A test fills `data`, calls load() and
// then calls the drawing functions itself, so it must also set the indexes and the level that the
// navigation would have set.
class DisplayTest : public MenuTest {
 protected:
  built_data data;
  // Filled by write_data_file; load() takes the position of the main menu's block from it.
  built_layout layout;

  void SetUp() override {
    MenuTest::SetUp();
    use_colours(COLOURS);
    // None of the colours above, so a test can tell a function that changes the current attribute
    // from one that puts it back.
    prog.screen.current_attribute = 0x5A;
  }

  // Writes the data file and loads its main menu (and, when entry `opened`
  // has a submenu, that submenu) as the program does.
  void load(const char* title = "Main Menu", int opened = -1) {
    write_data_file(data, "TALVERN.DAT", &layout);
    prog.data.file = open_data_file(&prog.data, "TALVERN.DAT");
    // A fatal assertion leaves load() only; the calling test goes on with the menus unloaded.
    ASSERT_NE(prog.data.file, nullptr);
    seek_data(prog.data.file, layout.main_block);
    prog.menus.main_menu = new_menu_record(&prog.data, MAIN_MENU_COLUMN);
    // The record gets the caller's pointer, so the text must live as long as the menu is drawn.
    prog.menus.main_menu->title = const_cast<char*>(title);
    load_menu(&prog.data, &prog.menus.main_menu);
    prog.menus.submenu = new_menu_record(&prog.data, SUBMENU_COLUMN);
    if (opened >= 0) {
      // The main menu has to be loaded by now, since its entry holds the position of the submenu's
      // block.
      seek_data(prog.data.file, prog.menus.main_menu->entries[opened]->target_position);
      load_menu(&prog.data, &prog.menus.submenu);
      // Both records now share one string, which belongs to the main-menu entry; the release test
      // below depends on that.
      prog.menus.submenu->title = prog.menus.main_menu->entries[opened]->name;
    }
  }

  // The main menu with entry `index`'s submenu open, as the navigation
  // shows it.
  void open_submenu_of(int index) {
    // The effect works on a box that is already on the screen and takes its starting row from
    // current_index (10 gives row 17), so the drawing and the indexes come before it.
    draw_menu(&prog.menus, prog.menus.main_menu, MENU_STYLE_INACTIVE);
    prog.menus.current_index = static_cast<int16_t>(index);
    prog.menus.saved_main_index = static_cast<int16_t>(index);
    open_submenu_effect(&prog.menus);
    draw_menu(&prog.menus, prog.menus.submenu, MENU_STYLE_ACTIVE);
    prog.menus.current_level = 2;
  }
};

// Eleven main-menu entries; entry 0 and entry 10 open submenus.
built_data menu_with_submenus() {
  // Entry i sits on row 7 + i, so entries 0 and 10 are the two ends of the list, rows 7 and 17,
  // and give the band its shortest and longest runs.
  built_data data = simple_menu(11);
  for (int i : {0, 10}) {
    data.entries[i].kind = KIND_SUBMENU;
    data.entries[i].submit.clear();
    data.entries[i].submenu = simple_menu(2).entries;
    data.entries[i].submenu[0].name = "Sub " + std::to_string(i);
  }
  return data;
}

// ---- draw_menu ----

TEST_F(DisplayTest, AMainMenuOfThreeEntriesFillsItsBoxCellForCell) {
  // The box covers columns 3 to 25 and rows 5 to 18. With three entries, rows 7 to 9 hold names
  // and rows 10 to 18 must still be painted blank.
  data = simple_menu(3);
  load("Main Menu");
  draw_menu(&prog.menus, prog.menus.main_menu, MENU_STYLE_ACTIVE);
  // Title band: 9 bytes, pad (24 - 9) / 2 - 1 = 6.
  EXPECT_EQ(cells(5, 3, 23), blanks(7) + "Main Menu" + blanks(7));
  EXPECT_EQ(attributes(5, 3, 23), same(23, C_M1_TITLE));
  EXPECT_EQ(cells(6, 3, 23), blanks(23));
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(cells(7 + i, 3, 23), "  Entry " + std::to_string(i + 1) + blanks(14)) << i;
  for (int row = 10; row <= 18; ++row) EXPECT_EQ(cells(row, 3, 23), blanks(23)) << row;
  for (int row = 6; row <= 18; ++row) EXPECT_EQ(attributes(row, 3, 23), same(23, C_M1_TEXT)) << row;
  // Nothing outside the box.
  for (int row = 4; row <= 19; ++row) {
    // Columns 2 and 26 are the neighbours of the box. Their attribute gives away a box one column
    // too wide, which blank cells alone would hide.
    EXPECT_EQ(attributes(row, 2, 1), std::string(1, SCREEN_BLANK)) << row;
    EXPECT_EQ(attributes(row, 26, 1), std::string(1, SCREEN_BLANK)) << row;
  }
  EXPECT_EQ(attributes(4, 3, 23), same(23, SCREEN_BLANK));
  // draw_menu doesn't put the 0x5A back: it leaves the text colour of its style as the current
  // attribute.
  EXPECT_EQ(prog.screen.current_attribute, C_M1_TEXT);
}

TEST_F(DisplayTest, TheInactiveStyleUsesTheSecondColours) {
  data = simple_menu(2);
  load("Main Menu");
  draw_menu(&prog.menus, prog.menus.main_menu, MENU_STYLE_INACTIVE);
  EXPECT_EQ(attributes(5, 3, 23), same(23, C_M2_TITLE));
  for (int row = 6; row <= 18; ++row) EXPECT_EQ(attributes(row, 3, 23), same(23, C_M2_TEXT)) << row;
  EXPECT_EQ(prog.screen.current_attribute, C_M2_TEXT);
}

struct title_case {
  const char* name;
  std::string title;
  std::string band;  // the cells from column L
};

class TitleTest : public DisplayTest, public ::testing::WithParamInterface<title_case> {};

TEST_P(TitleTest, TheTitleIsCentredInItsBand) {
  const title_case& c = GetParam();
  data = simple_menu(1);
  load(c.title.c_str());
  draw_menu(&prog.menus, prog.menus.main_menu, MENU_STYLE_ACTIVE);
  EXPECT_EQ(cells(5, 3, static_cast<int>(c.band.size())), c.band);
  EXPECT_EQ(attributes(5, 3, static_cast<int>(c.band.size())),
            same(static_cast<int>(c.band.size()), C_M1_TITLE));
  // The cell just after the band is untouched: column 26 for a band of 23 cells, column 29 for the
  // 26 cells of the longest title.
  EXPECT_EQ(attributes(5, 3 + static_cast<int>(c.band.size()), 1), std::string(1, SCREEN_BLANK));
}

// The title follows 1 + pad blanks, pad being (24 - n) / 2 - 1 in whole numbers and at least 0.
// Ten bytes give pad 6, so 7 blanks before and 6 after; 22 bytes give pad 0, so one before and
// none after. For 25 bytes pad would be -1 and is taken as 0: one blank stays in front and the row
// grows to 26 cells.
INSTANTIATE_TEST_SUITE_P(
    Titles, TitleTest,
    ::testing::Values(
        title_case{"TenBytes", "Ten bytes!", blanks(7) + "Ten bytes!" + blanks(6)},
        title_case{"TwentyTwoBytes", "Twenty-two bytes title", " Twenty-two bytes title"},
        title_case{"Empty", "", blanks(23)},
        title_case{"TwentyBytes", "Twenty bytes title..", blanks(2) + "Twenty bytes title.." + blanks(1)},
        title_case{"OneByte", "X", blanks(11) + "X" + blanks(11)},
        // Longer than the band: written whole, nothing added.
        title_case{"TwentyFiveBytes", "Twenty-five bytes title!!", " Twenty-five bytes title!!"}),
    [](const ::testing::TestParamInfo<title_case>& info) { return std::string(info.param.name); });

TEST_F(DisplayTest, MonochromeDrawsHalfBlocksAboveTheBox) {
  prog.settings.monochrome = true;
  data = menu_with_submenus();
  load("Main Menu", 0);
  draw_menu(&prog.menus, prog.menus.main_menu, MENU_STYLE_ACTIVE);
  draw_menu(&prog.menus, prog.menus.submenu, MENU_STYLE_ACTIVE);
  EXPECT_EQ(cells(4, 3, 23), same(23, '\xDC'));
  EXPECT_EQ(attributes(4, 3, 23), same(23, 7));
  EXPECT_EQ(cells(4, 29, 23), same(23, '\xDC'));
  // Each box has a line of its own: the gap in columns 26 to 28 stays blank.
  EXPECT_EQ(cells(4, 26, 3), blanks(3));
}

TEST_F(DisplayTest, NoMenuClearsTheSubmenuAreaBelowItsTitleRow) {
  data = menu_with_submenus();
  load("Main Menu", 0);
  draw_menu(&prog.menus, prog.menus.submenu, MENU_STYLE_ACTIVE);
  // Set again because the draw above left its own text colour; the call without a menu must keep
  // this value.
  prog.screen.current_attribute = 0x5A;
  draw_menu(&prog.menus, nullptr, MENU_STYLE_ACTIVE);
  for (int row = 6; row <= 18; ++row) {
    // Columns 29 to 52 are cleared, one more than the box itself covers.
    EXPECT_EQ(cells(row, 29, 24), blanks(24)) << row;
    EXPECT_EQ(attributes(row, 29, 24), same(24, C_BACKGROUND)) << row;
  }
  EXPECT_EQ(cells(5, 29, 23), blanks(8) + "Entry 1" + blanks(8));  // row 5 left alone
  int row, column;
  get_cursor(&prog.screen, &row, &column);
  EXPECT_EQ(row, 18);
  EXPECT_EQ(column, 29);
  EXPECT_EQ(prog.screen.current_attribute, 0x5A);
}

// ---- draw_entry ----

struct entry_case {
  const char* name;
  std::string entry_name;
  std::string field;  // 21 cells from column L + 1 (more with ESC pairs)
  int polls;          // keyboard polls: one per step of the walk
};

class EntryTest : public DisplayTest, public ::testing::WithParamInterface<entry_case> {};

TEST_P(EntryTest, RedrawsTheEntryInTheCurrentAttribute) {
  const entry_case& c = GetParam();
  data = simple_menu(2);
  data.entries[1].name = c.entry_name;
  load();
  draw_menu(&prog.menus, prog.menus.main_menu, MENU_STYLE_ACTIVE);
  // draw_entry has no colour parameter: the bar is painted by setting the current attribute first.
  prog.screen.current_attribute = C_HIGHLIGHT;
  long polls = mem_key_polls(mem);
  draw_entry(&prog.menus, prog.menus.main_menu, 1);
  int width = static_cast<int>(c.field.size());
  EXPECT_EQ(cells(8, 4, width), c.field);
  EXPECT_EQ(attributes(8, 4, width), same(width, C_HIGHLIGHT));
  // Column 3 is the margin of the box, so the bar starts at column 4.
  EXPECT_EQ(attributes(8, 3, 1), std::string(1, C_M1_TEXT));
  EXPECT_EQ(mem_key_polls(mem) - polls, c.polls);
  int row, column;
  get_cursor(&prog.screen, &row, &column);
  EXPECT_EQ(row, 8);
  EXPECT_EQ(column, 4);
}

// After one leading blank the name fills 20 columns, padded with blanks, at one poll per step. In
// the packed name, 0x83 spreads into three blanks: 5 bytes cover 7 columns, 13 blanks follow, 18
// steps. ESC and the byte after it are written but take no column, and count as one step: 1 + 2 +
// 18 = 21. The literal is split after \x83 because c and d would be read as hex digits.
INSTANTIATE_TEST_SUITE_P(
    Names, EntryTest,
    ::testing::Values(
        entry_case{"FiveCharacters", "Hello", " Hello" + blanks(15), 20},
        entry_case{"CutAtTwenty", "abcdefghijklmnopqrstuvwxy", " abcdefghijklmnopqrst", 20},
        entry_case{"PackedRun", "ab\x83" "cd", " ab   cd" + blanks(13), 18},
        entry_case{"EscPair", "\x1b" "Zab", " \x1b" "Zab" + blanks(18), 21},
        entry_case{"EscAtTheEnd", "ab\x1b", " ab\x1b" + blanks(18), 21},
        entry_case{"Empty", "", blanks(21), 20}),
    [](const ::testing::TestParamInfo<entry_case>& info) { return std::string(info.param.name); });

TEST_F(DisplayTest, KeysTypedWhileAnEntryIsDrawnWaitInTheTypeAhead) {
  data = simple_menu(2);
  load();
  // Keys queued before the drawing are picked up by its polls in the order typed; the 20 steps of
  // an entry are enough for three keys.
  mem_push_text(mem, "abc");
  draw_entry(&prog.menus, prog.menus.main_menu, 0);
  EXPECT_STREQ(reinterpret_cast<const char*>(prog.screen.type_ahead), "abc");
}

TEST_F(DisplayTest, AnEntryTheMenuDoesNotHaveIsNotDrawn) {
  data = simple_menu(2);
  load();
  mem_clear_changes(mem);
  draw_entry(&prog.menus, prog.menus.main_menu, 2);
  draw_entry(&prog.menus, prog.menus.main_menu, -1);
  // The entry records are still there; count alone has to stop the drawing.
  prog.menus.main_menu->count = 0;
  draw_entry(&prog.menus, prog.menus.main_menu, 0);
  EXPECT_EQ(mem_changed_count(mem), 0);
}

// ---- The animations ----

TEST_F(DisplayTest, OpeningTheSubmenuOfEntryZeroClimbsOneRow) {
  data = menu_with_submenus();
  load("Main Menu", 0);
  draw_menu(&prog.menus, prog.menus.main_menu, MENU_STYLE_INACTIVE);
  prog.menus.current_index = 0;
  long shows = mem_show_count(mem);
  long paused = mem_paused_ms(mem);
  open_submenu_effect(&prog.menus);
  // The chosen entry's row: background from column 4, the box's right edge
  // put back, the band gone from row 7 and drawn once as up arrows on row 6.
  EXPECT_EQ(cells(7, 3, 1), " ");
  EXPECT_EQ(attributes(7, 3, 1), std::string(1, C_M2_TEXT));
  EXPECT_EQ(attributes(7, 4, 21), same(21, C_BACKGROUND));
  EXPECT_EQ(cells(7, 4, 21), blanks(21));
  EXPECT_EQ(attributes(7, 25, 1), std::string(1, C_M2_TEXT));
  EXPECT_EQ(attributes(7, 26, 3), same(3, C_BACKGROUND));
  EXPECT_EQ(cells(7, 29, 24), blanks(24));
  EXPECT_EQ(attributes(7, 29, 24), same(24, C_BACKGROUND));
  EXPECT_EQ(cells(6, 29, 23), same(23, '\x18'));
  EXPECT_EQ(attributes(6, 29, 23), same(23, C_M1_TITLE));
  EXPECT_EQ(attributes(6, 52, 1), std::string(1, SCREEN_BLANK));
  // The other entries stay.
  EXPECT_EQ(cells(8, 3, 9), "  Entry 2");
  // 25 steps to the right, one up; each shown as a frame, all of it short.
  EXPECT_EQ(mem_show_count(mem) - shows, 26);
  EXPECT_GT(mem_paused_ms(mem) - paused, 0);
  EXPECT_LE(mem_paused_ms(mem) - paused, 250);
}

TEST_F(DisplayTest, OpeningFromALowerEntryClearsEveryRowTheBandLeaves) {
  data = menu_with_submenus();
  load("Main Menu", 10);
  draw_menu(&prog.menus, prog.menus.main_menu, MENU_STYLE_INACTIVE);
  prog.menus.current_index = 10;
  long shows = mem_show_count(mem);
  long paused = mem_paused_ms(mem);
  open_submenu_effect(&prog.menus);
  // From entry 10 the band climbs from row 17 to row 6, eleven rows, and what it drew on rows 17
  // to 7 must be gone. Its 36 frames have the same limit of 250 ms as the 26 from entry 0.
  for (int row = 7; row <= 17; ++row) {
    EXPECT_EQ(cells(row, 29, 24), blanks(24)) << row;
    EXPECT_EQ(attributes(row, 29, 24), same(24, C_BACKGROUND)) << row;
  }
  EXPECT_EQ(cells(6, 29, 23), same(23, '\x18'));
  EXPECT_EQ(attributes(17, 4, 21), same(21, C_BACKGROUND));
  EXPECT_EQ(mem_show_count(mem) - shows, 25 + 11);
  EXPECT_LE(mem_paused_ms(mem) - paused, 250);
}

TEST_F(DisplayTest, ClosingTheSubmenuOfEntryTenRunsTheBandDownToRow17) {
  data = menu_with_submenus();
  load("Main Menu", 10);
  open_submenu_of(10);
  // The closing draws in the title, text and background colours and has to put this one back.
  prog.screen.current_attribute = C_HIGHLIGHT;
  long shows = mem_show_count(mem);
  long paused = mem_paused_ms(mem);
  close_submenu_effect(&prog.menus);
  long frames_from_entry_10 = mem_show_count(mem) - shows;
  EXPECT_LE(mem_paused_ms(mem) - paused, 250);
  EXPECT_EQ(prog.screen.current_attribute, C_HIGHLIGHT);
  // The submenu area is background from row 4 (title row included) down,
  // except for the band left on row 17.
  for (int row = 4; row <= 18; ++row) {
    if (row == 17) continue;
    EXPECT_EQ(attributes(row, 29, 24), same(24, C_BACKGROUND)) << row;
    EXPECT_EQ(cells(row, 29, 24), blanks(24)) << row;
  }
  // The band covers columns 4 to 24 as left arrows; the box edge, then
  // background up to column 52.
  EXPECT_EQ(cells(17, 4, 21), same(21, '<'));
  EXPECT_EQ(attributes(17, 4, 21), same(21, C_M1_TITLE));
  EXPECT_EQ(cells(17, 25, 1), " ");
  // The edge comes back in the active text colour, where the opening used the inactive one: the
  // main menu is about to be the active menu again.
  EXPECT_EQ(attributes(17, 25, 1), std::string(1, C_M1_TEXT));
  EXPECT_EQ(cells(17, 26, 27), blanks(27));
  EXPECT_EQ(attributes(17, 26, 27), same(27, C_BACKGROUND));

  // From entry 0 the band has ten rows less to run down.
  reset_menu_program();
  // The colours have to be set once more after the reset, while `data` belongs to the test and is
  // written out again by load().
  use_colours(COLOURS);
  load("Main Menu", 0);
  open_submenu_of(0);
  shows = mem_show_count(mem);
  close_submenu_effect(&prog.menus);
  // The band ends on row 7 for entry 0 and on row 17 for entry 10.
  EXPECT_EQ(frames_from_entry_10 - (mem_show_count(mem) - shows), 10);
  EXPECT_EQ(cells(7, 4, 21), same(21, '<'));
}

TEST_F(DisplayTest, InExpertModeTheSubmenuDisappearsWithoutArrows) {
  prog.settings.expert_mode = true;
  data = menu_with_submenus();
  load("Main Menu", 10);
  open_submenu_of(10);
  long paused = mem_paused_ms(mem);
  mem_clear_changes(mem);
  close_submenu_effect(&prog.menus);
  EXPECT_EQ(mem_paused_ms(mem), paused);
  for (int row = 4; row <= 18; ++row) {
    EXPECT_EQ(cells(row, 29, 23), blanks(23)) << row;
    EXPECT_EQ(attributes(row, 29, 23), same(23, C_BACKGROUND)) << row;
  }
  // The main menu is not touched.
  for (int row = 1; row <= 25; ++row)
    for (int column = 1; column <= 28; ++column)
      EXPECT_FALSE(mem_changed(mem, row - 1, column - 1)) << row << "," << column;
}

TEST_F(DisplayTest, ClosingRemovesTheMonochromeLineAboveTheSubmenuOnly) {
  // Set without changing the colour table, so the background expected below is still the one from
  // COLOURS.
  prog.settings.monochrome = true;
  data = menu_with_submenus();
  load("Main Menu", 0);
  draw_menu(&prog.menus, prog.menus.main_menu, MENU_STYLE_ACTIVE);
  open_submenu_of(0);
  close_submenu_effect(&prog.menus);
  EXPECT_EQ(cells(4, 29, 24), blanks(24));
  EXPECT_EQ(attributes(4, 29, 24), same(24, C_BACKGROUND));
  EXPECT_EQ(cells(4, 3, 23), same(23, '\xDC'));
}

// ---- release_submenu_texts ----

TEST_F(DisplayTest, ReleasingTheSubmenuFreesItsNamesAndDescriptions) {
  data = menu_with_submenus();
  load("Main Menu", 0);
  ASSERT_EQ(prog.menus.submenu->count, 2);
  // Only one of the two entries gets a description, so the release also meets a null one.
  prog.menus.submenu->entries[1]->description = copy_text(&prog.data, "loaded");
  long live = mem_live_allocations(mem);
  release_submenu_texts(&prog.menus);
  EXPECT_EQ(mem_live_allocations(mem), live - 3);  // two names, one description
  for (int i = 0; i < 2; ++i) EXPECT_EQ(prog.menus.submenu->entries[i]->description, nullptr);
  // The title is the main-menu entry's name, which stays.
  EXPECT_STREQ(prog.menus.main_menu->entries[0]->name, "Entry 1");
  // Only the texts go: the entry records and the count stay in place.
  EXPECT_EQ(prog.menus.submenu->count, 2);
}

}  // namespace
