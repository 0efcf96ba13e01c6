// prep/core: what every part of one compiler run shares, and nothing else:
// the run's options, its two files, the line and pass counters, the counted
// errors, the console its messages go to, and the error exit that ends the
// run from any depth. It is the compiler's lowest layer: every other one
// includes it, and it includes no compiler header (tests/layers.txt holds
// the order of the layers).
//
// One `run_state` exists per run; the driver makes it (inside its
// `compile_run`) and every function below it receives it, directly or
// through the lexer state. Nothing here lives at file scope.
#pragma once

#include <csetjmp>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <type_traits>

#include "common/answer_quoting.h"

namespace dreskal {

// The scratch file's name in messages. The scratch file itself has no name:
// it is a file of the run alone (see `scratch_file`), and a file of this name
// in the current directory is left alone unless it is the run's own scratch
// file.
constexpr const char SCRATCH_NAME[] = "TALVERN.$$$";

// A place in the menu source file: a line and a column, both counted from 1
// (a tab reaches the next multiple of 8, a character in UTF-8 counts one).
// Line 0 stands for the source file as a whole, line -1 for the command
// line.
struct source_place {
  long line = 0;
  long column = 0;
};

// Where a run's messages go instead of standard output: `append` is called
// with `target` and each piece of output.
struct console_capture {
  void (*append)(void* target, const char* bytes, size_t length) = nullptr;
  void* target = nullptr;
};

// Where the messages of a run go.
struct console_state {
  // While `capture.append` is not null, output goes there instead of to
  // standard output.
  console_capture capture;
  // True when the last message written did not end its line.
  bool line_open = false;
  // --quiet: the progress of the run (banner, settings lines, pass banners,
  // progress dots) is left out; warnings, errors and the final size line
  // are written as always, except that the line break that opens the first
  // of them is left out, so that the output starts with a message.
  bool quiet = false;
  // True once anything has been written in this run.
  bool written = false;
  // --diagnostics=gnu: every warning and error goes to standard error as
  // "FILE:LINE:COLUMN: warning: TEXT" (or "error:", "note:"), and the
  // progress of the run is left out as with `quiet`.
  bool gnu = false;
  // Nothing at all is written (trial formatting of texts by the decompiler).
  bool silent = false;
};

// The scratch texts of a run that writes no files (--check): kept in a
// buffer of its own, in the order and at the positions the scratch file
// would give them.
struct scratch_memory {
  unsigned char* bytes = nullptr;  // malloc'd; `length` bytes in use
  size_t length = 0;
  size_t room = 0;
};

// The way out of a run. `exit_run` longjmps to `target`, which lies in the
// frame of `run_guarded`; the frames it leaves hold no object with a
// destructor. Before the jump `abort_run` calls `cleanup` (when set) with
// `cleanup_data`, so that the layer that owns a half-done file can remove it.
struct error_exit {
  std::jmp_buf* target = nullptr;
  int exit_code = 0;
  void (*cleanup)(void* data) = nullptr;
  void* cleanup_data = nullptr;
};

struct run_state {
  // Options, set by the command line. The names are the words of the
  // command line themselves (or these defaults), which outlive the run.
  const char* source_name = "TALVERN.TXT";  // menu source file, used unchanged
  const char* object_name = "TALVERN.DAT";  // menu data file to build, used unchanged
  bool expert_mode = false;                 // -X; pass 2 stores it in the data file
  bool no_justify = false;                  // -J; text blocks are wrapped but not justified
  // --check: every message and the exit code of a run, and no file written:
  // no scratch file (its texts stay in `scratch_in_memory`), no data file.
  bool check_only = false;
  scratch_memory scratch_in_memory;
  // --extra-warnings (and --diagnostics=gnu): the warnings that the plain
  // run does not print: a question without text, an answer that cannot be
  // quoted safely in the batch files of `answer_dialect` (the host's
  // interpreter, or the one named: --extra-warnings=posix or =cmd), an
  // answer that no question gives, a question that leaves no room for its
  // answer, a submit block that the end of the file closes.
  bool extra_warnings = false;
  quoting::shell_dialect answer_dialect = quoting::HOST_DIALECT;

  // The menu source file, open for reading from the end of the command line
  // to the end of the run (read only by the lexer).
  FILE* source_file = nullptr;
  // The scratch file, read and written: created empty in the current
  // directory without a name, so that no other process can open, replace or
  // share it, and it goes with the run however the run ends.
  FILE* scratch_file = nullptr;
  // The bytes written to the scratch file so far: the position of the next
  // text (the scratch file is only ever appended to while it is written).
  uint32_t scratch_length = 0;
  bool scratch_failed = false;  // a write to the scratch file has failed

  int16_t pass_number = 0;  // 1 during pass 1, 2 during pass 2
  long line_number = 0;     // source line being read (pass 2: write count)
  int16_t error_count = 0;  // counted errors so far in this run
  // Where the current token of the lexer begins: the place that a message
  // about it names in the editors' form (--diagnostics=gnu).
  source_place token_place = {};

  console_state console;
  error_exit stop;
};

// ---------------------------------------------------------------------------
// Console output. Every message of the compiler goes through these; each
// "\n" is written as one line feed.

// Writes `length` bytes unchanged.
void console_write(run_state& run, const char* bytes, size_t length);
// Writes a NUL-terminated text unchanged.
void console_text(run_state& run, const char* text);
// printf-style formatted output.
void console_printf(run_state& run, const char* format, ...) __attribute__((format(printf, 2, 3)));

// The visible form of a name or text for a message (common/visible_text.h),
// in memory of its own: `text` is "" when there is no memory for it.
// `free_shown` gives the memory back; nothing else does, so the form is
// given back before a stop.
struct shown_text {
  const char* text = "";
  char* own = nullptr;  // the memory of `text`, or null
};
shown_text shown_form(const char* bytes);
shown_text shown_form(const char* bytes, size_t length);
void free_shown(shown_text& shown);

// `format` with its one "%s" the visible form of `name`: console_printf
// with the form made and given back around it.
void console_shown(run_state& run, const char* format, const char* name);

// The same for the progress of the run (banner, settings lines, pass
// banners): written only when the console is not quiet.
void progress_text(run_state& run, const char* text);
void progress_printf(run_state& run, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Adds one to `line_number` and prints "." or, on every 50th, "\n[%d]" with
// `pass_number` (neither when the console is quiet).
void progress_tick(run_state& run);

// Appends the text and its NUL to the scratch file (to `scratch_in_memory`
// in a run that writes no files); returns its position. A failed write sets
// `scratch_failed`.
uint32_t put_scratch_text(run_state& run, const char* text);
// True when a write to the scratch file has failed in this run.
bool scratch_write_failed(const run_state& run);

// Closes the source and the scratch file, if open, and frees the scratch
// texts kept in memory.
void close_run_files(run_state& run);

// Closes the scratch file, if open. Should it have been given the name
// "TALVERN.$$$" in the current directory, that name is deleted; a file of
// that name that is not this run's scratch file is left as it is.
void close_scratch_file(run_state& run);

// ---------------------------------------------------------------------------
// The error exit.

// Ends the run at once with the exit code: returns to the `run_guarded` in
// progress (or ends the process when there is none). Closes the source file;
// does not delete the scratch file (use `abort_run` for that).
[[noreturn]] void exit_run(run_state& run, int exit_code);

// Closes the scratch file if open (`close_scratch_file`), runs the cleanup
// hook (which removes a half-written data file of pass 2) and ends the run
// with the exit code.
[[noreturn]] void abort_run(run_state& run, int exit_code);

// Runs `body(data)` so that a stop inside it returns here: gives the stop's
// exit code, or -1 when `body` returned normally. Guards nest.
int run_guarded(run_state& run, void (*body)(void* data), void* data);

// The same for any callable (a lambda capturing what the body needs).
template <class Body>
int run_guarded(run_state& run, Body&& body) {
  using body_type = std::remove_reference_t<Body>;
  return run_guarded(run, [](void* data) { (*static_cast<body_type*>(data))(); }, &body);
}

}  // namespace dreskal
