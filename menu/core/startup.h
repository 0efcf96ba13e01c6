// Program entry and start-up of the menu program: the display type, the
// Ctrl-Break state, the command line and the header of the menu data file,
// kept in the run's settings for the whole run.
#pragma once

#include "menu/core/program.h"

namespace talvern {

// The menu program on the machine: a run record of its own on this frame
// (which an exit never returns through), start-up and the first screen;
// returns only when the first screen does (which it never does in the real
// program).
int talvern_main(machine& m, int argc, char** argv);

// The same on a run record that the caller made with init_program (the
// tests and the fuzzer keep it to look at it afterwards).
int run_program(program* prog, int argc, char** argv);

// ---- Pieces of start-up, in the order run_program runs them ----

// Display, Ctrl-Break, switches, locale, command line, data
// file, header. Ends the program when the data file is missing or too
// large.
void start_up(program* prog, int argc, char** argv);

// Monochrome colours on a monochrome display.
void detect_display(program* prog);
// The start number and the switches (argv[0] is the program name).
void read_command_line(menu_settings* settings, int argc, char** argv);
// The header of the menu data file at its read position 0.
void read_data_file_header(menu_settings* settings, data_reader* data);
// With --reload, while the menu waits for a key: when the data file was
// replaced, reads it again and draws the new menu, the bar on the entry of
// the same place (the main-menu entry and, in a submenu, its entry) or the
// nearest one the new menu has; true then. A file that cannot be read
// leaves the menu as it is, with one line in the help pane (false).
bool reload_menu_screen(program* prog);

// The header of a data file read again (--reload): the old header's texts
// freed, expert mode as the switches and the new header say.
void read_header_again(menu_settings* settings, data_reader* data);

}  // namespace talvern
