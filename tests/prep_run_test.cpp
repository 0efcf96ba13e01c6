// Whole compiler runs: menu sources in, TALVERN.DAT byte for byte out, with
// the expected bytes and positions worked out by hand from the file layout.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "common/data_codec.h"
#include "prep/driver/driver.h"
#include "support/compiler_helpers.h"

using namespace datafile;

namespace fs = std::filesystem;

namespace {

const std::string FIXED_TEXTS = std::string("Do not try to edit this file with a Word Processor!\0", 52) +
                                std::string("See instructions and edit   TALVERN.TXT\x1A\0", 41);
// The codec's defaults (their bytes are pinned in the codec's own test).
const std::string DEFAULT_COLOURS(reinterpret_cast<const char*>(DEFAULT_ATTRIBUTES), ATTRIBUTE_COUNT);

// The header of the data file for the texts C, T, V, M (118 bytes), with
// `file_units` 1 (files of 128 to 255 bytes).
Image header(int flags, const std::string& date_group, const std::string& colours = DEFAULT_COLOURS) {
  Image image;
  image.raw(FIXED_TEXTS).text("C").text("T").text("V").text("M");
  image.byte(flags).raw(date_group).byte(1).byte(0).raw(colours);
  return image;
}

// A fixed-line header of lines 1 to 4 and a date format (five source lines).
const std::string FIXED_HEADER = "\"C\"\n\"T\"\n\"V\"\n\"M\"\n\":/mdy\"\n";
const std::string MDY(":/\x00\x01\x02", 5);

class RunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(enter_test_dir("/tmp/prep_run_XXXXXX", dir_));
  }
  void TearDown() override {
    leave_test_dir(dir_);
  }

  int run(const std::string& source, std::vector<std::string> words = {}) {
    write_file("TALVERN.TXT", source);
    int code = run_compiler(std::move(words), output_);
    EXPECT_FALSE(fs::exists("TALVERN.$$$"));
    return code;
  }

  test_dir dir_;
  std::string output_;
};

struct RunCase {
  const char* name;
  std::string source;
  std::string expected;          // the whole data file
  std::vector<std::string> messages;  // each must appear in the output, in order
};

class RunSourceTest : public RunTest, public ::testing::WithParamInterface<RunCase> {};

TEST_P(RunSourceTest, DataFileByteForByte) {
  const RunCase& c = GetParam();
  ASSERT_EQ(run(c.source), 0) << output_;
  EXPECT_EQ(read_file("TALVERN.DAT"), c.expected);
  size_t from = 0;
  for (const std::string& m : c.messages) {
    size_t at = output_.find(m, from);
    EXPECT_NE(at, std::string::npos) << "missing " << m << " in " << output_;
    if (at != std::string::npos) from = at + m.size();
  }
}

// One command entry with every "$" form; 24-hour clock, month/day/year.
// Header 0..117; block: count 118, "A" 119, kind 121, user 122, slot 123,
// end 131, description 132, zeros 134, submit text 137.
RunCase dollar_forms() {
  RunCase c{"DollarForms", FIXED_HEADER.substr(0, 16) + "24\n\":/mdy\"\n"
                           "\"A\", 2\n\"d\"\n**\ncd X\nwp $1\"N: \" $2 $\"P\" $x $12 $\n**\n", {}, {}};
  Image i = header(0x01, MDY);
  i.byte(1).entry("A", 0, 2, 132, 137).byte(0).text("d").raw(std::string(3, '\0'));
  i.text("cd X\nwp \xFC" "1N: \x80 \xF4" "2 \xFC" "0P\x80 $x \xF4" "12 $\n");
  c.expected = i.bytes;
  return c;
}

// The keyword form: 12-hour clock, day.month.year, two colours set.
RunCase keyword_form() {
  RunCase c{"KeywordForm",
            "CURSOR_TXT = \"C\"\nTHE_TITLE: \"T\"\nversion=\"V\"\nMENU_TITLE (\"M\"\n"
            "HOUR_FLAG = 12\nDATE_FORMAT = \".DMY\"\nBORDER (14,1)\nhigh light(15, 4)\n"
            "\"A\" \"d\" ** x **\n",
            {}, {}};
  Image i = header(0x02, std::string(":.\x01\x00\x02", 5),
                   std::string("\x1E\x0E\x2F\x1F\x20\x10\x4F\x00\x0E", 9));
  i.byte(1).entry("A", 0, 0, 132, 137).byte(0).text("d").raw(std::string(3, '\0')).text("x ");
  c.expected = i.bytes;
  return c;
}

// The keyword form without clock and date: the date group 0, 0, 3, 3, 3.
RunCase keyword_form_defaults() {
  RunCase c{"KeywordFormDefaults",
            "CURSOR_TXT = \"C\"\nTHE_TITLE = \"T\"\nVERSION = \"V\"\nMENU_TITLE = \"M\"\n"
            "\"A\" \"d\" ** x **\n",
            {}, {}};
  Image i = header(0x00, std::string("\0\0\x03\x03\x03", 5));
  i.byte(1).entry("A", 0, 0, 132, 137).byte(0).text("d").raw(std::string(3, '\0')).text("x ");
  c.expected = i.bytes;
  return c;
}

// A submenu on the first of two entries; user numbers 15 and 16 (kept as 15).
// Main block 118: A 119 (slot 123), B 131 (slot 135), end 143, "da" 144;
// submenu block 147: f 148 (slot 152), g 160 (slot 164), end 172, "df" 173;
// zeros 176; "db" 179, "b1 " 182, "f1 " 186, "dg" 190, "g1 " 193.
RunCase submenu() {
  RunCase c{"Submenu",
            FIXED_HEADER + "\"A\"\n\"da\"\n{\n\"f\"\n\"df\"\n** f1 **\n\"g\", 15\n\"dg\"\n** g1 **\n}\n"
                           "\"B\", 16\n\"db\"\n** b1 **\n",
            {}, {"\nUser number too big, line 16"}};
  Image i = header(0x00, MDY);
  i.byte(2).entry("A", 1, 0, 144, 147).entry("B", 0, 15, 179, 182).byte(0).text("da");
  i.byte(2).entry("f", 0, 0, 173, 186).entry("g", 0, 15, 190, 193).byte(0).text("df");
  i.raw(std::string(3, '\0')).text("db").text("b1 ").text("f1 ").text("dg").text("g1 ");
  c.expected = i.bytes;
  return c;
}

// An empty submenu and a main menu without further entries: kind 1, target 0.
RunCase empty_submenu() {
  RunCase c{"EmptySubmenu", FIXED_HEADER + "\"A\" \"d\" { }\n", {}, {}};
  Image i = header(0x00, MDY);
  i.byte(1).entry("A", 1, 0, 132, 0).byte(0).text("d").raw(std::string(3, '\0'));
  c.expected = i.bytes;
  return c;
}

// No entry at all: the count 0 and the end byte, then the three zeros.
RunCase no_entries() {
  RunCase c{"NoEntries", FIXED_HEADER + "-- nothing here\n", {}, {}};
  Image i = header(0x00, MDY);
  i.byte(0).byte(0).raw(std::string(3, '\0'));
  // 123 bytes: file_units 0.
  i.bytes[107] = 0;
  c.expected = i.bytes;
  return c;
}

// A submit block where the description should be: counted, and formatted as
// the description; the next submit block becomes the entry's.
RunCase missing_description() {
  RunCase c{"MissingDescription", FIXED_HEADER + "\"A\" ** x **\n** y **\n", {},
            {"\nExpected a description at line 6"}};
  Image i = header(0x00, MDY);
  i.byte(1).entry("A", 0, 0, 132, 138).byte(0).text("x ").raw(std::string(3, '\0')).text("y ");
  c.expected = i.bytes;
  return c;
}

// Neither "{" nor a submit block: the next 40 raw bytes are shown and skipped.
// Main block: A 119 (slot 123), B 131 (slot 135), end 143, "d" 144, zeros
// 146, "e" 149, "b " 151.
RunCase missing_submit() {
  const std::string skipped = "[these forty raw bytes are never parsed]";
  RunCase c{"MissingSubmit", FIXED_HEADER + "\"A\" \"d\" \"oops\"" + skipped + "\"B\" \"e\" ** b **\n",
            {}, {"\nExpected '**' submit lines, line 6\n" + skipped}};
  Image i = header(0x00, MDY);
  i.byte(2).entry("A", 1, 0, 144, 0).entry("B", 0, 0, 149, 151).byte(0).text("d");
  i.raw(std::string(3, '\0')).text("e").text("b ");
  c.expected = i.bytes;
  return c;
}

// A "}" that ends the main menu: the rest of the file is not read.
RunCase extra_close() {
  RunCase c{"ExtraClose", FIXED_HEADER + "\"A\" \"d\" ** x **\n}\n\"B\" \"e\" ** y **\n", {},
            {"\nExtra '}' at line 7"}};
  Image i = header(0x00, MDY);
  i.byte(1).entry("A", 0, 0, 132, 137).byte(0).text("d").raw(std::string(3, '\0')).text("x ");
  c.expected = i.bytes;
  return c;
}

// The file ends inside a submenu: a warning, and the entries stand.
// Main block: A 119 (slot 123), end 131, "d" 132; submenu 134: f 135 (slot
// 139), end 147, "e" 148; zeros 150; "z " 153.
RunCase missing_close() {
  RunCase c{"MissingClose", FIXED_HEADER + "\"A\" \"d\" {\n\"f\" \"e\" ** z **\n", {},
            {"\nMissing '}' at line 8"}};
  Image i = header(0x00, MDY);
  i.byte(1).entry("A", 1, 0, 132, 134).byte(0).text("d");
  i.byte(1).entry("f", 0, 0, 148, 153).byte(0).text("e").raw(std::string(3, '\0')).text("z ");
  c.expected = i.bytes;
  return c;
}

// A long title is cut to 19 characters; a description is justified to 22
// columns: "one two three four" (18 columns, three gaps, four missing) gets
// 0x83 in the first gap and 0x82 in the others.
RunCase title_and_description() {
  RunCase c{"TitleAndDescription",
            FIXED_HEADER + "\"abcdefghijklmnopqrstu\" \"one two three four five\" ** x **\n", {},
            {"\nmenu title too long at line 6"}};
  Image i = header(0x00, MDY);
  const std::string description = "one\x83two\x82three\x82" "four\nfive";
  // Title 19 + 1 bytes from 119, slot 141, end 149, description 150 (24 bytes),
  // zeros 174, submit text 177.
  i.byte(1).entry("abcdefghijklmnopqrs", 0, 0, 150, 177).byte(0).text(description);
  i.raw(std::string(3, '\0')).text("x ");
  c.expected = i.bytes;
  return c;
}

INSTANTIATE_TEST_SUITE_P(Sources, RunSourceTest,
                         ::testing::Values(dollar_forms(), keyword_form(), keyword_form_defaults(),
                                           submenu(), empty_submenu(), no_entries(),
                                           missing_description(), missing_submit(), extra_close(),
                                           missing_close(), title_and_description()),
                         [](const auto& info) { return std::string(info.param.name); });

// The entries of the block at `at` as "name/kind/user", and the positions of
// their descriptions.
struct BlockEntries {
  std::vector<std::string> names;
  std::vector<uint32_t> descriptions;
  std::vector<uint32_t> targets;
};

BlockEntries read_block(const std::string& file, size_t at) {
  BlockEntries block;
  int count = static_cast<unsigned char>(file.at(at++));
  for (int i = 0; i < count; ++i) {
    size_t end = file.find('\0', at);
    std::string name = file.substr(at, end - at);
    at = end + 1;
    const uint8_t* p = reinterpret_cast<const uint8_t*>(file.data()) + at;
    block.names.push_back(name + "/" + std::to_string(p[0]) + "/" + std::to_string(p[1]));
    block.descriptions.push_back(get_le32(p + 2));
    block.targets.push_back(get_le32(p + 6));
    at += 10;
  }
  return block;
}

// Position of the main menu's entry block: after the six texts and 17 bytes.
size_t main_block_position(const std::string& file) {
  size_t at = 0;
  for (int i = 0; i < 6; ++i) at = file.find('\0', at) + 1;
  return at + 17;
}

std::string text_at(const std::string& file, uint32_t position) {
  return file.substr(position, file.find('\0', position) - position);
}

// n command entries "e1" ... "en" with description "d" and submit "x".
std::string entries(int n, const std::string& prefix = "e") {
  std::string s;
  for (int i = 1; i <= n; ++i) s += "\"" + prefix + std::to_string(i) + "\" \"d\" ** x **\n";
  return s;
}

std::vector<std::string> names(int n, const std::string& prefix = "e") {
  std::vector<std::string> out;
  for (int i = 1; i <= n; ++i) out.push_back(prefix + std::to_string(i) + "/0/0");
  return out;
}

TEST_F(RunTest, ElevenEntriesAreAMenu) {
  ASSERT_EQ(run(FIXED_HEADER + entries(11)), 0) << output_;
  std::string file = read_file("TALVERN.DAT");
  EXPECT_EQ(read_block(file, main_block_position(file)).names, names(11));
  EXPECT_EQ(output_.find("Too many"), std::string::npos);
}

TEST_F(RunTest, TwelfthMainEntryEndsTheMenu) {
  ASSERT_EQ(run(FIXED_HEADER + entries(13)), 0) << output_;
  EXPECT_NE(output_.find("\nToo many menu entries at line 17"), std::string::npos) << output_;
  std::string file = read_file("TALVERN.DAT");
  EXPECT_EQ(read_block(file, main_block_position(file)).names, names(11));
}

TEST_F(RunTest, TwelfthSubmenuEntryGoesToTheMainMenu) {
  // The 12th title ends the submenu and is read past by its owner; what
  // follows is parsed as main menu entries, and the submenu's "}" is then an
  // extra one that ends the main menu.
  ASSERT_EQ(run(FIXED_HEADER + "\"S\" \"d\" {\n" + entries(11, "s") +
                "\"s12\"\n\"t\" \"dt\" ** t **\n}\n" + entries(2)),
            0)
      << output_;
  EXPECT_NE(output_.find("\nToo many menu entries at line 18"), std::string::npos) << output_;
  EXPECT_NE(output_.find("\nExtra '}' at line 20"), std::string::npos) << output_;
  std::string file = read_file("TALVERN.DAT");
  BlockEntries main_menu = read_block(file, main_block_position(file));
  EXPECT_EQ(main_menu.names, (std::vector<std::string>{"S/1/0", "t/0/0"}));
  EXPECT_EQ(read_block(file, main_menu.targets[0]).names, names(11, "s"));
  EXPECT_EQ(text_at(file, main_menu.descriptions[1]), "dt");
}

TEST_F(RunTest, DescriptionKeepsEighteenLines) {
  std::string words;
  for (int i = 0; i < 19; ++i) words += "abcdefghij klmnopqrst ";  // one 21-column line each
  ASSERT_EQ(run(FIXED_HEADER + "\"A\" \"" + words + "\" ** x **\n"), 0) << output_;
  EXPECT_NE(output_.find("\nToo many descriptive text lines, at line # 6"), std::string::npos);
  std::string file = read_file("TALVERN.DAT");
  BlockEntries block = read_block(file, main_block_position(file));
  std::string description = text_at(file, block.descriptions[0]);
  EXPECT_EQ(std::count(description.begin(), description.end(), '\n'), 17);
  // Every line is justified to 22 columns: one gap widened by one.
  EXPECT_EQ(description.substr(0, 22), "abcdefghij\x82klmnopqrst\n");
  EXPECT_EQ(description.size(), 18u * 22 - 1);
}

TEST_F(RunTest, CursorLineKeepsThreeLines) {
  std::string words;
  for (int i = 0; i < 4; ++i) words += std::string(24, 'a') + " " + std::string(24, 'b') + " ";
  ASSERT_EQ(run("\"" + words + "\"\n\"T\"\n\"V\"\n\"M\"\n\":/mdy\"\n"), 0) << output_;
  EXPECT_NE(output_.find("\nToo many cursor movement line lines, at line # 1"), std::string::npos)
      << output_;
  std::string file = read_file("TALVERN.DAT");
  std::string cursor = text_at(file, 52 + 41);
  // 49 columns of 50: the one gap is widened by one blank.
  std::string line = std::string(24, 'a') + "\x82" + std::string(24, 'b');
  EXPECT_EQ(cursor, line + "\n" + line + "\n" + line);
}

TEST_F(RunTest, FourCountedErrorsStillBuild) {
  // Four stray words in the menu section: "Expected a string" each time.
  ASSERT_EQ(run(FIXED_HEADER + "{ { { {\n" + entries(1)), 0) << output_;
  size_t count = 0;
  for (size_t at = output_.find("\nExpected a string at line 6"); at != std::string::npos;
       at = output_.find("\nExpected a string at line 6", at + 1)) {
    ++count;
  }
  EXPECT_EQ(count, 4u);
  std::string file = read_file("TALVERN.DAT");
  EXPECT_EQ(read_block(file, main_block_position(file)).names, names(1));
}

TEST_F(RunTest, FifthCountedErrorLeavesOldDataFile) {
  write_file("TALVERN.DAT", "old data");
  // A stray character is handed back and met again until the fifth error.
  EXPECT_EQ(run(FIXED_HEADER + "\"A\" \"d\" ** x **\n?\n" + entries(1)), 1);
  std::string expected_end;
  for (int i = 0; i < 5; ++i) expected_end += "\nExpected a string at line 7";
  expected_end += "\nToo many fatal errors!\nTALVERN.DAT file unchanged.";
  ASSERT_GE(output_.size(), expected_end.size());
  EXPECT_EQ(output_.substr(output_.size() - expected_end.size()), expected_end);
  EXPECT_EQ(read_file("TALVERN.DAT"), "old data");
}

TEST_F(RunTest, ThirdMenuLevelIsRefused) {
  // The rejected block's first token is skipped, its entries join the
  // submenu around it, and its "}" ends that submenu.
  ASSERT_EQ(run(FIXED_HEADER + "\"A\" \"d\" {\n\"B\" \"e\" {\n\"skipped\"\n\"C\" \"f\" ** c **\n}\n" +
                "\"D\" \"g\" ** d **\n"),
            0)
      << output_;
  EXPECT_NE(output_.find("\nMissing closing '}' at line 8"), std::string::npos) << output_;
  std::string file = read_file("TALVERN.DAT");
  BlockEntries main_menu = read_block(file, main_block_position(file));
  EXPECT_EQ(main_menu.names, (std::vector<std::string>{"A/1/0", "D/0/0"}));
  BlockEntries submenu_entries = read_block(file, main_menu.targets[0]);
  EXPECT_EQ(submenu_entries.names, (std::vector<std::string>{"B/1/0", "C/0/0"}));
  EXPECT_EQ(submenu_entries.targets[0], 0u);
}

TEST_F(RunTest, TooLargeBuildLeavesOldDataFile) {
  write_file("TALVERN.DAT", "old data");
  // Eleven submenus of three entries with 1000-byte commands: over 33000 bytes.
  std::string source = FIXED_HEADER;
  std::string command(1000, 'c');
  for (int m = 0; m < 11; ++m) {
    source += "\"M\" \"d\" {\n";
    for (int e = 0; e < 3; ++e) source += "\"E\" \"d\" ** " + command + " **\n";
    source += "}\n";
  }
  EXPECT_EQ(run(source), 1);
  EXPECT_NE(output_.find("\nData file TALVERN.DAT would be "), std::string::npos) << output_;
  EXPECT_NE(output_.find(" bytes; the limit is 32767 bytes\nTALVERN.DAT file unchanged."),
            std::string::npos)
      << output_;
  EXPECT_EQ(output_.find("Final file size"), std::string::npos);
  EXPECT_EQ(read_file("TALVERN.DAT"), "old data");
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(dir_.dir)) left.push_back(e.path().filename());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"TALVERN.DAT", "TALVERN.TXT"}));
}

TEST_F(RunTest, UncreatableDataFileIsReported) {
  EXPECT_EQ(run(FIXED_HEADER + entries(1), {"-O", "no/such/dir/MENU.DAT"}), 1);
  EXPECT_NE(output_.find("\nCan't create data file no/such/dir/MENU.DAT"
                         "\nno/such/dir/MENU.DAT file unchanged."),
            std::string::npos)
      << output_;
}

// Line numbers are counted without a limit: the messages of a source of
// more than 32767 or 65535 lines name the line as it is.
TEST_F(RunTest, LineNumbersOfLongSourcesAreTrue) {
  for (long line : {32767L, 32768L, 65536L, 65537L, 161276L}) {
    // The header takes lines 1 to 5; empty lines up to the entry.
    std::string source = FIXED_HEADER + std::string(static_cast<size_t>(line - 6), '\n') +
                         "\"A\", 16 \"d\" ** x **\n\"B\", 17 \"e\" {\n";
    ASSERT_EQ(run(source), 0) << line;
    // Each message is followed by the progress dot of the end of its line.
    EXPECT_NE(output_.find("\nUser number too big, line " + std::to_string(line) + "."),
              std::string::npos)
        << line;
    EXPECT_NE(output_.find("\nUser number too big, line " + std::to_string(line + 1) + "."),
              std::string::npos)
        << line;
    EXPECT_NE(output_.find("\nMissing '}' at line " + std::to_string(line + 2)), std::string::npos)
        << line;
  }
}

TEST_F(RunTest, ExampleSourceBuilds) {
  fs::path example = fs::path(EXAMPLES_DIR) / "TALVERN.TXT";
  if (!fs::exists(example)) GTEST_SKIP() << "no example source";
  std::string source = read_file(example);
  ASSERT_EQ(run(source), 0) << output_;
  std::string file = read_file("TALVERN.DAT");
  EXPECT_LE(file.size(), 32767u);
  EXPECT_GT(read_block(file, main_block_position(file)).names.size(), 0u);
}

TEST_F(RunTest, ProgramAndInProcessRunAgree) {
  const std::string source = submenu().source;
  ASSERT_EQ(run(source), 0);
  std::string in_process = read_file("TALVERN.DAT");
  std::string in_process_output = output_;
  fs::remove("TALVERN.DAT");
  std::string command = std::string(DRESKAL_BINARY) + " > console.txt";
  ASSERT_EQ(std::system(command.c_str()), 0);
  EXPECT_EQ(read_file("TALVERN.DAT"), in_process);
  EXPECT_EQ(read_file("console.txt"), in_process_output);
}

}  // namespace
