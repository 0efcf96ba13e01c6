// Safe answers: with TALVERN_SAFE_ANSWERS=1 every answer is given once at
// the top of the batch file as one single-quoted shell word assigned to
// TALVERN_ANSWER_N, and the commands use the variable; without it the batch
// file is the same as ever. Hostile answers in both modes, byte for byte,
// and the line limit counting the quotes on the line the answer would take.
#include <cstdio>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "menu/submit/submit.h"
#include "support/data_builder.h"
#include "support/menu_fixture.h"

using namespace datafile;
using namespace talvern;

namespace {

const std::string ENTER = "\r";
const std::string BACKSPACE = "\b";
const char SUBMIT_ONE[] = "MENUSUB1.BAT";

// The expansion of the variable of question n outside quotes.
std::string var(int n) { return "\"$TALVERN_ANSWER_" + std::to_string(n) + "\""; }
// The assignment of question n: its answer as one single-quoted word.
std::string assign(int n, const std::string& quoted) {
  return "TALVERN_ANSWER_" + std::to_string(n) + "=" + quoted;
}

std::string batch(const std::vector<std::string>& commands) {
  std::string text = "Echo off\r\n";
  for (const std::string& line : commands) text += line + "\r\n";
  return text + "talvern -s -2\r\nIF NOT ERRORLEVEL 1 MENUSUB2\r\n";
}

class SafeAnswersTest : public MenuTest {
 protected:
  // A main menu whose first entry has the submit text; the entry is chosen
  // and the keys typed; the run's exit code.
  int submit(const std::string& submit_text, const std::string& typed) {
    built_data data = simple_menu(2);
    data.entries[0].submit = submit_text;
    write_data_file(data);
    mem_add_batch(mem, mem_keys_of((ENTER + typed).c_str()));
    return run_talvern();
  }
};

// ---- Hostile answers in both modes ---------------------------------------

struct hostile_case {
  const char* name;
  std::string typed;      // the answer as typed (then Enter)
  std::string as_typed;   // the command line without safe answers
  std::string quoted;     // the command line with safe answers
};

void PrintTo(const hostile_case& c, std::ostream* out) { *out << c.name; }

class HostileAnswerTest : public SafeAnswersTest,
                          public ::testing::WithParamInterface<hostile_case> {};

// "echo <answer>" and, on a second line, the same answer again.
const std::string ECHO_TWICE = "echo \xFC" "1Text?\x80\nprintf %s \xF4" "1";

TEST_P(HostileAnswerTest, AsTypedWithoutTheVariable) {
  const hostile_case& c = GetParam();
  EXPECT_EQ(submit(ECHO_TWICE, c.typed + ENTER), 0);
  EXPECT_EQ(read_file(SUBMIT_ONE), batch({"echo " + c.as_typed, "printf %s " + c.as_typed}));
}

TEST_P(HostileAnswerTest, OneSingleQuotedWordAtThePromptAndAtTheAnswerCode) {
  const hostile_case& c = GetParam();
  mem_set_env(mem, SAFE_ANSWERS_VARIABLE, "1");
  EXPECT_EQ(submit(ECHO_TWICE, c.typed + ENTER), 0);
  EXPECT_EQ(read_file(SUBMIT_ONE),
            batch({assign(1, c.quoted), "echo " + var(1), "printf %s " + var(1)}));
  EXPECT_EQ(mem_bell_count(mem), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, HostileAnswerTest,
    ::testing::Values(
        hostile_case{"Plain", "memo", "memo", "'memo'"},
        hostile_case{"Semicolon", "x; id", "x; id", "'x; id'"},
        hostile_case{"LeadingSemicolon", "; id", "; id", "'; id'"},
        hostile_case{"CommandSubstitution", "$(id)", "$(id)", "'$(id)'"},
        hostile_case{"Backquotes", "`id`", "`id`", "'`id`'"},
        hostile_case{"SingleQuote", "it's", "it's", "'it'\\''s'"},
        hostile_case{"QuoteBreakout", "'; id; echo '", "'; id; echo '",
                     "''\\''; id; echo '\\'''"},
        hostile_case{"DoubleQuotes", "say \"hi\" $HOME", "say \"hi\" $HOME", "'say \"hi\" $HOME'"},
        hostile_case{"PipeRedirectAndBackslash", "a | id > f \\", "a | id > f \\",
                     "'a | id > f \\'"},
        hostile_case{"Empty", "", "", "''"}),
    [](const ::testing::TestParamInfo<hostile_case>& info) { return info.param.name; });

TEST_F(SafeAnswersTest, ALineFeedOrTabTypedBeepsAndIsLeftOut) {
  for (const char* value : {static_cast<const char*>(nullptr), "1"}) {
    reset_menu_program();
    mem_set_env(mem, SAFE_ANSWERS_VARIABLE, value);
    EXPECT_EQ(submit("echo \xFC" "1Text?\x80", "a\nid\tb" + ENTER), 0);
    EXPECT_EQ(read_file(SUBMIT_ONE),
              value ? batch({assign(1, "'aidb'"), "echo " + var(1)}) : batch({"echo aidb"}));
    EXPECT_EQ(mem_bell_count(mem), 2);
  }
}

TEST_F(SafeAnswersTest, AnAnswerCodeOfASlotWithoutAnswerStillInsertsNothing) {
  mem_set_env(mem, SAFE_ANSWERS_VARIABLE, "1");
  EXPECT_EQ(submit("echo [\xF4" "3] \xFC" "1Text?\x80", "a" + ENTER), 0);
  EXPECT_EQ(read_file(SUBMIT_ONE), batch({assign(1, "'a'"), "echo [] " + var(1)}));
}

TEST_F(SafeAnswersTest, OnlyTheValueOneTurnsThemOn) {
  for (const char* value : {"0", "", "yes", "1 ", "11", "true"}) {
    reset_menu_program();
    mem_set_env(mem, SAFE_ANSWERS_VARIABLE, value);
    EXPECT_EQ(submit("echo \xFC" "1Text?\x80", "a b" + ENTER), 0) << value;
    EXPECT_EQ(read_file(SUBMIT_ONE), batch({"echo a b"})) << "value \"" << value << "\"";
  }
}

// ---- The line limit with the quotes --------------------------------------

struct limit_case {
  const char* name;
  std::string submit;
  std::string typed;
  std::vector<std::string> quoted;  // the command lines written
  int bells;
};

void PrintTo(const limit_case& c, std::ostream* out) { *out << c.name; }

class QuotedLimitTest : public SafeAnswersTest, public ::testing::WithParamInterface<limit_case> {};

TEST_P(QuotedLimitTest, TheQuotedAnswerKeepsEveryLineWithin79Characters) {
  const limit_case& c = GetParam();
  mem_set_env(mem, SAFE_ANSWERS_VARIABLE, "1");
  EXPECT_EQ(submit(c.submit, c.typed), 0);
  std::string written = read_file(SUBMIT_ONE);
  EXPECT_EQ(written, batch(c.quoted));
  EXPECT_EQ(mem_bell_count(mem), c.bells);
  // Every command line written, without its CR LF, with each variable's
  // expansion as the answer would take the line (its quoted word): the
  // assignments do not count.
  std::vector<std::string> values;
  for (size_t start = 0, end; (end = written.find("\r\n", start)) != std::string::npos;
       start = end + 2) {
    std::string line = written.substr(start, end - start);
    if (line.rfind("TALVERN_ANSWER_", 0) == 0) {
      values.push_back(line.substr(line.find('=') + 1));
      continue;
    }
    for (size_t i = values.size(); i > 0; --i) {
      const std::string name = var(static_cast<int>(i));
      for (size_t at = line.find(name); at != std::string::npos; at = line.find(name, at))
        line.replace(at, name.size(), values[i - 1]);
    }
    EXPECT_LE(line.size(), 79u) << line;
  }
}

const std::string K70 = std::string(70, 'k');
const std::string K64 = std::string(64, 'k');
const std::string N59 = std::string(59, 'n');
const std::string B60 = std::string(60, 'b');

INSTANTIATE_TEST_SUITE_P(
    Lines, QuotedLimitTest,
    ::testing::Values(
        // The screen still ends the answer at column 49: 7 characters.
        limit_case{"ScreenRoom", "run \xFC" "1" + std::string(40, 'P') + "\x80", "12345678" + ENTER,
                   {assign(1, "'1234567'"), "run " + var(1)}, 1},
        // 75 characters before the answer: 4 bytes left, two for the quotes.
        limit_case{"TwoCharactersAfter75", "echo " + K70 + "\xFC" "1?\x80", "abcdefgh" + ENTER,
                   {assign(1, "'ab'"), "echo " + K70 + var(1)}, 6},
        // 69 before it: 10 bytes, 8 besides the quotes. A single quote takes
        // 4, so the second one no longer fits after "a'b"; "c" still does.
        limit_case{"ASingleQuoteTakesFourBytes", "echo " + K64 + "\xFC" "1?\x80", "a'b'c" + ENTER,
                   {assign(1, "'a'\\''bc'"), "echo " + K64 + var(1)}, 1},
        // Two quotes fill the 8 bytes; Backspace gives one's four back.
        limit_case{"BackspaceGivesTheBytesBack", "echo " + K64 + "\xFC" "1?\x80",
                   "''a" + BACKSPACE + "ab" + ENTER, {assign(1, "''\\''ab'"), "echo " + K64 + var(1)}, 1},
        // Used twice on a later line of 59 characters: 10 bytes each.
        limit_case{"UsedTwiceOnALaterLine", "set \xFC" "1Name?\x80\n" + N59 + "\xF4" "1\xF4" "1",
                   "0123456789ABC" + ENTER,
                   {assign(1, "'01234567'"), "set " + var(1), N59 + var(1) + var(1)}, 5},
        // A later prompt on the same line keeps room for its own quotes.
        limit_case{"ALaterPromptKeepsRoomForItsQuotes",
                   "a \xFC" "1One?\x80 " + B60 + " \xFC" "2Two?\x80",
                   std::string(15, 'A') + ENTER + "B" + ENTER,
                   {assign(1, "'" + std::string(11, 'A') + "'"), assign(2, "''"),
                    "a " + var(1) + " " + B60 + " " + var(2)},
                   5}),
    [](const ::testing::TestParamInfo<limit_case>& info) { return info.param.name; });

TEST_F(SafeAnswersTest, ALineThatFitsOnlyWithoutQuotesIsRefusedBeforeAnythingIsAsked) {
  std::string submit_text = std::string(78, 'x') + "\xFC" "1?\x80";
  // As typed, an empty answer leaves 78 characters and one may be typed.
  EXPECT_EQ(submit(submit_text, "zz" + ENTER), 0);
  EXPECT_EQ(read_file(SUBMIT_ONE), batch({std::string(78, 'x') + "z"}));

  // Quoted, even an empty answer makes 80.
  reset_menu_program();
  mem_set_env(mem, SAFE_ANSWERS_VARIABLE, "1");
  std::remove(SUBMIT_ONE);
  EXPECT_EQ(submit(submit_text, ""), MEM_RUN_STOPPED);
  EXPECT_FALSE(file_exists(SUBMIT_ONE));
  EXPECT_EQ(mem_bell_count(mem), 1);
  EXPECT_NE(mem_row_bytes(mem, 21).find("too long"), std::string::npos) << mem_row_bytes(mem, 21);
}

// ---- The pieces ----------------------------------------------------------------

TEST_F(SafeAnswersTest, InsertedLengthCountsTheQuotesAndFourBytesPerSingleQuote) {
  submission& s = prog.submit;
  EXPECT_EQ(inserted_length(&s, "it's"), 4);
  s.safe_answers = true;
  EXPECT_EQ(inserted_length(&s, ""), 2);
  EXPECT_EQ(inserted_length(&s, "it's"), 2 + 3 + 4);
  EXPECT_EQ(inserted_length(&s, "''"), 2 + 8);
}

TEST_F(SafeAnswersTest, AppendAnswerRefusesWhatWouldNotFitAndLeavesTheLine) {
  submission& s = prog.submit;
  s.safe_answers = true;
  std::string start(75, 'y');
  std::memcpy(s.line_buffer, start.c_str(), start.size() + 1);
  s.line_length = 75;
  EXPECT_FALSE(append_answer(&s, "abc"));  // 5 bytes: 80
  EXPECT_EQ(std::string(s.line_buffer), start);
  EXPECT_EQ(s.line_length, 75);
  EXPECT_TRUE(append_answer(&s, "ab"));    // 4 bytes: 79
  EXPECT_EQ(std::string(s.line_buffer), start + "'ab'");
  EXPECT_EQ(s.line_length, 79);
}

TEST_F(SafeAnswersTest, AnswerRoomCountsLaterPromptsAndKnownAnswersQuoted) {
  submission& s = prog.submit;
  const uint8_t* rest = reinterpret_cast<const uint8_t*>(" \xFC" "2?\x80 \xF4" "3");
  char* answer = static_cast<char*>(dos_alloc(mem, 4));
  std::memcpy(answer, "a'b", 4);
  s.answers[3] = answer;
  // As typed: 79 - (10 + 1 + 0 + 1 + 3).
  EXPECT_EQ(answer_room(&s, rest, 1, 10), 64);
  // Quoted: 79 - (10 + 1 + 2 + 1 + 8).
  s.safe_answers = true;
  EXPECT_EQ(answer_room(&s, rest, 1, 10), 57);
}

}  // namespace
