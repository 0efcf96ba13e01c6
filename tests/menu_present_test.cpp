// Frames: what the menu draws for the keys typed so far, and the work after
// them, is presented before the program waits for the next key, so nothing
// drawn is left for the wait to bring out. Each case types its keys one
// wait apart and ends when the keys run out.
#include <ostream>
#include <string>
#include <vector>

#include "menu/screen/keyboard.h"
#include "support/data_builder.h"
#include "support/menu_fixture.h"

using namespace datafile;
using namespace talvern;

namespace {

using batches = std::vector<std::vector<bios_key>>;

using namespace test_keys;

struct present_case {
  const char* name;
  batches keys;
  int minutes_passing;  // minutes the clock moves on once the keys are used up
};
void PrintTo(const present_case& c, std::ostream* out) { *out << c.name; }

// Entry 1 asks a question, entry 2 opens a submenu, entry 3 has a command
// too long to write (the refusal waits for a key).
built_data test_menu() {
  built_data data = simple_menu(3);
  data.entries[0].submit = "run \xFC" "1Name?\x80";
  data.entries[1].kind = KIND_SUBMENU;
  data.entries[1].submit.clear();
  for (int i = 1; i <= 2; ++i) {
    built_entry sub;
    sub.name = "Sub " + std::to_string(i);
    sub.description = "Sub description " + std::to_string(i);
    sub.submit = "sub " + std::to_string(i);
    data.entries[1].submenu.push_back(sub);
  }
  data.entries[2].submit = std::string(100, 'x');
  return data;
}

class PresentTest : public MenuTest, public ::testing::WithParamInterface<present_case> {};

TEST_P(PresentTest, EveryWaitFollowsAPresentedFrame) {
  const present_case& c = GetParam();
  write_data_file(test_menu());
  for (const auto& batch : c.keys) mem_add_batch(mem, batch);
  int minutes = c.minutes_passing;
  mem_set_wait_hook(mem, [&](int) {
    if (minutes == 0) return false;
    --minutes;
    mem_set_time(mem, 9, 6 + c.minutes_passing - minutes - 1);
    return true;
  });
  EXPECT_EQ(run_talvern(), MEM_RUN_STOPPED);
  mem_set_wait_hook(mem, nullptr);
  EXPECT_EQ(mem_batches_left(mem), 0) << "every key was used";
  EXPECT_EQ(minutes, 0);
  EXPECT_GE(mem_wait_count(mem), static_cast<long>(c.keys.size()) + 1);
  EXPECT_EQ(mem_unpresented_waits(mem), 0) << "a wait began with a frame that was not presented";
  EXPECT_EQ(mem_present_count(mem), mem_wait_count(mem)) << "one present right before each wait";
}

INSTANTIATE_TEST_SUITE_P(
    Keys, PresentTest,
    ::testing::Values(present_case{"FirstScreen", {}, 0},
                      present_case{"BarMoves", {DOWN, DOWN, UP}, 0},
                      present_case{"SubmenuOpenedAndClosed", {DOWN, RIGHT, DOWN, LEFT}, 0},
                      present_case{"PromptTypedErasedAndLeft",
                                   {ENTER, mem_keys_of("ab"), BACKSPACE, mem_keys_of("c"), ESCAPE},
                                   0},
                      present_case{"CommandRefused", {DOWN, DOWN, ENTER, mem_keys_of(" "), UP}, 0},
                      present_case{"ClockMinutes", {DOWN}, 2},
                      present_case{"KeysTypedAhead", {{DOWN[0], DOWN[0], UP[0], RIGHT[0]}}, 0}),
    [](const ::testing::TestParamInfo<present_case>& info) { return std::string(info.param.name); });

}  // namespace
