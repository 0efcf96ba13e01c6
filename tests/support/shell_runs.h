// The batch files of the safe answers' tests, run by real shells: their
// command lines taken out, a fresh place to run them, and the output read
// back. POSIX hosts only.
#pragma once

#include <string>

// The command lines of a batch file: all but "Echo off", the restart line
// and the chain line, without their carriage returns, each ended by "\n".
std::string commands_of(const std::string& batch);

// `text` with every `mark` replaced by `with`.
std::string replace_all(std::string text, const std::string& mark, const std::string& with);

// Writes `commands` into commands.sh and makes run/ anew, holding one file
// (so that an unquoted * becomes its name): a shell started in run/ on
// ../commands.sh then finds the same place every time.
void prepare_commands(const std::string& commands);

// The standard output of a shell command line ("(no shell)" when it cannot
// be started).
std::string output_of(const std::string& line);
