// The machine the menu program runs on, as one record that the program is
// given: a PC-style text screen (80 x 25 cells of a character byte and an
// attribute byte) on a colour or monochrome display, a keyboard that is polled and never waited on,
// the console, the clock and date, the locale, memory, the
// environment and the exit code.
//
// A backend makes a machine: the terminal one (platform/terminal/, used by
// the program on Linux), the Windows console one (platform/win32/, used by
// the program built for Windows) and the in-memory one (memory.h, which the
// tests build, as many as they like). The machine record holds the cell
// buffer with the cursor and its shape, which the video service's write,
// scroll and cursor calls change for every backend alike (platform.cpp),
// and the backend's operations; the backend's own record begins with it.
// Every call below takes the machine first, as the menu asks it of the
// machine it was given.
//
// Positions here are 0-based, as the video service counts them: row 0 to 24,
// column 0 to 79. The callers above add 1 where they count from 1.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/cell_screen.h"
#include "platform/keys.h"

// The display the screen is shown on: in colours, or as a monochrome
// display shows it (a terminal without colours, or colours not wanted).
enum class display_kind : uint8_t { colour, monochrome };

// A keystroke as the PC keyboard reports it: scan code and character code.
// The backends' decoders give these, and each becomes an input event
// (event_of_keystroke, keys.h) on its way to the menu. A terminal also
// says which character beyond ASCII was typed (its Unicode code point; 0
// for every other key): the code page byte of the same glyph is its
// character code, or none when the code page has no such glyph.
struct bios_key {
  uint8_t scan;
  uint8_t character;
  char32_t typed = 0;
  mouse_report mouse = {};  // scan SCAN_MOUSE: the report
};

// The event of a keystroke whose mouse report counts the cells of the
// terminal or console, where the screen's top left cell stands at
// (origin_row, origin_column): the report in cells of the 80 x 25 screen,
// or no event (kind none) for a report of nothing or outside the screen.
inline input_event event_on_screen(const bios_key& key, int origin_row, int origin_column) {
  input_event event = event_of_keystroke(key.scan, key.character, key.typed, key.mouse);
  if (event.kind != input_kind::mouse) return event;
  mouse_report& report = event.mouse;
  report.row -= origin_row;
  report.column -= origin_column;
  if (report.action == mouse_action::none || report.row < 0 || report.row >= SCREEN_ROWS ||
      report.column < 0 || report.column >= SCREEN_COLUMNS)
    event = input_event{};
  return event;
}

// The scan codes are named in keys.h.

struct dos_date {
  int year;   // full year, e.g. 1986
  int month;  // 1 to 12
  int day;    // 1 to 31
};
struct dos_time {
  int hour;        // 0 to 23
  int minute;      // 0 to 59
  int second;      // 0 to 59
  int hundredths;  // 0 to 99
};

// The host's date and time conventions, as the clock and the date show them.
// The order of the date's fields: month-day-year, day-month-year,
// year-month-day, or one the host does not name (none of the three).
enum class date_field_order : uint8_t { month_day_year, day_month_year, year_month_day, unnamed };
// host_locale{} is month-day-year without separators on a 12-hour clock.
struct host_locale {
  date_field_order order;
  char date_separator;  // "/", ".", "-" and the like
  char time_separator;  // ":" or "." and the like
  bool clock_24_hour;
};

// Where a console message starts: on the console's line as it stands, or
// below it (a line feed first, which leaves what stood there). And how it
// ends: its line left open, or ended with the host's line end, then
// perhaps the bell.
enum class message_start : uint8_t { on_the_line, below };
enum class message_end : uint8_t { open, line, line_and_bell };

struct machine;

// What a backend does for its machine, one function each. The screen's
// cells, cursor and shape are changed by the video service itself; the
// backend hears of it: before cells are drawn (the full screen comes up),
// for every cell changed, after every write and scroll (null: nothing to
// do), when the cursor moved (null: nothing) and when the shape changed.
// The others are the calls below of the same name.
struct machine_operations {
  void (*begin_drawing)(machine& m);
  void (*cell_changed)(machine& m, int row, int column);
  void (*drawn)(machine& m, int row, int column, int count);
  void (*cursor_moved)(machine& m);
  void (*shape_changed)(machine& m);
  display_kind (*display)(machine& m);
  void (*set_colours)(machine& m, bool wanted);
  bool (*next_event)(machine& m, input_event* event);
  void (*present)(machine& m);
  void (*wait)(machine& m, int timeout_ms);
  void (*show)(machine& m);
  void (*pause)(machine& m, int ms);
  void (*put_char)(machine& m, uint8_t character);
  void (*message)(machine& m, message_start start, const char* text, message_end end);
  void (*flush_keyboard)(machine& m);
  dos_date (*get_date)(machine& m);
  dos_time (*get_time)(machine& m);
  uint8_t (*get_break)(machine& m);
  void (*set_break)(machine& m, uint8_t state);
  bool (*locale)(machine& m, host_locale* locale);
  void* (*alloc)(machine& m, size_t size);
  void (*free)(machine& m, void* block);
  const char* (*getenv)(machine& m, const char* name);
  void (*exit)(machine& m, int code);  // never returns
  void (*set_mouse)(machine& m, bool wanted);
  bool (*screen_possible)(machine& m);
  int (*read_line)(machine& m, char* buffer, int size);
  bool (*picture_only)(machine& m);  // null: false
  bool (*data_file_changed)(machine& m, const char* path);  // null: false
};

// One machine: the screen the video service draws on and the backend that
// shows it and does the rest. A backend's record derives from it.
struct machine {
  const machine_operations* operations;
  cell_screen screen;
};

// ---- Video service ------------------------------------------------------

// Moves the cursor. Positions outside the screen are kept as given; writes
// at such a position write nothing.
void bios_set_cursor(machine& m, int row, int column);
// The cursor as last set.
void bios_get_cursor(const machine& m, int* row, int* column);
// Writes `count` copies of the character with the attribute at the cursor,
// going on along the row and into the next rows as the video memory does,
// and stopping at the end of the screen. The cursor does not move.
void bios_write_chars(machine& m, uint8_t character, uint8_t attribute, int count);
// Scrolls the window (top, left)-(bottom, right) up by `lines`; 0 blanks
// the whole window. Vacated cells get blanks in `attribute`. Corners beyond
// the screen are limited to it.
void bios_scroll_up(machine& m, int lines, uint8_t attribute, int top, int left, int bottom,
                    int right);
// Cursor shape: start scan line in the high byte, end scan line in the low
// byte; a start line with bit 5 set (0x20..) hides the cursor.
uint16_t bios_get_cursor_shape(const machine& m);
void bios_set_cursor_shape(machine& m, uint16_t shape);
// The display: colour or monochrome.
inline display_kind platform_display(machine& m) { return m.operations->display(m); }
// Whether the menu wants colours (as the display allows until told):
// without, the display is monochrome from then on. The picture machine
// always draws in colour.
inline void platform_set_colours(machine& m, bool wanted) { m.operations->set_colours(m, wanted); }
inline bool platform_monochrome(machine& m) {
  return platform_display(m) == display_kind::monochrome;
}

// ---- Keyboard service ----------------------------------------------------

// Takes the oldest input event that waits into `event`: true then, false
// when none waits. Never blocks. A mouse report comes in cells of the
// screen (0-based); one that falls outside it, or reports nothing, comes
// as an event of kind none.
inline bool platform_next_event(machine& m, input_event* event) {
  return m.operations->next_event(m, event);
}

// The mouse: whether the menu wants its reports (off until asked). The
// backends switch them on only while the screen shows, and off at every
// exit, at a signal that stops or ends the program and while the terminal
// is too small; a terminal whose description knows no mouse reports none.
inline void platform_set_mouse(machine& m, bool wanted) { m.operations->set_mouse(m, wanted); }

// ---- Waiting -------------------------------------------------------------

// Drawing changes the cell buffer only; what was drawn reaches the terminal
// as a frame, in one write, when the program presents it.

// Presents the frame: everything drawn since the last one goes out now.
// The keyboard loops call it once the keys typed so far are handled and the
// work after them is done, right before they wait for the next key.
inline void platform_present(machine& m) { m.operations->present(m); }
// Lets the process sleep until input arrives or `timeout_ms` have passed
// (a negative timeout waits for input only). Called by the keyboard loops
// once there is no key and no idle work left, so that waiting costs no CPU.
// It presents what is still unshown first, so that a frame the program did
// not present is not left behind while it sleeps.
// The in-memory backend hands control to the test here (see memory.h).
inline void platform_wait(machine& m, int timeout_ms) { m.operations->wait(m, timeout_ms); }

// Brings one frame of an animation onto the terminal, paced: a frame that
// is behind the animation's schedule is left out (platform_present ends
// the animation and always sends).
inline void platform_show(machine& m) { m.operations->show(m); }
// Sleeps for a short time without reading input (animation pacing). The
// in-memory backend only adds it up (mem_paused_ms).
inline void platform_pause(machine& m, int ms) { m.operations->pause(m, ms); }

// ---- Console (plain text output before and after the full screen) --------

// Writes one character to the console; the character 7 sounds the bell.
inline void dos_put_char(machine& m, uint8_t character) { m.operations->put_char(m, character); }
// Writes a message on the console: where it starts, the text, and how it
// ends, the line end being the host's own (the menu writes none).
inline void platform_message(machine& m, message_start start, const char* text, message_end end) {
  m.operations->message(m, start, text, end);
}
// The bytes of a message on a console whose line end is `line_end`: a
// line feed when it starts below, the text, the line end, the bell (7),
// and a zero byte, in `out` of MESSAGE_SIZE bytes; the text is cut where it
// would not leave room for the rest. Returns their count (without the zero).
constexpr size_t MESSAGE_SIZE = 256;
size_t message_bytes(message_start start, const char* text, message_end end, const char* line_end,
                     char* out);
// Empties the keyboard buffer without reading anything.
inline void dos_flush_keyboard(machine& m) { m.operations->flush_keyboard(m); }

// ---- Clock ---------------------------------------------------------------

inline dos_date dos_get_date(machine& m) { return m.operations->get_date(m); }
inline dos_time dos_get_time(machine& m) { return m.operations->get_time(m); }

// ---- Ctrl-Break checking ---------------------------------------------------

// 0 off, 1 on. On a terminal "on" means the signal keys (Ctrl-C and the
// like) act as signals; "off" means they arrive as ordinary key codes.
inline uint8_t dos_get_break(machine& m) { return m.operations->get_break(m); }
inline void dos_set_break(machine& m, uint8_t state) { m.operations->set_break(m, state); }

// ---- Locale -------------------------------------------------------------------

// What the backends' readings of their host's formats share: the order of
// the date's fields from the places (0, 1, 2; -1 for none) of its first day,
// month and year fields (year first: year-month-day; day before month:
// day-month-year; anything else month-day-year), and the date separator
// where the host names none that can be shown ("-" for year-month-day,
// else "/").
date_field_order order_of_fields(int day_at, int month_at, int year_at);
char standard_date_separator(date_field_order order);

// Fills the record with the host's date order, separators and clock form.
// Returns false on failure, leaving the record as it was.
inline bool platform_locale(machine& m, host_locale* locale) {
  return m.operations->locale(m, locale);
}

// ---- Memory -------------------------------------------------------------------

// Allocation that can fail (returns null); the in-memory backend can be
// given a budget to make it fail on purpose.
inline void* dos_alloc(machine& m, size_t size) { return m.operations->alloc(m, size); }
inline void dos_free(machine& m, void* block) { m.operations->free(m, block); }

// ---- The console as lines (the menu without its screen) ----

// Whether the console can show the screen. False on a terminal that cannot
// place its cursor (TERM=dumb, an editor's shell buffer, a serial line):
// the menu is then given as lines on the console. The in-memory backend
// says what the test set (true unless told).
inline bool platform_screen_possible(machine& m) { return m.operations->screen_possible(m); }
// Reads one line typed at the console into `buffer` without its line end:
// at most `size` - 1 bytes and a terminator (the rest of a longer line is
// passed over). The console echoes and edits the line as it always does.
// Returns the line's length, or -1 when the input has ended.
inline int dos_read_line(machine& m, char* buffer, int size) {
  return m.operations->read_line(m, buffer, size);
}
// Whether the console reads lines at all. A machine without (null
// read_line: the picture machine) is never given the menu as lines.
inline bool platform_lines_possible(machine& m) { return m.operations->read_line != nullptr; }

// ---- A picture of the screen ----

// Whether the machine only makes a picture of the screen (the picture
// machine, picture_machine.h): what is chosen there is never run, so no
// batch file is made, changed or removed for it.
inline bool platform_picture_only(machine& m) {
  return m.operations->picture_only != nullptr && m.operations->picture_only(m);
}

// ---- The data file replaced (talvern --reload) ----

// Watches the menu's data file `path` (the name it was opened by): the first
// call starts the watch and says false; from then on a wait
// (platform_wait) also ends when the file is replaced (renamed over, as the
// compiler does) or written anew, and each call says whether that happened
// since the call before. A machine that watches no file always says false.
// The in-memory backend says what the test set (mem_replace_data_file).
inline bool platform_data_file_changed(machine& m, const char* path) {
  return m.operations->data_file_changed != nullptr && m.operations->data_file_changed(m, path);
}

// ---- Environment and exit -------------------------------------------------------

// The value of an environment variable, or null.
inline const char* dos_getenv(machine& m, const char* name) {
  return m.operations->getenv(m, name);
}
// The separator between the entries of PATH and the one between a directory
// and a file name on this host. An empty entry of PATH names the current
// directory on a POSIX host, as it does for the shell; on Windows it gives
// the separator and the name, as it always did there.
#ifdef _WIN32
constexpr char PATH_LIST_SEPARATOR = ';';
constexpr char PATH_DIRECTORY_SEPARATOR = '\\';
constexpr bool PATH_EMPTY_ENTRY_IS_CURRENT = false;
#else
constexpr char PATH_LIST_SEPARATOR = ':';
constexpr char PATH_DIRECTORY_SEPARATOR = '/';
constexpr bool PATH_EMPTY_ENTRY_IS_CURRENT = true;
#endif

// Ends the program with the exit code. The terminal backend gives the
// terminal back as it found it first. The in-memory backend returns to the
// test that started the run (see memory.h) with a longjmp, which leaves
// every frame between that run and this call without unwinding it: no
// object with a non-trivial destructor may be alive in those frames (the
// menu program keeps its state in plain records for this reason).
[[noreturn]] inline void dos_exit(machine& m, int code) {
  m.operations->exit(m, code);
  std::abort();  // a backend's exit does not come back
}
