// Safe answers in every place of a command line: a menu source is compiled,
// the entry chosen, a hostile answer typed, and the written commands run by
// /bin/sh in a directory of their own. The command must get the text exactly
// as typed, and nothing else may run. Places where no writing is sound are
// refused by the menu program and reported by the compiler.
#include <cstdio>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "menu/submit/submit.h"
#include "support/menu_fixture.h"
#include "support/shell_runs.h"

using namespace talvern;

namespace {

namespace fs = std::filesystem;

const char SUBMIT_ONE[] = "MENUSUB1.BAT";
// The header of the test menus; the submit block starts on line 8.
const std::string HEADER = "\"T\"\n\"C\"\n\"V\"\n\"M\"\n\":/mdy\"\n\"A\" \"a\"\n**\n";
constexpr int BLOCK_LINE = 8;

// Runs the commands with /bin/sh in a new directory that holds one file
// (so that an unquoted * would become its name); their output.
std::string run_in_shell(const std::string& commands) {
  prepare_commands(commands);
  return output_of("cd run && HOME=/home/of/the/test /bin/sh ../commands.sh 2>&1");
}

class AnswerPlacesTest : public MenuTest {
 protected:
  // Compiles the block as the first entry's commands and types the answer
  // with safe answers on; the run's exit code.
  int submit(const std::string& block, const std::string& typed, const std::string& ending = "\r") {
    EXPECT_EQ(compile_menu_source(HEADER + block + "**\n", &compiler_output, {"--extra-warnings"}), 0)
        << compiler_output;
    mem_set_env(mem, SAFE_ANSWERS_VARIABLE, "1");
    mem_add_batch(mem, mem_keys_of(("\r" + typed + ending).c_str()));
    return run_talvern();
  }
  std::string compiler_output;
};

// ---- Every answer arrives as typed ---------------------------------------

struct place_case {
  const char* name;
  std::string block;  // the submit block; $1"Q? " asks, $1 uses the answer again
  std::string want;   // the output, @ standing for the answer as typed
};

void PrintTo(const place_case& c, std::ostream* out) { *out << c.name; }

const place_case PLACES[] = {
    {"Bare", "printf '%s\\n' $1\"Q? \"\n", "@\n"},
    {"InSingleQuotes", "printf '%s\\n' '$1\"Q? \"'\n", "@\n"},
    {"InDoubleQuotes", "printf '%s\\n' \"$1\"Q? \"\"\n", "@\n"},
    {"TextAroundInDoubleQuotes", "printf '%s\\n' \"say $1\"Q? \" now\"\n", "say @ now\n"},
    {"ReusedBare", ": $1\"Q? \"\nprintf '%s\\n' $1\n", "@\n"},
    {"ReusedInSingleQuotes", ": $1\"Q? \"\nprintf '%s\\n' '$1'\n", "@\n"},
    {"ReusedInDoubleQuotes", ": $1\"Q? \"\nprintf '%s\\n' \"[$1]\"\n", "[@]\n"},
    {"ReusedInsideASingleQuotedText", ": $1\"Q? \"\nprintf '%s\\n' 'in $1 side'\n", "in @ side\n"},
    {"SingleQuotedAndBareOnOneLine", "printf %s\\\\n '$1\"Q? \"' $1\n", "@\n@\n"},
    {"DoubleQuotedAndBareOnOneLine", "printf %s\\\\n \"$1\"Q? \"\" $1\n", "@\n@\n"},
    {"QuotesOpenAcrossLines", "printf '%s\\n' 'a\n$1\"Q? \" b'\n", "a\n@ b\n"},
    {"AfterACommentWithQuotes", "# it's a \"comment\n printf '%s\\n' $1\"Q? \"\n", "@\n"},
    {"InAComment", "printf '%s\\n' x # $1\"Q? \"\n", "x\n"},
    {"AfterAnEscapedQuote", "printf '%s\\n' \\'$1\"Q? \"\n", "'@\n"},
    {"AfterAnEscapedDollarInDoubleQuotes", "printf '%s\\n' \"\\$$1\"Q? \"\"\n", "$@\n"},
    {"AfterACompleteSubstitution", "x=$(echo 'a)b'); printf '%s\\n' \"$x $1\"Q? \"\"\n",
     "a)b @\n"},
    // The answer is an expansion of its variable, only a value wherever
    // the shell expands one.
    {"AfterAVariableNameInDoubleQuotes", "printf '%s\\n' \"$HOME$1\"Q? \"\"\n",
     "/home/of/the/test@\n"},
    {"InACommandSubstitution", "printf '%s\\n' \"$(printf '%s' $1\"Q? \")\"\n", "@\n"},
    {"InBackquotes", "printf '%s\\n' \"`printf '%s' $1\"Q? \"`\"\n", "@\n"},
    {"InAParameterExpansion", "printf '%s\\n' ${x:-$1\"Q? \"}\n", "@\n"},
    {"ReusedInASubstitutionTwoLinesOn",
     "printf '%s\\n' $1\"Q? \"\n:\nprintf '%s\\n' \"$(printf '%s' $1)\"\n", "@\n@\n"},
    {"InAHereDocument", "cat <<E\n$1\"Q? \"\nE\n", "@\n"},
};

const char* const HOSTILE_ANSWERS[] = {
    "x $(touch PWNED)", "`touch PWNED`", "a'b", "a\"b", "ab\\", "$HOME", "*",
    "'; touch PWNED; '", "\"; touch PWNED; \"", "it's \"$HOME\"", "", "\\\"\\'",
};

class PlaceTest : public AnswerPlacesTest, public ::testing::WithParamInterface<place_case> {};

TEST_P(PlaceTest, EveryHostileAnswerArrivesAsTypedAndRunsNothing) {
  const place_case& c = GetParam();
  for (const char* typed : HOSTILE_ANSWERS) {
    SCOPED_TRACE(std::string("typed: ") + typed);
    reset_menu_program();
    std::remove(SUBMIT_ONE);
    fs::remove_all("run");
    ASSERT_EQ(submit(c.block, typed), 0);
    EXPECT_EQ(compiler_output.find("quoted safely"), std::string::npos) << compiler_output;
    std::string commands = commands_of(read_file(SUBMIT_ONE));
    EXPECT_EQ(run_in_shell(commands), replace_all(c.want, "@", typed)) << commands;
    EXPECT_FALSE(fs::exists("run/PWNED")) << commands;
    EXPECT_EQ(mem_bell_count(mem), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Places, PlaceTest, ::testing::ValuesIn(PLACES),
                         [](const ::testing::TestParamInfo<place_case>& info) { return info.param.name; });

// ---- Places where nothing is sound ---------------------------------------

struct unsafe_case {
  const char* name;
  std::string block;
  int line;  // the line of the block that holds the answer
};

void PrintTo(const unsafe_case& c, std::ostream* out) { *out << c.name; }

class UnsafePlaceTest : public AnswerPlacesTest, public ::testing::WithParamInterface<unsafe_case> {};

TEST_P(UnsafePlaceTest, TheCompilerWarnsAndTheMenuRefusesWithoutABatchFile) {
  const unsafe_case& c = GetParam();
  std::remove(SUBMIT_ONE);
  // Enter chooses the entry; the run stops while the refusal waits for a key.
  EXPECT_EQ(submit(c.block, "", ""), MEM_RUN_STOPPED);
  EXPECT_NE(compiler_output.find("\nAn answer cannot be quoted safely, line " +
                                 std::to_string(BLOCK_LINE + c.line)),
            std::string::npos)
      << compiler_output;
  EXPECT_FALSE(file_exists(SUBMIT_ONE));
  EXPECT_NE(mem_row_bytes(mem, 21).find("An answer stands where it cannot be quoted safely."),
            std::string::npos)
      << mem_row_bytes(mem, 21);
  EXPECT_NE(mem_row_bytes(mem, 22).find("Press any key."), std::string::npos)
      << mem_row_bytes(mem, 22);
  EXPECT_EQ(mem_bell_count(mem), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Places, UnsafePlaceTest,
    ::testing::Values(unsafe_case{"AfterABackslash", "echo \\$1\"Q? \"\n", 0},
                      unsafe_case{"AfterABareDollar", "echo $$1\"Q? \"\n", 0},
                      unsafe_case{"AfterADollarInDoubleQuotes", "echo \"$$1\"Q? \"\"\n", 0},
                      unsafe_case{"InAQuotedHereDocument", "cat <<'E'\n$1\"Q? \"\nE\n", 1},
                      unsafe_case{"InAParameterName", "echo \"${$1\"Q? \"}\"\n", 0},
                      unsafe_case{"InAPattern", "echo \"${HOME%$1\"Q? \"}\"\n", 0},
                      unsafe_case{"InAHereDocumentAfterASubstitution",
                                  "cat <<E\n`echo a` $1\"Q? \"\nE\n", 1},
                      unsafe_case{"InBackquotesAfterAnEscapedDollar", "echo `echo \\$$1\"Q? \"`\n", 0},
                      // Shells differ on this quote; the answer would be
                      // written for double quotes and stand in single ones.
                      unsafe_case{"AfterASingleQuoteInAParameterInDoubleQuotes",
                                  "echo \"${x:-it's}\" '}$1\"Q? \"\n", 0},
                      unsafe_case{"InDoubleBrackets", "[[ 1 -eq $1\"Q? \" ]]\n", 0},
                      unsafe_case{"InDollarBrackets", "echo $[$1\"Q? \"]\n", 0}),
    [](const ::testing::TestParamInfo<unsafe_case>& info) { return info.param.name; });

// ---- Room: every use of the answer, written for its place, fits ----------

struct room_case {
  const char* name;
  std::string block;    // the submit block, one command line ...
  std::string typed;    // ... the keys typed at its prompt ...
  std::string written;  // ... and the command lines written
  int bells;            // keys refused because the answer would not fit
};

void PrintTo(const room_case& c, std::ostream* out) { *out << c.name; }

class AnswerRoomPlacesTest : public AnswerPlacesTest, public ::testing::WithParamInterface<room_case> {};

TEST_P(AnswerRoomPlacesTest, ThePromptTakesOnlyWhatEveryLineCanHold) {
  const room_case& c = GetParam();
  EXPECT_EQ(submit(c.block, c.typed), 0);
  EXPECT_EQ(read_file(SUBMIT_ONE),
            "Echo off\r\n" + c.written + "talvern -s -2\r\nIF NOT ERRORLEVEL 1 MENUSUB2\r\n");
  EXPECT_EQ(mem_bell_count(mem), c.bells);
}

// Fixed text of n bytes.
std::string pad(int n) { return std::string(static_cast<size_t>(n), 'p'); }

INSTANTIATE_TEST_SUITE_P(
    Places, AnswerRoomPlacesTest,
    ::testing::Values(
        // 76 fixed bytes: inside double quotes " takes 2, nothing around it.
        room_case{"DoubleQuotes", "echo \"" + pad(69) + "$1\"Q? \"\"\n", "a\"b",
                  "TALVERN_ANSWER_1='a\"'\r\necho \"" + pad(69) + "${TALVERN_ANSWER_1}\"\r\n", 1},
        // 75 fixed bytes: inside single quotes ' takes 4, nothing around it.
        room_case{"SingleQuotes", "echo '" + pad(68) + "$1\"Q? \"'\n", "'x",
                  "TALVERN_ANSWER_1=''\\'''\r\necho '" + pad(68) + "'\"$TALVERN_ANSWER_1\"''\r\n", 1},
        // A full line inside single quotes still takes an empty answer.
        room_case{"FullLineInSingleQuotes", "echo '" + pad(72) + "$1\"Q? \"'\n", "a",
                  "TALVERN_ANSWER_1=''\r\necho '" + pad(72) + "'\"$TALVERN_ANSWER_1\"''\r\n", 1},
        // 72 fixed bytes and two uses: a character takes 2, ' takes 4 + 1,
        // " takes 1 + 2.
        room_case{"TwoPlacesOnOneLine", "echo " + pad(59) + " '$1\"Q? \"' \"[$1]\"\n", "\"a'b",
                  "TALVERN_ANSWER_1='\"ab'\r\necho " + pad(59) +
                      " ''\"$TALVERN_ANSWER_1\"'' \"[${TALVERN_ANSWER_1}]\"\r\n",
                  1},
        // Reused outside quotes two lines on, with 74 fixed bytes there: the
        // quotes around it and three characters.
        room_case{"ReusedOutsideQuotesLater", ": '$1\"Q? \"'\n:\necho " + pad(69) + "$1\n", "abcd",
                  "TALVERN_ANSWER_1='abc'\r\n: ''\"$TALVERN_ANSWER_1\"''\r\n:\r\necho " + pad(69) +
                      "\"$TALVERN_ANSWER_1\"\r\n",
                  1}),
    [](const ::testing::TestParamInfo<room_case>& info) { return info.param.name; });

// ---- The example menu, in both modes ---------------------------------------

struct example_case {
  const char* name;
  const char* letter;  // the first letter of the entry
  std::string typed;
  bool safe;
  std::string want;  // the output of its commands
};

void PrintTo(const example_case& c, std::ostream* out) { *out << c.name; }

class ExampleMenuTest : public AnswerPlacesTest, public ::testing::WithParamInterface<example_case> {};

TEST_P(ExampleMenuTest, TheAnswerReachesTheCommandAsTyped) {
  const example_case& c = GetParam();
  ASSERT_EQ(compile_menu_source(read_file(fs::path(EXAMPLES_DIR) / "TALVERN.TXT"), &compiler_output,
                                {"--extra-warnings"}),
            0);
  EXPECT_EQ(compiler_output.find("quoted safely"), std::string::npos) << compiler_output;
  if (c.safe) mem_set_env(mem, SAFE_ANSWERS_VARIABLE, "1");
  // The keyboard buffer holds fewer keys than the answer and the others.
  mem_add_batch(mem, mem_keys_of((std::string(c.letter) + "\r").c_str()));
  mem_add_batch(mem, mem_keys_of((c.typed + "\r").c_str()));
  ASSERT_EQ(run_talvern(), 0);
  // The launcher's pause, without the wait, and a cal that tells how it
  // was called.
  std::string commands =
      "pause() { :; }\ncal() { if [ $# -eq 0 ]; then echo 'no year'; else echo \"year $*\"; fi; }\n" +
      commands_of(read_file(SUBMIT_ONE));
  EXPECT_EQ(run_in_shell(commands), c.want) << commands;
}

INSTANTIATE_TEST_SUITE_P(
    Example, ExampleMenuTest,
    ::testing::Values(
        example_case{"GreetingPlain", "G", "Ann Lee *", false, "Hello, Ann Lee *!\nGoodbye, Ann Lee *. "},
        example_case{"GreetingSafe", "G", "it's \"$HOME\" $(touch PWNED)", true,
                     "Hello, it's \"$HOME\" $(touch PWNED)!\nGoodbye, it's \"$HOME\" $(touch PWNED). "},
        // An empty year gives this month in both modes: cal without a year.
        example_case{"EmptyYearPlain", "C", "", false, "no year\n"},
        example_case{"EmptyYearSafe", "C", "", true, "no year\n"},
        example_case{"YearSafe", "C", "2026", true, "year 2026\n"}),
    [](const ::testing::TestParamInfo<example_case>& info) { return info.param.name; });

// Without safe answers the same commands are written as ever, answers as typed.
TEST_F(AnswerPlacesTest, WithoutSafeAnswersAnUnsafePlaceTakesTheAnswerAsTyped) {
  ASSERT_EQ(compile_menu_source(HEADER + "echo $(echo $1\"Q? \")\n**\n", &compiler_output), 0);
  mem_add_batch(mem, mem_keys_of("\rab'c\r"));
  EXPECT_EQ(run_talvern(), 0);
  EXPECT_EQ(read_file(SUBMIT_ONE),
            "Echo off\r\necho $(echo ab'c)\r\ntalvern -s -2\r\nIF NOT ERRORLEVEL 1 MENUSUB2\r\n");
}

}  // namespace
