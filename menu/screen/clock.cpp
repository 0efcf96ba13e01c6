#include "menu/screen/clock.h"

int last_hour = 0;
int last_minute = 0;

void refresh_clock() {}
void read_time(int* hour, int* minute) { *hour = *minute = 0; }
void read_date(int* month, int* day, int* year) { *month = *day = *year = 0; }
void put_number(int) {}
void put_two_digits(int) {}
int ms_to_next_minute() { return 1000; }
void reset_clock_state() {}
