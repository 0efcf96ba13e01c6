// Counted errors and fatal stops.
#include "prep/core/diagnostics.h"

namespace dreskal {

void count_error(run_state& run) {
  run.error_count = static_cast<int16_t>(run.error_count + 1);
  if (run.error_count < ERROR_LIMIT) return;
  console_text(run, "\nToo many fatal errors!");
  stop_unchanged(run);
}

void stop_unchanged(run_state& run) {
  console_shown(run, "\n%s file unchanged.", run.object_name);
  abort_run(run, 1);
}

void fatal_invalid(run_state& run, const char* name, long line) {
  console_printf(run, "\nerror: %s invalid at line %ld", name, line);
  abort_run(run, 1);
}

void out_of_memory(run_state& run) {
  console_text(run, "\nerror: Insufficient memory -- fatal error\n");
  abort_run(run, 1);
}

}  // namespace dreskal
