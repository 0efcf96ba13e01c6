// Program entry and start-up of the menu program: the display type, the
// Ctrl-Break state, the command line and the header of the menu data file,
// kept in the program-wide settings below for the whole run.
#pragma once

#include <cstdint>

#include "common/data_format.h"
#include "platform/platform.h"

// ---- Program-wide settings (final once the first screen starts) ----

// Monochrome colours and cursor shapes: a monochrome display or switch -b.
extern bool monochrome;
// The nine attributes in force, indexed BORDER .. HELP: mono_attributes when
// monochrome, otherwise file_attributes. Chosen once, at start-up.
extern const uint8_t* attribute_set;
// The attribute set of the menu data file header.
extern uint8_t file_attributes[datafile::ATTRIBUTE_COUNT];
// The built-in monochrome set.
extern const uint8_t mono_attributes[datafile::ATTRIBUTE_COUNT];
// Expert mode: the header's EXPERT_FLAG or -x; -s clears it.
extern bool expert_mode;
// True: this run writes MENUSUB1.BAT (default, -1); false: MENUSUB2.BAT (-2).
extern bool batch_one;
// The main-menu entry (from 1) to choose at once; 0 for none. Numbers too
// large for 16 bits are kept as 65535 (never a valid entry).
extern uint16_t start_number;
// The Ctrl-Break checking state found at start; put back at every exit.
extern uint8_t break_state;
// The country information block (all zero when the call failed).
extern uint8_t country_info[COUNTRY_INFO_SIZE];
// Owned texts of the header (dos_alloc'd, never null after start-up).
extern char* cursor_text;
extern char* screen_title;
extern char* version_text;
extern char* main_title_text;
// The clock form.
extern bool hour_form_24;
extern uint8_t time_separator;
extern uint8_t date_separator;
// The date fields in display order: 0 month, 1 day, 2 year.
extern uint8_t date_order[3];
// The data file's size in 128-byte units (header word).
extern uint16_t file_units;

// Runs start-up and hands over to the first screen; returns only when the
// first screen does (which it never does in the real program).
int talvern_main(int argc, char** argv);

// ---- Pieces of start-up, in the order talvern_main runs them ----

// Steps 1 to 7: display, Ctrl-Break, command line, data file, header. Ends
// the program when the data file is missing or too large.
void start_up(int argc, char** argv);

// Step 1: the display type from the video mode.
void detect_display();
// Step 5: the start number and the switches (argv[0] is the program name).
void read_command_line(int argc, char** argv);
// Step 7: the header of the menu data file at its read position 0.
void read_header();

void reset_startup_state();
