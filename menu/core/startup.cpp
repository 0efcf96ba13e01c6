#include "menu/core/startup.h"

#include <cstring>

#include "common/ascii.h"
#include "menu/core/first_screen.h"
#include "menu/data/data_file.h"
#include "menu/lines/lines.h"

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
    char letter = static_cast<char>(ascii::to_lower(word[1]));
    switch (letter) {
      case '1': settings->batch_one = true; break;
      case '2': settings->batch_one = false; break;
      case 'x': settings->expert_mode = true; break;
      case 's': settings->expert_off = true; break;
      case 'b': use_monochrome(settings); break;
      default: break;
    }
  }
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
  prog->data.file = open_data_file(&prog->data, "TALVERN.DAT");
  if (!prog->data.file) {
    dos_set_break(machine_of(prog), settings->break_state);
    platform_message(machine_of(prog), message_start::below, "Can't find TALVERN.DAT",
                     message_end::line_and_bell);
    dos_exit(machine_of(prog), 1);
  }
  // Its header.
  read_data_file_header(settings, &prog->data);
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
