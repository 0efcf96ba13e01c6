// Start-up: display type, Ctrl-Break, the command line with its switches and
// start number, the header of the data file, and the two early exits.
#include <cstring>
#include <string>
#include <vector>

#include "menu/data/data_file.h"
#include "menu/core/startup.h"
#include "support/data_builder.h"
#include "support/menu_fixture.h"

using namespace datafile;
using namespace talvern;

namespace {

// A test changes `data`, runs `start` or `start_with_file`, then checks `prog.settings` and the
// state of `mem`. Both helpers give back what `mem_run` returns: MEM_RUN_RETURNED when `start_up`
// came back to its caller, or the exit code, 1 in the early exits tested here.
class StartupTest : public MenuTest {
 protected:
  // Goes into the file as it stands when `start_with_file` is called, so a test must make its
  // changes before that.
  built_data data = simple_menu(2);
  // Holds sizes and offsets of the built file. It is filled when the file is built, so it means
  // nothing before that.
  built_layout layout;

  // Runs start-up up to the hand-over to the first screen.
  int start(const std::vector<std::string>& arguments = {}) {
    // The program name takes argv[0], so the test's own arguments begin at argv[1], as in a real
    // command line.
    std::vector<std::string> words = {"talvern"};
    words.insert(words.end(), arguments.begin(), arguments.end());
    argv_words = words;
    argv.clear();
    // The pointers are taken from the member `argv_words`, not from the local `words`, so they
    // stay good after this method returns. They are taken only once the vector is complete,
    // because a later change to it could move the texts.
    for (std::string& word : argv_words) argv.push_back(word.data());
    argv.push_back(nullptr);
    // The count leaves out the closing null pointer: for {"-x"} argc is 2 while `argv` holds three
    // pointers.
    int argc = static_cast<int>(argv_words.size());
    return mem_run(mem, [&] { start_up(&prog, argc, argv.data()); });
  }
  int start_with_file(const std::vector<std::string>& arguments = {}) {
    write_data_file(data, "TALVERN.DAT", &layout);
    return start(arguments);
  }
  // The host's date order as the number the clock's tables use (0
  // month-day-year, 1 day-month-year, 2 year-month-day, any other number an
  // order the host does not name).
  static void set_country(uint16_t date_format, char date_sep, char time_sep, bool hours_24) {
    // The cast relies on the enumerators for the three named orders having the values 0 to 2. A
    // number above that, such as 7, becomes `unnamed`.
    date_field_order order = date_format <= 2 ? static_cast<date_field_order>(date_format)
                                              : date_field_order::unnamed;
    mem_set_locale(mem, host_locale{order, date_sep, time_sep, hours_24});
  }

 private:
  // Owns the characters that `argv` points into, so the two must be rebuilt together.
  std::vector<std::string> argv_words;
  std::vector<char*> argv;
};

// Gives each header field a recognisable value and follows it into the settings.
TEST_F(StartupTest, ReadsTheHeaderIntoTheSettings) {
  data.cursor_text = std::string("Move \x85with arrows\nline two");
  data.screen_title = "The Screen Title";
  data.version_text = "Version %";
  data.main_title = "Main Menu";
  // 0x80 asks for expert mode and 0x01 for the 24-hour form, so both checks below depend on this
  // one byte.
  data.flags = 0x81;
  // The group holds the time separator, the date separator and then the order of the fields, with
  // 0 for month, 1 for day and 2 for year. This one means day, month, year.
  const uint8_t group[5] = {'.', '-', 1, 0, 2};
  std::memcpy(data.date_group, group, 5);
  const uint8_t colours[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  std::memcpy(data.attributes, colours, 9);
  ASSERT_EQ(start_with_file(), MEM_RUN_RETURNED);
  EXPECT_STREQ(prog.settings.cursor_text, data.cursor_text.c_str());
  EXPECT_STREQ(prog.settings.screen_title, "The Screen Title");
  EXPECT_STREQ(prog.settings.version_text, "Version %");
  EXPECT_STREQ(prog.settings.main_title_text, "Main Menu");
  EXPECT_TRUE(prog.settings.expert_mode);
  EXPECT_TRUE(prog.settings.hour_form_24);
  EXPECT_EQ(prog.settings.time_separator, '.');
  EXPECT_EQ(prog.settings.date_separator, '-');
  EXPECT_EQ(prog.settings.date_order[0], 1);
  EXPECT_EQ(prog.settings.date_order[1], 0);
  EXPECT_EQ(prog.settings.date_order[2], 2);
  // The division drops the remainder: a file of 1000 bytes counts as 7 units.
  EXPECT_EQ(prog.settings.file_units, layout.size / 128);
  EXPECT_EQ(0, std::memcmp(prog.settings.file_attributes, colours, 9));
  // Compares addresses, not colours: the active set must be the file's own table.
  EXPECT_EQ(prog.settings.attribute_set, prog.settings.file_attributes);
  EXPECT_FALSE(prog.settings.monochrome);
  ASSERT_NE(prog.data.file, nullptr);
  // Start-up leaves the file open and placed at the main block.
  EXPECT_EQ(tell_data(prog.data.file), layout.main_block);
  EXPECT_EQ(prog.settings.start_number, 0);
  EXPECT_TRUE(prog.settings.batch_one);
}

TEST_F(StartupTest, EmptyHeaderTextsBecomeOwnedEmptyTexts) {
  data.cursor_text = data.screen_title = data.version_text = data.main_title = "";
  ASSERT_EQ(start_with_file(), MEM_RUN_RETURNED);
  // An empty header text must arrive as a pointer to an empty string. A null pointer would not do,
  // hence the separate check first.
  for (char* text : {prog.settings.cursor_text, prog.settings.screen_title, prog.settings.version_text, prog.settings.main_title_text}) {
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "");
  }
}

TEST_F(StartupTest, SwitchesAndStartNumber) {
  // The rows fix how arguments combine. Only the first letter of a switch counts, in either case,
  // so -xyz acts as -x. -s beats -x in both orders and also beats the file's 0x80 flag, while of
  // -1 and -2 the later one wins. A start number must be the first argument and all digits: 3a
  // gives 0, the 7 after two other words is passed over, and 99999999999 stops at 65535.
  struct row {
    std::vector<std::string> arguments;
    uint8_t flags;
    uint16_t number;
    bool batch_one, expert, mono;
  } rows[] = {
      {{}, 0, 0, true, false, false},
      {{}, 0x80, 0, true, true, false},
      {{"-x"}, 0, 0, true, true, false},
      {{"-X"}, 0, 0, true, true, false},
      {{"-xyz"}, 0, 0, true, true, false},
      {{"-x", "-s"}, 0, 0, true, false, false},
      {{"-s", "-x"}, 0, 0, true, false, false},
      {{"-S"}, 0x80, 0, true, false, false},
      {{"-2"}, 0, 0, false, false, false},
      {{"-2", "-1"}, 0, 0, true, false, false},
      {{"-1", "-2"}, 0, 0, false, false, false},
      {{"-b"}, 0, 0, true, false, true},
      {{"-B"}, 0, 0, true, false, true},
      {{"03"}, 0, 3, true, false, false},
      {{"3", "-2", "-x"}, 0, 3, false, true, false},
      {{"3a"}, 0, 0, true, false, false},
      {{"-3"}, 0, 0, true, false, false},
      {{""}, 0, 0, true, false, false},
      {{"12"}, 0, 12, true, false, false},
      {{"99999999999"}, 0, 65535, true, false, false},
      {{"-q", "extra", "7"}, 0, 0, true, false, false},
      {{"-"}, 0, 0, true, false, false},
  };
  for (const row& r : rows) {
    // Names the failing row by its arguments, as in [-x][-s]. An empty argument shows as [], which
    // tells it apart from no argument.
    std::string name;
    for (const std::string& a : r.arguments) name += "[" + a + "]";
    // Each row needs a fresh program, or settings from the row before could make it pass or fail
    // wrongly.
    reset_menu_program();
    data.flags = r.flags;
    ASSERT_EQ(start_with_file(r.arguments), MEM_RUN_RETURNED) << name;
    EXPECT_EQ(prog.settings.start_number, r.number) << name;
    EXPECT_EQ(prog.settings.batch_one, r.batch_one) << name;
    EXPECT_EQ(prog.settings.expert_mode, r.expert) << name;
    EXPECT_EQ(prog.settings.monochrome, r.mono) << name;
    EXPECT_EQ(prog.settings.attribute_set, r.mono ? mono_attributes : prog.settings.file_attributes) << name;
  }
}

// The display type alone selects the built-in set here, without the -b switch.
TEST_F(StartupTest, AMonochromeDisplayUsesTheBuiltInSet) {
  const uint8_t expected[9] = {0x0F, 0x0F, 0x70, 0x70, 0x70, 0x70, 0x0F, 0x00, 0x0F};
  EXPECT_EQ(0, std::memcmp(mono_attributes, expected, 9));
  mem_set_display(mem, display_kind::monochrome);
  // This value is not in the built-in set, so finding it in `file_attributes` below shows that the
  // file's colours are still read, though another set is active.
  data.attributes[BORDER] = 0x4E;
  ASSERT_EQ(start_with_file(), MEM_RUN_RETURNED);
  EXPECT_TRUE(prog.settings.monochrome);
  EXPECT_EQ(prog.settings.attribute_set, mono_attributes);
  EXPECT_EQ(prog.settings.file_attributes[BORDER], 0x4E);
}

TEST_F(StartupTest, HourFormFromTheFlagsOrTheCountry) {
  // With neither low bit set the country decides. Bit 0 asks for 24 hours and bit 1 for 12, and
  // bit 1 wins when both are set, as in the row with 3. The expert bit 0x80 has no say: 0x80 still
  // follows the country.
  struct row {
    uint8_t flags;
    bool country_24, expected;
  } rows[] = {
      {0, false, false}, {0, true, true},    {1, false, true},  {1, true, true},
      {2, true, false},  {3, true, false},   {0x81, false, true}, {0x80, true, true},
      {0x82, true, false},
  };
  for (const row& r : rows) {
    reset_menu_program();
    set_country(0, '/', ':', r.country_24);
    data.flags = r.flags;
    ASSERT_EQ(start_with_file(), MEM_RUN_RETURNED);
    // The cast makes the flags print as a number, since a uint8_t would print as a character.
    EXPECT_EQ(prog.settings.hour_form_24, r.expected) << int(r.flags) << " " << r.country_24;
    EXPECT_EQ(prog.settings.expert_mode, (r.flags & 0x80) != 0);
  }
}

TEST_F(StartupTest, NoDateGroupTakesTheCountrySettings) {
  // `order` lists the fields from left to right, so format 2, year-month-day, gives 2, 0, 1. The
  // unknown format 7 ends as month, day, year.
  struct row {
    uint16_t format;
    uint8_t order[3];
  } rows[] = {
      {0, {0, 1, 2}},
      {1, {1, 0, 2}},
      {2, {2, 0, 1}},
      {7, {0, 1, 2}},  // no such format: the file's 3, 3, 3 name no field
  };
  for (const row& r : rows) {
    reset_menu_program();
    // The two separators differ so that a mix-up shows. This helper takes the date separator
    // first, while the file's date group starts with the time separator.
    set_country(r.format, '.', 'h', false);
    ASSERT_EQ(start_with_file(), MEM_RUN_RETURNED);  // date group 0, 0, 3, 3, 3
    EXPECT_EQ(prog.settings.time_separator, 'h');
    EXPECT_EQ(prog.settings.date_separator, '.');
    for (int i = 0; i < 3; ++i) EXPECT_EQ(prog.settings.date_order[i], r.order[i]) << r.format << " " << i;
  }
}

TEST_F(StartupTest, AFailingCountryCallLeavesZeros) {
  // Start-up must carry on when the country settings cannot be had. The zeros then pass through to
  // the settings: no separators, the 12-hour form, and order 0, which is month, day, year.
  mem_fail_locale(mem);
  ASSERT_EQ(start_with_file(), MEM_RUN_RETURNED);
  EXPECT_EQ(prog.settings.locale.order, date_field_order::month_day_year);
  EXPECT_EQ(prog.settings.locale.date_separator, 0);
  EXPECT_EQ(prog.settings.locale.time_separator, 0);
  EXPECT_FALSE(prog.settings.locale.clock_24_hour);
  EXPECT_EQ(prog.settings.time_separator, 0);
  EXPECT_EQ(prog.settings.date_separator, 0);
  EXPECT_EQ(prog.settings.date_order[0], 0);
  EXPECT_EQ(prog.settings.date_order[1], 1);
  EXPECT_EQ(prog.settings.date_order[2], 2);
  EXPECT_FALSE(prog.settings.hour_form_24);
}

TEST_F(StartupTest, AGivenDateGroupWinsOverTheCountry) {
  // The country alone would give '.', 'h' and the order 1, 0, 2, so both separators and the first
  // and last order fields tell the two sources apart.
  set_country(1, '.', 'h', true);
  const uint8_t group[5] = {':', '/', 2, 0, 1};
  std::memcpy(data.date_group, group, 5);
  ASSERT_EQ(start_with_file(), MEM_RUN_RETURNED);
  EXPECT_EQ(prog.settings.time_separator, ':');
  EXPECT_EQ(prog.settings.date_separator, '/');
  EXPECT_EQ(prog.settings.date_order[0], 2);
  EXPECT_EQ(prog.settings.date_order[1], 0);
  EXPECT_EQ(prog.settings.date_order[2], 1);
}

TEST_F(StartupTest, CtrlBreakIsSwitchedOffAndRemembered) {
  ASSERT_EQ(start_with_file(), MEM_RUN_RETURNED);
  // The setting keeps the state found at start-up, which the exits need in order to put it back,
  // while the machine itself now has the check off.
  EXPECT_EQ(prog.settings.break_state, 1);
  EXPECT_EQ(mem_break_state(mem), 0);
}

TEST_F(StartupTest, NoDataFileEndsWithItsMessageAndTheBreakStateBack) {
  // Both states are tried, because an exit that simply switched the check on would pass with 1
  // alone.
  for (uint8_t before : {0, 1}) {
    reset_menu_program();
    dos_set_break(mem, before);
    // `start` is used instead of `start_with_file`, so there is no data file to find.
    EXPECT_EQ(start({"-x"}), 1);
    EXPECT_EQ(mem_console(mem), "\nCan't find TALVERN.DAT\n\r\a");
    EXPECT_EQ(mem_bell_count(mem), 1);
    EXPECT_EQ(mem_break_state(mem), before);
    EXPECT_EQ(mem_video_calls(mem), 0) << "nothing is drawn";
  }
}

TEST_F(StartupTest, ADataFileInAPathDirectoryIsUsed) {
  ASSERT_EQ(system("mkdir -p menus"), 0);
  write_data_file(data, "menus/TALVERN.DAT", &layout);
  // The first directory is never made here, so the search has to go on past it to the second.
  mem_set_env(mem, "PATH", (directory + "/nothing:" + directory + "/menus").c_str());
  ASSERT_EQ(start(), MEM_RUN_RETURNED);
  EXPECT_STREQ(prog.settings.main_title_text, data.main_title.c_str());
}

TEST_F(StartupTest, ATooLargeDataFileEndsWithItsMessageAndTheBreakStateBack) {
  std::string bytes = build_data(data);
  // One byte more than the largest accepted size, 32767. The filling is zeros, so the header
  // itself stays as built.
  bytes.resize(32768, '\0');
  write_file("TALVERN.DAT", bytes);
  EXPECT_EQ(start(), 1);
  EXPECT_EQ(mem_console(mem), "TALVERN.DAT file is too large\n\r\a");
  EXPECT_EQ(mem_break_state(mem), 1);
  EXPECT_EQ(mem_video_calls(mem), 0);
}

TEST_F(StartupTest, AFileOfExactly32767BytesIsAccepted) {
  std::string bytes = build_data(data);
  bytes.resize(32767, '\0');
  write_file("TALVERN.DAT", bytes);
  EXPECT_EQ(start(), MEM_RUN_RETURNED);
  // The padding counts too: the recorded size is that of the whole file, not of the built data in
  // it.
  EXPECT_EQ(prog.data.file->size, 32767u);
}

TEST_F(StartupTest, OutOfMemoryWhileReadingTheHeader) {
  write_data_file(data, "TALVERN.DAT", &layout);
  // Enough for the data file and its image, not for the 1024-byte text buffer.
  long image = (layout.size + 2048) / 16 * 16;
  // The image size is rounded down to a multiple of 16: for a file of 1000 bytes, 3048 becomes
  // 3040. The final 1023 leaves the text buffer one byte short. The file is written before this,
  // since the sum needs `layout.size`.
  mem_set_alloc_budget(mem, static_cast<long>(sizeof(data_file)) + image + 1023);
  EXPECT_EQ(start(), 1);
  EXPECT_EQ(mem_console(mem), "\nOut of memory");
  EXPECT_EQ(mem_break_state(mem), 1);
}

TEST_F(StartupTest, ATruncatedHeaderGivesEmptySettings) {
  std::string bytes = build_data(data, &layout);
  // The cut falls just before the flags byte. The fields checked below that lie behind it come out
  // as zero, and a zero time separator in turn lets the country's one through.
  bytes.resize(layout.header_flags);  // the texts, nothing after them
  write_file("TALVERN.DAT", bytes);
  ASSERT_EQ(start(), MEM_RUN_RETURNED);
  EXPECT_STREQ(prog.settings.main_title_text, data.main_title.c_str());
  EXPECT_FALSE(prog.settings.expert_mode);
  EXPECT_EQ(prog.settings.file_units, 0);
  for (uint8_t a : prog.settings.file_attributes) EXPECT_EQ(a, 0);
  EXPECT_EQ(prog.settings.time_separator, ':');  // from the country settings
}

}  // namespace

// ---- Whole runs: start-up hands over to the first screen ----

namespace {

// These tests run the program through `run_talvern`. With no keys left it ends as MEM_RUN_STOPPED,
// still waiting in the menu, while a real exit gives its code. The fixed date and time make the
// clock text predictable.
class StartupRunTest : public MenuTest {
 protected:
  built_data data = simple_menu(3);
  void SetUp() override {
    // The base set-up comes first because the lines after it use what the base fixture provides,
    // such as `mem`.
    MenuTest::SetUp();
    data.screen_title = "Screen Title";
    data.version_text = "Rel %";
    data.flags = HOUR_CODE_24;
    const uint8_t group[5] = {':', '.', 1, 0, 2};
    std::memcpy(data.date_group, group, 5);
    write_data_file(data);
    mem_set_date(mem, 2026, 12, 22);
    mem_set_time(mem, 21, 5);
  }
};

TEST_F(StartupRunTest, TheFirstScreenShowsTheFrameTitlesAndClockThenWaits) {
  bios_set_cursor_shape(mem, 0x0D0E);
  EXPECT_EQ(run_talvern(), MEM_RUN_STOPPED);
  EXPECT_EQ(mem_row_utf8(mem, 0, 0, 1), "╔");
  EXPECT_EQ(mem_row_utf8(mem, 23, 53, 1), "╧");
  // The 14 columns end after the first digit of the year: five for the time, two blanks, then
  // "22.12.2".
  EXPECT_EQ(mem_row_bytes(mem, 1, 4, 14), "21:05  22.12.2");
  EXPECT_EQ(mem_row_bytes(mem, 1, 24, 12), "Screen Title");
  // The % in the version text "Rel %" is replaced by the program's version number.
  EXPECT_EQ(mem_row_bytes(mem, 1, 52, 8), "Rel 6.31");
  EXPECT_EQ(mem_cell_at(mem, 1, 4).attribute, DEFAULT_ATTRIBUTES[TITLE]);
  EXPECT_EQ(mem_cursor_shape(mem), 0xFF00) << "hidden while the menu shows";
  EXPECT_EQ(mem_break_state(mem), 0);
  EXPECT_GE(mem_wait_count(mem), 1);
  EXPECT_EQ(mem_last_wait_timeout(mem), 60000) << "at 21:05:00 the clock changes in a minute";
}

TEST_F(StartupRunTest, EscapeGivesTheScreenBackWithExitCode1) {
  bios_set_cursor_shape(mem, 0x0D0E);
  // A batch is typed once the menu waits for keys, unlike text pushed before the run, which
  // start-up throws away.
  mem_add_batch(mem, mem_keys_of("\x1b"));
  EXPECT_EQ(run_talvern(), 1);
  EXPECT_EQ(mem_row_bytes(mem, 0), std::string(80, ' '));
  EXPECT_EQ(mem_row_attributes(mem, 1), std::string(80, '\x07'));
  // The shape set before the run must come back, not some fixed default.
  EXPECT_EQ(mem_cursor_shape(mem), 0x0D0E);
  EXPECT_EQ(mem_break_state(mem), 1);
  EXPECT_EQ(mem_console(mem), "");
}

TEST_F(StartupRunTest, KeysTypedDuringStartUpAreThrownAway) {
  // If this Escape survived start-up, the run would end with code 1, as in the test before.
  mem_push_text(mem, "\x1b");
  EXPECT_EQ(run_talvern(), MEM_RUN_STOPPED);
  EXPECT_EQ(mem_row_utf8(mem, 0, 0, 1), "╔");
}

TEST_F(StartupRunTest, MonochromeSwitchDrawsInTheBuiltInColours) {
  // Only the switch asks for the built-in set here, as the display type is left alone.
  EXPECT_EQ(run_talvern({"-b"}), MEM_RUN_STOPPED);
  EXPECT_EQ(mem_cell_at(mem, 0, 0).attribute, 0x0F);
  EXPECT_EQ(mem_cell_at(mem, 10, 40).attribute, 0x00);
}

// A data file built by the menu compiler from a source.
TEST_F(StartupRunTest, ACompiledMenuStarts) {
  // DATE_FORMAT holds the time separator, the date separator and the field order by letter.
  // HOUR_FLAG 12 asks for the 12-hour form.
  std::string source =
      "CURSOR_TXT = \"Arrows move\"\n"
      "THE_TITLE = \"Compiled Title\"\n"
      "VERSION = \"V %\"\n"
      "MENU_TITLE = \"Main\"\n"
      "HOUR_FLAG = 12\n"
      "DATE_FORMAT = \"-/ymd\"\n"
      "\"First entry\"\n"
      "\"The first entry.\"\n"
      "**\n"
      "echo one\n"
      "**\n";
  std::string output;
  // The compiled file takes the place of the one written in `SetUp`, so the checks below see the
  // compiler's header.
  ASSERT_EQ(compile_menu_source(source, &output), 0) << output;
  EXPECT_EQ(run_talvern(), MEM_RUN_STOPPED);
  EXPECT_STREQ(prog.settings.screen_title, "Compiled Title");
  EXPECT_FALSE(prog.settings.hour_form_24);
  EXPECT_EQ(prog.settings.time_separator, '-');
  // 21:05 in the 12-hour form, and 22 December 2026 with the year first.
  EXPECT_EQ(mem_row_bytes(mem, 1, 4, 18), " 9-05 pm 26/12/22 ");
  EXPECT_EQ(mem_row_bytes(mem, 1, 24, 14), "Compiled Title");
  EXPECT_EQ(mem_row_bytes(mem, 1, 52, 6), "V 6.31");
  EXPECT_EQ(prog.settings.file_units, static_cast<uint16_t>(read_file("TALVERN.DAT").size() / 128));
}

}  // namespace
