// Keyboard input: keys become one-byte key codes (the arrows become 11, 8,
// 12, 10) in a type-ahead buffer of 28; polls that allow idle work keep the
// clock current and do one small piece of background work each.
#pragma once

#include <cstdint>

constexpr int TYPE_AHEAD_SIZE = 29;  // 28 keys and the terminator

// Key codes of the arrows.
constexpr int KEY_UP = 11;
constexpr int KEY_LEFT = 8;
constexpr int KEY_RIGHT = 12;
constexpr int KEY_DOWN = 10;
// Scan codes of the arrows.
constexpr uint8_t SCAN_UP = 0x48;
constexpr uint8_t SCAN_LEFT = 0x4B;
constexpr uint8_t SCAN_RIGHT = 0x4D;
constexpr uint8_t SCAN_DOWN = 0x50;

// The keys waiting, zero-terminated, and the count of free places (29 empty).
extern uint8_t type_ahead[TYPE_AHEAD_SIZE];
extern int type_ahead_free;
// Idle state.
constexpr int PHASE_DRAWING = 0;
constexpr int PHASE_PRELOADING = 1;
extern int idle_phase;
extern uint16_t preload_counter;

// Takes one key from the keyboard if one waits: its key code, 0 for none
// (no key, or a key without a character code).
int translate_key();
// One poll (with_idle: refresh the clock and do an idle step when no key is
// waiting). Returns 1 when type_ahead holds a key. With idle work exhausted
// and no key, it lets the process sleep until input or the next minute.
int poll_keyboard(int with_idle);
// The oldest key code as a signed byte (128..255 come back as -128..-1), or 0.
int16_t take_key();
// One unit of background work; false when there was nothing left to do.
bool idle_step();

void reset_keyboard_state();
