// The Windows console backend: the PC screen, keyboard and DOS services on
// a Windows console.
//
// The 80 x 25 cell buffer is the truth; writes change it and mark the cells
// that changed, and the changed rectangle goes to the console in one
// WriteConsoleOutputW call before every wait and at platform_show. The
// console stores a character and an attribute per cell, as the PC's video
// memory does, so attributes pass unchanged and the code page 437 glyphs go
// through their Unicode code points. The screen sits at the centre of a
// larger console window. The console's contents under the screen, its
// modes and its cursor are saved when the screen first comes up and put
// back whenever a console message is written and at every exit.
//
// Keys come from ReadConsoleInputW with their scan code and character;
// waiting is WaitForSingleObject on the console input with the idle
// deadline. Ctrl-Break checking on means Ctrl-C and Ctrl-Break end the
// program (the console processes Ctrl-C); off means Ctrl-C is an ordinary
// key (character 3) and Ctrl-Break does nothing.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "platform/cell_screen.h"
#include "platform/cp437.h"
#include "platform/platform.h"
#include "platform/win32/console.h"
#include "platform/win32/console_parts.h"

namespace {

constexpr int MINIMUM_ROWS = SCREEN_ROWS;
constexpr int MINIMUM_COLUMNS = SCREEN_COLUMNS;
constexpr uint16_t START_SHAPE = 0x0607;
constexpr int KEY_QUEUE_SIZE = 64;
constexpr DWORD EVENTS_PER_READ = 32;

}  // namespace

enum console_screen_mode { SCREEN_OFF, SCREEN_ON, SCREEN_SUSPENDED };

// The console's machine: the cell buffer of every machine, and what this
// backend keeps to show it on the console and to read its keys.
struct console_machine : machine {
  bool dirty;
  int dirty_top, dirty_left, dirty_bottom, dirty_right;
  uint8_t break_state;
  display_kind display;
  console_screen_mode mode;
  // The console, opened at the first contact; null where there is none.
  bool contacted;
  HANDLE input, output;
  DWORD original_input_mode, original_output_mode;
  bool input_mode_known;
  // What the screen covers, saved when it comes up.
  SHORT origin_row, origin_column;  // console buffer position of row 0, column 0
  SMALL_RECT saved_area;
  std::vector<CHAR_INFO> saved_cells;
  CONSOLE_CURSOR_INFO saved_cursor;
  COORD saved_position;
  bool saved;
  bios_key keys[KEY_QUEUE_SIZE];
  int key_count;
  console_line_ends line_ends;
  bool stdout_binary;
  // Mouse events wanted by the menu.
  bool mouse_wanted;
  // The changed rectangle as it goes to the console.
  CHAR_INFO shown[SCREEN_ROWS * SCREEN_COLUMNS];
  // The control handler runs on a thread of its own: it and the main thread
  // take turns at the console through this lock.
  CRITICAL_SECTION console_lock;
  volatile LONG break_checking;  // the control handler's copy of break_state
};

namespace {

// The machine whose console the control handler and the exit handler give
// back: the one that installed them (a process has one console). Set once,
// before the handlers are installed; the handler has no other way to it.
console_machine* handler_machine = nullptr;

console_machine& console_of(machine& m) { return static_cast<console_machine&>(m); }

extern const machine_operations CONSOLE_OPERATIONS;

void reset_fields(console_machine& c) {
  c.operations = &CONSOLE_OPERATIONS;
  cell_screen_reset(&c.screen, START_SHAPE);
  c.dirty = false;
  c.break_state = 1;
  c.display = display_kind::colour;
  c.mode = SCREEN_OFF;
  c.contacted = false;
  c.input = c.output = nullptr;
  c.input_mode_known = false;
  c.saved = false;
  c.key_count = 0;
  c.line_ends = {false, false};
  c.stdout_binary = false;
  c.mouse_wanted = false;
}

bool monochrome(console_machine& c) { return platform_monochrome(c); }

// ---- The console and its modes ----

HANDLE open_console(const wchar_t* name) {
  HANDLE handle =
      CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                  OPEN_EXISTING, 0, nullptr);
  return handle == INVALID_HANDLE_VALUE ? nullptr : handle;
}

// Opens the console whatever the standard handles were redirected to, and
// notes its modes as found.
void contact_console(console_machine& c) {
  if (c.contacted) return;
  c.contacted = true;
  c.input = open_console(L"CONIN$");
  c.output = open_console(L"CONOUT$");
  if (c.input && GetConsoleMode(c.input, &c.original_input_mode)) {
    c.input_mode_known = true;
    c.break_state = (c.original_input_mode & ENABLE_PROCESSED_INPUT) ? 1 : 0;
    c.break_checking = c.break_state;
  }
  if (!c.output || !GetConsoleMode(c.output, &c.original_output_mode)) c.original_output_mode = 0;
}

// The input mode for the screen: keys one by one without echo, window size
// events, no mouse selection (it would hold the program); Ctrl-C processed
// by the console only while Ctrl-Break checking is on. Outside the screen,
// the mode as found with the Ctrl-C bit as the checking state says.
void apply_input_mode(console_machine& c) {
  if (!c.input_mode_known) return;
  DWORD processed = c.break_state ? ENABLE_PROCESSED_INPUT : 0;
  // Mouse events only when the menu wants them (quick edit stays off).
  DWORD mouse = c.mouse_wanted ? ENABLE_MOUSE_INPUT : 0;
  DWORD mode = c.mode == SCREEN_ON
                   ? (ENABLE_WINDOW_INPUT | ENABLE_EXTENDED_FLAGS | processed | mouse)
                   : ((c.original_input_mode & ~ENABLE_PROCESSED_INPUT) | processed);
  SetConsoleMode(c.input, mode);
}

// ---- Drawing ----

void mark_dirty(console_machine& c, int row, int column) {
  if (!c.dirty) {
    c.dirty = true;
    c.dirty_top = c.dirty_bottom = row;
    c.dirty_left = c.dirty_right = column;
    return;
  }
  if (row < c.dirty_top) c.dirty_top = row;
  if (row > c.dirty_bottom) c.dirty_bottom = row;
  if (column < c.dirty_left) c.dirty_left = column;
  if (column > c.dirty_right) c.dirty_right = column;
}

void mark_all(console_machine& c) {
  mark_dirty(c, 0, 0);
  mark_dirty(c, SCREEN_ROWS - 1, SCREEN_COLUMNS - 1);
}

bool cursor_hidden(console_machine& c) { return (c.screen.shape >> 8) & 0x20; }

void apply_cursor_shape(console_machine& c) {
  if (c.mode != SCREEN_ON) return;
  console_cursor cursor = console_cursor_of_shape(c.screen.shape, monochrome(c));
  CONSOLE_CURSOR_INFO info{static_cast<DWORD>(cursor.size), cursor.visible ? TRUE : FALSE};
  SetConsoleCursorInfo(c.output, &info);
}

// Sends the changed cells and the cursor position to the console.
void flush_output(console_machine& c) {
  if (c.mode != SCREEN_ON) return;
  EnterCriticalSection(&c.console_lock);
  if (c.mode == SCREEN_ON && c.dirty) {
    int width = c.dirty_right - c.dirty_left + 1;
    int height = c.dirty_bottom - c.dirty_top + 1;
    // The changed rectangle, row by row (at most the whole screen).
    CHAR_INFO* out = c.shown;
    bool mono = monochrome(c);
    for (int r = 0; r < height; ++r)
      for (int k = 0; k < width; ++k) {
        const screen_cell& cell = c.screen.cells[c.dirty_top + r][c.dirty_left + k];
        CHAR_INFO& shown = out[static_cast<size_t>(r * width + k)];
        shown.Char.UnicodeChar = static_cast<WCHAR>(cp437_glyph(cell.character));
        shown.Attributes = console_attribute(cell.attribute, mono);
      }
    SMALL_RECT area{static_cast<SHORT>(c.origin_column + c.dirty_left),
                    static_cast<SHORT>(c.origin_row + c.dirty_top),
                    static_cast<SHORT>(c.origin_column + c.dirty_right),
                    static_cast<SHORT>(c.origin_row + c.dirty_bottom)};
    WriteConsoleOutputW(c.output, out, COORD{static_cast<SHORT>(width), static_cast<SHORT>(height)},
                        COORD{0, 0}, &area);
    c.dirty = false;
  }
  if (c.mode == SCREEN_ON && !cursor_hidden(c) && c.screen.cursor_row >= 0 &&
      c.screen.cursor_row < SCREEN_ROWS && c.screen.cursor_column >= 0 &&
      c.screen.cursor_column < SCREEN_COLUMNS) {
    SetConsoleCursorPosition(c.output,
                             COORD{static_cast<SHORT>(c.origin_column + c.screen.cursor_column),
                                   static_cast<SHORT>(c.origin_row + c.screen.cursor_row)});
  }
  LeaveCriticalSection(&c.console_lock);
}

// ---- Putting the console back ----

// Puts back what the screen covered, the cursor and the modes. Called with
// the lock held.
void put_console_back(console_machine& c) {
  if (c.mode != SCREEN_ON) return;
  if (c.saved) {
    SMALL_RECT area = c.saved_area;
    COORD size{static_cast<SHORT>(area.Right - area.Left + 1),
               static_cast<SHORT>(area.Bottom - area.Top + 1)};
    WriteConsoleOutputW(c.output, c.saved_cells.data(), size, COORD{0, 0}, &area);
    SetConsoleCursorInfo(c.output, &c.saved_cursor);
    SetConsoleCursorPosition(c.output, c.saved_position);
  }
  SetConsoleMode(c.output, c.original_output_mode);
  c.mode = SCREEN_SUSPENDED;
  apply_input_mode(c);
}

void end_screen(console_machine& c) {
  EnterCriticalSection(&c.console_lock);
  put_console_back(c);
  LeaveCriticalSection(&c.console_lock);
}

// At the end of the program: the screen put back and the input mode exactly
// as it was found.
void give_console_back(console_machine& c) {
  end_screen(c);
  if (c.input_mode_known) SetConsoleMode(c.input, c.original_input_mode);
  std::fflush(stdout);
  std::fflush(stderr);
}

BOOL WINAPI on_control(DWORD event) {
  console_machine& c = *handler_machine;
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      if (c.break_checking == 0) return TRUE;  // checking off: the key does nothing
      break;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT: break;
    default: return FALSE;
  }
  // The program ends by the console's default action: the console first.
  EnterCriticalSection(&c.console_lock);
  put_console_back(c);
  if (c.input_mode_known) SetConsoleMode(c.input, c.original_input_mode);
  LeaveCriticalSection(&c.console_lock);
  return FALSE;
}

void at_exit() { give_console_back(*handler_machine); }

void install_handlers(console_machine& c) {
  if (handler_machine) return;
  handler_machine = &c;
  SetConsoleCtrlHandler(on_control, TRUE);
  std::atexit(at_exit);
}

// ---- Messages ----

void write_stream(console_machine& c, std::FILE* stream, const char* text, size_t length) {
  if (!c.stdout_binary) {
    // The line ends are made here; the C runtime must not add to them.
    c.stdout_binary = true;
    std::fflush(stdout);
    std::fflush(stderr);
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
  }
  std::string out;
  translate_line_ends(&c.line_ends, text, length, &out);
  std::fwrite(out.data(), 1, out.size(), stream);
  std::fflush(stream);
}

[[noreturn]] void fail_early(console_machine& c, const char* message) {
  give_console_back(c);
  write_stream(c, stderr, message, std::strlen(message));
  std::exit(1);
}

// ---- Bringing the screen up ----

void save_console(console_machine& c, const CONSOLE_SCREEN_BUFFER_INFO& info) {
  SMALL_RECT area{c.origin_column, c.origin_row,
                  static_cast<SHORT>(c.origin_column + SCREEN_COLUMNS - 1),
                  static_cast<SHORT>(c.origin_row + SCREEN_ROWS - 1)};
  if (area.Right >= info.dwSize.X) area.Right = static_cast<SHORT>(info.dwSize.X - 1);
  if (area.Bottom >= info.dwSize.Y) area.Bottom = static_cast<SHORT>(info.dwSize.Y - 1);
  COORD size{static_cast<SHORT>(area.Right - area.Left + 1),
             static_cast<SHORT>(area.Bottom - area.Top + 1)};
  c.saved_cells.assign(static_cast<size_t>(size.X) * static_cast<size_t>(size.Y), CHAR_INFO{});
  c.saved = ReadConsoleOutputW(c.output, c.saved_cells.data(), size, COORD{0, 0}, &area);
  c.saved_area = area;
  if (!GetConsoleCursorInfo(c.output, &c.saved_cursor))
    c.saved_cursor = CONSOLE_CURSOR_INFO{25, TRUE};
  c.saved_position = info.dwCursorPosition;
}

void start_screen(console_machine& c) {
  if (c.mode == SCREEN_ON) return;
  contact_console(c);
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!c.input || !c.output || !GetConsoleScreenBufferInfo(c.output, &info))
    fail_early(c, "The menu needs a console window; this program has none.\n");
  int columns = info.srWindow.Right - info.srWindow.Left + 1;
  int rows = info.srWindow.Bottom - info.srWindow.Top + 1;
  if (columns < MINIMUM_COLUMNS || rows < MINIMUM_ROWS) {
    char message[200];
    std::snprintf(message, sizeof message,
                  "The menu needs a console window of at least %d columns and %d lines; this one "
                  "has %d columns and %d lines.\n",
                  MINIMUM_COLUMNS, MINIMUM_ROWS, columns, rows);
    fail_early(c, message);
  }
  install_handlers(c);
  std::fflush(stdout);
  EnterCriticalSection(&c.console_lock);
  c.origin_row = static_cast<SHORT>(info.srWindow.Top + (rows - SCREEN_ROWS) / 2);
  c.origin_column = static_cast<SHORT>(info.srWindow.Left + (columns - SCREEN_COLUMNS) / 2);
  save_console(c, info);
  c.mode = SCREEN_ON;
  LeaveCriticalSection(&c.console_lock);
  apply_input_mode(c);
  apply_cursor_shape(c);
  mark_all(c);
}

// ---- Keyboard ----

// The console's input has gone: nothing can be typed any more, so the menu
// ends as after a failure.
[[noreturn]] void input_gone(console_machine& c) {
  give_console_back(c);
  const char message[] = "The menu's keyboard input has ended.\n";
  write_stream(c, stderr, message, sizeof message - 1);
  std::exit(1);
}

// Takes every waiting console event; keys and mouse reports go into the
// one queue, in the order they came.
void read_events(console_machine& c) {
  if (c.mode != SCREEN_ON) return;
  INPUT_RECORD records[EVENTS_PER_READ];
  console_input_event events[EVENTS_PER_READ];
  while (c.key_count < KEY_QUEUE_SIZE) {
    DWORD waiting = 0;
    if (!GetNumberOfConsoleInputEvents(c.input, &waiting)) input_gone(c);
    if (waiting == 0) return;
    DWORD wanted = waiting < EVENTS_PER_READ ? waiting : EVENTS_PER_READ;
    DWORD got = 0;
    if (!ReadConsoleInputW(c.input, records, wanted, &got)) input_gone(c);
    for (DWORD i = 0; i < got; ++i) {
      console_input_event& event = events[i];
      event = console_input_event{};
      if (records[i].EventType == WINDOW_BUFFER_SIZE_EVENT) {
        mark_all(c);  // the console may have lost what it showed
      } else if (records[i].EventType == MOUSE_EVENT) {
        const MOUSE_EVENT_RECORD& mouse = records[i].Event.MouseEvent;
        event.kind = console_event_kind::mouse;
        event.mouse = console_mouse_event{mouse.dwButtonState, mouse.dwEventFlags,
                                          mouse.dwMousePosition.X, mouse.dwMousePosition.Y};
      } else if (records[i].EventType == KEY_EVENT) {
        const KEY_EVENT_RECORD& k = records[i].Event.KeyEvent;
        event.kind = console_event_kind::key;
        event.key = console_key_event{k.bKeyDown != 0,    k.wRepeatCount,      k.wVirtualKeyCode,
                                      k.wVirtualScanCode, k.uChar.UnicodeChar, k.dwControlKeyState};
      }
    }
    c.key_count += decode_console_events(events, static_cast<int>(got), c.keys + c.key_count,
                                         KEY_QUEUE_SIZE - c.key_count);
  }
}

// ---- Video service ----

// The screen comes up with the first drawing; changed cells go out as one
// rectangle with the next frame.
void begin_drawing(machine& m) { start_screen(console_of(m)); }
void cell_changed(machine& m, int row, int column) { mark_dirty(console_of(m), row, column); }

void shape_changed(machine& m) {
  console_machine& c = console_of(m);
  start_screen(c);
  apply_cursor_shape(c);
}

// A console always has colours; the menu may not want them.
display_kind display(machine& m) { return console_of(m).display; }

void set_colours(machine& m, bool wanted) {
  if (!wanted) console_of(m).display = display_kind::monochrome;
}

// ---- Keyboard service ----

// The console's keys give their code page character only (no code point).
bool next_event(machine& m, input_event* event) {
  console_machine& c = console_of(m);
  start_screen(c);
  read_events(c);
  if (c.key_count == 0) return false;
  bios_key key = c.keys[0];
  key.typed = 0;
  std::memmove(c.keys, c.keys + 1, sizeof(bios_key) * static_cast<size_t>(c.key_count - 1));
  --c.key_count;
  // A mouse event: its cell on the screen, where it falls on it.
  *event = event_on_screen(key, c.origin_row, c.origin_column);
  return true;
}

void set_mouse(machine& m, bool wanted) {
  console_machine& c = console_of(m);
  c.mouse_wanted = wanted;
  apply_input_mode(c);
}

// ---- The console as lines ----

// The Windows console always places its cursor.
bool screen_possible(machine&) { return true; }

int read_line(machine&, char* buffer, int size) {
  std::fflush(stdout);
  int length = 0;
  int c = std::fgetc(stdin);
  if (c == EOF) return -1;
  while (c != EOF && c != '\n') {
    if (length < size - 1) buffer[length++] = static_cast<char>(c);
    c = std::fgetc(stdin);
  }
  if (length > 0 && buffer[length - 1] == '\r') --length;
  if (size > 0) buffer[length] = 0;
  return length;
}

// ---- Waiting ----

void present(machine& m) {
  console_machine& c = console_of(m);
  start_screen(c);
  flush_output(c);
}

void wait(machine& m, int timeout_ms) {
  console_machine& c = console_of(m);
  // Presented already when the program did so; then nothing is sent here.
  start_screen(c);
  read_events(c);
  flush_output(c);
  if (c.key_count > 0) return;
  DWORD result =
      WaitForSingleObject(c.input, timeout_ms < 0 ? INFINITE : static_cast<DWORD>(timeout_ms));
  if (result == WAIT_FAILED) input_gone(c);
  if (result == WAIT_OBJECT_0) read_events(c);
}

void show(machine& m) { flush_output(console_of(m)); }

void pause(machine&, int ms) {
  if (ms > 0) Sleep(static_cast<DWORD>(ms));
}

// ---- Console ----

void sound_bell(console_machine& c) {
  DWORD written = 0;
  WriteConsoleA(c.output, "\a", 1, &written, nullptr);
}

void put_char(machine& m, uint8_t character) {
  console_machine& c = console_of(m);
  if (c.mode == SCREEN_ON) {
    if (character == 7) {
      sound_bell(c);
      return;
    }
    end_screen(c);
  }
  char byte = static_cast<char>(character);
  write_stream(c, stdout, &byte, 1);
}

// A message's line ends become carriage return and line feed on the way
// out (write_stream).
void message(machine& m, message_start start, const char* text, message_end end) {
  console_machine& c = console_of(m);
  char bytes[MESSAGE_SIZE];
  size_t length = message_bytes(start, text, end, "\r\n", bytes);
  if (length == 0) return;
  if (c.mode == SCREEN_ON) end_screen(c);
  write_stream(c, stdout, bytes, length);
}

void flush_keyboard(machine& m) {
  console_machine& c = console_of(m);
  c.key_count = 0;
  contact_console(c);
  if (c.input_mode_known) FlushConsoleInputBuffer(c.input);
}

// ---- Clock ----

dos_date get_date(machine&) {
  SYSTEMTIME now;
  GetLocalTime(&now);
  return {now.wYear, now.wMonth, now.wDay};
}

dos_time get_time(machine&) {
  SYSTEMTIME now;
  GetLocalTime(&now);
  return {now.wHour, now.wMinute, now.wSecond > 59 ? 59 : now.wSecond, now.wMilliseconds / 10};
}

// ---- Ctrl-Break ----

uint8_t get_break(machine& m) {
  console_machine& c = console_of(m);
  contact_console(c);
  return c.break_state;
}

void set_break(machine& m, uint8_t value) {
  console_machine& c = console_of(m);
  contact_console(c);
  c.break_state = value ? 1 : 0;
  c.break_checking = c.break_state;
  apply_input_mode(c);
}

// ---- Country ----

// A locale picture with every character outside ASCII as byte 1.
bool locale_picture(LCTYPE item, std::string* out) {
  wchar_t wide[128];
  int length = GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, item, wide, 128);
  if (length <= 0) return false;
  out->clear();
  for (int i = 0; i < length && wide[i]; ++i)
    *out += wide[i] < 0x80 ? static_cast<char>(wide[i]) : '\x01';
  return true;
}

bool locale(machine&, host_locale* locale) {
  std::string date, time;
  if (!locale_picture(LOCALE_SSHORTDATE, &date) || !locale_picture(LOCALE_STIMEFORMAT, &time))
    return false;
  *locale = locale_from_pictures(date.c_str(), time.c_str());
  return true;
}

// ---- Memory and environment ----

void* alloc(machine&, size_t size) { return std::malloc(size == 0 ? 1 : size); }
void free_block(machine&, void* block) { std::free(block); }
const char* get_env(machine&, const char* name) { return std::getenv(name); }

void exit_program(machine& m, int code) {
  give_console_back(console_of(m));
  std::exit(code);
}

const machine_operations CONSOLE_OPERATIONS = {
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
    .data_file_changed = nullptr,
};

}  // namespace

machine* new_console_machine() {
  console_machine* c = new (std::nothrow) console_machine();
  if (!c) return nullptr;
  InitializeCriticalSection(&c->console_lock);
  c->break_checking = 1;
  reset_fields(*c);
  return c;
}
