// Sources in UTF-8: texts keep a readable ASCII form with a warning per line,
// a command with a character outside ASCII stops the build, and a source that
// is not valid UTF-8 is read byte by byte as before.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "common/ascii_form.h"
#include "common/utf8.h"
#include "support/compiler_helpers.h"

namespace fs = std::filesystem;

namespace {

class Utf8Test : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(enter_test_dir("/tmp/prep_utf8_XXXXXX", dir_)); }
  void TearDown() override { leave_test_dir(dir_); }

  // Compiles `source` as TALVERN.TXT; the exit code, the data file in `data`.
  int compile(const std::string& source, std::string& data) {
    write_file("TALVERN.TXT", source);
    fs::remove("TALVERN.DAT");
    int code = run_compiler({}, output_);
    data = read_file("TALVERN.DAT");
    return code;
  }

  // The warning lines of the last run, without their line feeds.
  std::vector<std::string> warnings() const {
    std::vector<std::string> found;
    for (size_t at = output_.find("\nNon-ASCII"); at != std::string::npos;
         at = output_.find("\nNon-ASCII", at + 1)) {
      size_t end = at + 1;
      while (end < output_.size() && output_[end] != '\n' && output_[end] != '.') ++end;
      // A warning's own text has no dot; the progress dot of the next line follows it.
      found.push_back(output_.substr(at + 1, end - at - 1));
    }
    return found;
  }

  test_dir dir_;
  std::string output_;
};

struct TwinCase {
  const char* name;
  std::string utf8;   // the source as written
  std::string ascii;  // the same source typed in the ASCII forms
  std::vector<std::string> warnings;
};

// A UTF-8 source builds the same data file, byte for byte, as its ASCII twin,
// and names every line that held characters outside ASCII.
class Utf8TwinTest : public Utf8Test, public ::testing::WithParamInterface<TwinCase> {};

TEST_P(Utf8TwinTest, BuildsTheAsciiFormWithAWarningPerLine) {
  const TwinCase& c = GetParam();
  std::string from_ascii;
  ASSERT_EQ(compile(c.ascii, from_ascii), 0) << output_;
  EXPECT_EQ(warnings(), std::vector<std::string>{});
  const std::string ascii_output = output_;
  std::string from_utf8;
  ASSERT_EQ(compile(c.utf8, from_utf8), 0) << output_;
  EXPECT_EQ(show(from_utf8), show(from_ascii));
  EXPECT_EQ(warnings(), c.warnings);
  // Apart from the warnings the two runs say the same.
  std::string rest = output_;
  for (const std::string& w : c.warnings) {
    size_t at = rest.find("\n" + w);
    if (at != std::string::npos) rest.erase(at, w.size() + 1);
  }
  EXPECT_EQ(rest, ascii_output);
}

const TwinCase TWIN_CASES[] = {
    {"FixedHeaderEntryAndPrompt",
     "\"Flèches ← → pour choisir\"\n\"MENÜ – BÜRO\"\n\"Version ½\"\n\"Hauptmenü\"\n\":/mdy\"\n"
     "\"Café\", 2\n\"Größe: 10 €, Maße in cm.\"\n"
     "**\ncd X\nwp $1\"Straße? \" $2\n**\n",
     "\"Fleches <- -> pour choisir\"\n\"MENU - BURO\"\n\"Version  1/2 \"\n\"Hauptmenu\"\n\":/mdy\"\n"
     "\"Cafe\", 2\n\"Grosse: 10 EUR, Masse in cm.\"\n"
     "**\ncd X\nwp $1\"Strasse? \" $2\n**\n",
     {"Non-ASCII text at line 1: \"è\" as \"e\", \"←\" as \"<-\", \"→\" as \"->\"",
      "Non-ASCII text at line 2: \"Ü\" as \"U\", \"–\" as \"-\"",
      "Non-ASCII text at line 3: \"½\" as \" 1/2 \"",
      "Non-ASCII text at line 4: \"ü\" as \"u\"",
      "Non-ASCII text at line 6: \"é\" as \"e\"",
      "Non-ASCII text at line 7: \"ö\" as \"o\", \"ß\" as \"ss\", \"€\" as \"EUR\"",
      "Non-ASCII text at line 10: \"ß\" as \"ss\""}},
    {"KeywordHeader",
     "CURSOR_TXT = \"Wählen\"\nTHE_TITLE = \"Bureau de l’État\"\nVERSION = \"v1 — rc\"\n"
     "MENU_TITLE = \"Menü\"\n\"A\" \"d\" ** x **\n",
     "CURSOR_TXT = \"Wahlen\"\nTHE_TITLE = \"Bureau de l'Etat\"\nVERSION = \"v1 -- rc\"\n"
     "MENU_TITLE = \"Menu\"\n\"A\" \"d\" ** x **\n",
     {"Non-ASCII text at line 1: \"ä\" as \"a\"",
      "Non-ASCII text at line 2: \"’\" as \"'\", \"É\" as \"E\"",
      "Non-ASCII text at line 3: \"—\" as \"--\"",
      "Non-ASCII text at line 4: \"ü\" as \"u\""}},
    // Box lines keep their shape; a typographic double quote never ends a text.
    {"BoxLinesAndQuotes",
     "\"C\"\n\"T\"\n\"V\"\n\"M\"\n\":/mdy\"\n"
     "\"┌──┐\" \"│ab│ “quoted” └──┘ ═══ ║\"\n** x $\"say “hi”: \" **\n",
     "\"C\"\n\"T\"\n\"V\"\n\"M\"\n\":/mdy\"\n"
     "\"+--+\" \"|ab| 'quoted' +--+ === |\"\n** x $\"say 'hi': \" **\n",
     {"Non-ASCII text at line 6: \"┌\" as \"+\", \"─\" as \"-\", \"┐\" as \"+\", \"│\" as \"|\", "
      "\"“\" as \"'\", \"”\" as \"'\", \"└\" as \"+\", \"┘\" as \"+\", \"═\" as \"=\", \"║\" as \"|\"",
      "Non-ASCII text at line 7: \"“\" as \"'\", \"”\" as \"'\""}},
    // A string over two lines: each line is named with its own characters.
    {"StringOverTwoLines",
     "\"C\"\n\"T\"\n\"V\"\n\"M\"\n\":/mdy\"\n\"A\" \"über\nmäßig\" ** x **\n",
     "\"C\"\n\"T\"\n\"V\"\n\"M\"\n\":/mdy\"\n\"A\" \"uber\nmassig\" ** x **\n",
     {"Non-ASCII text at line 6: \"ü\" as \"u\"",
      "Non-ASCII text at line 7: \"ä\" as \"a\", \"ß\" as \"ss\""}},
    // Accents written as combining marks disappear; the letter stays.
    {"CombiningAccent",
     "\"C\"\n\"T\"\n\"V\"\n\"M\"\n\":/mdy\"\n\"Cafe\xCC\x81\" \"d\" ** x **\n",
     "\"C\"\n\"T\"\n\"V\"\n\"M\"\n\":/mdy\"\n\"Cafe\" \"d\" ** x **\n",
     {"Non-ASCII text at line 6: \"\xCC\x81\" as \"\""}},
    // Characters in comments are passed over without a word; a byte 0x8A
    // inside a character ("┊") is no line break.
    {"CommentsAndLineCount",
     "\"C\"\n\"T\"\n\"V\"\n\"M\"\n\":/mdy\"\n-- ┊ ┊ Grüße\n\n\"A\", 16 \"d\" ** x **\n",
     "\"C\"\n\"T\"\n\"V\"\n\"M\"\n\":/mdy\"\n-- comment\n\n\"A\", 16 \"d\" ** x **\n", {}},
    // A byte order mark at the start is passed over.
    {"ByteOrderMark",
     "\xEF\xBB\xBF\"C\"\n\"T\"\n\"V\"\n\"M\"\n\":/mdy\"\n\"A\" \"d\" ** x **\n",
     "\"C\"\n\"T\"\n\"V\"\n\"M\"\n\":/mdy\"\n\"A\" \"d\" ** x **\n", {}},
};

INSTANTIATE_TEST_SUITE_P(Sources, Utf8TwinTest, ::testing::ValuesIn(TWIN_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Utf8Test, LineNumbersStayTrueAfterACharacterWithByte8A) {
  std::string data;
  ASSERT_EQ(compile("\"C\"\n\"T\"\n\"V\"\n\"M\"\n\":/mdy\"\n-- ┊\n\n\"A\", 16 \"d\" ** x **\n", data), 0);
  EXPECT_NE(output_.find("\nUser number too big, line 8"), std::string::npos) << output_;
}

struct CommandCase {
  const char* name;
  std::string block;  // the submit block, from line 7
  std::string message;
};

class Utf8CommandTest : public Utf8Test, public ::testing::WithParamInterface<CommandCase> {};

// A character outside ASCII in the command text stops the build; the old
// data file stays and nothing is left behind.
TEST_P(Utf8CommandTest, StopsTheBuildAndNamesTheLine) {
  const CommandCase& c = GetParam();
  write_file("TALVERN.DAT", "old data");
  write_file("TALVERN.TXT", "\"C\"\n\"T\"\n\"V\"\n\"M\"\n\":/mdy\"\n\"Café\" \"d\"\n" + c.block +
                                "\n\"B\" \"e\" ** y **\n");
  EXPECT_EQ(run_compiler({}, output_), 1);
  const std::string end = c.message + "\nTALVERN.DAT file unchanged.";
  ASSERT_GE(output_.size(), end.size()) << output_;
  EXPECT_EQ(output_.substr(output_.size() - end.size()), end) << output_;
  EXPECT_EQ(read_file("TALVERN.DAT"), "old data");
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(dir_.dir)) left.push_back(e.path().filename());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"TALVERN.DAT", "TALVERN.TXT"}));
}

const CommandCase COMMAND_CASES[] = {
    {"InTheCommand", "** echo Café **", "\nNon-ASCII character é in a command at line 7"},
    {"OnALaterLine", "**\ncd X\n\ncp a b → c\n**", "\nNon-ASCII character → in a command at line 10"},
    {"AfterAPrompt", "** wp $1\"Größe? \" ü **", "\nNon-ASCII character ü in a command at line 7"},
    {"AfterAnAnswer", "** wp $1 ü **", "\nNon-ASCII character ü in a command at line 7"},
    // The prompt ends at its line break; the next line is command text again.
    {"AfterAnUnendedPrompt", "**\nwp $\"Größe\nü\n**", "\nNon-ASCII character ü in a command at line 9"},
    {"BlankBeforeTheCommand", "**\xC2\xA0" "dir **", "\nNon-ASCII character \xC2\xA0 in a command at line 7"},
    // "$" then a double quote is a prompt only right after "$" or "$" and a digit.
    {"QuoteAfterTwoDigits", "** echo $12\"é\" **", "\nNon-ASCII character é in a command at line 7"},
};

INSTANTIATE_TEST_SUITE_P(Blocks, Utf8CommandTest, ::testing::ValuesIn(COMMAND_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Utf8Test, PromptAfterADollarSignGetsTheAsciiForm) {
  std::string data;
  ASSERT_EQ(compile("\"C\"\n\"T\"\n\"V\"\n\"M\"\n\":/mdy\"\n\"A\" \"d\" ** echo $$1\"Grüße\" **\n", data), 0)
      << output_;
  EXPECT_NE(data.find("echo $\xFC" "1Grusse\x80"), std::string::npos) << show(data);
  EXPECT_EQ(warnings(), (std::vector<std::string>{"Non-ASCII text at line 6: \"ü\" as \"u\", \"ß\" as \"ss\""}));
}

TEST_F(Utf8Test, CharacterBetweenTextsIsAStrayCharacter) {
  std::string data;
  EXPECT_EQ(compile("\"C\"\n\"T\"\n\"V\"\n\"M\"\n\":/mdy\"\n\"A\" \"d\" ** x **\n é \"B\" \"e\" ** y **\n", data), 1);
  std::string five;
  for (int i = 0; i < 5; ++i) five += "\nExpected a string at line 7";
  EXPECT_NE(output_.find(five + "\nToo many fatal errors!"), std::string::npos) << output_;
  EXPECT_EQ(warnings(), std::vector<std::string>{});
}

struct ByteCase {
  const char* name;
  std::string source;  // not valid UTF-8
  std::string bytes;   // the same source with every top bit cleared
};

// A source that is not valid UTF-8 is read byte by byte with the top bit
// cleared, without a warning, as before.
TEST_F(Utf8Test, SourceThatIsNotUtf8IsReadByteByByte) {
  const std::string header = "\"C\"\n\"T\"\n\"V\"\n\"M\"\n\":/mdy\"\n";
  const ByteCase cases[] = {
      {"Latin1", header + "\"Caf\xE9\" \"d\" ** x **\n", header + "\"Cafi\" \"d\" ** x **\n"},
      // Valid UTF-8 first, a byte that is no character later.
      {"InvalidLater", header + "\"Café\" \"d\" ** x **\n\"B\" \"e\xFF\" ** y **\n",
       header + "\"CafC)\" \"d\" ** x **\n\"B\" \"e\x7F\" ** y **\n"},
      {"Overlong", header + "\"Caf\xC3\xA9\" \"a\xC0\xAF\" ** x **\n",
       header + "\"CafC)\" \"a@/\" ** x **\n"},
      {"Surrogate", header + "\"\xED\xA0\x80\" \"d\" ** x **\n", header + "\"m \" \"d\" ** x **\n"},
      {"CutShort", header + "\"A\" \"d\" ** x **\n-- \xE2\x94", header + "\"A\" \"d\" ** x **\n-- b\x14"},
  };
  for (const auto& c : cases) {
    std::string cleared;
    ASSERT_EQ(compile(c.bytes, cleared), 0) << c.name << output_;
    const std::string cleared_output = output_;
    std::string data;
    ASSERT_EQ(compile(c.source, data), 0) << c.name << output_;
    EXPECT_EQ(show(data), show(cleared)) << c.name;
    EXPECT_EQ(output_, cleared_output) << c.name;
  }
}

TEST(AsciiFormTest, TheReadableForms) {
  const std::pair<uint32_t, const char*> cases[] = {
      {0xE9, "e"},   {0xFC, "u"}, {0xDF, "ss"}, {0x20AC, "EUR"}, {0x2500, "-"}, {0x2502, "|"},
      {0xC9, "E"},   {0xE6, "ae"}, {0x2014, "--"}, {0x201C, "'"}, {0x2550, "="}, {0x2551, "|"},
      {0x250C, "+"}, {0x253C, "+"}, {0x2588, "#"}, {0xA0, " "}, {0x301, ""}, {0x65E5, "?"},
      {0x1F600, "?"},
  };
  for (const auto& c : cases)
    EXPECT_STREQ(ascii::ascii_form(c.first), c.second) << std::hex << c.first;
}

// Every form is short printable ASCII and holds nothing that the source
// reads as syntax inside a text.
TEST(AsciiFormTest, NoFormCanEndATextOrStartAParameter) {
  for (uint32_t cp = 0x80; cp <= 0x10FFFF; cp += (cp < 0x30000 ? 1 : 0x101)) {
    const char* form = ascii::ascii_form(cp);
    ASSERT_NE(form, nullptr);
    size_t length = std::strlen(form);
    ASSERT_LE(length, 5u) << std::hex << cp;
    for (size_t i = 0; i < length; ++i) {
      char ch = form[i];
      ASSERT_TRUE(ch >= 0x20 && ch < 0x7F) << std::hex << cp;
      ASSERT_TRUE(ch != '"' && ch != '*' && ch != '$') << std::hex << cp;
    }
  }
}

TEST(AsciiFormTest, DecodingTakesOnlyShortestValidSequences) {
  struct Case {
    std::string bytes;
    bool valid;
    uint32_t code_point;
  };
  const Case cases[] = {
      {"A", true, 0x41},
      {"\xC3\xA9", true, 0xE9},
      {"\xE2\x82\xAC", true, 0x20AC},
      {"\xF0\x9F\x98\x80", true, 0x1F600},
      {"\xF4\x8F\xBF\xBF", true, 0x10FFFF},
      {"\xC0\xAF", false, 0},          // overlong "/"
      {"\xE0\x80\xAF", false, 0},      // overlong "/"
      {"\xED\xA0\x80", false, 0},      // a surrogate
      {"\xF4\x90\x80\x80", false, 0},  // beyond U+10FFFF
      {"\xC3\x28", false, 0},          // no continuation byte
      {"\xA9", false, 0},              // a continuation byte first
  };
  for (const auto& c : cases) {
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(c.bytes.data());
    uint32_t cp = 0;
    bool valid = utf8::sequence_length(bytes[0]) == static_cast<int>(c.bytes.size()) &&
                 utf8::decode(bytes, static_cast<int>(c.bytes.size()), cp);
    EXPECT_EQ(valid, c.valid) << show(c.bytes);
    if (c.valid) {
      EXPECT_EQ(cp, c.code_point) << show(c.bytes);
    }
  }
}

}  // namespace
