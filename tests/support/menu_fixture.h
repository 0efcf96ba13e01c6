// The fixture of every menu program test: the in-memory machine the tests
// run the menu program on and the program's run record over it, both put
// back to their start, and a private temporary working directory for the
// data file and the batch files.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "menu/core/program.h"
#include "platform/memory.h"
#include "support/compile.h"
#include "support/files.h"

// The machine the tests run the menu program on, and the run record over it
// that they drive and look at (both put back by every fixture). A test may
// build other machines of its own beside it.
extern memory_machine mem;
extern talvern::program prog;

// Frees what the run record holds and puts it and the in-memory machine
// back to their start values, the record on the machine.
void reset_menu_program();

// Runs the menu program with the given arguments (without the program name)
// on the in-memory machine and the run record; returns its exit code or
// MEM_RUN_STOPPED.
int run_talvern(const std::vector<std::string>& arguments = {});

// Keys for the in-memory keyboard, and the batch file of a one-line command
// entry, as the tests of questions write them.
namespace test_keys {
inline std::vector<bios_key> operator+(std::vector<bios_key> a, const std::vector<bios_key>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
inline const std::vector<bios_key> ENTER = {{0x1C, '\r'}};
inline const std::vector<bios_key> UP = {{SCAN_UP, 0}};
inline const std::vector<bios_key> DOWN = {{SCAN_DOWN, 0}};
inline const std::vector<bios_key> LEFT = {{SCAN_LEFT, 0}};
inline const std::vector<bios_key> RIGHT = {{SCAN_RIGHT, 0}};
inline const std::vector<bios_key> ESCAPE = {{SCAN_ESCAPE, 27}};
inline const std::vector<bios_key> BACKSPACE = {{SCAN_BACKSPACE, 8}};
// The batch file of an entry whose one command line is `command`.
inline std::string batch_with(const std::string& command) {
  return "Echo off\r\n" + command + "\r\ntalvern -s -2\r\nIF NOT ERRORLEVEL 1 MENUSUB2\r\n";
}
}  // namespace test_keys

class MenuTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  std::string directory;  // the temporary working directory

 private:
  test_dir where;
};
