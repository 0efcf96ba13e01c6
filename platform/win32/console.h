// The Windows console backend of the machine (platform.h). The screen sits
// at the centre of a console window of at least 80 x 25.
#pragma once

#include "platform/platform.h"

// The machine of the program's console, at its start: the screen comes up
// with the first drawing or keyboard call, so that messages before it go
// to the plain console. Null when there is no memory for it. The record
// lives until the process ends; the first one made installs the control
// and exit handlers that give the console back.
machine* new_console_machine();
