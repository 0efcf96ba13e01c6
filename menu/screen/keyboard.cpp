#include "menu/screen/keyboard.h"

#include <cstring>

#include "menu/screen/clock.h"
#include "platform/platform.h"

namespace talvern {

int translate_key() {
  if (!bios_key_waiting()) return 0;
  bios_key key = bios_read_key();
  switch (key.scan) {
    case SCAN_UP: return key.character == '8' ? '8' : KEY_UP;
    case SCAN_LEFT: return key.character == '4' ? '4' : KEY_LEFT;
    case SCAN_RIGHT: return key.character == '6' ? '6' : KEY_RIGHT;
    case SCAN_DOWN: return key.character == '2' ? '2' : KEY_DOWN;
    default: return key.character;
  }
}

int poll_keyboard(screen_context* screen, int with_idle) {
  if (with_idle) refresh_clock(screen);
  int key = translate_key();
  if (key != 0) {
    if (screen->type_ahead_free > 1) {
      int count = TYPE_AHEAD_SIZE - screen->type_ahead_free;
      screen->type_ahead[count] = static_cast<uint8_t>(key);
      screen->type_ahead[count + 1] = 0;
      --screen->type_ahead_free;
    } else {
      dos_put_char(BELL);
    }
  }
  if (screen->type_ahead[0] != 0) return 1;
  bool worked = with_idle && screen->hooks.idle_step && screen->hooks.idle_step(screen->hooks.context);
  if (with_idle && !worked) {
    // Nothing left to do until a key comes or the clock shows the next
    // minute: the process sleeps until then, and the next poll draws it.
    platform_wait(ms_to_next_minute());
  }
  return 0;
}

int16_t take_key(screen_context* screen) {
  uint8_t* type_ahead = screen->type_ahead;
  if (type_ahead[0] == 0) return 0;
  uint8_t key = type_ahead[0];
  std::memmove(type_ahead, type_ahead + 1, TYPE_AHEAD_SIZE - 1);
  type_ahead[TYPE_AHEAD_SIZE - 1] = 0;
  ++screen->type_ahead_free;
  return static_cast<int16_t>(static_cast<int8_t>(key));
}

}  // namespace talvern
