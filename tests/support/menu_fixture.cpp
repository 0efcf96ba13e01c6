#include "support/menu_fixture.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "menu/core/program_state.h"
#include "menu/core/startup.h"

void reset_menu_program() {
  reset_menu_program_state();  // frees what the last run held
  mem_reset();
}

void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

bool file_exists(const std::string& path) { return std::filesystem::exists(path); }

int compile_menu_source(const std::string& source, std::string* output) {
  write_file("TALVERN.TXT", source);
  std::string command = std::string(DRESKAL_BINARY) + " TALVERN.TXT > dreskal.out 2>&1";
  int status = std::system(command.c_str());
  if (output) *output = read_file("dreskal.out");
  std::remove("dreskal.out");
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int run_talvern(const std::vector<std::string>& arguments) {
  std::vector<std::string> words = {"talvern"};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  int argc = static_cast<int>(words.size());
  return mem_run([&] { talvern_main(argc, argv.data()); });
}

void MenuTest::SetUp() {
  reset_menu_program();
  char buffer[4096];
  previous_directory = getcwd(buffer, sizeof buffer) ? buffer : ".";
  std::string pattern = (std::filesystem::temp_directory_path() / "talvern-test-XXXXXX").string();
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  ASSERT_NE(mkdtemp(name.data()), nullptr);
  directory = name.data();
  ASSERT_EQ(chdir(directory.c_str()), 0);
}

void MenuTest::TearDown() {
  if (chdir(previous_directory.c_str()) != 0) return;
  std::error_code ignored;
  std::filesystem::remove_all(directory, ignored);
  reset_menu_program();
}
