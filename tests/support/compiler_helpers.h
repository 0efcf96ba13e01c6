// Helpers shared by the compiler's tests: a fresh working directory per
// test, whole files read and written, compiler runs with the console
// captured, source and scratch files opened as pass 1 opens them, and
// packed bytes shown as text.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "prep/driver/driver.h"

#include "support/files.h"

// The compiler's usage text as it prints it after "-?" or a wrong command
// line, each line after a line feed.
inline const std::string DRESKAL_USAGE =
    "\nThis program allows you to modify the data file used"
    "\nTALVERN.  It is run as:"
    "\n\n\tDRESKAL {source} {-O object} {-x} {-j}"
    "\n\nAll things in {}'s are optional."
    "\nSource is the source text file.  Default is TALVERN.TXT"
    "\nObject is the destination file.  Default is TALVERN.DAT"
    "\nThe -X object puts the menu into expert (quick) mode."
    "\nThe default -X mode is off."
    "\nThe -J prevents the explanation text from being justified."
    "\nThe default justify mode is on.";

// A console capture that appends the run's output to `output`.
inline dreskal::console_capture capture_into(std::string& output) {
  return {[](void* target, const char* bytes, size_t length) {
            static_cast<std::string*>(target)->append(bytes, length);
          },
          &output};
}

// For the tests of single compiler modules: makes `record` ready for a run
// (every part at its start values) and sends its console to `output`, cleared.
void start_module_test(dreskal::compile_run& record, std::string& output);

// Stops the console capture and closes and frees what `record` holds (the
// source and scratch files, the menu tree, a temporary data file).
void end_module_test(dreskal::compile_run& record);

// Runs the compiler in-process with the command line "dreskal" `words`,
// its console going to `output` (cleared first); the exit code. The first
// form runs in a record of its own, the second in `record`, which then still
// holds the run's counters, header values and menu tree.
int run_compiler(std::vector<std::string> words, std::string& output);
int run_compiler(dreskal::compile_run& record, std::vector<std::string> words, std::string& output);

// Makes `bytes` the file `name` and opens it as the run's `source_file`. A
// fatal test failure when either step fails.
void open_source_file(dreskal::run_state& run, const char* name, const std::string& bytes);

// Creates a fresh, empty scratch file as the run's `scratch_file`; a fatal
// test failure when it cannot be created.
void open_scratch_file(dreskal::run_state& run);

// Bytes shown as text, with every byte outside printable ASCII written as
// <XX> (packed bytes <80>, <82> ...).
std::string show(const std::string& bytes);

// A keyword header of four lines: the menu section starts on line 5.
inline const std::string KEYWORD_HEADER =
    "CURSOR_TXT = \"Keys\"\nTHE_TITLE = \"Title\"\nVERSION = \"V1\"\nMENU_TITLE = \"Main\"\n";

// A run's output without its final size line.
std::string without_size_line(const std::string& output);

// `text` without its progress dots.
std::string without_dots(const std::string& text);

// The packed byte of a gap widened by `n` blanks (a run of n + 1 blanks).
std::string gap(int n);

// An expected data file, put together piece by piece.
struct Image {
  std::string bytes;
  // A text and its terminating NUL.
  Image& text(const std::string& t) {
    bytes += t;
    bytes += '\0';
    return *this;
  }
  Image& raw(const std::string& b) {
    bytes += b;
    return *this;
  }
  Image& byte(int b) {
    bytes += static_cast<char>(b);
    return *this;
  }
  // A four-byte position, lowest byte first.
  Image& position(uint32_t p) {
    for (int i = 0; i < 4; ++i) byte(static_cast<int>((p >> (8 * i)) & 0xFF));
    return *this;
  }
  // An entry: name, kind, user number, description and target positions.
  Image& entry(const std::string& name, int kind, int user, uint32_t description, uint32_t target) {
    return text(name).byte(kind).byte(user).position(description).position(target);
  }
  size_t size() const { return bytes.size(); }
};
