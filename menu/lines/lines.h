// menu/lines is the menu given as lines on the console, for a terminal that
// cannot place its cursor and for those who ask for it (a screen reader, a
// braille display, an editor's shell buffer). It shows the same menus, asks
// the same questions under the same rules and writes the same batch files
// as the screen, through the layers below it (tests/layers.txt holds the
// order); it draws nothing on the screen.
//
// What it writes are whole lines, each ended, never an escape sequence, and
// nothing is written twice over: the screen title, then each menu as its
// title, its entries numbered from 1 and a line that says what to type.
// The user answers with a line:
//
//   a number            chooses that entry (opens its submenu, or asks the
//                       questions of its commands and ends for them to run)
//   the first letters   chooses the one entry whose title begins so
//   ?number, ?          the description of that entry, of the last one named
//                       (as one paragraph: its lines joined, its blank runs
//                       as one blank)
//   0 or an empty line  back from a submenu to the main menu
//   q or Escape         leaves (exit code 1, as Escape on the screen)
//
// A question is its text on a line of its own; the answer is the next line
// typed (Escape gives the question up, and the command with it; Up answers
// with the last answer to the same question, as on the screen).
#pragma once

#include "menu/submit/submission.h"

namespace talvern {

// The menu as lines: the main menu and, with a start number, its entry
// chosen, then one line of the user's at a time, until a command is written
// (exit code 0), the user leaves (1) or the input ends (1). The caller has
// read the data file's header; the menus are made here.
[[noreturn]] void start_menu_lines(submission* submit);

// What one typed line asks for in the active menu.
enum class line_request_kind {
  none,         // an empty line in the main menu, or "0" there
  choose,       // entry `index`
  describe,     // the description of entry `index`
  back,         // back to the main menu
  leave,        // q or Escape
  no_such,      // a number the menu does not have
  no_match,     // letters that begin no title
  several,      // letters that begin more than one title
};
struct line_request {
  line_request_kind kind;
  int index;  // choose, describe: the entry (0-based); no_such: the number typed
};
// Reads a typed line against the menu; `level` 2 for a submenu,
// `highlighted` the entry that a "?" alone describes.
line_request read_line_request(const menu_record* menu, int level, int highlighted,
                               const char* line);

}  // namespace talvern
