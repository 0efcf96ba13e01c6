/*
 * Resets the modules one by one through their own functions, from submission and navigation
 * through the data file to the screen; no record is passed.
 */
#include "menu/core/program_state.h"

#include "menu/core/data_file.h"
#include "menu/core/first_screen.h"
#include "menu/core/startup.h"
#include "menu/navigation/menu_display.h"
#include "menu/navigation/navigation.h"
#include "menu/navigation/text_panes.h"
#include "menu/screen/clock.h"
#include "menu/screen/frame.h"
#include "menu/screen/keyboard.h"
#include "menu/screen/video.h"
#include "menu/submit/prompt.h"
#include "menu/submit/submit.h"

void reset_menu_program_state() {
  // The panes and menus hold texts of the data file: release them first.
  reset_prompt_state();
  reset_submit_state();
  reset_navigation_state();
  reset_menu_display_state();
  reset_text_pane_state();
  reset_first_screen_state();
  reset_data_file_state();
  reset_startup_state();
  // The four menu/screen modules come last, after the layers that build on them.
  reset_clock_state();
  reset_keyboard_state();
  reset_frame_state();
  reset_video_state();
}
