#include "menu/navigation/navigation.h"

#include <cstring>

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
  leave_submenu(menus);
  menu_record* main_menu = menus->main_menu;
  draw_menu(menus, main_menu, MENU_STYLE_ACTIVE);
  menus->screen->current_attribute = menus->settings->attribute_set[HIGHLIGHT];
  draw_entry(menus, main_menu, menus->current_index);
  show_description(menus, main_menu, menus->current_index);
  set_cursor(menus->screen, menus->current_index + FIRST_ENTRY_ROW, main_menu->column + 1);
}

// The entry of the menu's box whose bar holds the cell (1-based), or -1.
int entry_at(const menu_record* menu, int row, int column) {
  if (!menu) return -1;
  int index = row - FIRST_ENTRY_ROW;
  if (!has_entry(menu, index)) return -1;
  if (column < menu->column + 1 || column > menu->column + 21) return -1;
  return index;
}

// Moves the bar to the entry clicked (unless it is there) and chooses the
// entry when `choose`.
void click_entry(menu_state* menus, menu_record* menu, int index, bool choose) {
  if (index != menus->current_index) move_to(menus, menu, index);
  if (choose) select_entry(menus, index);
}

// A click on an entry moves the bar there, a click on the highlighted
// entry (or a double click) chooses it; a click on the main menu while a
// submenu is open closes the submenu first; the wheel moves the bar. A
// click anywhere else does nothing.
void act_on_mouse(menu_state* menus, const mouse_report& report) {
  int row = report.row + 1, column = report.column + 1;
  if (report.action == mouse_action::wheel_up) {
    move_up(menus, active_menu(menus));
    return;
  }
  if (report.action == mouse_action::wheel_down) {
    move_down(menus, active_menu(menus));
    return;
  }
  bool twice = report.action == mouse_action::double_press;
  if (report.action != mouse_action::press && !twice) return;
  if (menus->current_level == 2 && entry_at(menus->submenu, row, column) < 0) {
    int main_index = entry_at(menus->main_menu, row, column);
    if (main_index < 0) return;
    close_submenu(menus);
    click_entry(menus, menus->main_menu, main_index, twice);
    return;
  }
  menu_record* menu = active_menu(menus);
  int index = entry_at(menu, row, column);
  if (index < 0) return;
  click_entry(menus, menu, index, twice || index == menus->current_index);
}

// Escape: whether the menu ends. As a login shell's menu it asks first in
// the bottom pane; any answer but y puts the pane and the cursor back as
// they were and the menu goes on.
bool leaving_confirmed(menu_state* menus) {
  if (!menus->settings->asks_before_leaving) return true;
  screen_context* screen = menus->screen;
  char question[sizeof LEAVE_QUESTION + 1] = "\n";
  std::strcat(question, LEAVE_QUESTION);
  set_pane_text(menus, &menus->prompt_pane, question);
  show_bottom_text(menus, &menus->prompt_pane);
  if (is_leave_answer_yes(wait_for_key(screen))) return true;
  show_bottom_text(menus, &menus->cursor_text_pane);
  show_menu_cursor(menus);
  return false;
}

}  // namespace

bool is_leave_answer_yes(menu_key key) { return key == 'y' || key == 'Y'; }

void note_escape(const menu_state* menus) {
  // The launcher's descriptor, when it hands one over: one byte, and no
  // file is named.
  const char* handed = menus->settings->escape_handle;
  if (handed != nullptr) {
    int handle = file_inherited(handed, false);
    if (handle >= 0) {
      file_write(handle, "\n", 1);
      file_close(handle);
    }
    return;
  }
  const char* name = menus->settings->escape_note;
  if (name == nullptr || name[0] == 0) return;
  output_file out;
  if (output_open(name, out) == output_kind::opened) output_commit(out);
}

bool opens_submenu(const menu_state* menus, int index) {
  const menu_record* menu = active_menu(menus);
  if (!has_entry(menu, index)) return false;
  const entry_record* entry = menu->entries[index];
  return entry->has_submenu && menus->current_level == 1 && entry->target_position != 0;
}

void enter_submenu(menu_state* menus, int index) {
  const entry_record* entry = menus->main_menu->entries[index];
  menus->saved_main_index = menus->current_index;
  menus->current_level = 2;
  seek_data(menus->data->file, entry->target_position);
  load_menu(menus->data, &menus->submenu);
  menus->submenu->title = entry->name;
  menus->current_index = 0;
}

void leave_submenu(menu_state* menus) {
  release_submenu_texts(menus);
  menus->current_level = 1;
  menus->current_index = menus->saved_main_index;
  menus->saved_main_index = 0;
}

void move_bar(menu_state* menus, int index) { move_to(menus, active_menu(menus), index); }

void open_submenu_at_once(menu_state* menus, int index) {
  menus->animation_held = true;
  select_entry(menus, index);
  menus->animation_held = false;
}

void show_menu_cursor(menu_state* menus) {
  if (!menus->settings->cursor_on_bar) {
    set_cursor_shape(menus->screen, cursor_step::hide);
    return;
  }
  show_text_cursor(menus->screen, menus->settings->monochrome);
}

void navigate_once(menu_state* menus) {
  screen_context* screen = menus->screen;
  {
    // The cursor waits on the bar, shown there with cursor_on_bar; hidden
    // it stands there too, where a terminal cannot hide it. The bar's first
    // cell is a blank; the entry's name starts after it.
    const menu_record* menu = active_menu(menus);
    screen->rest_row = menus->current_index + FIRST_ENTRY_ROW;
    screen->rest_column = (menu ? menu->column : MAIN_MENU_COLUMN) + 2;
  }
  while (poll_keyboard(screen, 1) != 1) {
    // The data file replaced while the menu waited: the new menu stands.
    if (menus->hooks.reload_data && menus->hooks.reload_data(menus->hooks.reload_context)) return;
  }
  menu_key key = take_key(screen);
  if (key == MENU_KEY_NONE && screen->mouse_taken) {
    act_on_mouse(menus, screen->mouse);
    return;
  }
  if (key == MENU_KEY_ESCAPE) {
    if (!leaving_confirmed(menus)) return;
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
    show_menu_cursor(menus);
    show_bottom_text(menus, &menus->cursor_text_pane);
    draw_entry(menus, menu, menus->current_index);
    return;
  }
  // Menus nest two deep: a submenu entry inside a submenu opens nothing,
  // and neither does one whose submenu was never written (position 0).
  if (!opens_submenu(menus, index)) return;
  draw_menu(menus, menus->main_menu, MENU_STYLE_INACTIVE);
  open_submenu_effect(menus);
  enter_submenu(menus, index);
  draw_menu(menus, menus->submenu, MENU_STYLE_ACTIVE);
  menus->screen->current_attribute = menus->settings->attribute_set[HIGHLIGHT];
  draw_entry(menus, menus->submenu, 0);
  show_description(menus, menus->submenu, 0);
}

}  // namespace talvern
