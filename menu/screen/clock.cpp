#include "menu/screen/clock.h"

#include "common/data_format.h"
#include "menu/screen/video.h"
#include "platform/platform.h"

namespace talvern {

using namespace datafile;

namespace {

constexpr int CLOCK_ROW = 2;
constexpr int CLOCK_COLUMN = 5;
constexpr int MINUTE_COLUMN = 8;
// The separators come from the data file: written as characters, never as
// moves, and never past the clock's place before the screen title.
constexpr int CLOCK_LAST_COLUMN = 24;

int digit(int value) { return '0' + value % 10; }

// The value of a date field: 0 month, 1 day, 2 year (two digits).
int date_field(int field, int month, int day, int year) {
  switch (field) {
    case DATE_FIELD_MONTH: return month;
    case DATE_FIELD_DAY: return day;
    default: return ((year % 100) + 100) % 100;
  }
}

}  // namespace

void read_time(const screen_context* screen, int* hour, int* minute) {
  dos_time now = dos_get_time(machine_of(screen));
  *hour = now.hour;
  *minute = now.minute;
}

void read_date(const screen_context* screen, int* month, int* day, int* year) {
  dos_date today = dos_get_date(machine_of(screen));
  *month = today.month;
  *day = today.day;
  *year = today.year - 1900;
}

void put_number(const screen_context* screen, int value, uint8_t attribute) {
  if (value < 0) value = 0;
  if (value >= 10) put_char(screen, digit(value / 10), attribute);
  put_char(screen, digit(value), attribute);
}

void put_two_digits(const screen_context* screen, int value, uint8_t attribute) {
  if (value < 0) value = 0;
  put_char(screen, digit(value / 10), attribute);
  put_char(screen, digit(value), attribute);
}

void refresh_clock(screen_context* screen) {
  const menu_settings* settings = screen->settings;
  bool hour_form_24 = settings->hour_form_24;
  const uint8_t* date_order = settings->date_order;
  int& last_hour = screen->last_hour;
  int& last_minute = screen->last_minute;
  // The clock has its own colour; the pen of the drawing it interrupts
  // stays as it is.
  uint8_t pen = settings->attribute_set[TITLE];
  int hour, minute, month, day, year;
  read_time(screen, &hour, &minute);
  read_date(screen, &month, &day, &year);
  if (hour != last_hour) {
    set_cursor(screen, CLOCK_ROW, CLOCK_COLUMN);
    last_hour = hour;
    int shown = hour;
    if (!hour_form_24) {
      if (hour > 12)
        shown = hour - 12;
      else if (hour == 0)
        shown = 12;
    }
    if (shown >= 10) {
      put_two_digits(screen, shown, pen);
    } else {
      put_char(screen, ' ', pen);
      put_char(screen, digit(shown), pen);
    }
    put_text_char(screen, settings->time_separator, CLOCK_LAST_COLUMN, pen);
    last_minute = minute;
    put_two_digits(screen, minute, pen);
    put_char(screen, ' ', pen);
    if (!hour_form_24) {
      put_char(screen, hour > 11 ? 'p' : 'a', pen);
      put_char(screen, 'm', pen);
    }
    put_char(screen, ' ', pen);
    // Only the three date fields are ever shown: an order naming anything
    // else is taken as month, day, year.
    uint8_t order[3] = {date_order[0], date_order[1], date_order[2]};
    if (order[0] > DATE_FIELD_YEAR || order[1] > DATE_FIELD_YEAR || order[2] > DATE_FIELD_YEAR) {
      order[0] = DATE_FIELD_MONTH;
      order[1] = DATE_FIELD_DAY;
      order[2] = DATE_FIELD_YEAR;
    }
    put_number(screen, date_field(order[0], month, day, year), pen);
    put_text_char(screen, settings->date_separator, CLOCK_LAST_COLUMN, pen);
    put_number(screen, date_field(order[1], month, day, year), pen);
    put_text_char(screen, settings->date_separator, CLOCK_LAST_COLUMN, pen);
    put_number(screen, date_field(order[2], month, day, year), pen);
    put_char(screen, ' ', pen);
    put_char(screen, ' ', pen);
  } else if (minute != last_minute) {
    set_cursor(screen, CLOCK_ROW, MINUTE_COLUMN);
    last_minute = minute;
    put_two_digits(screen, minute, pen);
  }
}

int ms_to_next_minute(const screen_context* screen) {
  dos_time now = dos_get_time(machine_of(screen));
  int ms = (59 - now.second) * 1000 + (100 - now.hundredths) * 10;
  if (ms < 1) ms = 1;
  if (ms > 60000) ms = 60000;
  return ms;
}

}  // namespace talvern
