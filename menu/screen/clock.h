// The clock and date on the title row (row 2 from column 5, TITLE colour),
// redrawn only where they changed.
#pragma once

// The hour (0 to 23) and minute last drawn.
extern int last_hour;
extern int last_minute;

// Redraws what changed; current_attribute and the rest of the screen stay.
void refresh_clock();
// The local time.
void read_time(int* hour, int* minute);
// The local date; the year as years since 1900.
void read_date(int* month, int* day, int* year);
// A value below 10 as one digit, 10 to 99 as two (put_char).
void put_number(int value);
// A value 0 to 99 as exactly two digits.
void put_two_digits(int value);
// Milliseconds until the minute shown next changes (1 to 60000).
int ms_to_next_minute();

void reset_clock_state();
