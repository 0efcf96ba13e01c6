/*
 * Builds a command line for the run_compiler overload that keeps its own record; the source
 * reaches it as a file, so the caller must already stand in the test's own directory.
 */
#include "support/compile.h"

#include "support/compiler_helpers.h"
#include "support/files.h"

// The compiler tests' run in a record of its own (support/compiler_helpers.h).
int run_menu_compiler(const std::vector<std::string>& words, std::string* output) {
  std::string console;
  int code = run_compiler(words, console);
  // Without a string from the caller the console text is simply dropped.
  if (output) *output = console;
  return code;
}

int compile_menu_source(const std::string& source, std::string* output,
                        const std::vector<std::string>& switches) {
  write_file("TALVERN.TXT", source);
  std::vector<std::string> words = {"TALVERN.TXT"};
  words.insert(words.end(), switches.begin(), switches.end());
  return run_menu_compiler(words, output);
}
