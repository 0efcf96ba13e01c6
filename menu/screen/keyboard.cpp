#include "menu/screen/keyboard.h"

#include <cstring>

#include "menu/screen/clock.h"
#include "menu/screen/video.h"
#include "platform/platform.h"

namespace talvern {

namespace {

// Takes one event if one waits (true then), and its key's code in `key`
// (0 for none: a mouse report, a key without a character).
bool take_waiting_event(const screen_context* screen, input_event* event, uint8_t* key) {
  if (!platform_next_event(machine_of(screen), event)) return false;
  *key = code_of_key(menu_key_of_event(*event));
  return true;
}

bool holds_report(const screen_context* screen, int place) {
  return screen->type_ahead_mouse[place].action != mouse_action::none;
}

// Puts a key or a mouse report at the end of the queue; false when it is full.
bool queue_place(screen_context* screen, uint8_t code, char32_t typed, mouse_report report) {
  if (screen->type_ahead_free <= 1) return false;
  int count = TYPE_AHEAD_SIZE - screen->type_ahead_free;
  screen->type_ahead[count] = code;
  screen->type_ahead[count + 1] = 0;
  screen->type_ahead_typed[count] = typed;
  screen->type_ahead_mouse[count] = report;
  --screen->type_ahead_free;
  return true;
}

// Takes the oldest place out of the queue (which must hold one).
void drop_first_place(screen_context* screen) {
  std::memmove(screen->type_ahead, screen->type_ahead + 1, TYPE_AHEAD_SIZE - 1);
  screen->type_ahead[TYPE_AHEAD_SIZE - 1] = 0;
  std::memmove(screen->type_ahead_typed, screen->type_ahead_typed + 1,
               sizeof(char32_t) * (TYPE_AHEAD_SIZE - 1));
  screen->type_ahead_typed[TYPE_AHEAD_SIZE - 1] = 0;
  std::memmove(screen->type_ahead_mouse, screen->type_ahead_mouse + 1,
               sizeof(mouse_report) * (TYPE_AHEAD_SIZE - 1));
  screen->type_ahead_mouse[TYPE_AHEAD_SIZE - 1] = mouse_report{};
  ++screen->type_ahead_free;
}

// Whether a key (not a mouse report) waits in the queue.
bool key_queued(const screen_context* screen) {
  for (int place = 0; screen->type_ahead[place] != 0; ++place)
    if (!holds_report(screen, place)) return true;
  return false;
}

}  // namespace

uint8_t translate_key(const screen_context* screen) {
  uint8_t key = 0;
  input_event event;
  take_waiting_event(screen, &event, &key);
  return key;
}

int poll_keyboard(screen_context* screen, int with_idle) {
  if (with_idle) refresh_clock(screen);
  uint8_t key = 0;
  input_event event;
  if (take_waiting_event(screen, &event, &key)) {
    // Keys and mouse reports share the queue, in the order they came. A
    // key that finds it full sounds the bell; a report is dropped silently.
    if (key != 0) {
      if (!queue_place(screen, key, event.code_point, mouse_report{}))
        dos_put_char(machine_of(screen), BELL);
    } else if (event.kind == input_kind::mouse && event.mouse.action != mouse_action::none) {
      queue_place(screen, MOUSE_REPORT_CODE, 0, event.mouse);
    }
  }
  // Without idle work only a key counts: a question takes no report.
  if (with_idle ? screen->type_ahead[0] != 0 : key_queued(screen)) return 1;
  bool worked = with_idle && screen->hooks.idle_step && screen->hooks.idle_step(screen->hooks.context);
  if (with_idle && !worked) {
    // Nothing left to do until a key comes or the clock shows the next
    // minute: the frame of the keys handled so far and of the work after
    // them is complete and goes out; the process sleeps until then, and the
    // next poll draws the clock.
    if (screen->rest_row > 0) set_cursor(screen, screen->rest_row, screen->rest_column);
    platform_present(machine_of(screen));
    platform_wait(machine_of(screen), ms_to_next_minute(screen));
  }
  return 0;
}

menu_key wait_for_key(screen_context* screen) {
  char32_t typed = 0;
  return wait_for_typed_key(screen, &typed);
}

menu_key wait_for_typed_key(screen_context* screen, char32_t* typed) {
  while (!poll_keyboard(screen, 0)) {
    platform_present(machine_of(screen));
    platform_wait(machine_of(screen), -1);
  }
  // The mouse reports that came before the key, while the question waited
  // for it, are dropped; those after it stay for whoever reads next.
  while (holds_report(screen, 0)) drop_first_place(screen);
  return take_typed_key(screen, typed);
}

menu_key take_key(screen_context* screen) {
  char32_t typed = 0;
  return take_typed_key(screen, &typed);
}

menu_key take_typed_key(screen_context* screen, char32_t* typed) {
  uint8_t* type_ahead = screen->type_ahead;
  *typed = 0;
  screen->mouse_taken = false;
  if (type_ahead[0] == 0) return MENU_KEY_NONE;
  if (holds_report(screen, 0)) {
    screen->mouse_taken = true;
    screen->mouse = screen->type_ahead_mouse[0];
    drop_first_place(screen);
    return MENU_KEY_NONE;
  }
  uint8_t key = type_ahead[0];
  *typed = screen->type_ahead_typed[0];
  drop_first_place(screen);
  return menu_key_of_code(key);
}

}  // namespace talvern
