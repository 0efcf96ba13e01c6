// The navigation loop: waits for a key and acts on it (moves, first-letter
// search, opening and closing the submenu, choosing an entry, leaving).
#pragma once

#include <cstdint>

// Index of the highlighted entry of the active menu.
extern int16_t current_index;
// At start-up the start number; while a submenu is open the index of the
// main-menu entry whose submenu it is; 0 otherwise.
extern int16_t saved_main_index;

// Waits for one key and carries out its action.
void navigate_once();
// Opens the entry's submenu, or hands a command entry to the submission.
void select_entry(int index);

void reset_navigation_state();
