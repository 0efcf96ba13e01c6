// Keyboard input: the keys (platform/keys.h, decoded by the keyboard
// service) and the mouse reports go into one type-ahead buffer of 28, in
// the order they came; polls that allow idle work keep the clock current
// and run one small piece of background work each (the idle hook of the
// screen context).
#pragma once

#include <cstdint>

#include "menu/screen/screen.h"
#include "platform/keys.h"

namespace talvern {

// The console character that sounds the bell.
constexpr uint8_t BELL = 7;

// Takes one key from the keyboard if one waits: its code as the type-ahead
// buffer keeps it, 0 for none (no key, or a keystroke without a character).
uint8_t translate_key(const screen_context* screen);
// One poll: takes one key or mouse report from the keyboard into the
// type-ahead if one waits (with_idle: and refreshes the clock and runs the
// idle hook when nothing waits in the type-ahead). Returns 1 when the
// type-ahead holds a key, or with_idle a key or a mouse report. With idle
// work exhausted and nothing waiting, it presents the frame and lets the
// process sleep until input or the clock's next minute, and nothing else
// wakes it.
int poll_keyboard(screen_context* screen, int with_idle);
// The oldest key, or MENU_KEY_NONE; when the oldest in the type-ahead is a
// mouse report, it is taken instead (`mouse_taken` then says so, `mouse`
// holds it).
menu_key take_key(screen_context* screen);
// The same, and in `typed` the character beyond ASCII the key typed (its
// Unicode code point, 0 for none).
menu_key take_typed_key(screen_context* screen, char32_t* typed);
// Takes the next key, without idle work: when none is waiting, presents
// the frame and sleeps until one comes. Mouse reports that came before it
// are dropped.
menu_key wait_for_key(screen_context* screen);
// The same, with the character typed as take_typed_key gives it.
menu_key wait_for_typed_key(screen_context* screen, char32_t* typed);

}  // namespace talvern
