#include "platform/terminal/terminal_parts.h"

#include <cstring>

#define NCURSES_WIDECHAR 1
#include <ncursesw/curses.h>

#include "platform/cp437.h"

namespace {

constexpr int32_t ESC = 27;

// Scan codes of the US keyboard for the printable ASCII characters 0x20 to
// 0x7E, shifted and unshifted alike.
const uint8_t ASCII_SCANS[95] = {
    0x39, 0x02, 0x28, 0x04, 0x05, 0x06, 0x08, 0x28,  //  !"#$%&'
    0x0A, 0x0B, 0x09, 0x0D, 0x33, 0x0C, 0x34, 0x35,  // ()*+,-./
    0x0B, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08,  // 01234567
    0x09, 0x0A, 0x27, 0x27, 0x33, 0x0D, 0x34, 0x35,  // 89:;<=>?
    0x03, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22,  // @ABCDEFG
    0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,  // HIJKLMNO
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11,  // PQRSTUVW
    0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x07, 0x0C,  // XYZ[\]^_
    0x29, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22,  // `abcdefg
    0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,  // hijklmno
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11,  // pqrstuvw
    0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x29,        // xyz{|}~
};

bios_key key_of(uint8_t scan, uint8_t character) { return bios_key{scan, character}; }

// A mouse report in SGR form, ESC [ < button ; column ; row M (pressed)
// or m (let go); anything else of that start is an unknown key.
bios_key key_of_sgr_mouse(const term_input* input, int length) {
  int numbers[3] = {0, 0, 0};
  int found = 0;
  bool digits = false;
  for (int i = 3; i < length - 1; ++i) {
    int32_t c = input[i].value;
    if (c >= '0' && c <= '9' && found < 3) {
      if (numbers[found] < 100000) numbers[found] = numbers[found] * 10 + (c - '0');
      digits = true;
    } else if (c == ';' && digits && found < 2) {
      ++found;
      digits = false;
    } else {
      return key_of(SCAN_OTHER, 0);
    }
  }
  int32_t final = input[length - 1].value;
  if (found != 2 || !digits || (final != 'M' && final != 'm')) return key_of(SCAN_OTHER, 0);
  bios_key key = key_of(SCAN_MOUSE, 0);
  key.mouse = mouse_of_sgr(numbers[0], numbers[1], numbers[2], final == 'M');
  return key;
}

// The scan code of the key that gives an ASCII character or control code.
uint8_t scan_of_code(int32_t code) {
  switch (code) {
    case 0: return 0x03;  // Ctrl-@ (Ctrl-2)
    case 8: return SCAN_BACKSPACE;
    case 9: return SCAN_TAB;
    case 10: return 0x24;  // Ctrl-J
    case 13: return SCAN_ENTER;
    case ESC: return SCAN_ESCAPE;
    case 28: return 0x2B;  // Ctrl-backslash
    case 29: return 0x1B;  // Ctrl-]
    case 30: return 0x07;  // Ctrl-^
    case 31: return 0x0C;  // Ctrl-_
    case 127: return SCAN_BACKSPACE;
    default: break;
  }
  if (code >= 1 && code <= 26) return ASCII_SCANS['a' + code - 1 - 0x20];
  if (code >= 0x20 && code <= 0x7E) return ASCII_SCANS[code - 0x20];
  return SCAN_OTHER;
}

// A character read from the terminal as the keyboard service gives it.
bios_key key_of_character(int32_t code) {
  if (code == 127 || code == 8) return key_of(SCAN_BACKSPACE, 8);
  if (code >= 0 && code < 0x80) return key_of(scan_of_code(code), static_cast<uint8_t>(code));
  // Above ASCII: the code page byte with that glyph, if there is one.
  int byte = code > 0 ? cp437_byte_of(static_cast<char32_t>(code)) : -1;
  return byte >= 0 ? key_of(0, static_cast<uint8_t>(byte)) : key_of(SCAN_OTHER, 0);
}

// The scan code of a function key number (curses counts F13 on as the
// shifted, control and alt forms of F1 to F12).
uint8_t scan_of_function_key(int number) {
  if (number >= 1 && number <= 10) return static_cast<uint8_t>(SCAN_F1 + number - 1);
  if (number == 11) return 0x85;
  if (number == 12) return 0x86;
  if (number >= 13 && number <= 22)
    return static_cast<uint8_t>(0x54 + number - 13);  // Shift-F1..F10
  if (number >= 25 && number <= 34)
    return static_cast<uint8_t>(0x5E + number - 25);  // Ctrl-F1..F10
  if (number >= 49 && number <= 58) return static_cast<uint8_t>(0x68 + number - 49);  // Alt-F1..F10
  return SCAN_OTHER;
}

// Keypad keys by their PC scan code, for the digits they give with Num Lock.
bios_key keypad_digit(char digit) {
  static const uint8_t SCANS[10] = {0x52, 0x4F, 0x50, 0x51, 0x4B, 0x4C, 0x4D, 0x47, 0x48, 0x49};
  return key_of(SCANS[digit - '0'], static_cast<uint8_t>(digit));
}

bios_key key_of_function_key(int32_t code) {
  switch (code) {
    case KEY_UP: return key_of(SCAN_UP, 0);
    case KEY_DOWN: return key_of(SCAN_DOWN, 0);
    case KEY_LEFT: return key_of(SCAN_LEFT, 0);
    case KEY_RIGHT: return key_of(SCAN_RIGHT, 0);
    case KEY_BACKSPACE: return key_of(SCAN_BACKSPACE, 8);
    case KEY_ENTER: return key_of(SCAN_ENTER, 13);
    case KEY_HOME: return key_of(SCAN_HOME, 0);
    case KEY_END: return key_of(SCAN_END, 0);
    case KEY_LL: return key_of(SCAN_END, 0);
    case KEY_PPAGE: return key_of(SCAN_PAGE_UP, 0);
    case KEY_NPAGE: return key_of(SCAN_PAGE_DOWN, 0);
    case KEY_IC: return key_of(SCAN_INSERT, 0);
    case KEY_DC: return key_of(SCAN_DELETE, 0);
    case KEY_BTAB: return key_of(SCAN_TAB, 0);
    // The keypad corners and centre in application mode: the digits on them.
    case KEY_A1: return keypad_digit('7');
    case KEY_A3: return keypad_digit('9');
    case KEY_B2: return keypad_digit('5');
    case KEY_C1: return keypad_digit('1');
    case KEY_C3: return keypad_digit('3');
    case KEY_RESIZE: return key_of(0, 0);
    default: break;
  }
  if (code >= KEY_F0 && code <= KEY_F(63)) return key_of(scan_of_function_key(code - KEY_F0), 0);
  return key_of(SCAN_OTHER, 0);
}

// Scan codes of the arrows held with Alt.
uint8_t alt_arrow_scan(uint8_t scan) {
  switch (scan) {
    case SCAN_UP: return 0x98;
    case SCAN_DOWN: return 0xA0;
    case SCAN_LEFT: return 0x9B;
    case SCAN_RIGHT: return 0x9D;
    default: return scan;
  }
}

// Alt held with a character: character 0 and the key's scan code (digits
// and the two keys after them have codes of their own).
bios_key alt_key_of_character(int32_t code) {
  if (code >= '1' && code <= '9') return key_of(static_cast<uint8_t>(0x78 + code - '1'), 0);
  if (code == '0') return key_of(0x81, 0);
  if (code == '-') return key_of(0x82, 0);
  if (code == '=') return key_of(0x83, 0);
  bios_key plain = key_of_character(code);
  uint8_t scan = plain.scan != 0 ? plain.scan : SCAN_OTHER;
  return key_of(alt_arrow_scan(scan), 0);
}

bool is_character(const term_input& in, int32_t value) {
  return !in.function_key && in.value == value;
}

// A finished CSI sequence: ESC [ parameters final.
bios_key key_of_csi(const term_input* input, int length) {
  if (length >= 4 && input[2].value == '<') return key_of_sgr_mouse(input, length);
  // Parameters as numbers separated by ';'.
  int numbers[4] = {0, 0, 0, 0};
  int found = 0;
  bool other = false;
  for (int i = 2; i < length - 1; ++i) {
    int32_t c = input[i].value;
    if (c >= '0' && c <= '9') {
      if (found == 0) found = 1;
      if (found <= 4) numbers[found - 1] = numbers[found - 1] * 10 + (c - '0');
    } else if (c == ';') {
      if (found == 0) found = 1;
      ++found;
    } else {
      other = true;
    }
  }
  int32_t final = input[length - 1].value;
  bool modified = found >= 2 && numbers[1] > 1;  // Shift, Alt, Ctrl held
  if (other) return key_of(SCAN_OTHER, 0);
  bios_key key = key_of(SCAN_OTHER, 0);
  switch (final) {
    case 'A': key = key_of(SCAN_UP, 0); break;
    case 'B': key = key_of(SCAN_DOWN, 0); break;
    case 'C': key = key_of(SCAN_RIGHT, 0); break;
    case 'D': key = key_of(SCAN_LEFT, 0); break;
    case 'H': key = key_of(SCAN_HOME, 0); break;
    case 'F': key = key_of(SCAN_END, 0); break;
    case 'E': key = key_of(SCAN_KEYPAD_CENTRE, 0); break;
    case 'Z': key = key_of(SCAN_TAB, 0); break;
    case 'P': key = key_of(SCAN_F1, 0); break;
    case 'Q': key = key_of(SCAN_F1 + 1, 0); break;
    case 'R': key = key_of(SCAN_F1 + 2, 0); break;
    case 'S': key = key_of(SCAN_F1 + 3, 0); break;
    case '~':
      switch (numbers[0]) {
        case 1:
        case 7: key = key_of(SCAN_HOME, 0); break;
        case 2: key = key_of(SCAN_INSERT, 0); break;
        case 3: key = key_of(SCAN_DELETE, 0); break;
        case 4:
        case 8: key = key_of(SCAN_END, 0); break;
        case 5: key = key_of(SCAN_PAGE_UP, 0); break;
        case 6: key = key_of(SCAN_PAGE_DOWN, 0); break;
        case 11:
        case 12:
        case 13:
        case 14:
        case 15: key = key_of(static_cast<uint8_t>(SCAN_F1 + numbers[0] - 11), 0); break;
        case 17:
        case 18:
        case 19:
        case 20:
        case 21: key = key_of(static_cast<uint8_t>(SCAN_F1 + 5 + numbers[0] - 17), 0); break;
        case 23: key = key_of(0x85, 0); break;
        case 24: key = key_of(0x86, 0); break;
        default: break;
      }
      break;
    default: break;
  }
  // A cursor key with a modifier is not a plain arrow.
  if (modified)
    key.scan = key.scan == SCAN_UP || key.scan == SCAN_DOWN || key.scan == SCAN_LEFT ||
                       key.scan == SCAN_RIGHT
                   ? alt_arrow_scan(key.scan)
                   : key.scan;
  return key;
}

// ESC O x: cursor keys, PF1 to PF4 and the keypad in application mode.
bios_key key_of_ss3(int32_t final) {
  switch (final) {
    case 'A': return key_of(SCAN_UP, 0);
    case 'B': return key_of(SCAN_DOWN, 0);
    case 'C': return key_of(SCAN_RIGHT, 0);
    case 'D': return key_of(SCAN_LEFT, 0);
    case 'H': return key_of(SCAN_HOME, 0);
    case 'F': return key_of(SCAN_END, 0);
    case 'E': return key_of(SCAN_KEYPAD_CENTRE, 0);
    case 'P': return key_of(SCAN_F1, 0);
    case 'Q': return key_of(SCAN_F1 + 1, 0);
    case 'R': return key_of(SCAN_F1 + 2, 0);
    case 'S': return key_of(SCAN_F1 + 3, 0);
    case 'M': return key_of(0xE0, 13);  // keypad Enter
    case 'j': return key_of(0x37, '*');
    case 'k': return key_of(0x4E, '+');
    case 'l': return key_of(0x33, ',');
    case 'm': return key_of(0x4A, '-');
    case 'n': return key_of(0x53, '.');
    case 'o': return key_of(0xE0, '/');
    case 'X': return key_of(0x0D, '=');
    default: break;
  }
  if (final >= 'p' && final <= 'y') return keypad_digit(static_cast<char>('0' + final - 'p'));
  return key_of(SCAN_OTHER, 0);
}

}  // namespace

mouse_report mouse_of_sgr(int button, int column, int row, bool pressed) {
  mouse_report report = {mouse_action::none, row - 1, column - 1};
  if (button & 32) return report;  // a move with a button held
  switch (button & ~(4 | 8 | 16)) {  // Shift, Alt and Ctrl do not count
    case 0: report.action = pressed ? mouse_action::press : mouse_action::release; break;
    case 64: report.action = mouse_action::wheel_up; break;
    case 65: report.action = mouse_action::wheel_down; break;
    default: break;  // the middle and right buttons, the other wheels
  }
  return report;
}

int decode_key(const term_input* input, int count, bool complete, bios_key* key) {
  if (count <= 0) return 0;
  const term_input& first = input[0];
  if (first.function_key) {
    *key = key_of_function_key(first.value);
    return 1;
  }
  if (first.value != ESC) {
    *key = key_of_character(first.value);
    return 1;
  }
  // Escape: alone, the start of a sequence, or Alt held with a key.
  if (count == 1) {
    if (!complete) return 0;
    *key = key_of(SCAN_ESCAPE, ESC);
    return 1;
  }
  const term_input& second = input[1];
  if (is_character(second, ESC)) {  // two Escapes: the first stands alone
    *key = key_of(SCAN_ESCAPE, ESC);
    return 1;
  }
  if (second.function_key) {
    bios_key plain = key_of_function_key(second.value);
    if (plain.scan == 0 && plain.character == 0) {
      *key = key_of(SCAN_ESCAPE, ESC);  // Escape, then a resize notice
      return 1;
    }
    *key = key_of(alt_arrow_scan(plain.scan), 0);
    return 2;
  }
  if (is_character(second, '[')) {
    // CSI: parameter and intermediate bytes, then one final byte.
    for (int i = 2; i < count; ++i) {
      const term_input& in = input[i];
      if (in.function_key || in.value < 0x20 || in.value > 0x7E) {
        *key = key_of(SCAN_OTHER, 0);  // broken off: what came so far is one unknown key
        return i;
      }
      if (in.value >= 0x40) {
        *key = key_of_csi(input, i + 1);
        return i + 1;
      }
    }
    if (!complete) return 0;
    if (count == 2) {
      *key = alt_key_of_character('[');
      return 2;
    }
    *key = key_of(SCAN_OTHER, 0);
    return count;
  }
  if (is_character(second, 'O')) {
    if (count == 2) {
      if (!complete) return 0;
      *key = alt_key_of_character('O');
      return 2;
    }
    const term_input& third = input[2];
    if (third.function_key || third.value < 0x20 || third.value > 0x7E) {
      *key = alt_key_of_character('O');
      return 2;
    }
    *key = key_of_ss3(third.value);
    return 3;
  }
  *key = alt_key_of_character(second.value);
  return 2;
}

// ---- Colours ----

short ansi_of_pc_colour(int pc_colour) {
  static const short ANSI[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};
  return ANSI[pc_colour & 7];
}

term_colour map_attribute(uint8_t attribute, int colours) {
  int foreground = attribute & 0x07;
  bool bright_foreground = (attribute & 0x08) != 0;
  int background = (attribute >> 4) & 0x07;
  bool bright_background = (attribute & 0x80) != 0;
  term_colour out{-1, -1, false, false, false, false};
  if (colours < 8) {
    if (foreground == 0 && background != 0)
      out.reverse = true;
    else if (foreground == 0 && background == 0 && !bright_foreground)
      out.blank = true;
    else if (foreground == 1 && background == 0)
      out.underline = true;
    out.bold = bright_foreground;
    return out;
  }
  out.foreground = ansi_of_pc_colour(foreground);
  out.background = ansi_of_pc_colour(background);
  if (colours >= 16) {
    if (bright_foreground) out.foreground = static_cast<short>(out.foreground + 8);
    if (bright_background) out.background = static_cast<short>(out.background + 8);
  } else {
    out.bold = bright_foreground;
    // A dark character on the bright background of its own hue would lose
    // the bright bit and vanish (black on dark grey as black on black):
    // it is brightened as bright characters are, so that it shows.
    if (foreground == background && bright_background && !bright_foreground) out.bold = true;
  }
  return out;
}

// ---- Glyphs ----

glyph_fallback fallback_glyph(uint8_t byte) {
  using enum acs_glyph;
  auto acs = [](acs_glyph glyph, char ascii) { return glyph_fallback{glyph, ascii}; };
  auto plain = [](char ascii) { return glyph_fallback{NONE, ascii}; };
  if (byte >= 0x20 && byte <= 0x7E) return plain(static_cast<char>(byte));
  switch (byte) {
    // Box lines, single, double and mixed.
    case 0xC4:
    case 0xCD: return acs(HLINE, '-');
    case 0xB3:
    case 0xBA: return acs(VLINE, '|');
    case 0xDA:
    case 0xC9:
    case 0xD5:
    case 0xD6: return acs(ULCORNER, '+');
    case 0xBF:
    case 0xBB:
    case 0xB8:
    case 0xB7: return acs(URCORNER, '+');
    case 0xC0:
    case 0xC8:
    case 0xD4:
    case 0xD3: return acs(LLCORNER, '+');
    case 0xD9:
    case 0xBC:
    case 0xBE:
    case 0xBD: return acs(LRCORNER, '+');
    case 0xC3:
    case 0xCC:
    case 0xC6:
    case 0xC7: return acs(LTEE, '+');
    case 0xB4:
    case 0xB9:
    case 0xB5:
    case 0xB6: return acs(RTEE, '+');
    case 0xC2:
    case 0xCB:
    case 0xD1:
    case 0xD2: return acs(TTEE, '+');
    case 0xC1:
    case 0xCA:
    case 0xCF:
    case 0xD0: return acs(BTEE, '+');
    case 0xC5:
    case 0xCE:
    case 0xD8:
    case 0xD7: return acs(PLUS, '+');
    // Blocks and shades.
    case 0xDB:
    case 0xDC:
    case 0xDD:
    case 0xDE:
    case 0xDF: return acs(BLOCK, '#');
    case 0xB0:
    case 0xB1:
    case 0xB2: return acs(CKBOARD, '#');
    case 0xFE:
    case 0x16: return acs(BLOCK, '#');
    // Symbols.
    case 0x07:
    case 0xF9:
    case 0xFA: return acs(BULLET, '.');
    case 0x08: return acs(BLOCK, '#');
    case 0x04: return acs(DIAMOND, '+');
    case 0xF8: return acs(DEGREE, '\'');
    case 0xF1: return acs(PLMINUS, '#');
    case 0x18:
    case 0x1E: return acs(UARROW, '^');
    case 0x19:
    case 0x1F: return acs(DARROW, 'v');
    case 0x1B:
    case 0x11: return acs(LARROW, '<');
    case 0x1A:
    case 0x10: return acs(RARROW, '>');
    case 0xF3: return acs(LEQUAL, '<');
    case 0xF2: return acs(GEQUAL, '>');
    case 0xE3: return acs(PI, 'n');
    case 0x9C: return acs(STERLING, 'f');
    case 0x00:
    case 0xFF: return plain(' ');
    case 0x01:
    case 0x02: return plain('@');
    case 0x03: return plain('v');
    case 0x05:
    case 0x06: return plain('*');
    case 0x09:
    case 0x0A: return plain('o');
    case 0x0B:
    case 0x0C: return plain('o');
    case 0x0D:
    case 0x0E: return plain('d');
    case 0x0F: return plain('*');
    case 0x12:
    case 0x17: return plain('|');
    case 0x13: return plain('!');
    case 0x14: return plain('P');
    case 0x15: return plain('S');
    case 0x1C: return plain('L');
    case 0x1D: return plain('-');
    case 0x7F: return plain('^');
    case 0xF0: return plain('=');
    case 0xF4:
    case 0xF5: return plain('|');
    case 0xF6: return plain('/');
    case 0xF7: return plain('~');
    case 0xFB: return plain('v');
    case 0xFC: return plain('n');
    case 0xFD: return plain('2');
    default: break;
  }
  // Letters with accents and the Greek letters as their plain forms.
  static const char LETTERS_80[] = "CueaaaaceeeiiiAAEaAooouuyOUcLYPfaiounNao?--24!<>";
  if (byte >= 0x80 && byte < 0x80 + sizeof LETTERS_80 - 1) return plain(LETTERS_80[byte - 0x80]);
  static const char LETTERS_E0[] = "aBGpSsmtFTOd8fen";
  if (byte >= 0xE0 && byte < 0xE0 + sizeof LETTERS_E0 - 1) return plain(LETTERS_E0[byte - 0xE0]);
  return plain('?');
}

// ---- Locale ----

namespace {

// Skips the flags and modifiers glibc allows between % and the conversion.
const char* conversion_after_percent(const char* p) {
  while (*p == '-' || *p == '_' || *p == '0' || *p == '^' || *p == '#' || *p == 'E' || *p == 'O' ||
         (*p >= '1' && *p <= '9'))
    ++p;
  return p;
}

// Expands the composite conversions into their parts.
const char* expansion_of(char conversion) {
  switch (conversion) {
    case 'D': return "%m/%d/%y";
    case 'F': return "%Y-%m-%d";
    case 'T': return "%H:%M:%S";
    case 'R': return "%H:%M";
    case 'r': return "%I:%M:%S %p";
    default: return nullptr;
  }
}

// The format with composites expanded (bounded).
void expand_format(const char* format, char* out, size_t size) {
  size_t n = 0;
  for (const char* p = format; *p && n + 1 < size; ++p) {
    if (*p == '%' && p[1]) {
      const char* c = conversion_after_percent(p + 1);
      if (!*c) break;
      if (const char* e = expansion_of(*c)) {
        for (const char* q = e; *q && n + 1 < size; ++q) out[n++] = *q;
      } else {
        for (const char* q = p; q <= c && n + 1 < size; ++q) out[n++] = *q;
      }
      p = c;
    } else {
      out[n++] = *p;
    }
  }
  out[n] = 0;
}

bool usable_separator(const char* p) {
  unsigned char c = static_cast<unsigned char>(*p);
  if (c < 0x20 || c > 0x7E || c == '%') return false;
  // A single character between two conversions (or before the end).
  return p[1] == '%' || p[1] == 0 || p[1] == ' ';
}

}  // namespace

host_locale locale_from_formats(const char* date_format, const char* time_format) {
  host_locale locale{};
  char expanded[128];

  // Date: the order of the first day, month and year conversions, and what
  // stands after the first of them.
  expand_format(date_format ? date_format : "", expanded, sizeof expanded);
  int day_at = -1, month_at = -1, year_at = -1, seen = 0;
  const char* after_first = nullptr;
  for (const char* p = expanded; *p; ++p) {
    if (*p != '%') continue;
    const char* c = conversion_after_percent(p + 1);
    if (!*c) break;
    int* slot = nullptr;
    if (*c == 'd' || *c == 'e')
      slot = &day_at;
    else if (*c == 'm' || *c == 'b' || *c == 'B' || *c == 'h')
      slot = &month_at;
    else if (*c == 'y' || *c == 'Y' || *c == 'C' || *c == 'G' || *c == 'g')
      slot = &year_at;
    if (slot && *slot < 0) {
      *slot = seen++;
      if (!after_first) after_first = c + 1;
    }
    p = c;
  }
  locale.order = order_of_fields(day_at, month_at, year_at);
  locale.date_separator = after_first && usable_separator(after_first)
                              ? *after_first
                              : standard_date_separator(locale.order);

  // Time: 12-hour when an am/pm marker or a 12-hour conversion appears; the
  // separator is what follows the hours.
  expand_format(time_format ? time_format : "", expanded, sizeof expanded);
  bool twelve_hour = false;
  char time_separator = ':';
  bool separator_found = false;
  for (const char* p = expanded; *p; ++p) {
    if (*p != '%') continue;
    const char* c = conversion_after_percent(p + 1);
    if (!*c) break;
    if (*c == 'p' || *c == 'P' || *c == 'I' || *c == 'l') twelve_hour = true;
    if (!separator_found && (*c == 'H' || *c == 'I' || *c == 'k' || *c == 'l')) {
      separator_found = true;
      if (usable_separator(c + 1)) time_separator = c[1];
    }
    p = c;
  }
  locale.time_separator = time_separator;
  locale.clock_24_hour = !twelve_hour;
  return locale;
}
