#include "menu/navigation/navigation.h"

int16_t current_index;
int16_t saved_main_index;

void navigate_once() {}
void select_entry(int) {}
void reset_navigation_state() {}
