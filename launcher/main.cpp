// talvern-run: the menu cycle on a POSIX host (see cycle.h and
// talvern-run(1)).
#include "launcher/cycle.h"
#include "platform/files.h"

int main(int argc, char** argv) {
  open_missing_standard_files();
  return launcher::run_launcher(argc, argv);
}
