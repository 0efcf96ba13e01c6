// The outputs made anew (platform/files.h), in a directory of the test's
// own: a new file beside the name, put in place only when complete and only
// over a regular file (or a link, which is replaced, never written
// through); a FIFO is written in place; a directory is refused; an
// abandoned or failed write leaves the old file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "platform/files.h"

namespace {

std::string read_all(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void write_all_to(const std::string& name, const std::string& text) {
  std::ofstream(name, std::ios::binary) << text;
}

class ReplaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/launcher-replace.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  bool write_output(const std::string& name, const std::string& text, bool commit = true) {
    output_file out;
    if (output_open(name.c_str(), out) != output_kind::opened) return false;
    if (write(out.handle, text.data(), text.size()) != static_cast<ssize_t>(text.size())) return false;
    if (!commit) {
      output_abandon(out);
      return true;
    }
    return output_commit(out);
  }
  std::string dir_;
};

TEST_F(ReplaceTest, ARegularFileIsReplacedOnlyWhenTheWriteIsComplete) {
  std::string name = dir_ + "/MENUSUB1.BAT";
  write_all_to(name, "old");
  ASSERT_TRUE(write_output(name, "abandoned", false));
  EXPECT_EQ(read_all(name), "old") << "an abandoned write keeps the old file";
  ASSERT_TRUE(write_output(name, "new"));
  EXPECT_EQ(read_all(name), "new");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), {}), 1) << "no new file is left";
}

TEST_F(ReplaceTest, ALinkIsReplacedNeverWrittenThrough) {
  std::string target = dir_ + "/target";
  write_all_to(target, "kept");
  std::filesystem::create_symlink(target, dir_ + "/picture");
  ASSERT_TRUE(write_output(dir_ + "/picture", "new"));
  EXPECT_EQ(read_all(target), "kept");
  EXPECT_FALSE(std::filesystem::is_symlink(dir_ + "/picture"));
  EXPECT_EQ(read_all(dir_ + "/picture"), "new");
}

TEST_F(ReplaceTest, AFifoIsWrittenInPlaceAndADirectoryIsRefused) {
  std::string fifo = dir_ + "/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::string got;
  std::thread reader([&] { got = read_all(fifo); });
  EXPECT_TRUE(write_output(fifo, "through the fifo"));
  reader.join();
  EXPECT_EQ(got, "through the fifo");
  struct stat info;
  ASSERT_EQ(lstat(fifo.c_str(), &info), 0);
  EXPECT_TRUE(S_ISFIFO(info.st_mode)) << "the FIFO is still a FIFO";
  std::filesystem::create_directory(dir_ + "/sub");
  output_file out;
  EXPECT_EQ(output_open((dir_ + "/sub").c_str(), out), output_kind::not_regular);
  // The device under the link /dev/null is written in place, not replaced.
  std::filesystem::create_symlink("/dev/null", dir_ + "/null");
  EXPECT_TRUE(write_output(dir_ + "/null", "gone"));
  EXPECT_TRUE(std::filesystem::is_symlink(dir_ + "/null"));
}

TEST_F(ReplaceTest, ALinkOnTheWayIsFollowedOnlyWhenItHasOneName) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give a link another owner";
  std::filesystem::create_directory(dir_ + "/own");
  std::filesystem::create_symlink(dir_ + "/own", dir_ + "/other");
  // Another user's link to the user's directory: not followed.
  ASSERT_EQ(lchown((dir_ + "/other").c_str(), 65534, 65534), 0);
  output_file out;
  EXPECT_EQ(output_open((dir_ + "/other/TALVERN.DAT").c_str(), out), output_kind::foreign_link);
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/own/TALVERN.DAT"));
  // Root's own link with a second name (a hard link made elsewhere).
  std::filesystem::create_symlink(dir_ + "/own", dir_ + "/roots");
  if (linkat(AT_FDCWD, (dir_ + "/roots").c_str(), AT_FDCWD, (dir_ + "/second").c_str(), 0) == 0) {
    EXPECT_EQ(output_open((dir_ + "/second/TALVERN.DAT").c_str(), out), output_kind::foreign_link);
  }
  EXPECT_TRUE(write_output(dir_ + "/own/TALVERN.DAT", "data"));
}

}  // namespace
