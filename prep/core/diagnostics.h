// Diagnostics of the menu compiler: warnings, counted errors and fatal errors.
//
// Warnings are plain console output (`console_printf`, run_state.h) and change
// nothing. A counted error prints its own message, then calls `count_error`,
// which stops the run at the fifth. A fatal error prints its message and calls
// `abort_run(run, 1)`, or calls `fatal_invalid` / `out_of_memory`.
#pragma once

#include "prep/core/run_state.h"

namespace dreskal {

// The counted error that stops the run (the fifth, not the sixth).
constexpr int ERROR_LIMIT = 5;

// Adds one to `error_count`; at `ERROR_LIMIT` prints "\nToo many fatal errors!"
// and "\n%s file unchanged." with `object_name` and stops with exit code 1.
void count_error(run_state& run);

// Prints "\n%s file unchanged." with `object_name` and stops with exit code
// 1: the end of every failure that leaves the old data file as it was.
[[noreturn]] void stop_unchanged(run_state& run);

// Prints "\nerror: %s invalid at line %d" and stops with exit code 1.
[[noreturn]] void fatal_invalid(run_state& run, const char* name, long line);

// Prints "\nerror: Insufficient memory -- fatal error\n" and stops with exit code 1.
[[noreturn]] void out_of_memory(run_state& run);

}  // namespace dreskal
