/*
 * Moves whole files as raw bytes and takes a test into and out of its own directory.
 * enter_test_dir notes the old directory before it changes anything, and leave_test_dir depends on
 * that note.
 */
#include "support/files.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <system_error>

namespace fs = std::filesystem;

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_file(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

bool file_exists(const fs::path& path) {
  // With an error code the check answers false on failure instead of throwing.
  std::error_code ignored;
  return fs::exists(path, ignored);
}

void enter_test_dir(const char* pattern, test_dir& where) {
  std::error_code ignored;
  where.old_dir = fs::current_path(ignored);
  // mkdtemp writes the chosen name over the X's, so it needs a writable copy.
  std::string name = pattern;
  ASSERT_NE(mkdtemp(name.data()), nullptr);
  where.dir = name;
  ASSERT_EQ(chdir(where.dir.c_str()), 0);
}

void leave_test_dir(const test_dir& where) {
  // If the way back fails, the directory is still current and is not removed.
  if (chdir(where.old_dir.c_str()) != 0) return;
  std::error_code ignored;
  fs::remove_all(where.dir, ignored);
}
