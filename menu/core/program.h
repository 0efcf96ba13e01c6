// menu/core is the top layer of the menu program: start-up (display,
// Ctrl-Break, command line, data file header), the first screen and the
// record of a whole run, which joins the layers below and installs their
// hooks. It may include every layer below it (tests/layers.txt holds the
// order). Nothing includes it but the program's main and the tests.
//
// This header holds the record of one run of the menu program, which is
// given the machine it runs on (platform/platform.h) and hands it to the
// layers' records: every layer reaches the machine through its own record
// (machine_of), never otherwise.
#pragma once

#include "menu/data/data_file.h"
#include "menu/data/settings.h"
#include "menu/navigation/menu_state.h"
#include "menu/screen/screen.h"
#include "menu/submit/submission.h"
#include "platform/files.h"

namespace talvern {

// Everything one run of the menu program holds, layer by layer; each
// layer's record points at the records below it that it uses.
struct program {
  // The machine the run was given (the terminal, the console, or a test's
  // in-memory one); not owned.
  struct machine* machine;
  menu_settings settings;
  data_reader data;
  // The name the data file was found by (in the current directory or
  // along PATH), read again by --reload; "" before start-up found it.
  char data_path[FILE_PATH_SIZE];
  screen_context screen;
  menu_state menus;
  submission submit;
};

// Puts the record at its start values on the machine, joins the layers' records and
// installs the hooks through which lower layers reach upper ones: the idle
// work of the keyboard loop, the keyboard poll while a menu loads, the
// screen given back before the reader ends the program, the submission of
// a chosen command. Frees nothing: the record must not hold anything yet.
void init_program(program* prog, machine* m);

// Frees everything the record holds (menus, panes, texts, the data file, a
// batch file left open) and puts it back as init_program leaves it, so that
// the program can run again in the same process (on the same machine).
void reset_program(program* prog);

inline machine& machine_of(const program* prog) { return *prog->machine; }

}  // namespace talvern
