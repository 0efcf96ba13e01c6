// The idle preloading walks the menu data file from its first byte in
// 128-byte steps: each step brings in the block that holds its position and
// no other, so the blocks come into memory in file order.
#include <string>

#include "menu/data/data_file.h"
#include "menu/core/startup.h"
#include "menu/screen/clock.h"
#include "menu/navigation/idle.h"
#include "menu/screen/keyboard.h"
#include "support/data_builder.h"
#include "support/menu_fixture.h"
#include "support/menu_helpers.h"

using namespace datafile;
using namespace talvern;

namespace {

class IdlePreloadOrderTest : public MenuTest {
 protected:
  void SetUp() override {
    MenuTest::SetUp();
    use_colours(DEFAULT_ATTRIBUTES);
  }
};

TEST_F(IdlePreloadOrderTest, EachStepLoadsOnlyTheBlockOfItsPosition) {
  built_data data = simple_menu(3);
  // The last submit text stands at the end and makes the file five blocks.
  data.entries[2].submit = std::string(2200, 'c');
  built_layout layout;
  write_data_file(data, "TALVERN.DAT", &layout);
  prog.data.file = open_data_file(&prog.data, "TALVERN.DAT");
  ASSERT_NE(prog.data.file, nullptr);
  read_header(&prog.settings, &prog.data);
  prog.menus.main_menu = new_menu_record(&prog.data, 3);
  load_menu(&prog.data, &prog.menus.main_menu);
  prog.menus.submenu = new_menu_record(&prog.data, 29);
  ASSERT_GT(prog.data.file->header_end, 128u) << "the header covers the first steps";
  const int last_block = static_cast<int>((layout.size - 1) / DATA_BLOCK_SIZE);
  ASSERT_GE(last_block, 4);

  // Nothing to draw: the descriptions of the main menu first.
  prog.menus.idle_phase = PHASE_PRELOADING;
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(idle_step(&prog.menus));
  for (int i = 0; i < 3; ++i) ASSERT_NE(prog.menus.main_menu->entries[i]->description, nullptr) << i;
  bool loaded_before[DATA_BLOCK_COUNT];
  for (int k = 0; k < DATA_BLOCK_COUNT; ++k) loaded_before[k] = prog.data.file->blocks[k];
  ASSERT_FALSE(loaded_before[last_block]) << "the long submit text has not been touched yet";

  for (int step = 0; step < prog.settings.file_units; ++step) {
    ASSERT_TRUE(idle_step(&prog.menus));
    int walked_to = step * FILE_UNIT / DATA_BLOCK_SIZE;
    for (int k = 0; k <= last_block; ++k) {
      bool expected = loaded_before[k] || k <= walked_to;
      EXPECT_EQ(prog.data.file->blocks[k] != nullptr, expected)
          << "block " << k << " after step " << step;
    }
  }
  for (int k = 0; k <= last_block; ++k) EXPECT_NE(prog.data.file->blocks[k], nullptr) << k;
  EXPECT_FALSE(idle_step(&prog.menus));
}

}  // namespace
