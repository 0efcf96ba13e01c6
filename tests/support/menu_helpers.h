// Small helpers of the menu program tests: the in-memory screen read with
// the program's 1-based rows and columns, runs of one byte, a typed
// character as a key, and the colour set the program draws in.
#pragma once

#include <cstdint>
#include <string>

#include "common/data_format.h"
#include "platform/platform.h"

// `count` characters (or their attributes) of the screen from a 1-based
// row and column.
std::string cells(int row, int column, int count);
std::string attributes(int row, int column, int count);

// `count` times the same byte; `count` blanks.
std::string same(int count, char byte);
std::string blanks(int count);

// The key of a typed character (no scan code).
bios_key key(char c);

// Makes `colours` the data file's colour set and the one the program draws
// in, as start-up does for a colour display.
void use_colours(const uint8_t (&colours)[datafile::ATTRIBUTE_COUNT]);
