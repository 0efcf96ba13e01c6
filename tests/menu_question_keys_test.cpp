// The keys of a question beyond the plain line editor: characters beyond
// ASCII as a terminal types them, Ctrl-U and Ctrl-W, and Up with the answer
// history.
#include <cstdio>
#include <string>
#include <vector>

#include "menu/submit/answer_history.h"
#include "menu/submit/submit.h"
#include "support/data_builder.h"
#include "support/menu_fixture.h"

using namespace datafile;
using namespace talvern;

namespace {

std::vector<bios_key> typed(const std::string& text) { return mem_keys_of_utf8(text.c_str()); }
using test_keys::operator+;
using test_keys::batch_with;
using test_keys::ENTER;
using test_keys::UP;
constexpr int ANSWER_ROW = 21;

class QuestionKeysTest : public MenuTest {
 protected:
  // A menu whose first entry runs `before`, the answer to the prompt, `after`.
  void make_menu(const std::string& prompt, const std::string& before = "run ",
                 const std::string& after = "") {
    built_data data = simple_menu(2);
    // The texts before and after stand directly around the question, so a test can put it between
    // quotes. Splitting the literal keeps the 1 out of the hex escape.
    data.entries[0].submit = before + "\xFC" "1" + prompt + "\x80" + after;
    write_data_file(data);
  }
  int choose_and_type(const std::vector<bios_key>& keys) {
    mem_add_batch(mem, ENTER + keys);
    return run_talvern();
  }
  // The next run of the menu in the same directory.
  void again() {
    // Environment variables are set again after this call. With the batch file removed, a later
    // read can only find what the next run wrote.
    reset_menu_program();
    std::remove("MENUSUB1.BAT");
  }
};

struct typed_case {
  const char* name;
  std::string prompt;
  std::vector<bios_key> keys;  // typed before Enter
  std::string answer;          // the bytes of the answer in the batch line
  int bells;
};

void PrintTo(const typed_case& c, std::ostream* out) { *out << c.name; }

class TypedAnswerTest : public QuestionKeysTest, public ::testing::WithParamInterface<typed_case> {};

TEST_P(TypedAnswerTest, GivesTheBytesAndTheBeeps) {
  const typed_case& c = GetParam();
  make_menu(c.prompt);
  EXPECT_EQ(choose_and_type(c.keys + ENTER), 0);
  EXPECT_EQ(read_file("MENUSUB1.BAT"), batch_with("run " + c.answer));
  EXPECT_EQ(mem_bell_count(mem), c.bells);
}

// Editing goes by characters, room by bytes. In RoomCountsBytes the two bytes of e acute fill the
// room and a beeps. In ACharacterBeyondTheRoomBeeps one byte is left after a, so e acute is
// refused whole with one beep and b still fits. Ctrl-W takes the blanks after a word but keeps the
// one before it: "a b c" becomes "a b " and then "a ".
INSTANTIATE_TEST_SUITE_P(
    Keys, TypedAnswerTest,
    ::testing::Values(
        typed_case{"CharactersBeyondAsciiAsTyped", "Name?", typed("caf\xC3\xA9 \xC3\xBC"),
                   "caf\xC3\xA9 \xC3\xBC", 0},
        typed_case{"CharactersWithoutAGlyphAsTyped", "Name?", typed("\xE2\x82\xAC\xE4\xB8\xAD"),
                   "\xE2\x82\xAC\xE4\xB8\xAD", 0},
        typed_case{"BackspaceTakesBackAWholeCharacter", "Name?", typed("caf\xC3\xA9\b" "e"), "cafe", 0},
        typed_case{"BackspaceOverThreeBytes", "Name?", typed("a\xE2\x82\xAC\bb"), "ab", 0},
        typed_case{"LineControlCharactersBeep", "Name?", typed("a\xC2\x85" "b"), "ab", 1},
        // 45 characters of prompt leave room for 2 bytes.
        typed_case{"RoomCountsBytes", "PPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPP", typed("\xC3\xA9" "a"),
                   "\xC3\xA9", 1},
        typed_case{"ACharacterBeyondTheRoomBeeps", "PPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPP",
                   typed("a\xC3\xA9" "b"), "ab", 1},
        typed_case{"CtrlUErasesTheLine", "Name?", typed("ab\xC3\xA9\x15" "d"), "d", 0},
        typed_case{"CtrlUOnAnEmptyLineDoesNothing", "Name?", typed("\x15z"), "z", 0},
        typed_case{"CtrlWErasesTheLastWord", "Name?", typed("ls -l foo\x17" "bar"), "ls -l bar", 0},
        typed_case{"CtrlWTakesTheBlanksAfterTheWordToo", "Name?", typed("ls foo  \x17" "x"), "ls x", 0},
        typed_case{"CtrlWOverAWordBeyondAscii", "Name?", typed("x caf\xC3\xA9\x17" "y"), "x y", 0},
        typed_case{"CtrlWTwice", "Name?", typed("a b c\x17\x17"), "a ", 0},
        typed_case{"UpWithoutHistoryBeeps", "Name?", typed("a") + UP, "a", 1}),
    [](const ::testing::TestParamInfo<typed_case>& info) { return info.param.name; });

TEST_F(QuestionKeysTest, EachCharacterTakesOneCellInItsGlyphOrAsciiForm) {
  make_menu("Name?");
  // e acute and u umlaut have glyphs; o double acute has the form "o"; the
  // euro sign ("EUR") and a CJK character have no one-cell form.
  EXPECT_EQ(choose_and_type(typed("\xC3\xA9\xC3\xBC\xC5\x91\xE2\x82\xAC\xE4\xB8\xAD")), MEM_RUN_STOPPED);
  // The twelve bytes typed take five cells. 0x82 and 0x81 are e acute and u umlaut in code page
  // 437, and a character without a one-cell form shows as a single question mark, so the cursor
  // moves five columns on from 7.
  EXPECT_EQ(mem_row_bytes(mem, ANSWER_ROW, 7, 6), "\x82\x81o?? ");
  int row = 0, column = 0;
  mem_cursor(mem, &row, &column);
  EXPECT_EQ(column, 7 + 5);
}

// The character has three bytes and is two columns wide on a terminal, yet it takes one cell here,
// at column 8. Erasing it must leave the a at column 7 alone.
TEST_F(QuestionKeysTest, BackspaceBlanksOneCellForAWideCharacter) {
  make_menu("Name?");
  EXPECT_EQ(choose_and_type(typed("a\xE4\xB8\xAD\b")), MEM_RUN_STOPPED);
  EXPECT_EQ(mem_row_bytes(mem, ANSWER_ROW, 7, 3), "a  ");
  int row = 0, column = 0;
  mem_cursor(mem, &row, &column);
  EXPECT_EQ(column, 8);
}

// The first run shows that the character by itself leaves the bar on entry 0. In the second a z
// follows it and still finds Zeta at index 2, without a beep.
TEST_F(QuestionKeysTest, ACharacterWithoutAGlyphDoesNothingAtTheMenu) {
  built_data data = simple_menu(3);
  data.entries[2].name = "Zeta";
  write_data_file(data);
  mem_add_batch(mem, typed("\xE4\xB8\xAD"));
  EXPECT_EQ(run_talvern(), MEM_RUN_STOPPED);
  EXPECT_EQ(prog.menus.current_index, 0);
  again();
  write_data_file(data);
  mem_add_batch(mem, typed("\xE4\xB8\xADz"));
  EXPECT_EQ(run_talvern(), MEM_RUN_STOPPED);
  EXPECT_EQ(prog.menus.current_index, 2) << "the search goes on by the first letter";
  EXPECT_EQ(mem_bell_count(mem), 0);
}

// Safe answers for the POSIX shell take the UTF-8 bytes inside their quotes;
// those for cmd.exe refuse every byte beyond ASCII (each beeps).
TEST_F(QuestionKeysTest, SafeAnswersTakeTheBytesInsideQuotes) {
  mem_set_env(mem, SAFE_ANSWERS_VARIABLE, "1");
  make_menu("Name?");
  EXPECT_EQ(choose_and_type(typed("caf\xC3\xA9 \xC3\xBC") + ENTER), 0);
#ifdef _WIN32
  EXPECT_EQ(read_file("MENUSUB1.BAT"), batch_with("run \"caf \""));
  EXPECT_EQ(mem_bell_count(mem), 2);
#else
  // The answer goes into a shell variable on a line of its own, in single quotes, and the command
  // refers to the variable instead of holding the text.
  EXPECT_EQ(read_file("MENUSUB1.BAT"),
            batch_with("TALVERN_ANSWER_1='caf\xC3\xA9 \xC3\xBC'\r\nrun \"$TALVERN_ANSWER_1\""));
  EXPECT_EQ(mem_bell_count(mem), 0);
#endif
  again();
  mem_set_env(mem, SAFE_ANSWERS_VARIABLE, "1");
  // This time the question already stands between double quotes in the command, so the result must
  // not get a second pair around it.
  make_menu("Name?", "run \"", "\"");
  EXPECT_EQ(choose_and_type(typed("caf\xC3\xA9") + ENTER), 0);
#ifdef _WIN32
  EXPECT_EQ(read_file("MENUSUB1.BAT"), batch_with("run \"caf\""));
#else
  EXPECT_EQ(read_file("MENUSUB1.BAT"),
            batch_with("TALVERN_ANSWER_1='caf\xC3\xA9'\r\nrun \"${TALVERN_ANSWER_1}\""));
#endif
}

// ---- Up and the answer history -------------------------------------------

class HistoryTest : public QuestionKeysTest {
 protected:
  void SetUp() override {
    QuestionKeysTest::SetUp();
    history = directory + "/history";
    mem_set_env(mem, ANSWER_HISTORY_VARIABLE, history.c_str());
  }
  // Answers the question of a fresh menu with the keys, then Enter.
  void answer(const std::string& prompt, const std::vector<bios_key>& keys) {
    // The variable is set after the reset, and the history file is left in place, so answers add
    // up from one call to the next. A failed ASSERT leaves only this helper; the calling test goes
    // on.
    again();
    make_menu(prompt);
    mem_set_env(mem, ANSWER_HISTORY_VARIABLE, history.c_str());
    ASSERT_EQ(choose_and_type(keys + ENTER), 0);
  }
  std::string history;
};

// Two answers to Name? are stored with one to Other? between them. Up must bring back the later of
// the two in place of the zz already typed.
TEST_F(HistoryTest, UpBringsBackTheLastAnswerToTheSameQuestion) {
  answer("Name?", typed("first"));
  answer("Other?", typed("other"));
  answer("Name?", typed("caf\xC3\xA9"));
  answer("Name?", typed("zz") + UP);
  EXPECT_EQ(read_file("MENUSUB1.BAT"), batch_with("run caf\xC3\xA9"));
  EXPECT_EQ(mem_bell_count(mem), 0);
  again();
  make_menu("Name?");
  mem_set_env(mem, ANSWER_HISTORY_VARIABLE, history.c_str());
  // Five z's take one cell more than the recalled answer, so the blanks after it show that the old
  // text was erased as well.
  EXPECT_EQ(choose_and_type(typed("zzzzz") + UP), MEM_RUN_STOPPED);
  EXPECT_EQ(mem_row_bytes(mem, ANSWER_ROW, 7, 6), "caf\x82  ")
      << "shown as typed, what was typed replaced";
  answer("Other?", UP + typed("\b") + typed("s"));
  EXPECT_EQ(read_file("MENUSUB1.BAT"), batch_with("run othes"));
}

// Up finds nothing for New?, although the file holds an answer to Name?. It beeps and leaves the
// line empty, ready for the x.
TEST_F(HistoryTest, AQuestionNotAnsweredYetBeeps) {
  answer("Name?", typed("first"));
  answer("New?", UP + typed("x"));
  EXPECT_EQ(read_file("MENUSUB1.BAT"), batch_with("run x"));
  EXPECT_EQ(mem_bell_count(mem), 1);
}

TEST_F(HistoryTest, TheFileHoldsTheQuestionInHexAndTheAnswer) {
  answer("Q?", typed("a b"));
  // Q is 0x51 and ? is 0x3f, hence 513f. The first blank on the line ends the question, and the
  // blank inside the answer is kept as typed.
  EXPECT_EQ(read_file("history"), "513f a b\n");
  // An abandoned question adds nothing.
  again();
  make_menu("Q?");
  mem_set_env(mem, ANSWER_HISTORY_VARIABLE, history.c_str());
  EXPECT_EQ(choose_and_type(typed("zz") + std::vector<bios_key>{{0x01, 27}}), MEM_RUN_STOPPED);
  EXPECT_EQ(read_file("history"), "513f a b\n");
}

// The room is 47 - 43 = 4, so abcdef comes back as abcd with one beep. The history line is written
// straight into the file, since this question has no room to take six characters itself.
TEST_F(HistoryTest, ARecalledAnswerLongerThanTheRoomIsCutWithABeep) {
  std::string prompt(43, 'P');  // room for 4
  std::FILE* file = std::fopen(history.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  for (char c : prompt) std::fprintf(file, "%02x", static_cast<unsigned char>(c));
  std::fputs(" abcdef\n", file);
  std::fclose(file);
  answer(prompt, UP);
  EXPECT_EQ(read_file("MENUSUB1.BAT"), batch_with("run abcd"));
  EXPECT_EQ(mem_bell_count(mem), 1);
}

}  // namespace
