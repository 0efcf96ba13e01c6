#include "platform/picture_machine.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "common/visible_text.h"
#include "platform/files.h"
#include "platform/picture.h"

namespace {

struct picture_machine : machine {
  machine* host;
  const char* path;
  picture_form form;
  uint8_t break_state;
};

picture_machine& picture_of(machine& m) { return static_cast<picture_machine&>(m); }

// Writes the picture of the screen into the file, made anew (never written
// through a link that stands under the name). False when it cannot be made
// or written in full.
bool write_picture(picture_machine& p) {
  size_t (*draw)(const cell_grid&, char*, size_t) =
      p.form == picture_form::SVG ? picture_svg : picture_text;
  size_t size = draw(p.screen.cells, nullptr, 0);
  char* bytes = static_cast<char*>(std::malloc(size));
  if (!bytes) return false;
  draw(p.screen.cells, bytes, size);
  int handle = file_create_new(p.path);
  bool written = handle >= 0 && file_write(handle, bytes, size) == static_cast<long>(size);
  if (handle >= 0 && !file_close(handle)) written = false;
  std::free(bytes);
  return written;
}

void nothing(machine&) {}
void no_cell(machine&, int, int) {}
uint8_t colour_mode(machine&) { return VIDEO_MODE_COLOUR; }
uint8_t page_zero(machine&) { return 0; }
bool no_key_waiting(machine&) { return false; }
menu_key no_key(machine&) { return MENU_KEY_NONE; }
char32_t nothing_typed(machine&) { return 0; }
void no_pause(machine&, int) {}

void wait(machine& m, int) {
  picture_machine& p = picture_of(m);
  if (!write_picture(p)) {
    char shown[FILE_PATH_SIZE];
    visible::form(p.path, std::strlen(p.path), shown, sizeof shown);
    std::fprintf(stderr, "talvern: cannot write the picture %s\n", shown);
    p.host->operations->exit(*p.host, 1);
  }
  p.host->operations->exit(*p.host, 0);
}

void put_char(machine& m, uint8_t character) {
  machine& host = *picture_of(m).host;
  host.operations->put_char(host, character);
}
void put_text(machine& m, const char* text) {
  machine& host = *picture_of(m).host;
  host.operations->put_text(host, text);
}
dos_date get_date(machine& m) {
  machine& host = *picture_of(m).host;
  return host.operations->get_date(host);
}
dos_time get_time(machine& m) {
  machine& host = *picture_of(m).host;
  return host.operations->get_time(host);
}
uint8_t get_break(machine& m) { return picture_of(m).break_state; }
void set_break(machine& m, uint8_t state) { picture_of(m).break_state = state ? 1 : 0; }
bool country_info(machine& m, uint8_t* block) {
  machine& host = *picture_of(m).host;
  return host.operations->country_info(host, block);
}
void* alloc(machine& m, size_t size) {
  machine& host = *picture_of(m).host;
  return host.operations->alloc(host, size);
}
void free_block(machine& m, void* block) {
  machine& host = *picture_of(m).host;
  host.operations->free(host, block);
}
const char* get_env(machine& m, const char* name) {
  machine& host = *picture_of(m).host;
  return host.operations->getenv(host, name);
}
void exit_program(machine& m, int code) {
  machine& host = *picture_of(m).host;
  host.operations->exit(host, code);
}

// A picture has no mouse and always shows the screen (whatever the terminal
// could do, and whatever the menu as lines was asked for); it reads no lines.
void no_mouse(machine&, bool) {}
bool no_mouse_report(machine&, mouse_report*) { return false; }
bool screen_always(machine&) { return true; }

const machine_operations PICTURE_OPERATIONS = {
    .begin_drawing = nothing,
    .cell_changed = no_cell,
    .drawn = nullptr,
    .cursor_moved = nullptr,
    .shape_changed = nothing,
    .video_mode = colour_mode,
    .active_page = page_zero,
    .key_waiting = no_key_waiting,
    .read_key = no_key,
    .key_typed = nothing_typed,
    .present = nothing,
    .wait = wait,
    .show = nothing,
    .pause = no_pause,
    .put_char = put_char,
    .put_text = put_text,
    .flush_keyboard = nothing,
    .get_date = get_date,
    .get_time = get_time,
    .get_break = get_break,
    .set_break = set_break,
    .country_info = country_info,
    .alloc = alloc,
    .free = free_block,
    .getenv = get_env,
    .exit = exit_program,
    .set_mouse = no_mouse,
    .key_mouse = no_mouse_report,
    .screen_possible = screen_always,
    .read_line = nullptr,
};

}  // namespace

picture_form picture_form_of(const char* path) {
  size_t length = std::strlen(path);
  const char* end = path + (length >= 4 ? length - 4 : 0);
  bool svg = length >= 4 && end[0] == '.' && (end[1] | 0x20) == 's' && (end[2] | 0x20) == 'v' &&
             (end[3] | 0x20) == 'g';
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
  std::free(m);
}
