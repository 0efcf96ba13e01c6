// The menu compiler's program entry.
#include <unistd.h>

#include <cstdio>

#include "prep/driver/driver.h"

int main(int argc, char** argv) {
  int code = dreskal::run(argc, argv);
  // The messages end without a line break; on a terminal the shell's prompt
  // should still start on a line of its own. Redirected output stays as is.
  if (dreskal::console_line_unfinished() && isatty(STDOUT_FILENO)) std::fputc('\n', stdout);
  return code;
}
