// The terminal backend: the PC screen, keyboard and DOS services on a
// terminal described by terminfo.
//
// The 80 x 25 cell buffer is the truth; every write changes it, and at the
// next flush (when the frame is presented, before every wait and at
// platform_show) the encoder sends what
// differs from what the terminal shows, as one buffer in one write. The
// screen sits centred in a larger terminal; rows 1 to 24 are all the program
// writes, so 80 x 24 is enough (row 25 is shown when the terminal has it).
// The full screen starts at the first screen or keyboard call, so that the
// early messages go to a plain console.
//
// Only the terminal description is taken from the curses library (no
// curses screen is started): the terminal modes, the keys, the signals and
// the output are this file's own.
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

#include "common/visible_text.h"
#include "platform/cell_screen.h"
#include "platform/cp437.h"
#include "platform/platform.h"
#include "platform/terminal/terminal.h"
#include "platform/terminal/terminal_encoder.h"
#include "platform/terminal/terminal_input.h"
#include "platform/terminal/terminal_pace.h"
#include "platform/terminal/terminal_parts.h"
#include "platform/terminal/terminal_probe.h"

namespace {

constexpr int MINIMUM_ROWS = 24;  // row 25 is never written
constexpr int MINIMUM_COLUMNS = SCREEN_COLUMNS;
constexpr uint16_t START_SHAPE = 0x0607;
constexpr int ESCAPE_DELAY_MS = 25;
constexpr int EMPTY_WAKEUP_LIMIT = 50;
// While drawing, the program asks for keys once per cell; the terminal is
// looked at no more often than this (a key waiting in the read-ahead is
// always seen at once).
constexpr int KEY_CHECK_INTERVAL_MS = 4;
constexpr size_t OUTPUT_SIZE = 128 * 1024;

enum screen_mode { SCREEN_OFF, SCREEN_ON, SCREEN_SUSPENDED };

struct terminal_state {
  screen_cell cells[SCREEN_ROWS][SCREEN_COLUMNS];
  int cursor_row, cursor_column;
  uint16_t shape;
  uint8_t break_state;
  int video_mode;  // -1 until asked
  screen_mode mode;
  bool locale_set;
  bool utf8;
  bool described;  // the terminal description is loaded
  int colours;     // 0: shown as on a monochrome adapter
  term_caps caps;
  term_glyphs glyphs;
  term_encoder encoder;
  bool need_enter;   // the full-screen mode strings are still to be sent
  bool need_clear;   // the terminal is to be cleared and drawn whole
  bool entered;      // the full-screen mode strings went out
  int cursor_shown;  // 1 shown, 0 hidden, -1 not known
  bool too_small;    // the notice stands instead of the screen
  bool input_is_terminal;
  bool line_open;  // the last console message left its line unfinished
  key_reader keys;
  char32_t last_typed;  // what the key last taken typed (bios_key::typed)
  int empty_wakeups;  // waits in a row that found input ready but got nothing
  long long next_key_check_ms;
  frame_pace pace;
  bool frame_held;    // a slow line still owes the terminal part of the frame
  bool show_pending;  // the output buffer holds a frame that goes out with the next write
  char output[OUTPUT_SIZE];
  term_buffer out;
};

terminal_state state;

// Kept outside the state record: the signal handlers read them.
struct termios saved_termios;
volatile sig_atomic_t termios_saved = 0;
volatile sig_atomic_t screen_showing = 0;  // the full-screen strings are out
char exit_sequence[256];
volatile sig_atomic_t exit_sequence_length = 0;
int wake_pipe[2] = {-1, -1};
bool handlers_installed = false;
volatile sig_atomic_t resize_seen = 0;
volatile sig_atomic_t continue_seen = 0;
volatile sig_atomic_t in_output = 0;
volatile sig_atomic_t stop_pending = 0;

void clear_cells() {
  for (auto& row : state.cells)
    for (screen_cell& cell : row) cell = {' ', 0x07};
}

void spill_output(term_buffer* buffer);

void reset_fields() {
  clear_cells();
  state.cursor_row = state.cursor_column = 0;
  state.shape = START_SHAPE;
  state.break_state = 1;
  state.video_mode = -1;
  state.mode = SCREEN_OFF;
  state.colours = 0;
  state.need_enter = state.need_clear = state.entered = false;
  state.cursor_shown = -1;
  state.too_small = false;
  state.line_open = false;
  state.input_is_terminal = false;
  key_reader_reset(&state.keys);
  state.empty_wakeups = 0;
  state.next_key_check_ms = 0;
  state.pace = frame_pace{};
  state.frame_held = state.show_pending = false;
  state.out = term_buffer{state.output, sizeof state.output, 0, spill_output};
}

struct state_initialiser {
  state_initialiser() { reset_fields(); }
} initialise_state;

void ensure_locale() {
  if (state.locale_set) return;
  state.locale_set = true;
  // Only the parts of the locale that the menu reads, each of which costs
  // the loading of its own files: the character set (the terminal's bytes,
  // the glyphs' widths) and the date and time formats (the country block).
  std::setlocale(LC_CTYPE, "");
  std::setlocale(LC_TIME, "");
  const char* codeset = nl_langinfo(CODESET);
  state.utf8 = codeset && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
}

bool ensure_description() {
  if (!state.described) state.described = load_terminal_description(nullptr);
  return state.described;
}

long long now_ms() {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

double now_ms_fine() {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1e6;
}

// ---- Writing ----

void write_all(int fd, const char* data, size_t length) {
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

void spill_output(term_buffer* buffer) {
  write_all(STDOUT_FILENO, buffer->data, buffer->length);
  buffer->length = 0;
}

// Sends what the buffer holds in one write.
void send_output() {
  state.show_pending = false;
  if (state.out.length == 0) return;
  size_t length = state.out.length;
  write_all(STDOUT_FILENO, state.out.data, length);
  state.out.length = 0;
  pace_sent(&state.pace, length, now_ms_fine());
}

// The strings that leave the full-screen mode, for the signal handlers:
// keypad off, attributes off, cursor normal, back to the normal screen.
void capture_exit_sequence() {
  static const char* const NAMES[] = {"rmkx", "sgr0", "cnorm", "rmcup"};
  term_buffer buffer{exit_sequence, sizeof exit_sequence, 0, nullptr};
  for (const char* name : NAMES) buffer_put_cap(&buffer, terminal_string(name));
  exit_sequence_length = static_cast<sig_atomic_t>(buffer.length);
}

// ---- Terminal modes ----

void apply_terminal_mode() {
  if (!termios_saved) return;
  struct termios mode = saved_termios;
  mode.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL);
  mode.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR);
  mode.c_oflag &= ~static_cast<tcflag_t>(ONLCR);
  if (state.break_state == 0) {
    mode.c_lflag &= ~static_cast<tcflag_t>(ISIG | IEXTEN);
    mode.c_iflag &= ~static_cast<tcflag_t>(IXON | BRKINT | PARMRK);
  } else {
    mode.c_lflag |= ISIG;
  }
  // Reads never wait: the backend polls and waits itself.
  mode.c_cc[VMIN] = 0;
  mode.c_cc[VTIME] = 0;
  tcsetattr(STDIN_FILENO, TCSADRAIN, &mode);
}

void restore_termios() {
  if (termios_saved) tcsetattr(STDIN_FILENO, TCSADRAIN, &saved_termios);
}

void leave_sequence(term_buffer* buffer) {
  buffer_put(buffer, exit_sequence, static_cast<size_t>(exit_sequence_length));
}

// Leaves the full-screen mode: the terminal as it was before.
void end_full_screen() {
  if (state.mode != SCREEN_ON) return;
  if (state.entered) {
    // The cursor to the bottom line first, for terminals without a screen
    // of their own for full-screen programs.
    if (state.caps.cup)
      buffer_put_cap(&state.out, terminal_param(state.caps.cup, state.encoder.lines - 1, 0));
    leave_sequence(&state.out);
    send_output();
  }
  state.out.length = 0;
  state.entered = false;
  screen_showing = 0;
  restore_termios();
  state.mode = SCREEN_SUSPENDED;
}

void restore_terminal() {
  end_full_screen();
  std::fflush(stdout);
}

// ---- Signals ----

void wake_up() {
  if (wake_pipe[1] >= 0) {
    char byte = 1;
    ssize_t ignored = write(wake_pipe[1], &byte, 1);
    (void)ignored;
  }
}

void on_exit_signal(int signal_number) {
  if (screen_showing)
    write_all(STDOUT_FILENO, exit_sequence, static_cast<size_t>(exit_sequence_length));
  if (termios_saved) tcsetattr(STDIN_FILENO, TCSANOW, &saved_termios);
  signal(signal_number, SIG_DFL);
  raise(signal_number);
}

void on_resize_signal(int) {
  int saved_errno = errno;
  resize_seen = 1;
  wake_up();
  errno = saved_errno;
}

void on_continue_signal(int) {
  int saved_errno = errno;
  continue_seen = 1;
  wake_up();
  errno = saved_errno;
}

void install_stop_handler();

// Stops the process with the terminal given back; on continuing, the
// full screen comes back at the next flush or wait.
void stop_now() {
  int saved_errno = errno;
  if (screen_showing)
    write_all(STDOUT_FILENO, exit_sequence, static_cast<size_t>(exit_sequence_length));
  if (termios_saved) tcsetattr(STDIN_FILENO, TCSADRAIN, &saved_termios);
  signal(SIGTSTP, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(SIGTSTP);
  // Continued.
  install_stop_handler();
  continue_seen = 1;
  wake_up();
  errno = saved_errno;
}

void on_stop_signal(int) {
  if (in_output) {
    stop_pending = 1;  // stopped once the output under way is out
    return;
  }
  stop_now();
}

void install_stop_handler() {
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  sigemptyset(&action.sa_mask);
  action.sa_handler = on_stop_signal;
  action.sa_flags = SA_RESTART;
  sigaction(SIGTSTP, &action, nullptr);
}

void at_exit() { restore_terminal(); }

void install_handlers() {
  if (handlers_installed) return;
  handlers_installed = true;
  if (pipe(wake_pipe) == 0) {
    for (int fd : wake_pipe) {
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
    if (old.sa_handler != SIG_IGN) sigaction(signal_number, &action, nullptr);
  }
  action.sa_flags = SA_RESTART;
  action.sa_handler = on_resize_signal;
  sigaction(SIGWINCH, &action, nullptr);
  action.sa_handler = on_continue_signal;
  sigaction(SIGCONT, &action, nullptr);
  struct sigaction old;
  sigaction(SIGTSTP, nullptr, &old);
  if (old.sa_handler != SIG_IGN) install_stop_handler();
  std::atexit(at_exit);
}

void drain_wake_pipe() {
  if (wake_pipe[0] < 0) return;
  char buffer[64];
  while (read(wake_pipe[0], buffer, sizeof buffer) > 0) {
  }
}

// ---- Size ----

bool terminal_size(int* rows, int* columns) {
  struct winsize size;
  for (int fd : {STDOUT_FILENO, STDIN_FILENO}) {
    if (ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
      *rows = size.ws_row;
      *columns = size.ws_col;
      return true;
    }
  }
  return false;
}

bool big_enough(int rows, int columns) {
  return rows >= MINIMUM_ROWS && columns >= MINIMUM_COLUMNS;
}

[[noreturn]] void too_small(int rows, int columns) {
  std::fflush(stdout);
  std::fprintf(stderr,
               "The menu needs a terminal of at least %d columns and %d lines; this one has %d "
               "columns and %d lines.\n",
               MINIMUM_COLUMNS, MINIMUM_ROWS, columns, rows);
  std::exit(1);
}

[[noreturn]] void unusable_terminal(const char* why) {
  std::fflush(stdout);
  const char* term = std::getenv("TERM");
  // TERM shown with its control characters visible (a longer one is cut).
  char shown[256];
  visible::form(term, term ? std::strlen(term) : 0, shown, sizeof shown);
  std::fprintf(stderr, "The menu cannot use this terminal (TERM=%s)%s.\n", shown, why);
  std::exit(1);
}

void place_screen() {
  term_encoder& e = state.encoder;
  int shown_rows = e.lines >= SCREEN_ROWS ? SCREEN_ROWS : MINIMUM_ROWS;
  e.origin_row = e.lines > shown_rows ? (e.lines - shown_rows) / 2 : 0;
  e.origin_column = e.columns > SCREEN_COLUMNS ? (e.columns - SCREEN_COLUMNS) / 2 : 0;
}

bool cursor_hidden() { return (state.shape >> 8) & 0x20; }

// The one line that stands while the terminal is too small.
void show_size_notice() {
  term_encoder& e = state.encoder;
  encoder_forget(&e);
  encode_pen_reset(&e, &state.out);
  if (state.caps.clear) buffer_put_cap(&state.out, state.caps.clear);
  static const char NOTICE[] = "The menu needs a terminal of at least 80 columns and 24 lines.";
  size_t length = sizeof NOTICE - 1;
  size_t room = e.columns > 1 ? static_cast<size_t>(e.columns - 1) : 0;
  buffer_put(&state.out, NOTICE, length < room ? length : room);
  encoder_forget(&e);
  send_output();
}

// Takes the terminal's size; a size that is too small puts the notice up,
// one that is large enough again has everything drawn anew.
void take_size() {
  int rows, columns;
  if (!terminal_size(&rows, &columns)) return;
  term_encoder& e = state.encoder;
  e.lines = rows;
  e.columns = columns;
  if (!big_enough(rows, columns)) {
    state.too_small = true;
    show_size_notice();
    return;
  }
  state.too_small = false;
  place_screen();
  state.need_clear = true;
}

// ---- Output ----

// Signals noted by the handlers, acted on outside them.
// The program's terminal mode set again, and the screen sent whole with the
// next flush: the mode strings, a clear and the cursor's state.
void set_up_anew() {
  apply_terminal_mode();
  state.need_enter = true;
  state.need_clear = true;
  state.cursor_shown = -1;
}

void take_signals() {
  if (state.mode != SCREEN_ON) return;
  if (stop_pending) {
    stop_pending = 0;
    stop_now();
  }
  if (continue_seen) {
    continue_seen = 0;
    resize_seen = 0;
    drain_wake_pipe();
    // A frame kept for the next write was meant for the screen as it was.
    state.out.length = 0;
    state.show_pending = false;
    // Whoever had the terminal meanwhile may have changed its modes and
    // its screen: both are set up anew.
    set_up_anew();
    pace_start(&state.pace, STDOUT_FILENO);
    int rows, columns;
    if (terminal_size(&rows, &columns)) {
      state.encoder.lines = rows;
      state.encoder.columns = columns;
    }
    if (!big_enough(state.encoder.lines, state.encoder.columns)) {
      state.too_small = true;
      state.need_enter = false;
      buffer_put_cap(&state.out, terminal_string("smcup"));
      buffer_put_cap(&state.out, terminal_string("smkx"));
      state.entered = true;
      screen_showing = 1;
      show_size_notice();
    } else {
      state.too_small = false;
      place_screen();
    }
  }
  if (resize_seen) {
    resize_seen = 0;
    drain_wake_pipe();
    take_size();
  }
}

// Sends the frame; with a budget only the touched rows up to about that
// many bytes, the rest staying touched. Returns true when nothing of the
// frame is left to send. With `keep` the frame stays in the output buffer,
// to go out with the next write.
bool flush_output(size_t budget = static_cast<size_t>(-1), bool keep = false) {
  if (state.mode != SCREEN_ON) return true;
  take_signals();
  if (state.too_small) return true;
  term_encoder& e = state.encoder;
  in_output = 1;
  if (state.need_enter) {
    buffer_put_cap(&state.out, terminal_string("smcup"));
    buffer_put_cap(&state.out, terminal_string("enacs"));
    buffer_put_cap(&state.out, terminal_string("smkx"));
    state.need_enter = false;
    state.entered = true;
    screen_showing = 1;
    encoder_forget(&e);
  }
  bool hide = cursor_hidden();
  if (hide && state.cursor_shown != 0) {
    buffer_put_cap(&state.out, terminal_string("civis"));
    state.cursor_shown = 0;
  }
  if (state.need_clear) {
    state.need_clear = false;
    encode_clear(&e, state.cells, &state.out);
  }
  bool whole = encode_some_changes(&e, state.cells, &state.out, budget);
  if (whole && !hide) {
    int y = e.origin_row + state.cursor_row, x = e.origin_column + state.cursor_column;
    if (state.cursor_row >= 0 && state.cursor_row < SCREEN_ROWS && state.cursor_column >= 0 &&
        state.cursor_column < SCREEN_COLUMNS && y < e.lines && x < e.columns)
      encode_move(&e, y, x, &state.out);
    if (state.cursor_shown != 1) {
      buffer_put_cap(&state.out, terminal_string("cnorm"));
      state.cursor_shown = 1;
    }
  }
  if (keep)
    state.show_pending = state.out.length > 0;
  else
    send_output();
  in_output = 0;
  if (stop_pending) take_signals();
  return whole;
}

// The bytes still queued for the terminal (-1: not known).
long queued_output() {
  int queued = 0;
  if (ioctl(STDOUT_FILENO, TIOCOUTQ, &queued) != 0) return -1;
  return queued;
}

// Sends what the line takes now. A line that keeps up gets the whole frame
// at once. On a slow line the frame waits while the line still carries
// earlier output, and then goes out a piece at a time, each piece from the
// newest cells. Returns how long to wait before the rest may follow
// (0: nothing left).
double send_paced() {
  if (state.mode != SCREEN_ON) return 0;
  if (!pace_holds_frames(&state.pace)) {
    flush_output();
    state.frame_held = false;
    return 0;
  }
  for (;;) {
    double hold = pace_hold_ms(&state.pace, now_ms_fine(), queued_output());
    if (hold > 0) {
      state.frame_held = true;
      return hold;
    }
    if (flush_output(pace_piece_bytes(&state.pace))) {
      state.frame_held = false;
      return 0;
    }
  }
}

void apply_break_state() {
  if (state.mode != SCREEN_ON) return;
  apply_terminal_mode();
}

void start_full_screen() {
  if (state.mode == SCREEN_ON) return;
  if (state.mode == SCREEN_SUSPENDED) {
    // Back from a console message: the full screen comes back whole.
    set_up_anew();
    state.mode = SCREEN_ON;
    flush_output();
    return;
  }
  ensure_locale();
  std::fflush(stdout);
  int rows = 0, columns = 0;
  bool size_known = terminal_size(&rows, &columns);
  if (size_known && !big_enough(rows, columns)) too_small(rows, columns);
  if (!ensure_description()) unusable_terminal("");
  if (!terminal_addresses_cursor()) unusable_terminal(": it cannot place the cursor");
  if (!size_known) {
    // A terminal that cannot tell its size: the environment's LINES and
    // COLUMNS, else the description's.
    const char* lines_text = std::getenv("LINES");
    const char* columns_text = std::getenv("COLUMNS");
    rows = lines_text ? std::atoi(lines_text) : 0;
    columns = columns_text ? std::atoi(columns_text) : 0;
    if (rows <= 0) rows = terminal_number("lines");
    if (columns <= 0) columns = terminal_number("cols");
    if (!big_enough(rows, columns)) too_small(rows, columns);
  }
  if (!termios_saved && tcgetattr(STDIN_FILENO, &saved_termios) == 0) termios_saved = 1;
  state.input_is_terminal = termios_saved != 0;
  install_handlers();
  capture_exit_sequence();
  read_terminal_caps(&state.caps);
  fill_glyphs(&state.glyphs, state.utf8, state.caps);
  key_reader_load(&state.keys);
  state.colours = 0;
  if (bios_video_mode() != VIDEO_MODE_MONOCHROME && state.caps.setaf && state.caps.setab) {
    int colours = terminal_number("colors");
    state.colours = colours >= 8 ? colours : 0;
  }
  term_encoder& e = state.encoder;
  e.caps = &state.caps;
  e.glyphs = &state.glyphs;
  e.colours = state.colours;
  e.lines = rows;
  e.columns = columns;
  encoder_forget(&e);
  place_screen();
  pace_start(&state.pace, STDOUT_FILENO);
  set_up_anew();
  state.mode = SCREEN_ON;
  // Nothing goes out yet: the mode strings go with the first screen.
}

// ---- Keyboard ----

// Reads what the terminal has sent and decodes it into keys. Returns the
// number of bytes read.
int read_keys() {
  if (state.mode != SCREEN_ON) return 0;
  int total = 0;
  for (int round = 0; round < 8; ++round) {
    int got = key_reader_fill(&state.keys, STDIN_FILENO, !state.input_is_terminal);
    if (got > 0) total += got;
    if (key_reader_decode(&state.keys, false)) break;  // nothing left unfinished
    // An escape sequence has begun: its rest follows within a moment, or
    // the Escape key stands alone.
    if (got > 0 && key_reader_has_room(&state.keys)) continue;
    struct pollfd watched = {STDIN_FILENO, POLLIN, 0};
    if (poll(&watched, 1, ESCAPE_DELAY_MS) > 0 && (watched.revents & POLLIN)) continue;
    key_reader_decode(&state.keys, true);
    break;
  }
  return total;
}

}  // namespace

// ---- Video service ----

void bios_set_cursor(int row, int column) {
  state.cursor_row = row;
  state.cursor_column = column;
}

void bios_get_cursor(int* row, int* column) {
  *row = state.cursor_row;
  *column = state.cursor_column;
}

namespace {
void cell_changed_at(int row, int) { encoder_touch(&state.encoder, row); }
}  // namespace

void bios_write_chars(uint8_t character, uint8_t attribute, int count) {
  start_full_screen();
  cell_screen_write(state.cells, state.cursor_row, state.cursor_column, {character, attribute},
                    count, cell_changed_at);
}

void bios_scroll_up(int lines, uint8_t attribute, int top, int left, int bottom, int right) {
  start_full_screen();
  cell_screen_scroll(state.cells, lines, attribute, top, left, bottom, right, cell_changed_at);
}

uint16_t bios_get_cursor_shape() { return state.shape; }

void bios_set_cursor_shape(uint16_t shape) {
  state.shape = shape;
  start_full_screen();
}

uint8_t bios_video_mode() {
  if (state.video_mode < 0) {
    const char* no_colour = std::getenv("NO_COLOR");
    bool colour = !(no_colour && *no_colour);
    if (colour) colour = ensure_description() && terminal_number("colors") >= 8;
    state.video_mode = colour ? VIDEO_MODE_COLOUR : VIDEO_MODE_MONOCHROME;
  }
  return static_cast<uint8_t>(state.video_mode);
}

uint8_t bios_active_page() { return 0; }

// ---- Keyboard service ----

bool bios_key_waiting() {
  start_full_screen();
  if (resize_seen || continue_seen || stop_pending) take_signals();
  if (state.too_small) return false;  // keys wait until the screen is back
  if (state.keys.key_count > 0) return true;
  long long now = now_ms();
  if (now < state.next_key_check_ms) return false;
  read_keys();
  state.next_key_check_ms = state.keys.key_count > 0 ? 0 : now + KEY_CHECK_INTERVAL_MS;
  return state.keys.key_count > 0;
}

menu_key bios_read_key() {
  if (state.keys.key_count == 0) read_keys();
  state.next_key_check_ms = 0;  // the next question looks at the terminal again
  bios_key key{0, 0};
  key_reader_take(&state.keys, &key);
  state.last_typed = key.typed;
  return key_of_typed_keystroke(key.scan, key.character, key.typed);
}

char32_t bios_key_typed() { return state.last_typed; }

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

void platform_present() {
  start_full_screen();
  pace_end_animation(&state.pace);
  send_paced();
}

void platform_wait(int timeout_ms) {
  // Presented already when the program did so; then nothing is sent here.
  start_full_screen();
  pace_end_animation(&state.pace);
  double hold = send_paced();
  state.next_key_check_ms = 0;
  if (!state.too_small && state.keys.key_count > 0) {
    state.empty_wakeups = 0;
    return;
  }
  // While the notice stands, the keys stay in the terminal until it is
  // large enough again; only a hang-up is looked for.
  struct pollfd watched[2] = {{STDIN_FILENO, static_cast<short>(state.too_small ? 0 : POLLIN), 0},
                              {wake_pipe[0], POLLIN, 0}};
  int ready;
  double end = now_ms_fine() + timeout_ms;
  for (;;) {
    // A frame held back for a slow line goes on when the line is free; the
    // wait itself lasts as long as asked.
    int wait_ms = timeout_ms;
    if (hold > 0) {
      int until_free = static_cast<int>(hold) + 1;
      double left = end - now_ms_fine();
      if (timeout_ms < 0 || left >= until_free)
        wait_ms = until_free;
      else
        wait_ms = left > 0 ? static_cast<int>(left) + 1 : 0;
    }
    ready = poll(watched, wake_pipe[0] >= 0 ? 2 : 1, wait_ms);
    if (ready != 0 || hold <= 0) break;  // input, a signal, or the time is over
    hold = send_paced();
    if (timeout_ms >= 0 && now_ms_fine() >= end) break;  // what is left goes with the next wait
  }
  if (ready <= 0) {  // timeout, or a signal
    state.empty_wakeups = 0;
    if (resize_seen || continue_seen) send_paced();
    return;
  }
  if (watched[1].revents & POLLIN) {
    drain_wake_pipe();
    send_paced();
  }
  short input = watched[0].revents;
  if ((input & (POLLHUP | POLLERR | POLLNVAL)) && !(input & POLLIN)) input_gone();
  if ((input & POLLIN) && !state.too_small) {
    // Input that is ready gives at least one byte; an input that keeps
    // saying so without giving any is at its end.
    int got = read_keys();
    if (got == 0 && state.keys.key_count == 0) {
      if (++state.empty_wakeups >= EMPTY_WAKEUP_LIMIT) input_gone();
    } else {
      state.empty_wakeups = 0;
    }
  }
}

void platform_show() {
  if (state.mode != SCREEN_ON) return;
  // Behind the schedule of an animation: this frame is left out, and the
  // next one that goes out brings the screen up to date.
  if (pace_should_skip(&state.pace, now_ms_fine())) return;
  // The frame goes out at the pause that shows it; one that no pause
  // follows goes with the next frame, in the same write.
  flush_output(static_cast<size_t>(-1), true);
}

void platform_pause(int ms) {
  if (state.show_pending) send_output();
  if (ms <= 0) return;
  double due = pace_pause(&state.pace, ms, now_ms_fine());
  struct timespec until;
  until.tv_sec = static_cast<time_t>(due / 1000.0);
  until.tv_nsec = static_cast<long>((due - static_cast<double>(until.tv_sec) * 1000.0) * 1e6);
  if (until.tv_nsec >= 1000000000L) until.tv_nsec = 999999999L;
  if (until.tv_nsec < 0) until.tv_nsec = 0;
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
  }
}

// ---- Console ----

namespace {
void ring_bell() {
  const char* bell = terminal_string("bel");
  buffer_put_cap(&state.out, bell ? bell : "\a");
  // The bell goes out alone, at once, without the drawing under way.
  write_all(STDOUT_FILENO, state.out.data, state.out.length);
  state.out.length = 0;
}
}  // namespace

// Whether a console message leaves its line open: a line end or a carriage
// return closes it, a bell changes nothing.
static void note_console_byte(uint8_t character) {
  if (character == '\n' || character == '\r')
    state.line_open = false;
  else if (character != 7)
    state.line_open = true;
}

void dos_put_char(uint8_t character) {
  if (state.mode == SCREEN_ON) {
    if (character == 7) {
      ring_bell();
      return;
    }
    end_full_screen();
  }
  std::fputc(character, stdout);
  std::fflush(stdout);
  note_console_byte(character);
}

void dos_put_text(const char* text) {
  size_t length = 0;
  bool only_bells = true;
  while (text[length] && text[length] != '$') {
    if (text[length] != 7) only_bells = false;
    ++length;
  }
  if (length == 0) return;
  if (state.mode == SCREEN_ON) {
    if (only_bells) {
      for (size_t i = 0; i < length; ++i) ring_bell();
      return;
    }
    end_full_screen();
  }
  std::fwrite(text, 1, length, stdout);
  std::fflush(stdout);
  for (size_t i = 0; i < length; ++i) note_console_byte(static_cast<uint8_t>(text[i]));
}

void dos_flush_keyboard() {
  key_reader_reset(&state.keys);
  if (termios_saved) tcflush(STDIN_FILENO, TCIFLUSH);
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
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

dos_time dos_get_time() {
  long nanoseconds = 0;
  struct tm local = local_now(&nanoseconds);
  int second = local.tm_sec > 59 ? 59 : local.tm_sec;  // a leap second reads as 59
  return {local.tm_hour, local.tm_min, second, static_cast<int>(nanoseconds / 10000000L)};
}

// ---- Ctrl-Break ----

uint8_t dos_get_break() { return state.break_state; }

void dos_set_break(uint8_t value) {
  state.break_state = value ? 1 : 0;
  apply_break_state();
}

// ---- Country ----

bool dos_country_info(uint8_t* block) {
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
  // The shell's prompt comes on a line of its own.
  if (state.line_open) {
    std::fputc('\n', stdout);
    std::fflush(stdout);
  }
  std::exit(code);
}

// ---- Backend control ----

void reset_terminal_state() {
  restore_terminal();
  bool locale_set = state.locale_set, utf8 = state.utf8, described = state.described;
  reset_fields();
  state.locale_set = locale_set;
  state.utf8 = utf8;
  state.described = described;
}
