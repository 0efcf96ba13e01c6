// The menu compiler's program entry.
#include <cstdio>

#include "common/program_words.h"
#include "platform/files.h"
#include "prep/driver/driver.h"

namespace {

// --help and --version are answered before the compiler's own run; every
// other word keeps its meaning (-? still prints the usage text, exit code 1).
const char USAGE[] =
    "Usage: dreskal [source] [-O object] [-x] [-j]\n"
    "Compiles the menu source (default TALVERN.TXT) into the menu data file\n"
    "(default TALVERN.DAT) that talvern shows.\n"
    "\n"
    "  -O object   the data file to write\n"
    "  -x          expert mode: the menu closes its submenus without animation\n"
    "  -j          wrap the descriptions without justifying them\n"
    "  -?          the usage text of the compiler\n"
    "  --quiet     show only the warnings, the errors and the final size line\n"
    "  --check     every message and the exit code of a build, but no file written\n"
    "  --diagnostics=gnu  messages as FILE:LINE:COLUMN: error: TEXT on standard\n"
    "              error, with notes and the extra warnings\n"
    "  --extra-warnings[=posix|=cmd]  questions without text, answers never asked\n"
    "              or not safely quoted (for this host's shell or the one named)\n"
    "\n"
    "Usage: dreskal --decompile DATA [-o SOURCE]\n"
    "Writes a source that compiles into DATA again, byte for byte, to SOURCE or\n"
    "standard output; its second line names the switches (-x, -j) to use.\n"
    "\n"
    "  --help, --version\n"
    "\n"
    "Exit code 0 when the data file was written, 1 otherwise; --check gives 2\n"
    "for a source with counted errors that a build would still write.\n"
    "See dreskal(1) and talvern(5).\n";

}  // namespace

int main(int argc, char** argv) {
  // No file opened later takes the number of a closed standard file.
  open_missing_standard_files();
  if (datafile::answer_help_or_version(argc, argv, "dreskal", USAGE)) return 0;
  if (dreskal::is_decompile_command(argc, argv)) return dreskal::run_decompile(argc, argv);
  int code = dreskal::dreskal_main(argc, argv);
  // The messages end without a line break; on a terminal the shell's prompt
  // should still start on a line of its own. Redirected output stays as is.
  if (dreskal::console_line_unfinished() && is_terminal(stdout)) std::fputc('\n', stdout);
  return code;
}
