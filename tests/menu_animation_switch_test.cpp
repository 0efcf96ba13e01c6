// The animations left out (--no-animation, TALVERN_NO_ANIMATION=1): a
// submenu opened and closed again shows no frame of its arrows and waits
// no step, and the screen after each is the one the animated run shows.
#include <string>
#include <vector>

#include "support/menu_fixture.h"

using namespace test_keys;

namespace {

const char SOURCE[] =
    "CURSOR_TXT = \"Arrows move the bar.\"\n"
    "THE_TITLE = \"ANIMATION TEST\"\n"
    "VERSION = \"%\"\n"
    "MENU_TITLE = \"Main Menu\"\n"
    "\"Greeting\"\n\"Greets.\"\n**\necho hello\n**\n"
    "\"Tools\"\n\"Tools.\"\n{\n  \"List\"\n  \"Lists.\"\n  **\n  ls\n  **\n"
    "  \"Find\"\n  \"Finds.\"\n  **\n  find\n  **\n}\n";

struct animation_case {
  const char* name;
  std::vector<std::string> words;
  const char* variable;  // TALVERN_NO_ANIMATION, or null
  bool animated;
};
void PrintTo(const animation_case& c, std::ostream* out) { *out << c.name; }

// What a run shows: every row's bytes, and the frames and waits it took.
struct run_seen {
  std::string screen;
  long shows;
  long paused_ms;
};

class AnimationSwitchTest : public MenuTest, public ::testing::WithParamInterface<animation_case> {
 protected:
  // The menu with the keys typed, stopped at the wait after them.
  run_seen run(const std::vector<bios_key>& keys, const std::vector<std::string>& words,
               const char* variable) {
    reset_menu_program();
    if (variable) mem_set_env(mem, "TALVERN_NO_ANIMATION", variable);
    mem_add_batch(mem, keys);
    EXPECT_EQ(run_talvern(words), MEM_RUN_STOPPED);
    run_seen seen{"", mem_show_count(mem), mem_paused_ms(mem)};
    for (int row = 1; row < 25; ++row) seen.screen += mem_row_bytes(mem, row) + "\n";
    return seen;
  }
};

TEST_P(AnimationSwitchTest, OpensAndClosesWithOrWithoutItsFrames) {
  const animation_case& c = GetParam();
  std::string output;
  ASSERT_EQ(compile_menu_source(SOURCE, &output), 0) << output;
  const std::vector<bios_key> open = DOWN + ENTER;
  const std::vector<bios_key> open_and_close = DOWN + ENTER + LEFT;
  // Row 0 holds the clock; the rest is compared with a plain run's.
  run_seen plain_open = run(open, {}, nullptr);
  run_seen plain_close = run(open_and_close, {}, nullptr);
  run_seen bar = run(DOWN, c.words, c.variable);
  run_seen opened = run(open, c.words, c.variable);
  run_seen closed = run(open_and_close, c.words, c.variable);
  EXPECT_EQ(opened.screen, plain_open.screen);
  EXPECT_EQ(closed.screen, plain_close.screen);
  // The open's frames: 25 steps to the right and one up from the second
  // entry; the close's: one down and 25 to the left.
  if (c.animated) {
    EXPECT_GE(opened.shows - bar.shows, 26);
    EXPECT_GT(opened.paused_ms, bar.paused_ms);
    EXPECT_GE(closed.shows - opened.shows, 26);
    EXPECT_GT(closed.paused_ms, opened.paused_ms);
  } else {
    EXPECT_LE(opened.shows - bar.shows, 1);
    EXPECT_EQ(opened.paused_ms, bar.paused_ms);
    EXPECT_LE(closed.shows - opened.shows, 1);
    EXPECT_EQ(closed.paused_ms, opened.paused_ms);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Switches, AnimationSwitchTest,
    ::testing::Values(animation_case{"AnimatedByDefault", {}, nullptr, true},
                      animation_case{"AnimatedForAnotherValue", {}, "yes", true},
                      animation_case{"LeftOutByTheOption", {"--no-animation"}, nullptr, false},
                      animation_case{"LeftOutByTheEnvironment", {}, "1", false},
                      animation_case{"LeftOutInExpertMode", {"-x", "--no-animation"}, nullptr, false}),
    [](const ::testing::TestParamInfo<animation_case>& info) { return info.param.name; });

}  // namespace
