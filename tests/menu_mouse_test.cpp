// The mouse in the menu: a click moves the bar, a second click or a double
// click chooses, a click on the main menu closes an open submenu, the wheel
// moves the bar, a click elsewhere does nothing; --no-mouse and
// TALVERN_NO_MOUSE=1 ask for no reports.
#include <string>
#include <vector>

#include "support/menu_fixture.h"

using namespace test_keys;

namespace {

const char SOURCE[] =
    "CURSOR_TXT = \"Arrows move the bar.\"\n"
    "THE_TITLE = \"MOUSE TEST\"\n"
    "VERSION = \"%\"\n"
    "MENU_TITLE = \"Main Menu\"\n"
    "\"Tools\"\n\"Tools.\"\n{\n  \"List\"\n  \"Lists.\"\n  **\n  ls\n  **\n"
    "  \"Find\"\n  \"Finds.\"\n  **\n  find\n  **\n}\n"
    "\"Greeting\"\n\"Greets.\"\n**\necho hello\n**\n"
    "\"Third\"\n\"Third.\"\n**\necho third\n**\n";

// 0-based cells: main-menu entry i on row 6 + i, its bar from column 3
// to 23; submenu entry i on the same row, its bar from column 29 to 49.
bios_key click(int row, int column) { return mem_mouse_key(mouse_action::press, row, column); }
const bios_key WHEEL_DOWN = mem_mouse_key(mouse_action::wheel_down, 12, 40);
const bios_key WHEEL_UP = mem_mouse_key(mouse_action::wheel_up, 12, 40);

struct mouse_case {
  const char* name;
  std::vector<bios_key> keys;
  int level;  // where the menu then stands
  int index;
  int exit_code;  // MEM_RUN_STOPPED: still in the menu
};
void PrintTo(const mouse_case& c, std::ostream* out) { *out << c.name; }

class MouseTest : public MenuTest, public ::testing::WithParamInterface<mouse_case> {
 protected:
  void SetUp() override {
    MenuTest::SetUp();
    std::string output;
    ASSERT_EQ(compile_menu_source(SOURCE, &output), 0) << output;
  }
};

TEST_P(MouseTest, ActsOnTheMenu) {
  const mouse_case& c = GetParam();
  mem_add_batch(mem, c.keys);
  EXPECT_EQ(run_talvern(), c.exit_code);
  if (c.exit_code == 0) {
    // The main-menu entry at `index` was chosen: its command is written.
    const char* const COMMANDS[] = {nullptr, "echo hello", "echo third"};
    ASSERT_EQ(c.level, 1);
    EXPECT_EQ(read_file("MENUSUB1.BAT"), batch_with(COMMANDS[c.index]));
    return;
  }
  if (c.exit_code != MEM_RUN_STOPPED) return;
  EXPECT_EQ(prog.menus.current_level, c.level);
  EXPECT_EQ(prog.menus.current_index, c.index);
}

INSTANTIATE_TEST_SUITE_P(
    Clicks, MouseTest,
    ::testing::Values(
        mouse_case{"ClickMovesTheBar", {click(8, 10)}, 1, 2, MEM_RUN_STOPPED},
        mouse_case{"ClickOnTheBarsLastCell", {click(7, 23)}, 1, 1, MEM_RUN_STOPPED},
        mouse_case{"ClickBesideTheBar", {click(7, 2)}, 1, 0, MEM_RUN_STOPPED},
        mouse_case{"ClickRightOfTheBar", {click(7, 24)}, 1, 0, MEM_RUN_STOPPED},
        mouse_case{"ClickBelowTheEntries", {click(9, 10)}, 1, 0, MEM_RUN_STOPPED},
        mouse_case{"ClickOnTheTitle", {click(4, 10)}, 1, 0, MEM_RUN_STOPPED},
        mouse_case{"LetGoDoesNothing", {mem_mouse_key(mouse_action::release, 8, 10)}, 1, 0,
                   MEM_RUN_STOPPED},
        mouse_case{"SecondClickOpensTheSubmenu", {click(6, 10)}, 2, 0, MEM_RUN_STOPPED},
        mouse_case{"SecondClickChooses", {click(7, 10), click(7, 10)}, 1, 1, 0},
        mouse_case{"DoubleClickChooses", {mem_mouse_key(mouse_action::double_press, 8, 10)}, 1, 2, 0},
        mouse_case{"ClickInTheSubmenu", {click(6, 10), click(7, 35)}, 2, 1, MEM_RUN_STOPPED},
        mouse_case{"MainMenuClickClosesTheSubmenu", {click(6, 10), click(8, 10)}, 1, 2,
                   MEM_RUN_STOPPED},
        mouse_case{"ClickOnTheSubmenusOwnEntryClosesIt", {click(6, 10), click(6, 10)}, 1, 0,
                   MEM_RUN_STOPPED},
        mouse_case{"WheelDown", {WHEEL_DOWN, WHEEL_DOWN}, 1, 2, MEM_RUN_STOPPED},
        mouse_case{"WheelStopsAtTheEnd", {WHEEL_DOWN, WHEEL_DOWN, WHEEL_DOWN}, 1, 2, MEM_RUN_STOPPED},
        mouse_case{"WheelUp", {WHEEL_DOWN, WHEEL_DOWN, WHEEL_UP}, 1, 1, MEM_RUN_STOPPED},
        mouse_case{"KeysStillWork", {click(8, 10), {SCAN_UP, 0}}, 1, 1, MEM_RUN_STOPPED},
        // Keys and reports of one read are taken in the order they came.
        mouse_case{"KeyClickKeyInTheirOrder", DOWN + std::vector<bios_key>{click(8, 10)} + UP, 1, 1,
                   MEM_RUN_STOPPED},
        mouse_case{"ClickKeyClickInTheirOrder",
                   std::vector<bios_key>{click(8, 10)} + UP + std::vector<bios_key>{click(8, 10)}, 1,
                   2, MEM_RUN_STOPPED},
        mouse_case{"ClicksBetweenKeysThatChoose",
                   DOWN + std::vector<bios_key>{click(8, 10), click(8, 10)}, 1, 2, 0}),
    [](const ::testing::TestParamInfo<mouse_case>& info) { return info.param.name; });

TEST_F(MouseTest, ReportsAskedForUnlessTheUserSaysNo) {
  struct want_case {
    const char* word;      // on the command line, or null
    const char* variable;  // TALVERN_NO_MOUSE, or null
    bool wanted;
  };
  for (const want_case& c : {want_case{nullptr, nullptr, true}, want_case{"--no-mouse", nullptr, false},
                             want_case{nullptr, "1", false}, want_case{nullptr, "0", true}}) {
    reset_menu_program();
    if (c.variable) mem_set_env(mem, "TALVERN_NO_MOUSE", c.variable);
    std::vector<std::string> words;
    if (c.word) words.push_back(c.word);
    EXPECT_EQ(run_talvern(words), MEM_RUN_STOPPED);
    EXPECT_EQ(mem_mouse_wanted(mem), c.wanted) << (c.word ? c.word : "") << (c.variable ? c.variable : "");
  }
}

}  // namespace
