/*
 * Runs batch commands under a chosen shell through commands.sh and run/ in the current directory,
 * so runs that share a directory must follow one another.
 */
#include "support/shell_runs.h"

#ifndef _WIN32

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "support/files.h"

std::string commands_of(const std::string& batch) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < batch.size()) {
    size_t end = batch.find("\r\n", start);
    if (end == std::string::npos) end = batch.size();
    lines.push_back(batch.substr(start, end - start));
    start = end + 2;
  }
  std::string commands;
  // Five lines give the lines at 1 and 2. Adding to `i`, not subtracting from the unsigned size,
  // keeps a batch of fewer than two lines from wrapping around.
  for (size_t i = 1; i + 2 < lines.size(); ++i) commands += lines[i] + "\n";
  return commands;
}

std::string replace_all(std::string text, const std::string& mark, const std::string& with) {
  // The search resumes behind the inserted text, so a `with` that contains `mark` is not replaced
  // again; `mark` must not be empty.
  for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + with.size()))
    text.replace(at, mark.size(), with);
  return text;
}

void prepare_commands(const std::string& commands) {
  std::filesystem::remove_all("run");
  std::filesystem::create_directory("run");
  write_file("run/some_file", "");
  write_file("commands.sh", commands);
}

std::string output_of(const std::string& line) {
  FILE* pipe = popen(line.c_str(), "r");
  if (!pipe) return "(no shell)";
  std::string output;
  char buffer[256];
  size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
  pclose(pipe);
  return output;
}

bool shell_available(const shell_case& shell) {
  std::string probe = std::string("command -v ") + shell.program + " >/dev/null 2>&1";
  if (std::system(probe.c_str()) != 0) return false;
  return !shell.locale || std::system("locale -a 2>/dev/null | grep -qi '^zh_TW\\.big5$'") == 0;
}

std::string run_with(const shell_case& shell, const std::string& commands,
                     const std::string& environment) {
  prepare_commands(commands);
  // The assignments stand after the &&, so they reach the shell itself. `environment` must end in
  // a blank, and LC_ALL follows it, so the shell's own locale wins.
  std::string line = "cd run && HOME=/home/of/the/test " + environment;
  if (shell.locale) line += std::string("LC_ALL=") + shell.locale + " ";
  line += std::string(shell.command) + " ../commands.sh 2>/dev/null";
  return output_of(line);
}

#endif
