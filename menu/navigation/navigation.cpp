#include "menu/navigation/navigation.h"

#include "common/ascii.h"
#include "common/data_format.h"
#include "menu/navigation/menu_display.h"
#include "menu/navigation/text_panes.h"
#include "menu/screen/keyboard.h"
#include "menu/screen/video.h"
#include "platform/files.h"
#include "platform/platform.h"

namespace talvern {

using namespace datafile;

namespace {

// Leaving with Escape ends the program with exit code 1, as a failure does.
// A program that starts the menu and must tell the two apart (talvern-run)
// names a file in this variable: the menu makes it, empty, on Escape.
constexpr const char ESCAPE_NOTE_VARIABLE[] = "TALVERN_ESCAPE_NOTE";

void note_escape(const menu_state* menus) {
  const char* name = dos_getenv(machine_of(menus), ESCAPE_NOTE_VARIABLE);
  if (name == nullptr || name[0] == 0) return;
  int handle = file_create_new(name);
  if (handle >= 0) file_close(handle);
}

// The bar on current_index, its description scheduled, the cursor on the bar.
void show_highlight(menu_state* menus, menu_record* menu) {
  menus->screen->current_attribute = menus->settings->attribute_set[HIGHLIGHT];
  draw_entry(menus, menu, menus->current_index);
  show_description(menus, menu, menus->current_index);
  set_cursor(menus->screen, menus->current_index + FIRST_ENTRY_ROW, menu->column + 1);
}

void move_to(menu_state* menus, menu_record* menu, int index) {
  menus->screen->current_attribute = menus->settings->attribute_set[M1_TEXT];
  draw_entry(menus, menu, menus->current_index);
  menus->current_index = static_cast<int16_t>(index);
  show_highlight(menus, menu);
}

void move_up(menu_state* menus, menu_record* menu) {
  if (!has_entry(menu, menus->current_index - 1)) return;
  move_to(menus, menu, menus->current_index - 1);
}

void move_down(menu_state* menus, menu_record* menu) {
  if (!has_entry(menu, menus->current_index + 1)) return;
  move_to(menus, menu, menus->current_index + 1);
}

// The next entry after the highlighted one, wrapping, whose name starts
// with the key; never the highlighted entry itself. A key of code 128 or
// above is a negative number and starts no name.
void search(menu_state* menus, menu_record* menu, menu_key key) {
  if (!menu || menu->count <= 0) return;
  int current_index = menus->current_index;
  int i = current_index + 1;
  // At most one look at every entry, so that the search ends even if the
  // highlighted index lay outside the menu.
  for (int looked = 0; looked < menu->count; ++looked) {
    if (i >= menu->count || !menu->entries[i]) i = 0;
    if (i == current_index) return;
    const char* name = menu->entries[i]->name;
    int first = name ? static_cast<uint8_t>(name[0]) : 0;
    if (first != 0 && ascii::to_upper(key) == ascii::to_upper(first)) {
      move_to(menus, menu, i);
      return;
    }
    ++i;
  }
}

void close_submenu(menu_state* menus) {
  if (menus->current_level != 2) return;
  close_submenu_effect(menus);
  release_submenu_texts(menus);
  menus->current_level = 1;
  menu_record* main_menu = menus->main_menu;
  draw_menu(menus, main_menu, MENU_STYLE_ACTIVE);
  menus->screen->current_attribute = menus->settings->attribute_set[HIGHLIGHT];
  menus->current_index = menus->saved_main_index;
  draw_entry(menus, main_menu, menus->current_index);
  show_description(menus, main_menu, menus->current_index);
  set_cursor(menus->screen, menus->current_index + FIRST_ENTRY_ROW, main_menu->column + 1);
  menus->saved_main_index = 0;
}

}  // namespace

void navigate_once(menu_state* menus) {
  screen_context* screen = menus->screen;
  while (poll_keyboard(screen, 1) != 1) {
  }
  menu_key key = take_key(screen);
  if (key == MENU_KEY_ESCAPE) {
    restore_screen(screen);
    note_escape(menus);
    dos_exit(machine_of(menus), 1);
  }
  menu_record* menu = active_menu(menus);
  switch (key) {
    case MENU_KEY_ENTER:
    case MENU_KEY_RIGHT:
    case MENU_KEY_CTRL_D: select_entry(menus, menus->current_index); break;
    case MENU_KEY_UP:
    case MENU_KEY_CTRL_E: move_up(menus, menu); break;
    case MENU_KEY_DOWN:
    case MENU_KEY_CTRL_X: move_down(menus, menu); break;
    case MENU_KEY_BACK:
    case MENU_KEY_CTRL_S: close_submenu(menus); break;
    default: search(menus, menu, key); break;
  }
}

void select_entry(menu_state* menus, int index) {
  menu_record* menu = active_menu(menus);
  // An empty menu, or an index it does not have: nothing to choose.
  if (!has_entry(menu, index)) return;
  entry_record* entry = menu->entries[index];
  if (!entry->has_submenu) {
    if (menus->hooks.submit_entry) menus->hooks.submit_entry(menus->hooks.context, entry);
    // Back here only when the submission was abandoned.
    set_cursor_shape(menus->screen, 'h');
    show_bottom_text(menus, &menus->cursor_text_pane);
    draw_entry(menus, menu, menus->current_index);
    return;
  }
  // Menus nest two deep: a submenu entry inside a submenu opens nothing,
  // and neither does one whose submenu was never written (position 0).
  if (menus->current_level != 1 || entry->target_position == 0) return;
  menus->saved_main_index = menus->current_index;
  draw_menu(menus, menus->main_menu, MENU_STYLE_INACTIVE);
  open_submenu_effect(menus);
  menus->current_level = 2;
  seek_data(menus->data->file, entry->target_position);
  load_menu(menus->data, &menus->submenu);
  menus->submenu->title = menus->main_menu->entries[index]->name;
  draw_menu(menus, menus->submenu, MENU_STYLE_ACTIVE);
  menus->current_index = 0;
  menus->screen->current_attribute = menus->settings->attribute_set[HIGHLIGHT];
  draw_entry(menus, menus->submenu, 0);
  show_description(menus, menus->submenu, 0);
}

}  // namespace talvern
