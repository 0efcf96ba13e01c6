/*
 * Supplies the built-in monochrome attribute bytes and takes a settings record back to its start
 * values, releasing the texts it owned on the way.
 */
#include "menu/data/settings.h"

#include <cstring>
#include <initializer_list>

namespace talvern {

const uint8_t mono_attributes[datafile::ATTRIBUTE_COUNT] = {0x0F, 0x0F, 0x70, 0x70, 0x70,
                                                            0x70, 0x0F, 0x00, 0x0F};

void reset_settings(menu_settings* settings, machine& m) {
  for (char** text : {&settings->cursor_text, &settings->screen_title, &settings->version_text,
                      &settings->main_title_text})
    dos_free(m, *text);
  // Has to follow the frees, because it wipes the pointers they need.
  std::memset(settings, 0, sizeof *settings);
  settings->attribute_set = settings->file_attributes;
  settings->batch_one = true;
  settings->date_order[0] = 0;
  settings->date_order[1] = 1;
  settings->date_order[2] = 2;
}

}  // namespace talvern
