// The first screen and the hand-over to the navigation loop.
#pragma once

#include "menu/core/program.h"

namespace talvern {

// Makes the menus and panes, draws the first screen, applies the start
// number and turns the navigation loop for ever.
[[noreturn]] void start_menu_screen(program* prog);

}  // namespace talvern
