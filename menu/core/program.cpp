/*
 * Joins the layer records of one run and takes them apart again. Lower layers call upward through
 * hooks with an untyped context, which small adapters cast back to its record. Those contexts
 * point into the program itself, so it must not move after init_program.
 */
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

void init_program(program* prog, machine* m) {
  std::memset(prog, 0, sizeof *prog);
  prog->machine = m;
  reset_settings(&prog->settings, *m);
  prog->data.machine = m;
  prog->data.settings = &prog->settings;
  // Both reader hooks share this context, so both must cast it to screen_context; the compiler
  // cannot catch a mismatch.
  prog->data.hooks = reader_hooks{poll_keys_hook, restore_screen_hook, &prog->screen};
  reset_screen_context(&prog->screen, &prog->settings, m);
  prog->screen.hooks = screen_hooks{idle_step_hook, &prog->menus};
  init_menu_state(&prog->menus, &prog->settings, &prog->data, &prog->screen);
  prog->menus.hooks = menu_hooks{submit_entry_hook, &prog->submit, nullptr, nullptr};
  init_submission(&prog->submit, &prog->menus);
}

void reset_program(program* prog) {
  // The panes and menus hold texts of the data file: release them first.
  release_submission(&prog->submit);
  release_menu_state(&prog->menus);
  close_data_reader(&prog->data);
  // Comes before init_program, whose memset would overwrite whatever the settings still hold.
  reset_settings(&prog->settings, machine_of(prog));
  // The pointer is passed by value, so it outlives the clearing of prog->machine.
  init_program(prog, prog->machine);
}

}  // namespace talvern
