// The terminal backend's exit leaves the shell's prompt on a line of its
// own: a console message that left its line open gets a line end after it,
// one that ended its line (a bell after the line end included) gets none.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/terminal/terminal.h"

namespace {

struct exit_case {
  const char* name;
  message_start start;
  const char* message;  // as the menu program writes it
  message_end end;
  const char* expected;  // what reaches standard output
};

class ExitLine : public ::testing::TestWithParam<exit_case> {};

TEST_P(ExitLine, EndsOnAFreshLine) {
  const exit_case& c = GetParam();
  std::string path = ::testing::TempDir() + "talvern_exit_" + c.name + ".txt";
  std::remove(path.c_str());
  EXPECT_EXIT(
      {
        if (!std::freopen(path.c_str(), "w", stdout)) std::_Exit(99);
        machine& m = *new_terminal_machine();
        platform_message(m, c.start, c.message, c.end);
        dos_exit(m, 1);
      },
      ::testing::ExitedWithCode(1), "");
  std::ifstream file(path, std::ios::binary);
  std::stringstream got;
  got << file.rdbuf();
  EXPECT_EQ(got.str(), c.expected);
  std::remove(path.c_str());
}

const exit_case EXIT_CASES[] = {
    {"open", message_start::below, "Out of memory", message_end::open, "\nOut of memory\n"},
    {"closed", message_start::below, "Can't create MENUSUB1.BAT", message_end::line_and_bell,
     "\nCan't create MENUSUB1.BAT\n\r\7"},
    {"nothing", message_start::on_the_line, "", message_end::open, ""},
};

INSTANTIATE_TEST_SUITE_P(Messages, ExitLine, ::testing::ValuesIn(EXIT_CASES),
                         [](const ::testing::TestParamInfo<exit_case>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
