// The menu block parser: the menu tree it builds, the texts it writes to the
// scratch file, the submit text conversion, its limits, and its counted
// errors and warnings with their recovery.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "common/data_format.h"
#include "prep/driver/driver.h"
#include "prep/parse/formatter.h"
#include "prep/parse/lexer.h"
#include "prep/parse/menu_parser.h"
#include "prep/parse/menu_tree.h"
#include "support/compiler_fixture.h"
#include "support/compiler_helpers.h"

using namespace datafile;
using namespace dreskal;

namespace {

// The first entry of the menu parsed last, or null for an empty menu. It is null too when a stop
// ends the parse, because the assignment is then never reached. The nodes belong to the tree, so
// the pointer must not be used after the tree is reset.
menu_node* parsed = nullptr;

// In the stored submit text a question is this byte, the answer's digit, the question's text and
// PEND: $1"Name: " becomes PROMPT, 1, Name: and PEND.
const std::string PROMPT = "\xFC";
// Stands for the dollar sign of an answer and is followed by its digit. The codes are joined with
// + in the expected texts because a digit written directly after a hex escape would be read as
// part of it.
const std::string ANSWER = "\xF4";
const std::string PEND = "\x80";

// Calls the lexer, parser and converter directly, without the driver, on the run, lexer and tree
// state of the fixture. Only the example test at the end goes through the whole program.
class ParserTest : public CompilerTest {
 protected:
  ParserTest() : CompilerTest("/tmp/prep_parser_XXXXXX", record_start::for_a_module) {}
  void SetUp() override {
    // A fatal failure in the base class only returns from its own function; the macro makes this
    // one return too instead of going on with a half-made fixture.
    ASSERT_NO_FATAL_FAILURE(CompilerTest::SetUp());
    parsed = nullptr;
  }

  // Makes `bytes` the menu source file (the menu section only), opens a
  // scratch file holding one text, and starts pass 1.
  void open_source(const std::string& bytes) {
    ASSERT_NO_FATAL_FAILURE(open_source_file(run_, "TALVERN.TXT", bytes));
    ASSERT_NO_FATAL_FAILURE(open_scratch_file(run_));
    // Position 0 is the mark for "no text": an entry with a submenu has submit_pos 0. A first text
    // in the scratch file keeps a real one from getting that position.
    put_scratch_text(run_, "header");  // texts of the menu never lie at position 0
    run_.pass_number = 1;
    ls_.at_eof = 0;
    run_.line_number = 1;
  }

  // Parses the main menu of `source`; the stop's exit code, or -1.
  int parse(const std::string& source) {
    open_source(source);
    return run_guarded(run_, [&] {
      // The parser works from the current token, so the first one must have been read before it is
      // called.
      next_token(ls_);
      parsed = parse_menu_block(ls_, tree_, menu_block::main);
    });
  }

  // The scratch text at `position`.
  std::string text_at(uint32_t position) {
    // The scratch file is still open for writing. C requires a flush or a positioning call between
    // writing and reading on one stream, and the text may still be in the buffer.
    std::fflush(run_.scratch_file);
    std::fseek(run_.scratch_file, static_cast<long>(position), SEEK_SET);
    std::string text;
    // A text ends at its zero byte; the end of the file is accepted as well, so that a missing
    // zero cannot make the loop run on.
    for (int c = std::fgetc(run_.scratch_file); c != EOF && c != 0; c = std::fgetc(run_.scratch_file)) {
      text += static_cast<char>(c);
    }
    // Back to the end, so that a text written later is appended and does not overwrite the ones
    // already there.
    std::fseek(run_.scratch_file, 0, SEEK_END);
    return text;
  }

  // Follows the next pointers on one level and leaves submenus out. The bound of 1000 ends the
  // walk if a faulty list runs in a circle; null gives an empty list.
  std::vector<menu_node*> entries(menu_node* first) {
    std::vector<menu_node*> list;
    for (menu_node* n = first; n != nullptr && list.size() < 1000; n = n->next) list.push_back(n);
    return list;
  }

  std::vector<std::string> titles(menu_node* first) {
    std::vector<std::string> out;
    for (menu_node* n : entries(first)) out.push_back(text_at(n->title_pos));
    return out;
  }

  // The output without its dots, so progress dots do not matter. An expected text that contains
  // dots has to go through the same filter, or be compared with output_ itself.
  std::string messages() { return without_dots(output_); }};

// One entry with a submit block and one with a submenu, so that both kinds of node, the user
// number, the layout of a description and the order of the scratch texts are seen in one tree.
TEST_F(ParserTest, TwoEntriesWithASubmenu) {
  const std::string source =
      "\"Letters\", 2\n"
      "\"Writes and prints letters.\"\n"
      "**\n"
      "cd LETTERS\n"
      "wp $1\"Name of the letter: \"\n"
      "**\n"
      "\"Utilities\"\n"
      "\"Disk and file tools.\"\n"
      "{\n"
      "\"Directory\"\n"
      "\"Lists the directory.\"\n"
      "** dir/p **\n"
      "}\n";
  // -1 means that the parser returned by itself; a stop would give its exit code.
  EXPECT_EQ(parse(source), -1);
  EXPECT_EQ(messages(), "");
  EXPECT_EQ(run_.error_count, 0);
  EXPECT_EQ(ls_.menu_depth, 0);
  std::vector<menu_node*> main_menu = entries(parsed);
  ASSERT_EQ(main_menu.size(), 2u);

  menu_node* letters = main_menu[0];
  EXPECT_EQ(text_at(letters->title_pos), "Letters");
  EXPECT_EQ(letters->user_number, 2);
  // The description is stored already laid out: a line break replaces the blank before the last
  // word, and other bytes replace the blanks of the first line. The literal is split after \x84
  // because the a of "and" would count as another hex digit.
  EXPECT_EQ(show(text_at(letters->description_pos)), show("Writes\x84" "and\x83" "prints\nletters."));
  ASSERT_NE(letters->submit_pos, 0u);
  // The line break after the opening stars is dropped, while the one before the closing stars
  // stays.
  EXPECT_EQ(show(text_at(letters->submit_pos)),
            show("cd LETTERS\nwp " + PROMPT + "1Name of the letter: " + PEND + "\n"));
  EXPECT_EQ(letters->submenu_first, nullptr);

  menu_node* utilities = main_menu[1];
  EXPECT_EQ(text_at(utilities->title_pos), "Utilities");
  EXPECT_EQ(utilities->user_number, 0);
  // An entry has either commands or a submenu; 0 says that there are no commands.
  EXPECT_EQ(utilities->submit_pos, 0u);
  std::vector<menu_node*> sub = entries(utilities->submenu_first);
  ASSERT_EQ(sub.size(), 1u);
  EXPECT_EQ(text_at(sub[0]->title_pos), "Directory");
  // The blank after the opening stars is gone, but the one before the closing stars belongs to the
  // text.
  EXPECT_EQ(text_at(sub[0]->submit_pos), "dir/p ");
  EXPECT_EQ(sub[0]->submenu_first, nullptr);

  // The texts lie in source order: a submenu's texts follow its owner's description.
  EXPECT_LT(letters->title_pos, letters->description_pos);
  EXPECT_LT(letters->description_pos, letters->submit_pos);
  EXPECT_LT(letters->submit_pos, utilities->title_pos);
  EXPECT_LT(utilities->description_pos, sub[0]->title_pos);
  // The count covers all levels: two entries of the main menu and one of the submenu.
  EXPECT_EQ(menu_node_count(tree_), 3);
}

// The text between the stars and what the converter must make of it, with the code bytes written
// out.
struct ConvertCase {
  const char* name;
  std::string block;
  std::string want;
};

TEST_F(ParserTest, SubmitTextConversion) {
  // A dollar sign counts only before a digit or a quote; otherwise it stays as text, so in a$$1
  // the first one is kept and the second starts a code. Only one digit is taken: $12 is answer 1
  // followed by a plain 2. A question without a digit gets slot 0.
  const ConvertCase cases[] = {
      {"answer", "copy $1 b:\n", "copy " + ANSWER + "1 b:\n"},
      {"answer slot 3", "x$3", "x" + ANSWER + "3"},
      {"two digits", "echo $12\n", "echo " + ANSWER + "12\n"},
      {"prompt with slot", "format $2\"Drive?\"\n", "format " + PROMPT + "2Drive?" + PEND + "\n"},
      {"prompt without slot", "wp $\"Name: \" x\n", "wp " + PROMPT + "0Name: " + PEND + " x\n"},
      {"dollar and a letter", "echo $HOME\n", "echo $HOME\n"},
      {"dollar at the end", "echo $", "echo $"},
      {"dollar dollar digit", "a$$1", "a$" + ANSWER + "1"},
      {"blanks only", "   \n\n  ", ""},
      {"leading controls dropped", "\x01\x02 dir\n", "dir\n"},
      {"two lines", "cd \\\ndir\n", "cd \\\ndir\n"},
      {"empty prompt", "$\"\"", PROMPT + "0" + PEND},
      // A leading parameter code ends the dropping: the blank after it stays.
      {"leading parameter", "$1 file\n", ANSWER + "1 file\n"},
      {"leading prompt", "$2\"Which?\" dir\n", PROMPT + "2Which?" + PEND + " dir\n"},
  };
  for (const auto& c : cases) {
    char out[2 * TEXT_BUFFER_SIZE + 1];
    int length = convert_submit_into(ls_, c.block.c_str(), out);
    // The returned length leaves out the closing zero, which the next check looks for directly
    // behind the text.
    EXPECT_EQ(show(std::string(out, static_cast<size_t>(length))), show(c.want)) << c.name;
    EXPECT_EQ(out[length], 0) << c.name;
  }
  // None of these cases may give a message, not even the dollar signs that are kept as text.
  EXPECT_EQ(output_, "");
  EXPECT_EQ(run_.error_count, 0);
}

TEST_F(ParserTest, UnterminatedPromptIsCountedAndEndsAtTheLineBreak) {
  // No lexer runs here, so the line named in the message is whatever the run holds; 9 shows that
  // it is taken from there.
  run_.line_number = 9;
  char out[2 * TEXT_BUFFER_SIZE + 1];
  int length = convert_submit_into(ls_, "wp $1\"Name\ndir\n", out);
  // The line break takes the part of the missing quote: PROMPT_END replaces it, and "dir" follows
  // without a break.
  EXPECT_EQ(show(std::string(out, static_cast<size_t>(length))), show("wp " + PROMPT + "1Name" + PEND + "dir\n"));
  EXPECT_EQ(output_, "\nLine 9, $\" line not ended with a \"");
  EXPECT_EQ(run_.error_count, 1);

  // Only the output is cleared. The error count goes on, which is why the second call brings it to
  // 2.
  output_.clear();
  // Here the text itself ends inside the question. The end code is still written, so a question in
  // the stored text is closed in this case too.
  length = convert_submit_into(ls_, "wp $\"Name", out);
  EXPECT_EQ(show(std::string(out, static_cast<size_t>(length))), show("wp " + PROMPT + "0Name" + PEND));
  EXPECT_EQ(output_, "\nLine 9, $\" line not ended with a \"");
  EXPECT_EQ(run_.error_count, 2);
}

TEST_F(ParserTest, UnterminatedPromptNamesTheLineOfTheClosingStars) {
  EXPECT_EQ(parse("\"A\" \"a\"\n**\nwp $1\"Name\ndir\n**\n"), -1);
  EXPECT_EQ(messages(), "\nLine 5, $\" line not ended with a \"");
  std::vector<menu_node*> main_menu = entries(parsed);
  ASSERT_EQ(main_menu.size(), 1u);
  EXPECT_EQ(show(text_at(main_menu[0]->submit_pos)), show("wp " + PROMPT + "1Name" + PEND + "dir\n"));
}

TEST_F(ParserTest, LongestSubmitBlockFitsTheConversion) {
  // The most a block grows: a prompt cut off by the end of the text gains
  // its PROMPT_END without a closing quote to replace.
  std::string block = std::string(TEXT_BUFFER_SIZE - 3, 'a') + "$\"";
  char out[2 * TEXT_BUFFER_SIZE + 1];
  int length = convert_submit_into(ls_, block.c_str(), out);
  // The two characters $" turn into three bytes: PROMPT, the digit 0 and PROMPT_END. A closed
  // question does not grow, since its end code takes the place of the closing quote.
  EXPECT_EQ(length, static_cast<int>(block.size()) + 1);
  EXPECT_EQ(show(std::string(out + length - 4, 4)), show("a" + PROMPT + "0" + PEND));
  EXPECT_EQ(run_.error_count, 1);
}

TEST_F(ParserTest, EmptySubmitBlockStillHasAPosition) {
  EXPECT_EQ(parse("\"A\" \"a\" **\n**\n"), -1);
  std::vector<menu_node*> main_menu = entries(parsed);
  ASSERT_EQ(main_menu.size(), 1u);
  // An empty block is stored as an empty text, so its position differs from the 0 of an entry
  // without any block.
  EXPECT_NE(main_menu[0]->submit_pos, 0u);
  EXPECT_EQ(text_at(main_menu[0]->submit_pos), "");
}

TEST_F(ParserTest, ElevenEntriesAreAcceptedTheTwelfthEndsTheMenu) {
  std::string source;
  for (int i = 1; i <= 12; ++i) {
    source += "\"E" + std::to_string(i) + "\" \"d\" ** x **\n";
  }
  EXPECT_EQ(parse(source), -1);
  EXPECT_EQ(messages(), "\nToo many menu entries at line 12");
  EXPECT_EQ(run_.error_count, 1);
  EXPECT_EQ(titles(parsed).size(), 11u);
  EXPECT_EQ(titles(parsed).back(), "E11");
  // Leaving the menu by way of this error must bring the depth back down as a closing brace would,
  // or a later menu would seem to be nested.
  EXPECT_EQ(ls_.menu_depth, 0);
}

// The other side of the limit: the end of the file after the eleventh entry is no error.
TEST_F(ParserTest, ExactlyElevenEntries) {
  std::string source;
  for (int i = 1; i <= 11; ++i) source += "\"E" + std::to_string(i) + "\" \"d\" ** x **\n";
  EXPECT_EQ(parse(source), -1);
  EXPECT_EQ(messages(), "");
  EXPECT_EQ(titles(parsed).size(), 11u);
}

TEST_F(ParserTest, TwelfthSubmenuEntryGoesToTheMainMenu) {
  std::string source = "\"Sub\" \"s\" {\n";
  for (int i = 1; i <= 13; ++i) source += "\"S" + std::to_string(i) + "\" \"d\" ** x **\n";
  source += "}\n";
  EXPECT_EQ(parse(source), -1);
  // S12 is the current token when the submenu ends; the calling entry reads
  // past it, and S13 becomes an entry of the main menu; "}" then ends it.
  EXPECT_EQ(messages(), "\nToo many menu entries at line 13\nExpected a description at line 13"
                        "\nExpected '**' submit lines, line 14\n \"d\" ** x **\n}\n");
  // After S12 the main menu reads "d" as a title and the block ** x ** as its description, the
  // second error. "S13" then stands where the submit block belongs, the third. What follows it is
  // shorter than the 40 bytes passed over, so the last brace is swallowed too and gives no message
  // of its own.
  EXPECT_EQ(run_.error_count, 3);
  std::vector<menu_node*> main_menu = entries(parsed);
  ASSERT_EQ(main_menu.size(), 2u);
  EXPECT_EQ(titles(main_menu[0]->submenu_first).size(), 11u);
  // S12's description string is read as the next main menu title.
  EXPECT_EQ(text_at(main_menu[1]->title_pos), "d");
}

TEST_F(ParserTest, DescriptionsKeepEighteenLines) {
  std::string text;
  for (int i = 0; i < 38; ++i) text += (i ? " " : "") + std::string("abcdefghij");
  EXPECT_EQ(parse("\"A\"\n\"" + text + "\"\n** x **\n"), -1);
  EXPECT_EQ(messages(), "\nToo many descriptive text lines, at line # 2");
  std::string description = text_at(entries(parsed)[0]->description_pos);
  // Eighteen lines have seventeen breaks between them; the last kept line has none after it.
  EXPECT_EQ(std::count(description.begin(), description.end(), '\n'), 17);
  // The lines that do not fit are dropped with a warning, which does not count towards the five
  // errors that stop a run.
  EXPECT_EQ(run_.error_count, 0);
}

TEST_F(ParserTest, LongTitleIsCutWithAWarning) {
  EXPECT_EQ(parse("\"" + std::string(21, 'T') + "\" \"d\" ** x **\n\"" + std::string(20, 'U') +
                  "\" \"d\" ** x **"),
                -1);
  EXPECT_EQ(messages(), "\nmenu title too long at line 1");
  // Twenty characters are accepted whole, but a longer title is cut to 19: 21 letters T leave 19,
  // while 20 letters U stay as they are.
  EXPECT_EQ(titles(parsed), (std::vector<std::string>{std::string(19, 'T'), std::string(20, 'U')}));
}

TEST_F(ParserTest, EmptySubmenuAndEmptyMenu) {
  EXPECT_EQ(parse("\"A\" \"a\" { }\n\"B\" \"b\" ** x **"), -1);
  EXPECT_EQ(messages(), "");
  std::vector<menu_node*> main_menu = entries(parsed);
  ASSERT_EQ(main_menu.size(), 2u);
  // An empty pair of braces leaves both the submenu and the submit position at zero, so the node
  // looks like an entry with nothing behind it.
  EXPECT_EQ(main_menu[0]->submenu_first, nullptr);
  EXPECT_EQ(main_menu[0]->submit_pos, 0u);
  EXPECT_NE(main_menu[1]->submit_pos, 0u);

  // Called by hand to get a fresh run for a second source within one test. They come as a pair,
  // since the framework calls TearDown once more at the end.
  TearDown();
  SetUp();
  EXPECT_EQ(parse("-- only a comment\n"), -1);
  EXPECT_EQ(parsed, nullptr);
  EXPECT_EQ(messages(), "");
}

TEST_F(ParserTest, ThirdLevelIsRefused) {
  const std::string source =
      "\"Sub\" \"s\" {\n"
      "\"Deep\" \"d\" { }\n"
      "\"After\" \"a\" ** y **\n"
      "}\n"
      "\"Main2\" \"m\" ** z **\n";
  EXPECT_EQ(parse(source), -1);
  // The rejected block's first token (its "}") is read past by the entry.
  EXPECT_EQ(messages(), "\nMissing closing '}' at line 2");
  EXPECT_EQ(run_.error_count, 1);
  std::vector<menu_node*> main_menu = entries(parsed);
  EXPECT_EQ(titles(parsed), (std::vector<std::string>{"Sub", "Main2"}));
  EXPECT_EQ(titles(main_menu[0]->submenu_first), (std::vector<std::string>{"Deep", "After"}));
  menu_node* deep = main_menu[0]->submenu_first;
  // The refused entry stays in the list, with neither a submenu nor commands.
  EXPECT_EQ(deep->submenu_first, nullptr);
  EXPECT_EQ(deep->submit_pos, 0u);
  EXPECT_EQ(ls_.menu_depth, 0);
}

TEST_F(ParserTest, ThirdLevelWithCommandsIsParsedIntoTheSubmenu) {
  const std::string source =
      "\"Sub\" \"s\" {\n"
      "\"Deep\" \"d\" {\n"
      "\"Lost\"\n"
      "\"Kept\" \"k\" ** x **\n"
      "}\n"
      "}\n";
  EXPECT_EQ(parse(source), -1);
  EXPECT_EQ(messages(), "\nMissing closing '}' at line 3\nExtra '}' at line 6");
  std::vector<menu_node*> sub = entries(entries(parsed)[0]->submenu_first);
  ASSERT_EQ(sub.size(), 2u);
  EXPECT_EQ(text_at(sub[1]->title_pos), "Kept");
}

struct UserNumberCase {
  const char* name;
  std::string source;
  // The number stored in the node, after any cutting down to 15.
  int user_number;
  std::string message;
};

TEST_F(ParserTest, UserNumbers) {
  // A number above 15 is set to 15 with a warning, also when it is as large as 40000 or 65535. At
  // 65536 the value has wrapped to 0 before the check, so it passes without one.
  const UserNumberCase cases[] = {
      {"none", "\"A\" \"a\" ** x **", 0, ""},
      {"fifteen", "\"A\", 15 \"a\" ** x **", 15, ""},
      {"zero", "\"A\",0 \"a\" ** x **", 0, ""},
      {"sixteen", "\"A\", 16 \"a\" ** x **", 15, "\nUser number too big, line 1"},
      {"reads as negative", "\"A\", 40000 \"a\" ** x **", 15, "\nUser number too big, line 1"},
      {"65535", "\"A\", 65535 \"a\" ** x **", 15, "\nUser number too big, line 1"},
      {"65536 wraps to 0", "\"A\", 65536 \"a\" ** x **", 0, ""},
      // No number after ",": the token is used up and the most recent number
      // token's value (none yet: 0) is taken.
      {"string after comma", "\"A\", \"x\" \"a\" ** x **", 0, "\nUser number expected at line 1"},
  };
  for (const auto& c : cases) {
    // A fresh run for each case: the last one expects 0 only because no number has been read
    // before it.
    TearDown();
    SetUp();
    EXPECT_EQ(parse(c.source), -1) << c.name;
    ASSERT_NE(parsed, nullptr) << c.name;
    EXPECT_EQ(parsed->user_number, c.user_number) << c.name;
    EXPECT_EQ(messages(), c.message) << c.name;
    EXPECT_EQ(run_.error_count, 0) << c.name;
    // The description must still be found, which shows that a wrong token after the comma is used
    // up alone and the parser is back in step.
    EXPECT_EQ(text_at(parsed->description_pos), "a") << c.name;
  }
}

TEST_F(ParserTest, MissingUserNumberTakesTheMostRecentNumber) {
  EXPECT_EQ(parse("\"A\", 7 \"a\" ** x **\n\"B\", \"x\" \"b\" ** y **\n\"C\", } \"c\" ** z **\n"
                  "\"D\", \"x\" \"d\" ** y **\n"),
            -1);
  std::vector<menu_node*> main_menu = entries(parsed);
  ASSERT_EQ(main_menu.size(), 4u);
  // The 7 of entry "A" is still the last number read. A failed read does not change it, so "C" and
  // "D" get it as well.
  EXPECT_EQ(main_menu[1]->user_number, 7);
  EXPECT_EQ(main_menu[2]->user_number, 7);  // "}" used up as well
  EXPECT_EQ(main_menu[3]->user_number, 7);
  EXPECT_EQ(messages(), "\nUser number expected at line 2\nUser number expected at line 3"
                        "\nUser number expected at line 4");
}

TEST_F(ParserTest, MissingDescriptionTakesTheSubmitBlock) {
  EXPECT_EQ(parse("\"A\"\n** dir **\n** ls **\n\"B\" \"b\" ** x **"), -1);
  EXPECT_EQ(messages(), "\nExpected a description at line 2");
  EXPECT_EQ(run_.error_count, 1);
  std::vector<menu_node*> main_menu = entries(parsed);
  ASSERT_EQ(main_menu.size(), 2u);
  // The first block is used up as the description, so the entry needs a second block for its
  // commands; without one a second error would be counted.
  EXPECT_EQ(text_at(main_menu[0]->description_pos), "dir ");
  EXPECT_EQ(text_at(main_menu[0]->submit_pos), "ls ");
}

TEST_F(ParserTest, MissingDescriptionWithLineBreaksStaysSafe) {
  // The submit block taken as a description holds line breaks.
  std::string block = "copy a b\ncopy c d\necho the quick brown fox jumps over the lazy dog\n";
  EXPECT_EQ(parse("\"A\"\n**\n" + block + "**\n** ls **\n"), -1);
  EXPECT_EQ(run_.error_count, 1);
  std::string description = text_at(entries(parsed)[0]->description_pos);
  // Laying out commands as a description must not make them longer than they were, even though the
  // text already has line breaks in it.
  EXPECT_LE(description.size(), block.size());
}

TEST_F(ParserTest, MissingSubmitLinesShowFortyRawBytes) {
  // The 40 bytes after the token that is not a submit block go to the
  // console unchanged (line breaks and top-bit bytes included) and are lost
  // to the lexer.
  std::string raw = "\n\"B\" \"b\" ** y **\xE9\x01 and more text here...";
  // Brings the text to exactly the 40 bytes that are passed over, so that "C" is the first thing
  // the lexer sees afterwards. If the literal is changed, this keeps the length right.
  raw.resize(40, 'z');
  EXPECT_EQ(parse("\"A\" \"a\" ," + raw + "\"C\" \"c\" ** x **"), -1);
  // Compared with output_ itself: the raw bytes end in three dots, which messages() would take
  // out.
  EXPECT_EQ(output_, "\nExpected '**' submit lines, line 1\n" + raw);
  EXPECT_EQ(run_.error_count, 1);
  std::vector<menu_node*> main_menu = entries(parsed);
  // Only "A" and "C" are left. The complete entry "B" lay within the passed-over bytes and is
  // lost.
  ASSERT_EQ(main_menu.size(), 2u);
  EXPECT_EQ(main_menu[0]->submit_pos, 0u);
  EXPECT_EQ(main_menu[0]->submenu_first, nullptr);
  EXPECT_EQ(text_at(main_menu[1]->title_pos), "C");
}

TEST_F(ParserTest, StrayTokensInPlaceOfATitle) {
  // A main menu written inside braces: its "{" is one counted error, its "}"
  // ends the main menu with a warning, and the entries between are kept.
  EXPECT_EQ(parse("{\n\"A\" \"a\" ** x **\n}\n\"Ignored\" \"i\" ** y **\n"), -1);
  EXPECT_EQ(messages(), "\nExpected a string at line 1\nExtra '}' at line 3");
  EXPECT_EQ(run_.error_count, 1);
  // "Ignored" comes after the brace that ended the menu, so it is not read although the source
  // goes on.
  EXPECT_EQ(titles(parsed), (std::vector<std::string>{"A"}));
}

TEST_F(ParserTest, StrayCharacterRepeatsUntilTheFifthError) {
  // The lexer hands the character back, so the same token comes again.
  EXPECT_EQ(parse("\"A\" \"a\" ** x **\n\n@ \"B\" \"b\" ** y **\n"), 1);
  std::string five;
  for (int i = 0; i < 5; ++i) five += "\nExpected a string at line 3";
  // The expected text goes through the same filter as the output, since "TALVERN.DAT" and the full
  // stop contain dots too.
  EXPECT_EQ(messages(), without_dots(five + "\nToo many fatal errors!\nTALVERN.DAT file unchanged."));
  // A stop has to remove the scratch file as well.
  EXPECT_FALSE(std::filesystem::exists(SCRATCH_NAME));
}

TEST_F(ParserTest, EndOfFileInsideASubmenu) {
  EXPECT_EQ(parse("\"A\" \"a\" ** x **\n\"S\" \"s\" {\n\"B\" \"b\" ** y **\n"), -1);
  EXPECT_EQ(messages(), "\nMissing '}' at line 4");
  EXPECT_EQ(run_.error_count, 0);
  std::vector<menu_node*> main_menu = entries(parsed);
  ASSERT_EQ(main_menu.size(), 2u);
  EXPECT_EQ(titles(main_menu[1]->submenu_first), (std::vector<std::string>{"B"}));
  EXPECT_EQ(ls_.menu_depth, 0);
}

TEST_F(ParserTest, ExtraClosingBraceEndsTheMainMenu) {
  EXPECT_EQ(parse("\"A\" \"a\" ** x **\n}\n\"B\" \"b\" ** y **\n"), -1);
  EXPECT_EQ(messages(), "\nExtra '}' at line 2");
  EXPECT_EQ(titles(parsed), (std::vector<std::string>{"A"}));
}

TEST_F(ParserTest, FourCountedErrorsDoNotStopTheParse) {
  // Unlike a stray character, a brace is used up when it is refused, so each one is counted once
  // and the parser reaches "A". Four errors are the most a run can have and still go on.
  EXPECT_EQ(parse("{ { {\n{\n\"A\" \"a\" ** x **"), -1);
  EXPECT_EQ(messages(), "\nExpected a string at line 1\nExpected a string at line 1"
                        "\nExpected a string at line 1\nExpected a string at line 2");
  EXPECT_EQ(run_.error_count, 4);
  EXPECT_EQ(titles(parsed), (std::vector<std::string>{"A"}));
}

TEST_F(ParserTest, NodesComeInBlocksAndAreFreedOnReset) {
  // Addresses handed out so far; a node given out twice would fail to go in.
  std::set<menu_node*> seen;
  menu_node* previous = nullptr;
  // Three full blocks and five nodes of a fourth, so that the change from one block to the next is
  // crossed three times.
  for (int i = 0; i < 3 * NODE_BLOCK_SIZE + 5; ++i) {
    menu_node* node = new_menu_node(run_, tree_);
    // Nodes of one block lie next to each other.
    if (i % NODE_BLOCK_SIZE != 0) {
      EXPECT_EQ(node, previous + 1) << i;
    }
    previous = node;
    ASSERT_NE(node, nullptr);
    EXPECT_TRUE(seen.insert(node).second);
    EXPECT_EQ(node->next, nullptr);
    EXPECT_EQ(node->submenu_first, nullptr);
    EXPECT_EQ(node->title_pos, 0u);
    EXPECT_EQ(node->slot_pos, 0u);
    node->title_pos = 77;  // a later node must not see this
  }
  // The count is of nodes handed out, not of the room in the blocks: the rest of the fourth block
  // is not included.
  EXPECT_EQ(menu_node_count(tree_), 3 * NODE_BLOCK_SIZE + 5);
  menu_node* a = new_menu_node(run_, tree_);
  EXPECT_EQ(menu_node_count(tree_), 3 * NODE_BLOCK_SIZE + 6);
  // Getting a node does not link it into the tree, so the root is set by hand to see that the
  // reset clears it.
  tree_.menu_root = a;
  // Frees the blocks, so none of the node pointers from above may be used from here on.
  reset_menu_tree(tree_);
  EXPECT_EQ(tree_.menu_root, nullptr);
  EXPECT_EQ(menu_node_count(tree_), 0);
  menu_node* fresh = new_menu_node(run_, tree_);
  // The memory may be the same that held 77 before; a new node has to start with zeros in any
  // case.
  EXPECT_EQ(fresh->title_pos, 0u);
}

TEST_F(ParserTest, ParsingTwiceInOneProcess) {
  // A depth or node count left over from one round would show up in the next, where the same
  // numbers are expected.
  for (int round = 0; round < 3; ++round) {
    TearDown();
    SetUp();
    EXPECT_EQ(parse("\"A\" \"a\" ** x **\n\"S\" \"s\" { \"B\" \"b\" ** y ** }"), -1);
    EXPECT_EQ(menu_node_count(tree_), 3);
    EXPECT_EQ(ls_.menu_depth, 0);
  }
}

// The example menu source compiles without a single warning or error, and
// its tree is what the file promises: two submenus and prompts.
TEST_F(ParserTest, ExampleSourceCompilesCleanly) {
  std::filesystem::path example = std::filesystem::path(EXAMPLES_DIR) / "TALVERN.TXT";
  ASSERT_TRUE(std::filesystem::exists(example));
  std::filesystem::copy_file(example, "TALVERN.TXT");
  // A writable array, because main-style arguments are plain char pointers; the list ends with a
  // null pointer as usual. With no further argument the driver takes TALVERN.TXT.
  char program[] = "dreskal";
  char* argv[] = {program, nullptr};
  ASSERT_EQ(dreskal::dreskal_main(record_, 1, argv), 0) << output_;
  // The first alternative is empty and lets blank lines through. Each line has to match as a
  // whole, so a warning or error not listed here makes the test fail.
  const std::regex allowed(
      "|TALVERN Preprocessor Version 6\\.31 12-04-86 |Reading from TALVERN\\.TXT; writing to TALVERN\\.DAT"
      "|Expert  mode: OFF|Justify mode: ON|Pass 1:|Reading TALVERN\\.TXT|Pass 2:|Building TALVERN\\.DAT"
      "|\\[[12]\\]\\.*|Final file size, [0-9]+k"
#ifdef _WIN32
      // The example's commands are written for the POSIX shell: the two
      // printf lines of its greeting hold a % that cmd.exe would take as
      // the start of a variable, where no answer can be written safely.
      "|An answer cannot be quoted safely, line 1(89|90)\\.*"
#endif
  );
  size_t start = 0;
  // The bound is inclusive so that the piece after the last line break is checked too. Without a
  // further break, end is set to the size and start moves past it, which ends the loop.
  while (start <= output_.size()) {
    size_t end = output_.find('\n', start);
    if (end == std::string::npos) end = output_.size();
    std::string line = output_.substr(start, end - start);
    EXPECT_TRUE(std::regex_match(line, allowed)) << "unexpected output line: " << line;
    start = end + 1;
  }

  // The tree is still there after the run.
  std::vector<menu_node*> main_menu = entries(tree_.menu_root);
  // The driver does not reset the tree when it finishes, so the tree that the data file was built
  // from can be looked at here.
  ASSERT_EQ(main_menu.size(), 5u);
  EXPECT_EQ(main_menu[0]->user_number, 1);
  EXPECT_EQ(entries(main_menu[0]->submenu_first).size(), 5u);
  EXPECT_EQ(entries(main_menu[1]->submenu_first).size(), 5u);
  EXPECT_EQ(main_menu[2]->submenu_first, nullptr);
  std::string data = read_file("TALVERN.DAT");
  // 32767 is the largest value of a signed 16-bit number.
  EXPECT_LE(data.size(), 32767u);
  // The codes written by the converter must reach the data file unchanged, question and answer
  // alike.
  EXPECT_NE(data.find(PROMPT + "1Name to find? " + PEND), std::string::npos);
  EXPECT_NE(data.find("'" + ANSWER + "1'"), std::string::npos);
}

}  // namespace
