// The menu data file reader: finds and opens TALVERN.DAT, keeps its bytes in
// memory in 512-byte blocks read from disk on first touch, and reads bytes,
// words, runs and texts at a movable read position. Also the in-memory menus
// made from the file's entry blocks. The header, the entries and the texts
// are decoded by the data file codec (common/data_codec.h) from the image.
//
// Every read stays inside the file's image: reads at or past the end give
// the end marker (-1) or zero bytes, positions past the end become the end.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/data_codec.h"
#include "menu/data/settings.h"

namespace talvern {

constexpr int DATA_BLOCK_SIZE = 512;
constexpr int DATA_BLOCK_COUNT = 64;
using datafile::END_MARKER;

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

// What the reader needs from the layers above it, installed by them: a
// keyboard poll while a menu's entries load (keys typed meanwhile are kept),
// and the screen given back before the reader ends the program.
struct reader_hooks {
  void (*poll_keys)(void* context);
  void (*restore_screen)(void* context);
  void* context;
};

// The reader of the program's one data file.
struct data_reader {
  struct machine* machine;          // the machine the program runs on
  data_file* file;                  // the program's data file (null until opened)
  char* string_buffer;              // the shared buffer of read_text (null until the first)
  const menu_settings* settings;    // the Ctrl-Break state to put back at an exit
  reader_hooks hooks;
};

// The machine that the layer's record reaches (each layer has one of these).
inline machine& machine_of(const data_reader* reader) { return *reader->machine; }

// The environment variable through which the launcher hands over the data
// file it checked: the number of a descriptor the program inherits. While
// it is set, that file is the menu (or none is, when it is not a regular
// file open for reading), and no name is looked up.
constexpr const char DATA_HANDLE_VARIABLE[] = "TALVERN_DATA_FD";

// Opens the file by name in the current directory, else in the directories
// of PATH (an empty entry of PATH is the current directory); null when found
// nowhere. Only a regular file counts: anything else of the name (a FIFO, a
// device, a directory) is passed over at once, never waited on. Ends the
// program when the file is too large or its image cannot be had.
data_file* open_data_file(const data_reader* reader, const char* name);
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
// Reads the header at position 0 through the codec, first loading the blocks
// it covers; the read position then stands after it, and so does
// `header_end`. The record's texts point into the file's image.
uint32_t read_header_fields(data_file* file, datafile::header_record* header);
// A text of the file's image (as the codec gives it) in string_buffer, as
// read_text leaves it. Null when the text is empty.
char* buffer_text(data_reader* reader, datafile::text_span text);
// Reads a text of the reader's file into string_buffer (at most
// TEXT_BUFFER_SIZE - 1 bytes kept; the rest of a longer text is passed
// over). Null when the text is empty.
char* read_text(data_reader* reader);
// An owned copy of the text (length + 2 bytes); null gives an owned empty text.
char* copy_text(const data_reader* reader, const char* text);
// Loads the entry's description from the reader's file unless it is there.
void load_description(data_reader* reader, entry_record* entry);
// An empty menu with the column.
menu_record* new_menu_record(const data_reader* reader, int column);
// Reads the entry block at the read position of the reader's file into a
// new record that replaces (and releases) the one in *place; keeps column
// and title. *place holds the new record at once (so an exit while entries
// load leaves nothing dangling); it is also returned. Entry counts above
// MAX_ENTRIES are taken as MAX_ENTRIES.
menu_record* load_menu(data_reader* reader, menu_record** place);

// Frees the names and loaded descriptions of all the menu's entry records and sets
// their references to null (the records stay).
void release_entry_texts(const data_reader* reader, menu_record* menu);
// Frees a menu record and its entry allocation (not the entries' texts).
void free_menu_record(const data_reader* reader, menu_record* menu);

// Puts the screen back, reports "Out of memory" and ends with exit code 1.
[[noreturn]] void out_of_memory(const data_reader* reader);

// Closes the file and frees its image and the text buffer; the reader is
// then empty (its settings and hooks stay).
void close_data_reader(data_reader* reader);

}  // namespace talvern
