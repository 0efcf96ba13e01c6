// The fixture of every menu program test: the in-memory machine and the
// menu program's run record put back to their start, and a private
// temporary working directory for the data file and the batch files.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "menu/core/program.h"
#include "platform/memory.h"
#include "support/compile.h"
#include "support/files.h"

// The run record the tests drive and look at (put back by every fixture).
extern talvern::program prog;

// Frees what the run record holds and puts it and the in-memory machine
// back to their start values.
void reset_menu_program();

// Runs the menu program with the given arguments (without the program name)
// on the in-memory machine and the run record; returns its exit code or
// MEM_RUN_STOPPED.
int run_talvern(const std::vector<std::string>& arguments = {});

class MenuTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  std::string directory;  // the temporary working directory

 private:
  test_dir where;
};
