#include "platform/picture_machine.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "common/ascii.h"
#include "common/visible_text.h"
#include "platform/files.h"
#include "platform/picture.h"

namespace {

struct picture_machine : machine {
  machine* host;
  const char* path;
  picture_form form;
  uint8_t break_state;
  bool refused;  // the name stands for something that is never replaced
};

// The cast is valid because PICTURE_OPERATIONS is installed only on records built by
// new_picture_machine.
picture_machine& picture_of(machine& m) { return static_cast<picture_machine&>(m); }

// Writes the picture of the screen into a new file put in place of the
// name once complete (only over a regular file), or in place into a device
// or a FIFO ("-" is standard output). False when it cannot be made or
// written in full; the old file then stays.
bool write_picture(picture_machine& p) {
  size_t (*draw)(const cell_grid&, char*, size_t) =
      p.form == picture_form::SVG ? picture_svg : picture_text;
  size_t size = draw(p.screen.cells, nullptr, 0);
  char* bytes = static_cast<char*>(std::malloc(size));
  if (!bytes) return false;
  draw(p.screen.cells, bytes, size);
  output_file out;
  p.refused = false;
  bool written = false;
  switch (output_open(p.path, out)) {
    case output_kind::opened:
      written = file_write(out.handle, bytes, size) == static_cast<long>(size);
      if (written)
        written = output_commit(out);
      else
        output_abandon(out);
      break;
    case output_kind::foreign_link:
    case output_kind::not_regular: p.refused = true; break;
    case output_kind::failed: break;
  }
  std::free(bytes);
  return written;
}

void nothing(machine&) {}
void no_cell(machine&, int, int) {}
display_kind colour_display(machine&) { return display_kind::colour; }
void colours_kept(machine&, bool) {}
bool no_event(machine&, input_event*) { return false; }
void no_pause(machine&, int) {}

void wait(machine& m, int) {
  picture_machine& p = picture_of(m);
  if (!write_picture(p)) {
    char shown[FILE_PATH_SIZE];
    visible::form(p.path, std::strlen(p.path), shown, sizeof shown);
    if (p.refused)
      std::fprintf(stderr,
                   "talvern: cannot write the picture %s: it is not a regular file, a device or a FIFO of "
                   "the user's own\n",
                   shown);
    else
      std::fprintf(stderr, "talvern: cannot write the picture %s\n", shown);
    dos_exit(*p.host, 1);
  }
  dos_exit(*p.host, 0);
}

// The rest is the host's, but for Ctrl-Break checking, which stays here.
machine& host_of(machine& m) { return *picture_of(m).host; }
void put_char(machine& m, uint8_t character) { dos_put_char(host_of(m), character); }
void message(machine& m, message_start start, const char* text, message_end end) {
  platform_message(host_of(m), start, text, end);
}
dos_date get_date(machine& m) { return dos_get_date(host_of(m)); }
dos_time get_time(machine& m) { return dos_get_time(host_of(m)); }
uint8_t get_break(machine& m) { return picture_of(m).break_state; }
void set_break(machine& m, uint8_t state) { picture_of(m).break_state = state ? 1 : 0; }
bool locale(machine& m, host_locale* locale) { return platform_locale(host_of(m), locale); }
void* alloc(machine& m, size_t size) { return dos_alloc(host_of(m), size); }
void free_block(machine& m, void* block) { dos_free(host_of(m), block); }
const char* get_env(machine& m, const char* name) { return dos_getenv(host_of(m), name); }
void exit_program(machine& m, int code) { dos_exit(host_of(m), code); }

// A picture has no mouse and always shows the screen (whatever the terminal
// could do, and whatever the menu as lines was asked for); it reads no lines.
void no_mouse(machine&, bool) {}
bool screen_always(machine&) { return true; }
// What the menu would run is never run for a picture.
bool picture_always(machine&) { return true; }

const machine_operations PICTURE_OPERATIONS = {
    .begin_drawing = nothing,
    .cell_changed = no_cell,
    .drawn = nullptr,
    .cursor_moved = nullptr,
    .shape_changed = nothing,
    .display = colour_display,
    .set_colours = colours_kept,
    .next_event = no_event,
    .present = nothing,
    .wait = wait,
    .show = nothing,
    .pause = no_pause,
    .put_char = put_char,
    .message = message,
    .flush_keyboard = nothing,
    .get_date = get_date,
    .get_time = get_time,
    .get_break = get_break,
    .set_break = set_break,
    .locale = locale,
    .alloc = alloc,
    .free = free_block,
    .getenv = get_env,
    .exit = exit_program,
    .set_mouse = no_mouse,
    .screen_possible = screen_always,
    .read_line = nullptr,
    .picture_only = picture_always,
    .data_file_changed = nullptr,
};

}  // namespace

picture_form picture_form_of(const char* path) {
  size_t length = std::strlen(path);
  if (length < 4) return picture_form::TEXT;
  // The length check above keeps this pointer inside the string. For "menu.SVG", length 8, it
  // points at index 4, the dot; a bare ".svg" counts as SVG too.
  const char* end = path + length - 4;
  bool svg = end[0] == '.' && ascii::to_lower(end[1]) == 's' && ascii::to_lower(end[2]) == 'v' &&
             ascii::to_lower(end[3]) == 'g';
  return svg ? picture_form::SVG : picture_form::TEXT;
}

machine* new_picture_machine(machine& host, const char* path, picture_form form) {
  // Zeroed, then set to its start; it lives until the process ends.
  void* place = std::calloc(1, sizeof(picture_machine));
  if (!place) return nullptr;
  picture_machine* p = new (place) picture_machine();
  p->operations = &PICTURE_OPERATIONS;
  cell_screen_reset(&p->screen, 0x0607);
  p->host = &host;
  p->path = path;
  p->form = form;
  p->break_state = 1;
  return p;
}

void free_picture_machine(machine* m) {
  if (!m) return;
  static_cast<picture_machine*>(m)->~picture_machine();
  // The block came from calloc, so it is destroyed by hand and released with free, not delete.
  std::free(m);
}
