// The pure pieces of the Windows console backend: console key events into
// PC keys, PC attributes and cursor shapes into what the console shows, the
// user's locale pictures into the locale record, and the line ends of
// console messages. None of them touches a console, so they are built and
// tested on any host.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/platform.h"

// ---- Keys ------------------------------------------------------------------

// The fields of a console key event (KEY_EVENT_RECORD) that matter here.
struct console_key_event {
  bool key_down;
  uint16_t repeat_count;
  uint16_t virtual_key;   // VK_ code
  uint16_t scan_code;     // the keyboard's scan code (set 1)
  uint16_t character;     // UTF-16 unit, 0 for none
  uint32_t control_keys;  // dwControlKeyState
};

// Bits of `control_keys`, as the console reports them.
constexpr uint32_t CONSOLE_RIGHT_ALT = 0x0001;
constexpr uint32_t CONSOLE_LEFT_ALT = 0x0002;
constexpr uint32_t CONSOLE_RIGHT_CTRL = 0x0004;
constexpr uint32_t CONSOLE_LEFT_CTRL = 0x0008;
constexpr uint32_t CONSOLE_SHIFT = 0x0010;
constexpr uint32_t CONSOLE_ENHANCED_KEY = 0x0100;

// Virtual key codes the decoding looks at.
constexpr uint16_t CONSOLE_VK_TAB = 0x09;
constexpr uint16_t CONSOLE_VK_MENU = 0x12;  // Alt
constexpr uint16_t CONSOLE_VK_ESCAPE = 0x1B;

// Turns a console key event into the PC key the keyboard service would give
// and returns how many times it was typed (the event's repeat count, at
// least 1), or 0 when the event stands for no key (a release, Shift, Ctrl,
// Alt or a lock key on its own, the second half of a character outside the
// code page's plane).
//
// A character arrives as its code page byte with the key's scan code
// (Enter 13, Backspace 8, Ctrl+letter 1 to 26); Escape is character 27 with
// scan code 1 even where the console gives it no character; Shift+Tab,
// function keys, cursor keys and Alt+key give character 0 with the scan code
// the PC gives them (Ctrl and Alt with a cursor key move it off the four
// arrows' codes). A character outside the code page is SCAN_OTHER with
// character 0. The character that Alt and keypad digits compose arrives
// with the release of Alt.
int decode_console_key(const console_key_event& event, bios_key* key);

// The fields of a console mouse event (MOUSE_EVENT_RECORD) that matter here.
struct console_mouse_event {
  uint32_t buttons;  // dwButtonState: the buttons held; the wheel's turn in the high word
  uint32_t flags;    // dwEventFlags
  int16_t column;    // dwMousePosition, in the console's buffer
  int16_t row;
};
constexpr uint32_t CONSOLE_LEFT_BUTTON = 0x0001;  // FROM_LEFT_1ST_BUTTON_PRESSED
constexpr uint32_t CONSOLE_MOUSE_MOVED = 0x0001;
constexpr uint32_t CONSOLE_DOUBLE_CLICK = 0x0002;
constexpr uint32_t CONSOLE_MOUSE_WHEELED = 0x0004;
constexpr uint32_t CONSOLE_MOUSE_HWHEELED = 0x0008;

// What a console mouse event did, in the buffer's cell: the left button
// pressed (a press event with it held), pressed twice (the console's double
// click), the wheel turned away from the user (up) or towards (down);
// anything else (a move, another button, a button let go, the horizontal
// wheel) is none.
mouse_report decode_console_mouse(const console_mouse_event& event);

// One console input event (INPUT_RECORD) as far as the keyboard service
// takes it: a key, a mouse event, or another kind, which gives nothing.
enum class console_event_kind : uint8_t { other, key, mouse };
struct console_input_event {
  console_event_kind kind;
  console_key_event key;      // kind key
  console_mouse_event mouse;  // kind mouse
};

// The keys of the events, in the order the events came: a key event's key
// as often as it was typed (decode_console_key), a mouse event that did
// something as a SCAN_MOUSE key with its report (decode_console_mouse).
// At most `room` keys go into `keys`; those beyond are dropped. Returns how
// many went in.
int decode_console_events(const console_input_event* events, int count, bios_key* keys, int room);

// ---- Colours and the cursor ---------------------------------------------------

// Console attribute bits beyond the PC's byte.
constexpr uint16_t CONSOLE_UNDERSCORE = 0x8000;

// The console attribute of a PC attribute. The console stores the PC's
// byte itself (foreground in the low four bits, background in the high
// four, bit 7 the bright background), so colours pass unchanged. On a screen
// taken as monochrome the attribute is shown as a monochrome adapter shows
// it: reverse (black on grey) for a dark character on a lit background,
// underlined for foreground 1 on black, bright for the bright bit, nothing
// for black on black, and grey on black for everything else.
uint16_t console_attribute(uint8_t attribute, bool monochrome);

struct console_cursor {
  uint32_t size;  // percent of the cell that the cursor fills, 1 to 100
  bool visible;
};

// The console cursor of a PC cursor shape (start scan line in the high
// byte, end scan line in the low byte; bit 5 of the start hides it). The
// cell is 8 scan lines high on a colour screen and 14 on a monochrome one;
// the cursor fills the share of it between start and end, and a start below
// the end (a cursor that wraps) fills both parts.
console_cursor console_cursor_of_shape(uint16_t shape, bool monochrome);

// ---- Locale -------------------------------------------------------------

// The locale of the user's pictures: the short date picture
// (LOCALE_SSHORTDATE, e.g. "M/d/yyyy" or "dd.MM.yyyy") and the time picture
// (LOCALE_STIMEFORMAT, e.g. "h:mm:ss tt" or "HH:mm:ss"), with any character
// outside ASCII given as a byte below 32. The date order follows the first
// of the day, month and year fields; the date separator is what follows the
// first field, the time separator what follows the hours; the clock has 24
// hours unless "h" hours or a "t" marker appear. Quoted text counts for
// nothing. A separator that is not a single printable ASCII character
// becomes "/" ("-" for year-month-day) and ":".
host_locale locale_from_pictures(const char* short_date, const char* time_format);

// ---- Console messages ---------------------------------------------------------

// Line ends of console output: every line feed goes out as carriage return
// and line feed. The line feed and carriage return pair that the messages
// end with becomes one carriage return and line feed; a carriage return
// already in front of a line feed stays the only one. The record carries
// what the last bytes were from one piece of output to the next.
struct console_line_ends {
  bool last_was_cr;  // the last byte written was a carriage return of the text
  bool drop_cr;      // a line feed just went out with its own carriage return
};
void translate_line_ends(console_line_ends* state, const char* text, size_t length,
                         std::string* out);
