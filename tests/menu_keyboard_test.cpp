// Keyboard input and the idle loop: key translation, the type-ahead buffer
// of 28 with its bell, take_key as a signed byte, the idle step's phases and
// the wait once nothing is left to do.
#include <cstring>
#include <string>
#include <vector>

#include "menu/data/data_file.h"
#include "menu/core/startup.h"
#include "menu/navigation/text_panes.h"
#include "menu/screen/clock.h"
#include "menu/navigation/idle.h"
#include "menu/screen/keyboard.h"
#include "menu/screen/video.h"
#include "support/data_builder.h"
#include "support/menu_fixture.h"
#include "support/menu_helpers.h"

using namespace datafile;
using namespace talvern;

namespace {

// Drives the keyboard poll, the type-ahead buffer and the idle step on the simulated machine
// `mem`, with `prog` as the program state that the tests set and inspect. Keystrokes are queued in
// the machine, poll_keyboard moves at most one per call into the type-ahead, and take_key hands
// them out in order. With a second argument of 1, a poll that finds no key does a step of idle
// work instead: pending line slots are drawn, then descriptions and file blocks are preloaded. It
// waits only when neither is left.
const uint8_t COLOURS[ATTRIBUTE_COUNT] = {0x13, 0x2E, 0x2F, 0x1F, 0x20, 0x10, 0x4E, 0x50, 0x6B};

class KeyboardTest : public MenuTest {
 protected:
  void SetUp() override {
    MenuTest::SetUp();
    // The values listed in COLOURS all differ, so a line drawn with the wrong one fails the
    // attribute check of the drawing tests.
    use_colours(COLOURS);
    prog.settings.time_separator = ':';
    prog.settings.date_separator = '/';
    // The clock as drawn, so that polls with idle work leave it alone.
    read_time(&prog.screen, &prog.screen.last_hour, &prog.screen.last_minute);
  }
  // Nothing left for the idle step: no schedule, nothing to preload.
  static void idle_done() { prog.menus.idle_phase = PHASE_PRELOADING; }
};

// An arrow's scan code decides the result unless the character is that key's own keypad digit:
// 0x48 with 0 or 0xE0 gives 11 and with '8' gives '8', but with '9' it gives 11 again. Other keys
// pass their character on. Codes are still unsigned here (200 stays 200); take_key is what makes
// them signed.
TEST_F(KeyboardTest, TranslatesArrowsAndPassesCharacters) {
  struct row {
    uint8_t scan, character;
    int code;
  } rows[] = {
      {0x48, 0, 11},    {0x48, 0xE0, 11}, {0x48, '8', '8'}, {0x4B, 0, 8},   {0x4B, '4', '4'},
      {0x4D, 0, 12},    {0x4D, '6', '6'}, {0x50, 0, 10},    {0x50, '2', '2'}, {0x0E, 8, 8},
      {0x23, 8, 8},     {0x25, 11, 11},   {0x1C, 13, 13},   {0x01, 27, 27}, {0x1E, 'a', 'a'},
      {0x48, '9', 11},  {0x00, 200, 200}, {0x3B, 0, 0},     {0x47, 0, 0},   {0x1E, 0, 0},
      {0x53, 0, 0},     {0x49, 0, 0},
  };
  for (const row& r : rows) {
    mem_push_key(mem, r.scan, r.character);
    EXPECT_EQ(translate_key(&prog.screen), r.code) << int(r.scan) << "/" << int(r.character);
  }
  // An empty keyboard gives the same 0 as a key without a character, so the result alone does not
  // tell the two apart.
  EXPECT_EQ(translate_key(&prog.screen), 0) << "no key waiting";
}

TEST_F(KeyboardTest, OnePollTakesOneKey) {
  mem_push_text(mem, "abc");
  EXPECT_EQ(poll_keyboard(&prog.screen, 0), 1);
  EXPECT_EQ(mem_keys_waiting(mem), 2);
  EXPECT_EQ(take_key(&prog.screen), 'a');
  // take_key reads the type-ahead only and does not poll: it gives 0 although "bc" still waits in
  // the machine.
  EXPECT_EQ(take_key(&prog.screen), 0);
}

TEST_F(KeyboardTest, KeysWithoutACharacterAreDroppedSilently) {
  mem_push_key(mem, 0x3B, 0);  // F1
  mem_push_key(mem, 0x47, 0);  // Home
  mem_push_key(mem, 0x1E, 0);  // Alt+A
  for (int i = 0; i < 3; ++i) EXPECT_EQ(poll_keyboard(&prog.screen, 0), 0);
  EXPECT_EQ(mem_bell_count(mem), 0);
  EXPECT_EQ(prog.screen.type_ahead[0], 0);
  // An empty buffer has TYPE_AHEAD_SIZE places free, one more than the keys it takes, because a
  // terminating zero needs a place too.
  EXPECT_EQ(prog.screen.type_ahead_free, TYPE_AHEAD_SIZE);
}

TEST_F(KeyboardTest, TheTypeAheadHolds28KeysAndRingsForThe29th) {
  const char* keys = "abcdefghijklmnopqrstuvwxyzAB";  // 28
  mem_push_text(mem, keys);
  mem_push_text(mem, "C");
  // The last of these polls finds the buffer full. It still returns 1, but 'C' is lost and the
  // bell rings.
  for (int i = 0; i < 29; ++i) EXPECT_EQ(poll_keyboard(&prog.screen, 0), 1);
  EXPECT_EQ(mem_bell_count(mem), 1);
  EXPECT_EQ(mem_console(mem), "\a");
  // One place free means full: that place holds the zero which lets the next check read the buffer
  // as a C string.
  EXPECT_EQ(prog.screen.type_ahead_free, 1);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(prog.screen.type_ahead)), keys);
  EXPECT_EQ(take_key(&prog.screen), 'a');
  mem_push_text(mem, "D");
  poll_keyboard(&prog.screen, 0);
  EXPECT_EQ(mem_bell_count(mem), 1) << "one place free again";
  std::string rest;
  while (int16_t key = take_key(&prog.screen)) rest += static_cast<char>(key);
  // 'C' is missing between 'B' and 'D', since a key that found the buffer full is not kept for
  // later.
  EXPECT_EQ(rest, std::string(keys + 1) + "D");
  EXPECT_EQ(prog.screen.type_ahead_free, TYPE_AHEAD_SIZE);
}

// Keys and mouse reports share the 28 places in the order they came; a
// report that finds them full is dropped without the bell.
TEST_F(KeyboardTest, KeysAndMouseReportsShareTheTypeAheadInTheirOrder) {
  // A mouse report travels as a bios_key in the same queue as the keys, which is what preserves
  // the order between them.
  const bios_key REPORT = mem_mouse_key(mouse_action::press, 7, 10);
  mem.keys.push_back({0, 'a'});
  mem.keys.push_back(REPORT);
  mem.keys.push_back({0, 'b'});
  for (int i = 0; i < 3; ++i) poll_keyboard(&prog.screen, 0);
  EXPECT_EQ(prog.screen.type_ahead_free, TYPE_AHEAD_SIZE - 3);
  EXPECT_EQ(take_key(&prog.screen), 'a');
  EXPECT_FALSE(prog.screen.mouse_taken);
  // A report comes out as MENU_KEY_NONE, the value an empty buffer gives as well. Only mouse_taken
  // separates the two, so it has to be looked at after each take_key, and the next call that takes
  // no report clears it.
  EXPECT_EQ(take_key(&prog.screen), MENU_KEY_NONE);
  EXPECT_TRUE(prog.screen.mouse_taken);
  EXPECT_EQ(prog.screen.mouse.action, mouse_action::press);
  EXPECT_EQ(prog.screen.mouse.row, 7);
  EXPECT_EQ(prog.screen.mouse.column, 10);
  EXPECT_EQ(take_key(&prog.screen), 'b');
  EXPECT_FALSE(prog.screen.mouse_taken);
  EXPECT_EQ(take_key(&prog.screen), MENU_KEY_NONE);
  EXPECT_FALSE(prog.screen.mouse_taken);
  EXPECT_EQ(prog.screen.type_ahead_free, TYPE_AHEAD_SIZE);

  // 27 keys and a report fill it: a report beyond is dropped silently, a
  // key rings.
  mem_push_text(mem, "abcdefghijklmnopqrstuvwxyzA");
  mem.keys.push_back(REPORT);
  mem.keys.push_back(REPORT);
  // 27 keys and two reports make 29 polls; the first report gets the 28th place and the second
  // finds none.
  for (int i = 0; i < 29; ++i) poll_keyboard(&prog.screen, 0);
  EXPECT_EQ(mem_bell_count(mem), 0);
  EXPECT_EQ(prog.screen.type_ahead_free, 1);
  mem_push_text(mem, "B");
  poll_keyboard(&prog.screen, 0);
  EXPECT_EQ(mem_bell_count(mem), 1);
  int reports = 0;
  std::string keys;
  // Counts to 28 instead of stopping at the first 0, because the report in the buffer also reads
  // as 0.
  for (int i = 0; i < 28; ++i) {
    int8_t key = take_key(&prog.screen);
    if (prog.screen.mouse_taken) ++reports;
    else keys += static_cast<char>(key);
  }
  EXPECT_EQ(keys, "abcdefghijklmnopqrstuvwxyzA");
  EXPECT_EQ(reports, 1);
}

// Waiting for a key (a question's answer) drops the reports that came
// before it and leaves those after it in their place.
TEST_F(KeyboardTest, WaitingForAKeyDropsOnlyTheReportsBeforeIt) {
  const bios_key REPORT = mem_mouse_key(mouse_action::press, 8, 10);
  mem.keys.push_back(REPORT);
  mem.keys.push_back({0, 'x'});
  // Differs from the first report in action and place, so the check below shows which of the two
  // survived.
  mem.keys.push_back(mem_mouse_key(mouse_action::wheel_down, 9, 11));
  mem.keys.push_back({0, 'y'});
  // mem_run turns a wait without input into a stopped run instead of a hang; MEM_RUN_RETURNED
  // therefore proves that 'x' was found behind the report.
  EXPECT_EQ(mem_run(mem, [] { EXPECT_EQ(wait_for_key(&prog.screen), 'x'); }), MEM_RUN_RETURNED);
  while (mem_keys_waiting(mem) > 0) poll_keyboard(&prog.screen, 0);
  EXPECT_EQ(take_key(&prog.screen), MENU_KEY_NONE);
  EXPECT_TRUE(prog.screen.mouse_taken);
  EXPECT_EQ(prog.screen.mouse.action, mouse_action::wheel_down);
  EXPECT_EQ(take_key(&prog.screen), 'y');
}

// Characters from 128 up come out as their value less 256: 200 gives -56 and 255 gives -1. Code
// that compares keys must expect negative numbers, and only 0 means that nothing was there.
TEST_F(KeyboardTest, TakeKeyGivesSignedBytes) {
  struct row {
    uint8_t character;
    int16_t code;
  } rows[] = {{1, 1}, {127, 127}, {128, -128}, {200, -56}, {255, -1}};
  for (const row& r : rows) {
    mem_push_key(mem, 0, r.character);
    poll_keyboard(&prog.screen, 0);
    EXPECT_EQ(take_key(&prog.screen), r.code) << int(r.character);
  }
  EXPECT_EQ(take_key(&prog.screen), 0);
}

TEST_F(KeyboardTest, PollsWithoutIdleNeitherWaitNorDrawTheClock) {
  // An hour that no clock shows makes the drawn clock out of date for certain, so a redraw would
  // be seen in the count of changed cells.
  prog.screen.last_hour = -1;
  mem_clear_changes(mem);
  EXPECT_EQ(poll_keyboard(&prog.screen, 0), 0);
  EXPECT_EQ(mem_wait_count(mem), 0);
  EXPECT_EQ(mem_changed_count(mem), 0);
}

TEST_F(KeyboardTest, PollsWithIdleRefreshTheClock) {
  mem_set_time(mem, 9, 5);
  // The hour recorded as drawn differs from the machine's, so the clock is due. It is drawn in the
  // same poll that takes the 'x': waiting keys do not hold it back.
  prog.screen.last_hour = 8;
  mem_push_text(mem, "x");
  EXPECT_EQ(poll_keyboard(&prog.screen, 1), 1);
  EXPECT_EQ(mem_row_bytes(mem, 1, 4, 8), " 9:05 am");
}

// Idle, the program sleeps until the clock's minute changes and no longer:
// from 9:05:30 one wait of 30 s, after which the clock shows 06, then one
// of a whole minute.
TEST_F(KeyboardTest, IdleThePollSleepsUntilTheClockShowsTheNextMinute) {
  idle_done();
  mem_set_time(mem, 9, 5, 30);
  // The hook below captures nothing, so the list needs static storage; clearing it keeps a
  // repeated run from starting with old entries.
  static std::vector<int> timeouts;
  timeouts.clear();
  mem_set_wait_hook(mem, [](int timeout_ms) {
    timeouts.push_back(timeout_ms);
    // Refusing the second wait is what ends the endless loop below, and the run then reports
    // MEM_RUN_STOPPED.
    if (timeouts.size() > 1) return false;
    EXPECT_EQ(mem_row_bytes(mem, 1, 7, 2), "  ") << "nothing drawn before the minute";
    mem_set_time(mem, 9, 6, 0);  // the wait lasted its whole timeout
    return true;
  });
  EXPECT_EQ(mem_run(mem,
                    [] {
                      for (;;) poll_keyboard(&prog.screen, 1);
                    }),
            MEM_RUN_STOPPED);
  mem_set_wait_hook(mem, nullptr);
  EXPECT_EQ(timeouts, (std::vector<int>{30000, 60000}));
  EXPECT_EQ(mem_row_bytes(mem, 1, 7, 2), "06") << "the minute drawn right after the wake";
  EXPECT_EQ(prog.screen.last_minute, 6);
}

TEST_F(KeyboardTest, WithNothingLeftToDoThePollWaitsForInputOrTheMinute) {
  idle_done();
  // One second is left of the minute, hence the timeout of 1000 ms expected below.
  mem_set_time(mem, 9, 5, 59);
  // The batch arrives during the wait, not before it. The poll that waited does not look at the
  // keyboard again, so it returns 0 and leaves the key to the next poll.
  mem_add_batch(mem, mem_keys_of("q"));
  EXPECT_EQ(mem_run(mem, [] { EXPECT_EQ(poll_keyboard(&prog.screen, 1), 0); }), MEM_RUN_RETURNED);
  EXPECT_EQ(mem_wait_count(mem), 1);
  EXPECT_EQ(mem_last_wait_timeout(mem), 1000);
  EXPECT_EQ(mem_keys_waiting(mem), 1) << "the wait ended with the key typed";
  EXPECT_EQ(poll_keyboard(&prog.screen, 1), 1);
  EXPECT_EQ(take_key(&prog.screen), 'q');
  // With no input at all the run stops in the wait.
  EXPECT_EQ(mem_run(mem, [] { poll_keyboard(&prog.screen, 1); }), MEM_RUN_STOPPED);
}

TEST_F(KeyboardTest, AKeyOrIdleWorkMeansNoWait) {
  idle_done();
  mem_push_text(mem, "k");
  EXPECT_EQ(poll_keyboard(&prog.screen, 1), 1);
  EXPECT_EQ(mem_wait_count(mem), 0);
  take_key(&prog.screen);
  prog.menus.idle_phase = PHASE_DRAWING;  // a step of work: the phase change
  EXPECT_EQ(poll_keyboard(&prog.screen, 1), 0);
  EXPECT_EQ(mem_wait_count(mem), 0);
  // Leaving the drawing phase counts as work even with no slot pending, so this poll did not wait.
  EXPECT_EQ(prog.menus.idle_phase, PHASE_PRELOADING);
}

// ---- The drawing phase ----

class IdleDrawTest : public KeyboardTest {
 protected:
  // Rows count from 1 here and from 0 in mem_row_bytes. Slot n is drawn on row n + 5, so slot 0 is
  // row 5 and slot 17 is row 22.
  static std::string row_text(int row) { return mem_row_bytes(mem, row - 1, 55, 22); }
};

// A line that begins with a blank does not end a step: the second step draws " beta", goes on to
// "Gamma" and leaves next_slot at 3. A slot's pointer is also its pending mark and goes back to
// null once the line is drawn.
TEST_F(IdleDrawTest, OneLineStartingWithALetterPerStep) {
  prog.menus.line_slots[0] = "Alpha";
  prog.menus.line_slots[1] = " beta";
  prog.menus.line_slots[2] = "Gamma";
  prog.menus.line_slots[3] = "Delta";
  EXPECT_TRUE(idle_step(&prog.menus));
  EXPECT_EQ(row_text(5), "Alpha" + std::string(17, ' '));
  EXPECT_EQ(mem_row_attributes(mem, 4, 55, 22), std::string(22, static_cast<char>(COLOURS[HELP])));
  EXPECT_EQ(prog.menus.line_slots[0], nullptr);
  EXPECT_EQ(prog.menus.next_slot, 1);
  EXPECT_NE(prog.menus.line_slots[2], nullptr) << "not drawn yet";
  mem_clear_changes(mem);
  EXPECT_TRUE(idle_step(&prog.menus));  // " beta" and the line after it
  EXPECT_EQ(row_text(6), " beta" + std::string(17, ' '));
  EXPECT_EQ(row_text(7), "Gamma" + std::string(17, ' '));
  EXPECT_EQ(row_text(8), std::string(22, ' '));
  // Blank text alone would not prove that "Delta" was left for later; this shows that its row was
  // not even written.
  EXPECT_FALSE(mem_changed(mem, 7, 55));
  EXPECT_EQ(prog.menus.next_slot, 3);
  EXPECT_TRUE(idle_step(&prog.menus));
  EXPECT_EQ(row_text(8), "Delta" + std::string(17, ' '));
  EXPECT_TRUE(idle_step(&prog.menus));  // no slot pending: preloading from here
  EXPECT_EQ(prog.menus.idle_phase, PHASE_PRELOADING);
  EXPECT_EQ(prog.menus.next_slot, 0);
  EXPECT_FALSE(idle_step(&prog.menus)) << "no menu and no file: nothing to do";
}

// When next_slot points at an empty slot, the step only moves it, here from 2 to 5, and returns
// true without drawing. The line itself takes a second step.
TEST_F(IdleDrawTest, AnEmptySlotMovesNextSlotToThePendingOne) {
  prog.menus.line_slots[5] = "Far";
  prog.menus.next_slot = 2;
  mem_clear_changes(mem);
  EXPECT_TRUE(idle_step(&prog.menus));
  EXPECT_EQ(prog.menus.next_slot, 5);
  EXPECT_EQ(mem_changed_count(mem), 0) << "drawn on the next step";
  EXPECT_TRUE(idle_step(&prog.menus));
  EXPECT_EQ(row_text(10), "Far" + std::string(19, ' '));
}

TEST_F(IdleDrawTest, BlankLinesAreDrawnTogetherAndWrapToSlotZero) {
  std::memset(prog.menus.blank_line, ' ', 22);
  prog.menus.blank_line[22] = 0;
  // The fifteen slots share one buffer, so it must keep its blanks until all of them are drawn.
  for (int i = 3; i < 18; ++i) prog.menus.line_slots[i] = prog.menus.blank_line;
  prog.menus.line_slots[0] = "One";
  prog.menus.line_slots[1] = "Two";
  prog.menus.next_slot = 3;
  // Marks the first and last of the blank rows (slots 3 and 17), since on an empty screen drawn
  // blanks could not be told from rows never drawn. fill_cells counts columns from 1, so 56 is
  // column 55 of row_text.
  fill_cells(&prog.screen, 8, 56, 'x', 0x07, 22);
  fill_cells(&prog.screen, 22, 56, 'x', 0x07, 22);
  // Slot 0 pending: drawing. The 15 blank lines and "One" in one step.
  EXPECT_TRUE(idle_step(&prog.menus));
  EXPECT_EQ(row_text(8), std::string(22, ' '));
  EXPECT_EQ(row_text(22), std::string(22, ' '));
  EXPECT_EQ(row_text(5), "One" + std::string(19, ' '));
  // The walk went on from slot 17 to slot 0 and stopped after "One", the first line that does not
  // begin with a blank.
  EXPECT_EQ(prog.menus.next_slot, 1);
  EXPECT_NE(prog.menus.line_slots[1], nullptr);
  EXPECT_TRUE(idle_step(&prog.menus));
  EXPECT_EQ(row_text(6), "Two" + std::string(19, ' '));
}

TEST_F(IdleDrawTest, AKeyBetweenLinesIsBufferedBeforeTheNextLine) {
  prog.menus.line_slots[0] = "First";
  prog.menus.line_slots[1] = "Second";
  EXPECT_EQ(poll_keyboard(&prog.screen, 1), 0);
  EXPECT_EQ(row_text(5), "First" + std::string(17, ' '));
  mem_push_down(mem);
  // A poll that takes a key does no idle step, so a key waits for at most the one step already
  // under way.
  EXPECT_EQ(poll_keyboard(&prog.screen, 1), 1);
  EXPECT_EQ(row_text(6), std::string(22, ' ')) << "the key comes first";
  EXPECT_EQ(take_key(&prog.screen), MENU_KEY_DOWN);
  EXPECT_EQ(poll_keyboard(&prog.screen, 1), 0);
  EXPECT_EQ(row_text(6), "Second" + std::string(16, ' '));
}

// A pending slot 0 switches the phase and is drawn within the same step, so new lines do not wait
// for the preloading to finish.
TEST_F(IdleDrawTest, ANewScheduleTurnsPreloadingBackToDrawing) {
  idle_done();
  prog.menus.line_slots[0] = "Back";
  EXPECT_TRUE(idle_step(&prog.menus));
  EXPECT_EQ(prog.menus.idle_phase, PHASE_DRAWING);
  EXPECT_EQ(row_text(5), "Back" + std::string(18, ' '));
}

// ---- The preloading phase ----

class IdlePreloadTest : public KeyboardTest {
 protected:
  // Filled by write_data_file; its size tells the tests where the file ends.
  built_layout layout;
  void open_menu(const built_data& data) {
    write_data_file(data, "TALVERN.DAT", &layout);
    prog.data.file = open_data_file(&prog.data, "TALVERN.DAT");
    ASSERT_NE(prog.data.file, nullptr);
    read_data_file_header(&prog.settings, &prog.data);
    prog.menus.main_menu = new_menu_record(&prog.data, 3);
    // load_menu is given no position, so it reads on from where the header ended. It has to come
    // after the header and before anything else moves the file position.
    load_menu(&prog.data, &prog.menus.main_menu);
    prog.menus.submenu = new_menu_record(&prog.data, 29);
  }
};

TEST_F(IdlePreloadTest, LoadsTheActiveMenusDescriptionsThenVisitsTheFile) {
  built_data data = simple_menu(3);
  data.entries[1].kind = KIND_SUBMENU;
  data.entries[1].submenu = simple_menu(2).entries;
  data.entries[1].submenu[0].description = "Sub one";
  // Long texts, so that the file spans several blocks.
  data.entries[2].submit = std::string(1500, 'c');
  open_menu(data);
  // Twelve units of 128 bytes are 1536 bytes, which fill blocks 0 to 2.
  ASSERT_GE(prog.settings.file_units, 12);
  idle_done();
  // One description is loaded per step, in entry order; the next one must still be null.
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(idle_step(&prog.menus));
    ASSERT_NE(prog.menus.main_menu->entries[i]->description, nullptr) << i;
    EXPECT_EQ(std::string(prog.menus.main_menu->entries[i]->description), data.entries[i].description);
    if (i < 2) {
      EXPECT_EQ(prog.menus.main_menu->entries[i + 1]->description, nullptr);
    }
  }
  EXPECT_EQ(prog.data.file->blocks[3], nullptr);
  for (int step = 0; step < prog.settings.file_units; ++step) {
    EXPECT_TRUE(idle_step(&prog.menus));
    EXPECT_EQ(prog.menus.preload_counter, step + 1);
    // Four steps share a block: steps 0 to 3 lie in block 0, and step 4 starts at byte 512 in
    // block 1.
    EXPECT_NE(prog.data.file->blocks[step * 128 / 512], nullptr) << step;
  }
  for (int k = 0; k <= static_cast<int>(layout.size / 512); ++k) EXPECT_NE(prog.data.file->blocks[k], nullptr) << k;
  EXPECT_FALSE(idle_step(&prog.menus));
  EXPECT_EQ(prog.menus.preload_counter, prog.settings.file_units);

  // A submenu opened later: its descriptions are loaded, then nothing.
  seek_data(prog.data.file, prog.menus.main_menu->entries[1]->target_position);
  // Reads from the position set just above, the target that the main menu keeps for its second
  // entry.
  load_menu(&prog.data, &prog.menus.submenu);
  // Level 2 makes the submenu the active menu. The file walk is already complete, so only its two
  // descriptions are left to load.
  prog.menus.current_level = 2;
  EXPECT_TRUE(idle_step(&prog.menus));
  EXPECT_STREQ(prog.menus.submenu->entries[0]->description, "Sub one");
  EXPECT_TRUE(idle_step(&prog.menus));
  EXPECT_STREQ(prog.menus.submenu->entries[1]->description, "Description 2");
  EXPECT_FALSE(idle_step(&prog.menus));
}

TEST_F(IdlePreloadTest, AHeaderClaimingMoreUnitsThanTheFileStopsAtItsEnd) {
  built_data data = simple_menu(1);
  // Far more than the file holds: 60000 units of 128 bytes would be 7,680,000 bytes.
  data.file_units = 60000;
  open_menu(data);
  idle_done();
  int steps = 0;
  while (idle_step(&prog.menus) && steps < 100000) ++steps;
  EXPECT_LT(steps, 100);
  // The size in units, rounded up so that a last partial unit counts: 1000 bytes would give 1127 /
  // 128 = 8.
  EXPECT_EQ(prog.menus.preload_counter, (layout.size + 127) / 128);
}

}  // namespace
