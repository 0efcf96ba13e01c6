// Files and working directories of the tests of both programs: whole files
// read and written, and a fresh working directory per test.
#pragma once

#include <filesystem>
#include <string>

// The bytes of a whole file ("" when it cannot be read).
std::string read_file(const std::filesystem::path& path);

// Makes `path` hold exactly `bytes`.
void write_file(const std::filesystem::path& path, const std::string& bytes);

bool file_exists(const std::filesystem::path& path);

// A test's own directory, made current for the test, and the one to go
// back to.
struct test_dir {
  std::filesystem::path old_dir;
  std::filesystem::path dir;
};

// Makes a fresh directory from `pattern` (a mkdtemp pattern such as
// "/tmp/prep_run_XXXXXX") and makes it current. A fatal test failure when
// the directory cannot be made.
void enter_test_dir(const char* pattern, test_dir& where);

// Goes back to the old directory and removes the test's one with all in it.
void leave_test_dir(const test_dir& where);
