// The clock and date on the title row: both hour forms, separators and date
// orders, the minimal redraws and the midnight redraw.
#include <string>

#include "menu/core/startup.h"
#include "menu/screen/clock.h"
#include "menu/screen/video.h"
#include "support/menu_fixture.h"
#include "support/menu_helpers.h"

using namespace datafile;
using namespace talvern;

namespace {

// The nine values all differ, so a check against COLOURS[TITLE] cannot pass with the attribute of
// some other role.
const uint8_t COLOURS[ATTRIBUTE_COUNT] = {0x13, 0x2E, 0x2F, 0x1F, 0x20, 0x10, 0x4E, 0x50, 0x6B};

class ClockTest : public MenuTest {
 protected:
  // Some tests call this again after reset_menu_program(), to put back the colours, separators and
  // field order that the expected strings count on. Order 0, 1, 2 means month, day, year.
  void SetUp() override {
    MenuTest::SetUp();
    use_colours(COLOURS);
    prog.settings.time_separator = ':';
    prog.settings.date_separator = '/';
    set_order(0, 1, 2);
  }
  static void set_order(uint8_t a, uint8_t b, uint8_t c) {
    prog.settings.date_order[0] = a;
    prog.settings.date_order[1] = b;
    prog.settings.date_order[2] = c;
  }
  // The first refresh, as the first screen starts the clock.
  static void start_clock() {
    // The current time goes into the last-shown fields and the hour is then put one off, because a
    // differing hour makes refresh_clock draw time and date in full. At midnight last_hour becomes
    // -1, which still differs from 0.
    read_time(&prog.screen, &prog.screen.last_hour, &prog.screen.last_minute);
    prog.screen.last_hour -= 1;
    refresh_clock(&prog.screen);
  }
  // Row 2 from column 5.
  static std::string shown(int count = 17) { return mem_row_bytes(mem, 1, 4, count); }
};

TEST_F(ClockTest, TheExampleInBothForms) {
  mem_set_date(mem, 1986, 7, 3);
  mem_set_time(mem, 9, 5);
  start_clock();
  EXPECT_EQ(shown(), " 9:05 am 7/3/86  ");
  EXPECT_EQ(mem_row_attributes(mem, 1, 4, 17), std::string(17, static_cast<char>(COLOURS[TITLE])));
  // Eight cells of time, one blank, six of date and two closing blanks make the 17.
  EXPECT_EQ(mem_changed_count(mem), 17);

  reset_menu_program();
  SetUp();
  prog.settings.hour_form_24 = true;
  mem_set_time(mem, 21, 5);
  start_clock();
  EXPECT_EQ(shown(15), "21:05  7/3/86  ");
  // The time takes five cells and two blanks follow it, so the date starts at 0-based column 4 + 7
  // = 11. In the 12-hour form it starts two cells further right.
  EXPECT_EQ(mem_cell_at(mem, 1, 11).character, '7') << "the 24-hour date starts at column 12";
}

// Hour 0 shows as 12 am and hour 12 as 12 pm; from 13 on, 12 is taken off, and a one-digit hour
// gets a leading blank. No reset is needed between rows, since start_clock forces a full draw.
TEST_F(ClockTest, HoursInTheTwelveHourForm) {
  struct row {
    int hour, minute;
    const char* time;
  } rows[] = {{0, 30, "12:30 am"}, {12, 0, "12:00 pm"}, {13, 7, " 1:07 pm"},
              {11, 59, "11:59 am"}, {23, 1, "11:01 pm"}, {10, 0, "10:00 am"}};
  for (const row& r : rows) {
    mem_set_time(mem, r.hour, r.minute);
    start_clock();
    EXPECT_EQ(shown(8), r.time) << r.hour << ":" << r.minute;
  }
}

// Midnight is 0 here, not 24 or 00. The eighth cell is the first character of the date, which pins
// the two blanks between them.
TEST_F(ClockTest, HoursInTheTwentyFourHourForm) {
  prog.settings.hour_form_24 = true;
  struct row {
    int hour, minute;
    const char* time;
  } rows[] = {{0, 30, " 0:30  7"}, {9, 5, " 9:05  7"}, {12, 0, "12:00  7"}, {23, 59, "23:59  7"}};
  for (const row& r : rows) {
    mem_set_time(mem, r.hour, r.minute);
    start_clock();
    EXPECT_EQ(shown(8), r.time) << r.hour;
  }
}

// Each order value names the field shown at that place: 0 month, 1 day, 2 year, so {2, 0, 1} turns
// 9 January 1999 into 99.1.9. The year is its last two digits without a leading zero: 2005 gives 5
// and 2000 gives 0.
TEST_F(ClockTest, SeparatorsOrdersAndYears) {
  struct row {
    uint8_t order[3];
    char time_sep, date_sep;
    int year, month, day;
    const char* date;
  } rows[] = {
      {{0, 1, 2}, ':', '/', 1986, 7, 3, "7/3/86  "},
      {{1, 0, 2}, '.', '-', 1986, 12, 25, "25-12-86  "},
      {{2, 0, 1}, 'h', '.', 1999, 1, 9, "99.1.9  "},
      {{0, 1, 2}, ':', '/', 2000, 5, 6, "5/6/0  "},
      {{0, 1, 2}, ':', '/', 2005, 5, 6, "5/6/5  "},
      {{1, 0, 2}, ':', '/', 2026, 10, 31, "31/10/26  "},
      {{3, 3, 3}, ':', '/', 1986, 7, 3, "7/3/86  "},  // no field named: month, day, year
  };
  for (const row& r : rows) {
    reset_menu_program();
    SetUp();
    set_order(r.order[0], r.order[1], r.order[2]);
    prog.settings.time_separator = static_cast<uint8_t>(r.time_sep);
    prog.settings.date_separator = static_cast<uint8_t>(r.date_sep);
    mem_set_date(mem, r.year, r.month, r.day);
    mem_set_time(mem, 14, 45);
    start_clock();
    std::string expected = std::string(" 2") + r.time_sep + "45 pm " + r.date;
    EXPECT_EQ(shown(static_cast<int>(expected.size())), expected) << r.date;
  }
}

TEST_F(ClockTest, ZeroSeparatorsShowAsBlankCells) {
  prog.settings.time_separator = 0;
  prog.settings.date_separator = 0;
  mem_set_time(mem, 9, 5);
  start_clock();
  // The length 8 keeps the zero byte from ending the string, and the literal is split because \005
  // would be read as a single octal escape.
  EXPECT_EQ(shown(8), std::string(" 9\0" "05 am", 8));
  EXPECT_EQ(mem_row_utf8(mem, 1, 6, 1), " ");
}

// With the time starting at 0-based column 4, the minute digits are cells 7 and 8. The last-shown
// fields must follow the redraw, or the next refresh would compare with an old time.
TEST_F(ClockTest, AMinuteChangeRewritesOnlyColumns8And9) {
  mem_set_time(mem, 9, 5);
  start_clock();
  mem_clear_changes(mem);
  refresh_clock(&prog.screen);
  EXPECT_EQ(mem_changed_count(mem), 0) << "no change, nothing written";
  mem_set_time(mem, 9, 6);
  refresh_clock(&prog.screen);
  EXPECT_EQ(mem_changed_count(mem), 2);
  EXPECT_TRUE(mem_changed(mem, 1, 7));
  EXPECT_TRUE(mem_changed(mem, 1, 8));
  EXPECT_EQ(shown(), " 9:06 am 7/3/86  ");
  EXPECT_EQ(prog.screen.last_minute, 6);
  EXPECT_EQ(prog.screen.last_hour, 9);
}

TEST_F(ClockTest, AnHourChangeRedrawsEverything) {
  mem_set_time(mem, 9, 59);
  start_clock();
  mem_clear_changes(mem);
  mem_set_time(mem, 10, 0);
  refresh_clock(&prog.screen);
  // The date is the same as before, yet its cells count too: the counter records cells written,
  // not cells whose content differs.
  EXPECT_EQ(mem_changed_count(mem), 17);
  EXPECT_EQ(shown(), "10:00 am 7/3/86  ");
}

TEST_F(ClockTest, MidnightRedrawsTheDateAndWipesTheLongerOne) {
  mem_set_date(mem, 1986, 12, 31);
  mem_set_time(mem, 23, 59);
  start_clock();
  EXPECT_EQ(shown(19), "11:59 pm 12/31/86  ");
  mem_set_date(mem, 1987, 1, 1);
  mem_set_time(mem, 0, 0);
  refresh_clock(&prog.screen);
  // The new date is two characters shorter than 12/31/86, and the two blanks written after it
  // cover the old last digits. The final two blanks seen here remain from the first draw.
  EXPECT_EQ(shown(19), "12:00 am 1/1/87    ");
}

// The clock draws in the title attribute without leaving it behind, so text written after a
// refresh keeps the colour chosen before it.
TEST_F(ClockTest, KeepsTheCurrentAttribute) {
  prog.screen.current_attribute = 0x5A;
  mem_set_time(mem, 9, 5);
  start_clock();
  EXPECT_EQ(prog.screen.current_attribute, 0x5A);
  EXPECT_EQ(mem_cell_at(mem, 1, 4).attribute, COLOURS[TITLE]);
}

TEST_F(ClockTest, TimeAndDateReaders) {
  mem_set_date(mem, 2026, 12, 22);
  mem_set_time(mem, 17, 42, 30);
  int hour, minute, month, day, year;
  read_time(&prog.screen, &hour, &minute);
  read_date(&prog.screen, &month, &day, &year);
  EXPECT_EQ(hour, 17);
  EXPECT_EQ(minute, 42);
  EXPECT_EQ(month, 12);
  EXPECT_EQ(day, 22);
  // Years count from 1900, so 2026 reads as 126.
  EXPECT_EQ(year, 126);
  EXPECT_EQ(ms_to_next_minute(&prog.screen), 30000);
  mem_set_time(mem, 17, 42, 0);
  // On the exact minute the wait is a full 60 seconds, not zero; otherwise it is (60 - seconds) *
  // 1000.
  EXPECT_EQ(ms_to_next_minute(&prog.screen), 60000);
  mem_set_time(mem, 17, 42, 59);
  EXPECT_EQ(ms_to_next_minute(&prog.screen), 1000);
}

// put_number writes no padding, while put_two_digits adds a leading zero: 0, 7, 10, 99 give
// 071099, then 0, 5, 42 give 000542. Each call goes on where the last one ended. The cursor is set
// with 1-based numbers and the row read back with 0-based ones.
TEST_F(ClockTest, NumberWriters) {
  set_cursor(&prog.screen, 10, 1);
  put_number(&prog.screen, 0, prog.screen.current_attribute);
  put_number(&prog.screen, 7, prog.screen.current_attribute);
  put_number(&prog.screen, 10, prog.screen.current_attribute);
  put_number(&prog.screen, 99, prog.screen.current_attribute);
  put_two_digits(&prog.screen, 0, prog.screen.current_attribute);
  put_two_digits(&prog.screen, 5, prog.screen.current_attribute);
  put_two_digits(&prog.screen, 42, prog.screen.current_attribute);
  EXPECT_EQ(mem_row_bytes(mem, 9, 0, 14),
            "0710990005"
            "42"
            "  ");
}

}  // namespace
