// Pass 2 on hand-made menu trees and scratch files: the byte layout of the
// menu data file, its position fields, the progress display and every way
// in which a build fails without touching the old data file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "prep/layout/pass2.h"
#include "prep/driver/driver.h"
#include "prep/header/header.h"
#include "prep/parse/menu_tree.h"
#include "support/compiler_fixture.h"
#include "support/compiler_helpers.h"

using namespace datafile;
using namespace dreskal;

namespace fs = std::filesystem;

namespace {

// The six texts with which every data file here begins: 52 + 41 + 4 * 2 bytes.
const std::string FIXED_1 = "Do not try to edit this file with a Word Processor!";
const std::string FIXED_2 = "See instructions and edit   TALVERN.TXT\x1A";

class BuildTest : public CompilerTest {
 protected:
  BuildTest() : CompilerTest("/tmp/prep_build_XXXXXX", record_start::by_the_runs) {}
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(CompilerTest::SetUp());
    start_compile_run(record_);
    run_.object_name = "X.DAT";
    ASSERT_NO_FATAL_FAILURE(open_scratch_file(run_));
    put_scratch_text(run_, FIXED_1.c_str());
    put_scratch_text(run_, FIXED_2.c_str());
    // The four header texts, at the positions that pass 2 takes them from.
    header_.cursor_text_pos = put_scratch_text(run_, "K");
    header_.screen_title_pos = put_scratch_text(run_, "T");
    header_.version_text_pos = put_scratch_text(run_, "V");
    header_.main_title_text_pos = put_scratch_text(run_, "M");
    output_.clear();
    run_.console.capture = capture_into(output_);
  }

  // A node with its texts put into the scratch file.
  menu_node* entry(const char* title, const char* description, const char* submit, int user = 0) {
    menu_node& n = nodes_[node_count_++];
    n = menu_node{};
    n.title_pos = put_scratch_text(run_, title);
    n.description_pos = put_scratch_text(run_, description);
    n.submit_pos = submit != nullptr ? put_scratch_text(run_, submit) : 0;
    n.user_number = static_cast<uint8_t>(user);
    return &n;
  }

  int build() {
    return run_guarded(run_, [&] { build_data_file(record_.build, header_, tree_.menu_root); });
  }

  // The header of an image: the six texts and the 17 bytes of settings.
  Image header(int flags, const std::string& date_group, const std::vector<int>& attributes) {
    Image image;
    image.text(FIXED_1).text(FIXED_2).text("K").text("T").text("V").text("M");
    image.byte(flags);
    image.bytes += date_group;
    image.byte(0).byte(0);  // file_units, patched by the test
    for (int a : attributes) image.byte(a);
    return image;
  }

  static void set_units(Image& image) {
    size_t units = 101 + 6;
    image.bytes[units] = static_cast<char>((image.size() / 128) & 0xFF);
    image.bytes[units + 1] = static_cast<char>((image.size() / 128) >> 8);
  }

  menu_node nodes_[40];
  int node_count_ = 0;
};

// The codec's defaults (their bytes are pinned in the codec's own test).
const std::vector<int> DEFAULTS(std::begin(DEFAULT_ATTRIBUTES), std::end(DEFAULT_ATTRIBUTES));
const std::string NO_DATE("\0\0\x03\x03\x03", 5);

TEST_F(BuildTest, MainMenuWithSubmenuOnSecondEntry) {
  menu_node* a = entry("A", "da", "sa", 3);
  menu_node* b = entry("B", "db", nullptr, 15);
  menu_node* f = entry("f", "df", "sf");
  menu_node* g = entry("g", "dg", "sg", 1);
  menu_node* c = entry("C", "dc", "sc");
  a->next = b;
  b->next = c;
  b->submenu_first = f;
  f->next = g;
  tree_.menu_root = a;
  ASSERT_EQ(build(), -1);

  // Positions worked out by hand: header 0..117, main block from 118.
  Image want = header(0, NO_DATE, DEFAULTS);
  ASSERT_EQ(want.size(), 118u);
  want.byte(3);
  want.text("A").byte(0).byte(3).position(156).position(191);
  want.text("B").byte(1).byte(15).position(194).position(159);
  want.text("C").byte(0).byte(0).position(197).position(200);
  want.byte(0).text("da");
  ASSERT_EQ(want.size(), 159u);  // the submenu block
  want.byte(2);
  want.text("f").byte(0).byte(0).position(185).position(203);
  want.text("g").byte(0).byte(1).position(206).position(209);
  want.byte(0).text("df");
  want.byte(0).byte(0).byte(0);
  ASSERT_EQ(want.size(), 191u);
  want.text("sa").text("db").text("dc").text("sc").text("sf").text("dg").text("sg");
  ASSERT_EQ(want.size(), 212u);
  set_units(want);
  EXPECT_EQ(read_file("X.DAT"), want.bytes);
  EXPECT_EQ(output_, "\nPass 2:\nBuilding X.DAT\n[2]" + std::string(15, '.') + "\nFinal file size, 1k");
  EXPECT_FALSE(fs::exists(SCRATCH_NAME));
  EXPECT_EQ(run_.scratch_file, nullptr);
  EXPECT_EQ(run_.source_file, nullptr);
  // Every description of a first entry is marked as copied.
  EXPECT_EQ(a->description_pos, 0u);
  EXPECT_EQ(f->description_pos, 0u);
  EXPECT_EQ(b->slot_pos, 135u);
}

TEST_F(BuildTest, EmptyMainMenu) {
  ASSERT_EQ(build(), -1);
  Image want = header(0, NO_DATE, DEFAULTS);
  want.byte(0).byte(0).byte(0).byte(0).byte(0);
  ASSERT_EQ(want.size(), 123u);
  EXPECT_EQ(read_file("X.DAT"), want.bytes);
  EXPECT_EQ(output_, "\nPass 2:\nBuilding X.DAT\n[2]\nFinal file size, 1k");
}

struct SettingsCase {
  int16_t hour;
  bool expert;
  std::string date_format;  // five bytes as pass 1 keeps them
  int flags;
  std::string date_group;
};

class BuildSettingsTest : public BuildTest, public ::testing::WithParamInterface<SettingsCase> {};

TEST_P(BuildSettingsTest, FlagsAndDateGroup) {
  const SettingsCase& c = GetParam();
  header_.hour_indicator = c.hour;
  run_.expert_mode = c.expert;
  std::memcpy(header_.date_format, c.date_format.data(), 5);
  const std::vector<int> colours = {0x1E, 1, 2, 3, 4, 5, 0x4F, 7, 8};
  std::memcpy(header_.attribute_bytes, std::vector<uint8_t>(colours.begin(), colours.end()).data(), 9);
  tree_.menu_root = entry("A", "d", "s");
  ASSERT_EQ(build(), -1);
  Image want = header(c.flags, c.date_group, colours);
  want.byte(1).text("A").byte(0).byte(0).position(132).position(137);
  want.byte(0).text("d").byte(0).byte(0).byte(0).text("s");
  set_units(want);
  EXPECT_EQ(read_file("X.DAT"), want.bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Settings, BuildSettingsTest,
    ::testing::Values(SettingsCase{0, false, std::string(5, '\0'), 0x00, NO_DATE},
                      SettingsCase{0, true, std::string(5, '\0'), 0x80, NO_DATE},
                      SettingsCase{24, false, ":/mdy", 0x01, std::string(":/\0\x01\x02", 5)},
                      SettingsCase{24, true, ":.dmy", 0x81, std::string(":.\x01\0\x02", 5)},
                      SettingsCase{12, false, "-/ymd", 0x02, std::string("-/\x02\0\x01", 5)},
                      SettingsCase{12, true, ":/mdy", 0x82, std::string(":/\0\x01\x02", 5)},
                      SettingsCase{7, false, ":/mdy", 0x02, std::string(":/\0\x01\x02", 5)},
                      SettingsCase{-24, false, ":/mdx", 0x02, std::string(":/\0\x01\x03", 5)}));

TEST_F(BuildTest, TextRunningToScratchEndIsBizarre) {
  menu_node* a = entry("A", "d", "s");
  a->submit_pos = 100000;  // beyond the end of the scratch file
  tree_.menu_root = a;
  ASSERT_EQ(build(), -1);
  Image want = header(0, NO_DATE, DEFAULTS);
  want.byte(1).text("A").byte(0).byte(0).position(132).position(137);
  want.byte(0).text("d").byte(0).byte(0).byte(0).text("");
  set_units(want);
  EXPECT_EQ(read_file("X.DAT"), want.bytes);
  EXPECT_EQ(output_, "\nPass 2:\nBuilding X.DAT\n[2]..\nBizarre end of file!.\nFinal file size, 1k");
}

TEST_F(BuildTest, ProgressTicksOfSlotsAndPositions) {
  // Main menu: 11 entries, the last one opening a submenu of 6 command entries.
  // Ticks: main 11 slots, its first description, 10 descriptions, 10 submit
  // texts, 1 submenu position = 33; submenu 6 slots, its first description,
  // 5 descriptions, 6 submit texts = 18; 51 in all.
  menu_node* main_entries[11];
  for (int i = 0; i < 11; ++i) {
    main_entries[i] = entry("e", "d", i < 10 ? "s" : nullptr);
    if (i > 0) main_entries[i - 1]->next = main_entries[i];
  }
  menu_node* sub_entries[6];
  for (int i = 0; i < 6; ++i) {
    sub_entries[i] = entry("f", "d", "s");
    if (i > 0) sub_entries[i - 1]->next = sub_entries[i];
  }
  main_entries[10]->submenu_first = sub_entries[0];
  tree_.menu_root = main_entries[0];
  ASSERT_EQ(build(), -1);
  // The tick that brings the count (1 at the start) to 50 starts a new line.
  EXPECT_EQ(output_, "\nPass 2:\nBuilding X.DAT\n[2]" + std::string(48, '.') + "\n[2].." +
                         "\nFinal file size, 1k");
  std::string built = read_file("X.DAT");
  EXPECT_EQ(static_cast<unsigned char>(built[118]), 11);
  // The submenu entry: kind 1, and its target is the submenu block, which
  // starts right after the main block's first description.
  size_t slot = main_entries[10]->slot_pos;
  EXPECT_EQ(static_cast<unsigned char>(built[slot - 2]), 1);
  uint32_t target = get_le32(reinterpret_cast<const uint8_t*>(built.data()) + slot + 4);
  EXPECT_EQ(target, 118u + 1 + 11 * 12 + 1 + 2);
  EXPECT_EQ(static_cast<unsigned char>(built[target]), 6);
}

TEST_F(BuildTest, ExactlyTheLimitIsBuilt) {
  // Size = 118 header, 1 count, 2 + 10 entry, 1 end, L + 1 description,
  // 3 zeros, 2 submit text = 138 + L.
  std::string description(32767 - 138, 'x');
  tree_.menu_root = entry("A", description.c_str(), "s");
  ASSERT_EQ(build(), -1);
  std::string built = read_file("X.DAT");
  EXPECT_EQ(built.size(), 32767u);
  EXPECT_EQ(static_cast<unsigned char>(built[107]), 255);  // file_units
  EXPECT_EQ(static_cast<unsigned char>(built[108]), 0);
  EXPECT_EQ(output_.substr(output_.size() - 21), "\nFinal file size, 32k");
}

TEST_F(BuildTest, OverTheLimitFailsAndKeepsOldFile) {
  write_file("X.DAT", "old data");
  chmod("X.DAT", 0640);
  std::string description(32768 - 138, 'x');
  tree_.menu_root = entry("A", description.c_str(), "s");
  EXPECT_EQ(build(), 1);
  EXPECT_EQ(output_, "\nPass 2:\nBuilding X.DAT\n[2]..."
                     "\nData file X.DAT would be 32768 bytes; the limit is 32767 bytes"
                     "\nX.DAT file unchanged.");
  EXPECT_EQ(read_file("X.DAT"), "old data");
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(dir_.dir)) left.push_back(e.path().filename());
  EXPECT_EQ(left, std::vector<std::string>{"X.DAT"});
  EXPECT_EQ(run_.scratch_file, nullptr);
}

TEST_F(BuildTest, ReplacedFileKeepsItsMode) {
  // Under this umask a new file would be 0644, so 0640 is the old file's.
  mode_t previous_umask = umask(022);
  write_file("X.DAT", "old data");
  chmod("X.DAT", 0640);
  tree_.menu_root = entry("A", "d", "s");
  int result = build();
  umask(previous_umask);
  ASSERT_EQ(result, -1);
  struct stat st;
  ASSERT_EQ(stat("X.DAT", &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_NE(read_file("X.DAT"), "old data");
}

TEST_F(BuildTest, LinkedDataFileIsWrittenThroughTheLink) {
  fs::create_directory("real");
  write_file("real/MENU.DAT", "old data");
  fs::create_symlink("real/MENU.DAT", "X.DAT");
  tree_.menu_root = entry("A", "d", "s");
  ASSERT_EQ(build(), -1);
  EXPECT_TRUE(fs::is_symlink("X.DAT"));
  EXPECT_EQ(read_file("real/MENU.DAT").size(), 139u);
  std::vector<std::string> in_real;
  for (const auto& e : fs::directory_iterator("real")) in_real.push_back(e.path().filename());
  EXPECT_EQ(in_real, std::vector<std::string>{"MENU.DAT"});
}

struct FailureCase {
  const char* name;
  const char* object;
  const char* message;
};

class BuildFailureTest : public BuildTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(BuildFailureTest, NamesTheFileAndLeavesNothing) {
  const FailureCase& c = GetParam();
  fs::create_directories("full/dir");
  write_file("full/dir/keep", "x");
  run_.object_name = c.object;
  tree_.menu_root = entry("A", "d", "s");
  EXPECT_EQ(build(), 1);
  std::string object = c.object;
  EXPECT_EQ(output_, "\nPass 2:\nBuilding " + object + "\n[2]" + c.message + object + "\n" + object +
                         " file unchanged.");
  EXPECT_FALSE(fs::exists(SCRATCH_NAME));
  // No temporary file anywhere.
  for (const auto& e : fs::recursive_directory_iterator(dir_.dir)) {
    EXPECT_EQ(e.path().filename().string().find(".dreskal"), std::string::npos) << e.path();
  }
  EXPECT_TRUE(fs::exists("full/dir/keep"));
}

INSTANTIATE_TEST_SUITE_P(
    Failures, BuildFailureTest,
    ::testing::Values(FailureCase{"NoDirectory", "nodir/X.DAT", "\nCan't create data file "},
                      FailureCase{"ObjectIsDirectory", "full", "...\nCan't replace data file "}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(BuildTest, ScratchWriteFailureIsReported) {
  tree_.menu_root = entry("A", "d", "s");
  // A scratch file opened for reading only: the next text cannot be written.
  std::fclose(run_.scratch_file);
  run_.scratch_file = std::fopen(SCRATCH_NAME, "rb");
  put_scratch_text(run_, "lost");
  EXPECT_TRUE(scratch_write_failed(run_));
  write_file("X.DAT", "old data");
  EXPECT_EQ(build(), 1);
  EXPECT_EQ(output_, "\nPass 2:\nBuilding X.DAT\n[2]\nCan't write temporary file TALVERN.$$$ for X.DAT"
                     "\nX.DAT file unchanged.");
  EXPECT_EQ(read_file("X.DAT"), "old data");
  EXPECT_FALSE(fs::exists(SCRATCH_NAME));
}

}  // namespace
