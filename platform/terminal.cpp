// The terminal backend: the PC screen, keyboard and DOS services on a
// terminal through ncursesw.
//
// The 80 x 25 cell buffer is the truth; every write changes it and the
// curses screen, and curses sends only what changed at the next flush (before
// every wait and at platform_show). The screen sits centred in a larger
// terminal; rows 1 to 24 are all the program writes, so 80 x 24 is enough
// (row 25 is shown when the terminal has it). Curses starts at the first
// screen or keyboard call, so that the early messages go to a plain console.
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>

// Keeps the screen as an array of character and attribute cells and paints them into curses'
// stdscr, while input travels from curses through a raw read-ahead into a queue of decoded keys.
// One static record holds all of this, and its mode field decides what may happen: drawing,
// flushing and reading return at once unless curses is on. Writing cells, asking for a waiting key
// or waiting turns curses on through start_curses, and a console message suspends it through
// end_full_screen until the next such call. What the signal handlers need lies in separate
// globals, which start_curses fills.
#define NCURSES_WIDECHAR 1
#include <ncursesw/curses.h>

#include "platform/cell_screen.h"
#include "platform/cp437.h"
#include "platform/platform.h"
#include "platform/terminal.h"
#include "platform/terminal_parts.h"
#include "platform/terminal_probe.h"

namespace {

constexpr int MINIMUM_ROWS = 24;  // row 25 is never written
constexpr int MINIMUM_COLUMNS = SCREEN_COLUMNS;
constexpr uint16_t START_SHAPE = 0x0607;
constexpr int ESCAPE_DELAY_MS = 25;
constexpr int KEY_QUEUE_SIZE = 64;
constexpr int RAW_SIZE = 32;
// poll reports a descriptor readable at end of input as well as for data, so one empty read proves
// little. A wait that times out, or that brings any input, starts the count again.
constexpr int EMPTY_WAKEUP_LIMIT = 50;

// Suspended means that endwin has run but the curses screen still exists, so start_curses can
// resume it without another newterm. Only reset_terminal_state goes back to off.
enum curses_mode { CURSES_OFF, CURSES_ON, CURSES_SUSPENDED };

struct terminal_state {
  screen_cell cells[SCREEN_ROWS][SCREEN_COLUMNS];
  int cursor_row, cursor_column;
  uint16_t shape;
  uint8_t break_state;
  int video_mode;  // -1 until asked
  curses_mode mode;
  bool locale_set;
  bool utf8;
  int colours;  // 0: shown as on a monochrome adapter
  // 0: not asked for yet; above 0: a pair curses has set up; -1: none could be had, which is
  // remembered so that it is not tried again.
  short pairs[16][16];
  int next_pair;
  int origin_row, origin_column;
  WINDOW* keys_window;
  bios_key keys[KEY_QUEUE_SIZE];
  int key_count;
  // Codes read but not decoded yet, oldest first. An unfinished escape sequence stays here between
  // calls of read_keys.
  term_input raw[RAW_SIZE];
  int raw_count;
  int empty_wakeups;  // waits in a row that found input ready but got nothing
  wchar_t glyphs[256];
};

terminal_state state;

// Kept outside the state record: the signal handlers read them.
struct termios saved_termios;
// Set only once saved_termios has been filled, so whoever finds 1 here may use the record.
volatile sig_atomic_t termios_saved = 0;
volatile sig_atomic_t curses_showing = 0;
char exit_sequence[256];
volatile sig_atomic_t exit_sequence_length = 0;
// The resize handler writes to the second end and platform_wait polls the first, so a resize ends
// a wait. -1 means that there is no pipe, and then only the keyboard is watched.
int wake_pipe[2] = {-1, -1};
bool handlers_installed = false;

void clear_cells() {
  for (auto& row : state.cells)
    for (screen_cell& cell : row) cell = {' ', 0x07};
}

// Leaves the glyph table and the locale flags alone, as they are worked out once, and also the
// globals outside the record, because the handlers stay installed.
void reset_fields() {
  clear_cells();
  state.cursor_row = state.cursor_column = 0;
  state.shape = START_SHAPE;
  state.break_state = 1;
  state.video_mode = -1;
  state.mode = CURSES_OFF;
  state.colours = 0;
  std::memset(state.pairs, 0, sizeof state.pairs);
  state.next_pair = 1;
  state.origin_row = state.origin_column = 0;
  state.keys_window = nullptr;
  state.key_count = 0;
  state.raw_count = 0;
  state.empty_wakeups = 0;
}

// Runs before main. A record of plain zeros would not do as a start: video_mode 0 would pass for a
// mode already chosen, since only a negative value means not asked.
struct state_initialiser {
  state_initialiser() { reset_fields(); }
} initialise_state;

// Has to run before newterm, because ncursesw handles characters by the locale in force. The flag
// makes later calls free.
void ensure_locale() {
  if (state.locale_set) return;
  state.locale_set = true;
  std::setlocale(LC_ALL, "");
  const char* codeset = nl_langinfo(CODESET);
  state.utf8 = codeset && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
  for (int byte = 0; byte < 256; ++byte) {
    wchar_t glyph = static_cast<wchar_t>(cp437_glyph(static_cast<uint8_t>(byte)));
    // A zero would end the string draw_cell builds, and a glyph that is not exactly one column
    // wide would shift the rest of its row. Both take the ASCII fallback.
    if (byte == 0 || wcwidth(glyph) != 1)
      glyph = static_cast<wchar_t>(fallback_glyph(static_cast<uint8_t>(byte)).ascii);
    state.glyphs[byte] = glyph;
  }
}

// ---- Giving the terminal back ----

void write_all(int fd, const char* data, size_t length) {
  // write may take only part of the data, so the loop goes on from where it stopped. An
  // interrupted call is repeated; any other error ends the attempt silently.
  while (length > 0) {
    ssize_t n = write(fd, data, length);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    data += n;
    length -= static_cast<size_t>(n);
  }
}

// The strings that leave the full-screen mode, for the signal handlers
// (which cannot call curses): keypad off, attributes off, cursor normal,
// back to the normal screen. Delays written as $<..> are left out.
void capture_exit_sequence() {
  static const char* const NAMES[] = {"rmkx", "sgr0", "cnorm", "rmcup"};
  size_t length = 0;
  for (const char* name : NAMES) {
    char* text = tigetstr(const_cast<char*>(name));
    // tigetstr gives null for a string the terminal lacks and -1 for a name that is no string
    // capability; both are passed over.
    if (!text || text == reinterpret_cast<char*>(-1)) continue;
    for (const char* p = text; *p; ++p) {
      // For "$<5>" p moves to the '>' and the loop's own step goes past it, so nothing of the
      // delay is copied. A "$<" without a closing '>' is copied as it stands.
      if (p[0] == '$' && p[1] == '<') {
        const char* end = std::strchr(p, '>');
        if (end) {
          p = end;
          continue;
        }
      }
      if (length + 1 < sizeof exit_sequence) exit_sequence[length++] = *p;
    }
  }
  // Set last: until the first capture is complete, a handler finds length 0 and writes nothing.
  exit_sequence_length = static_cast<sig_atomic_t>(length);
}

void restore_termios() {
  // TCSADRAIN lets output already queued go out under the old modes before they change.
  if (termios_saved) tcsetattr(STDIN_FILENO, TCSADRAIN, &saved_termios);
}

// Leaves the full-screen mode: the terminal as it was before.
void end_full_screen() {
  // Makes repeated calls harmless, such as the one from at_exit after dos_exit has already
  // restored the terminal.
  if (state.mode != CURSES_ON) return;
  endwin();
  curses_showing = 0;
  restore_termios();
  state.mode = CURSES_SUSPENDED;
}

void restore_terminal() {
  end_full_screen();
  std::fflush(stdout);
}

// Gives the terminal back without curses, then restores the default action and raises the signal
// again, so that the process ends by that signal and its parent sees so. The raised signal is
// blocked while the handler runs and takes effect when it returns.
void on_exit_signal(int signal_number) {
  if (curses_showing)
    write_all(STDOUT_FILENO, exit_sequence, static_cast<size_t>(exit_sequence_length));
  if (termios_saved) tcsetattr(STDIN_FILENO, TCSANOW, &saved_termios);
  signal(signal_number, SIG_DFL);
  raise(signal_number);
}

// The pipe does not block, so with a full pipe the byte is lost; that does no harm, as bytes are
// already waiting there. errno is kept because the handler may run between a failed call and the
// test of its error.
void on_resize_signal(int) {
  int saved_errno = errno;
  if (wake_pipe[1] >= 0) {
    char byte = 1;
    ssize_t ignored = write(wake_pipe[1], &byte, 1);
    (void)ignored;
  }
  errno = saved_errno;
}

void at_exit() { restore_terminal(); }

void install_handlers() {
  if (handlers_installed) return;
  handlers_installed = true;
  if (pipe(wake_pipe) == 0) {
    for (int fd : wake_pipe) {
      // Neither end may block: the handler must not hang on a full pipe, and the draining loop in
      // handle_resize ends when read finds nothing more.
      fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
      fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
  }
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  sigemptyset(&action.sa_mask);
  action.sa_handler = on_exit_signal;
  for (int signal_number : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) {
    struct sigaction old;
    sigaction(signal_number, nullptr, &old);
    // A signal that was ignored when the program started stays ignored, as SIGHUP is under nohup.
    if (old.sa_handler != SIG_IGN) sigaction(signal_number, &action, nullptr);
  }
  // Installed before curses starts, so that curses leaves resizing to us.
  action.sa_handler = on_resize_signal;
  // Interrupted reads and writes go on by themselves after a resize. poll is not restarted even
  // so, and platform_wait allows for that.
  action.sa_flags = SA_RESTART;
  sigaction(SIGWINCH, &action, nullptr);
  std::atexit(at_exit);
}

// ---- Size and drawing ----

bool terminal_size(int* rows, int* columns) {
  struct winsize size;
  // Either stream may be redirected, so both are tried. A size with a zero in it counts as
  // unknown.
  for (int fd : {STDOUT_FILENO, STDIN_FILENO}) {
    if (ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
      *rows = size.ws_row;
      *columns = size.ws_col;
      return true;
    }
  }
  return false;
}

// Call it only while curses is off or suspended, so that the message lands on the normal screen.
[[noreturn]] void too_small(int rows, int columns) {
  std::fflush(stdout);
  std::fprintf(stderr,
               "The menu needs a terminal of at least %d columns and %d lines; this one has %d "
               "columns and %d lines.\n",
               MINIMUM_COLUMNS, MINIMUM_ROWS, columns, rows);
  std::exit(1);
}

// On 50 lines by 132 columns the origin is row (50 - 25) / 2 = 12, column (132 - 80) / 2 = 26. On
// 24 lines it is row 0, and draw_cell drops the last row.
void place_screen() {
  int shown_rows = LINES >= SCREEN_ROWS ? SCREEN_ROWS : MINIMUM_ROWS;
  state.origin_row = LINES > shown_rows ? (LINES - shown_rows) / 2 : 0;
  state.origin_column = COLS > SCREEN_COLUMNS ? (COLS - SCREEN_COLUMNS) / 2 : 0;
}

// Sets up pairs as they are first used: the first combination asked for gets pair 1, and asking
// again finds it in the table. A failure is stored as -1 but returned as 0, the default pair.
short pair_for(short foreground, short background) {
  short& pair = state.pairs[foreground & 15][background & 15];
  if (pair == 0) {
    // COLOR_PAIR, used when the terminal is not UTF-8, has eight bits for the number, hence the
    // limit of 256.
    if (state.next_pair < COLOR_PAIRS && state.next_pair < 256 &&
        init_pair(static_cast<short>(state.next_pair), foreground, background) == OK)
      pair = static_cast<short>(state.next_pair++);
    else
      pair = -1;  // out of pairs: the terminal's default colours
  }
  return pair > 0 ? pair : 0;
}

// A switch rather than a constant table, because the ACS_ names read a map that curses fills only
// when it starts.
chtype acs_character(acs_glyph glyph) {
  switch (glyph) {
    case acs_glyph::HLINE: return ACS_HLINE;
    case acs_glyph::VLINE: return ACS_VLINE;
    case acs_glyph::ULCORNER: return ACS_ULCORNER;
    case acs_glyph::URCORNER: return ACS_URCORNER;
    case acs_glyph::LLCORNER: return ACS_LLCORNER;
    case acs_glyph::LRCORNER: return ACS_LRCORNER;
    case acs_glyph::LTEE: return ACS_LTEE;
    case acs_glyph::RTEE: return ACS_RTEE;
    case acs_glyph::TTEE: return ACS_TTEE;
    case acs_glyph::BTEE: return ACS_BTEE;
    case acs_glyph::PLUS: return ACS_PLUS;
    case acs_glyph::BLOCK: return ACS_BLOCK;
    case acs_glyph::CKBOARD: return ACS_CKBOARD;
    case acs_glyph::BULLET: return ACS_BULLET;
    case acs_glyph::DIAMOND: return ACS_DIAMOND;
    case acs_glyph::DEGREE: return ACS_DEGREE;
    case acs_glyph::PLMINUS: return ACS_PLMINUS;
    case acs_glyph::UARROW: return ACS_UARROW;
    case acs_glyph::DARROW: return ACS_DARROW;
    case acs_glyph::LARROW: return ACS_LARROW;
    case acs_glyph::RARROW: return ACS_RARROW;
    case acs_glyph::LEQUAL: return ACS_LEQUAL;
    case acs_glyph::GEQUAL: return ACS_GEQUAL;
    case acs_glyph::PI: return ACS_PI;
    case acs_glyph::STERLING: return ACS_STERLING;
    case acs_glyph::NONE: break;
  }
  return ' ';
}

// Paints one cell of the buffer into stdscr; the terminal sees it at the next flush. It is also
// the callback given to the cell_screen functions.
void draw_cell(int row, int column) {
  if (state.mode != CURSES_ON) return;
  int y = state.origin_row + row, x = state.origin_column + column;
  // Drops row 24 on a 24-line terminal, and whatever no longer fits when the terminal has been
  // made smaller while running.
  if (y >= LINES || x >= COLS) return;
  const screen_cell& cell = state.cells[row][column];
  term_colour colour = map_attribute(cell.attribute, state.colours);
  attr_t attributes = A_NORMAL;
  if (colour.bold) attributes |= A_BOLD;
  if (colour.reverse) attributes |= A_REVERSE;
  if (colour.underline) attributes |= A_UNDERLINE;
  // With fewer than eight colours, bold, reverse and underline alone carry the look.
  short pair = state.colours >= 8 ? pair_for(colour.foreground, colour.background) : 0;
  uint8_t byte = colour.blank ? ' ' : cell.character;
  if (state.utf8) {
    wchar_t text[2] = {state.glyphs[byte], 0};
    cchar_t shown;
    setcchar(&shown, text, attributes, pair, nullptr);
    mvwadd_wch(stdscr, y, x, &shown);
  } else {
    glyph_fallback fallback = fallback_glyph(byte);
    chtype shown = fallback.acs != acs_glyph::NONE
                       ? acs_character(fallback.acs)
                       : static_cast<chtype>(static_cast<unsigned char>(fallback.ascii));
    mvwaddch(stdscr, y, x, shown | attributes | COLOR_PAIR(pair));
  }
}

void draw_all() {
  for (int row = 0; row < SCREEN_ROWS; ++row)
    for (int column = 0; column < SCREEN_COLUMNS; ++column) draw_cell(row, column);
}

// 0x0607 has 0x06 in its high byte, so the bit is clear and the cursor shows; 0x2000 has 0x20
// there and hides it.
bool cursor_hidden() { return (state.shape >> 8) & 0x20; }

// Curses can only hide or show the cursor, so its height is kept in shape but not shown. While it
// is hidden, leaveok spares curses from moving it into place after each update.
void apply_cursor_shape() {
  if (state.mode != CURSES_ON) return;
  curs_set(cursor_hidden() ? 0 : 1);
  leaveok(stdscr, cursor_hidden() ? TRUE : FALSE);
}

// In raw mode Ctrl-C arrives as a key; in cbreak mode it raises SIGINT, which ends the program.
// noraw also goes back to line input, so cbreak has to follow it. While curses is not on, the
// setting waits for start_curses.
void apply_break_state() {
  if (state.mode != CURSES_ON) return;
  if (state.break_state == 0) {
    raw();
  } else {
    noraw();
    cbreak();
  }
}

void flush_output() {
  if (state.mode != CURSES_ON) return;
  if (!cursor_hidden()) {
    int y = state.origin_row + state.cursor_row, x = state.origin_column + state.cursor_column;
    if (y >= 0 && y < LINES && x >= 0 && x < COLS) wmove(stdscr, y, x);
  }
  wrefresh(stdscr);
}

void handle_resize() {
  if (wake_pipe[0] >= 0) {
    char buffer[64];
    // Emptied before the size is read: a resize that comes later leaves a new byte and is handled
    // by the next wait.
    while (read(wake_pipe[0], buffer, sizeof buffer) > 0) {
    }
  }
  if (state.mode != CURSES_ON) return;
  int rows, columns;
  if (!terminal_size(&rows, &columns)) return;
  resize_term(rows, columns);
  place_screen();
  // The origin may have moved, so cells painted at the old place must go. clearok then makes
  // curses repaint everything, as it cannot know what the terminal did to its contents.
  werase(stdscr);
  clearok(stdscr, TRUE);
  draw_all();
  flush_output();
}

// Returns only with curses on; every failure ends the process, so callers need no check. The first
// start draws the whole buffer but leaves sending it to the next flush.
void start_curses() {
  if (state.mode == CURSES_ON) return;
  if (state.mode == CURSES_SUSPENDED) {
    // Back from a console message: curses takes the terminal again.
    reset_prog_mode();
    // Set before the calls below, which do nothing in any other mode.
    state.mode = CURSES_ON;
    curses_showing = 1;
    apply_break_state();
    apply_cursor_shape();
    clearok(stdscr, TRUE);
    flush_output();
    return;
  }
  ensure_locale();
  std::fflush(stdout);
  int rows = 0, columns = 0;
  bool size_known = terminal_size(&rows, &columns);
  if (size_known && (rows < MINIMUM_ROWS || columns < MINIMUM_COLUMNS)) too_small(rows, columns);
  // Must come before newterm, which changes the modes. The first copy is kept even if the backend
  // is reset and curses started again.
  if (!termios_saved && tcgetattr(STDIN_FILENO, &saved_termios) == 0) termios_saved = 1;
  install_handlers();
  SCREEN* screen = newterm(nullptr, stdout, stdin);
  if (!screen) {
    std::fprintf(stderr, "The menu cannot use this terminal (TERM=%s).\n",
                 std::getenv("TERM") ? std::getenv("TERM") : "");
    std::exit(1);
  }
  set_term(screen);
  state.mode = CURSES_ON;
  curses_showing = 1;
  // Catches the case where the system could not tell the size and curses has settled on one
  // itself.
  if (LINES < MINIMUM_ROWS || COLS < MINIMUM_COLUMNS) {
    int lines = LINES, cols = COLS;
    restore_terminal();
    too_small(lines, cols);
  }
  // Needs the terminal description that newterm has loaded.
  capture_exit_sequence();
  state.colours = 0;
  // The video mode may have been settled by the probe before curses ran, so curses is asked as
  // well. If either says no, colours stays 0.
  if (bios_video_mode() != VIDEO_MODE_MONOCHROME && has_colors() && start_color() == OK)
    state.colours = COLORS >= 8 ? COLORS : 0;
  noecho();
  // Enter then arrives as a carriage return instead of being turned into a newline.
  nonl();
  intrflush(stdscr, FALSE);
  // Each update goes out whole, in as few writes as curses can, rather than
  // line by line with a look at the keyboard in between.
  typeahead(-1);
  set_escdelay(ESCAPE_DELAY_MS);
  // Keys are read through a window of their own that is never written, so
  // that reading never brings half-drawn screens out.
  state.keys_window = newwin(1, 1, 0, 0);
  keypad(state.keys_window, TRUE);
  // With nothing to read, wget_wch returns ERR at once, which read_keys takes as the end of what
  // was sent.
  nodelay(state.keys_window, TRUE);
  meta(state.keys_window, TRUE);
  untouchwin(state.keys_window);
  apply_break_state();
  apply_cursor_shape();
  place_screen();
  draw_all();
}

// ---- Keyboard ----

void push_key(bios_key key) {
  if (state.key_count < KEY_QUEUE_SIZE) state.keys[state.key_count++] = key;
}

// Reads what the terminal has sent and decodes it into the key queue.
void read_keys() {
  if (state.mode != CURSES_ON) return;
  bool complete = false;
  // Each raw code can become at most one key, so both counts together must fit the queue. With 60
  // keys and 4 raw codes nothing more is read, and the rest stays with the terminal.
  while (state.key_count + state.raw_count < KEY_QUEUE_SIZE) {
    if (state.raw_count == RAW_SIZE) break;
    wint_t code;
    int got = wget_wch(state.keys_window, &code);
    if (got == ERR) {
      complete = true;
      break;
    }
    if (got == KEY_CODE_YES && code == KEY_RESIZE) {
      handle_resize();
      continue;
    }
    if (got == KEY_CODE_YES && code == KEY_MOUSE) continue;
    // The flag tells a curses function key from a typed character that has the same number.
    state.raw[state.raw_count++] = {static_cast<int32_t>(code), got == KEY_CODE_YES};
  }
  while (state.raw_count > 0 && state.key_count < KEY_QUEUE_SIZE) {
    bios_key key{0, 0};
    // A sequence as long as the whole read-ahead is not waited on any longer.
    int used =
        decode_key(state.raw, state.raw_count, complete || state.raw_count == RAW_SIZE, &key);
    // The sequence is unfinished: its codes stay in raw until more arrive.
    if (used <= 0) break;
    if (used > state.raw_count) used = state.raw_count;
    std::memmove(state.raw, state.raw + used,
                 sizeof(term_input) * static_cast<size_t>(state.raw_count - used));
    state.raw_count -= used;
    // A key of two zeros is dropped, because bios_read_key returns just that for an empty queue.
    if (key.scan != 0 || key.character != 0) push_key(key);
  }
}

}  // namespace

// ---- Video service ----

void bios_set_cursor(int row, int column) {
  // Only noted here, without a range check; flush_output moves the cursor, and only to a place on
  // the terminal.
  state.cursor_row = row;
  state.cursor_column = column;
}

void bios_get_cursor(int* row, int* column) {
  *row = state.cursor_row;
  *column = state.cursor_column;
}

void bios_write_chars(uint8_t character, uint8_t attribute, int count) {
  start_curses();
  cell_screen_write(state.cells, state.cursor_row, state.cursor_column, {character, attribute},
                    count, draw_cell);
}

void bios_scroll_up(int lines, uint8_t attribute, int top, int left, int bottom, int right) {
  start_curses();
  cell_screen_scroll(state.cells, lines, attribute, top, left, bottom, right, draw_cell);
}

uint16_t bios_get_cursor_shape() { return state.shape; }

void bios_set_cursor_shape(uint16_t shape) {
  // Stored first, so that a start or resume by start_curses already uses it. The call after that
  // serves a screen that was on before.
  state.shape = shape;
  start_curses();
  apply_cursor_shape();
}

uint8_t bios_video_mode() {
  // Decided once and then kept. A NO_COLOR that is set but empty counts as not set.
  if (state.video_mode < 0) {
    const char* no_colour = std::getenv("NO_COLOR");
    bool colour = !(no_colour && *no_colour);
    if (colour) {
      // has_colors works only after curses has started; before that the probe answers.
      if (state.mode == CURSES_OFF) {
        colour = terminal_colour_count() >= 8;
      } else {
        colour = has_colors();
      }
    }
    state.video_mode = colour ? VIDEO_MODE_COLOUR : VIDEO_MODE_MONOCHROME;
  }
  return static_cast<uint8_t>(state.video_mode);
}

uint8_t bios_active_page() { return 0; }

// ---- Keyboard service ----

bool bios_key_waiting() {
  start_curses();
  read_keys();
  return state.key_count > 0;
}

bios_key bios_read_key() {
  // Does not wait: with no key to be had the result is {0, 0}. It does not start curses either.
  if (state.key_count == 0) read_keys();
  if (state.key_count == 0) return {0, 0};
  bios_key key = state.keys[0];
  std::memmove(state.keys, state.keys + 1,
               sizeof(bios_key) * static_cast<size_t>(state.key_count - 1));
  --state.key_count;
  return key;
}

// ---- Waiting ----

namespace {
// The terminal is gone (hung up, or the input ended): nothing can be typed
// any more, so the menu ends as after a failure.
[[noreturn]] void input_gone() {
  restore_terminal();
  std::fprintf(stderr, "The menu's keyboard input has ended.\n");
  dos_exit(1);
}
}  // namespace

void platform_wait(int timeout_ms) {
  start_curses();
  // Input that curses has already taken from the descriptor is invisible to poll, so it is looked
  // for first; otherwise the wait could sleep with a key at hand.
  read_keys();
  flush_output();
  if (state.key_count > 0) {
    state.empty_wakeups = 0;
    return;
  }
  struct pollfd watched[2] = {{STDIN_FILENO, POLLIN, 0}, {wake_pipe[0], POLLIN, 0}};
  int ready = poll(watched, wake_pipe[0] >= 0 ? 2 : 1, timeout_ms < 0 ? -1 : timeout_ms);
  // After a resize signal the byte is still in the pipe, so the next wait wakes at once and
  // redraws.
  if (ready <= 0) {  // timeout, or a signal
    state.empty_wakeups = 0;
    return;
  }
  if (watched[1].revents & POLLIN) handle_resize();
  short input = watched[0].revents;
  // On a hang-up with data still to be read, that data is taken first; the end comes only when
  // none is left.
  if ((input & (POLLHUP | POLLERR | POLLNVAL)) && !(input & POLLIN)) input_gone();
  if (input & POLLIN) {
    // Input that is ready gives at least one byte; an input that keeps
    // saying so without giving any is at its end.
    read_keys();
    // Half an escape sequence in raw counts as input, so it does not add to the empty wake-ups.
    if (state.key_count == 0 && state.raw_count == 0) {
      if (++state.empty_wakeups >= EMPTY_WAKEUP_LIMIT) input_gone();
    } else {
      state.empty_wakeups = 0;
    }
  }
}

void platform_show() { flush_output(); }

void platform_pause(int ms) {
  if (ms <= 0) return;
  struct timespec left = {ms / 1000, static_cast<long>(ms % 1000) * 1000000L};
  // nanosleep writes the time left back into its argument, so a signal does not shorten the pause.
  // 1500 ms starts as 1 s and 500000000 ns.
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

// ---- Console ----

void dos_put_char(uint8_t character) {
  if (state.mode == CURSES_ON) {
    // A bell needs no console line, so the full screen stays up. Any other character ends it until
    // the next call that needs the screen.
    if (character == 7) {
      beep();
      return;
    }
    end_full_screen();
  }
  std::fputc(character, stdout);
  std::fflush(stdout);
}

void dos_put_text(const char* text) {
  size_t length = 0;
  bool only_bells = true;
  // DOS strings end at '$', which is not printed; a null ends the text too. "Error$" gives length
  // 5.
  while (text[length] && text[length] != '$') {
    if (text[length] != 7) only_bells = false;
    ++length;
  }
  if (length == 0) return;
  if (state.mode == CURSES_ON) {
    if (only_bells) {
      for (size_t i = 0; i < length; ++i) beep();
      return;
    }
    end_full_screen();
  }
  std::fwrite(text, 1, length, stdout);
  std::fflush(stdout);
}

void dos_flush_keyboard() {
  state.key_count = 0;
  state.raw_count = 0;
  // flushinp also drops what curses itself has read ahead; with curses not on, only the terminal's
  // own queue is left to empty.
  if (state.mode == CURSES_ON)
    flushinp();
  else if (termios_saved)
    tcflush(STDIN_FILENO, TCIFLUSH);
}

// ---- Clock ----

namespace {
struct tm local_now(long* nanoseconds) {
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  struct tm local;
  localtime_r(&now.tv_sec, &local);
  if (nanoseconds) *nanoseconds = now.tv_nsec;
  return local;
}
}  // namespace

dos_date dos_get_date() {
  struct tm local = local_now(nullptr);
  // tm_year counts from 1900 and tm_mon from 0, so 124 and 0 become 2024 and 1.
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

dos_time dos_get_time() {
  long nanoseconds = 0;
  struct tm local = local_now(&nanoseconds);
  int second = local.tm_sec > 59 ? 59 : local.tm_sec;  // a leap second reads as 59
  // The last field is in hundredths: 370000000 ns gives 37.
  return {local.tm_hour, local.tm_min, second, static_cast<int>(nanoseconds / 10000000L)};
}

// ---- Ctrl-Break ----

uint8_t dos_get_break() { return state.break_state; }

void dos_set_break(uint8_t value) {
  // Any value but 0 is stored as 1, and dos_get_break returns it so.
  state.break_state = value ? 1 : 0;
  apply_break_state();
}

// ---- Country ----

bool dos_country_info(uint8_t* block) {
  // The locale must be set first, or the formats would be those of the plain C locale.
  ensure_locale();
  country_block_from_formats(nl_langinfo(D_FMT), nl_langinfo(T_FMT), block);
  return true;
}

// ---- Memory and environment ----

void* dos_alloc(size_t size) { return std::malloc(size == 0 ? 1 : size); }
void dos_free(void* block) { std::free(block); }
const char* dos_getenv(const char* name) { return std::getenv(name); }

void dos_exit(int code) {
  restore_terminal();
  std::exit(code);
}

// ---- Backend control ----

void reset_terminal_state() {
  // Comes before the reset, which sets the mode to off; end_full_screen would then do nothing and
  // the terminal would stay in full-screen mode.
  restore_terminal();
  bool locale_set = state.locale_set, utf8 = state.utf8;
  reset_fields();
  state.locale_set = locale_set;
  state.utf8 = utf8;
}
