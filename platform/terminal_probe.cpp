// Asks the terminal description how many colours the terminal has, without
// starting curses (kept apart: the terminal description header defines
// macros with short names).
#include <unistd.h>

#define NCURSES_WIDECHAR 1
#include <ncursesw/curses.h>
#include <ncursesw/term.h>

#include "platform/terminal_probe.h"

int terminal_colour_count() {
  int error = 0;
  TERMINAL* before = cur_term;
  if (setupterm(nullptr, STDOUT_FILENO, &error) != OK) return -1;
  int colours = tigetnum(const_cast<char*>("colors"));
  TERMINAL* probe = set_curterm(before);
  if (probe && probe != before) del_curterm(probe);
  return colours;
}
