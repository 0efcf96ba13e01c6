// The round trip of a menu source through the compiler and the decompiler:
// compile it, decompile the data file, compile that source again with the
// same switches, and compare the two data files byte for byte. Shared by
// the unit tests and the compiler's fuzz harness; runs in the current
// directory and leaves no file behind but the first data file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct round_trip_outcome {
  int first_code = -1;        // exit code of the first compilation
  int first_errors = 0;       // its counted errors
  bool decompiled = false;    // the decompiler made a source of its data file
  int warnings = 0;           // the decompiler's warnings
  bool expert_mode = false;   // the switches the decompiler named
  bool no_justify = false;
  std::string messages;       // the decompiler's messages
  std::string source;         // the decompiled source
  int second_code = -1;       // exit code of the second compilation
  std::string second_output;  // its console
  bool same = false;          // the second data file is the first, byte for byte
  std::string first_data;     // the first data file
};

// The round trip of `source` with the compiler's `switches` (-x, -j). The
// first data file is TALVERN.DAT, the second AGAIN.DAT (removed again).
// With `named_switches` the second compilation takes the switches that the
// decompiler named instead.
round_trip_outcome round_trip(const std::string& source, const std::vector<std::string>& switches,
                              bool named_switches = false);

// Why the outcome breaks the round trip's promise, or "" when it keeps it:
// a data file that the compiler wrote always decompiles; when the
// decompiler warns of nothing, the source compiles into the same bytes; and
// a source without counted errors (in ASCII, in bytes above 0x7F or in
// UTF-8) gives no warning.
std::string round_trip_fault(const round_trip_outcome& outcome);
