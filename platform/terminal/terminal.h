// The terminal backend of the machine (platform.h), over the terminal
// description of the curses library. The screen sits centred in a terminal
// larger than 80 x 25; a terminal smaller than 80 x 24 is refused with a
// message and exit code 1.
#pragma once

#include "platform/platform.h"

// The machine of the terminal on the standard input and output, at its
// start: the full screen comes up with the first drawing or keyboard call,
// so that messages before it go to a plain console. Null when there is no
// memory for it. The record lives until the process ends; the first one
// made installs the signal and exit handlers that give the terminal back.
machine* new_terminal_machine();
