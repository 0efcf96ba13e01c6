#include "menu/core/startup.h"

#include <cstring>
#include <initializer_list>

#include "menu/core/data_file.h"
#include "menu/core/first_screen.h"

using namespace datafile;

bool monochrome = false;
uint8_t file_attributes[ATTRIBUTE_COUNT];
const uint8_t mono_attributes[ATTRIBUTE_COUNT] = {0x0F, 0x0F, 0x70, 0x70, 0x70,
                                                  0x70, 0x0F, 0x00, 0x0F};
const uint8_t* attribute_set = file_attributes;
bool expert_mode = false;
bool batch_one = true;
uint16_t start_number = 0;
uint8_t break_state = 0;
uint8_t country_info[COUNTRY_INFO_SIZE];
char* cursor_text = nullptr;
char* screen_title = nullptr;
char* version_text = nullptr;
char* main_title_text = nullptr;
bool hour_form_24 = false;
uint8_t time_separator = 0;
uint8_t date_separator = 0;
uint8_t date_order[3] = {0, 1, 2};
uint16_t file_units = 0;

namespace {

// Switch -s: expert mode off whatever the file or -x say.
bool expert_off = false;

// Offsets in the country information block.
constexpr int COUNTRY_DATE_FORMAT = 0;
constexpr int COUNTRY_DATE_SEPARATOR = 11;
constexpr int COUNTRY_TIME_SEPARATOR = 13;
constexpr int COUNTRY_TIME_FORMAT = 17;

void use_monochrome() {
  monochrome = true;
  attribute_set = mono_attributes;
}

// A first argument of decimal digits only; larger than 16 bits gives 65535.
uint16_t start_number_of(const char* word) {
  if (!word || !*word) return 0;
  unsigned long value = 0;
  for (const char* p = word; *p; ++p) {
    if (*p < '0' || *p > '9') return 0;
    value = value * 10 + static_cast<unsigned long>(*p - '0');
    if (value > 0xFFFF) value = 0xFFFF;
  }
  return static_cast<uint16_t>(value);
}

void set_order(uint8_t first, uint8_t second, uint8_t third) {
  date_order[0] = first;
  date_order[1] = second;
  date_order[2] = third;
}

}  // namespace

void detect_display() {
  if (bios_video_mode() == VIDEO_MODE_MONOCHROME)
    use_monochrome();
  else
    attribute_set = file_attributes;
}

void read_command_line(int argc, char** argv) {
  start_number = argc > 1 ? start_number_of(argv[1]) : 0;
  batch_one = true;
  for (int i = 1; i < argc; ++i) {
    const char* word = argv[i];
    if (!word || word[0] != '-') continue;
    char letter = word[1];
    if (letter >= 'A' && letter <= 'Z') letter = static_cast<char>(letter - 'A' + 'a');
    switch (letter) {
      case '1': batch_one = true; break;
      case '2': batch_one = false; break;
      case 'x': expert_mode = true; break;
      case 's': expert_off = true; break;
      case 'b': use_monochrome(); break;
      default: break;
    }
  }
}

void read_header() {
  data_file* file = menu_data_file;
  read_text(file);
  read_text(file);
  cursor_text = copy_text(read_text(file));
  screen_title = copy_text(read_text(file));
  version_text = copy_text(read_text(file));
  main_title_text = copy_text(read_text(file));

  int flags = read_byte(file);
  if (flags < 0) flags = 0;
  if (flags & EXPERT_FLAG) expert_mode = true;
  if (expert_off) expert_mode = false;
  switch (flags & HOUR_CODE_MASK) {
    case HOUR_CODE_COUNTRY: hour_form_24 = (country_info[COUNTRY_TIME_FORMAT] & 1) != 0; break;
    case HOUR_CODE_24: hour_form_24 = true; break;
    default: hour_form_24 = false; break;
  }

  uint8_t group[DATE_GROUP_SIZE];
  read_bytes(file, group, 1, DATE_GROUP_SIZE);
  time_separator = group[0];
  date_separator = group[1];
  set_order(group[2], group[3], group[4]);
  if (time_separator == 0) {
    time_separator = country_info[COUNTRY_TIME_SEPARATOR];
    date_separator = country_info[COUNTRY_DATE_SEPARATOR];
    switch (get_le16(country_info + COUNTRY_DATE_FORMAT)) {
      case 0: set_order(0, 1, 2); break;
      case 1: set_order(1, 0, 2); break;
      case 2: set_order(2, 0, 1); break;
      default: break;  // the file's bytes stay
    }
  }
  // An order that names something other than the three date fields (the
  // 3, 3, 3 of a file without a date format, under a country format word
  // DOS does not define, or bytes of a spoilt file) shows month, day, year.
  if (date_order[0] > DATE_FIELD_YEAR || date_order[1] > DATE_FIELD_YEAR ||
      date_order[2] > DATE_FIELD_YEAR)
    set_order(DATE_FIELD_MONTH, DATE_FIELD_DAY, DATE_FIELD_YEAR);

  file_units = static_cast<uint16_t>(read_word(file));
  read_bytes(file, file_attributes, 1, ATTRIBUTE_COUNT);
  // The entry blocks and texts start here; no stored position points before.
  if (file) file->header_end = tell_data(file);
}

void start_up(int argc, char** argv) {
  // 1. The display.
  detect_display();
  // 2. Ctrl-Break checking off; the state found is put back at every exit.
  break_state = dos_get_break();
  dos_set_break(0);
  // 3.
  expert_mode = false;
  expert_off = false;
  start_number = 0;
  // 4. Country settings; a failure leaves the block zero.
  std::memset(country_info, 0, sizeof country_info);
  dos_country_info(country_info);
  // 5.
  read_command_line(argc, argv);
  // 6.
  menu_data_file = open_data_file("TALVERN.DAT");
  if (!menu_data_file) {
    dos_set_break(break_state);
    dos_put_text("\nCan't find TALVERN.DAT\n\r\a$");
    dos_exit(1);
  }
  // 7.
  read_header();
}

int talvern_main(int argc, char** argv) {
  start_up(argc, argv);
  // 8. The first screen and the navigation loop; they do not return.
  start_menu_screen();
}

void reset_startup_state() {
  monochrome = false;
  std::memset(file_attributes, 0, sizeof file_attributes);
  attribute_set = file_attributes;
  expert_mode = false;
  expert_off = false;
  batch_one = true;
  start_number = 0;
  break_state = 0;
  std::memset(country_info, 0, sizeof country_info);
  for (char** text : {&cursor_text, &screen_title, &version_text, &main_title_text}) {
    dos_free(*text);
    *text = nullptr;
  }
  hour_form_24 = false;
  time_separator = 0;
  date_separator = 0;
  set_order(0, 1, 2);
  file_units = 0;
}
