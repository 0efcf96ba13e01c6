// prep/driver: the top of the menu compiler: the command line, the files, the
// order of the passes and the record of one whole run: the compiler's top
// layer (tests/layers.txt holds the order of the layers). Nothing includes
// the driver but the program entry (main.cpp) and code that runs the
// compiler.
//
// `dreskal::dreskal_main` runs the whole compiler in-process. All state of a
// run lives in one `compile_run` record on the caller's side; every stop
// (usage, fatal errors, the fifth counted error) longjmps back to the guard
// inside `dreskal_main`, whose frame and the record's both outlive the jump.
// So code on a path that can stop keeps no locals with non-trivial
// destructors.
#pragma once

#include "prep/layout/pass2.h"
#include "prep/core/run_state.h"
#include "prep/header/header.h"
#include "prep/parse/lexer.h"
#include "prep/parse/menu_tree.h"

namespace dreskal {

// The banner printed first by every run; it ends with a blank, no line break.
constexpr const char BANNER[] = "TALVERN Preprocessor Version 6.31 12-04-86 ";

// The word of the command line that makes the console quiet (only the
// warnings, the errors and the final size line are written).
constexpr const char QUIET_WORD[] = "--quiet";
// The environment variable through which the launcher hands over the menu
// source it checked: the number of a descriptor the compiler inherits, read
// in place of the default source TALVERN.TXT.
constexpr const char SOURCE_HANDLE_VARIABLE[] = "TALVERN_SOURCE_FD";
// The word that makes a run write no file at all: every message and the exit
// code of a normal run, without the scratch file and the data file.
constexpr const char CHECK_WORD[] = "--check";
// The word that puts the messages in the form editors read, on standard
// error: "FILE:LINE:COLUMN: warning: TEXT".
constexpr const char GNU_DIAGNOSTICS_WORD[] = "--diagnostics=gnu";
// The word that adds the warnings beyond those of a plain run (a question
// without text, an answer that cannot be quoted safely), for the batch files
// of the host the compiler runs on; EXTRA_WARNINGS_WORD "=posix" or "=cmd"
// names the interpreter whose quoting is checked. --diagnostics=gnu implies
// it.
constexpr const char EXTRA_WARNINGS_WORD[] = "--extra-warnings";
// The word that turns a data file back into a menu source (also as
// --decompile=FILE); -o FILE names the source to write, standard output
// otherwise.
constexpr const char DECOMPILE_WORD[] = "--decompile";

// The long options of the command line, for the message about one that is
// unknown: the nearest of them is named, and they are listed after the
// usage text.
constexpr const char* LONG_OPTIONS[] = {QUIET_WORD,          CHECK_WORD,     GNU_DIAGNOSTICS_WORD,
                                        EXTRA_WARNINGS_WORD, DECOMPILE_WORD, "--watch",
                                        "--help",            "--version"};
// The line that lists them.
constexpr const char LONG_OPTIONS_LINE[] =
    "\n\nLong options: --quiet, --check, --diagnostics=gnu, --extra-warnings, --decompile DATA,"
    " --watch, --help, --version";

// The exit code of a --check run whose source had counted errors although a
// build would still have written the data file (a stop gives 1, as always).
constexpr int CHECK_ERRORS_EXIT = 2;

// Everything one compiler run works on: the shared run state (options,
// files, counters, console, error exit), the lexer state, the header values,
// the menu tree and the state of pass 2. Its parts point at `run`, so a
// record is never copied; `start_compile_run` makes it ready for a run.
struct compile_run {
  run_state run;
  lex_state lex{&run};
  header_values header;
  menu_tree tree;
  data_build build{&run};
};

// Puts every part of `record` back to its start values, closing its files and
// freeing its menu tree; only where the console goes (`run.console.capture`)
// is kept.
void start_compile_run(compile_run& record);

// Closes whatever `record` still holds open and frees its menu tree.
void end_compile_run(compile_run& record);

// Runs the whole compiler on the given argument words (argv[0] is the program
// name and is skipped) with the console on standard output; the word
// --quiet, wherever it stands, makes the console quiet; --check,
// --extra-warnings (also =posix, =cmd) and --diagnostics=gnu are taken out
// the same way. Returns the exit
// code: 0 when the menu data file was written, 1 otherwise; with --check,
// 2 (CHECK_ERRORS_EXIT) instead of 0 when counted errors were reported. The current
// directory receives the scratch file. Nothing of one run is seen by the next.
int dreskal_main(int argc, char** argv);

// The same in the caller's record, which `dreskal_main` starts afresh (its
// console capture kept); afterwards the record still holds the run's
// counters, header values and menu tree until `end_compile_run` or the next
// run.
int dreskal_main(compile_run& record, int argc, char** argv);

// True when the command line asks for a decompilation (--decompile).
bool is_decompile_command(int argc, char** argv);
// dreskal --decompile DATA [-o SOURCE]: the source of the data file to
// standard output (or SOURCE), its warnings and errors on standard error.
// Exit code 0 when the source was written, 1 for a damaged data file or
// a file that cannot be read or written.
int run_decompile(int argc, char** argv);

// True when the last message of the last `dreskal_main(argc, argv)` did not
// end its line.
bool console_line_unfinished();

// Reads the command line: sets the names and modes, creates the scratch file,
// opens the source file and prints the three settings lines. Stops the run on
// every failure. `words` and `count` exclude the program name.
void parse_command_line(run_state& run, int count, char** words);

// Prints the usage text (ten literals).
void print_usage(run_state& run);

}  // namespace dreskal
