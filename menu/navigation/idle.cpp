#include "menu/navigation/idle.h"

#include "common/data_format.h"
#include "menu/navigation/text_panes.h"
#include "menu/screen/video.h"

namespace talvern {

using namespace datafile;

namespace {

constexpr int PRELOAD_STEP = 128;

// The drawing phase of the idle step: true while it did something.
bool draw_step(menu_state* menus) {
  int& next_slot = menus->next_slot;
  const char** line_slots = menus->line_slots;
  if (next_slot < 0 || next_slot >= LINE_SLOT_COUNT) next_slot = 0;
  while (line_slots[next_slot]) {
    const char* line = line_slots[next_slot];
    set_cursor(menus->screen, next_slot + DESCRIPTION_ROW, DESCRIPTION_COLUMN);
    bool starts_with_space = line[0] == ' ';
    put_packed_field(menus->screen, line, DESCRIPTION_WIDTH, DESCRIPTION_WIDTH,
                     DESCRIPTION_LAST_COLUMN);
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
  menus->idle_phase = PHASE_PRELOADING;
  return true;
}

// The preloading phase: false when everything has been done.
bool preload_step(menu_state* menus) {
  data_reader* data = menus->data;
  data_file* file = data->file;
  menu_record* menu = active_menu(menus);
  if (menu) {
    for (int i = 0; i < menu->count; ++i) {
      entry_record* entry = menu->entries[i];
      if (!entry || entry->description) continue;
      load_description(data, entry);
      return true;
    }
  }
  // The file in 128-byte steps, up to its size in the header (and no
  // further than its real end, whatever the header says).
  uint32_t position = static_cast<uint32_t>(menus->preload_counter) * PRELOAD_STEP;
  if (menus->preload_counter < menus->settings->file_units && file && position < file->size) {
    // The header was read through every block below its end, so those steps
    // have nothing to bring in; seek_data would take such a position as
    // the end of the file and bring in the last block out of turn.
    if (position >= file->header_end) seek_data(file, position);
    ++menus->preload_counter;
    return true;
  }
  return false;
}

}  // namespace

bool idle_step(menu_state* menus) {
  if (menus->line_slots[0]) menus->idle_phase = PHASE_DRAWING;
  if (menus->idle_phase == PHASE_DRAWING) return draw_step(menus);
  return preload_step(menus);
}

}  // namespace talvern
