// The Windows console's mouse events (MOUSE_EVENT_RECORD's fields) as the
// menu takes them: the left button pressed, a double click, the wheel.
#include <gtest/gtest.h>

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

}  // namespace
