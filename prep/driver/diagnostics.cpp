// Counted errors, fatal stops and the common way out of a run.
#include "prep/driver/diagnostics.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "prep/build/data_builder.h"

int16_t error_count = 0;

void count_error() {
  error_count = static_cast<int16_t>(error_count + 1);
  if (error_count < ERROR_LIMIT) return;
  console_text("\nToo many fatal errors!");
  console_printf("\n%s file unchanged.", object_name.c_str());
  abort_run(1);
}

void fatal_invalid(const char* name, int line) {
  console_printf("\nerror: %s invalid at line %d", name, line);
  abort_run(1);
}

void out_of_memory() {
  console_text("\nerror: Insufficient memory -- fatal error\n");
  abort_run(1);
}

void abort_run(int exit_code) {
  if (scratch_file != nullptr) {
    std::fclose(scratch_file);
    scratch_file = nullptr;
  }
  // Whether or not this run created it; a missing file is no error.
  std::remove(SCRATCH_NAME);
  // A half-written data file of pass 2 never replaces the old one.
  discard_data_file();
  exit_run(exit_code);
}

void print_warning(const char* format, ...) {
  va_list args;
  va_start(args, format);
  console_vprintf(format, args);
  va_end(args);
}

void reset_diagnostics_state() { error_count = 0; }
