#include "platform/terminal/terminal_encoder.h"

#include <algorithm>
#include <cstring>
#include <cwchar>

#include "platform/cp437.h"
#include "platform/terminal/terminal_parts.h"
#include "platform/terminal/terminal_probe.h"

namespace {

constexpr int ROWS = SCREEN_ROWS;
constexpr int COLUMNS = SCREEN_COLUMNS;

// The last character of a padding mark ("$<5>", a delay that the line
// itself never carries) that starts at `p`, or null when none starts there.
const char* padding_end(const char* p) {
  return p[0] == '$' && p[1] == '<' ? std::strchr(p, '>') : nullptr;
}

// The length a capability string has on the line (without its padding).
size_t cap_length(const char* cap) {
  if (!cap) return 0;
  size_t n = 0;
  for (const char* p = cap; *p; ++p) {
    if (const char* end = padding_end(p)) {
      p = end;
      continue;
    }
    ++n;
  }
  return n;
}

// Whether a capability is `plain` once its padding is left out.
bool cap_is(const char* cap, const char* plain) {
  if (!cap) return false;
  for (const char* p = cap; *p; ++p) {
    if (const char* end = padding_end(p)) {
      p = end;
      continue;
    }
    if (*plain++ != *p) return false;
  }
  return *plain == 0;
}

// "ESC [ params m" with params of digits and ';' only: the params, else null.
bool sgr_params_of(const char* sequence, char* params, size_t size) {
  if (!sequence || sequence[0] != 27 || sequence[1] != '[') return false;
  size_t length = std::strlen(sequence);
  if (length < 3 || sequence[length - 1] != 'm') return false;
  size_t n = length - 3;
  if (n + 1 > size) return false;
  for (size_t i = 0; i < n; ++i) {
    char c = sequence[2 + i];
    if (!((c >= '0' && c <= '9') || c == ';')) return false;
    params[i] = c;
  }
  params[n] = 0;
  return true;
}

bool is_blank(const term_look& look) {
  return look.glyph == ' ' && !(look.flags & (LOOK_REVERSE | LOOK_UNDERLINE));
}

// A blank in the terminal's default background: whatever its foreground
// and boldness, it shows as an erased cell.
bool looks_erased(const term_look& look) { return is_blank(look) && look.background < 0; }

// Whether a cell that shows `shown` already shows `wanted`. On a terminal
// without background colour erase every blank is written, in whatever pen
// has its background (see write_cell): there two blanks of one background
// look the same, whatever their foreground.
bool shows_as(const term_caps& caps, const term_look& shown, const term_look& wanted) {
  if (same_look(shown, wanted)) return true;
  return !caps.bce && is_blank(shown) && is_blank(wanted) && shown.background == wanted.background;
}

// A small buffer on the stack for working out what an option costs.
struct scratch {
  char data[512];
  term_buffer buffer;
  scratch() : buffer{data, sizeof data, 0, nullptr} {}
};

void put_char(term_buffer* out, char c) { buffer_put(out, &c, 1); }

void put_param(term_buffer* out, const char* cap, int a, int b = 0) {
  buffer_put_cap(out, terminal_param(cap, a, b));
}

void put_utf8(term_buffer* out, uint32_t code_point) {
  char bytes[4];
  int n = utf8_encode(static_cast<char32_t>(code_point), bytes);
  buffer_put(out, bytes, static_cast<size_t>(n));
}

// ---- Colours and attributes ----

bool pen_fits(const term_pen& pen, const term_look& look) {
  return pen.known && pen.background == look.background && pen.foreground == look.foreground &&
         pen.flags == look.flags;
}

// For an erase only the background counts (and no reverse or underline,
// which some terminals would erase with).
bool pen_fits_erase(const term_pen& pen, short background) {
  return pen.known && pen.background == background &&
         !(pen.flags & (LOOK_REVERSE | LOOK_UNDERLINE));
}

void add_param(term_buffer* out, bool* first, const char* param) {
  buffer_put(out, *first ? "\x1b[" : ";", *first ? 2 : 1);
  *first = false;
  buffer_put(out, param, std::strlen(param));
}

void colour_param(const term_caps& caps, bool foreground, short colour, char* param) {
  if (colour < 0 || colour > 15) {
    std::strcpy(param, foreground ? "39" : "49");
    return;
  }
  std::strcpy(param, foreground ? caps.fg_param[colour] : caps.bg_param[colour]);
}

// Changes the pen to `want` in one combined sequence.
void set_pen_ansi(term_encoder* e, const term_pen& want, term_buffer* out) {
  const term_caps& caps = *e->caps;
  term_pen& pen = e->pen;
  bool first = true;
  uint8_t dropped = pen.known ? static_cast<uint8_t>(pen.flags & ~want.flags) : 0xFF;
  if (dropped) {
    add_param(out, &first, "0");
    pen.known = true;
    pen.foreground = pen.background = -1;
    pen.flags = 0;
  }
  if ((want.flags & LOOK_BOLD) && !(pen.flags & LOOK_BOLD)) add_param(out, &first, "1");
  if ((want.flags & LOOK_UNDERLINE) && !(pen.flags & LOOK_UNDERLINE)) add_param(out, &first, "4");
  if ((want.flags & LOOK_REVERSE) && !(pen.flags & LOOK_REVERSE)) add_param(out, &first, "7");
  char param[8];
  if (want.foreground != pen.foreground) {
    colour_param(caps, true, want.foreground, param);
    add_param(out, &first, param);
  }
  if (want.background != pen.background) {
    colour_param(caps, false, want.background, param);
    add_param(out, &first, param);
  }
  if (!first) put_char(out, 'm');
  pen.foreground = want.foreground;
  pen.background = want.background;
  pen.flags = want.flags;
}

// The colours of `want` with the separate capabilities.
void put_colours(const term_caps& caps, const term_pen& want, term_buffer* out) {
  if (want.foreground >= 0 && caps.setaf) put_param(out, caps.setaf, want.foreground);
  if (want.background >= 0 && caps.setab) put_param(out, caps.setab, want.background);
}

// Changes the pen with the separate capabilities: all off, then each one;
// or, where it is shorter, all attributes at once through the attribute
// string (which also sets the character set: `line_drawing` is the one
// wanted, -1 to keep the current one).
void set_pen_plain(term_encoder* e, const term_pen& want, int line_drawing, term_buffer* out) {
  const term_caps& caps = *e->caps;
  term_pen& pen = e->pen;
  scratch separate;
  if (caps.sgr0) buffer_put_cap(&separate.buffer, caps.sgr0);
  if ((want.flags & LOOK_BOLD) && caps.bold) buffer_put_cap(&separate.buffer, caps.bold);
  if ((want.flags & LOOK_UNDERLINE) && caps.smul) buffer_put_cap(&separate.buffer, caps.smul);
  if ((want.flags & LOOK_REVERSE) && caps.rev) buffer_put_cap(&separate.buffer, caps.rev);
  put_colours(caps, want, &separate.buffer);
  // The attribute string, where it says which character set it leaves
  // (its ninth parameter) or the terminal has no other.
  bool sets_charset = caps.sgr && std::strstr(caps.sgr, "%p9");
  scratch combined;
  int charset = line_drawing >= 0 ? line_drawing : pen.line_drawing > 0 ? 1 : 0;
  if (caps.sgr && (sets_charset || !caps.smacs)) {
    const int params[9] = {0, (want.flags & LOOK_UNDERLINE) ? 1 : 0, (want.flags & LOOK_REVERSE) ? 1 : 0,
                           0, 0, (want.flags & LOOK_BOLD) ? 1 : 0, 0, 0, caps.smacs ? charset : 0};
    buffer_put_cap(&combined.buffer, terminal_param9(caps.sgr, params));
    put_colours(caps, want, &combined.buffer);
  }
  // Only what changes, where nothing is to be switched off: the attributes
  // that come on and the colours that differ.
  scratch added;
  bool incremental = pen.known && !(pen.flags & ~want.flags) &&
                     (want.foreground >= 0 || pen.foreground < 0) &&
                     (want.background >= 0 || pen.background < 0);
  if (incremental) {
    uint8_t on = static_cast<uint8_t>(want.flags & ~pen.flags);
    if ((on & LOOK_BOLD) && caps.bold) buffer_put_cap(&added.buffer, caps.bold);
    if ((on & LOOK_UNDERLINE) && caps.smul) buffer_put_cap(&added.buffer, caps.smul);
    if ((on & LOOK_REVERSE) && caps.rev) buffer_put_cap(&added.buffer, caps.rev);
    if (want.foreground != pen.foreground && caps.setaf) put_param(&added.buffer, caps.setaf, want.foreground);
    if (want.background != pen.background && caps.setab) put_param(&added.buffer, caps.setab, want.background);
  }
  // The attribute string also says which character set is in use: on a
  // tie it is the better one.
  bool use_combined = combined.buffer.length > 0 && combined.buffer.length <= separate.buffer.length;
  const term_buffer& full = use_combined ? combined.buffer : separate.buffer;
  if (incremental && added.buffer.length <= full.length) {
    buffer_put(out, added.data, added.buffer.length);  // the character set stays
  } else {
    buffer_put(out, full.data, full.length);
    if (use_combined) {
      if (caps.smacs) pen.line_drawing = static_cast<int8_t>(charset);
    } else if (caps.rmacs && caps.sgr0 && std::strstr(caps.sgr0, caps.rmacs)) {
      pen.line_drawing = 0;  // all attributes off leaves the line-drawing set too
    }
  }
  pen.known = true;
  pen.foreground = want.foreground;
  pen.background = want.background;
  pen.flags = want.flags;
}

void change_pen(term_encoder* e, const term_pen& want, int line_drawing, term_buffer* out) {
  if (e->caps->ansi_sgr)
    set_pen_ansi(e, want, out);
  else
    set_pen_plain(e, want, line_drawing, out);
}

void set_pen(term_encoder* e, const term_look& look, term_buffer* out) {
  if (pen_fits(e->pen, look)) return;
  change_pen(e, term_pen{true, look.foreground, look.background, look.flags, e->pen.line_drawing},
             (look.glyph & ACS_GLYPH) ? 1 : 0, out);
}

void set_erase_pen(term_encoder* e, short background, term_buffer* out) {
  if (pen_fits_erase(e->pen, background)) return;
  term_pen want{true, -1, background, 0, e->pen.line_drawing};
  if (e->pen.known) {
    want.foreground = e->pen.foreground;
    want.flags = static_cast<uint8_t>(e->pen.flags & LOOK_BOLD);
  }
  change_pen(e, want, -1, out);
}

void set_line_drawing(term_encoder* e, bool on, term_buffer* out) {
  if (e->pen.line_drawing == (on ? 1 : 0)) return;
  const char* cap = on ? e->caps->smacs : e->caps->rmacs;
  if (cap) buffer_put_cap(out, cap);
  e->pen.line_drawing = on ? 1 : 0;
}

// ---- Cursor moves ----

struct move_option {
  char data[64];
  term_buffer buffer;
  move_option() : buffer{data, sizeof data, 0, nullptr} {}
};

// Same row: from column `from` to `to` (both known).
void row_move(const term_caps& caps, int from, int to, size_t* best_cost,
              char* best, size_t best_size) {
  auto offer = [&](const term_buffer& option) {
    if (option.length < *best_cost && option.length <= best_size) {
      *best_cost = option.length;
      std::memcpy(best, option.data, option.length);
    }
  };
  if (to == from) {
    *best_cost = 0;
    return;
  }
  if (to > from) {
    move_option o;
    if (to == from + 1 && caps.cuf1)
      buffer_put_cap(&o.buffer, caps.cuf1);
    else if (caps.cuf)
      put_param(&o.buffer, caps.cuf, to - from);
    if (o.buffer.length) offer(o.buffer);
  } else if (caps.cub1 && from - to <= 4) {
    move_option o;
    for (int i = 0; i < from - to; ++i) buffer_put_cap(&o.buffer, caps.cub1);
    offer(o.buffer);
  }
  if (caps.hpa) {
    move_option o;
    put_param(&o.buffer, caps.hpa, to);
    offer(o.buffer);
  }
  if (caps.cr) {
    move_option o;
    buffer_put_cap(&o.buffer, caps.cr);
    if (to > 0) {
      if (to == 1 && caps.cuf1)
        buffer_put_cap(&o.buffer, caps.cuf1);
      else if (caps.cuf)
        put_param(&o.buffer, caps.cuf, to);
      else
        o.buffer.length = sizeof o.data + 1;  // not possible
    }
    if (o.buffer.length <= sizeof o.data) offer(o.buffer);
  }
}

}  // namespace

// ---- Buffer ----

void buffer_put(term_buffer* buffer, const char* text, size_t length) {
  while (length > 0) {
    if (buffer->length == buffer->capacity) {
      if (!buffer->spill) return;  // a cost estimate that ran over: it is not used
      buffer->spill(buffer);
      if (buffer->length == buffer->capacity) return;
    }
    size_t room = buffer->capacity - buffer->length;
    size_t n = length < room ? length : room;
    std::memcpy(buffer->data + buffer->length, text, n);
    buffer->length += n;
    text += n;
    length -= n;
  }
}

void buffer_put_cap(term_buffer* buffer, const char* cap) {
  if (!cap) return;
  for (const char* p = cap; *p; ++p) {
    if (const char* end = padding_end(p)) {
      p = end;
      continue;
    }
    buffer_put(buffer, p, 1);
  }
}

// ---- Capabilities and glyphs ----

void finish_caps(term_caps* caps) {
  caps->ansi_sgr = false;
  std::memset(caps->fg_param, 0, sizeof caps->fg_param);
  std::memset(caps->bg_param, 0, sizeof caps->bg_param);
  // All off must be ESC [ m or ESC [ 0 m, and the attributes the plain SGR
  // numbers. The character set is kept apart (the encoder sends its reset
  // itself where needed), so a reset of it before or after is left out here.
  if (!caps->sgr0) return;
  char off[32];
  term_buffer without_padding{off, sizeof off - 1, 0, nullptr};
  buffer_put_cap(&without_padding, caps->sgr0);
  size_t length = without_padding.length;
  off[length] = 0;
  if (caps->rmacs) {
    char out_of_set[32];
    term_buffer plain{out_of_set, sizeof out_of_set - 1, 0, nullptr};
    buffer_put_cap(&plain, caps->rmacs);
    size_t n = plain.length;
    out_of_set[n] = 0;
    if (n > 0 && length >= n && std::strncmp(off, out_of_set, n) == 0) {
      std::memmove(off, off + n, length - n + 1);
      length -= n;
    } else if (n > 0 && length >= n && std::strcmp(off + length - n, out_of_set) == 0) {
      off[length - n] = 0;
    }
  }
  if (std::strcmp(off, "\x1b[m") != 0 && std::strcmp(off, "\x1b[0m") != 0) return;
  if (caps->bold && !cap_is(caps->bold, "\x1b[1m")) return;
  if (caps->rev && !cap_is(caps->rev, "\x1b[7m")) return;
  if (caps->smul && !cap_is(caps->smul, "\x1b[4m")) return;
  if (caps->setaf && caps->setab) {
    for (int colour = 0; colour < 16; ++colour) {
      if (!sgr_params_of(terminal_param(caps->setaf, colour, 0), caps->fg_param[colour],
                         sizeof caps->fg_param[colour]))
        return;
      if (!sgr_params_of(terminal_param(caps->setab, colour, 0), caps->bg_param[colour],
                         sizeof caps->bg_param[colour]))
        return;
    }
  }
  caps->ansi_sgr = true;
}

namespace {
char acs_letter(acs_glyph glyph) {
  switch (glyph) {
    case acs_glyph::HLINE: return 'q';
    case acs_glyph::VLINE: return 'x';
    case acs_glyph::ULCORNER: return 'l';
    case acs_glyph::URCORNER: return 'k';
    case acs_glyph::LLCORNER: return 'm';
    case acs_glyph::LRCORNER: return 'j';
    case acs_glyph::LTEE: return 't';
    case acs_glyph::RTEE: return 'u';
    case acs_glyph::TTEE: return 'w';
    case acs_glyph::BTEE: return 'v';
    case acs_glyph::PLUS: return 'n';
    case acs_glyph::BLOCK: return '0';
    case acs_glyph::CKBOARD: return 'a';
    case acs_glyph::BULLET: return '~';
    case acs_glyph::DIAMOND: return '`';
    case acs_glyph::DEGREE: return 'f';
    case acs_glyph::PLMINUS: return 'g';
    case acs_glyph::UARROW: return '-';
    case acs_glyph::DARROW: return '.';
    case acs_glyph::LARROW: return ',';
    case acs_glyph::RARROW: return '+';
    case acs_glyph::LEQUAL: return 'y';
    case acs_glyph::GEQUAL: return 'z';
    case acs_glyph::PI: return '{';
    case acs_glyph::STERLING: return '}';
    case acs_glyph::NONE: break;
  }
  return 0;
}
}  // namespace

void fill_glyphs(term_glyphs* glyphs, bool utf8, const term_caps& caps) {
  for (int byte = 0; byte < 256; ++byte) {
    uint8_t b = static_cast<uint8_t>(byte);
    glyph_fallback fallback = fallback_glyph(b);
    if (utf8) {
      char32_t glyph = cp437_glyph(b);
      glyphs->of[byte] = byte != 0 && wcwidth(static_cast<wchar_t>(glyph)) == 1
                             ? static_cast<uint32_t>(glyph)
                             : static_cast<uint32_t>(static_cast<unsigned char>(fallback.ascii));
      continue;
    }
    char letter = acs_letter(fallback.acs);
    if (letter && caps.acs[static_cast<unsigned char>(letter)] && caps.smacs)
      glyphs->of[byte] = ACS_GLYPH | static_cast<unsigned char>(caps.acs[static_cast<unsigned char>(letter)]);
    else
      glyphs->of[byte] = static_cast<unsigned char>(fallback.ascii);
  }
}

// ---- Looks ----

term_look look_of(const term_encoder& encoder, screen_cell cell) {
  term_colour colour = map_attribute(cell.attribute, encoder.colours);
  term_look look;
  look.glyph = colour.blank ? ' ' : encoder.glyphs->of[cell.character];
  look.foreground = colour.foreground;
  look.background = colour.background;
  look.flags = static_cast<uint8_t>((colour.bold ? LOOK_BOLD : 0) |
                                    (colour.reverse ? LOOK_REVERSE : 0) |
                                    (colour.underline ? LOOK_UNDERLINE : 0));
  return look;
}

bool same_look(const term_look& a, const term_look& b) {
  return a.glyph == b.glyph && a.foreground == b.foreground && a.background == b.background &&
         a.flags == b.flags;
}

void encoder_touch(term_encoder* e, int row) {
  if (row >= 0 && row < ROWS) e->dirty[row] = true;
}

void encoder_touch_all(term_encoder* e) {
  for (bool& row : e->dirty) row = true;
}

void encoder_forget(term_encoder* e) {
  std::memset(e->known, 0, sizeof e->known);
  encoder_touch_all(e);
  e->pen = term_pen{false, -1, -1, 0, -1};
  e->cursor_row = e->cursor_column = -1;
}

// ---- Moves ----

void encode_move(term_encoder* e, int row, int column, term_buffer* out) {
  const term_caps& caps = *e->caps;
  bool known = e->cursor_row >= 0 && e->cursor_column >= 0;
  if (known && e->cursor_row == row && e->cursor_column == column) return;
  char best[64];
  size_t best_cost = static_cast<size_t>(-1);
  auto offer = [&](const term_buffer& option) {
    if (option.length > 0 && option.length < best_cost) {
      best_cost = option.length;
      std::memcpy(best, option.data, option.length);
    }
  };
  if (caps.cup) {
    move_option o;
    put_param(&o.buffer, caps.cup, row, column);
    offer(o.buffer);
  }
  if (row == 0 && column == 0 && caps.home) {
    move_option o;
    buffer_put_cap(&o.buffer, caps.home);
    offer(o.buffer);
  }
  if (known && e->cursor_row == row) {
    row_move(caps, e->cursor_column, column, &best_cost, best, sizeof best);
  } else if (known && row == e->cursor_row + 1 && caps.cud1) {
    size_t down = cap_length(caps.cud1);
    char rest[64];
    size_t rest_cost = static_cast<size_t>(-1);
    row_move(caps, e->cursor_column, column, &rest_cost, rest, sizeof rest);
    if (rest_cost != static_cast<size_t>(-1) && down + rest_cost < best_cost &&
        down + rest_cost <= sizeof best) {
      move_option o;
      buffer_put_cap(&o.buffer, caps.cud1);
      buffer_put(&o.buffer, rest, rest_cost);
      best_cost = o.buffer.length;
      std::memcpy(best, o.data, o.buffer.length);
    }
  }
  if (best_cost == static_cast<size_t>(-1)) return;  // no way to move: nothing is right
  buffer_put(out, best, best_cost);
  e->cursor_row = row;
  e->cursor_column = column;
}

void encode_pen_reset(term_encoder* e, term_buffer* out) {
  const term_caps& caps = *e->caps;
  if (caps.ansi_sgr) {
    if (!e->pen.known || e->pen.flags || e->pen.foreground != -1 || e->pen.background != -1)
      buffer_put(out, "\x1b[0m", 4);
  } else if (caps.sgr0) {
    buffer_put_cap(out, caps.sgr0);
    if (caps.rmacs && std::strstr(caps.sgr0, caps.rmacs)) e->pen.line_drawing = 0;
  }
  e->pen.known = true;
  e->pen.foreground = e->pen.background = -1;
  e->pen.flags = 0;
}

// ---- Drawing ----

namespace {

// Blank runs of at least this many cells in one background are erased
// rather than written (when the terminal erases in that background).
constexpr int ERASE_RUN = 6;

int visible_columns(const term_encoder& e) {
  int n = e.columns - e.origin_column;
  return n < COLUMNS ? (n < 0 ? 0 : n) : COLUMNS;
}

int visible_rows(const term_encoder& e) {
  int n = e.lines - e.origin_row;
  return n < ROWS ? (n < 0 ? 0 : n) : ROWS;
}

// What each cell of a row is to be on the terminal. Where and how a cell is
// erased depends on the row's content alone, never on what was there
// before, so that the same screen always leaves the terminal in the same
// state (an erased cell has no foreground colour of its own; a written
// blank has).
struct row_plan {
  term_look target[COLUMNS];
  bool erased[COLUMNS];
};

void plan_row(const term_encoder& e, const screen_cell (&cells)[ROWS][COLUMNS], int r,
              row_plan* plan) {
  const term_caps& caps = *e.caps;
  for (int c = 0; c < COLUMNS; ++c) {
    plan->target[c] = look_of(e, cells[r][c]);
    plan->erased[c] = false;
  }
  int c = 0;
  while (c < COLUMNS) {
    const term_look& look = plan->target[c];
    if (!is_blank(look) || !(caps.bce || look.background < 0)) {
      ++c;
      continue;
    }
    short background = look.background;
    int end = c;
    while (end < COLUMNS && is_blank(plan->target[end]) && plan->target[end].background == background)
      ++end;
    bool at_edge = e.origin_column + end == e.columns;
    // Without erase-characters a blank tail is erased to the end of the
    // line as soon as that is shorter than the blanks.
    int least = !caps.ech && caps.el && at_edge ? static_cast<int>(cap_length(caps.el)) + 1 : ERASE_RUN;
    if (end - c >= least && (caps.ech || (caps.el && at_edge))) {
      for (int k = c; k < end; ++k) {
        plan->target[k] = term_look{' ', -1, background, 0};
        plan->erased[k] = true;
      }
    }
    c = end;
  }
}

void record(term_encoder* e, int r, int c, const term_look& look) {
  e->shown[r][c] = look;
  e->known[r][c] = true;
}

// Writes one cell at the cursor; the cursor moves on.
void write_cell(term_encoder* e, int r, int c, const term_look& look, term_buffer* out) {
  int y = e->origin_row + r, x = e->origin_column + c;
  bool last_cell = y == e->lines - 1 && x == e->columns - 1;
  if (last_cell && e->caps->am && !e->caps->xenl) {
    // Writing there would scroll the terminal: left out.
    record(e, r, c, look);
    e->cursor_column = -1;
    e->cursor_row = -1;
    return;
  }
  term_look written = look;
  if (!e->caps->bce && is_blank(look)) {
    // A blank shows only its background: it is written in the current pen
    // where that has it, else in the current pen with the background
    // changed. (Where the terminal has background colour erase every
    // blank is written in its own colours.)
    set_erase_pen(e, look.background, out);
    written.foreground = e->pen.foreground;
    written.flags = e->pen.flags;
  } else {
    set_pen(e, look, out);
  }
  if (look.glyph & ACS_GLYPH) {
    set_line_drawing(e, true, out);
    put_char(out, static_cast<char>(look.glyph & 0x7F));
  } else {
    if (e->pen.line_drawing != 0 && e->caps->smacs) set_line_drawing(e, false, out);
    put_utf8(out, look.glyph);
  }
  record(e, r, c, written);
  if (x + 1 >= e->columns) {
    // At the right margin the cursor waits to wrap: where it is, is not sure.
    e->cursor_row = e->cursor_column = -1;
  } else {
    e->cursor_column = x + 1;
  }
}

// Cost of writing cells [from, to) of a row as planned, from the current
// pen. It is tried on the encoder itself and put back: writing cells
// changes only the pen, the cursor and what those cells are known to show
// (a copy of the whole encoder would cost more than the cells).
size_t rewrite_cost(term_encoder* e, const row_plan& plan, int r, int from, int to) {
  term_pen pen = e->pen;
  int cursor_row = e->cursor_row, cursor_column = e->cursor_column;
  term_look shown[COLUMNS];
  bool known[COLUMNS];
  std::copy(e->shown[r] + from, e->shown[r] + to, shown);
  std::copy(e->known[r] + from, e->known[r] + to, known);
  scratch s;
  for (int c = from; c < to; ++c) write_cell(e, r, c, plan.target[c], &s.buffer);
  std::copy(shown, shown + (to - from), e->shown[r] + from);
  std::copy(known, known + (to - from), e->known[r] + from);
  e->pen = pen;
  e->cursor_row = cursor_row;
  e->cursor_column = cursor_column;
  return s.buffer.length == s.buffer.capacity ? static_cast<size_t>(-1) : s.buffer.length;
}

// Cost of moving the cursor; a move changes nothing but the cursor.
size_t move_cost(term_encoder* e, int row, int column) {
  int cursor_row = e->cursor_row, cursor_column = e->cursor_column;
  scratch s;
  encode_move(e, row, column, &s.buffer);
  e->cursor_row = cursor_row;
  e->cursor_column = cursor_column;
  return s.buffer.length;
}

// Draws the changed cells of one row.
void encode_row(term_encoder* e, const screen_cell (&cells)[ROWS][COLUMNS], int r, term_buffer* out) {
  const term_caps& caps = *e->caps;
  row_plan plan;
  plan_row(*e, cells, r, &plan);
  int limit = visible_columns(*e);
  int y = e->origin_row + r;
  bool want[COLUMNS];
  int last = -1;
  for (int c = 0; c < limit; ++c) {
    want[c] = !e->known[r][c] || !shows_as(caps, e->shown[r][c], plan.target[c]);
    // Without erase-characters blanks are written out: one that looks as
    // an erased cell looks (the default background, no reverse or
    // underline) needs nothing where the terminal shows such a blank.
    if (want[c] && !caps.ech && e->known[r][c] && looks_erased(e->shown[r][c]) &&
        looks_erased(plan.target[c]))
      want[c] = false;
    if (want[c]) last = c;
  }
  int c = 0;
  while (c <= last) {
    if (!want[c]) {
      ++c;
      continue;
    }
    int x = e->origin_column + c;
    if (e->cursor_row != y || e->cursor_column != x) {
      // Rewriting the few unchanged cells before this one may be cheaper
      // than moving over them (erased cells are never rewritten).
      int at = e->cursor_row == y ? e->cursor_column - e->origin_column : -1;
      bool rewrite = at >= 0 && at < c && c - at <= 8;
      for (int k = at; rewrite && k < c; ++k) rewrite = !plan.erased[k];
      if (rewrite && rewrite_cost(e, plan, r, at, c) <= move_cost(e, y, x)) {
        for (int k = at; k < c; ++k) write_cell(e, r, k, plan.target[k], out);
      } else {
        encode_move(e, y, x, out);
      }
    }
    if (!plan.erased[c]) {
      write_cell(e, r, c, plan.target[c], out);
      ++c;
      continue;
    }
    // An erased run: from here to its last changed cell, or to the end of
    // the line where that is shorter.
    short background = plan.target[c].background;
    int end = c;
    while (end < limit && plan.erased[end] && plan.target[end].background == background) ++end;
    int last_changed = c;
    for (int k = c; k < end; ++k)
      if (want[k]) last_changed = k;
    int count = last_changed - c + 1;
    bool at_edge = e->origin_column + end == e->columns;
    size_t ech_cost = static_cast<size_t>(-1);
    if (caps.ech) {
      scratch s;
      put_param(&s.buffer, caps.ech, count);
      ech_cost = s.buffer.length;
    }
    bool use_el = caps.el && at_edge && cap_length(caps.el) <= ech_cost;
    set_erase_pen(e, background, out);
    if (use_el) {
      buffer_put_cap(out, caps.el);
      count = end - c;
    } else {
      put_param(out, caps.ech, count);
    }
    for (int k = c; k < c + count; ++k) record(e, r, k, plan.target[k]);
    c += count;
  }
}

}  // namespace

void encode_changes(term_encoder* e, const screen_cell (&cells)[ROWS][COLUMNS], term_buffer* out) {
  encode_some_changes(e, cells, out, static_cast<size_t>(-1));
}

bool encode_some_changes(term_encoder* e, const screen_cell (&cells)[ROWS][COLUMNS],
                         term_buffer* out, size_t budget) {
  int rows = visible_rows(*e);
  size_t start = out->length;
  for (int r = 0; r < rows; ++r) {
    if (!e->dirty[r]) continue;
    // A spill empties the buffer: then far more than a piece went out.
    bool spilled = out->length < start;
    if (budget != static_cast<size_t>(-1) && (spilled || out->length - start >= budget)) return false;
    e->dirty[r] = false;
    encode_row(e, cells, r, out);
  }
  return true;
}

void encode_clear(term_encoder* e, const screen_cell (&cells)[ROWS][COLUMNS], term_buffer* out) {
  const term_caps& caps = *e->caps;
  int rows = visible_rows(*e), columns = visible_columns(*e);
  encoder_forget(e);
  // Erase in the commonest background of the erased cells, where the
  // screen covers the whole terminal (the margins of a larger terminal
  // stay in its default colours).
  bool whole = e->origin_row == 0 && e->origin_column == 0 && e->columns == columns &&
               e->lines == rows;
  int counts[16] = {};
  if (whole && caps.bce && e->colours >= 8) {
    for (int r = 0; r < rows; ++r) {
      row_plan plan;
      plan_row(*e, cells, r, &plan);
      for (int c = 0; c < columns; ++c)
        if (plan.erased[c] && plan.target[c].background >= 0) ++counts[plan.target[c].background & 15];
    }
  }
  int best = 0;
  for (int colour = 1; colour < 16; ++colour)
    if (counts[colour] > counts[best]) best = colour;
  short background = -1;
  if (counts[best] > 0) {
    background = static_cast<short>(best);
    set_erase_pen(e, background, out);
  } else {
    encode_pen_reset(e, out);
  }
  encoder_touch_all(e);
  if (!caps.clear) return;
  buffer_put_cap(out, caps.clear);
  e->cursor_row = e->cursor_column = 0;
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < columns; ++c) record(e, r, c, term_look{' ', -1, background, 0});
}

void read_terminal_caps(term_caps* caps) {
  std::memset(caps, 0, sizeof *caps);
  caps->cup = terminal_string("cup");
  caps->hpa = terminal_string("hpa");
  caps->cuf = terminal_string("cuf");
  caps->cuf1 = terminal_string("cuf1");
  caps->cub1 = terminal_string("cub1");
  caps->cud1 = terminal_string("cud1");
  caps->home = terminal_string("home");
  caps->cr = terminal_string("cr");
  caps->ech = terminal_string("ech");
  caps->el = terminal_string("el");
  caps->clear = terminal_string("clear");
  caps->sgr0 = terminal_string("sgr0");
  caps->sgr = terminal_string("sgr");
  caps->bold = terminal_string("bold");
  caps->rev = terminal_string("rev");
  caps->smul = terminal_string("smul");
  caps->setaf = terminal_string("setaf");
  caps->setab = terminal_string("setab");
  caps->smacs = terminal_string("smacs");
  caps->rmacs = terminal_string("rmacs");
  caps->bce = terminal_flag("bce");
  caps->am = terminal_flag("am");
  caps->xenl = terminal_flag("xenl");
  if (const char* acsc = terminal_string("acsc")) {
    for (const char* p = acsc; p[0] && p[1]; p += 2)
      if (static_cast<unsigned char>(p[0]) < 128) caps->acs[static_cast<unsigned char>(p[0])] = p[1];
  }
  finish_caps(caps);
}
