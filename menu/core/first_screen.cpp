#include "menu/core/first_screen.h"

#include "common/data_format.h"
#include "menu/core/data_file.h"
#include "menu/core/startup.h"
#include "menu/navigation/menu_display.h"
#include "menu/navigation/navigation.h"
#include "menu/navigation/text_panes.h"
#include "menu/screen/clock.h"
#include "menu/screen/frame.h"
#include "menu/screen/keyboard.h"
#include "menu/screen/video.h"

using namespace datafile;

namespace {
constexpr int HIGHEST_START_NUMBER = 12;
}

void start_menu_screen() {
  // The two menus.
  main_menu = new_menu_record(MAIN_MENU_COLUMN);
  main_menu->title = main_title_text;
  submenu = new_menu_record(SUBMENU_COLUMN);

  // The five panes; the cursor movement line goes into its own.
  make_text_pane(&bottom_pane, BOTTOM_ROW, BOTTOM_COLUMN, BOTTOM_WIDTH, BOTTOM_LINES);
  make_text_pane(&prompt_pane, BOTTOM_ROW, BOTTOM_COLUMN, BOTTOM_WIDTH, BOTTOM_LINES);
  make_text_pane(&cursor_text_pane, BOTTOM_ROW, BOTTOM_COLUMN, BOTTOM_WIDTH, BOTTOM_LINES);
  make_text_pane(&description_pane, DESCRIPTION_ROW, DESCRIPTION_COLUMN, DESCRIPTION_WIDTH, 17);
  make_text_pane(&description_source, DESCRIPTION_ROW, DESCRIPTION_COLUMN, DESCRIPTION_WIDTH, 17);
  set_pane_text(&cursor_text_pane, cursor_text);

  // The cursor as the user had it is kept for the exit; hidden meanwhile.
  set_cursor_shape('s');
  set_cursor_shape('h');

  draw_frame();
  show_bottom_text(&cursor_text_pane);

  load_menu(main_menu);  // sets main_menu to the loaded record
  draw_menu(main_menu, MENU_STYLE_ACTIVE);

  // The first highlight (none in a menu without entries: its description
  // pane stays blank).
  current_attribute = attribute_set[HIGHLIGHT];
  current_index = 0;
  draw_entry(main_menu, 0);
  show_description(main_menu, 0);
  set_cursor(FIRST_ENTRY_ROW, MAIN_MENU_COLUMN);

  // One hour back, so that the first refresh draws the whole clock.
  read_time(&last_hour, &last_minute);
  last_hour -= 1;
  refresh_clock();

  current_level = 1;

  int n = start_number;
  if (n < 1 || n > HIGHEST_START_NUMBER || main_menu->count < n) n = 0;
  saved_main_index = static_cast<int16_t>(n);

  // Keys typed during start-up must not choose anything.
  while (poll_keyboard(1) == 1) take_key();

  if (n != 0) {
    entry_record* chosen = main_menu->entries[n - 1];
    bool opens_submenu = chosen && chosen->has_submenu && chosen->target_position != 0;
    if (chosen && !opens_submenu && n - 1 != 0) {
      // A command entry gets the bar before it is submitted: should the
      // submission be abandoned, the menu goes on with one bar, on the
      // entry that current_index names (not a second one left on entry 0).
      // So does a submenu entry whose submenu was never written, which
      // opens nothing.
      current_attribute = attribute_set[M1_TEXT];
      draw_entry(main_menu, 0);
      current_attribute = attribute_set[HIGHLIGHT];
      current_index = static_cast<int16_t>(n - 1);
      draw_entry(main_menu, current_index);
      show_description(main_menu, current_index);
    }
    current_index = static_cast<int16_t>(n - 1);
    select_entry(n - 1);
  }
  for (;;) navigate_once();
}

// The first screen keeps no state of its own: the menus, panes and
// navigation state it sets up are reset by their modules.
void reset_first_screen_state() {}
