// The first screen and the hand-over to the navigation loop.
#pragma once

// Makes the menus and panes, draws the first screen, applies the start
// number and turns the navigation loop for ever.
[[noreturn]] void start_menu_screen();

void reset_first_screen_state();
