// The keys as the menu knows them. The keyboard service decodes every
// keystroke once, in the backend, into a key: the character it types, or for
// the four arrows a control code of their own. An arrow and its control code
// are one key from there on (Left arrow, Backspace and Ctrl-H all give the
// same key), and a keystroke without a character (a function key, Home,
// Alt with a letter) gives no key at all.
//
// A key is one byte. Taken as a number it is a signed byte, so that the
// codes 128 to 255 (code page characters typed with Alt and the keypad) come
// out as -128 to -1 and never equal a printable or a control character.
#pragma once

#include <cstdint>

// The named keys, each with the keys of the keyboard that give it. Every
// other key is the character it types.
enum menu_key : int8_t {
  MENU_KEY_NONE = 0,
  MENU_KEY_CTRL_D = 4,
  MENU_KEY_CTRL_E = 5,
  MENU_KEY_BACK = 8,    // Left arrow, Backspace, Ctrl-H
  MENU_KEY_DOWN = 10,   // Down arrow, Ctrl-J
  MENU_KEY_UP = 11,     // Up arrow, Ctrl-K
  MENU_KEY_RIGHT = 12,  // Right arrow, Ctrl-L
  MENU_KEY_ENTER = 13,  // Enter, Ctrl-M
  MENU_KEY_CTRL_S = 19,
  MENU_KEY_CTRL_U = 21,
  MENU_KEY_CTRL_W = 23,
  MENU_KEY_CTRL_X = 24,
  MENU_KEY_ESCAPE = 27,
  MENU_KEY_OTHER_CHARACTER = 31,  // a character the code page has no glyph for, Ctrl-_
  MENU_KEY_DEL = 127,  // Ctrl-Backspace
};

// The key of a byte code (the key's code as the type-ahead buffer keeps it)
// and back.
constexpr menu_key menu_key_of_code(uint8_t code) {
  return static_cast<menu_key>(static_cast<int8_t>(code));
}
constexpr uint8_t code_of_key(menu_key key) { return static_cast<uint8_t>(key); }

// Scan codes as the keyboard service reports them (bios_key, platform.h).
constexpr uint8_t SCAN_ESCAPE = 0x01;
constexpr uint8_t SCAN_BACKSPACE = 0x0E;
constexpr uint8_t SCAN_TAB = 0x0F;
constexpr uint8_t SCAN_ENTER = 0x1C;
constexpr uint8_t SCAN_F1 = 0x3B;
constexpr uint8_t SCAN_F10 = 0x44;
constexpr uint8_t SCAN_HOME = 0x47;
constexpr uint8_t SCAN_UP = 0x48;
constexpr uint8_t SCAN_PAGE_UP = 0x49;
constexpr uint8_t SCAN_LEFT = 0x4B;
constexpr uint8_t SCAN_KEYPAD_CENTRE = 0x4C;
constexpr uint8_t SCAN_RIGHT = 0x4D;
constexpr uint8_t SCAN_END = 0x4F;
constexpr uint8_t SCAN_DOWN = 0x50;
constexpr uint8_t SCAN_PAGE_DOWN = 0x51;
constexpr uint8_t SCAN_INSERT = 0x52;
constexpr uint8_t SCAN_DELETE = 0x53;
// A report of the mouse (bios_key::mouse says what it did), no key.
constexpr uint8_t SCAN_MOUSE = 0xFE;
// A key the PC keyboard has no code of its own for (a mouse button, a
// shifted cursor key of a terminal, a character outside the code page).
constexpr uint8_t SCAN_OTHER = 0xFF;

// What the mouse did: the left button pressed, pressed again at once (a
// double click, where the console says so) or let go, the wheel turned;
// anything else (the other buttons, a move) is none.
enum class mouse_action : uint8_t { none, press, double_press, release, wheel_up, wheel_down };
// A mouse report: what the mouse did and in which cell, 0-based (of the
// terminal or console as the backend decodes it, of the screen once it is
// taken).
struct mouse_report {
  mouse_action action;
  int row;
  int column;
};

// ---- Input events ----

// The keys of the keyboard that have a name (and no character of their
// own, or one besides their name: Enter, Escape, Backspace, Tab).
enum class named_key : uint8_t {
  none,
  escape,
  backspace,
  tab,
  enter,
  f1,
  f2,
  f3,
  f4,
  f5,
  f6,
  f7,
  f8,
  f9,
  f10,
  home,
  up,
  page_up,
  left,
  keypad_centre,
  right,
  end,
  down,
  page_down,
  insert,
  delete_key,
};

// What came from the keyboard or the mouse: a named key (with the
// character it types besides, if any), a character typed (its code page
// byte, 0 when the code page has none, and its code point where the host
// says), or a mouse report.
enum class input_kind : uint8_t { none, key, character, mouse };
struct input_event {
  input_kind kind;
  named_key key;        // kind key
  uint8_t character;    // kind key or character: the code page byte typed, or 0
  char32_t code_point;  // kind character: beyond ASCII, what was typed; else 0
  mouse_report mouse;   // kind mouse: in cells of the screen, 0-based
};

// The event of a keystroke as the PC keyboard reports it (scan code and
// character code, and what it typed beyond ASCII): the scan codes' table
// names the key; a mouse report (SCAN_MOUSE) is the report as it stands.
input_event event_of_keystroke(uint8_t scan, uint8_t character, char32_t typed,
                               const mouse_report& mouse);

// The event in the form the menu's rules are written in (MENU_KEY_NONE for
// an event that gives none: a mouse report, a key without a character).
menu_key menu_key_of_event(const input_event& event);

// The key of a keystroke as the PC keyboard reports it (scan code and
// character code): an arrow gives its key unless it gives a digit (the
// keypad with Num Lock on), every other keystroke its character.
menu_key key_of_keystroke(uint8_t scan, uint8_t character);
// The same for a keystroke that typed `typed` (a character beyond ASCII, 0
// for none): a character the code page has no glyph for gives
// MENU_KEY_OTHER_CHARACTER.
menu_key key_of_typed_keystroke(uint8_t scan, uint8_t character, char32_t typed);
