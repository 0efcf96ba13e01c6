// The menu as a login session's shell (TALVERN_LOGIN_SHELL=1): Escape, which
// ends the menu and so the session, asks "Log out? (y/N)" in the bottom pane
// first; y (either case) leaves as Escape always did, any other key puts the
// menu back as it was, at the level it was at. Escape at a question still
// gives the question up without asking. Without the variable Escape leaves
// at once. The menu as lines asks the same on a line of its own.
#include <cstring>
#include <string>
#include <vector>

#include "common/data_format.h"
#include "menu/navigation/navigation.h"
#include "support/data_builder.h"
#include "support/menu_fixture.h"
#include "support/menu_helpers.h"

using namespace datafile;
using namespace talvern;

namespace {

const bios_key DOWN{SCAN_DOWN, 0};
const bios_key RIGHT{SCAN_RIGHT, 0};
const bios_key ENTER{0x1C, 13};
const bios_key ESCAPE{0x01, 27};

built_entry command(const std::string& name, const std::string& submit = "echo") {
  built_entry entry;
  entry.name = name;
  entry.description = "About " + name;
  entry.submit = submit;
  return entry;
}

std::string whole_screen() {
  std::string all;
  for (int row = 1; row < SCREEN_ROWS; ++row)
    all += mem_row_bytes(mem, row) + mem_row_attributes(mem, row);
  return all;
}

class LoginEscapeTest : public MenuTest {
 protected:
  built_data data;
  std::string note;

  void SetUp() override {
    MenuTest::SetUp();
    data.cursor_text = "Arrows move\nRETURN chooses\nESC leaves";
    built_entry tools;
    tools.name = "Tools";
    tools.kind = KIND_SUBMENU;
    tools.description = "About Tools";
    tools.submenu = {command("Directory", "dir"), command("Disk check", "chk")};
    data.entries = {command("Letters"), tools,
                    command("Ask",
                            "copy \xFC"
                            "1Which file?\x80")};
    write_data_file(data, "TALVERN.DAT");
    note = directory + "/escaped";
  }
  // The menu started afresh as a login shell's (or not), the batches
  // typed one at each wait.
  int run(const std::vector<std::vector<bios_key>>& batches, bool login = true) {
    reset_menu_program();
    if (login) mem_set_env(mem, "TALVERN_LOGIN_SHELL", "1");
    mem_set_env(mem, "TALVERN_ESCAPE_NOTE", note.c_str());
    std::remove(note.c_str());
    for (const auto& batch : batches) mem_add_batch(mem, batch);
    return run_talvern();
  }
  bool noted() const { return file_exists(note); }
};

// The levels the menu is at when Escape comes, and the keys that get there.
struct level_case {
  const char* name;
  std::vector<bios_key> keys;
};

const level_case LEVELS[] = {
    {"main_menu", {}},
    {"submenu", {DOWN, RIGHT, DOWN}},
};

// The answers to the question, and whether they leave.
struct answer_case {
  const char* name;
  bios_key key;
  bool leaves;
};

const answer_case ANSWERS[] = {
    {"y", key('y'), true},
    {"Y", key('Y'), true},
    {"n", key('n'), false},
    {"N", key('N'), false},
    {"Enter", ENTER, false},
    {"Escape", ESCAPE, false},
    {"other_letter", key('x'), false},
    {"Down", DOWN, false},
};

class LoginEscapeTable : public LoginEscapeTest,
                         public ::testing::WithParamInterface<std::tuple<level_case, answer_case>> {
};

TEST_P(LoginEscapeTable, YLeavesAndAnyOtherKeyPutsTheMenuBackAsItWas) {
  const level_case& level = std::get<0>(GetParam());
  const answer_case& answer = std::get<1>(GetParam());
  // The menu at that level, waiting.
  ASSERT_EQ(run({level.keys}), MEM_RUN_STOPPED);
  std::string before = whole_screen();
  // Escape: the question stands in the bottom pane, nothing has ended.
  ASSERT_EQ(run({level.keys, {ESCAPE}}), MEM_RUN_STOPPED);
  EXPECT_EQ(cells(22, 2, 14), "Log out? (y/N)");
  EXPECT_FALSE(noted());
  int code = run({level.keys, {ESCAPE}, {answer.key}});
  if (answer.leaves) {
    EXPECT_EQ(code, 1);
    EXPECT_TRUE(noted());
    EXPECT_EQ(mem_row_bytes(mem, 6), std::string(80, ' '));
  } else {
    EXPECT_EQ(code, MEM_RUN_STOPPED);
    EXPECT_FALSE(noted());
    EXPECT_EQ(whole_screen(), before);
    EXPECT_EQ(cells(22, 2, 14), "RETURN chooses");
    // And the menu goes on: Escape asks again, and y leaves.
    EXPECT_EQ(run({level.keys, {ESCAPE}, {answer.key}, {ESCAPE}, {key('y')}}), 1);
    EXPECT_TRUE(noted());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Keys, LoginEscapeTable,
    ::testing::Combine(::testing::ValuesIn(LEVELS), ::testing::ValuesIn(ANSWERS)),
    [](const ::testing::TestParamInfo<std::tuple<level_case, answer_case>>& info) {
      return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
    });

TEST_F(LoginEscapeTest, EscapeAtAQuestionGivesItUpWithoutAsking) {
  const std::vector<bios_key> to_question = {DOWN, DOWN, ENTER};
  ASSERT_EQ(run({{DOWN, DOWN}}), MEM_RUN_STOPPED);
  std::string before = whole_screen();
  ASSERT_EQ(run({to_question, {key('x'), ESCAPE}}), MEM_RUN_STOPPED);
  EXPECT_EQ(whole_screen(), before);
  EXPECT_EQ(cells(22, 2, 14), "RETURN chooses");
  EXPECT_FALSE(noted());
  // The next Escape, in the menu, asks.
  EXPECT_EQ(run({to_question, {key('x'), ESCAPE}, {ESCAPE}}), MEM_RUN_STOPPED);
  EXPECT_EQ(cells(22, 2, 14), "Log out? (y/N)");
  EXPECT_EQ(run({to_question, {key('x'), ESCAPE}, {ESCAPE}, {key('y')}}), 1);
  EXPECT_TRUE(noted());
}

class PlainEscape : public LoginEscapeTest, public ::testing::WithParamInterface<level_case> {};

TEST_P(PlainEscape, WithoutALoginShellEscapeLeavesAtOnce) {
  EXPECT_EQ(run({GetParam().keys, {ESCAPE}}, false), 1);
  EXPECT_TRUE(noted());
  EXPECT_EQ(mem_row_bytes(mem, 6), std::string(80, ' '));
}

INSTANTIATE_TEST_SUITE_P(Levels, PlainEscape, ::testing::ValuesIn(LEVELS),
                         [](const ::testing::TestParamInfo<level_case>& info) {
                           return std::string(info.param.name);
                         });

// ---- The menu as lines ----

struct lines_case {
  const char* name;
  std::vector<const char*> lines;
  int code;       // the exit code (1 both ways: Escape and the input's end)
  bool leaves;    // left on the answer (noted), not at the input's end
  int questions;  // how often the question was asked
};

class LoginEscapeLines : public LoginEscapeTest,
                         public ::testing::WithParamInterface<lines_case> {};

TEST_P(LoginEscapeLines, TheQuestionIsALineAndYLeaves) {
  const lines_case& c = GetParam();
  reset_menu_program();
  mem_set_env(mem, "TALVERN_LOGIN_SHELL", "1");
  mem_set_env(mem, "TALVERN_LINES", "1");
  mem_set_env(mem, "TALVERN_ESCAPE_NOTE", note.c_str());
  std::remove(note.c_str());
  for (const char* line : c.lines) mem_push_line(mem, line);
  EXPECT_EQ(run_talvern(), c.code);
  EXPECT_EQ(noted(), c.leaves);
  std::string out = mem_console(mem);
  int asked = 0;
  for (size_t at = out.find("Log out? (y/N)\n"); at != std::string::npos;
       at = out.find("Log out? (y/N)\n", at + 1))
    ++asked;
  EXPECT_EQ(asked, c.questions);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, LoginEscapeLines,
    ::testing::Values(lines_case{"q_then_y", {"q", "y"}, 1, true, 1},
                      lines_case{"q_then_Y_in_blanks", {"q", "  Y "}, 1, true, 1},
                      lines_case{"escape_then_y", {"\x1b", "y"}, 1, true, 1},
                      lines_case{"q_then_n_then_the_end", {"q", "n"}, 1, false, 1},
                      lines_case{"q_then_empty_then_q_then_y", {"q", "", "q", "y"}, 1, true, 2},
                      lines_case{"q_then_yes_stays", {"q", "yes"}, 1, false, 1},
                      lines_case{"in_a_submenu", {"2", "q", "y"}, 1, true, 1}),
    [](const ::testing::TestParamInfo<lines_case>& info) { return std::string(info.param.name); });

}  // namespace
