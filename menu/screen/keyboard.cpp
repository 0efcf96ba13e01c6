#include "menu/screen/keyboard.h"

#include <cstring>

#include "menu/core/data_file.h"
#include "menu/core/startup.h"
#include "menu/navigation/text_panes.h"
#include "menu/screen/clock.h"
#include "menu/screen/video.h"
#include "platform/platform.h"

using namespace datafile;

uint8_t type_ahead[TYPE_AHEAD_SIZE];
int type_ahead_free = TYPE_AHEAD_SIZE;
int idle_phase = PHASE_DRAWING;
uint16_t preload_counter = 0;

namespace {
constexpr int PRELOAD_STEP = 128;
constexpr int LONGEST_WAIT_MS = 1000;
constexpr uint8_t BELL = 7;

// The drawing phase of the idle step: true while it did something.
bool draw_step() {
  if (next_slot < 0 || next_slot >= LINE_SLOT_COUNT) next_slot = 0;
  while (line_slots[next_slot]) {
    const char* line = line_slots[next_slot];
    set_cursor(next_slot + DESCRIPTION_ROW, DESCRIPTION_COLUMN);
    bool starts_with_space = line[0] == ' ';
    put_packed_line(line, DESCRIPTION_WIDTH);
    line_slots[next_slot] = nullptr;
    next_slot = next_slot + 1 >= LINE_SLOT_COUNT ? 0 : next_slot + 1;
    if (!starts_with_space) return true;
  }
  for (int i = 0; i < LINE_SLOT_COUNT; ++i)
    if (line_slots[i]) {
      next_slot = i;
      return true;
    }
  next_slot = 0;
  idle_phase = PHASE_PRELOADING;
  return true;
}

// The preloading phase: false when everything has been done.
bool preload_step() {
  menu_record* menu = current_level == 2 ? submenu : main_menu;
  if (menu) {
    for (int i = 0; i < menu->count; ++i) {
      entry_record* entry = menu->entries[i];
      if (!entry || entry->description) continue;
      seek_data(menu_data_file, entry->description_position);
      entry->description = copy_text(read_text(menu_data_file));
      return true;
    }
  }
  // The file in 128-byte steps, up to its size in the header (and no
  // further than its real end, whatever the header says).
  uint32_t position = static_cast<uint32_t>(preload_counter) * PRELOAD_STEP;
  if (preload_counter < file_units && menu_data_file && position < menu_data_file->size) {
    // The header was read through every block below its end, so those steps
    // have nothing to bring in; seek_data would take such a position as
    // the end of the file and bring in the last block out of turn.
    if (position >= menu_data_file->header_end) seek_data(menu_data_file, position);
    ++preload_counter;
    return true;
  }
  return false;
}

}  // namespace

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

int poll_keyboard(int with_idle) {
  if (with_idle) refresh_clock();
  int key = translate_key();
  if (key != 0) {
    if (type_ahead_free > 1) {
      int count = TYPE_AHEAD_SIZE - type_ahead_free;
      type_ahead[count] = static_cast<uint8_t>(key);
      type_ahead[count + 1] = 0;
      --type_ahead_free;
    } else {
      dos_put_char(BELL);
    }
  }
  if (type_ahead[0] != 0) return 1;
  if (with_idle && !idle_step()) {
    // Nothing left to do until a key comes or the clock moves on.
    int wait = ms_to_next_minute();
    platform_wait(wait < LONGEST_WAIT_MS ? wait : LONGEST_WAIT_MS);
  }
  return 0;
}

int16_t take_key() {
  if (type_ahead[0] == 0) return 0;
  uint8_t key = type_ahead[0];
  std::memmove(type_ahead, type_ahead + 1, TYPE_AHEAD_SIZE - 1);
  type_ahead[TYPE_AHEAD_SIZE - 1] = 0;
  ++type_ahead_free;
  return static_cast<int16_t>(static_cast<int8_t>(key));
}

bool idle_step() {
  if (line_slots[0]) idle_phase = PHASE_DRAWING;
  if (idle_phase == PHASE_DRAWING) return draw_step();
  return preload_step();
}

void reset_keyboard_state() {
  std::memset(type_ahead, 0, sizeof type_ahead);
  type_ahead_free = TYPE_AHEAD_SIZE;
  idle_phase = PHASE_DRAWING;
  preload_counter = 0;
}
