// The in-memory screen behaves like the video service the program draws on,
// and each in-memory machine is a record of its own.
#include <gtest/gtest.h>

#include "menu/core/startup.h"
#include "platform/memory.h"
#include "support/data_builder.h"
#include "support/menu_fixture.h"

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
    input_event event;
    if (platform_next_event(mem, &event) && menu_key_of_event(event) == 'a') dos_exit(mem, 7);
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

TEST_F(MemoryBackend, ConsoleMessageEndsWithTheLineEndAndTheBell) {
  platform_message(mem, message_start::on_the_line, "Can't", message_end::line_and_bell);
  EXPECT_EQ(mem_console(mem), "Can't\n\r\a");
  EXPECT_EQ(mem_bell_count(mem), 1);
}

// Machines are records a test builds: several stand side by side, and the
// menu program runs on whichever its run record was given.
class MemoryMachines : public MenuTest {};

TEST_F(MemoryMachines, EachKeepsItsOwnScreenKeysAndMemory) {
  memory_machine one, two;
  bios_set_cursor(one, 3, 4);
  bios_write_chars(one, 'x', 0x1F, 2);
  mem_push_text(two, "k");
  mem_set_alloc_budget(one, 0);
  EXPECT_EQ(dos_alloc(one, 1), nullptr);
  void* block = dos_alloc(two, 1);
  EXPECT_NE(block, nullptr);
  dos_free(two, block);
  EXPECT_EQ(mem_row_bytes(one, 3, 4, 2), "xx");
  EXPECT_EQ(mem_row_bytes(two, 3, 4, 2), "  ");
  EXPECT_EQ(mem_changed_count(two), 0);
  EXPECT_EQ(mem_keys_waiting(one), 0);
  EXPECT_EQ(mem_keys_waiting(two), 1);
  int row, column;
  bios_get_cursor(two, &row, &column);
  EXPECT_EQ(row * 100 + column, 0);
}

TEST_F(MemoryMachines, TheMenuRunsOnTheMachineItsRunRecordWasGiven) {
  write_data_file(simple_menu(3));
  memory_machine colour, monochrome;
  mem_set_display(monochrome, display_kind::monochrome);
  talvern::program on_colour, on_monochrome;
  talvern::init_program(&on_colour, &colour);
  talvern::init_program(&on_monochrome, &monochrome);
  char name[] = "talvern";
  char* argv[] = {name, nullptr};
  EXPECT_EQ(mem_run(colour, [&] { talvern::run_program(&on_colour, 1, argv); }), MEM_RUN_STOPPED);
  EXPECT_EQ(mem_run(monochrome, [&] { talvern::run_program(&on_monochrome, 1, argv); }),
            MEM_RUN_STOPPED);
  // The same menu on both screens, each as its display shows it: the
  // entries alike, in other colours, and the monochrome box's shadow line.
  EXPECT_EQ(mem_row_bytes(colour, 6, 3, 8), " Entry 1");
  EXPECT_EQ(mem_row_bytes(monochrome, 6), mem_row_bytes(colour, 6));
  EXPECT_NE(mem_row_attributes(monochrome, 6), mem_row_attributes(colour, 6));
  EXPECT_EQ(mem_row_bytes(monochrome, 3, 2, 3), "\xDC\xDC\xDC");
  EXPECT_EQ(mem_row_bytes(colour, 3, 2, 3), "   ");
  EXPECT_EQ(mem_video_calls(mem), 0) << "the fixture's machine is not drawn on";
  talvern::reset_program(&on_colour);
  talvern::reset_program(&on_monochrome);
  EXPECT_EQ(mem_live_allocations(colour), 0);
  EXPECT_EQ(mem_live_allocations(monochrome), 0);
}

}  // namespace
