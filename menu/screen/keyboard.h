// Keyboard input: keys become one-byte key codes (the arrows become 11, 8,
// 12, 10) in a type-ahead buffer of 28; polls that allow idle work keep the
// clock current and run one small piece of background work each (the idle
// hook of the screen context).
#pragma once

#include <cstdint>

#include "menu/screen/screen.h"

namespace talvern {

// Key codes of the arrows.
constexpr int KEY_UP = 11;
constexpr int KEY_LEFT = 8;
constexpr int KEY_RIGHT = 12;
constexpr int KEY_DOWN = 10;
// Key codes of the keys that end a choice or a typed line.
constexpr int KEY_ENTER = 13;
constexpr int KEY_ESCAPE = 27;
// The console character that sounds the bell.
constexpr uint8_t BELL = 7;

// Takes one key from the keyboard if one waits: its key code, 0 for none
// (no key, or a key without a character code).
int translate_key();
// One poll (with_idle: refresh the clock and run the idle hook when no key
// is waiting). Returns 1 when type_ahead holds a key. With idle work
// exhausted and no key, it lets the process sleep until input or the
// clock's next minute, and nothing else wakes it.
int poll_keyboard(screen_context* screen, int with_idle);
// The oldest key code as a signed byte (128..255 come back as -128..-1), or 0.
int16_t take_key(screen_context* screen);

}  // namespace talvern
