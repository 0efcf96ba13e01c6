// The menu data file TALVERN.DAT: the byte codes, field values and limits of
// its contents, shared by the menu compiler (which writes it) and the menu
// program (which reads it). The layout itself, the header and entry records
// and their writing and reading, is common/data_codec.h.
//
// The file is a plain byte stream: the header, the main menu's entry block,
// the submenus' entry blocks, three zero bytes, then the remaining texts.
// Every reference inside it is an absolute little-endian 32-bit position.
#pragma once

#include <cstddef>
#include <cstdint>

// Everything of the data file layout lives in `datafile`, so that both
// programs can be linked into one binary without their names meeting.
namespace datafile {

// Byte codes of converted submit text.
constexpr uint8_t PROMPT_MARK = 0xFC;   // digit, prompt text, PROMPT_END: ask and insert
constexpr uint8_t ANSWER_MARK = 0xF4;   // digit: insert the answer of that slot
constexpr uint8_t PROMPT_END = 0x80;    // ends the prompt text after PROMPT_MARK
constexpr uint8_t OMITTED_BYTE = 0xFF;  // left out of a written batch line
constexpr uint8_t LINE_END = 10;        // separates the lines of a multi-line text

// Flags byte of the header: bits 0-1 the hour code, bit 7 expert mode.
constexpr uint8_t EXPERT_FLAG = 0x80;
constexpr uint8_t HOUR_CODE_MASK = 0x03;
constexpr uint8_t HOUR_CODE_COUNTRY = 0;  // take the hour form from the country settings
constexpr uint8_t HOUR_CODE_24 = 1;
constexpr uint8_t HOUR_CODE_12 = 2;  // 3 is read as 12-hour as well

// The entry's `kind` byte.
constexpr uint8_t KIND_COMMAND = 0;
constexpr uint8_t KIND_SUBMENU = 1;

// Attribute set: nine PC text attributes (background * 16 + foreground).
constexpr int BORDER = 0;
constexpr int TITLE = 1;
constexpr int M1_TITLE = 2;
constexpr int M2_TITLE = 3;
constexpr int M1_TEXT = 4;
constexpr int M2_TEXT = 5;
constexpr int HIGHLIGHT = 6;
constexpr int BACKGROUND = 7;
constexpr int HELP = 8;
constexpr int ATTRIBUTE_COUNT = 9;

// The date group: time separator, date separator, three order indices.
constexpr int DATE_GROUP_SIZE = 5;
constexpr uint8_t DATE_FIELD_MONTH = 0;
constexpr uint8_t DATE_FIELD_DAY = 1;
constexpr uint8_t DATE_FIELD_YEAR = 2;

// Limits.
constexpr long MAX_DATA_FILE_SIZE = 32767;  // the menu program refuses anything larger
constexpr int TEXT_BUFFER_SIZE = 1024;      // longest text: 1023 bytes and the terminator
constexpr int MAX_ENTRIES = 11;             // entries in one menu
constexpr int FILE_UNIT = 128;              // `file_units` counts the file in these
constexpr int ENTRY_FIXED_BYTES = 10;       // kind, user number, two positions
constexpr int NAME_LIMIT = 20;              // entry names and the main menu title
constexpr int SCREEN_TITLE_LIMIT = 30;
constexpr int VERSION_TEXT_LIMIT = 22;
constexpr int DESCRIPTION_WIDTH = 22;
constexpr int DESCRIPTION_LINES = 18;
constexpr int CURSOR_TEXT_WIDTH = 50;
constexpr int CURSOR_TEXT_LINES = 3;

// The version shown in place of a "%" in the version header; the build
// states it once (project() in CMakeLists.txt) and hands it over as
// TALVERN_VERSION_TEXT.
constexpr const char PROGRAM_VERSION[] = TALVERN_VERSION_TEXT;

// Packed text: a byte with its top bit set stands for (byte & 0x7F) spaces;
// ESC and the byte after it form a pair of no width.
constexpr uint8_t ESC = 27;
constexpr uint8_t RUN_BASE = 0x80;
inline bool is_run_byte(uint8_t b) { return (b & 0x80) != 0; }
inline int run_length(uint8_t b) { return b & 0x7F; }

// Little-endian numbers.
inline void put_le16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v & 0xFF);
  p[1] = static_cast<uint8_t>(v >> 8);
}
inline void put_le32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>((v >> (8 * i)) & 0xFF);
}
inline uint16_t get_le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t get_le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// `file_units` of a file of the given size: size / 128, low 16 bits.
inline uint16_t file_units_for(long size) {
  return static_cast<uint16_t>((size / FILE_UNIT) & 0xFFFF);
}

}  // namespace datafile
