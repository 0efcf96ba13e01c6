// prep/layout: pass 2, which writes the menu data file from the menu tree
// (prep/parse), the header values (prep/header) and the scratch file. This
// layer includes only the layers below it; only the driver includes it
// (tests/layers.txt holds the order).
//
// The new data file is put together in memory (it holds at most 32,767
// bytes), written once under a temporary name in the directory of the file
// it replaces and renamed over that file only when it is complete, every
// write succeeded and it is within the size that the menu program accepts;
// any failure leaves the old data file as it was. A data file name that is
// something other than a regular file, a directory or a link to one of them
// is refused, and so is a link that another user planted in a shared sticky
// directory.
#pragma once

#include <csignal>
#include <cstdint>

#include "common/data_codec.h"
#include "platform/files.h"
#include "prep/core/run_state.h"
#include "prep/header/header.h"
#include "prep/parse/menu_tree.h"

namespace dreskal {

// The state of pass 2 in one run. `run` is the run it builds for.
struct data_build {
  run_state* run = nullptr;
  // The data file being put together: `image` holds its first bytes, up to
  // the largest size the menu program accepts; `out` writes into it and
  // counts every byte written, also those beyond that size, which are not
  // kept.
  uint8_t image[datafile::MAX_DATA_FILE_SIZE] = {};
  datafile::image_writer out{nullptr, 0, 0};
  // The whole scratch file, read once when pass 2 starts (memory of its
  // own, given back with the temporary data file).
  uint8_t* scratch = nullptr;
  uint32_t scratch_size = 0;
  int data_fd = -1;                      // the temporary data file while it is open
  char temp_name[FILE_PATH_SIZE] = {};   // the temporary data file while it exists
  // The file that the finished build replaces: the data file's name itself
  // or `followed_name`, the file its links lead to.
  const char* replace_name = nullptr;
  char followed_name[FILE_PATH_SIZE] = {};
  unsigned new_mode = 0600;    // the mode of the finished file
  // Whether the temporary file exists under `temp_name`; read by the
  // termination signals' handler.
  volatile std::sig_atomic_t temp_exists = 0;
  bool write_failed = false;  // a write of the data file failed
  bool read_failed = false;   // the scratch file could not be read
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

// For a termination signal's handler: deletes the temporary data file if it
// exists, using only calls that are safe in a signal handler.
void remove_temp_in_signal(const data_build& build);

}  // namespace dreskal
