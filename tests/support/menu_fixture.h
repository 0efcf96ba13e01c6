// The fixture of every menu program test: the in-memory machine and every
// module of the program put back to their start, and a private temporary
// working directory for the data file and the batch files.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/memory.h"

// Puts every module of the menu program back to its start values.
void reset_menu_program();

// Writes a file with the given bytes.
void write_file(const std::string& path, const std::string& bytes);
// The whole contents of a file, or "" when it cannot be read.
std::string read_file(const std::string& path);
bool file_exists(const std::string& path);

// Compiles a menu source text with the menu compiler into TALVERN.DAT in the
// current directory; returns the compiler's exit code. Its console output
// goes to *output when given.
int compile_menu_source(const std::string& source, std::string* output = nullptr);

// Runs the menu program with the given arguments (without the program name)
// on the in-memory machine; returns its exit code or MEM_RUN_STOPPED.
int run_talvern(const std::vector<std::string>& arguments = {});

class MenuTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  std::string directory;  // the temporary working directory

 private:
  std::string previous_directory;
};
