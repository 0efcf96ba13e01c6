#include "menu/core/startup.h"

#include <cstring>
#include <initializer_list>

#include "common/ascii.h"
#include "menu/core/first_screen.h"
#include "menu/data/data_file.h"
#include "menu/lines/lines.h"
#include "menu/navigation/navigation.h"
#include "menu/navigation/text_panes.h"

namespace talvern {

using namespace datafile;

namespace {

void use_monochrome(menu_settings* settings) {
  settings->monochrome = true;
  settings->attribute_set = mono_attributes;
}

// A first argument of decimal digits only; larger than 16 bits gives 65535.
uint16_t start_number_of(const char* word) {
  if (!word || !*word) return 0;
  unsigned long value = 0;
  for (const char* p = word; *p; ++p) {
    if (!ascii::is_digit(*p)) return 0;
    value = value * 10 + static_cast<unsigned long>(*p - '0');
    if (value > 0xFFFF) value = 0xFFFF;
  }
  return static_cast<uint16_t>(value);
}

void set_order(uint8_t* date_order, uint8_t first, uint8_t second, uint8_t third) {
  date_order[0] = first;
  date_order[1] = second;
  date_order[2] = third;
}

// Reads the replaced data file again for the navigation loop (--reload).
bool reload_hook(void* context) { return reload_menu_screen(static_cast<program*>(context)); }

}  // namespace

void detect_display(program* prog) {
  menu_settings* settings = &prog->settings;
  if (platform_monochrome(machine_of(prog)))
    use_monochrome(settings);
  else
    settings->attribute_set = settings->file_attributes;
}

void read_command_line(menu_settings* settings, int argc, char** argv) {
  settings->start_number = argc > 1 ? start_number_of(argv[1]) : 0;
  settings->batch_one = true;
  for (int i = 1; i < argc; ++i) {
    const char* word = argv[i];
    if (!word || word[0] != '-') continue;
    if (std::strcmp(word, "--lines") == 0) {
      settings->lines = true;
      continue;
    }
    if (std::strcmp(word, "--cursor-on-bar") == 0) {
      settings->cursor_on_bar = true;
      continue;
    }
    if (std::strcmp(word, "--no-mouse") == 0) {
      settings->no_mouse = true;
      continue;
    }
    if (std::strcmp(word, "--no-animation") == 0) {
      settings->no_animation = true;
      continue;
    }
    if (std::strcmp(word, "--reload") == 0) {
      settings->reload = true;
      continue;
    }
    char letter = static_cast<char>(ascii::to_lower(word[1]));
    switch (letter) {
      case '1': settings->batch_one = true; break;
      case '2': settings->batch_one = false; break;
      case 'x': settings->expert_mode = settings->expert_switch = true; break;
      case 's': settings->expert_off = true; break;
      case 'b': use_monochrome(settings); break;
      default: break;
    }
  }
}

void read_header_again(menu_settings* settings, data_reader* data) {
  for (char** text : {&settings->cursor_text, &settings->screen_title, &settings->version_text,
                      &settings->main_title_text}) {
    dos_free(machine_of(data), *text);
    *text = nullptr;
  }
  settings->expert_mode = settings->expert_switch;
  read_data_file_header(settings, data);
}

void read_data_file_header(menu_settings* settings, data_reader* data) {
  uint8_t* date_order = settings->date_order;
  const host_locale& locale = settings->locale;
  header_record header;
  read_header_fields(data->file, &header);
  settings->cursor_text = copy_text(data, buffer_text(data, header.cursor_text));
  settings->screen_title = copy_text(data, buffer_text(data, header.screen_title));
  settings->version_text = copy_text(data, buffer_text(data, header.version_text));
  settings->main_title_text = copy_text(data, buffer_text(data, header.main_title));

  if (expert_flag_of(header.flags)) settings->expert_mode = true;
  if (settings->expert_off) settings->expert_mode = false;
  switch (hour_code_of(header.flags)) {
    case HOUR_CODE_COUNTRY: settings->hour_form_24 = locale.clock_24_hour; break;
    case HOUR_CODE_24: settings->hour_form_24 = true; break;
    default: settings->hour_form_24 = false; break;
  }

  settings->time_separator = header.time_separator;
  settings->date_separator = header.date_separator;
  set_order(date_order, header.date_order[0], header.date_order[1], header.date_order[2]);
  if (settings->time_separator == 0) {
    settings->time_separator = static_cast<uint8_t>(locale.time_separator);
    settings->date_separator = static_cast<uint8_t>(locale.date_separator);
    switch (locale.order) {
      case date_field_order::month_day_year: set_order(date_order, 0, 1, 2); break;
      case date_field_order::day_month_year: set_order(date_order, 1, 0, 2); break;
      case date_field_order::year_month_day: set_order(date_order, 2, 0, 1); break;
      case date_field_order::unnamed: break;  // the file's bytes stay
    }
  }
  // An order that names something other than the three date fields (the
  // 3, 3, 3 of a file without a date format, under a locale that names no
  // order, or bytes of a spoilt file) shows month, day, year.
  if (date_order[0] > DATE_FIELD_YEAR || date_order[1] > DATE_FIELD_YEAR ||
      date_order[2] > DATE_FIELD_YEAR)
    set_order(date_order, DATE_FIELD_MONTH, DATE_FIELD_DAY, DATE_FIELD_YEAR);

  settings->file_units = header.file_units;
  std::memcpy(settings->file_attributes, header.attributes, ATTRIBUTE_COUNT);
}

void start_up(program* prog, int argc, char** argv) {
  menu_settings* settings = &prog->settings;
  // The environment's settings, read once; NO_COLOR takes the display as
  // monochrome.
  read_environment(settings, machine_of(prog));
  if (settings->no_colour) platform_set_colours(machine_of(prog), false);
  // The display.
  detect_display(prog);
  // Ctrl-Break checking off; the state found is put back at every exit.
  settings->break_state = dos_get_break(machine_of(prog));
  dos_set_break(machine_of(prog), 0);
  // The switches at their defaults.
  settings->expert_mode = false;
  settings->expert_off = false;
  settings->start_number = 0;
  // The locale; a failure leaves the record as host_locale{} has it.
  settings->locale = host_locale{};
  platform_locale(machine_of(prog), &settings->locale);
  // The command line.
  read_command_line(settings, argc, argv);
  // The data file, in the current directory or along PATH.
  prog->data.file = open_data_file(&prog->data, "TALVERN.DAT", prog->data_path);
  if (!prog->data.file) {
    dos_set_break(machine_of(prog), settings->break_state);
    platform_message(machine_of(prog), message_start::below, "Can't find TALVERN.DAT",
                     message_end::line_and_bell);
    dos_exit(machine_of(prog), 1);
  }
  // The watch on it starts now, so that a file replaced while the first
  // screen comes up is seen.
  if (settings->reload && prog->data_path[0] != 0) {
    platform_data_file_changed(machine_of(prog), prog->data_path);
    prog->menus.hooks.reload_data = reload_hook;
    prog->menus.hooks.reload_context = prog;
  }
  // Its header.
  read_data_file_header(settings, &prog->data);
}

namespace {

// The one line of the help pane that says a replaced data file could not be
// read (the menu on the screen stays as it was).
constexpr const char UNREADABLE_TEXT[] = "TALVERN.DAT can't be read; the menu is unchanged";

// The highest index of the menu's entries at most `index`: the same place,
// or the last entry of a menu that became shorter (0 for an empty one).
int nearest_index(const menu_record* menu, int index) {
  while (index > 0 && !has_entry(menu, index)) --index;
  return index;
}

// Whether the file is one the compiler wrote, whole: its header begins
// with the compiler's two texts, lies inside the file and gives the file's
// size. A file being written or cut short (or no menu at all) is not read
// in place of the menu on the screen.
bool is_whole_data_file(data_file* file) {
  header_record header;
  uint32_t end = read_header_fields(file, &header);
  auto is = [](const text_span& text, const char* expected) {
    return text.length == std::strlen(expected) && text.bytes != nullptr &&
           std::memcmp(text.bytes, expected, text.length) == 0;
  };
  return file->size > 0 && end <= file->size && is(header.fixed_text_1, HEADER_TEXT_1) &&
         is(header.fixed_text_2, HEADER_TEXT_2) && header.file_units == file_units_for(file->size);
}

// The read again did not give a menu: one line in the help pane says so.
void show_unreadable(menu_state* menus) {
  set_pane_text(menus, &menus->prompt_pane, UNREADABLE_TEXT);
  show_bottom_text(menus, &menus->prompt_pane);
}

}  // namespace

bool reload_menu_screen(program* prog) {
  data_reader* data = &prog->data;
  menu_state* menus = &prog->menus;
  if (!platform_data_file_changed(machine_of(prog), prog->data_path)) return false;
  data_file* fresh = reopen_data_file(data, prog->data_path);
  if (fresh && !is_whole_data_file(fresh)) {
    discard_data_file(data, fresh);
    fresh = nullptr;
  }
  if (!fresh) {
    show_unreadable(menus);
    return false;
  }
  // The place of the bar: the main-menu entry and, in a submenu, its entry.
  bool in_submenu = menus->current_level == 2;
  int main_index = in_submenu ? menus->saved_main_index : menus->current_index;
  int sub_index = in_submenu ? menus->current_index : 0;

  // The old menu goes, the new file takes its place.
  release_menu_state(menus);
  close_data_reader(data);
  data->file = fresh;
  read_header_again(&prog->settings, data);
  make_menus_and_panes(prog);
  show_menu_cursor(menus);
  draw_main_screen(prog);

  // The same place where the new menu has it, else the nearest one.
  main_index = nearest_index(menus->main_menu, main_index);
  if (main_index != menus->current_index) move_bar(menus, main_index);
  if (in_submenu && opens_submenu(menus, main_index)) {
    open_submenu_at_once(menus, main_index);
    sub_index = nearest_index(menus->submenu, sub_index);
    if (sub_index != 0) move_bar(menus, sub_index);
  }
  return true;
}

int run_program(program* prog, int argc, char** argv) {
  start_up(prog, argc, argv);
  // The menu as lines, when asked for or when the console cannot show the
  // screen, on a console that reads lines; they do not return either.
  const menu_settings* settings = &prog->settings;
  machine& m = machine_of(prog);
  if (platform_lines_possible(m) &&
      (settings->lines || (!settings->lines_refused && !platform_screen_possible(m))))
    start_menu_lines(&prog->submit);
  // The first screen and the navigation loop; they do not return.
  start_menu_screen(prog);
}

int talvern_main(machine& m, int argc, char** argv) {
  // A plain record: an exit leaves this frame without unwinding it.
  program prog;
  init_program(&prog, &m);
  return run_program(&prog, argc, argv);
}

}  // namespace talvern
