// The fixture of the compiler's tests: a run record, the console text it
// captures and, for a test that makes files, a fresh working directory of
// its own. After each test the record is closed and freed and the
// directory removed.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "prep/driver/driver.h"
#include "support/compiler_helpers.h"
#include "support/files.h"

// How a test's record is made ready.
enum class record_start {
  by_the_runs,   // by the compiler runs of the test (run_compiler)
  for_a_module,  // start_module_test: every part at its start values, the console captured
};

class CompilerTest : public ::testing::Test {
 protected:
  // `pattern`: the mkdtemp pattern of the test's directory ("/tmp/prep_run_XXXXXX"),
  // or nullptr for a test that makes no files.
  CompilerTest(const char* pattern, record_start start) : pattern_(pattern), start_(start) {}

  void SetUp() override {
    if (pattern_ != nullptr) {
      ASSERT_NO_FATAL_FAILURE(enter_test_dir(pattern_, dir_));
    }
    if (start_ == record_start::for_a_module) start_module_test(record_, output_);
  }
  void TearDown() override {
    end_module_test(record_);
    if (pattern_ != nullptr) leave_test_dir(dir_);
  }

  test_dir dir_;
  std::string output_;
  dreskal::compile_run record_;
  dreskal::run_state& run_ = record_.run;
  dreskal::lex_state& ls_ = record_.lex;
  dreskal::header_values& header_ = record_.header;
  dreskal::menu_tree& tree_ = record_.tree;

 private:
  const char* pattern_;
  record_start start_;
};
