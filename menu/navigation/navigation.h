// The navigation loop: waits for a key and acts on it (moves, first-letter
// search, opening and closing the submenu, choosing an entry, leaving).
#pragma once

#include "menu/navigation/menu_state.h"

namespace talvern {

// Waits for one key and carries out its action.
void navigate_once(menu_state* menus);
// Opens the entry's submenu, or hands a command entry to the submission
// hook.
void select_entry(menu_state* menus, int index);

}  // namespace talvern
