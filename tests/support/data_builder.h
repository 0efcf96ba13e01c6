// Writes a menu data file TALVERN.DAT from a plain description through the
// data file codec, in the file's region order: header, main menu entry
// block, the submenus' entry blocks, three zero bytes, the remaining texts.
// The layout of what was written comes back so that tests can find fields
// and spoil them (patch a count, a position, cut the file short) to make bad
// files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/data_codec.h"

struct built_entry {
  std::string name;
  uint8_t kind = datafile::KIND_COMMAND;
  uint8_t user_number = 0;
  std::string description;               // packed text as stored
  std::string submit;                    // converted submit text (command entries)
  std::vector<built_entry> submenu;      // entries of its submenu (submenu entries)
};

struct built_data {
  std::string text1 = datafile::HEADER_TEXT_1;
  std::string text2 = datafile::HEADER_TEXT_2;
  std::string cursor_text = "Use the arrow keys";
  std::string screen_title = "Main Title";
  std::string version_text = "Version %";
  std::string main_title = "Main Menu";
  uint8_t flags = 0;
  uint8_t date_group[datafile::DATE_GROUP_SIZE] = {
      datafile::NO_DATE_GROUP[0], datafile::NO_DATE_GROUP[1], datafile::NO_DATE_GROUP[2],
      datafile::NO_DATE_GROUP[3], datafile::NO_DATE_GROUP[4]};
  int file_units = -1;  // -1: the file's size / 128
  uint8_t attributes[datafile::ATTRIBUTE_COUNT] = {
      datafile::DEFAULT_ATTRIBUTES[0], datafile::DEFAULT_ATTRIBUTES[1],
      datafile::DEFAULT_ATTRIBUTES[2], datafile::DEFAULT_ATTRIBUTES[3],
      datafile::DEFAULT_ATTRIBUTES[4], datafile::DEFAULT_ATTRIBUTES[5],
      datafile::DEFAULT_ATTRIBUTES[6], datafile::DEFAULT_ATTRIBUTES[7],
      datafile::DEFAULT_ATTRIBUTES[8]};
  static_assert(datafile::DATE_GROUP_SIZE == 5 && datafile::ATTRIBUTE_COUNT == 9,
                "one initialiser for each byte");
  std::vector<built_entry> entries;  // the main menu
};

// Where an entry's pieces went.
struct built_entry_layout {
  uint32_t record = 0;                // first byte of its name in the entry block
  uint32_t kind_field = 0;            // its kind byte
  uint32_t description_field = 0;     // its description_position field
  uint32_t target_field = 0;          // its target_position field
  uint32_t description = 0;           // its description text
  uint32_t target = 0;                // its submit text or submenu block (0 for none)
  std::vector<built_entry_layout> submenu;
};

struct built_layout {
  uint32_t header_flags = 0;          // the flags byte
  uint32_t main_block = 0;            // the main menu's count byte
  std::vector<built_entry_layout> entries;
  uint32_t size = 0;
};

// The bytes of the data file.
std::string build_data(const built_data& data, built_layout* layout = nullptr);
// build_data written to the path (TALVERN.DAT in the current directory).
void write_data_file(const built_data& data, const std::string& path = "TALVERN.DAT",
                     built_layout* layout = nullptr);

// Just the header (texts, flags, date group, file_units, attributes).
std::string build_header(const built_data& data, uint32_t file_units);

// Raw edits for bad files.
void patch_byte(std::string& bytes, uint32_t position, uint8_t value);
void patch_le32(std::string& bytes, uint32_t position, uint32_t value);
void patch_le16(std::string& bytes, uint32_t position, uint16_t value);

// A small menu: n command entries "Entry 1" .. with one-line descriptions
// "Description n" and submit texts "command n".
built_data simple_menu(int entries);
