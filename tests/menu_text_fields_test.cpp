// Hand-made data files whose texts do not fit their fields: whatever a text
// holds (too many characters, ESC pairs, packed runs, carriage returns and
// line feeds), it stays in its field, so the frame's lines, the margins no
// text reaches and the other panes stand as they were.
#include <functional>
#include <string>
#include <vector>

#include "menu/screen/frame.h"
#include "support/data_builder.h"
#include "support/menu_fixture.h"
#include "support/menu_helpers.h"

using namespace datafile;
using namespace talvern;

namespace {

const uint8_t COLOURS[ATTRIBUTE_COUNT] = {0x13, 0x2E, 0x2F, 0x1F, 0x20, 0x10, 0x4E, 0x50, 0x6B};
const bios_key ENTER{0x1C, 13};
const bios_key ESCAPE{0x01, 27};
const bios_key DOWN{0x50, 0};

// Text that runs on: line breaks, a carriage return, ESC pairs, a packed run.
std::string spill(int length) {
  std::string text =
      "ab\r\ncd\x1b"
      "X\x1b"
      "Y\x1b\r\x8f"
      "ef\n";
  while (static_cast<int>(text.size()) < length)
    text +=
        "Spill\x1b"
        "Z\r";
  return text.substr(0, static_cast<size_t>(length));
}

struct field_case {
  const char* name;
  std::function<void(built_data&)> make;
  // Spoils the bytes written (given the layout); may be empty.
  std::function<void(std::string&, const built_layout&)> spoil;
  std::vector<std::vector<bios_key>> keys;  // batches after start-up
  bool normal_cursor_text;                  // row 21 shows "Use the arrow keys"
  bool normal_description;                  // row 5 shows the highlighted entry's
  std::string description;                  // its first line, then
};

built_data two_entries() {
  built_data data = simple_menu(2);
  std::copy(std::begin(COLOURS), std::end(COLOURS), data.attributes);
  return data;
}

class FieldTest : public MenuTest, public ::testing::WithParamInterface<field_case> {};

// The frame cell (1-based) as the segment table draws it: its glyph, or 0.
int frame_glyph(int row, int column) {
  int glyph = 0;
  for (const frame_segment* line = frame_segments; line->start_character != 0; ++line) {
    for (int step = 0; step <= line->fill_count + 1; ++step) {
      if (line->row + step * line->row_step != row ||
          line->column + step * line->column_step != column)
        continue;
      int8_t g = step == 0                      ? line->start_character
                 : step == line->fill_count + 1 ? line->end_character
                                                : line->fill_character;
      glyph = static_cast<uint8_t>(g);
    }
  }
  return glyph;
}

TEST_P(FieldTest, TheFrameAndTheOtherPanesStayIntact) {
  const field_case& c = GetParam();
  built_data data = two_entries();
  c.make(data);
  built_layout layout;
  std::string bytes = build_data(data, &layout);
  if (c.spoil) c.spoil(bytes, layout);
  write_file("TALVERN.DAT", bytes);
  for (const std::vector<bios_key>& batch : c.keys) mem_add_batch(mem, batch);
  ASSERT_EQ(run_talvern(), MEM_RUN_STOPPED);

  for (int row = 1; row <= 24; ++row)
    for (int column = 1; column <= 80; ++column) {
      int glyph = frame_glyph(row, column);
      if (glyph == 0) continue;
      EXPECT_EQ(cells(row, column, 1), std::string(1, static_cast<char>(glyph)))
          << row << "," << column;
      EXPECT_EQ(attributes(row, column, 1), std::string(1, static_cast<char>(COLOURS[BORDER])))
          << row << "," << column;
    }
  // The margins that no text reaches keep the frame's blanks.
  for (int row = 4; row <= 19; ++row) {
    EXPECT_EQ(cells(row, 2, 1) + cells(row, 53, 1), blanks(2)) << row;
    EXPECT_EQ(attributes(row, 2, 1) + attributes(row, 53, 1), same(2, COLOURS[BACKGROUND])) << row;
  }
  for (int row = 4; row <= 23; ++row) {
    EXPECT_EQ(cells(row, 55, 1), blanks(1)) << row;
    EXPECT_EQ(attributes(row, 55, 1), same(1, COLOURS[HELP])) << row;
  }
  for (int row : {4, 23}) {
    EXPECT_EQ(cells(row, 55, 25), blanks(25)) << row;
    EXPECT_EQ(attributes(row, 55, 25), same(25, COLOURS[HELP])) << row;
  }
  EXPECT_EQ(cells(2, 2, 3), blanks(3));
  EXPECT_EQ(cells(25, 1, 80), blanks(80));
  // The panes the spoilt text does not belong to.
  if (c.normal_cursor_text) {
    EXPECT_EQ(cells(21, 2, 50), "Use the arrow keys" + blanks(32));
  }
  if (c.normal_description) {
    int rest = 24 - static_cast<int>(c.description.size());
    EXPECT_EQ(cells(5, 56, 24), c.description + blanks(rest));
  }
}

const field_case FIELD_CASES[] = {
    // A submenu entry whose block position points into a command text: the
    // submenu's names are read from the commands, line breaks and all.
    {"SubmenuBlockInACommand",
     [](built_data& d) {
       d.entries[1].submit = "\x03" + spill(300) + std::string(1, '\0') + "x";
       d.entries[0].kind = KIND_SUBMENU;
     },
     [](std::string& bytes, const built_layout& l) {
       patch_le32(bytes, l.entries[0].target_field, l.entries[1].target);
     },
     {{ENTER}},
     true,
     false,
     ""},
    {"LongNamesAndTheBarOverThem",
     [](built_data& d) {
       d.entries[0].name = spill(200);
       d.entries[1].name = std::string(40, '\x1b');
     },
     nullptr,
     {{DOWN}},
     true,
     true,
     "Description 2"},
    {"LongDescriptionLines",
     [](built_data& d) {
       std::string line = std::string(30, 'd') +
                          "\x1b"
                          "A\x1b"
                          "B\x1b"
                          "C\x1b"
                          "D\x8f";
       std::string text;
       for (int i = 0; i < 25; ++i) text += line + "\r\n";
       d.entries[0].description = text;
     },
     nullptr,
     {},
     true,
     false,
     ""},
    {"LongCursorText",
     [](built_data& d) {
       d.cursor_text = spill(100) + "\n" + spill(300) + "\n" + std::string(90, 'c');
     },
     nullptr,
     {},
     false,
     true,
     "Description 1"},
    {"LongTitles",
     [](built_data& d) {
       d.screen_title = spill(120);
       d.version_text = "%" + spill(60);
       d.main_title = spill(80);
     },
     nullptr,
     {},
     true,
     true,
     "Description 1"},
    {"SeparatorsThatMoveTheCursor",
     [](built_data& d) {
       d.date_group[0] = 13;
       d.date_group[1] = 10;
       d.date_group[2] = 0;
       d.date_group[3] = 1;
       d.date_group[4] = 2;
     },
     nullptr,
     {},
     true,
     true,
     "Description 1"},
    // A prompt across the divider, abandoned: the frame and the description
    // come back.
    {"LongPromptAbandoned",
     [](built_data& d) {
       d.entries[0].description =
           "Line 1\nLine 2\nL3\nL4\nL5\nL6\nL7\nL8\nL9\nL10\nL11\nL12\nL13\nL14\n"
           "L15\nL16\nRow 21 line\nRow 22 line";
       d.entries[0].submit =
           "run \xfc"
           "1" +
           std::string(78, 'P') + "\x80";
     },
     nullptr,
     {{ENTER}, {ESCAPE}},
     true,
     true,
     "Line 1"},
};

INSTANTIATE_TEST_SUITE_P(Files, FieldTest, ::testing::ValuesIn(FIELD_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MenuTest, AnAbandonedLongPromptGivesTheDescriptionItsLastRowsBack) {
  built_data data = two_entries();
  data.entries[0].description =
      "1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n12\n13\n14\n15\n16\nRow 21 line\nRow 22 line";
  data.entries[0].submit =
      "run \xfc"
      "1" +
      std::string(78, 'P') + "\x80";
  write_file("TALVERN.DAT", build_data(data));
  mem_add_batch(mem, {ENTER});
  mem_add_batch(mem, {ESCAPE});
  ASSERT_EQ(run_talvern(), MEM_RUN_STOPPED);
  EXPECT_EQ(cells(21, 52, 28), blanks(2) + "\xB3 Row 21 line" + blanks(13));
  EXPECT_EQ(cells(22, 52, 28), blanks(2) + "\xB3 Row 22 line" + blanks(13));
  EXPECT_EQ(attributes(22, 52, 28),
            same(2, COLOURS[HELP]) + same(1, COLOURS[BORDER]) + same(25, COLOURS[HELP]));
}

}  // namespace
