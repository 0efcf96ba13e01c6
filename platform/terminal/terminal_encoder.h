// Turning the 80 x 25 cell buffer into the bytes a terminal needs.
//
// The encoder keeps its own copy of what the terminal shows (cell by cell,
// with the current colours, attributes, character set and cursor), and sends
// only the cells that differ from the wanted ones: a cursor move only where
// the cursor is not already (the cheapest of the moves the terminal
// description offers, or the unchanged cells rewritten where that is
// shorter), one combined colour sequence only where the colours change,
// erase-characters or erase-to-end-of-line for blank runs where that is
// shorter and the terminal erases in the current background, and nothing to
// undo at the end. It writes nothing itself: everything goes into a
// term_buffer, which the caller writes with one write(2).
//
// Every capability string comes from the terminal description (see
// terminal_probe.h); none is assumed.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/cell_screen.h"
#include "platform/platform.h"

// The capabilities the encoder uses; null where the terminal has none.
struct term_caps {
  const char* cup;    // cursor to row, column
  const char* hpa;    // cursor to column
  const char* cuf;    // cursor right by n
  const char* cuf1;   // cursor right by one
  const char* cub1;   // cursor left by one
  const char* cud1;   // cursor down by one, same column
  const char* home;   // cursor to the top left corner
  const char* cr;     // cursor to the first column
  const char* ech;    // erase n characters from the cursor (the cursor stays)
  const char* el;     // erase to the end of the line
  const char* clear;  // clear the screen and home the cursor
  const char* sgr0;   // all attributes off
  const char* sgr;    // the attributes at once (standout, underline, reverse, ... line drawing)
  const char* bold;
  const char* rev;
  const char* smul;
  const char* setaf;  // foreground colour n
  const char* setab;  // background colour n
  const char* smacs;  // into the line-drawing set
  const char* rmacs;  // out of it
  bool bce;   // erasing fills with the current background colour
  bool am;    // the cursor wraps at the right margin
  bool xenl;  // ... only at the next character (the last column can be written)
  // Filled by finish_caps: whether SGR parameters can be combined into one
  // ESC [ ... m sequence (the strings' padding aside), and the parameters
  // of colours 0 to 15.
  bool ansi_sgr;
  char fg_param[16][8];
  char bg_param[16][8];
  // The line-drawing set: the terminal's character for each of the letters
  // of the VT100 set (from acsc), 0 where it has none.
  char acs[128];
};

// Works out ansi_sgr and the colour parameters of a filled-in term_caps.
void finish_caps(term_caps* caps);
// The capabilities of the loaded terminal description (terminal_probe.h),
// finished.
void read_terminal_caps(term_caps* caps);

// A glyph as the encoder sends it: a Unicode code point, or with ACS_GLYPH
// set a letter of the line-drawing set.
constexpr uint32_t ACS_GLYPH = 0x80000000u;

// The glyph of every screen byte: the code page glyph where the locale is
// UTF-8 and the glyph is one column wide, else the line-drawing character
// (when the terminal has it) or the plain ASCII stand-in.
struct term_glyphs {
  uint32_t of[256];
};
void fill_glyphs(term_glyphs* glyphs, bool utf8, const term_caps& caps);

constexpr uint8_t LOOK_BOLD = 1;
constexpr uint8_t LOOK_REVERSE = 2;
constexpr uint8_t LOOK_UNDERLINE = 4;

// How one cell looks on the terminal: glyph, colours (-1 the terminal's
// default) and attributes.
struct term_look {
  uint32_t glyph;
  short foreground;
  short background;
  uint8_t flags;
};

// The current colours and attributes of the terminal, and its character set.
struct term_pen {
  bool known;
  short foreground;
  short background;
  uint8_t flags;
  int8_t line_drawing;  // 1 in the line-drawing set, 0 not, -1 not known
};

// Output collected for one write. When it fills up, `spill` is called to
// write out what is there (the caller's choice; a frame never comes near).
struct term_buffer {
  char* data;
  size_t capacity;
  size_t length;
  void (*spill)(term_buffer* buffer);
};

void buffer_put(term_buffer* buffer, const char* text, size_t length);
// A capability string, without its padding ($<..>).
void buffer_put_cap(term_buffer* buffer, const char* cap);

struct term_encoder {
  const term_caps* caps;
  const term_glyphs* glyphs;
  int colours;  // 8 or more: colours; else shown as on a monochrome adapter
  int lines, columns;               // the terminal's size
  int origin_row, origin_column;    // where the screen's top left cell sits
  // What each cell of the screen holds on the terminal; an erased cell is
  // a blank with the default foreground (-1).
  term_look shown[SCREEN_ROWS][SCREEN_COLUMNS];
  bool known[SCREEN_ROWS][SCREEN_COLUMNS];  // false: not known
  // Rows whose cells may have changed since they were last sent; only
  // those are compared.
  bool dirty[SCREEN_ROWS];
  term_pen pen;
  int cursor_row, cursor_column;  // on the terminal; -1: not known
};

// The look of a cell buffer cell.
term_look look_of(const term_encoder& encoder, screen_cell cell);
// Whether two looks leave the terminal's cell in the same state.
bool same_look(const term_look& a, const term_look& b);

// Forgets everything the encoder knew of the terminal.
void encoder_forget(term_encoder* encoder);
// Notes that cells of a row (or of every row) may have changed.
void encoder_touch(term_encoder* encoder, int row);
void encoder_touch_all(term_encoder* encoder);

// Clears the terminal. Where the screen covers the whole terminal and the
// terminal erases in the current background, the clear is made in the
// commonest background of `cells`, so that those blanks need nothing more.
void encode_clear(term_encoder* encoder, const screen_cell (&cells)[SCREEN_ROWS][SCREEN_COLUMNS],
                  term_buffer* out);

// Sends the cells of the touched rows that differ from what the terminal
// shows.
void encode_changes(term_encoder* encoder,
                    const screen_cell (&cells)[SCREEN_ROWS][SCREEN_COLUMNS], term_buffer* out);
// The same for the touched rows in order until this call has put at least
// `budget` bytes into `out` (the row that reaches it is sent whole); the
// rows after it stay touched. Returns true when no touched row is left.
bool encode_some_changes(term_encoder* encoder,
                         const screen_cell (&cells)[SCREEN_ROWS][SCREEN_COLUMNS], term_buffer* out,
                         size_t budget);

// Moves the terminal's cursor to a terminal position, the cheapest way.
void encode_move(term_encoder* encoder, int row, int column, term_buffer* out);

// Puts the colours and attributes back to the terminal's defaults.
void encode_pen_reset(term_encoder* encoder, term_buffer* out);
