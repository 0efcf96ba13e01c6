/*
 * Holds one machine and one run record as globals that every MenuTest shares, and resets both
 * before and after each test so that no state passes from one to the next.
 */
#include "support/menu_fixture.h"

#include <filesystem>

#include "menu/core/startup.h"

memory_machine mem;
talvern::program prog;

void reset_menu_program() {
  // Before the first init_program the record has no machine and nothing to free. Later it is freed
  // first, while its machine is still as the run left it.
  if (prog.machine) talvern::reset_program(&prog);  // frees what the last run held
  mem_reset(mem);
  talvern::init_program(&prog, &mem);
}

int run_talvern(const std::vector<std::string>& arguments) {
  std::vector<std::string> words = {"talvern"};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  int argc = static_cast<int>(words.size());
  return mem_run(mem, [&] { talvern::run_program(&prog, argc, argv.data()); });
}

void MenuTest::SetUp() {
  reset_menu_program();
  std::string pattern = (std::filesystem::temp_directory_path() / "talvern-test-XXXXXX").string();
  enter_test_dir(pattern.c_str(), where);
  directory = where.dir.string();
}

void MenuTest::TearDown() {
  leave_test_dir(where);
  reset_menu_program();
}
