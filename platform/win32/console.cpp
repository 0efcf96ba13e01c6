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
#include <string>
#include <vector>

#include "platform/cell_screen.h"
#include "platform/cp437.h"
#include "platform/platform.h"
#include "platform/win32/console_parts.h"

namespace {

constexpr int MINIMUM_ROWS = SCREEN_ROWS;
constexpr int MINIMUM_COLUMNS = SCREEN_COLUMNS;
constexpr uint16_t START_SHAPE = 0x0607;
constexpr int KEY_QUEUE_SIZE = 64;
constexpr DWORD EVENTS_PER_READ = 32;

enum screen_mode { SCREEN_OFF, SCREEN_ON, SCREEN_SUSPENDED };

struct console_backend {
  screen_cell cells[SCREEN_ROWS][SCREEN_COLUMNS];
  bool dirty;
  int dirty_top, dirty_left, dirty_bottom, dirty_right;
  int cursor_row, cursor_column;
  uint16_t shape;
  uint8_t break_state;
  int video_mode;  // -1 until asked
  screen_mode mode;
  // The console, opened at the first contact; null where there is none.
  bool contacted;
  HANDLE input, output;
  DWORD original_input_mode, original_output_mode;
  bool input_mode_known;
  // What the screen covers, saved when it comes up.
  SHORT origin_row, origin_column;  // console buffer position of row 0, column 0
  // Mouse events wanted by the menu, and the one of the key last taken.
  bool mouse_wanted;
  bool last_mouse_valid;
  mouse_report last_mouse;
  SMALL_RECT saved_area;
  std::vector<CHAR_INFO> saved_cells;
  CONSOLE_CURSOR_INFO saved_cursor;
  COORD saved_position;
  bool saved;
  bios_key keys[KEY_QUEUE_SIZE];
  int key_count;
  console_line_ends line_ends;
  bool stdout_binary;
};

console_backend state;
// The control handler runs on a thread of its own: it and the main thread
// take turns at the console through this lock.
CRITICAL_SECTION console_lock;
volatile LONG break_checking = 1;  // the control handler's copy of break_state

void reset_fields() {
  for (auto& row : state.cells)
    for (screen_cell& cell : row) cell = {' ', 0x07};
  state.dirty = false;
  state.cursor_row = state.cursor_column = 0;
  state.shape = START_SHAPE;
  state.break_state = 1;
  state.video_mode = -1;
  state.mode = SCREEN_OFF;
  state.contacted = false;
  state.input = state.output = nullptr;
  state.input_mode_known = false;
  state.saved = false;
  state.key_count = 0;
  state.line_ends = {false, false};
  state.stdout_binary = false;
  state.mouse_wanted = state.last_mouse_valid = false;
}

struct state_initialiser {
  state_initialiser() {
    InitializeCriticalSection(&console_lock);
    reset_fields();
  }
} initialise_state;

bool monochrome() { return bios_video_mode() == VIDEO_MODE_MONOCHROME; }

// ---- The console and its modes ----

HANDLE open_console(const wchar_t* name) {
  HANDLE handle =
      CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                  OPEN_EXISTING, 0, nullptr);
  return handle == INVALID_HANDLE_VALUE ? nullptr : handle;
}

// Opens the console whatever the standard handles were redirected to, and
// notes its modes as found.
void contact_console() {
  if (state.contacted) return;
  state.contacted = true;
  state.input = open_console(L"CONIN$");
  state.output = open_console(L"CONOUT$");
  if (state.input && GetConsoleMode(state.input, &state.original_input_mode)) {
    state.input_mode_known = true;
    state.break_state = (state.original_input_mode & ENABLE_PROCESSED_INPUT) ? 1 : 0;
    break_checking = state.break_state;
  }
  if (!state.output || !GetConsoleMode(state.output, &state.original_output_mode))
    state.original_output_mode = 0;
}

// The input mode for the screen: keys one by one without echo, window size
// events, no mouse selection (it would hold the program); Ctrl-C processed
// by the console only while Ctrl-Break checking is on. Outside the screen,
// the mode as found with the Ctrl-C bit as the checking state says.
void apply_input_mode() {
  if (!state.input_mode_known) return;
  DWORD processed = state.break_state ? ENABLE_PROCESSED_INPUT : 0;
  // Mouse events only when the menu wants them (quick edit stays off).
  DWORD mouse = state.mouse_wanted ? ENABLE_MOUSE_INPUT : 0;
  DWORD mode = state.mode == SCREEN_ON
                   ? (ENABLE_WINDOW_INPUT | ENABLE_EXTENDED_FLAGS | processed | mouse)
                   : ((state.original_input_mode & ~ENABLE_PROCESSED_INPUT) | processed);
  SetConsoleMode(state.input, mode);
}

// ---- Drawing ----

void mark_dirty(int row, int column) {
  if (!state.dirty) {
    state.dirty = true;
    state.dirty_top = state.dirty_bottom = row;
    state.dirty_left = state.dirty_right = column;
    return;
  }
  if (row < state.dirty_top) state.dirty_top = row;
  if (row > state.dirty_bottom) state.dirty_bottom = row;
  if (column < state.dirty_left) state.dirty_left = column;
  if (column > state.dirty_right) state.dirty_right = column;
}

void mark_all() {
  mark_dirty(0, 0);
  mark_dirty(SCREEN_ROWS - 1, SCREEN_COLUMNS - 1);
}

bool cursor_hidden() { return (state.shape >> 8) & 0x20; }

void apply_cursor_shape() {
  if (state.mode != SCREEN_ON) return;
  console_cursor cursor = console_cursor_of_shape(state.shape, monochrome());
  CONSOLE_CURSOR_INFO info{static_cast<DWORD>(cursor.size), cursor.visible ? TRUE : FALSE};
  SetConsoleCursorInfo(state.output, &info);
}

// Sends the changed cells and the cursor position to the console.
void flush_output() {
  if (state.mode != SCREEN_ON) return;
  EnterCriticalSection(&console_lock);
  if (state.mode == SCREEN_ON && state.dirty) {
    int width = state.dirty_right - state.dirty_left + 1;
    int height = state.dirty_bottom - state.dirty_top + 1;
    // The changed rectangle, row by row (at most the whole screen).
    static CHAR_INFO out[SCREEN_ROWS * SCREEN_COLUMNS];
    bool mono = monochrome();
    for (int r = 0; r < height; ++r)
      for (int c = 0; c < width; ++c) {
        const screen_cell& cell = state.cells[state.dirty_top + r][state.dirty_left + c];
        CHAR_INFO& shown = out[static_cast<size_t>(r * width + c)];
        shown.Char.UnicodeChar = static_cast<WCHAR>(cp437_glyph(cell.character));
        shown.Attributes = console_attribute(cell.attribute, mono);
      }
    SMALL_RECT area{static_cast<SHORT>(state.origin_column + state.dirty_left),
                    static_cast<SHORT>(state.origin_row + state.dirty_top),
                    static_cast<SHORT>(state.origin_column + state.dirty_right),
                    static_cast<SHORT>(state.origin_row + state.dirty_bottom)};
    WriteConsoleOutputW(state.output, out,
                        COORD{static_cast<SHORT>(width), static_cast<SHORT>(height)}, COORD{0, 0},
                        &area);
    state.dirty = false;
  }
  if (state.mode == SCREEN_ON && !cursor_hidden() && state.cursor_row >= 0 &&
      state.cursor_row < SCREEN_ROWS && state.cursor_column >= 0 &&
      state.cursor_column < SCREEN_COLUMNS) {
    SetConsoleCursorPosition(state.output,
                             COORD{static_cast<SHORT>(state.origin_column + state.cursor_column),
                                   static_cast<SHORT>(state.origin_row + state.cursor_row)});
  }
  LeaveCriticalSection(&console_lock);
}

// ---- Putting the console back ----

// Puts back what the screen covered, the cursor and the modes. Called with
// the lock held.
void put_console_back() {
  if (state.mode != SCREEN_ON) return;
  if (state.saved) {
    SMALL_RECT area = state.saved_area;
    COORD size{static_cast<SHORT>(area.Right - area.Left + 1),
               static_cast<SHORT>(area.Bottom - area.Top + 1)};
    WriteConsoleOutputW(state.output, state.saved_cells.data(), size, COORD{0, 0}, &area);
    SetConsoleCursorInfo(state.output, &state.saved_cursor);
    SetConsoleCursorPosition(state.output, state.saved_position);
  }
  SetConsoleMode(state.output, state.original_output_mode);
  state.mode = SCREEN_SUSPENDED;
  apply_input_mode();
}

void end_screen() {
  EnterCriticalSection(&console_lock);
  put_console_back();
  LeaveCriticalSection(&console_lock);
}

// At the end of the program: the screen put back and the input mode exactly
// as it was found.
void give_console_back() {
  end_screen();
  if (state.input_mode_known) SetConsoleMode(state.input, state.original_input_mode);
  std::fflush(stdout);
  std::fflush(stderr);
}

BOOL WINAPI on_control(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      if (break_checking == 0) return TRUE;  // checking off: the key does nothing
      break;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT: break;
    default: return FALSE;
  }
  // The program ends by the console's default action: the console first.
  EnterCriticalSection(&console_lock);
  put_console_back();
  if (state.input_mode_known) SetConsoleMode(state.input, state.original_input_mode);
  LeaveCriticalSection(&console_lock);
  return FALSE;
}

void at_exit() { give_console_back(); }

bool handlers_installed = false;

void install_handlers() {
  if (handlers_installed) return;
  handlers_installed = true;
  SetConsoleCtrlHandler(on_control, TRUE);
  std::atexit(at_exit);
}

// ---- Messages ----

void write_stream(std::FILE* stream, const char* text, size_t length) {
  if (!state.stdout_binary) {
    // The line ends are made here; the C runtime must not add to them.
    state.stdout_binary = true;
    std::fflush(stdout);
    std::fflush(stderr);
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
  }
  std::string out;
  translate_line_ends(&state.line_ends, text, length, &out);
  std::fwrite(out.data(), 1, out.size(), stream);
  std::fflush(stream);
}

[[noreturn]] void fail_early(const char* message) {
  give_console_back();
  write_stream(stderr, message, std::strlen(message));
  std::exit(1);
}

// ---- Bringing the screen up ----

void save_console(const CONSOLE_SCREEN_BUFFER_INFO& info) {
  SMALL_RECT area{state.origin_column, state.origin_row,
                  static_cast<SHORT>(state.origin_column + SCREEN_COLUMNS - 1),
                  static_cast<SHORT>(state.origin_row + SCREEN_ROWS - 1)};
  if (area.Right >= info.dwSize.X) area.Right = static_cast<SHORT>(info.dwSize.X - 1);
  if (area.Bottom >= info.dwSize.Y) area.Bottom = static_cast<SHORT>(info.dwSize.Y - 1);
  COORD size{static_cast<SHORT>(area.Right - area.Left + 1),
             static_cast<SHORT>(area.Bottom - area.Top + 1)};
  state.saved_cells.assign(static_cast<size_t>(size.X) * static_cast<size_t>(size.Y), CHAR_INFO{});
  state.saved =
      ReadConsoleOutputW(state.output, state.saved_cells.data(), size, COORD{0, 0}, &area);
  state.saved_area = area;
  if (!GetConsoleCursorInfo(state.output, &state.saved_cursor))
    state.saved_cursor = CONSOLE_CURSOR_INFO{25, TRUE};
  state.saved_position = info.dwCursorPosition;
}

void start_screen() {
  if (state.mode == SCREEN_ON) return;
  contact_console();
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!state.input || !state.output || !GetConsoleScreenBufferInfo(state.output, &info))
    fail_early("The menu needs a console window; this program has none.\n");
  int columns = info.srWindow.Right - info.srWindow.Left + 1;
  int rows = info.srWindow.Bottom - info.srWindow.Top + 1;
  if (columns < MINIMUM_COLUMNS || rows < MINIMUM_ROWS) {
    char message[200];
    std::snprintf(message, sizeof message,
                  "The menu needs a console window of at least %d columns and %d lines; this one "
                  "has %d columns and %d lines.\n",
                  MINIMUM_COLUMNS, MINIMUM_ROWS, columns, rows);
    fail_early(message);
  }
  install_handlers();
  std::fflush(stdout);
  EnterCriticalSection(&console_lock);
  state.origin_row = static_cast<SHORT>(info.srWindow.Top + (rows - SCREEN_ROWS) / 2);
  state.origin_column = static_cast<SHORT>(info.srWindow.Left + (columns - SCREEN_COLUMNS) / 2);
  save_console(info);
  state.mode = SCREEN_ON;
  LeaveCriticalSection(&console_lock);
  apply_input_mode();
  apply_cursor_shape();
  mark_all();
}

// ---- Keyboard ----

void push_key(bios_key key) {
  if (state.key_count < KEY_QUEUE_SIZE) state.keys[state.key_count++] = key;
}

// The console's input has gone: nothing can be typed any more, so the menu
// ends as after a failure.
[[noreturn]] void input_gone() {
  give_console_back();
  const char message[] = "The menu's keyboard input has ended.\n";
  write_stream(stderr, message, sizeof message - 1);
  std::exit(1);
}

// Takes every waiting console event; keys go into the queue.
void read_events() {
  if (state.mode != SCREEN_ON) return;
  INPUT_RECORD records[EVENTS_PER_READ];
  while (state.key_count < KEY_QUEUE_SIZE) {
    DWORD waiting = 0;
    if (!GetNumberOfConsoleInputEvents(state.input, &waiting)) input_gone();
    if (waiting == 0) return;
    DWORD wanted = waiting < EVENTS_PER_READ ? waiting : EVENTS_PER_READ;
    DWORD got = 0;
    if (!ReadConsoleInputW(state.input, records, wanted, &got)) input_gone();
    for (DWORD i = 0; i < got; ++i) {
      if (records[i].EventType == WINDOW_BUFFER_SIZE_EVENT) {
        mark_all();  // the console may have lost what it showed
        continue;
      }
      if (records[i].EventType == MOUSE_EVENT) {
        const MOUSE_EVENT_RECORD& m = records[i].Event.MouseEvent;
        console_mouse_event event{m.dwButtonState, m.dwEventFlags, m.dwMousePosition.X,
                                  m.dwMousePosition.Y};
        bios_key key{SCAN_MOUSE, 0};
        key.mouse = decode_console_mouse(event);
        if (key.mouse.action != mouse_action::none) push_key(key);
        continue;
      }
      if (records[i].EventType != KEY_EVENT) continue;
      const KEY_EVENT_RECORD& k = records[i].Event.KeyEvent;
      console_key_event event{k.bKeyDown != 0,    k.wRepeatCount,      k.wVirtualKeyCode,
                              k.wVirtualScanCode, k.uChar.UnicodeChar, k.dwControlKeyState};
      bios_key key{0, 0};
      int times = decode_console_key(event, &key);
      for (int t = 0; t < times; ++t) push_key(key);
    }
  }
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

void bios_write_chars(uint8_t character, uint8_t attribute, int count) {
  start_screen();
  cell_screen_write(state.cells, state.cursor_row, state.cursor_column, {character, attribute},
                    count, mark_dirty);
}

void bios_scroll_up(int lines, uint8_t attribute, int top, int left, int bottom, int right) {
  start_screen();
  cell_screen_scroll(state.cells, lines, attribute, top, left, bottom, right, mark_dirty);
}

uint16_t bios_get_cursor_shape() { return state.shape; }

void bios_set_cursor_shape(uint16_t shape) {
  state.shape = shape;
  start_screen();
  apply_cursor_shape();
}

// A console always has colours; NO_COLOR asks for the monochrome screen.
uint8_t bios_video_mode() {
  if (state.video_mode < 0) {
    const char* no_colour = std::getenv("NO_COLOR");
    state.video_mode = no_colour && *no_colour ? VIDEO_MODE_MONOCHROME : VIDEO_MODE_COLOUR;
  }
  return static_cast<uint8_t>(state.video_mode);
}

uint8_t bios_active_page() { return 0; }

// ---- Keyboard service ----

bool bios_key_waiting() {
  start_screen();
  read_events();
  return state.key_count > 0;
}

menu_key bios_read_key() {
  if (state.key_count == 0) read_events();
  if (state.key_count == 0) return MENU_KEY_NONE;
  bios_key key = state.keys[0];
  std::memmove(state.keys, state.keys + 1,
               sizeof(bios_key) * static_cast<size_t>(state.key_count - 1));
  --state.key_count;
  // A mouse event: its cell on the screen, where it falls on it.
  mouse_report report = key.mouse;
  report.row -= state.origin_row;
  report.column -= state.origin_column;
  state.last_mouse = report;
  state.last_mouse_valid = key.scan == SCAN_MOUSE && report.row >= 0 && report.row < SCREEN_ROWS &&
                           report.column >= 0 && report.column < SCREEN_COLUMNS;
  return key_of_keystroke(key.scan, key.character);
}

// The console's keys give their code page character only.
char32_t bios_key_typed() { return 0; }

// ---- Waiting ----

void platform_present() {
  start_screen();
  flush_output();
}

void platform_wait(int timeout_ms) {
  // Presented already when the program did so; then nothing is sent here.
  start_screen();
  read_events();
  flush_output();
  if (state.key_count > 0) return;
  DWORD result =
      WaitForSingleObject(state.input, timeout_ms < 0 ? INFINITE : static_cast<DWORD>(timeout_ms));
  if (result == WAIT_FAILED) input_gone();
  if (result == WAIT_OBJECT_0) read_events();
}

void platform_show() { flush_output(); }

void platform_pause(int ms) {
  if (ms > 0) Sleep(static_cast<DWORD>(ms));
}

// ---- Console ----

namespace {
void sound_bell() {
  DWORD written = 0;
  WriteConsoleA(state.output, "\a", 1, &written, nullptr);
}
}  // namespace

void dos_put_char(uint8_t character) {
  if (state.mode == SCREEN_ON) {
    if (character == 7) {
      sound_bell();
      return;
    }
    end_screen();
  }
  char byte = static_cast<char>(character);
  write_stream(stdout, &byte, 1);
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
      for (size_t i = 0; i < length; ++i) sound_bell();
      return;
    }
    end_screen();
  }
  write_stream(stdout, text, length);
}

void dos_flush_keyboard() {
  state.key_count = 0;
  contact_console();
  if (state.input_mode_known) FlushConsoleInputBuffer(state.input);
}

// ---- The mouse ----

void platform_set_mouse(bool wanted) {
  state.mouse_wanted = wanted;
  apply_input_mode();
}

bool bios_key_mouse(mouse_report* report) {
  if (!state.last_mouse_valid) return false;
  *report = state.last_mouse;
  return true;
}

// ---- The console as lines ----

// The Windows console always places its cursor.
bool platform_screen_possible() { return true; }

int dos_read_line(char* buffer, int size) {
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

// ---- Clock ----

dos_date dos_get_date() {
  SYSTEMTIME now;
  GetLocalTime(&now);
  return {now.wYear, now.wMonth, now.wDay};
}

dos_time dos_get_time() {
  SYSTEMTIME now;
  GetLocalTime(&now);
  return {now.wHour, now.wMinute, now.wSecond > 59 ? 59 : now.wSecond, now.wMilliseconds / 10};
}

// ---- Ctrl-Break ----

uint8_t dos_get_break() {
  contact_console();
  return state.break_state;
}

void dos_set_break(uint8_t value) {
  contact_console();
  state.break_state = value ? 1 : 0;
  break_checking = state.break_state;
  apply_input_mode();
}

// ---- Country ----

namespace {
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
}  // namespace

bool dos_country_info(uint8_t* block) {
  std::string date, time;
  if (!locale_picture(LOCALE_SSHORTDATE, &date) || !locale_picture(LOCALE_STIMEFORMAT, &time))
    return false;
  country_block_from_pictures(date.c_str(), time.c_str(), block);
  return true;
}

// ---- Memory and environment ----

void* dos_alloc(size_t size) { return std::malloc(size == 0 ? 1 : size); }
void dos_free(void* block) { std::free(block); }
const char* dos_getenv(const char* name) { return std::getenv(name); }

void dos_exit(int code) {
  give_console_back();
  std::exit(code);
}
