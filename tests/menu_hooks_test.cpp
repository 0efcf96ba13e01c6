// The hooks through which a lower layer reaches an upper one, each driven
// here with a layer's record alone and hooks of the test's own: the
// reader's key poll while a menu loads and its screen restore before an
// exit, the keyboard loop's idle work.
#include <string>
#include <vector>

#include "menu/data/data_file.h"
#include "menu/screen/clock.h"
#include "menu/screen/keyboard.h"
#include "support/data_builder.h"
#include "support/menu_fixture.h"

using namespace datafile;
using namespace talvern;

namespace {

// Drives the data reader and the keyboard loop with hooks that write their names into a shared
// log, then compares the log with the exact sequence expected. The fixture builds a reader on the
// emulated machine with settings of its own, and passes the log's address as the hooks' context.
// Exits and endless loops run inside mem_run, which hands back the exit code or the reason for
// stopping, so the test can go on to inspect the log and console.
struct hook_log {
  std::vector<std::string> calls;
  // How many further idle calls report work done; log_idle counts it down to zero.
  int idle_work_left = 0;
};

void log_poll(void* context) { static_cast<hook_log*>(context)->calls.push_back("poll"); }
void log_restore(void* context) { static_cast<hook_log*>(context)->calls.push_back("restore"); }
bool log_idle(void* context) {
  hook_log* log = static_cast<hook_log*>(context);
  // Logged before the check, so the call that finds no work is recorded too: starting from 2, the
  // results are true, true, false and the log holds three entries.
  log->calls.push_back("idle");
  if (log->idle_work_left == 0) return false;
  --log->idle_work_left;
  return true;
}

class HooksTest : public MenuTest {
 protected:
  void SetUp() override {
    MenuTest::SetUp();
    reset_settings(&settings, mem);
    reader =
        data_reader{&mem, nullptr, nullptr, &settings, reader_hooks{log_poll, log_restore, &log}};
  }
  void TearDown() override {
    // The record is released through the reader, so this comes before closing the reader, and the
    // base class takes down the machine last. Tests that load no menu pass null here.
    free_menu_record(&reader, menu);
    close_data_reader(&reader);
    reset_settings(&settings, mem);
    MenuTest::TearDown();
  }
  menu_settings settings{};  // zero: nothing to free yet
  data_reader reader{};
  hook_log log;
  menu_record* menu = nullptr;
};

TEST_F(HooksTest, TheReaderPollsThroughItsHookOncePerEntry) {
  built_layout layout;
  write_data_file(simple_menu(3), "TALVERN.DAT", &layout);
  reader.file = open_data_file(&reader, "TALVERN.DAT");
  ASSERT_NE(reader.file, nullptr);
  // load_menu reads from the current file position, so the seek to the main block has to come
  // first.
  seek_data(reader.file, layout.main_block);
  menu = new_menu_record(&reader, 3);
  load_menu(&reader, &menu);
  EXPECT_EQ(log.calls, (std::vector<std::string>{"poll", "poll", "poll"}));
  EXPECT_EQ(mem_key_polls(mem), 0) << "the reader itself never looks at the keyboard";
  release_entry_texts(&reader, menu);
}

TEST_F(HooksTest, TheReaderGivesTheScreenBackThroughItsHookBeforeOutOfMemory) {
  // The copy of "abc" needs four bytes with its terminating zero, one more than the budget.
  mem_set_alloc_budget(mem, 3);
  EXPECT_EQ(mem_run(mem, [this] { copy_text(&reader, "abc"); }), 1);
  EXPECT_EQ(log.calls, (std::vector<std::string>{"restore"}));
  EXPECT_EQ(mem_console(mem), "\nOut of memory");
}

TEST_F(HooksTest, AReaderWithoutHooksStillLoadsAndExits) {
  // Covers both null callbacks: the poll during loading and the restore before the exit.
  reader.hooks = reader_hooks{nullptr, nullptr, nullptr};
  built_layout layout;
  write_data_file(simple_menu(2), "TALVERN.DAT", &layout);
  reader.file = open_data_file(&reader, "TALVERN.DAT");
  ASSERT_NE(reader.file, nullptr);
  seek_data(reader.file, layout.main_block);
  menu = new_menu_record(&reader, 3);
  load_menu(&reader, &menu);
  EXPECT_EQ(menu->count, 2);
  release_entry_texts(&reader, menu);
  // The budget is cut only after loading, which needs memory itself.
  mem_set_alloc_budget(mem, 0);
  EXPECT_EQ(mem_run(mem, [this] { copy_text(&reader, "x"); }), 1);
  EXPECT_EQ(mem_console(mem), "\nOut of memory");
}

TEST_F(HooksTest, TheKeyboardLoopRunsTheIdleHookAndWaitsOnlyWhenItHasNoWork) {
  screen_context screen;
  reset_screen_context(&screen, &settings, &mem);
  screen.hooks = screen_hooks{log_idle, &log};
  // The clock as drawn, so that the polls draw nothing.
  read_time(&screen, &screen.last_hour, &screen.last_minute);
  log.idle_work_left = 2;
  // The loop has no exit of its own; the run ends when the poll waits and no input is left to
  // come.
  EXPECT_EQ(mem_run(mem,
                    [&] {
                      for (;;) poll_keyboard(&screen, 1);
                    }),
            MEM_RUN_STOPPED);
  EXPECT_EQ(log.calls, (std::vector<std::string>{"idle", "idle", "idle"}));
  EXPECT_EQ(mem_wait_count(mem), 1) << "the wait came after the third call, which had no work";
  log.calls.clear();
  mem_push_text(mem, "k");
  EXPECT_EQ(poll_keyboard(&screen, 1), 1);
  EXPECT_TRUE(log.calls.empty()) << "no idle work while a key waits";
  // The key is already in the type-ahead buffer, so the poll keeps returning 1 until take_key
  // removes it.
  EXPECT_EQ(poll_keyboard(&screen, 0), 1);
  EXPECT_EQ(take_key(&screen), 'k');
  EXPECT_EQ(poll_keyboard(&screen, 0), 0);
  EXPECT_TRUE(log.calls.empty()) << "a poll without idle work runs no hook";
}

}  // namespace
