// The menu cycle: the menu place opened once and judged on what was opened,
// its settings, the automatic compile, talvern started with the checked
// data file handed over, the batch file it wrote read and its commands run,
// the terminal given back however talvern ended, and the private working
// directory removed at the end.
#pragma once

namespace launcher {

// The whole program; returns its exit code.
int run_launcher(int argc, char** argv);

}  // namespace launcher
