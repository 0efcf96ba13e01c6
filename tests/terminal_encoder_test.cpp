// The encoder's output replayed into a small terminal emulator gives exactly
// the cell buffer: a table of tricky screens on the descriptions of real
// terminals (with and without background colour erase, erase-characters,
// the line-drawing set, colours), and a long run of random frames.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/terminal/terminal_encoder.h"
#include "platform/terminal/terminal_parts.h"
#include "platform/terminal/terminal_probe.h"

namespace {

using cells_t = screen_cell[SCREEN_ROWS][SCREEN_COLUMNS];

// ---- A small terminal emulator ---------------------------------------------
// It knows what the encoder may send for the terminals below: cursor moves
// (CUP, HPA, VPA, CUF, CUB, CR, LF, BS), erases (ECH, EL, ED), SGR (the
// attributes, 8 and 16 colours, 256-colour form), the line-drawing set
// (ESC ( 0 / ESC ( B, SO / SI, SGR 11 / 10), UTF-8, the right margin with
// or without the delayed wrap, and with or without background colour
// erase. At the right margin of a terminal with the delayed wrap (xenl) the
// cursor stays on the last column with a wrap pending, as xterm keeps it:
// the next character wraps first, while a move or an erase ends the pending
// wrap, and ECH, EL and ED there erase from the last column itself (in the
// current background where the terminal has bce) without moving the cursor.
// Anything else is counted as unknown, and the tests want none.

struct emu_cell {
  uint32_t glyph;  // code point, or ACS_GLYPH | letter
  short fg, bg;    // -1 default
  uint8_t flags;
  bool operator==(const emu_cell&) const = default;
};

struct emulator {
  int lines, columns;
  bool bce, am, xenl;
  std::vector<emu_cell> cells;
  int y = 0, x = 0;
  bool pending_wrap = false;
  short fg = -1, bg = -1;
  uint8_t flags = 0;
  bool g0_drawing = false, shifted = false, sgr_drawing = false;
  int unknown = 0, scrolled = 0;
  uint32_t utf8_value = 0;
  int utf8_left = 0;

  emulator(int l, int c, const term_caps& caps)
      : lines(l), columns(c), bce(caps.bce), am(caps.am), xenl(caps.xenl),
        cells(static_cast<size_t>(l * c), emu_cell{' ', -1, -1, 0}) {}

  emu_cell& at(int row, int column) { return cells[static_cast<size_t>(row * columns + column)]; }
  emu_cell erased() const { return emu_cell{' ', -1, bce ? bg : static_cast<short>(-1), 0}; }
  bool drawing() const { return shifted || g0_drawing || sgr_drawing; }

  void scroll() {
    ++scrolled;
    cells.erase(cells.begin(), cells.begin() + columns);
    cells.insert(cells.end(), static_cast<size_t>(columns), erased());
  }
  void line_feed() {
    if (y == lines - 1)
      scroll();
    else
      ++y;
  }
  void put(uint32_t glyph) {
    if (pending_wrap) {
      pending_wrap = false;
      x = 0;
      line_feed();
    }
    if (drawing() && glyph >= 0x20 && glyph < 0x7F && glyph != ' ') glyph = ACS_GLYPH | glyph;
    at(y, x) = emu_cell{glyph, fg, bg, flags};
    if (x == columns - 1) {
      if (!am) return;
      if (xenl) {
        pending_wrap = true;
      } else {
        x = 0;
        line_feed();
      }
    } else {
      ++x;
    }
  }
  void move(int row, int column) {
    y = row < 0 ? 0 : row >= lines ? lines - 1 : row;
    x = column < 0 ? 0 : column >= columns ? columns - 1 : column;
    pending_wrap = false;
  }
  void sgr(const std::vector<int>& p) {
    if (p.empty()) {
      fg = bg = -1;
      flags = 0;
      sgr_drawing = false;
      return;
    }
    for (size_t i = 0; i < p.size(); ++i) {
      int v = p[i];
      if (v == 0) {
        fg = bg = -1;
        flags = 0;
        sgr_drawing = false;
      } else if (v == 1) flags |= LOOK_BOLD;
      else if (v == 4) flags |= LOOK_UNDERLINE;
      else if (v == 7) flags |= LOOK_REVERSE;
      else if (v == 22) flags &= static_cast<uint8_t>(~LOOK_BOLD);
      else if (v == 24) flags &= static_cast<uint8_t>(~LOOK_UNDERLINE);
      else if (v == 27) flags &= static_cast<uint8_t>(~LOOK_REVERSE);
      else if (v == 10) sgr_drawing = false;
      else if (v == 11) sgr_drawing = true;
      else if (v >= 30 && v <= 37) fg = static_cast<short>(v - 30);
      else if (v == 39) fg = -1;
      else if (v >= 40 && v <= 47) bg = static_cast<short>(v - 40);
      else if (v == 49) bg = -1;
      else if (v >= 90 && v <= 97) fg = static_cast<short>(v - 90 + 8);
      else if (v >= 100 && v <= 107) bg = static_cast<short>(v - 100 + 8);
      else if ((v == 38 || v == 48) && i + 2 < p.size() && p[i + 1] == 5) {
        (v == 38 ? fg : bg) = static_cast<short>(p[i + 2]);
        i += 2;
      } else {
        ++unknown;
      }
    }
  }
  void csi(char private_mark, const std::vector<int>& p, char final) {
    auto arg = [&](size_t i, int fallback) {
      return i < p.size() && p[i] > 0 ? p[i] : fallback;
    };
    if (private_mark) {
      if (final != 'h' && final != 'l') ++unknown;
      return;
    }
    switch (final) {
      case 'H':
      case 'f': move(arg(0, 1) - 1, arg(1, 1) - 1); break;
      case 'G': move(y, arg(0, 1) - 1); break;
      case 'd': move(arg(0, 1) - 1, x); break;
      case 'C': move(y, x + arg(0, 1)); break;
      case 'D': move(y, x - arg(0, 1)); break;
      case 'A': move(y - arg(0, 1), x); break;
      case 'B': move(y + arg(0, 1), x); break;
      case 'X':
        for (int k = 0; k < arg(0, 1) && x + k < columns; ++k) at(y, x + k) = erased();
        pending_wrap = false;
        break;
      case 'K':
        if (arg(0, 0) != 0) ++unknown;
        for (int k = x; k < columns; ++k) at(y, k) = erased();
        pending_wrap = false;
        break;
      case 'J':
        pending_wrap = false;  // as every erase does
        if (p.empty() || p[0] == 0) {
          for (int k = x; k < columns; ++k) at(y, k) = erased();
          for (int r = y + 1; r < lines; ++r)
            for (int k = 0; k < columns; ++k) at(r, k) = erased();
        } else if (p[0] == 2) {
          for (auto& cell : cells) cell = erased();
        } else {
          ++unknown;
        }
        break;
      case 'm': sgr(p); break;
      case 't': break;  // window operations: nothing on the cells
      default: ++unknown;
    }
  }
  void feed(const std::string& bytes) {
    for (size_t i = 0; i < bytes.size(); ++i) {
      unsigned char c = static_cast<unsigned char>(bytes[i]);
      if (utf8_left > 0) {
        if ((c & 0xC0) == 0x80) {
          utf8_value = (utf8_value << 6) | (c & 0x3F);
          if (--utf8_left == 0) put(utf8_value);
          continue;
        }
        ++unknown;
        utf8_left = 0;
      }
      if (c == 27) {
        if (i + 1 >= bytes.size()) {
          ++unknown;
          return;
        }
        char next = bytes[++i];
        if (next == '[') {
          char mark = 0;
          std::vector<int> params;
          int value = -1;
          size_t j = i + 1;
          if (j < bytes.size() && (bytes[j] == '?' || bytes[j] == '>')) mark = bytes[j++];
          for (; j < bytes.size(); ++j) {
            char d = bytes[j];
            if (d >= '0' && d <= '9') {
              value = (value < 0 ? 0 : value * 10) + (d - '0');
            } else if (d == ';') {
              params.push_back(value < 0 ? 0 : value);
              value = -1;
            } else {
              break;
            }
          }
          if (value >= 0 || !params.empty()) params.push_back(value < 0 ? 0 : value);
          if (j >= bytes.size()) {
            ++unknown;
            return;
          }
          csi(mark, params, bytes[j]);
          i = j;
        } else if (next == '(') {
          if (i + 1 >= bytes.size()) {
            ++unknown;
            return;
          }
          char set = bytes[++i];
          if (set == '0')
            g0_drawing = true;
          else if (set == 'B')
            g0_drawing = false;
          else
            ++unknown;
        } else if (next == '=' || next == '>') {
          // keypad modes
        } else {
          ++unknown;
        }
      } else if (c == '\r') {
        x = 0;
        pending_wrap = false;
      } else if (c == '\n') {
        line_feed();
        pending_wrap = false;
      } else if (c == 8) {
        if (x > 0) --x;
        pending_wrap = false;
      } else if (c == 0x0E) {
        shifted = true;
      } else if (c == 0x0F) {
        shifted = false;
      } else if (c == 7) {
      } else if (c < 0x20 || c == 0x7F) {
        ++unknown;
      } else if (c < 0x80) {
        put(c);
      } else if ((c & 0xE0) == 0xC0) {
        utf8_value = c & 0x1F;
        utf8_left = 1;
      } else if ((c & 0xF0) == 0xE0) {
        utf8_value = c & 0x0F;
        utf8_left = 2;
      } else if ((c & 0xF8) == 0xF0) {
        utf8_value = c & 0x07;
        utf8_left = 3;
      } else {
        ++unknown;
      }
    }
  }
};

// ---- The terminal and the encoder --------------------------------------------

std::string buffer_text;
void spill_to_text(term_buffer* buffer) {
  buffer_text.append(buffer->data, buffer->length);
  buffer->length = 0;
}

struct rig {
  term_caps caps{};
  term_glyphs glyphs{};
  term_encoder encoder{};
  char data[4096];
  term_buffer out{data, sizeof data, 0, spill_to_text};

  // Encoding on the description of `term`, for a terminal of the given size.
  rig(const char* term, bool utf8, int lines, int columns, bool colours = true) {
    EXPECT_TRUE(load_terminal_description(term)) << term;
    read_terminal_caps(&caps);
    fill_glyphs(&glyphs, utf8, caps);
    encoder.caps = &caps;
    encoder.glyphs = &glyphs;
    int count = terminal_number("colors");
    encoder.colours = colours && count >= 8 ? count : 0;
    resize(lines, columns);
  }
  void resize(int lines, int columns) {
    encoder.lines = lines;
    encoder.columns = columns;
    int shown_rows = lines >= SCREEN_ROWS ? SCREEN_ROWS : 24;
    encoder.origin_row = lines > shown_rows ? (lines - shown_rows) / 2 : 0;
    encoder.origin_column = columns > SCREEN_COLUMNS ? (columns - SCREEN_COLUMNS) / 2 : 0;
  }
  std::string clear_and_draw(const cells_t& cells) {
    buffer_text.clear();
    encode_clear(&encoder, cells, &out);
    encode_changes(&encoder, cells, &out);
    spill_to_text(&out);
    return buffer_text;
  }
  // Every row may have changed (the tests change cells directly).
  std::string draw(const cells_t& cells) {
    encoder_touch_all(&encoder);
    return draw_touched(cells);
  }
  std::string draw_touched(const cells_t& cells) {
    buffer_text.clear();
    encode_changes(&encoder, cells, &out);
    spill_to_text(&out);
    return buffer_text;
  }
};

// Every screen cell on the terminal as the cell buffer wants it; the
// margins of a larger terminal blank in the default colours.
void expect_screen(rig& r, emulator& emu, const cells_t& cells, const char* what,
                   bool skip_bottom_right = false) {
  ASSERT_EQ(emu.unknown, 0) << what << ": sequences the emulator does not know";
  ASSERT_EQ(emu.scrolled, 0) << what << ": the terminal scrolled";
  int wrong = 0;
  const term_encoder& e = r.encoder;
  for (int y = 0; y < emu.lines; ++y)
    for (int x = 0; x < emu.columns; ++x) {
      int row = y - e.origin_row, column = x - e.origin_column;
      const emu_cell& got = emu.at(y, x);
      bool inside = row >= 0 && row < SCREEN_ROWS && column >= 0 && column < SCREEN_COLUMNS;
      if (skip_bottom_right && y == emu.lines - 1 && x == emu.columns - 1) continue;
      bool ok;
      if (!inside) {
        ok = got.glyph == ' ' && got.bg == -1 && !(got.flags & (LOOK_REVERSE | LOOK_UNDERLINE));
      } else {
        term_look want = look_of(e, cells[row][column]);
        bool blank = want.glyph == ' ' && !(want.flags & (LOOK_REVERSE | LOOK_UNDERLINE));
        if (blank)
          ok = got.glyph == ' ' && got.bg == want.background &&
               !(got.flags & (LOOK_REVERSE | LOOK_UNDERLINE));
        else
          ok = got.glyph == want.glyph && got.fg == want.foreground &&
               got.bg == want.background && got.flags == want.flags;
      }
      if (!ok && ++wrong <= 5)
        ADD_FAILURE() << what << ": cell " << y << "," << x << " shows glyph " << std::hex
                      << got.glyph << std::dec << " fg " << got.fg << " bg " << got.bg
                      << " flags " << int(got.flags);
    }
  EXPECT_EQ(wrong, 0) << what;
}

// ---- Screens --------------------------------------------------------------------

void fill(cells_t& cells, uint8_t character, uint8_t attribute) {
  for (auto& row : cells)
    for (auto& cell : row) cell = {character, attribute};
}

void text(cells_t& cells, int row, int column, const char* s, uint8_t attribute) {
  for (; *s && column < SCREEN_COLUMNS; ++s, ++column)
    cells[row][column] = {static_cast<uint8_t>(*s), attribute};
}

void run(cells_t& cells, int row, int column, int count, uint8_t character, uint8_t attribute) {
  for (int i = 0; i < count && column + i < SCREEN_COLUMNS; ++i)
    cells[row][column + i] = {character, attribute};
}

// A screen like the menu's: a frame of double lines, a title row, boxes.
void menu_like(cells_t& cells) {
  fill(cells, ' ', 0x17);
  run(cells, 0, 0, 80, 0xCD, 0x1B);
  cells[0][0] = {0xC9, 0x1B};
  cells[0][79] = {0xBB, 0x1B};
  for (int r = 1; r < 23; ++r) {
    cells[r][0] = {0xBA, 0x1B};
    cells[r][79] = {0xBA, 0x1B};
  }
  run(cells, 23, 0, 80, 0xCD, 0x1B);
  cells[23][0] = {0xC8, 0x1B};
  cells[23][79] = {0xBC, 0x1B};
  text(cells, 1, 24, "SCREEN TITLE", 0x1E);
  run(cells, 4, 3, 23, ' ', 0x2F);
  text(cells, 4, 5, "Main Menu", 0x2F);
  for (int r = 6; r < 14; ++r) run(cells, r, 3, 23, ' ', 0x20);
  text(cells, 6, 5, "Files", 0x20);
  text(cells, 7, 5, "System", 0x20);
  run(cells, 7, 4, 21, ' ', 0x5E);
  text(cells, 7, 5, "System", 0x5E);
  for (int r = 0; r < 25; ++r) cells[24][r] = {' ', 0x07};
  run(cells, 24, 0, 80, ' ', 0x07);
}

struct screen_case {
  const char* name;
  void (*before)(cells_t&);  // the screen first drawn
  void (*after)(cells_t&);   // the screen that follows (as a change)
};

void plain_screen(cells_t& c) { fill(c, ' ', 0x07); }

const screen_case SCREEN_CASES[] = {
    {"colour changes at the row ends",
     [](cells_t& c) { menu_like(c); },
     [](cells_t& c) {
       menu_like(c);
       for (int r = 2; r < 20; ++r) {
         run(c, r, 60, 20, 'x', static_cast<uint8_t>(0x10 + (r & 7)));
         c[r + 1][0] = {'y', static_cast<uint8_t>(0x40 + (r & 7))};
       }
     }},
    {"blanks in another colour, short and long runs",
     [](cells_t& c) { menu_like(c); },
     [](cells_t& c) {
       menu_like(c);
       run(c, 10, 1, 1, ' ', 0x40);
       run(c, 10, 3, 5, ' ', 0x50);
       run(c, 10, 9, 6, ' ', 0x60);
       run(c, 10, 16, 30, ' ', 0x30);
       run(c, 11, 1, 78, ' ', 0x70);
       text(c, 11, 40, "in the middle", 0x74);
       run(c, 12, 2, 7, ' ', 0x1F);  // same background, another foreground
     }},
    {"blanks to the last column keep their background",
     [](cells_t& c) { menu_like(c); },
     [](cells_t& c) {
       menu_like(c);
       text(c, 1, 52, "Menu %%%%%%%%%%%%%%%%%%%%", 0x1E);
       run(c, 1, 74, 6, ' ', 0x1E);
       run(c, 2, 70, 10, ' ', 0x4E);
       text(c, 3, 70, "%%%%%%   X", 0x1E);
     }},
    {"the last column and the bottom-right cell",
     [](cells_t& c) { menu_like(c); },
     [](cells_t& c) {
       menu_like(c);
       for (int r = 0; r < 25; ++r) c[r][79] = {static_cast<uint8_t>('a' + r % 26), 0x4F};
       c[24][79] = {'Z', 0x2E};
       c[24][0] = {'A', 0x2E};
     }},
    {"blanks in other colours in the last column, where the border was",
     [](cells_t& c) { menu_like(c); },
     [](cells_t& c) {
       menu_like(c);
       // A text that runs to the last column and ends in a blank of its own.
       text(c, 8, 55, "irluxoH  dJ r,#v nGsa G", 0x0E);
       c[8][79] = {' ', 0x0E};
       // A blank alone in another background after a written cell.
       text(c, 9, 70, "abcdefghi", 0x1E);
       c[9][79] = {' ', 0x4E};
       // A long run of blanks to the last column after a character there.
       c[10][73] = {'x', 0x2F};
       run(c, 10, 74, 6, ' ', 0x5E);
       // Blanks to the last column, erased, and the next row's first cell.
       run(c, 11, 60, 20, ' ', 0x30);
       c[12][0] = {'y', 0x4F};
       // The last row to its last column.
       run(c, 24, 60, 20, ' ', 0x60);
       c[24][79] = {' ', 0x1F};
     }},
    {"a blank screen after a full one",
     [](cells_t& c) { menu_like(c); },
     plain_screen},
    {"glyphs of the code page",
     plain_screen,
     [](cells_t& c) {
       fill(c, ' ', 0x07);
       for (int b = 0; b < 256; ++b) c[2 + b / 64][8 + b % 64] = {static_cast<uint8_t>(b), 0x1F};
       for (int b = 0; b < 256; ++b) c[8 + b / 64][8 + b % 64] = {static_cast<uint8_t>(b), 0x70};
       run(c, 14, 0, 80, 0xC4, 0x0A);
     }},
    {"the attributes of a monochrome screen",
     plain_screen,
     [](cells_t& c) {
       fill(c, ' ', 0x07);
       const uint8_t attributes[] = {0x07, 0x0F, 0x70, 0x00, 0x01, 0x09, 0x08, 0x78, 0x87};
       int i = 0;
       for (int r = 1; r < 24; ++r)
         for (int col = 0; col < 80; col += 7, ++i) {
           uint8_t a = attributes[i % 9];
           text(c, r, col, (i % 3) ? "Ab c" : "      ", a);
         }
     }},
};

struct terminal_case {
  const char* term;
  bool utf8;
  bool colours;
};

const terminal_case TERMINALS[] = {
    {"xterm-256color", true, true},   // bce, erase-characters, 16 colours of 256
    {"xterm-256color", false, true},  // the line-drawing set instead of UTF-8
    {"xterm-256color", true, false},  // monochrome (NO_COLOR)
    {"xterm", true, true},            // 8 colours: bright as bold
    {"screen-256color", true, true},  // no background colour erase, no erase-characters
    {"linux", false, true},           // shift out to the line-drawing set
    {"vt100", false, false},          // no colours, padding in its strings
    {"vt100", true, false},           // the same with UTF-8 glyphs
    {"vt102", false, false},          // no erase-characters, padding, shift out
    {"vt220", true, false},           // padding in the line-drawing strings
    {"ansi", true, true},             // wraps at once at the right margin
};

void PrintTo(const terminal_case& t, std::ostream* os) {
  *os << t.term << (t.utf8 ? " UTF-8" : " line drawing") << (t.colours ? "" : " monochrome");
}
void PrintTo(const screen_case& s, std::ostream* os) { *os << s.name; }

class EncoderReplay
    : public ::testing::TestWithParam<std::tuple<terminal_case, screen_case>> {
 protected:
  void SetUp() override { std::setlocale(LC_ALL, "C.UTF-8"); }
};

TEST_P(EncoderReplay, GivesTheCellBufferOnTheTerminal) {
  const terminal_case& t = std::get<0>(GetParam());
  const screen_case& s = std::get<1>(GetParam());
  SCOPED_TRACE(::testing::Message() << t.term << (t.utf8 ? " UTF-8" : " line drawing")
                                    << (t.colours ? "" : " monochrome") << ": " << s.name);
  static cells_t first, second;
  s.before(first);
  s.after(second);
  rig r(t.term, t.utf8, 25, 80, t.colours);
  emulator emu(25, 80, r.caps);
  bool corner = r.caps.am && !r.caps.xenl;  // that cell cannot be written there
  emu.feed(r.clear_and_draw(first));
  expect_screen(r, emu, first, "first screen", corner);
  std::string change = r.draw(second);
  emu.feed(change);
  expect_screen(r, emu, second, "after the change", corner);
  EXPECT_EQ(r.draw(second), "") << "nothing is sent when nothing changed";
}

INSTANTIATE_TEST_SUITE_P(Screens, EncoderReplay,
                         ::testing::Combine(::testing::ValuesIn(TERMINALS),
                                            ::testing::ValuesIn(SCREEN_CASES)));

// ---- A resize in the middle -------------------------------------------------------

TEST(EncoderResize, ALargerTerminalGetsTheScreenCentredAndItsMarginsBlank) {
  std::setlocale(LC_ALL, "C.UTF-8");
  static cells_t cells;
  menu_like(cells);
  rig r("xterm-256color", true, 25, 80);
  emulator small(25, 80, r.caps);
  small.feed(r.clear_and_draw(cells));
  expect_screen(r, small, cells, "before the resize");
  // The terminal grows to 100 x 31: a new emulator of that size with the old
  // content somewhere in it, as terminals keep it; the backend clears and
  // draws the whole screen again.
  r.resize(31, 100);
  emulator big(31, 100, r.caps);
  for (int y = 0; y < 25; ++y)
    for (int x = 0; x < 80; ++x) big.at(y, x) = small.at(y, x);
  text(cells, 9, 30, "changed meanwhile", 0x4E);
  big.feed(r.clear_and_draw(cells));
  expect_screen(r, big, cells, "after growing");
  EXPECT_EQ(r.encoder.origin_row, 3);
  EXPECT_EQ(r.encoder.origin_column, 10);
  // And back to 80 x 24: row 25 is not shown.
  r.resize(24, 80);
  emulator back(24, 80, r.caps);
  back.feed(r.clear_and_draw(cells));
  expect_screen(r, back, cells, "after shrinking to 24 lines");
}

// ---- The same screen, the same terminal state ---------------------------------------

// However the screen came to be, the terminal's cells end in the same state
// (the foreground colour of blanks too), so that a screen that looks the
// same is the same.
TEST(EncoderState, TheSameScreenLeavesTheSameCellsWhateverCameBefore) {
  std::setlocale(LC_ALL, "C.UTF-8");
  static cells_t target, other;
  menu_like(target);
  rig direct("xterm-256color", true, 25, 80);
  emulator a(25, 80, direct.caps);
  a.feed(direct.clear_and_draw(target));

  rig detour("xterm-256color", true, 25, 80);
  emulator b(25, 80, detour.caps);
  menu_like(other);
  for (int r = 1; r < 23; ++r) run(other, r, 1, 78, static_cast<uint8_t>('a' + r), 0x5C);
  run(other, 7, 4, 21, ' ', 0x20);
  b.feed(detour.clear_and_draw(other));
  b.feed(detour.draw(target));
  int different = 0;
  for (size_t i = 0; i < a.cells.size(); ++i)
    if (!(a.cells[i] == b.cells[i])) ++different;
  EXPECT_EQ(different, 0);
}

// Only touched rows are compared: a change in a row nobody touched waits
// until the row is touched.
TEST(EncoderRows, OnlyTouchedRowsAreSent) {
  std::setlocale(LC_ALL, "C.UTF-8");
  static cells_t cells;
  menu_like(cells);
  rig r("xterm-256color", true, 25, 80);
  emulator emu(25, 80, r.caps);
  emu.feed(r.clear_and_draw(cells));
  text(cells, 9, 30, "row ten", 0x4E);
  EXPECT_EQ(r.draw_touched(cells), "");
  encoder_touch(&r.encoder, 8);
  EXPECT_EQ(r.draw_touched(cells), "") << "another row";
  encoder_touch(&r.encoder, 9);
  std::string change = r.draw_touched(cells);
  EXPECT_NE(change.find("row ten"), std::string::npos);
  emu.feed(change);
  expect_screen(r, emu, cells, "after touching the row");
}

// ---- Random frames ------------------------------------------------------------------

TEST(EncoderRandom, ThreeHundredFramesOfRandomChangesReplayExactly) {
  std::setlocale(LC_ALL, "C.UTF-8");
  for (const terminal_case& t : TERMINALS) {
    SCOPED_TRACE(t.term);
    std::mt19937 random(12345);
    static cells_t cells;
    menu_like(cells);
    rig r(t.term, t.utf8, 25, 80, t.colours);
    emulator emu(25, 80, r.caps);
    emu.feed(r.clear_and_draw(cells));
    const uint8_t attributes[] = {0x17, 0x1E, 0x20, 0x5E, 0x4F, 0x07, 0x70, 0x1F, 0x00, 0x8C};
    const uint8_t characters[] = {' ', ' ', ' ', 'a', 'Z', 0xCD, 0xBA, 0xC4, 0x18, 0x82, 0xDB, 0};
    bool corner = r.caps.am && !r.caps.xenl;
    for (int frame = 0; frame < 300; ++frame) {
      int changes = 1 + static_cast<int>(random() % 12);
      for (int k = 0; k < changes; ++k) {
        int row = static_cast<int>(random() % 25), column = static_cast<int>(random() % 80);
        int count = 1 + static_cast<int>(random() % (random() % 4 == 0 ? 40 : 6));
        run(cells, row, column, count, characters[random() % sizeof characters],
            attributes[random() % sizeof attributes]);
      }
      emu.feed(r.draw(cells));
      expect_screen(r, emu, cells, "a random frame", corner);
      if (HasFailure()) return;
    }
  }
}

}  // namespace

// ---- Random pairs of screens --------------------------------------------------------

// A random screen: every row a sequence of runs, each in one attribute of
// all 256 (16 foregrounds, 16 backgrounds), blank runs short and long and
// blanks alone among characters, up to the last column of the last row.
void random_screen(std::mt19937& random, cells_t& cells) {
  const uint8_t characters[] = {'a', 'Z', '%', 0xCD, 0xBA, 0xC4, 0xBB, 0x18, 0x82, 0xDB, 0x1B, 0};
  for (int row = 0; row < SCREEN_ROWS; ++row)
    for (int column = 0; column < SCREEN_COLUMNS;) {
      int count = 1 + static_cast<int>(random() % (random() % 4 == 0 ? 80 : 8));
      uint8_t attribute = static_cast<uint8_t>(random());
      bool blanks = random() % 2 == 0;
      for (int k = 0; k < count && column < SCREEN_COLUMNS; ++k, ++column)
        cells[row][column] = {blanks || random() % 5 == 0
                                  ? static_cast<uint8_t>(' ')
                                  : characters[random() % sizeof characters],
                              attribute};
    }
}

// The screen that follows: a new one, or this one with runs changed, most
// of them reaching the last column or lying in the last row.
void random_change(std::mt19937& random, cells_t& cells) {
  if (random() % 4 == 0) {
    random_screen(random, cells);
    return;
  }
  static cells_t other;
  random_screen(random, other);
  int changes = 1 + static_cast<int>(random() % 16);
  for (int k = 0; k < changes; ++k) {
    int row = random() % 3 == 0 ? SCREEN_ROWS - 1 : static_cast<int>(random() % SCREEN_ROWS);
    int count = 1 + static_cast<int>(random() % (random() % 3 == 0 ? 80 : 10));
    int column = random() % 2 == 0 ? SCREEN_COLUMNS - count
                                   : static_cast<int>(random() % SCREEN_COLUMNS);
    for (int i = 0; i < count && column + i < SCREEN_COLUMNS; ++i)
      cells[row][column + i] = other[row][column + i];
  }
}

// How long the run is: TALVERN_ENCODER_FRAMES frames (default 120) from
// the seed TALVERN_ENCODER_SEED (default 22); the fuzzing job runs it long.
unsigned long environment_number(const char* name, unsigned long fallback) {
  const char* text = std::getenv(name);
  if (!text || !*text) return fallback;
  char* end = nullptr;
  unsigned long value = std::strtoul(text, &end, 10);
  return *end ? fallback : value;
}

TEST(EncoderProperty, RandomPairsOfScreensReplayCellForCellOnEveryTerminal) {
  std::setlocale(LC_ALL, "C.UTF-8");
  unsigned long frames = environment_number("TALVERN_ENCODER_FRAMES", 120);
  unsigned long seed = environment_number("TALVERN_ENCODER_SEED", 22);
  for (const terminal_case& t : TERMINALS) {
    std::mt19937 random(static_cast<std::mt19937::result_type>(seed));
    rig r(t.term, t.utf8, 25, 80, t.colours);
    emulator emu(25, 80, r.caps);
    bool corner = r.caps.am && !r.caps.xenl;
    static cells_t cells;
    random_screen(random, cells);
    emu.feed(r.clear_and_draw(cells));
    for (unsigned long frame = 0; frame < frames; ++frame) {
      SCOPED_TRACE(::testing::Message() << t.term << (t.utf8 ? " UTF-8" : " line drawing")
                                        << (t.colours ? "" : " monochrome") << ", seed " << seed
                                        << ", frame " << frame);
      if (frame % 40 == 39) {
        // Now and then the whole screen again, from a clear.
        random_screen(random, cells);
        emu.feed(r.clear_and_draw(cells));
      } else {
        random_change(random, cells);
        emu.feed(r.draw(cells));
      }
      expect_screen(r, emu, cells, "a random pair of screens", corner);
      if (HasFailure()) return;
      if (random() % 2 == 0) {
        // The backend puts the cursor where the program wants it.
        buffer_text.clear();
        int row = static_cast<int>(random() % SCREEN_ROWS);
        int column = random() % 2 ? SCREEN_COLUMNS - 1 : static_cast<int>(random() % SCREEN_COLUMNS);
        encode_move(&r.encoder, row, column, &r.out);
        spill_to_text(&r.out);
        emu.feed(buffer_text);
      }
    }
  }
}

// ---- A frame in pieces ----------------------------------------------------------------

// On a slow line the backend sends a frame a few rows at a time: the pieces
// of an unchanged frame are the whole frame's bytes, and a frame whose cells
// change between its pieces ends in the newest cells.
TEST(EncoderPieces, PiecesMakeTheWholeFrameAndEndInTheNewestCells) {
  std::setlocale(LC_ALL, "C.UTF-8");
  for (const terminal_case& t : TERMINALS) {
    SCOPED_TRACE(::testing::Message() << t.term << (t.utf8 ? " UTF-8" : " line drawing")
                                      << (t.colours ? "" : " monochrome"));
    std::mt19937 random(7);
    static cells_t first, cells;
    random_screen(random, first);
    std::copy(&first[0][0], &first[0][0] + SCREEN_ROWS * SCREEN_COLUMNS, &cells[0][0]);
    random_screen(random, cells);
    rig pieces(t.term, t.utf8, 25, 80, t.colours);
    emulator emu(25, 80, pieces.caps);
    emu.feed(pieces.clear_and_draw(first));
    // The whole frame's bytes, from a copy of the encoder's state.
    static term_encoder before;
    before = pieces.encoder;
    std::string expected = pieces.draw(cells);
    pieces.encoder = before;
    encoder_touch_all(&pieces.encoder);
    std::string sent;
    int count = 0;
    bool done = false;
    while (!done && count < 100) {
      buffer_text.clear();
      done = encode_some_changes(&pieces.encoder, cells, &pieces.out, 8);
      spill_to_text(&pieces.out);
      sent += buffer_text;
      ++count;
    }
    EXPECT_EQ(sent, expected);
    EXPECT_GT(count, 5) << "in pieces";
    emu.feed(sent);
    // Now the cells change while the pieces go out.
    encoder_touch_all(&pieces.encoder);
    random_change(random, cells);
    done = false;
    for (count = 0; !done && count < 100; ++count) {
      buffer_text.clear();
      done = encode_some_changes(&pieces.encoder, cells, &pieces.out, 8);
      spill_to_text(&pieces.out);
      emu.feed(buffer_text);
      if (count % 3 == 1) {
        int row = static_cast<int>(random() % SCREEN_ROWS);
        run(cells, row, 10, 30, 'q', 0x4E);
        encoder_touch(&pieces.encoder, row);
        done = false;
      }
    }
    bool corner = pieces.caps.am && !pieces.caps.xenl;
    expect_screen(pieces, emu, cells, "after the pieces", corner);
    if (HasFailure()) return;
  }
}

// ---- Terminals without erase-characters -------------------------------------------

// The bytes on terminals without erase-characters: blanks that the
// terminal already shows as erased cells are not written again, a short
// blank tail is erased to the end of the line, and attributes change in one
// sequence (the plain SGR forms once the padding is left out, else the
// terminal's attribute string) rather than all off and then each one.
namespace {

struct bytes_case {
  const char* name;
  const char* term;
  bool colours;
  void (*before)(cells_t&);  // drawn from a clear
  void (*after)(cells_t&);   // the change that follows (null: none)
  const char* unwanted;      // bytes that the output of the last step has not
};

void bold_blanks(cells_t& c) {
  fill(c, ' ', 0x0F);
  text(c, 3, 5, "Main Menu", 0x70);
  text(c, 4, 5, "Letters", 0x0F);
  text(c, 5, 5, "Games", 0x07);
}

const bytes_case BYTES_CASES[] = {
    {"blanks as the clear left them", "vt100", false, bold_blanks, nullptr, "  "},
    {"blanks as the clear left them, shift out", "vt102", false, bold_blanks, nullptr, "  "},
    {"attributes in one sequence", "vt100", false, bold_blanks, nullptr, "\x0f\x1b["},
    {"attributes through the attribute string", "ansi", true,
     [](cells_t& c) {
       fill(c, ' ', 0x17);
       for (int r = 2; r < 20; ++r) text(c, r, 3, "word", static_cast<uint8_t>(r & 1 ? 0x1E : 0x4F));
     },
     nullptr, "\x1b[0;10m\x1b[1m"},
    {"a short blank tail erased to the end of the line", "vt100", false,
     [](cells_t& c) {
       fill(c, ' ', 0x07);
       text(c, 6, 60, "twenty characters ok", 0x0F);
     },
     [](cells_t& c) {
       fill(c, ' ', 0x07);
       text(c, 6, 60, "sixteen chars ok", 0x0F);
     },
     "    "},
};

void PrintTo(const bytes_case& c, std::ostream* os) { *os << c.name; }

class EncoderBytes : public ::testing::TestWithParam<bytes_case> {
 protected:
  void SetUp() override { std::setlocale(LC_ALL, "C.UTF-8"); }
};

TEST_P(EncoderBytes, SendsTheScreenWithoutWhatTheTerminalDoesNotNeed) {
  const bytes_case& c = GetParam();
  static cells_t first, second;
  c.before(first);
  rig r(c.term, true, 25, 80, c.colours);
  emulator emu(25, 80, r.caps);
  bool corner = r.caps.am && !r.caps.xenl;  // that cell cannot be written there
  std::string sent = r.clear_and_draw(first);
  emu.feed(sent);
  expect_screen(r, emu, first, "first screen", corner);
  if (c.after) {
    c.after(second);
    sent = r.draw(second);
    emu.feed(sent);
    expect_screen(r, emu, second, "after the change", corner);
  }
  EXPECT_EQ(sent.find(c.unwanted), std::string::npos) << ::testing::PrintToString(sent);
}

INSTANTIATE_TEST_SUITE_P(WithoutEraseCharacters, EncoderBytes, ::testing::ValuesIn(BYTES_CASES));

}  // namespace

// ---- Blanks on terminals without background colour erase --------------------------

// A blank shows only its background. Where the terminal does not erase in
// the current background, every blank is written: in the current pen when
// that has the blank's background, else in it with only the background
// changed. Where it does, short blank runs keep their own colours (as
// they always were). Each case draws one row of a blue screen with a
// bright cyan border, replays it, and looks for the row's bytes.
namespace {

struct blank_case {
  const char* name;
  const char* term;
  void (*row)(cells_t&);  // what row 5 holds on a screen of blanks in 0x17
  const char* wanted;     // bytes the first screen holds
  bool foreground_redraws;  // blanks that change only their foreground are sent again
};

void border_blanks(cells_t& c) {
  c[5][0] = {0xBA, 0x1B};
  run(c, 5, 1, 3, ' ', 0x17);
  c[5][4] = {0xB3, 0x1B};
}

void green_blanks(cells_t& c) {
  text(c, 5, 10, "ab", 0x1E);
  run(c, 5, 12, 3, ' ', 0x20);
  text(c, 5, 15, "cd", 0x1E);
}

const blank_case BLANK_CASES[] = {
    {"blanks between border glyphs, in the border's pen", "screen", border_blanks,
     "\xe2\x95\x91   \xe2\x94\x82", false},
    {"the same on tmux", "tmux-256color", border_blanks, "\xe2\x95\x91   \xe2\x94\x82", false},
    {"blanks in another background: only the background changes", "screen", green_blanks,
     "ab\x1b[42m   \x1b[44mcd", false},
    {"the same on tmux", "tmux-256color", green_blanks, "ab\x1b[42m   \x1b[44mcd", false},
    {"with background colour erase, blanks in their own colours", "xterm-256color",
     border_blanks, "\xe2\x95\x91\x1b[37m   \x1b[96m\xe2\x94\x82", true},
    {"the same in another background", "xterm-256color", green_blanks,
     "ab\x1b[30;42m   \x1b[93;44mcd", true},
};

void PrintTo(const blank_case& c, std::ostream* os) { *os << c.term << ": " << c.name; }

class EncoderBlanks : public ::testing::TestWithParam<blank_case> {
 protected:
  void SetUp() override { std::setlocale(LC_ALL, "C.UTF-8"); }
};

TEST_P(EncoderBlanks, AreWrittenInThePenThatHasTheirBackground) {
  const blank_case& c = GetParam();
  static cells_t cells;
  fill(cells, ' ', 0x17);
  c.row(cells);
  rig r(c.term, true, 25, 80);
  emulator emu(25, 80, r.caps);
  std::string sent = r.clear_and_draw(cells);
  emu.feed(sent);
  expect_screen(r, emu, cells, "first screen");
  EXPECT_NE(sent.find(c.wanted), std::string::npos) << ::testing::PrintToString(sent);
  EXPECT_EQ(r.draw(cells), "") << "nothing is sent when nothing changed";
  // The blanks of the row in another foreground, the same background.
  for (auto& cell : cells[5])
    if (cell.character == ' ') cell.attribute = static_cast<uint8_t>((cell.attribute & 0xF0) | 0x0C);
  sent = r.draw(cells);
  emu.feed(sent);
  expect_screen(r, emu, cells, "blanks in another foreground");
  EXPECT_EQ(sent.empty(), !c.foreground_redraws) << ::testing::PrintToString(sent);
}

INSTANTIATE_TEST_SUITE_P(BackgroundColourErase, EncoderBlanks, ::testing::ValuesIn(BLANK_CASES));

}  // namespace

// ---- Eight colours -------------------------------------------------------------------

// On a terminal of eight colours (bright characters shown in bold, which
// such a terminal brightens; bright backgrounds as the dark ones) no
// attribute whose two PC colours differ comes out with the foreground the
// terminal shows equal to the background: nothing drawn is invisible.
TEST(EncoderEightColours, NoTwoDifferentPcColoursShowAsOne) {
  std::setlocale(LC_ALL, "C.UTF-8");
  for (const char* term : {"xterm", "screen", "linux"}) {
    SCOPED_TRACE(term);
    rig r(term, true, 25, 80);
    ASSERT_EQ(r.encoder.colours, 8);
    for (int a = 0; a < 256; ++a) {
      int pc_foreground = a & 0x0F, pc_background = (a >> 4) & 0x0F;
      term_look look = look_of(r.encoder, screen_cell{'A', static_cast<uint8_t>(a)});
      ASSERT_FALSE(look.flags & LOOK_REVERSE) << a;
      ASSERT_GE(look.foreground, 0);
      ASSERT_LT(look.foreground, 8);
      ASSERT_GE(look.background, 0);
      ASSERT_LT(look.background, 8);
      int shown_foreground = look.foreground + ((look.flags & LOOK_BOLD) ? 8 : 0);
      if (pc_foreground != pc_background) {
        EXPECT_NE(shown_foreground, look.background)
            << "attribute 0x" << std::hex << a << " shows as colour " << std::dec
            << shown_foreground << " on " << look.background;
      }
    }
    // The title of the example in black on dark grey, drawn and replayed.
    static cells_t cells;
    fill(cells, ' ', 0x17);
    text(cells, 1, 30, "TITLE", 0x80);
    emulator emu(25, 80, r.caps);
    std::string sent = r.clear_and_draw(cells);
    emu.feed(sent);
    expect_screen(r, emu, cells, "a title in black on dark grey");
    EXPECT_EQ(emu.at(1, 30).flags & LOOK_BOLD, LOOK_BOLD);
  }
}
