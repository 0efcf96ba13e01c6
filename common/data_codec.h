// The menu data file TALVERN.DAT as records: its header, the entries of its
// entry blocks and its texts, written to a byte image and read back from one.
// This is the one owner of the file's layout; the menu compiler writes
// through it, the menu program reads through it, and so do the tests' file
// builders. Pure functions over plain records: no program state, no
// allocation, nothing of the C++ library.
//
// The file, region by region:
//   1. the header: six texts (two fixed ones, the cursor movement line, the
//      screen title, the version header, the main menu title), the flags
//      byte, the date group (time separator, date separator, three order
//      indices), the 16-bit `file_units` and the nine attributes;
//   2. the main menu's entry block: a count, the entries, an end byte 0 and
//      the description of the first entry;
//   3. the submenus' entry blocks, in the order of their main-menu entries;
//   4. three zero bytes;
//   5. the remaining descriptions and submit texts.
// An entry is its name (a text), its kind, its user number, the position of
// its description and the position of its target (the submit text of a
// command entry, the entry block of a submenu entry).
//
// Reading is bounded by the image: a byte outside it reads as END_MARKER, a
// text outside it as an empty text, a fixed field that runs past the end
// gives zero for its missing bytes, and no read looks outside the image.
#pragma once

#include <cstdint>

#include "common/data_format.h"

namespace datafile {

// The two fixed header texts. The second ends with the DOS end-of-text mark.
constexpr const char HEADER_TEXT_1[] = "Do not try to edit this file with a Word Processor!";
constexpr const char HEADER_TEXT_2[] = "See instructions and edit   TALVERN.TXT\x1A";
constexpr int HEADER_TEXT_COUNT = 6;

// The attributes written when the source sets no colours, BORDER to HELP.
constexpr uint8_t DEFAULT_ATTRIBUTES[ATTRIBUTE_COUNT] = {0x03, 0x0E, 0x2F, 0x1F, 0x20,
                                                         0x10, 0x0E, 0x00, 0x0E};

// The date group (time separator, date separator, three order indices) that
// a source without a date format gives.
constexpr uint8_t NO_DATE_GROUP[DATE_GROUP_SIZE] = {0, 0, 3, 3, 3};

// The fixed bytes after the six header texts: flags, date group, file_units
// and the attribute set.
constexpr int HEADER_FIXED_BYTES = 1 + DATE_GROUP_SIZE + 2 + ATTRIBUTE_COUNT;
// The zero bytes of region 4, between the entry blocks and the texts.
constexpr int REGION_GAP_BYTES = 3;
// The byte read outside the image.
constexpr int END_MARKER = -1;

// A run of bytes (a text without its terminator). Not owned.
struct text_span {
  const uint8_t* bytes;  // may be null when length is 0
  uint32_t length;
};

// The header, every field by name.
struct header_record {
  text_span fixed_text_1;  // HEADER_TEXT_1 in every file the compiler writes
  text_span fixed_text_2;  // HEADER_TEXT_2 likewise
  text_span cursor_text;   // packed: at most 3 lines of 50 columns
  text_span screen_title;  // at most 30 characters
  text_span version_text;  // at most 22 characters; "%" stands for the version
  text_span main_title;    // at most 20 characters
  uint8_t flags;           // hour code (HOUR_CODE_MASK) and EXPERT_FLAG
  uint8_t time_separator;  // 0: the source gave no date format
  uint8_t date_separator;
  uint8_t date_order[3];  // DATE_FIELD_* in the order in which they are shown
  uint16_t file_units;    // the file's size / FILE_UNIT
  uint8_t attributes[ATTRIBUTE_COUNT];  // BORDER ... HELP
};

// Where the header's fields stand in an image.
struct header_layout {
  uint32_t texts[HEADER_TEXT_COUNT];  // the six texts, in order
  uint32_t flags;
  uint32_t date_group;
  uint32_t file_units;
  uint32_t attributes;
  uint32_t end;  // the first position after the header: the main menu's entry block
};

// One entry of an entry block.
struct entry_fields {
  text_span name;
  uint8_t kind;  // KIND_COMMAND or KIND_SUBMENU
  uint8_t user_number;
  uint32_t description_position;
  uint32_t target_position;  // submit text, or the submenu's entry block; 0 for none
};

// Where an entry's fields stand in an image.
struct entry_layout {
  uint32_t name;
  uint32_t kind;
  uint32_t description_field;  // the 4-byte description_position
  uint32_t target_field;       // the 4-byte target_position
  uint32_t end;                // the first position after the entry
};

// ---- Writing ----

// A byte image being written front to back. Bytes beyond `capacity` are
// counted in `length` but not kept, so that the size of a file too large
// for its room is still known.
struct image_writer {
  uint8_t* bytes;     // room for `capacity` bytes (may be null when 0)
  uint32_t capacity;
  uint32_t length;  // bytes written so far
};

image_writer make_writer(uint8_t* bytes, uint32_t capacity);
void put_byte(image_writer* out, uint8_t value);
void put_bytes(image_writer* out, const uint8_t* bytes, uint32_t count);
// A text and its terminator; returns the text's position.
uint32_t put_text(image_writer* out, text_span text);
// The header, from position 0 of an empty image; its layout goes to `layout`
// when given. `file_units` is written as given: store_file_units fills it in
// once the file is complete.
void put_header_record(image_writer* out, const header_record& header, header_layout* layout);
// The count byte of an entry block.
void put_entry_count(image_writer* out, int count);
// One entry with the positions as given (0 until known); its layout goes to
// `layout` when given. Returns the position of its description_position
// field; the target_position field follows it.
uint32_t put_entry(image_writer* out, const entry_fields& entry, entry_layout* layout);
// The end byte of an entry block's entries.
void put_entry_list_end(image_writer* out);
// The three zero bytes between the entry blocks and the remaining texts.
void put_region_gap(image_writer* out);
// Overwrites a 4-byte position field already written. False when the field
// lies beyond the kept bytes.
bool store_position(image_writer* out, uint32_t field, uint32_t value);
// Overwrites the file_units word at the layout's place (file_units_for the
// finished length, as a rule). False when it lies beyond the kept bytes.
bool store_file_units(image_writer* out, const header_layout& layout, uint16_t units);

// A header with the fixed texts, the given four texts, no flags, no date
// format and the default attributes.
header_record default_header(text_span cursor_text, text_span screen_title,
                             text_span version_text, text_span main_title);
// A text_span of a NUL-terminated text (null gives the empty text).
text_span span_of(const char* text);

// ---- Reading ----

// A byte image to read.
struct image_view {
  const uint8_t* bytes;
  uint32_t size;
};

// The byte at `position`, or END_MARKER outside the image.
int read_byte_at(const image_view& image, uint32_t position);
// The text at `position`: up to its terminator or the end of the image.
// `*next` (when given) gets the position after the terminator, or the end.
text_span read_text_at(const image_view& image, uint32_t position, uint32_t* next);
// A 4-byte position field; missing bytes count as zero.
uint32_t read_position_at(const image_view& image, uint32_t position);
// The header from position 0; returns the position after it (at most the
// size of the image) and fills `layout` when given.
uint32_t read_header_record(const image_view& image, header_record* header, header_layout* layout);
// The count byte of the entry block at `position` (END_MARKER outside the image).
int read_entry_count(const image_view& image, uint32_t position);
// The entry at `position`; returns the position after it (at most the size
// of the image) and fills `layout` when given.
uint32_t read_entry_at(const image_view& image, uint32_t position, entry_fields* entry,
                    entry_layout* layout);

// The hour code and the expert flag of the flags byte.
inline int hour_code_of(uint8_t flags) { return flags & HOUR_CODE_MASK; }
inline bool expert_flag_of(uint8_t flags) { return (flags & EXPERT_FLAG) != 0; }

}  // namespace datafile
