// The in-memory backend: an inspectable 80 x 25 cell buffer, a scripted
// keyboard, a settable clock, date and country block, and captured console
// output, bell and exit code. A test starts a piece of the program with
// mem_run(); an exit of the program returns there instead of ending the
// process.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/cell_screen.h"
#include "platform/platform.h"

using mem_cell = screen_cell;

// Puts everything back to its start: the screen blank (spaces in attribute
// 7), cursor (0, 0), shape 0x0607, video mode 3, page 0, no keys, the clock
// at 1986-07-03 09:05:00, US country settings (month-day-year, "/" and ":",
// 12-hour clock), Ctrl-Break checking on, no memory budget, an empty
// environment, no output, no exit, no hooks.
void mem_reset();

// ---- Screen ----
mem_cell mem_cell_at(int row, int column);  // 0-based
std::string mem_row_bytes(int row, int column = 0, int count = SCREEN_COLUMNS);
std::string mem_row_utf8(int row, int column = 0, int count = SCREEN_COLUMNS);
// The attributes of a run of cells, as bytes.
std::string mem_row_attributes(int row, int column = 0, int count = SCREEN_COLUMNS);
void mem_cursor(int* row, int* column);
uint16_t mem_cursor_shape();
// Change tracking: cells written (by bios_write_chars or bios_scroll_up)
// since the last mem_clear_changes(), and the number of video writes.
void mem_clear_changes();
bool mem_changed(int row, int column);
int mem_changed_count();
long mem_video_calls();
void mem_set_video_mode(uint8_t mode);
void mem_set_active_page(uint8_t page);

// ---- Keyboard ----
void mem_push_key(uint8_t scan, uint8_t character);
// Typed text: each byte as a key with scan code 0.
void mem_push_text(const char* text);
// The four arrows with character code 0.
void mem_push_up();
void mem_push_down();
void mem_push_left();
void mem_push_right();
int mem_keys_waiting();
// Keys that arrive at the next wait of the program (platform_wait), one
// batch per wait, in order: this is how a test types after start-up has
// thrown away what was typed during it.
void mem_add_batch(const std::vector<bios_key>& keys);
std::vector<bios_key> mem_keys_of(const char* text);
// Typed UTF-8 text as a terminal gives it: each character beyond ASCII as
// the key of the code page byte of its glyph (or none) that says what was
// typed (bios_key::typed).
std::vector<bios_key> mem_keys_of_utf8(const char* text);
int mem_batches_left();
// A mouse report as a key (row and column 0-based on the screen), and
// whether the program wants mouse reports (platform_set_mouse).
bios_key mem_mouse_key(mouse_action action, int row, int column);
bool mem_mouse_wanted();
// Keyboard tests made so far (bios_key_waiting calls).
long mem_key_polls();
// Called at every keyboard test with its number (from 1), before the answer.
void mem_set_poll_hook(std::function<void(long)> hook);
// Called after every write of the video service with the cursor (0-based)
// and the count it wrote from there, after every scroll (clearing the
// screen among them) with -1, -1, 0.
void mem_set_video_hook(std::function<void(int row, int column, int count)> hook);
int mem_flush_count();

// ---- Waiting ----
// Called at a wait when no batch is left; returns true to let the program
// go on (after it pushed keys or moved the clock), false to stop the run.
// Without a hook a wait with nothing left stops the run.
void mem_set_wait_hook(std::function<bool(int timeout_ms)> hook);
long mem_wait_count();
long mem_paused_ms();
long mem_show_count();
// Frames presented (platform_present), and the waits that began with
// something drawn (a cell, the cursor or its shape) since the last present.
long mem_present_count();
long mem_unpresented_waits();
int mem_last_wait_timeout();

// ---- Clock, country, break, memory, environment ----
void mem_set_date(int year, int month, int day);
void mem_set_time(int hour, int minute, int second = 0);
void mem_set_country(const uint8_t* block34);
void mem_fail_country();
uint8_t mem_break_state();
// Bytes that dos_alloc may still hand out; negative for no limit.
void mem_set_alloc_budget(long bytes);
long mem_live_allocations();
void mem_set_env(const char* name, const char* value);  // null value removes it

// ---- Console and bell ----
std::string mem_console();  // everything written by dos_put_char / dos_put_text, 7 included
int mem_bell_count();       // characters 7 written
// Lines that dos_read_line hands out, in order; with none left it says
// that the input has ended.
void mem_push_line(const char* line);
int mem_lines_left();
// What platform_screen_possible says (true after mem_reset).
void mem_set_screen_possible(bool possible);

// ---- Running ----
constexpr int MEM_RUN_STOPPED = -1000;
// Runs the body. Returns the exit code given to dos_exit, or MEM_RUN_STOPPED
// when the body waited with no keys left, or MEM_RUN_RETURNED when it returned.
constexpr int MEM_RUN_RETURNED = -1001;
int mem_run(const std::function<void()>& body);
// The exit code of the last run's dos_exit, or -1.
int mem_exit_code();
