// dreskal --watch: a build, then one more after every change of the source.
#include "prep/driver/watch.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/files.h"
#include "prep/core/diagnostics.h"

namespace dreskal {

namespace {

// The line after each build: its number, what became of the data file
// (or, with --check, of the check), and the source that is watched.
void print_verdict(compile_run& record, int build, int code) {
  run_state& run = record.run;
  if (run.console.line_open) console_write(run, "\n", 1);
  shown_text object = shown_form(run.object_name);
  shown_text source = shown_form(run.source_name);
  if (run.check_only && code == 1)
    console_printf(run, "Check %d stopped; watching %s\n", build, source.text);
  else if (run.check_only)
    console_printf(run, "Check %d: %d counted errors; watching %s\n", build, run.error_count,
                   source.text);
  else if (code != 0)
    console_printf(run, "Build %d: %s unchanged; watching %s\n", build, object.text, source.text);
  else if (run.error_count > 0)
    console_printf(run, "Build %d: %s written, %d counted errors; watching %s\n", build,
                   object.text, run.error_count, source.text);
  else
    console_printf(run, "Build %d: %s written; watching %s\n", build, object.text, source.text);
  free_shown(object);
  free_shown(source);
  if (run.console.capture.append == nullptr) std::fflush(stdout);
}

// Whether the word is one that dreskal_main takes out of the command line
// before reading it (--quiet, --check, --diagnostics=gnu).
bool is_long_option(const char* word) { return word[0] == '-' && word[1] == '-' && word[2] != 0; }

}  // namespace

bool is_watch_command(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (argv[i] != nullptr && std::strcmp(argv[i], WATCH_WORD) == 0) return true;
  return false;
}

const char* watched_source_name(int count, char* const* words) {
  bool object_pending = false;
  for (int i = 0; i < count; ++i) {
    const char* word = words[i];
    if (word == nullptr || is_long_option(word)) continue;
    if (word[0] == '-') {
      // As the command line reads it: only the second character counts.
      if (word[1] == 'O' || word[1] == 'o') object_pending = true;
      continue;
    }
    if (!object_pending) return word;
    object_pending = false;
  }
  return "TALVERN.TXT";
}

int run_watch(compile_run& record, int argc, char** argv, const watch_hooks& hooks) {
  // The compiler's own command line: every word but --watch, the program
  // name first.
  // The compiler links no C++ runtime: the words in memory of its own.
  char** words = static_cast<char**>(std::malloc(sizeof(char*) * (static_cast<size_t>(argc) + 1)));
  if (words == nullptr) {
    start_compile_run(record);
    run_guarded(record.run, [&] { out_of_memory(record.run); });
    return 1;
  }
  int count = 0;
  for (int i = 0; i < argc; ++i)
    if (i == 0 || argv[i] == nullptr || std::strcmp(argv[i], WATCH_WORD) != 0)
      words[count++] = argv[i];
  words[count] = nullptr;
  const char* source = watched_source_name(count - 1, words + 1);

  file_watch watch;
  if (!file_watch_start(watch, source)) {
    start_compile_run(record);
    if (!FILE_WATCH_AVAILABLE)
      console_text(record.run, "--watch is not available on this system\n");
    else
      console_shown(record.run, "Can't watch %s\n", source);
    if (record.run.console.capture.append == nullptr) std::fflush(stdout);
    std::free(words);
    return 1;
  }
  for (int build = 1;; ++build) {
    int code = dreskal_main(record, count, words);
    print_verdict(record, build, code);
    if (hooks.after_build != nullptr && !hooks.after_build(hooks.context, build, code)) {
      file_watch_stop(watch);
      std::free(words);
      return code;
    }
    int signal_number = 0;
    if (!file_watch_wait(watch, WATCH_SETTLE_MS, signal_number)) {
      file_watch_stop(watch);
      std::fflush(stdout);
      end_through_signal(signal_number);
    }
  }
}

int run_watch(int argc, char** argv) {
  compile_run record;
  int code = run_watch(record, argc, argv, watch_hooks{});
  end_compile_run(record);
  return code;
}

}  // namespace dreskal
