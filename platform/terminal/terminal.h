// The terminal backend of the platform interface (platform.h), through
// ncursesw. The screen sits centred in a terminal larger than 80 x 25; a
// terminal smaller than 80 x 24 is refused with a message and exit code 1.
#pragma once

// Gives the terminal back if the full screen is up and puts the backend's
// state (cell buffer, cursor, shape, keys, Ctrl-Break state) back to its
// start values.
void reset_terminal_state();
