// The top of the menu compiler: banner, command line, files and the passes.
#include "prep/driver/driver.h"

#include <csetjmp>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "prep/build/data_builder.h"
#include "prep/driver/diagnostics.h"
#include "prep/driver/pass_one.h"
#include "prep/parse/lexer.h"
#include "prep/parse/menu_tree.h"

std::string source_name = "TALVERN.TXT";
std::string object_name = "TALVERN.DAT";
bool expert_mode = false;
bool no_justify = false;
FILE* source_file = nullptr;
FILE* scratch_file = nullptr;
menu_node* menu_root = nullptr;

namespace {

std::string* console_capture = nullptr;

// The stop of the run in progress returns here.
std::jmp_buf* active_run = nullptr;
int stop_exit_code = 0;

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

// Prints the usage text and stops.
[[noreturn]] void usage_stop() {
  print_usage();
  abort_run(1);
}

// The run itself: banner, command line, pass 1, pass 2.
void run_body(int count, char** words) {
  console_text(BANNER);
  parse_command_line(count, words);
  run_pass_one();
  build_data_file();
}

// Arguments of the run in progress, for `run_body` called through the guard.
bool console_line_open = false;
int run_word_count = 0;
char** run_words = nullptr;

void guarded_body() { run_body(run_word_count, run_words); }

}  // namespace

void console_write(const char* bytes, size_t length) {
  if (length == 0) return;
  console_line_open = bytes[length - 1] != '\n';
  if (console_capture != nullptr) {
    console_capture->append(bytes, length);
  } else {
    std::fwrite(bytes, 1, length, stdout);
  }
}

void console_text(const char* text) { console_write(text, std::strlen(text)); }

void console_vprintf(const char* format, va_list args) {
  va_list copy;
  va_copy(copy, args);
  int length = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (length > 0) {
    std::vector<char> text(static_cast<size_t>(length) + 1);
    std::vsnprintf(text.data(), text.size(), format, args);
    console_write(text.data(), static_cast<size_t>(length));
  }
}

void console_printf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  console_vprintf(format, args);
  va_end(args);
}

void set_console_capture(std::string* capture) { console_capture = capture; }

void print_usage() {
  for (const char* line : USAGE_LINES) console_text(line);
}

void parse_command_line(int count, char** words) {
  source_name = "TALVERN.TXT";
  object_name = "TALVERN.DAT";
  expert_mode = false;
  bool object_pending = false;
  bool object_given = false;
  bool source_given = false;

  for (int i = 0; i < count; ++i) {
    const char* word = words[i];
    if (word == nullptr) continue;
    if (word[0] == '-') {
      // Only the second character is looked at.
      char letter = word[1];
      switch (letter) {
        case '?': usage_stop();
        case 'O':
        case 'o':
          if (object_pending || object_given) {
            console_text("\nOnly one -O allowed");
            usage_stop();
          }
          object_pending = true;
          break;
        case 'X':
        case 'x':
          if (expert_mode) console_text("\nExpert mode set twice");
          expert_mode = true;
          break;
        case 'J':
        case 'j':
          if (no_justify) console_text("\nNo justify mode already set");
          no_justify = true;
          break;
        default:
          // Also a lone "-": the end of the word is the character shown.
          console_write("\nUnknown switch -", 17);
          console_write(&letter, 1);
          usage_stop();
      }
      continue;
    }
    if (object_pending) {
      object_name = word;
      object_pending = false;
      object_given = true;
    } else if (source_given) {
      console_text("\nOnly one input file allowed");
      usage_stop();
    } else {
      source_name = word;
      source_given = true;
    }
  }
  if (object_pending) {
    console_text("\nMissing object file name");
    usage_stop();
  }

  scratch_file = std::fopen(SCRATCH_NAME, "w+b");
  if (scratch_file == nullptr) {
    console_text("\nCan't create temporary file");
    exit_run(1);
  }
  source_file = std::fopen(source_name.c_str(), "rb");
  if (source_file == nullptr) {
    console_printf("\nNo source file - %s", source_name.c_str());
    abort_run(1);
  }
  console_printf("\nReading from %s; writing to %s", source_name.c_str(), object_name.c_str());
  console_printf("\nExpert  mode: %s", expert_mode ? "ON" : "OFF");
  console_printf("\nJustify mode: %s", no_justify ? "OFF" : "ON");
}

void exit_run(int exit_code) {
  if (source_file != nullptr) {
    std::fclose(source_file);
    source_file = nullptr;
  }
  if (active_run == nullptr) {
    // Not inside a guarded run: end the process.
    std::fflush(stdout);
    std::exit(exit_code);
  }
  stop_exit_code = exit_code;
  std::longjmp(*active_run, 1);
}

int run_guarded(void (*body)()) {
  std::jmp_buf here;
  std::jmp_buf* outer = active_run;
  active_run = &here;
  if (setjmp(here) != 0) {
    active_run = outer;
    return stop_exit_code;
  }
  body();
  active_run = outer;
  return -1;
}

void reset_driver_state() {
  source_name = "TALVERN.TXT";
  object_name = "TALVERN.DAT";
  expert_mode = false;
  no_justify = false;
  if (source_file != nullptr) std::fclose(source_file);
  source_file = nullptr;
  if (scratch_file != nullptr) std::fclose(scratch_file);
  scratch_file = nullptr;
  menu_root = nullptr;
}

int dreskal_run(int argc, char** argv) {
  reset_driver_state();
  reset_diagnostics_state();
  reset_lexer_state();
  reset_build_state();
  reset_pass_one_state();
  run_word_count = argc > 1 ? argc - 1 : 0;
  run_words = argc > 1 ? argv + 1 : nullptr;
  int code = run_guarded(guarded_body);
  if (code < 0) code = 0;  // the normal end after pass 2
  // Nothing stays open between runs.
  if (source_file != nullptr) std::fclose(source_file);
  source_file = nullptr;
  if (scratch_file != nullptr) std::fclose(scratch_file);
  scratch_file = nullptr;
  if (console_capture == nullptr) std::fflush(stdout);
  return code;
}

bool console_line_unfinished() { return console_line_open; }
