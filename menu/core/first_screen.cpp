#include "menu/core/first_screen.h"

void start_menu_screen() {
  for (;;) {
  }
}
void reset_first_screen_state() {}
