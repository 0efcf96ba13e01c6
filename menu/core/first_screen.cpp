#include "menu/core/first_screen.h"

#include "common/data_format.h"
#include "menu/navigation/menu_display.h"
#include "menu/navigation/navigation.h"
#include "menu/navigation/text_panes.h"
#include "menu/screen/clock.h"
#include "menu/screen/frame.h"
#include "menu/screen/keyboard.h"
#include "menu/screen/video.h"

namespace talvern {

using namespace datafile;

void make_menus_and_panes(program* prog) {
  const menu_settings* settings = &prog->settings;
  data_reader* data = &prog->data;
  menu_state* menus = &prog->menus;

  // The two menus.
  menus->main_menu = new_menu_record(data, MAIN_MENU_COLUMN);
  menus->main_menu->title = settings->main_title_text;
  menus->submenu = new_menu_record(data, SUBMENU_COLUMN);

  // The five panes; the cursor movement line goes into its own.
  make_text_pane(menus, &menus->bottom_pane, BOTTOM_ROW, BOTTOM_COLUMN, BOTTOM_WIDTH, BOTTOM_LINES);
  make_text_pane(menus, &menus->prompt_pane, BOTTOM_ROW, BOTTOM_COLUMN, BOTTOM_WIDTH, BOTTOM_LINES);
  make_text_pane(menus, &menus->cursor_text_pane, BOTTOM_ROW, BOTTOM_COLUMN, BOTTOM_WIDTH,
                 BOTTOM_LINES);
  make_text_pane(menus, &menus->description_pane, DESCRIPTION_ROW, DESCRIPTION_COLUMN,
                 DESCRIPTION_WIDTH, 17);
  make_text_pane(menus, &menus->description_source, DESCRIPTION_ROW, DESCRIPTION_COLUMN,
                 DESCRIPTION_WIDTH, 17);
  set_pane_text(menus, &menus->cursor_text_pane, settings->cursor_text);
}

// The whole screen of the main menu: frame, help pane, the menu with the
// bar on its first entry, the clock.
void draw_main_screen(program* prog) {
  const uint8_t* attribute_set = prog->settings.attribute_set;
  data_reader* data = &prog->data;
  screen_context* screen = &prog->screen;
  menu_state* menus = &prog->menus;

  draw_frame(screen);
  show_bottom_text(menus, &menus->cursor_text_pane);

  menu_record* main_menu = load_menu(data, &menus->main_menu);
  draw_menu(menus, main_menu, MENU_STYLE_ACTIVE);

  // The first highlight (none in a menu without entries: its description
  // pane stays blank).
  screen->current_attribute = attribute_set[HIGHLIGHT];
  menus->current_index = 0;
  draw_entry(menus, main_menu, 0);
  show_description(menus, main_menu, 0);
  set_cursor(screen, FIRST_ENTRY_ROW, MAIN_MENU_COLUMN);

  // One hour back, so that the first refresh draws the whole clock.
  read_time(screen, &screen->last_hour, &screen->last_minute);
  screen->last_hour -= 1;
  refresh_clock(screen);

  menus->current_level = 1;
}

void start_menu_screen(program* prog) {
  const menu_settings* settings = &prog->settings;
  const uint8_t* attribute_set = settings->attribute_set;
  screen_context* screen = &prog->screen;
  menu_state* menus = &prog->menus;

  make_menus_and_panes(prog);

  // The cursor as the user had it is kept for the exit; hidden meanwhile.
  set_cursor_shape(screen, cursor_step::record);
  show_menu_cursor(menus);
  // Mouse reports, unless the user asked for none.
  platform_set_mouse(machine_of(prog), !settings->no_mouse);

  draw_main_screen(prog);
  menu_record* main_menu = menus->main_menu;

  int n = settings->start_number;
  if (n < 1 || n > HIGHEST_START_NUMBER || main_menu->count < n) n = 0;
  menus->saved_main_index = static_cast<int16_t>(n);

  // Keys typed during start-up must not choose anything.
  while (poll_keyboard(screen, 1) == 1) take_key(screen);

  if (n != 0) {
    entry_record* chosen = main_menu->entries[n - 1];
    bool opens_submenu = chosen && chosen->has_submenu && chosen->target_position != 0;
    if (chosen && !opens_submenu && n - 1 != 0) {
      // A command entry gets the bar before it is submitted: should the
      // submission be abandoned, the menu goes on with one bar, on the
      // entry that current_index names (not a second one left on entry 0).
      // So does a submenu entry whose submenu was never written, which
      // opens nothing.
      screen->current_attribute = attribute_set[M1_TEXT];
      draw_entry(menus, main_menu, 0);
      screen->current_attribute = attribute_set[HIGHLIGHT];
      menus->current_index = static_cast<int16_t>(n - 1);
      draw_entry(menus, main_menu, menus->current_index);
      show_description(menus, main_menu, menus->current_index);
    }
    menus->current_index = static_cast<int16_t>(n - 1);
    select_entry(menus, n - 1);
  }
  for (;;) navigate_once(menus);
}

}  // namespace talvern
