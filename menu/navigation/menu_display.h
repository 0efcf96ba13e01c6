// The menu boxes in the menu area: the main menu from column 3 and, while
// one is open, a submenu from column 29. Drawing whole menus, redrawing
// single entries for the highlight bar, the arrow animations between a
// main-menu entry and its submenu, and releasing a closed submenu's texts.
#pragma once

#include "menu/navigation/menu_state.h"

namespace talvern {

constexpr int MENU_STYLE_ACTIVE = 1;    // M1- colours
constexpr int MENU_STYLE_INACTIVE = 2;  // M2- colours
constexpr int MAIN_MENU_COLUMN = 3;
constexpr int SUBMENU_COLUMN = 29;
constexpr int MENU_BOX_WIDTH = 23;
constexpr int FIRST_ENTRY_ROW = 7;

// Draws the whole box of the menu in the style; with no menu (null) clears
// the submenu area below its title row.
void draw_menu(menu_state* menus, menu_record* menu, int style);
// Redraws entry `index` of the menu in current_attribute (HIGHLIGHT for the
// bar, M1_TEXT to take it away), polling the keyboard at every step. Leaves
// the cursor at the start of the bar.
void draw_entry(menu_state* menus, menu_record* menu, int index);
// The arrows from the chosen main-menu entry (current_index) to the submenu.
void open_submenu_effect(menu_state* menus);
// Clears the submenu and plays the arrows back to the main-menu entry
// (saved_main_index); with expert_mode only clears.
void close_submenu_effect(menu_state* menus);
// Frees the names and loaded descriptions of the submenu's entries.
void release_submenu_texts(menu_state* menus);

}  // namespace talvern
