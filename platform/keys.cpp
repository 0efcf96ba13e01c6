/*
 * Turns a keystroke's scan code and character into an input event, and that event into the menu's
 * one-byte key. The scan code table names the key first. Then the four arrows are matched against
 * a second table, and whatever is left falls back to the character byte. The two keystroke
 * functions at the end run both steps in one call.
 */
#include "platform/keys.h"

namespace {

// Every named key once: no two of them may share a code.
constexpr menu_key NAMED_KEYS[] = {
    MENU_KEY_CTRL_D, MENU_KEY_CTRL_E, MENU_KEY_BACK,   MENU_KEY_DOWN,   MENU_KEY_UP,  MENU_KEY_RIGHT,
    MENU_KEY_ENTER,  MENU_KEY_CTRL_S, MENU_KEY_CTRL_X, MENU_KEY_ESCAPE, MENU_KEY_DEL,
};

// Runs at compile time. Each entry meets itself once in the inner loop, so a count of 2 means that
// another entry has the same code.
constexpr bool named_keys_distinct() {
  for (menu_key a : NAMED_KEYS) {
    if (a == MENU_KEY_NONE) return false;
    int same = 0;
    for (menu_key b : NAMED_KEYS) same += a == b;
    if (same != 1) return false;
  }
  return true;
}
static_assert(named_keys_distinct(), "two named keys share a code");

// The named keys by scan code.
struct scan_name {
  uint8_t scan;
  named_key key;
};
constexpr scan_name SCAN_NAMES[] = {
    {SCAN_ESCAPE, named_key::escape},
    {SCAN_BACKSPACE, named_key::backspace},
    {SCAN_TAB, named_key::tab},
    {SCAN_ENTER, named_key::enter},
    {SCAN_F1, named_key::f1},
    {SCAN_F1 + 1, named_key::f2},
    {SCAN_F1 + 2, named_key::f3},
    {SCAN_F1 + 3, named_key::f4},
    {SCAN_F1 + 4, named_key::f5},
    {SCAN_F1 + 5, named_key::f6},
    {SCAN_F1 + 6, named_key::f7},
    {SCAN_F1 + 7, named_key::f8},
    {SCAN_F1 + 8, named_key::f9},
    {SCAN_F10, named_key::f10},
    {SCAN_HOME, named_key::home},
    {SCAN_UP, named_key::up},
    {SCAN_PAGE_UP, named_key::page_up},
    {SCAN_LEFT, named_key::left},
    {SCAN_KEYPAD_CENTRE, named_key::keypad_centre},
    {SCAN_RIGHT, named_key::right},
    {SCAN_END, named_key::end},
    {SCAN_DOWN, named_key::down},
    {SCAN_PAGE_DOWN, named_key::page_down},
    {SCAN_INSERT, named_key::insert},
    {SCAN_DELETE, named_key::delete_key},
};

// A scan code without a row, such as 0 or SCAN_OTHER, gives none, which makes the event a plain
// character.
named_key key_of_scan(uint8_t scan) {
  for (const scan_name& row : SCAN_NAMES)
    if (row.scan == scan) return row.key;
  return named_key::none;
}

// The named keys that the menu takes as keys of its own, each with the
// digit that the keypad gives instead with Num Lock on: every other event
// is the character it types.
struct menu_key_row {
  named_key key;
  menu_key menu;
  uint8_t keypad_digit;
};
constexpr menu_key_row MENU_KEYS[] = {
    {named_key::up, MENU_KEY_UP, '8'},
    {named_key::left, MENU_KEY_BACK, '4'},
    {named_key::right, MENU_KEY_RIGHT, '6'},
    {named_key::down, MENU_KEY_DOWN, '2'},
};

}  // namespace

input_event event_of_keystroke(uint8_t scan, uint8_t character, char32_t typed,
                               const mouse_report& mouse) {
  input_event event{};
  if (scan == SCAN_MOUSE) {
    event.kind = input_kind::mouse;
    event.mouse = mouse;
    return event;
  }
  event.key = key_of_scan(scan);
  event.kind = event.key != named_key::none ? input_kind::key : input_kind::character;
  event.character = character;
  event.code_point = typed;
  return event;
}

menu_key menu_key_of_event(const input_event& event) {
  if (event.kind != input_kind::key && event.kind != input_kind::character) return MENU_KEY_NONE;
  // The digit test tells an arrow from the keypad with Num Lock on: scan 0x48 with character 0
  // gives MENU_KEY_UP, but with '8' the row is passed over and the key is the character '8'.
  for (const menu_key_row& row : MENU_KEYS)
    if (event.key == row.key && event.character != row.keypad_digit) return row.menu;
  menu_key key = menu_key_of_code(event.character);
  // Only a character byte of 0 gets here as MENU_KEY_NONE, so a code point of 0x20AC without a
  // byte becomes MENU_KEY_OTHER_CHARACTER.
  if (key == MENU_KEY_NONE && event.code_point >= 0x80) return MENU_KEY_OTHER_CHARACTER;
  return key;
}

menu_key key_of_keystroke(uint8_t scan, uint8_t character) {
  return menu_key_of_event(event_of_keystroke(scan, character, 0, mouse_report{}));
}

menu_key key_of_typed_keystroke(uint8_t scan, uint8_t character, char32_t typed) {
  return menu_key_of_event(event_of_keystroke(scan, character, typed, mouse_report{}));
}
