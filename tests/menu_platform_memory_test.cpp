// The in-memory screen behaves like the video service the program draws on.
#include <gtest/gtest.h>

#include "platform/memory.h"

namespace {

class MemoryBackend : public ::testing::Test {
 protected:
  void SetUp() override { mem_reset(); }
};

TEST_F(MemoryBackend, WriteRunGoesOnIntoNextRowAndStopsAtScreenEnd) {
  bios_set_cursor(0, 78);
  bios_write_chars('x', 0x1F, 4);
  EXPECT_EQ(mem_row_bytes(0, 78, 2), "xx");
  EXPECT_EQ(mem_row_bytes(1, 0, 3), "xx ");
  EXPECT_EQ(mem_cell_at(1, 1).attribute, 0x1F);
  int row, column;
  bios_get_cursor(&row, &column);
  EXPECT_EQ(row, 0);
  EXPECT_EQ(column, 78);  // the write does not move the cursor

  bios_set_cursor(24, 79);
  bios_write_chars('y', 0x07, 10);
  EXPECT_EQ(mem_changed_count(), 5);
  bios_set_cursor(25, 0);  // off the screen: nothing is written
  bios_write_chars('z', 0x07, 3);
  EXPECT_EQ(mem_changed_count(), 5);
}

TEST_F(MemoryBackend, ScrollBlanksWindowOnly) {
  bios_set_cursor(2, 2);
  bios_write_chars('a', 0x07, 5);
  bios_scroll_up(0, 0x30, 2, 3, 2, 4);
  EXPECT_EQ(mem_row_bytes(2, 2, 5), "a  aa");
  EXPECT_EQ(mem_row_attributes(2, 3, 2), "\x30\x30");
}

TEST_F(MemoryBackend, ExitAndStoppedWaitReturnToTheTest) {
  EXPECT_EQ(mem_run([] { dos_exit(1); }), 1);
  EXPECT_EQ(mem_run([] { platform_wait(100); }), MEM_RUN_STOPPED);
  mem_add_batch(mem_keys_of("ab"));
  int code = mem_run([] {
    platform_wait(-1);
    if (bios_key_waiting() && bios_read_key() == 'a') dos_exit(7);
  });
  EXPECT_EQ(code, 7);
}

TEST_F(MemoryBackend, AllocationBudgetFailsAndIsGivenBack) {
  mem_set_alloc_budget(100);
  void* a = dos_alloc(80);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(dos_alloc(30), nullptr);
  dos_free(a);
  void* b = dos_alloc(30);
  EXPECT_NE(b, nullptr);
  dos_free(b);
  EXPECT_EQ(mem_live_allocations(), 0);
}

TEST_F(MemoryBackend, ConsoleTextStopsAtDollar) {
  dos_put_text("Can't\n\r\a$ignored");
  EXPECT_EQ(mem_console(), "Can't\n\r\a");
  EXPECT_EQ(mem_bell_count(), 1);
}

}  // namespace
