// The two long words that every program of the system answers before its
// own command line: "--help" prints the program's usage text and
// "--version" its name and version, both to standard output. No other word
// of a command line is looked at here.
#pragma once

#include <cstdio>
#include <cstring>

#include "common/data_format.h"

namespace datafile {

// True when one of the words is "--help" or "--version" and its answer was
// printed; the program then ends with exit code 0.
inline bool answer_help_or_version(int argc, char** argv, const char* program, const char* usage) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0) {
      std::fputs(usage, stdout);
      return true;
    }
    if (std::strcmp(argv[i], "--version") == 0) {
      std::printf("%s %s\n", program, PROGRAM_VERSION);
      return true;
    }
  }
  return false;
}

}  // namespace datafile
