// What a build may replace and with which mode: a data file name that is a
// FIFO or a device (or a link to one) is refused; a link, in any directory,
// is followed only when the user or root owns it; the new file never gets
// set-user-ID, set-group-ID or sticky bits, takes the old mode only from the
// user's own file, and keeps the read bits of another user's. The other user is played by chown-ing files to "nobody", so these
// tests need root; every file they make lies in their own directory.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "prep/driver/driver.h"
#include "support/compiler_helpers.h"

namespace fs = std::filesystem;

namespace {

const std::string SOURCE = "\"Keys\"\n\"Title\"\n\"V1\"\n\"Main\"\n\":/mdy\"\n\"Entry\"\n\"Text.\"\n** echo **\n";
const std::string OLD_DATA = "old data of the user";

uid_t other_user() {
  const passwd* nobody = getpwnam("nobody");
  return nobody != nullptr ? nobody->pw_uid : 65534;
}

class TargetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) {
      GTEST_SKIP() << "needs root to play a second user";
    }
    ASSERT_NO_FATAL_FAILURE(enter_test_dir("/tmp/prep_data_file_replace_XXXXXX", dir_));
    write_file("TALVERN.TXT", SOURCE);
  }
  void TearDown() override {
    if (!dir_.dir.empty()) leave_test_dir(dir_);
  }

  // Every name under the test's directory, sorted.
  std::vector<std::string> all_names() {
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(dir_.dir)) {
      names.push_back(fs::relative(entry.path(), dir_.dir).string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  int build_into(const std::string& object) { return run_compiler({"-O", object}, output_); }

  test_dir dir_;
  std::string output_;
};

std::string refusal(const std::string& object, const std::string& why) {
  return "\nPass 2:\nBuilding " + object + "\n[2]\nData file " + object + why + "\n" + object +
         " file unchanged.";
}

bool ends_with(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// ---------------------------------------------------------------------------
// Names that are not regular files.

struct NodeCase {
  const char* name;
  bool device;  // a character device rather than a FIFO
  bool linked;  // TARGET is a link to the node rather than the node itself
};

class NotRegularTest : public TargetTest, public ::testing::WithParamInterface<NodeCase> {};

TEST_P(NotRegularTest, IsRefusedAndLeftAsItWas) {
  if (IsSkipped()) return;
  const NodeCase& c = GetParam();
  const char* node = c.linked ? "node" : "TARGET";
  if (c.device) {
    // The numbers of the null device, made here; nothing ever opens it.
    if (mknod(node, S_IFCHR | 0666, makedev(1, 3)) != 0) {
      GTEST_SKIP() << "mknod not permitted here";
    }
  } else {
    ASSERT_EQ(mkfifo(node, 0666), 0);
  }
  if (c.linked) fs::create_symlink("node", "TARGET");
  struct stat before;
  ASSERT_EQ(stat("TARGET", &before), 0);
  std::vector<std::string> names = all_names();

  EXPECT_EQ(build_into("TARGET"), 1);
  EXPECT_TRUE(ends_with(output_, refusal("TARGET", " is not a regular file"))) << output_;
  struct stat after;
  ASSERT_EQ(stat("TARGET", &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_mode, before.st_mode);
  EXPECT_EQ(after.st_rdev, before.st_rdev);
  EXPECT_EQ(fs::is_symlink("TARGET"), c.linked);
  EXPECT_EQ(all_names(), names);
}

INSTANTIATE_TEST_SUITE_P(Nodes, NotRegularTest,
                         ::testing::Values(NodeCase{"Fifo", false, false},
                                           NodeCase{"CharacterDevice", true, false},
                                           NodeCase{"LinkToFifo", false, true},
                                           NodeCase{"LinkToCharacterDevice", true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Links named as the data file.

struct LinkCase {
  const char* name;
  mode_t directory_mode;
  bool directory_of_other;  // the shared directory belongs to the other user
  bool link_of_other;       // shared/TALVERN.DAT belongs to the other user
  bool chained;             // shared/TALVERN.DAT is the user's link to the other's link shared/hop
  bool followed;
};

class LinkTest : public TargetTest, public ::testing::WithParamInterface<LinkCase> {};

// The user here is root, so the user's own links are root's as well.
TEST_P(LinkTest, FollowedOnlyWhenTheUsersOrRoots) {
  if (IsSkipped()) return;
  const LinkCase& c = GetParam();
  const uid_t other = other_user();
  // What the build writes when nothing is in its way.
  ASSERT_EQ(build_into("plain.DAT"), 0) << output_;
  const std::string built = read_file("plain.DAT");
  fs::remove("plain.DAT");
  write_file("victim.DAT", OLD_DATA);
  fs::create_directory("shared");
  ASSERT_EQ(chmod("shared", c.directory_mode), 0);
  if (c.directory_of_other) {
    ASSERT_EQ(chown("shared", other, static_cast<gid_t>(-1)), 0);
  }
  if (c.chained) {
    fs::create_symlink("../victim.DAT", "shared/hop");
    ASSERT_EQ(lchown("shared/hop", other, static_cast<gid_t>(-1)), 0);
    fs::create_symlink("hop", "shared/TALVERN.DAT");
  } else {
    fs::create_symlink("../victim.DAT", "shared/TALVERN.DAT");
    if (c.link_of_other) {
      ASSERT_EQ(lchown("shared/TALVERN.DAT", other, static_cast<gid_t>(-1)), 0);
    }
  }
  std::vector<std::string> names = all_names();

  int code = build_into("shared/TALVERN.DAT");
  EXPECT_TRUE(fs::is_symlink("shared/TALVERN.DAT"));
  EXPECT_EQ(all_names(), names);
  if (c.followed) {
    EXPECT_EQ(code, 0) << output_;
    EXPECT_TRUE(ends_with(output_, "\nFinal file size, 1k")) << output_;
    EXPECT_EQ(read_file("victim.DAT"), built);
  } else {
    EXPECT_EQ(code, 1);
    EXPECT_TRUE(ends_with(output_, refusal("shared/TALVERN.DAT", " is another user's link")))
        << output_;
    EXPECT_EQ(read_file("victim.DAT"), OLD_DATA);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Links, LinkTest,
    ::testing::Values(LinkCase{"OtherUsersLinkInStickySharedDirectory", 01777, false, true, false, false},
                      LinkCase{"ChainThroughOtherUsersLink", 01777, false, false, true, false},
                      LinkCase{"DirectoryOwnersLink", 01777, true, true, false, false},
                      LinkCase{"OwnLinkInOtherUsersDirectory", 01777, true, false, false, true},
                      LinkCase{"OtherUsersLinkWithoutStickyBit", 0777, false, true, false, false},
                      LinkCase{"OtherUsersLinkInStickyGroupDirectory", 01770, false, true, false, false},
                      LinkCase{"OtherUsersLinkInTeamDirectory", 02775, false, true, false, false},
                      LinkCase{"ChainInTeamDirectory", 02775, false, false, true, false},
                      LinkCase{"OtherUsersLinkInOwnPrivateDirectory", 0700, false, true, false, false},
                      LinkCase{"OwnLinkInTeamDirectory", 02775, false, false, false, true},
                      LinkCase{"OwnLinkInOwnDirectory", 0755, false, false, false, true}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// The new file's mode.

struct ModeCase {
  const char* name;
  mode_t old_mode;
  bool old_of_other;  // the old data file belongs to the other user
  mode_t new_mode;    // under the umask `mask`
  mode_t mask = 022;
};

class ModeTest : public TargetTest, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(ModeTest, NoSpecialBitsAndOnlyReadBitsFromAnotherUsersFile) {
  if (IsSkipped()) return;
  const ModeCase& c = GetParam();
  write_file("TALVERN.DAT", OLD_DATA);
  ASSERT_EQ(chmod("TALVERN.DAT", c.old_mode), 0);
  if (c.old_of_other) {
    ASSERT_EQ(chown("TALVERN.DAT", other_user(), static_cast<gid_t>(-1)), 0);
  }
  mode_t previous_umask = umask(c.mask);
  int code = run_compiler({}, output_);
  umask(previous_umask);
  ASSERT_EQ(code, 0) << output_;
  struct stat st;
  ASSERT_EQ(stat("TALVERN.DAT", &st), 0);
  EXPECT_EQ(st.st_mode & 07777, c.new_mode);
  EXPECT_EQ(st.st_uid, geteuid());
  EXPECT_NE(read_file("TALVERN.DAT"), OLD_DATA);
}

INSTANTIATE_TEST_SUITE_P(Modes, ModeTest,
                         ::testing::Values(ModeCase{"OwnSetUserId", 04755, false, 0755},
                                           ModeCase{"OwnSetGroupIdAndSticky", 03750, false, 0750},
                                           ModeCase{"OwnPlain", 0604, false, 0604},
                                           ModeCase{"OtherUsersWorldWritable", 0666, true, 0644},
                                           ModeCase{"OtherUsersSetUserId", 04700, true, 0644},
                                           ModeCase{"OtherUsersPrivate", 0600, true, 0644},
                                           // A team's menu rebuilt by a member whose umask is 077.
                                           ModeCase{"OtherUsersReadableUnderPrivateUmask", 0644, true, 0644, 077},
                                           ModeCase{"OtherUsersGroupReadableUnderPrivateUmask", 0640, true, 0640, 077},
                                           ModeCase{"OtherUsersWritableUnderPrivateUmask", 0666, true, 0644, 077},
                                           ModeCase{"OtherUsersSetIdUnderPrivateUmask", 06755, true, 0644, 077},
                                           ModeCase{"OtherUsersPrivateUnderPrivateUmask", 0600, true, 0600, 077},
                                           ModeCase{"OwnReadableUnderPrivateUmask", 0644, false, 0644, 077},
                                           ModeCase{"OwnPrivateUnderOpenUmask", 0600, false, 0600, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
