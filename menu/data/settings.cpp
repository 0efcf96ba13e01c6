/*
 * Sets a run's settings record to its start values and fills in what the environment gives.
 * reset_settings clears the whole record, so read_environment must come after it or its results
 * are lost.
 */
#include "menu/data/settings.h"

#include <cstring>
#include <initializer_list>

namespace talvern {

const uint8_t mono_attributes[datafile::ATTRIBUTE_COUNT] = {0x0F, 0x0F, 0x70, 0x70, 0x70,
                                                            0x70, 0x0F, 0x00, 0x0F};

void reset_settings(menu_settings* settings, machine& m) {
  // These go before the memset, which wipes the pointers needed to free them.
  for (char** text : {&settings->cursor_text, &settings->screen_title, &settings->version_text,
                      &settings->main_title_text})
    dos_free(m, *text);
  std::memset(settings, 0, sizeof *settings);
  // Points into this same record, so a plain copy of the record would still refer to the
  // original's attributes.
  settings->attribute_set = settings->file_attributes;
  settings->batch_one = true;
  settings->date_order[0] = 0;
  settings->date_order[1] = 1;
  settings->date_order[2] = 2;
}

void read_environment(menu_settings* settings, machine& m) {
  // The whole value must match: "01" or "1 " counts as not set.
  auto set_to = [&m](const char* name, const char* value) {
    const char* set = dos_getenv(m, name);
    return set && std::strcmp(set, value) == 0;
  };
  settings->lines = set_to(LINES_VARIABLE, "1");
  // Unset or any other value leaves both flags false; they are never both true.
  settings->lines_refused = set_to(LINES_VARIABLE, "0");
  settings->cursor_on_bar = set_to(CURSOR_ON_BAR_VARIABLE, "1");
  settings->no_mouse = set_to(NO_MOUSE_VARIABLE, "1");
  settings->safe_answers = set_to(SAFE_ANSWERS_VARIABLE, "1");
  settings->asks_before_leaving = set_to(LOGIN_SHELL_VARIABLE, "1");
  settings->no_animation = set_to(NO_ANIMATION_VARIABLE, "1");
  settings->reload = set_to(RELOAD_VARIABLE, "1");
  const char* no_colour = dos_getenv(m, NO_COLOUR_VARIABLE);
  // Even NO_COLOR=0 turns colour off, since only the first character's presence counts.
  settings->no_colour = no_colour && *no_colour;
  settings->escape_note = dos_getenv(m, ESCAPE_NOTE_VARIABLE);
  settings->escape_handle = dos_getenv(m, ESCAPE_HANDLE_VARIABLE);
  settings->choice_handle = dos_getenv(m, choicenote::HANDLE_VARIABLE);
  settings->answer_history = dos_getenv(m, ANSWER_HISTORY_VARIABLE);
}

}  // namespace talvern
