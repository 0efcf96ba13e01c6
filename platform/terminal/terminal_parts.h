// The pure pieces of the terminal backend: turning what the terminal sends
// into PC keys, PC attributes into terminal colours, screen bytes into
// glyphs for terminals without Unicode, and the locale's date and time
// formats into the locale record. None of them touches the terminal, so
// they are tested on their own.
#pragma once

#include <cstdint>

#include "platform/platform.h"

// ---- Keys ------------------------------------------------------------------

// One item read from the terminal: a character (Unicode code point) or, with
// `function_key` set, one of the curses key codes (KEY_UP, KEY_F(1), ...).
struct term_input {
  int32_t value;
  bool function_key;
};

// Decodes the first key of `count` items. Returns how many items it took
// (at least 1), or 0 when the items so far begin an escape sequence that may
// go on and `complete` is false (more input is still being read). The key
// comes back in `key`; scan 0 with character 0 means the items stand for no
// key at all (a resize notice) and are to be dropped.
//
// Arrows give their scan codes with character 0; Backspace (DEL, ^H or the
// curses key) is character 8; Enter 13; a lone Esc 27; function keys, Home,
// End, Page Up/Down, Insert, Delete and Alt+key (Esc followed by a key)
// character 0 with a scan code that is never one of the four arrows'; other
// characters and control characters arrive as themselves; keypad digits as
// digits.
int decode_key(const term_input* input, int count, bool complete, bios_key* key);
// A mouse report in xterm's SGR form (mode 1006: ESC [ < button ; column ;
// row, then M pressed or m let go, decode_key gives it as scan SCAN_MOUSE
// and this report): the left button, the wheel; the terminal's cell 0-based.
mouse_report mouse_of_sgr(int button, int column, int row, bool pressed);

// ---- Colours -----------------------------------------------------------------

// How a cell of a PC attribute is shown. `foreground`/`background` are
// terminal colour numbers (ANSI order, 8 to 15 the bright ones), or -1 on a
// terminal without colours.
struct term_colour {
  short foreground;
  short background;
  bool bold;
  bool reverse;
  bool underline;
  bool blank;  // show the cell as a blank (black on black on a monochrome screen)
};

// The terminal colour of a PC colour number 0 to 7 (black, blue, green, cyan,
// red, magenta, brown, light grey), in ANSI order.
short ansi_of_pc_colour(int pc_colour);

// Maps an attribute (background * 16 + foreground, PC colour order) for a
// terminal with `colours` colours. Bright foregrounds (bit 3) are colour + 8
// with 16 colours or more, else bold. Bit 7 is taken as the bright bit of the
// background: a bright background with 16 colours or more, else the dark one,
// and then a dark foreground on it in its own hue (that would be invisible)
// is bold as well, so that no two different PC colours come out as one.
// With fewer than 8 colours (or when colours are not to be used, 0) the
// attribute is shown as a monochrome adapter shows it: reverse for a dark
// character on a lit background, underline for foreground 1, bold for bright,
// blank for black on black.
term_colour map_attribute(uint8_t attribute, int colours);

// ---- Glyphs without Unicode ---------------------------------------------------

// Line drawing and symbol characters that curses offers as alternate
// characters on terminals without Unicode.
enum class acs_glyph : uint8_t {
  NONE,
  HLINE,
  VLINE,
  ULCORNER,
  URCORNER,
  LLCORNER,
  LRCORNER,
  LTEE,
  RTEE,
  TTEE,
  BTEE,
  PLUS,
  BLOCK,
  CKBOARD,
  BULLET,
  DIAMOND,
  DEGREE,
  PLMINUS,
  UARROW,
  DARROW,
  LARROW,
  RARROW,
  LEQUAL,
  GEQUAL,
  PI,
  STERLING,
};

struct glyph_fallback {
  acs_glyph acs;  // NONE: use `ascii`
  char ascii;     // always a printable ASCII character, the last resort
};

// The stand-in for a screen byte where the locale has no Unicode. Double and
// mixed box lines become the single ones.
glyph_fallback fallback_glyph(uint8_t byte);

// ---- Locale ---------------------------------------------------------------------------

// The locale of the date format (as nl_langinfo(D_FMT) gives it, e.g.
// "%d.%m.%Y") and the time format (T_FMT, e.g. "%H:%M:%S" or "%r"): the
// date order follows the first of the day, month and year conversions, the
// date separator is what follows the first of them, the time separator what
// follows the hours; the clock has 24 hours unless %p, %I, %l or %r appear
// in the time format. A separator that is not a single printable ASCII
// character becomes "/" ("-" for year-month-day) and ":".
host_locale locale_from_formats(const char* date_format, const char* time_format);
