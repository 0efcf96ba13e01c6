/*
 * Holds the reader's shared menu and buffer pointers, null at start, and answers as if no file
 * were open: reads give END_MARKER, zero or null, and load_menu returns its argument.
 */
#include "menu/core/data_file.h"

#include "platform/platform.h"

data_file* menu_data_file = nullptr;
char* string_buffer = nullptr;
menu_record* main_menu = nullptr;
menu_record* submenu = nullptr;
int16_t current_level = 1;

data_file* open_data_file(const char*) { return nullptr; }
void load_block(data_file*, int) {}
uint32_t seek_data(data_file*, uint32_t) { return 0; }
uint32_t tell_data(const data_file*) { return 0; }
int read_byte(data_file*) { return END_MARKER; }
int read_word(data_file*) { return 0; }
size_t read_bytes(data_file*, void*, size_t, size_t) { return 0; }
char* read_text(data_file*) { return nullptr; }
char* copy_text(const char*) { return nullptr; }
menu_record* new_menu_record(int) { return nullptr; }
menu_record* load_menu(menu_record* old) { return old; }
// Declared [[noreturn]], so dos_exit must not come back: returning from here would be undefined
// behaviour.
void out_of_memory() { dos_exit(1); }
void reset_data_file_state() {}
