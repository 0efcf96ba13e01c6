// The reader of submit texts: literal bytes, prompts with their slot and
// text, answer slots and line ends, with the blanks and control bytes at
// the start of a line passed over.
#include <gtest/gtest.h>

#include <string>

#include "common/data_format.h"
#include "menu/submit/submit_text.h"

using namespace datafile;
using namespace talvern;

namespace {

// The items of a text as a readable string: a literal as itself, a prompt
// as [slot:text], an answer as {slot}, a line end as |.
std::string items_of(const std::string& text, bool at_line_start = true) {
  submit_text_reader reader =
      read_submit_text(reinterpret_cast<const uint8_t*>(text.c_str()), at_line_start);
  std::string shown;
  for (;;) {
    submit_item item = next_submit_item(&reader);
    switch (item.kind) {
      case submit_item_kind::end: return shown;
      case submit_item_kind::literal: shown += static_cast<char>(item.byte); break;
      case submit_item_kind::line_end: shown += '|'; break;
      case submit_item_kind::answer: shown += "{" + std::to_string(item.slot) + "}"; break;
      case submit_item_kind::prompt:
        shown += "[" + std::to_string(item.slot) + ":" +
                 std::string(reinterpret_cast<const char*>(item.text),
                             static_cast<size_t>(item.text_length)) +
                 "]";
        break;
    }
  }
}

std::string mark(uint8_t byte) { return std::string(1, static_cast<char>(byte)); }

TEST(SubmitTextTest, ReadsEveryKindOfItem) {
  const std::string P = mark(PROMPT_MARK), A = mark(ANSWER_MARK), E = mark(PROMPT_END);
  struct row {
    std::string text;
    bool at_line_start;
    std::string items;
  } rows[] = {
      {"dir a", true, "dir a"},
      {"  \t dir", true, "dir"},
      {"\x81\xFF" "dir", true, "dir"},
      {"  dir", false, "  dir"},
      {"a\n  b\n\nc", true, "a|b||c"},
      {"copy " + P + "1File? " + E + " b:", true, "copy [1:File? ] b:"},
      {P + "xName?" + E + "z", true, "[-1:Name?]z"},
      {P + "3no end", true, "[3:no end]"},
      {P, true, "[-1:]"},
      {"x " + A + "1 " + A + "9", true, "x {1} {9}"},
      {A + "x" + "y", true, "{-1}y"},
      {"a" + A, true, "a{-1}"},
      {"\n " + A + "2", true, "|{2}"},
      {" " + P + "1?" + E + "\n  x", true, "[1:?]|x"},
  };
  for (const row& r : rows) EXPECT_EQ(items_of(r.text, r.at_line_start), r.items) << r.text;
}

TEST(SubmitTextTest, TheReaderStandsAfterEachItem) {
  std::string text = "a" + mark(PROMPT_MARK) + "2Q" + mark(PROMPT_END) + "b";
  const uint8_t* start = reinterpret_cast<const uint8_t*>(text.c_str());
  submit_text_reader reader = read_submit_text(start, true);
  EXPECT_EQ(next_submit_item(&reader).kind, submit_item_kind::literal);
  EXPECT_EQ(reader.next, start + 1);
  submit_item prompt = next_submit_item(&reader);
  EXPECT_EQ(prompt.kind, submit_item_kind::prompt);
  EXPECT_EQ(prompt.slot, 2);
  EXPECT_EQ(prompt.text, start + 3);
  EXPECT_EQ(prompt.text_length, 1);
  EXPECT_EQ(reader.next, start + 5) << "past the end byte";
  EXPECT_EQ(next_submit_item(&reader).byte, 'b');
  EXPECT_EQ(next_submit_item(&reader).kind, submit_item_kind::end);
  EXPECT_EQ(next_submit_item(&reader).kind, submit_item_kind::end) << "the end stays the end";
}

}  // namespace
