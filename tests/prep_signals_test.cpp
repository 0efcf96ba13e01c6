// TERM, INT and HUP during a build: the run removes its temporary data file
// (its scratch file has no name to remove), the old data file stays as it
// was, and the process ends through the signal, as it did before. A signal
// that the caller ignores stays ignored.
//
// The compiler runs in a child process, held at a known moment: while it
// waits to write its first progress dot of pass 1, or of pass 2, to a pipe
// that is full exactly up to the banner of that pass. In pass 1 its scratch
// file and its source are open; the temporary data file exists from just
// before the first dot of pass 2 until the rename at the end.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "prep/driver/driver.h"
#include "support/compiler_helpers.h"

namespace fs = std::filesystem;

namespace {

const std::string SOURCE =
    "\"Keys\"\n\"Title\"\n\"V1\"\n\"Main\"\n\":/mdy\"\n\"One\"\n\"First.\"\n** echo 1 **\n"
    "\"Two\"\n\"Second.\"\n** echo 2 **\n";
const std::string OLD_DATA = "the old data file";

enum class moment { pass_one, pass_two };

class SignalTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(enter_test_dir("/tmp/prep_signals_XXXXXX", dir_)); }
  void TearDown() override {
    if (child_ > 0) {
      kill(child_, SIGKILL);
      waitpid(child_, nullptr, 0);
    }
    for (int fd : {out_read_, out_write_}) {
      if (fd >= 0) close(fd);
    }
    leave_test_dir(dir_);
  }

  std::vector<std::string> files() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_.dir)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }

  // The temporary data file's name, or "".
  std::string temp_file() {
    for (const auto& entry : fs::directory_iterator(dir_.dir)) {
      if (entry.path().filename().string().rfind(".dreskal-", 0) == 0) return entry.path().filename();
    }
    return "";
  }

  // A whole undisturbed run of SOURCE in a directory of its own: what it
  // prints, and (in *data) the data file it writes.
  std::string probe_run(std::string* data = nullptr) {
    fs::create_directory("probe");
    fs::current_path("probe");
    write_file("TALVERN.TXT", SOURCE);
    std::string output;
    EXPECT_EQ(run_compiler({}, output), 0) << output;
    if (data) *data = read_file("TALVERN.DAT");
    fs::current_path(dir_.dir);
    fs::remove_all("probe");
    return output;
  }

  // What a whole run in this directory prints up to and including the
  // banner of the pass ("\n[1]" or "\n[2]").
  std::string output_through_banner(moment when) {
    const std::string banner = when == moment::pass_one ? "\n[1]" : "\n[2]";
    std::string output = probe_run();
    size_t at = output.find(banner);
    EXPECT_NE(at, std::string::npos) << output;
    return output.substr(0, at + banner.size());
  }

  // Makes the pipe for the child's standard output, holding exactly
  // `full_after` more bytes before a write blocks.
  void make_output_pipe(size_t full_after) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    out_read_ = fds[0];
    out_write_ = fds[1];
    int capacity = fcntl(out_write_, F_SETPIPE_SZ, 4096);
    ASSERT_GT(capacity, static_cast<int>(full_after));
    std::string filler(static_cast<size_t>(capacity) - full_after, '#');
    ASSERT_EQ(write(out_write_, filler.data(), filler.size()), static_cast<ssize_t>(filler.size()));
  }

  // Starts `dreskal` in a child with its standard output unbuffered on the pipe.
  void start_child(bool ignore_hangup) {
    std::fflush(nullptr);
    child_ = fork();
    ASSERT_GE(child_, 0);
    if (child_ == 0) {
      dup2(out_write_, STDOUT_FILENO);
      close(out_read_);
      std::setvbuf(stdout, nullptr, _IONBF, 0);
      if (ignore_hangup) std::signal(SIGHUP, SIG_IGN);
      char name[] = "dreskal";
      char* argv[] = {name, nullptr};
      _exit(dreskal::dreskal_main(1, argv));
    }
    close(out_write_);
    out_write_ = -1;
  }

  // Waits (at most about ten seconds) for the temporary data file to appear.
  bool wait_for_temp_file() {
    for (int i = 0; i < 10000; ++i) {
      if (!temp_file().empty()) return true;
      usleep(1000);
    }
    return false;
  }

  // True when the child holds its source open.
  bool child_reads_source() {
    std::error_code error;
    fs::path source = fs::path(dir_.dir) / "TALVERN.TXT";
    fs::path fds = "/proc/" + std::to_string(child_) + "/fd";
    for (const auto& entry : fs::directory_iterator(fds, error)) {
      if (fs::read_symlink(entry.path(), error) == source) return true;
    }
    return false;
  }

  // Waits (at most about ten seconds) for the child to open its source, which
  // it does after creating its scratch file and catching the signals.
  bool wait_for_open_source() {
    for (int i = 0; i < 10000; ++i) {
      if (child_reads_source()) return true;
      usleep(1000);
    }
    return false;
  }

  // Holds the child at `when`; the old data file has the mode `old_mode`.
  void hold_child_at(moment when, bool ignore_hangup = false, mode_t old_mode = 0644) {
    write_file("TALVERN.DAT", OLD_DATA);
    chmod("TALVERN.DAT", old_mode);
    std::string through_banner = output_through_banner(when);
    write_file("TALVERN.TXT", SOURCE);
    ASSERT_NO_FATAL_FAILURE(make_output_pipe(through_banner.size()));
    ASSERT_NO_FATAL_FAILURE(start_child(ignore_hangup));
    if (when == moment::pass_two) {
      ASSERT_TRUE(wait_for_temp_file());
    } else {
      ASSERT_TRUE(wait_for_open_source());
    }
  }

  // Lets the child write the rest of its output.
  void drain_output() {
    char buffer[4096];
    while (read(out_read_, buffer, sizeof buffer) > 0) {
    }
  }

  int wait_child() {
    int status = 0;
    EXPECT_EQ(waitpid(child_, &status, 0), child_);
    child_ = -1;
    return status;
  }

  test_dir dir_;
  pid_t child_ = -1;
  int out_read_ = -1;
  int out_write_ = -1;
};

class SignalCaseTest : public SignalTest,
                       public ::testing::WithParamInterface<std::tuple<moment, int>> {};

TEST_P(SignalCaseTest, LeavesNothingAndTheOldDataFile) {
  const moment when = std::get<0>(GetParam());
  const int signal_number = std::get<1>(GetParam());
  ASSERT_NO_FATAL_FAILURE(hold_child_at(when));
  ASSERT_EQ(kill(child_, signal_number), 0);
  int status = wait_child();
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_EQ(WTERMSIG(status), signal_number);
  EXPECT_EQ(files(), (std::vector<std::string>{"TALVERN.DAT", "TALVERN.TXT"}));
  EXPECT_EQ(read_file("TALVERN.DAT"), OLD_DATA);
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalCaseTest,
                         ::testing::Combine(::testing::Values(moment::pass_one, moment::pass_two),
                                            ::testing::Values(SIGTERM, SIGINT, SIGHUP)),
                         [](const auto& info) {
                           std::string when = std::get<0>(info.param) == moment::pass_one ? "PassOne"
                                                                                         : "PassTwo";
                           return when + "_" + sigabbrev_np(std::get<1>(info.param));
                         });

// Run as with nohup: a hang-up changes nothing, and the build completes.
TEST_F(SignalTest, IgnoredHangupStaysIgnored) {
  ASSERT_NO_FATAL_FAILURE(hold_child_at(moment::pass_two, true));
  ASSERT_EQ(kill(child_, SIGHUP), 0);
  drain_output();
  int status = wait_child();
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(files(), (std::vector<std::string>{"TALVERN.DAT", "TALVERN.TXT"}));
  std::string complete;
  probe_run(&complete);
  EXPECT_EQ(read_file("TALVERN.DAT"), complete);
}

// The temporary data file is the user's alone until it is complete, even
// when the finished file is to be open to everybody, like the old one.
TEST_F(SignalTest, TemporaryFileIsPrivateUntilComplete) {
  ASSERT_NO_FATAL_FAILURE(hold_child_at(moment::pass_two, false, 0666));
  struct stat held;
  ASSERT_EQ(stat(temp_file().c_str(), &held), 0);
  EXPECT_EQ(held.st_mode & 0077, 0u);
  drain_output();
  int status = wait_child();
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
  struct stat done;
  ASSERT_EQ(stat("TALVERN.DAT", &done), 0);
  EXPECT_EQ(done.st_mode & 07777, 0666u);
  std::string complete;
  probe_run(&complete);
  EXPECT_EQ(read_file("TALVERN.DAT"), complete);
}

}  // namespace
