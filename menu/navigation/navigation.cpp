#include "menu/navigation/navigation.h"

#include "common/data_format.h"
#include "menu/core/data_file.h"
#include "menu/core/startup.h"
#include "menu/navigation/menu_display.h"
#include "menu/navigation/text_panes.h"
#include "menu/screen/keyboard.h"
#include "menu/screen/video.h"
#include "menu/submit/submit.h"
#include "platform/platform.h"

using namespace datafile;

int16_t current_index = 0;
int16_t saved_main_index = 0;

namespace {

// Key codes after translation.
constexpr int KEY_ESCAPE = 27;
constexpr int KEY_ENTER = 13;
constexpr int KEY_CTRL_D = 4;
constexpr int KEY_CTRL_E = 5;
constexpr int KEY_CTRL_X = 24;
constexpr int KEY_CTRL_S = 19;

menu_record* active_menu() { return current_level == 2 ? submenu : main_menu; }

bool has_entry(const menu_record* menu, int index) {
  return menu && index >= 0 && index < menu->count && menu->entries[index];
}

int fold(int character) {
  return character >= 'a' && character <= 'z' ? character - 'a' + 'A' : character;
}

// The bar on current_index, its description scheduled, the cursor on the bar.
void show_highlight(menu_record* menu) {
  current_attribute = attribute_set[HIGHLIGHT];
  draw_entry(menu, current_index);
  show_description(menu, current_index);
  set_cursor(current_index + FIRST_ENTRY_ROW, menu->column + 1);
}

void move_to(menu_record* menu, int index) {
  current_attribute = attribute_set[M1_TEXT];
  draw_entry(menu, current_index);
  current_index = static_cast<int16_t>(index);
  show_highlight(menu);
}

void move_up(menu_record* menu) {
  if (!has_entry(menu, current_index - 1)) return;
  move_to(menu, current_index - 1);
}

void move_down(menu_record* menu) {
  if (!menu || current_index >= menu->count - 1 || !has_entry(menu, current_index + 1)) return;
  move_to(menu, current_index + 1);
}

// The next entry after the highlighted one, wrapping, whose name starts
// with the key; never the highlighted entry itself.
void search(menu_record* menu, int key) {
  if (!menu || menu->count <= 0) return;
  int i = current_index + 1;
  // At most one look at every entry, so that the search ends even if the
  // highlighted index lay outside the menu.
  for (int looked = 0; looked < menu->count; ++looked) {
    if (i >= menu->count || !menu->entries[i]) i = 0;
    if (i == current_index) return;
    const char* name = menu->entries[i]->name;
    int first = name ? static_cast<uint8_t>(name[0]) : 0;
    if (first != 0 && fold(key) == fold(first)) {
      move_to(menu, i);
      return;
    }
    ++i;
  }
}

void close_submenu() {
  if (current_level != 2) return;
  close_submenu_effect();
  release_submenu_texts();
  current_level = 1;
  draw_menu(main_menu, MENU_STYLE_ACTIVE);
  current_attribute = attribute_set[HIGHLIGHT];
  current_index = saved_main_index;
  draw_entry(main_menu, current_index);
  show_description(main_menu, current_index);
  set_cursor(current_index + FIRST_ENTRY_ROW, main_menu->column + 1);
  saved_main_index = 0;
}

}  // namespace

void navigate_once() {
  while (poll_keyboard(1) != 1) {
  }
  int key = take_key();
  if (key == KEY_ESCAPE) {
    restore_screen();
    dos_exit(1);
  }
  menu_record* menu = active_menu();
  switch (key) {
    case KEY_ENTER:
    case KEY_RIGHT:
    case KEY_CTRL_D: select_entry(current_index); break;
    case KEY_UP:
    case KEY_CTRL_E: move_up(menu); break;
    case KEY_DOWN:
    case KEY_CTRL_X: move_down(menu); break;
    case KEY_LEFT:
    case KEY_CTRL_S: close_submenu(); break;
    default: search(menu, key); break;
  }
}

void select_entry(int index) {
  menu_record* menu = active_menu();
  // An empty menu, or an index it does not have: nothing to choose.
  if (!has_entry(menu, index)) return;
  entry_record* entry = menu->entries[index];
  if (!entry->has_submenu) {
    submit_entry(entry);
    // Back here only when the submission was abandoned.
    set_cursor_shape('h');
    show_bottom_text(&cursor_text_pane);
    draw_entry(menu, current_index);
    return;
  }
  // Menus nest two deep: a submenu entry inside a submenu opens nothing,
  // and neither does one whose submenu was never written (position 0).
  if (current_level != 1 || entry->target_position == 0) return;
  saved_main_index = current_index;
  draw_menu(main_menu, MENU_STYLE_INACTIVE);
  open_submenu_effect();
  current_level = 2;
  seek_data(menu_data_file, entry->target_position);
  load_menu(submenu);  // sets submenu to the new record
  submenu->title = main_menu->entries[index]->name;
  draw_menu(submenu, MENU_STYLE_ACTIVE);
  current_index = 0;
  current_attribute = attribute_set[HIGHLIGHT];
  draw_entry(submenu, 0);
  show_description(submenu, 0);
}

void reset_navigation_state() {
  current_index = 0;
  saved_main_index = 0;
}
