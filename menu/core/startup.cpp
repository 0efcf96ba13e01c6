#include "menu/core/startup.h"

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

int talvern_main(int, char**) { return 1; }
void detect_display() {}
void read_command_line(int, char**) {}
void read_header() {}
void reset_startup_state() {}
