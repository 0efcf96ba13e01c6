// The Windows console's mouse events (MOUSE_EVENT_RECORD's fields) as the
// menu takes them: the left button pressed, a double click, the wheel.
#include <gtest/gtest.h>

#include <vector>

#include "platform/win32/console_parts.h"

namespace {

// Each table row pairs one console mouse event with the action expected of decode_console_mouse,
// and the parameterized test runs once per row. The row's name labels the test and its failure
// output.
struct console_mouse_case {
  const char* name;
  console_mouse_event event;
  mouse_action action;
};
// GoogleTest finds this overload by argument-dependent lookup, so it must stay in the struct's
// namespace; without it a failing case prints as raw bytes.
void PrintTo(const console_mouse_case& c, std::ostream* out) { *out << c.name; }

class ConsoleMouseTable : public ::testing::TestWithParam<console_mouse_case> {};

TEST_P(ConsoleMouseTable, GivesTheActionInItsCell) {
  const console_mouse_case& c = GetParam();
  mouse_report report = decode_console_mouse(c.event);
  EXPECT_EQ(report.action, c.action);
  // The position must come through even when the action is none. Row and column differ in each
  // case, so swapping them fails.
  EXPECT_EQ(report.row, c.event.row);
  EXPECT_EQ(report.column, c.event.column);
}

constexpr uint32_t RIGHT_BUTTON = 0x0002;
constexpr uint32_t WHEEL_AWAY = 120u << 16;
// The wheel amount is a signed 16-bit value in the high word: -120 becomes 0xFF88, then
// 0xFF880000. Widening to uint32_t before the shift keeps it out of int's sign bit.
constexpr uint32_t WHEEL_TOWARDS = static_cast<uint32_t>(static_cast<uint16_t>(-120)) << 16;

// SidewaysWheel reuses WheelAway's amount, so only the event flag tells them apart. Case names
// become test names, so they must be unique and without spaces.
INSTANTIATE_TEST_SUITE_P(
    Events, ConsoleMouseTable,
    ::testing::Values(
        console_mouse_case{"LeftPressed", {CONSOLE_LEFT_BUTTON, 0, 9, 8}, mouse_action::press},
        console_mouse_case{"LeftAndRightPressed", {CONSOLE_LEFT_BUTTON | RIGHT_BUTTON, 0, 9, 8},
                           mouse_action::press},
        console_mouse_case{"DoubleClick", {CONSOLE_LEFT_BUTTON, CONSOLE_DOUBLE_CLICK, 9, 8},
                           mouse_action::double_press},
        console_mouse_case{"LetGo", {0, 0, 9, 8}, mouse_action::none},
        console_mouse_case{"RightPressed", {RIGHT_BUTTON, 0, 9, 8}, mouse_action::none},
        console_mouse_case{"MovedWithTheButton", {CONSOLE_LEFT_BUTTON, CONSOLE_MOUSE_MOVED, 9, 8},
                           mouse_action::none},
        console_mouse_case{"WheelAway", {WHEEL_AWAY, CONSOLE_MOUSE_WHEELED, 40, 12},
                           mouse_action::wheel_up},
        console_mouse_case{"WheelTowards", {WHEEL_TOWARDS, CONSOLE_MOUSE_WHEELED, 40, 12},
                           mouse_action::wheel_down},
        console_mouse_case{"SidewaysWheel", {WHEEL_AWAY, CONSOLE_MOUSE_HWHEELED, 40, 12},
                           mouse_action::none}),
    [](const ::testing::TestParamInfo<console_mouse_case>& info) { return info.param.name; });

// A run of console events, as one read gives them, into the keys of the
// queue: keys and mouse reports stay in the order the events came.
console_input_event key_down(uint16_t virtual_key, uint16_t scan, uint16_t character,
                             uint16_t repeat = 1) {
  console_input_event event{};
  event.kind = console_event_kind::key;
  event.key = {true, repeat, virtual_key, scan, character, 0};
  return event;
}
console_input_event mouse_event(uint32_t buttons, uint32_t flags, int16_t column, int16_t row) {
  console_input_event event{};
  event.kind = console_event_kind::mouse;
  event.mouse = {buttons, flags, column, row};
  return event;
}
const console_input_event DOWN = key_down(0x28, 0x50, 0);
const console_input_event UP = key_down(0x26, 0x48, 0);
const console_input_event PRESS = mouse_event(CONSOLE_LEFT_BUTTON, 0, 10, 8);
const console_input_event LET_GO = mouse_event(0, 0, 10, 8);
const console_input_event FOCUS = console_input_event{};  // another kind of event

struct event_run_case {
  const char* name;
  std::vector<console_input_event> events;
  std::vector<uint8_t> scans;  // of the keys in their order
};
void PrintTo(const event_run_case& c, std::ostream* out) { *out << c.name; }

class ConsoleEventRuns : public ::testing::TestWithParam<event_run_case> {};

TEST_P(ConsoleEventRuns, GiveTheKeysInTheOrderOfTheEvents) {
  const event_run_case& c = GetParam();
  bios_key keys[16] = {};
  int count = decode_console_events(c.events.data(), static_cast<int>(c.events.size()), keys, 16);
  std::vector<uint8_t> scans;
  for (int i = 0; i < count; ++i) scans.push_back(keys[i].scan);
  EXPECT_EQ(scans, c.scans);
  for (int i = 0; i < count; ++i) {
    if (keys[i].scan != SCAN_MOUSE) continue;
    EXPECT_EQ(keys[i].mouse.action, mouse_action::press) << i;
    EXPECT_EQ(keys[i].mouse.row, 8) << i;
    EXPECT_EQ(keys[i].mouse.column, 10) << i;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Reads, ConsoleEventRuns,
    ::testing::Values(
        event_run_case{"DownClickUp", {DOWN, PRESS, UP}, {SCAN_DOWN, SCAN_MOUSE, SCAN_UP}},
        event_run_case{"ClickDownClick", {PRESS, DOWN, PRESS}, {SCAN_MOUSE, SCAN_DOWN, SCAN_MOUSE}},
        event_run_case{"LettingGoAndOtherEventsGiveNothing", {PRESS, LET_GO, FOCUS, UP},
                       {SCAN_MOUSE, SCAN_UP}},
        event_run_case{"ARepeatedKeyBetweenClicks", {PRESS, key_down(0x28, 0x50, 0, 3), PRESS},
                       {SCAN_MOUSE, SCAN_DOWN, SCAN_DOWN, SCAN_DOWN, SCAN_MOUSE}}),
    [](const ::testing::TestParamInfo<event_run_case>& info) { return info.param.name; });

TEST(ConsoleEventRunTest, KeysBeyondTheRoomAreDropped) {
  const console_input_event events[] = {DOWN, key_down(0x26, 0x48, 0, 3), PRESS};
  bios_key keys[3] = {};
  EXPECT_EQ(decode_console_events(events, 3, keys, 3), 3);
  EXPECT_EQ(keys[0].scan, SCAN_DOWN);
  EXPECT_EQ(keys[1].scan, SCAN_UP);
  EXPECT_EQ(keys[2].scan, SCAN_UP);
  EXPECT_EQ(decode_console_events(events, 3, keys, 0), 0);
}

}  // namespace
