/*
 * Runs the compiler inside the test process and turns its console output and packed bytes into
 * strings that tests can compare. A record's console appends to a caller's string only between
 * setting and clearing the capture, so that string must outlive the run.
 */
#include "support/compiler_helpers.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <utility>

#include "prep/driver/driver.h"

namespace fs = std::filesystem;

void start_module_test(dreskal::compile_run& record, std::string& output) {
  output.clear();
  record.run.console.capture = capture_into(output);
  dreskal::start_compile_run(record);
}

void end_module_test(dreskal::compile_run& record) {
  // Cleared first, so nothing printed while the record closes reaches the test's string.
  record.run.console.capture = {};
  dreskal::end_compile_run(record);
}

int run_compiler(dreskal::compile_run& record, std::vector<std::string> words, std::string& output) {
  words.insert(words.begin(), "dreskal");
  std::vector<char*> argv;
  // The pointers lead into the strings of `words`, which must not change until the run returns.
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  output.clear();
  record.run.console.capture = capture_into(output);
  int code = dreskal::dreskal_main(record, static_cast<int>(words.size()), argv.data());
  record.run.console.capture = {};
  return code;
}

int run_compiler(std::vector<std::string> words, std::string& output) {
  dreskal::compile_run record;
  int code = run_compiler(record, std::move(words), output);
  dreskal::end_compile_run(record);
  return code;
}

void open_source_file(dreskal::run_state& run, const char* name, const std::string& bytes) {
  FILE* f = std::fopen(name, "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  // Closing flushes the bytes, so the reopened file reads them all from its start.
  std::fclose(f);
  run.source_file = std::fopen(name, "rb");
  ASSERT_NE(run.source_file, nullptr);
}

void open_scratch_file(dreskal::run_state& run) {
  run.scratch_file = std::fopen(dreskal::SCRATCH_NAME, "w+b");
  ASSERT_NE(run.scratch_file, nullptr);
}

std::string show(const std::string& bytes) {
  std::string out;
  // Unsigned, or where char is signed 0x82 would widen to a negative int and not print as <82>.
  for (unsigned char c : bytes) {
    if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "<%02X>", c);
      out += hex;
    }
  }
  return out;
}

std::string without_dots(const std::string& text) {
  std::string kept;
  for (char c : text) {
    if (c != '.') kept += c;
  }
  return kept;
}

std::string without_size_line(const std::string& output) {
  std::istringstream in(output);
  std::string line, lines;
  while (std::getline(in, line)) {
    if (line.rfind("Final file size", 0) == 0) continue;
    // getline drops the line feed, so a last line that had none gains one here.
    lines += line + "\n";
  }
  return lines;
}

// For example, gap(0) is 0x81 and gap(2) is 0x83; above 126 the value no longer fits a byte.
std::string gap(int n) { return std::string(1, static_cast<char>(0x81 + n)); }
