// The note of a choice: with TALVERN_CHOICE_FD naming a descriptor, the
// menu tells on it which entry was chosen (the main-menu entry's name and
// the submenu entry's, bytes as the data file holds them) and where each
// answer stands in the command lines of the batch file, which is the same
// byte for byte as without the note. The places are checked against the
// batch file's own bytes, as typed and with safe answers. (A host without
// inherited descriptors, the Windows console, is handed none and notes
// nothing.)
#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "common/choice_note.h"
#include "menu/submit/batch_line.h"
#include "support/data_builder.h"
#include "support/menu_fixture.h"

using namespace datafile;
using namespace talvern;

namespace {

const char SUBMIT_ONE[] = "MENUSUB1.BAT";

// The command lines of a batch file as written (between "Echo off" and the
// restart line), without their line ends.
std::vector<std::string> command_lines(const std::string& batch) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < batch.size()) {
    size_t end = batch.find("\r\n", at);
    if (end == std::string::npos) end = batch.size();
    lines.push_back(batch.substr(at, end - at));
    at = end + 2;
  }
  // "Echo off" first, the restart and the chain line last.
  return std::vector<std::string>(lines.begin() + 1, lines.end() - 2);
}

class ChoiceNoteTest : public MenuTest {
 protected:
  void TearDown() override {
    if (ends[0] >= 0) close(ends[0]);
    if (ends[1] >= 0) close(ends[1]);
    MenuTest::TearDown();
  }
  // Runs the menu with the keys, the descriptor handed over when `noted`;
  // the note's text (empty when none came).
  std::string run(const built_data& data, const std::string& keys, bool noted = true) {
    write_data_file(data);
    if (noted) {
      EXPECT_EQ(pipe2(ends, O_NONBLOCK), 0);
      mem_set_env(mem, choicenote::HANDLE_VARIABLE, std::to_string(ends[1]).c_str());
    }
    mem_add_batch(mem, mem_keys_of(keys.c_str()));
    code = run_talvern();
    std::string text;
    if (!noted) return text;
    close(ends[1]);
    ends[1] = -1;
    char buffer[4096];
    ssize_t n;
    while ((n = read(ends[0], buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
    return text;
  }
  int ends[2] = {-1, -1};
  int code = -1;
};

// A main-menu entry with a UTF-8 name and a control byte, opening a
// submenu whose first entry asks a question and uses the answer twice, once
// after a byte that is left out of the written line.
built_data tools_menu() {
  built_data data = simple_menu(1);
  built_entry system;
  system.name = "Syst\xC3\xA8me \x1B[7m";
  system.kind = KIND_SUBMENU;
  system.description = "The system";
  built_entry uptime;
  uptime.name = "Uptime";
  uptime.description = "Shows it";
  uptime.submit = "echo \xFC" "1Name?\x80 x\nprintf %s\xFF: \xF4" "1 \xF4" "1";
  system.submenu.push_back(uptime);
  data.entries.insert(data.entries.begin(), system);
  return data;
}

TEST_F(ChoiceNoteTest, NamesTheEntryPathAndPlacesEveryAnswerWhereTheBatchFileHoldsIt) {
  for (bool safe : {false, true}) {
    SCOPED_TRACE(safe ? "safe answers" : "answers as typed");
    reset_menu_program();
    if (safe) mem_set_env(mem, SAFE_ANSWERS_VARIABLE, "1");
    std::string text = run(tools_menu(), "\r\rab'c\r");
    EXPECT_EQ(code, 0);
    choicenote::note note{};
    ASSERT_TRUE(choicenote::read_note(text.data(), text.size(), &note)) << text;
    ASSERT_EQ(note.title_count, 2);
    EXPECT_EQ(std::string(note.titles[0], note.title_lengths[0]), "Syst\xC3\xA8me \x1B[7m");
    EXPECT_EQ(std::string(note.titles[1], note.title_lengths[1]), "Uptime");
    std::vector<std::string> lines = command_lines(read_file(SUBMIT_ONE));
    if (safe) {
      // The answer is the value of its variable, assigned once on the first
      // line; the command lines only expand it.
      const std::string value = "ab'\\''c";
      ASSERT_EQ(lines.size(), 3u);
      EXPECT_EQ(lines[0], "TALVERN_ANSWER_1='" + value + "'");
      EXPECT_EQ(lines[1], "echo \"$TALVERN_ANSWER_1\" x");
      EXPECT_EQ(lines[2], "printf %s: \"$TALVERN_ANSWER_1\" \"$TALVERN_ANSWER_1\"");
      ASSERT_EQ(note.span_count, 1);
      EXPECT_EQ(note.spans[0].line, 0u);
      EXPECT_EQ(note.spans[0].start, 18u);
      EXPECT_EQ(lines[0].substr(note.spans[0].start, note.spans[0].length), value);
      continue;
    }
    ASSERT_EQ(lines.size(), 2u);
    const std::string written = "ab'c";
    EXPECT_EQ(lines[0], "echo " + written + " x");
    EXPECT_EQ(lines[1], "printf %s: " + written + " " + written);
    ASSERT_EQ(note.span_count, 3);
    const unsigned expected[3][2] = {{0, 5}, {1, 11}, {1, 12 + static_cast<unsigned>(written.size())}};
    for (int i = 0; i < 3; ++i) {
      const choicenote::answer_span& span = note.spans[i];
      EXPECT_EQ(span.line, expected[i][0]) << i;
      EXPECT_EQ(span.start, expected[i][1]) << i;
      ASSERT_LT(span.line, lines.size());
      EXPECT_EQ(lines[span.line].substr(span.start, span.length), written) << i;
    }
  }
}

TEST_F(ChoiceNoteTest, AMainMenuEntryIsItsNameAloneAndAnEmptyAnswerHasNoPlace) {
  built_data data = simple_menu(2);
  data.entries[0].submit = "ls \xFC" "1Where?\x80\nuptime \xF4" "1";
  std::string text = run(data, "\r\r");
  EXPECT_EQ(code, 0);
  choicenote::note note{};
  ASSERT_TRUE(choicenote::read_note(text.data(), text.size(), &note)) << text;
  ASSERT_EQ(note.title_count, 1);
  EXPECT_EQ(std::string(note.titles[0], note.title_lengths[0]), "Entry 1");
  EXPECT_EQ(note.span_count, 0);
  EXPECT_EQ(command_lines(read_file(SUBMIT_ONE)), (std::vector<std::string>{"ls ", "uptime "}));
}

TEST_F(ChoiceNoteTest, TheBatchFileIsTheSameWithAndWithoutTheNote) {
  run(tools_menu(), "\r\rmemo\r", false);
  std::string plain = read_file(SUBMIT_ONE);
  reset_menu_program();
  std::string text = run(tools_menu(), "\r\rmemo\r");
  EXPECT_FALSE(text.empty());
  EXPECT_EQ(read_file(SUBMIT_ONE), plain);
}

TEST_F(ChoiceNoteTest, NothingIsNotedWhenTheQuestionIsGivenUp) {
  std::string text = run(tools_menu(), "\r\rab\x1B");
  EXPECT_EQ(text, "");
}

}  // namespace
#endif  // _WIN32
