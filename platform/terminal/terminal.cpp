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
#include <new>

#include "common/visible_text.h"
#include "platform/cell_screen.h"
#include "platform/cp437.h"
#include "platform/files.h"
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
// The longest line the menu as lines reads before it takes its input as
// not made of lines.
constexpr int LINE_INPUT_LIMIT = 4096;
// While drawing, the program asks for keys once per cell; the terminal is
// looked at no more often than this (a key waiting in the read-ahead is
// always seen at once).
constexpr int KEY_CHECK_INTERVAL_MS = 4;
constexpr size_t OUTPUT_SIZE = 128 * 1024;

}  // namespace

enum terminal_screen_mode { SCREEN_OFF, SCREEN_ON, SCREEN_SUSPENDED };

// The terminal's machine: the cell buffer of every machine, and what this
// backend keeps to show it on the terminal and to read its keys.
struct terminal_machine : machine {
  uint8_t break_state;
  bool display_known;  // `display` holds what was found
  display_kind display;
  terminal_screen_mode mode;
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
  // The mouse: wanted by the menu, its reports switched on now, and the
  // strings that switch them (empty: this terminal reports none).
  bool mouse_wanted;
  bool mouse_on;
  char mouse_on_text[64];
  char mouse_off_text[64];
  int empty_wakeups;  // waits in a row that found input ready but got nothing
  long long next_key_check_ms;
  frame_pace pace;
  bool show_pending;  // the output buffer holds a frame that goes out with the next write
  char output[OUTPUT_SIZE];
  term_buffer out;
  // What the signal handlers read and set: the terminal modes found and
  // the strings that leave the full screen, to give the terminal back; the
  // signals seen, acted on outside the handlers; the pipe that wakes a wait.
  struct termios saved_termios;
  volatile sig_atomic_t termios_saved;
  volatile sig_atomic_t screen_showing;  // the full-screen strings are out
  char exit_sequence[256];
  volatile sig_atomic_t exit_sequence_length;
  int wake_pipe[2];
  // The watch on the menu's data file (--reload), once asked for, and
  // whether a wait saw it change since the menu last asked.
  file_watch data_watch;
  bool data_watch_started;
  bool data_changed;
  volatile sig_atomic_t resize_seen;
  volatile sig_atomic_t continue_seen;
  volatile sig_atomic_t in_output;
  volatile sig_atomic_t stop_pending;
};

namespace {

// The machine whose terminal the signal handlers and the exit handler give
// back: the one that installed them (a process has one terminal). Set once,
// before the handlers are installed; a handler has no other way to it.
terminal_machine* handler_machine = nullptr;

terminal_machine& terminal_of(machine& m) { return static_cast<terminal_machine&>(m); }

void spill_output(term_buffer* buffer);

extern const machine_operations TERMINAL_OPERATIONS;

void reset_fields(terminal_machine& t) {
  t.operations = &TERMINAL_OPERATIONS;
  cell_screen_reset(&t.screen, START_SHAPE);
  t.break_state = 1;
  t.display_known = false;
  t.display = display_kind::colour;
  t.mode = SCREEN_OFF;
  t.colours = 0;
  t.need_enter = t.need_clear = t.entered = false;
  t.cursor_shown = -1;
  t.too_small = false;
  t.line_open = false;
  t.input_is_terminal = false;
  t.mouse_wanted = t.mouse_on = false;
  t.mouse_on_text[0] = t.mouse_off_text[0] = 0;
  key_reader_reset(&t.keys);
  t.empty_wakeups = 0;
  t.next_key_check_ms = 0;
  t.pace = frame_pace{};
  t.show_pending = false;
  t.out = term_buffer{t.output, sizeof t.output, 0, spill_output};
}

void ensure_locale(terminal_machine& t) {
  if (t.locale_set) return;
  t.locale_set = true;
  // Only the parts of the locale that the menu reads, each of which costs
  // the loading of its own files: the character set (the terminal's bytes,
  // the glyphs' widths) and the date and time formats (the locale record).
  std::setlocale(LC_CTYPE, "");
  std::setlocale(LC_TIME, "");
  const char* codeset = nl_langinfo(CODESET);
  t.utf8 = codeset && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
}

bool ensure_description(terminal_machine& t) {
  if (!t.described) t.described = load_terminal_description(nullptr);
  return t.described;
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
void send_output(terminal_machine& t) {
  t.show_pending = false;
  if (t.out.length == 0) return;
  size_t length = t.out.length;
  write_all(STDOUT_FILENO, t.out.data, length);
  t.out.length = 0;
  pace_sent(&t.pace, length, now_ms_fine());
}

// The strings that leave the full-screen mode, for the signal handlers:
// mouse reports off (while they are on), keypad off, attributes off, cursor
// normal, back to the normal screen.
void capture_exit_sequence(terminal_machine& t) {
  static const char* const NAMES[] = {"rmkx", "sgr0", "cnorm", "rmcup"};
  char sequence[sizeof t.exit_sequence];
  term_buffer buffer{sequence, sizeof sequence, 0, nullptr};
  if (t.mouse_on) buffer_put_cap(&buffer, t.mouse_off_text);
  for (const char* name : NAMES) buffer_put_cap(&buffer, terminal_string(name));
  // A signal meanwhile sends nothing rather than half a sequence.
  t.exit_sequence_length = 0;
  std::memcpy(t.exit_sequence, sequence, buffer.length);
  t.exit_sequence_length = static_cast<sig_atomic_t>(buffer.length);
}

// The strings that switch mouse reports on and off: the description's XM
// (xterm's SGR reports, mode 1006), else the SGR mode's own when the mouse
// key of the description is its report, or when the terminal is tmux or
// screen (whose descriptions name the older report, while both take the
// SGR mode); none for other terminals.
void read_mouse_strings(terminal_machine& t) {
  t.mouse_on_text[0] = t.mouse_off_text[0] = 0;
  const char* switch_cap = terminal_string("XM");
  const char* mouse_key = terminal_string("kmous");
  bool sgr_reports = mouse_key && (std::strcmp(mouse_key, "\033[<") == 0 ||
                                   (std::strcmp(mouse_key, "\033[M") == 0 &&
                                    (terminal_family_is("tmux") || terminal_family_is("screen"))));
  if (switch_cap) {
    const char* on = terminal_param(switch_cap, 1, 0);
    if (on) std::snprintf(t.mouse_on_text, sizeof t.mouse_on_text, "%s", on);
    const char* off = terminal_param(switch_cap, 0, 0);
    if (off) std::snprintf(t.mouse_off_text, sizeof t.mouse_off_text, "%s", off);
  } else if (sgr_reports) {
    std::snprintf(t.mouse_on_text, sizeof t.mouse_on_text, "\033[?1000h\033[?1006h");
    std::snprintf(t.mouse_off_text, sizeof t.mouse_off_text, "\033[?1006l\033[?1000l");
  }
  if (!t.mouse_on_text[0] || !t.mouse_off_text[0]) t.mouse_on_text[0] = t.mouse_off_text[0] = 0;
}

// Mouse reports off now (into the output), when they are on.
void mouse_off(terminal_machine& t, term_buffer* buffer) {
  if (!t.mouse_on) return;
  buffer_put_cap(buffer, t.mouse_off_text);
  t.mouse_on = false;
  capture_exit_sequence(t);
}

// ---- Terminal modes ----

void apply_terminal_mode(terminal_machine& t) {
  if (!t.termios_saved) return;
  struct termios mode = t.saved_termios;
  mode.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL);
  mode.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR);
  mode.c_oflag &= ~static_cast<tcflag_t>(ONLCR);
  if (t.break_state == 0) {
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

void restore_termios(terminal_machine& t) {
  if (t.termios_saved) tcsetattr(STDIN_FILENO, TCSADRAIN, &t.saved_termios);
}

void leave_sequence(terminal_machine& t, term_buffer* buffer) {
  buffer_put(buffer, t.exit_sequence, static_cast<size_t>(t.exit_sequence_length));
}

// Leaves the full-screen mode: the terminal as it was before.
void end_full_screen(terminal_machine& t) {
  if (t.mode != SCREEN_ON) return;
  if (t.entered) {
    // The cursor to the bottom line first, for terminals without a screen
    // of their own for full-screen programs.
    if (t.caps.cup) buffer_put_cap(&t.out, terminal_param(t.caps.cup, t.encoder.lines - 1, 0));
    leave_sequence(t, &t.out);
    send_output(t);
  }
  t.mouse_on = false;  // the leaving strings switched it off
  capture_exit_sequence(t);
  t.out.length = 0;
  t.entered = false;
  t.screen_showing = 0;
  restore_termios(t);
  t.mode = SCREEN_SUSPENDED;
}

void restore_terminal(terminal_machine& t) {
  end_full_screen(t);
  std::fflush(stdout);
}

// ---- Signals ----

void wake_up(terminal_machine& t) {
  if (t.wake_pipe[1] >= 0) {
    char byte = 1;
    ssize_t ignored = write(t.wake_pipe[1], &byte, 1);
    (void)ignored;
  }
}

void on_exit_signal(int signal_number) {
  terminal_machine& t = *handler_machine;
  if (t.screen_showing)
    write_all(STDOUT_FILENO, t.exit_sequence, static_cast<size_t>(t.exit_sequence_length));
  if (t.termios_saved) tcsetattr(STDIN_FILENO, TCSANOW, &t.saved_termios);
  signal(signal_number, SIG_DFL);
  raise(signal_number);
}

void on_resize_signal(int) {
  terminal_machine& t = *handler_machine;
  int saved_errno = errno;
  t.resize_seen = 1;
  wake_up(t);
  errno = saved_errno;
}

void on_continue_signal(int) {
  terminal_machine& t = *handler_machine;
  int saved_errno = errno;
  t.continue_seen = 1;
  wake_up(t);
  errno = saved_errno;
}

void install_stop_handler();

// Stops the process with the terminal given back; on continuing, the
// full screen comes back at the next flush or wait.
void stop_now(terminal_machine& t) {
  int saved_errno = errno;
  if (t.screen_showing)
    write_all(STDOUT_FILENO, t.exit_sequence, static_cast<size_t>(t.exit_sequence_length));
  if (t.termios_saved) tcsetattr(STDIN_FILENO, TCSADRAIN, &t.saved_termios);
  signal(SIGTSTP, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(SIGTSTP);
  // Continued.
  install_stop_handler();
  t.continue_seen = 1;
  wake_up(t);
  errno = saved_errno;
}

void on_stop_signal(int) {
  terminal_machine& t = *handler_machine;
  if (t.in_output) {
    t.stop_pending = 1;  // stopped once the output under way is out
    return;
  }
  stop_now(t);
}

void install_stop_handler() {
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  sigemptyset(&action.sa_mask);
  action.sa_handler = on_stop_signal;
  action.sa_flags = SA_RESTART;
  sigaction(SIGTSTP, &action, nullptr);
}

void at_exit() { restore_terminal(*handler_machine); }

void install_handlers(terminal_machine& t) {
  if (handler_machine) return;
  handler_machine = &t;
  if (pipe(t.wake_pipe) == 0) {
    for (int fd : t.wake_pipe) {
      fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
      fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
  }
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  sigemptyset(&action.sa_mask);
  action.sa_handler = on_exit_signal;
  // Every signal that ends a process by default and can be caught gives
  // the terminal back first.
  for (int signal_number : {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGPIPE,
                            SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ, SIGPOLL, SIGSTKFLT, SIGPWR}) {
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

void drain_wake_pipe(terminal_machine& t) {
  if (t.wake_pipe[0] < 0) return;
  char buffer[64];
  while (read(t.wake_pipe[0], buffer, sizeof buffer) > 0) {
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
  // A terminal without a description: the way on for someone typing at it.
  if (!*why && isatty(STDIN_FILENO))
    std::fprintf(stderr,
                 "Set TERM to the terminal in use (such as xterm-256color), or give --lines for "
                 "the menu as lines.\n");
  std::exit(1);
}

// The keys come from the terminal: a file, a pipe or a device in its place
// would be read as keys (the bytes of a file, or zeros for ever), so the
// screen counts such an input as ended before it starts.
[[noreturn]] void input_not_terminal() {
  std::fflush(stdout);
  std::fputs("The menu's keyboard input has ended: the standard input is not a terminal "
             "(--lines reads the menu's answers from it as lines).\n",
             stderr);
  std::exit(1);
}

void place_screen(terminal_machine& t) {
  term_encoder& e = t.encoder;
  int shown_rows = e.lines >= SCREEN_ROWS ? SCREEN_ROWS : MINIMUM_ROWS;
  e.origin_row = e.lines > shown_rows ? (e.lines - shown_rows) / 2 : 0;
  e.origin_column = e.columns > SCREEN_COLUMNS ? (e.columns - SCREEN_COLUMNS) / 2 : 0;
}

bool cursor_hidden(terminal_machine& t) { return (t.screen.shape >> 8) & 0x20; }

// The one line that stands while the terminal is too small.
void show_size_notice(terminal_machine& t) {
  term_encoder& e = t.encoder;
  encoder_forget(&e);
  encode_pen_reset(&e, &t.out);
  if (t.caps.clear) buffer_put_cap(&t.out, t.caps.clear);
  // The longest form that fits on the line (the last column is left free,
  // so that nothing wraps); only the shortest is ever cut.
  static const char* const NOTICES[] = {
      "The menu needs a terminal of at least 80 columns and 24 lines.",
      "The menu needs a terminal of at least 80 columns, 24 lines.",
      "The menu needs at least 80 columns and 24 lines.",
      "The menu needs at least 80x24.",
      "Needs 80x24.",
      "80x24",
  };
  size_t room = e.columns > 1 ? static_cast<size_t>(e.columns - 1) : 0;
  const char* notice = NOTICES[0];
  for (const char* form : NOTICES) {
    notice = form;
    if (std::strlen(form) <= room) break;
  }
  size_t length = std::strlen(notice);
  buffer_put(&t.out, notice, length < room ? length : room);
  encoder_forget(&e);
  send_output(t);
}

// Takes the terminal's size; a size that is too small puts the notice up,
// one that is large enough again has everything drawn anew.
void take_size(terminal_machine& t) {
  int rows, columns;
  if (!terminal_size(&rows, &columns)) return;
  term_encoder& e = t.encoder;
  e.lines = rows;
  e.columns = columns;
  if (!big_enough(rows, columns)) {
    t.too_small = true;
    mouse_off(t, &t.out);
    show_size_notice(t);
    return;
  }
  t.too_small = false;
  place_screen(t);
  t.need_clear = true;
}

// ---- Output ----

// Signals noted by the handlers, acted on outside them.
// The program's terminal mode set again, and the screen sent whole with the
// next flush: the mode strings, a clear and the cursor's state.
void set_up_anew(terminal_machine& t) {
  apply_terminal_mode(t);
  // Whoever had the terminal may have left the mouse either way: switched
  // on again (or not) with the mode strings.
  if (t.mouse_on) {
    t.mouse_on = false;
    capture_exit_sequence(t);
  }
  t.need_enter = true;
  t.need_clear = true;
  t.cursor_shown = -1;
}

void take_signals(terminal_machine& t) {
  if (t.mode != SCREEN_ON) return;
  if (t.stop_pending) {
    t.stop_pending = 0;
    stop_now(t);
  }
  if (t.continue_seen) {
    t.continue_seen = 0;
    t.resize_seen = 0;
    drain_wake_pipe(t);
    // A frame kept for the next write was meant for the screen as it was.
    t.out.length = 0;
    t.show_pending = false;
    // Whoever had the terminal meanwhile may have changed its modes and
    // its screen: both are set up anew.
    set_up_anew(t);
    pace_start(&t.pace, STDOUT_FILENO);
    int rows, columns;
    if (terminal_size(&rows, &columns)) {
      t.encoder.lines = rows;
      t.encoder.columns = columns;
    }
    if (!big_enough(t.encoder.lines, t.encoder.columns)) {
      t.too_small = true;
      t.need_enter = false;
      buffer_put_cap(&t.out, terminal_string("smcup"));
      buffer_put_cap(&t.out, terminal_string("smkx"));
      t.entered = true;
      t.screen_showing = 1;
      show_size_notice(t);
    } else {
      t.too_small = false;
      place_screen(t);
    }
  }
  if (t.resize_seen) {
    t.resize_seen = 0;
    drain_wake_pipe(t);
    take_size(t);
  }
}

// Sends the frame; with a budget only the touched rows up to about that
// many bytes, the rest staying touched. Returns true when nothing of the
// frame is left to send. With `keep` the frame stays in the output buffer,
// to go out with the next write.
bool flush_output(terminal_machine& t, size_t budget = static_cast<size_t>(-1), bool keep = false) {
  if (t.mode != SCREEN_ON) return true;
  take_signals(t);
  if (t.too_small) return true;
  term_encoder& e = t.encoder;
  t.in_output = 1;
  if (t.need_enter) {
    buffer_put_cap(&t.out, terminal_string("smcup"));
    buffer_put_cap(&t.out, terminal_string("enacs"));
    buffer_put_cap(&t.out, terminal_string("smkx"));
    t.need_enter = false;
    t.entered = true;
    t.screen_showing = 1;
    encoder_forget(&e);
  }
  if (t.mouse_wanted && !t.mouse_on && t.mouse_on_text[0]) {
    buffer_put_cap(&t.out, t.mouse_on_text);
    t.mouse_on = true;
    capture_exit_sequence(t);
  }
  bool hide = cursor_hidden(t);
  if (hide && t.cursor_shown != 0) {
    buffer_put_cap(&t.out, terminal_string("civis"));
    t.cursor_shown = 0;
  }
  if (t.need_clear) {
    t.need_clear = false;
    encode_clear(&e, t.screen.cells, &t.out);
  }
  bool whole = encode_some_changes(&e, t.screen.cells, &t.out, budget);
  // A terminal that cannot hide the cursor has it where the screen's
  // cursor stands, hidden or not (the menu keeps it on the bar), rather
  // than wherever the drawing stopped.
  bool can_hide = terminal_string("civis") != nullptr;
  if (whole && (!hide || !can_hide)) {
    int y = e.origin_row + t.screen.cursor_row, x = e.origin_column + t.screen.cursor_column;
    if (t.screen.cursor_row >= 0 && t.screen.cursor_row < SCREEN_ROWS &&
        t.screen.cursor_column >= 0 && t.screen.cursor_column < SCREEN_COLUMNS && y < e.lines &&
        x < e.columns)
      encode_move(&e, y, x, &t.out);
    if (!hide && t.cursor_shown != 1) {
      buffer_put_cap(&t.out, terminal_string("cnorm"));
      t.cursor_shown = 1;
    }
  }
  if (keep)
    t.show_pending = t.out.length > 0;
  else
    send_output(t);
  t.in_output = 0;
  if (t.stop_pending) take_signals(t);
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
double send_paced(terminal_machine& t) {
  if (t.mode != SCREEN_ON) return 0;
  if (!pace_holds_frames(&t.pace)) {
    flush_output(t);
    return 0;
  }
  for (;;) {
    double hold = pace_hold_ms(&t.pace, now_ms_fine(), queued_output());
    if (hold > 0) return hold;
    if (flush_output(t, pace_piece_bytes(&t.pace))) return 0;
  }
}

void apply_break_state(terminal_machine& t) {
  if (t.mode != SCREEN_ON) return;
  apply_terminal_mode(t);
}

void start_full_screen(terminal_machine& t) {
  if (t.mode == SCREEN_ON) return;
  if (t.mode == SCREEN_SUSPENDED) {
    // Back from a console message: the full screen comes back whole.
    set_up_anew(t);
    t.mode = SCREEN_ON;
    flush_output(t);
    return;
  }
  ensure_locale(t);
  std::fflush(stdout);
  int rows = 0, columns = 0;
  bool size_known = terminal_size(&rows, &columns);
  if (size_known && !big_enough(rows, columns)) too_small(rows, columns);
  if (!ensure_description(t)) unusable_terminal("");
  if (!terminal_addresses_cursor()) unusable_terminal(": it cannot place the cursor");
  if (!isatty(STDIN_FILENO)) input_not_terminal();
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
  if (!t.termios_saved && tcgetattr(STDIN_FILENO, &t.saved_termios) == 0) t.termios_saved = 1;
  t.input_is_terminal = t.termios_saved != 0;
  install_handlers(t);
  capture_exit_sequence(t);
  read_terminal_caps(&t.caps);
  read_mouse_strings(t);
  fill_glyphs(&t.glyphs, t.utf8, t.caps);
  key_reader_load(&t.keys);
  t.colours = 0;
  if (!platform_monochrome(t) && t.caps.setaf && t.caps.setab) {
    int colours = terminal_number("colors");
    t.colours = colours >= 8 ? colours : 0;
  }
  term_encoder& e = t.encoder;
  e.caps = &t.caps;
  e.glyphs = &t.glyphs;
  e.colours = t.colours;
  e.lines = rows;
  e.columns = columns;
  encoder_forget(&e);
  place_screen(t);
  pace_start(&t.pace, STDOUT_FILENO);
  set_up_anew(t);
  t.mode = SCREEN_ON;
  // Nothing goes out yet: the mode strings go with the first screen.
}

// ---- Keyboard ----

// Reads what the terminal has sent and decodes it into keys. Returns the
// number of bytes read.
int read_keys(terminal_machine& t) {
  if (t.mode != SCREEN_ON) return 0;
  int total = 0;
  for (int round = 0; round < 8; ++round) {
    int got = key_reader_fill(&t.keys, STDIN_FILENO, !t.input_is_terminal);
    if (got > 0) total += got;
    if (key_reader_decode(&t.keys, false)) break;  // nothing left unfinished
    // An escape sequence has begun: its rest follows within a moment, or
    // the Escape key stands alone.
    if (got > 0 && key_reader_has_room(&t.keys)) continue;
    struct pollfd watched = {STDIN_FILENO, POLLIN, 0};
    if (poll(&watched, 1, ESCAPE_DELAY_MS) > 0 && (watched.revents & POLLIN)) continue;
    key_reader_decode(&t.keys, true);
    break;
  }
  return total;
}

// ---- Video service ----

// The full screen comes up with the first drawing; a changed cell has its
// row drawn with the next frame.
void begin_drawing(machine& m) { start_full_screen(terminal_of(m)); }
void cell_changed(machine& m, int row, int) { encoder_touch(&terminal_of(m).encoder, row); }
void shape_changed(machine& m) { start_full_screen(terminal_of(m)); }

display_kind display(machine& m) {
  terminal_machine& t = terminal_of(m);
  if (!t.display_known) {
    bool colour = ensure_description(t) && terminal_number("colors") >= 8;
    t.display = colour ? display_kind::colour : display_kind::monochrome;
    t.display_known = true;
  }
  return t.display;
}

void set_colours(machine& m, bool wanted) {
  terminal_machine& t = terminal_of(m);
  if (wanted) return;
  t.display = display_kind::monochrome;
  t.display_known = true;
}

// ---- Keyboard service ----

bool key_waiting(terminal_machine& t) {
  start_full_screen(t);
  if (t.resize_seen || t.continue_seen || t.stop_pending) take_signals(t);
  if (t.too_small) return false;  // keys wait until the screen is back
  if (t.keys.key_count > 0) return true;
  long long now = now_ms();
  if (now < t.next_key_check_ms) return false;
  read_keys(t);
  t.next_key_check_ms = t.keys.key_count > 0 ? 0 : now + KEY_CHECK_INTERVAL_MS;
  return t.keys.key_count > 0;
}

bool next_event(machine& m, input_event* event) {
  terminal_machine& t = terminal_of(m);
  if (!key_waiting(t)) return false;
  t.next_key_check_ms = 0;  // the next question looks at the terminal again
  bios_key key{0, 0};
  key_reader_take(&t.keys, &key);
  // A mouse report: its cell on the screen, where it falls on it.
  *event = event_on_screen(key, t.encoder.origin_row, t.encoder.origin_column);
  return true;
}

void set_mouse(machine& m, bool wanted) {
  terminal_machine& t = terminal_of(m);
  t.mouse_wanted = wanted;
  if (!wanted && t.mode == SCREEN_ON) {
    mouse_off(t, &t.out);
    send_output(t);
  }
}

// ---- Waiting ----

void exit_program(machine& m, int code);

// The terminal is gone (hung up, or the input ended): nothing can be typed
// any more, so the menu ends as after a failure.
[[noreturn]] void input_gone(terminal_machine& t) {
  restore_terminal(t);
  std::fprintf(stderr, "The menu's keyboard input has ended.\n");
  exit_program(t, 1);
  std::abort();
}

// The frame drawn so far goes out (an animation ends with it); the time a
// slow line still holds part of it back.
double present_frame(terminal_machine& t) {
  start_full_screen(t);
  pace_end_animation(&t.pace);
  return send_paced(t);
}

void present(machine& m) { present_frame(terminal_of(m)); }

void wait(machine& m, int timeout_ms) {
  terminal_machine& t = terminal_of(m);
  // Presented already when the program did so; then nothing is sent here.
  double hold = present_frame(t);
  t.next_key_check_ms = 0;
  if (!t.too_small && t.keys.key_count > 0) {
    t.empty_wakeups = 0;
    return;
  }
  // While the notice stands, the keys stay in the terminal until it is
  // large enough again; only a hang-up is looked for.
  struct pollfd watched[3] = {{STDIN_FILENO, static_cast<short>(t.too_small ? 0 : POLLIN), 0},
                              {t.wake_pipe[0], POLLIN, 0},
                              {t.data_watch.handle, POLLIN, 0}};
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
    ready = poll(watched, 3, wait_ms);  // a descriptor of -1 is passed over
    if (ready != 0 || hold <= 0) break;  // input, a signal, or the time is over
    hold = send_paced(t);
    if (timeout_ms >= 0 && now_ms_fine() >= end) break;  // what is left goes with the next wait
  }
  if (ready <= 0) {  // timeout, or a signal
    t.empty_wakeups = 0;
    if (t.resize_seen || t.continue_seen) send_paced(t);
    return;
  }
  // The data file's events end the wait; the menu asks whether one changed it.
  if ((watched[2].revents & POLLIN) && file_watch_take(t.data_watch)) t.data_changed = true;
  if (watched[1].revents & POLLIN) {
    drain_wake_pipe(t);
    send_paced(t);
  }
  short input = watched[0].revents;
  if ((input & (POLLHUP | POLLERR | POLLNVAL)) && !(input & POLLIN)) input_gone(t);
  if ((input & POLLIN) && !t.too_small) {
    // Input that is ready gives at least one byte; an input that keeps
    // saying so without giving any is at its end.
    int got = read_keys(t);
    if (got == 0 && t.keys.key_count == 0) {
      if (++t.empty_wakeups >= EMPTY_WAKEUP_LIMIT) input_gone(t);
    } else {
      t.empty_wakeups = 0;
    }
  }
}

void show(machine& m) {
  terminal_machine& t = terminal_of(m);
  if (t.mode != SCREEN_ON) return;
  // Behind the schedule of an animation: this frame is left out, and the
  // next one that goes out brings the screen up to date.
  if (pace_should_skip(&t.pace, now_ms_fine())) return;
  // The frame goes out at the pause that shows it; one that no pause
  // follows goes with the next frame, in the same write.
  flush_output(t, static_cast<size_t>(-1), true);
}

void pause(machine& m, int ms) {
  terminal_machine& t = terminal_of(m);
  if (t.show_pending) send_output(t);
  if (ms <= 0) return;
  double due = pace_pause(&t.pace, ms, now_ms_fine());
  struct timespec until;
  until.tv_sec = static_cast<time_t>(due / 1000.0);
  until.tv_nsec = static_cast<long>((due - static_cast<double>(until.tv_sec) * 1000.0) * 1e6);
  if (until.tv_nsec >= 1000000000L) until.tv_nsec = 999999999L;
  if (until.tv_nsec < 0) until.tv_nsec = 0;
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
  }
}

// ---- Console ----

void ring_bell(terminal_machine& t) {
  const char* bell = terminal_string("bel");
  buffer_put_cap(&t.out, bell ? bell : "\a");
  // The bell goes out alone, at once, without the drawing under way.
  write_all(STDOUT_FILENO, t.out.data, t.out.length);
  t.out.length = 0;
}

// Whether a console message leaves its line open: a line end or a carriage
// return closes it, a bell changes nothing.
void note_console_byte(terminal_machine& t, uint8_t character) {
  if (character == '\n' || character == '\r')
    t.line_open = false;
  else if (character != 7)
    t.line_open = true;
}

void put_char(machine& m, uint8_t character) {
  terminal_machine& t = terminal_of(m);
  if (t.mode == SCREEN_ON) {
    if (character == 7) {
      ring_bell(t);
      return;
    }
    end_full_screen(t);
  }
  std::fputc(character, stdout);
  std::fflush(stdout);
  note_console_byte(t, character);
}

// A message line ends with a line feed and a carriage return, which bring
// the cursor to the start of the next line whatever the terminal's output
// modes are.
void message(machine& m, message_start start, const char* text, message_end end) {
  terminal_machine& t = terminal_of(m);
  char out[MESSAGE_SIZE];
  size_t length = message_bytes(start, text, end, "\n\r", out);
  if (length == 0) return;
  if (t.mode == SCREEN_ON) end_full_screen(t);
  std::fwrite(out, 1, length, stdout);
  std::fflush(stdout);
  for (size_t i = 0; i < length; ++i) note_console_byte(t, static_cast<uint8_t>(out[i]));
}

void flush_keyboard(machine& m) {
  terminal_machine& t = terminal_of(m);
  key_reader_reset(&t.keys);
  if (t.termios_saved) tcflush(STDIN_FILENO, TCIFLUSH);
}

// ---- The console as lines ----

bool screen_possible(machine& m) {
  terminal_machine& t = terminal_of(m);
  ensure_locale(t);
  // A terminal without a description is refused when the screen starts,
  // with the message that says so.
  return !ensure_description(t) || terminal_addresses_cursor();
}

int read_line(machine& m, char* buffer, int size) {
  terminal_machine& t = terminal_of(m);
  std::fflush(stdout);
  int length = 0;
  long taken = 0;  // the line's bytes, those beyond the buffer included
  for (;;) {
    char byte = 0;
    ssize_t n = read(STDIN_FILENO, &byte, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (taken == 0) return -1;
      break;  // the last line of the input, without its line end
    }
    if (byte == '\n') break;
    // No line end for this long (zeros of a device, a binary file): the
    // input holds no lines to read, and counts as ended.
    if (++taken > LINE_INPUT_LIMIT) {
      std::fprintf(stderr, "The menu's input is not lines of text (no line end within %d bytes).\n",
                   LINE_INPUT_LIMIT);
      return -1;
    }
    if (length < size - 1) buffer[length++] = byte;
  }
  // A line ended by a carriage return and a line feed.
  if (length > 0 && buffer[length - 1] == '\r') --length;
  if (size > 0) buffer[length] = 0;
  t.line_open = false;  // the line end typed closed the line
  return length;
}

// ---- Clock ----

struct tm local_now(long* nanoseconds) {
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  struct tm local;
  localtime_r(&now.tv_sec, &local);
  if (nanoseconds) *nanoseconds = now.tv_nsec;
  return local;
}

dos_date get_date(machine&) {
  struct tm local = local_now(nullptr);
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

dos_time get_time(machine&) {
  long nanoseconds = 0;
  struct tm local = local_now(&nanoseconds);
  int second = local.tm_sec > 59 ? 59 : local.tm_sec;  // a leap second reads as 59
  return {local.tm_hour, local.tm_min, second, static_cast<int>(nanoseconds / 10000000L)};
}

// ---- The data file replaced ----

bool data_file_changed(machine& m, const char* path) {
  terminal_machine& t = terminal_of(m);
  if (!t.data_watch_started) {
    // Once only: a file that cannot be watched is not asked about again.
    t.data_watch_started = true;
    file_watch_start(t.data_watch, path);
    return false;
  }
  // What came while the menu was busy, between two waits.
  if (file_watch_take(t.data_watch)) t.data_changed = true;
  bool changed = t.data_changed;
  t.data_changed = false;
  return changed;
}

// ---- Ctrl-Break ----

uint8_t get_break(machine& m) { return terminal_of(m).break_state; }

void set_break(machine& m, uint8_t value) {
  terminal_machine& t = terminal_of(m);
  t.break_state = value ? 1 : 0;
  apply_break_state(t);
}

// ---- Locale ----

bool locale(machine& m, host_locale* locale) {
  terminal_machine& t = terminal_of(m);
  ensure_locale(t);
  *locale = locale_from_formats(nl_langinfo(D_FMT), nl_langinfo(T_FMT));
  return true;
}

// ---- Memory and environment ----

void* alloc(machine&, size_t size) { return std::malloc(size == 0 ? 1 : size); }
void free_block(machine&, void* block) { std::free(block); }
const char* get_env(machine&, const char* name) { return std::getenv(name); }

void exit_program(machine& m, int code) {
  terminal_machine& t = terminal_of(m);
  restore_terminal(t);
  // The shell's prompt comes on a line of its own.
  if (t.line_open) {
    std::fputc('\n', stdout);
    std::fflush(stdout);
  }
  std::exit(code);
}

const machine_operations TERMINAL_OPERATIONS = {
    .begin_drawing = begin_drawing,
    .cell_changed = cell_changed,
    .drawn = nullptr,
    .cursor_moved = nullptr,
    .shape_changed = shape_changed,
    .display = display,
    .set_colours = set_colours,
    .next_event = next_event,
    .present = present,
    .wait = wait,
    .show = show,
    .pause = pause,
    .put_char = put_char,
    .message = message,
    .flush_keyboard = flush_keyboard,
    .get_date = get_date,
    .get_time = get_time,
    .get_break = get_break,
    .set_break = set_break,
    .locale = locale,
    .alloc = alloc,
    .free = free_block,
    .getenv = get_env,
    .exit = exit_program,
    .set_mouse = set_mouse,
    .screen_possible = screen_possible,
    .read_line = read_line,
    .picture_only = nullptr,
    .data_file_changed = data_file_changed,
};

}  // namespace

machine* new_terminal_machine() {
  // Zeroed, then set to its start; never freed (the process ends with it).
  // No C++ runtime is needed for it: the record is plain data.
  void* place = std::calloc(1, sizeof(terminal_machine));
  if (!place) return nullptr;
  terminal_machine* t = new (place) terminal_machine();
  t->wake_pipe[0] = t->wake_pipe[1] = -1;
  reset_fields(*t);
  return t;
}
