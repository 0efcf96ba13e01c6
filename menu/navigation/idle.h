// The idle work that the keyboard loop runs between polls while no key
// waits: first the scheduled description lines, one at a time, then the
// descriptions of the active menu and the data file in 128-byte steps.
#pragma once

#include "menu/navigation/menu_state.h"

namespace talvern {

// One unit of background work; false when there was nothing left to do.
bool idle_step(menu_state* menus);

}  // namespace talvern
