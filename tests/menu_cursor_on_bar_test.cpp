// The cursor on the bar (--cursor-on-bar, TALVERN_CURSOR_ON_BAR=1): while
// the menu waits for a key the cursor is shown on the first character of
// the highlighted entry, at a question after the answer typed so far; by
// default it stays hidden.
#include <string>
#include <vector>

#include "support/menu_fixture.h"

using namespace test_keys;

namespace {

const char SOURCE[] =
    "CURSOR_TXT = \"Arrows move the bar.\"\n"
    "THE_TITLE = \"CURSOR TEST\"\n"
    "VERSION = \"%\"\n"
    "MENU_TITLE = \"Main Menu\"\n"
    "\"Tools\"\n\"Tools.\"\n{\n  \"List\"\n  \"Lists.\"\n  **\n  ls\n  **\n"
    "  \"Find\"\n  \"Finds.\"\n  **\n  find\n  **\n}\n"
    "\"Greeting\"\n\"Greets.\"\n**\necho $1\"Your name? \"\n**\n";

struct cursor_case {
  const char* name;
  bool option;    // --cursor-on-bar
  const char* variable;  // TALVERN_CURSOR_ON_BAR, or null
  std::vector<bios_key> keys;
  bool shown;
  int row, column;  // 0-based, where shown
};
void PrintTo(const cursor_case& c, std::ostream* out) { *out << c.name; }

class CursorOnBarTest : public MenuTest, public ::testing::WithParamInterface<cursor_case> {};

TEST_P(CursorOnBarTest, StandsWhereTheUserIs) {
  const cursor_case& c = GetParam();
  std::string output;
  ASSERT_EQ(compile_menu_source(SOURCE, &output), 0) << output;
  if (c.variable) mem_set_env(mem, "TALVERN_CURSOR_ON_BAR", c.variable);
  if (!c.keys.empty()) mem_add_batch(mem, c.keys);
  std::vector<std::string> words;
  if (c.option) words.push_back("--cursor-on-bar");
  // The run stops at the wait after the keys: the frame shown then.
  EXPECT_EQ(run_talvern(words), MEM_RUN_STOPPED);
  bool hidden = (mem_cursor_shape(mem) >> 8) & 0x20;
  EXPECT_EQ(!hidden, c.shown);
  if (!c.shown) return;
  int row = 0, column = 0;
  mem_cursor(mem, &row, &column);
  EXPECT_EQ(row, c.row);
  EXPECT_EQ(column, c.column);
}

using test_keys::DOWN;
using test_keys::ESCAPE;

INSTANTIATE_TEST_SUITE_P(
    Places, CursorOnBarTest,
    ::testing::Values(
        cursor_case{"HiddenByDefault", false, nullptr, {}, false, 0, 0},
        cursor_case{"HiddenForAnotherValue", false, "yes", DOWN, false, 0, 0},
        // Main menu box at column 3: the bar starts with a blank at 4, the name at 5.
        cursor_case{"OnTheFirstEntry", true, nullptr, {}, true, 6, 4},
        cursor_case{"FollowsTheBar", true, nullptr, DOWN, true, 7, 4},
        cursor_case{"SetByTheEnvironment", false, "1", DOWN, true, 7, 4},
        // Submenu box at column 29.
        cursor_case{"InTheSubmenu", true, nullptr, ENTER + DOWN, true, 7, 30},
        cursor_case{"BackInTheMainMenu", true, nullptr, ENTER + DOWN + std::vector<bios_key>{{SCAN_LEFT, 0}},
                    true, 6, 4},
        // "Your name? " on row 22 from column 2; the answer from column 14.
        cursor_case{"AfterTheAnswerTyped", true, nullptr, DOWN + ENTER + mem_keys_of("ab"), true, 21, 15},
        cursor_case{"BackOnTheBarAfterAQuestionGivenUp", true, nullptr, DOWN + ENTER + ESCAPE, true, 7,
                    4}),
    [](const ::testing::TestParamInfo<cursor_case>& info) { return info.param.name; });

}  // namespace
