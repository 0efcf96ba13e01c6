// Console key events into the keys of the PC keyboard service.
#include <gtest/gtest.h>

#include "platform/cp437.h"
#include "platform/win32/console_parts.h"

namespace {

constexpr uint32_t ALT = CONSOLE_LEFT_ALT;
constexpr uint32_t CTRL = CONSOLE_LEFT_CTRL;
constexpr uint32_t SHIFT = CONSOLE_SHIFT;
constexpr uint32_t ALT_GRAPH = CONSOLE_RIGHT_ALT | CONSOLE_LEFT_CTRL;
constexpr uint32_t GREY = CONSOLE_ENHANCED_KEY;

struct key_case {
  const char* what;
  console_key_event event;
  int times;  // 0: no key
  uint8_t scan;
  uint8_t character;
};

console_key_event press(uint16_t vk, uint16_t scan, uint16_t character, uint32_t keys = 0,
                        uint16_t repeat = 1) {
  return {true, repeat, vk, scan, character, keys};
}
console_key_event release(uint16_t vk, uint16_t scan, uint16_t character) {
  return {false, 1, vk, scan, character, 0};
}

const key_case CASES[] = {
    // What the console gives for the keys the menu acts on.
    {"Down", press(0x28, 0x50, 0, GREY), 1, SCAN_DOWN, 0},
    {"Up", press(0x26, 0x48, 0, GREY), 1, SCAN_UP, 0},
    {"Left", press(0x25, 0x4B, 0, GREY), 1, SCAN_LEFT, 0},
    {"Right", press(0x27, 0x4D, 0, GREY), 1, SCAN_RIGHT, 0},
    {"a", press(0x41, 0x1E, 'a'), 1, 0x1E, 'a'},
    {"Shift+A", press(0x41, 0x1E, 'A', SHIFT), 1, 0x1E, 'A'},
    {"Enter", press(0x0D, 0x1C, 13), 1, SCAN_ENTER, 13},
    {"Backspace", press(0x08, 0x0E, 8), 1, SCAN_BACKSPACE, 8},
    {"Tab", press(0x09, 0x0F, 9), 1, SCAN_TAB, 9},
    {"Shift+Tab", press(0x09, 0x0F, 9, SHIFT), 1, SCAN_TAB, 0},
    // Escape with no character (as wine delivers it), with one, and by its
    // virtual key alone.
    {"Escape without a character", press(0x1B, 0x01, 0), 1, SCAN_ESCAPE, 27},
    {"Escape with its character", press(0x1B, 0x01, 27), 1, SCAN_ESCAPE, 27},
    {"Escape by virtual key", press(0x1B, 0, 0), 1, SCAN_ESCAPE, 27},
    {"Alt+Escape", press(0x1B, 0x01, 0, ALT), 1, SCAN_ESCAPE, 0},
    // Keys held down.
    {"a three times", press(0x41, 0x1E, 'a', 0, 3), 3, 0x1E, 'a'},
    {"a with repeat count 0", press(0x41, 0x1E, 'a', 0, 0), 1, 0x1E, 'a'},
    // Keys that are no key.
    {"a released", release(0x41, 0x1E, 'a'), 0, 0, 0},
    {"Shift", press(0x10, 0x2A, 0, SHIFT), 0, 0, 0},
    {"right Ctrl", press(0xA3, 0x1D, 0, CONSOLE_RIGHT_CTRL), 0, 0, 0},
    {"Ctrl by scan code", press(0, 0x1D, 0, CTRL), 0, 0, 0},
    {"Alt", press(0x12, 0x38, 0, ALT), 0, 0, 0},
    {"Caps Lock", press(0x14, 0x3A, 0), 0, 0, 0},
    {"Num Lock", press(0x90, 0x45, 0), 0, 0, 0},
    {"Windows key", press(0x5B, 0x5B, 0, GREY), 0, 0, 0},
    {"Ctrl-Break", press(0x03, 0x46, 0, CTRL | GREY), 0, 0, 0},
    {"nothing at all", press(0, 0, 0), 0, 0, 0},
    // Function and cursor block keys.
    {"F1", press(0x70, 0x3B, 0), 1, 0x3B, 0},
    {"F10", press(0x79, 0x44, 0), 1, 0x44, 0},
    {"Shift+F1", press(0x70, 0x3B, 0, SHIFT), 1, 0x54, 0},
    {"Ctrl+F1", press(0x70, 0x3B, 0, CTRL), 1, 0x5E, 0},
    {"Alt+F1", press(0x70, 0x3B, 0, ALT), 1, 0x68, 0},
    {"F11", press(0x7A, 0x57, 0), 1, 0x85, 0},
    {"Ctrl+F12", press(0x7B, 0x58, 0, CTRL), 1, 0x8A, 0},
    {"F2 by virtual key", press(0x71, 0, 0), 1, 0x3C, 0},
    {"Home", press(0x24, 0x47, 0, GREY), 1, SCAN_HOME, 0},
    {"End", press(0x23, 0x4F, 0, GREY), 1, SCAN_END, 0},
    {"Page Up", press(0x21, 0x49, 0, GREY), 1, SCAN_PAGE_UP, 0},
    {"Page Down", press(0x22, 0x51, 0, GREY), 1, SCAN_PAGE_DOWN, 0},
    {"Insert", press(0x2D, 0x52, 0, GREY), 1, SCAN_INSERT, 0},
    {"Delete", press(0x2E, 0x53, 0, GREY), 1, SCAN_DELETE, 0},
    {"Down by virtual key", press(0x28, 0, 0, GREY), 1, SCAN_DOWN, 0},
    {"Shift+Down", press(0x28, 0x50, 0, SHIFT | GREY), 1, SCAN_DOWN, 0},
    {"Ctrl+Left", press(0x25, 0x4B, 0, CTRL | GREY), 1, 0x73, 0},
    {"Ctrl+Right", press(0x27, 0x4D, 0, CTRL | GREY), 1, 0x74, 0},
    {"Ctrl+Up", press(0x26, 0x48, 0, CTRL | GREY), 1, 0x8D, 0},
    {"Ctrl+Down", press(0x28, 0x50, 0, CTRL | GREY), 1, 0x91, 0},
    {"Ctrl+Home", press(0x24, 0x47, 0, CTRL | GREY), 1, 0x77, 0},
    {"Alt+Up", press(0x26, 0x48, 0, ALT | GREY), 1, 0x98, 0},
    {"Alt+Down", press(0x28, 0x50, 0, ALT | GREY), 1, 0xA0, 0},
    {"Alt+Left", press(0x25, 0x4B, 0, ALT | GREY), 1, 0x9B, 0},
    {"Alt+Right", press(0x27, 0x4D, 0, ALT | GREY), 1, 0x9D, 0},
    // The keypad with Num Lock on gives digits with the cursor keys' codes.
    {"keypad 8", press(0x68, 0x48, '8'), 1, SCAN_UP, '8'},
    {"keypad 2", press(0x62, 0x50, '2'), 1, SCAN_DOWN, '2'},
    // Alt and Ctrl with the typing keys.
    {"Alt+a", press(0x41, 0x1E, 'a', ALT), 1, 0x1E, 0},
    {"Alt+1", press(0x31, 0x02, '1', ALT), 1, 0x78, 0},
    {"Alt+=", press(0xBB, 0x0D, '=', ALT), 1, 0x83, 0},
    {"AltGr+q gives @", press(0x51, 0x10, '@', ALT_GRAPH), 1, 0x10, '@'},
    {"Ctrl+C", press(0x43, 0x2E, 3, CTRL), 1, 0x2E, 3},
    {"Ctrl+A", press(0x41, 0x1E, 1, CTRL), 1, 0x1E, 1},
    {"Ctrl+2", press(0x32, 0x03, 0, CTRL), 1, 0x03, 0},
    // Characters above ASCII: their code page byte, or none.
    {"e acute", press(0, 0x12, 0x00E9), 1, 0x12, 0x82},
    {"pound sign", press(0, 0x04, 0x00A3), 1, 0x04, 0x9C},
    {"euro sign", press(0, 0x12, 0x20AC), 1, SCAN_OTHER, 0},
    {"first half of a pair", press(0, 0, 0xD83D), 1, SCAN_OTHER, 0},
    {"second half of a pair", press(0, 0, 0xDE00), 0, 0, 0},
    // Alt with keypad digits composes a character that comes with Alt's release.
    {"Alt released with a character", release(0x12, 0x38, 0x00E9), 1, 0, 0x82},
    {"Alt released with 65", release(0x12, 0x38, 'A'), 1, 0, 'A'},
    {"Alt released alone", release(0x12, 0x38, 0), 0, 0, 0},
};

TEST(ConsoleKeys, EventsGiveThePcKeys) {
  for (const key_case& c : CASES) {
    bios_key key{0xAA, 0xAA};
    int times = decode_console_key(c.event, &key);
    EXPECT_EQ(times, c.times) << c.what;
    if (c.times == 0 || times == 0) continue;
    EXPECT_EQ(key.scan, c.scan) << c.what;
    EXPECT_EQ(key.character, c.character) << c.what;
  }
}

bool is_arrow_scan(uint8_t scan) {
  return scan == SCAN_UP || scan == SCAN_DOWN || scan == SCAN_LEFT || scan == SCAN_RIGHT;
}

// The menu takes a key with an arrow's scan code for that arrow unless its
// character is the keypad digit: with Ctrl or Alt held, no cursor key may
// come out as an arrow.
TEST(ConsoleKeys, CtrlAndAltNeverMakeAnArrow) {
  const uint16_t cursor_keys[][2] = {{0x26, 0x48}, {0x28, 0x50}, {0x25, 0x4B}, {0x27, 0x4D},
                                     {0x24, 0x47}, {0x23, 0x4F}, {0x21, 0x49}, {0x22, 0x51}};
  for (uint32_t held : {CTRL, ALT, CTRL | SHIFT, ALT | SHIFT}) {
    for (const auto& k : cursor_keys) {
      bios_key key{0, 0};
      ASSERT_EQ(decode_console_key(press(k[0], k[1], 0, held | GREY), &key), 1);
      EXPECT_FALSE(is_arrow_scan(key.scan)) << std::hex << k[1] << " with " << held;
      EXPECT_EQ(key.character, 0);
    }
  }
}

// Every glyph of the code page typed as its Unicode character comes back
// as its byte.
TEST(ConsoleKeys, EveryCodePageCharacterComesBackAsItsByte) {
  for (int byte = 0x80; byte <= 0xFF; ++byte) {
    uint16_t unit = static_cast<uint16_t>(cp437_glyph(static_cast<uint8_t>(byte)));
    bios_key key{0, 0};
    ASSERT_EQ(decode_console_key(press(0, 0x20, unit), &key), 1);
    EXPECT_EQ(key.character, byte);
    EXPECT_EQ(key.scan, 0x20);
  }
}

}  // namespace
