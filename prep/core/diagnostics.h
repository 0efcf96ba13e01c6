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

// What a message is, in the editors' form of the messages.
enum diagnostic_kind { DIAGNOSTIC_WARNING, DIAGNOSTIC_ERROR, DIAGNOSTIC_NOTE };

// The place of a message that has none in the source file: the command
// line (shown as "dreskal:").
constexpr source_place COMMAND_LINE_PLACE = {-1, 0};
// The source file as a whole (shown as "FILE:").
constexpr source_place WHOLE_FILE_PLACE = {0, 0};

// Prints a message. Normally the text formatted from `format` goes to the
// console exactly as it stands. With --diagnostics=gnu it goes to standard
// error instead as "FILE:LINE:COLUMN: warning: TEXT" ("error:", "note:"),
// with FILE the source name, the line and column of `place` ("FILE:" alone
// for line 0, "dreskal:" for line -1), and TEXT the message without its
// line breaks at either end and without its line number ("at line 7",
// ", line 7", "in Line 7", "Line 7, "); a line break inside it becomes a
// blank, and control bytes are shown in their visible form.
void report(run_state& run, diagnostic_kind kind, source_place place, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
// The same at the current token of the lexer (`token_place`).
void report_here(run_state& run, diagnostic_kind kind, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
// A note that only the editors' form has ("FILE:LINE:COLUMN: note: TEXT");
// nothing is printed otherwise.
void report_note(run_state& run, source_place place, const char* text);
// The same with the text formatted from `format`.
void report_notef(run_state& run, source_place place, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// The note after a message about a block that was never closed.
constexpr const char BLOCK_BEGAN_NOTE[] = "the block began here";
// The note after a message about a string whose closing quote is missing.
constexpr const char STRING_BEGAN_NOTE[] = "the string began here";

// The name of `names` nearest to `word` (the fewest characters to change,
// put in or take out; case counts for nothing), or null when even that one would change more than a
// third of its characters: what a message about a mistyped name suggests.
const char* closest_name(const char* word, const char* const* names, size_t count);

// Adds one to `error_count`; at `ERROR_LIMIT` prints "\nToo many fatal errors!"
// and "\n%s file unchanged." with `object_name` and stops with exit code 1.
void count_error(run_state& run);

// Prints "\n%s file unchanged." with `object_name` and stops with exit code
// 1: the end of every failure that leaves the old data file as it was.
[[noreturn]] void stop_unchanged(run_state& run);

// Prints "\nerror: %s invalid at line %d" and stops with exit code 1.
[[noreturn]] void fatal_invalid(run_state& run, const char* name, long line);
// Prints the same message and returns, so that notes can follow it before
// the stop (`abort_run` with exit code 1).
void report_invalid(run_state& run, const char* name, long line);

// Prints "\nerror: Insufficient memory -- fatal error\n" and stops with exit code 1.
[[noreturn]] void out_of_memory(run_state& run);

}  // namespace dreskal
