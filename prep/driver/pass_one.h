// Pass 1 as the driver runs it: the header section, then the main menu block.
#pragma once

// Runs `read_header` and `parse_menu_block` for the main menu and stores the
// menu tree in `menu_root`.
void run_pass_one();

// Puts the header section and the menu parser back to their start values.
void reset_pass_one_state();
