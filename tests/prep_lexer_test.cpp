// The source lexer: token streams with line numbers, the text buffer limits,
// the progress display, the length check and the scratch file.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "prep/core/diagnostics.h"
#include "prep/driver/driver.h"
#include "prep/parse/lexer.h"
#include "support/compiler_fixture.h"
#include "support/compiler_helpers.h"

using namespace datafile;
using namespace dreskal;

namespace {

// Feeds small sources to the source lexer and compares its tokens, line numbers, console text and
// error count with exact expectations. A test calls open_source to set the bytes, line counter and
// pass number to their starting state, then reads through next_token, or one level lower through
// read_char and skip_blanks. These calls share the fixture's state: run_ holds the line and error
// counts, ls_ the current token and its text, output_ the console text. Tests of the progress
// display, the length check and the scratch file need no source and call those functions directly.
class LexerTest : public CompilerTest {
 protected:
  LexerTest() : CompilerTest("/tmp/prep_lexer_XXXXXX", record_start::for_a_module) {}

  // Opens `bytes` as the menu source file and starts pass 1 as the header
  // section does.
  void open_source(const std::string& bytes) {
    ASSERT_NO_FATAL_FAILURE(open_source_file(run_, "SOURCE.TXT", bytes));
    run_.pass_number = 1;
    // at_eof is sticky: once it is 1, read_char gives 0 even when a character has been handed
    // back. It must be cleared before a source is read.
    ls_.at_eof = 0;
    run_.line_number = 1;
  }

  // Every token up to the end of the file, as "line:KIND(value)".
  std::vector<std::string> tokens() {
    std::vector<std::string> out;
    // The bound turns a lexer that never reports the end of the file into a test failure instead
    // of an endless loop.
    for (int guard = 0; guard < 10000; ++guard) {
      int kind = next_token(ls_);
      std::string t = std::to_string(run_.line_number) + ":";
      switch (kind) {
        case TOKEN_EOF: out.push_back(t + "EOF"); return out;
        case TOKEN_STRING: t += "STR(" + std::string(ls_.text_buffer) + ")"; break;
        case TOKEN_NUMBER: t += "NUM(" + std::to_string(ls_.token_number) + ")"; break;
        case TOKEN_OPEN: t += "{"; break;
        case TOKEN_CLOSE: t += "}"; break;
        case TOKEN_COMMA: t += ","; break;
        case TOKEN_SUBMIT: t += "SUB(" + std::string(ls_.text_buffer) + ")"; break;
        case TOKEN_OTHER: {
          // The lexer leaves this character in the pushback. Without this read the next call would
          // return the same token again. At the end of the file the read gives 0, which is why a
          // lone star there is listed with a NUL byte.
          int c = read_char(ls_);  // consume the handed-back character
          t += "OTHER(" + std::string(1, static_cast<char>(c)) + ")";
          break;
        }
        default: t += "BAD"; break;
      }
      // The end of the file returns before this check, because next_token then leaves token_kind
      // at the kind of the token before it.
      EXPECT_EQ(ls_.token_kind, kind);
      out.push_back(t);
    }
    ADD_FAILURE() << "token stream does not end";
    return out;
  }};

// The name becomes part of the test's name, so it must be unique and hold letters and digits only.
// The source is a std::string because some cases contain NUL bytes.
struct TokenCase {
  const char* name;
  std::string source;
  std::vector<std::string> expected;
};

class LexerTokenTest : public LexerTest, public ::testing::WithParamInterface<TokenCase> {};

TEST_P(LexerTokenTest, TokenStream) {
  open_source(GetParam().source);
  EXPECT_EQ(tokens(), GetParam().expected);
}

// Numbers wrap to a signed 16-bit value: 40000 - 65536 = -25536, and 65536 gives 0. The end mark
// 0x1A is recognised before the top bit is cleared, so 0x9A becomes the text character 0x1A and
// does not end the file. Literals are split after some hex escapes because a following letter such
// as b would be read as another hex digit.
const TokenCase TOKEN_CASES[] = {
    {"AllKinds", "\"Title\", 12\n{ } ** dir **",
     {"1:STR(Title)", "1:,", "1:NUM(12)", "2:{", "2:}", "2:SUB(dir )", "2:EOF"}},
    // The line break after a number is handed back and read again.
    {"NumberAtLineEnd", "12\n34\n", {"1:NUM(12)", "2:NUM(34)", "3:EOF"}},
    {"Modulo65536", "40000 65536 32767 32768 65535",
     {"1:NUM(-25536)", "1:NUM(0)", "1:NUM(32767)", "1:NUM(-32768)", "1:NUM(-1)", "1:EOF"}},
    {"DigitsThenLetters", "12abc", {"1:NUM(12)", "1:OTHER(a)", "1:OTHER(b)", "1:OTHER(c)", "1:EOF"}},
    {"EofMarkEndsFile", "1\x1A\"after\"", {"1:NUM(1)", "1:EOF"}},
    {"HighEofMarkIsText", std::string("\"a\x9A" "b\""), {"1:STR(a\x1A" "b)", "1:EOF"}},
    {"CrAndNulVanish", std::string("\"a\r\0b\x8D\x80" "c\"", 10), {"1:STR(abc)", "1:EOF"}},
    {"TopBitCleared", "\"\xC1\xE2\" \xB1", {"1:STR(Ab)", "1:NUM(1)", "1:EOF"}},
    {"HighLineBreakCounts", "1\x8A" "2", {"1:NUM(1)", "2:NUM(2)", "2:EOF"}},
    {"StringOverTwoLines", "\"abc\n    def\"", {"2:STR(abc def)", "2:EOF"}},
    {"TrailingBlanksKept", "\"abc  \n\tdef\"", {"2:STR(abc   def)", "2:EOF"}},
    {"TabInsideLine", "\"a\tb\"", {"1:STR(a b)", "1:EOF"}},
    {"EmptyString", "\"\"", {"1:STR()", "1:EOF"}},
    {"StringToEof", "\"abc", {"1:STR(abc)", "1:EOF"}},
    {"Comments", "-- first\n1 -- after a token\n-- own line\n2",
     {"2:NUM(1)", "4:NUM(2)", "4:EOF"}},
    {"CommentAtEofNoLineBreak", "1\n-- last", {"1:NUM(1)", "2:EOF"}},
    {"DashesInStringAreText", "\"a--b\" ** x -- y **", {"1:STR(a--b)", "1:SUB(x -- y )", "1:EOF"}},
    {"LoneDash", "-x", {"1:OTHER(-)", "1:OTHER(x)", "1:EOF"}},
    {"LoneStar", "*x", {"1:OTHER(*)", "1:OTHER(x)", "1:EOF"}},
    {"SubmitBlockLines", "**\n\n   dir\n   copy a*b c\n**\n1",
     {"5:SUB(dir\ncopy a*b c\n)", "6:NUM(1)", "6:EOF"}},
    {"SubmitEmpty", "**\n**", {"2:SUB()", "2:EOF"}},
    {"SubmitToEof", "** dir", {"1:SUB(dir)", "1:EOF"}},
    {"SubmitStarAtEof", "** dir*", {"1:SUB(dir*)", "1:EOF"}},
    {"SubmitThreeStars", "** a*** x", {"1:SUB(a)", "1:OTHER(*)", "1:OTHER(x)", "1:EOF"}},
    // At the end of the file the handed-back characters are not read any more.
    {"StarAtEof", "*", {std::string("1:OTHER(\0)", 10), "1:EOF"}},
    {"Empty", "", {"1:EOF"}},
};

INSTANTIATE_TEST_SUITE_P(Sources, LexerTokenTest, ::testing::ValuesIn(TOKEN_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LexerTest, PushbackOfLineBreakCountsAndTicksAgain) {
  open_source("7\n");
  EXPECT_EQ(next_token(ls_), TOKEN_NUMBER);
  // Read, handed back (no output), read again.
  EXPECT_EQ(run_.line_number, 1);
  // To find the end of the number the lexer had to read the line break, which printed a dot.
  // Handing it back takes the line number down to 1 again but cannot take back the dot, so the
  // second read prints another.
  EXPECT_EQ(output_, ".");
  EXPECT_EQ(read_char(ls_), LINE_BREAK);
  EXPECT_EQ(run_.line_number, 2);
  EXPECT_EQ(output_, "..");
  EXPECT_EQ(read_char(ls_), 0);
}

TEST_F(LexerTest, PushbackIsLastInFirstOutAndLeavesLineStart) {
  open_source("zz");
  unread_char(ls_, 'a');
  unread_char(ls_, 'b');
  // Handing back 0 is ignored, so a caller may return whatever read_char gave it, the end of the
  // file included.
  unread_char(ls_, 0);  // changes nothing
  EXPECT_EQ(ls_.at_line_start, 1);
  EXPECT_EQ(read_char(ls_), 'b');
  EXPECT_EQ(read_char(ls_), 'a');
  // Characters from the pushback do not clear at_line_start; the first character taken from the
  // file, 'z', does. The flag matters because blanks at the start of a line are dropped.
  EXPECT_EQ(ls_.at_line_start, 1);
  EXPECT_EQ(read_char(ls_), 'z');
  EXPECT_EQ(ls_.at_line_start, 0);
}

TEST_F(LexerTest, EofDropsPushbackAndKeepsTokenKind) {
  open_source("{");
  EXPECT_EQ(next_token(ls_), TOKEN_OPEN);
  unread_char(ls_, 'x');
  EXPECT_EQ(read_char(ls_), 'x');
  EXPECT_EQ(read_char(ls_), 0);
  EXPECT_EQ(ls_.at_eof, 1);
  unread_char(ls_, 'y');
  // The 'y' handed back after the end is lost, whereas the 'x' handed back before it was still
  // delivered.
  EXPECT_EQ(read_char(ls_), 0);
  EXPECT_EQ(next_token(ls_), TOKEN_EOF);
  EXPECT_EQ(ls_.token_kind, TOKEN_OPEN);
}

TEST_F(LexerTest, LeadingBlanksOfEveryLineVanish) {
  open_source("  \t a b\n\t  c");
  std::string got;
  for (int c = read_char(ls_); c != 0; c = read_char(ls_)) got += static_cast<char>(c);
  EXPECT_EQ(got, "a b\nc");
}

TEST_F(LexerTest, SkipBlanksSkipsLineBreaksAndReturnsZeroAtEnd) {
  open_source("  \n \n  x \n ");
  // The returned character is used up, not handed back: the next call starts behind the 'x' and
  // runs through the last line break to the end.
  EXPECT_EQ(skip_blanks(ls_), 'x');
  EXPECT_EQ(run_.line_number, 3);
  EXPECT_EQ(skip_blanks(ls_), 0);
}

struct LongTextCase {
  const char* name;
  std::string open;
  std::string close;
  const char* message;
};

class LexerLongTextTest : public LexerTest,
                          public ::testing::WithParamInterface<std::tuple<LongTextCase, size_t>> {};

TEST_P(LexerLongTextTest, KeepsAtMost1023AndCountsOnce) {
  const LongTextCase& c = std::get<0>(GetParam());
  size_t length = std::get<1>(GetParam());
  std::string body;
  // The running alphabet shows which part of the text was kept; with one repeated letter a shifted
  // cut would go unnoticed.
  for (size_t i = 0; i < length; ++i) body += static_cast<char>('a' + i % 26);
  open_source("\n" + c.open + body + c.close + " 5");
  next_token(ls_);
  // Copied before the next call, since strings and submit blocks share this one buffer.
  std::string kept = ls_.text_buffer;
  EXPECT_EQ(next_token(ls_), TOKEN_NUMBER);
  EXPECT_EQ(ls_.token_number, 5);
  if (length <= 1023) {
    EXPECT_EQ(kept, body);
    EXPECT_EQ(run_.error_count, 0);
    EXPECT_EQ(output_, ".");
  } else {
    EXPECT_EQ(kept, body.substr(0, 1023));
    EXPECT_EQ(run_.error_count, 1);
    EXPECT_EQ(output_, std::string(".") + c.message);
  }
}

const LongTextCase LONG_TEXT_CASES[] = {
    {"String", "\"", "\"", "\nString too long at line 2"},
    {"Submit", "**", "**", "\nSubmit block too long at line 2"},
};

INSTANTIATE_TEST_SUITE_P(Limits, LexerLongTextTest,
                         ::testing::Combine(::testing::ValuesIn(LONG_TEXT_CASES),
                                            ::testing::Values(1022u, 1023u, 1024u, 3000u)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) + "_" +
                                  std::to_string(std::get<1>(info.param));
                         });

TEST_F(LexerTest, FifthCountedErrorStopsRun) {
  std::string source;
  for (int i = 0; i < 6; ++i) source += "\"" + std::string(1100, 'x') + "\"\n";
  open_source(source);
  FILE* f = std::fopen(SCRATCH_NAME, "w+b");
  ASSERT_NE(f, nullptr);
  // The stop has to close the scratch file, delete it and clear this pointer, so the run must own
  // an open one for the checks below.
  run_.scratch_file = f;
  int code = run_guarded(run_, [&] {
    for (;;) {
      if (next_token(ls_) == TOKEN_EOF) return;
    }
  });
  EXPECT_EQ(code, 1);
  EXPECT_EQ(run_.error_count, 5);
  EXPECT_EQ(output_,
            "\nString too long at line 1.\nString too long at line 2."
            "\nString too long at line 3.\nString too long at line 4."
            "\nString too long at line 5\nToo many fatal errors!\nTALVERN.DAT file unchanged.");
  EXPECT_FALSE(std::filesystem::exists(SCRATCH_NAME));
  EXPECT_EQ(run_.scratch_file, nullptr);
}

TEST_F(LexerTest, ProgressDisplayOf120Lines) {
  std::string source;
  for (int i = 0; i < 120; ++i) source += "\"x\"\n";
  open_source(source);
  output_ = "[1]";
  while (next_token(ls_) != TOKEN_EOF) {
  }
  std::string expected = "[1]" + std::string(48, '.') + "\n[1]" + std::string(49, '.') + "\n[1]" +
                         std::string(21, '.');
  EXPECT_EQ(output_, expected);
  EXPECT_EQ(run_.line_number, 121);
}

TEST_F(LexerTest, ProgressTickShowsPassNumber) {
  // Starting at 48, the three ticks reach 49, 50 and 51, which gives a dot, the new line with
  // "[2]", and a dot.
  run_.line_number = 48;
  run_.pass_number = 2;
  progress_tick(run_);
  progress_tick(run_);
  progress_tick(run_);
  EXPECT_EQ(output_, ".\n[2].");
  EXPECT_EQ(run_.line_number, 51);
}

struct LengthCase {
  size_t length;
  int limit;
  size_t kept;
  bool message;
};

class LexerCheckLengthTest : public LexerTest, public ::testing::WithParamInterface<LengthCase> {};

// A text of exactly the limit stays whole, but a longer one is cut to one less than the limit:
// with limit 20, length 20 keeps 20 and length 21 keeps 19. The message is a warning and leaves
// error_count alone.
TEST_P(LexerCheckLengthTest, CutsToLimitMinusOne) {
  const LengthCase& c = GetParam();
  run_.line_number = 7;
  std::string text(c.length, 'q');
  char buffer[TEXT_BUFFER_SIZE];
  std::snprintf(buffer, sizeof buffer, "%s", text.c_str());
  check_length(ls_, buffer, c.limit, "menu title");
  EXPECT_EQ(std::string(buffer), std::string(c.kept, 'q'));
  EXPECT_EQ(output_, c.message ? "\nmenu title too long at line 7" : "");
  EXPECT_EQ(run_.error_count, 0);
}

INSTANTIATE_TEST_SUITE_P(Limits, LexerCheckLengthTest,
                         ::testing::Values(LengthCase{20, 20, 20, false}, LengthCase{21, 20, 19, true},
                                           LengthCase{0, 20, 0, false}, LengthCase{1023, 30, 29, true},
                                           LengthCase{5, 0, 0, true}));

TEST_F(LexerTest, ScratchTextsLieEndToEnd) {
  run_.scratch_file = std::fopen(SCRATCH_NAME, "w+b");
  ASSERT_NE(run_.scratch_file, nullptr);
  // Each text is followed by one NUL and the call returns where the text starts: "abc" takes bytes
  // 0 to 3, the empty text byte 4, and the four bytes of the last text with its NUL 5 to 9, ten in
  // all.
  EXPECT_EQ(put_scratch_text(run_, "abc"), 0u);
  EXPECT_EQ(put_scratch_text(run_, ""), 4u);
  EXPECT_EQ(put_scratch_text(run_, "\xFC" "1x\x80"), 5u);
  EXPECT_FALSE(scratch_write_failed(run_));
  // C requires a flush or a seek between writing and reading on the same stream.
  std::fflush(run_.scratch_file);
  std::fseek(run_.scratch_file, 0, SEEK_END);
  EXPECT_EQ(std::ftell(run_.scratch_file), 10);
  std::rewind(run_.scratch_file);
  char bytes[10];
  ASSERT_EQ(std::fread(bytes, 1, 10, run_.scratch_file), 10u);
  EXPECT_EQ(std::string(bytes, 10), std::string("abc\0\0\xFC" "1x\x80\0", 10));
}

// The source is read a block at a time: whatever lies across the end of one
// block and the start of the next (a character of two bytes, a comment, a
// byte whose low bits are a line break) reads as it does anywhere else.
TEST_F(LexerTest, WhatLiesAcrossTwoBlocksReadsAsAnywhereElse) {
  struct {
    const char* tail;     // what follows a first comment line
    size_t before_seam;   // the bytes of `tail` in the first block
  } cases[] = {
      {"\"a\xC3\xA9\"\n\"\xE2\x82\xAC\"", 3},  // UTF-8: the two bytes of one character apart
      {"\"a\xE2\x82\xAC\"", 4},                 // and the last byte of three
      {"-- a comment \n\"b\"", 5},                 // a comment across the seam
      {"-- a\x8A\"c\"", 4},                        // read as bytes: 0x8A ends the line
      {"\"x\"\r\n  \"y\"", 4},                    // a line end of two bytes
  };
  for (const auto& c : cases) {
    // The tokens and console text of a source of a comment line of
    // `comment` characters and the tail.
    auto read = [&](size_t comment) {
      start_module_test(record_, output_);
      // Two dashes, comment - 3 letters and the line break make exactly `comment` bytes, so the
      // tail starts at that offset in the file.
      std::string source = "--" + std::string(comment - 3, 'x') + "\n" + c.tail;
      open_source(source);
      start_pass_one(ls_);
      std::string all;
      for (const std::string& t : tokens()) all += t + " ";
      return all + "|" + output_;
    };
    // Leaves before_seam bytes of the tail in the first block. With 3, the quote, the 'a' and 0xC3
    // end that block and 0xA9 opens the next.
    size_t comment = static_cast<size_t>(SOURCE_BLOCK_SIZE) - c.before_seam;
    std::string across = read(comment);
    // A comment line of 10 bytes keeps the tail inside the first block. Both sources have the same
    // number of lines, so tokens, line numbers and dots must agree.
    EXPECT_EQ(across, read(10)) << c.tail;
  }
}

TEST_F(LexerTest, RawSourceBytesBypassTheLexer) {
  open_source("1\n\xC1\r\x1A tail");
  EXPECT_EQ(next_token(ls_), TOKEN_NUMBER);
  // The raw read does not look at the pushback, so the line break has to be taken out first.
  EXPECT_EQ(read_char(ls_), LINE_BREAK);  // the handed-back line break
  char raw[40];
  // Fewer bytes than asked for come back at the end of the file, here 8 of 40. The top bit, the
  // carriage return and the 0x1A, which the lexer would change, drop or stop at, arrive untouched.
  int got = read_source_bytes(ls_, raw, 40);
  EXPECT_EQ(std::string(raw, got), "\xC1\r\x1A tail");
  EXPECT_EQ(run_.line_number, 2);
}

}  // namespace
