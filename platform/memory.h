// The in-memory backend: a machine that a test builds, with an inspectable
// 80 x 25 cell buffer, a scripted keyboard, a settable clock, date and
// locale, and captured console output, bell and exit code. A test
// starts a piece of the program with mem_run(); an exit of the program
// returns there instead of ending the process. Any number of these machines
// can exist at once; each call below takes the one it looks at or sets.
#pragma once

#include <csetjmp>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/cell_screen.h"
#include "platform/platform.h"

using mem_cell = screen_cell;

struct memory_machine : machine {
  // Built as mem_reset leaves it.
  memory_machine();

  bool changed[SCREEN_ROWS][SCREEN_COLUMNS];
  long video_calls;
  display_kind display;
  std::deque<bios_key> keys;
  std::deque<std::vector<bios_key>> batches;
  long key_polls;
  int flushes;
  std::function<void(long)> poll_hook;
  std::function<void(int, int, int)> video_hook;
  std::function<bool(int)> wait_hook;
  long waits;
  long paused_ms;
  long shows;
  long presents;
  // Whether the screen or the cursor changed since the last present, and
  // the waits that began so (a frame the program did not present).
  bool unpresented;
  long unpresented_waits;
  int last_wait_timeout;
  dos_date date;
  dos_time time;
  host_locale locale;
  bool locale_fails;
  uint8_t break_state;
  long alloc_budget;
  long live_allocations = 0;  // kept by mem_reset
  std::map<std::string, std::string> env;
  std::string console;
  std::deque<std::string> lines;  // for dos_read_line
  bool screen_possible;
  // The data file the program watches (platform_data_file_changed; "" while
  // it watches none), whether the test replaced it since the program last
  // asked, and how often it asked.
  std::string watched_data_file;
  bool data_file_replaced;
  long data_file_checks;
  bool mouse_wanted;
  int bells;
  int exit_code;
  // Inside mem_run, which an exit or a wait with nothing left jumps back to.
  bool running;
  std::jmp_buf run_jump;
};

// Puts everything back to its start: the screen blank (spaces in attribute
// 7), cursor (0, 0), shape 0x0607, a colour display, no keys, the clock
// at 1986-07-03 09:05:00, the US locale (month-day-year, "/" and ":",
// 12-hour clock), Ctrl-Break checking on, no memory budget, an empty
// environment, no output, no exit, no hooks.
void mem_reset(memory_machine& m);

// ---- Screen ----
mem_cell mem_cell_at(memory_machine& m, int row, int column);  // 0-based
std::string mem_row_bytes(memory_machine& m, int row, int column = 0, int count = SCREEN_COLUMNS);
std::string mem_row_utf8(memory_machine& m, int row, int column = 0, int count = SCREEN_COLUMNS);
// The attributes of a run of cells, as bytes.
std::string mem_row_attributes(memory_machine& m, int row, int column = 0,
                               int count = SCREEN_COLUMNS);
void mem_cursor(memory_machine& m, int* row, int* column);
uint16_t mem_cursor_shape(memory_machine& m);
// Change tracking: cells written (by bios_write_chars or bios_scroll_up)
// since the last mem_clear_changes(), and the number of video writes.
void mem_clear_changes(memory_machine& m);
bool mem_changed(memory_machine& m, int row, int column);
int mem_changed_count(memory_machine& m);
long mem_video_calls(memory_machine& m);
void mem_set_display(memory_machine& m, display_kind display);

// ---- Keyboard ----
void mem_push_key(memory_machine& m, uint8_t scan, uint8_t character);
// Typed text: each byte as a key with scan code 0.
void mem_push_text(memory_machine& m, const char* text);
// The four arrows with character code 0.
void mem_push_up(memory_machine& m);
void mem_push_down(memory_machine& m);
void mem_push_left(memory_machine& m);
void mem_push_right(memory_machine& m);
int mem_keys_waiting(memory_machine& m);
// Keys that arrive at the next wait of the program (platform_wait), one
// batch per wait, in order: this is how a test types after start-up has
// thrown away what was typed during it.
void mem_add_batch(memory_machine& m, const std::vector<bios_key>& keys);
std::vector<bios_key> mem_keys_of(const char* text);
// Typed UTF-8 text as a terminal gives it: each character beyond ASCII as
// the key of the code page byte of its glyph (or none) that says what was
// typed (bios_key::typed).
std::vector<bios_key> mem_keys_of_utf8(const char* text);
int mem_batches_left(memory_machine& m);
// A mouse report as a key (row and column 0-based on the screen), and
// whether the program wants mouse reports (platform_set_mouse).
bios_key mem_mouse_key(mouse_action action, int row, int column);
bool mem_mouse_wanted(memory_machine& m);
// Keyboard tests made so far (bios_key_waiting calls).
long mem_key_polls(memory_machine& m);
// Called at every keyboard test with its number (from 1), before the answer.
void mem_set_poll_hook(memory_machine& m, std::function<void(long)> hook);
// Called after every write of the video service with the cursor (0-based)
// and the count it wrote from there, after every scroll (clearing the
// screen among them) with -1, -1, 0.
void mem_set_video_hook(memory_machine& m,
                        std::function<void(int row, int column, int count)> hook);
int mem_flush_count(memory_machine& m);

// ---- Waiting ----
// Called at a wait when no batch is left; returns true to let the program
// go on (after it pushed keys or moved the clock), false to stop the run.
// Without a hook a wait with nothing left stops the run.
void mem_set_wait_hook(memory_machine& m, std::function<bool(int timeout_ms)> hook);
long mem_wait_count(memory_machine& m);
long mem_paused_ms(memory_machine& m);
long mem_show_count(memory_machine& m);
// Frames presented (platform_present), and the waits that began with
// something drawn (a cell, the cursor or its shape) since the last present.
long mem_present_count(memory_machine& m);
long mem_unpresented_waits(memory_machine& m);
int mem_last_wait_timeout(memory_machine& m);

// ---- Clock, locale, break, memory, environment ----
void mem_set_date(memory_machine& m, int year, int month, int day);
void mem_set_time(memory_machine& m, int hour, int minute, int second = 0);
void mem_set_locale(memory_machine& m, const host_locale& locale);
void mem_fail_locale(memory_machine& m);
uint8_t mem_break_state(memory_machine& m);
// Bytes that dos_alloc may still hand out; negative for no limit.
void mem_set_alloc_budget(memory_machine& m, long bytes);
long mem_live_allocations(memory_machine& m);
void mem_set_env(memory_machine& m, const char* name, const char* value);  // null value removes it

// ---- Console and bell ----
std::string mem_console(
    memory_machine& m);  // everything written by dos_put_char / platform_message, 7 included
int mem_bell_count(memory_machine& m);  // characters 7 written
// Lines that dos_read_line hands out, in order; with none left it says
// that the input has ended.
void mem_push_line(memory_machine& m, const char* line);
int mem_lines_left(memory_machine& m);
// What platform_screen_possible says (true after mem_reset).
void mem_set_screen_possible(memory_machine& m, bool possible);

// ---- The data file replaced ----
// The test has replaced the data file on disk: the program's next look
// (platform_data_file_changed) says so, once.
void mem_replace_data_file(memory_machine& m);
// The name the program watches its data file by, "" before it asked.
std::string mem_watched_data_file(memory_machine& m);
// The looks so far.
long mem_data_file_checks(memory_machine& m);

// ---- Running ----
constexpr int MEM_RUN_STOPPED = -1000;
// Runs the body. Returns the exit code given to dos_exit, or MEM_RUN_STOPPED
// when the body waited with no keys left, or MEM_RUN_RETURNED when it returned.
constexpr int MEM_RUN_RETURNED = -1001;
int mem_run(memory_machine& m, const std::function<void()>& body);
// The exit code of the last run's dos_exit, or -1.
int mem_exit_code(memory_machine& m);
