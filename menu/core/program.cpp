#include "menu/core/program.h"

#include <cstring>

#include "menu/navigation/idle.h"
#include "menu/screen/keyboard.h"
#include "menu/screen/video.h"
#include "menu/submit/submit.h"

namespace talvern {

namespace {

// The hooks, each given the record of the layer that installs it.
void poll_keys_hook(void* context) { poll_keyboard(static_cast<screen_context*>(context), 0); }
void restore_screen_hook(void* context) { restore_screen(static_cast<screen_context*>(context)); }
bool idle_step_hook(void* context) { return idle_step(static_cast<menu_state*>(context)); }
void submit_entry_hook(void* context, const entry_record* entry) {
  submit_entry(static_cast<submission*>(context), entry);
}

}  // namespace

void init_program(program* run) {
  std::memset(run, 0, sizeof *run);
  reset_settings(&run->settings);
  run->data.settings = &run->settings;
  run->data.hooks = reader_hooks{poll_keys_hook, restore_screen_hook, &run->screen};
  reset_screen_context(&run->screen, &run->settings);
  run->screen.hooks = screen_hooks{idle_step_hook, &run->menus};
  init_menu_state(&run->menus, &run->settings, &run->data, &run->screen);
  run->menus.hooks = menu_hooks{submit_entry_hook, &run->submit};
  init_submission(&run->submit, &run->menus);
}

void reset_program(program* run) {
  // The panes and menus hold texts of the data file: release them first.
  release_submission(&run->submit);
  release_menu_state(&run->menus);
  close_data_reader(&run->data);
  reset_settings(&run->settings);
  init_program(run);
}

}  // namespace talvern
