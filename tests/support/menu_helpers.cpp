/*
 * Reads the screen of the shared machine `mem` and sets colours in the shared record `prog`, so
 * results depend on what the current test has run.
 */
#include "support/menu_helpers.h"

#include <cstring>

#include "platform/memory.h"
#include "support/menu_fixture.h"

using namespace datafile;

std::string cells(int row, int column, int count) {
  // The machine counts from 0: row 1, column 1 is its cell 0, 0.
  return mem_row_bytes(mem, row - 1, column - 1, count);
}

std::string attributes(int row, int column, int count) {
  return mem_row_attributes(mem, row - 1, column - 1, count);
}

std::string same(int count, char byte) { return std::string(static_cast<size_t>(count), byte); }

std::string blanks(int count) { return same(count, ' '); }

bios_key key(char c) { return bios_key{0, static_cast<uint8_t>(c)}; }

void use_colours(const uint8_t (&colours)[ATTRIBUTE_COUNT]) {
  // `colours` is a reference to an array, so sizeof gives all its bytes, not a pointer's size.
  std::memcpy(prog.settings.file_attributes, colours, sizeof colours);
  prog.settings.attribute_set = prog.settings.file_attributes;
}
