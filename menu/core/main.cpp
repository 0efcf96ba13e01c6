#include <cstdio>
#include <cstring>

#include "common/program_words.h"
#include "platform/files.h"
#include "menu/core/startup.h"
#include "platform/picture_machine.h"
#ifdef _WIN32
#include "platform/win32/console.h"
#else
#include "platform/terminal/terminal.h"
#endif

namespace {

// --help and --version are answered before the menu starts; every other
// word goes to the menu's own command line.
const char USAGE[] =
    "Usage: talvern [number] [-1|-2] [-x|-s] [-b] [--lines] [--cursor-on-bar]\n"
    "               [--no-mouse] [--picture=FILE]\n"
    "Shows the menu of the TALVERN.DAT in the current directory or, without\n"
    "one there, in the first directory of PATH that holds one.\n"
    "\n"
    "  number   opens that main-menu entry at once (1 to 11)\n"
    "  -1, -2   write the chosen commands into MENUSUB1.BAT (default) or MENUSUB2.BAT\n"
    "  -x, -s   expert mode (submenus close without animation) on or off\n"
    "  -b       monochrome colours\n"
    "  --picture=FILE   draws the screen into FILE, not on the terminal (SVG for\n"
    "                   a name ending in .svg, else UTF-8 text)\n"
    "  --lines  the menu as numbered lines and plain questions (TALVERN_LINES=1)\n"
    "  --cursor-on-bar  the cursor on the highlighted entry (TALVERN_CURSOR_ON_BAR=1)\n"
    "  --no-mouse       no mouse reports (TALVERN_NO_MOUSE=1)\n"
    "  --help, --version\n"
    "\n"
    "Exit code 0 after a choice (run the batch file), 1 after Escape or an error.\n"
    "Usually started through talvern-run, which runs the chosen commands.\n"
    "See talvern(1) and talvern(5).\n";

const char PICTURE_SWITCH[] = "--picture=";

// Takes --picture=FILE out of the command line: the file's name, or null
// when the switch is not there (the last one counts).
const char* take_picture_switch(int* argc, char** argv) {
  const char* path = nullptr;
  int kept = 1;
  for (int i = 1; i < *argc; ++i) {
    if (std::strncmp(argv[i], PICTURE_SWITCH, sizeof PICTURE_SWITCH - 1) == 0)
      path = argv[i] + sizeof PICTURE_SWITCH - 1;
    else
      argv[kept++] = argv[i];
  }
  argv[kept] = nullptr;
  *argc = kept;
  return path;
}

}  // namespace

int main(int argc, char** argv) {
  // No file opened later takes the number of a closed standard file.
  open_missing_standard_files();
  if (datafile::answer_help_or_version(argc, argv, "talvern", USAGE)) return 0;
  // The machine the menu runs on: the Windows console, or the terminal.
#ifdef _WIN32
  machine* host = new_console_machine();
#else
  machine* host = new_terminal_machine();
#endif
  if (!host) {
    std::fputs("\nOut of memory\n", stdout);
    return 1;
  }
  const char* picture = take_picture_switch(&argc, argv);
  if (picture) {
    if (!*picture) {
      std::fputs("talvern: --picture= needs a file name\n", stderr);
      return 1;
    }
    host = new_picture_machine(*host, picture, picture_form_of(picture));
    if (!host) {
      std::fputs("\nOut of memory\n", stdout);
      return 1;
    }
  }
  return talvern::talvern_main(*host, argc, argv);
}
