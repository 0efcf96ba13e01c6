// Pass 2: writes the menu data file from the menu tree, the header values
// and the scratch file.
//
// The new data file is written under a temporary name in the directory of
// `object_name` and renamed over it only when it is complete, every write
// succeeded and it is within the size that the menu program accepts; any
// failure leaves the old data file as it was.
#pragma once

#include <cstdint>

struct menu_node;

// Runs all of pass 2 for `menu_root`. On any failure prints a message naming
// the file and stops the run with exit code 1.
void build_data_file();
// Writes the entry block of the menu that starts with `first`, then those of
// its submenus.
void write_entry_blocks(menu_node* first);
// Writes the descriptions and submit texts of the menu, then of its submenus.
void write_menu_texts(menu_node* first);
// Copies one text, with its NUL, from the scratch file to the data file.
void copy_scratch_text(uint32_t scratch_position);

// Closes and deletes the temporary data file of a pass 2 in progress, if any.
// Called by `abort_run`.
void discard_data_file();

// Puts the pass 2 state back to its start values (discards a temporary file).
void reset_build_state();
