// Diagnostics of the menu compiler: warnings, counted errors and fatal errors.
//
// Warnings are plain console output (`console_printf`, driver.h) and change
// nothing. A counted error prints its own message, then calls `count_error`,
// which stops the run at the fifth. A fatal error prints its message and calls
// `abort_run(1)`, or calls `fatal_invalid` / `out_of_memory`.
#pragma once

#include <cstdint>

#include "prep/driver/driver.h"

// The counted error that stops the run (the fifth, not the sixth).
constexpr int ERROR_LIMIT = 5;

// Number of counted errors so far in this run.
extern int16_t error_count;

// Adds one to `error_count`; at `ERROR_LIMIT` prints "\nToo many fatal errors!"
// and "\n%s file unchanged." with `object_name` and stops with exit code 1.
void count_error();

// Prints "\nerror: %s invalid at line %d" and stops with exit code 1.
[[noreturn]] void fatal_invalid(const char* name, int line);

// Prints "\nerror: Insufficient memory -- fatal error\n" and stops with exit code 1.
[[noreturn]] void out_of_memory();

// Closes the scratch file if open, deletes "TALVERN.$$$" in the current
// directory (and any half-written data file of pass 2), and ends the run
// with the exit code.
[[noreturn]] void abort_run(int exit_code);

// Warning output: the same as `console_printf`, for messages that change nothing.
void print_warning(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Puts `error_count` back to 0.
void reset_diagnostics_state();
