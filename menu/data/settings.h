// menu/data is the lowest layer of the menu program: the settings of a run
// and the reader of the menu data file. Like every layer it includes only
// the layers below it (tests/layers.txt holds the order, a test checks it).
//
// This header holds the settings of one run (the switches, the values of
// the data file header and the colours): final once the first screen
// starts. It includes no other menu header.
#pragma once

#include <cstdint>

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
};

// The built-in monochrome set.
extern const uint8_t mono_attributes[datafile::ATTRIBUTE_COUNT];

// The settings at their start values (colour display, MENUSUB1.BAT, no start
// number, no texts); frees the header texts they held (a record never set
// up must be zero-initialised first).
void reset_settings(menu_settings* settings, machine& m);

}  // namespace talvern
