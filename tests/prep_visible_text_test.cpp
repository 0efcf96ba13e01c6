// Texts of files and names in messages: every control character in a
// visible form (C0 and DEL as ^@ .. ^_ and ^?, C1 as \x80 .. \x9f), first
// the form itself, then the compiler's messages that show a file name, a
// switch or a character of the source.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/visible_text.h"
#include "support/compiler_helpers.h"

namespace fs = std::filesystem;

namespace {

struct form_case {
  const char* name;
  std::string text;
  std::string shown;
};

class VisibleFormTest : public ::testing::TestWithParam<form_case> {};

TEST_P(VisibleFormTest, ShowsEveryControlCharacterVisibly) {
  const form_case& c = GetParam();
  EXPECT_EQ(visible::text(c.text), c.shown);
  EXPECT_EQ(visible::text(c.text.data(), c.text.size()), c.shown);
}

const form_case FORM_CASES[] = {
    {"PlainText", "TALVERN.DAT", "TALVERN.DAT"},
    {"Empty", "", ""},
    {"Escape", "\x1b[2J", "^[[2J"},
    {"TitleSequence", "\x1b]0;owned\x07", "^[]0;owned^G"},
    {"Nul", std::string("a\0b", 3), "a^@b"},
    {"LineEnds", "\t\n\r", "^I^J^M"},
    {"LastC0", "\x1f", "^_"},
    {"Delete", "\x7f", "^?"},
    {"C1InUtf8",
     "\xc2\x9b"
     "31m",
     "\\x9b31m"},
    {"FirstAndLastC1InUtf8", "\xc2\x80\xc2\x9f", "\\x80\\x9f"},
    {"NoBreakSpaceStays", "\xc2\xa0", "\xc2\xa0"},
    {"LettersStay", "Caf\xc3\xa9 \xe2\x86\x92", "Caf\xc3\xa9 \xe2\x86\x92"},
    // U+011B: its second byte is 0x9B, yet no C1 control.
    {"ContinuationByteOfALetter", "\xc4\x9b", "\xc4\x9b"},
    {"RawC1Byte",
     "a\x9b"
     "b",
     "a\\x9bb"},
    {"RawBytesOfAnotherCode", "\xe9\x9b\x80\xff", "\xe9\\x9b\\x80\xff"},
    {"OneBadByteMakesTheTextRaw", "\xc2\x9b\xff", "\xc2\\x9b\xff"},
    {"CaretsAndBackslashesStay", "^[\\x9b", "^[\\x9b"},
};

INSTANTIATE_TEST_SUITE_P(Texts, VisibleFormTest, ::testing::ValuesIn(FORM_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(VisibleForm, NullIsEmpty) { EXPECT_EQ(visible::text(static_cast<const char*>(nullptr)), ""); }

// Into a buffer as snprintf does: the whole length is returned, a form is
// never cut in two.
TEST(VisibleForm, IntoABufferThatIsTooSmall) {
  char out[6] = "?????";
  EXPECT_EQ(visible::form("ab\x1b"
                          "c",
                          4, out, sizeof out),
            5u);
  EXPECT_STREQ(out, "ab^[c");
  EXPECT_EQ(visible::form("ab\x1b"
                          "c",
                          4, out, 4),
            5u);
  EXPECT_STREQ(out, "ab");
  EXPECT_EQ(visible::form("\x9b", 1, out, 4), 4u);
  EXPECT_STREQ(out, "");
  EXPECT_EQ(visible::form("x", 1, nullptr, 0), 1u);
}

// ---- The compiler's messages ----

const std::string HEADER = "\"C\"\n\"T\"\n\"V\"\n\"M\"\n\":/mdy\"\n";
const std::string GOOD_SOURCE = HEADER + "\"A\" \"d\" ** x **\n";

struct message_case {
  const char* name;
  std::string source_name;  // written with `source` unless empty
  std::string source;
  std::string directory;  // made unless empty
  std::vector<std::string> words;
  std::vector<std::string> shown;  // each is in the output
};

class VisibleMessageTest : public ::testing::TestWithParam<message_case> {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(enter_test_dir("/tmp/prep_visible_XXXXXX", dir_));
  }
  void TearDown() override { leave_test_dir(dir_); }
  test_dir dir_;
};

// No byte of the output moves the cursor or starts a control sequence:
// line feeds and the usage text's tab are the messages' own, nothing else
// below 0x20, no DEL, no C1.
std::string raw_control_in(const std::string& output) {
  for (size_t i = 0; i < output.size(); ++i) {
    unsigned char b = static_cast<unsigned char>(output[i]);
    bool c1 = b == 0xC2 && i + 1 < output.size() &&
              static_cast<unsigned char>(output[i + 1]) <= 0x9F &&
              static_cast<unsigned char>(output[i + 1]) >= 0x80;
    if ((b < 0x20 && b != '\n' && b != '\t') || b == 0x7F || c1 || (b >= 0x80 && b <= 0x9F))
      return "byte " + std::to_string(b) + " at " + std::to_string(i);
  }
  return "";
}

TEST_P(VisibleMessageTest, ShowsTheTextVisibly) {
  const message_case& c = GetParam();
  if (!c.source_name.empty()) write_file(c.source_name, c.source);
  if (!c.directory.empty()) fs::create_directory(c.directory);
  std::string output;
  run_compiler(c.words, output);
  for (const std::string& text : c.shown)
    EXPECT_NE(output.find(text), std::string::npos) << show(text) << "\n" << show(output);
  EXPECT_EQ(raw_control_in(output), "") << show(output);
}

const message_case MESSAGE_CASES[] = {
    {"NonAsciiTextWarning",
     "TALVERN.TXT",
     HEADER + "\"A\" \"a \xc2\x9b"
              "b \xc3\xa9\" ** x **\n",
     "",
     {},
     {"\nNon-ASCII text at line 6: \"\\x9b\" as \"?\", \"\xc3\xa9\" as \"e\""}},
    {"NonAsciiCharacterInACommand",
     "TALVERN.TXT",
     HEADER + "\"A\" \"d\" ** echo \xc2\x9b"
              "2J **\n",
     "",
     {},
     {"\nNon-ASCII character \\x9b in a command at line 6", "\nTALVERN.DAT file unchanged."}},
    {"MissingSource", "", "", "", {"NO\x1b]0;x\x07.TXT"}, {"\nNo source file - NO^[]0;x^G.TXT"}},
    {"SourceAndObjectNames",
     "S\x1b[2J.TXT",
     GOOD_SOURCE,
     "",
     {"S\x1b[2J.TXT", "-O",
      "D\x9b"
      "1.DAT"},
     {"\nReading from S^[[2J.TXT; writing to D\\x9b1.DAT", "\nPass 1:\nReading S^[[2J.TXT\n",
      "\nPass 2:\nBuilding D\\x9b1.DAT\n"}},
    {"UnchangedObject",
     "TALVERN.TXT",
     HEADER + "\"A\" \"d\" ** echo \xc3\xa9 **\n",
     "",
     {"-O", "D\x07\x7f.DAT"},
     {"\nD^G^?.DAT file unchanged."}},
    {"FailedBuildOfTheObject",
     "TALVERN.TXT",
     GOOD_SOURCE,
     "D\x1b\x9b.DAT",
     {"-O", "D\x1b\x9b.DAT"},
     {"\nBuilding D^[\\x9b.DAT\n", "\nD^[\\x9b.DAT file unchanged."}},
    {"UnknownSwitch", "", "", "", {"-\x1b"}, {"\nUnknown switch -^["}},
};

INSTANTIATE_TEST_SUITE_P(Messages, VisibleMessageTest, ::testing::ValuesIn(MESSAGE_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
