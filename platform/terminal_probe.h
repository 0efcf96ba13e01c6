// The colour count of the terminal description ($TERM), or -1 when there is
// none; curses need not be started.
#pragma once

int terminal_colour_count();
