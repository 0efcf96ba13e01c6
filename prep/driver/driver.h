// The menu compiler's driver: command line, files and the order of the passes.
//
// The whole run is callable in-process through `dreskal_run`. Every stop
// (usage, fatal errors, the fifth counted error) returns to it through
// `exit_run`, which longjmps back; so code on a path that can stop keeps no
// locals with non-trivial destructors, and all program state lives in
// module-level variables that `dreskal_run` resets at its start.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <string>

// Name of the menu source file (default "TALVERN.TXT"), used unchanged.
// Any length, paths included.
extern std::string source_name;
// Name of the menu data file to build (default "TALVERN.DAT"), used unchanged.
extern std::string object_name;
// Set by -X; pass 2 stores it in the menu data file.
extern bool expert_mode;
// Set by -J; text blocks are then wrapped but not justified.
extern bool no_justify;

// The menu source file, open for reading from the end of the command line
// to the end of the run (read only by the lexer).
extern FILE* source_file;
// The scratch file, created empty in the current directory, read and written.
extern FILE* scratch_file;
// The scratch file's fixed name.
constexpr const char SCRATCH_NAME[] = "TALVERN.$$$";

// The banner printed first by every run; it ends with a blank, no line break.
constexpr const char BANNER[] = "TALVERN Preprocessor Version 6.31 12-04-86 ";

// ---------------------------------------------------------------------------
// Console output. Every message of the compiler goes through these; each
// "\n" is written as one line feed. Tests capture the output in a string.

// Writes `length` bytes unchanged.
void console_write(const char* bytes, size_t length);
// Writes a NUL-terminated text unchanged.
void console_text(const char* text);
// printf-style formatted output.
void console_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void console_vprintf(const char* format, va_list args);
// True when the last message written did not end its line.
bool console_line_unfinished();
// While `capture` is not null, output is appended to it instead of going to
// standard output.
void set_console_capture(std::string* capture);

// ---------------------------------------------------------------------------
// The run.

// Runs the whole compiler on the given argument words (argv[0] is the program
// name and is skipped), after resetting all compiler state. Returns the exit
// code: 0 when the menu data file was written, 1 otherwise. The current
// directory receives the scratch file.
int dreskal_run(int argc, char** argv);

// Reads the command line: sets the names and modes, creates the scratch file,
// opens the source file and prints the three settings lines. Stops the run on
// every failure. `words` and `count` exclude the program name.
void parse_command_line(int count, char** words);

// Prints the usage text (ten literals).
void print_usage();

// Ends the run at once with the exit code: returns to the `dreskal_run` (or
// `run_guarded`) in progress. Closes the source file; does not delete the
// scratch file (use `abort_run` for that).
[[noreturn]] void exit_run(int exit_code);

// Runs `body` so that a stop inside it returns here: gives the stop's exit
// code, or -1 when `body` returned normally. For tests of single modules.
int run_guarded(void (*body)());

// Puts the driver state back to its start values (closes open files).
void reset_driver_state();
