// The batch files of the safe answers' tests, run by real shells: their
// command lines taken out, a fresh place to run them, and the output read
// back. POSIX hosts only.
#pragma once

#include <string>

// A shell that runs the batch files, and what it needs to be there.
struct shell_case {
  const char* name;
  const char* command;  // run as: command FILE
  const char* program;  // what must be installed
  const char* locale;   // LC_ALL, or null
};

// Every shell Debian packages that the tests run, and bash in a BIG5 locale.
inline constexpr shell_case SHELLS[] = {
    {"dash", "dash", "dash", nullptr},
    {"bash --posix", "bash --posix", "bash", nullptr},
    {"busybox sh", "busybox sh", "busybox", nullptr},
    {"mksh", "mksh", "mksh", nullptr},
    {"posh", "posh", "posh", nullptr},
    {"yash", "yash", "yash", nullptr},
    {"bash in BIG5", "bash", "bash", "zh_TW.BIG5"},
};

// Whether the shell's program, and its locale if it names one, are here.
bool shell_available(const shell_case& shell);

// Runs `commands` with the shell in a fresh run/ (prepare_commands), HOME
// set to a fixed name and `environment` ("NAME=VALUE " words) before it;
// the standard output.
std::string run_with(const shell_case& shell, const std::string& commands,
                     const std::string& environment = "");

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
