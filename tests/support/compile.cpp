#include "support/compile.h"

#include "prep/driver/driver.h"
#include "support/files.h"

// The one place that calls into the compiler.
int run_menu_compiler(const std::vector<std::string>& words, std::string* output) {
  std::vector<std::string> line = {"dreskal"};
  line.insert(line.end(), words.begin(), words.end());
  std::vector<char*> argv;
  for (std::string& word : line) argv.push_back(word.data());
  argv.push_back(nullptr);
  std::string console;
  dreskal::compile_run record;
  record.run.console.capture = &console;
  int code = dreskal::run(record, static_cast<int>(line.size()), argv.data());
  dreskal::end_compile_run(record);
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
