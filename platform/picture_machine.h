// A machine that makes a picture of the menu instead of showing it: the
// program draws into its cells as on any machine, and the first time it
// waits for a key (the screen then stands complete, its idle work done) the
// picture of the cells goes into a file (picture.h) and the program ends
// with exit code 0. No terminal is used for it. The clock, the date, the
// locale, memory, the environment, console messages and the exit
// are the host machine's, so that the picture shows what that machine's
// screen would. What the menu would run is never run for a picture
// (platform_picture_only): no batch file is made, changed or removed; a
// command entry chosen by the start number shows its first question, or
// with none the menu with the bar on that entry.
#pragma once

#include "platform/platform.h"

enum class picture_form { TEXT, SVG };

// The form a file name asks for: SVG for a name ending in ".svg" (in any
// case), text for every other.
picture_form picture_form_of(const char* path);

// The picture machine over `host`, writing into `path` (which must outlive
// it). Null when there is no memory for it.
machine* new_picture_machine(machine& host, const char* path, picture_form form);

// Frees a picture machine that has not ended the program (for the tests).
void free_picture_machine(machine* m);
