// The in-memory screen behaves like the video service the program draws on.
#include <gtest/gtest.h>

#include "platform/memory.h"

namespace {

// Each test builds its own machine.
class MemoryBackend : public ::testing::Test {
 protected:
  memory_machine mem;
};

TEST_F(MemoryBackend, WriteRunGoesOnIntoNextRowAndStopsAtScreenEnd) {
  bios_set_cursor(mem, 0, 78);
  bios_write_chars(mem, 'x', 0x1F, 4);
  EXPECT_EQ(mem_row_bytes(mem, 0, 78, 2), "xx");
  EXPECT_EQ(mem_row_bytes(mem, 1, 0, 3), "xx ");
  EXPECT_EQ(mem_cell_at(mem, 1, 1).attribute, 0x1F);
  int row, column;
  bios_get_cursor(mem, &row, &column);
  EXPECT_EQ(row, 0);
  EXPECT_EQ(column, 78);  // the write does not move the cursor

  bios_set_cursor(mem, 24, 79);
  bios_write_chars(mem, 'y', 0x07, 10);
  EXPECT_EQ(mem_changed_count(mem), 5);
  bios_set_cursor(mem, 25, 0);  // off the screen: nothing is written
  bios_write_chars(mem, 'z', 0x07, 3);
  EXPECT_EQ(mem_changed_count(mem), 5);
}

TEST_F(MemoryBackend, ScrollBlanksWindowOnly) {
  bios_set_cursor(mem, 2, 2);
  bios_write_chars(mem, 'a', 0x07, 5);
  bios_scroll_up(mem, 0, 0x30, 2, 3, 2, 4);
  EXPECT_EQ(mem_row_bytes(mem, 2, 2, 5), "a  aa");
  EXPECT_EQ(mem_row_attributes(mem, 2, 3, 2), "\x30\x30");
}

TEST_F(MemoryBackend, ExitAndStoppedWaitReturnToTheTest) {
  EXPECT_EQ(mem_run(mem, [&] { dos_exit(mem, 1); }), 1);
  EXPECT_EQ(mem_run(mem, [&] { platform_wait(mem, 100); }), MEM_RUN_STOPPED);
  mem_add_batch(mem, mem_keys_of("ab"));
  int code = mem_run(mem, [&] {
    platform_wait(mem, -1);
    if (bios_key_waiting(mem) && bios_read_key(mem) == 'a') dos_exit(mem, 7);
  });
  EXPECT_EQ(code, 7);
}

TEST_F(MemoryBackend, AllocationBudgetFailsAndIsGivenBack) {
  mem_set_alloc_budget(mem, 100);
  void* a = dos_alloc(mem, 80);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(dos_alloc(mem, 30), nullptr);
  dos_free(mem, a);
  void* b = dos_alloc(mem, 30);
  EXPECT_NE(b, nullptr);
  dos_free(mem, b);
  EXPECT_EQ(mem_live_allocations(mem), 0);
}

TEST_F(MemoryBackend, ConsoleTextStopsAtDollar) {
  dos_put_text(mem, "Can't\n\r\a$ignored");
  EXPECT_EQ(mem_console(mem), "Can't\n\r\a");
  EXPECT_EQ(mem_bell_count(mem), 1);
}

}  // namespace
