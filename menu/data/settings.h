// menu/data is the lowest layer of the menu program: the settings of a run
// and the reader of the menu data file. Like every layer it includes only
// the layers below it (tests/layers.txt holds the order, a test checks it).
//
// This header holds the settings of one run (the switches, the values of
// the data file header and the colours): final once the first screen
// starts. It includes no other menu header.
#pragma once

#include <cstdint>

#include "common/choice_note.h"
#include "common/data_format.h"
#include "platform/platform.h"

namespace talvern {

struct menu_settings {
  // Monochrome colours and cursor shapes: a monochrome display or switch -b.
  bool monochrome;
  // The nine attributes in force, indexed BORDER .. HELP: mono_attributes when
  // monochrome, otherwise file_attributes. Chosen once, at start-up.
  const uint8_t* attribute_set;
  // The attribute set of the menu data file header.
  uint8_t file_attributes[datafile::ATTRIBUTE_COUNT];
  // Expert mode: the header's EXPERT_FLAG or -x; -s clears it.
  bool expert_mode;
  // Switch -s: expert mode off whatever the file or -x say.
  bool expert_off;
  // Switch -x (expert mode whatever the file says), kept for a data file
  // read again.
  bool expert_switch;
  // True: this run writes MENUSUB1.BAT (default, -1); false: MENUSUB2.BAT (-2).
  bool batch_one;
  // The main-menu entry (from 1) to choose at once; 0 for none. Numbers too
  // large for 16 bits are kept as 65535 (never a valid entry).
  uint16_t start_number;
  // The Ctrl-Break checking state found at start; put back at every exit.
  uint8_t break_state;
  // The host's locale (as host_locale{} leaves it when the call failed).
  host_locale locale;
  // Owned texts of the header (dos_alloc'd, never null after start-up).
  char* cursor_text;
  char* screen_title;
  char* version_text;
  char* main_title_text;
  // The clock form.
  bool hour_form_24;
  uint8_t time_separator;
  uint8_t date_separator;
  // The date fields in display order: 0 month, 1 day, 2 year.
  uint8_t date_order[3];
  // The data file's size in 128-byte units (header word).
  uint16_t file_units;
  // The menu as lines on the console (--lines, TALVERN_LINES=1); without
  // it, only on a console that cannot show the screen, unless
  // TALVERN_LINES=0 (`lines_refused`) asks for the screen alone.
  bool lines;
  bool lines_refused;
  // The terminal's cursor shown on the highlighted entry's first character
  // (--cursor-on-bar, TALVERN_CURSOR_ON_BAR=1), for screen readers and
  // braille displays; hidden otherwise.
  bool cursor_on_bar;
  // No mouse reports asked for (--no-mouse, TALVERN_NO_MOUSE=1).
  bool no_mouse;
  // The menu is a login session's shell (TALVERN_LOGIN_SHELL=1, which
  // talvern-run sets when it is one): leaving ends the session, so Escape
  // asks first.
  bool asks_before_leaving;
  // The submenu's opening and closing arrows are drawn but not shown step
  // by step (--no-animation, TALVERN_NO_ANIMATION=1): for a slow line whose
  // terminal reports a fast one; the screen after them is the same.
  bool no_animation;
  // The data file read again and the menu drawn anew when it is replaced
  // while the menu waits for a key (--reload, TALVERN_RELOAD=1).
  bool reload;
  // The rest of the environment's settings, read with the above at the start
  // (read_environment); the texts stay the environment's own, null when
  // the variable is not set.
  const char* escape_note;     // TALVERN_ESCAPE_NOTE: a file made when Escape leaves
  const char* escape_handle;   // TALVERN_ESCAPE_FD: the launcher's descriptor for that note
  const char* choice_handle;   // TALVERN_CHOICE_FD: the launcher's descriptor for the choice made
  const char* answer_history;  // TALVERN_ANSWER_HISTORY: the file of earlier answers
  bool safe_answers;           // TALVERN_SAFE_ANSWERS=1: answers quoted as one word
  bool no_colour;              // NO_COLOR set and not empty: the display taken as monochrome
};

// The environment variables of the run's settings. TALVERN_LINES asks for
// the menu as lines ("1"), or for the screen alone ("0": a terminal that
// cannot place its cursor is then refused, as it was before the lines
// existed). Leaving with Escape ends the program with exit code 1, as a
// failure does: a program that starts the menu and must tell the two apart
// (talvern-run) names a file in TALVERN_ESCAPE_NOTE, which the menu makes,
// empty, on Escape; or hands over a descriptor in TALVERN_ESCAPE_FD, to
// which the menu writes one byte instead.
constexpr const char LINES_VARIABLE[] = "TALVERN_LINES";
constexpr const char CURSOR_ON_BAR_VARIABLE[] = "TALVERN_CURSOR_ON_BAR";
constexpr const char NO_MOUSE_VARIABLE[] = "TALVERN_NO_MOUSE";
constexpr const char ESCAPE_NOTE_VARIABLE[] = "TALVERN_ESCAPE_NOTE";
constexpr const char ESCAPE_HANDLE_VARIABLE[] = "TALVERN_ESCAPE_FD";
constexpr const char ANSWER_HISTORY_VARIABLE[] = "TALVERN_ANSWER_HISTORY";
constexpr const char SAFE_ANSWERS_VARIABLE[] = "TALVERN_SAFE_ANSWERS";
constexpr const char NO_COLOUR_VARIABLE[] = "NO_COLOR";
// The menu is a login shell's, whose end ends the session ("1").
constexpr const char LOGIN_SHELL_VARIABLE[] = "TALVERN_LOGIN_SHELL";
// The animations left out ("1").
constexpr const char NO_ANIMATION_VARIABLE[] = "TALVERN_NO_ANIMATION";
// The data file read again when it is replaced ("1").
constexpr const char RELOAD_VARIABLE[] = "TALVERN_RELOAD";

// Reads every setting the environment gives into the record, once, at the
// start of the run: TALVERN_LINES (1 asks for the lines, 0 refuses them),
// TALVERN_CURSOR_ON_BAR, TALVERN_NO_MOUSE, TALVERN_SAFE_ANSWERS,
// TALVERN_LOGIN_SHELL, TALVERN_NO_ANIMATION and TALVERN_RELOAD (each on at
// 1 exactly), NO_COLOR (any value but the empty one) and the texts.
// PATH is the host's search path, which the data file's search alone reads
// (open_data_file), through the machine.
void read_environment(menu_settings* settings, machine& m);

// The built-in monochrome set.
extern const uint8_t mono_attributes[datafile::ATTRIBUTE_COUNT];

// The settings at their start values (colour display, MENUSUB1.BAT, no start
// number, no texts); frees the header texts they held (a record never set
// up must be zero-initialised first).
void reset_settings(menu_settings* settings, machine& m);

}  // namespace talvern
