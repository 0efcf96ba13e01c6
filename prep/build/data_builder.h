// prep/build: pass 2, which writes the menu data file from the menu tree
// (prep/parse), the header values (prep/header) and the scratch file. This
// layer includes prep/header, prep/parse, prep/core and common/; only the
// driver includes it.
//
// The new data file is written under a temporary name in the directory of
// `object_name` and renamed over it only when it is complete, every write
// succeeded and it is within the size that the menu program accepts; any
// failure leaves the old data file as it was.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "prep/core/run_state.h"
#include "prep/header/header.h"
#include "prep/parse/menu_tree.h"

namespace dreskal {

// The state of pass 2 in one run. `run` is the run it builds for.
struct data_build {
  run_state* run = nullptr;
  FILE* data_file = nullptr;
  std::string temp_name{};     // the temporary data file while it exists
  std::string replace_name{};  // the file that the finished build replaces
  bool temp_exists = false;
  bool write_failed = false;  // a write, seek or position failed on the data file
  bool read_failed = false;   // a read or seek failed on the scratch file
};

// Runs all of pass 2 for `menu_root` and `header`. On any failure prints a
// message naming the file and stops the run with exit code 1; a stop while
// the temporary file exists removes it (through the run's cleanup hook).
void build_data_file(data_build& build, const header_values& header, menu_node* menu_root);
// Writes the entry block of the menu that starts with `first`, then those of
// its submenus.
void write_entry_blocks(data_build& build, menu_node* first);
// Writes the descriptions and submit texts of the menu, then of its submenus.
void write_menu_texts(data_build& build, menu_node* first);
// Copies one text, with its NUL, from the scratch file to the data file.
void copy_scratch_text(data_build& build, uint32_t scratch_position);

// Closes and deletes the temporary data file of a pass 2 in progress, if any.
void discard_data_file(data_build& build);

}  // namespace dreskal
