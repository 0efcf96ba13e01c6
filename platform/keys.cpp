/*
 * Turns a keystroke's scan code and character into a single menu key: the scan code picks out the
 * arrows first, and a typed character left without a key is caught last.
 */
#include "platform/keys.h"

namespace {

// Every named key once: no two of them may share a code.
constexpr menu_key NAMED_KEYS[] = {
    MENU_KEY_CTRL_D, MENU_KEY_CTRL_E, MENU_KEY_BACK,   MENU_KEY_DOWN,   MENU_KEY_UP,  MENU_KEY_RIGHT,
    MENU_KEY_ENTER,  MENU_KEY_CTRL_S, MENU_KEY_CTRL_X, MENU_KEY_ESCAPE, MENU_KEY_DEL,
};

constexpr bool named_keys_distinct() {
  for (menu_key a : NAMED_KEYS) {
    if (a == MENU_KEY_NONE) return false;
    int same = 0;
    // The count includes the key itself, so 1 means no duplicate.
    for (menu_key b : NAMED_KEYS) same += a == b;
    if (same != 1) return false;
  }
  return true;
}
static_assert(named_keys_distinct(), "two named keys share a code");

// An arrow's key, or its digit when the keypad gives one.
menu_key arrow(uint8_t character, char digit, menu_key key) {
  // Scan 0x48 with character '8' gives the digit, with character 0 MENU_KEY_UP.
  return character == digit ? menu_key_of_code(character) : key;
}

}  // namespace

menu_key key_of_keystroke(uint8_t scan, uint8_t character) {
  switch (scan) {
    case SCAN_UP: return arrow(character, '8', MENU_KEY_UP);
    case SCAN_LEFT: return arrow(character, '4', MENU_KEY_BACK);
    case SCAN_RIGHT: return arrow(character, '6', MENU_KEY_RIGHT);
    case SCAN_DOWN: return arrow(character, '2', MENU_KEY_DOWN);
    default: return menu_key_of_code(character);
  }
}

menu_key key_of_typed_keystroke(uint8_t scan, uint8_t character, char32_t typed) {
  menu_key key = key_of_keystroke(scan, character);
  // Only a keystroke left without a key is replaced; a character with a code page byte keeps that
  // byte as its key.
  if (key == MENU_KEY_NONE && typed >= 0x80) return MENU_KEY_OTHER_CHARACTER;
  return key;
}
