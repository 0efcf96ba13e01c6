// The navigation loop: waits for a key and acts on it (moves, first-letter
// search, opening and closing the submenu, choosing an entry, leaving).
#pragma once

#include "menu/navigation/menu_state.h"

namespace talvern {

// The highest start number that chooses a main-menu entry at start-up.
constexpr int HIGHEST_START_NUMBER = 12;

// Waits for one key and carries out its action.
void navigate_once(menu_state* menus);
// Opens the entry's submenu, or hands a command entry to the submission
// hook.
void select_entry(menu_state* menus, int index);

// The menus without their drawing, for every face of the menu:
// Whether entry index of the active menu opens a submenu when chosen
// (only from the main menu, and only a submenu that was written).
bool opens_submenu(const menu_state* menus, int index);
// The submenu of main-menu entry `index` loaded and active (level 2), its
// first entry highlighted, the main-menu entry kept in saved_main_index.
void enter_submenu(menu_state* menus, int index);
// Back to the main menu: the submenu's texts released, the bar on the
// main-menu entry whose submenu it was, saved_main_index 0.
void leave_submenu(menu_state* menus);
// The bar moved from the highlighted entry of the active menu to entry
// `index`, its description scheduled, the cursor on it.
void move_bar(menu_state* menus, int index);
// The submenu of main-menu entry `index`, which the bar is on (one that
// opens_submenu), opened as select_entry opens it but without the
// animation's frames: the screen as the animation leaves it, the bar on the
// submenu's first entry.
void open_submenu_at_once(menu_state* menus, int index);
// The cursor while the menu waits for keys: kept on the first character of
// the highlighted entry, hidden there, or shown with cursor_on_bar.
void show_menu_cursor(menu_state* menus);

// The question asked before a login shell's menu ends (settings'
// asks_before_leaving): y (either case) leaves, anything else stays.
constexpr const char LEAVE_QUESTION[] = "Log out? (y/N)";
bool is_leave_answer_yes(menu_key key);

// Makes the file named in TALVERN_ESCAPE_NOTE (if any), which tells a
// program that started the menu that it was left with Escape.
void note_escape(const menu_state* menus);

}  // namespace talvern
