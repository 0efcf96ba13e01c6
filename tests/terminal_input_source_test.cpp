// The terminal backend with a standard input that is not a terminal: the
// screen does not start (its keys would be the bytes of a file, a pipe or
// zeros for ever) and the program ends with a message and exit code 1; the
// menu as lines reads lines from such an input, and takes one that brings no
// line end (zeros) as ended instead of reading it for ever.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/terminal/terminal.h"

namespace {

// A pseudo-terminal of 80x25 for the output; -1 where there is none.
struct pty_pair {
  int master = -1;
  int slave = -1;
};

pty_pair open_pty() {
  pty_pair p;
  p.master = posix_openpt(O_RDWR | O_NOCTTY);
  if (p.master < 0 || grantpt(p.master) != 0 || unlockpt(p.master) != 0) return p;
  p.slave = open(ptsname(p.master), O_RDWR | O_NOCTTY);
  struct winsize size = {25, 80, 0, 0};
  if (p.slave >= 0) ioctl(p.slave, TIOCSWINSZ, &size);
  fcntl(p.master, F_SETFL, fcntl(p.master, F_GETFL) | O_NONBLOCK);
  return p;
}

// The kinds of standard input, each opened in the child.
enum class input_kind { zeros, null_device, pipe_with_keys, regular_file };

void put_input(input_kind kind) {
  int handle = -1;
  switch (kind) {
    case input_kind::zeros: handle = open("/dev/zero", O_RDONLY); break;
    case input_kind::null_device: handle = open("/dev/null", O_RDONLY); break;
    case input_kind::pipe_with_keys: {
      int ends[2];
      if (pipe(ends) != 0) std::_Exit(90);
      (void)!write(ends[1], "\r\033", 2);
      handle = ends[0];  // the writing end stays open: the pipe never ends
      break;
    }
    case input_kind::regular_file: handle = open("/proc/self/exe", O_RDONLY); break;
  }
  if (handle < 0 || dup2(handle, STDIN_FILENO) < 0) std::_Exit(91);
}

struct input_case {
  const char* name;
  input_kind kind;
};

class ScreenInput : public ::testing::TestWithParam<input_case> {};

TEST_P(ScreenInput, TheScreenDoesNotStartAndTheProgramEndsWithItsMessage) {
  pty_pair p = open_pty();
  ASSERT_GE(p.slave, 0);
  EXPECT_EXIT(
      {
        put_input(GetParam().kind);
        dup2(p.slave, STDOUT_FILENO);
        setenv("TERM", "xterm-256color", 1);
        machine& m = *new_terminal_machine();
        bios_set_cursor(m, 3, 0);
        bios_write_chars(m, 'A', 0x1E, 10);
        platform_present(m);
        // Still here: the screen took the input for keys.
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(1),
      "The menu's keyboard input has ended: the standard input is not a terminal");
  close(p.slave);
  close(p.master);
}

INSTANTIATE_TEST_SUITE_P(Inputs, ScreenInput,
                         ::testing::Values(input_case{"zeros", input_kind::zeros},
                                           input_case{"null_device", input_kind::null_device},
                                           input_case{"pipe_with_keys", input_kind::pipe_with_keys},
                                           input_case{"regular_file", input_kind::regular_file}),
                         [](const ::testing::TestParamInfo<input_case>& info) {
                           return std::string(info.param.name);
                         });

// The menu as lines: what read_line gives for each input, in the child,
// as its exit code.
constexpr int LINES_AS_EXPECTED = 3;

TEST(LinesInput, ZerosWithoutALineEndAreTakenAsTheInputsEnd) {
  EXPECT_EXIT(
      {
        put_input(input_kind::zeros);
        machine& m = *new_terminal_machine();
        char line[256];
        std::_Exit(dos_read_line(m, line, sizeof line) == -1 ? LINES_AS_EXPECTED : 0);
      },
      ::testing::ExitedWithCode(LINES_AS_EXPECTED),
      "The menu's input is not lines of text \\(no line end within 4096 bytes\\)");
}

TEST(LinesInput, APipeGivesItsLinesAndThenTheEnd) {
  EXPECT_EXIT(
      {
        int ends[2];
        if (pipe(ends) != 0) std::_Exit(90);
        // A line longer than the buffer is cut to it; a last line without
        // its line end still counts.
        std::string text = "1\r\n" + std::string(1000, 'x') + "\nq";
        (void)!write(ends[1], text.data(), text.size());
        close(ends[1]);
        dup2(ends[0], STDIN_FILENO);
        machine& m = *new_terminal_machine();
        char line[256];
        bool ok = dos_read_line(m, line, sizeof line) == 1 && std::string(line) == "1";
        ok = ok && dos_read_line(m, line, sizeof line) == 255 &&
             std::string(line) == std::string(255, 'x');
        ok = ok && dos_read_line(m, line, sizeof line) == 1 && std::string(line) == "q";
        ok = ok && dos_read_line(m, line, sizeof line) == -1;
        std::_Exit(ok ? LINES_AS_EXPECTED : 0);
      },
      ::testing::ExitedWithCode(LINES_AS_EXPECTED), "");
}

}  // namespace
