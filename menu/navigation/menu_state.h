// menu/navigation is the menu program's menu layer: the menu boxes and their
// animations, the navigation loop, the text panes and the idle work that
// draws descriptions and preloads the data file. It includes only the
// layers below it (tests/layers.txt holds the order); the submission of a
// chosen command lies above it and is reached through a hook.
//
// This header holds the menu layer's state: the two menus, the highlight,
// the panes and the idle schedule, with the records of the layers below.
#pragma once

#include <cstdint>

#include "menu/data/data_file.h"
#include "menu/screen/screen.h"

namespace talvern {

// The idle step's phases (idle.h): the scheduled description lines are
// drawn first, then the descriptions are preloaded.
constexpr int PHASE_DRAWING = 0;
constexpr int PHASE_PRELOADING = 1;

// One text area or text holder. Fields in this order.
struct text_pane {
  int8_t row;         // row of the first line (1-based)
  int8_t column;      // column where lines start (1-based)
  uint8_t width;      // characters per line, as created
  uint8_t height;     // set at creation, not consulted when drawing
  int8_t line_count;  // one more than the line feeds of the text; 0 before any text
  char* text;         // the pane's own copy of its text (dos_alloc'd), or null
};

// The description pane's draw schedule: slot i is drawn on row 5 + i from
// column 56 by the idle step, which marks a slot empty (null) once drawn.
constexpr int LINE_SLOT_COUNT = 18;

// What the menu layer needs from above: the submission of a chosen command
// entry (it returns only when the submission was abandoned).
// And, with --reload, the data file read again when it was replaced: true
// when the screen then shows the new menu (null without the switch).
struct menu_hooks {
  void (*submit_entry)(void* context, const entry_record* entry);
  void* context;
  bool (*reload_data)(void* context);
  void* reload_context;
};

struct menu_state {
  menu_settings* settings;
  data_reader* data;
  screen_context* screen;

  // The two menus and which one is active (1 main_menu, 2 submenu).
  menu_record* main_menu;
  menu_record* submenu;
  int16_t current_level;
  // Index of the highlighted entry of the active menu.
  int16_t current_index;
  // At start-up the start number; while a submenu is open the index of the
  // main-menu entry whose submenu it is; 0 otherwise.
  int16_t saved_main_index;

  // The five panes, made at start-up by make_text_pane.
  text_pane cursor_text_pane;    // the cursor movement line of the data file
  text_pane bottom_pane;         // what the bottom help pane shows
  text_pane prompt_pane;         // the text of a parameter prompt
  text_pane description_source;  // the description of the highlighted entry
  text_pane description_pane;    // what the description pane shows or is about to show
  // The last column that the bottom pane's text reached (a prompt may reach
  // across the divider); 0 before any text.
  int bottom_reach;
  // Each slot is null (empty) or the start of a pending line: inside the
  // text of description_pane, or blank_line.
  const char* line_slots[LINE_SLOT_COUNT];
  // 22 spaces and a terminator.
  char blank_line[23];
  // The slot that the idle step looks at first, 0 to 17.
  int next_slot;

  // The submenu's effects draw their last frame only, shown with the rest
  // (a menu drawn anew for a data file read again).
  bool animation_held;

  // Idle state: drawing the schedule, then preloading (PHASE_*).
  int idle_phase;
  uint16_t preload_counter;

  menu_hooks hooks;
};

// The menu state at its start values, over the records of the layers below;
// no hooks. Frees nothing: see release_menu_state.
void init_menu_state(menu_state* menus, menu_settings* settings, data_reader* data,
                     screen_context* screen);
// Frees the menus and the panes' texts (the state is then as after
// init_menu_state, hooks kept).
void release_menu_state(menu_state* menus);
// Frees the panes' texts and empties the schedule.
void release_text_panes(menu_state* menus);

// The machine, reached through the screen layer's record.
inline machine& machine_of(const menu_state* menus) { return machine_of(menus->screen); }

// The menu the user is in: the submenu at level 2, else the main menu.
inline menu_record* active_menu(const menu_state* menus) {
  return menus->current_level == 2 ? menus->submenu : menus->main_menu;
}

// Whether the menu has an entry at the 0-based index.
inline bool has_entry(const menu_record* menu, int index) {
  return menu && index >= 0 && index < menu->count && menu->entries[index];
}

}  // namespace talvern
