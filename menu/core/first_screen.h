// The first screen and the hand-over to the navigation loop.
#pragma once

#include "menu/core/program.h"

namespace talvern {

// Makes the menus and panes, draws the first screen, applies the start
// number and turns the navigation loop for ever.
[[noreturn]] void start_menu_screen(program* prog);

// The pieces of the first screen that a data file read again (--reload)
// also draws: the two menus and the five panes (the cursor movement line in
// its own), then the whole screen of the main menu (frame, help pane, the
// menu with the bar on its first entry, the clock).
void make_menus_and_panes(program* prog);
void draw_main_screen(program* prog);

}  // namespace talvern
