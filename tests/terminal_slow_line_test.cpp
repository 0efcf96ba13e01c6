// The terminal backend on a pseudo-terminal that reports 9600 baud: a frame
// presented while the line still carries the one before is held back, and
// the wait that follows sends it once the line is free.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/terminal/terminal.h"

namespace {

// What the terminal has been sent so far (the master side, read empty).
std::string take_output(int master) {
  std::string got;
  char buffer[4096];
  for (;;) {
    ssize_t n = read(master, buffer, sizeof buffer);
    if (n <= 0) break;
    got.append(buffer, static_cast<size_t>(n));
  }
  return got;
}

// Exit codes of the child that runs the backend.
constexpr int HELD_FRAME_SENT_AT_ONCE = 2;
constexpr int HELD_FRAME_NEVER_SENT = 3;
constexpr int FIRST_FRAME_MISSING = 4;

TEST(SlowLine, AFrameHeldWhileTheLineIsBusyGoesOutOnceTheLineIsFree) {
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
  ASSERT_GE(slave, 0);
  struct winsize size = {25, 80, 0, 0};
  ASSERT_EQ(ioctl(slave, TIOCSWINSZ, &size), 0);
  struct termios mode;
  ASSERT_EQ(tcgetattr(slave, &mode), 0);
  cfsetospeed(&mode, B9600);
  cfsetispeed(&mode, B9600);
  ASSERT_EQ(tcsetattr(slave, TCSANOW, &mode), 0);
  fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
  EXPECT_EXIT(
      {
        dup2(slave, STDIN_FILENO);
        dup2(slave, STDOUT_FILENO);
        setenv("TERM", "xterm-256color", 1);
        machine& m = *new_terminal_machine();
        bios_set_cursor_shape(m, 0x2000);  // the cursor hidden
        // The first screen: ten rows of letters, nearly a second on the line,
        // so that the next frame comes while it is still busy however slowly
        // this process runs.
        bios_set_cursor(m, 3, 0);
        bios_write_chars(m, 'A', 0x1E, 10 * SCREEN_COLUMNS);
        platform_present(m);
        if (take_output(master).find('A') == std::string::npos) std::_Exit(FIRST_FRAME_MISSING);
        bios_set_cursor(m, 5, 20);
        bios_write_chars(m, 'B', 0x1E, 1);
        platform_present(m);
        if (take_output(master).find('B') != std::string::npos)
          std::_Exit(HELD_FRAME_SENT_AT_ONCE);
        // Nothing is typed: the wait sends the frame when the line is free
        // and sleeps on for the rest of its time.
        bool sent = false;
        for (int wait = 0; wait < 30 && !sent; ++wait) {
          platform_wait(m, 200);
          sent = take_output(master).find('B') != std::string::npos;
        }
        if (!sent) std::_Exit(HELD_FRAME_NEVER_SENT);
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0), "");
  close(slave);
  close(master);
}

}  // namespace
