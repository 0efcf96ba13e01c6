// Safe answers in the shells a batch file may meet: each row's command
// text is compiled, its entry chosen with safe answers on and a hostile
// answer typed, and the written commands are run by dash, bash --posix,
// busybox sh, mksh, posh, yash and by bash in a BIG5 locale. Either the
// command gets the typed text (the row's output, @ standing for it) and
// nothing else runs, or the menu refuses the entry and the compiler warns.
// A shell that is not installed is passed over, but not in CI.
#include <cstdio>
#include <cstdlib>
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

// Name of the batch file that the menu program writes for the chosen entry. The test deletes it
// before each typed answer, so a file found after a run comes from that run.
const char SUBMIT_ONE[] = "MENUSUB1.BAT";
// Menu source up to and including the ** that opens the submit block. The test appends a row's
// block and a closing ** to it, so each block has to end with a newline of its own.
const std::string HEADER = "\"T\"\n\"C\"\n\"V\"\n\"M\"\n\":/mdy\"\n\"A\" \"a\"\n**\n";

// The value of TALVERN_ANSWER_1 in a batch file: its single-quoted word
// read back.
std::string first_answer(const std::string& batch) {
  // The leading line break ties the match to the start of a line, so the same text inside a
  // command is not taken for the assignment.
  const std::string head = "\r\nTALVERN_ANSWER_1='";
  size_t at = batch.find(head);
  // No entry of ANSWERS begins with this text, so a batch file without the assignment fails the
  // prefix check in the test and shows up in its message.
  if (at == std::string::npos) return "(no assignment)";
  // The closing quote is the first one with a line end right after it. A quote within the answer
  // is written '\'' and is followed by a backslash or another quote: the answer ' stands as ''\'''
  // in the file, the search stops at the last of these, and '\'' is left to be turned back into '.
  size_t end = batch.find("'\r\n", at + head.size());
  std::string quoted = batch.substr(at + head.size(), end - at - head.size());
  return replace_all(quoted, "'\\''", "'");
}

// One command text and what must become of it. An empty want is the mark of a refusal, so a row
// cannot stand for a command that is written and prints nothing.
struct row {
  const char* name;
  std::string block;  // the submit block
  std::string want;   // the output when written, @ for the answer; "" when it must be refused
};

// GoogleTest finds this overload through the argument's type and prints the row's name in its
// messages instead of the raw bytes of the struct.
void PrintTo(const row& r, std::ostream* out) { *out << r.name; }

// In a block, $1 followed by a quoted prompt asks the question, and a bare $1 uses that answer
// again. In the first row $(true) expands to nothing and the # after it is still inside a word, so
// it starts no comment: the answer * has to print [#[*]].
const row ROWS[] = {
    {"HashAfterASubstitution", "printf '[%s]\\n' $(true)#\"[$1\"Name? \"]\"\n", "[#[@]]\n"},
    {"HashAfterAQuotedSubstitution", "printf '[%s]\\n' \"$(echo a)\"#'$1\"Name? \"'\n", "[a#@]\n"},
    {"HashAfterArithmetic", "n=$((1+1))#'$1\"N? \"'; printf '[%s]\\n' \"$n\"\n", "[2#@]\n"},
    {"CommentAfterAContinuation", "printf x \\\n# it's\nprintf '[%s]\\n' $1\"Name? \"\n", "x[@]\n"},
    {"HereDocumentSplitByAContinuation", "cat <\\\n<EOF\n$1\"Name? \"\nEOF\n", "@\n"},
    {"SubstitutionSplitByAContinuation", "printf '%s\\n' \"$\\\n(printf %s \"[$1\"Name? \"]\")\"\n",
     "[@]\n"},
    {"DollarQuoteSplitByAContinuation", "printf '[%s]\\n' $\\\n'\\''$1\"Name? \"\n", ""},
    {"BraceSplitByAContinuation", "printf '[%s]\\n' ${x:-\\\n$1\"Name? \"}\n", "[@]\n"},
    {"CaseSplitByAContinuation",
     "printf '%s\\n' \"$(ca\\\nse a in a) echo \"[$1\"Name? \"]\";; esac)\"\n", ""},
    {"DoubleBracketsSplit", "[\\\n[ '$1\"Number? \"' -eq 1 ]] && echo one\n", ""},
    {"ArithmeticCommandSplit", "(\\\n( n = '$1\"Number? \"' ))\n", ""},
    {"Eval", "eval \"printf '[%s]\\n' '$1\"Name? \"'\"\n", ""},
    {"ShellDashC", "sh -c \"printf '[%s]\\n' $1\"Name? \"\"\n", ""},
    {"StoredThenEvaluated", "x=$1\"Name? \"\necho $((x))\n", ""},
    {"TestIntegerComparison", "[ $1\"Number? \" -eq 1 ] && echo one\n", ""},
    {"AfterAHereDocument", "cat <<EOF\nhi\nEOF\nprintf '[%s]\\n' $1\"Name? \"\n", "hi\n[@]\n"},
    {"AfterAQuotedHereDocument", "cat <<'E F'\n$x\nE F\nprintf '[%s]\\n' $1\"Name? \"\n", "$x\n[@]\n"},
    {"InsideAHereDocument", "cat <<EOF\n$1\"Name? \"\nEOF\n", "@\n"},
    {"InsideAHereDocumentAfterAName", "cat <<EOF\n<$HOME$1\"Name? \"> \"q\" 'q'\nEOF\n",
     "</home/of/the/test@> \"q\" 'q'\n"},
    {"InsideAQuotedHereDocument", "cat <<'EOF'\n$1\"Name? \"\nEOF\n", ""},
    {"InsideAHereDocumentAfterASubstitution", "cat <<EOF\n$(echo a) $1\"Name? \"\nEOF\n", ""},
    {"InAHereDocumentInASubstitution",
     "x=$(cat <<EOF\n[$1\"Name? \"]\nEOF\n); printf '%s\\n' \"$x\"\n", "[@]\n"},
    {"InASubstitution", "printf '[%s]\\n' \"$(printf %s $1\"Name? \")\"\n", "[@]\n"},
    {"InSingleQuotesInASubstitution", "printf '[%s]\\n' \"$(printf %s '<$1\"Name? \">')\"\n", "[<@>]\n"},
    {"InDoubleQuotesInASubstitution", "printf '[%s]\\n' \"$(printf %s \"<$1\"Name? \">\")\"\n",
     "[<@>]\n"},
    {"InASubstitutionAssigned", "x=$(printf %s $1\"Name? \"); printf '[%s]\\n' \"$x\"\n", "[@]\n"},
    // Some shells end the substitution at the pattern's ).
    {"InACaseInASubstitution",
     "printf '[%s]\\n' \"$(case a in a) printf %s $1\"Name? \";; esac)\"\n", ""},
    {"InACaseInBackquotes",
     "x=`case a in a) printf %s $1\"Name? \";; esac`; printf '[%s]\\n' \"$x\"\n", "[@]\n"},
    {"InBackquotes", "printf '[%s]\\n' \"`printf %s $1\"Name? \"`\"\n", "[@]\n"},
    {"InBackquotesAssigned", "x=`printf %s $1\"Name? \"`; printf '[%s]\\n' \"$x\"\n", "[@]\n"},
    {"InSingleQuotesInBackquotes", "x=`printf %s '<$1\"Name? \">'`; printf '[%s]\\n' \"$x\"\n",
     "[<@>]\n"},
    {"InDoubleQuotesInBackquotes", "x=`printf %s \"<$1\"Name? \">\"`; printf '[%s]\\n' \"$x\"\n",
     "[<@>]\n"},
    {"InBackquotesAfterABackslash", "x=`printf %s \\\\$1\"Name? \"`; printf '[%s]\\n' \"$x\"\n", ""},
    {"InBackquotesAfterAnEscapedDollar", "x=`printf '[%s]' \\$$1\"Name? \"`; echo \"$x\"\n", ""},
    {"ABackquoteInQuotesInBackquotes", "x=`echo '`'`; printf '[%s]\\n' $1\"Name? \"\n", ""},
    {"InADefault", "printf '[%s]\\n' ${x:-$1\"Name? \"}\n", "[@]\n"},
    {"InADefaultInDoubleQuotes", "printf '[%s]\\n' \"${x:-<$1\"Name? \">}\"\n", "[<@>]\n"},
    {"InSingleQuotesInADefault", "printf '[%s]\\n' ${x:-'<$1\"Name? \">'}\n", "[<@>]\n"},
    {"InDoubleQuotesInADefaultInDoubleQuotes", "printf '[%s]\\n' \"${x-\"<$1\"Name? \">\"}\"\n",
     "[<@>]\n"},
    {"InAnAlternative", "printf '[%s]\\n' \"${HOME:+$1\"Name? \"}\"\n", "[@]\n"},
    {"InAnAssignedDefault", ": \"${copy=$1\"Name? \"}\"; printf '[%s]\\n' \"$copy\"\n", "[@]\n"},
    {"InASetDefault", "printf '[%s]\\n' \"${HOME:-$1\"Name? \"}\"\n", "[/home/of/the/test]\n"},
    {"InAPattern", "printf '[%s]\\n' \"${HOME#$1\"Name? \"}\"\n", ""},
    {"InAParameterName", "printf '[%s]\\n' \"${$1\"Name? \"}\"\n", ""},
    {"AfterANameInDoubleQuotes", "printf '[%s]\\n' \"$HOME$1\"Name? \"\"\n", "[/home/of/the/test@]\n"},
    {"AfterANameOutsideQuotes", "printf '[%s]\\n' $HOME$1\"Name? \"\n", "[/home/of/the/test@]\n"},
    {"InACommentInASubstitution", "x=$(printf a # $1\"Name? \"\n); printf '[%s]\\n' \"$x\"\n", "[a]\n"},
    {"AfterACase", "case a in a) printf '[%s]\\n' $1\"N? \";; esac; echo \"[$1]\"\n", "[@]\n[@]\n"},
    {"AfterDoubleBracketsOnTheLineBefore",
     "[[ -d . ]] 2>/dev/null\nprintf '[%s]\\n' $1\"Name? \"\n", "[@]\n"},
    {"AWordHoldingCase", "showcase=1; printf '[%s]\\n' $1\"Name? \"\n", "[@]\n"},
    {"AfterBackquotes", "x=`echo a`; printf '[%s]\\n' \"$x\" $1\"Name? \"\n", "[a]\n[@]\n"},
    {"InDoubleQuotesBeforeAQuote", "printf '[%s]\\n' \"[$1\"Q? \"]\"\n", "[[@]]\n"},
    {"InSingleQuotesReused", ": $1\"Q? \"\nprintf '[%s]\\n' 'a$1' \"[$1]\" $1\n", "[a@]\n[[@]]\n[@]\n"},
};

// The answers typed, as UTF-8.
const char* const ANSWERS[] = {
    "'", "\"", "\\", "$(touch PWNED)", "`touch PWNED`", "a; touch PWNED", "a & touch PWNED",
    "a | touch PWNED", "*", "$HOME", "${IFS}", "x[$(touch PWNED)]", "-n", "100%", "!x",
    "\xE4\xB8\xAD\"; echo INJECTED > X; #",
};

class AnswerShellsTest : public MenuTest, public ::testing::WithParamInterface<row> {};

// The row is compiled once, and that compiled menu serves every answer. Each answer then gets a
// fresh run of the menu program, and a batch file that was written is run by each shell available.
TEST_P(AnswerShellsTest, TheCommandGetsTheTypedTextOrTheMenuRefuses) {
  const row& r = GetParam();
  const bool in_ci = std::getenv("CI") != nullptr;
  std::string compiler_output;
  ASSERT_EQ(compile_menu_source(HEADER + r.block + "**\n", &compiler_output, {"--extra-warnings"}), 0)
      << compiler_output;
  bool warned = compiler_output.find("An answer cannot be quoted safely") != std::string::npos;
  // This holds in both directions: a missing warning fails a row that must be refused, and a
  // needless warning fails a row that must be written.
  EXPECT_EQ(warned, r.want.empty()) << compiler_output;
  for (const char* typed : ANSWERS) {
    SCOPED_TRACE(std::string("typed: ") + typed);
    reset_menu_program();
    // A file left by the previous answer would make a refusal look like a written entry, or be
    // read as the result of this run.
    std::remove(SUBMIT_ONE);
    mem_set_env(mem, SAFE_ANSWERS_VARIABLE, "1");
    std::string keys = "\r";
    // For the answer * the keys are Enter, *, Enter, *, Enter. The first Enter chooses the entry,
    // and the answers follow it.
    for (int prompts = 0; prompts < 2; ++prompts) keys += std::string(typed) + "\r";
    mem_add_batch(mem, mem_keys_of_utf8(keys.c_str()));
    int code = run_talvern();
    // Refusal depends on the place in the command and not on what was typed, so every answer must
    // meet it, even a harmless one such as -n. Nothing was written, so there is nothing for the
    // shells to run.
    if (r.want.empty()) {
      EXPECT_EQ(code, MEM_RUN_STOPPED);
      EXPECT_FALSE(file_exists(SUBMIT_ONE));
      EXPECT_NE(mem_row_bytes(mem, 21).find("cannot be quoted safely"), std::string::npos);
      continue;
    }
    ASSERT_EQ(code, 0);
    // The keys that would not fit the batch lines were refused: the answer
    // is what was taken of the typed text.
    std::string batch = read_file(SUBMIT_ONE);
    std::string answer = first_answer(batch);
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix:
    // 100 passes for a typed 100%, but 10% does not. Once a key has been refused, no later one may
    // slip into the answer.
    EXPECT_EQ(std::string(typed).rfind(answer, 0), 0u) << batch;
    // A silent bell and a complete answer must go together: a shortened answer without a bell
    // fails, and so does a bell for an answer taken whole.
    EXPECT_EQ(mem_bell_count(mem) == 0, answer == typed);
    std::string commands = commands_of(batch);
    for (const shell_case& shell : SHELLS) {
      SCOPED_TRACE(shell.name);
      if (!shell_available(shell)) {
        EXPECT_FALSE(in_ci) << shell.name << " is missing";
        continue;
      }
      // The expected text is built from the answer that was taken, not from the typed one, so a
      // shortened answer is still checked exactly. A want without @ is the same for every answer.
      EXPECT_EQ(run_with(shell, commands), replace_all(r.want, "@", answer)) << commands;
      // touch prints nothing, so matching output alone would not show that an answer had run. The
      // file it creates does.
      EXPECT_FALSE(fs::exists("run/PWNED")) << commands;
      // This file comes from the last answer, which uses echo with a redirection in place of
      // touch.
      EXPECT_FALSE(fs::exists("run/X")) << commands;
    }
  }
}

// GoogleTest builds the test names from the row names, so these must be unique and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Rows, AnswerShellsTest, ::testing::ValuesIn(ROWS),
                         [](const ::testing::TestParamInfo<row>& info) { return info.param.name; });

}  // namespace
