// The start number on the command line names a main-menu entry that opens
// nothing: the menu goes on with exactly one bar, on the entry that the
// navigation state names, and with that entry's description.
#include <cstring>
#include <string>
#include <vector>

#include "common/data_format.h"
#include "menu/data/data_file.h"
#include "menu/navigation/navigation.h"
#include "menu/navigation/idle.h"
#include "menu/screen/keyboard.h"
#include "support/data_builder.h"
#include "support/menu_fixture.h"

using namespace datafile;
using namespace talvern;

namespace {

constexpr uint8_t COLOURS[ATTRIBUTE_COUNT] = {0x11, 0x12, 0x2F, 0x1F, 0x20, 0x10, 0x4E, 0x01, 0x3E};
constexpr uint8_t C_HIGHLIGHT = 0x4E;

std::string screen_cells(int row, int column, int count) {
  return mem_row_bytes(row - 1, column - 1, count);
}

// The rows of the main menu box that show the bar.
std::vector<int> bar_rows() {
  std::vector<int> rows;
  for (int i = 0; i < MAX_ENTRIES; ++i)
    if (mem_cell_at(6 + i, 3).attribute == C_HIGHLIGHT) rows.push_back(i);
  return rows;
}

built_entry entry(const std::string& name, uint8_t kind) {
  built_entry e;
  e.name = name;
  e.kind = kind;
  e.description = "About " + name;
  if (kind == KIND_COMMAND) e.submit = "echo " + name;
  return e;
}

class StartEntryTest : public MenuTest {
 protected:
  built_data data;
  void SetUp() override {
    MenuTest::SetUp();
    std::memcpy(data.attributes, COLOURS, sizeof COLOURS);
    // Entry 2 opens a submenu whose block was never written (position 0).
    data.entries = {entry("Alpha", KIND_COMMAND), entry("Bravo", KIND_SUBMENU),
                    entry("Charlie", KIND_COMMAND)};
    write_data_file(data);
  }
};

TEST_F(StartEntryTest, ASubmenuEntryThatOpensNothingGetsTheOneBar) {
  ASSERT_EQ(run_talvern({"2"}), MEM_RUN_STOPPED);
  EXPECT_EQ(prog.menus.current_level, 1);
  EXPECT_EQ(prog.menus.current_index, 1);
  EXPECT_EQ(bar_rows(), std::vector<int>{1});
  EXPECT_EQ(screen_cells(5, 56, 11), "About Bravo");
}

TEST_F(StartEntryTest, TheMenuGoesOnFromThatEntry) {
  mem_add_batch({bios_key{SCAN_DOWN, 0}});
  ASSERT_EQ(run_talvern({"2"}), MEM_RUN_STOPPED);
  EXPECT_EQ(prog.menus.current_index, 2);
  EXPECT_EQ(bar_rows(), std::vector<int>{2});
  EXPECT_EQ(screen_cells(5, 56, 13), "About Charlie");
}

}  // namespace
