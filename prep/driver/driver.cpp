// The top of the menu compiler: banner, command line, files and the passes.
#include "prep/driver/driver.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/files.h"
#include "prep/core/diagnostics.h"
#include "prep/parse/menu_parser.h"

namespace dreskal {

namespace {

const char* const USAGE_LINES[] = {
    "\nThis program allows you to modify the data file used",
    "\nTALVERN.  It is run as:",
    "\n\n\tDRESKAL {source} {-O object} {-x} {-j}",
    "\n\nAll things in {}'s are optional.",
    "\nSource is the source text file.  Default is TALVERN.TXT",
    "\nObject is the destination file.  Default is TALVERN.DAT",
    "\nThe -X object puts the menu into expert (quick) mode.",
    "\nThe default -X mode is off.",
    "\nThe -J prevents the explanation text from being justified.",
    "\nThe default justify mode is on.",
};

// Whether the last message that `dreskal_main(argc, argv)` wrote to standard
// output left its line open. Standard output belongs to the process, not to a run:
// this is the one thing a run leaves behind, and no run reads it.
bool stdout_line_open = false;

// The run that a termination signal cleans up after, while `dreskal_main`
// is in progress; only `dreskal_main` (below) sets it.
compile_run* volatile signalled_record = nullptr;

// A termination signal during a run: the temporary data file goes (the
// scratch file has no name and goes with the process, and the old data file
// was never touched), then the process ends through the signal itself, so
// that its parent sees it (a shell shows 128 + the signal's number).
extern "C" void on_termination_signal(int signal_number) {
  compile_run* record = signalled_record;
  if (record != nullptr) remove_temp_in_signal(record->build);
  end_through_signal(signal_number);
}

// Prints the usage text and stops.
[[noreturn]] void usage_stop(run_state& run) {
  print_usage(run);
  abort_run(run, 1);
}

// The run itself: banner, command line, pass 1, pass 2.
void run_body(compile_run& record, int count, char** words) {
  run_state& run = record.run;
  progress_text(run, BANNER);
  parse_command_line(run, count, words);
  read_header(record.lex, record.header);
  record.tree.menu_root = parse_menu_block(record.lex, record.tree, menu_block::main);
  build_data_file(record.build, record.header, record.tree.menu_root);
}

// Whether `word` is --extra-warnings, alone or with the interpreter whose
// quoting is checked; sets the run's switch and interpreter.
bool take_extra_warnings(run_state& run, const char* word) {
  size_t length = std::strlen(EXTRA_WARNINGS_WORD);
  if (std::strncmp(word, EXTRA_WARNINGS_WORD, length) != 0) return false;
  const char* rest = word + length;
  if (*rest == 0) {
    run.answer_dialect = quoting::HOST_DIALECT;
  } else if (std::strcmp(rest, "=posix") == 0) {
    run.answer_dialect = quoting::shell_dialect::posix_sh;
  } else if (std::strcmp(rest, "=cmd") == 0) {
    run.answer_dialect = quoting::shell_dialect::windows_cmd;
  } else {
    return false;  // an unknown switch of the command line
  }
  run.extra_warnings = true;
  return true;
}

}  // namespace

void print_usage(run_state& run) {
  for (const char* line : USAGE_LINES) console_text(run, line);
}

void parse_command_line(run_state& run, int count, char** words) {
  run.source_name = "TALVERN.TXT";
  run.object_name = "TALVERN.DAT";
  run.expert_mode = false;
  bool object_pending = false;
  bool object_given = false;
  bool source_given = false;

  for (int i = 0; i < count; ++i) {
    const char* word = words[i];
    if (word == nullptr) continue;
    if (word[0] == '-' && word[1] == '-' && word[2] != 0) {
      // A long option: the ones this run takes were taken out before.
      shown_text shown = shown_form(word);
      const char* closest = closest_name(word, LONG_OPTIONS, std::size(LONG_OPTIONS));
      if (closest != nullptr)
        report(run, DIAGNOSTIC_ERROR, COMMAND_LINE_PLACE, "\nunknown option %s; did you mean %s?",
               shown.text, closest);
      else
        report(run, DIAGNOSTIC_ERROR, COMMAND_LINE_PLACE, "\nunknown option %s", shown.text);
      free_shown(shown);
      print_usage(run);
      console_text(run, LONG_OPTIONS_LINE);
      abort_run(run, 1);
    }
    if (word[0] == '-') {
      // Only the second character is looked at.
      char letter = word[1];
      switch (letter) {
        case '?': usage_stop(run);
        case 'O':
        case 'o':
          if (object_pending || object_given) {
            report(run, DIAGNOSTIC_ERROR, COMMAND_LINE_PLACE, "\nOnly one -O allowed");
            usage_stop(run);
          }
          object_pending = true;
          break;
        case 'X':
        case 'x':
          if (run.expert_mode)
            report(run, DIAGNOSTIC_WARNING, COMMAND_LINE_PLACE, "\nExpert mode set twice");
          run.expert_mode = true;
          break;
        case 'J':
        case 'j':
          if (run.no_justify)
            report(run, DIAGNOSTIC_WARNING, COMMAND_LINE_PLACE, "\nNo justify mode already set");
          run.no_justify = true;
          break;
        default:
          // Also a lone "-": the end of the word is the character shown.
          if (run.console.gnu) {
            shown_text shown = shown_form(&letter, 1);
            report(run, DIAGNOSTIC_ERROR, COMMAND_LINE_PLACE, "\nUnknown switch -%s", shown.text);
            free_shown(shown);
          } else {
            console_write(run, "\nUnknown switch -", 17);
            if (letter == 0) {
              console_write(run, &letter, 1);
            } else {
              shown_text shown = shown_form(&letter, 1);
              console_text(run, shown.text);
              free_shown(shown);
            }
          }
          usage_stop(run);
      }
      continue;
    }
    if (object_pending) {
      run.object_name = word;
      object_pending = false;
      object_given = true;
    } else if (source_given) {
      report(run, DIAGNOSTIC_ERROR, COMMAND_LINE_PLACE, "\nOnly one input file allowed");
      usage_stop(run);
    } else {
      run.source_name = word;
      source_given = true;
    }
  }
  if (object_pending) {
    report(run, DIAGNOSTIC_ERROR, COMMAND_LINE_PLACE, "\nMissing object file name");
    usage_stop(run);
  }

  // A run that writes no files keeps its scratch texts in memory.
  if (!run.check_only) run.scratch_file = create_scratch_file();
  if (!run.check_only && run.scratch_file == nullptr) {
    report(run, DIAGNOSTIC_ERROR, COMMAND_LINE_PLACE, "\nCan't create temporary file");
    exit_run(run, 1);
  }
  // The launcher hands over the source it checked (the default name
  // stands for it); no name is then opened.
  const char* handed = source_given ? nullptr : std::getenv(SOURCE_HANDLE_VARIABLE);
  source_kind opened = source_kind::missing;
  if (handed != nullptr) {
    int handle = file_inherited(handed, true);
    run.source_file = handle >= 0 ? fdopen(handle, "rb") : nullptr;
    if (run.source_file == nullptr && handle >= 0) file_close(handle);
    opened = run.source_file != nullptr ? source_kind::opened : source_kind::missing;
  } else {
    opened = open_source_file(run.source_name, run.source_file);
  }
  switch (opened) {
    case source_kind::opened: break;
    case source_kind::missing:
      {
        shown_text source = shown_form(run.source_name);
        report(run, DIAGNOSTIC_ERROR, COMMAND_LINE_PLACE, "\nNo source file - %s", source.text);
        free_shown(source);
      }
      abort_run(run, 1);
    case source_kind::not_regular:
      // A FIFO would hold the run until somebody writes to it, a device
      // (a link to /dev/zero) would feed it for ever.
      {
        shown_text source = shown_form(run.source_name);
        report(run, DIAGNOSTIC_ERROR, COMMAND_LINE_PLACE, "\nSource file %s is not a regular file",
               source.text);
        free_shown(source);
      }
      abort_run(run, 1);
  }
  shown_text source = shown_form(run.source_name);
  shown_text object = shown_form(run.object_name);
  progress_printf(run, "\nReading from %s; writing to %s", source.text, object.text);
  free_shown(source);
  free_shown(object);
  progress_printf(run, "\nExpert  mode: %s", run.expert_mode ? "ON" : "OFF");
  progress_printf(run, "\nJustify mode: %s", run.no_justify ? "OFF" : "ON");
}

void end_compile_run(compile_run& record) {
  discard_data_file(record.build);
  close_run_files(record.run);
  reset_menu_tree(record.tree);
}

void start_compile_run(compile_run& record) {
  end_compile_run(record);
  console_capture capture = record.run.console.capture;
  record.run = run_state{};
  record.run.console.capture = capture;
  record.lex = lex_state{&record.run};
  record.header = header_values{};
  record.build = data_build{&record.run};
}

int dreskal_main(compile_run& record, int argc, char** argv) {
  start_compile_run(record);
  // The word --quiet is the console's, not the compiler's command line
  // (where it would be an unknown switch): it is taken out wherever it
  // stands. The remaining words are held by this frame, which the jump of
  // a stop never leaves: in its own room, or for a long command line in
  // memory of its own.
  char* room[32];
  size_t needed = argc > 1 ? static_cast<size_t>(argc - 1) : 0;
  char** kept = needed <= std::size(room) ? room
                                          : static_cast<char**>(std::malloc(needed * sizeof(char*)));
  int count = 0;
  for (int i = 1; kept != nullptr && i < argc; ++i) {
    if (argv[i] != nullptr && std::strcmp(argv[i], QUIET_WORD) == 0) {
      record.run.console.quiet = true;
    } else if (argv[i] != nullptr && std::strcmp(argv[i], CHECK_WORD) == 0) {
      record.run.check_only = true;
    } else if (argv[i] != nullptr && std::strcmp(argv[i], GNU_DIAGNOSTICS_WORD) == 0) {
      // The editors read standard error; the progress is left out.
      record.run.console.gnu = true;
      record.run.console.quiet = true;
      record.run.extra_warnings = true;
    } else if (argv[i] != nullptr && take_extra_warnings(record.run, argv[i])) {
    } else {
      kept[count++] = argv[i];
    }
  }
  char** words = count == 0 ? nullptr : kept;
  compile_run* previous = signalled_record;
  signal_actions saved;
  signalled_record = &record;
  catch_termination_signals(on_termination_signal, saved);
  int code = run_guarded(record.run, [&] {
    if (kept == nullptr) out_of_memory(record.run);
    run_body(record, count, words);
  });
  if (kept != room) std::free(kept);
  if (code < 0) code = 0;  // the normal end after pass 2
  // A check for scripts: a source with counted errors is not a clean one,
  // although a build would have written its data file.
  if (code == 0 && record.run.check_only && record.run.error_count > 0) code = CHECK_ERRORS_EXIT;
  // Quiet output is read by programs and people alike: its last line is
  // always ended.
  if (record.run.console.quiet && record.run.console.line_open) console_write(record.run, "\n", 1);
  // Nothing stays open between runs.
  discard_data_file(record.build);
  close_run_files(record.run);
  restore_termination_signals(saved);
  signalled_record = previous;
  if (record.run.console.capture.append == nullptr) std::fflush(stdout);
  return code;
}

int dreskal_main(int argc, char** argv) {
  compile_run record;
  int code = dreskal_main(record, argc, argv);
  stdout_line_open = record.run.console.line_open;
  end_compile_run(record);
  return code;
}

bool console_line_unfinished() { return stdout_line_open; }

}  // namespace dreskal
