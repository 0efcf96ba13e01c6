#include "platform/win32/console_parts.h"

#include <cstring>

#include "platform/cp437.h"

namespace {

// Virtual key codes of keys that only change others.
bool is_modifier(uint16_t virtual_key, uint16_t scan_code) {
  switch (virtual_key) {
    case 0x10:  // Shift
    case 0x11:  // Ctrl
    case 0x12:  // Alt
    case 0x14:  // Caps Lock
    case 0x5B:  // left Windows key
    case 0x5C:  // right Windows key
    case 0x90:  // Num Lock
    case 0x91:  // Scroll Lock
    case 0xA0:
    case 0xA1:
    case 0xA2:
    case 0xA3:
    case 0xA4:
    case 0xA5:  // left and right Shift, Ctrl, Alt
      return true;
    default: break;
  }
  if (virtual_key != 0) return false;
  switch (scan_code) {
    case 0x1D:  // Ctrl
    case 0x2A:  // left Shift
    case 0x36:  // right Shift
    case 0x38:  // Alt
    case 0x3A:  // Caps Lock
    case 0x45:  // Num Lock
    case 0x46:  // Scroll Lock
      return true;
    default: return false;
  }
}

// Scan codes of keys that a console may report by their virtual key only.
uint8_t scan_of_virtual_key(uint16_t virtual_key) {
  switch (virtual_key) {
    case 0x08: return SCAN_BACKSPACE;
    case 0x09: return SCAN_TAB;
    case 0x0D: return SCAN_ENTER;
    case 0x1B: return SCAN_ESCAPE;
    case 0x21: return SCAN_PAGE_UP;
    case 0x22: return SCAN_PAGE_DOWN;
    case 0x23: return SCAN_END;
    case 0x24: return SCAN_HOME;
    case 0x25: return SCAN_LEFT;
    case 0x26: return SCAN_UP;
    case 0x27: return SCAN_RIGHT;
    case 0x28: return SCAN_DOWN;
    case 0x2D: return SCAN_INSERT;
    case 0x2E: return SCAN_DELETE;
    default: break;
  }
  if (virtual_key >= 0x70 && virtual_key <= 0x79)  // F1 to F10
    return static_cast<uint8_t>(SCAN_F1 + (virtual_key - 0x70));
  if (virtual_key == 0x7A) return 0x57;  // F11
  if (virtual_key == 0x7B) return 0x58;  // F12
  return 0;
}

// The cursor block keys with Ctrl, as the PC reports them.
uint8_t ctrl_cursor_scan(uint8_t scan) {
  switch (scan) {
    case SCAN_HOME: return 0x77;
    case SCAN_UP: return 0x8D;
    case SCAN_PAGE_UP: return 0x84;
    case SCAN_LEFT: return 0x73;
    case SCAN_RIGHT: return 0x74;
    case SCAN_END: return 0x75;
    case SCAN_DOWN: return 0x91;
    case SCAN_PAGE_DOWN: return 0x76;
    case SCAN_INSERT: return 0x92;
    case SCAN_DELETE: return 0x93;
    default: return 0;
  }
}

// The cursor block keys with Alt.
uint8_t alt_cursor_scan(uint8_t scan) {
  switch (scan) {
    case SCAN_HOME: return 0x97;
    case SCAN_UP: return 0x98;
    case SCAN_PAGE_UP: return 0x99;
    case SCAN_LEFT: return 0x9B;
    case SCAN_RIGHT: return 0x9D;
    case SCAN_END: return 0x9F;
    case SCAN_DOWN: return 0xA0;
    case SCAN_PAGE_DOWN: return 0xA1;
    case SCAN_INSERT: return 0xA2;
    case SCAN_DELETE: return 0xA3;
    default: return 0;
  }
}

// Function keys: F1 to F10 move by 0x19 with Shift, 0x23 with Ctrl and
// 0x2D with Alt; F11 and F12 have codes of their own.
uint8_t function_key_scan(uint8_t scan, bool shift, bool ctrl, bool alt) {
  if (scan >= SCAN_F1 && scan <= SCAN_F10) {
    if (alt) return static_cast<uint8_t>(scan + 0x2D);
    if (ctrl) return static_cast<uint8_t>(scan + 0x23);
    if (shift) return static_cast<uint8_t>(scan + 0x19);
    return scan;
  }
  if (scan == 0x57 || scan == 0x58) {
    int index = scan - 0x57;
    if (alt) return static_cast<uint8_t>(0x8B + index);
    if (ctrl) return static_cast<uint8_t>(0x89 + index);
    if (shift) return static_cast<uint8_t>(0x87 + index);
    return static_cast<uint8_t>(0x85 + index);
  }
  return 0;
}

// Alt with a key of the typing block: the digit row and "-" "=" move to
// 0x78..0x83, the rest keep their scan code; character 0 either way.
uint8_t alt_typing_scan(uint8_t scan) {
  if (scan >= 0x02 && scan <= 0x0D) return static_cast<uint8_t>(scan + 0x76);
  return scan;
}

}  // namespace

mouse_report decode_console_mouse(const console_mouse_event& event) {
  mouse_report report = {mouse_action::none, event.row, event.column};
  if (event.flags & CONSOLE_MOUSE_WHEELED) {
    int16_t turn = static_cast<int16_t>(event.buttons >> 16);
    if (turn > 0) report.action = mouse_action::wheel_up;
    if (turn < 0) report.action = mouse_action::wheel_down;
  } else if (event.flags & (CONSOLE_MOUSE_MOVED | CONSOLE_MOUSE_HWHEELED)) {
    // a move, the horizontal wheel: nothing
  } else if (event.buttons & CONSOLE_LEFT_BUTTON) {
    report.action = (event.flags & CONSOLE_DOUBLE_CLICK) ? mouse_action::double_press
                                                         : mouse_action::press;
  }
  return report;
}

int decode_console_events(const console_input_event* events, int count, bios_key* keys, int room) {
  int taken = 0;
  for (int i = 0; i < count && taken < room; ++i) {
    const console_input_event& event = events[i];
    if (event.kind == console_event_kind::mouse) {
      bios_key key{SCAN_MOUSE, 0};
      key.mouse = decode_console_mouse(event.mouse);
      if (key.mouse.action != mouse_action::none) keys[taken++] = key;
    } else if (event.kind == console_event_kind::key) {
      bios_key key{0, 0};
      int times = decode_console_key(event.key, &key);
      for (int t = 0; t < times && taken < room; ++t) keys[taken++] = key;
    }
  }
  return taken;
}

int decode_console_key(const console_key_event& event, bios_key* key) {
  uint16_t character = event.character;
  int times = event.repeat_count > 0 ? event.repeat_count : 1;
  if (!event.key_down) {
    // Alt with keypad digits: the composed character comes with Alt's release.
    if (event.virtual_key != CONSOLE_VK_MENU || character == 0) return 0;
    int byte = cp437_byte_of(character);
    *key = byte < 0 ? bios_key{SCAN_OTHER, 0} : bios_key{0, static_cast<uint8_t>(byte)};
    return 1;
  }
  if (is_modifier(event.virtual_key, event.scan_code)) return 0;
  if (event.virtual_key == 0x03) return 0;                   // Ctrl-Break: the control handler's
  if (character >= 0xDC00 && character <= 0xDFFF) return 0;  // the second half of a pair

  uint8_t scan = static_cast<uint8_t>(event.scan_code & 0xFF);
  if (scan == 0) scan = scan_of_virtual_key(event.virtual_key);
  bool shift = (event.control_keys & CONSOLE_SHIFT) != 0;
  bool ctrl = (event.control_keys & (CONSOLE_LEFT_CTRL | CONSOLE_RIGHT_CTRL)) != 0;
  bool alt = (event.control_keys & (CONSOLE_LEFT_ALT | CONSOLE_RIGHT_ALT)) != 0;
  // Right Alt with Ctrl (AltGr) that gives a character types that character.
  bool alt_graph = character != 0 && (event.control_keys & CONSOLE_RIGHT_ALT) && ctrl;

  if (scan == SCAN_ESCAPE || event.virtual_key == CONSOLE_VK_ESCAPE) {
    *key = {SCAN_ESCAPE, alt && !alt_graph ? uint8_t{0} : uint8_t{27}};
    return times;
  }
  if (uint8_t function = function_key_scan(scan, shift, ctrl, alt)) {
    *key = {function, 0};
    return times;
  }
  if (alt && !alt_graph) {
    uint8_t moved = alt_cursor_scan(scan);
    *key = {moved ? moved : alt_typing_scan(scan), 0};
    return scan == 0 && moved == 0 ? 0 : times;
  }
  if (character != 0) {
    if (character == 9 && shift) {
      *key = {SCAN_TAB, 0};  // Shift+Tab
      return times;
    }
    int byte = cp437_byte_of(character);
    *key = byte < 0 ? bios_key{SCAN_OTHER, 0} : bios_key{scan, static_cast<uint8_t>(byte)};
    return times;
  }
  // No character: a cursor block key or another key with a scan code only.
  if (ctrl) {
    if (uint8_t moved = ctrl_cursor_scan(scan)) {
      *key = {moved, 0};
      return times;
    }
  }
  if (scan == 0) return 0;
  *key = {scan, 0};
  return times;
}

uint16_t console_attribute(uint8_t attribute, bool monochrome) {
  if (!monochrome) return attribute;
  int foreground = attribute & 0x07;
  bool bright = (attribute & 0x08) != 0;
  int background = (attribute >> 4) & 0x07;
  uint16_t bright_bit = bright ? 0x08 : 0x00;
  if (foreground == 0 && background != 0) return static_cast<uint16_t>(0x70 | bright_bit);
  if (foreground == 0 && background == 0 && !bright) return 0x00;
  if (foreground == 1 && background == 0)
    return static_cast<uint16_t>(CONSOLE_UNDERSCORE | 0x07 | bright_bit);
  return static_cast<uint16_t>(0x07 | bright_bit);
}

console_cursor console_cursor_of_shape(uint16_t shape, bool monochrome) {
  int start = (shape >> 8) & 0xFF;
  int end = shape & 0xFF;
  if (start & 0x20) return {1, false};
  start &= 0x1F;
  end &= 0x1F;
  int height = monochrome ? 14 : 8;
  if (end >= height) end = height - 1;
  int lines = start <= end ? end - start + 1 : (height - start) + (end + 1);
  if (lines > height) lines = height;
  if (lines < 1) lines = 1;
  uint32_t size = static_cast<uint32_t>((lines * 100 + height / 2) / height);
  if (size < 1) size = 1;
  if (size > 100) size = 100;
  return {size, true};
}

namespace {

bool is_field(char c, const char* letters) { return c != 0 && std::strchr(letters, c) != nullptr; }

// A separator is one printable character (not a letter, a digit, a blank or
// a quote) followed by the next field, a blank or the end.
bool usable_separator(const char* p, const char* field_letters) {
  char c = p[0];
  if (c <= ' ' || c > '~' || c == '\'' || (c >= '0' && c <= '9')) return false;
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return false;
  return p[1] == 0 || p[1] == ' ' || is_field(p[1], field_letters);
}

// Skips a quoted literal that starts at p (at its opening quote); returns
// the place after its closing quote or the end.
const char* skip_quoted(const char* p) {
  ++p;
  while (*p && *p != '\'') ++p;
  return *p ? p + 1 : p;
}

}  // namespace

host_locale locale_from_pictures(const char* short_date, const char* time_format) {
  host_locale locale{};

  const char* date = short_date ? short_date : "";
  int day_at = -1, month_at = -1, year_at = -1, seen = 0;
  const char* after_first = nullptr;
  for (const char* p = date; *p;) {
    if (*p == '\'') {
      p = skip_quoted(p);
      continue;
    }
    int* slot = nullptr;
    if (*p == 'd')
      slot = &day_at;
    else if (*p == 'M')
      slot = &month_at;
    else if (*p == 'y')
      slot = &year_at;
    if (!slot) {
      ++p;
      continue;
    }
    char letter = *p;
    const char* run_end = p;
    while (*run_end == letter) ++run_end;
    // "dddd" is the weekday's name, not the day of the month.
    bool weekday = letter == 'd' && run_end - p > 2;
    if (!weekday && *slot < 0) {
      *slot = seen++;
      if (!after_first) after_first = run_end;
    }
    p = run_end;
  }
  locale.order = order_of_fields(day_at, month_at, year_at);
  locale.date_separator = after_first && usable_separator(after_first, "dMyg")
                              ? *after_first
                              : standard_date_separator(locale.order);

  const char* time = time_format ? time_format : "";
  bool twelve_hour = false;
  char time_separator = ':';
  bool hours_seen = false;
  for (const char* p = time; *p;) {
    if (*p == '\'') {
      p = skip_quoted(p);
      continue;
    }
    if (*p == 't' || *p == 'h') twelve_hour = true;
    if (*p == 'h' || *p == 'H') {
      char letter = *p;
      const char* run_end = p;
      while (*run_end == letter) ++run_end;
      if (!hours_seen && usable_separator(run_end, "hHmst")) time_separator = *run_end;
      hours_seen = true;
      p = run_end;
      continue;
    }
    ++p;
  }
  locale.time_separator = time_separator;
  locale.clock_24_hour = !twelve_hour;
  return locale;
}

void translate_line_ends(console_line_ends* state, const char* text, size_t length,
                         std::string* out) {
  for (size_t i = 0; i < length; ++i) {
    char c = text[i];
    if (c == '\n') {
      if (state->last_was_cr) {
        *out += '\n';
        state->drop_cr = false;
      } else {
        *out += "\r\n";
        state->drop_cr = true;
      }
      state->last_was_cr = false;
      continue;
    }
    if (c == '\r' && state->drop_cr) {
      state->drop_cr = false;
      continue;
    }
    *out += c;
    state->drop_cr = false;
    state->last_was_cr = c == '\r';
  }
}
