// The services the menu program takes from the machine: a PC-style text
// screen (80 x 25 cells of a character byte and an attribute byte, page 0),
// a keyboard that is polled and never waited on, the console, the clock and
// date, the country settings, memory, the environment and the exit code.
//
// Three backends implement this interface: the terminal one (ncursesw, used
// by the program on Linux), the Windows console one (platform/win32/, used by
// the program built for Windows) and the in-memory one (used by the tests,
// see memory.h). The program is linked with exactly one of them.
//
// Positions here are 0-based, as the video service counts them: row 0 to 24,
// column 0 to 79. The callers above add 1 where they count from 1.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/keys.h"

constexpr int SCREEN_ROWS = 25;
constexpr int SCREEN_COLUMNS = 80;

// Video modes as the data area byte reports them.
constexpr uint8_t VIDEO_MODE_COLOUR = 3;
constexpr uint8_t VIDEO_MODE_MONOCHROME = 7;

// ---- Video service ------------------------------------------------------

// Moves the cursor. Positions outside the screen are kept as given; writes
// at such a position write nothing.
void bios_set_cursor(int row, int column);
// The cursor as last set.
void bios_get_cursor(int* row, int* column);
// Writes `count` copies of the character with the attribute at the cursor,
// going on along the row and into the next rows as the video memory does,
// and stopping at the end of the screen. The cursor does not move.
void bios_write_chars(uint8_t character, uint8_t attribute, int count);
// Scrolls the window (top, left)-(bottom, right) up by `lines`; 0 blanks
// the whole window. Vacated cells get blanks in `attribute`. Corners beyond
// the screen are limited to it.
void bios_scroll_up(int lines, uint8_t attribute, int top, int left, int bottom, int right);
// Cursor shape: start scan line in the high byte, end scan line in the low
// byte; a start line with bit 5 set (0x20..) hides the cursor.
uint16_t bios_get_cursor_shape();
void bios_set_cursor_shape(uint16_t shape);
// The two data-area bytes: current video mode and active display page.
uint8_t bios_video_mode();
uint8_t bios_active_page();

// ---- Keyboard service ----------------------------------------------------

// A keystroke as the PC keyboard reports it: scan code and character code.
// The backends decode each into a key (key_of_keystroke, keys.h). A
// terminal also says which character beyond ASCII was typed (its Unicode
// code point; 0 for every other key): the code page byte of the same glyph
// is its character code, or none when the code page has no such glyph.
struct bios_key {
  uint8_t scan;
  uint8_t character;
  char32_t typed = 0;
  mouse_report mouse = {};  // scan SCAN_MOUSE: the report
};

// The scan codes are named in keys.h.

// True when a key waits. Never blocks.
bool bios_key_waiting();
// Takes the waiting key, decoded (MENU_KEY_NONE for a keystroke without a
// character). Call only after bios_key_waiting() said true.
menu_key bios_read_key();
// The character beyond ASCII that the key last taken by bios_read_key typed
// (bios_key::typed), 0 for none or on a keyboard that does not say.
char32_t bios_key_typed();

// The mouse: whether the menu wants its reports (off until asked). The
// backends switch them on only while the screen shows, and off at every
// exit, at a signal that stops or ends the program and while the terminal
// is too small; a terminal whose description knows no mouse reports none.
void platform_set_mouse(bool wanted);
// The report of the key last taken by bios_read_key (which gave no key for
// it), with the cell on the screen (0-based); false when that key was no
// mouse report or fell outside the screen.
bool bios_key_mouse(mouse_report* report);

// ---- Waiting -------------------------------------------------------------

// Drawing changes the cell buffer only; what was drawn reaches the terminal
// as a frame, in one write, when the program presents it.

// Presents the frame: everything drawn since the last one goes out now.
// The keyboard loops call it once the keys typed so far are handled and the
// work after them is done, right before they wait for the next key.
void platform_present();
// Lets the process sleep until input arrives or `timeout_ms` have passed
// (a negative timeout waits for input only). Called by the keyboard loops
// once there is no key and no idle work left, so that waiting costs no CPU.
// It presents what is still unshown first, so that a frame the program did
// not present is not left behind while it sleeps.
// The in-memory backend hands control to the test here (see memory.h).
void platform_wait(int timeout_ms);

// Brings one frame of an animation onto the terminal, paced: a frame that
// is behind the animation's schedule is left out (platform_present ends
// the animation and always sends).
void platform_show();
// Sleeps for a short time without reading input (animation pacing). The
// in-memory backend only adds it up (mem_paused_ms).
void platform_pause(int ms);

// ---- Console (plain text output before and after the full screen) --------

// Writes one character to the console; the character 7 sounds the bell.
void dos_put_char(uint8_t character);
// Writes a text up to (not including) its "$" terminator, as the console
// service does; a text without "$" is written up to its zero byte.
void dos_put_text(const char* text);
// Empties the keyboard buffer without reading anything.
void dos_flush_keyboard();

// ---- The console as lines (the menu without its screen) ----

// Whether the console can show the screen. False on a terminal that cannot
// place its cursor (TERM=dumb, an editor's shell buffer, a serial line):
// the menu is then given as lines on the console. The in-memory backend
// says what the test set (true unless told).
bool platform_screen_possible();
// Reads one line typed at the console into `buffer` without its line end:
// at most `size` - 1 bytes and a terminator (the rest of a longer line is
// passed over). The console echoes and edits the line as it always does.
// Returns the line's length, or -1 when the input has ended.
int dos_read_line(char* buffer, int size);

// ---- Clock ---------------------------------------------------------------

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
dos_date dos_get_date();
dos_time dos_get_time();

// ---- Ctrl-Break checking ---------------------------------------------------

// 0 off, 1 on. On a terminal "on" means the signal keys (Ctrl-C and the
// like) act as signals; "off" means they arrive as ordinary key codes.
uint8_t dos_get_break();
void dos_set_break(uint8_t state);

// ---- Country settings -------------------------------------------------------

constexpr int COUNTRY_INFO_SIZE = 34;
// Fills the 34-byte country block (date format word at offset 0, date
// separator at 11, time separator at 13, time format byte at 17, bit 0 set
// for the 24-hour clock). Returns false on failure, leaving the block as it was.
bool dos_country_info(uint8_t* block);

// ---- Memory -------------------------------------------------------------------

// Allocation that can fail (returns null); the in-memory backend can be
// given a budget to make it fail on purpose.
void* dos_alloc(size_t size);
void dos_free(void* block);

// ---- Environment and exit -------------------------------------------------------

// The value of an environment variable, or null.
const char* dos_getenv(const char* name);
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
[[noreturn]] void dos_exit(int code);
