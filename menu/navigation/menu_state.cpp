/*
 * Sets the menu layer's state to its start values and tears it down again; teardown ends in the
 * same initialisation, so both leave equal states apart from the hooks.
 */
#include "menu/navigation/menu_state.h"

#include <cstring>

#include "platform/platform.h"

namespace talvern {

void init_menu_state(menu_state* menus, menu_settings* settings, data_reader* data,
                     screen_context* screen) {
  // Drops every pointer without freeing it, so a state in use must go through release_menu_state
  // instead.
  std::memset(menus, 0, sizeof *menus);
  menus->settings = settings;
  menus->data = data;
  menus->screen = screen;
  menus->current_level = 1;
  menus->idle_phase = PHASE_DRAWING;
  // The row that blanks a description line: as wide as the pane.
  std::memset(menus->blank_line, ' ', datafile::DESCRIPTION_WIDTH);
  menus->blank_line[datafile::DESCRIPTION_WIDTH] = '\0';
}

void release_text_panes(menu_state* menus) {
  text_pane* panes[] = {&menus->cursor_text_pane, &menus->bottom_pane, &menus->prompt_pane,
                        &menus->description_source, &menus->description_pane};
  for (text_pane* pane : panes) {
    dos_free(machine_of(menus), pane->text);
    // Clears the position and width too, not just the freed text pointer.
    std::memset(pane, 0, sizeof *pane);
  }
  // Slots can point into the description_pane text freed above.
  for (const char*& slot : menus->line_slots) slot = nullptr;
  menus->next_slot = 0;
  menus->bottom_reach = 0;
}

void release_menu_state(menu_state* menus) {
  // The panes hold texts of the data file: release them first.
  release_text_panes(menus);
  // Texts go first, while the menu records passed here still exist.
  release_entry_texts(menus->data, menus->main_menu);
  release_entry_texts(menus->data, menus->submenu);
  free_menu_record(menus->data, menus->main_menu);
  free_menu_record(menus->data, menus->submenu);
  // The zeroing in init_menu_state would lose the hooks.
  menu_hooks hooks = menus->hooks;
  init_menu_state(menus, menus->settings, menus->data, menus->screen);
  menus->hooks = hooks;
}

}  // namespace talvern
