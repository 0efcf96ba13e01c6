// The header section: both forms, their messages, the keyword reader, the
// date format rules, the colour pairs, and what goes to the scratch file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "common/data_format.h"
#include "prep/driver/driver.h"
#include "prep/header/header.h"
#include "prep/parse/formatter.h"
#include "prep/parse/lexer.h"
#include "support/compiler_fixture.h"
#include "support/compiler_helpers.h"

using namespace datafile;
using namespace dreskal;

namespace {

// What the output starts with once the header is being read. It contains the source's name, so
// open_source has to use TALVERN.TXT for messages() to recognise and remove it.
const std::string BANNER_1 = "\nPass 1:\nReading TALVERN.TXT\n[1]";
// Ends each failure of the fixed line form; the failures of keyword lines come without it.
const std::string CHECK = "\nCheck the instructions and try again";

// Calls the header reader directly instead of running a command line. A test opens a source and a
// scratch file, lets read_header fill header_ and leave the lexer ls_ on the first token after the
// header, then checks those two, the captured output_ and the texts in the scratch file.
class HeaderTest : public CompilerTest {
 protected:
  HeaderTest() : CompilerTest("/tmp/prep_header_XXXXXX", record_start::for_a_module) {}

  // Makes `bytes` the menu source file and opens a fresh scratch file.
  void open_source(const std::string& bytes) {
    // The ASSERT macros return from the enclosing function without a value, so they need a void
    // function; this is why the opening is kept apart from run_header, which returns int.
    ASSERT_NO_FATAL_FAILURE(open_source_file(run_, "TALVERN.TXT", bytes));
    ASSERT_NO_FATAL_FAILURE(open_scratch_file(run_));
  }

  // Runs `read_header` on `source`; the stop's exit code, or -1 on return.
  int run_header(const std::string& source) {
    open_source(source);
    // A stop comes back here as a number instead of ending the test program, so header_, output_
    // and the deleted scratch file can be examined afterwards.
    return run_guarded(run_, [&] { read_header(ls_, header_); });
  }

  // The NUL-terminated texts of the scratch file, in order.
  std::vector<std::string> scratch_texts() {
    // Reads back through the stream the compiler itself writes to. Bytes after the last NUL are
    // not returned, so a text that lost its terminator shows up as a wrong count.
    std::vector<std::string> texts;
    // With no open file the empty list makes the caller's size check fail; fseek on a null stream
    // would crash the test.
    if (run_.scratch_file == nullptr) return texts;
    // A stream open for update needs a flush or a seek between writing and reading.
    std::fflush(run_.scratch_file);
    std::fseek(run_.scratch_file, 0, SEEK_SET);
    std::string current;
    // An int, so that a byte of 0xFF stays distinct from EOF.
    for (int c = std::fgetc(run_.scratch_file); c != EOF; c = std::fgetc(run_.scratch_file)) {
      if (c == 0) {
        texts.push_back(current);
        current.clear();
      } else {
        current += static_cast<char>(c);
      }
    }
    // Back to the end, so that a later write appends; the seek is also what lets the stream go
    // from reading to writing.
    std::fseek(run_.scratch_file, 0, SEEK_END);
    return texts;
  }

  // The output after the pass banner, with the progress dots taken out.
  std::string messages() {
    // Works on a copy, leaving output_ whole for tests that check the banner itself. Texts such as
    // ".TXT" have dots of their own, so the expected side of a comparison goes through
    // without_dots as well.
    std::string out = output_;
    if (out.compare(0, BANNER_1.size(), BANNER_1) == 0) out.erase(0, BANNER_1.size());
    return without_dots(out);
  }};


TEST_F(HeaderTest, FixedLineForm) {
  const std::string source =
      "\"Use the arrow keys to move the bar, RETURN to choose, ESC to leave\"\n"
      "\"OFFICE MENU\"\n"
      "\"Version 2\"\n"
      "\"Main Menu\"\n"
      "24\n"
      "\":/mdy\"\n"
      "BORDER (14,1)\n"
      "\"Letters\", 2\n";
  EXPECT_EQ(run_header(source), -1);
  EXPECT_EQ(output_.substr(0, BANNER_1.size()), BANNER_1);
  EXPECT_EQ(messages(), without_dots(""));
  std::vector<std::string> texts = scratch_texts();
  // Two notices to the user, then the four header texts at index 2 to 5. ASSERT, because the lines
  // below index the vector.
  ASSERT_EQ(texts.size(), 6u);
  EXPECT_EQ(texts[0], "Do not try to edit this file with a Word Processor!");
  // 0x1A is the DOS end-of-file mark, so listing the file as text there stops after the two
  // notices.
  EXPECT_EQ(texts[1], "See instructions and edit   TALVERN.TXT\x1A");
  // The cursor line is wrapped and justified. Its first row has 45 characters with single spaces;
  // gap(1) takes the place of the first five spaces, and the second row, being the last, is left
  // as it is.
  EXPECT_EQ(texts[2], "Use" + gap(1) + "the" + gap(1) + "arrow" + gap(1) + "keys" + gap(1) + "to" +
                          gap(1) + "move the bar, RETURN to\nchoose, ESC to leave");
  EXPECT_EQ(texts[3], "OFFICE MENU");
  EXPECT_EQ(texts[4], "Version 2");
  EXPECT_EQ(texts[5], "Main Menu");
  EXPECT_EQ(header_.hour_indicator, 24);
  // The length is given explicitly because the five characters are compared as a block, not as a
  // terminated string.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(header_.date_format), 5), ":/mdy");
  // The foreground is the low half of the byte and the background the high half: (14,1) gives 14 +
  // 1 * 16 = 0x1E.
  EXPECT_EQ(header_.attribute_bytes[BORDER], 0x1E);
  // Starts at 1 to pass over BORDER, the one colour this source sets.
  for (int i = 1; i < ATTRIBUTE_COUNT; ++i) EXPECT_EQ(header_.attribute_bytes[i], DEFAULT_ATTRIBUTES[i]);
  // The first menu entry is the current token.
  EXPECT_EQ(ls_.token_kind, TOKEN_STRING);
  EXPECT_STREQ(ls_.text_buffer, "Letters");
  // Reading one token too far would show here as a later line or as a different text above.
  EXPECT_EQ(run_.line_number, 8);
  EXPECT_EQ(run_.pass_number, 1);
}

// The same texts as in the fixed form must reach the scratch file in the same places. Here the
// name before each value decides where it goes, not the line it is on.
TEST_F(HeaderTest, KeywordForm) {
  const std::string source =
      "CURSOR_TXT = \"Use the arrow keys to move the bar, RETURN to choose, ESC to leave\"\n"
      "THE_TITLE = \"OFFICE MENU\"\n"
      "VERSION = \"Version 2\"\n"
      "MENU_TITLE = \"Main Menu\"\n"
      "HOUR_FLAG = 12\n"
      "DATE_FORMAT = \".dmy\"\n"
      "HIGHLIGHT (15,4)\n"
      "\"Letters\", 2\n";
  EXPECT_EQ(run_header(source), -1);
  EXPECT_EQ(messages(), without_dots(""));
  std::vector<std::string> texts = scratch_texts();
  ASSERT_EQ(texts.size(), 6u);
  EXPECT_EQ(texts[1], "See instructions and edit   TALVERN.TXT\x1A");
  EXPECT_EQ(texts[2].substr(0, 4), "Use" + gap(1));
  EXPECT_EQ(texts[3], "OFFICE MENU");
  EXPECT_EQ(texts[4], "Version 2");
  EXPECT_EQ(texts[5], "Main Menu");
  EXPECT_EQ(header_.hour_indicator, 12);
  // The source gives four characters, so a ':' is put in front as the missing time separator.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(header_.date_format), 5), ":.dmy");
  EXPECT_EQ(header_.attribute_bytes[HIGHLIGHT], 0x4F);
  EXPECT_EQ(ls_.token_kind, TOKEN_STRING);
  EXPECT_STREQ(ls_.text_buffer, "Letters");
  EXPECT_EQ(run_.line_number, 8);
}

TEST_F(HeaderTest, KeywordFormWithTheTextsOnlyKeepsTheDefaults) {
  // The names are in lower case, ':', '(' and '=' all serve as the delimiter before a text, the
  // '(' needs no closing ')', and several settings share a line.
  EXPECT_EQ(run_header("menu_title:\"M\" the_title(\"T\" version=\"V\" cursor_txt=\"C\""), -1);
  std::vector<std::string> texts = scratch_texts();
  ASSERT_EQ(texts.size(), 6u);
  // Written in the fixed order, whatever the order of the lines.
  EXPECT_EQ(texts[2], "C");
  EXPECT_EQ(texts[3], "T");
  EXPECT_EQ(texts[4], "V");
  EXPECT_EQ(texts[5], "M");
  EXPECT_EQ(header_.hour_indicator, 0);
  for (int i = 0; i < DATE_GROUP_SIZE; ++i) EXPECT_EQ(header_.date_format[i], 0);
  for (int i = 0; i < ATTRIBUTE_COUNT; ++i) EXPECT_EQ(header_.attribute_bytes[i], DEFAULT_ATTRIBUTES[i]);
  // A header with no menu entry after it is accepted by read_header; the end of the file ends the
  // section too.
  EXPECT_TRUE(ls_.at_eof);
}

// A later line wins for a text, a number and a colour pair alike, without a message. BORDER ends
// as (3,4), which is 0x43.
TEST_F(HeaderTest, RepeatedKeywordReplacesTheEarlierValue) {
  EXPECT_EQ(run_header("THE_TITLE=\"first\" HOUR_FLAG=24 CURSOR_TXT=\"C\" VERSION=\"V\" "
                       "MENU_TITLE=\"M\" THE_TITLE=\"second\" HOUR_FLAG=7 BORDER(1,2) BORDER(3,4)"),
            -1);
  std::vector<std::string> texts = scratch_texts();
  ASSERT_EQ(texts.size(), 6u);
  EXPECT_EQ(texts[3], "second");
  EXPECT_EQ(header_.hour_indicator, 7);
  EXPECT_EQ(header_.attribute_bytes[BORDER], 0x43);
}

TEST_F(HeaderTest, MissingTextsAreAllReportedBeforeTheStop) {
  // The string "Entry" is no keyword, so it ends the section and the check for missing texts runs
  // there, with two of the four still unset.
  EXPECT_EQ(run_header("CURSOR_TXT = \"C\"\nTHE_TITLE = \"T\"\n\"Entry\""), 1);
  EXPECT_EQ(messages(),
            "error: missing menu version from header\n"
            "error: missing main menu title from header\n");
  // The flag is what carries a missing text past its own message, so that the others can be
  // reported before the run stops.
  EXPECT_TRUE(header_.header_incomplete);
  // The stop deletes the scratch file.
  EXPECT_FALSE(std::filesystem::exists(SCRATCH_NAME));
}

TEST_F(HeaderTest, ReportMissing) {
  // Called outside run_guarded, since it prints and sets the flag but does not stop the run
  // itself.
  report_missing(ls_, header_, "menu title");
  EXPECT_EQ(output_, "error: missing menu title from header\n");
  EXPECT_TRUE(header_.header_incomplete);
  dreskal::start_compile_run(record_);  // a new run starts with a complete header
  EXPECT_FALSE(header_.header_incomplete);
}

// The message is given without CHECK, which the loop adds to each one.
struct FixedFailure {
  const char* name;
  std::string source;
  std::string message;
};

TEST_F(HeaderTest, FixedLineFormFailures) {
  const std::string l1 = "\"cursor\"\n";
  const std::string l2 = "\"title\"\n";
  const std::string l3 = "\"version\"\n";
  const std::string l4 = "\"Main Menu\"\n";
  const FixedFailure cases[] = {
      {"first line a number", "12\n", "\nThe first line in the .TXT file must be the cursor movement line"},
      {"empty file", "", "\nThe first line in the .TXT file must be the cursor movement line"},
      {"second line", l1 + "{\n", "\nThe second line in the .TXT file must be a\nmenu screen title"},
      {"third line", l1 + l2 + "7\n", "\nThe third line in the .TXT file must be\na version header."},
      {"fourth line", l1 + l2 + l3, "\nThe fourth line in the .TXT file must be\nthe main menu title"},
      {"fifth line 7", l1 + l2 + l3 + l4 + "7\n", "\nThe fifth line in the .TXT file must be\nthe 24/12 hour indicator"},
      {"sixth line bad format", l1 + l2 + l3 + l4 + "12\n\"mdx\"\n",
       "\nThe sixth line in the .TXT file must be\nthe date format"},
      // The first entry's title is taken as the date format.
      {"no date line", l1 + l2 + l3 + l4 + "24\n\"Letters\"\n\"desc\"\n",
       "\nThe sixth line in the .TXT file must be\nthe date format"},
      // The current token is still the string of line 4.
      {"file ends after line 4", l1 + l2 + l3 + l4, "\nThe sixth line in the .TXT file must be\nthe date format"},
  };
  for (const auto& c : cases) {
    // The framework calls these once per test, not per case. Repeating them gives each case new
    // state, so no output or header value of the previous one is carried along.
    TearDown();
    SetUp();
    EXPECT_EQ(run_header(c.source), 1) << c.name;
    EXPECT_EQ(messages(), without_dots(c.message + CHECK)) << c.name;
    EXPECT_FALSE(std::filesystem::exists(SCRATCH_NAME)) << c.name;
  }
}

TEST_F(HeaderTest, FixedLineFormWithoutTheHourLine) {
  EXPECT_EQ(run_header("\"c\"\n\"t\"\n\"v\"\n\"m\"\n\"/DMY\"\nHELP(1,7)\n\"Entry\""), -1);
  EXPECT_EQ(messages(), without_dots(""));
  EXPECT_EQ(header_.hour_indicator, 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(header_.date_format), 5), ":/dmy");
  EXPECT_EQ(header_.attribute_bytes[HELP], 0x71);
  EXPECT_STREQ(ls_.text_buffer, "Entry");
}

TEST_F(HeaderTest, FixedLineFormWithKeywordLinesInPlaceOfTheDateLine) {
  // The keyword lines set the settings; the texts of lines 1 to 4 stay.
  EXPECT_EQ(run_header("\"c\"\n\"t\"\n\"v\"\n\"m\"\n12\nTHE_TITLE = \"other\"\nDATE_FORMAT = \":-ymd\"\n"
                       "M2-TEXT (0,7)\n\"Entry\""),
            -1);
  EXPECT_EQ(messages(), without_dots(""));
  std::vector<std::string> texts = scratch_texts();
  ASSERT_EQ(texts.size(), 6u);
  EXPECT_EQ(texts[3], "t");
  EXPECT_EQ(header_.hour_indicator, 12);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(header_.date_format), 5), ":-ymd");
  EXPECT_EQ(header_.attribute_bytes[M2_TEXT], 0x70);
}

TEST_F(HeaderTest, OverlongTextsAreShortenedWithAWarning) {
  // The three texts have 31, 23 and 21 characters, each too long for its own field. Each gives a
  // warning with its line number and reading goes on.
  std::string title31(31, 'T');
  EXPECT_EQ(run_header("\"c\"\n\"" + title31 + "\"\n\"" + std::string(23, 'V') + "\"\n\"" +
                       std::string(21, 'M') + "\"\n\"Entry\"\n"),
            1);  // the entry is then taken as the date format
  EXPECT_EQ(messages(), without_dots("\nmenu title too long at line 2\nmenu version too long at line 3"
                                     "\nmain menu title too long at line 4"
                                     "\nThe sixth line in the .TXT file must be\nthe date format" +
                                     CHECK));
}

TEST_F(HeaderTest, OverlongTitleInTheScratchFile) {
  EXPECT_EQ(run_header("\"c\"\n\"" + std::string(31, 'T') + "\"\n\"v\"\n\"m\"\n24\n"), -1);
  std::vector<std::string> texts = scratch_texts();
  ASSERT_EQ(texts.size(), 6u);
  // 31 characters went in and 29 are kept; the warning does not stop the run.
  EXPECT_EQ(texts[3], std::string(29, 'T'));
  EXPECT_EQ(messages(), without_dots("\nmenu title too long at line 2"));
}

// Two words of 24 letters and a space make 49 characters, so the eight words fill four rows. The
// fourth is dropped with a warning, and three rows leave two newlines in the text.
TEST_F(HeaderTest, CursorLineOfFourLinesKeepsThree) {
  std::string words;
  for (int i = 0; i < 8; ++i) words += (i ? " " : "") + std::string(24, static_cast<char>('a' + i));
  EXPECT_EQ(run_header("CURSOR_TXT = \"" + words + "\" THE_TITLE=\"t\" VERSION=\"v\" MENU_TITLE=\"m\""), -1);
  EXPECT_EQ(messages(), without_dots("\nToo many cursor movement line lines, at line # 1"));
  std::vector<std::string> texts = scratch_texts();
  ASSERT_EQ(texts.size(), 6u);
  EXPECT_EQ(std::count(texts[2].begin(), texts[2].end(), '\n'), 2);
  // The shortened text in memory and the one written to the file must agree.
  EXPECT_STREQ(header_.cursor_text, texts[2].c_str());
}

TEST_F(HeaderTest, KeywordNamesIgnoreCaseAndBlanks) {
  // The last name has blanks, tabs and newlines between its letters as well; all of them must
  // vanish, because the lookup compares the whole name.
  const char* names[] = {"m1-text(", "M1 - TEXT (", " m 1\n-\tt e x t\n\n("};
  for (const char* name : names) {
    TearDown();
    SetUp();
    open_source(name);
    char buffer[KEYWORD_NAME_SIZE];
    // The delimiter is the return value and is not stored in the buffer.
    EXPECT_EQ(read_keyword_name(ls_, buffer), '(') << name;
    EXPECT_STREQ(buffer, "M1-TEXT") << name;
    EXPECT_EQ(lookup_keyword(buffer), KEYWORD_M1_TEXT) << name;
  }
}

TEST_F(HeaderTest, KeywordNameDelimitersAndTheEndOfTheFile) {
  // Three calls on one source: each must consume its delimiter and skip the blank after it, or the
  // next name would start wrong. The last name meets the end of the file, which returns 0 but
  // still leaves BORDER in the buffer.
  open_source("hour_flag: date_format= border");
  char buffer[KEYWORD_NAME_SIZE];
  EXPECT_EQ(read_keyword_name(ls_, buffer), ':');
  EXPECT_STREQ(buffer, "HOUR_FLAG");
  EXPECT_EQ(read_keyword_name(ls_, buffer), '=');
  EXPECT_STREQ(buffer, "DATE_FORMAT");
  EXPECT_EQ(read_keyword_name(ls_, buffer), 0);
  EXPECT_STREQ(buffer, "BORDER");
}

TEST_F(HeaderTest, OverlongKeywordNameIsCutAndNamesNoKeyword) {
  // The buffer takes KEYWORD_NAME_SIZE - 1 letters and the NUL. The remaining letters are read and
  // dropped, which is why the call still arrives at the '='.
  open_source(std::string(3000, 'x') + "=1");
  char buffer[KEYWORD_NAME_SIZE];
  EXPECT_EQ(read_keyword_name(ls_, buffer), '=');
  EXPECT_EQ(std::strlen(buffer), static_cast<size_t>(KEYWORD_NAME_SIZE - 1));
  EXPECT_EQ(lookup_keyword(buffer), KEYWORD_NONE);
}

TEST_F(HeaderTest, LookupKeywordTable) {
  // In the order of header_keyword, since the loop turns the index into the enum value. A keyword
  // added or moved there has to be changed here too, together with the count of 15.
  const char* names[] = {"CURSOR_TXT", "THE_TITLE", "VERSION",  "MENU_TITLE", "HOUR_FLAG",
                         "DATE_FORMAT", "BORDER",   "TITLE",    "M1-TITLE",   "M2-TITLE",
                         "M1-TEXT",    "M2-TEXT",   "HIGHLIGHT", "BACKGROUND", "HELP"};
  for (int i = 0; i < 15; ++i) EXPECT_EQ(lookup_keyword(names[i]), static_cast<header_keyword>(i));
  EXPECT_EQ(lookup_keyword("border"), KEYWORD_NONE);  // the reader upper-cases, the lookup does not
  // The whole name has to match; a keyword followed by more letters is not enough.
  EXPECT_EQ(lookup_keyword("BORDERS"), KEYWORD_NONE);
  EXPECT_EQ(lookup_keyword(""), KEYWORD_NONE);
}

// The stored text is null where the format is refused, and is not read in that case.
struct DateCase {
  const char* text;
  bool ok;
  const char* stored;  // five characters
};

// A format has four characters, or five with the time separator in front. d, m and y must each
// occur, in any order: "d/my" passes since its separator supplies the d, and "y:/md" since its
// first character supplies the y. "M/DY" fails because the M is outside the last three and stays
// upper case.
TEST_F(HeaderTest, DateFormatRules) {
  const DateCase cases[] = {
      {":/mdy", true, ":/mdy"},
      {".DMY", true, ":.dmy"},
      {"/DMY", true, ":/dmy"},
      {".-YMD", true, ".-ymd"},
      {":/mdx", false, nullptr},
      {"mdy", false, nullptr},
      {"::mdyy", false, nullptr},
      {"", false, nullptr},
      // A separator that is itself one of the letters counts.
      {"d/my", true, ":d/my"},
      {"y:/md", true, "y:/md"},
      // Only the last three are lower-cased: an upper-case separator does not count.
      {"M/DY", false, nullptr},
  };
  for (const auto& c : cases) {
    // A new header_ is enough between cases, as apply_date_format is given nothing else to change.
    header_ = header_values{};
    EXPECT_EQ(apply_date_format(header_, c.text), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(std::string(reinterpret_cast<char*>(header_.date_format), 5), c.stored) << c.text;
    } else {
      // A refused format must leave the field at zero, with no part of it stored.
      for (int i = 0; i < DATE_GROUP_SIZE; ++i) EXPECT_EQ(header_.date_format[i], 0) << c.text;
    }
  }
}

struct KeywordFailure {
  const char* source;
  const char* message;
};

// Each case stops with exit code 1 at the first fault. A pair that is badly formed gives a message
// ending in a newline, while a bad value or an unknown name gives one that starts with a newline,
// so the texts must be compared exactly.
TEST_F(HeaderTest, KeywordLineFailures) {
  // Colours run from 0 to 15, so 16 is refused for either half. A VERSION at the end of the file
  // is still recognised as a keyword and fails for want of its value, not as an invalid label.
  const KeywordFailure cases[] = {
      {"BORDER = (3,0)", "Expected opening  '(' in Line 1\n"},
      {"BORDER (x,0)", "Expected Foreground attribute in Line #-1\n"},
      {"BORDER (3 0)", "Attributes must be delimited by a comma; error in Line 1\n"},
      {"BORDER (3,)", "Expected Background attribute in Line 1\n"},
      {"BORDER (3,0]", "Missing closing ')' in Line 1\n"},
      {"BORDER (3,0", "Missing closing ')' in Line 1\n"},
      {"BORDER (16,0)", "\nerror: color attribute invalid at line 1"},
      {"HELP (0,16)", "\nerror: color attribute invalid at line 1"},
      {"BORDER (40000,0)", "\nerror: color attribute invalid at line 1"},
      {"FOO = 1", "\nerror: label invalid at line 1"},
      // A keyword at the very end of the file, without a delimiter.
      {"BORDER", "Expected opening  '(' in Line 1\n"},
      {"VERSION", "\nerror: menu version invalid at line 1"},
      {"CURSOR_TXT = 5", "\nerror: cursor movement line invalid at line 1"},
      {"THE_TITLE = 5", "\nerror: menu title invalid at line 1"},
      {"MENU_TITLE = {", "\nerror: main menu title invalid at line 1"},
      {"HOUR_FLAG = \"24\"", "\nerror: 24/12 hour indicator invalid at line 1"},
      {"DATE_FORMAT = 5", "\nerror: date format invalid at line 1"},
      {"DATE_FORMAT = \":/mdx\"", "\nerror: date format invalid at line 1"},
  };
  for (const auto& c : cases) {
    TearDown();
    SetUp();
    EXPECT_EQ(run_header(c.source), 1) << c.source;
    EXPECT_EQ(output_, BANNER_1 + c.message) << c.source;  // one line: no progress dots
    EXPECT_FALSE(std::filesystem::exists(SCRATCH_NAME)) << c.source;
  }
}

// Sets all nine colours in one run, with blanks and line breaks inside some pairs, which must not
// matter.
TEST_F(HeaderTest, ColourPairs) {
  EXPECT_EQ(run_header("CURSOR_TXT=\"c\" THE_TITLE=\"t\" VERSION=\"v\" MENU_TITLE=\"m\"\n"
                       "BORDER (3,0)\ntitle(15,15)\nm1-title ( 0 , 0 )\nM2-TITLE(7,\n1\n)\n"
                       "M1-TEXT(1,2) M2-TEXT(2,1) HIGHLIGHT(14,1) BACKGROUND(0,1) HELP(9,0)"),
            -1);
  // In the order of attribute_bytes, which here is also the order of the source: M2-TITLE(7,1) is
  // the fourth and gives 7 + 1 * 16 = 0x17.
  const uint8_t want[ATTRIBUTE_COUNT] = {0x03, 0xFF, 0x00, 0x17, 0x21, 0x12, 0x1E, 0x10, 0x09};
  for (int i = 0; i < ATTRIBUTE_COUNT; ++i) EXPECT_EQ(header_.attribute_bytes[i], want[i]) << i;
}

TEST_F(HeaderTest, HourFlagKeywordTakesAnyNumber) {
  // The number is kept as a signed 16-bit value: 40000 - 65536 = -25536. The fixed form's check
  // for 12 or 24 does not apply to the keyword.
  const std::pair<const char*, int> cases[] = {{"7", 7}, {"0", 0}, {"24", 24}, {"40000", -25536}};
  for (const auto& c : cases) {
    TearDown();
    SetUp();
    EXPECT_EQ(run_header(std::string("CURSOR_TXT=\"c\" THE_TITLE=\"t\" VERSION=\"v\" MENU_TITLE=\"m\" HOUR_FLAG=") +
                         c.first),
              -1);
    EXPECT_EQ(header_.hour_indicator, c.second) << c.first;
  }
}

TEST_F(HeaderTest, ResetPutsEveryValueBack) {
  // Gives the texts, the hour, the date and a colour values other than the defaults first, so that
  // a field the reset leaves out is noticed below.
  EXPECT_EQ(run_header("CURSOR_TXT=\"c\" THE_TITLE=\"t\" VERSION=\"v\" MENU_TITLE=\"m\" HOUR_FLAG=24 "
                       "DATE_FORMAT=\":/mdy\" BORDER(1,1)"),
            -1);
  dreskal::start_compile_run(record_);  // what a new run starts from
  EXPECT_EQ(header_.hour_indicator, 0);
  for (int i = 0; i < DATE_GROUP_SIZE; ++i) EXPECT_EQ(header_.date_format[i], 0);
  for (int i = 0; i < ATTRIBUTE_COUNT; ++i) EXPECT_EQ(header_.attribute_bytes[i], DEFAULT_ATTRIBUTES[i]);
  // A flag left set would make a text of the previous run count as given in the next one.
  EXPECT_FALSE(header_.cursor_text_set || header_.screen_title_set || header_.version_text_set || header_.main_title_text_set);
  EXPECT_STREQ(header_.screen_title, "");
  // The write position has to return to 0 together with the text it belongs to.
  EXPECT_EQ(header_.cursor_text_pos, 0u);
}

}  // namespace
