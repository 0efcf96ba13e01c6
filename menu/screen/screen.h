// menu/screen is the menu program's screen layer: the video primitives, the
// fixed frame, the clock and the keyboard with its type-ahead buffer. It
// includes only the layers below it (tests/layers.txt holds the order); it
// knows nothing of menus, and the idle work that the keyboard loop runs
// comes from above through a hook.
//
// This header holds the screen layer's state: one drawing context that
// every drawing function takes first.
#pragma once

#include <cstdint>

#include "menu/data/settings.h"

namespace talvern {

constexpr int TYPE_AHEAD_SIZE = 29;  // 28 keys and the terminator
// The code that stands in the type-ahead for a mouse report (its report is
// in type_ahead_mouse at the same place; any code but 0 would do).
constexpr uint8_t MOUSE_REPORT_CODE = 0xFF;

// What the keyboard loop needs from above: one unit of background work,
// false when there was nothing left to do. Installed by the layer above.
struct screen_hooks {
  bool (*idle_step)(void* context);
  void* context;
};

struct screen_context {
  // The machine the program runs on: the screen drawn on, the keyboard.
  struct machine* machine;
  // Colours, clock form, monochrome and the Ctrl-Break state of the run.
  const menu_settings* settings;
  // The attribute of all single-character output (put_char and what uses it).
  uint8_t current_attribute;
  // The cursor shape recorded by set_cursor_shape (cursor_step::record); 0 until recorded.
  uint16_t saved_cursor_shape;
  // Whether set_cursor_shape has recorded a shape; before that cursor_step::restore has
  // nothing to put back and leaves the shape alone.
  bool shape_recorded;
  // The hour (0 to 23) and minute last drawn by the clock.
  int last_hour;
  int last_minute;
  // What the user did and the menu has not yet taken, in the order it came:
  // the keys and the mouse reports in one queue of 28 places,
  // zero-terminated, and the count of free places (29 empty).
  uint8_t type_ahead[TYPE_AHEAD_SIZE];
  int type_ahead_free;
  // For each waiting key the character beyond ASCII it typed (0 for none).
  char32_t type_ahead_typed[TYPE_AHEAD_SIZE];
  // For each place the mouse report it holds (screen cells, 0-based), its
  // action none for a key.
  mouse_report type_ahead_mouse[TYPE_AHEAD_SIZE];
  // Where the cursor stands while the menu waits for a key (1-based); row
  // 0: where the drawing left it.
  int rest_row;
  int rest_column;
  // `mouse_taken`: what was last taken was a mouse report, `mouse` holds it.
  bool mouse_taken;
  mouse_report mouse;
  screen_hooks hooks;
};

// The context at its start values, drawing with the settings on the
// machine; no hooks.
void reset_screen_context(screen_context* screen, const menu_settings* settings, machine* m);

// The machine that the layer's record reaches (each layer has one of these).
inline machine& machine_of(const screen_context* screen) { return *screen->machine; }

}  // namespace talvern
