#include "menu/screen/keyboard.h"

#include <cstring>

#include "menu/screen/clock.h"
#include "menu/screen/video.h"
#include "platform/platform.h"

namespace talvern {

namespace {

// Takes one key from the keyboard if one waits (true then), its code in `key`.
bool take_waiting_key(const screen_context* screen, uint8_t* key) {
  if (!bios_key_waiting(machine_of(screen))) return false;
  *key = code_of_key(bios_read_key(machine_of(screen)));
  return true;
}

}  // namespace

uint8_t translate_key(const screen_context* screen) {
  uint8_t key = 0;
  take_waiting_key(screen, &key);
  return key;
}

int poll_keyboard(screen_context* screen, int with_idle) {
  if (with_idle) refresh_clock(screen);
  uint8_t key = 0;
  if (take_waiting_key(screen, &key)) {
    // A mouse report is queued in mouse_waiting (up to MOUSE_QUEUE_SIZE;
    // one beyond is dropped) for the menu's next look at its keys; one that comes while a question waits for its answer is
    // dropped then.
    mouse_report report;
    if (key == 0 && bios_key_mouse(machine_of(screen), &report) && screen->mouse_count < MOUSE_QUEUE_SIZE)
      screen->mouse_waiting[screen->mouse_count++] = report;
  }
  if (key != 0) {
    if (screen->type_ahead_free > 1) {
      int count = TYPE_AHEAD_SIZE - screen->type_ahead_free;
      screen->type_ahead[count] = key;
      screen->type_ahead[count + 1] = 0;
      screen->type_ahead_typed[count] = bios_key_typed(machine_of(screen));
      --screen->type_ahead_free;
    } else {
      dos_put_char(machine_of(screen), BELL);
    }
  }
  if (screen->type_ahead[0] != 0 || (with_idle && screen->mouse_count > 0)) return 1;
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
  screen->mouse_count = 0;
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
  if (type_ahead[0] == 0) {
    // The keys first, then the mouse report that came after them.
    if (screen->mouse_count > 0) {
      screen->mouse_taken = true;
      screen->mouse = screen->mouse_waiting[0];
      --screen->mouse_count;
      std::memmove(screen->mouse_waiting, screen->mouse_waiting + 1,
                   sizeof(mouse_report) * static_cast<size_t>(screen->mouse_count));
    }
    return MENU_KEY_NONE;
  }
  uint8_t key = type_ahead[0];
  *typed = screen->type_ahead_typed[0];
  std::memmove(type_ahead, type_ahead + 1, TYPE_AHEAD_SIZE - 1);
  type_ahead[TYPE_AHEAD_SIZE - 1] = 0;
  std::memmove(screen->type_ahead_typed, screen->type_ahead_typed + 1,
               sizeof(char32_t) * (TYPE_AHEAD_SIZE - 1));
  screen->type_ahead_typed[TYPE_AHEAD_SIZE - 1] = 0;
  ++screen->type_ahead_free;
  return menu_key_of_code(key);
}

}  // namespace talvern
