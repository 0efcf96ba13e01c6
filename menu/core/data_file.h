// The menu data file reader: finds and opens TALVERN.DAT, keeps its bytes in
// memory in 512-byte blocks read from disk on first touch, and reads bytes,
// words, runs and texts at a movable read position. Also the in-memory menus
// made from the file's entry blocks.
//
// Every read stays inside the file's image: reads at or past the end give
// the end marker (-1) or zero bytes, positions past the end become the end.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/data_format.h"

constexpr int DATA_BLOCK_SIZE = 512;
constexpr int DATA_BLOCK_COUNT = 64;
constexpr int END_MARKER = -1;

// The open menu data file and its in-memory image.
struct data_file {
  int handle;                         // the open file
  uint8_t* blocks[DATA_BLOCK_COUNT];  // block k's image, or null while unread
  int16_t block_index;                // block of the read position
  uint16_t block_offset;              // offset of the read position in it
  uint16_t full_blocks;               // file size / 512
  uint16_t tail_bytes;                // file size mod 512
  uint8_t* image;                     // the one area holding all blocks
  uint32_t size;                      // file size
  // The first position after the header, once it has been read (0 before).
  // Stored positions below it lead nowhere (no text or entry block stands in
  // the header): seek_data takes them as the end of the file.
  uint32_t header_end;
};

// The program's one data file (null until opened).
extern data_file* menu_data_file;
// The shared buffer of read_text (null until the first read_text).
extern char* string_buffer;

// One menu entry as loaded from its entry block.
struct entry_record {
  char* name;                     // owned copy of the entry's text
  uint8_t has_submenu;            // the file's kind: 0 command, nonzero submenu
  uint8_t user_number;            // carried, not acted on
  uint32_t target_position;       // submit text, or the submenu's entry block
  uint32_t description_position;  // description text
  char* description;              // owned copy once loaded, else null
};

// One menu: its box column, title and entries.
struct menu_record {
  uint8_t column;          // 3 for the main menu, 29 for a submenu
  char* title;             // main menu: main_title_text; submenu: the opening entry's name (shared)
  int8_t count;            // entries, 0 to MAX_ENTRIES
  entry_record** entries;  // count references, then three null references
  entry_record* entry_block;  // the one allocation of the entry records (null for none)
  int entry_block_count;      // records in it, as loaded
};

// The two menus and which one is active (1 main_menu, 2 submenu).
extern menu_record* main_menu;
extern menu_record* submenu;
extern int16_t current_level;

// Opens the file by name in the current directory, else in the directories
// of PATH; null when found nowhere. Ends the program when it is too large
// or its image cannot be had.
data_file* open_data_file(const char* name);
// Reads block k from disk into the image (fewer bytes in the last block).
void load_block(data_file* file, int k);
// Moves the read position (a position past the end becomes the end) and
// loads its block; returns the new position.
uint32_t seek_data(data_file* file, uint32_t position);
uint32_t tell_data(const data_file* file);
// The byte at the read position (0 to 255), or END_MARKER at the end.
int read_byte(data_file* file);
// Two read_byte, low byte first (0 to 65535); a byte missing at the end of
// the file counts as 0.
int read_word(data_file* file);
// Copies size * count bytes from the read position to the destination;
// bytes past the end of the file are given as zero and the position stops
// at the end. Returns the number of bytes taken from the file.
size_t read_bytes(data_file* file, void* destination, size_t size, size_t count);
// Reads a text into string_buffer (at most TEXT_BUFFER_SIZE - 1 bytes kept;
// the rest of a longer text is passed over). Null when the text is empty.
char* read_text(data_file* file);
// An owned copy of the text (length + 2 bytes); null gives an owned empty text.
char* copy_text(const char* text);
// An empty menu with the column.
menu_record* new_menu_record(int column);
// Reads the entry block at the read position of menu_data_file into a new
// record that replaces (and releases) the old one; keeps column and title.
// When the old record is main_menu or submenu, that variable is set to the
// new record at once (so an exit while entries load leaves nothing dangling).
// Entry counts above MAX_ENTRIES are taken as MAX_ENTRIES.
menu_record* load_menu(menu_record* old);

// Frees the names and loaded descriptions of all the menu's entry records and sets
// their references to null (the records stay).
void release_entry_texts(menu_record* menu);
// Frees a menu record and its entry allocation (not the entries' texts).
void free_menu_record(menu_record* menu);

// Puts the screen back, reports "Out of memory" and ends with exit code 1.
[[noreturn]] void out_of_memory();

void reset_data_file_state();
