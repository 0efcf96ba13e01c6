// The clock and date on the title row (row 2 from column 5, TITLE colour),
// redrawn only where they changed.
#pragma once

#include <cstdint>

#include "menu/screen/screen.h"

namespace talvern {

// Redraws what changed (the hour and minute last drawn are last_hour and
// last_minute of the context); current_attribute and the rest of the
// screen stay.
void refresh_clock(screen_context* screen);
// The local time.
void read_time(const screen_context* screen, int* hour, int* minute);
// The local date; the year as years since 1900.
void read_date(const screen_context* screen, int* month, int* day, int* year);
// A value below 10 as one digit, 10 to 99 as two (put_char in the attribute
// given).
void put_number(const screen_context* screen, int value, uint8_t attribute);
// A value 0 to 99 as exactly two digits.
void put_two_digits(const screen_context* screen, int value, uint8_t attribute);
// Milliseconds until the minute shown next changes (1 to 60000).
int ms_to_next_minute(const screen_context* screen);

}  // namespace talvern
