// The menu compiler run in-process by the menu program's tests, which build
// their data files from menu sources with it.
#pragma once

#include <string>
#include <vector>

// Runs the compiler with the command line "dreskal" `words` in the current
// directory; its console output goes to *output when given. The exit code.
int run_menu_compiler(const std::vector<std::string>& words, std::string* output = nullptr);

// Writes the source as TALVERN.TXT and compiles it into TALVERN.DAT in the
// current directory (run_menu_compiler with TALVERN.TXT and the switches).
int compile_menu_source(const std::string& source, std::string* output = nullptr,
                        const std::vector<std::string>& switches = {});
