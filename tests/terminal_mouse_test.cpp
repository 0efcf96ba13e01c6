// Mouse reports as a terminal sends them in xterm's SGR form (mode 1006),
// read byte by byte like the keys: what the mouse did and in which cell.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/terminal/terminal_input.h"

namespace {

// The report counts cells from 1 and gives the column first, the fields here count from 0 and give
// the row first: "10;9" is row 8, column 9.
struct report_case {
  const char* name;
  std::string bytes;
  uint8_t scan;
  mouse_action action;
  int row, column;  // 0-based cell of the terminal
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// report_case. Failures then show the name of the case.
void PrintTo(const report_case& c, std::ostream* out) { *out << c.name; }

// The keys of the bytes, as the backend reads them.
std::vector<bios_key> keys_of(const std::string& bytes) {
  // A new reader for each call, so no bytes or keys carry over between cases. No key strings are
  // loaded: mouse reports must be understood without a terminal description.
  key_reader reader{};
  key_reader_reset(&reader);
  key_reader_feed(&reader, reinterpret_cast<const uint8_t*>(bytes.data()),
                  static_cast<int>(bytes.size()));
  key_reader_decode(&reader, true);
  std::vector<bios_key> keys;
  bios_key key{0, 0};
  while (key_reader_take(&reader, &key)) keys.push_back(key);
  return keys;
}

class MouseReportTable : public ::testing::TestWithParam<report_case> {};

TEST_P(MouseReportTable, GivesOneReport) {
  const report_case& c = GetParam();
  std::vector<bios_key> keys = keys_of(c.bytes);
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_EQ(keys[0].scan, c.scan);
  EXPECT_EQ(keys[0].character, 0);
  // A malformed report still counts as one key, but its mouse fields are not compared; the action
  // and cell in those rows only fill the struct.
  if (c.scan != SCAN_MOUSE) return;
  EXPECT_EQ(keys[0].mouse.action, c.action);
  EXPECT_EQ(keys[0].mouse.row, c.row);
  EXPECT_EQ(keys[0].mouse.column, c.column);
}

// The first number holds the button plus flags: 20 is button 0 with 4 (Shift) and 16 (Ctrl), so
// still a left press, while 32 marks movement. The final M or m tells press from release. Other
// buttons keep SCAN_MOUSE and their cell but have no action. The names become test names, so they
// may hold no spaces.
INSTANTIATE_TEST_SUITE_P(
    Sgr, MouseReportTable,
    ::testing::Values(
        report_case{"LeftPressed", "\x1b[<0;10;9M", SCAN_MOUSE, mouse_action::press, 8, 9},
        report_case{"LeftLetGo", "\x1b[<0;10;9m", SCAN_MOUSE, mouse_action::release, 8, 9},
        report_case{"WithCtrlAndShift", "\x1b[<20;1;1M", SCAN_MOUSE, mouse_action::press, 0, 0},
        report_case{"WheelUp", "\x1b[<64;40;12M", SCAN_MOUSE, mouse_action::wheel_up, 11, 39},
        report_case{"WheelDown", "\x1b[<65;40;12M", SCAN_MOUSE, mouse_action::wheel_down, 11, 39},
        report_case{"RightButton", "\x1b[<2;5;5M", SCAN_MOUSE, mouse_action::none, 4, 4},
        report_case{"MiddleButton", "\x1b[<1;5;5M", SCAN_MOUSE, mouse_action::none, 4, 4},
        report_case{"MovedWithTheButton", "\x1b[<32;5;5M", SCAN_MOUSE, mouse_action::none, 4, 4},
        report_case{"FarCells", "\x1b[<0;300;120M", SCAN_MOUSE, mouse_action::press, 119, 299},
        report_case{"TwoNumbersOnly", "\x1b[<0;5M", SCAN_OTHER, mouse_action::none, 0, 0},
        report_case{"NoNumbers", "\x1b[<;;M", SCAN_OTHER, mouse_action::none, 0, 0},
        report_case{"AnotherFinal", "\x1b[<0;5;5~", SCAN_OTHER, mouse_action::none, 0, 0}),
    [](const ::testing::TestParamInfo<report_case>& info) { return info.param.name; });

// The report must be taken out whole, leaving none of its digits among the keys. For the menu it
// is no key at all.
TEST(MouseReportTest, KeysAroundAReportStayAsTheyWere) {
  std::vector<bios_key> keys = keys_of("a\x1b[<0;3;4M\x1b[Bb");
  ASSERT_EQ(keys.size(), 4u);
  EXPECT_EQ(keys[0].character, 'a');
  EXPECT_EQ(keys[1].scan, SCAN_MOUSE);
  EXPECT_EQ(keys[2].scan, SCAN_DOWN);
  EXPECT_EQ(keys[3].character, 'b');
  EXPECT_EQ(key_of_keystroke(keys[1].scan, keys[1].character), MENU_KEY_NONE);
}

// Keys and reports come out in the order they were sent, in one read or
// split over several (each read decoded as far as it goes, the last one
// completely): a report begun in one read holds back the keys after it.
struct ordered_case {
  const char* name;
  std::vector<std::string> reads;
  std::vector<uint8_t> scans;  // of the keys in their order
};
void PrintTo(const ordered_case& c, std::ostream* out) { *out << c.name; }

class KeysAndReportsInOrder : public ::testing::TestWithParam<ordered_case> {};

TEST_P(KeysAndReportsInOrder, ComeOutAsSent) {
  const ordered_case& c = GetParam();
  key_reader reader{};
  key_reader_reset(&reader);
  std::vector<uint8_t> scans;
  for (size_t i = 0; i < c.reads.size(); ++i) {
    key_reader_feed(&reader, reinterpret_cast<const uint8_t*>(c.reads[i].data()),
                    static_cast<int>(c.reads[i].size()));
    key_reader_decode(&reader, i + 1 == c.reads.size());
    bios_key key{0, 0};
    while (key_reader_take(&reader, &key)) scans.push_back(key.scan);
  }
  EXPECT_EQ(scans, c.scans);
}

const uint8_t LETTER_A = 0x1E;

INSTANTIATE_TEST_SUITE_P(
    Reads, KeysAndReportsInOrder,
    ::testing::Values(
        ordered_case{"DownClickUpInOneRead", {"\x1b[B\x1b[<0;10;9M\x1b[A"},
                     {SCAN_DOWN, SCAN_MOUSE, SCAN_UP}},
        ordered_case{"ClickDownClickInOneRead", {"\x1b[<0;10;9M\x1b[B\x1b[<0;10;9m"},
                     {SCAN_MOUSE, SCAN_DOWN, SCAN_MOUSE}},
        ordered_case{"AReportSplitOverTwoReads", {"\x1b[B\x1b[<0;1", "0;9M\x1b[A"},
                     {SCAN_DOWN, SCAN_MOUSE, SCAN_UP}},
        ordered_case{"AKeySplitAfterAReport", {"\x1b[<0;10;9M\x1b", "[Aa"},
                     {SCAN_MOUSE, SCAN_UP, LETTER_A}},
        ordered_case{"PressLetterRelease", {"\x1b[<0;10;9Ma", "\x1b[<0;10;9m"},
                     {SCAN_MOUSE, LETTER_A, SCAN_MOUSE}}),
    [](const ::testing::TestParamInfo<ordered_case>& info) { return info.param.name; });

}  // namespace
