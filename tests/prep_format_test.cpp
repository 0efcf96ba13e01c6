// The text block formatter: wrapping, line limits, justification and the
// packed bytes it writes, byte for byte.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "common/data_format.h"
#include "prep/driver/driver.h"
#include "prep/parse/formatter.h"
#include "support/compiler_fixture.h"
#include "support/compiler_helpers.h"

using namespace datafile;
using namespace dreskal;

namespace {

// A removed leading blank.
std::string lead(int count = 1) { return std::string(static_cast<size_t>(count), '\x80'); }
const std::string NL = "\n";
const std::string ESC_S = "\x1B";

class FormatTest : public CompilerTest {
 protected:
  FormatTest() : CompilerTest(nullptr, record_start::for_a_module) {}
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(CompilerTest::SetUp());
    run_.line_number = 7;
  }

  // Formats `text` in a 1024-byte buffer and returns the bytes up to the NUL.
  std::string format(const std::string& text, int width, int lines,
                     const char* block_name = DESCRIPTION_BLOCK_NAME) {
    std::vector<char> buffer(TEXT_BUFFER_SIZE, '\x55');
    std::memcpy(buffer.data(), text.c_str(), text.size() + 1);
    format_text_block(run_, buffer.data(), static_cast<uint16_t>(width), static_cast<uint16_t>(lines),
                      block_name);
    // Nothing past the original terminator is touched.
    for (size_t i = text.size() + 1; i < buffer.size(); ++i) {
      EXPECT_EQ(buffer[i], '\x55') << "byte " << i << " written";
    }
    return std::string(buffer.data());
  }

  std::string justify(const std::string& line, int width) {
    std::string copy = line;
    justify_line(run_, copy.data(), static_cast<uint16_t>(width));
    return copy;
  }};

TEST_F(FormatTest, FoxSentenceAtWidth22) {
  std::string got = format("The quick brown fox jumps over the lazy dog and runs far away into the woods", 22, 18);
  std::string want = "The" + gap(1) + "quick" + gap(1) + "brown" + gap(1) + "fox" + NL +
                     "jumps" + gap(1) + "over" + gap(1) + "the" + gap(1) + "lazy" + NL +
                     "dog" + gap(1) + "and runs far away" + NL +
                     "into the woods";
  EXPECT_EQ(show(got), show(want));
  EXPECT_EQ(output_, "");
}

TEST_F(FormatTest, OneToSixAtWidth10) {
  std::string got = format("one two three four five six", 10, 18);
  std::string want = "one" + gap(3) + "two" + NL + "three four" + NL + "five six";
  EXPECT_EQ(show(got), show(want));
}

TEST_F(FormatTest, CursorMovementLineAtWidth50) {
  std::string got = format("Use the arrow keys to move the bar, RETURN to choose, ESC to leave", 50, 3,
                           CURSOR_BLOCK_NAME);
  std::string want = "Use" + gap(1) + "the" + gap(1) + "arrow" + gap(1) + "keys" + gap(1) + "to" +
                     gap(1) + "move the bar, RETURN to" + NL + "choose, ESC to leave";
  EXPECT_EQ(show(got), show(want));
}

TEST_F(FormatTest, NoJustifyPlacesTheSameBreaksAndWidensNothing) {
  run_.no_justify = true;
  EXPECT_EQ(show(format("The quick brown fox jumps over the lazy dog and runs far away into the woods", 22, 18)),
            show("The quick brown fox\njumps over the lazy\ndog and runs far away\ninto the woods"));
  EXPECT_EQ(show(format("  one two", 22, 18)), show(lead(2) + "one two"));
  EXPECT_EQ(show(justify("a b c\n", 9)), show("a b c\n"));
}

struct JustifyCase {
  const char* name;
  std::string line;
  int width;
  std::string want;
};

TEST_F(FormatTest, JustificationServesGapsFromTheRight) {
  const JustifyCase cases[] = {
      // Three gaps, five missing: 2, 2 and 1 more blanks from left to right.
      {"three gaps five missing", "a b c d\n", 12, "a" + gap(2) + "b" + gap(2) + "c" + gap(1) + "d\n"},
      // Four gaps, three missing: 1, 1, 1 and none.
      {"four gaps three missing", "a b c d e\n", 12, "a" + gap(1) + "b" + gap(1) + "c" + gap(1) + "d e\n"},
      {"one gap", "ab cd\n", 9, "ab" + gap(4) + "cd\n"},
      {"no gap", "abcdef\n", 9, "abcdef\n"},
      {"already full", "ab cd\n", 5, "ab cd\n"},
      // Two blanks together are two gaps, each widened on its own.
      {"double blank", "ab  cd\n", 10, "ab" + gap(2) + gap(2) + "cd\n"},
      // An ESC pair has no width, and a blank right after ESC is no gap.
      {"escape pairs", "a\x1BXb c\x1B d\n", 8, "a\x1BXb" + gap(3) + "c\x1B d\n"},
      // The line ends at its first line break; nothing after it changes.
      {"stops at the first break", "a b\nc d e\n", 6, "a" + gap(3) + "b\nc d e\n"},
      // The end of the text also ends the line.
      {"stops at the end", "a b", 5, "a" + gap(2) + "b"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(show(justify(c.line, c.width)), show(c.want)) << c.name;
  }
}

TEST_F(FormatTest, OnlyTheFirstTwentyGapsAreWidened) {
  // 25 one-letter words: 49 columns, 24 gaps, 21 columns missing at width 70.
  std::string line;
  for (int i = 0; i < 25; ++i) {
    if (i) line += ' ';
    line += static_cast<char>('a' + i);
  }
  line += "\n";
  std::string got = justify(line, 70);
  std::string want;
  for (int i = 0; i < 25; ++i) {
    if (i == 1) want += gap(2);        // the leftmost gap takes the surplus
    else if (i >= 2 && i <= 20) want += gap(1);
    else if (i > 20) want += ' ';      // gaps 21 to 24 stay plain
    want += static_cast<char>('a' + i);
  }
  want += "\n";
  EXPECT_EQ(show(got), show(want));
  int columns = 0;
  for (unsigned char c : got) {
    if (c == '\n') break;
    columns += (c & 0x80) ? (c & 0x7F) : 1;
  }
  EXPECT_EQ(columns, 70);
}

TEST_F(FormatTest, ManyGapsOnACursorLineStayWithinTheLine) {
  std::string text;
  for (int i = 0; i < 60; ++i) text += "a ";
  text += "wordthatdoesnotfit";
  std::string got = format(text, 50, 3, CURSOR_BLOCK_NAME);
  // Every line but the last is exactly 50 columns wide.
  size_t start = 0;
  int full_lines = 0;
  for (size_t nl = got.find('\n'); nl != std::string::npos; nl = got.find('\n', start)) {
    int columns = 0;
    for (size_t i = start; i < nl; ++i) {
      unsigned char c = static_cast<unsigned char>(got[i]);
      columns += (c & 0x80) ? (c & 0x7F) : 1;
    }
    EXPECT_EQ(columns, 50) << "line " << full_lines;
    ++full_lines;
    start = nl + 1;
  }
  EXPECT_EQ(full_lines, 2);
  EXPECT_EQ(got.substr(start), "a a a a a a a a a a wordthatdoesnotfit");
}

struct FormatCase {
  const char* name;
  std::string text;
  int width;
  int lines;
  std::string want;
  std::string message;
};

TEST_F(FormatTest, EdgeCases) {
  std::string justified19 = "The" + gap(1) + "quick" + gap(1) + "brown" + gap(1) + "fox";
  const FormatCase cases[] = {
      {"empty", "", 22, 18, "", ""},
      {"blanks only", "   ", 22, 18, lead(3), ""},
      {"fits on one line", "  hello   world", 22, 18, lead(2) + "hello   world", ""},
      {"long word cut, next byte lost", "abcdefghijklmnopqrstuvwxyz0123", 22, 18,
       "abcdefghijklmnopqrstuv\nxyz0123", "\nWord too long at line 7"},
      {"word of exactly the width loses nothing", "abcdefghijklmnopqrstuv more", 22, 18,
       "abcdefghijklmnopqrstuv\nmore", "\nWord too long at line 7"},
      {"exactly full line is not justified", "abcd efghi next", 10, 18, "abcd efghi\nnext", ""},
      {"single word then a word that does not fit", "abcdefgh ijklm", 10, 18, "abcdefgh\nijklm", ""},
      {"trailing blanks push the last line over", "The quick brown fox     ", 22, 18,
       justified19 + NL + lead(4), ""},
      {"last word moved to its own line", "aaaa bbbb cccc", 12, 18, "aaaa" + gap(3) + "bbbb\ncccc", ""},
      {"blanks before the moved word are removed", "aaaa bbbb   cccc", 12, 18,
       "aaaa" + gap(3) + "bbbb\n" + lead(2) + "cccc", ""},
      // An over-long last word ends with a line break (the rule as it stands).
      {"over-long last word", "abcdefghijklmnopqrstuvw", 22, 18, "abcdefghijklmnopqrstuv\n",
       "\nWord too long at line 7"},
      // A word of exactly the width that holds an ESC pair is cut at a byte
      // offset: the byte at the cut is lost (the rule as it stands).
      {"word of the width with a pair", "ab\x1BXcd more", 4, 18, "ab\x1BX\nd\nmore",
       "\nWord too long at line 7"},
      {"two full lines of three allowed", "aaaa bbbb cccc dddd", 9, 3, "aaaa bbbb\ncccc dddd", ""},
  };
  for (const auto& c : cases) {
    output_.clear();
    EXPECT_EQ(show(format(c.text, c.width, c.lines)), show(c.want)) << c.name;
    EXPECT_EQ(output_, c.message) << c.name;
  }
}

TEST_F(FormatTest, NineteenDescriptionLinesKeepEighteen) {
  std::string text;
  for (int i = 0; i < 38; ++i) text += (i ? " " : "") + std::string("abcdefghij");
  run_.line_number = 31;
  std::string got = format(text, 22, 18);
  std::string line = "abcdefghij" + gap(1) + "abcdefghij";
  std::string want;
  for (int i = 0; i < 18; ++i) want += (i ? NL : "") + line;
  // The 18th line is justified like any full line but has no line break.
  EXPECT_EQ(show(got), show(want));
  EXPECT_EQ(output_, "\nToo many descriptive text lines, at line # 31");
}

TEST_F(FormatTest, FourCursorLinesKeepThree) {
  std::string text;
  for (int i = 0; i < 8; ++i) text += (i ? " " : "") + std::string(24, static_cast<char>('a' + i));
  std::string got = format(text, 50, 3, CURSOR_BLOCK_NAME);
  std::string want;
  for (int i = 0; i < 3; ++i) {
    want += (i ? NL : "") + std::string(24, static_cast<char>('a' + 2 * i)) + gap(1) +
            std::string(24, static_cast<char>('a' + 2 * i + 1));
  }
  EXPECT_EQ(show(got), show(want));
  EXPECT_EQ(output_, "\nToo many cursor movement line lines, at line # 7");
}

TEST_F(FormatTest, EscapePairsHaveNoWidthAndAreNeverSplit) {
  // The pair does not count: five columns fit a width of five.
  EXPECT_EQ(show(format("\x1BRab cd", 5, 18)), show("\x1BRab cd"));
  // A blank right after ESC belongs to the pair: the break goes at the real gap.
  EXPECT_EQ(show(format("abc d\x1B efgh", 6, 18)), show("abc\nd\x1B efgh"));
  // A cut that would fall on the second byte of a pair keeps the pair whole.
  output_.clear();
  std::string got = format("abc\x1BXdefghij", 4, 18);
  EXPECT_EQ(show(got), show("abc\x1BX\nefgh\nj"));
  // A lone ESC at the end counts nothing and ends the scan.
  EXPECT_EQ(show(format("abcd\x1B", 4, 18)), show("abcd\x1B"));
}

// Any input stays inside its buffer, never grows, and changes bytes only in
// the ways packed text allows; a line break or the end never follows an ESC
// that the formatter did not find followed by it.
TEST_F(FormatTest, ArbitraryInputStaysInItsBuffer) {
  std::mt19937 random(12345);
  const char alphabet[] = {' ', ' ', ' ', 'a', 'b', 'c', '\x1B', '\n', 'x', 'y'};
  for (int round = 0; round < 3000; ++round) {
    size_t length = random() % 200;
    std::string text;
    for (size_t i = 0; i < length; ++i) text += alphabet[random() % sizeof alphabet];
    int width = 1 + static_cast<int>(random() % 60);
    int lines = 1 + static_cast<int>(random() % 20);
    run_.no_justify = (random() % 4) == 0;
    std::string got = format(text, width, lines);
    ASSERT_LE(got.size(), text.size());
    for (size_t i = 0; i < got.size(); ++i) {
      unsigned char was = static_cast<unsigned char>(text[i]);
      unsigned char now = static_cast<unsigned char>(got[i]);
      if (was == now) continue;
      bool allowed = now == '\n' || (was == ' ' && (now & 0x80));
      ASSERT_TRUE(allowed) << "round " << round << " byte " << i;
      if (now == '\n' && i > 0 && text[i - 1] == '\x1B') {
        // The ESC must itself be the second byte of an earlier pair.
        size_t run = 0;
        for (size_t j = i; j > 0 && text[j - 1] == '\x1B'; --j) ++run;
        ASSERT_EQ(run % 2, 0u) << "line break taken as the second byte of a pair, round " << round;
      }
    }
  }
}

}  // namespace
